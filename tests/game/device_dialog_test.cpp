// The monitor choice dialog on this Toolbox's one 640 x 480 screen, played through
// ModalDialog: the map drawn into the dialog, clicks beside and on the monitor, the colour
// buttons, and OK or Cancel handing the spec back or leaving it.
#include "settings_dialogs_fixture.h"
#include "toolbox/copybits.h"

namespace VH_TEST_UNIT {

using namespace settings_test;

namespace {

constexpr QdRgb kUsable{0xFFFF, 0, 0}, kUnusable{0, 0xFFFF, 0};

struct DeviceDialogTest : SettingsDialogsTest {
  uint32_t spec = 0;
  void SetUp() override {
    SettingsDialogsTest::SetUp();
    put_rgb(toc_address(23316), kUsable);
    put_rgb(toc_address(23322), kUnusable);
    spec = new_global(10, 2);
    set_spec(spec, 0x0001, 8);
  }
  static void put_rgb(uint32_t at, const QdRgb& c) {
    guest_write16(at, c.red);
    guest_write16(at + 2, c.green);
    guest_write16(at + 4, c.blue);
  }
  static void set_spec(uint32_t s, uint16_t flags, int16_t depth) {
    guest_write16(s, 0xFFFF);
    guest_write16(s + 2, flags);
    guest_write16(s + 4, uint16_t(depth));
    guest_write16(s + 6, 0);
    guest_write16(s + 8, 0);
  }
  std::vector<uint8_t> spec_bytes(uint32_t s) const { return std::vector<uint8_t>(guest_ptr(s), guest_ptr(s) + 10); }
  // The spec as BestDevice rewrites it.
  std::vector<uint8_t> best_device_spec() {
    uint32_t copy = new_global(10, 2);
    std::memcpy(guest_ptr(copy), guest_ptr(spec), 10);
    EXPECT_NE(call(game::BestDevice, {copy}), 0u);
    return spec_bytes(copy);
  }
};

// The dialog's pixel at a local point, read from the screen it is drawn on.
uint8_t pixel(uint32_t dialog, int v, int h) {
  QdRect bounds = qd_bits_view(dialog).bounds;
  return guest_read8(qd_screen_base() + uint32_t(v - bounds.top) * 640 + uint32_t(h - bounds.left));
}
uint8_t colour(uint32_t dialog, const QdRgb& c) { return uint8_t(qd_rgb_to_pixel(qd_bits_view(dialog), c)); }

TEST_F(DeviceDialogTest, TheMapShowsTheScreenAndCancelKeepsTheSpec) {
  const std::vector<uint8_t> rewritten = best_device_spec();
  const uint32_t main = run_handler("GetMainDevice", {});
  // Item 5 is (20, 20, 140, 200): centre (v 80, h 110); the monitor's frame is
  // (65, 90, 95, 130), chosen (a 2-pixel pen), with its menu-bar strip (65..71).
  struct Probe {
    int v, h;
    QdRgb expected;
  };
  const QdRgb white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  const std::vector<Probe> probes = {
      {80, 110, kUsable}, {94, 110, black}, {67, 110, white}, {65, 110, black},
      {70, 110, black},   {80, 90, black},   {80, 91, black},   {80, 92, kUsable}, {93, 110, black},
      {96, 110, white},   {80, 131, white},  {20, 60, black},   {64, 110, white},
  };
  std::vector<uint8_t> first_map, second_map;
  auto map_pixels = [](uint32_t d) {
    std::vector<uint8_t> out;
    for (int v = 20; v < 140; ++v)
      for (int h = 20; h < 200; ++h) out.push_back(pixel(d, v, h));
    return out;
  };
  std::vector<std::string> wrong;
  play({
      [&] {
        uint32_t d = front_dialog();
        for (const Probe& p : probes) {
          if (pixel(d, p.v, p.h) != colour(d, p.expected))
            wrong.push_back(std::to_string(p.v) + "," + std::to_string(p.h));
        }
        EXPECT_EQ(control_value_of(d, 3), 1);
        EXPECT_EQ(control_value_of(d, 4), 0);
        EXPECT_EQ(item_text(d, 9), "") << "the screen's Slot Manager lookups fail";
        first_map = map_pixels(d);
        click_local(d, 30, 30);  // inside the map, beside the monitor
      },
      [&] {
        second_map = map_pixels(front_dialog());
        click_local(front_dialog(), 80, 110);  // the monitor already chosen
      },
      [] { click_item(front_dialog(), 4); },
      [] {
        uint32_t d = front_dialog();
        EXPECT_EQ(control_value_of(d, 3), 0);
        EXPECT_EQ(control_value_of(d, 4), 1);
        click_item(d, 2);
      },
  });
  EXPECT_EQ(call(game::display_device_dialog, {spec}), main);
  EXPECT_TRUE(script_done());
  EXPECT_TRUE(wrong.empty()) << "pixels not as drawn: " << ::testing::PrintToString(wrong);
  EXPECT_EQ(second_map, first_map) << "a click beside the monitor changes nothing";
  EXPECT_EQ(spec_bytes(spec), rewritten) << "Cancel leaves the spec as the device search left it";
  EXPECT_EQ(front_dialog(), 0u);
}

TEST_F(DeviceDialogTest, OkHandsTheWorkingSpecBack) {
  std::vector<uint8_t> expected = best_device_spec();
  expected[3] &= uint8_t(~1u);  // greys
  play({[] {}, [] { click_item(front_dialog(), 4); }, [] { click_item(front_dialog(), 1); }});
  EXPECT_EQ(call(game::display_device_dialog, {spec}), run_handler("GetMainDevice", {}));
  EXPECT_TRUE(script_done());
  EXPECT_EQ(spec_bytes(spec), expected);
}

TEST_F(DeviceDialogTest, NoMonitorShowsTwoBitsSoNoDialogOpens) {
  set_spec(spec, 0x0001, 2);
  Recorded& dialogs = record(game::myGetNewDialog, 0);
  EXPECT_EQ(call(game::display_device_dialog, {spec}), 0u);
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(DeviceDialogTest, MapGeometry) {
  // The map offset centres the main screen's (320, 240) / 16 in the area.
  uint32_t area = new_global(8, 2), out = new_global(4, 2), frame = new_global(8, 2);
  for (auto [r, h, v] : {std::tuple{QdRect{20, 20, 140, 200}, 90, 65}, std::tuple{QdRect{0, 0, 31, 41}, 0, 0},
                         std::tuple{QdRect{-10, -30, 11, 31}, -20, -15}}) {
    qd_write_rect(area, r);
    call(game::get_device_area_offset, {area, out});
    EXPECT_EQ(int16_t(guest_read16(out + 2)), h);
    EXPECT_EQ(int16_t(guest_read16(out)), v);
  }
  const uint32_t main = run_handler("GetMainDevice", {});
  call(game::get_device_area_frame, {main, frame, uint32_t(5) << 16 | 7});
  EXPECT_EQ(qd_read_rect(frame), (QdRect{5, 7, 35, 47}));
  // A click inside the frame finds the screen for a depth it shows, none for 2 bits.
  qd_write_rect(area, {20, 20, 140, 200});
  EXPECT_EQ(call(game::click_in_device_area, {spec, area, uint32_t(80) << 16 | 110}), main);
  EXPECT_EQ(call(game::click_in_device_area, {spec, area, uint32_t(80) << 16 | 131}), 0u);
  set_spec(spec, 0x0001, 2);
  EXPECT_EQ(call(game::click_in_device_area, {spec, area, uint32_t(80) << 16 | 110}), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
