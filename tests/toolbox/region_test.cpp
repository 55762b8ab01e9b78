// Rectangular regions, region recording, and the rectangle and point handlers.
#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "toolbox/region.h"

namespace VH_TEST_UNIT {

using namespace drawing_test;

namespace {

// Runs the region, rectangle and point handlers on guest records and compares the boxes they
// leave. Regions here are purely rectangular, so a union is the box around both inputs. Rectangle
// arguments pass through the shared kScratch area, which the region() helper also overwrites, so a
// rectangle kept there must be set again after calling it. Recording starts with OpenRgn, gathers
// the lines and frames drawn meanwhile, and is stored into a region by CloseRgn.
struct RegionTest : DrawingFixture {
  uint32_t region(const QdRect& r) {
    uint32_t h = run("NewRgn");
    set_rect(kScratch, r);
    run("RectRgn", {h, kScratch});
    return h;
  }
};

TEST_F(RegionTest, RegionsAreTheirBoxes) {
  uint32_t a = run("NewRgn");
  ASSERT_NE(qd_deref(a), 0u);
  EXPECT_EQ(guest_read16(qd_deref(a)), 10);
  EXPECT_EQ(run("EmptyRgn", {a}), 1u);

  run("SetRectRgn", {a, 5, 6, 15, 16});  // left, top, right, bottom
  EXPECT_EQ(qd_region_box(a), (QdRect{6, 5, 16, 15}));
  EXPECT_EQ(run("EmptyRgn", {a}), 0u);
  run("SetRectRgn", {a, 20, 6, 10, 16});  // no width: stored all zero
  EXPECT_EQ(qd_region_box(a), QdRect{});

  uint32_t b = region({1, 2, 3, 4});
  run("CopyRgn", {b, a});
  EXPECT_EQ(qd_region_box(a), (QdRect{1, 2, 3, 4}));

  struct Case {
    QdRect a, b, sect, uni;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {5, 5, 10, 10}, {0, 0, 0, 0}, {5, 5, 10, 10}},   // an empty region does not count
      {{5, 5, 10, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 10, 10}},
      {{0, 0, 4, 4}, {10, 10, 20, 20}, {0, 0, 0, 0}, {0, 0, 20, 20}},  // disjoint
      {{0, 0, 8, 8}, {4, 2, 12, 6}, {4, 2, 8, 6}, {0, 0, 12, 8}},
  };
  uint32_t dst = run("NewRgn");
  // The same destination is reused for each case, so every result must fully replace the previous
  // box.
  for (const Case& c : cases) {
    uint32_t ra = region(c.a), rb = region(c.b);
    run("SectRgn", {ra, rb, dst});
    EXPECT_EQ(qd_region_box(dst), c.sect);
    run("UnionRgn", {ra, rb, dst});
    EXPECT_EQ(qd_region_box(dst), c.uni);
  }

  // Null handles and master pointers: nothing happens, and they count as empty.
  uint32_t empty_handle = handle_for_block(0);
  EXPECT_EQ(run("EmptyRgn", {0}), 1u);
  EXPECT_EQ(run("EmptyRgn", {empty_handle}), 1u);
  run("SectRgn", {b, b, 0});
  run("UnionRgn", {b, b, empty_handle});
  // The source comes first, so this copies a null region over b and empties it.
  run("CopyRgn", {0, b});
  EXPECT_EQ(qd_region_box(b), QdRect{}) << "a null source copies as empty";
}

TEST_F(RegionTest, RecordingGrowsTheBoxWithLinesAndFrames) {
  ImagePort img = make_image_port(8, {0, 0, 40, 40});
  run("OpenRgn");
  run("MoveTo", {10, 10});
  run("LineTo", {20, 5});
  set_rect(kScratch, {30, 2, 35, 8});
  run("FrameRect", {kScratch});
  set_rect(kScratch, {0, 0, 0, 0});
  run("FrameRect", {kScratch});  // empty: no growth
  uint32_t r = run("NewRgn");
  run("CloseRgn", {r});
  // The 1 by 1 pen makes the line cover rows 5 to 10 and columns 10 to 20, a box of {5, 10, 11,
  // 21}. Joined with the frame {30, 2, 35, 8}, that gives {5, 2, 35, 21}. The empty frame at the
  // origin would have pulled top and left to 0 had it counted.
  EXPECT_EQ(qd_region_box(r), (QdRect{5, 2, 35, 21}));
  EXPECT_GT(img.count(kBlack), 0) << "recording still draws";

  // Closed: nothing more is recorded.
  run("LineTo", {39, 39});
  // CloseRgn without a matching OpenRgn leaves the region as it was.
  run("CloseRgn", {r});
  EXPECT_EQ(qd_region_box(r), (QdRect{5, 2, 35, 21}));

  run("OpenRgn");
  set_rect(kScratch, {3, 4, 9, 10});
  run("FrameRoundRect", {kScratch, 4, 4});
  run("CloseRgn", {r});
  // Rounded corners do not matter to the box; the whole frame rectangle is recorded.
  EXPECT_EQ(qd_region_box(r), (QdRect{3, 4, 9, 10}));
}

TEST_F(RegionTest, FillRgnAndClipRectUseTheBox) {
  ImagePort img = make_image_port(8, {0, 0, 8, 8});
  uint32_t r = region({2, 2, 4, 6});
  uint8_t pat[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
  std::memcpy(guest_ptr(kScratch + 16), pat, 8);
  run("PenMode", {uint32_t(kPatXor)});  // FillRgn copies whatever the pen mode
  run("FillRgn", {r, kScratch + 16});
  // The pattern sets columns 0 to 3 and the region spans columns 2 to 5 of rows 2 and 3, so only
  // columns 2 and 3 turn black: four pixels.
  EXPECT_EQ(img.rows(1, 5, 0, 8),
            "........\n"
            "..##....\n"
            "..##....\n"
            "........\n");

  set_rect(kScratch, {0, 0, 1, 3});
  run("ClipRect", {kScratch});
  EXPECT_EQ(qd_region_box(guest_read32(img.port + kPortClipRgn)), (QdRect{0, 0, 1, 3}));
  // Undoes the exclusive-or mode set above, so that PaintRect lays down plain black.
  run("PenNormal");
  set_rect(kScratch, {0, 0, 8, 8});
  run("PaintRect", {kScratch});
  // The clip leaves three pixels of row 0 to paint, which join the four from FillRgn.
  EXPECT_EQ(img.count(kBlack), 4 + 3);
}

TEST_F(RegionTest, RectangleAndPointHandlers) {
  run("SetRect", {kScratch, 1, 2, 3, 4});  // left, top, right, bottom
  EXPECT_EQ(qd_read_rect(kScratch), (QdRect{2, 1, 4, 3}));
  // SetPt takes h before v, but the record stores v first.
  run("SetPt", {kScratch, 7, uint32_t(-8)});  // h, v
  EXPECT_EQ(int16_t(guest_read16(kScratch)), -8);
  EXPECT_EQ(guest_read16(kScratch + 2), 7);

  set_rect(kScratch, {10, 20, 30, 40});
  run("OffsetRect", {kScratch, uint32_t(-5), 3});
  EXPECT_EQ(qd_read_rect(kScratch), (QdRect{13, 15, 33, 35}));
  set_rect(kScratch, {32760, 0, 32767, 1});
  run("OffsetRect", {kScratch, 0, 10});
  // 32760 + 10 is 32770, which wraps to -32766; the bottom edge wraps from 32777 to -32759.
  EXPECT_EQ(qd_read_rect(kScratch), (QdRect{-32766, 0, -32759, 1})) << "16-bit arithmetic";

  struct Inset {
    QdRect r;
    int16_t dh, dv;
    QdRect want;
  };
  // Positive amounts shrink and negative ones grow: dh 2 and dv 3 turn {0, 0, 10, 20} into {3, 2,
  // 7, 18}. Once two edges meet or cross, the result is all zero.
  const Inset insets[] = {
      {{0, 0, 10, 20}, 2, 3, {3, 2, 7, 18}},
      {{0, 0, 10, 20}, -2, -1, {-1, -2, 11, 22}},
      {{0, 0, 10, 20}, 2, 5, {0, 0, 0, 0}},   // no height left
      {{0, 0, 10, 20}, 11, 1, {0, 0, 0, 0}},  // crosses over
  };
  for (const Inset& c : insets) {
    set_rect(kScratch, c.r);
    run("InsetRect", {kScratch, uint32_t(c.dh), uint32_t(c.dv)});
    EXPECT_EQ(qd_read_rect(kScratch), c.want);
  }

  // SectRect may write over either input.
  set_rect(kScratch, {0, 0, 10, 10});
  set_rect(kScratch + 8, {5, 5, 20, 20});
  EXPECT_EQ(run("SectRect", {kScratch, kScratch + 8, kScratch + 8}), 1u);
  EXPECT_EQ(qd_read_rect(kScratch + 8), (QdRect{5, 5, 10, 10}));
  set_rect(kScratch + 8, {10, 0, 20, 10});
  // The rectangles only touch at row 10, so the answer is 0 and the zero rectangle replaces the
  // first input.
  EXPECT_EQ(run("SectRect", {kScratch, kScratch + 8, kScratch}), 0u);
  EXPECT_EQ(qd_read_rect(kScratch), QdRect{});

  // PtInRect takes the Point by value: v high, h low.
  set_rect(kScratch, {10, 20, 30, 40});
  struct Pt {
    int16_t v, h;
    uint32_t in;
  };
  // Top and left edges are inside, bottom and right are outside: (29, 39) is the last point in,
  // while row 30 or column 40 is out.
  for (const Pt& p : {Pt{10, 20, 1}, Pt{29, 39, 1}, Pt{30, 20, 0}, Pt{10, 40, 0}, Pt{9, 25, 0}, Pt{15, 19, 0}})
    EXPECT_EQ(run("PtInRect", {uint32_t(uint16_t(p.v)) << 16 | uint16_t(p.h), kScratch}), p.in) << p.v << "," << p.h;
}

}  // namespace

}  // namespace VH_TEST_UNIT
