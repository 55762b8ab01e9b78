// Lists that keep only their view rectangle, and printing that is never available.
#include <gtest/gtest.h>

#include "text_fixture.h"

namespace VH_TEST_UNIT {

using namespace text_test;

namespace {

TEST_F(TextTest, NewListIsAClearedRecordWithItsView) {
  qd_write_rect(kScratch, {10, 20, 110, 220});
  uint32_t list = run("LNew", {kScratch, kScratch + 8, 0x00010001, 0, port, 1, 1, 1, 1});
  ASSERT_NE(list, 0u);
  EXPECT_EQ(handle_size(list), 64u);
  uint32_t rec = guest_read32(list);
  EXPECT_EQ(qd_read_rect(rec), (QdRect{10, 20, 110, 220}));
  for (uint32_t i = 8; i < 64; ++i) EXPECT_EQ(guest_read8(rec + i), 0) << i;
  EXPECT_EQ(run("LAddRow", {3, 7, list}), 7u);
  EXPECT_EQ(run("LAddRow", {1, 0x7FFF, list}), 0x7FFFu);
}

TEST_F(TextTest, PrintingIsNeverAvailable) {
  run("PrOpen", {});
  EXPECT_EQ(int32_t(run("PrError", {})), -128);
}

}  // namespace

}  // namespace VH_TEST_UNIT
