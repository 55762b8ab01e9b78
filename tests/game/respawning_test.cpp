// Respawning and player starting locations: the pass every 301 ticks, monsters one per
// spawn polygon, items all at once per type, the random extras and their allowances, and
// the choice of the starting point seen least by players and monsters.
#include <deque>

#include "game/actors/placement.h"
#include "game/files/levels.h"
#include "game/network/network.h"  // kPhysicsBallItemType
#include "storage/vfs.h"
#include "support/log_capture.h"
#include "player_life_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::placement_entry;
using game::store;
using game::world_state_data;

namespace {

struct RespawningTest : PlayerLifeTest {
  uint32_t block = 0;
  std::deque<uint32_t> randoms;

  void SetUp() override {
    PlayerLifeTest::SetUp();
    block = set_toc_slot(30236, game::kPlacementInfoSize);
    game::item_placements.set(block);
    game::monster_placements.set(block + game::kPlacementTableSize);
    log_call(game::random, [this](GuestContext&) {
      EXPECT_FALSE(randoms.empty()) << "random drawn more often than expected";
      if (randoms.empty()) return 0xFFFFu;
      uint32_t v = randoms.front();
      randoms.pop_front();
      return v;
    });
  }
  void rule(bool monster, int t, int16_t minimum, int16_t maximum, int16_t random_count = 0, uint16_t chance = 0) {
    game::Ref<placement_entry> e = monster ? game::monster_placement(t) : game::item_placement(t);
    e.set(placement_entry::minimum_count, minimum);
    e.set(placement_entry::maximum_count, maximum);
    e.set(placement_entry::random_count, random_count);
    e.set(placement_entry::random_chance, chance);
  }
  void spawn_polygon(int p, int16_t type, int16_t x, int16_t y, int16_t floor) {
    game::Ref<game::polygon_data> poly = game::get_polygon(p);
    poly.set(game::polygon_data::type, 24);
    poly.set(game::polygon_data::permutation, type);
    poly.at(game::polygon_data::center).set(game::point2d::x, x);
    poly.at(game::polygon_data::center).set(game::point2d::y, y);
    poly.set(game::polygon_data::floor_height, floor);
  }
  int16_t live_monsters(int t) const { return world().get(world_state_data::live_monster_counts, uint32_t(t)); }
  int16_t random_monsters(int t) const { return world().get(world_state_data::random_monster_counts, uint32_t(t)); }
  int16_t random_items(int t) const { return world().get(world_state_data::random_item_counts, uint32_t(t)); }
  // new_monster as the real one counts: the type's live count + 1; the new monster's index.
  void monsters_made(uint32_t first = 100) {
    log_call(game::new_monster, [this, first](GuestContext& c) {
      int16_t t = game::s16(c.r[4]);
      world().set(world_state_data::live_monster_counts, uint32_t(t), int16_t(live_monsters(t) + 1));
      return first + uint32_t(calls_of("new_monster").size()) - 1;
    });
  }
  void recreate_monsters() {
    call(game::_recreate_monsters, {game::monster_placements.get(), world().address + 204, world().address + 76});
  }
  void recreate_items(int16_t n) {
    call(game::_recreate_objects, {5, uint32_t(n), game::item_placements.get(), world().address + 460,
                                   world().address + 332});
  }
};

TEST_F(RespawningTest, APassComesWhenMoreThan300TicksHavePassed) {
  log_calls({game::_recreate_monsters, game::_recreate_objects});
  store<int16_t>(physics + 24, 40);
  struct Case {
    int32_t last, tick;
    uint16_t options;
    std::vector<std::string> pass;
    int32_t last_after;
  } cases[] = {
      {0, 300, 0, {}, 0},
      {0, 301, 0, {"_recreate_objects"}, 301},
      {1000, 1300, 0x0010, {}, 1000},
      {5000, 200, 0, {}, 0},  // a new game: the stored tick starts again
      {5000, 301, 0, {"_recreate_objects"}, 301},
      {1000, 1301, 0x0010, {"_recreate_monsters", "_recreate_objects"}, 1301},
  };
  for (const Case& c : cases) {
    calls.clear();
    game::last_recreation_tick.set(c.last);
    world().set(world_state_data::tick_count, c.tick);
    world().set(world_state_data::game_options, c.options);
    call(game::recreate_objects);
    EXPECT_EQ(call_names(), c.pass) << c.last << " " << c.tick;
    EXPECT_EQ(game::last_recreation_tick.get(), c.last_after) << c.last << " " << c.tick;
  }
  GuestContext monsters = calls_of("_recreate_monsters")[0], items = calls_of("_recreate_objects")[0];
  EXPECT_EQ(monsters.r[3], game::monster_placements.get());
  EXPECT_EQ(monsters.r[4], world().address + 204);
  EXPECT_EQ(monsters.r[5], world().address + 76);
  EXPECT_EQ(items.r[3], 5u);
  EXPECT_EQ(items.r[4], 40u);
  EXPECT_EQ(items.r[5], game::item_placements.get());
  EXPECT_EQ(items.r[6], world().address + 460);
  EXPECT_EQ(items.r[7], world().address + 332);
}

TEST_F(RespawningTest, OneMonsterPerSpawnPolygonUpToTheMinimum) {
  monsters_made();
  log_calls({game::activate_monster, game::find_closest_appropriate_target});
  rule(true, 4, 2, 5);
  world().set(world_state_data::live_monster_counts, 4, 1);
  spawn_polygon(2, 4, 100, 200, -50);
  spawn_polygon(5, 4, 300, 400, 0);
  spawn_polygon(9, 4, 500, 600, 0);
  game::get_polygon(3).set(game::polygon_data::type, 5);
  game::get_polygon(3).set(game::polygon_data::permutation, 4);
  recreate_monsters();
  std::vector<std::string> expected = {"new_monster", "activate_monster", "find_closest_appropriate_target"};
  EXPECT_EQ(call_names(), expected);
  uint32_t location = calls[0].regs.r[3];
  // At the polygon's centre, on its floor, facing 0, no flags.
  EXPECT_EQ(load<int16_t>(location), 100);
  EXPECT_EQ(load<int16_t>(location + 2), 200);
  EXPECT_EQ(load<int16_t>(location + 4), -50);
  EXPECT_EQ(load<int16_t>(location + 6), 2);
  EXPECT_EQ(load<int16_t>(location + 8), 0);
  EXPECT_EQ(load<uint16_t>(location + 12), 0u);
  EXPECT_EQ(calls[0].regs.r[4], 4u);
  EXPECT_EQ(calls[1].regs.r[3], 100u);
  EXPECT_EQ(calls[2].regs.r[3], 100u);
  EXPECT_EQ(calls[2].regs.r[4], 1u);
  EXPECT_EQ(live_monsters(4), 2);
  EXPECT_TRUE(randoms.empty());

  // A monster that cannot be made is neither woken nor given a target.
  calls.clear();
  world().set(world_state_data::live_monster_counts, 4, 0);
  log_call(game::new_monster, [](GuestContext&) { return 0xFFFFFFFFu; });
  recreate_monsters();
  EXPECT_EQ(call_names(), (std::vector<std::string>{"new_monster", "new_monster", "new_monster"}));
}

TEST_F(RespawningTest, RandomMonstersUseUpTheirAllowance) {
  monsters_made();
  log_calls({game::activate_monster, game::find_closest_appropriate_target});
  rule(true, 4, 0, 5, 2, 0x8000);
  world().set(world_state_data::random_monster_counts, 4, 1);
  for (int p : {1, 2, 3}) spawn_polygon(p, 4, 0, 0, 0);
  randoms = {0x17FFF};  // the low 16 bits win; then the allowance is spent and nothing is drawn
  recreate_monsters();
  EXPECT_EQ(calls_of("new_monster").size(), 1u);
  EXPECT_EQ(random_monsters(4), 0);
  EXPECT_TRUE(randoms.empty());

  // A random count of -1: a draw for every spawn polygon, for ever, up to the maximum.
  calls.clear();
  rule(true, 4, 0, 2, -1, 0x8000);
  randoms = {0x8000, 0x0001};  // the third polygon finds the maximum reached and draws nothing
  recreate_monsters();
  EXPECT_EQ(calls_of("new_monster").size(), 1u);
  EXPECT_EQ(live_monsters(4), 2);
  EXPECT_EQ(random_monsters(4), 0);
  EXPECT_TRUE(randoms.empty());
}

TEST_F(RespawningTest, ItemsComeBackAllAtOncePerType) {
  log_calls({game::add_objects});
  rule(false, 0, 3, 5);
  rule(false, 1, 1, 5);
  world().set(world_state_data::live_item_counts, 1, 4);
  rule(false, 2, 0, 5, 3, 0x100);
  world().set(world_state_data::random_item_counts, 2, 3);
  rule(false, 3, 0, 5, -1, 0x100);
  rule(false, 6, 2, 5);  // the ball
  store<int16_t>(physics + game::kPhysicsBallItemType, 6);
  randoms = {0x00FF, 0x0100};  // type 2 wins its draw, type 3 does not
  recreate_items(7);
  std::vector<std::vector<uint32_t>> added;
  for (const GuestContext& c : calls_of("add_objects")) added.push_back({c.r[3], c.r[4], c.r[5], c.r[6]});
  EXPECT_EQ(added, (std::vector<std::vector<uint32_t>>{{5, 0, 3, 0}, {5, 2, 1, 0}, {5, 6, 2, 0}}));
  EXPECT_EQ(random_items(2), 2);

  // In a network ball game the ball never comes back this way.
  calls.clear();
  game::game_is_networked.set(1);
  world().set(world_state_data::game_type, 3);
  randoms = {0xFFFF, 0xFFFF};
  recreate_items(7);
  for (const GuestContext& c : calls_of("add_objects")) EXPECT_NE(c.r[4], 6u);
  EXPECT_EQ(calls_of("add_objects").size(), 1u);
}

struct StartingPointTest : RespawningTest {
  struct Point {
    int16_t polygon;
    int32_t player_distance, monster_distance;
  };
  std::vector<Point> points;
  std::map<int16_t, int> counts;  // starting points of each team; -1 any

  void SetUp() override {
    RespawningTest::SetUp();
    log_call(game::get_player_starting_location_and_facing, [this](GuestContext& c) {
      int16_t team = game::s16(c.r[3]);
      int n = counts.count(team) ? counts[team] : 0;
      if (c.r[6] == 0) return uint32_t(n);
      int16_t i = game::s16(c.r[4]);
      store<int16_t>(c.r[6], int16_t(1000 + i));
      store<int16_t>(c.r[6] + 2, int16_t(2000 + i));
      store<int16_t>(c.r[6] + 4, 0);
      store<int16_t>(c.r[6] + 6, points[i].polygon);
      store<int16_t>(c.r[6] + 8, int16_t(10 * i));
      store<int16_t>(c.r[6] + 10, 0);
      store<uint16_t>(c.r[6] + 12, uint16_t(i));
      return uint32_t(i + 1);
    });
    log_call(game::point_is_player_visible, [this](GuestContext& c) {
      int32_t d = distance_of(game::s16(c.r[4]), true);
      store<int32_t>(c.r[6], d);
      return d != 0x7FFFFFFF ? 1u : 0u;
    });
    log_call(game::point_is_monster_visible, [this](GuestContext& c) {
      int32_t d = distance_of(game::s16(c.r[3]), false);
      store<int32_t>(c.r[5], d);
      return d != 0x7FFFFFFF ? 1u : 0u;
    });
  }
  int32_t distance_of(int16_t polygon, bool player) {
    for (const Point& p : points)
      if (p.polygon == polygon) return player ? p.player_distance : p.monster_distance;
    return 0;
  }
  // The chosen point's index (its x - 1000).
  int choose(int16_t players, int16_t team, uint32_t random_value) {
    uint32_t location = new_global(14);
    randoms = {random_value};
    call(game::get_random_player_starting_location_and_facing, {uint32_t(players), uint32_t(int32_t(team)), 0, location});
    return load<int16_t>(location) - 1000;
  }
};

TEST_F(StartingPointTest, ThePointFarthestFromViewersAndMonstersWins) {
  constexpr int32_t kNone = 0x7FFFFFFF;
  points = {{3, 500, kNone}, {4, 900, 100}, {5, 800, 400}, {6, 1000, 0}, {7, kNone, kNone}};
  counts[2] = 5;
  // From 2 on: 1,000; a monster on 3 rules it out; a point nobody sees and no monster is near
  // scores 0xBFFFFFFE, which wins compared unsigned; 500 + 0x3FFFFFFF and 950 do not.
  EXPECT_EQ(choose(2, 2, 0x10002), 4);
  points[4].player_distance = 0;  // a player stands on it
  points[0].player_distance = 0;
  EXPECT_EQ(choose(2, 2, 1), 2);  // 900 + 50 < 800 + 200
  // Equal scores: the first from the random start.
  points = {{3, 700, 200}, {4, 700, 200}, {5, 100, 0}};
  counts[2] = 3;
  EXPECT_EQ(choose(2, 2, 1), 1);
  EXPECT_EQ(choose(2, 2, 2), 0);  // from 2: 2 scores nothing, 0 before 1
  // The players whose views count are handed on.
  EXPECT_EQ(calls_of("point_is_player_visible").back().r[3], 2u);
}

TEST_F(StartingPointTest, WhenNoPointScoresTheLastExaminedIsTaken) {
  points = {{3, 0, 100}, {4, 100, 0}, {5, 0, 0}};
  counts[-1] = 3;
  EXPECT_EQ(choose(1, -1, 4), 0);  // from 1: 1, 2, 0
  std::vector<GuestContext> visible = calls_of("point_is_player_visible");
  EXPECT_EQ(game::s16(visible.back().r[4]), 3);
}

TEST_F(StartingPointTest, ATeamWithoutStartingPointsStartsAnywhere) {
  points = {{3, 500, 500}, {4, 900, 900}};
  counts[-1] = 2;
  EXPECT_EQ(choose(1, 9, 0), 1);
  std::vector<int32_t> teams;
  for (const GuestContext& c : calls_of("get_player_starting_location_and_facing")) teams.push_back(game::s16(c.r[3]));
  EXPECT_EQ(teams, (std::vector<int32_t>{9, -1, -1, -1}));
}

// A level without any starting point is a damaged map file: the game's fatal alert for one,
// the level and the file named in the log, and no location written.
TEST_F(StartingPointTest, ALevelWithoutStartingPointsIsADamagedMap) {
  Recorded& alert = record(game::alert_user);
  std::strcpy(reinterpret_cast<char*>(guest_ptr(game::map_information.get() + 18)), "Empty Hall");
  write_fsspec(game::map_file_spec.address, HostFSSpec{-1, 2, "Some Map"});
  const uint32_t location = new_global(14);
  std::memset(guest_ptr(location), 0x5A, 14);
  const std::string log = capture_log([&] {
    call(game::get_random_player_starting_location_and_facing, {1, 3, 0, location});
  });
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(alert.calls[0].r[3], 0u);
  EXPECT_EQ(alert.calls[0].r[4], 128u);
  EXPECT_EQ(alert.calls[0].r[5], 23u);
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(location), guest_ptr(location) + 14), std::vector<uint8_t>(14, 0x5A));
  EXPECT_NE(log.find("level \"Empty Hall\" of \"Some Map\" has no starting point"), std::string::npos) << log;
}

}  // namespace

}  // namespace VH_TEST_UNIT
