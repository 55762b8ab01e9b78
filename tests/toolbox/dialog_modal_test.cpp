// Events applied to dialogs and the modal loop: the game's filter procedure, the default
// button, editing keys, clicks, update events, the port options settled by OK and
// Cancel, and Alert.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "presentation/input.h"
#include "runtime/services.h"
#include "runtime/translated.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/text.h"
#include "toolbox/window_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using namespace window_test;

// Feeds events to dialogs in two ways: one at a time through dialog_select, and through the modal
// loop, which takes posted events and may pass them to a filter first. The filter is a translated
// routine that forwards to a host function, so each test can supply its body and look at the
// screen or the guest records while the loop is running. The fixture registers that routine before
// any test uses its vector. Dialogs are made at global (100, 100), which is why event points are
// 100 larger than item coordinates.
constexpr uint32_t kAlrt = 0x414C5254, kDitl = 0x4449544C;

// The game's filter procedure: a translated routine behind a transition vector, whose
// body each test gives as a host function of (dialog, event record, item word).
constexpr uint32_t kFilterCode = 0x01000200, kFilterVector = 0x00009100;
// Must be set before a loop runs with the filter vector, since calling an empty std::function
// throws. The bodies capture locals by reference, so one must not outlive its test; SetUp clears
// it.
std::function<bool(uint32_t, uint32_t, uint32_t)> g_filter;
int g_filter_calls = 0;
// Turns the guest call into a host call. The arguments come in r3 to r5, and the answer goes back
// in r3, over the dialog address, so the arguments must be read first.
void filter_routine(GuestContext& ctx) {
  vh_enter(ctx, kFilterCode);
  ++g_filter_calls;
  ctx.r[3] = g_filter(ctx.r[3], ctx.r[4], ctx.r[5]) ? 1 : 0;
}
const RoutineEntry kRoutines[] = {{kFilterCode, filter_routine, "modal_filter"}};

EventRecord event(uint16_t what, uint32_t message, int16_t v = 0, int16_t h = 0) {
  EventRecord e;
  e.what = what;
  e.message = message;
  e.where_v = v;
  e.where_h = h;
  return e;
}
EventRecord key_event(uint8_t c) { return event(kKeyDown, c); }

// Recording stand-ins for the two port settings.
bool g_setting[2];
// Counts calls to both setters, so a needless write of an unchanged value is noticed as well.
int g_setter_calls = 0;
void set0(bool on) {
  ++g_setter_calls;
  g_setting[0] = on;
}
void set1(bool on) {
  ++g_setter_calls;
  g_setting[1] = on;
}

struct ModalTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    dialog_reset_for_tests();
    param_text_reset_for_tests();
    port_options_reset_for_tests();
    text_reset_for_tests();
    // The table has to be in place before build_code_map, and the vector's code address must match
    // its entry, or the call through kFilterVector finds no routine.
    set_routine_table(kRoutines, 1);
    build_code_map();
    guest_write32(kFilterVector, kFilterCode);
    guest_write32(kFilterVector + 4, kGameTocValue);
    main_context.r[1] = kInitialStackPointer;
    g_filter_calls = 0;
    g_filter = nullptr;
  }
  // Undoes the set-up in reverse, with the dialog state cleared before the window fixture goes.
  void TearDown() override {
    port_options_reset_for_tests();
    dialog_reset_for_tests();
    WindowTest::TearDown();
  }
  // A visible plain dialog at global (100, 100), 200 wide and 100 high.
  static uint32_t make_dialog(const DitlBuilder& b) {
    // The 0xFFFFFFFF is the Toolbox's -1 for "in front of all windows".
    return new_dialog(0, {100, 100, 200, 300}, "", true, 2, 0xFFFFFFFF, false, 0, handle_of(b.bytes), 0);
  }
  // Item numbers count from 1. The number is not checked, so it must name an item in the list.
  static uint32_t item_handle(uint32_t dialog, int32_t n) { return parse_ditl(dialog)[size_t(n - 1)].handle; }
  static std::string item_text(uint32_t dialog, int32_t n) { return handle_text(item_handle(dialog, n)); }
  // Calls the handler as the game would, with a guest word for the answer. ModalDialog receives no
  // dialog, so one has to be open already. Every call allocates a new word.
  static uint32_t modal_dialog_handler(uint32_t filter, int16_t& item_hit) {
    uint32_t hit = scratch(2);
    run("ModalDialog", {filter, hit});
    item_hit = int16_t(guest_read16(hit));
    return hit;
  }
};

TEST_F(ModalTest, AFilterThatAnswersEndsTheLoopWithItsItemWordAndTheRecordsAreReused) {
  uint32_t dialog = make_dialog(DitlBuilder().item(kButtonItem, {60, 120, 80, 180}, "OK"));
  post_event(key_event('a'));
  uint32_t seen_dialog = 0, seen_what = 0xFFFF;
  // Answering true ends the loop. The 7 names no item in this one-button dialog, which proves that
  // the word is passed on as it stands.
  g_filter = [&](uint32_t d, uint32_t record, uint32_t item_word) {
    seen_dialog = d;
    seen_what = guest_read16(record);
    guest_write16(item_word, 7);
    return true;
  };
  int16_t hit = 0;
  modal_dialog_handler(kFilterVector, hit);
  EXPECT_EQ(hit, 7) << "the filter's item word, not the event, decides";
  EXPECT_EQ(g_filter_calls, 1);
  EXPECT_EQ(seen_dialog, dialog);
  EXPECT_EQ(seen_what, kKeyDown);

  // Later calls hand the filter the same guest records and take nothing more from the
  // system region.
  uint32_t top = system_region_top;
  // No further key is posted, yet every call returns, because the filter answers true to whatever
  // event it is given.
  for (int i = 0; i < 50; ++i) modal_dialog_handler(kFilterVector, hit);
  // Each 2-byte request for the answer word moves the region by 4, giving 200 in all; event
  // records allocated anew per call would add to that.
  EXPECT_EQ(system_region_top, top + 50 * 4) << "only the test's own itemHit words are allocated";
}

TEST_F(ModalTest, AFilterTurningANullEventIntoReturnPicksTheDefaultButton) {
  uint32_t dialog = make_dialog(DitlBuilder()
                                    .item(kButtonItem, {60, 120, 80, 180}, "OK")
                                    .item(kButtonItem, {60, 20, 80, 80}, "Cancel"));
  // Rewrites the record in place and answers false, so the loop must carry on with the changed
  // record instead of its own copy. The low byte of 0x240D is 13, the Return character.
  g_filter = [&](uint32_t, uint32_t record, uint32_t) {
    if (guest_read16(record) == kNullEvent) {
      guest_write16(record, kKeyDown);
      guest_write32(record + 2, 0x240D);
    }
    return false;
  };
  EXPECT_EQ(modal_loop(dialog, kFilterVector), 1);
  // Read after the loop has ended, so a button left highlighted by the flash would still show
  // here.
  EXPECT_EQ(guest_read8(qd_deref(item_handle(dialog, 1)) + kControlHilite), 0) << "the flash ends unhighlighted";
}

TEST_F(ModalTest, KeysEditTheFieldOrPickTheDefault) {
  // An answer of 2 is the edit item's number, returned even when the key has nothing to change,
  // such as backspace at the start. An answer of 0 means the key was not taken. For the range
  // case, bytes 1 to 3 of "abcdef" are removed, leaving "aef" with the caret at 1.
  struct Case {
    const char* name;
    std::string text;
    // A position past the end is treated as the end: with {9, 9} in "ab", the 'z' goes in at 2 and
    // the caret moves to 3.
    EditSelection selection;
    uint8_t c;
    int32_t answer;
    std::string text_after;
    EditSelection selection_after;
  } cases[] = {
      {"backspace at the start", "abc", {0, 0}, 8, 2, "abc", {0, 0}},
      {"backspace after a byte", "abc", {2, 2}, 8, 2, "ac", {1, 1}},
      {"backspace over a range", "abcdef", {1, 4}, 8, 2, "aef", {1, 1}},
      {"a letter over the whole text", "abc", {0, 3}, 'x', 2, "x", {1, 1}},
      {"a letter at a caret past the end", "ab", {9, 9}, 'z', 2, "abz", {3, 3}},
      {"a high character", "", {0, 0}, 0xA5, 2, "\xA5", {1, 1}},
      {"left arrow", "abc", {2, 2}, 28, 2, "abc", {1, 1}},
      {"left arrow at 0", "abc", {0, 0}, 28, 2, "abc", {0, 0}},
      {"right arrow at the end", "abc", {3, 3}, 29, 2, "abc", {3, 3}},
      {"escape changes nothing", "abc", {1, 2}, 27, 0, "abc", {1, 2}},
      {"delete changes nothing", "abc", {1, 2}, 127, 0, "abc", {1, 2}},
      {"return without a default button", "abc", {1, 1}, 13, 0, "abc", {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Item 1 is static text, so aDefItem 1 names no button.
    uint32_t dialog = make_dialog(DitlBuilder()
                                      .item(kStatTextItem, {0, 0, 16, 100}, "Name:")
                                      .item(kEditTextItem, {20, 0, 36, 150}, c.text));
    // Set explicitly, because a new dialog starts with the whole text of its field selected.
    set_dialog_edit_selection(dialog, c.selection.start, c.selection.end);
    EXPECT_EQ(dialog_select(dialog, key_event(c.c)), c.answer);
    EXPECT_EQ(item_text(dialog, 2), c.text_after);
    EXPECT_EQ(dialog_edit_selection(dialog).start, c.selection_after.start);
    EXPECT_EQ(dialog_edit_selection(dialog).end, c.selection_after.end);
    dispose_dialog(dialog);
  }
}

TEST_F(ModalTest, ReturnWithoutAnEditFieldOrADefaultButtonAnswersNothing) {
  uint32_t dialog = make_dialog(DitlBuilder().item(kStatTextItem, {0, 0, 16, 100}, "Hello"));
  // Item 1 exists but is not a button, so Return must not pick it.
  EXPECT_EQ(dialog_select(dialog, key_event(13)), 0);
  EXPECT_EQ(item_text(dialog, 1), "Hello");
}

TEST_F(ModalTest, TabMovesBetweenEditFieldsSelectingTheirText) {
  uint32_t dialog = make_dialog(DitlBuilder()
                                    .item(kEditTextItem, {0, 0, 16, 100}, "first")
                                    .item(kStatTextItem, {20, 0, 36, 100}, "between")
                                    .item(kEditTextItem, {40, 0, 56, 100}, "second one"));
  // A bare caret to begin with, so the full selections found later must come from Tab.
  set_dialog_edit_selection(dialog, 2, 2);
  // Tab is handled yet answers 0, so a modal loop would go on instead of ending with an item.
  EXPECT_EQ(dialog_select(dialog, key_event(9)), 0);
  // Index 2 is the third item: the static text between the fields is skipped.
  EXPECT_EQ(dialog_edit_field(dialog), 2);
  EXPECT_EQ(dialog_edit_selection(dialog).end, 10);
  EXPECT_EQ(dialog_select(dialog, key_event(9)), 0);
  EXPECT_EQ(dialog_edit_field(dialog), 0) << "wraps around to the first";
  EXPECT_EQ(dialog_edit_selection(dialog).start, 0);
  EXPECT_EQ(dialog_edit_selection(dialog).end, 5);
  EXPECT_EQ(item_text(dialog, 1), "first");

  uint32_t single = make_dialog(DitlBuilder().item(kEditTextItem, {0, 0, 16, 100}, "only"));
  set_dialog_edit_selection(single, 4, 4);
  // With a single field, Tab comes back to the same one and still selects all of its text.
  EXPECT_EQ(dialog_select(single, key_event(9)), 0);
  EXPECT_EQ(dialog_edit_field(single), 0);
  EXPECT_EQ(dialog_edit_selection(single).start, 0);
  EXPECT_EQ(dialog_edit_selection(single).end, 4);
}

TEST_F(ModalTest, ClicksHitItemsInLocalCoordinates) {
  uint32_t dialog = make_dialog(DitlBuilder()
                                    .item(kStatTextItem, {0, 0, 16, 100}, "Name:")
                                    .item(kEditTextItem, {20, 0, 36, 150}, "abc")
                                    .item(kEditTextItem, {40, 0, 56, 150}, "longer")
                                    .item(kStatTextItem | kItemDisabled, {60, 0, 76, 100}, "off")
                                    .item(kCheckItem, {80, 0, 96, 100}, "Check"));
  // The dialog's top-left corner is at global (100, 100).
  EXPECT_EQ(dialog_select(dialog, event(kMouseDown, 0, 105, 110)), 1);
  // Global (145, 110) is local (45, 10), inside the third item. Its index as the edit field is 2.
  EXPECT_EQ(dialog_select(dialog, event(kMouseDown, 0, 145, 110)), 3);
  EXPECT_EQ(dialog_edit_field(dialog), 2);
  EXPECT_EQ(dialog_edit_selection(dialog).start, 6) << "the caret goes to the end";
  EXPECT_EQ(dialog_edit_selection(dialog).end, 6);
  EXPECT_EQ(dialog_select(dialog, event(kMouseDown, 0, 165, 110)), 0) << "a disabled item";
  // Local (85, 10) is in the check box, which is tracked as a control before its number is
  // answered.
  EXPECT_EQ(dialog_select(dialog, event(kMouseDown, 0, 185, 110)), 5) << "a check box tracked to its end";
  // Local (99, 199) is the last point inside the 100 by 200 dialog, and no item reaches that far.
  EXPECT_EQ(dialog_select(dialog, event(kMouseDown, 0, 199, 299)), 0) << "no item";
  // The same point as the first click, so the event kind alone makes the difference.
  EXPECT_EQ(dialog_select(dialog, event(kMouseUp, 0, 105, 110)), 0);
}

TEST_F(ModalTest, AnUpdateForAnotherWindowIsDroppedUndrawn) {
  uint32_t other = new_window({300, 300, 400, 500}, 2);
  paint_window(other, kRed);
  uint32_t dialog = make_dialog(DitlBuilder().item(kStatTextItem, {0, 0, 16, 100}, "Hi"));
  // InvalRect works on the current port, so the other window must be current for its own area to
  // be marked.
  qd_set_port(other);
  run("InvalRect", {rect_in_guest({0, 0, 50, 50})});
  // Guards the test: with nothing to update, the check for an emptied area below would prove
  // nothing.
  ASSERT_FALSE(rect_empty(wm_update_rect(other)));
  // The rectangle is local to the window at (300, 300), so this point lies inside the marked area,
  // where any redraw would be likely to show.
  const uint8_t before = screen_at(310, 310);
  EXPECT_EQ(dialog_select(dialog, event(kUpdateEvt, other)), 0);
  EXPECT_TRUE(rect_empty(wm_update_rect(other))) << "the update area is emptied";
  EXPECT_EQ(screen_at(310, 310), before) << "and nothing was drawn";
}

TEST_F(ModalTest, PortOptionsToggleInsideTheLoopAndOkOrCancelSettlesThem) {
  PortOption* rows = port_options();
  rows[0].getter = [] { return g_setting[0]; };
  rows[0].setter = set0;
  rows[1].getter = [] { return g_setting[1]; };
  rows[1].setter = set1;
  // Runs the same steps twice, ending with OK and then with Cancel, to show that the box toggles
  // either way while the setting follows OK alone.
  for (int32_t answer : {1, 2}) {
    SCOPED_TRACE(answer);
    // The first round leaves a setting on, so both must be cleared again before the dialog is
    // made.
    g_setting[0] = g_setting[1] = false;
    g_setter_calls = 0;
    uint32_t dialog = make_dialog(DitlBuilder()
                                      .item(kButtonItem, {60, 120, 80, 180}, "OK")
                                      .item(kButtonItem, {60, 20, 80, 80}, "Cancel"));
    // The options arrive as the injection adds them: appended to the game's items.
    append_ditl(dialog, handle_of(DitlBuilder().item(kCheckItem, {0, 0, 16, 150}, "Widescreen").bytes), 0);
    // Two items come from the game's list, so the appended box is number 3. The handle is taken
    // now because the box is examined after the loop returns.
    uint32_t box = item_handle(dialog, 3);
    // The box belongs to the second row, which is why later checks look at g_setting[1].
    ASSERT_EQ(port_option_bound(dialog, 3), &rows[1]);
    // A click on the option's box, then OK by Return or Cancel by a click.
    post_event(event(kMouseDown, 0, 105, 110));
    // The Cancel click is at local (65, 30), inside the second button. Both events are queued
    // before the loop starts and are taken in order.
    post_event(answer == 1 ? key_event(13) : event(kMouseDown, 0, 165, 130));
    int16_t hit = 0;
    modal_dialog_handler(0, hit);
    EXPECT_EQ(hit, answer);
    EXPECT_EQ(guest_read16(qd_deref(box) + kControlValue), 1) << "the box toggled inside the loop";
    EXPECT_EQ(g_setting[1], answer == 1);
    // OK makes a single setter call, so the row with no box in this dialog is left alone.
    EXPECT_EQ(g_setter_calls, answer == 1 ? 1 : 0);
    // No pending value is left behind after either answer, so it cannot leak into the next dialog.
    EXPECT_EQ(rows[1].pending, -1);
    dispose_dialog(dialog);
  }
}

TEST_F(ModalTest, AlertsWithAndWithoutTheirResource) {
  // Run before any resource is added, so the lookup fails and Alert answers 1 without opening a
  // window.
  EXPECT_EQ(run("Alert", {130, 0}), 1u) << "no 'ALRT'";
  uint32_t windows_before = wm_front_window();

  DitlBuilder items;
  items.item(kButtonItem, {70, 130, 90, 190}, "OK").item(kStatTextItem, {10, 10, 50, 190}, "^0 failed");
  DitlBuilder no_handle;
  no_handle.item(kUserItem, {70, 130, 90, 190}, "");
  // Six big-endian words: the rectangle 50, 50, 150, 250, then the item list id 200, then a final
  // word of 0.
  const std::vector<uint8_t> alrt = {0, 50, 0, 50, 0, 150, 0, 250, 0, 200, 0, 0};
  const std::vector<uint8_t> alrt_plain = {0, 50, 0, 50, 0, 150, 0, 250, 0, 201, 0, 0};
  // One byte short of the full record, so it must be refused rather than read past its end.
  const std::vector<uint8_t> too_short(alrt.begin(), alrt.begin() + 11);
  add_resources({resource(kAlrt, 128, alrt), resource(kAlrt, 129, alrt_plain), resource(kAlrt, 131, too_short),
                 resource(kDitl, 200, items.bytes), resource(kDitl, 201, no_handle.bytes)});
  EXPECT_EQ(run("Alert", {131, 0}), 1u) << "an 'ALRT' shorter than 12 bytes";

  // The alert is open while the filter runs: the outline rings item 1 (global rectangle
  // (120, 180)-(140, 240) grown by 4), three pixels wide.
  const uint8_t black = pixel_of(kBlack);
  uint8_t ring = 0, inside_gap = 0;
  // The screen has to be sampled here because the alert is closed by the time run returns. Grown
  // by 4, the ring's outer edge is column 176, so it covers 176 to 178; column 177 is in it and
  // 179 is in the gap.
  g_filter = [&](uint32_t, uint32_t, uint32_t item_word) {
    ring = screen_at(130, 177);
    inside_gap = screen_at(130, 179);
    guest_write16(item_word, 1);
    return true;
  };
  set_param_text(0, "Saving");
  EXPECT_EQ(run("Alert", {128, kFilterVector}), 1u);
  EXPECT_EQ(ring, black);
  EXPECT_NE(inside_gap, black);
  EXPECT_EQ(wm_front_window(), windows_before) << "the alert is gone";

  EXPECT_EQ(run("Alert", {129, kFilterVector}), 1u);
  // The previous alert left ring black, so a different value also proves that the filter ran again
  // and took a new sample.
  EXPECT_NE(ring, black) << "item 1 without a handle gets no outline";
}

// A file to name: the next alert shows it on a line below its own items (the window grown
// to hold it), and only that alert.
TEST_F(ModalTest, AnAlertNamesTheFileItWasGiven) {
  DitlBuilder items;
  items.item(kButtonItem, {70, 130, 90, 190}, "OK").item(kStatTextItem, {10, 10, 50, 190}, "^0");
  add_resources({resource(kAlrt, 128, {0, 50, 0, 50, 0, 150, 0, 250, 0, 200, 0, 0}), resource(kDitl, 200, items.bytes)});
  struct Seen {
    std::vector<std::string> texts;
    int16_t height = 0;
  };
  // Shows the alert once and records its static texts and height from inside the filter, while the
  // dialog still exists. The filter refers to the local seen, which is sound because it runs
  // before show returns.
  auto show = [&] {
    Seen seen;
    g_filter = [&](uint32_t dialog, uint32_t, uint32_t item_word) {
      for (const DialogItem& item : parse_ditl(dialog))
        if (item_kind(item) == kStatTextItem) seen.texts.push_back(item_data(item));
      // The height is taken from the port rectangle, so it is the window's real size and not the
      // one in the resource.
      const QdRect r = qd_read_rect(dialog + kPortRect);
      seen.height = int16_t(r.bottom - r.top);
      guest_write16(item_word, 1);
      return true;
    };
    EXPECT_EQ(run("Alert", {128, kFilterVector}), 1u);
    return seen;
  };
  // The text is still the raw ^0, since substitution does not alter the item's handle. This run
  // also gives the height to compare with.
  const Seen plain = show();
  EXPECT_EQ(plain.texts, std::vector<std::string>{"^0"});

  // The name waits for the next alert. The space after \xA5 ends the escape, so the following
  // letters are not read as hex digits.
  alert_name_file("Level \xA5 One");
  const Seen named = show();
  EXPECT_EQ(named.texts, (std::vector<std::string>{"^0", "File: \"Level \xA5 One\""}));
  EXPECT_GT(named.height, plain.height) << "the window grows to hold the line";

  // Naming no file here shows that the previous alert used the name up.
  EXPECT_EQ(show().texts, std::vector<std::string>{"^0"}) << "the name goes with the alert that showed it";
  alert_name_file("Map");
  // An empty name withdraws the waiting "Map" instead of producing a line with empty quotes.
  alert_name_file("");
  EXPECT_EQ(show().texts, std::vector<std::string>{"^0"}) << "a forgotten name is not shown";
}

}  // namespace

}  // namespace VH_TEST_UNIT
