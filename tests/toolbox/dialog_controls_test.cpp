// Dialog items that are controls: made with their dialog or by AppendDITL (the port
// options' check boxes bound, the screen-size pop-up widened), hidden and shown, removed
// by ShortenDITL and DisposeDialog. These need the Control Manager; a build without it
// skips them.
#include <gtest/gtest.h>

#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/text.h"
#include "toolbox/window_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using namespace window_test;

// Builds item lists as raw bytes, hands them to the dialog calls and checks the control records
// that result in guest memory. The usual path is from DitlBuilder bytes through make_dialog or
// AppendDITL to parse_ditl, whose item handles lead to the records. The first two port option rows
// are pointed at recording fakes for each test, so both the settings' reported state and the calls
// made to their setters can be checked. Item numbers passed to the calls start at 1, while the
// parsed vector starts at 0: item 3 is items[2].
constexpr uint32_t kCntl = 0x434E544C;
// ControlRecord fields read here.
constexpr uint32_t kOwner = 4, kMin = 20, kMax = 22, kDefProc = 24, kRefCon = 36, kTitle = 40;

// What the getters report. The setters only log to g_option_calls and leave this alone, so a test
// sees exactly which settings were written and with what value.
bool g_option_state[2];
std::vector<std::pair<int, bool>> g_option_calls;
bool get0() { return g_option_state[0]; }
bool get1() { return g_option_state[1]; }
void set0(bool on) { g_option_calls.push_back({0, on}); }
void set1(bool on) { g_option_calls.push_back({1, on}); }

// 'CNTL' bytes: rectangle, value, visible, max, min, procID, refCon, title.
std::vector<uint8_t> cntl(int16_t value, bool visible, int16_t max, int16_t min, int16_t proc_id, uint32_t ref_con,
                          const std::string& title) {
  // The rectangle stays all zero, so a control that took its position from here instead of from
  // its dialog item would show up at once. With the seven words below, the fixed part is 8 + 14 =
  // 22 bytes, followed by the title as a length byte and its characters.
  std::vector<uint8_t> b(8, 0);
  // High byte first, the order in which guest memory holds words.
  auto put16 = [&](uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  };
  put16(uint16_t(value));
  put16(visible ? 0x0100 : 0);
  // Max comes before min here, the reverse of their order in the record (kMin 20, kMax 22).
  put16(uint16_t(max));
  put16(uint16_t(min));
  put16(uint16_t(proc_id));
  put16(uint16_t(ref_con >> 16));
  put16(uint16_t(ref_con));
  // A single length byte, so a title must not exceed 255 characters.
  b.push_back(uint8_t(title.size()));
  b.insert(b.end(), title.begin(), title.end());
  return b;
}

struct DialogControlsTest : WindowTest {
  void SetUp() override {
    // The skip returns before the base SetUp has run. TearDown is still called for a skipped test,
    // so it repeats this condition before calling the base TearDown.
    if (!handler_registry().count("NewControl")) GTEST_SKIP() << "the Control Manager is not in this build";
    WindowTest::SetUp();
    dialog_reset_for_tests();
    port_options_reset_for_tests();
    text_reset_for_tests();
    // These are the live rows, not copies, so replacing the functions affects the code under test
    // until TearDown resets them.
    PortOption* rows = port_options();
    rows[0].getter = get0;
    rows[0].setter = set0;
    rows[1].getter = get1;
    rows[1].setter = set1;
    g_option_state[0] = true;
    g_option_state[1] = false;
    g_option_calls.clear();
  }
  void TearDown() override {
    port_options_reset_for_tests();
    if (handler_registry().count("NewControl")) WindowTest::TearDown();
  }
  static uint32_t make_dialog(const DitlBuilder& b, bool visible = false) {
    return new_dialog(0, {100, 100, 250, 400}, "", visible, 2, 0xFFFFFFFF, false, 0, handle_of(b.bytes), 0);
  }
  // A control handle holds the address of its record. Once the control is disposed the handle
  // reads 0, so fetch the record address beforehand if fields are still needed.
  static uint32_t rec(uint32_t control) { return guest_read32(control); }
  static int16_t value(uint32_t control) { return int16_t(guest_read16(rec(control) + kControlValue)); }
};

TEST_F(DialogControlsTest, ItemControlsAreMadeWithTheDialog) {
  // Resource 502 has 21 bytes, one short of the fixed part, and 501 is deliberately not added;
  // both items must end up without a control.
  add_resources({resource(kCntl, 500, cntl(3, true, 10, 2, 16, 0x11223344, "Slider")),
                 resource(kCntl, 502, std::vector<uint8_t>(21, 0))});
  uint32_t d = make_dialog(DitlBuilder()
                               .item(kButtonItem, {10, 10, 30, 80}, "OK")
                               .item(kCheckItem | kItemDisabled, {40, 10, 58, 150}, "Sound")
                               .item(kRadioItem, {60, 10, 78, 150}, "Fast")
                               .item(kResCtrlItem, {80, 10, 100, 150}, DitlBuilder::id(500))
                               .item(kResCtrlItem, {0, 0, 1, 1}, DitlBuilder::id(501))
                               .item(kResCtrlItem, {0, 0, 1, 1}, DitlBuilder::id(502)));
  std::vector<DialogItem> items = parse_ditl(d);
  for (int i = 0; i < 3; ++i) {
    const uint32_t c = rec(items[size_t(i)].handle);
    ASSERT_NE(c, 0u) << i;
    EXPECT_EQ(guest_read32(c + kOwner), d);
    EXPECT_EQ(qd_read_rect(c + kControlRect), items[size_t(i)].rect);
    EXPECT_EQ(read_str255(c + kTitle), item_data(items[size_t(i)]));
    // The check box is also disabled, so its expected 1 shows that the disabled flag does not leak
    // into the procID.
    EXPECT_EQ(guest_read32(c + kDefProc), uint32_t(i)) << "procID is the kind minus 4";
    EXPECT_EQ(guest_read8(c + kControlVis), 1);
    EXPECT_EQ(value(items[size_t(i)].handle), 0);
    EXPECT_EQ(guest_read16(c + kMax), 1u);
  }
  const uint32_t slider = rec(items[3].handle);
  ASSERT_NE(slider, 0u);
  EXPECT_EQ(qd_read_rect(slider + kControlRect), (QdRect{80, 10, 100, 150}))
      << "the item's rectangle, not the 'CNTL''s";
  EXPECT_EQ(value(items[3].handle), 3);
  EXPECT_EQ(guest_read16(slider + kMin), 2u);
  EXPECT_EQ(guest_read16(slider + kMax), 10u);
  EXPECT_EQ(guest_read32(slider + kDefProc), 16u);
  EXPECT_EQ(guest_read32(slider + kRefCon), 0x11223344u);
  EXPECT_EQ(read_str255(slider + kTitle), "Slider");
  EXPECT_EQ(items[4].handle, 0u) << "missing 'CNTL'";
  EXPECT_EQ(items[5].handle, 0u) << "'CNTL' shorter than 22 bytes";
  // The slider heads the list because the two items after it made no control.
  EXPECT_EQ(guest_read32(d + kWindowControlList), items[3].handle) << "newest first";
}

TEST_F(DialogControlsTest, AppendedOptionCheckBoxesAreBoundAndToggle) {
  uint32_t d = make_dialog(DitlBuilder()
                               .item(kButtonItem, {120, 200, 140, 260}, "OK")
                               .item(kButtonItem, {120, 100, 140, 180}, "Cancel"));
  // The stale binding and its pending choice of 1 must both give way when the appended item takes
  // this row over; otherwise the new box would show 1 instead of get1's false.
  port_option_bind(port_options()[1], 0x02F00000, 9);  // bound to another dialog, with a choice
  port_options()[1].pending = 1;
  const DitlBuilder extra = DitlBuilder()
                                .item(kCheckItem, {10, 10, 28, 150}, "Smooth Motion")
                                .item(kCheckItem, {30, 10, 48, 150}, "Widescreen")
                                .item(kCheckItem, {50, 10, 68, 150}, "Smooth motion");
  run("AppendDITL", {d, handle_of(extra.bytes), 0});
  std::vector<DialogItem> items = parse_ditl(d);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(value(items[2].handle), 1) << "the setting's state";
  EXPECT_EQ(value(items[3].handle), 0) << "the other dialog's choice was dropped";
  EXPECT_EQ(value(items[4].handle), 0) << "a title that differs in case is not an option";
  // The two appended options become items 3 and 4, after the dialog's own two buttons.
  EXPECT_EQ(port_option_bound(d, 3), &port_options()[0]);
  EXPECT_EQ(port_option_bound(d, 4), &port_options()[1]);
  EXPECT_EQ(port_option_bound(d, 5), nullptr);
  EXPECT_EQ(port_options()[1].pending, -1);

  // Toggling flips the box from 1 to 0 and stores 0 as pending.
  EXPECT_TRUE(dialog_toggle_port_option(d, 3));
  EXPECT_EQ(value(items[2].handle), 0);
  EXPECT_EQ(port_options()[0].pending, 0);
  EXPECT_FALSE(dialog_toggle_port_option(d, 5)) << "not an option";
  EXPECT_FALSE(dialog_toggle_port_option(d, 1));
  // Only row 0 has a choice to apply. Row 1 is still at -1, meaning no choice, so set1 must not be
  // called.
  port_options_modal_done(d, 1);
  EXPECT_EQ(g_option_calls, (std::vector<std::pair<int, bool>>{{0, false}}));
}

TEST_F(DialogControlsTest, OptionTitlesInTheDialogsOwnListStayOrdinary) {
  uint32_t d = make_dialog(DitlBuilder().item(kCheckItem, {10, 10, 28, 150}, "Smooth Motion"));
  // get0 reports true here, so a value of 0 proves that the setting was not consulted.
  EXPECT_EQ(value(parse_ditl(d)[0].handle), 0);
  EXPECT_EQ(port_option_bound(d, 1), nullptr);
  EXPECT_FALSE(dialog_toggle_port_option(d, 1));
}

TEST_F(DialogControlsTest, ScreenSizePopupIsWidenedWhenAppended) {
  // The screen-size menu's ID travels in the min field, and the non-zero refCon makes its later
  // clearing visible.
  add_resources({resource(kCntl, 600, cntl(1, true, 60, kScreenSizeMenuId, 1008, 0x55, "Size:"))});
  const DitlBuilder popup = DitlBuilder().item(kResCtrlItem, {10, 10, 30, 200}, DitlBuilder::id(600));
  uint32_t made = make_dialog(popup);
  const DialogItem in_list = parse_ditl(made)[0];
  EXPECT_EQ(in_list.rect.right, 200) << "not widened in the dialog's own list";
  EXPECT_EQ(guest_read32(rec(in_list.handle) + kRefCon), 0x55u);

  uint32_t d = make_dialog(DitlBuilder().item(kUserItem, {0, 0, 1, 1}, ""));
  run("AppendDITL", {d, handle_of(popup.bytes), 0});
  const DialogItem appended = parse_ditl(d)[1];
  // The right edge moves from 200 to 225. The item list and the control record must agree on it,
  // hence the same check on both.
  EXPECT_EQ(appended.rect, (QdRect{10, 10, 30, 225}));
  EXPECT_EQ(qd_read_rect(rec(appended.handle) + kControlRect), (QdRect{10, 10, 30, 225}));
  EXPECT_EQ(guest_read32(rec(appended.handle) + kRefCon), 0u) << "appended resource controls get refCon 0";
}

TEST_F(DialogControlsTest, HidingAControlItemHidesTheControl) {
  uint32_t d = make_dialog(DitlBuilder().item(kButtonItem, {10, 10, 30, 80}, "OK"), true);
  const uint32_t c = rec(parse_ditl(d)[0].handle);
  run("HideDialogItem", {d, 1});
  EXPECT_EQ(guest_read8(c + kControlVis), 0);
  // Hiding shifts left and right by the same amount and keeps top and bottom, so the width
  // survives and showing can restore the exact rectangle.
  EXPECT_EQ(qd_read_rect(c + kControlRect),
            (QdRect{10, int16_t(10 + kHiddenItemShift), 30, int16_t(80 + kHiddenItemShift)}));
  run("ShowDialogItem", {d, 1});
  EXPECT_EQ(guest_read8(c + kControlVis), 1);
  EXPECT_EQ(qd_read_rect(c + kControlRect), (QdRect{10, 10, 30, 80}));
}

TEST_F(DialogControlsTest, ShortenAndDisposeFreeTheControls) {
  uint32_t d = make_dialog(DitlBuilder()
                               .item(kButtonItem, {10, 10, 30, 80}, "A")
                               .item(kButtonItem, {40, 10, 60, 80}, "B")
                               .item(kCheckItem, {70, 10, 88, 80}, "C"),
                           true);
  // Parsed before shortening, because the handles of the removed items can no longer be found in
  // the list afterwards.
  std::vector<DialogItem> items = parse_ditl(d);
  run("ShortenDITL", {d, 2});
  EXPECT_EQ(guest_read32(items[1].handle), 0u);
  EXPECT_EQ(guest_read32(items[2].handle), 0u);
  // New controls go to the head, so C and B stood before A and both had to be unlinked.
  EXPECT_EQ(guest_read32(d + kWindowControlList), items[0].handle) << "only the first control is left";
  EXPECT_EQ(guest_read32(rec(items[0].handle) + kControlNext), 0u);
  run("DisposeDialog", {d});
  EXPECT_EQ(guest_read32(items[0].handle), 0u);
  EXPECT_FALSE(wm_is_listed(d));
}

}  // namespace

}  // namespace VH_TEST_UNIT
