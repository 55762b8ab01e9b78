// The game state machine: the idle step under a test clock, its actions through the idle
// table, requests while playing through the transition table, the accessors, pausing, and
// the level change.
#include <cstring>

#include "shell_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using game::game_state_data;

namespace {

// The idle actions and the transition cases, by their code addresses.
constexpr uint32_t kNextScreen = 0x0100D35C, kMenuAnimation = 0x0100D364, kMainMenu = 0x0100D36C,
                   kFinishGame = 0x0100D374, kDebugMessage = 0x0100D398, kRevert = 0x0100D3A8,
                   kEpilogue = 0x0100D40C, kRestartPhase = 0x0100D41C, kIdleNothing = 0x0100D430;
// The request test writes these into the transition table in an order of its own. kToRequestA and
// kToRequestB are two addresses with the same expected effect: the request becomes the state and
// the phase goes to 0.
constexpr uint32_t kToFinishing = 0x0100D6F8, kFinishToMenu = 0x0100D70C, kFinishToQuitScreens = 0x0100D718,
                   kToGameOver = 0x0100D728, kToRequestA = 0x0100D73C, kToRequestB = 0x0100D74C,
                   kIgnore = 0x0100D760;
// Must differ from the addresses above: it stands for a table entry the routines do not know and
// are expected to branch to.
constexpr uint32_t kForeign = GameTest::kTestCode;

void foreign_code(GuestContext& c) {
  vh_enter(c, kForeign);
  note("foreign", c);
}

// In the trace, arguments count from 0: r[0] is what the routine got in register r3, r[1] what it
// got in r4. A Recorded from record() counts by register instead, so its first argument is
// calls[0].r[3], and its calls do not appear in the trace.
struct GameStateTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    add_routine(kForeign, foreign_code, "foreign");
    // The tests compare whole lists of calls, so a callee added here shows up in each list whose
    // path reaches it, at the place where it is called.
    const std::pair<HostRoutine, const char*> callees[] = {
        {game::next_game_screen, "next_game_screen"},
        {game::DoMenuScreenAnimation, "DoMenuScreenAnimation"},
        {game::display_main_menu, "display_main_menu"},
        {game::finish_game, "finish_game"},
        {game::dprintf, "dprintf"},
        {game::update_interface, "update_interface"},
        {game::display_loading_map_error, "display_loading_map_error"},
        {game::display_epilogue, "display_epilogue"},
        {game::display_quit_screens, "display_quit_screens"},
        {game::update_interface_fades, "update_interface_fades"},
        {game::render_screen, "render_screen"},
        {game::toggle_menus, "toggle_menus"},
        {game::display_introduction, "display_introduction"},
    };
    for (auto [routine, name] : callees) trace_routine(routine, name);
  }
  Ref<game_state_data> gs() const { return state_record(); }
  void set_phase(int32_t p) { gs().set(game_state_data::phase, p); }
  uint32_t last_ticks() const { return gs().get(game_state_data::last_ticks); }
  void set_last_ticks(uint32_t t) { gs().set(game_state_data::last_ticks, t); }
  void set_controller(int16_t c) { gs().set(game_state_data::controller, c); }
  // Runs the idle through its entry (the frame hook declines) and answers the calls made.
  std::vector<std::string> idle() {
    // Cleared first, so that trace[i] after idle() is the i-th call of this one step and calls
    // made while setting up are dropped.
    trace.clear();
    call(game::idle_game_state);
    return trace_names();
  }
};

TEST_F(GameStateTest, PhaseCountsGameTicksWithSixteenBitsAndASign) {
  // A larger number given to toc_address means a lower address, while a table grows upwards from
  // its start, 4 bytes an entry. All sixteen states get the same action here, so whether it runs
  // depends on the phase alone.
  for (uint32_t i = 0; i < 16; ++i) guest_write32(toc_address(26196) + 4 * i, kNextScreen);
  set_state(3);
  // Two clock ticks make one game tick. With since 8, four game ticks pass: phase 10 becomes 6 and
  // nothing runs, while 4 becomes 0 and 3 becomes -1, and both run the action.
  struct Case {
    int32_t phase;
    uint32_t since;  // 1/60 s ticks since last_ticks
    int32_t phase_after;
    bool acts, stamps;
  };
  // The count of game ticks is cut to 16 bits and read as signed: 32768 becomes -32768 and 100
  // grows to 32868, and 65535 becomes -1 and gives 101. For 2000000 the count is 1000000, whose
  // low 16 bits are 16960, so phase 0x7FFFFFFF would shrink if it were counted like the others.
  const Case cases[] = {
      {10, 8, 6, false, true},
      {4, 8, 0, true, true},
      {3, 8, -1, true, true},
      {0x7FFFFFFF, 2000000, 0x7FFFFFFF, false, true},  // never counted down, however long
      {10, 1, 10, false, false},                        // half a game tick: nothing, not even the stamp
      {0, 1, 0, true, true},                            // phase 0 runs at the next idle
      {100, 2 * 32768, 100 + 32768, false, true},       // a negative count lengthens the phase
      {100, 2 * 65535, 101, false, true},
      {100, 2 * 65536, 100, false, false},  // 65,536 game ticks count as none
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << k.phase << " since " << k.since);
    set_ticks(50000);
    // For the large values of since this goes below 0 and wraps in 32 bits; the unsigned
    // difference from 50000 is still since.
    set_last_ticks(50000 - k.since);
    set_phase(k.phase);
    std::vector<std::string> calls = idle();
    EXPECT_EQ(phase(), k.phase_after);
    // Each step in state 3 ends with the fades, so one call means no action, and two calls mean
    // the action and then the fades.
    EXPECT_EQ(calls.size() == 2 && calls[0] == "next_game_screen", k.acts) << testing::PrintToString(calls);
    EXPECT_EQ(calls.back(), "update_interface_fades");
    // With phase 10 and since 1 the stamp stays where it was, so the half game tick is not lost
    // but counts in the next difference.
    EXPECT_EQ(last_ticks(), k.stamps ? 50000u : 50000u - k.since);
  }
}

TEST_F(GameStateTest, PlayingAdvancesTheWorldAndDrawsUnlessPaused) {
  set_state(7);
  // With the clock and the stamp both at 1000 no game tick passes and phase 5 stays above 0. The
  // action from the table is therefore not due, and the calls seen are those of play itself.
  set_ticks(1000);
  set_last_ticks(1000);
  set_phase(5);
  uint8_t controller_on = 0;
  uint32_t world_ticks = 0;
  stand_in(game::get_keyboard_controller_status, [&](GuestContext& c) { c.r[3] = controller_on; });
  stand_in(game::update_world, [&](GuestContext& c) {
    // Noted before r3 is overwritten with the result; afterwards the argument would be gone.
    note("update_world", c);
    c.r[3] = world_ticks;
  });
  EXPECT_EQ(idle(), std::vector<std::string>{}) << "paused: neither the world nor the frame";
  controller_on = 1;
  world_ticks = 0;
  EXPECT_EQ(idle(), std::vector<std::string>{"update_world"}) << "no tick run: nothing drawn";
  world_ticks = 0xFFFF0002;  // 16 bits of ticks
  EXPECT_EQ(idle(), (std::vector<std::string>{"update_world", "render_screen"}));
  // render_screen is the second call and gets the low half of the tick count: 0xFFFF0002 arrives
  // as 2.
  EXPECT_EQ(trace[1].r[0], 2u);
}

// The permuted table proves that the action is read from guest memory: state 3 shows the main menu
// here only because entry 3 says so.
TEST_F(GameStateTest, IdleActionsFromAPermutedTable) {
  // Each state gets its own action; two states share one; 15 holds a foreign address.
  const uint32_t table[16] = {kEpilogue, kRevert,     kIdleNothing, kMainMenu,   kRestartPhase, kNextScreen,
                              kDebugMessage, kFinishGame, kMenuAnimation, kRevert, kFinishGame, kNextScreen,
                              kMainMenu, kIdleNothing, kNextScreen, kForeign};
  for (uint32_t i = 0; i < 16; ++i) guest_write32(toc_address(26196) + 4 * i, table[i]);
  // revert_game is recorded outside the trace, which is why the expected calls of state 1 do not
  // name it. Its result is replaced for each case.
  Recorded& revert = record(game::revert_game, 1);
  struct Case {
    int16_t state, controller;
    uint32_t revert_ok;
    std::vector<std::string> calls;
  };
  // With controller 0 in state 1 the answer of revert_game decides between playing on and a
  // loading error that ends the game; controller 2 finishes the game even though the revert would
  // have succeeded.
  const Case cases[] = {
      {0, 0, 0, {"finish_game", "display_epilogue", "update_interface_fades"}},
      {1, 0, 1, {"update_interface"}},  // reverted: playing again (paused here)
      {1, 0, 0, {"display_loading_map_error", "finish_game", "update_interface_fades"}},
      {1, 2, 1, {"finish_game", "update_interface_fades"}},
      {2, 0, 0, {"update_interface_fades"}},
      {3, 0, 0, {"display_main_menu", "update_interface_fades"}},
      {4, 0, 0, {"update_interface_fades"}},
      {5, 0, 0, {"next_game_screen", "update_interface_fades"}},
      {6, 0, 0, {"dprintf", "update_interface_fades"}},
      {7, 3, 0, {"finish_game"}},
      {7, 4, 0, {}},   // a controller outside 0..3 finishes nothing
      {7, -1, 0, {}},
      {8, 0, 0, {"DoMenuScreenAnimation", "update_interface_fades"}},
      {15, 0, 0, {"foreign"}},  // an address of no known action: an indirect branch, then return
      {16, 0, 0, {"update_interface_fades"}},  // outside the table: no action
      {-1, 0, 0, {"update_interface_fades"}},
  };
  // Status 0 means paused. It keeps the world and the frame out of the lists in state 7, also when
  // a revert has just set that state.
  stand_in(game::get_keyboard_controller_status, [](GuestContext& c) { c.r[3] = 0; });
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " controller " << k.controller);
    set_state(k.state);
    set_controller(k.controller);
    revert.result = k.revert_ok;
    // 1000 clock ticks are 500 game ticks, so phase 1 falls far below 0 and the action is due in
    // each case. Where 450 is expected afterwards, the action has set the phase anew.
    set_ticks(7000);
    set_last_ticks(6000);
    set_phase(1);
    EXPECT_EQ(idle(), k.calls);
    if (k.state == 0) {
      // finish_game gets 0 when the epilogue follows, and 1 in the cases of states 1 and 7 below.
      EXPECT_EQ(first_call("finish_game").r[0], 0u);
    } else if (k.state == 1 && k.controller == 0 && k.revert_ok) {
      EXPECT_EQ(state(), 7);
      EXPECT_EQ(phase(), 450);
      EXPECT_EQ(first_call("update_interface").r[0], 0xFFFFFFFFu);
    } else if (k.state == 1 || k.state == 7) {
      if (!k.calls.empty()) {
        EXPECT_EQ(first_call("finish_game").r[0], 1u);
      }
    } else if (k.state == 4) {
      EXPECT_EQ(phase(), 450);
    } else if (k.state == 6) {
      EXPECT_EQ(first_call("dprintf").r[0], toc_address(26216));
    }
    EXPECT_EQ(last_ticks(), k.state == 15 ? 6000u : 7000u) << "after a foreign branch the idle returns at once";
  }
}

TEST_F(GameStateTest, TheFrameHookDecidesWhetherTheBodyRuns) {
  // The hook is a lambda without captures, which can reach statics but not locals, so its answer
  // and its count are statics.
  static uint32_t hook_answer = 0;
  static int hook_calls = 0;
  game::set_routine_hook(game::Hooked::idle_game_state, [](GuestContext&) -> uint32_t {
    ++hook_calls;
    return hook_answer;
  });
  set_state(8);
  set_phase(100);
  // No time has passed and phase 100 is not due, so the update of the fades is the one call that
  // shows whether the body ran.
  set_last_ticks(ticks());
  hook_answer = 1;
  EXPECT_EQ(idle(), std::vector<std::string>{});
  hook_answer = 0;
  EXPECT_EQ(idle(), std::vector<std::string>{"update_interface_fades"});
  EXPECT_EQ(hook_calls, 2);
  // Taken out again, so that later idle steps do not ask this hook.
  game::set_routine_hook(game::Hooked::idle_game_state, nullptr);
}

TEST_F(GameStateTest, RequestsFromStatesSevenAndEight) {
  // The transition table for requests 4..13, in an order of its own.
  const uint32_t table[10] = {kToRequestA, kFinishToQuitScreens, kIgnore, kToFinishing, kToRequestB,
                              kFinishToMenu, kToGameOver, kForeign, kIgnore, kToRequestA};
  // Entry i belongs to request i + 4: request 7 finds kToFinishing at index 3, and request 11 the
  // foreign address at index 7.
  for (uint32_t i = 0; i < 10; ++i) guest_write32(toc_address(26132) + 4 * i, table[i]);
  // Requests 0 to 3, 14 and 15 lie outside the ten entries and must change nothing during play.
  for (int16_t request = 0; request <= 15; ++request) {
    SCOPED_TRACE(request);
    set_state(8);
    set_phase(77);
    trace.clear();
    call(game::set_game_state, {uint32_t(int32_t(request))});
    EXPECT_EQ(state(), request) << "outside play the request is the state";
    EXPECT_EQ(phase(), 77);
    EXPECT_TRUE(trace.empty());

    // The phase is still 77 from the first half, so 77 after this request means that the request
    // did not reset it.
    set_state(7);
    trace.clear();
    call(game::set_game_state, {uint32_t(int32_t(request))});
    int16_t state_after = 7;
    int32_t phase_after = 77;
    std::vector<std::string> calls;
    // 0 stands for a request without an entry. No case label is 0, so it ends in the default.
    switch (request >= 4 && request <= 13 ? table[request - 4] : 0) {
      case kToRequestA: case kToRequestB: state_after = request; phase_after = 0; break;
      // The new state here is fixed and not the request: with this table request 7 leads to state
      // 14, and request 10 below to state 11.
      case kToFinishing: state_after = 14; phase_after = 0; break;
      case kToGameOver: state_after = 11; phase_after = 0; break;
      case kFinishToQuitScreens: calls = {"finish_game", "display_quit_screens"}; break;
      case kFinishToMenu: calls = {"finish_game"}; break;
      case kForeign: calls = {"foreign"}; break;
      default: break;
    }
    EXPECT_EQ(state(), state_after);
    EXPECT_EQ(phase(), phase_after);
    EXPECT_EQ(trace_names(), calls);
    if (!calls.empty() && calls[0] == "finish_game") {
      EXPECT_EQ(trace[0].r[0], calls.size() == 1 ? 1u : 0u) << "to the menu, or not before the quit screens";
    }
  }
}

TEST_F(GameStateTest, InitialStateAndTheSmallAccessors) {
  // The pattern shows which bytes are written: zeros are expected at 8 to 9 and 12 to 19 and a 1
  // at 20, and the other bytes must still hold 0xA5.
  std::memset(guest_ptr(toc_address(16308)), 0xA5, 24);
  call(game::initialize_game_state);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"toggle_menus", "display_introduction"}));
  EXPECT_EQ(trace[0].r[0], 0u) << "the interface menus";
  const uint8_t expect[24] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0, 0, 0xA5, 0xA5,
                              0, 0, 0, 0, 0, 0, 0, 0, 1, 0xA5, 0xA5, 0xA5};
  EXPECT_EQ(std::memcmp(guest_ptr(toc_address(16308)), expect, 24), 0) << "phase and last_ticks are left";
  EXPECT_EQ(toc_address(16308) + 8, 0x01104054u) << "the state word the enhancements read";

  set_state(-2);
  EXPECT_EQ(call(game::get_game_state), 0xFFFFFFFEu);
  set_controller(2);
  EXPECT_EQ(call(game::get_game_controller), 2u);
  EXPECT_EQ(call(game::player_controlling_game), 1u);
  set_phase(300);
  // A phase of 0 is due at the next idle step, so the action no longer waits for the rest of the
  // 300.
  call(game::force_game_state_change);
  EXPECT_EQ(phase(), 0);
  call(game::set_change_level_destination, {0xFFFF0005, 0x12340003});
  EXPECT_EQ(gs().get(game_state_data::current_screen), 5);
  EXPECT_EQ(gs().get(game_state_data::destination_argument), 3);

  EXPECT_EQ(call(game::suppress_background_events), 1u);
  // The toggle answers the new value, not the old one: 1 turns into 0 here and back into 1 two
  // lines on.
  EXPECT_EQ(call(game::toggle_suppression_of_background_tasks), 0u);
  EXPECT_EQ(call(game::suppress_background_events), 0u);
  EXPECT_EQ(call(game::toggle_suppression_of_background_tasks), 1u);
  gs().set(game_state_data::background_suppressed, 7);
  EXPECT_EQ(call(game::toggle_suppression_of_background_tasks), 0u) << "any set value counts as set";

  // The picture of the current screen: the state's first picture plus the screen index.
  Recorded& draw = record(game::draw_full_screen_pict_resource_from_images);
  // An entry has 8 bytes and starts with its first picture. State 5 finds 1200 there, and screen 2
  // makes it 1202.
  guest_write16(toc_address(26308) + 8 * 5, 1200);
  set_state(5);
  gs().set(game_state_data::current_screen, 2);
  call(game::update_interface_display);
  ASSERT_EQ(draw.calls.size(), 1u);
  EXPECT_EQ(draw.calls[0].r[3], 1202u);
}

TEST_F(GameStateTest, PauseResumeAndNetworkExit) {
  trace_routine(game::stop_fade, "stop_fade");
  trace_routine(game::darken_world_window, "darken_world_window");
  trace_routine(game::pause_music, "pause_music");
  trace_routine(game::set_keyboard_controller_status, "set_keyboard_controller_status");
  trace_routine(game::validate_world_window, "validate_world_window");
  trace_routine(game::NetExit, "NetExit");
  call(game::pause_game);
  call(game::resume_game);
  call(game::exit_networking);
  // The first four calls belong to pausing, the next three to resuming and the last to leaving the
  // network.
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"stop_fade", "darken_world_window", "pause_music",
                                                     "set_keyboard_controller_status", "validate_world_window",
                                                     "pause_music", "set_keyboard_controller_status", "NetExit"}));
  // Pausing passes 1 to pause_music and 0 to the controller status; resuming passes 0 and 1.
  EXPECT_EQ(trace[2].r[0], 1u);
  EXPECT_EQ(trace[3].r[0], 0u);
  EXPECT_EQ(trace[5].r[0], 0u);
  EXPECT_EQ(trace[6].r[0], 1u);
}

TEST_F(GameStateTest, LevelChange) {
  trace_routine(game::set_keyboard_controller_status, "set_keyboard_controller_status");
  trace_routine(game::try_and_display_chapter_screen, "try_and_display_chapter_screen");
  trace_routine(game::start_game, "start_game");
  uint32_t unsync_ok = 1, goto_ok = 1;
  int16_t entry_level = 0, entry_tag = 0;
  uint32_t entry_address = 0;
  // The entry point has to be read during the call, as it lives in the caller's stack frame. r3
  // holds its address, so the result is written last.
  stand_in(game::goto_level, [&](GuestContext& c) {
    note("goto_level", c);
    entry_address = c.r[3];
    entry_level = int16_t(guest_read16(c.r[3]));
    entry_tag = int16_t(guest_read16(c.r[3] + 2));
    c.r[3] = goto_ok;
  });
  struct Case {
    uint8_t networked;
    uint32_t unsync_ok, goto_ok;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> changed = {"set_keyboard_controller_status", "try_and_display_chapter_screen",
                                            "goto_level", "set_keyboard_controller_status", "start_game"};
  // A networked game goes through NetUnSync first and shows no chapter screen. If NetUnSync fails,
  // neither the controller status nor the level is touched; if goto_level fails, the status is set
  // a second time before the error is shown.
  const Case cases[] = {
      {0, 1, 1, changed},
      {0, 1, 0, {"set_keyboard_controller_status", "try_and_display_chapter_screen", "goto_level",
                 "set_keyboard_controller_status", "display_loading_map_error", "finish_game"}},
      {1, 1, 1, {"NetUnSync", "set_keyboard_controller_status", "goto_level", "set_keyboard_controller_status",
                 "start_game"}},
      {1, 0, 1, {"NetUnSync", "display_loading_map_error", "finish_game"}},
  };
  stand_in(game::NetUnSync, [&](GuestContext& c) {
    note("NetUnSync", c);
    c.r[3] = unsync_ok;
  });
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "networked " << int(k.networked) << " unsync " << k.unsync_ok << " goto "
                                    << k.goto_ok);
    guest_write8(toc_address(16192), k.networked);
    unsync_ok = k.unsync_ok;
    goto_ok = k.goto_ok;
    // The code lies at the lower address and the type two bytes above it, so one 32-bit write
    // clears both.
    guest_write32(toc_address(29474), 0);  // no pending error: code and type
    set_state(13);
    set_controller(1);
    call(game::set_change_level_destination, {4, 0xFFFFFFFE});
    trace.clear();
    EXPECT_EQ(call(game::check_level_change), 1u);
    EXPECT_EQ(trace_names(), k.calls);
    if (count_calls("goto_level")) {
      EXPECT_EQ(entry_level, 4);
      EXPECT_EQ(entry_tag, -2);
      EXPECT_GE(entry_address, kInitialStackPointer - 0x1000) << "the entry point lives in the guest frame";
      EXPECT_LT(entry_address, kInitialStackPointer);
      EXPECT_EQ(first_call("goto_level").r[1], 0u);
      // NetUnSync comes first in a networked game and moves the controller call from index 0 to
      // index 1.
      EXPECT_EQ(trace[0].name == "NetUnSync" ? trace[1].r[0] : trace[0].r[0], 0u) << "the controller off";
    }
    if (count_calls("try_and_display_chapter_screen")) {
      EXPECT_EQ(first_call("try_and_display_chapter_screen").r[0], 1504u);
      EXPECT_EQ(first_call("try_and_display_chapter_screen").r[1], 0u);
    }
    if (count_calls("start_game")) {
      EXPECT_EQ(first_call("start_game").r[0], 1u) << "the controller of the game";
      EXPECT_EQ(first_call("start_game").r[1], 1u) << "changing level";
    }
    if (count_calls("finish_game")) {
      EXPECT_EQ(first_call("finish_game").r[0], 1u);
    }
    // A failed NetUnSync leaves the pending error with type 1 and code 7; a failed goto_level
    // leaves both fields at 0.
    const bool unsynced = k.networked && !k.unsync_ok;
    EXPECT_EQ(int16_t(guest_read16(toc_address(29472))), unsynced ? 1 : 0);
    EXPECT_EQ(int16_t(guest_read16(toc_address(29474))), unsynced ? 7 : 0);
  }
  set_state(7);
  trace.clear();
  EXPECT_EQ(call(game::check_level_change), 0u);
  EXPECT_TRUE(trace.empty());
}

}  // namespace

}  // namespace VH_TEST_UNIT
