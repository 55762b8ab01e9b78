// Pixel images and the transfer between them: pixel addressing, colour conversion, the
// views of ports and bitmaps, and qd_copy_bits with its depths, scaling, modes, clipping
// and the screen's ownership.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/memory_manager.h"
#include "support/guest.h"
#include "toolbox/copybits.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

constexpr uint32_t kThePort = 0x01120000;
const QdRgb kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kBlack{0, 0, 0}, kGrey{0x5555, 0x5555, 0x5555}, kRed{0xFFFF, 0, 0};

struct CopyBitsTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    guest_write32(kThePort, 0);
    qd_init_graf(kThePort);
  }
  // A cleared image of the given depth over `bounds`, in the heap.
  static BitsView image(int32_t depth, QdRect bounds, uint32_t ctab = 0) {
    uint32_t row_bytes = uint32_t((rect_width(bounds) * depth + 31) / 32 * 4);
    BitsView v;
    v.base = heap_alloc(row_bytes * uint32_t(rect_height(bounds)), true);
    v.rowBytes = row_bytes;
    v.depth = depth;
    v.bounds = bounds;
    v.ctab = ctab;
    v.is_pixmap = depth > 1;
    return v;
  }
  // The view of a new offscreen world (its colour table as worlds have it).
  static BitsView world(int32_t depth, QdRect bounds) {
    uint32_t port = 0;
    EXPECT_EQ(qd_new_gworld(port, depth, bounds, 0), 0);
    return qd_bits_view(port);
  }
  static void fill(const BitsView& v, uint32_t value) {
    for (int32_t r = 0; r < rect_height(v.bounds); ++r)
      for (int32_t c = 0; c < rect_width(v.bounds); ++c) qd_put_pixel(v, c, r, value);
  }
};

TEST_F(CopyBitsTest, PixelAddressingAndStoreRulesAtEveryDepth) {
  struct Case {
    int32_t depth;
    int32_t column;
    uint32_t put, read_back;
    std::vector<uint8_t> bytes;  // the row's first bytes after the put
  };
  const Case cases[] = {
      {1, 0, 1, 1, {0x80, 0x00}},
      {1, 9, 5, 1, {0x00, 0x40}},  // any non-zero value sets the bit
      {2, 1, 7, 3, {0x30, 0x00}},  // masked to two bits, at shift 4
      {2, 7, 2, 2, {0x00, 0x02}},
      {4, 0, 0x1A, 0xA, {0xA0, 0x00}},
      {4, 3, 5, 5, {0x00, 0x05}},
      {8, 1, 0xAB, 0xAB, {0x00, 0xAB}},
      {16, 1, 0x7C1F, 0x7C1F, {0x00, 0x00, 0x7C, 0x1F}},
      {32, 1, 0xFF123456, 0x123456, {0, 0, 0, 0, 0xFF, 0x12, 0x34, 0x56}},  // reads keep 24 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " column " << c.column);
    BitsView v = image(c.depth, {0, 0, 2, 16});
    qd_put_pixel(v, c.column, 1, c.put);
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(guest_read8(v.base + v.rowBytes + i), c.bytes[i]) << i;
    EXPECT_EQ(qd_get_pixel(v, c.column, 1), c.read_back);
    EXPECT_EQ(guest_read8(v.base), 0) << "row 0 untouched";
  }
  // Clearing one bit leaves its neighbours.
  BitsView v = image(1, {0, 0, 1, 8});
  guest_write8(v.base, 0xFF);
  qd_put_pixel(v, 3, 0, 0);
  EXPECT_EQ(guest_read8(v.base), 0xEF);
}

TEST_F(CopyBitsTest, ColoursToPixelsAndBack) {
  BitsView d1 = image(1, {0, 0, 1, 8}), d16 = image(16, {0, 0, 1, 8}), d32 = image(32, {0, 0, 1, 8});
  BitsView d8 = image(8, {0, 0, 1, 8}, qd_make_ctab(qd_default_clut(), 0));
  EXPECT_EQ(qd_rgb_to_pixel(d1, {0x7FFF, 0x7FFF, 0x7FFF}), 1u) << "darker than half is set";
  EXPECT_EQ(qd_rgb_to_pixel(d1, {0x8000, 0x8000, 0x8000}), 0u);
  EXPECT_EQ(qd_rgb_to_pixel(d16, {0xFFFF, 0x0800, 0x07FF}), 0x7C20u);
  EXPECT_EQ(qd_rgb_to_pixel(d32, {0x12FF, 0x3400, 0x56AB}), 0x123456u);
  EXPECT_EQ(qd_rgb_to_pixel(d8, kRed), 35u);
  EXPECT_EQ(qd_rgb_to_pixel(d8, kGrey), 251u);

  EXPECT_EQ(qd_pixel_to_rgb(d1, 0), kWhite);
  EXPECT_EQ(qd_pixel_to_rgb(d1, 7), kBlack);
  EXPECT_EQ(qd_pixel_to_rgb(d16, 0x7C01), (QdRgb{0xFFFF, 0, 2114}));
  EXPECT_EQ(qd_pixel_to_rgb(d32, 0x00FF8001), (QdRgb{0xFFFF, 0x8080, 0x0101}));
  EXPECT_EQ(qd_pixel_to_rgb(d8, 35), kRed);
  BitsView small = image(8, {0, 0, 1, 8}, qd_make_ctab({kRed, kGrey}, 0));
  EXPECT_EQ(qd_pixel_to_rgb(small, 2), kBlack) << "past the table";
}

TEST_F(CopyBitsTest, SameColoursByDepthHandleSeedOrEntries) {
  uint32_t a = qd_make_ctab({kRed, kGrey}, 0), same_seed = qd_make_ctab({kWhite}, qd_ctab_seed(a));
  uint32_t equal = qd_make_ctab({kRed, kGrey}, 0), other = qd_make_ctab({kGrey, kRed}, 0);
  auto v = [](int32_t depth, uint32_t ctab) {
    BitsView b;
    b.depth = depth;
    b.ctab = ctab;
    return b;
  };
  EXPECT_TRUE(qd_same_colours(v(8, a), v(8, a)));
  EXPECT_TRUE(qd_same_colours(v(8, a), v(8, same_seed))) << "a shared seed means the same colours";
  EXPECT_TRUE(qd_same_colours(v(8, a), v(8, equal)));
  EXPECT_FALSE(qd_same_colours(v(8, a), v(8, other)));
  EXPECT_FALSE(qd_same_colours(v(8, a), v(4, a)));
  EXPECT_TRUE(qd_same_colours(v(32, a), v(32, other))) << "direct pixels need no table";
  EXPECT_FALSE(qd_same_colours(v(16, 0), v(32, 0)));
}

TEST_F(CopyBitsTest, ViewsOfColourPortsBasicPortsAndBitmaps) {
  // The default port draws on the screen through its PixMap copy.
  BitsView screen = qd_bits_view(qd_default_port());
  ScreenInfo info = qd_screen_info();
  EXPECT_EQ(screen.base, info.base);
  EXPECT_EQ(screen.rowBytes, 640u);
  EXPECT_EQ(screen.depth, 8);
  EXPECT_EQ(screen.bounds, (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(screen.is_pixmap, 1);
  EXPECT_NE(screen.ctab, 0u);
  EXPECT_EQ(screen.owner_map, nullptr) << "the default port is no window: it may write every pixel";

  // An offscreen world carries no ownership.
  EXPECT_EQ(world(8, {0, 0, 4, 4}).owner_map, nullptr);

  // A basic port with a BitMap, then with a PixMap in its portBits.
  uint32_t port = heap_alloc(kPortRecordSize, true);
  guest_write32(port + 2, 0x02100000);
  guest_write16(port + 6, 4);
  qd_write_rect(port + 8, {-3, 5, 10, 37});
  BitsView basic = qd_bits_view(port);
  EXPECT_EQ(basic.base, 0x02100000u);
  EXPECT_EQ(basic.rowBytes, 4u);
  EXPECT_EQ(basic.depth, 1);
  EXPECT_EQ(basic.ctab, 0u);
  EXPECT_EQ(basic.is_pixmap, 0);
  EXPECT_EQ(basic.bounds, (QdRect{-3, 5, 10, 37}));
  guest_write16(port + 6, 0x8020);
  guest_write16(port + 34, 16);
  guest_write32(port + 44, 0x1234);
  BitsView as_pixmap = qd_bits_view(port);
  EXPECT_EQ(as_pixmap.rowBytes, 0x20u);
  EXPECT_EQ(as_pixmap.depth, 16);
  EXPECT_EQ(as_pixmap.ctab, 0x1234u);
  EXPECT_EQ(as_pixmap.is_pixmap, 1);

  // The bitmap view of the screen's own PixMap never carries ownership.
  uint32_t pm = qd_port_pixmap(qd_default_port());
  BitsView record = qd_bitmap_view(pm, false);
  EXPECT_EQ(record.base, info.base);
  EXPECT_EQ(record.depth, 8) << "bit 15 of rowBytes marks the PixMap";
  EXPECT_EQ(record.owner_map, nullptr);
}

TEST_F(CopyBitsTest, PortClipRectIsPortRectWithinBothRegions) {
  uint32_t port = qd_default_port();
  qd_write_rect(port + kPortRect, {0, 0, 100, 200});
  qd_write_rect(qd_deref(guest_read32(port + kPortVisRgn)) + kRgnBBox, {10, -5, 90, 150});
  qd_write_rect(qd_deref(guest_read32(port + kPortClipRgn)) + kRgnBBox, {-20, 20, 50, 400});
  EXPECT_EQ(qd_port_clip_rect(port), (QdRect{10, 20, 50, 150}));
  guest_write32(port + kPortClipRgn, 0);
  EXPECT_EQ(qd_port_clip_rect(port), QdRect{}) << "a null region clips everything";
}

// Every depth pair, source colours chosen so that each has one right answer everywhere.
TEST_F(CopyBitsTest, SrcCopyConvertsBetweenEveryPairOfDepths) {
  const int32_t depths[] = {1, 2, 4, 8, 16, 32};
  // Pixel value of each colour at each depth (order as `depths`); 0 where the depth cannot
  // hold the colour as a source.
  struct Colour {
    const char* name;
    uint32_t value[6];
    bool source[6];
  };
  const Colour colours[] = {
      {"white", {0, 0, 0, 0, 0x7FFF, 0xFFFFFF}, {true, true, true, true, true, true}},
      {"black", {1, 3, 15, 255, 0, 0}, {false, true, true, true, true, true}},
      {"grey", {1, 2, 10, 251, 0x294A, 0x555555}, {true, true, true, true, true, true}},
      {"red", {1, 2, 10, 35, 0x7C00, 0xFF0000}, {false, false, false, true, true, true}},
  };
  // One-bit sources draw set bits in the port's foreground: make it the grey.
  qd_write_rgb(qd_default_port() + kPortRgbFgColor, kGrey);

  for (int si = 0; si < 6; ++si) {
    for (int di = 0; di < 6; ++di) {
      SCOPED_TRACE(testing::Message() << depths[si] << " -> " << depths[di]);
      BitsView src = world(depths[si], {0, 0, 1, 4});
      BitsView dst = world(depths[di], {0, 0, 1, 4});
      fill(dst, 0x5A5A5A5A);
      std::vector<int> used;
      for (int k = 0; k < 4; ++k)
        if (colours[k].source[si]) {
          qd_put_pixel(src, int32_t(used.size()), 0, colours[k].value[si]);
          used.push_back(k);
        }
      qd_copy_bits(src, dst, {0, 0, 1, 4}, {0, 0, 1, 4}, kSrcCopy, dst.bounds);
      for (size_t c = 0; c < used.size(); ++c) {
        uint32_t want = colours[used[c]].value[di];
        // A 16-bit grey is 0x5294 in each component: 8-8-8 shows it as 0x52.
        if (depths[si] == 16 && depths[di] == 32 && used[c] == 2) want = 0x525252;
        EXPECT_EQ(qd_get_pixel(dst, int32_t(c), 0), want) << colours[used[c]].name;
      }
    }
  }
}

TEST_F(CopyBitsTest, EightBitSourcesOfAnotherTableAreMatchedByColour) {
  BitsView screen = qd_bits_view(qd_default_port());
  BitsView src = image(8, {0, 0, 1, 3}, qd_make_ctab({kRed, kGrey, {0x0101, 0x0202, 0x0303}}, 0));
  for (int32_t c = 0; c < 3; ++c) qd_put_pixel(src, c, 0, uint32_t(c));
  qd_copy_bits(src, screen, {0, 0, 1, 3}, {5, 5, 6, 8}, kSrcCopy, screen.bounds);
  EXPECT_EQ(guest_read8(screen.base + 5 * 640 + 5), 35);
  EXPECT_EQ(guest_read8(screen.base + 5 * 640 + 6), 251);
  EXPECT_EQ(guest_read8(screen.base + 5 * 640 + 7), 255) << "near black";
}

TEST_F(CopyBitsTest, DirectToEightBitFollowsTheDestinationTablesChanges) {
  // Two tables with the same handle-xor-seed value must not share inverse answers.
  BitsView src = image(16, {0, 0, 1, 1});
  qd_put_pixel(src, 0, 0, 0x7C00);  // red
  uint32_t t1 = qd_make_ctab({kBlack, kRed}, 0);
  uint32_t t2 = qd_make_ctab({kRed, kBlack}, 0);
  uint32_t mp1 = qd_deref(t1), mp2 = qd_deref(t2);
  guest_write32(mp1 + kCtSeed, 0x10000 ^ t1);
  guest_write32(mp2 + kCtSeed, 0x10000 ^ t2);
  BitsView d1 = image(8, {0, 0, 1, 1}, t1), d2 = image(8, {0, 0, 1, 1}, t2);
  qd_copy_bits(src, d1, {0, 0, 1, 1}, {0, 0, 1, 1}, kSrcCopy, d1.bounds);
  qd_copy_bits(src, d2, {0, 0, 1, 1}, {0, 0, 1, 1}, kSrcCopy, d2.bounds);
  EXPECT_EQ(qd_get_pixel(d1, 0, 0), 1u);
  EXPECT_EQ(qd_get_pixel(d2, 0, 0), 0u);
  // A new seed after an in-place change is seen by the next copy.
  qd_write_rgb(mp1 + kCtTable + 2, kRed);
  qd_write_rgb(mp1 + kCtTable + 8 + 2, kBlack);
  guest_write32(mp1 + kCtSeed, qd_fresh_seed());
  qd_copy_bits(src, d1, {0, 0, 1, 1}, {0, 0, 1, 1}, kSrcCopy, d1.bounds);
  EXPECT_EQ(qd_get_pixel(d1, 0, 0), 0u);
}

TEST_F(CopyBitsTest, ScalingTakesTheNearestSourcePixelTowardsTheTopLeft) {
  struct Case {
    int32_t depth;
    QdRect src_rect, dst_rect;
  };
  const Case cases[] = {
      {8, {0, 0, 10, 10}, {0, 0, 20, 20}},   // doubles every pixel (raw path)
      {8, {0, 0, 20, 20}, {0, 0, 10, 10}},   // every second pixel from the first
      {8, {0, 0, 7, 10}, {0, 0, 13, 15}},    // uneven ratios
      {4, {0, 0, 10, 10}, {0, 0, 20, 20}},   // the converting path
      {4, {0, 0, 20, 20}, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " dst " << c.dst_rect.bottom);
    BitsView src = world(c.depth, {0, 0, 20, 20});
    BitsView dst = world(c.depth, {0, 0, 20, 20});
    uint32_t values = c.depth == 8 ? 256 : 16;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 20; ++x) qd_put_pixel(src, x, y, uint32_t(x * 3 + y * 7) % values);
    qd_copy_bits(src, dst, c.src_rect, c.dst_rect, kSrcCopy, dst.bounds);
    int32_t sw = rect_width(c.src_rect), sh = rect_height(c.src_rect);
    int32_t dw = rect_width(c.dst_rect), dh = rect_height(c.dst_rect);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        uint32_t want = 0;
        if (y < dh && x < dw) want = uint32_t((x * sw / dw) * 3 + (y * sh / dh) * 7) % values;
        ASSERT_EQ(qd_get_pixel(dst, x, y), want) << "at " << x << "," << y;
      }
  }
}

TEST_F(CopyBitsTest, TransferModesOnInkAndBackgroundPixels) {
  // Source: ink (red, 35) then background (white, 0, the port's background); destination
  // pixels start at 200. Foreground black is 255, background white 0, the mask 0xFF.
  struct Case {
    int16_t mode;
    uint32_t ink, background;
  };
  const Case cases[] = {
      {0, 35, 0},    {1, 35, 200},  {2, 55, 200},   {3, 0, 200},    {4, 0, 255},     {5, 200, 255},
      {6, 200, 55},  {7, 200, 0},   {36, 35, 200},  {8, 35, 0},     {9, 35, 200},    {14, 200, 55},
      {18, 55, 200}, {32, 35, 0},   {33, 35, 0},    {63, 35, 0},    {64, 35, 0},     {65, 35, 200},
      {100, 35, 200} /* 100 & 63 = 36 */,
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    BitsView src = image(8, {0, 0, 1, 2}, qd_make_ctab(qd_default_clut(), 0));
    BitsView dst = world(8, {0, 0, 1, 2});
    qd_put_pixel(src, 0, 0, 35);
    qd_put_pixel(src, 1, 0, 0);
    fill(dst, 200);
    qd_copy_bits(src, dst, {0, 0, 1, 2}, {0, 0, 1, 2}, c.mode, dst.bounds);
    EXPECT_EQ(qd_get_pixel(dst, 0, 0), c.ink);
    EXPECT_EQ(qd_get_pixel(dst, 1, 0), c.background);
  }
}

TEST_F(CopyBitsTest, OneBitSourcesTakeThePortColours) {
  uint32_t port = qd_default_port();
  qd_write_rgb(port + kPortRgbFgColor, kRed);
  qd_write_rgb(port + kPortRgbBkColor, kGrey);
  BitsView src = image(1, {0, 0, 1, 8});
  guest_write8(src.base, 0xA0);  // bits 0 and 2 set
  BitsView dst = world(8, {0, 0, 1, 4});
  fill(dst, 7);
  qd_copy_bits(src, dst, {0, 0, 1, 4}, {0, 0, 1, 4}, kSrcCopy, dst.bounds);
  EXPECT_EQ(qd_get_pixel(dst, 0, 0), 35u);
  EXPECT_EQ(qd_get_pixel(dst, 1, 0), 251u);
  EXPECT_EQ(qd_get_pixel(dst, 2, 0), 35u);
  fill(dst, 7);
  qd_copy_bits(src, dst, {0, 0, 1, 4}, {0, 0, 1, 4}, kTransparent, dst.bounds);
  EXPECT_EQ(qd_get_pixel(dst, 0, 0), 35u);
  EXPECT_EQ(qd_get_pixel(dst, 1, 0), 7u) << "clear bits are not drawn";
  EXPECT_EQ(qd_get_pixel(dst, 3, 0), 7u);
}

TEST_F(CopyBitsTest, SourceOutsideItsBoundsAndClipLeaveDestinationPixels) {
  // Images in their own coordinates: source bounds 10,10,14,14, destination -5,-5,5,5.
  // srcOr on ink-only pixels copies like srcCopy but takes the converting path.
  for (int16_t mode : {kSrcCopy, kSrcOr}) {
    for (bool scaled : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " scaled " << scaled);
      BitsView src = world(8, {10, 10, 14, 14});
      BitsView dst = world(8, {-5, -5, 5, 5});
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) qd_put_pixel(src, x, y, uint32_t(1 + x + 4 * y));
      fill(dst, 99);
      // The source rectangle starts outside the source's bounds; the clip removes
      // destination column -5.
      QdRect s = scaled ? QdRect{9, 9, 11, 11} : QdRect{8, 8, 12, 12};
      qd_copy_bits(src, dst, s, {-5, -5, -1, -1}, mode, {-10, -4, 10, 10});
      int changed = 0;
      for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
          uint32_t want = 99;
          if (y < 4 && x >= 1 && x < 4) {
            int32_t sx = (scaled ? x / 2 : x) + s.left - 10, sy = (scaled ? y / 2 : y) + s.top - 10;
            if (sx >= 0 && sy >= 0) want = uint32_t(1 + sx + 4 * sy);
          }
          changed += want != 99;
          ASSERT_EQ(qd_get_pixel(dst, x, y), want) << "at " << x << "," << y;
        }
      EXPECT_EQ(changed, 4) << "the part with a source";
    }
  }
}

TEST_F(CopyBitsTest, EmptyRectanglesDrawNothing) {
  BitsView src = world(8, {0, 0, 4, 4}), dst = world(8, {0, 0, 4, 4});
  fill(src, 1);
  fill(dst, 2);
  qd_copy_bits(src, dst, {0, 0, 0, 4}, {0, 0, 4, 4}, kSrcCopy, dst.bounds);
  qd_copy_bits(src, dst, {0, 0, 4, 4}, {0, 4, 4, 0}, kSrcCopy, dst.bounds);
  qd_copy_bits(src, dst, {0, 0, 4, 4}, {0, 0, 4, 4}, kSrcCopy, {10, 10, 20, 20});
  qd_copy_bits(src, dst, {0, 0, 4, 4}, {4, 4, 8, 8}, kSrcCopy, {0, 0, 100, 100});  // outside dst
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(qd_get_pixel(dst, x, y), 2u);
}

TEST_F(CopyBitsTest, DrawingThroughAWindowChangesOnlyItsOwnPixels) {
  // A map where window 1 owns the left half of each row and window 2 the right half; the
  // views are those of the screen and of a wider image, as a window's port would give.
  std::vector<uint8_t> map(640 * 480);
  for (size_t i = 0; i < map.size(); ++i) map[i] = (i % 640) < 320 ? 1 : 2;
  struct Case {
    const char* name;
    int16_t mode;  // srcOr of ink-only pixels copies through the converting path
    bool scaled;
  };
  for (Case c : {Case{"raw rows", kSrcCopy, false}, Case{"raw scaled", kSrcCopy, true}, Case{"converting", kSrcOr, false}}) {
    SCOPED_TRACE(c.name);
    BitsView screen = qd_bits_view(qd_default_port());
    std::memset(guest_ptr(screen.base), 9, 640 * 480);
    screen.owner_map = map.data();
    screen.owner_id = 1;
    BitsView src = world(8, {0, 0, 10, 700});
    fill(src, 5);
    QdRect s = c.scaled ? QdRect{0, 0, 5, 350} : QdRect{0, 0, 10, 700};
    qd_copy_bits(src, screen, s, {470, 0, 480, 700}, c.mode, {0, 0, 480, 700});
    EXPECT_EQ(guest_read8(screen.base + 475 * 640 + 0), 5);
    EXPECT_EQ(guest_read8(screen.base + 475 * 640 + 319), 5);
    EXPECT_EQ(guest_read8(screen.base + 475 * 640 + 320), 9) << "window 2's pixel";
    EXPECT_EQ(guest_read8(screen.base + 475 * 640 + 639), 9);
    EXPECT_EQ(guest_read8(screen.base + 469 * 640 + 10), 9) << "outside the rectangle";

    // Past the map's 640 columns every pixel counts as the window's.
    BitsView wide = world(8, {0, 0, 2, 700});
    wide.owner_map = map.data();
    wide.owner_id = 2;
    qd_copy_bits(src, wide, s, {0, 0, 2, 700}, c.mode, wide.bounds);
    EXPECT_EQ(qd_get_pixel(wide, 100, 1), 0u);
    EXPECT_EQ(qd_get_pixel(wide, 400, 1), 5u);
    EXPECT_EQ(qd_get_pixel(wide, 699, 1), 5u);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
