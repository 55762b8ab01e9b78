// Rectangle helpers: intersection, emptiness, offsets and the guest record's byte order.
#include <gtest/gtest.h>

#include "support/guest.h"
#include "toolbox/rect.h"

namespace VH_TEST_UNIT {

namespace {

// Checks the host-side rectangle arithmetic on plain values, then the 8-byte guest form through a
// write and a read back. Edges are ordered top, left, bottom, right, and the bottom and right
// edges lie outside the rectangle.
TEST(Rect, IntersectionTakesInnerEdgesAndCollapsesToZeroWhenEmpty) {
  struct Case {
    QdRect a, b, want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},        // overlap
      {{0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},  // one inside the other
      {{-5, -7, 3, 2}, {-10, -3, 1, 9}, {-5, -3, 1, 2}},       // negative coordinates
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}},         // touching edges: no height
      {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 0, 0, 0}},         // no width
      {{0, 0, 10, 10}, {50, 50, 60, 60}, {0, 0, 0, 0}},        // disjoint
      {{5, 5, 5, 10}, {0, 0, 20, 20}, {0, 0, 0, 0}},           // an empty input
      {{-32768, -32768, 32767, 32767}, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rect_intersect(c.a, c.b), c.want);
    EXPECT_EQ(rect_intersect(c.b, c.a), c.want);
    // An intersection is either a real area or exactly all zero, so emptiness and equality with
    // the zero rectangle must agree.
    EXPECT_EQ(rect_empty(c.want), c.want == QdRect{});
  }
  EXPECT_TRUE(rect_empty({10, 0, 5, 20})) << "inverted counts as empty";
}

TEST(Rect, OffsetWrapsAtSixteenBits) {
  // The horizontal offset comes first: -5 moves left from 20 to 15, and 7 moves top from 10 to 17.
  EXPECT_EQ(rect_offset({10, 20, 30, 40}, -5, 7), (QdRect{17, 15, 37, 35}));
  EXPECT_EQ(rect_offset({0, 0, 32767, 10}, 0, 1), (QdRect{1, 0, -32768, 10}));
  // 32767 - (-32768) is 65535, which needs more than 16 bits.
  EXPECT_EQ(rect_width({0, -32768, 0, 32767}), 65535) << "no 16-bit wrap in the width";
}

TEST(Rect, GuestRecordIsTopLeftBottomRightBigEndian) {
  ensure_guest_memory();
  const uint32_t a = 0x01120000;
  qd_write_rect(a, {-2, 0x0102, 0x0304, 640});
  const uint8_t want[8] = {0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x02, 0x80};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(guest_read8(a + i), want[i]) << "byte " << i;
  EXPECT_EQ(qd_read_rect(a), (QdRect{-2, 0x0102, 0x0304, 640}));
}

}  // namespace

}  // namespace VH_TEST_UNIT
