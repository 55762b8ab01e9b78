// The dialog utilities: the filter that every game dialog runs under, driven through the
// Dialog Manager's ModalDialog with posted events; the frames, ring and header it draws;
// making, placing and closing dialogs; and the small item helpers.
#include <cstring>
#include <functional>

#include "game/shell/utilities.h"
#include "presentation/event_manager.h"
#include "shell_fixture.h"
#include "toolbox/copybits.h"
#include "toolbox/control.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/item_list.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

constexpr uint32_t kDlog = game::four_cc("DLOG"), kDitl = game::four_cc("DITL"), kDctb = game::four_cc("dctb"),
                   kKchr = game::four_cc("KCHR");
constexpr int16_t kDialogId = 3000;
// The dialog is 300 by 300. A local point (270, 196) is the screen point (330, 296), which is how
// black_at reads it.
constexpr QdRect kDialogBounds{60, 100, 360, 400};  // global: local (v, h) is (v + 60, h + 100)

// Guest addresses for the two routines that the tests supply themselves, set apart so that both
// can be registered.
constexpr uint32_t kForeignCase = GameTest::kTestCode;
constexpr uint32_t kHeaderProc = GameTest::kTestCode + 0x20;

// The import names are arrays because trace_import takes them as template arguments, and a string
// literal cannot be one.
constexpr char k_NewRoutineDescriptor[] = "NewRoutineDescriptor";
constexpr char k_ReleaseResource[] = "ReleaseResource";
constexpr char k_SetCursor[] = "SetCursor";
constexpr char k_InitCursor[] = "InitCursor";

// A 24-byte 'DLOG': bounds, a visible plain box, no title, the item list, position code.
std::vector<uint8_t> dlog(const QdRect& r, int16_t items, uint16_t position = 0) {
  // Splits a word into big-endian bytes, as resources store it: 3000 is 0x0BB8 and becomes 0x0B,
  // 0xB8.
  auto w = [](int16_t v) { return std::vector<uint8_t>{uint8_t(uint16_t(v) >> 8), uint8_t(v)}; };
  std::vector<uint8_t> b;
  for (int16_t v : {r.top, r.left, r.bottom, r.right, int16_t(1)}) {
    auto x = w(v);
    b.insert(b.end(), x.begin(), x.end());
  }
  b.insert(b.end(), {1, 0, 0, 0, 0, 0, 0, 0});  // visible, goAway off, refCon 0
  auto id = w(items);
  b.insert(b.end(), id.begin(), id.end());
  // The pad byte keeps the position code on an even offset: the title's length byte is at 20, the
  // pad at 21 and the code at 22, which ends the record at 24.
  b.insert(b.end(), {0, 0});  // empty title and the pad byte
  auto p = w(int16_t(position));
  b.insert(b.end(), p.begin(), p.end());
  return b;
}

EventRecord key(uint8_t c, uint8_t code = 0, uint16_t modifiers = 0) {
  // The message holds the key code above the character. Escape is 0x35 << 8 | 0x1B = 0x351B, the
  // value that the auto-key and key-up cases below spell out.
  return EventRecord{kKeyDown, uint32_t(code) << 8 | c, 0, 0, 0, modifiers};
}
const EventRecord kReturn = key(13, 0x24), kEscape = key(27, 0x35), kShiftTab = key(9, 0x30, kShiftKey);
// Character 0 selects entry 0 of the filter's table, the accepting case, which ends the modal loop
// with item 0. Cases whose own event picks nothing post it last to get out of the loop.
const EventRecord kDone = key(0);
constexpr uint16_t kUpdateEvt = 6;  // the filter's accepting case: ModalDialog answers 0

// The screen is read as one byte per pixel and 640 bytes per row, so the result is a colour index
// to compare with black().
uint8_t screen_pixel(int v, int h) { return guest_read8(qd_screen_base() + uint32_t(v) * 640 + uint32_t(h)); }
uint8_t black() { return uint8_t(qd_rgb_to_pixel(qd_bits_view(qd_default_port()), QdRgb{0, 0, 0})); }
// The screen pixel at a local point of the test dialog.
bool black_at(int v, int h) { return screen_pixel(v + kDialogBounds.top, h + kDialogBounds.left) == black(); }

// What the stand-ins saw.
uint32_t g_dialog = 0;
int g_idle_calls = 0, g_track_calls = 0, g_foreign_calls = 0;
std::vector<EventRecord> g_post_on_first_idle;
std::vector<int> g_flashed;  // the items highlighted while the visible delay ran

void idle(GuestContext&) {
  // The events are posted from inside the first idle call, so the filter has already been given a
  // null event by the time they are in the queue. Later calls only count.
  if (g_idle_calls++ == 0)
    for (const EventRecord& e : g_post_on_first_idle) post_event(e);
}
void hold(GuestContext&) {
  // Runs at the moment the filter holds a button down, the one time its highlight can be seen.
  // Value 1 is a pressed button; an inactive one has 255 and is not listed. Items are numbered
  // from 1, hence i + 1.
  std::vector<DialogItem> items = parse_ditl(g_dialog);
  for (size_t i = 0; i < items.size(); ++i)
    if (item_is_control(items[i]) && items[i].handle &&
        guest_read8(guest_read32(items[i].handle) + kControlHilite) == 1)
      g_flashed.push_back(int(i + 1));
}
void foreign_case(GuestContext& c) {
  vh_enter(c, kForeignCase);
  ++g_foreign_calls;
  // Answers 0 in r3, meaning not handled, so the modal loop goes on to the event that ends it.
  c.r[3] = 0;
}

struct DialogsTest : ShellTest {
  uint32_t temporary = 0, map = 0;
  void SetUp() override {
    ShellTest::SetUp();
    run_handler("InitGraf", {qd_globals + 202});
    // Dialog, parameter text and modal loop state would otherwise carry over from an earlier test.
    dialog_reset_for_tests();
    param_text_reset_for_tests();
    modal_loop_reset_for_tests();
    // Room for a full Pascal string, a length byte and 255 characters. One filter case leaves old
    // text here on purpose.
    temporary = set_toc_slot(31064, 256);
    // The keyboard table: letters compare without case. High characters index the 128
    // bytes before it (signed bytes), which map them to themselves but e-acute to E-acute;
    // the table's own upper half is never read.
    uint32_t block = new_global(384);
    // Byte i holds i + 128 modulo 256. Seen from map, 128 bytes in, map[c] is c for plain
    // characters, and map[-23] is at block offset 105 and holds 233, which is 0xE9 again.
    for (uint32_t i = 0; i < 256; ++i) guest_write8(block + i, uint8_t(i + 128));
    map = block + 128;
    // Folds lower case to upper, so that the key 'c' matches the title "Cancel".
    for (uint32_t c = 'a'; c <= 'z'; ++c) guest_write8(map + c, uint8_t(c - 32));
    // 0xE9 as a signed byte is -0x17, so this is the entry that e-acute reaches.
    guest_write8(map - 0x17, 0xC9);
    set_toc_word(20404, map);
    // The filter's cases: 0 accepts, 1 is code of its own, 3 and 13 the default button,
    // 9 Shift-Tab, the rest the keyboard equivalents.
    std::vector<uint32_t> cases(14, game::kFilterCaseKeyboardEquivalent);
    // The index is the character code: 3 is Enter, 13 Return and 9 Tab. The table ends at 13, so
    // Escape (27) and the letters have no entry in it.
    cases[0] = game::kFilterCaseAccept;
    cases[1] = kForeignCase;
    cases[3] = cases[13] = game::kFilterCaseDefaultButton;
    cases[9] = game::kFilterCaseShiftTab;
    // The table lies in the TOC area itself, 14 code addresses of 4 bytes. Entry 1 must equal the
    // address registered for foreign_case below, or that case would jump to nowhere.
    for (uint32_t i = 0; i < 14; ++i) guest_write32(toc_address(27484) + 4 * i, cases[i]);
    add_routine(kForeignCase, foreign_case, "foreign_case");
    // Frames in solid black on either kind of port.
    for (uint32_t i = 0; i < 6; ++i) guest_write8(toc_address(23268) + i, 0);
    // Eight 0xFF bytes make a pattern with every pixel set, and the six zero bytes above make a
    // black RGB colour. With either one, black_at can test a single pixel without hitting a gap in
    // a pattern.
    std::memset(guest_ptr(qd_globals + 178), 0xFF, 8);
    set_toc_slot(31076, 6);
    guest_write8(toc_address(29529), 1);  // cursor tracking on
    stand_in(game::global_idle_proc, idle);
    stand_in(game::hold_for_visible_delay, hold);
    stand_in(game::track_dialog_cursor, [](GuestContext&) { ++g_track_calls; });
    g_idle_calls = g_track_calls = g_foreign_calls = 0;
    g_post_on_first_idle.clear();
    g_flashed.clear();
    // Starts from clean registers with a valid stack pointer in r1, because the handlers called by
    // the tests run on this context.
    main_context = GuestContext{};
    main_context.r[1] = kInitialStackPointer;
  }
  void TearDown() override {
    modal_loop_reset_for_tests();
    dialog_reset_for_tests();
    ShellTest::TearDown();
  }
  // A test dialog through myGetNewDialog: 'DLOG' and 'DITL' `dialog_id`, a new id each time.
  int16_t dialog_id = kDialogId;
  uint32_t open(const DitlBuilder& items, uint32_t reference = 0) {
    // Incremented before use, so the first dialog of a test has id 3001. The 'DLOG' and its 'DITL'
    // share the id, and a new pair for each call never collides with resources already added.
    ++dialog_id;
    add_resources({resource(kDlog, dialog_id, dlog(kDialogBounds, dialog_id)),
                   resource(kDitl, dialog_id, items.bytes)});
    // 0xFFFFFFFF as the window to go behind puts the dialog in front. The result is kept in
    // g_dialog because hold() has no other way to know which items to look at.
    g_dialog = call(game::myGetNewDialog, {uint32_t(dialog_id), 0, 0xFFFFFFFF, reference});
    return g_dialog;
  }
  // Takes an item number counted from 1, as the Dialog Manager does. For text items the handle is
  // the text, not a control.
  uint32_t control(uint32_t dialog, int n) { return parse_ditl(dialog)[size_t(n - 1)].handle; }
  void set_hilite(uint32_t dialog, int n, uint8_t hilite) {
    // Sets the byte in the control record directly, so nothing is redrawn. The handle has to be
    // dereferenced first.
    guest_write8(guest_read32(control(dialog, n)) + kControlHilite, hilite);
  }
  int16_t modal(const std::vector<EventRecord>& events) {
    for (const EventRecord& e : events) post_event(e);
    uint32_t hit = new_global(2, 2);
    run_handler("ModalDialog", {game::general_filter_proc_vector.vector(), hit});
    return int16_t(guest_read16(hit));
  }
};

// OK is item 1 and Cancel item 2, which the expected item numbers below rely on. Items that a test
// appends start at 3.
DitlBuilder ok_cancel() {
  DitlBuilder b;
  b.item(kButtonItem, {260, 200, 280, 280}, "OK").item(kButtonItem, {260, 100, 280, 180}, "Cancel");
  return b;
}

TEST_F(DialogsTest, TheFilterDecidesKeysAsTheGameWants) {
  // One dialog and the events sent to it. prepare runs after the dialog is made and before the
  // events; check runs after the loop, before the dialog is closed. flashed lists the buttons seen
  // pressed, empty when the key picks none.
  struct Case {
    const char* name;
    std::function<DitlBuilder()> items;
    std::function<void(uint32_t)> prepare;
    std::vector<EventRecord> events;
    int16_t expected;
    std::vector<int> flashed;
    std::function<void(uint32_t)> check;
  };
  auto none = [](uint32_t) {};
  // The message should name a window, which does not exist yet; the loop below fills it in.
  const EventRecord update_other{kUpdateEvt, 0, 0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"Return flashes and picks the default button", ok_cancel, none, {kReturn}, 1, {1}, none},
      {"Return picks the cancel button when item 1 is no button",
       [] {
         DitlBuilder b;
         b.item(kStatTextItem, {10, 10, 30, 200}, "Hi").item(kButtonItem, {260, 100, 280, 180}, "Cancel");
         return b;
       },
       none, {kReturn}, 2, {2}, none},
      {"Escape picks the cancel button", ok_cancel, none, {kEscape}, 2, {2}, none},
      {"Escape with an OK and a static text picks OK",
       [] {
         DitlBuilder b;
         b.item(kButtonItem, {260, 200, 280, 280}, "OK").item(kStatTextItem, {10, 10, 30, 200}, "Note");
         return b;
       },
       none, {kEscape}, 1, {1}, none},
      {"Escape with an inactive cancel button is left to the Dialog Manager", ok_cancel,
       [&](uint32_t d) { set_hilite(d, 2, kHiliteInactive); }, {kEscape, kDone}, 0, {}, none},
      {"Escape in a one-button dialog picks it",
       [] {
         DitlBuilder b;
         b.item(kButtonItem, {260, 200, 280, 280}, "OK");
         return b;
       },
       none, {kEscape}, 1, {1}, none},
      {"Command-period picks the cancel button", ok_cancel, none, {key('.', 0x2F, kCmdKey)}, 2, {2}, none},
      {"a letter picks the button whose title starts with it", ok_cancel, none, {key('c', 0x08)}, 2, {2}, none},
      {"a letter goes to the edit field of a dialog with one",
       [] { return ok_cancel().item(kEditTextItem, {20, 20, 36, 200}, ""); }, none, {key('c', 0x08)}, 3, {},
       [&](uint32_t d) { EXPECT_EQ(handle_text(control(d, 3)), "c"); }},
      {"Command with the letter picks the button there",
       [] { return ok_cancel().item(kEditTextItem, {20, 20, 36, 200}, ""); }, none, {key('c', 0x08, kCmdKey)}, 2,
       {2}, [&](uint32_t d) { EXPECT_EQ(handle_text(control(d, 3)), ""); }},
      {"high characters are mapped through signed indexes",
       [] {
         // The literals are split because a hex escape takes every hex digit that follows, and the
         // b and e of "ber" would be swallowed. The key 0xE9 maps to 0xC9 and matches item 2,
         // while 0xDC maps to itself.
         DitlBuilder b;
         b.item(kButtonItem, {260, 200, 280, 280}, "\xDC" "ber").item(kButtonItem, {260, 100, 280, 180}, "\xC9" "lan");
         return b;
       },
       none, {key(0xE9, 0x0E)}, 2, {2}, none},
      {"Option or Control with a letter never picks", ok_cancel, none,
       {key('c', 0x08, kOptionKey), key('c', 0x08, kControlKey), kDone}, 0, {}, none},
      {"a button with an empty title matches no letter",
       [] {
         // The prepare step leaves "x earlier" in the temporary string. Comparing first letters
         // without looking at the title's length could match that old x and pick Cancel.
         DitlBuilder b;
         b.item(kButtonItem, {260, 200, 280, 280}, "OK").item(kButtonItem, {260, 100, 280, 180}, "");
         return b;
       },
       [&](uint32_t) { write_str255(temporary, "x earlier"); }, {key('x', 0x07), kDone}, 0, {}, none},
      {"Shift-Tab from the first edit item selects the last",
       [] {
         // Items 3 and 5 are edit fields and 4 is not. Going back from 3 must wrap to 5 and pass
         // over 4.
         return ok_cancel()
             .item(kEditTextItem, {20, 20, 36, 200}, "one")
             .item(kStatTextItem, {40, 20, 56, 200}, "between")
             .item(kEditTextItem, {60, 20, 76, 200}, "three");
       },
       none, {kShiftTab}, 5, {},
       [](uint32_t d) {
         // The Dialog Manager stores the edit field counted from 0, so item 5 reads as 4.
         EXPECT_EQ(dialog_edit_field(d), 4);
         EXPECT_EQ(dialog_edit_selection(d).start, 0);
         EXPECT_GE(dialog_edit_selection(d).end, 5) << "the whole text";
       }},
      {"Shift-Tab with one edit item keeps it",
       [] { return ok_cancel().item(kEditTextItem, {20, 20, 36, 200}, "only"); }, none, {kShiftTab}, 3, {},
       [](uint32_t d) { EXPECT_EQ(dialog_edit_field(d), 2); }},
      {"a null event idles and answers nothing", ok_cancel,
       [](uint32_t) { g_post_on_first_idle = {kDone}; }, {}, 0, {},
       [](uint32_t) { EXPECT_GE(g_idle_calls, 2) << "the null event, then the key"; }},
      {"an update of another window goes to update_any_window", ok_cancel, none, {update_other, kDone}, 0, {}, none},
      {"a case of the table's own runs its code", ok_cancel, none, {key(1), kDone}, 0, {},
       [](uint32_t) { EXPECT_EQ(g_foreign_calls, 1); }},
  };
  // One recorder serves all cases; its calls are cleared per case so that the counts do not add
  // up.
  Recorded& update = record(game::update_any_window);
  uint32_t other = 0;
  {
    uint32_t bounds = new_global(8, 2), title = new_global(2, 2);
    qd_write_rect(bounds, {400, 10, 470, 90});
    // The window is created invisible, and the one update event for it is the one the test posts.
    other = run_handler("NewWindow", {0, bounds, title, 0, 0, 0xFFFFFFFF, 0, 0});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Drops events left in the queue, so that a case cannot be ended by a key of the one before.
    input_reset_for_tests();
    g_idle_calls = g_track_calls = g_foreign_calls = 0;
    g_flashed.clear();
    g_post_on_first_idle.clear();
    update.calls.clear();
    uint32_t dialog = open(k.items());
    ASSERT_NE(dialog, 0u);
    k.prepare(dialog);
    // The cases are const, so the events are copied before the window is written into the update
    // event.
    std::vector<EventRecord> events = k.events;
    for (EventRecord& e : events)
      if (e.what == kUpdateEvt) e.message = other;
    EXPECT_EQ(modal(events), k.expected);
    EXPECT_EQ(g_flashed, k.flashed);
    // The filter tracks the cursor once for each time it idles, whatever the event was.
    EXPECT_EQ(g_track_calls, g_idle_calls) << "cursor tracking on every call";
    EXPECT_GE(g_idle_calls, int(k.events.size()));
    bool updates_other = !k.events.empty() && k.events[0].what == kUpdateEvt;
    ASSERT_EQ(update.calls.size(), updates_other ? 1u : 0u);
    if (updates_other) {
      EXPECT_EQ(update.calls[0].r[3], other);
    }
    k.check(dialog);
    call(game::MyDisposeDialog, {dialog, 0});
  }
}

TEST_F(DialogsTest, UpdatesDrawTheRingTheHeaderAndTheFrames) {
  DitlBuilder items;
  // The order of the items matters: a frame finds its title in the static text next to it, which
  // item 3 gives after its frame and item 6 before.
  items.item(kButtonItem, {260, 200, 280, 280}, "OK")
      .item(kUserItem, {10, 10, 100, 200}, "")
      .item(kStatTextItem, {4, 20, 16, 80}, "")
      .item(kUserItem, {150, 10, 151, 200}, "")
      .item(kUserItem, {120, 250, 220, 251}, "")
      .item(kStatTextItem + 128, {196, 20, 208, 80}, "")  // a disabled title before its frame
      .item(kUserItem, {200, 10, 240, 200}, "");
  uint32_t dialog = open(items, 8001);
  // The header procedure sees the port rectangle grown by 4 as the dialog's regions.
  static uint32_t seen_dialog, seen_rect, seen_vis, seen_clip;
  // Static, so that the header procedure can write to them without capturing anything.
  static QdRect seen_bounds;
  add_routine(kHeaderProc, [](GuestContext& c) {
    vh_enter(c, kHeaderProc);
    seen_dialog = c.r[3];
    seen_rect = c.r[4];
    seen_bounds = qd_read_rect(c.r[4]);
    // The regions are read during the call, since they are swapped only while the header is drawn.
    seen_vis = guest_read32(c.r[3] + kPortVisRgn);
    seen_clip = guest_read32(c.r[3] + kPortClipRgn);
  }, "header_proc");
  call(game::set_dialog_header_proc, {new_vector(kHeaderProc)});
  // The handles before drawing, to compare with those the header procedure sees and with those
  // left afterwards.
  uint32_t vis = guest_read32(dialog + kPortVisRgn), clip = guest_read32(dialog + kPortClipRgn);

  uint32_t hit = new_global(2, 2);
  uint32_t event = event_at(kUpdateEvt, dialog, 0);
  EXPECT_EQ(call(game::general_filter_proc, {dialog, event, hit}), 0u) << "the Dialog Manager draws the items";
  EXPECT_EQ(g_idle_calls, 1);

  // The ring: 3 pixels wide, 4 outside the button, corners of 16.
  for (int h : {196, 197, 198}) EXPECT_TRUE(black_at(270, h)) << h;
  // The button's left edge is 200, so the ring covers 196 to 198 and leaves column 199 clear.
  EXPECT_FALSE(black_at(270, 199));
  // The ring's outer corner is at (256, 196). One pixel in from it, both ways, is still cut off by
  // the rounding.
  EXPECT_FALSE(black_at(257, 197)) << "the rounded corner";
  EXPECT_TRUE(black_at(256, 240));
  // A frame open above its title from x = 18 to 82.
  for (int h = 10; h <= 200; ++h) EXPECT_EQ(black_at(10, h), h <= 18 || h >= 82) << "top edge at " << h;
  EXPECT_TRUE(black_at(50, 10));
  // The frame includes column 200, although a QuickDraw rectangle with right edge 200 normally
  // ends at 199. The bottom row 100 is included in the same way.
  EXPECT_TRUE(black_at(50, 200));
  EXPECT_TRUE(black_at(100, 100));
  // 1-pixel user items are lines along their top or left edge.
  for (int h = 10; h <= 200; ++h) EXPECT_TRUE(black_at(150, h)) << h;
  EXPECT_FALSE(black_at(150, 201));
  EXPECT_FALSE(black_at(151, 100));
  for (int v = 120; v <= 220; ++v) EXPECT_TRUE(black_at(v, 250)) << v;
  // A frame whose title item comes before it.
  EXPECT_TRUE(black_at(200, 12));
  // Bit 128 marks the title as disabled and must be ignored when its type is tested, or the frame
  // would be drawn closed through this point.
  EXPECT_FALSE(black_at(200, 50));
  EXPECT_TRUE(black_at(240, 50));

  EXPECT_EQ(seen_dialog, dialog);
  // The port rectangle is 0, 0, 300, 300, and growing it by 4 on all sides gives these bounds.
  EXPECT_EQ(seen_bounds, (QdRect{-4, -4, 304, 304}));
  EXPECT_NE(seen_rect, 0u);
  // One temporary region stands in for both the visible and the clip region, so the header can
  // draw in the 4-pixel margin.
  EXPECT_EQ(seen_vis, seen_clip);
  EXPECT_NE(seen_vis, vis);
  EXPECT_EQ(guest_read32(dialog + kPortVisRgn), vis) << "the regions are put back";
  EXPECT_EQ(guest_read32(dialog + kPortClipRgn), clip);
  EXPECT_EQ(run_handler("GetWRefCon", {dialog}), 8001u) << "the reference constant names the header";
}

TEST_F(DialogsTest, CommandPeriodAndEscape) {
  struct Case {
    const char* name;
    EventRecord event;
    bool layout;  // a 'KCHR' is found (the system's KeyTranslate then answers 0)
    bool expected;
  };
  for (const Case& k : {
           Case{"Escape", kEscape, false, true},
           Case{"Escape as auto-key", EventRecord{kAutoKey, 0x351B, 0, 0, 0, 0}, false, true},
           Case{"Escape released", EventRecord{kKeyUp, 0x351B, 0, 0, 0, 0}, false, false},
           Case{"a period alone", key('.', 0x2F), false, false},
           Case{"Command-period without a layout", key('.', 0x2F, kCmdKey), false, true},
           Case{"Command-Escape", key(27, 0x35, kCmdKey), false, false},
           Case{"Command-period through the layout", key('.', 0x2F, kCmdKey), true, false},
           Case{"Escape through the layout", kEscape, true, true},
       }) {
    SCOPED_TRACE(k.name);
    // Removes the layout added by an earlier case, so that each case finds one only when it asks
    // for it.
    resource_manager_reset();
    // With a layout the period comes from translating the key, and the answer 0 is no period, so
    // Command-period fails. Escape still passes, so it does not depend on the translation.
    if (k.layout) add_resources({resource(kKchr, 0, std::vector<uint8_t>(16, 0))});
    uint32_t event = event_at(k.event.what, k.event.message, k.event.modifiers);
    EXPECT_EQ(call(game::CmdPeriodEvent, {event}), k.expected ? 1u : 0u);
  }
}

TEST_F(DialogsTest, TheFiltersDescriptorIsMadeOnce) {
  trace_import<k_NewRoutineDescriptor>();
  uint32_t upp = call(game::get_general_filter_upp);
  EXPECT_EQ(upp, game::general_filter_proc_vector.vector()) << "the descriptor is the vector itself here";
  // The second call must return the stored descriptor; the count of 1 below shows that it made no
  // new one.
  EXPECT_EQ(call(game::get_general_filter_upp), upp);
  ASSERT_EQ(count_calls("NewRoutineDescriptor"), 1u);
  EXPECT_EQ(first_call("NewRoutineDescriptor").r[1], 0xFD0u);
  EXPECT_EQ(first_call("NewRoutineDescriptor").r[2], 1u);
  // 0x100 is nonzero as a word but has a zero low byte, so tracking, which SetUp turned on, goes
  // off.
  call(game::set_dialog_cursor_tracking, {0x100});
  EXPECT_EQ(guest_read8(toc_address(29529)), 0) << "the low byte";
}

TEST_F(DialogsTest, ControlsNumbersAndTheEditCursor) {
  DitlBuilder items = ok_cancel();
  items.item(kRadioItem, {20, 20, 36, 200}, "One")
      .item(kRadioItem, {40, 20, 56, 200}, "Two")
      .item(kRadioItem, {60, 20, 76, 200}, "Three")
      .item(kEditTextItem, {100, 20, 116, 200}, "-1234");
  uint32_t dialog = open(items);
  auto value = [&](int n) { return int16_t(guest_read16(guest_read32(control(dialog, n)) + kControlValue)); };
  auto hilite = [&](int n) { return guest_read8(guest_read32(control(dialog, n)) + kControlHilite); };

  // Items 3 to 5 form the family and 4 is the one to turn on; the others in the range are turned
  // off.
  call(game::modify_radio_button_family, {dialog, 3, 5, 4});
  EXPECT_EQ(std::vector<int16_t>({value(3), value(4), value(5)}), std::vector<int16_t>({0, 1, 0}));
  call(game::modify_radio_button_family, {dialog, 5, 3, 5});
  EXPECT_EQ(value(5), 0) << "an empty range changes nothing";
  // -1 means leave alone, for the highlight and for the value.
  call(game::modify_control, {dialog, 3, uint32_t(-1), uint32_t(-1)});
  EXPECT_EQ(value(3), 0);
  EXPECT_EQ(hilite(3), 0);
  call(game::modify_control, {dialog, 3, 255, 1});
  EXPECT_EQ(value(3), 1);
  EXPECT_EQ(hilite(3), 255);

  EXPECT_EQ(int32_t(call(game::extract_number_from_text_item, {dialog, 6})), -1234);
  // -70000 does not fit in 16 bits, so this also shows that the number is handled as a 32-bit one.
  call(game::insert_number_into_text_item, {dialog, 6, uint32_t(-70000)});
  EXPECT_EQ(handle_text(control(dialog, 6)), "-70000");
  EXPECT_EQ(call(game::dialog_has_edit_items, {dialog}), 1u);

  // The cursor: the I-beam over the edit field, else the arrow (the real routine now).
  game::clear_stand_ins();
  trace_import<k_SetCursor>();
  trace_import<k_InitCursor>();
  // Local (108, 50) lies inside the edit field at 100, 20, 116, 200. Row 150, used next, is below
  // it.
  host_input().mouse_v = kDialogBounds.top + 108;
  host_input().mouse_h = kDialogBounds.left + 50;
  call(game::track_dialog_cursor, {dialog});
  host_input().mouse_v = kDialogBounds.top + 150;
  call(game::track_dialog_cursor, {dialog});
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"SetCursor", "InitCursor"}));
  call(game::MyDisposeDialog, {dialog, 0});

  // Without edit items the cursor is left alone.
  trace.clear();
  uint32_t plain = open(ok_cancel());
  EXPECT_EQ(call(game::dialog_has_edit_items, {plain}), 0u);
  call(game::track_dialog_cursor, {plain});
  EXPECT_TRUE(trace.empty());
}

TEST_F(DialogsTest, MakingAndClosingDialogs) {
  trace_import<k_ReleaseResource>();
  // 3001 is the id that the first call of open() uses, so this colour table belongs to the dialog
  // made next.
  add_resources({resource(kDctb, kDialogId + 1, std::vector<uint8_t>(16, 0))});
  uint32_t dialog = open(ok_cancel(), 8003);
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(run_handler("GetWRefCon", {dialog}), 8003u);
  EXPECT_EQ(call(game::myGetNewDialog, {4000, 0, 0xFFFFFFFF, 5}), 0u) << "no such 'DLOG'";
  // Passing the dialog's id makes the close release the 'dctb' with that id; the other tests pass
  // 0.
  call(game::MyDisposeDialog, {dialog, uint32_t(dialog_id)});
  EXPECT_EQ(count_calls("ReleaseResource"), 1u) << "the dialog's colours are released";
  call(game::MyDisposeDialog, {0, 0});
  call(game::MyDisposeDialog, {0, 4000});
  EXPECT_EQ(count_calls("ReleaseResource"), 1u) << "nothing for nil and a missing 'dctb'";
}

int16_t g_system_version = 0x0761;
void sys_environs(GuestContext& c) {
  // The system version is the word at offset 4 of the SysEnvirons record, in hex digits: 0x0761 is
  // 7.6.1.
  guest_write16(c.r[4] + 4, uint16_t(g_system_version));
  c.r[3] = 0;
}

TEST_F(DialogsTest, PositioningBeforeSystem7) {
  uint32_t front_bounds = new_global(8, 2), title = new_global(2, 2);
  // The front window has the same size as the rectangle to be placed, 100 by 200, so centring on
  // it must give exactly its bounds.
  qd_write_rect(front_bounds, {100, 300, 200, 500});
  run_handler("NewWindow", {0, front_bounds, title, 1, 0, 0xFFFFFFFF, 0, 0});
  Recorded& most = record(game::MostDevice, 0);
  // On a 640 by 480 screen with a 20-pixel menu bar, centring gives left (640 - 200) / 2 = 220 and
  // top 20 + (480 - 20 - 100) / 2 = 200. The alert position gives top 20 + 360 / 3 = 140.
  guest_write16(kMBarHeightGlobal, 20);
  replace_handler("SysEnvirons", sys_environs);
  struct Case {
    int16_t version;
    uint16_t code;
    QdRect expected;
  };
  const QdRect start{0, 0, 100, 200};
  for (const Case& k : {
           Case{0x0761, 0x280A, start},                // the system places dialogs itself
           Case{0x0608, 0x280A, {200, 220, 300, 420}},  // centred below the menu bar
           Case{0x0608, 0x300A, {140, 220, 240, 420}},  // as an alert: a third of the way down
           Case{0x0608, 0x2800, start},                 // not a position code
           Case{0x0608, 0x000A, start},
           Case{0x0608, 0xA80A, {100, 300, 200, 500}},  // centred on the front window
           Case{0x0608, 0x680A, {200, 220, 300, 420}},  // the front window's screen: the main one
       }) {
    SCOPED_TRACE(testing::Message() << std::hex << k.code << " on " << k.version);
    g_system_version = k.version;
    uint32_t rect = new_global(8, 2);
    qd_write_rect(rect, start);
    call(game::position_window, {rect, k.code});
    EXPECT_EQ(qd_read_rect(rect), k.expected);
  }
  // Of the seven cases only the last needs to find the front window's screen. The recorder answers
  // 0, no device, and the main screen is used.
  EXPECT_EQ(most.calls.size(), 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
