// Drawing dialog items into the dialog's port: static and edit text, icons, user items,
// hidden items, showing and hiding, and the two framing helpers.
#include <gtest/gtest.h>

#include "runtime/translated.h"
#include "storage/resource_manager.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/drawing_fixture.h"
#include "toolbox/text.h"

namespace VH_TEST_UNIT {

using namespace drawing_test;

namespace {

// Draws dialog items into a small 8-bit image and checks the result pixel by pixel. The fixture
// sets up a dialog record whose address also serves as its port, so one value goes to both the
// drawing calls and the item calls. A test builds an item list, stores it with use_list, calls
// create_item_handles where items need handles, draws, and then counts colours or compares rows in
// the image. Rectangles are written top, left, bottom, right, while pixel takes x before y.
constexpr QdRect kBounds{0, 0, 120, 200};
constexpr QdRgb kRed{0xFFFF, 0, 0};

// The user item procedure: a translated routine reached through a transition vector.
constexpr uint32_t kUserProcCode = 0x01000100, kUserProcVector = 0x00009000;
// What the procedure saw on its latest call, read by the test once DrawDialog has returned.
uint32_t g_user_dialog = 0, g_user_item = 0, g_user_port = 0;
int g_user_calls = 0;
// The dialog arrives in r3 and the item number in r4. The current port has to be sampled during
// the call, because DrawDialog puts the previous port back before it returns.
void user_item_proc(GuestContext& ctx) {
  vh_enter(ctx, kUserProcCode);
  ++g_user_calls;
  g_user_dialog = ctx.r[3];
  g_user_item = ctx.r[4];
  g_user_port = qd_current_port();
}
const RoutineEntry kRoutines[] = {{kUserProcCode, user_item_proc, "user_item_proc"}};

struct DialogDrawTest : DrawingFixture {
  ImagePort img;  // the dialog's port and image
  uint32_t dialog = 0;
  uint8_t red = 0;

  void SetUp() override {
    DrawingFixture::SetUp();
    resource_manager_reset();
    dialog_reset_for_tests();
    param_text_reset_for_tests();
    text_reset_for_tests();
    // A dialog record whose port is a colour port over its own 8-bit image.
    img.width = rect_width(kBounds);
    img.height = rect_height(kBounds);
    // One byte per pixel: a row takes 200 bytes and the 120 rows take 24000.
    img.rowBytes = uint32_t(img.width);
    img.base = heap_alloc(img.rowBytes * uint32_t(img.height), true);
    img.ctab = qd_make_ctab(qd_default_clut(), 0);
    dialog = heap_alloc(kDialogRecordSize, true);
    qd_open_port(dialog, qd_new_pixmap(img.base, 8, kBounds, img.ctab));
    img.port = dialog;
    // Edit fields are indexed from 0, so -1 stands for none; 0 would already name the first item.
    set_dialog_edit_field(dialog, -1);
    img.clear();
    // The image holds colour table indexes, so red must be looked up as an index before it can be
    // compared with a pixel.
    red = uint8_t(qd_rgb_to_pixel(img.view(), kRed));
    // With another port current, a test can tell whether a drawing call selects the dialog's port
    // itself and restores the old one.
    qd_set_port(qd_default_port());
  }
  void TearDown() override { resource_manager_reset(); }
  // Stores a new handle with the built bytes in the record. Item handles are not made here, so
  // create_item_handles must follow when an item needs one.
  void use_list(const DitlBuilder& b) { guest_write32(dialog + kDialogItems, handle_of(b.bytes)); }
  // Number of pixels holding `v` inside / outside a rectangle.
  int count_in(const QdRect& r, uint32_t v) const {
    int n = 0;
    // Right and bottom are exclusive and nothing is clipped, so the rectangle must lie inside the
    // image.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += img.value(x, y) == v;
    return n;
  }
  int count_outside(const QdRect& r, uint32_t v) const { return img.count(v) - count_in(r, v); }
};

TEST_F(DialogDrawTest, StaticTextFillsItsBoxAndSubstitutesParamText) {
  const QdRect box{10, 10, 40, 190};
  use_list(DitlBuilder().item(kStatTextItem, box, "^0"));
  create_item_handles(dialog);
  qd_set_port_rgb(dialog, PortColour::Back, kRed);
  // Set after the item's handle was made: the handle keeps the literal ^0, and the substitution
  // happens when the item is drawn.
  set_param_text(0, "Hello");
  uint32_t before_port = qd_current_port();
  run("DrawDialog", {dialog});
  EXPECT_EQ(qd_current_port(), before_port) << "the previous port is restored";
  EXPECT_GT(count_in(box, kBlack), 10) << "the substituted text is drawn";
  // The box is 30 by 180, so black and red must add up to 5400; one pixel in a third colour would
  // break the sum.
  EXPECT_EQ(count_in(box, kBlack) + count_in(box, red), rect_width(box) * rect_height(box))
      << "the box is filled with the background, then the text in black";
  EXPECT_EQ(img.count(kWhite), img.width * img.height - rect_width(box) * rect_height(box)) << "nothing outside";
  EXPECT_EQ(guest_read16(dialog + kPortTxSize), 12u);
  EXPECT_EQ(guest_read16(dialog + kPortTxMode), uint16_t(kSrcOr));

  // The same item drawn with an empty ^0 shows no text at all.
  set_param_text(0, "");
  // The image is not cleared between the two draws, so finding no black proves that the box is
  // refilled before its text is drawn.
  run("DrawDialog", {dialog});
  EXPECT_EQ(count_in(box, kBlack), 0);
}

TEST_F(DialogDrawTest, EditTextFrameAndCaret) {
  const QdRect r{20, 20, 36, 180};
  use_list(DitlBuilder().item(kEditTextItem, r, "ab").item(kEditTextItem, {60, 20, 76, 180}, ""));
  create_item_handles(dialog);
  // The edit field counts from 0 and draw_item_number from 1, so field 1 is the second item and
  // the item drawn next is the first.
  set_dialog_edit_field(dialog, 1);  // the second item: not this one
  draw_item_number(dialog, 1);
  // The text box grown by 3 on each side. The second item starts at row 60, so black outside this
  // area would mean it was drawn too.
  const QdRect framed{17, 17, 39, 183};
  EXPECT_EQ(count_outside(framed, kBlack), 0);
  EXPECT_EQ(img.rows(17, 18, 17, 183), std::string(166, '#') + "\n") << "a one-pixel black frame";
  // Column 17 is the frame, and columns 18 and 19 are the gap before the text box begins at 20.
  EXPECT_EQ(img.rows(18, 19, 17, 20), "#..\n");
  EXPECT_GT(count_in(r, kBlack), 0) << "the text";
  const std::vector<uint8_t> without_caret = img.bytes();

  // As the edit field, the only change is the caret after the text (the selection start
  // lies beyond the text, which counts as its end).
  select_dialog_item_text(dialog, 1, 9, 12);
  EXPECT_EQ(dialog_edit_field(dialog), 0);
  FontMetrics m = text_font_metrics(dialog);
  // The caret column follows directly from the text width, with no inset from the left edge of the
  // box.
  const int32_t x = r.left + text_width(dialog, "ab");
  for (int y = 0; y < img.height; ++y) {
    // Comparing the whole image, not just the caret, also shows that redrawing left the text and
    // frame identical.
    for (int xx = 0; xx < img.width; ++xx) {
      bool caret = xx == x && y >= r.top && y < r.top + m.ascent + m.descent;
      uint8_t was = without_caret[size_t(y) * img.rowBytes + size_t(xx)];
      EXPECT_EQ(img.pixel(xx, y), caret ? kBlack : was) << xx << "," << y;
    }
  }
}

TEST_F(DialogDrawTest, IconBitsPaintBlackAndLeaveTheRest) {
  std::vector<uint8_t> icon(128, 0);
  icon[0] = 0x80;                // row 0, column 0
  // An icon row is 4 bytes, so this is byte 127, the last one, and its low bit is the rightmost
  // column.
  icon[4 * 31 + 3] = 0x01;       // row 31, column 31
  icon[4 * 5 + 1] = 0xFF;        // row 5, columns 8..15
  ResourceEntry e;
  e.type = kResTypeIcon;
  e.id = 200;
  e.data = icon;
  ResourceEntry short_icon = e;
  short_icon.id = 201;
  // Dropping the last byte keeps the bits of rows 0 and 5, so drawing this icon would add nine
  // black pixels and be noticed.
  short_icon.data.resize(127, 0xFF);
  res_append_system_file(kSystemResRefNum, "System", {e, short_icon});
  res_use_file(kSystemResRefNum);
  use_list(DitlBuilder()
               .item(kIconItem, {40, 50, 72, 82}, DitlBuilder::id(200))
               .item(kIconItem, {0, 0, 32, 32}, DitlBuilder::id(201)));
  create_item_handles(dialog);
  // A red ground shows whether clear bits are left alone; painting them white would otherwise pass
  // unseen.
  img.fill(red);
  run("DrawDialog", {dialog});
  // One pixel, one pixel and a run of eight from the complete icon, and nothing from the short
  // one.
  EXPECT_EQ(img.count(kBlack), 10);
  EXPECT_EQ(img.pixel(50, 40), kBlack);
  EXPECT_EQ(img.pixel(81, 71), kBlack);
  // Row 5 lands on 40 + 5 and columns 8 to 15 on 58 to 65; the red neighbours at 57 and 66 print
  // as '?'.
  EXPECT_EQ(img.rows(45, 46, 57, 67), "?########?\n");
}

TEST_F(DialogDrawTest, UserItemProcedureGetsTheDialogAndItsNumber) {
  set_routine_table(kRoutines, 1);
  build_code_map();
  // A transition vector is two words: the code address, then the TOC value.
  guest_write32(kUserProcVector, kUserProcCode);
  guest_write32(kUserProcVector + 4, kGameTocValue);
  main_context.r[1] = kInitialStackPointer;
  use_list(DitlBuilder()
               .item(kUserItem, {0, 0, 10, 10}, "")
               .item(kUserItem, {0, 0, 10, 10}, "", kUserProcVector)
               .item(kUserItem, {0, 0 + kHiddenItemShift, 10, 10 + kHiddenItemShift}, "", kUserProcVector));
  g_user_calls = 0;
  run("DrawDialog", {dialog});
  EXPECT_EQ(g_user_calls, 1) << "no procedure, and a hidden item, are not called";
  EXPECT_EQ(g_user_dialog, dialog);
  EXPECT_EQ(g_user_item, 2u);
  // SetUp left the default port current, so DrawDialog must have switched to the dialog before
  // calling.
  EXPECT_EQ(g_user_port, dialog);
}

TEST_F(DialogDrawTest, HidingAndShowingItems) {
  const QdRect r{30, 40, 50, 150};
  use_list(DitlBuilder().item(kStatTextItem, r, "Hidden text"));
  create_item_handles(dialog);
  qd_set_port_rgb(dialog, PortColour::Back, kRed);
  run("DrawDialog", {dialog});
  const int text_pixels = count_in(r, kBlack);
  ASSERT_GT(text_pixels, 0);

  run("HideDialogItem", {dialog, 1});
  // Hiding shifts left and right by the same amount and leaves top and bottom alone, so the width
  // survives and showing can undo it.
  const QdRect hidden{30, int16_t(40 + kHiddenItemShift), 50, int16_t(150 + kHiddenItemShift)};
  EXPECT_EQ(parse_ditl(dialog)[0].rect, hidden);
  EXPECT_EQ(count_in({26, 36, 54, 154}, red), 28 * 118) << "the place grown by 4 is erased";
  // The point packs the vertical 40 in the high half and the horizontal 80 in the low half, which
  // is inside the place the item had before.
  EXPECT_EQ(int32_t(run("FindDialogItem", {dialog, 0x00280050})), -1) << "a hidden item is not hit";

  img.fill(kWhite);
  // The shift must not be added twice, or one ShowDialogItem could no longer bring the item back.
  run("HideDialogItem", {dialog, 1});  // already hidden: nothing happens
  run("DrawDialog", {dialog});         // hidden: not drawn
  EXPECT_EQ(parse_ditl(dialog)[0].rect, hidden);
  EXPECT_EQ(img.count(kWhite), img.width * img.height);

  run("ShowDialogItem", {dialog, 1});
  EXPECT_EQ(parse_ditl(dialog)[0].rect, r) << "the rectangle before hiding comes back";
  EXPECT_EQ(count_in(r, kBlack), text_pixels) << "showing draws the item";
  // Likewise the shift must not be taken off an item that is already visible.
  run("ShowDialogItem", {dialog, 1});
  run("ShowDialogItem", {dialog, 7});  // no such item
  EXPECT_EQ(parse_ditl(dialog)[0].rect, r);
}

TEST_F(DialogDrawTest, RoundFrameClosesIntoADiscAndKeepsToTheClip) {
  // Three pixels from each side of a 6 by 6 square meet in the middle, so no hole is left and just
  // the four corner pixels stay clear.
  frame_round_rect_rgb(dialog, {10, 10, 16, 16}, kRgbBlack, 6, 3);
  EXPECT_EQ(img.rows(10, 16, 10, 16),
            ".####.\n"
            "######\n"
            "######\n"
            "######\n"
            "######\n"
            ".####.\n");
  frame_round_rect_rgb(dialog, {30, 30, 42, 42}, kRgbBlack, 12, 1);
  EXPECT_EQ(img.rows(30, 42, 30, 42),
            "....####....\n"
            "..##....##..\n"
            ".#........#.\n"
            ".#........#.\n"
            "#..........#\n"
            "#..........#\n"
            "#..........#\n"
            "#..........#\n"
            ".#........#.\n"
            ".#........#.\n"
            "..##....##..\n"
            "....####....\n");

  // Only inside the port's clip rectangle.
  qd_write_rect(qd_deref(guest_read32(dialog + kPortClipRgn)) + kRgnBBox, {0, 0, 60, 103});
  frame_round_rect_rgb(dialog, {50, 100, 70, 110}, kRgbBlack, 4, 1);
  // The clip leaves rows 50 to 59 and columns 100 to 102. The corner pixel is missing, so the top
  // edge gives 2 pixels and the left edge 9.
  EXPECT_EQ(count_in({50, 100, 60, 103}, kBlack), 2 + 9);
  // Together these cover what lies right of and below the clip from row 50 down, clear of the two
  // shapes drawn earlier.
  EXPECT_EQ(count_in({50, 103, 120, 200}, kBlack) + count_in({60, 0, 120, 103}, kBlack), 0);
}

TEST_F(DialogDrawTest, SquareFrameBands) {
  frame_rect_rgb(dialog, {10, 10, 20, 30}, kRed, 2);
  // The area is 10 by 20, and a band of 2 on each side leaves a hole of 6 by 16, so 104 pixels are
  // red.
  EXPECT_EQ(count_in({10, 10, 20, 30}, red), 200 - 6 * 16);
  // Row 11 is still in the top band; row 12 has just the two pixels of the left band.
  EXPECT_EQ(img.rows(11, 13, 9, 14, {{red, 'r'}}), ".rrrr\n.rr..\n");
}

}  // namespace

}  // namespace VH_TEST_UNIT
