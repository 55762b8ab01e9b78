// Dialog items without drawing: the item handlers, hit testing, positioning, colours from
// 'dctb', and the handles made for items that are not controls.
#include <gtest/gtest.h>

#include "storage/resource_manager.h"
#include "support/guest.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"

namespace VH_TEST_UNIT {

namespace {

// Exercises the item list as data, through the registered handlers and the functions beneath them.
// The fixture allocates a bare dialog record and a scratch block in guest memory, opening no port,
// so a test can point the record at any list. Handlers take guest addresses and write their
// results there, which the tests then read back or compare with a fresh parse_ditl. Item numbers
// passed to the handlers count from 1, while hit testing, the edit field and parsed items count
// from 0.
struct DialogItemsTest : ::testing::Test {
  uint32_t dialog = 0;
  uint32_t scratch = 0;
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    resource_manager_reset();
    dialog_reset_for_tests();
    dialog = system_alloc(kDialogRecordSize, 4);
    // Large enough for a Str255, which takes 256 bytes with its length byte.
    scratch = system_alloc(512, 4);
    set_dialog_edit_field(dialog, -1);
  }
  void TearDown() override { resource_manager_reset(); }
  void use_list(const DitlBuilder& b) { guest_write32(dialog + kDialogItems, handle_of(b.bytes)); }
};

TEST_F(DialogItemsTest, GetDialogItemWritesEachFieldWhosePointerIsGiven) {
  use_list(DitlBuilder()
               .item(kStatTextItem | kItemDisabled, {10, 20, 30, 40}, "x", 0xAABBCCDD)
               .item(kUserItem, {1, 2, 3, 4}, ""));
  // The results are 2, 4 and 8 bytes long, so these offsets keep them from overlapping.
  const uint32_t type = scratch, item = scratch + 4, box = scratch + 8;
  run_handler("GetDialogItem", {dialog, 1, type, item, box});
  EXPECT_EQ(guest_read16(type), 0x88u) << "the type byte with its disabled bit";
  EXPECT_EQ(guest_read32(item), 0xAABBCCDDu);
  EXPECT_EQ(qd_read_rect(box), (QdRect{10, 20, 30, 40}));

  // A marker value: if the null item pointer were not honoured, the marker would be the likely
  // victim.
  guest_write32(item, 0x12345678);
  run_handler("GetDialogItem", {dialog, 2, type, 0, 0});
  EXPECT_EQ(guest_read16(type), 0u);
  EXPECT_EQ(guest_read32(item), 0x12345678u) << "null pointers are skipped";

  // With two items the valid numbers are 1 and 2. These try just below, just above, and a value
  // that reads as -1 in 16 bits.
  for (uint32_t n : {0u, 3u, 0xFFFFu}) {
    guest_write16(type, 0x7777);
    run_handler("GetDialogItem", {dialog, n, type, item, box});
    EXPECT_EQ(guest_read16(type), 0x7777u) << "item " << n << " is outside the list";
  }
}

TEST_F(DialogItemsTest, SetDialogItemRewritesTheListOnly) {
  use_list(DitlBuilder().item(kStatTextItem, {10, 20, 30, 40}, "x").item(kUserItem, {1, 2, 3, 4}, ""));
  qd_write_rect(scratch, {5, 6, 7, 8});
  // The type argument becomes 0x12B4, of which the list has room for one byte, 0xB4, so the
  // disabled bit is kept and 0x12 is lost.
  run_handler("SetDialogItem", {dialog, 2, 0x1234 | kItemDisabled, 0x01F00000, scratch});
  std::vector<DialogItem> items = parse_ditl(dialog);
  EXPECT_EQ(items[1].type, 0x80 | 0x34) << "the low byte of itemType";
  EXPECT_EQ(items[1].handle, 0x01F00000u);
  EXPECT_EQ(items[1].rect, (QdRect{5, 6, 7, 8}));
  run_handler("SetDialogItem", {dialog, 1, kUserItem, 0x01F00010, 0});
  EXPECT_EQ(parse_ditl(dialog)[0].rect, (QdRect{10, 20, 30, 40})) << "a null box keeps the rectangle";
  // A number past the end must not make the list grow.
  run_handler("SetDialogItem", {dialog, 3, kUserItem, 1, scratch});
  EXPECT_EQ(parse_ditl(dialog).size(), 2u);
}

TEST_F(DialogItemsTest, GetDialogItemTextCutsAt255) {
  std::string long_text(300, 'q');
  uint32_t h = handle_of(std::vector<uint8_t>(long_text.begin(), long_text.end()));
  run_handler("GetDialogItemText", {h, scratch});
  EXPECT_EQ(read_str255(scratch), std::string(255, 'q'));
  // Scratch still holds 255 letters here, so a null handle has to write an empty string rather
  // than return early.
  run_handler("GetDialogItemText", {0, scratch});
  EXPECT_EQ(read_str255(scratch), "");
  run_handler("GetDialogItemText", {new_handle(0, false), scratch});
  EXPECT_EQ(read_str255(scratch), "");
}

TEST_F(DialogItemsTest, FindDialogItemAndCountDITL) {
  use_list(DitlBuilder()
               .item(kButtonItem, {10, 10, 30, 100}, "A")
               .item(kStatTextItem | kItemDisabled, {20, 50, 60, 200}, "B")
               .item(kUserItem, {100, 10 + kHiddenItemShift, 120, 50 + kHiddenItemShift}, "")
               .item(1, {200, 0, 210, 10}, ""));
  struct Case {
    int16_t v, h;
    int32_t index;
  };
  // The edges matter: (29, 99) is the last point inside the first item, while row 30 or column 100
  // is already outside it. Where two items overlap, the lower index wins.
  const Case cases[] = {
      {10, 10, 0},  {29, 99, 0},   {25, 60, 0} /* overlap: first in item order */,
      {30, 60, 1} /* disabled still found */, {30, 100, 1},  {30, 200, -1},
      {110, 20, -1} /* hidden */,  {205, 5, 3} /* unknown kind */,  {9, 10, -1},
  };
  for (const Case& c : cases) {
    // The vertical goes in the high half. Casting the horizontal to 16 bits unsigned keeps a
    // negative value from spreading into it.
    uint32_t point = uint32_t(uint16_t(c.v)) << 16 | uint16_t(c.h);
    EXPECT_EQ(int32_t(run_handler("FindDialogItem", {dialog, point})), c.index) << c.v << "," << c.h;
  }
  EXPECT_EQ(run_handler("CountDITL", {dialog}), 4u);

  // The count word holds the number of items minus one, so 0xFFFF, or -1, is an empty list.
  std::vector<uint8_t> none{0xFF, 0xFF};
  guest_write32(dialog + kDialogItems, handle_of(none));
  EXPECT_EQ(run_handler("CountDITL", {dialog}), 0u);
  EXPECT_EQ(int32_t(run_handler("FindDialogItem", {dialog, 0x00140014})), -1);
  // No list handle at all also counts as no items.
  guest_write32(dialog + kDialogItems, 0);
  EXPECT_EQ(run_handler("CountDITL", {dialog}), 0u);
}

TEST_F(DialogItemsTest, PositioningCodes) {
  const QdRect r{40, 50, 140, 350};  // 300 wide, 100 high
  struct Case {
    uint16_t code;
    QdRect expected;
  };
  // The results fit a 640 by 480 screen. Code 0x280A centres both ways: (640 - 300) / 2 = 170 and
  // (480 - 100) / 2 = 190. Code 0x300A leaves a third of the spare height above, below a 20-pixel
  // strip: 20 + (460 - 100) / 3 = 140. Code 0 and the unlisted 0x280B return the rectangle
  // unchanged.
  const Case cases[] = {
      {0x280A, {190, 170, 290, 470}}, {0x680A, {190, 170, 290, 470}}, {0x300A, {140, 170, 240, 470}},
      {0x700A, {140, 170, 240, 470}}, {0xA00A, {140, 170, 240, 470}}, {0xA80A, {140, 170, 240, 470}},
      {0xB00A, {140, 170, 240, 470}}, {0, r},                         {0x280B, r},
  };
  for (const Case& c : cases) EXPECT_EQ(place_dialog_rect(r, c.code), c.expected) << std::hex << c.code;
  // Divisions truncate toward zero, also for a rectangle larger than the screen.
  EXPECT_EQ(place_dialog_rect({0, 0, 101, 641}, 0x300A), (QdRect{139, 0, 240, 641}));
  // (480 - 487) / 2 is -3.5 and becomes -3; rounding down, as an arithmetic shift would, gives -4.
  EXPECT_EQ(place_dialog_rect({0, 0, 487, 647}, 0x280A), (QdRect{-3, -3, 484, 644}));
}

TEST_F(DialogItemsTest, ColoursFromTheDialogsTable) {
  // Entries: content (part 0), frame (1, ignored), text (2); ctSize claims one more.
  std::vector<uint8_t> dctb = {0, 0, 0, 0, 0, 0, 0, 3};
  for (uint16_t part : {0, 1, 2}) {
    // Gives every component its own value: part 2 gets 0x3001, 0x3002 and 0x3003, so a swapped
    // entry or channel shows up.
    uint16_t base = uint16_t(0x1000 * (part + 1));
    for (uint16_t v : {part, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)}) {
      dctb.push_back(uint8_t(v >> 8));
      dctb.push_back(uint8_t(v));
    }
  }
  // An 8-byte header and one 8-byte entry make 16 bytes, so the 15 bytes of 301 cannot hold a
  // whole entry.
  add_resources({resource(0x64637462, 300, dctb), resource(0x64637462, 301, std::vector<uint8_t>(15, 0))});
  apply_dialog_colors(dialog, 300);
  EXPECT_EQ(qd_read_rgb(dialog + kPortRgbBkColor), (QdRgb{0x1001, 0x1002, 0x1003}));
  EXPECT_EQ(qd_read_rgb(dialog + kPortRgbFgColor), (QdRgb{0x3001, 0x3002, 0x3003}));

  // Marker colours, so that a write from either rejected table would be seen.
  qd_write_rgb(dialog + kPortRgbBkColor, {1, 2, 3});
  apply_dialog_colors(dialog, 301);  // shorter than 16 bytes
  apply_dialog_colors(dialog, 302);  // missing
  EXPECT_EQ(qd_read_rgb(dialog + kPortRgbBkColor), (QdRgb{1, 2, 3}));
}

TEST_F(DialogItemsTest, HandlesForItemsThatAreNotControls) {
  std::vector<uint8_t> icon(128, 0x55);
  add_resources({resource(kResTypeIcon, 128, icon)});
  // The rectangles are empty because nothing here depends on position. The disabled icon checks
  // that the kind is recognised with the extra bit set.
  use_list(DitlBuilder()
               .item(kStatTextItem, {}, "Static")
               .item(kUserItem, {}, "")
               .item(kEditTextItem, {}, "first")
               .item(kEditTextItem, {}, "second")
               .item(kIconItem | kItemDisabled, {}, DitlBuilder::id(128))
               .item(kPictItem, {}, DitlBuilder::id(999))
               .item(1, {}, "junk"));
  create_item_handles(dialog);
  std::vector<DialogItem> items = parse_ditl(dialog);
  EXPECT_EQ(handle_text(items[0].handle), "Static");
  EXPECT_EQ(items[1].handle, 0u);
  EXPECT_EQ(handle_text(items[2].handle), "first");
  EXPECT_EQ(handle_text(items[3].handle), "second");
  // The item shares the resource's own handle instead of getting a copy, so it must not be
  // disposed of as if the dialog owned it.
  EXPECT_EQ(items[4].handle, res_get_handle(kResTypeIcon, 128));
  // Rules out the comparison above passing because both sides are 0.
  EXPECT_NE(items[4].handle, 0u);
  EXPECT_EQ(items[5].handle, 0u) << "missing picture";
  EXPECT_EQ(items[6].handle, 0u);
  EXPECT_EQ(dialog_edit_field(dialog), 2) << "the first edit-text item";
  EXPECT_EQ(dialog_edit_selection(dialog).start, 0);
  // The field starts with its whole text selected, from 0 to the 5 bytes of "first".
  EXPECT_EQ(dialog_edit_selection(dialog).end, 5);
}

}  // namespace

}  // namespace VH_TEST_UNIT
