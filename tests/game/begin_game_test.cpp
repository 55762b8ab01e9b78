// Beginning and ending a game: the records begin_game hands to new_game for each kind of
// game, what follows a failed start, the playing state, saved games, the network dialogs,
// the end of a game, and the screen settings the preferences dialog changed.
#include <algorithm>
#include <cstring>

#include "game/shell/main_menu.h"
#include "shell_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using game::game_state_data;

namespace {

// The records new_game received, copied at the call.
struct NewGameCall {
  // The first two arguments of new_game, taken from r3 and r4: how many starts are in use, and 1
  // for a network game or 0 for the others.
  uint32_t players = 0, networked = 0;
  // Raw guest bytes of 18, 320 and 70, in the order r5, r6 and r7 point to them. The 320 bytes are
  // eight starts of 40.
  std::vector<uint8_t> information, starts, entry;
};

struct BeginGameTest : ShellTest {
  uint32_t world = 0, preferences = 0, game_data = 0, interface_table = 0;
  std::vector<NewGameCall> new_games;
  uint32_t new_game_answer = 1;

  void SetUp() override {
    ShellTest::SetUp();
    world = new_global(604, 4);
    guest_write32(set_toc_slot(31136, 4), world);
    preferences = new_global(48, 4);
    guest_write32(set_toc_slot(30840, 4), preferences);
    interface_table = new_global(1538, 4);
    guest_write32(set_toc_slot(31160, 4), interface_table);
    game_data = new_global(256, 4);
    stand_in(game::new_game, [this](GuestContext& c) {
      note("new_game", c);
      // The vectors copy the bytes out of guest memory, so the checks after the call do not depend
      // on the pointers in r5 to r7 still holding the same records.
      NewGameCall call{c.r[3], c.r[4], bytes(c.r[5], 18), bytes(c.r[6], 320), bytes(c.r[7], 70)};
      new_games.push_back(call);
      // Set last, because r3 carries the first argument on entry and the answer on return.
      c.r[3] = new_game_answer;
    });
  }
  // Bytes come back in guest order, high byte first, which is why the expected records are built
  // with be16 and be32 instead of host integers.
  static std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
    return std::vector<uint8_t>(guest_base + at, guest_base + at + n);
  }
  // Every routine named notes itself in the trace and answers 0.
  void trace_all(std::initializer_list<std::pair<HostRoutine, const char*>> callees) {
    for (auto [routine, name] : callees) trace_routine(routine, name);
  }
  // The value goes through uint32_t before the shift so that a negative one splits by its bit
  // pattern: -1 gives FF FF, and 0x2345 gives 23 45.
  static std::vector<uint8_t> be16(int32_t v) { return {uint8_t(uint32_t(v) >> 8), uint8_t(v)}; }
  static std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
  static std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  // A 40-byte start: team, identifier, colour, the name as a C string, zeros after it.
  static std::vector<uint8_t> start(int16_t team, int16_t identifier, int16_t color, const std::string& name) {
    // These three halves take bytes 0 to 5, so the name begins at byte 6 and has 34 bytes of room.
    std::vector<uint8_t> out = concat({be16(team), be16(identifier), be16(color)});
    out.insert(out.end(), name.begin(), name.end());
    // Pads to the fixed size and supplies the name's terminator. A name of 32 characters ends at
    // byte 38, leaving two zeros. A name over 34 would be cut here without one.
    out.resize(40, 0);
    return out;
  }
  // Writes a length byte followed by the characters, with no terminator. The length must fit in
  // one byte, so strings stop at 255 characters.
  void set_pascal(uint32_t at, const std::string& s) {
    guest_write8(at, uint8_t(s.size()));
    for (size_t i = 0; i < s.size(); ++i) guest_write8(at + 1 + uint32_t(i), uint8_t(s[i]));
  }
  // Leftovers on the guest stack where begin_game makes its frame.
  static void dirty_stack() { std::memset(guest_base + kInitialStackPointer - 4096, 0xA5, 4096); }
};

// Runs begin_game once for each row of a table and compares the records byte for byte, together
// with the order of the calls around new_game. Two edge cases follow: too many network players and
// a cancelled level dialog.
TEST_F(BeginGameTest, TheRecordsNewGameReceivesForEachKindOfGame) {
  trace_all({{game::interface_fade_out, "interface_fade_out"},
             {game::DisplayPrologue, "DisplayPrologue"},
             {game::try_and_display_chapter_screen, "try_and_display_chapter_screen"},
             {game::start_game, "start_game"}});
  int16_t chosen_level = 0;
  // Answers 2 for the preferred difficulty. The local rows expect that 2 in the information
  // record, while the about level row expects 4, so the preference must not reach that kind of
  // game.
  stand_in(game::get_difficulty_level, [](GuestContext& c) { c.r[3] = 2; });
  stand_in(game::get_level_number_from_user, [&](GuestContext& c) {
    note("get_level_number_from_user", c);
    // Sign-extended to the full register, so the -1 used for a cancelled dialog arrives as
    // 0xFFFFFFFF and not as 65535.
    c.r[3] = uint32_t(int32_t(chosen_level));
  });
  // The about level row leaves its chosen level at 0 and expects 11, so the level has to come from
  // here.
  stand_in(game::GetAboutLevelNumber, [](GuestContext& c) { c.r[3] = 11; });
  // The player preferences: a name of 40 characters, colour 5.
  const std::string long_name = "Abcdefghijklmnopqrstuvwxyz0123456789WXYZ";
  set_pascal(preferences, long_name);
  // This must come after the name. The 40 characters fill bytes 1 to 40, and the colour overwrites
  // bytes 34 and 35 of them. The first 32 characters, which the starts keep, end at byte 32 and
  // are untouched.
  guest_write16(preferences + 34, 5);
  // The network game: two players, the second with a short name.
  guest_write32(game_data + 0, 0x00012345);
  // Differs from the low half of the tick count, 0x2345, so the network row shows that the seed is
  // taken from the game data and not from the clock.
  guest_write16(game_data + 4, 0xBEEF);  // the seed
  guest_write16(game_data + 6, 3);       // game type
  guest_write16(game_data + 8, 20);      // kill limit
  guest_write16(game_data + 10, 0x0104);  // options
  guest_write16(game_data + 12, 1);      // difficulty
  guest_write16(game_data + 14, 9);      // level
  // Each player record holds the colour at 2, the team at 4 and a Pascal name from 6. The
  // identifier is not in it and comes from NetGetPlayerIdentifier.
  uint32_t net_players[2] = {new_global(128, 4), new_global(128, 4)};
  set_pascal(net_players[0] + 6, long_name);
  guest_write16(net_players[0] + 2, 6);  // colour
  guest_write16(net_players[0] + 4, 2);  // team
  set_pascal(net_players[1] + 6, "Zed");
  guest_write16(net_players[1] + 2, 1);
  guest_write16(net_players[1] + 4, 0);
  stand_in(game::NetGetNumberOfPlayers, [](GuestContext& c) { c.r[3] = 2; });
  stand_in(game::NetGetGameData, [this](GuestContext& c) { c.r[3] = game_data; });
  // The mask keeps the index inside the two-entry array when the twelve-player case below asks for
  // players past the second; they reuse the two records in turn.
  stand_in(game::NetGetPlayerData, [&](GuestContext& c) { c.r[3] = net_players[c.r[3] & 1]; });
  // Offset by 40 so that an identifier cannot be confused with the player's index: players 0 and 1
  // become 40 and 41.
  stand_in(game::NetGetPlayerIdentifier, [](GuestContext& c) { c.r[3] = 40 + c.r[3]; });

  const std::string cut = long_name.substr(0, 32);
  const std::vector<uint8_t> no_start(40, 0);
  // Builds the whole block of eight starts. With one start filled, seven blank ones are appended;
  // with two, six. Unused starts are therefore expected to be zero, not merely ignored.
  auto starts = [&](std::initializer_list<std::vector<uint8_t>> filled) {
    std::vector<uint8_t> out = concat(filled);
    while (out.size() < 320) out.insert(out.end(), no_start.begin(), no_start.end());
    return out;
  };
  const uint32_t tick = 0x12345;  // the seed is its low half
  // One row is one begin_game call: kind and cheat are its arguments, and the remaining fields
  // after chosen are what must come out. Kind 0 with the cheat flag asks for a level; kind 2 with
  // the same flag does not.
  struct Case {
    const char* what;
    int16_t kind;
    uint8_t cheat;
    int16_t chosen;  // what the level dialog answers
    uint32_t players, networked;
    std::vector<uint8_t> information, starts;
    int16_t level;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> with_prologue{"interface_fade_out", "DisplayPrologue", "try_and_display_chapter_screen",
                                               "new_game", "start_game"};
  const std::vector<std::string> without_prologue{"interface_fade_out", "new_game", "start_game"};
  const Case cases[] = {
      {"local", 0, 0, 0, 1, 0,
       concat({be32(0x7FFFFFFF), be16(0), be16(150), be16(0), be16(0x2345), be16(2), be32(0)}),
       starts({start(1, 0, 5, cut)}), 0, with_prologue},
      {"local at a chosen level", 0, 1, 4, 1, 0,
       concat({be32(0x7FFFFFFF), be16(0), be16(150), be16(0), be16(0x2345), be16(2), be32(0)}),
       starts({start(1, 0, 5, cut)}), 4,
       {"get_level_number_from_user", "interface_fade_out", "DisplayPrologue", "try_and_display_chapter_screen",
        "new_game", "start_game"}},
      {"about level", 2, 1, 0, 1, 0,
       concat({be32(0x7FFFFFFF), be16(0), be16(150), be16(0), be16(0x2345), be16(4), be32(0)}),
       starts({start(1, 0, 5, cut)}), 11, without_prologue},
      {"network", 1, 0, 0, 2, 1,
       concat({be32(0x00012345), be16(3), be16(0x0104), be16(20), be16(0xBEEF), be16(1), be32(0)}),
       starts({start(2, 40, 6, cut), start(0, 41, 1, "Zed")}), 9, without_prologue},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    chosen_level = k.chosen;
    new_games.clear();
    trace.clear();
    set_ticks(tick);
    // Needed before each call: the area is filled with 0xA5, so a field that begin_game leaves
    // unset in a record on its stack shows up against the zeros expected in the unused starts and
    // at the end of the information.
    dirty_stack();
    EXPECT_EQ(call(game::begin_game, {uint32_t(k.kind), k.cheat}), 1u);
    EXPECT_EQ(trace_names(), k.calls);
    // Stops the test here when new_game was not reached exactly once, since the next line indexes
    // the first record.
    ASSERT_EQ(new_games.size(), 1u);
    const NewGameCall& g = new_games[0];
    EXPECT_EQ(g.players, k.players);
    EXPECT_EQ(g.networked, k.networked);
    EXPECT_EQ(g.information, k.information);
    EXPECT_EQ(g.starts, k.starts);
    // The level is the leading big-endian half of the entry record: bytes 00 0B give 11.
    EXPECT_EQ(int16_t(g.entry[0] << 8 | g.entry[1]), k.level);
    EXPECT_EQ(g.entry[4], 0) << "an empty level name";
    // In a trace entry r[0] is the first argument, whereas in a GuestContext the first argument is
    // in r[3].
    EXPECT_EQ(first_call("interface_fade_out").r[0], 1u);
    if (k.kind == 0) {
      // The chapter screen's number is 1500 plus the level, so level 0 asks for 1500 and the
      // chosen level 4 asks for 1504.
      EXPECT_EQ(first_call("try_and_display_chapter_screen").r[0], uint32_t(1500 + k.level));
    }
    if (k.kind == 0) {
      EXPECT_EQ(first_call("try_and_display_chapter_screen").r[1], 0u);
    }
    EXPECT_EQ(trace.back().r[0], uint32_t(k.kind));  // start_game(kind, false)
    EXPECT_EQ(trace.back().r[1], 0u);
  }

  // A network that reports more players than there are starts: new_game is told of the
  // eight starts it has, never of starts past the block.
  stand_in(game::NetGetNumberOfPlayers, [](GuestContext& c) { c.r[3] = 12; });
  new_games.clear();
  EXPECT_EQ(call(game::begin_game, {1, 0}), 1u);
  ASSERT_EQ(new_games.size(), 1u);
  // The block is 320 bytes and a start is 40, so 8 is the largest count that stays within it.
  EXPECT_EQ(new_games[0].players, 8u);

  // A cancelled level choice starts nothing.
  chosen_level = -1;
  new_games.clear();
  trace.clear();
  EXPECT_EQ(call(game::begin_game, {0, 1}), 0u);
  // The dialog is the sole call, so the fade must not come before the level is known; otherwise a
  // cancel would leave the screen faded out.
  EXPECT_EQ(trace_names(), std::vector<std::string>{"get_level_number_from_user"});
}

// Colours 0 to 7 pass through unchanged, and a value outside that range becomes 0. The rows test
// both edges, 7 against 8 and 0 against -1, and then the extremes of a signed 16-bit number.
TEST_F(BeginGameTest, APreferenceColourNamingNoPlayerColourStartsWithTheDefault) {
  trace_all({{game::interface_fade_out, "interface_fade_out"},
             {game::DisplayPrologue, "DisplayPrologue"},
             {game::try_and_display_chapter_screen, "try_and_display_chapter_screen"},
             {game::start_game, "start_game"}});
  stand_in(game::get_difficulty_level, [](GuestContext& c) { c.r[3] = 2; });
  const std::pair<int16_t, int16_t> cases[] = {{0, 0}, {7, 7}, {8, 0}, {-1, 0}, {32767, 0}, {-32768, 0}};
  for (auto [preference, started] : cases) {
    guest_write16(preferences + 34, uint16_t(preference));
    new_games.clear();
    EXPECT_EQ(call(game::begin_game, {0, 0}), 1u);
    ASSERT_EQ(new_games.size(), 1u);
    const std::vector<uint8_t>& s = new_games[0].starts;
    // The colour sits at bytes 4 and 5 of the first start. The cast to int16_t lets a negative
    // colour that slipped through appear as negative in the failure message.
    EXPECT_EQ(int16_t(s[4] << 8 | s[5]), started) << preference;
  }
}

// Makes new_game answer 0 and checks the way back to the menu for a local and a network game.
// start_game is traced too, so calling it after the failure would break the expected list.
TEST_F(BeginGameTest, AGameThatCannotStartShowsTheMenuAgain) {
  trace_all({{game::interface_fade_out, "interface_fade_out"},
             {game::DisplayPrologue, "DisplayPrologue"},
             {game::try_and_display_chapter_screen, "try_and_display_chapter_screen"},
             {game::start_game, "start_game"},
             {game::show_cursor, "show_cursor"},
             {game::exit_networking, "exit_networking"},
             {game::display_loading_map_error, "display_loading_map_error"},
             {game::display_main_menu, "display_main_menu"},
             {game::set_game_error, "set_game_error"},
             {game::get_difficulty_level, "get_difficulty_level"},
             {game::NetGetNumberOfPlayers, "NetGetNumberOfPlayers"}});
  stand_in(game::NetGetGameData, [this](GuestContext& c) { c.r[3] = game_data; });
  new_game_answer = 0;
  EXPECT_EQ(call(game::begin_game, {0, 0}), 0u);
  // The cursor returns before the error is displayed, the menu follows, and set_game_error comes
  // last. Its two zero arguments are checked below, so the error is reset after the menu is up.
  EXPECT_EQ(trace_names(),
            (std::vector<std::string>{"get_difficulty_level", "interface_fade_out", "DisplayPrologue",
                                      "try_and_display_chapter_screen", "new_game", "show_cursor",
                                      "display_loading_map_error", "display_main_menu", "set_game_error"}));
  EXPECT_EQ(trace.back().r[0], 0u);
  EXPECT_EQ(trace.back().r[1], 0u);
  trace.clear();
  EXPECT_EQ(call(game::begin_game, {1, 0}), 0u);
  // The network path has exit_networking where the local one has display_loading_map_error, and it
  // calls neither the prologue nor the chapter screen.
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"NetGetNumberOfPlayers", "interface_fade_out", "new_game",
                                                     "show_cursor", "exit_networking", "display_main_menu",
                                                     "set_game_error"}));
}

// Calls start_game with and without its second argument set, then runs FadeInGameScreen itself,
// which the first half replaces with a trace.
TEST_F(BeginGameTest, StartingPlayEntersStateSeven) {
  trace_all({{game::toggle_menus, "toggle_menus"},
             {game::enter_screen, "enter_screen"},
             {game::validate_world_window, "validate_world_window"},
             {game::FadeInGameScreen, "FadeInGameScreen"},
             {game::set_keyboard_controller_status, "set_keyboard_controller_status"}});
  for (uint32_t changing : {0u, 1u}) {
    SCOPED_TRACE(changing);
    // The state, screen and cleared fields start with values other than those expected afterwards,
    // so a field that start_game fails to write is noticed.
    set_state(8);
    state_record().set(game_state_data::current_screen, 3);
    state_record().set(game_state_data::cleared, 3);
    set_ticks(777);
    trace.clear();
    call(game::start_game, {2, changing});
    std::vector<std::string> expected{"toggle_menus", "enter_screen", "validate_world_window", "FadeInGameScreen"};
    // Keyboard control is switched on just when the second argument is 0. The state fields below
    // must come out the same either way.
    if (!changing) expected.push_back("set_keyboard_controller_status");
    EXPECT_EQ(trace_names(), expected);
    EXPECT_EQ(trace[0].r[0], 1u);
    if (!changing) {
      EXPECT_EQ(trace.back().r[0], 1u);
    }
    EXPECT_EQ(state(), 7);
    EXPECT_EQ(phase(), 30);
    EXPECT_EQ(state_record().get(game_state_data::last_ticks), 777u);
    EXPECT_EQ(state_record().get(game_state_data::controller), 2);
    EXPECT_EQ(state_record().get(game_state_data::current_screen), 0);
    EXPECT_EQ(state_record().get(game_state_data::cleared), 0);
  }

  // The first frame: the panels only around a window that is not full screen.
  uint32_t full = 0;
  stand_in(game::game_window_is_full_screen, [&](GuestContext& c) { c.r[3] = full; });
  trace_all({{game::full_fade, "full_fade"}, {game::draw_panels, "draw_panels"}, {game::render_screen, "render_screen"}});
  stand_in(game::FadeInGameScreen, nullptr);
  for (uint32_t f : {0u, 1u}) {
    full = f;
    trace.clear();
    call(game::FadeInGameScreen);
    std::vector<std::string> expected{"full_fade", "validate_world_window", "render_screen", "full_fade"};
    // Position 1 is straight after the first full_fade, so the panels are drawn between the two
    // fades and before the world window is validated.
    if (!f) expected.insert(expected.begin() + 1, "draw_panels");
    EXPECT_EQ(trace_names(), expected);
    EXPECT_EQ(trace.front().r[0], 0u);
    EXPECT_EQ(trace.front().r[1], interface_table);
    // This is -1 as a 32-bit register value.
    EXPECT_EQ(first_call("render_screen").r[0], 0xFFFFFFFFu);
    EXPECT_EQ(trace.back().r[0], 1u);
    EXPECT_EQ(trace.back().r[1], interface_table);
  }
}

// Loading replaces the world record, stored difficulty included, so the current preference has to
// be written after the load. The test covers load_and_start_game directly, then the menu command
// that first asks for a file.
TEST_F(BeginGameTest, SavedGamesTakeTheCurrentDifficulty) {
  uint32_t loaded = 1, chosen = 1;
  stand_in(game::load_game_from_file, [&](GuestContext& c) {
    note("load_game_from_file", c);
    // Deliberately unlike the 3 that get_difficulty_level answers, so the final value tells which
    // of the two writes came last.
    guest_write16(world + 18, 1);  // the stored difficulty
    c.r[3] = loaded;
  });
  stand_in(game::choose_saved_game_to_load, [&](GuestContext& c) {
    note("choose_saved_game_to_load", c);
    c.r[3] = chosen;
  });
  stand_in(game::get_difficulty_level, [](GuestContext& c) { c.r[3] = 3; });
  trace_all({{game::interface_fade_out, "interface_fade_out"},
             {game::start_game, "start_game"},
             {game::force_system_colors, "force_system_colors"},
             {game::mark_collection, "mark_collection"},
             {game::display_loading_map_error, "display_loading_map_error"},
             {game::display_main_menu, "display_main_menu"}});
  uint32_t spec = new_global(70, 4);
  EXPECT_EQ(call(game::load_and_start_game, {spec}), 1u);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"interface_fade_out", "load_game_from_file", "start_game"}));
  EXPECT_EQ(first_call("load_game_from_file").r[0], spec);
  EXPECT_EQ(guest_read16(world + 18), 3);
  EXPECT_EQ(trace.back().r[0], 0u);
  EXPECT_EQ(trace.back().r[1], 0u);

  using V = std::vector<std::string>;
  struct Case {
    uint32_t chosen, loaded;
    V calls;
  };
  // The three outcomes are a cancelled file dialog, a successful load, and a failed load, which
  // restores the cursor and system colours before the error and the menu.
  const Case cases[] = {
      {0, 1, {"force_system_colors", "choose_saved_game_to_load", "display_main_menu"}},
      {1, 1,
       {"force_system_colors", "choose_saved_game_to_load", "mark_collection", "interface_fade_out",
        "load_game_from_file", "start_game"}},
      {1, 0,
       {"force_system_colors", "choose_saved_game_to_load", "mark_collection", "interface_fade_out",
        "load_game_from_file", "show_cursor", "force_system_colors", "display_loading_map_error",
        "display_main_menu"}},
  };
  trace_routine(game::show_cursor, "show_cursor");
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.chosen << " " << k.loaded);
    chosen = k.chosen;
    loaded = k.loaded;
    // Zero marks a record no load has touched, which lets the last check in this loop tell the
    // three outcomes apart.
    guest_write16(world + 18, 0);
    trace.clear();
    call(game::handle_load_game);
    EXPECT_EQ(trace_names(), k.calls);
    // The spec chosen is the one loaded.
    if (k.chosen) {
      // The two routines must be given the same guest address, so the choice made by the dialog is
      // still there when the load reads it.
      EXPECT_EQ(first_call("load_game_from_file").r[0], first_call("choose_saved_game_to_load").r[0]);
    }
    if (k.chosen) {
      EXPECT_EQ(first_call("mark_collection").r[1], 0u);
    }
    EXPECT_EQ(guest_read16(world + 18), k.chosen && k.loaded ? 3 : k.chosen ? 1 : 0);
  }
}

// The first half drives handle_network_game through gather and join, each accepted and cancelled.
// The second half drives finish_game for three controllers, with and without a return to the menu.
TEST_F(BeginGameTest, NetworkDialogsAndTheEndOfAGame) {
  uint32_t dialog_ok = 0;
  stand_in(game::network_gather, [&](GuestContext& c) {
    note("network_gather", c);
    c.r[3] = dialog_ok;
  });
  stand_in(game::network_join, [&](GuestContext& c) {
    note("network_join", c);
    c.r[3] = dialog_ok;
  });
  trace_all({{game::force_system_colors, "force_system_colors"},
             {game::mark_collection, "mark_collection"},
             {game::begin_game, "begin_game"},
             {game::display_main_menu, "display_main_menu"}});
  for (uint32_t gather : {0u, 1u}) {
    for (uint32_t ok : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << gather << " " << ok);
      dialog_ok = ok;
      set_state(8);
      trace.clear();
      call(game::handle_network_game, {gather});
      // State 15 is expected after a cancelled dialog as well as an accepted one.
      EXPECT_EQ(state(), 15);
      std::vector<std::string> expected{"force_system_colors", gather ? "network_gather" : "network_join"};
      if (ok) {
        expected.insert(expected.end(), {"mark_collection", "begin_game"});
      } else {
        expected.push_back("display_main_menu");
      }
      EXPECT_EQ(trace_names(), expected);
      if (ok) {
        // The first argument 1 is the network kind from the table in the first test, and the
        // second, checked below, leaves the cheat flag off.
        EXPECT_EQ(trace.back().r[0], 1u);
      }
      if (ok) {
        EXPECT_EQ(trace.back().r[1], 0u);
      }
    }
  }

  // These add to the traces set above; force_system_colors and display_main_menu are still traced
  // and occur in the lists below.
  trace_all({{game::set_keyboard_controller_status, "set_keyboard_controller_status"},
             {game::toggle_menus, "toggle_menus"},
             {game::set_fade_effect, "set_fade_effect"},
             {game::exit_screen, "exit_screen"},
             {game::CloseOpenScreenItem, "CloseOpenScreenItem"},
             {game::leaving_map, "leaving_map"},
             {game::free_and_unlock_memory, "free_and_unlock_memory"},
             {game::unload_all_collections, "unload_all_collections"},
             {game::unload_all_sounds, "unload_all_sounds"},
             {game::NetUnSync, "NetUnSync"},
             {game::display_net_game_stats, "display_net_game_stats"},
             {game::exit_networking, "exit_networking"}});
  const std::vector<std::string> common{"set_keyboard_controller_status", "toggle_menus", "set_fade_effect",
                                        "exit_screen"};
  const std::vector<std::string> release{"leaving_map", "free_and_unlock_memory", "unload_all_collections",
                                         "unload_all_sounds"};
  // The controller values are the kinds start_game stores: 0 local, 1 network, 2 about level. Kind
  // 2 skips CloseOpenScreenItem, and kind 1 adds the network steps after the map's memory and
  // collections are released.
  for (int16_t controller : {int16_t(0), int16_t(1), int16_t(2)}) {
    for (uint32_t to_menu : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << controller << " " << to_menu);
      set_state(7);
      state_record().set(game_state_data::controller, controller);
      trace.clear();
      call(game::finish_game, {to_menu});
      std::vector<std::string> expected = common;
      if (controller != 2) expected.push_back("CloseOpenScreenItem");
      expected.insert(expected.end(), release.begin(), release.end());
      // The statistics are displayed after NetUnSync but before exit_networking, so the order of
      // these four matters.
      if (controller == 1)
        expected.insert(expected.end(), {"NetUnSync", "force_system_colors", "display_net_game_stats", "exit_networking"});
      if (to_menu) expected.push_back("display_main_menu");
      EXPECT_EQ(trace_names(), expected);
      // Each pass starts in state 7. A network game moves to 15 for its statistics, and the other
      // kinds stay at 7 even when the menu is displayed.
      EXPECT_EQ(state(), controller == 1 ? 15 : 7) << "the state is left to the caller";
      EXPECT_EQ(trace[0].r[0], 0u);
      EXPECT_EQ(trace[1].r[0], 0u);
      EXPECT_EQ(trace[2].r[0], 0xFFFFFFFFu);
      EXPECT_EQ(first_call("leaving_map").r[0], 1u);
    }
  }
}

// The preferences dialog changes the graphics record in place; what changed decides whether
// the screen is set up anew or only the mode is applied again.
TEST_F(BeginGameTest, PreferencesReapplyTheModeOrReinitialiseTheScreen) {
  uint32_t graphics = new_global(38, 4);
  guest_write32(set_toc_slot(30936, 4), graphics);
  const uint8_t initial[38] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 8, 2, 128, 1, 224};
  struct Change {
    uint32_t offset;
    uint8_t value;
  };
  std::vector<Change> changes;
  stand_in(game::handle_preferences, [&](GuestContext& c) {
    note("handle_preferences", c);
    for (const Change& ch : changes) guest_write8(graphics + ch.offset, ch.value);
  });
  // Two monitors are the same when their slot, flags and depth are.
  stand_in(game::EqualGDSpec, [](GuestContext& c) {
    // Noted before the answer overwrites r3, because the test later checks the first argument.
    note("EqualGDSpec", c);
    // Six bytes starting at offset 28 cover 28 to 33. The monitor row changes byte 29 and counts
    // as different; the size row changes byte 35 and does not.
    c.r[3] = std::memcmp(guest_base + c.r[3], guest_base + c.r[4], 6) == 0;
  });
  trace_all({{game::change_screen_mode, "change_screen_mode"},
             {game::paint_window_black, "paint_window_black"},
             {game::initialize_screen, "initialize_screen"}});
  using V = std::vector<std::string>;
  // The monitor comparison is expected even when nothing changed, so it is part of each list.
  const V nothing{"handle_preferences", "EqualGDSpec"};
  const V reapply{"handle_preferences", "EqualGDSpec", "change_screen_mode"};
  const V reinitialise{"handle_preferences", "EqualGDSpec", "paint_window_black", "initialize_screen"};
  struct Case {
    const char* what;
    std::vector<Change> changes;
    V calls;
  };
  // Offsets are from the start of the graphics record. Gamma, size and resolution need only the
  // mode applied again, while depth, acceleration or another monitor requires the window blacked
  // out and the screen set up anew.
  const Case cases[] = {
      {"nothing", {}, nothing},
      {"gamma", {{11, 5}}, reapply},
      {"size", {{1, 2}}, reapply},
      {"resolution", {{4, 0}}, reapply},
      {"depth", {{9, 16}}, reinitialise},
      {"acceleration", {{3, 1}}, reinitialise},
      {"monitor", {{29, 4}}, reinitialise},
      {"monitor's size only", {{35, 0}}, nothing},  // beyond the mode: not compared
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Undoes the previous row's edits, so each row differs from the starting record by its own
    // change alone.
    std::memcpy(guest_base + graphics, initial, 38);
    changes = k.changes;
    trace.clear();
    call(game::do_preferences);
    EXPECT_EQ(trace_names(), k.calls);
    EXPECT_EQ(first_call("EqualGDSpec").r[0], graphics + 28);
    if (k.calls.back() == "change_screen_mode") {
      // The mode applied is the one at the start of the live record, which holds the new values,
      // not the earlier ones.
      EXPECT_EQ(trace.back().r[0], graphics);
      EXPECT_EQ(trace.back().r[1], 0u);
    }
    if (k.calls.back() == "initialize_screen") {
      EXPECT_EQ(trace.back().r[0], graphics);
    }
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
