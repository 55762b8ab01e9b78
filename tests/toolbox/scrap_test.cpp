// The scrap's one item: putting, getting by type, emptying, and TextEdit's scrap handle.
#include <gtest/gtest.h>

#include "text_fixture.h"

namespace VH_TEST_UNIT {

using namespace text_test;

namespace {

// Puts bytes into the scrap from guest memory and gets them back by type into a handle. The scrap
// holds one item, so a later put replaces an earlier one. GetScrap answers the item's size or a
// negative error, and on an error the caller's handle must keep its size and contents.
constexpr uint32_t kText = 0x54455854, kPict = 0x50494354;  // 'TEXT', 'PICT'

struct ScrapTest : TextTest {
  uint32_t dest = 0;
  void SetUp() override {
    TextTest::SetUp();
    // Two marked bytes make any unwanted resize or write visible.
    dest = new_handle(2, true);
    guest_write16(guest_read32(dest), 0xBEEF);
  }
  void put(uint32_t type, const std::string& bytes) const {
    std::memcpy(guest_ptr(kScratch), bytes.data(), bytes.size());
    EXPECT_EQ(run("PutScrap", {uint32_t(bytes.size()), type, kScratch}), 0u);
  }
  int32_t get(uint32_t handle, uint32_t type, uint32_t offset_ptr = kScratch + 64) const {
    return int32_t(run("GetScrap", {handle, type, offset_ptr}));
  }
  std::string dest_bytes() const {
    return std::string(reinterpret_cast<const char*>(guest_ptr(guest_read32(dest))), handle_size(dest));
  }
};

TEST_F(ScrapTest, TheLastItemPutIsTheOneGot) {
  put(kText, "first");
  put(kText, "second");
  // The marker shows that GetScrap really stores the offset, which is 0 with a single item.
  guest_write32(kScratch + 64, 77);
  EXPECT_EQ(get(dest, kText), 6);
  EXPECT_EQ(dest_bytes(), "second");
  EXPECT_EQ(guest_read32(kScratch + 64), 0u);
  // A null handle with a null offset pointer asks for the size alone.
  EXPECT_EQ(get(0, kText, 0), 6);  // size only, no offset wanted
}

TEST_F(ScrapTest, AnotherTypeOrAnEmptyScrapAnswersNoTypeAndLeavesTheHandle) {
  EXPECT_EQ(get(dest, kText), kNoTypeErr);  // empty at start
  put(kPict, "xyz");
  EXPECT_EQ(get(dest, kText), kNoTypeErr);
  EXPECT_EQ(handle_size(dest), 2u);
  EXPECT_EQ(guest_read16(guest_read32(dest)), 0xBEEF);
  EXPECT_EQ(run("ZeroScrap", {}), 0u);
  EXPECT_EQ(get(dest, kPict), kNoTypeErr);
  EXPECT_EQ(get(dest, 0), kNoTypeErr);  // the empty scrap's type 0 holds nothing
  // An item of no bytes counts as absent, even when its type matches.
  put(kText, "");
  EXPECT_EQ(get(dest, kText), kNoTypeErr);
  EXPECT_EQ(handle_size(dest), 2u);
}

TEST_F(ScrapTest, AHandleThatCannotGrowIsLeftAloneAndTheErrorReported) {
  put(kText, std::string(4096, 'x'));
  // Take every free range, so that the handle cannot grow.
  while (heap_alloc(4096, false) != 0) {
  }
  while (heap_alloc(16, false) != 0) {
  }
  // The 4096-byte item cannot fit the 2-byte handle, so growth must fail before anything is
  // copied.
  EXPECT_EQ(get(dest, kText), kMemFullErr);
  EXPECT_EQ(handle_size(dest), 2u);
  EXPECT_EQ(guest_read16(guest_read32(dest)), 0xBEEF);
}

TEST_F(ScrapTest, TextEditScrapHandleIsOneEmptyHandle) {
  uint32_t h = run("TEScrapHandle", {});
  ASSERT_NE(h, 0u);
  EXPECT_EQ(handle_size(h), 0u);
  EXPECT_EQ(run("TEScrapHandle", {}), h);
}

}  // namespace

}  // namespace VH_TEST_UNIT
