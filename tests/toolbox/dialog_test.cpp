// Dialogs as windows: GetNewDialog from 'DLOG' and 'DITL', disposal, AppendDITL,
// ShortenDITL and SetDialogItemText, on the real screen and window list.
#include <gtest/gtest.h>

#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/text.h"
#include "toolbox/window_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using namespace window_test;

constexpr uint32_t kDlog = 0x444C4F47, kDctb = 0x64637462;

// 'DLOG' bytes: rectangle, procID, visible, goAway, refCon, item list id, title, then the
// positioning word when `position` is not 0.
std::vector<uint8_t> dlog(QdRect r, int16_t proc_id, bool visible, int16_t items, const std::string& title,
                          uint16_t position = 0, uint32_t ref_con = 0) {
  std::vector<uint8_t> b;
  auto put16 = [&](uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  };
  for (int16_t v : {r.top, r.left, r.bottom, r.right}) put16(uint16_t(v));
  put16(uint16_t(proc_id));
  b.push_back(visible);
  b.push_back(0);
  b.push_back(1);  // goAwayFlag
  b.push_back(0);
  put16(uint16_t(ref_con >> 16));
  put16(uint16_t(ref_con));
  put16(uint16_t(items));
  // A length byte precedes the characters, so a title can have at most 255 of them.
  b.push_back(uint8_t(title.size()));
  b.insert(b.end(), title.begin(), title.end());
  // The fixed fields and the length byte take 21 bytes. "Setup" brings that to 26 and needs no
  // pad; "Lost" makes 25, and the pad puts the next word at an even offset.
  if (b.size() & 1) b.push_back(0);
  if (position) put16(position);
  return b;
}

struct DialogTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    dialog_reset_for_tests();
    param_text_reset_for_tests();
    // Rows are matched by dialog address, so a binding left by an earlier test could match a new
    // dialog at the same address.
    port_options_reset_for_tests();
    text_reset_for_tests();
  }
  void TearDown() override {
    port_options_reset_for_tests();
    WindowTest::TearDown();
  }
  // Black pixels of the screen inside a global rectangle.
  static int black_in(const QdRect& r) {
    // Bottom and right edges are excluded. Item rectangles are local, so callers add the dialog's
    // top left: with the dialog at (100, 100), {10, 10, 30, 190} is looked up as {110, 110, 130,
    // 290}.
    int n = 0;
    const uint8_t black = pixel_of(kBlack);
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) n += screen_at(v, h) == black;
    return n;
  }
  // A dialog made by new_dialog from hand-built item bytes, 200 wide and 100 high at
  // global (100, 100), plain box (procID 2).
  static uint32_t make_dialog(const DitlBuilder& b, bool visible = true) {
    // 0xFFFFFFFF is the Toolbox's -1 for the window to go behind, which puts the dialog in front
    // of the others.
    return new_dialog(0, {100, 100, 200, 300}, "", visible, 2, 0xFFFFFFFF, false, 0, handle_of(b.bytes), 0);
  }
};

TEST_F(DialogTest, GetNewDialogBuildsAPositionedDialogFromItsResources) {
  std::vector<uint8_t> dctb = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33};
  // The item list is found by the id stored in the 'DLOG', here 129, while the 'dctb' shares the
  // id of the 'DLOG' itself, 128.
  add_resources({
      resource(kDlog, 128, dlog({0, 0, 100, 300}, 1, true, 129, "Setup", 0x280A, 0xCAFEF00D)),
      resource(kResTypeItemList, 129,
               DitlBuilder()
                   .item(kStatTextItem, {10, 10, 30, 290}, "Welcome")
                   .item(kEditTextItem, {50, 10, 66, 200}, "name")
                   .bytes),
      resource(kDctb, 128, dctb),
  });
  uint32_t d = run("GetNewDialog", {128, 0, 0xFFFFFFFF});
  ASSERT_NE(d, 0u);
  EXPECT_TRUE(wm_is_listed(d));
  EXPECT_EQ(int16_t(guest_read16(d + kWindowKind)), kDialogKind);
  EXPECT_EQ(guest_read32(d + kWindowRefCon), 0xCAFEF00Du);
  EXPECT_EQ(wm_get_title(d), "Setup");
  EXPECT_EQ(guest_read16(d + kDialogADefItem), 1u);
  // The field is the item number less one: the edit text is item 2, so 1 is held, and -1 stands
  // for none.
  EXPECT_EQ(dialog_edit_field(d), 1) << "the first edit-text item";
  EXPECT_EQ(dialog_edit_selection(d).end, 4) << "its whole text selected";
  EXPECT_EQ(run("CountDITL", {d}), 2u);
  // On the 640 by 480 screen, (480 - 100) / 2 = 190 and (640 - 300) / 2 = 170; the resource's own
  // corner at (0, 0) is dropped and its size kept.
  EXPECT_EQ(wm_content_rect(d), (QdRect{190, 170, 290, 470})) << "centred by the positioning word";
  EXPECT_EQ(qd_read_rect(d + kPortRect), (QdRect{0, 0, 100, 300}));
  EXPECT_EQ(qd_read_rgb(d + kPortRgbBkColor), (QdRgb{0x1111, 0x2222, 0x3333}));
  EXPECT_EQ(guest_read8(d + kWindowVisible), 1);
  EXPECT_EQ(wm_front_window(), d);
  EXPECT_GT(black_in({200, 180, 220, 460}), 0) << "the static text is drawn on the screen";
  // The item at {50, 10, 66, 200} lies at {240, 180, 256, 370} on the screen; the frame is drawn
  // outside it, so the search reaches 3 pixels further on each side.
  EXPECT_GT(black_in({237, 177, 259, 373}), 0) << "the edit field's frame";
}

TEST_F(DialogTest, GetNewDialogWithoutUsableResources) {
  std::vector<uint8_t> short_dlog = dlog({0, 0, 10, 10}, 1, true, 0, "");
  // Twenty bytes end just before the title's length byte, so the title cannot be read.
  short_dlog.resize(20);
  add_resources(
      {resource(kDlog, 300, short_dlog), resource(kDlog, 301, dlog({40, 50, 90, 150}, 1, false, 999, "Lost"))});
  EXPECT_EQ(run("GetNewDialog", {299, 0, 0xFFFFFFFF}), 0u) << "missing 'DLOG'";
  EXPECT_EQ(run("GetNewDialog", {300, 0, 0xFFFFFFFF}), 0u) << "'DLOG' of 20 bytes";
  EXPECT_TRUE(wm_window_list().empty());

  // A missing item list gives a dialog without items; a hidden one draws nothing.
  uint32_t d = run("GetNewDialog", {301, 0, 0xFFFFFFFF});
  ASSERT_NE(d, 0u);
  EXPECT_EQ(guest_read32(d + kDialogItems), 0u);
  EXPECT_EQ(run("CountDITL", {d}), 0u);
  EXPECT_EQ(int32_t(run("FindDialogItem", {d, 0x00050005})), -1);
  EXPECT_EQ(dialog_edit_field(d), -1);
  EXPECT_EQ(guest_read8(d + kWindowVisible), 0);
  EXPECT_EQ(wm_content_rect(d), (QdRect{40, 50, 90, 150})) << "no positioning word: kept";
  EXPECT_EQ(wm_front_window(), 0u);
}

TEST_F(DialogTest, DisposeDialogFreesTextHandlesAndForgetsTheDialog) {
  uint32_t d = make_dialog(DitlBuilder()
                               .item(kStatTextItem, {0, 0, 20, 100}, "static")
                               .item(kEditTextItem, {30, 0, 46, 100}, "edit")
                               .item(kUserItem, {50, 0, 60, 10}, ""));
  std::vector<DialogItem> items = parse_ditl(d);
  const uint32_t list = guest_read32(d + kDialogItems);
  port_option_bind(port_options()[0], d, 3);
  port_options()[0].pending = 0;
  screen_size_popup_chosen(d, 5);
  set_dialog_edit_selection(d, 1, 2);

  run("DisposeDialog", {d});
  EXPECT_FALSE(wm_is_listed(d));
  // A handle points to its master pointer, which reads 0 once the handle is freed.
  EXPECT_EQ(guest_read32(items[0].handle), 0u) << "static text handle freed";
  EXPECT_EQ(guest_read32(items[1].handle), 0u) << "edit text handle freed";
  EXPECT_NE(guest_read32(list), 0u) << "the item list itself is kept";
  EXPECT_EQ(port_options()[0].dialog, 0u);
  EXPECT_EQ(port_options()[0].pending, -1);
  EXPECT_EQ(screen_size_dialog(), 0u);
  EXPECT_EQ(pending_hires_lines(), -1);
  EXPECT_EQ(dialog_edit_selection(d).end, 0) << "the selection entry is removed";
}

TEST_F(DialogTest, AppendDITLMethodsMoveTheNewItems) {
  const DitlBuilder extra = DitlBuilder().item(kUserItem, {10, 20, 30, 40}, "").item(kUserItem, {50, 60, 70, 80}, "");
  struct Case {
    const char* name;
    int16_t method;
    // Expected shift down and to the right. Method 1 adds the dialog's width of 200, method 2 its
    // height of 100, and -2 the top left of item 2, (40, 15); an item that does not exist or an
    // unknown method shifts nothing.
    int16_t dv, dh;
  };
  const Case cases[] = {
      {"overlay", 0, 0, 0},       {"right", 1, 0, 200}, {"below", 2, 100, 0}, {"item 2's corner", -2, 40, 15},
      {"no item 9", -9, 0, 0},     {"unknown 3", 3, 0, 0},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, because appending can grow the window and so change the shift of
    // a later append.
    uint32_t d = make_dialog(
        DitlBuilder().item(kUserItem, {0, 0, 10, 10}, "").item(kUserItem, {40, 15, 45, 20}, ""), false);
    // The negative methods are sign-extended to the 32-bit argument: -2 goes in as 0xFFFFFFFE.
    run("AppendDITL", {d, handle_of(extra.bytes), uint32_t(c.method)});
    std::vector<DialogItem> items = parse_ditl(d);
    ASSERT_EQ(items.size(), 4u) << c.name;
    // rect_offset takes the horizontal shift first, the reverse of the order in Case.
    EXPECT_EQ(items[2].rect, rect_offset({10, 20, 30, 40}, c.dh, c.dv)) << c.name;
    EXPECT_EQ(items[3].rect, rect_offset({50, 60, 70, 80}, c.dh, c.dv)) << c.name;
    run("DisposeDialog", {d});
  }
}

TEST_F(DialogTest, AppendDITLBelowGrowsTheWindowAndDraws) {
  uint32_t d = make_dialog(DitlBuilder().item(kStatTextItem, {10, 10, 30, 190}, "Top"));
  EXPECT_EQ(qd_read_rect(d + kPortRect), (QdRect{0, 0, 100, 200}));
  const DitlBuilder extra = DitlBuilder()
                                .item(kStatTextItem, {5, 10, 25, 150}, "Appended")
                                .item(kEditTextItem, {40, 10, 56, 120}, "field");
  run("AppendDITL", {d, handle_of(extra.bytes), 2});
  std::vector<DialogItem> items = parse_ditl(d);
  ASSERT_EQ(items.size(), 3u);
  // The list begins with the item count less one, so three items read as 2.
  EXPECT_EQ(guest_read16(guest_read32(guest_read32(d + kDialogItems))), 2u);
  EXPECT_EQ(items[1].rect, (QdRect{105, 10, 125, 150}));
  EXPECT_EQ(items[2].rect, (QdRect{140, 10, 156, 120}));
  EXPECT_EQ(handle_text(items[1].handle), "Appended");
  EXPECT_EQ(handle_text(items[2].handle), "field");
  // The lowest new item ends at 156, and 156 + 6 = 162. The rightmost ends at 150, and 150 + 6
  // stays under the old width of 200.
  EXPECT_EQ(qd_read_rect(d + kPortRect), (QdRect{0, 0, 162, 200})) << "lowest bottom plus 6; width kept";
  EXPECT_EQ(wm_content_rect(d), (QdRect{100, 100, 262, 300}));
  EXPECT_GT(black_in({205, 110, 225, 250}), 0) << "the appended text is drawn";
  EXPECT_EQ(dialog_edit_field(d), -1) << "appending does not choose an edit field";

  // Appended to the right: the window widens.
  run("AppendDITL", {d, handle_of(DitlBuilder().item(kUserItem, {0, 0, 10, 30}, "").bytes), 1});
  // The item moves right by the width of 200 to end at 230, and 230 + 6 = 236; its bottom is well
  // within 162.
  EXPECT_EQ(qd_read_rect(d + kPortRect), (QdRect{0, 0, 162, 236}));
}

TEST_F(DialogTest, AppendDITLOntoADialogWithoutAList) {
  uint32_t d = new_dialog(0, {100, 100, 200, 300}, "", false, 2, 0xFFFFFFFF, false, 0, 0, 0);
  ASSERT_NE(d, 0u);
  run("AppendDITL", {d, handle_of(DitlBuilder().item(kStatTextItem, {1, 2, 3, 4}, "x").bytes), 0});
  EXPECT_NE(guest_read32(d + kDialogItems), 0u);
  EXPECT_EQ(run("CountDITL", {d}), 1u);
}

TEST_F(DialogTest, ShortenDITLRemovesTheLastItems) {
  uint32_t d = make_dialog(DitlBuilder()
                               .item(kStatTextItem, {10, 10, 30, 190}, "Keep")
                               .item(kStatTextItem, {40, 10, 60, 190}, "Drop me")
                               .item(kUserItem, {70, 10, 80, 20}, ""));
  const uint32_t dropped = parse_ditl(d)[1].handle;
  port_option_bind(port_options()[0], d, 2);
  port_option_bind(port_options()[1], d, 1);
  ASSERT_GT(black_in({140, 110, 160, 290}), 0);

  run("ShortenDITL", {d, 2});
  EXPECT_EQ(run("CountDITL", {d}), 1u);
  EXPECT_EQ(guest_read16(guest_read32(guest_read32(d + kDialogItems))), 0u);
  EXPECT_EQ(guest_read32(dropped), 0u) << "the removed text's handle is freed";
  // The search covers the item's screen rectangle and 4 pixels more on each side, so ink just
  // outside the item would count too.
  EXPECT_EQ(black_in({136, 106, 164, 294}), 0) << "its place is erased";
  EXPECT_GT(black_in({110, 110, 130, 290}), 0) << "the kept item is drawn";
  EXPECT_EQ(port_options()[0].item, 0) << "bound to a removed item: unbound";
  EXPECT_EQ(port_options()[1].item, 1);

  // Asking for 5 with one item left stops at an empty list, whose count word is 0 less one,
  // 0xFFFF.
  run("ShortenDITL", {d, 5});
  EXPECT_EQ(run("CountDITL", {d}), 0u);
  EXPECT_EQ(guest_read16(guest_read32(guest_read32(d + kDialogItems))), 0xFFFFu);
  run("ShortenDITL", {d, 1});  // nothing left to remove
  EXPECT_EQ(handle_size(guest_read32(d + kDialogItems)), 2u);
}

TEST_F(DialogTest, SetDialogItemTextRedrawsTheItemInTheFrontDialog) {
  uint32_t d = make_dialog(DitlBuilder().item(kStatTextItem, {10, 10, 30, 190}, ""));
  const uint32_t h = parse_ditl(d)[0].handle;
  const QdRect on_screen{110, 110, 130, 290};
  EXPECT_EQ(black_in(on_screen), 0);
  // The call gets a text handle and no dialog, so the dialog that owns the item has to be found
  // from the handle.
  run("SetDialogItemText", {h, str_in_guest("Now shown")});
  EXPECT_EQ(handle_text(h), "Now shown");
  EXPECT_GT(black_in(on_screen), 0);

  // Behind a plain window the text changes but nothing is drawn.
  new_window({300, 300, 400, 400}, 2);
  run("SetDialogItemText", {h, str_in_guest("")});
  EXPECT_EQ(handle_text(h), "");
  // The plain window does not overlap the dialog, and redrawing the empty text would have erased
  // this rectangle, so black pixels here are the old drawing left in place.
  EXPECT_GT(black_in(on_screen), 0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
