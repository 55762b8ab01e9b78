// Drawing primitives on a port: rectangles, the line walk, ovals and rounded rectangles,
// polygons, pen modes and patterns, colours, the origin and coordinate conversion.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "drawing_fixture.h"
#include "toolbox/drawing.h"
#include "toolbox/drawing_painter.h"
#include "toolbox/region.h"

namespace VH_TEST_UNIT {

using namespace drawing_test;

namespace {

struct DrawingTest : DrawingFixture {};

TEST_F(DrawingTest, FrameRectPaintsFourPenBands) {
  ImagePort img = make_image_port(8, {0, 0, 24, 24});
  set_rect(kScratch, {10, 10, 20, 20});
  run("FrameRect", {kScratch});
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      bool on_edge = (y == 10 || y == 19) ? (x >= 10 && x < 20) : (y > 10 && y < 19 && (x == 10 || x == 19));
      ASSERT_EQ(img.pixel(x, y), on_edge ? kBlack : kWhite) << x << "," << y;
    }

  // A thicker pen: pnSize (v 2, h 3) makes bands 2 rows tall and 3 columns wide.
  img.clear();
  run("PenSize", {3, 2});
  set_rect(kScratch, {2, 2, 8, 12});
  run("FrameRect", {kScratch});
  EXPECT_EQ(img.rows(0, 10, 0, 14),
            "..............\n"
            "..............\n"
            "..##########..\n"
            "..##########..\n"
            "..###....###..\n"
            "..###....###..\n"
            "..##########..\n"
            "..##########..\n"
            "..............\n"
            "..............\n");
}

TEST_F(DrawingTest, LineWalkPaintsBothEndsAndHonoursPenVisibility) {
  ImagePort img = make_image_port(8, {0, 0, 4, 8});
  run("MoveTo", {0, 0});
  run("LineTo", {5, 2});
  EXPECT_EQ(img.rows(0, 4, 0, 8),
            "##......\n"
            "..##....\n"
            "....##..\n"
            "........\n");
  EXPECT_EQ(img.pen_loc(), std::make_pair(5, 2));

  // Line is relative; the walk goes backwards as well.
  img.clear();
  run("MoveTo", {7, 3});
  run("Line", {uint32_t(-7), uint32_t(-3)});
  EXPECT_EQ(img.rows(0, 4, 0, 8),
            "##......\n"
            "..##....\n"
            "....##..\n"
            "......##\n");

  // A zero-length line paints one pen rectangle.
  img.clear();
  run("PenSize", {2, 3});
  run("MoveTo", {1, 0});
  run("LineTo", {1, 0});
  EXPECT_EQ(img.rows(0, 4, 0, 8),
            ".##.....\n"
            ".##.....\n"
            ".##.....\n"
            "........\n");

  // A hidden pen moves without painting; an empty pen likewise.
  img.clear();
  guest_write16(img.port + kPortPnVis, uint16_t(-1));
  run("LineTo", {6, 3});
  EXPECT_EQ(img.pen_loc(), std::make_pair(6, 3));
  guest_write16(img.port + kPortPnVis, 0);
  run("PenSize", {0, 1});
  run("LineTo", {0, 0});
  EXPECT_EQ(img.count(kBlack), 0);
}

TEST_F(DrawingTest, PatternModesFollowTheirTruthTable) {
  // Column 0 has the pattern bit set, column 1 clear; both start as 0x12.
  const uint8_t d = 0x12;
  struct Case {
    int16_t mode;
    uint8_t set, clear;
  };
  const Case cases[] = {
      {8, kBlack, kWhite}, {9, kBlack, d},  {10, d ^ 0xFF, d}, {11, kWhite, d},
      {12, kWhite, kBlack}, {13, d, kBlack}, {14, d, d ^ 0xFF}, {15, d, kWhite},
      {0, kBlack, kWhite}, {2, d ^ 0xFF, d}, {7, d, kWhite},  // source modes act as pattern modes
      {16, kBlack, kWhite}, {50, kBlack, kWhite},              // anything else copies
  };
  ImagePort img = make_image_port(8, {0, 0, 1, 8});
  uint8_t pattern[8] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  std::memcpy(guest_ptr(kScratch + 16), pattern, 8);
  run("PenPat", {kScratch + 16});
  set_rect(kScratch, {0, 0, 1, 2});
  for (const Case& c : cases) {
    img.fill(d);
    run("PenMode", {uint32_t(c.mode)});
    run("PaintRect", {kScratch});
    EXPECT_EQ(img.pixel(0, 0), c.set) << "mode " << c.mode;
    EXPECT_EQ(img.pixel(1, 0), c.clear) << "mode " << c.mode;
  }
}

TEST_F(DrawingTest, PatternsAlignToTheImageGridAndXorTwiceRestores) {
  // An image whose bounds start at (v 5, h 3): the pattern's first bit lands on column 3.
  ImagePort img = make_image_port(8, {5, 3, 7, 11});
  uint8_t pattern[8] = {0xC0, 0x30, 0, 0, 0, 0, 0, 0};
  std::memcpy(guest_ptr(kScratch + 16), pattern, 8);
  run("PenPat", {kScratch + 16});
  set_rect(kScratch, {5, 3, 7, 11});
  run("PaintRect", {kScratch});
  EXPECT_EQ(img.rows(0, 2, 0, 8), "##......\n..##....\n");

  // patXor twice gives back what was there, whatever it was.
  for (int i = 0; i < 16; ++i) img.set(i % 8, i / 8, uint8_t(i * 17));
  std::vector<uint8_t> before = img.bytes();
  run("PenNormal");
  run("PenMode", {uint32_t(kPatXor)});
  run("PaintRect", {kScratch});
  EXPECT_NE(img.bytes(), before);
  run("PaintRect", {kScratch});
  EXPECT_EQ(img.bytes(), before);
}

TEST_F(DrawingTest, EraseRectUsesTheBackgroundColourOrPattern) {
  ImagePort img = make_image_port(8, {0, 0, 2, 8});
  QdRgb red{0xDD6B, 0x08C2, 0x06A2};
  qd_write_rgb(kScratch + 16, red);
  run("RGBBackColor", {kScratch + 16});
  const uint8_t red_index = uint8_t(qd_closest_index(img.ctab, red));
  ASSERT_NE(red_index, kWhite);
  set_rect(kScratch, {0, 0, 2, 8});
  run("EraseRect", {kScratch});
  EXPECT_EQ(img.count(red_index), 16);

  // A non-zero background pattern paints set bits in the foreground colour.
  uint32_t bk = qd_deref(guest_read32(img.port + kPortBkPixPat)) + kPpPat1Data;
  for (int i = 0; i < 8; ++i) guest_write8(bk + i, 0xF0);
  run("EraseRect", {kScratch});
  EXPECT_EQ(img.rows(0, 2, 0, 8, {{kBlack, '#'}, {red_index, 'r'}}), "####rrrr\n####rrrr\n");
}

TEST_F(DrawingTest, OvalsAndRoundedRectangles) {
  ImagePort img = make_image_port(8, {0, 0, 10, 12});
  set_rect(kScratch, {1, 1, 9, 11});
  run("PaintOval", {kScratch});
  EXPECT_EQ(img.rows(0, 10, 0, 12),
            "............\n"
            "....####....\n"
            "..########..\n"
            ".##########.\n"
            ".##########.\n"
            ".##########.\n"
            ".##########.\n"
            "..########..\n"
            "....####....\n"
            "............\n");
  img.clear();
  run("FrameOval", {kScratch});
  EXPECT_EQ(img.rows(0, 10, 0, 12),
            "............\n"
            "....####....\n"
            "..##....##..\n"
            ".##......##.\n"
            ".#........#.\n"
            ".#........#.\n"
            ".##......##.\n"
            "..##....##..\n"
            "....####....\n"
            "............\n");

  img.clear();
  set_rect(kScratch, {0, 0, 10, 12});
  run("FrameRoundRect", {kScratch, 6, 4});
  EXPECT_EQ(img.rows(0, 10, 0, 12),
            ".##########.\n"
            "#..........#\n"
            "#..........#\n"
            "#..........#\n"
            "#..........#\n"
            "#..........#\n"
            "#..........#\n"
            "#..........#\n"
            "#..........#\n"
            ".##########.\n");

  // Corners no larger than the pen still leave the inside open.
  img.clear();
  run("PenSize", {2, 2});
  run("FrameRoundRect", {kScratch, 6, 4});
  EXPECT_EQ(img.rows(0, 10, 0, 12),
            ".##########.\n"
            "############\n"
            "##........##\n"
            "##........##\n"
            "##........##\n"
            "##........##\n"
            "##........##\n"
            "##........##\n"
            "############\n"
            ".##########.\n");

  // Oval height 0 gives no spans at all; an empty rectangle draws nothing.
  img.clear();
  run("FrameRoundRect", {kScratch, 6, 0});
  set_rect(kScratch, {5, 5, 5, 9});
  run("PaintOval", {kScratch});
  EXPECT_EQ(img.count(kBlack), 0);
}

TEST_F(DrawingTest, PolygonsRecordThenFillAndFrame) {
  ImagePort img = make_image_port(8, {0, 0, 12, 12});
  uint32_t poly = run("OpenPoly");
  run("MoveTo", {0, 0});
  run("LineTo", {0, 10});
  run("LineTo", {10, 0});
  EXPECT_EQ(img.count(kBlack), 0) << "recording draws nothing";
  run("ClosePoly");
  uint32_t p = qd_deref(poly);
  ASSERT_EQ(handle_size(poly), 22u);
  EXPECT_EQ(guest_read16(p), 22);
  EXPECT_EQ(qd_read_rect(p + 2), (QdRect{0, 0, 10, 10}));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 10}, {10, 0}}), qd_poly_points(poly));

  // The triangle (v, h) (0,0), (10,0), (0,10): row y crosses the slope at 9.5 - y, which
  // rounds (halves away from zero) to 10 - y.
  uint8_t black[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(guest_ptr(kScratch + 16), black, 8);
  run("FillPoly", {poly, kScratch + 16});
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      bool in = y < 10 && x < 10 - y;
      ASSERT_EQ(img.pixel(x, y), in ? kBlack : kWhite) << x << "," << y;
    }

  // FramePoly walks the edges in order and does not close the figure.
  img.clear();
  run("FramePoly", {poly});
  EXPECT_EQ(img.pixel(0, 5), kBlack) << "first edge";
  EXPECT_EQ(img.pixel(5, 5), kBlack) << "second edge";
  EXPECT_EQ(img.pixel(5, 0), kWhite) << "no closing edge";
  EXPECT_EQ(img.pen_loc(), std::make_pair(10, 0));

  // A second OpenPoly starts over; ClosePoly without points leaves an empty polygon.
  uint32_t empty = run("OpenPoly");
  run("ClosePoly");
  EXPECT_EQ(guest_read16(qd_deref(empty)), 10);
  EXPECT_EQ(qd_read_rect(qd_deref(empty) + 2), QdRect{});
  run("ClosePoly");  // nothing open: only ends recording
}

TEST_F(DrawingTest, ForeAndBackColoursOnColourAndBasicPorts) {
  ImagePort img = make_image_port(8, {0, 0, 2, 2});
  struct Case {
    uint32_t value;
    QdRgb rgb;
  };
  const Case cases[] = {{30, {0xFFFF, 0xFFFF, 0xFFFF}}, {33, {0, 0, 0}},           {69, {0xFC00, 0xF37D, 0x052F}},
                        {137, {0xF2D7, 0x0856, 0x84EC}}, {205, {0xDD6B, 0x08C2, 0x06A2}}, {273, {0x0241, 0xAB54, 0xEAFF}},
                        {341, {0, 0x8000, 0x11B0}},       {409, {0, 0, 0xD400}},         {12345, {0, 0, 0}}};
  for (const Case& c : cases) {
    run("ForeColor", {c.value});
    run("GetForeColor", {kScratch});
    EXPECT_EQ(qd_read_rgb(kScratch), c.rgb) << c.value;
    EXPECT_EQ(guest_read32(img.port + kPortFgColor), c.value);
  }
  // RGBForeColor keeps the colour and the pixel value it takes in the port's image.
  QdRgb teal{0x0000, 0x8080, 0x8080};
  qd_write_rgb(kScratch, teal);
  run("RGBForeColor", {kScratch});
  EXPECT_EQ(qd_port_fore_rgb(img.port), teal);
  EXPECT_EQ(guest_read32(img.port + kPortFgColor), uint32_t(qd_closest_index(img.ctab, teal)));
  run("GetBackColor", {kScratch});
  EXPECT_EQ(qd_read_rgb(kScratch), (QdRgb{0xFFFF, 0xFFFF, 0xFFFF}));

  // A basic port keeps only the colour number; RGB colours leave it alone.
  uint32_t basic = make_basic_port({0, 0, 8, 8});
  run("ForeColor", {205});
  EXPECT_EQ(guest_read32(basic + kPortFgColor), 205u);
  run("GetForeColor", {kScratch});
  EXPECT_EQ(qd_read_rgb(kScratch), (QdRgb{0, 0, 0})) << "basic ports know only black and white";
  run("RGBForeColor", {kScratch + 16});
  EXPECT_EQ(guest_read32(basic + kPortFgColor), 205u);
}

TEST_F(DrawingTest, BasicPortsAndDirectDepthsDrawTheirOwnWay) {
  // A game-built GrafPort over a one-bit BitMap: pnPat lives in the record.
  uint32_t basic = make_basic_port({0, 0, 2, 16});
  uint32_t base = guest_read32(basic + kPortBits);
  for (int i = 0; i < 8; ++i) guest_write8(basic + kPortPnPat + i, 0x0F);
  set_rect(kScratch, {0, 4, 2, 12});
  run("PaintRect", {kScratch});
  EXPECT_EQ(guest_read8(base), 0x0F);
  EXPECT_EQ(guest_read8(base + 1), 0x00);
  EXPECT_EQ(guest_read8(base + 2), 0x0F) << "second row";
  run("PenNormal");
  run("PaintRect", {kScratch});
  EXPECT_EQ(guest_read8(base), 0x0F);
  EXPECT_EQ(guest_read8(base + 1), 0xF0);

  // 16 and 32 bits per pixel take packed RGB values.
  QdRgb c{0x1234, 0x89AB, 0xFEDC};
  qd_write_rgb(kScratch + 16, c);
  for (int depth : {16, 32}) {
    ImagePort img = make_image_port(depth, {0, 0, 2, 3});
    run("RGBForeColor", {kScratch + 16});
    set_rect(kScratch, {1, 1, 2, 3});
    run("PaintRect", {kScratch});
    uint32_t want = depth == 16 ? (0x1234 >> 11) << 10 | (0x89AB >> 11) << 5 | (0xFEDC >> 11) : 0x1289FE;
    uint32_t white = depth == 16 ? 0x7FFF : 0xFFFFFF;
    EXPECT_EQ(img.value(1, 1), want) << depth;
    EXPECT_EQ(img.value(0, 1), white) << depth;
    EXPECT_EQ(img.value(2, 0), white) << depth;
  }
}

TEST_F(DrawingTest, SetOriginMovesCoordinatesButNotPixels) {
  ImagePort img = make_image_port(8, {0, 0, 60, 120});
  guest_write16(kScratch, 7);
  guest_write16(kScratch + 2, 9);
  run("GlobalToLocal", {kScratch});
  run("LocalToGlobal", {kScratch});
  EXPECT_EQ(guest_read16(kScratch), 7);
  EXPECT_EQ(guest_read16(kScratch + 2), 9);

  uint32_t clip_before = qd_deref(guest_read32(img.port + kPortClipRgn));
  QdRect clip_box = qd_read_rect(clip_before + 2);
  run("SetOrigin", {100, 50});
  EXPECT_EQ(qd_read_rect(img.port + kPortRect), (QdRect{50, 100, 110, 220}));
  EXPECT_EQ(qd_region_box(guest_read32(img.port + kPortVisRgn)), (QdRect{50, 100, 110, 220}));
  EXPECT_EQ(qd_read_rect(clip_before + 2), clip_box) << "clipRgn stays";

  // The port's top-left pixel is now (v 50, h 100) and still the image's first pixel.
  set_rect(kScratch, {50, 100, 51, 101});
  run("PaintRect", {kScratch});
  EXPECT_EQ(img.pixel(0, 0), kBlack);
  EXPECT_EQ(img.count(kBlack), 1);
  guest_write16(kScratch, 0);
  guest_write16(kScratch + 2, 0);
  run("GlobalToLocal", {kScratch});
  EXPECT_EQ(guest_read16(kScratch), 50);
  EXPECT_EQ(guest_read16(kScratch + 2), 100);
}

TEST_F(DrawingTest, ShapesStayInsideTheClipAndTheImage) {
  // The image sits inside a guard band of guest memory that must stay untouched.
  ImagePort img = make_image_port(8, {0, 0, 10, 10});
  const uint32_t guard_before = img.base - 64, guard_after = img.end();
  for (uint32_t a = guard_before; a < img.base; ++a) guest_write8(a, 0x5A);
  for (uint32_t a = guard_after; a < guard_after + 64; ++a) guest_write8(a, 0x5A);
  set_rect(kScratch, {2, 2, 6, 6});
  run("ClipRect", {kScratch});
  set_rect(kScratch, {-100, -100, 100, 100});
  run("PaintRect", {kScratch});
  run("PaintOval", {kScratch});
  run("FrameRoundRect", {kScratch, 30, 30});
  run("PenSize", {40, 40});
  run("MoveTo", {uint32_t(-32768), uint32_t(-32768)});
  run("LineTo", {32767, 32767});
  EXPECT_EQ(img.count(kBlack), 16);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(img.pixel(x, y), (x >= 2 && x < 6 && y >= 2 && y < 6) ? kBlack : kWhite);
  for (uint32_t a = guard_before; a < img.base; ++a) ASSERT_EQ(guest_read8(a), 0x5A);
  for (uint32_t a = guard_after; a < guard_after + 64; ++a) ASSERT_EQ(guest_read8(a), 0x5A);
}

TEST_F(DrawingTest, WindowDrawingOnTheScreenWritesOnlyOwnedPixels) {
  // The default port is no window: it draws on the screen without the owner map.
  uint32_t port = qd_default_port();
  qd_set_port(port);
  Painter p = painter_for(port, kAllOnesPattern, kPatCopy);
  ASSERT_EQ(p.view.owner_map, nullptr);
  set_rect(kScratch, {30, 40, 32, 44});
  run("PaintRect", {kScratch});
  const uint32_t screen = qd_screen_base();
  EXPECT_EQ(guest_read8(screen + 30 * 640 + 40), kBlack);
  EXPECT_EQ(guest_read8(screen + 31 * 640 + 43), kBlack);

  // Another window covers the right half of a row: pattern fills, solid fills and lines
  // all leave its pixels alone.
  std::vector<uint8_t> map(640 * 480, 1);
  for (int x = 104; x < 640; ++x) map[size_t(10) * 640 + size_t(x)] = 2;
  uint8_t stripes[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  QdPattern striped;
  std::memcpy(striped.data(), stripes, 8);
  for (const QdPattern& pattern : {kAllOnesPattern, striped}) {
    std::memset(guest_ptr(screen + 10 * 640), 0x33, 640);
    Painter q = painter_for(port, pattern, kPatCopy);
    q.view.owner_map = map.data();
    q.view.owner_id = 1;
    painter_fill(q, 10, 100, 11, 108);
    for (int x = 100; x < 108; ++x) {
      bool ink = pattern == kAllOnesPattern || (0xAA >> (7 - x % 8)) & 1;
      uint8_t want = x >= 104 ? 0x33 : ink ? kBlack : kWhite;
      EXPECT_EQ(guest_read8(screen + 10 * 640 + x), want) << x;
    }
  }
}

TEST_F(DrawingTest, DrawingWithoutAPortStopsTheProgram) {
  setenv("VH_RUN_SECONDS", "1", 1);  // no message box
  guest_write32(kThePort, 0);
  qd_reset_for_tests();  // no InitGraf: no default port either
  // Fewer than three points need no port.
  uint32_t poly = new_handle(14, true);
  guest_write16(qd_deref(poly), 14);
  run("FillPoly", {poly, kScratch});
  set_rect(kScratch, {0, 0, 1, 1});
  EXPECT_EXIT(run("PaintRect", {kScratch}), ::testing::ExitedWithCode(1), "QuickDraw call with no current port");
  unsetenv("VH_RUN_SECONDS");
}

}  // namespace

}  // namespace VH_TEST_UNIT
