// The main menu: entering it, its button animation, clicks tracked on the buttons, the
// commands of the menu screen through the game's command table, and the game menu's
// commands by item and controller.
#include "game/shell/main_menu.h"
#include "shell_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using game::game_state_data;

namespace {

// The targets that the command test puts into the table at 26252. A command is known by its
// address, so the position of an address in the table decides which item runs it.
constexpr uint32_t kNewGame = 0x0100D028, kNetworkGame = 0x0100D060, kLoadGame = 0x0100D0AC,
                   kAboutLevel = 0x0100D0B4, kPreferences = 0x0100D108, kQuitScreens = 0x0100D14C,
                   kNothing = 0x0100D150;
// Serves as a table entry that matches none of the seven commands above. SetUp registers
// foreign_code at this address, so a branch to it ends in the trace.
constexpr uint32_t kForeign = GameTest::kTestCode;

void foreign_code(GuestContext& c) {
  vh_enter(c, kForeign);
  note("foreign", c);
}

// Button b's rectangle: a column of 200 x 30 buttons, 40 pixels apart.
int16_t button_top(int32_t b) { return int16_t(100 + 40 * b); }
// Button b covers 100 + 40b to 130 + 40b down the screen, which leaves a gap of 10 pixels before
// the next. Button 1 spans 140 to 170 and button 2 starts at 180, so a click at 172 hits neither.
constexpr int16_t kButtonLeft = 200, kButtonRight = 400, kButtonHeight = 30;

struct MainMenuTest : ShellTest {
  // Address of the 1538-byte block that the slot at 31160 points to. The opening test expects
  // full_fade to receive this same address as its second argument.
  uint32_t interface_table = 0;

  void SetUp() override {
    ShellTest::SetUp();
    add_routine(kForeign, foreign_code, "foreign");
    interface_table = new_global(1538, 4);
    guest_write32(set_toc_slot(31160, 4), interface_table);
    // Ten zero-based bytes reached through the word at 16208. The command test fetches the address
    // from there again and sets byte 6 for each case.
    set_toc_word(16208, new_global(10, 4));  // system_information
    // Writes four halfwords in the order top, left, bottom, right. The routine adds nothing to the
    // trace, so looking up a rectangle never shows in the expected call lists.
    stand_in(game::GetMenuButtonRect, [](GuestContext& c) {
      int32_t b = int16_t(c.r[3]);
      guest_write16(c.r[4], uint16_t(button_top(b)));
      guest_write16(c.r[4] + 2, uint16_t(kButtonLeft));
      guest_write16(c.r[4] + 4, uint16_t(button_top(b) + kButtonHeight));
      guest_write16(c.r[4] + 6, uint16_t(kButtonRight));
    });
    // A shape drawn: its descriptor and the top of its rectangle.
    stand_in(game::_draw_screen_shape, [](GuestContext& c) {
      // The rectangle's contents are kept rather than its address, since its memory may hold
      // something else by the time a test looks. In the trace r[0] is the descriptor, r[1] to r[4]
      // are top, left, bottom and right, and r[5] is the argument after the rectangle.
      Call call{"_draw_screen_shape", {c.r[3], guest_read16(c.r[4]), guest_read16(c.r[4] + 2),
                                       guest_read16(c.r[4] + 4), guest_read16(c.r[4] + 6), c.r[5]}};
      trace.push_back(call);
    });
    const std::pair<HostRoutine, const char*> callees[] = {
        {game::_set_port_to_screen_window, "_set_port_to_screen_window"},
        {game::_restore_port, "_restore_port"},
        {game::_erase_screen, "_erase_screen"},
        {game::DisposePictureCLUT, "DisposePictureCLUT"},
        {game::mark_collection, "mark_collection"},
        {game::load_collections, "load_collections"},
        {game::full_fade, "full_fade"},
        {game::queue_song, "queue_song"},
        {game::show_cursor, "show_cursor"},
        {game::hide_cursor, "hide_cursor"},
        {game::stop_interface_fade, "stop_interface_fade"},
    };
    // From here on these routines show up in the trace by name, in the order they are called. The
    // tests compare whole lists, so an added, dropped or moved call fails them.
    for (auto [routine, name] : callees) trace_routine(routine, name);
  }
  Ref<game_state_data> gs() const { return state_record(); }
  // The highlighted button's number, read as a signed halfword; the last check of the animation
  // test needs the sign.
  int16_t animated() const { return int16_t(guest_read16(toc_address(29444))); }
  // The descriptors of the shapes drawn since the trace was cleared.
  std::vector<uint32_t> shapes() const {
    std::vector<uint32_t> out;
    for (const Call& c : trace)
      if (c.name == "_draw_screen_shape") out.push_back(c.r[0]);
    return out;
  }
};

// Each button has three shapes in a row: look 0 is plain, 1 pressed and 2 highlighted. The 1 added
// skips 0x0C00, which is the background. Button 2 pressed is 0x0C00 + 6 + 1 + 1 = 0x0C08.
uint32_t button_shape(int b, int look) { return 0x0C00u + 3u * uint32_t(b) + uint32_t(look) + 1u; }

TEST_F(MainMenuTest, TheMenuOpensAndItsAnimationCyclesThroughTheSevenButtons) {
  set_state(3);
  // These four fields start at values other than 0, so that the zeros checked below can only come
  // from opening the menu.
  gs().set(game_state_data::controller, 2);
  gs().set(game_state_data::current_screen, 4);
  gs().set(game_state_data::destination_argument, 9);
  gs().set(game_state_data::cleared, 7);
  set_ticks(5000);
  call(game::display_main_menu);
  EXPECT_EQ(state(), 8);
  EXPECT_EQ(phase(), 15);
  EXPECT_EQ(gs().get(game_state_data::last_ticks), 5000u);
  EXPECT_EQ(gs().get(game_state_data::controller), 0);
  EXPECT_EQ(gs().get(game_state_data::current_screen), 0);
  EXPECT_EQ(gs().get(game_state_data::destination_argument), 0);
  EXPECT_EQ(gs().get(game_state_data::cleared), 0);
  // Starting at the last button makes the first animation step wrap round and highlight button 0.
  EXPECT_EQ(animated(), 6);
  EXPECT_EQ(trace_names(),
            (std::vector<std::string>{"_set_port_to_screen_window", "_erase_screen", "DisposePictureCLUT",
                                      "mark_collection", "load_collections", "full_fade", "_draw_screen_shape",
                                      "full_fade", "_restore_port", "queue_song", "show_cursor"}));
  // The indexes below follow the list just compared: 1 is the erase, 3 the marking of collection
  // 3, 5 and 7 the two fades, 6 the background and 9 the song. A change to the order of calls
  // moves them all.
  EXPECT_EQ(trace[1].r[0], 16u);
  EXPECT_EQ(trace[3].r[0], 3u);
  EXPECT_EQ(trace[3].r[1], 1u);
  EXPECT_EQ(trace[5].r[0], 0u);
  EXPECT_EQ(trace[5].r[1], interface_table);
  // The background fills the 640 x 480 screen.
  EXPECT_EQ(std::vector<uint32_t>(trace[6].r, trace[6].r + 6), (std::vector<uint32_t>{0x0C00, 0, 0, 480, 640, 0}));
  EXPECT_EQ(trace[7].r[0], 1u);
  EXPECT_EQ(trace[9].r[0], 0u);

  // Each step draws the highlighted button plainly and highlights the next, 0 after 6,
  // each in its own rectangle, and the next step is due in 15 game ticks.
  for (int step = 0; step < 8; ++step) {
    SCOPED_TRACE(step);
    // Step 0 goes from button 6 to 0 and step 6 from 5 to 6; step 7 repeats the wrap from 6 to 0,
    // so the full cycle and its restart are both covered.
    int before = (step + 6) % 7, after = step % 7;
    // Cleared so that the 15 found afterwards is known to have been set by this step and not left
    // by the one before.
    gs().set(game_state_data::phase, 0);
    trace.clear();
    call(game::DoMenuScreenAnimation);
    EXPECT_EQ(shapes(), (std::vector<uint32_t>{button_shape(before, 0), button_shape(after, 2)}));
    EXPECT_EQ(first_call("_draw_screen_shape").r[1], uint32_t(button_top(before)));
    // Entry 0 of the trace sets the port, entry 1 draws the old button and entry 2 the new one.
    EXPECT_EQ(trace[2].r[1], uint32_t(button_top(after)));
    EXPECT_EQ(trace.front().name, "_set_port_to_screen_window");
    EXPECT_EQ(trace.back().name, "_restore_port");
    EXPECT_EQ(animated(), after);
    EXPECT_EQ(phase(), 15);
  }
  // The remainder is taken on signed values.
  set_toc_half(29444, uint16_t(-3));
  // -3 + 1 is -2, and -2 % 7 stays -2. The phase is still 15 from the last step, yet the button
  // moves on: this routine does not wait for the phase itself, so its caller has to.
  call(game::DoMenuScreenAnimation);
  EXPECT_EQ(animated(), -2);
}

// One click on the menu screen: where the button went down, where the mouse is at each
// turn while it stays down, and what is drawn and done.
TEST_F(MainMenuTest, AClickPressesLeavesAndReentersAButton) {
  // Recorded apart from the trace, so that the trace holds only the drawing and the port calls
  // while the chosen item is read from command.calls.
  Recorded& command = record(game::do_menu_item_command);
  uint8_t network = 1;
  stand_in(game::networking_available, [&](GuestContext& c) { c.r[3] = network; });
  std::vector<std::pair<int16_t, int16_t>> moves;  // h, v while the mouse stays down
  size_t next = 0;
  // The mouse counts as down while moves are left. Only reading the position advances to the next
  // move, so the tracking loop must ask for the position once in each turn, after finding the
  // button still down.
  stand_in(game::mouse_still_down, [&](GuestContext& c) { c.r[3] = next < moves.size() ? 1 : 0; });
  stand_in(game::get_mouse_position, [&](GuestContext& c) {
    guest_write16(c.r[3], uint16_t(moves[next].first));
    guest_write16(c.r[4], uint16_t(moves[next].second));
    ++next;
  });
  const int16_t top1 = button_top(1), top2 = button_top(2), in_h = 300;
  struct Case {
    const char* what;
    int16_t h, v;
    uint8_t network;
    std::vector<std::pair<int16_t, int16_t>> moves;
    // The number of drawings matters as well as their looks: a turn that neither enters nor leaves
    // the button must draw nothing.
    std::vector<int> looks;  // looks of the button drawn, in order; empty: not pressed
    int32_t item;            // the command performed, or -1
  };
  // Items count from 1, so button 1 gives item 2. In "left and re-entered" the press draws 1 and
  // the move to v 10 draws 0; h 400 is still outside and draws nothing, h 399 draws 1 again, and
  // the release draws 0 and performs the item. When the release comes outside, the plain look is
  // drawn once more, hence 1, 0, 0.
  const Case cases[] = {
      {"released inside", in_h, int16_t(top1 + 5), 1, {{in_h, int16_t(top1 + 6)}, {310, int16_t(top1 + 7)}}, {1, 0}, 2},
      {"released at once", kButtonLeft, top1, 1, {}, {1, 0}, 2},  // the left and top edges are inside
      {"left, released outside", in_h, int16_t(top1 + 5), 1, {{in_h, int16_t(top1 + 6)}, {in_h, 10}, {in_h, 12}},
       {1, 0, 0}, -1},
      {"left and re-entered", in_h, int16_t(top1 + 5), 1,
       {{in_h, 10}, {kButtonRight, int16_t(top1 + 5)}, {int16_t(kButtonRight - 1), int16_t(top1 + 5)}},
       {1, 0, 1, 0}, 2},
      {"right edge", kButtonRight, int16_t(top1 + 5), 1, {}, {}, -1},
      {"bottom edge", in_h, int16_t(top1 + kButtonHeight), 1, {}, {}, -1},
      {"between buttons", in_h, int16_t(top1 + kButtonHeight + 2), 1, {}, {}, -1},
      {"above the first", in_h, int16_t(button_top(0) - 1), 1, {}, {}, -1},
      {"last button", in_h, int16_t(button_top(6) + 1), 1, {}, {1, 0}, 7},
      {"network button with a network", in_h, int16_t(top2 + 1), 1, {}, {1, 0}, 3},
      {"network button without one", in_h, int16_t(top2 + 1), 0, {}, {}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clicks reach the buttons only in state 8, so it is set anew for each case.
    set_state(8);
    network = k.network;
    moves = k.moves;
    next = 0;
    command.calls.clear();
    trace.clear();
    call(game::portable_process_screen_click, {uint32_t(int32_t(k.h)), uint32_t(int32_t(k.v)), 1});
    std::vector<uint32_t> expected;
    // The one case that draws without performing an item presses button 1, so that button stands
    // in when the item is -1.
    for (int look : k.looks) expected.push_back(button_shape(k.item > 0 ? k.item - 1 : 1, look));
    EXPECT_EQ(shapes(), expected);
    EXPECT_EQ(next, k.moves.size()) << "every turn while down reads the mouse";
    if (k.looks.empty()) {
      // A press that hits no enabled button must not even set the port or stop the fade.
      EXPECT_EQ(trace.size(), 0u) << "nothing pressed: " << testing::PrintToString(trace_names());
    } else {
      EXPECT_EQ(trace.front().name, "stop_interface_fade");
      EXPECT_EQ(trace.back().name, "_restore_port");
    }
    // An assertion that stops the test, because the checks below index the first call.
    ASSERT_EQ(command.calls.size(), k.item < 0 ? 0u : 1u);
    if (k.item >= 0) {
      EXPECT_EQ(command.calls[0].r[3], 129u);
      EXPECT_EQ(command.calls[0].r[4], uint32_t(k.item));
      EXPECT_EQ(command.calls[0].r[5], 1u) << "the cheat flag is handed on";
    }
  }
}

TEST_F(MainMenuTest, AClickOutsideTheMenuSkipsAPictureOrDoesNothing) {
  Recorded& menu_click = record(game::handle_interface_menu_screen_click);
  // States 0 to 6 have their phase cut to 0, which ends the wait. 7, 9, 15 and -1 lie outside that
  // range and keep the 90, and none of these states passes the click to the menu.
  for (int16_t s : {int16_t(0), int16_t(3), int16_t(6), int16_t(7), int16_t(9), int16_t(15), int16_t(-1)}) {
    SCOPED_TRACE(s);
    set_state(s);
    gs().set(game_state_data::phase, 90);
    call(game::portable_process_screen_click, {10, 20, 0});
    EXPECT_EQ(phase(), s >= 0 && s <= 6 ? 0 : 90);
  }
  EXPECT_TRUE(menu_click.calls.empty());
  set_state(8);
  // A negative h must arrive with its sign kept, so the full 32-bit value is compared.
  call(game::portable_process_screen_click, {uint32_t(-5), 20, 1});
  ASSERT_EQ(menu_click.calls.size(), 1u);
  EXPECT_EQ(menu_click.calls[0].r[3], uint32_t(-5));
  EXPECT_EQ(menu_click.calls[0].r[4], 20u);
  EXPECT_EQ(menu_click.calls[0].r[5], 1u);
}

TEST_F(MainMenuTest, EnabledItemsAndTheButtonFlash) {
  uint8_t network = 0;
  stand_in(game::networking_available, [&](GuestContext& c) { c.r[3] = network; });
  // Each entry is item, network available, expected answer. Only items 3 and 4 follow the network;
  // 8 is refused even with one, while 0 and 9 pass although no button belongs to them.
  const std::tuple<int16_t, uint8_t, uint32_t> items[] = {{3, 0, 0}, {4, 0, 0}, {3, 1, 1}, {4, 1, 1},
                                                           {8, 1, 0}, {1, 0, 1}, {0, 0, 1}, {9, 0, 1}};
  for (auto [item, net, enabled] : items) {
    network = net;
    EXPECT_EQ(call(game::enabled_item, {uint32_t(item)}), enabled) << item << " " << int(net);
  }

  // The button of item 3 is shown pressed until five ticks have passed.
  shell_test::clock_step = 5;  // ms per reading of the clock
  std::vector<uint32_t> drawn_at;
  stand_in(game::_draw_screen_shape, [&](GuestContext& c) {
    note("_draw_screen_shape", c);
    drawn_at.push_back(ticks());
  });
  trace.clear();
  call(game::draw_menu_button_for_command, {3});
  EXPECT_EQ(shapes(), (std::vector<uint32_t>{button_shape(2, 1), button_shape(2, 0)}));
  ASSERT_EQ(drawn_at.size(), 2u);
  // The clock moves only when it is read, 5 ms at a time, which is less than a tick. The second
  // drawing can therefore fall on the fifth tick or just into the sixth, but no later.
  EXPECT_GE(drawn_at[1] - drawn_at[0], 5u);
  EXPECT_LE(drawn_at[1] - drawn_at[0], 6u);
  EXPECT_EQ(trace.front().name, "_set_port_to_screen_window");
  EXPECT_EQ(trace.back().name, "_restore_port");
}

TEST_F(MainMenuTest, TheAboutLevelIsVerifiedInTheMapsEntryPoints) {
  int16_t about = -1;
  stand_in(game::GetAboutLevelNumber, [&](GuestContext& c) { c.r[3] = uint32_t(int32_t(about)); });
  int16_t level_seen = 0;
  uint32_t mask_seen = 0;
  // The level comes in through the halfword that r4 points to, and only level 5 is found. Both
  // values are kept, so a mask still at 0 proves that the search was never called.
  stand_in(game::get_indexed_entry_point, [&](GuestContext& c) {
    level_seen = int16_t(guest_read16(c.r[4]));
    mask_seen = c.r[5];
    c.r[3] = level_seen == 5 ? 1 : 0;
  });
  EXPECT_EQ(call(game::VerifyAboutLevel), 0u);
  EXPECT_EQ(mask_seen, 0u) << "no level: the entry points are not searched";
  about = 5;
  EXPECT_EQ(call(game::VerifyAboutLevel), 1u);
  EXPECT_EQ(level_seen, 5);
  EXPECT_EQ(mask_seen, 7u);
  // A level number alone is not enough: 6 is looked up, not found, and refused.
  about = 6;
  EXPECT_EQ(call(game::VerifyAboutLevel), 0u);
}

// The commands of the menu screen through a table of the game's data in an order of its own.
TEST_F(MainMenuTest, MenuScreenCommandsThroughTheCommandTable) {
  // The entry's index is the item number: 0 does nothing, 3 and 4 share one target and are told
  // apart by the item, and 8 is the foreign routine. Items 9 and -1 fall outside the nine entries
  // and must do nothing.
  set_jump_table(26252, {kNothing, kNewGame, kLoadGame, kNetworkGame, kNetworkGame, kPreferences, kAboutLevel,
                         kQuitScreens, kForeign});
  // What begin_game and VerifyAboutLevel answer in the current case. A begin_game that answers 0
  // has not started a game, so the menu's shapes must be marked again.
  uint32_t begin_answer = 0, verify_answer = 0;
  stand_in(game::begin_game, [&](GuestContext& c) {
    note("begin_game", c);
    c.r[3] = begin_answer;
  });
  stand_in(game::VerifyAboutLevel, [&](GuestContext& c) {
    note("VerifyAboutLevel", c);
    c.r[3] = verify_answer;
  });
  const std::pair<HostRoutine, const char*> callees[] = {
      {game::alert_user, "alert_user"},
      {game::display_main_menu, "display_main_menu"},
      {game::handle_network_game, "handle_network_game"},
      {game::handle_load_game, "handle_load_game"},
      {game::display_credits, "display_credits"},
      {game::force_system_colors, "force_system_colors"},
      {game::do_preferences, "do_preferences"},
      {game::display_quit_screens, "display_quit_screens"},
  };
  // display_main_menu appears as a single entry here, not as the list of calls that the opening
  // test sees it make.
  for (auto [routine, name] : callees) trace_routine(routine, name);
  uint32_t info = guest_read32(toc_address(16208));
  set_toc_half(23462, 8);  // interface_bit_depth

  using V = std::vector<std::string>;
  struct Case {
    int16_t item;
    uint8_t cheat;
    uint32_t begin, verify;
    uint8_t memory;             // memory_over_7680000
    uint32_t clut;              // picture_clut
    int16_t clut_depth;
    V calls;
    std::vector<uint32_t> first_args;  // r3 of the calls, where it matters (0xEEEE: not checked)
  };
  // Marks an argument that is not compared; no expected argument in the table has this value.
  constexpr uint32_t X = 0xEEEE;
  // With the interface depth at 8, a picture_clut of 0x1000 is kept when its depth is 8 and
  // disposed of when it is 16. Item 6 starts a game only with the cheat flag and a verified level,
  // and passes 2 to begin_game where a new game passes 0; otherwise it shows the credits.
  const Case cases[] = {
      {0, 0, 0, 0, 1, 0, 8, {}, {}},
      {1, 0, 1, 0, 1, 0, 8, {"mark_collection", "begin_game"}, {3, 0}},
      {1, 1, 0, 0, 1, 0, 8, {"mark_collection", "begin_game", "mark_collection"}, {3, 0, 3}},
      {2, 0, 0, 0, 1, 0, 8, {"handle_load_game"}, {X}},
      {3, 0, 0, 0, 1, 0, 8, {"handle_network_game"}, {1}},  // gathers
      {4, 0, 0, 0, 1, 0, 8, {"handle_network_game"}, {0}},  // joins
      {3, 0, 0, 0, 0, 0, 8, {"alert_user", "display_main_menu"}, {1, X}},
      {5, 0, 0, 0, 1, 0, 8, {"force_system_colors", "show_cursor", "do_preferences", "display_main_menu"}, {}},
      {5, 0, 0, 0, 1, 0x1000, 8, {"force_system_colors", "show_cursor", "do_preferences", "display_main_menu"}, {}},
      {5, 0, 0, 0, 1, 0x1000, 16,
       {"force_system_colors", "show_cursor", "do_preferences", "DisposePictureCLUT", "display_main_menu"}, {}},
      {6, 0, 0, 1, 1, 0, 8, {"display_credits"}, {X}},  // without the cheat flag: the credits
      {6, 1, 0, 0, 1, 0, 8, {"VerifyAboutLevel", "display_credits"}, {X, X}},
      {6, 1, 1, 1, 1, 0, 8, {"VerifyAboutLevel", "mark_collection", "begin_game"}, {X, 3, 2}},
      {6, 1, 0, 1, 1, 0, 8, {"VerifyAboutLevel", "mark_collection", "begin_game", "mark_collection"}, {X, 3, 2, 3}},
      {7, 0, 0, 0, 1, 0, 8, {"display_quit_screens"}, {X}},
      {8, 0, 0, 0, 1, 0, 8, {"foreign"}, {X}},  // an address of no known command: an indirect branch
      {9, 0, 0, 0, 1, 0, 8, {}, {}},
      {-1, 0, 0, 0, 1, 0, 8, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "item " << k.item << " cheat " << int(k.cheat));
    begin_answer = k.begin;
    verify_answer = k.verify;
    guest_write8(info + 6, k.memory);
    set_toc_word(29452, k.clut);
    set_toc_half(29442, uint16_t(k.clut_depth));
    trace.clear();
    call(game::do_menu_item_command, {129, uint32_t(int32_t(k.item)), k.cheat});
    EXPECT_EQ(trace_names(), k.calls);
    // Both lengths bound the loop: the argument list may be left empty, and the trace may be
    // shorter than expected when the comparison above has failed.
    for (size_t i = 0; i < k.first_args.size() && i < trace.size(); ++i)
      if (k.first_args[i] != X) {
        EXPECT_EQ(trace[i].r[0], k.first_args[i]) << trace[i].name;
      }
    if (!k.calls.empty() && k.calls[0] == "mark_collection") {
      EXPECT_EQ(trace[0].r[1], 0u) << "the menu shapes are released first";
      // The cheat flag reaches begin_game only for a new game. Item 6 needs the flag to get this
      // far but hands on 0.
      EXPECT_EQ(first_call("begin_game").r[1], uint32_t(k.item == 1 ? k.cheat : 0));
    }
    if (k.calls.size() > 2 && k.calls.back() == "mark_collection") {
      // The second argument is 1 as when the menu opens, against the 0 that released the shapes
      // before the game was tried.
      EXPECT_EQ(trace.back().r[1], 1u);
    }
    if (!k.calls.empty() && k.calls[0] == "alert_user") {
      EXPECT_EQ(std::vector<uint32_t>(trace[0].r, trace[0].r + 4), (std::vector<uint32_t>{1, 128, 31, 0}));
    }
  }
  // Another menu does nothing.
  trace.clear();
  call(game::do_menu_item_command, {130, 1, 0});
  EXPECT_TRUE(trace.empty());
}

// The game menu during play: the whole matrix of items and controllers, and the quit rule.
TEST_F(MainMenuTest, GameMenuCommandsByItemAndController) {
  // The code under test reads the tick count at the start of the world block, and in the player
  // block the flags at +2 and the stamp at +420.
  uint32_t world = new_global(604, 4), player = new_global(436, 4);
  guest_write32(set_toc_slot(31136, 4), world);
  guest_write32(set_toc_slot(30948, 4), player);
  uint32_t controller_on = 0, answer = 0;
  // Item 1 asks for this status to choose its direction: 1 leads to pause_game and 0 to
  // resume_game.
  stand_in(game::get_keyboard_controller_status, [&](GuestContext& c) { c.r[3] = controller_on; });
  stand_in(game::quit_without_saving, [&](GuestContext& c) {
    note("quit_without_saving", c);
    c.r[3] = answer;
  });
  const std::pair<HostRoutine, const char*> callees[] = {
      {game::pause_game, "pause_game"},       {game::resume_game, "resume_game"},
      {game::save_game, "save_game"},         {game::validate_world_window, "validate_world_window"},
      {game::finish_game, "finish_game"},     {game::render_screen, "render_screen"},
      {game::set_game_state, "set_game_state"},
  };
  for (auto [routine, name] : callees) trace_routine(routine, name);

  using V = std::vector<std::string>;
  const V quit{"render_screen", "set_game_state"};
  // The game is resumed and the cursor hidden whatever the answer was; only then does a yes go on
  // to the two calls of the quit itself.
  const V asked_quit{"pause_game", "show_cursor", "quit_without_saving", "hide_cursor", "resume_game",
                     "render_screen", "set_game_state"};
  const V asked_stay{"pause_game", "show_cursor", "quit_without_saving", "hide_cursor", "resume_game"};
  struct Case {
    int16_t item, controller;
    uint32_t controller_on;
    uint16_t flags;
    int32_t since_stamp;  // world ticks since the player's stamp at +420
    uint32_t answer;
    V calls;
  };
  // Asking before a quit concerns controller 0 alone. At tick 100000 a stamp of 99851 is 149 ticks
  // old and quits at once, while 99850 is 150 old and asks. A stamp 5 ticks ahead gives -5, which
  // also counts as below 150, so the difference must be signed. Flags of 0x00DF set every low bit
  // but 0x0020 and still ask, so no other bit of that byte excuses the player.
  const Case cases[] = {
      {1, 0, 1, 0, 999, 0, {"pause_game"}},
      {1, 0, 0, 0, 999, 0, {"resume_game"}},
      {1, 3, 1, 0, 999, 0, {"pause_game"}},
      {1, 3, 0, 0, 999, 0, {"resume_game"}},
      {1, 1, 1, 0, 999, 0, {}},
      {1, 2, 1, 0, 999, 0, {"finish_game"}},
      {2, 0, 1, 0, 999, 0, {"save_game", "validate_world_window"}},
      {2, 1, 1, 0, 999, 0, {}},
      {2, 2, 1, 0, 999, 0, {"finish_game"}},
      {2, 3, 1, 0, 999, 0, {"finish_game"}},
      {3, 0, 1, 0, 999, 0, {}},
      {3, 2, 1, 0, 999, 0, {}},
      {4, 1, 1, 0, 999, 0, quit},
      {5, 2, 1, 0, 999, 0, quit},
      {4, 3, 1, 0, 999, 0, quit},
      {4, 0, 1, 0x0020, 999, 0, quit},  // the flag lets the player quit at once
      {5, 0, 1, 0, 149, 0, quit},       // as does a stamp fewer than 150 ticks old
      {4, 0, 1, 0, -5, 0, quit},
      {4, 0, 1, 0x00DF, 150, 1, asked_quit},
      {5, 0, 1, 0, 150, 0, asked_stay},
      {6, 0, 1, 0, 999, 0, {}},
      {0, 0, 1, 0, 999, 0, {}},
      {4, 4, 1, 0, 999, 0, {}},  // a controller outside 0..3 does nothing
      {1, -1, 1, 0, 999, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "item " << k.item << " controller " << k.controller);
    gs().set(game_state_data::controller, k.controller);
    controller_on = k.controller_on;
    answer = k.answer;
    guest_write16(player + 2, k.flags);
    guest_write32(world, 100000);
    // The stamp is worked out backwards from the tick count just written, so the two must be
    // changed together.
    guest_write32(player + 420, uint32_t(100000 - k.since_stamp));
    trace.clear();
    call(game::do_menu_item_command, {128, uint32_t(k.item), 0});
    EXPECT_EQ(trace_names(), k.calls);
    if (!k.calls.empty() && k.calls.back() == "set_game_state") {
      EXPECT_EQ(first_call("render_screen").r[0], 0u);
      // Every quit, asked for or not, ends by setting game state 10.
      EXPECT_EQ(trace.back().r[0], 10u);
    }
    if (!k.calls.empty() && k.calls[0] == "finish_game") {
      EXPECT_EQ(trace[0].r[0], 1u);
    }
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
