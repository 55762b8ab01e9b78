// The world window's frames and its painting: the frames of each size, the halving and the
// device's origins, the hook of the frame routine seeing every caller, the pause's dimming,
// the blackout, validation and the redraw of the game window.
#include "game/hooks.h"
#include "toolbox/drawing.h"
#include "screen_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using namespace screen_test;

namespace {

// Checks where the world window lies on the monitor and what is painted there.
// calculate_destination_frame gives the rectangle for a size, and the two source-frame routines
// ask it for that rectangle and derive theirs, halved at low resolution and moved to the device's
// origin. The painting and validation routines use the same frame, which the hook test shows by
// their link registers. The fixture sets the world device itself, so the frame tests can run
// without set_up_screen, while the tests that paint, validate or switch modes call it first.
struct ScreenFramesTest : ScreenTest {
  uint32_t rect = 0;
  void SetUp() override {
    ScreenTest::SetUp();
    rect = new_global(8, 2);
    game::world_device.set(main_device);
  }
  QdRect frame(HostRoutine routine, std::initializer_list<uint32_t> args) {
    // A routine that writes nothing leaves this rectangle of -1s, which no expected frame equals.
    qd_write_rect(rect, {-1, -1, -1, -1});
    std::vector<uint32_t> a(args);
    // The frame routines take the address of the result as their last argument, after the mode or
    // after the size and resolution.
    a.push_back(rect);
    // call is given a braced list here, so the vector is spread out by its length. Only one or two
    // arguments before the rectangle are supported: the default branch reads exactly three
    // elements.
    switch (a.size()) {
      case 2: call(routine, {a[0], a[1]}); break;
      default: call(routine, {a[0], a[1], a[2]}); break;
    }
    return qd_read_rect(rect);
  }
};

// The link registers the frame routine's hook saw, and the body run once per call.
std::vector<uint32_t> g_hook_lr;
// Notes who called and then runs the body itself, so the caller still gets its frame and goes on
// as usual.
uint32_t watching_hook(GuestContext& c) {
  g_hook_lr.push_back(c.lr);
  game::calculate_destination_frame_body(c);
  return 1;
}

TEST_F(ScreenFramesTest, FramesOfEachSize) {
  struct Case {
    int16_t size;
    uint8_t high_resolution;
    QdRect destination, source;
  };
  // Rectangles are written top, left, bottom, right. Low resolution leaves the destination alone
  // and halves the source: size 2 covers 480 by 240 pixels at (80, 40) and is drawn from 240 by
  // 120.
  const Case cases[] = {
      {0, 1, {0, 0, 480, 640}, {0, 0, 480, 640}},   {0, 0, {0, 0, 480, 640}, {0, 0, 240, 320}},
      {1, 1, {0, 0, 320, 640}, {0, 0, 320, 640}},   {1, 0, {0, 0, 320, 640}, {0, 0, 160, 320}},
      {2, 1, {40, 80, 280, 560}, {0, 0, 240, 480}}, {2, 0, {40, 80, 280, 560}, {0, 0, 120, 240}},
      {3, 1, {80, 160, 240, 480}, {0, 0, 160, 320}}, {3, 0, {80, 160, 240, 480}, {0, 0, 80, 160}},
      {9, 0, {0, 0, 480, 640}, {0, 0, 240, 320}},  // not a size: the whole game area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << int(c.high_resolution));
    EXPECT_EQ(frame(game::calculate_destination_frame, {uint32_t(c.size), c.high_resolution}), c.destination);
    EXPECT_EQ(frame(game::calculate_source_frame, {uint32_t(c.size), c.high_resolution}), c.source);
    uint32_t mode = new_global(28, 4);
    set_mode(c.size, 0, c.high_resolution, 8, mode);
    // The adjusted frame equals the plain source frame here because the monitor and its pixels
    // both start at (0, 0). The next test moves them apart.
    EXPECT_EQ(frame(game::calculate_adjusted_source_frame, {mode}), c.source);
  }
}

TEST_F(ScreenFramesTest, HalvingKeepsTheLargerHalfAndTheDevicePlacesTheFrame) {
  // A destination frame of odd sides (no size gives one) halves toward its top-left.
  stand_in(game::calculate_destination_frame, [](GuestContext& c) { qd_write_rect(c.r[5], {10, 20, 17, 25}); });
  EXPECT_EQ(frame(game::calculate_source_frame, {0, 0}), (QdRect{0, 0, 4, 3})) << "5 wide gives 3, 7 high gives 4";
  // The odd rectangle must go before the checks below, which rely on the real destination frames.
  game::clear_stand_ins();

  // A monitor at global (1024, 0) whose pixels start there too.
  uint32_t device = guest_read32(main_device);
  qd_write_rect(device + kGdRect, {0, 1024, 480, 1664});
  uint32_t pixmap = guest_read32(guest_read32(device + kGdPMap));
  qd_write_rect(pixmap + kPmBounds, {0, 1024, 480, 1664});
  EXPECT_EQ(frame(game::calculate_source_frame, {2, 0}), (QdRect{0, 0, 120, 240})) << "at the pixels' origin";
  uint32_t mode = new_global(28, 4);
  set_mode(2, 0, 0, 8, mode);
  // The adjusted frame is in global coordinates, so it starts at the monitor's left edge: 1024 to
  // 1024 + 240 = 1264.
  EXPECT_EQ(frame(game::calculate_adjusted_source_frame, {mode}), (QdRect{0, 1024, 120, 1264}));

  // Pixels placed elsewhere, and a device without a pixel map.
  qd_write_rect(pixmap + kPmBounds, {-16, 1000, 464, 1640});
  // The origin is the device's corner minus the corner of the pixel map's bounds: top 0 - (-16) =
  // 16 and left 1024 - 1000 = 24. Adding 240 by 480 gives bottom 256 and right 504.
  EXPECT_EQ(frame(game::calculate_source_frame, {2, 1}), (QdRect{16, 24, 256, 504}));
  guest_write32(device + kGdPMap, 0);
  // Without a pixel map there are no bounds to subtract, so the frame keeps the global corner
  // (1024, 0).
  EXPECT_EQ(frame(game::calculate_source_frame, {2, 1}), (QdRect{0, 1024, 240, 1504}));
}

TEST_F(ScreenFramesTest, TheFrameHookSeesEveryCallerOnce) {
  set_up_screen();
  record(game::initialize_view_data);
  game::set_routine_hook(game::Hooked::calculate_destination_frame, watching_hook);
  g_hook_lr.clear();
  call(game::change_screen_mode, {prefs, 1});
  // The link register seen by the hook is the entry address of the calling routine, so this list
  // names the callers in order. A caller that bypassed the hook would be absent from it, and one
  // that ran it twice would appear twice.
  EXPECT_EQ(g_hook_lr, (std::vector<uint32_t>{entry_of(game::change_screen_mode),
                                              entry_of(game::calculate_adjusted_source_frame),
                                              entry_of(game::calculate_source_frame)}));
  g_hook_lr.clear();
  call(game::darken_world_window);
  call(game::blackout_world_window);
  call(game::validate_world_window);
  EXPECT_EQ(g_hook_lr, (std::vector<uint32_t>{entry_of(game::darken_world_window),
                                              entry_of(game::blackout_world_window),
                                              entry_of(game::validate_world_window)}));
  g_hook_lr.clear();
  guest_write8(toc_address(29034), 0);
  call(game::initialize_screen, {prefs});
  EXPECT_EQ(g_hook_lr, (std::vector<uint32_t>{entry_of(game::initialize_screen),
                                              entry_of(game::calculate_adjusted_source_frame),
                                              entry_of(game::calculate_source_frame)}))
      << "no redraw: only the world's frames follow";
}

TEST_F(ScreenFramesTest, ThePauseDimsTheWorldWindow) {
  set_up_screen();
  set_mode(2, 0, 0, 8, game::kScreenModeVariable);
  fill_screen(7);
  uint32_t port = window();
  call(game::darken_world_window);
  // The corner (80, 40) lies on a set bit of the pattern, as 80 + 40 is even, so it supplies the
  // index that black has in this palette.
  uint8_t black = pixel(80, 40);
  EXPECT_NE(black, 7);
  int painted = 0;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      bool inside = x >= 80 && x < 560 && y >= 40 && y < 280;
      bool set = ((x + y) & 1) == 0;  // the gray pattern: 0xAA, 0x55 in turn
      uint8_t expected = inside && set ? black : 7;
      if (pixel(x, y) != expected) {
        ADD_FAILURE() << "pixel " << x << ", " << y << " is " << int(pixel(x, y));
        // Stops at the first wrong pixel, as a shifted pattern would otherwise report a failure
        // for a large part of the screen.
        return;
      }
      painted += expected == black;
    }
  // The pattern sets half the pixels of a frame 480 wide and 240 high, which is 57600.
  EXPECT_EQ(painted, 480 * 240 / 2);
  EXPECT_EQ(guest_read16(port + kPortPnMode), 0) << "pen mode back";
  EXPECT_EQ(qd_port_pen_pattern(port), kAllOnesPattern) << "the black pattern back";
  EXPECT_EQ(qd_current_port(), qd_default_port()) << "port restored";
}

TEST_F(ScreenFramesTest, BlackoutPaintsTheFrameInTheCopyForeground) {
  set_up_screen();
  set_mode(3, 0, 1, 8, game::kScreenModeVariable);
  fill_screen(7);
  std::vector<QdRgb> palette = qd_get_screen_palette();
  // Takes a colour that is in the palette, so painting with it must yield exactly index 35.
  QdRgb colour = palette[35];
  qd_write_rgb(game::default_foreground_color.address(), colour);
  QdRgb before = qd_port_fore_rgb(window());
  call(game::blackout_world_window);
  // Size 3 spans x 160 to 479 and y 80 to 239. The four pixels are the first and last inside, one
  // just left of the frame and one just below, since right and bottom edges are exclusive.
  EXPECT_EQ(pixel(160, 80), 35);
  EXPECT_EQ(pixel(479, 239), 35);
  EXPECT_EQ(pixel(159, 80), 7);
  EXPECT_EQ(pixel(160, 240), 7);
  EXPECT_EQ(qd_port_fore_rgb(window()), before) << "foreground kept";
  EXPECT_EQ(qd_current_port(), qd_default_port());
}

QdRect g_valid;
// Copies the rectangle during the call, because the argument is only an address and the memory
// behind it may be reused after the return.
void capture_valid_rect(GuestContext& c) {
  note("ValidRect", c);
  g_valid = qd_read_rect(c.r[3]);
}

TEST_F(ScreenFramesTest, ValidationAndTheRedrawOfTheGameWindow) {
  set_up_screen();
  replace_handler("ValidRect", capture_valid_rect);
  Recorded& erase = record(game::valkyrie_erase_graphic_key_frame);
  set_mode(1, 0, 0, 8, game::kScreenModeVariable);
  call(game::validate_world_window);
  EXPECT_EQ(g_valid, (QdRect{0, 0, 320, 640}));
  EXPECT_TRUE(erase.calls.empty());
  // Acceleration 1 makes validation erase the graphic key frame as well. With 0 above it must not.
  guest_write16(game::kScreenModeVariable + 2, 1);
  call(game::validate_world_window);
  ASSERT_EQ(erase.calls.size(), 1u);
  EXPECT_EQ(erase.calls[0].r[3], 254u);

  trace_routine(game::draw_interface, "draw_interface");
  trace_routine(game::change_screen_mode, "change_screen_mode");
  trace_routine(game::assert_world_color_table, "assert_world_color_table");
  trace.clear();
  call(game::update_screen_window);
  // The interface is drawn first, then the mode is applied with its second argument 1, and the
  // colour tables are loaded last.
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"draw_interface", "change_screen_mode", "assert_world_color_table"}));
  EXPECT_EQ(trace[1].r[0], game::kScreenModeVariable);
  EXPECT_EQ(trace[1].r[1], 1u);
  EXPECT_EQ(trace[2].r[0], game::interface_color_table.get());
  EXPECT_EQ(trace[2].r[1], game::world_color_table.get());
}

}  // namespace

}  // namespace VH_TEST_UNIT
