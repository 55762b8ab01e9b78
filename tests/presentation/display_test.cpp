// The SDL2 presenter under SDL's dummy drivers: start-up, widescreen rebuild, full screen,
// screenshots on schedule, the present throttle, hires frames and the timed run.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "display_once.h"
#include "presentation/display.h"
#include "presentation/display_convert.h"
#include "presentation/presenter_hooks.h"
#include "runtime/config.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "support/storage_fixtures.h"
#include "support/guest.h"
#include "support/log_capture.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace fs = std::filesystem;

namespace {

uint64_t g_now = 0;
uint64_t test_clock() { return g_now; }

// Presents at each time; negative times are forced presents at -t.
void present_at(std::initializer_list<int64_t> times) {
  for (int64_t t : times) {
    g_now = uint64_t(t < 0 ? -t : t);
    present_frame(t < 0);
  }
}

// The test pattern drawn into the 8-bit screen: colour bands of 40 by 30 pixels.
uint8_t pattern_index(int32_t x, int32_t y) { return uint8_t(x / 40 + (y / 30) * 16); }

void draw_pattern() {
  uint32_t base = qd_screen_base();
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) guest_write8(base + uint32_t(y) * 640 + uint32_t(x), pattern_index(x, y));
}

// A BMP read back as ARGB8888 words (empty when unreadable).
struct Image {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

Image load_bmp(const fs::path& p) {
  Image img;
  SDL_Surface* raw = SDL_LoadBMP(p.string().c_str());
  if (!raw) return img;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return img;
  img.w = s->w;
  img.h = s->h;
  img.px.resize(size_t(s->w) * size_t(s->h));
  for (int y = 0; y < s->h; ++y)
    std::memcpy(&img.px[size_t(y) * size_t(s->w)], static_cast<uint8_t*>(s->pixels) + y * s->pitch, size_t(s->w) * 4);
  SDL_FreeSurface(s);
  return img;
}

struct DisplayTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    config_use_path((dir.path / "vexhold.ini").string());
    display_set_clock(test_clock);
    display_reset_for_tests();
    set_hires_callback(nullptr);
    set_side_panel_callback(nullptr);
  }
  void TearDown() override {
    for (const char* v : {"VH_NO_FULLSCREEN", "VH_VSYNC", "VH_SHOT_DIR", "VH_SHOT_MS", "VH_TEST_SHOT_DIR"}) unsetenv(v);
    setenv("VH_WIDESCREEN", "off", 1);  // back to the 640-wide frame for the next test
    apply_widescreen();
    unsetenv("VH_WIDESCREEN");
    display_set_clock(nullptr);
    config_use_path("");
  }
  // The folder a death test's screenshots go to: this fixture's own. Where the death
  // test's child is a process of its own that runs the test again from its start
  // (Windows), the child's fixture has a temporary folder of its own; the parent's reaches
  // it through the environment, which the child inherits and keeps.
  std::string shot_dir() const {
    setenv("VH_TEST_SHOT_DIR", dir.str().c_str(), 0);
    return std::getenv("VH_TEST_SHOT_DIR");
  }
  fs::path shot(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "shot_%03d.bmp", n);
    return dir.path / name;
  }
};


SDL_Window* the_window() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

TEST_F(DisplayTest, InitDisplayOpensTheWindowAndPresents) {
  guest_write8(0x0172, 0);
  ensure_display();
  SDL_Window* w = the_window();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Vexhold");
  EXPECT_EQ(guest_read8(0x0172), 0x80) << "MBState: button released";
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  FrameShape expect = frame_shape("auto", true, desktop.w, desktop.h);
  EXPECT_EQ(screen_width(), expect.width) << "\"auto\" follows the desktop";
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  EXPECT_EQ(ww, 2 * expect.width);
  EXPECT_EQ(wh, 960);
  EXPECT_DOUBLE_EQ(mouse_scale(), desktop.h > 480 ? desktop.h / 480.0 : 1.0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(display_refresh_rate(), 60) << "the dummy display reports no rate";

  g_now = 10000;
  present_frame(true);
  std::chrono::steady_clock::time_point before, after;
  last_present_times(before, after);
  EXPECT_NE(before.time_since_epoch().count(), 0);
  EXPECT_LE(before, after);
}

// On a renderer that draws on the processor (SDL's dummy driver has no other) the frame is
// scaled while it is converted and copied 1:1: each guest pixel fills its 2 x 2 block of the
// window, and in a window of another shape the frame keeps its own, centred between bars.
TEST_F(DisplayTest, SoftwareRendererShowsTheFrameScaledInTheWindow) {
  ensure_display();
  SDL_Window* w = the_window();
  ASSERT_NE(w, nullptr);
  SDL_RendererInfo info{};
  ASSERT_EQ(SDL_GetRendererInfo(SDL_GetRenderer(w), &info), 0);
  ASSERT_TRUE(info.flags & SDL_RENDERER_SOFTWARE);
  ASSERT_EQ(screen_width(), 640);
  draw_pattern();
  uint32_t table[256];
  palette_argb_table(qd_default_clut(), table);
  // The window's pixel at (x, y), colour bits only.
  auto window_pixel = [w](int32_t x, int32_t y) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    EXPECT_EQ(s->format->BytesPerPixel, 4);
    uint32_t px = 0;
    std::memcpy(&px, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return px & 0x00FFFFFFu;
  };

  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  ASSERT_EQ(ww, 1280);
  ASSERT_EQ(wh, 960);
  g_now = 30000;
  present_frame(true);
  for (int32_t y = 0; y < 960; ++y)
    for (int32_t x = 0; x < 1280; ++x)
      ASSERT_EQ(window_pixel(x, y), table[pattern_index(x / 2, y / 2)] & 0x00FFFFFFu) << x << "," << y;
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(SDL_GetRenderer(w), &lw, &lh);
  EXPECT_EQ(lw, 640) << "the mouse's coordinates go through the logical size";
  EXPECT_EQ(lh, 480);

  // 600 lines tall: the frame is 800 x 600 from column 100, black bars left and right.
  SDL_SetWindowSize(w, 1000, 600);
  for (uint32_t i = 0; i < 640 * 480; ++i) guest_write8(qd_screen_base() + i, 35);  // red
  g_now = 31000;
  present_frame(true);
  const uint32_t red = table[35] & 0x00FFFFFFu;
  for (int32_t y : {0, 299, 599}) {
    EXPECT_EQ(window_pixel(0, y), 0u);
    EXPECT_EQ(window_pixel(99, y), 0u);
    EXPECT_EQ(window_pixel(100, y), red);
    EXPECT_EQ(window_pixel(899, y), red);
    EXPECT_EQ(window_pixel(900, y), 0u);
    EXPECT_EQ(window_pixel(999, y), 0u);
  }
  SDL_SetWindowSize(w, 1280, 960);
}

TEST_F(DisplayTest, ApplyWidescreenRebuildsTheFrameAndWidensTheWindow) {
  ensure_display();
  SDL_Window* w = the_window();
  ASSERT_NE(w, nullptr);
  setenv("VH_WIDESCREEN", "16:9", 1);
  g_now = 20000;
  apply_widescreen();
  EXPECT_EQ(screen_width(), 852);
  EXPECT_EQ(side_margin_width(), 106);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  EXPECT_EQ(ww, 1704);
  EXPECT_EQ(wh, 960);
  setenv("VH_WIDESCREEN", "off", 1);
  apply_widescreen();
  EXPECT_EQ(screen_width(), 640);
  EXPECT_EQ(side_margin_width(), 0);
  SDL_GetWindowSize(w, &ww, &wh);
  EXPECT_EQ(ww, 1280);
}

TEST_F(DisplayTest, FullScreenIsOnlyRememberedUnderNoFullscreen) {
  ensure_display();
  SDL_Window* w = the_window();
  ASSERT_NE(w, nullptr);
  setenv("VH_NO_FULLSCREEN", "1", 1);
  std::string held = capture_log(
      [] {
        set_fullscreen(true);
        set_fullscreen(true);
      },
      LOG_GFX);
  EXPECT_EQ(held, "window: full screen\n");
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);

  unsetenv("VH_NO_FULLSCREEN");
  bool full = false;
  std::string switched = capture_log(
      [&] {
        set_fullscreen(true);
        full = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN;
        set_fullscreen(false);
      },
      LOG_GFX);
  EXPECT_TRUE(full);
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(switched, "window: full screen\nwindow: windowed\n");
}

TEST_F(DisplayTest, SettingsReadThroughTheConfiguration) {
  EXPECT_TRUE(vsync_enabled());
  setenv("VH_VSYNC", "0", 1);
  EXPECT_FALSE(vsync_enabled());
  setenv("VH_VSYNC", "off", 1);
  EXPECT_TRUE(vsync_enabled()) << "only a leading 0 turns it off";
  EXPECT_EQ(side_panel_row(-1), nullptr);
  EXPECT_EQ(side_panel_row(480), nullptr);
  ASSERT_NE(side_panel_row(479), nullptr);
  EXPECT_EQ(side_panel_row(1) - side_panel_row(0), kSidePanelWords);
}

TEST_F(DisplayTest, HiresBufferKeepsItsContentsUntilResized) {
  uint8_t* a = hires_resize_buffer(4, 2, 16);
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], 0);
  a[15] = 0x42;
  EXPECT_EQ(hires_resize_buffer(4, 2, 16), a);
  EXPECT_EQ(a[15], 0x42);
  uint8_t* b = hires_resize_buffer(4, 2, 8);
  EXPECT_EQ(b[7], 0) << "a new depth starts from zero";
}

TEST_F(DisplayTest, ScreenshotsOnScheduleThroughTheColourTable) {
  setenv("VH_SHOT_DIR", shot_dir().c_str(), 1);
  setenv("VH_SHOT_MS", "500", 1);
  setenv("VH_WIDESCREEN", "16:9", 1);
  EXPECT_EXIT(
      {
        widescreen_setup();
        draw_pattern();
        // 0: too soon after start; 500: the first shot; 650: held off by the forced 600;
        // 1010: within 15 ms of 1005; 1005: the second shot.
        present_at({0, 200, 480, 500, -600, 650, 990, 1005, 1010, -1100});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      // Every index covers one 40 by 30 band: the lowest, white, is named.
      "\\[shot 0\\] most common index 0 \\(1200 px\\) rgb FFFF FFFF FFFF; 255 non-black palette entries\n"
      "\\[shot 1\\] most common index 0 \\(1200 px\\)");
  ASSERT_TRUE(fs::exists(shot(0)));
  ASSERT_TRUE(fs::exists(shot(1)));
  EXPECT_FALSE(fs::exists(shot(2)));

  Image img = load_bmp(shot(0));
  ASSERT_EQ(img.w, 852);
  ASSERT_EQ(img.h, 480);
  uint32_t table[256];
  palette_argb_table(qd_default_clut(), table);
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x)
      ASSERT_EQ(img.at(106 + x, y), table[pattern_index(x, y)]) << x << "," << y;
    ASSERT_EQ(img.at(0, y), 0xFF000000u) << "left margin shows the screen's black";
    ASSERT_EQ(img.at(851, y), 0xFF000000u);
  }
  EXPECT_EQ(img.at(106, 0), 0xFFFFFFFFu);        // index 0: white
  EXPECT_EQ(img.at(106 + 40, 0), 0xFFFFFFCCu);   // index 1
  EXPECT_EQ(img.at(106 + 639, 479), 0xFF000000u);  // index 255: black

  if (tool_available("identify") || std::getenv("CI")) {
    std::string said;
    ASSERT_EQ(run_tool({"identify", "-format", "%w %h", shot(1).string()}, dir.path, &said), 0)
        << "ImageMagick must read the screenshot: " << said;
    EXPECT_EQ(said, "852 480");
  }
}

TEST_F(DisplayTest, UnforcedPresentsAreThrottled) {
  setenv("VH_SHOT_DIR", shot_dir().c_str(), 1);
  setenv("VH_SHOT_MS", "0", 1);  // a shot at every present done
  EXPECT_EXIT(
      {
        // Forced 1000 done; 1001 and 1099 within 100 ms of it; 1100 done; 1110 within 15 ms;
        // 1115 done; a forced present is never held off.
        present_at({-1000, 1001, 1099, 1100, 1110, 1115, -1116});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[shot 3\\] most common index 0 \\(307200 px\\) rgb FFFF FFFF FFFF");
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(fs::exists(shot(n))) << n;
  EXPECT_FALSE(fs::exists(shot(4)));
}

TEST_F(DisplayTest, ListedShotTimesReplaceTheInterval) {
  setenv("VH_SHOT_DIR", shot_dir().c_str(), 1);
  setenv("VH_SHOT_MS", "0", 1);  // ignored while a list is set
  EXPECT_EXIT(
      {
        display_set_shot_times({720, 500, 700, 5000});
        // 400: none due; 600: 500's; 800: 700's and 720's, the same frame twice; 2000: none.
        present_at({-400, -600, -800, -2000});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[shot 2\\]");
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(fs::exists(shot(n))) << n;
  EXPECT_FALSE(fs::exists(shot(3)));
}

TEST_F(DisplayTest, HiresFrameReplacesTheScreenWhileTheQueryAnswersYes) {
  static bool hires_on = false;
  setenv("VH_SHOT_DIR", shot_dir().c_str(), 1);
  setenv("VH_SHOT_MS", "0", 1);
  EXPECT_EXIT(
      {
        set_hires_callback([] { return hires_on; });
        uint8_t* px = hires_resize_buffer(1280, 960, 8);
        std::memset(px, 35, 1280 * 960);
        px[0] = 0;
        present_at({-1000});
        hires_on = true;
        present_at({-2000});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  Image plain = load_bmp(shot(0));
  EXPECT_EQ(plain.w, 640);
  Image tall = load_bmp(shot(1));
  ASSERT_EQ(tall.w, 1280);
  ASSERT_EQ(tall.h, 960);
  EXPECT_EQ(tall.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(tall.at(1, 0), 0xFFFF0000u);
  EXPECT_EQ(tall.at(1279, 959), 0xFFFF0000u);
}

TEST_F(DisplayTest, TimedRunEndsWithExitCode0AfterItsSeconds) {
  EXPECT_EXIT(
      {
        setenv("VH_RUN_SECONDS", "5", 1);
        ensure_display();
        present_at({-4000, -5000});
        std::fprintf(stderr, "alive at 5000\n");
        present_at({-5001});
        std::fprintf(stderr, "still alive\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "alive at 5000\n");
  EXPECT_EXIT(
      {
        setenv("VH_RUN_SECONDS", "soon", 1);
        present_at({-1});
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "VH_RUN_SECONDS: \"soon\" is not a number of seconds");
}

}  // namespace

}  // namespace VH_TEST_UNIT
