// New game, level change and revert, with the loader, the world and the actors stood in.
#include <gtest/gtest.h>

#include <cstring>

#include "game/files/levels.h"
#include "game/network/network.h"
#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
using game::world_state_data;

namespace {

// Runs the level-change and new-game routines on a world whose collaborators only log their call
// and return a set answer. A test prepares world state, records or an entry, runs goto_level,
// new_game or revert_game, then compares the call log with the expected order and arguments. The
// log keeps growing within a test, so a second scenario has to clear calls first. SetUp must run
// the base SetUp and install_blocks before it fills the player slot and the call answers.
struct NewGameTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    guest_write32(set_toc_slot(31140, 4), new_global(8 * game::kPlayerDataSize));  // players
    for (HostRoutine r : {game::SaveLevel, game::leaving_map, game::recreate_players_for_new_level,
                          game::place_initial_objects, game::PlaceRevisitedLevelObjects,
                          game::initialize_control_panels_for_level, game::set_random_seed,
                          game::initialize_map_for_new_game, game::set_local_player_index,
                          game::set_current_player_index, game::reset_player_queues, game::get_application_filedesc,
                          game::getpstr, game::FadeInGameScreen, game::load_game_from_file})
      log_calls({r}, 0);
    // These two must answer 1 for a change to run to its end; a test that wants entry to fail logs
    // entering_map again with 0.
    log_calls({game::entering_map, game::NetChangeMap}, 1);
    // A new player is counted, as the real one counts it.
    log_call(game::new_player, [this](GuestContext&) {
      // The old count is the new player's index: the first call returns 0 and leaves 1, the second
      // returns 1 and leaves 2.
      const int16_t i = world().get(game::world_state_data::player_count);
      world().set(game::world_state_data::player_count, int16_t(i + 1));
      return uint32_t(i);
    });
    log_call(game::NetGetLocalPlayerIndex, [](GuestContext&) { return 3u; });
    // load_fails is read at each call, not at SetUp, so a test can switch it at any point before
    // the change.
    log_call(game::load_level_from_map, [this](GuestContext&) { return load_fails ? 0u : 1u; });
  }
  bool load_fails = false;
  // An entry is 70 bytes: the level at 0, the tag at 2 and, where a test needs one, the level name
  // from 4.
  uint32_t entry_for(int16_t level, int16_t tag) {
    uint32_t e = new_global(70, 4);
    store<int16_t>(e, level);
    store<int16_t>(e + 2, tag);
    return e;
  }
  uint32_t record_of(int level) { return game::revisit_records.address + uint32_t(level) * game::kRevisitRecordSize; }
  // Each call adds its name, its arguments for the few routines where they matter, and a space, so
  // the expected strings must end in a space too.
  std::string describe() const {
    std::string out;
    for (const Call& c : calls) {
      out += c.name;
      if (c.name == "SaveLevel" || c.name == "leaving_map" || c.name == "load_level_from_map")
        out += "(" + std::to_string(int32_t(c.regs.r[3])) + ")";
      if (c.name == "recreate_players_for_new_level")
        out += "(" + std::to_string(int16_t(c.regs.r[3])) + "," + std::to_string(c.regs.r[4]) + ")";
      // The inverse of record_of: the record's address is turned back into a level number so that
      // the expected text can name it.
      if (c.name == "PlaceRevisitedLevelObjects")
        out += "(" + std::to_string((c.regs.r[3] - game::revisit_records.address) / game::kRevisitRecordSize) + ")";
      out += " ";
    }
    return out;
  }
};

// A local change saves the old level and loads the new one; a networked one skips the save and
// calls NetChangeMap instead. Going back or staying passes the entry's tag and 1 to
// recreate_players_for_new_level, while the networked case from 3 to 1 passes 0,0 despite its tag
// of 4.
TEST_F(NewGameTest, LevelChangesAsTheirCalls) {
  struct Case {
    const char* what;
    bool networked;
    int16_t from, to, tag;
    const char* calls;
  } cases[] = {
      {"forward", false, 2, 3, 0,
       "SaveLevel(2) leaving_map(0) load_level_from_map(3) recreate_players_for_new_level(0,0) entering_map "
       "PlaceRevisitedLevelObjects(3) initialize_control_panels_for_level "},
      {"back", false, 3, 1, 4,
       "SaveLevel(3) leaving_map(0) load_level_from_map(1) recreate_players_for_new_level(4,1) entering_map "
       "place_initial_objects initialize_control_panels_for_level "},
      {"same level", false, 3, 3, 2,
       "SaveLevel(3) leaving_map(0) load_level_from_map(3) recreate_players_for_new_level(2,1) entering_map "
       "PlaceRevisitedLevelObjects(3) initialize_control_panels_for_level "},
      {"networked", true, 3, 1, 4,
       "leaving_map(0) NetChangeMap recreate_players_for_new_level(0,0) entering_map place_initial_objects "
       "initialize_control_panels_for_level "},
      {"to level 28", false, 27, 28, 0,
       "SaveLevel(27) leaving_map(0) load_level_from_map(28) recreate_players_for_new_level(0,0) entering_map "
       "place_initial_objects initialize_control_panels_for_level "},
  };
  for (const Case& c : cases) {
    calls.clear();
    std::memset(guest_ptr(game::revisit_records.address), 0, game::revisit_records.size);
    // A non-zero first word is what marks a level as visited, so changes to level 3 place
    // revisited objects and those to 1 and 28 place initial ones.
    store<int32_t>(record_of(3), 1);  // level 3 was visited before
    game::game_is_networked.set(c.networked ? 1 : 0);
    world().set(world_state_data::level_number, c.from);
    EXPECT_EQ(call(game::goto_level, {entry_for(c.to, c.tag), 0}), 1u) << c.what;
    EXPECT_EQ(describe(), c.calls) << c.what;
    // The logged loader writes nothing to the world, so goto_level itself must have set the
    // number.
    EXPECT_EQ(world().get(world_state_data::level_number), c.to) << c.what;
  }
}

TEST_F(NewGameTest, AFailedLoadOrEntryStopsTheChange) {
  world().set(world_state_data::level_number, 1);
  game::game_error_code.set(5);  // the loader's error, left pending
  load_fails = true;
  EXPECT_EQ(call(game::goto_level, {entry_for(2, 0), 0}), 0u);
  EXPECT_EQ(describe(), "SaveLevel(1) leaving_map(0) load_level_from_map(2) ");
  // load_fails stays true, yet the next change gets past the loader: with no error pending, its
  // answer of 0 does not stop goto_level. This part therefore tests the failure of entering_map
  // alone.
  game::game_error_code.set(0);
  calls.clear();
  log_calls({game::entering_map}, 0);
  EXPECT_EQ(call(game::goto_level, {entry_for(2, 0), 0}), 0u);
  // SaveLevel(1) shows that the failed change before it left level_number at 1. No objects are
  // placed once entering_map answers 0.
  EXPECT_EQ(describe(), "SaveLevel(1) leaving_map(0) load_level_from_map(2) recreate_players_for_new_level(0,0) "
                        "entering_map ");
}

TEST_F(NewGameTest, NewGameLoadsCreatesPlayersAndKeepsTheRevertInformation) {
  uint32_t information = new_global(18, 4);
  // Rising bytes 0x40 to 0x51 make every offset recognisable in the copies checked below.
  for (int i = 0; i < 18; ++i) store<uint8_t>(information + i, uint8_t(0x40 + i));
  uint32_t starts = new_global(80, 4);
  // Each start takes 40 bytes: three halfwords at 0, 2 and 4, then the name at 6. The second start
  // therefore begins at 40 and its name at 46.
  store<int16_t>(starts + 0, 0);
  store<int16_t>(starts + 2, 11);
  store<int16_t>(starts + 4, 5);
  std::strcpy(reinterpret_cast<char*>(guest_ptr(starts + 6)), "Ana");
  store<int16_t>(starts + 40, 1);
  store<int16_t>(starts + 42, 12);
  store<int16_t>(starts + 44, 6);
  std::strcpy(reinterpret_cast<char*>(guest_ptr(starts + 46)), "Bo");
  uint32_t entry = entry_for(0, 0);
  std::strcpy(reinterpret_cast<char*>(guest_ptr(entry + 4)), "Arrival");
  store<int32_t>(record_of(0), 1);  // cleared by initialize_map_for_new_game in the game

  EXPECT_EQ(call(game::new_game, {2, 1, information, starts, entry}), 1u);
  // Objects are placed before the players are created, and entering_map comes last, once the
  // player indices are set and the queues reset.
  EXPECT_EQ(describe(),
            "get_application_filedesc getpstr set_random_seed initialize_map_for_new_game NetChangeMap "
            "place_initial_objects initialize_control_panels_for_level new_player new_player NetGetLocalPlayerIndex "
            "set_local_player_index NetGetLocalPlayerIndex set_current_player_index reset_player_queues "
            "entering_map ");
  // The block holds the 18 information bytes at 2, the first start at 20, the 70-byte entry at 60,
  // the file description at 130 and the name at 136.
  game::Ref<game::revert_game_data> info{game::revert_game_info.address};
  EXPECT_EQ(calls_of("get_application_filedesc")[0].r[3], info.address + 130);
  EXPECT_EQ(calls_of("getpstr")[0].r[3], info.address + 136);
  EXPECT_EQ(calls_of("getpstr")[0].r[5], 4u);
  // The seed is the big-endian halfword at offset 10 of the information: 0x40 + 10 and 0x40 + 11
  // give 0x4A4B.
  EXPECT_EQ(calls_of("set_random_seed")[0].r[3], 0x4A4Bu);
  EXPECT_EQ(load<uint8_t>(world().address + 6), 0x40);
  EXPECT_EQ(load<uint8_t>(world().address + 23), 0x51);
  auto players = calls_of("new_player");
  EXPECT_EQ(players[1].r[3], 1u);
  // The last two halfwords of a start change places on the way: the one at 4 (6) goes in r4, the
  // one at 2 (12) in r5.
  EXPECT_EQ(players[1].r[4], 6u);
  EXPECT_EQ(players[1].r[5], 12u);
  EXPECT_STREQ(reinterpret_cast<const char*>(guest_ptr(game::players.get() + game::kPlayerDataSize + 8)), "Bo");
  EXPECT_EQ(calls_of("set_local_player_index")[0].r[3], 3u);
  EXPECT_EQ(game::game_is_networked.get(), 1);
  // Only the first player's start goes into the revert information.
  EXPECT_EQ(info.get(game::revert_game_data::reload_saved_game), 0);
  EXPECT_EQ(load<uint8_t>(info.address + 2 + 17), 0x51);
  EXPECT_STREQ(reinterpret_cast<const char*>(guest_ptr(info.address + 20 + 6)), "Ana");
  EXPECT_STREQ(reinterpret_cast<const char*>(guest_ptr(info.address + 60 + 4)), "Arrival");

  // The save dialog's default name is the one getpstr left at +136.
  const uint8_t name[] = {4, 'G', 'a', 'm', 'e'};
  // A Pascal string: the count byte 4, then four characters, so five bytes are compared.
  std::memcpy(guest_ptr(info.address + 136), name, sizeof name);
  uint32_t out = new_global(256, 4);
  call(game::get_current_saved_game_name, {out});
  EXPECT_EQ(std::memcmp(guest_ptr(out), name, sizeof name), 0);

  // Revert: a one-player local game from the stored start, then the fade in.
  calls.clear();
  EXPECT_EQ(call(game::revert_game), 1u);
  // Revert passes 1 to leaving_map, where goto_level passes 0.
  EXPECT_EQ(calls_of("leaving_map")[0].r[3], 1u);
  EXPECT_EQ(calls_of("new_player").size(), 1u);
  EXPECT_EQ(game::game_is_networked.get(), 0);
  EXPECT_EQ(calls.back().name, "FadeInGameScreen");
  // After a save or load, revert reloads the saved game.
  calls.clear();
  info.set(game::revert_game_data::reload_saved_game, 1);
  EXPECT_EQ(call(game::revert_game), 0u);  // the stand-in load answers 0: no fade in
  // No level is loaded and no player created on this path; the saved game is left to supply them.
  EXPECT_EQ(describe(), "leaving_map(1) load_game_from_file ");
  EXPECT_EQ(calls_of("load_game_from_file")[0].r[3], info.address + 130);
}

TEST_F(NewGameTest, ANewGameWhoseLevelFailsCreatesNoPlayers) {
  load_fails = true;
  // The pending error goes with the loader's 0, as in the goto_level failure, where the answer
  // alone did not stop the change.
  game::game_error_code.set(5);
  uint32_t information = new_global(18, 4), starts = new_global(40, 4);
  EXPECT_EQ(call(game::new_game, {1, 0, information, starts, entry_for(9, 0)}), 0u);
  EXPECT_TRUE(calls_of("new_player").empty());
  EXPECT_TRUE(calls_of("entering_map").empty());
}

}  // namespace

}  // namespace VH_TEST_UNIT
