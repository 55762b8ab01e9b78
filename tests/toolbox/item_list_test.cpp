// Item lists in guest handles: parsing with the pad rule and its bounds, appending and
// cutting, and ParamText substitution.
#include <gtest/gtest.h>

#include "support/guest.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/item_list.h"

namespace VH_TEST_UNIT {

namespace {

// Builds item lists byte by byte, puts them in guest handles and checks what the parser, the
// append and cut functions and the ParamText functions make of them. A list starts with a 16-bit
// word holding the item count minus one. Each item then takes 14 fixed bytes plus its data, padded
// to an even length, and the expected sizes and offsets below follow from that. SetUp runs before
// each test because the ParamText strings outlive a test, and one left set would change later
// substitutions.
struct ItemListTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    param_text_reset_for_tests();
  }
};

TEST_F(ItemListTest, ParsesItemsWithThePadRule) {
  DitlBuilder b;
  b.item(kStatTextItem | kItemDisabled, {10, 20, 30, 200}, "Hello", 0x11223344)
      .item(kButtonItem, {40, 50, 60, 120}, "OK")
      .item(kIconItem, {1, 2, 33, 34}, DitlBuilder::id(-3));
  uint32_t h = handle_of(b.bytes);
  std::vector<DialogItem> items = ditl_items(h);
  ASSERT_EQ(items.size(), 3u);
  uint32_t mp = guest_read32(h);
  EXPECT_EQ(items[0].entry, mp + 2);
  // Entries are guest addresses, so their difference is the size of one item: 14 + 5 + 1 = 20
  // here, 14 + 2 = 16 for the next.
  EXPECT_EQ(items[1].entry - items[0].entry, 20u) << "5 data bytes and one pad byte";
  EXPECT_EQ(items[2].entry - items[1].entry, 16u) << "2 data bytes, no pad";
  EXPECT_EQ(items[0].handle, 0x11223344u);
  EXPECT_EQ(items[0].rect, (QdRect{10, 20, 30, 200}));
  // The disabled flag shares the type byte with the kind, so the kind must come back without it.
  EXPECT_EQ(item_kind(items[0]), kStatTextItem);
  EXPECT_TRUE(item_disabled(items[0]));
  EXPECT_EQ(item_data(items[0]), "Hello");
  EXPECT_EQ(item_data(items[1]), "OK");
  EXPECT_EQ(item_resource_id(items[2]), -3);
  // The id is simply the first two data bytes, high byte first, whatever the item's kind: 'O' 'K'
  // reads as 0x4F4B.
  EXPECT_EQ(item_resource_id(items[1]), int16_t(0x4F4B));
  EXPECT_EQ(ditl_used_size(h), 2u + 20 + 16 + 16);
}

TEST_F(ItemListTest, ListsThatHoldNoItemsOrRunPastTheirBytes) {
  std::vector<uint8_t> two = DitlBuilder().item(kStatTextItem, {}, "abc").item(kStatTextItem, {}, "de").bytes;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t expected;
  };
  std::vector<uint8_t> no_items_ffff = two, no_items_8000 = two, claims_more = two, cut_data = two, no_pad = two;
  // As a signed word 0xFFFF is -1, and one more than that is zero items.
  no_items_ffff[0] = no_items_ffff[1] = 0xFF;
  // 0x8005 is negative too, so it must give no items rather than 32,774.
  no_items_8000[0] = 0x80;
  no_items_8000[1] = 0x05;
  claims_more[1] = 7;                         // eight items claimed, two present
  // The list is 2 + 18 + 16 = 36 bytes. With 35 left, the second item has one of its two data
  // bytes and is dropped whole, not returned shortened.
  cut_data.resize(cut_data.size() - 1);       // the second item's data cut short
  no_pad.push_back(0);                        // stray trailing byte: ignored
  std::vector<uint8_t> last_without_pad = DitlBuilder().item(kStatTextItem, {}, "abc").bytes;
  // 2 + 14 + 3 = 19 bytes still hold all of the data, so the item counts even though its pad is
  // gone.
  last_without_pad.pop_back();                // odd data at the very end, pad byte missing
  const Case cases[] = {
      {"count 0xFFFF", no_items_ffff, 0},   {"count 0x8005", no_items_8000, 0},
      {"claims eight", claims_more, 2},     {"data cut short", cut_data, 1},
      {"trailing byte", no_pad, 2},         {"last pad missing", last_without_pad, 1},
      {"only one byte", {0x00}, 0},         {"empty", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ditl_items(handle_of(c.bytes)).size(), c.expected) << c.name;
  EXPECT_TRUE(ditl_items(0).empty());
  // Unlike the zero handle above, this one exists but has no bytes, not even a count word.
  EXPECT_TRUE(ditl_items(new_handle(0, false) /* an empty list handle */).empty());
}

TEST_F(ItemListTest, AppendAddsItemsAfterTheLastAndCountsBoth) {
  uint32_t list = handle_of(DitlBuilder().item(kStatTextItem, {0, 0, 10, 10}, "odd").bytes);
  uint32_t extra = handle_of(
      DitlBuilder().item(kButtonItem, {1, 1, 2, 2}, "OK").item(kUserItem, {3, 3, 4, 4}, "").bytes);
  int32_t added = 0;
  EXPECT_EQ(ditl_append(list, extra, added), list);
  EXPECT_EQ(added, 2);
  std::vector<DialogItem> items = ditl_items(list);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(guest_read16(guest_read32(list)), 2u);
  EXPECT_EQ(item_data(items[0]), "odd");
  EXPECT_EQ(item_data(items[1]), "OK");
  EXPECT_EQ(items[2].rect, (QdRect{3, 3, 4, 4}));
  // Only the items of the second list are added, not its count word: 18 for "odd" with its pad, 16
  // for "OK", 14 for the item without data.
  EXPECT_EQ(handle_size(list), 2u + 18 + 16 + 14);

  // Onto a list without items, and onto no list at all.
  std::vector<uint8_t> none{0xFF, 0xFF};
  uint32_t empty = handle_of(none);
  EXPECT_EQ(ditl_append(empty, extra, added), empty);
  EXPECT_EQ(ditl_items(empty).size(), 2u);
  EXPECT_EQ(guest_read16(guest_read32(empty)), 1u);
  // With no list to extend, the result is a new handle holding the same bytes as the appended
  // list.
  uint32_t made = ditl_append(0, extra, added);
  ASSERT_NE(made, 0u);
  EXPECT_EQ(bytes_of(made), bytes_of(extra));

  // A list without items appends nothing.
  uint32_t before = handle_size(list);
  EXPECT_EQ(ditl_append(list, handle_of(none), added), list);
  // The count is written on this path too, so a value from an earlier call does not linger.
  EXPECT_EQ(added, 0);
  EXPECT_EQ(handle_size(list), before);
}

TEST_F(ItemListTest, AppendAfterALastItemWithoutItsPadByte) {
  std::vector<uint8_t> bytes = DitlBuilder().item(kStatTextItem, {}, "abc").bytes;
  bytes.pop_back();
  uint32_t list = handle_of(bytes);
  int32_t added = 0;
  ditl_append(list, handle_of(DitlBuilder().item(kButtonItem, {5, 6, 7, 8}, "Go").bytes), added);
  std::vector<DialogItem> items = ditl_items(list);
  ASSERT_EQ(items.size(), 2u);
  // The missing pad has to be supplied before the new item: 14 + 3 + 1 = 18. Without it the item
  // would start at 17 and be parsed one byte off.
  EXPECT_EQ(items[1].entry - items[0].entry, 18u);
  EXPECT_EQ(item_data(items[1]), "Go");
  EXPECT_EQ(items[1].rect, (QdRect{5, 6, 7, 8}));
}

TEST_F(ItemListTest, TruncateKeepsTheFirstItems) {
  std::vector<uint8_t> three =
      DitlBuilder().item(kStatTextItem, {}, "a").item(kStatTextItem, {}, "bb").item(kStatTextItem, {}, "c").bytes;
  uint32_t list = handle_of(three);
  ditl_truncate(list, 5);
  EXPECT_EQ(bytes_of(list), three) << "more kept than there are: unchanged";
  ditl_truncate(list, 2);
  EXPECT_EQ(ditl_items(list).size(), 2u);
  EXPECT_EQ(handle_size(list), 2u + 16 + 16);
  EXPECT_EQ(guest_read16(guest_read32(list)), 1u);
  ditl_truncate(list, 0);
  // Only the count word remains, and it wraps to 0xFFFF, the same form the parser takes as no
  // items.
  EXPECT_EQ(handle_size(list), 2u);
  EXPECT_EQ(guest_read16(guest_read32(list)), 0xFFFFu);
  EXPECT_TRUE(ditl_items(list).empty());
}

TEST_F(ItemListTest, HandleTextAndItsReplacement) {
  uint32_t h = handle_of({'a', 'b', 'c'});
  EXPECT_EQ(handle_text(h), "abc");
  EXPECT_TRUE(set_handle_text(h, "hello world"));
  EXPECT_EQ(handle_text(h), "hello world");
  // The handle grows from 3 to exactly 11 bytes; the text has no length byte or terminator, so the
  // handle's size is its length.
  EXPECT_EQ(handle_size(h), 11u);
  EXPECT_EQ(handle_text(0), "");
  EXPECT_FALSE(set_handle_text(0, "x"));
}

TEST_F(ItemListTest, ParamTextSubstitution) {
  set_param_text(0, "zero");
  set_param_text(1, "^2");  // inserted text is not scanned again
  set_param_text(2, "two");
  struct Case {
    const char* text;
    const char* expected;
  };
  // Only a caret followed by 0 to 3 is replaced; other carets are copied. In "^^0" the first caret
  // stays and the second starts "^0", giving "^zero". "^3" gives nothing because SetUp left that
  // string empty.
  const Case cases[] = {
      {"^0 and ^2", "zero and two"}, {"^1", "^2"},        {"^4 stays", "^4 stays"}, {"end^", "end^"},
      {"^^0", "^zero"},              {"^3", ""},          {"no carets", "no carets"}, {"^", "^"},
  };
  for (const Case& c : cases) EXPECT_EQ(substitute_param_text(c.text), c.expected) << c.text;
}

TEST_F(ItemListTest, ParamTextHandlerReplacesAllFourAndNullEmpties) {
  // Set beforehand so that an empty result shows the handler cleared it.
  set_param_text(3, "old");
  // 256 bytes hold the largest Str255: a length byte and 255 characters.
  uint32_t a = str255_at(system_alloc(256, 4), "first");
  uint32_t b = str255_at(system_alloc(256, 4), "second");
  run_handler("ParamText", {a, 0, b, 0});
  EXPECT_EQ(param_text(0), "first");
  EXPECT_EQ(param_text(1), "");
  EXPECT_EQ(param_text(2), "second");
  EXPECT_EQ(param_text(3), "") << "a null pointer empties the string";
}

}  // namespace

}  // namespace VH_TEST_UNIT
