// The presenter's pixel work: the guest screen through the colour table or ramps, the
// margins, the cursor, the hires frame and the frame's shape.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "presentation/display_convert.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

constexpr uint32_t kSpecs = 0x01120000;
constexpr int32_t kWide = 852, kMargin = 106;

struct Frame {
  int32_t width;
  std::vector<uint32_t> words;
  explicit Frame(int32_t w, uint32_t fill = 0x12345678) : width(w), words(size_t(w) * 480, fill) {}
  uint32_t& at(int32_t x, int32_t y) { return words[size_t(y) * size_t(width) + size_t(x)]; }
};

struct DisplayConvertTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    qd_init_screen();
    std::memset(guest_ptr(qd_screen_base()), 0, kScreenBufferSize);
  }
  // Converts the screen as the presenter does, into a frame with 16:9 margins.
  Frame convert() {
    Frame f(kWide);
    ScreenInfo info = qd_screen_info();
    convert_screen(info, qd_get_screen_palette(), qd_get_direct_ramps(16), qd_get_direct_ramps(32), f.words.data(),
                   kWide, kMargin);
    return f;
  }
  void set_depth(int32_t depth) {
    GuestContext ctx{};
    ctx.r[3] = qd_main_device();
    ctx.r[4] = uint32_t(depth);
    handler_registry().at("SetDepth")(ctx);
  }
};

TEST_F(DisplayConvertTest, EightBitPixelsGoThroughTheColourTable) {
  const uint32_t base = qd_screen_base();
  struct Case {
    int32_t x, y;
    uint8_t index;
    uint32_t argb;
  };
  const Case cases[] = {
      {0, 0, 0, 0xFFFFFFFF},     {639, 0, 255, 0xFF000000}, {1, 1, 1, 0xFFFFFFCC},
      {5, 100, 214, 0xFF000033}, {6, 100, 215, 0xFFEE0000}, {320, 240, 245, 0xFFEEEEEE},
      {0, 479, 35, 0xFFFF0000},  {639, 479, 7, 0xFF12569A},  // entry 7 changed below
  };
  for (const Case& c : cases) guest_write8(base + uint32_t(c.y) * 640 + uint32_t(c.x), c.index);
  guest_write16(kSpecs, 0);
  qd_write_rgb(kSpecs + 2, {0x1234, 0x5678, 0x9ABC});
  GuestContext ctx{};
  ctx.r[3] = 7;
  ctx.r[4] = 0;
  ctx.r[5] = kSpecs;
  handler_registry().at("SetEntries")(ctx);

  Frame f = convert();
  for (const Case& c : cases)
    EXPECT_EQ(f.at(kMargin + c.x, c.y), c.argb) << "index " << int(c.index) << " at " << c.x << "," << c.y;
  EXPECT_EQ(f.at(kMargin - 1, 0), 0x12345678u) << "the margins are not the converter's";
  EXPECT_EQ(f.at(kMargin + 640, 479), 0x12345678u);

  // The video driver's entries show, the device's table notwithstanding.
  guest_write16(kSpecs, 0);
  qd_write_rgb(kSpecs + 2, {0xAB00, 0xCD00, 0xEF00});
  qd_set_screen_entries(0, 0, kSpecs);
  EXPECT_EQ(convert().at(kMargin, 0), 0xFFABCDEFu);
}

TEST_F(DisplayConvertTest, DirectAndFewBitDepths) {
  const uint32_t base = qd_screen_base();
  set_depth(16);
  guest_write16(base + 0, 0x7C00);         // red
  guest_write16(base + 2, 0x83E0);         // green, bit 15 ignored
  guest_write16(base + 1280 * 2 + 4, 0x0011);  // row 2, pixel 2: blue 17
  Frame f = convert();
  EXPECT_EQ(f.at(kMargin + 0, 0), 0xFFFF0000u);
  EXPECT_EQ(f.at(kMargin + 1, 0), 0xFF00FF00u);
  EXPECT_EQ(f.at(kMargin + 2, 2), 0xFF00008Cu);  // 17 << 3 | 17 >> 2
  EXPECT_EQ(f.at(kMargin + 3, 0), 0xFF000000u);

  set_depth(32);
  const uint8_t px[4] = {0x99, 0x12, 0x34, 0x56};
  std::memcpy(guest_ptr(base + 2560 * 3 + 4 * 639), px, 4);
  EXPECT_EQ(convert().at(kMargin + 639, 3), 0xFF123456u);
  // Ramps from the video driver: component v shows as ramp entry v's high byte.
  uint32_t at = kSpecs;
  for (int i = 0; i < 256; ++i, at += 8) {
    guest_write16(at, 0);
    qd_write_rgb(at + 2, {uint16_t((255 - i) << 8), uint16_t(i << 8), 0});
  }
  qd_direct_set_entries(0, 255, kSpecs);
  EXPECT_EQ(convert().at(kMargin + 639, 3), 0xFFED3400u);

  set_depth(1);
  guest_write8(base + 0, 0x80);  // pixel 0 set
  guest_write8(base + 79, 0x01);  // pixel 639 set
  f = convert();
  EXPECT_EQ(f.at(kMargin + 0, 0), 0xFF000000u);
  EXPECT_EQ(f.at(kMargin + 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(f.at(kMargin + 639, 0), 0xFF000000u);

  set_depth(130);  // 4 bits
  guest_write8(base + 320 + 5, 0x0F);  // row 1, pixel 11
  f = convert();
  EXPECT_EQ(f.at(kMargin + 10, 1), 0xFFFFFFFFu);
  EXPECT_EQ(f.at(kMargin + 11, 1), 0xFF000000u);

  set_depth(3);  // a depth no mode names: still bit fields
  guest_write8(base, 0x10);  // bit 3: pixel 1
  f = convert();
  EXPECT_EQ(f.at(kMargin + 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(f.at(kMargin + 1, 0), 0xFF000000u);
}

TEST_F(DisplayConvertTest, RowsOutsideTheScreenBufferReadAsZero) {
  // The game may put any rowBytes in the PixMap; rows past the buffer must not be read.
  const uint32_t base = qd_screen_base();
  ScreenInfo info = qd_screen_info();
  info.rowBytes = 0x3FFF;
  const uint32_t last_row = kScreenBufferSize / 0x3FFF - 1;  // the last row that fits
  guest_write8(base + last_row * 0x3FFF, 255);
  guest_write8(base + (last_row + 1) * 0x3FFF, 255);  // its row runs past the end
  Frame f(640);
  convert_screen(info, qd_get_screen_palette(), {}, {}, f.words.data(), 640, 0);
  EXPECT_EQ(f.at(0, int32_t(last_row)), 0xFF000000u);
  EXPECT_EQ(f.at(0, int32_t(last_row) + 1), 0xFFFFFFFFu);
  EXPECT_EQ(f.at(0, 479), 0xFFFFFFFFu);

  info = qd_screen_info();
  info.depth = 64;
  std::memset(guest_ptr(base), 0xFF, 640);
  convert_screen(info, qd_get_screen_palette(), {}, {}, f.words.data(), 640, 0);
  EXPECT_EQ(f.at(0, 0), 0xFFFFFFFFu) << "an unknown depth shows white";
}

TEST_F(DisplayConvertTest, MarginsTakePanelsOrTheScreensBlack) {
  Frame f(kWide);
  fill_margins(f.words.data(), kWide, kMargin, nullptr, 0xFF010203);
  for (int32_t y : {0, 479}) {
    EXPECT_EQ(f.at(0, y), 0xFF010203u);
    EXPECT_EQ(f.at(kMargin - 1, y), 0xFF010203u);
    EXPECT_EQ(f.at(kMargin, y), 0x12345678u);
    EXPECT_EQ(f.at(kMargin + 639, y), 0x12345678u);
    EXPECT_EQ(f.at(kMargin + 640, y), 0xFF010203u);
    EXPECT_EQ(f.at(kWide - 1, y), 0xFF010203u);
  }
  std::vector<uint32_t> panel(480 * size_t(kSidePanelWords), 0);
  panel[5 * kSidePanelWords + 0] = 0xFFAA0000;               // row 5, left margin, column 0
  panel[5 * kSidePanelWords + kMargin + 3] = 0xFF00BB00;     // row 5, right margin, column 3
  panel[5 * kSidePanelWords + kMargin - 1] = 0x00000001;     // not exactly 0: kept
  fill_margins(f.words.data(), kWide, kMargin, panel.data(), 0xFF010203);
  EXPECT_EQ(f.at(0, 5), 0xFFAA0000u);
  EXPECT_EQ(f.at(1, 5), 0xFF010203u) << "a 0 word shows the screen's black";
  EXPECT_EQ(f.at(kMargin - 1, 5), 0x00000001u);
  EXPECT_EQ(f.at(kMargin + 640 + 3, 5), 0xFF00BB00u);
  EXPECT_EQ(f.at(kMargin + 640, 5), 0xFF010203u);
  EXPECT_EQ(f.at(kMargin + 10, 5), 0x12345678u);
}

TEST_F(DisplayConvertTest, CursorOverlay) {
  // A cursor whose mask is all set on rows 0..7 (data set in columns 0..7: black, else
  // white), and whose rows 8..15 have data without mask in every column (inverting).
  uint8_t cursor[68] = {};
  for (int r = 0; r < 16; ++r) {
    uint16_t data = r < 8 ? 0xFF00 : 0xFFFF, mask = r < 8 ? 0xFFFF : 0x0000;
    cursor[2 * r] = uint8_t(data >> 8), cursor[2 * r + 1] = uint8_t(data);
    cursor[32 + 2 * r] = uint8_t(mask >> 8), cursor[32 + 2 * r + 1] = uint8_t(mask);
  }
  cursor[65] = 8, cursor[67] = 8;  // hotSpot v 8, h 8

  Frame f(kWide, 0x80102030);
  overlay_cursor(f.words.data(), kWide, kMargin, cursor, 0, 0);
  // Only the lower right quarter lands on the screen: rows 8..15, columns 8..15 of the
  // cursor at pixels 0..7, which invert.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(f.at(kMargin + x, y), 0x80EFDFCFu) << x << "," << y;
  EXPECT_EQ(f.at(kMargin + 8, 0), 0x80102030u);
  EXPECT_EQ(f.at(kMargin, 8), 0x80102030u);
  for (int32_t x = 0; x < kMargin; ++x) ASSERT_EQ(f.at(x, 3), 0x80102030u) << "nothing in the margin";

  Frame g(640, kOpaqueBlack);
  overlay_cursor(g.words.data(), 640, 0, cursor, 100, 200);
  EXPECT_EQ(g.at(92, 192), kOpaqueBlack);        // row 0, column 0: data and mask
  EXPECT_EQ(g.at(100, 192), kOpaqueWhite);       // row 0, column 8: mask over black
  EXPECT_EQ(g.at(107, 199), kOpaqueWhite);
  EXPECT_EQ(g.at(100, 200), 0xFFFFFFFFu);        // row 8: inverted black keeps its alpha
  EXPECT_EQ(g.at(108, 200), kOpaqueBlack) << "outside the 16 columns";

  Frame edge(640, kOpaqueWhite);
  overlay_cursor(edge.words.data(), 640, 0, cursor, 639 + 8, 479 + 8);  // only its top left pixel lands
  EXPECT_EQ(edge.at(639, 479), kOpaqueBlack);
  EXPECT_EQ(edge.at(638, 479), kOpaqueWhite);
  EXPECT_EQ(edge.at(639, 478), kOpaqueWhite);
  overlay_cursor(edge.words.data(), 640, 0, cursor, 639, 479);  // row 8, column 8 inverts it
  EXPECT_EQ(edge.at(639, 479), kOpaqueWhite);
}

TEST_F(DisplayConvertTest, HiresFrames) {
  std::vector<uint8_t> px = {0, 255, 35, 1};
  std::vector<uint32_t> out(4, 0);
  hires_pixels_to_argb(px.data(), px.size(), 2, 2, 8, qd_get_screen_palette(), {}, {}, out.data());
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFFFFFFCC}));

  std::vector<uint8_t> px16 = {0x7C, 0x00, 0x80, 0x1F};
  out.assign(2, 0);
  hires_pixels_to_argb(px16.data(), px16.size(), 2, 1, 16, {}, qd_get_direct_ramps(16), {}, out.data());
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF}));

  std::vector<uint8_t> px32 = {0, 1, 2, 3, 0, 0xFE, 0xFD, 0xFC};
  out.assign(3, 7);
  hires_pixels_to_argb(px32.data(), px32.size(), 3, 1, 24, {}, {}, qd_get_direct_ramps(32), out.data());
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFF010203, 0xFFFEFDFC, 7})) << "only whole pixels in the buffer";
}

// A row at a time, screen, margins and cursor make the same frame as the whole-frame steps.
TEST_F(DisplayConvertTest, FrameRowsComposeScreenMarginsAndCursor) {
  uint32_t base = qd_screen_base();
  for (uint32_t i = 0; i < 640 * 480; ++i) guest_write8(base + i, uint8_t(i * 7 + i / 640));
  uint8_t cursor[68] = {};
  for (int r = 0; r < 16; ++r) cursor[2 * r] = 0xF0, cursor[32 + 2 * r] = uint8_t(r < 8 ? 0xFF : 0);
  std::vector<uint32_t> panel(480 * size_t(kSidePanelWords), 0);
  for (size_t i = 0; i < panel.size(); i += 3) panel[i] = 0xFF000000u | uint32_t(i);

  Frame whole = convert();
  fill_margins(whole.words.data(), kWide, kMargin, panel.data(), 0xFF010203);
  overlay_cursor(whole.words.data(), kWide, kMargin, cursor, 300, 100);

  const ScreenRows screen(qd_screen_info(), qd_get_screen_palette(), {}, {});
  FrameLayers layers;
  layers.width = kWide;
  layers.margin = kMargin;
  layers.side_panel = panel.data();
  layers.background = 0xFF010203;
  layers.cursor = cursor;
  layers.mouse_h = 300;
  layers.mouse_v = 100;
  Frame rows(kWide);
  for (int32_t y = 0; y < 480; ++y) compose_frame_row(screen, layers, y, &rows.at(0, y));
  EXPECT_EQ(rows.words, whole.words);
}

// Scaling to the size shown: at a whole factor each source pixel becomes its block; at any
// other size each output pixel shows a source pixel it overlaps, in order, none dropped when
// enlarging; each source row is converted at most once; a frame written in bands is the same.
TEST(ScaleFrame, NearestNeighbourToAnySize) {
  constexpr int32_t kW = 64, kH = 48;
  struct Source {
    int32_t asked[kH] = {};
  };
  // Each source pixel names itself: its column and row.
  RowSource rows = [](const void* context, int32_t y, uint32_t* room) -> const uint32_t* {
    ++const_cast<Source*>(static_cast<const Source*>(context))->asked[y];
    for (int32_t x = 0; x < kW; ++x) room[x] = 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
    return room;
  };
  struct Size {
    int32_t w, h;
  };
  for (Size size : {Size{64, 48}, Size{128, 96}, Size{192, 144}, Size{96, 72}, Size{100, 75}, Size{40, 30},
                    Size{128, 48}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    const int32_t stride = size.w + 5;
    std::vector<uint32_t> out(size_t(stride) * size_t(size.h), 0x5A5A5A5A), room(kW);
    Source source;
    scale_frame(kW, kH, rows, &source, room.data(), out.data(), stride, size.w, size.h);
    for (int32_t y = 0; y < kH; ++y) ASSERT_LE(source.asked[y], 1) << "row " << y << " converted twice";
    std::vector<int32_t> columns_shown(kW, 0), rows_shown(kH, 0);
    for (int32_t oy = 0; oy < size.h; ++oy) {
      for (int32_t ox = 0; ox < size.w; ++ox) {
        const uint32_t px = out[size_t(oy) * size_t(stride) + size_t(ox)];
        const int32_t sx = int32_t(px & 0xFFF), sy = int32_t((px >> 12) & 0xFFF);
        if (size.w % kW == 0 && size.h % kH == 0) {
          ASSERT_EQ(sx, ox / (size.w / kW)) << ox << "," << oy;
          ASSERT_EQ(sy, oy / (size.h / kH)) << ox << "," << oy;
        }
        // The source pixel's span overlaps the output pixel's span.
        ASSERT_LT(int64_t(sx) * size.w, int64_t(ox + 1) * kW) << ox << "," << oy;
        ASSERT_GT(int64_t(sx + 1) * size.w, int64_t(ox) * kW) << ox << "," << oy;
        ASSERT_LT(int64_t(sy) * size.h, int64_t(oy + 1) * kH) << ox << "," << oy;
        ASSERT_GT(int64_t(sy + 1) * size.h, int64_t(oy) * kH) << ox << "," << oy;
        if (oy == 0) ++columns_shown[size_t(sx)];
        if (ox == 0) ++rows_shown[size_t(sy)];
      }
      ASSERT_EQ(out[size_t(oy) * size_t(stride) + size_t(size.w)], 0x5A5A5A5Au) << "written past the row";
    }
    // Written in bands of 7 rows, the frame is the same.
    std::vector<uint32_t> banded(out.size(), 0x5A5A5A5A);
    for (int32_t top = 0; top < size.h; top += 7)
      scale_frame(kW, kH, rows, &source, room.data(), banded.data() + size_t(top) * size_t(stride), stride, size.w,
                  size.h, top, 7);
    EXPECT_EQ(banded, out);
    for (int32_t x = 0; x < kW && size.w >= kW; ++x)
      ASSERT_GT(columns_shown[size_t(x)], 0) << "column " << x << " dropped";
    for (int32_t y = 0; y < kH && size.h >= kH; ++y) ASSERT_GT(rows_shown[size_t(y)], 0) << "row " << y << " dropped";
  }
}

TEST(ScaleFrame, LetterboxKeepsTheShapeCentred) {
  struct Case {
    int32_t out_w, out_h, logical_w;
    ShownRect shown;
  };
  for (const Case& c : {Case{1280, 960, 640, {0, 0, 1280, 960}}, Case{1704, 960, 852, {0, 0, 1704, 960}},
                        Case{1000, 600, 640, {100, 0, 800, 600}}, Case{1280, 1200, 640, {0, 120, 1280, 960}},
                        Case{1920, 1080, 640, {240, 0, 1440, 1080}}, Case{1920, 1080, 852, {1, 0, 1917, 1080}},
                        Case{676, 600, 640, {0, 46, 676, 507}}}) {
    const ShownRect r = letterbox(c.out_w, c.out_h, c.logical_w, 480);
    EXPECT_EQ(std::vector<int32_t>({r.x, r.y, r.w, r.h}),
              std::vector<int32_t>({c.shown.x, c.shown.y, c.shown.w, c.shown.h}))
        << c.out_w << "x" << c.out_h << " showing " << c.logical_w << "x480";
  }
}

// The shown rectangle is the renderer's own letterbox for the logical size, pixel for
// pixel: a renderer drawing into a surface of each size fills its logical area, and the
// filled rows and columns are the ones letterbox gives.
TEST(ScaleFrame, LetterboxIsTheRenderersOwn) {
  int differing = 0;
  // One pixel store serves every size: under wine, a surface allocated and freed for each
  // of the eleven thousand sizes took a minute and a half.
  std::vector<uint32_t> pixels(size_t(700) * 640);
  for (const int32_t logical_w : {640, 852}) {
    for (int32_t out_w = 600; out_w <= 700; out_w += 4) {
      for (int32_t out_h = 420; out_h <= 640; ++out_h) {
        std::memset(pixels.data(), 0, size_t(out_w) * size_t(out_h) * 4);
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), out_w, out_h, 32, out_w * 4,
                                                                  SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        SDL_RenderSetLogicalSize(renderer, logical_w, 480);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        // More than the logical area: what is filled is what the letterbox lets through.
        const SDL_Rect beyond{-8, -8, logical_w + 16, 496};
        SDL_RenderFillRect(renderer, &beyond);
        auto lit = [&](int32_t x, int32_t y) {
          return static_cast<const uint32_t*>(surface->pixels)[size_t(y) * size_t(surface->pitch / 4) + size_t(x)] != 0;
        };
        ShownRect sdl{-1, -1, 0, 0};
        for (int32_t y = 0; y < out_h; ++y)
          if (lit(out_w / 2, y)) {
            if (sdl.y < 0) sdl.y = y;
            ++sdl.h;
          }
        for (int32_t x = 0; x < out_w; ++x)
          if (lit(x, out_h / 2)) {
            if (sdl.x < 0) sdl.x = x;
            ++sdl.w;
          }
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        const ShownRect r = letterbox(out_w, out_h, logical_w, 480);
        if (std::vector<int32_t>({r.x, r.y, r.w, r.h}) != std::vector<int32_t>({sdl.x, sdl.y, sdl.w, sdl.h}) &&
            ++differing <= 5)
          ADD_FAILURE() << out_w << "x" << out_h << " showing " << logical_w << "x480: " << r.x << "," << r.y << " "
                        << r.w << "x" << r.h << " where the renderer fills " << sdl.x << "," << sdl.y << " " << sdl.w
                        << "x" << sdl.h;
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(FrameShape, WidthsFromTheWidescreenSetting) {
  struct Case {
    const char* setting;
    int32_t desktop_w, desktop_h;
    int32_t width;
  };
  const Case cases[] = {
      {"16:9", 1280, 1024, 852}, {"16:9", 0, 0, 852},    {"0", 1920, 1080, 640},    {"off", 1920, 1080, 640},
      {"2", 1280, 1024, 960},    {"3", 1280, 1024, 1000}, {"1", 1920, 1080, 852},    {"auto", 1920, 1080, 852},
      {"auto", 2560, 1080, 1000}, {"auto", 1280, 1024, 640}, {"auto", 1680, 1050, 768}, {"0:9", 1920, 1080, 852},
      {"16:-9", 1920, 1080, 852}, {"-2", 1920, 1080, 852}, {"wide", 1920, 1080, 852}, {"1e300", 1920, 1080, 1000},
      {"auto", 1920, 0, 640},    {"21:9", 1920, 1080, 1000}, {"1.5", 1920, 1080, 720},
  };
  for (const Case& c : cases) {
    FrameShape s = frame_shape(c.setting, c.desktop_h != 0, c.desktop_w, c.desktop_h);
    EXPECT_EQ(s.width, c.width) << c.setting << " on " << c.desktop_w << "x" << c.desktop_h;
  }
  EXPECT_NEAR(frame_shape("16:9", false, 0, 0).aspect, 16.0 / 9.0, 1e-12);
  EXPECT_NEAR(frame_shape("nonsense", false, 0, 0).aspect, 4.0 / 3.0, 1e-12) << "no desktop: 4:3";
}

TEST_F(DisplayConvertTest, ShotFiguresCountTheCommonestIndex) {
  const uint32_t base = qd_screen_base();
  std::memset(guest_ptr(base), 200, 1000);
  std::memset(guest_ptr(base + 2000), 35, 1000);  // as many 35s as 200s: the lower wins below
  ScreenInfo info = qd_screen_info();
  ShotFigures f = shot_figures(info, qd_get_screen_palette());
  EXPECT_EQ(f.common_index, 0);
  EXPECT_EQ(f.common_count, 307200u - 2000);
  EXPECT_EQ(f.non_black, 255u);
  std::memset(guest_ptr(base), 200, 640 * 480);
  std::memset(guest_ptr(base), 35, 640 * 240);
  f = shot_figures(info, qd_get_screen_palette());
  EXPECT_EQ(f.common_index, 35);
  EXPECT_EQ(f.common_count, 153600u);
  EXPECT_EQ(f.common_rgb, (QdRgb{0xFFFF, 0, 0}));
}

}  // namespace

}  // namespace VH_TEST_UNIT
