// The main event loop, event dispatch and event polling: the table's actions, key routing,
// screen clicks, the header picture of dialogs, the loop itself with posted events, the
// fetch policy per state, keys by state, the menus and the small cursor and mouse calls.
#include <cstring>

#include "presentation/event_manager.h"
#include "shell_fixture.h"
#include "toolbox/copybits.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/picture_writer.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

// The parameter is an array of exactly five chars, four letters and the terminating zero, so a
// code of any other length does not compile.
constexpr uint32_t fourcc(const char (&s)[5]) { return game::four_cc(s); }

// The event table's actions.
constexpr uint32_t kMouseDownAction = 0x01012D44, kKeyAction = 0x01012D78, kUpdateAction = 0x01012D9C,
                   kHighLevelAction = 0x01012DB0, kOsAction = 0x01012DBC, kNoAction = 0x01012DE8;
// The one table entry that is not a game routine. SetUp registers foreign_action at this address,
// which lets event 12 show that dispatch goes by the address in the table.
constexpr uint32_t kForeignAction = GameTest::kTestCode;

// trace_import takes the name as a template argument of type const char*. A string literal cannot
// be one, so each traced import needs a named array with static storage.
constexpr char k_SetCursor[] = "SetCursor";
constexpr char k_AEProcessAppleEvent[] = "AEProcessAppleEvent";
constexpr char k_FlushEvents[] = "FlushEvents";
constexpr char k_GetOSEvent[] = "GetOSEvent";
constexpr char k_GetPicture[] = "GetPicture";

int16_t g_find_window_part = 0;
void fake_find_window(GuestContext& c) {
  note("FindWindow", c);
  // The answer is a signed 16-bit result, so it is widened with its sign to fill r3. Only r3 is
  // set; nothing is stored through the caller's window pointer.
  c.r[3] = uint32_t(int32_t(g_find_window_part));
}
// WaitNextEvent as the Toolbox answers it, without waiting: the loop's sleep is noted only.
void quick_wait_next_event(GuestContext& c) {
  // Noted before r3 is overwritten with the answer, so the trace keeps the caller's arguments:
  // event mask in r3, record address in r4, sleep in r5, mouse region in r6.
  note("WaitNextEvent", c);
  EventRecord e;
  bool real = em_get_next_event(uint16_t(c.r[3]), e);
  // Written even when no event was found, so the caller does not read the record of the turn
  // before as if it were new.
  write_event_record(c.r[4], e);
  c.r[3] = real ? 1 : 0;
}
void foreign_action(GuestContext& c) {
  vh_enter(c, kForeignAction);
  note("foreign_action", c);
}

// One byte per pixel and 640 bytes per row, with v before h as in QuickDraw. There is no range
// check, so callers must pass coordinates on the screen.
uint8_t screen_pixel(int v, int h) { return guest_read8(qd_screen_base() + uint32_t(v) * 640 + uint32_t(h)); }
uint8_t pixel_of_black() { return uint8_t(qd_rgb_to_pixel(qd_bits_view(qd_default_port()), QdRgb{0, 0, 0})); }

// Builds a record on the host side for post_event, with time and point left at their defaults.
// event_at instead writes a record into guest memory, for routines that take its address.
EventRecord host_event(uint16_t what, uint32_t message, uint16_t modifiers) {
  EventRecord e;
  e.what = what;
  e.message = message;
  e.modifiers = modifiers;
  return e;
}

struct EventsTest : ShellTest {
  uint32_t facts = 0, character_map = 0;
  void SetUp() override {
    ShellTest::SetUp();
    // Ten bytes of flags. Byte 1 decides whether high-level events reach the Apple Event Manager.
    facts = new_global(10);
    set_toc_word(16208, facts);
    // The character map: identity, but 'a' becomes a character above 127.
    character_map = set_toc_slot(20016, 256);
    for (uint32_t i = 0; i < 256; ++i) guest_write8(character_map + i, uint8_t(i));
    // A value above 127 shows how the character is widened: read as a signed byte, 0xE1 becomes
    // 0xFFFFFFE1, while 'b' stays 0x62.
    guest_write8(character_map + 'a', 0xE1);
    // The event table: mouse-down 1, keys 3 and 5, update 6, OS 15, high level 23, a foreign
    // action for 12, nothing for the rest.
    std::vector<uint32_t> table(24, kNoAction);
    table[1] = kMouseDownAction;
    table[3] = table[5] = kKeyAction;
    table[6] = kUpdateAction;
    table[12] = kForeignAction;
    table[15] = kOsAction;
    table[23] = kHighLevelAction;
    // The table lies in the TOC area itself, not behind a pointer: 24 words of four bytes, indexed
    // by event code, so the entry for update event 6 is 24 bytes from the start.
    for (uint32_t i = 0; i < 24; ++i) guest_write32(toc_address(25672) + 4 * i, table[i]);
    add_routine(kForeignAction, foreign_action, "foreign_action");
    // InitGraf takes the address of thePort, the last four bytes of the 206-byte block, and fills
    // in the other globals below it. The arrow cursor that tests expect at offset 94 comes from
    // this call.
    run_handler("InitGraf", {qd_globals + 202});
  }
  // A visible window on the screen with its own port.
  uint32_t new_window(QdRect bounds, uint32_t ref_con = 0) {
    uint32_t rect = new_global(8, 2), title = new_global(2, 2);
    qd_write_rect(rect, bounds);
    // Arguments in order: no storage supplied, bounds, title, visible, plain document window, in
    // front of all others, no close box, reference constant.
    return run_handler("NewWindow", {0, rect, title, 1, 0, 0xFFFFFFFF, 0, ref_con});
  }
  uint32_t set_screen_window(uint32_t window) {
    // Two steps of indirection: the TOC slot holds the address of a four-byte cell, and that cell
    // holds the window.
    guest_write32(set_toc_slot(31008, 4), window);
    return window;
  }
};

// Only the routines at the far end are stood in. process_event and the game's actions from the
// table run for real, so each case checks both the choice of action and the arguments it passes
// on.
TEST_F(EventsTest, ProcessEventRunsTheTablesActions) {
  replace_handler("FindWindow", fake_find_window);
  trace_import<k_SetCursor>();
  trace_routine(game::process_screen_click, "process_screen_click");
  trace_routine(game::process_key, "process_key");
  trace_routine(game::update_any_window, "update_any_window");
  trace_routine(game::handle_high_level_event, "handle_high_level_event");
  struct Case {
    uint16_t what;
    uint32_t message;
    int16_t part;
    std::vector<std::string> calls;
  };
  // In key messages the low byte is the character and the next one the key code: 0x0C61 is 'a'
  // from key 0x0C. In OS events the top byte gives the kind, and for kind 1 the lowest bit tells
  // resume from suspend.
  const Case cases[] = {
      {1, 0, 3, {"FindWindow", "process_screen_click"}},
      {1, 0, 2, {"FindWindow"}},  // a click outside any content does nothing
      {3, 0x0C61, 0, {"process_key"}},
      {5, 0x0C62, 0, {"process_key"}},
      {6, 0x01234560, 0, {"update_any_window"}},
      {23, fourcc("aevt"), 0, {"handle_high_level_event"}},
      {15, 0x01000001, 0, {"SetCursor"}},  // resume
      {15, 0x01000000, 0, {}},             // suspend
      {15, 0xFA000001, 0, {}},             // mouse-moved
      {2, 0, 0, {}},
      {12, 0, 0, {"foreign_action"}},
      {24, 0, 0, {}},  // codes above 23 never reach the table
      {0xFFFF, 0, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "event " << k.what << " message " << std::hex << k.message);
    g_find_window_part = k.part;
    trace.clear();
    uint32_t event = event_at(k.what, k.message, 0, 5, 7);
    call(game::process_event, {event});
    ASSERT_EQ(trace_names(), k.calls);
    // With no calls there is no trace[0] to look at.
    if (k.calls.empty()) continue;
    const Call& first = trace[0];
    if (first.name == "FindWindow") {
      // Call::r starts at register r3, so r[0] is the first argument. The event lies at v 5, h 7,
      // which packs into 0x00050007.
      EXPECT_EQ(first.r[0], 0x00050007u) << "the point by value, v then h";
      if (k.part == 3) {
        EXPECT_EQ(trace[1].r[0], event);
      }
    } else if (first.name == "process_key") {
      EXPECT_EQ(first.r[0], event);
      // The character is taken from the message's low byte and passed through the map: 0x61 gives
      // 0xE1, widened with its sign, and 0x62 maps to itself.
      EXPECT_EQ(first.r[1], k.message == 0x0C61 ? 0xFFFFFFE1u : 0x62u) << "the mapped character, signed";
    } else if (first.name == "update_any_window") {
      EXPECT_EQ(first.r[0], k.message);
      EXPECT_EQ(first.r[1], event);
    } else if (first.name == "SetCursor") {
      EXPECT_EQ(first.r[0], qd_globals + 94) << "the arrow";
    } else if (first.name == "handle_high_level_event") {
      EXPECT_EQ(first.r[0], event);
    }
  }
}

TEST_F(EventsTest, KeysRouteByTheirModifiers) {
  Recorded& game_key = record(game::handle_game_key);
  Recorded& state_key = record(game::process_game_key);
  struct Case {
    uint16_t modifiers;
    bool straight_to_game_keys;
  };
  // Shift and command must both be down to go straight to handle_game_key. Further modifiers do
  // not change that, and either one alone takes the path through process_game_key.
  const Case cases[] = {
      {kShiftKey | kCmdKey, true}, {kShiftKey | kCmdKey | kOptionKey | kBtnState, true}, {kCmdKey, false},
      {kShiftKey, false},          {kOptionKey | kControlKey, false},                     {0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.modifiers);
    game_key.calls.clear();
    state_key.calls.clear();
    uint32_t event = event_at(3, 0x0C61, k.modifiers);
    call(game::process_key, {event, 0xFFFFFFE1});
    Recorded& reached = k.straight_to_game_keys ? game_key : state_key;
    ASSERT_EQ(reached.calls.size(), 1u);
    EXPECT_EQ((k.straight_to_game_keys ? state_key : game_key).calls.size(), 0u);
    // Recorded calls are indexed by the real register number, so r[3] is the first argument here,
    // unlike the trace, where it is r[0].
    EXPECT_EQ(reached.calls[0].r[3], event);
    EXPECT_EQ(reached.calls[0].r[4], 0xFFFFFFE1u);
  }
}

TEST_F(EventsTest, ScreenClickInTheScreenWindowsCoordinates) {
  uint32_t window = set_screen_window(new_window({60, 100, 300, 400}));
  Recorded& click = record(game::portable_process_screen_click);
  // A second window is made the current port, so the conversion must switch to the screen window
  // first. In this port the same click would come out as h 120, v 60.
  uint32_t other = new_window({10, 10, 40, 40});
  run_handler("SetPort", {other});
  for (uint16_t modifiers : {uint16_t(kCmdKey | kOptionKey), uint16_t(kCmdKey)}) {
    click.calls.clear();
    // A new event for each pass, because the routine overwrites the point in place. Global v 70, h
    // 130 less the window's top 60 and left 100 gives v 10, h 30.
    uint32_t event = event_at(1, 0, modifiers, 70, 130);
    call(game::process_screen_click, {event});
    ASSERT_EQ(click.calls.size(), 1u);
    EXPECT_EQ(click.calls[0].r[3], 30u) << "h in the window";
    EXPECT_EQ(click.calls[0].r[4], 10u) << "v in the window";
    EXPECT_EQ(click.calls[0].r[5], modifiers == (kCmdKey | kOptionKey) ? 1u : 0u) << "the cheat flag";
    EXPECT_EQ(qd_current_port(), other) << "the port is restored";
    EXPECT_EQ(int16_t(guest_read16(event + 10)), 10) << "the event's point is made local";
  }
  EXPECT_NE(window, other);
}

TEST_F(EventsTest, HighLevelEventsGoToTheAppleEventManagerOnlyWithAppleEvents) {
  trace_import<k_AEProcessAppleEvent>();
  uint32_t event = event_at(23, fourcc("aevt"), 0);
  call(game::handle_high_level_event, {event});
  EXPECT_TRUE(trace.empty());
  // The same event is sent again with only this flag changed, so the flag alone accounts for the
  // call.
  guest_write8(facts + 1, 1);
  call(game::handle_high_level_event, {event});
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].r[0], event);
}

TEST_F(EventsTest, IdleProcRunsMusicThenSounds) {
  trace_routine(game::music_idle_proc, "music_idle_proc");
  trace_routine(game::sound_manager_idle_proc, "sound_manager_idle_proc");
  call(game::global_idle_proc);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"music_idle_proc", "sound_manager_idle_proc"}));
}

// A 20 by 10 picture, black all over, whose frame does not start at (0, 0).
std::vector<uint8_t> black_picture() {
  // In top, left, bottom, right order this is 10 high and 20 wide. The odd origin shows whether
  // drawing allows for the frame's own offset.
  const QdRect frame{-5, 7, 5, 27};
  PictWriter w = PictWriter::version2(frame);
  PictImage im;
  im.row_bytes = 20;
  im.bounds = im.src = im.dst = frame;
  im.colours = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}};
  // Each pixel is an index into the two colours above, and index 1 is black.
  im.rows.assign(10, std::vector<uint8_t>(20, 1));
  write_bits(w, im);
  w.end();
  return w.b;
}

TEST_F(EventsTest, DialogHeaderPictureByReferenceConstant) {
  add_resources({resource(fourcc("PICT"), 8000, black_picture())});
  trace_import<k_GetPicture>();
  const QdRect bounds{100, 200, 300, 500};
  const QdRect rect{20, 30, 120, 230};  // local to the window
  uint32_t guest_rect = new_global(8, 2);
  qd_write_rect(guest_rect, rect);
  // 7999 and 8006 lie just outside the range. 8005 is inside but has no picture resource, so it is
  // asked for and nothing is drawn. 8000 comes last, so its black pixels are not on the screen
  // while the others are counted.
  for (uint32_t ref : {7999u, 8006u, 8005u, 8000u}) {
    SCOPED_TRACE(ref);
    uint32_t dialog = new_window(bounds, ref);
    run_handler("SetPort", {dialog});
    trace.clear();
    call(game::drovane_dialog_header_proc, {dialog, guest_rect});
    EXPECT_EQ(trace.size(), ref >= 8000 && ref <= 8005 ? 1u : 0u) << "the picture is asked for only in range";
    // The picture's frame lands at (left + 13, top + 10) of the rectangle, in the window.
    const int top = bounds.top + rect.top + 10, left = bounds.left + rect.left + 13;
    int painted = 0, painted_outside = 0;
    for (int v = bounds.top; v < bounds.bottom; ++v)
      for (int h = bounds.left; h < bounds.right; ++h) {
        bool in = v >= top && v < top + 10 && h >= left && h < left + 20;
        bool black = screen_pixel(v, h) == pixel_of_black();
        (in ? painted : painted_outside) += black;
      }
    // The whole picture is 20 by 10 black pixels, so a full drawing counts 200.
    EXPECT_EQ(painted, ref == 8000 ? 200 : 0);
    EXPECT_EQ(painted_outside, 0);
  }
}

// ---- the loop ----
struct LoopTest : EventsTest {
  // A test sets last_turn before it runs the loop. The count is already 1 at the first idle, so a
  // last_turn left at 0 is not met there.
  int turns = 0, last_turn = 0;
  void SetUp() override {
    EventsTest::SetUp();
    replace_handler("WaitNextEvent", quick_wait_next_event);
    trace_import<k_GetOSEvent>();
    trace_import<k_FlushEvents>();
    trace_import<k_SetCursor>();
    trace_routine(game::music_idle_proc, "music_idle_proc");
    trace_routine(game::sound_manager_idle_proc, "sound_manager_idle_proc");
    trace_routine(game::handle_game_key, "handle_game_key");
    trace_routine(game::process_game_key, "process_game_key");
    // Stood in, so nothing is really freed and a test can run the loop a second time on the same
    // data.
    trace_routine(game::FreeAllDataStructures, "FreeAllDataStructures");
    // Each idle is one turn; the last one quits.
    stand_in(game::idle_game_state, [this](GuestContext& c) {
      note("idle_game_state", c);
      // Setting state 9 from inside the idle call is what ends the loop. The test is for equality,
      // so turns must start below last_turn.
      if (++turns == last_turn) set_state(9);
    });
    // Must follow the base SetUp, which sets the step to 0. A tick is a sixtieth of a second,
    // about 16.7 ms, so each reading moves on by more than one tick.
    shell_test::clock_step = 20;  // time passes as the loop runs
  }
  // The names of the calls that matter to the loop, without the polling's idle procs.
  std::vector<std::string> loop_calls() const {
    std::vector<std::string> names;
    for (const Call& c : trace)
      if (c.name != "music_idle_proc" && c.name != "sound_manager_idle_proc") names.push_back(c.name);
    return names;
  }
};

TEST_F(LoopTest, PostedEventsAreDispatchedUntilTheStateIsNine) {
  set_state(8);  // the main menu, its fade still running: the loop polls with GetOSEvent
  // Answers 0, fade not finished, until the test changes the result further down.
  Recorded& fade_finished = record(game::interface_fade_finished, 0);
  post_event(host_event(kKeyDown, 0x0061, kShiftKey | kCmdKey));
  post_event(host_event(kKeyDown, 0x0062, kCmdKey));
  post_event(host_event(kKeyDown, 0x0063, kShiftKey));
  post_event(host_event(15, 0x01000001, 0));  // resume
  post_event(host_event(15, 0x01000000, 0));  // suspend
  post_event(host_event(kKeyDown, 0x0064, 0));  // left in the queue when the loop ends
  // Each turn fetches one event, so five turns take the first five of the six posted.
  last_turn = 5;
  call(game::main_event_loop);
  EXPECT_EQ(loop_calls(), (std::vector<std::string>{
                              "WaitNextEvent",  // the high-level events first
                              "GetOSEvent", "handle_game_key", "idle_game_state",
                              "GetOSEvent", "process_game_key", "idle_game_state",
                              "GetOSEvent", "process_game_key", "idle_game_state",
                              "GetOSEvent", "SetCursor", "idle_game_state",
                              "GetOSEvent", "idle_game_state",
                              "FreeAllDataStructures", "FlushEvents"}));
  // The first wait asks for high-level events alone: 0x0400 is bit 10 of the event mask.
  EXPECT_EQ(trace[0].r[0], 0x0400u);
  EXPECT_EQ(trace[0].r[2], 0u) << "no sleep for high-level events";
  EXPECT_EQ(first_call("handle_game_key").r[1], 0xFFFFFFE1u);
  EXPECT_EQ(first_call("SetCursor").r[0], qd_globals + 94);
  EXPECT_EQ(trace.back().r[0], 0xFFFFu);
  EXPECT_EQ(queued_event_count(), 0u) << "the loop's end flushes every event";
  // The fade is asked about once per turn, and there were five turns.
  EXPECT_EQ(fade_finished.calls.size(), 5u);

  // Once the fade has finished, the loop sleeps in WaitNextEvent.
  trace.clear();
  // Without this the count would go on from 5 and never meet a last_turn of 2.
  turns = 0;
  last_turn = 2;
  // The first run left the state at 9, which would end the loop at once.
  set_state(8);
  fade_finished.result = 1;
  post_event(host_event(kKeyDown, 0x0062, 0));
  call(game::main_event_loop);
  // The first wait is again for high-level events. The first turn then fetches the key and the
  // second finds the queue empty, so it goes straight to idling.
  EXPECT_EQ(loop_calls(), (std::vector<std::string>{"WaitNextEvent", "WaitNextEvent", "process_game_key",
                                                    "idle_game_state", "WaitNextEvent", "idle_game_state",
                                                    "FreeAllDataStructures", "FlushEvents"}));
  std::vector<Call> waits;
  for (const Call& c : trace)
    if (c.name == "WaitNextEvent") waits.push_back(c);
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[1].r[0], 0xFFFFu);
  EXPECT_EQ(waits[1].r[2], 2u) << "a sleep of 2 ticks";
  EXPECT_EQ(waits[1].r[3], 0u) << "no mouse region";
}

TEST_F(LoopTest, DuringPlayKeyEventsAreDiscardedAfterEachFetch) {
  set_state(7);
  guest_write32(toc_address(29428), 0);  // the last fetch long ago
  set_screen_window(new_window({0, 0, 480, 640}));
  post_event(host_event(kKeyDown, 0x0062, 0));
  post_event(host_event(kKeyDown, 0x0063, 0));
  post_event(host_event(kMouseDown, 0, 0));
  size_t queued_at_idle = 99;
  stand_in(game::idle_game_state, [&](GuestContext& c) {
    note("idle_game_state", c);
    // Counted during the idle, because the flush at the loop's end empties the queue and would
    // hide what the flush after the fetch left.
    queued_at_idle = queued_event_count();
    set_state(9);
  });
  call(game::main_event_loop);
  EXPECT_EQ(loop_calls(), (std::vector<std::string>{"WaitNextEvent", "WaitNextEvent", "process_game_key",
                                                    "FlushEvents", "idle_game_state", "FreeAllDataStructures",
                                                    "FlushEvents"}));
  // The mask is 8 + 16 + 32, the bits for event codes 3, 4 and 5. This is the flush after the
  // fetch; the one at the loop's end comes second in the trace.
  EXPECT_EQ(first_call("FlushEvents").r[0], 0x0038u) << "key-down, key-up and auto-key";
  EXPECT_EQ(first_call("FlushEvents").r[1], 0u);
  EXPECT_EQ(queued_at_idle, 1u) << "the second key is gone, the click stays";
}

}  // namespace

}  // namespace VH_TEST_UNIT
