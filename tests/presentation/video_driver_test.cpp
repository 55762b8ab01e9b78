// The video driver's colour calls through PBControl: the parameter block's csParam names a
// VDSetEntryRecord, whose entries reach the screen palette or the direct ramps.
#include <gtest/gtest.h>

#include "presentation/device_manager.h"
#include "runtime/memory_manager.h"
#include "support/guest.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

constexpr uint32_t kArea = 0x01120000;
constexpr uint32_t kPb = kArea, kRecord = kArea + 0x80, kSpecs = kArea + 0x100;

struct VideoDriverTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    qd_init_screen();
  }
  // A control call to the video driver whose csParam holds the record's address.
  int16_t set_entries(int16_t cs_code, int16_t start, int16_t count) {
    for (uint32_t i = 0; i < 50; ++i) guest_write8(kPb + i, 0);
    guest_write16(kPb + 24, uint16_t(kVideoDriverRefNum));
    guest_write16(kPb + 26, uint16_t(cs_code));
    guest_write32(kPb + 28, kRecord);
    guest_write32(kRecord, kSpecs);
    guest_write16(kRecord + 4, uint16_t(start));
    guest_write16(kRecord + 6, uint16_t(count));
    return driver_control(kPb);
  }
};

TEST_F(VideoDriverTest, SetEntriesTakeTheRecordThatCsParamNames) {
  for (uint16_t i = 0; i < 3; ++i) {
    guest_write16(kSpecs + 8 * i, i);
    qd_write_rgb(kSpecs + 8 * i + 2, {uint16_t(0x1000 * (i + 1)), 0x2200, 0x3300});
  }
  EXPECT_EQ(set_entries(3, 10, 2), 0);
  EXPECT_EQ(int16_t(guest_read16(kPb + 16)), 0);
  std::vector<QdRgb> palette = qd_get_screen_palette();
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[10], (QdRgb{0x1000, 0x2200, 0x3300}));
  EXPECT_EQ(palette[12], (QdRgb{0x3000, 0x2200, 0x3300}));
  EXPECT_NE(palette[13], (QdRgb{0x4000, 0x2200, 0x3300}));
  EXPECT_EQ(palette[9], qd_default_clut()[9]);

  // DirectSetEntries: the same record fills the ramps.
  for (uint16_t i = 0; i < 256; ++i) {
    guest_write16(kSpecs + 8 * i, i);
    qd_write_rgb(kSpecs + 8 * i + 2, {uint16_t((255 - i) << 8), 0, 0});
  }
  EXPECT_EQ(set_entries(8, 0, 255), 0);
  DirectRamps ramps = qd_get_direct_ramps(32);
  EXPECT_EQ(ramps.red[0], 255);
  EXPECT_EQ(ramps.red[200], 55);
}

}  // namespace

}  // namespace VH_TEST_UNIT
