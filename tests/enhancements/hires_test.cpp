// The tall 3D view and the widescreen side panels: the world window's frames by mode and
// caller, the capture of the world into the hires buffer and the panels at each depth, the
// pause's checkerboard and the blackout, and the screen mode applied again after a change.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "enhancements/hires.h"
#include "enhancements/port_options.h"
#include "game/hooks.h"
#include "game/screen_fixture.h"
#include "presentation/display.h"
#include "presentation/presenter_hooks.h"
#include "runtime/config.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "support/guest.h"
#include "support/log_capture.h"
#include "toolbox/copybits.h"

namespace VH_TEST_UNIT {

using namespace screen_test;

namespace {

constexpr game::Hooked kHooks[] = {game::Hooked::calculate_destination_frame, game::Hooked::initialize_view_data,
                                   game::Hooked::darken_world_window, game::Hooked::blackout_world_window,
                                   game::Hooked::update_screen};

struct HiresTest : ScreenTest {
  TempDir dir;
  uint32_t rect = 0;

  void SetUp() override {
    ScreenTest::SetUp();
    config_use_path((dir.path / "vexhold.ini").string());
    rect = new_global(8, 2);
    hires_reset_for_tests();
    hires_install_hooks();
    set_mode(0, 0, 1, 8, game::kScreenModeVariable);
  }
  void TearDown() override {
    for (game::Hooked h : kHooks) game::set_routine_hook(h, nullptr);
    hires_set_lines(0);
    enh_clear_settings_changed();
    set_margins("0");
    hires_reset_for_tests();
    unsetenv("VH_WIDESCREEN");
    config_use_path("");
    ScreenTest::TearDown();
  }

  // Frame shapes: "1000:480" gives margins of 180, "16:9" of 106, "0" none.
  void set_margins(const char* shape) {
    setenv("VH_WIDESCREEN", shape, 1);
    widescreen_setup();
  }

  // calculate_destination_frame called from the routine whose entry is `caller`.
  QdRect frame_from(uint32_t caller, int16_t size) {
    qd_write_rect(rect, {-1, -1, -1, -1});
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;
    ctx.lr = caller;
    ctx.r[3] = uint32_t(int32_t(size));
    ctx.r[4] = 1;
    ctx.r[5] = rect;
    game::calculate_destination_frame(ctx);
    return qd_read_rect(rect);
  }

  // An offscreen port over `width` x `height` pixels at `depth`, bounds starting at `left`,
  // filled with a pattern; it becomes the game's world.
  uint32_t make_world(int32_t left, int32_t width, int32_t height, int32_t depth) {
    const uint32_t row_bytes = uint32_t(width * depth / 8);
    const uint32_t stride = (uint32_t(width * depth) + 31) / 32 * 4;  // QuickDraw's rows
    const uint32_t pixels = heap_alloc(stride * uint32_t(height), true);
    uint32_t port = new_global(108, 4);
    uint32_t pm = qd_new_pixmap(pixels, depth, QdRect{0, int16_t(left), int16_t(height), int16_t(left + width)}, 0);
    qd_open_port(port, pm);
    BitsView v = qd_bits_view(port);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t b = 0; b < int32_t(row_bytes); ++b)
        guest_write8(v.base + uint32_t(y) * v.rowBytes + uint32_t(b), uint8_t(b * 7 + y * 13 + (b >> 8) * 3));
    guest_write32(game::kWorldGWorldVariable, port);
    return port;
  }

  // The ARGB word a world pixel should show, converted here on its own.
  uint32_t expected_argb(uint32_t port, int32_t column, int32_t row) {
    BitsView v = qd_bits_view(port);
    uint32_t at = v.base + uint32_t(row) * v.rowBytes;
    if (v.depth == 8) {
      std::vector<QdRgb> pal = qd_get_screen_palette();
      uint8_t i = guest_read8(at + uint32_t(column));
      if (i >= pal.size()) return 0xFF000000u;
      return 0xFF000000u | uint32_t(pal[i].red >> 8) << 16 | uint32_t(pal[i].green >> 8) << 8 | (pal[i].blue >> 8);
    }
    DirectRamps r = qd_get_direct_ramps(v.depth);
    if (v.depth == 16) {
      uint16_t p = guest_read16(at + 2 * uint32_t(column));
      return 0xFF000000u | uint32_t(r.red[(p >> 10) & 31]) << 16 | uint32_t(r.green[(p >> 5) & 31]) << 8 |
             r.blue[p & 31];
    }
    uint32_t p = guest_read32(at + 4 * uint32_t(column));
    return 0xFF000000u | uint32_t(r.red[(p >> 16) & 255]) << 16 | uint32_t(r.green[(p >> 8) & 255]) << 8 |
           r.blue[p & 255];
  }

  void fill_panels(uint32_t value) {
    for (int32_t row = 0; row < 480; ++row) std::fill(side_panel_row(row), side_panel_row(row) + 362, value);
  }
};

TEST_F(HiresTest, FramesFollowTheModeTheLinesAndTheCaller) {
  set_margins("1000:480");
  ASSERT_EQ(side_margin_width(), 180);
  const uint32_t game_caller = entry_of(game::change_screen_mode);
  hires_set_lines(1080);
  EXPECT_EQ(hires_width(), 2250);
  EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, 0, 1080, 2250}));
  // The routines that paint or copy on the 640-wide screen keep its frame, widened.
  for (HostRoutine caller : {game::darken_world_window, game::validate_world_window, game::blackout_world_window,
                             game::DrawItemValkyrie, game::DrawMovieValkyrie, game::update_screen})
    EXPECT_EQ(frame_from(entry_of(caller), 0), (QdRect{0, -180, 480, 820}));
  EXPECT_EQ(frame_from(game_caller, 1), (QdRect{0, -180, 320, 820}));
  EXPECT_EQ(frame_from(game_caller, 2), (QdRect{40, 80, 280, 560}));
  EXPECT_EQ(frame_from(game_caller, 3), (QdRect{80, 160, 240, 480}));
  // Acceleration or low resolution: the game's own frame.
  set_mode(0, 1, 1, 8, game::kScreenModeVariable);
  EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, 0, 480, 640}));
  set_mode(0, 0, 0, 8, game::kScreenModeVariable);
  EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, 0, 480, 640}));
  set_mode(0, 0, 1, 8, game::kScreenModeVariable);

  // 5,000 lines count as 4,096, and the width stops there too.
  hires_set_lines(5000);
  EXPECT_EQ(hires_lines(), 4096);
  EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, 0, 4096, 4096}));
  // 480 or less is off.
  hires_set_lines(480);
  EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, -180, 480, 820}));

  // A 16:9 frame.
  set_margins("16:9");
  hires_set_lines(1080);
  EXPECT_EQ(hires_width(), 1917);
  // No margins: hires alone.
  set_margins("0");
  EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, 0, 1080, 1440}));
  EXPECT_EQ(frame_from(game_caller, 1), (QdRect{0, 0, 320, 640}));
}

TEST_F(HiresTest, ATallWorldThatWouldCrowdTheHeapKeepsTheScreenFrame) {
  set_margins("1000:480");
  hires_set_lines(4096);
  set_mode(0, 0, 1, 32, game::kScreenModeVariable);
  const uint32_t game_caller = entry_of(game::change_screen_mode);
  // 4,096 pixels of 32 bits would overflow a PixMap row: one fewer.
  EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, 0, 4096, 4095})) << "64 MB fit an empty heap";
  // Leave about 40 MB free: a 64 MB world no longer fits.
  std::vector<uint32_t> hogs;
  while (heap_free_total() > (44u << 20)) {
    uint32_t block = heap_alloc(4u << 20, false);
    ASSERT_NE(block, 0u);
    hogs.push_back(block);
  }
  std::string log = capture_log(
      [&] {
        EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, -180, 480, 820}));
        EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, -180, 480, 820}));
      },
      LOG_GFX);
  EXPECT_EQ(log, "hires: a 4095x4096 world at 32 bits does not fit the free heap; keeping the 640-wide view\n");
  set_mode(0, 0, 1, 8, game::kScreenModeVariable);
  EXPECT_EQ(frame_from(game_caller, 0), (QdRect{0, 0, 4096, 4096})) << "16 MB at 8 bits still fit";
  for (uint32_t block : hogs) heap_free(block);
}

TEST_F(HiresTest, PanelsAndTheTallBufferAtEachDepth) {
  set_margins("1000:480");
  for (int32_t depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    // One to one from a world 1,000 wide.
    hires_set_lines(0);
    uint32_t world = make_world(-180, 1000, 480, depth);
    hires_capture();
    ASSERT_TRUE(enh_side_panels_captured());
    EXPECT_FALSE(enh_tall_frame_fresh());
    for (int32_t row : {0, 1, 239, 479})
      for (int32_t j : {0, 1, 90, 179}) {
        EXPECT_EQ(side_panel_row(row)[j], expected_argb(world, j, row)) << row << "," << j;
        EXPECT_EQ(side_panel_row(row)[180 + j], expected_argb(world, j + 820, row)) << row << "," << j;
      }

    // The tall world: copied whole, panels scaled from it.
    hires_set_lines(1080);
    world = make_world(0, 2250, 1080, depth);
    hires_capture();
    ASSERT_TRUE(enh_tall_frame_fresh());
    ASSERT_TRUE(enh_side_panels_captured());
    BitsView v = qd_bits_view(world);
    const uint8_t* buffer = hires_resize_buffer(2250, 1080, depth);  // same size: the captured buffer
    const size_t line = size_t(2250 * depth / 8);
    for (int32_t row : {0, 1, 540, 1079})
      EXPECT_EQ(std::memcmp(buffer + line * size_t(row), guest_ptr(v.base + uint32_t(row) * v.rowBytes), line), 0)
          << row;
    for (int32_t row : {0, 7, 479})
      for (int32_t j : {0, 33, 179}) {
        EXPECT_EQ(side_panel_row(row)[j], expected_argb(world, 2250 * j / 1000, row * 1080 / 480));
        EXPECT_EQ(side_panel_row(row)[180 + j], expected_argb(world, 2250 * (j + 820) / 1000, row * 1080 / 480));
      }
  }
}

TEST_F(HiresTest, CaptureNeedsTheRightModeAndWorld) {
  set_margins("1000:480");
  // Size 1: rows below the view are cleared.
  set_mode(1, 0, 1, 8, game::kScreenModeVariable);
  uint32_t world = make_world(-180, 1000, 320, 8);
  fill_panels(0x12345678);
  hires_capture();
  ASSERT_TRUE(enh_side_panels_captured());
  EXPECT_EQ(side_panel_row(319)[5], expected_argb(world, 5, 319));
  for (int32_t row : {320, 400, 479}) EXPECT_EQ(side_panel_row(row)[0], 0u);
  EXPECT_EQ(side_panel_row(479)[359], 0u);

  // Nothing is captured with a world of another size, size 2, acceleration or low resolution.
  struct Case {
    int16_t size, acceleration;
    uint8_t high_resolution;
    int32_t height;
  };
  for (const Case& c : {Case{0, 0, 1, 320}, Case{2, 0, 1, 240}, Case{1, 1, 1, 320}, Case{1, 0, 0, 320}}) {
    set_mode(c.size, c.acceleration, c.high_resolution, 8, game::kScreenModeVariable);
    make_world(-180, 1000, c.height, 8);
    enh_set_side_panels_captured(true);
    hires_capture();
    EXPECT_FALSE(enh_side_panels_captured()) << c.size << " " << c.acceleration;
  }
  // Without margins nothing is captured, tall world or not.
  set_margins("0");
  set_mode(0, 0, 1, 8, game::kScreenModeVariable);
  hires_set_lines(1080);
  make_world(0, 1440, 1080, 8);
  hires_capture();
  EXPECT_FALSE(enh_tall_frame_fresh());
  EXPECT_FALSE(enh_side_panels_captured());
}

TEST_F(HiresTest, PauseCheckersThePanelsAndBlackoutClearsThem) {
  set_up_screen();
  set_margins("1000:480");
  make_world(-180, 1000, 480, 8);
  fill_panels(0x12345678);
  hires_capture();
  auto panel = [](int32_t row, int32_t j) { return side_panel_row(row)[j]; };
  uint32_t left = panel(0, 0), right = panel(1, 180);
  call(game::darken_world_window);
  for (int32_t row : {0, 1, 200, 479})
    for (int32_t j : {0, 1, 179, 180, 181, 359}) {
      bool cleared = ((row + j - 180) & 1) != 0;
      if (cleared) EXPECT_EQ(panel(row, j), 0u) << row << "," << j;
      else EXPECT_NE(panel(row, j), 0u) << row << "," << j;
    }
  EXPECT_EQ(panel(0, 0), left);
  EXPECT_EQ(panel(1, 180), 0u) << "1 + 180 - 180 is odd";
  (void)right;
  EXPECT_EQ(panel(0, 360), 0x12345678u) << "nothing past the two margins";

  hires_capture();
  call(game::blackout_world_window);
  for (int32_t row : {0, 479})
    for (int32_t j : {0, 179, 180, 359}) EXPECT_EQ(panel(row, j), 0u);
  EXPECT_EQ(panel(0, 360), 0x12345678u);

  // Without a capture the panels are left alone.
  fill_panels(0x12345678);
  enh_set_side_panels_captured(false);
  call(game::blackout_world_window);
  EXPECT_EQ(panel(0, 0), 0x12345678u);
}

TEST_F(HiresTest, AChangedChoiceIsAppliedWhilePlaying) {
  Recorded& change = record(game::change_screen_mode);
  guest_write16(kGameStateWordAddress, 6);
  hires_set_lines(1080);
  ASSERT_TRUE(enh_settings_changed());
  hires_reapply_screen_mode(ctx);
  EXPECT_TRUE(change.calls.empty()) << "not while the game is not playing";
  guest_write16(kGameStateWordAddress, kGameStatePlaying);
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  hires_reapply_screen_mode(ctx);
  ASSERT_EQ(change.calls.size(), 1u);
  EXPECT_EQ(change.calls[0].r[3], game::kScreenModeVariable);
  EXPECT_EQ(change.calls[0].r[4], 0u);
  EXPECT_EQ(change.calls[0].r[2], kGameTocValue);
  EXPECT_FALSE(enh_settings_changed());
  hires_reapply_screen_mode(ctx);
  EXPECT_EQ(change.calls.size(), 1u) << "once per change";
}

}  // namespace

}  // namespace VH_TEST_UNIT
