// The checked build's table accessors: an index outside its table ends the run with a line
// that names the accessor, the index, the table's length and the routine last entered; an
// index inside reaches its record as the unchecked accessor does.
#include <functional>
#include <string>

#include "game/actors/players.h"
#include "game/actors/revisits.h"
#include "game/network/network_entry.h"
#include "game/network/statistics.h"
#include "game/render/shapes.h"
#include "game/shell/input.h"
#include "game/world/objects.h"
#include "game/world/platforms.h"
#include "support/map_fixture.h"
#include "support/text_in_order.h"

namespace VH_TEST_UNIT {

namespace {

struct CheckedTablesTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
#ifndef VH_CHECKED_TABLES
    GTEST_SKIP() << "the table accessors are checked in the sanitizer build only";
#endif
    load_map(map_builder::build(map_builder::corridor()));
  }
  // The eight player records and their queues; returns the records' address.
  uint32_t place_players() {
    set_toc_slot(31140, 4);
    game::players.set(new_global(8 * game::player_data::kSize));
    game::action_queues.set(new_global(8 * game::action_queue::kSize));
    return game::players.get();
  }
};

TEST_F(CheckedTablesTest, AnIndexOutsideItsTableEndsTheRunNamingIt) {
  const int32_t lines = game::world().get(game::world_state_data::line_count);
  const int32_t polygons = game::world().get(game::world_state_data::polygon_count);
  ASSERT_GT(lines, 0);
  const uint32_t out = new_global(6);
  struct Case {
    std::string what;
    std::function<void()> access;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"a routine's line just past the level's",
       [&] {
         call(game::calculate_line_midpoint, {uint32_t(lines), out});
       },
       "FATAL: get_line: index " + std::to_string(lines) + " outside its table of " + std::to_string(lines) +
           " in calculate_line_midpoint\n"},
      {"a routine's line -1",
       [&] {
         call(game::calculate_line_midpoint, {uint32_t(-1), out});
       },
       "FATAL: get_line: index -1 outside its table of " + std::to_string(lines) + " in calculate_line_midpoint\n"},
      {"a polygon past the level's", [&] { game::get_polygon(polygons); },
       "FATAL: get_polygon: index " + std::to_string(polygons) + " outside its table of " + std::to_string(polygons)},
      {"an object past the array", [] { game::get_object(game::kMaximumObjects); },
       "FATAL: get_object: index 384 outside its table of 384"},
      {"the end of a table not at its end",
       [&] { game::table_end<game::line_data>("lines_end", game::lines.get(), lines - 1, [&] { return lines; }); },
       "FATAL: lines_end: index " + std::to_string(lines - 1) + " outside its table of " + std::to_string(lines)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(c.access(), ::testing::ExitedWithCode(1), TextInOrder({c.line, "recent function entries"}));
  }
  // Inside, and at the end for the end's form, the record is the unchecked one's.
  EXPECT_EQ(game::get_line(lines - 1).address, game::lines.get() + uint32_t(lines - 1) * game::line_data::kSize);
  EXPECT_EQ(game::table_end<game::line_data>("lines_end", game::lines.get(), lines, [&] { return lines; }).address,
            game::lines.get() + uint32_t(lines) * game::line_data::kSize);
}

// A count read as -1 (or any negative count) is no table at all: every index is out, -1 as
// well, and such a table has no end.
TEST_F(CheckedTablesTest, ANegativeLengthHoldsEveryIndexOut) {
  game::world().set(game::world_state_data::line_count, -1);
  const auto end = [](int32_t i) {
    game::table_end<game::line_data>("lines_end", game::lines.get(), i, [] { return -1; });
  };
  struct Case {
    std::string what;
    std::function<void()> access;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"line 0 of a count of -1", [] { game::get_line(0); }, "FATAL: get_line: index 0 outside its table of -1"},
      {"line 1 of a count of -1", [] { game::get_line(1); }, "FATAL: get_line: index 1 outside its table of -1"},
      {"line -1 of a count of -1", [] { game::get_line(-1); }, "FATAL: get_line: index -1 outside its table of -1"},
      {"line -2 of a count of -2",
       [] {
         game::world().set(game::world_state_data::line_count, -2);
         game::get_line(-2);
       },
       "FATAL: get_line: index -2 outside its table of -2"},
      {"the end -1 of a count of -1", [&] { end(-1); }, "FATAL: lines_end: index -1 outside its table of -1"},
      {"the end 0 of a count of -1", [&] { end(0); }, "FATAL: lines_end: index 0 outside its table of -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(c.access(), ::testing::ExitedWithCode(1), TextInOrder({c.line}));
  }
}

// An index that names a player is held to the players in the game, not to the eight records
// (and a count above eight to the eight); a walk over every record takes the capacity's form.
TEST_F(CheckedTablesTest, APlayerIndexIsHeldToThePlayersInTheGame) {
  const uint32_t array = place_players();
  struct Case {
    int16_t count;
    int32_t index;
    std::string line;  // empty: inside
  };
  const Case cases[] = {
      {2, 0, ""},
      {2, 1, ""},
      {2, 2, "FATAL: get_player: index 2 outside its table of 2"},
      {2, 7, "FATAL: get_player: index 7 outside its table of 2"},
      {0, 0, "FATAL: get_player: index 0 outside its table of 0"},
      {8, 7, ""},
      {9, 8, "FATAL: get_player: index 8 outside its table of 8"},
      {-1, 0, "FATAL: get_player: index 0 outside its table of -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " players, index " << c.index);
    game::world().set(game::world_state_data::player_count, c.count);
    if (c.line.empty()) {
      EXPECT_EQ(game::get_player(c.index).address, array + uint32_t(c.index) * game::player_data::kSize);
      EXPECT_EQ(game::get_action_queue(c.index).address, game::action_queues.get() + 8 * uint32_t(c.index));
    } else {
      EXPECT_EXIT(game::get_player(c.index), ::testing::ExitedWithCode(1), TextInOrder({c.line}));
      EXPECT_EXIT(game::get_action_queue(c.index), ::testing::ExitedWithCode(1),
                  TextInOrder({"FATAL: get_action_queue: index " + std::to_string(c.index)}));
    }
  }
}

TEST_F(CheckedTablesTest, TheCapacityFormsOfThePlayersReachEveryRecord) {
  const uint32_t array = place_players();
  game::world().set(game::world_state_data::player_count, 0);
  EXPECT_EQ(game::player_record_of_capacity(7).address, array + 7 * game::player_data::kSize);
  EXPECT_EQ(game::action_queue_of_capacity(7).address, game::action_queues.get() + 7 * 8);
  EXPECT_EXIT(game::player_record_of_capacity(8), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: player_record_of_capacity: index 8 outside its table of 8"}));
  EXPECT_EXIT(game::action_queue_of_capacity(-1), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: action_queue_of_capacity: index -1 outside its table of 8"}));
}

// The platform definitions lie in the game's data section from r2-24752 (0x01101F50): the
// 5,208 whole records of 60 bytes up to the section's end (0x0114E414) are types a map may
// name; the next type, and any negative one, lies outside the game's data.
TEST_F(CheckedTablesTest, APlatformTypeIsHeldToTheDefinitionsInTheGamesData) {
  const uint32_t table = 0x01101F50;
  EXPECT_EQ(game::get_platform_definition(0).address, table);
  EXPECT_EQ(game::get_platform_definition(1).address, table + 60);
  EXPECT_EQ(game::get_platform_definition(5207).address, table + 5207 * 60);
  EXPECT_EQ(call(game::get_defaults_for_platform_type, {5207}), table + 5207 * 60 + 16);
  EXPECT_EXIT(game::get_platform_definition(5208), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: get_platform_definition: index 5208 outside its table of 5208"}));
  EXPECT_EXIT(game::get_platform_definition(-1), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: get_platform_definition: index -1 outside its table of 5208"}));
  EXPECT_EXIT(call(game::get_defaults_for_platform_type, {32767}), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: get_platform_definition: index 32767 outside its table of 5208 in "
                           "get_defaults_for_platform_type"}));
}

// The tables once indexed by hand: each accessor holds an index to its table's length, a
// count in use where the game keeps one.
TEST_F(CheckedTablesTest, TablesOnceIndexedByHandStopAtTheirLengths) {
  const uint32_t record = game::revisit_records.address + 3 * game::kRevisitRecordSize;  // level 3's
  const auto objects = [&](int32_t n) { game::store<int32_t>(record + 4, n); };
  struct Case {
    std::string what;
    std::function<void()> access;
    std::string line;  // empty: inside
  };
  const std::vector<Case> cases = {
      {"key 23", [] { game::current_key_definition(23); }, ""},
      {"key 24", [] { game::current_key_definition(24); }, "current_key_definition: index 24 outside its table of 24"},
      {"setup 4", [] { game::standard_key_setup(4); }, ""},
      {"setup 5", [] { game::standard_key_setup(5); }, "standard_key_setup: index 5 outside its table of 5"},
      {"collection 1023", [] { game::collection_header_of(1023); }, ""},
      {"collection 1024", [] { game::collection_header_of(1024); },
       "collection_header_of: index 1024 outside its table of 1024"},
      {"lossy handler 2", [] { game::lossy_handler_of(2); }, ""},
      {"lossy handler -1", [] { game::lossy_handler_of(-1); }, "lossy_handler_of: index -1 outside its table of 3"},
      {"ranking 1 of two players",
       [] {
         game::world().set(game::world_state_data::player_count, 2);
         game::post_game_ranking_of(1);
       },
       ""},
      {"ranking 2 of two players",
       [] {
         game::world().set(game::world_state_data::player_count, 2);
         game::post_game_ranking_of(2);
       },
       "post_game_ranking_of: index 2 outside its table of 2"},
      {"revisit entry 2 of 3",
       [&] {
         objects(3);
         game::revisit_entry_at(record, 2);
       },
       ""},
      {"revisit entry 3 of 3",
       [&] {
         objects(3);
         game::revisit_entry_at(record, 3);
       },
       "revisit_entry_at: index 3 outside its table of 3"},
      {"revisit entry 384 of a count of 500",
       [&] {
         objects(500);
         game::revisit_entry_at(record, 384);
       },
       "revisit_entry_at: index 384 outside its table of 384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.line.empty()) c.access();
    else EXPECT_EXIT(c.access(), ::testing::ExitedWithCode(1), TextInOrder({"FATAL: " + c.line}));
  }
  objects(3);
  EXPECT_EQ(game::revisit_entry_at(record, 2).address, record + 8 + 2 * game::revisit_entry::kSize);
  EXPECT_EQ(game::collection_header_of(5).address, game::collection_headers.address() + 5 * 32);
}

}  // namespace

}  // namespace VH_TEST_UNIT
