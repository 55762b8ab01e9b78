// Monitor descriptions and the device routines over this system's one screen: finding
// and matching devices, depths, the menu bar, the video driver's colours, device names and
// the colour-table conversions.
#include <vector>

#include "game/shell/fades.h"
#include "runtime/memory_manager.h"
#include "shell_fixture.h"
#include "toolbox/dialog_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

// Address of the 16-bit low-memory word for the menu bar's height; it reads 0 while the bar is
// hidden.
constexpr uint32_t kMBarHeightGlobal = 0x0BAA;

// Host copy of the 10-byte guest record, five 16-bit fields in this order. Slot -1 names no
// device, and flags 1 asks for colour where 0 accepts grey.
struct Spec {
  int16_t slot;
  uint16_t flags;
  int16_t depth, width, height;
  // Compares all five fields, so it is stricter than the game's EqualGDSpec, which ignores width
  // and height.
  bool operator==(const Spec&) const = default;
};
// Lets a failed expectation print the fields instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Spec& s) {
  return o << "{" << s.slot << ", " << s.flags << ", " << s.depth << ", " << s.width << ", " << s.height << "}";
}

// The tests put a spec or rectangle into guest memory, call the game's routine on its address,
// then read back the result, the spec or the screen's state. The single screen starts at 640 by
// 480 in 8 bits and occupies slot 0.
struct DevicesTest : ShellTest {
  uint32_t main_device = 0;
  void SetUp() override {
    ShellTest::SetUp();
    main_device = qd_main_device();
  }
  // Each call makes a new record, so a routine that rewrites its spec in place cannot disturb
  // another case.
  uint32_t spec_at(Spec s) {
    uint32_t a = new_global(10, 2);
    write_spec(a, s);
    return a;
  }
  void write_spec(uint32_t a, Spec s) {
    guest_write16(a, uint16_t(s.slot));
    guest_write16(a + 2, s.flags);
    guest_write16(a + 4, uint16_t(s.depth));
    guest_write16(a + 6, uint16_t(s.width));
    guest_write16(a + 8, uint16_t(s.height));
  }
  // The casts bring the sign back: slot -1 is stored as 0xFFFF and must not read as 65535.
  Spec read_spec(uint32_t a) const {
    return {int16_t(guest_read16(a)), guest_read16(a + 2), int16_t(guest_read16(a + 4)), int16_t(guest_read16(a + 6)),
            int16_t(guest_read16(a + 8))};
  }
  uint32_t rect_at(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    uint32_t r = new_global(8, 2);
    qd_write_rect(r, {top, left, bottom, right});
    return r;
  }
  // Starts again from the low-memory handle at each call, so it sees the desktop region as it is
  // now.
  QdRect gray_box() const { return qd_read_rect(qd_deref(guest_read32(kGrayRgnGlobal)) + kRgnBBox); }
};

TEST_F(DevicesTest, BestDeviceOnTheOneScreen) {
  struct Case {
    const char* what;
    Spec in;
    bool found;
    Spec out;
  };
  // A spec whose slot matches is left alone, size included. One found by the scan gets slot 0 and
  // a zeroed size but keeps its flags and depth. When nothing is found, the spec stays unchanged.
  const Case cases[] = {
      {"slot -1 names nothing: the scan rewrites the spec", {-1, 1, 8, 640, 480}, true, {0, 1, 8, 0, 0}},
      {"slot 0 matches at once", {0, 1, 8, 640, 480}, true, {0, 1, 8, 640, 480}},
      {"a grey request of another depth", {-1, 0, 16, 1, 2}, true, {0, 0, 16, 0, 0}},
      {"a slot of no device", {5, 1, 32, 640, 480}, true, {0, 1, 32, 0, 0}},
      {"2 bits: nothing even in grey", {0, 1, 2, 640, 480}, false, {0, 1, 2, 640, 480}},
      {"4 bits: nothing", {-1, 1, 4, 640, 480}, false, {-1, 1, 4, 640, 480}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    uint32_t spec = spec_at(k.in);
    EXPECT_EQ(call(game::BestDevice, {spec}), k.found ? main_device : 0u);
    EXPECT_EQ(read_spec(spec), k.out);
  }
}

TEST_F(DevicesTest, SpecsMatchCompareAndDescribe) {
  struct Case {
    Spec a, b;
    uint32_t equal;
  };
  // Size is ignored while flags and depth count. Slots -1 and 3 both name no device and so compare
  // equal; -1 and 0 do not.
  const Case cases[] = {
      {{0, 1, 8, 640, 480}, {0, 1, 8, 0, 0}, 1},   {{0, 1, 8, 640, 480}, {0, 0, 8, 640, 480}, 0},
      {{0, 1, 8, 0, 0}, {0, 1, 16, 0, 0}, 0},      {{-1, 1, 8, 0, 0}, {3, 1, 8, 0, 0}, 1},
      {{-1, 1, 8, 0, 0}, {0, 1, 8, 0, 0}, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(call(game::EqualGDSpec, {spec_at(k.a), spec_at(k.b)}), k.equal) << k.a << k.b;

  EXPECT_EQ(call(game::MatchGDSpec, {spec_at({0, 0, 4, 0, 0})}), main_device) << "depth plays no part";
  EXPECT_EQ(call(game::MatchGDSpec, {spec_at({1, 1, 8, 0, 0})}), 0u);
  EXPECT_EQ(call(game::HasDepthGDSpec, {spec_at({0, 1, 32, 0, 0})}), 1u);
  EXPECT_EQ(call(game::HasDepthGDSpec, {spec_at({0, 1, 2, 0, 0})}), 0u);
  // With no device behind the slot the answer is no, even for a depth the screen has.
  EXPECT_EQ(call(game::HasDepthGDSpec, {spec_at({-1, 1, 8, 0, 0})}), 0u);

  // Filled with nines so that a field the builders fail to write shows up.
  uint32_t spec = spec_at({9, 9, 9, 9, 9});
  call(game::BuildGDSpec, {spec, main_device});
  EXPECT_EQ(read_spec(spec), (Spec{0, 1, 8, 640, 480}));
  // No device gives slot -1, and the flags, depth and size are stored as passed. The main device
  // below gives slot 0.
  call(game::BuildExplicitGDSpec, {spec, 0, 1, 16, 320, 200});
  EXPECT_EQ(read_spec(spec), (Spec{-1, 1, 16, 320, 200}));
  call(game::BuildExplicitGDSpec, {spec, main_device, 0, 8, 0, 0});
  EXPECT_EQ(read_spec(spec), (Spec{0, 0, 8, 0, 0}));
}

// The handler is a plain function without captures, so its answer is passed through this global.
uint32_t g_control_entry = 0;
void control_entry_in_slot(GuestContext& c) { c.r[3] = g_control_entry; }

TEST_F(DevicesTest, TheSlotIsTheDriverEntrysSignedByte) {
  EXPECT_EQ(call(game::GetSlotFromGDevice, {main_device}), 0u);
  g_control_entry = new_handle(64, true);
  // The slot is the byte at offset 40 of the control entry. 0xFE must be sign-extended to -2, not
  // read as 254.
  guest_write8(guest_read32(g_control_entry) + 40, 0xFE);
  replace_handler("GetDCtlEntry", control_entry_in_slot);
  EXPECT_EQ(int32_t(call(game::GetSlotFromGDevice, {main_device})), -2);
  g_control_entry = 0;
  EXPECT_EQ(call(game::GetSlotFromGDevice, {main_device}), 0u) << "no control entry";
}

// All three calls return 0, so the result cannot tell a switch from a refusal; the screen's depth
// has to be read. The refusals come first, while the depth is still 8.
TEST_F(DevicesTest, SetDepthSwitchesOnlyWhatTheSpecAllows) {
  EXPECT_EQ(call(game::SetDepthGDSpec, {spec_at({0, 1, 4, 0, 0})}), 0u);
  EXPECT_EQ(qd_screen_info().depth, 8);
  EXPECT_EQ(call(game::SetDepthGDSpec, {spec_at({-1, 1, 16, 0, 0})}), 0u);
  EXPECT_EQ(qd_screen_info().depth, 8);
  EXPECT_EQ(call(game::SetDepthGDSpec, {spec_at({0, 1, 16, 0, 0})}), 0u);
  EXPECT_EQ(qd_screen_info().depth, 16);
}

TEST_F(DevicesTest, MostDeviceTakesTheDeviceUnderTheRectangle) {
  EXPECT_EQ(call(game::MostDevice, {rect_at(10, 10, 100, 100)}), main_device);
  // Only a 5 by 5 corner lies on the screen, and that overlap is enough.
  EXPECT_EQ(call(game::MostDevice, {rect_at(-50, -50, 5, 5)}), main_device);
  EXPECT_EQ(call(game::MostDevice, {rect_at(500, 700, 600, 800)}), 0u);
  EXPECT_EQ(call(game::MostDevice, {rect_at(0, 640, 100, 700)}), 0u) << "touching the edge only";
}

TEST_F(DevicesTest, LowLevelSetEntriesReachThePaletteNotTheTable) {
  uint32_t entries = new_global(256 * 8, 4);
  for (uint32_t i = 0; i < 256; ++i) {
    guest_write16(entries + 8 * i, uint16_t(i));
    // Red rises, green falls and blue stays fixed, so swapped components or shifted entries would
    // not match.
    qd_write_rgb(entries + 8 * i + 2, {uint16_t(i << 8), uint16_t((255 - i) << 8), 0x4200});
  }
  // Two handles are followed: from the device to its pixel map, then from the map to its colour
  // table.
  uint32_t table = guest_read32(qd_deref(guest_read32(qd_deref(main_device) + kGdPMap)) + kPmTable);
  std::vector<QdRgb> before = qd_read_ctab(table);
  // The second argument is the last index, not the count: 255 sends 256 entries.
  EXPECT_EQ(call(game::LowLevelSetEntries, {0, 255, entries}), 0u);
  std::vector<QdRgb> palette = qd_get_screen_palette();
  ASSERT_EQ(palette.size(), 256u);
  for (uint32_t i = 0; i < 256; ++i)
    ASSERT_EQ(palette[i], (QdRgb{uint16_t(i << 8), uint16_t((255 - i) << 8), 0x4200})) << i;
  EXPECT_EQ(qd_read_ctab(table), before) << "the device's own table is left as it was";

  // A direct device takes them into its ramps.
  run_handler("SetDepth", {main_device, 32});
  EXPECT_EQ(call(game::LowLevelSetEntries, {0, 255, entries}), 0u);
  DirectRamps ramps = qd_get_direct_ramps(32);
  EXPECT_EQ(ramps.red[7], 7);
  // The ramps keep the high byte of each component: entry 7 has green (255 - 7) << 8, which gives
  // 248.
  EXPECT_EQ(ramps.green[7], 248);
}

TEST_F(DevicesTest, TheMenuBarHidesAndComesBack) {
  guest_write16(kMBarHeightGlobal, 20);
  const QdRect shown_gray = gray_box();
  EXPECT_EQ(shown_gray, (QdRect{20, 0, 480, 640}));

  call(game::ShowMenuBar);  // not hidden: nothing
  EXPECT_EQ(guest_read16(kMBarHeightGlobal), 20);
  // A zeroed handle that merely differs from the main device; hiding the bar for it must change
  // neither the height nor the hidden flag.
  uint32_t other = new_handle(62, true);
  call(game::HideMenuBar, {other});  // not the main device: nothing
  EXPECT_EQ(guest_read16(kMBarHeightGlobal), 20);
  EXPECT_EQ(guest_read8(toc_address(29530)), 0);

  call(game::HideMenuBar, {main_device});
  EXPECT_EQ(guest_read16(kMBarHeightGlobal), 0);
  // With the bar gone, the desktop region grows upward to take in the 20 rows it covered.
  EXPECT_EQ(gray_box(), (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(guest_read8(toc_address(29530)), 1);

  call(game::ShowMenuBar);
  EXPECT_EQ(guest_read16(kMBarHeightGlobal), 20);
  EXPECT_EQ(gray_box(), shown_gray);
  EXPECT_EQ(guest_read8(toc_address(29530)), 0);
}

TEST_F(DevicesTest, NoNameFromTheScreensCard) {
  uint32_t name = new_global(256);
  // The fill makes any write visible: on the error the buffer must come back untouched.
  for (uint32_t i = 0; i < 256; ++i) guest_write8(name + i, 0xAA);
  EXPECT_EQ(int16_t(call(game::GetNameFromGDevice, {main_device, name})), -344);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(guest_read8(name + i), 0xAA);
}

TEST_F(DevicesTest, ColourTablesConvertBothWays) {
  // A game table is a 16-bit count and 6 bytes per colour, so 256 colours take 2 + 6 * 256 = 1538
  // bytes.
  uint32_t table = new_global(1538, 4);
  guest_write16(table, 3);
  for (uint32_t i = 0; i < 9; ++i) guest_write16(table + 2 + 2 * i, uint16_t(1000 * (i + 1)));
  uint32_t ctab = call(game::build_macintosh_color_table, {table});
  ASSERT_NE(ctab, 0u);
  // An 8-byte header and three 8-byte entries need 32 bytes; the handle is 40, room for one entry
  // more.
  EXPECT_EQ(handle_size(ctab), 16u + 8 * 3);
  uint32_t p = guest_read32(ctab);
  EXPECT_NE(guest_read32(p), 0u) << "a seed";
  EXPECT_EQ(guest_read16(p + 4), 0);
  // The Toolbox stores the count less one, so three colours give 2.
  EXPECT_EQ(guest_read16(p + 6), 2);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(guest_read16(p + 8 + 8 * i), i);
    // Offset 6 in an entry is blue, the third component: entry 0 has 3000, entry 1 has 6000.
    EXPECT_EQ(guest_read16(p + 8 + 8 * i + 6), 1000 * (3 * i + 3));
  }
  uint32_t back = new_global(1538, 4);
  call(game::build_color_table, {back, ctab});
  for (uint32_t i = 0; i < 2 + 18; i += 2) EXPECT_EQ(guest_read16(back + i), guest_read16(table + i)) << i;

  // A Toolbox table longer than the game's: 256 entries are taken, nothing past them.
  uint32_t big = new_handle(8 + 8 * 300, true);
  guest_write16(guest_read32(big) + 6, 299);
  for (uint32_t i = 0; i < 300; ++i) guest_write16(guest_read32(big) + 8 + 8 * i + 2, uint16_t(i));
  // The 64 bytes after a full table are a guard area; a 257th entry would overwrite the 0x77 fill.
  uint32_t area = new_global(1538 + 64, 4);
  for (uint32_t i = 1538; i < 1538 + 64; ++i) guest_write8(area + i, 0x77);
  call(game::build_color_table, {area, big});
  EXPECT_EQ(guest_read16(area), 256);
  EXPECT_EQ(guest_read16(area + 2 + 6 * 255), 255);
  for (uint32_t i = 1538; i < 1538 + 64; ++i) ASSERT_EQ(guest_read8(area + i), 0x77) << i;
}

}  // namespace

}  // namespace VH_TEST_UNIT
