// Moving a monster: the step and its leg, walls, platforms and low ceilings ahead, other
// monsters and scenery in the way, the sidestep, the player's object test, and floors and
// ceilings that move under and over monsters.
#include <string>
#include <vector>

#include "monster_behaviour_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::monster_definition;
using game::polygon_data;

namespace {

struct MonsterMovementTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    log(game::advance_monster_path, "advance");
    log(game::monster_needs_path, "needs_path");
    log(game::monster_moved, "moved");
  }
  // An active melee alien in the middle square facing east with a leg to walk.
  int32_t walker(int16_t x = 1536, int16_t y = 1536, int16_t leg = 100) {
    int32_t obj = make_monster(0, kMeleeAlien, 4, x, y);
    m(0).set(monster_data::path_segment_length, leg);
    m(0).set(monster_data::goal_polygon, -1);
    return obj;
  }
  uint32_t translate(int16_t distance) { return call(game::translate_monster, {0, u(distance)}); }
};

TEST_F(MonsterMovementTest, AStepWalksTheLegAndAUsedUpLegTurnsToTheNextPoint) {
  int32_t obj = walker(1536, 1536, 100);
  EXPECT_EQ(translate(30), 1u);
  EXPECT_EQ(object(obj).get(map_object::x), 1566);
  EXPECT_EQ(m(0).get(monster_data::path_segment_length), 70);
  EXPECT_TRUE(of("advance").empty());

  // 10 left at a speed of 30: no step, the leg goes to -20 and the path advances.
  m(0).set(monster_data::path_segment_length, 10);
  EXPECT_EQ(translate(30), 1u);
  EXPECT_EQ(object(obj).get(map_object::x), 1566);
  EXPECT_EQ(m(0).get(monster_data::path_segment_length), -20);
  EXPECT_EQ(names("advance"), (std::vector<std::string>{"advance(0)"}));

  // Stepping into the next square reports the change of polygon.
  object(obj).set(map_object::x, 2040);
  m(0).set(monster_data::path_segment_length, 100);
  EXPECT_EQ(translate(30), 1u);
  EXPECT_EQ(object(obj).get(map_object::polygon), 5);
  ASSERT_EQ(of("moved").size(), 1u);
  EXPECT_EQ(int16_t(of("moved")[0].regs.r[4]), 4);
}

TEST_F(MonsterMovementTest, AWallAheadEndsAShortLegAndBlocksALongOne) {
  // The outer wall of square 5 is 100 units ahead, within the feeler's radius + 128.
  int32_t obj = make_monster(0, kMeleeAlien, 5, 2972, 1536);
  m(0).set(monster_data::path_segment_length, 100);
  EXPECT_EQ(translate(30), 1u);
  EXPECT_EQ(m(0).get(monster_data::path_segment_length), -30) << "zeroed by the feeler, then the step";
  EXPECT_EQ(names("advance"), (std::vector<std::string>{"advance(0)"}));
  EXPECT_TRUE(of("needs_path").empty());
  EXPECT_EQ(object(obj).get(map_object::x), 2972);

  calls.clear();
  m(0).set(monster_data::path_segment_length, 200);
  EXPECT_EQ(translate(30), 0u);
  EXPECT_EQ(m(0).get(monster_data::path_segment_length), 200);
  ASSERT_EQ(of("needs_path").size(), 1u);
  EXPECT_EQ(of("needs_path")[0].regs.r[4] & 0xFF, 1u) << "at once";
  EXPECT_TRUE(of("advance").empty());
  EXPECT_EQ(object(obj).get(map_object::x), 2972);
}

TEST_F(MonsterMovementTest, ALowCeilingAheadSetsTheDesiredHeight) {
  game::get_polygon(5).set(polygon_data::ceiling_height, 550);
  struct Case {
    int16_t floor;
    uint32_t moved;
  };
  for (Case c : {Case{100, 1u}, Case{300, 0u}}) {
    calls.clear();
    game::get_polygon(5).set(polygon_data::floor_height, c.floor);
    int32_t obj = walker(1990, 1536, 400);
    m(0).set(monster_data::desired_height, 0);
    EXPECT_EQ(translate(20), c.moved) << c.floor;
    EXPECT_EQ(m(0).get(monster_data::desired_height), c.floor);
    EXPECT_EQ(object(obj).get(map_object::x), c.moved ? 2010 : 1990);
    call(game::remove_map_object, {u(obj)});
  }
}

// The terrain feeler and the platform's answers, each case from a stood-in feeler.
TEST_F(MonsterMovementTest, PlatformsAheadAndUnderfoot) {
  struct Case {
    int16_t feature;
    int32_t code;          // the platform's answer
    int32_t tick;
    uint32_t result;
    bool waiting;
    bool asks_platform;    // try_and_change_platform_state(7, 1)
    bool needs_path;
  };
  const Case cases[] = {
      {1, 1, 100, 0, true, true, false},   // enterable later: wait, ask on tick & 3 == 0
      {1, 1, 101, 0, true, false, false},  // ... and not on the other ticks
      {1, 0, 100, 1, false, false, true},  // never: re-plan, and step
      {1, 3, 100, 1, false, false, false},
      {2, 5, 100, 0, true, false, false},  // leaving later: wait on it
      {2, 4, 100, 1, false, false, true},
      {2, 7, 100, 1, false, false, false},
      {0, 0, 100, 0, false, false, false},  // blocked
  };
  definition(kMeleeAlien).set(monster_definition::platform_retry_mask, 3);
  int32_t feature = 0, code = 0;
  stand_in(game::find_obstructing_terrain_feature, [&](GuestContext& g) {
    game::store<int16_t>(g.r[4], 7);
    game::store<int16_t>(g.r[5], 3);
    g.r[3] = u(feature);
  });
  log(game::monster_can_enter_platform, "enter");
  log(game::monster_can_leave_platform, "leave");
  log(game::try_and_change_platform_state, "switch_on");
  answers["enter"] = answers["leave"] = [&](GuestContext&) { return u(code); };
  int32_t obj = walker();
  for (const Case& c : cases) {
    calls.clear();
    feature = c.feature, code = c.code;
    game::world().set(game::world_state_data::tick_count, c.tick);
    m(0).set(monster_data::flags, 0x9000);
    object(obj).set(map_object::x, 1536);
    m(0).set(monster_data::path_segment_length, 100);
    std::string label = std::to_string(c.feature) + "/" + std::to_string(c.code) + "/" + std::to_string(c.tick);
    EXPECT_EQ(translate(30), c.result) << label;
    EXPECT_EQ((m(0).get(monster_data::flags) & 0x0800) != 0, c.waiting) << label;
    EXPECT_EQ(of("switch_on").size(), c.asks_platform ? 1u : 0u) << label;
    EXPECT_EQ(of("needs_path").size(), c.needs_path ? 1u : 0u) << label;
    EXPECT_EQ(object(obj).get(map_object::x), c.result ? 1566 : 1536) << label;
    const char* asked = c.feature == 1 ? "enter" : c.feature == 2 ? "leave" : nullptr;
    if (asked) {
      ASSERT_EQ(of(asked).size(), 1u) << label;
      GuestContext r = of(asked)[0].regs;
      EXPECT_EQ((std::vector<int32_t>{int16_t(r.r[3]), int16_t(r.r[4]), int16_t(r.r[5]), int16_t(r.r[6]), int16_t(r.r[7])}),
                (std::vector<int32_t>{7, 3, 600, -512, 256}))
          << label;
    }
    if (c.asks_platform) {
      EXPECT_EQ(of("switch_on")[0].regs.r[4], 1u);
    }
  }
}

TEST_F(MonsterMovementTest, AFriendInTheWay) {
  log(game::deactivate_monster, "deactivate");
  log(game::attempt_evasive_manouvers, "evade");
  log_action_and_mode();
  // Its own random draws decide the 1-in-8 deactivation: find a seed of each kind.
  auto seed_where = [&](bool low_bits_zero) {
    for (uint32_t s = 1; s < 65536; ++s) {
      set_toc_half(28928, uint16_t(s));
      bool zero = (call(game::random) & 7) == 0;
      if (zero == low_bits_zero) return uint16_t(s);
    }
    return uint16_t(0);
  };
  const uint16_t deactivating = seed_where(true), staying = seed_where(false);
  struct Case {
    uint16_t seed;
    int16_t goal;
    int16_t mode;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {deactivating, -1, 0, {"deactivate(0)"}},
      {deactivating, 4, 0, {"deactivate(0)"}},  // already in its goal polygon
      {deactivating, 7, 0, {"needs_path(0)", "set_mode(0)"}},
      {staying, -1, 0, {"needs_path(0)", "set_mode(0)"}},
      {deactivating, -1, 2, {"needs_path(0)", "set_mode(0)"}},  // not unlocked: no draw
      {deactivating, -1, 1, {"evade(0)"}},  // locked: it sidesteps
  };
  walker();
  make_monster(1, kRangedMonster, 4, 1834, 1536);  // no enemy of the alien
  for (const Case& c : cases) {
    calls.clear();
    set_toc_half(28928, c.seed);
    m(0).set(monster_data::flags, 0x9000);
    m(0).set(monster_data::goal_polygon, c.goal);
    m(0).set(monster_data::mode, c.mode);
    m(0).set(monster_data::target, c.mode ? 9 : -1);
    EXPECT_EQ(translate(30), 0u);
    std::vector<std::string> got;
    for (const Call& k : calls)
      if (k.name != "set_action") got.push_back(k.name + "(" + std::to_string(int16_t(k.regs.r[3])) + ")");
    EXPECT_EQ(got, c.expected) << c.goal << " " << c.mode;
    EXPECT_TRUE(m(0).get(monster_data::flags) & 0x0800) << "marked waiting";
    EXPECT_EQ(o(0).get(map_object::x), 1536);
  }
  // The mode-0 draw happened only where the monster was unlocked.
  set_toc_half(28928, deactivating);
  m(0).set(monster_data::mode, 2);
  m(0).set(monster_data::target, 9);
  translate(30);
  EXPECT_EQ(game::random_seed.get(), deactivating);
}

TEST_F(MonsterMovementTest, EnemiesMeetingTakeEachOtherAsTargets) {
  log(game::change_monster_target, "change_target");
  definition(4).set(monster_definition::monster_class, 0x0001);  // the alien's enemy
  definition(4).set(monster_definition::enemies, 0x0010);        // and it hates aliens
  walker();
  make_monster(1, 4, 4, 1834, 1536);
  EXPECT_EQ(translate(30), 0u);
  // The bump lets the other turn on the mover, then the mover takes the other.
  ASSERT_EQ(of("change_target").size(), 2u);
  EXPECT_EQ(int16_t(of("change_target")[0].regs.r[3]), 1);
  EXPECT_EQ(int16_t(of("change_target")[0].regs.r[4]), 0);
  EXPECT_EQ(int16_t(of("change_target")[1].regs.r[3]), 0);
  EXPECT_EQ(int16_t(of("change_target")[1].regs.r[4]), 1);
  EXPECT_FALSE(m(0).get(monster_data::flags) & 0x0800) << "an enemy is fought, not waited for";

  // Neither hostile: nobody retargets.
  calls.clear();
  definition(4).set(monster_definition::monster_class, 0x0100);
  definition(4).set(monster_definition::enemies, 0);
  log(game::set_monster_mode, "set_mode");
  log(game::deactivate_monster, "deactivate");
  translate(30);
  EXPECT_TRUE(of("change_target").empty());
}

TEST_F(MonsterMovementTest, SceneryInTheWayIsPushedOrSteppedAround) {
  log(game::try_to_move_scenery, "push");
  log(game::attempt_evasive_manouvers, "evade");
  set_scenery(2, 0x0009, 64, 200);
  walker();
  int32_t crate = place_scenery(2, 4, 1740, 1536);
  for (uint32_t pushed : {1u, 0u}) {
    calls.clear();
    answers["push"] = [pushed](GuestContext&) { return pushed; };
    EXPECT_EQ(translate(30), 0u);
    ASSERT_EQ(of("push").size(), 1u);
    EXPECT_EQ(int16_t(of("push")[0].regs.r[3]), crate);
    EXPECT_EQ(int16_t(of("push")[0].regs.r[5]), -1) << "a monster pushes";
    EXPECT_EQ(of("evade").size(), pushed ? 0u : 1u);
  }
}

TEST_F(MonsterMovementTest, TheSidestep) {
  log(game::delete_path, "delete_path");
  struct Case {
    uint32_t draw;       // random's answer: odd turns +128 (south), even -128 (north)
    int16_t north_type;  // square 1, across the northern line
    int16_t north_floor;
    int16_t y;
    uint32_t ok;
  };
  const Case cases[] = {
      {1, 0, 0, 1400, 1},    // 512 south stays inside square 4 (even of type 2)
      {0, 0, 0, 1400, 1},    // 512 north crosses into a level square 1
      {0, 2, 0, 1400, 0},    // ... of type 2
      {0, 0, 64, 1400, 0},   // ... with another floor
      {0, 0, 0, 1100, 1},
  };
  game::get_polygon(4).set(polygon_data::type, 2);
  for (const Case& c : cases) {
    calls.clear();
    answers["random"] = [&c](GuestContext&) { return c.draw; };
    log(game::random, "random");
    game::get_polygon(1).set(polygon_data::type, c.north_type);
    game::get_polygon(1).set(polygon_data::floor_height, c.north_floor);
    int32_t obj = make_monster(0, kMeleeAlien, 4, 1536, c.y);
    m(0).set(monster_data::path, 5);
    m(0).set(monster_data::path_segment_length, 40);
    EXPECT_EQ(call(game::attempt_evasive_manouvers, {0}), c.ok);
    EXPECT_EQ(object(obj).get(map_object::facing), c.ok ? (c.draw ? 128 : 384) : 0);
    EXPECT_EQ(m(0).get(monster_data::path), c.ok ? -1 : 5);
    EXPECT_EQ(m(0).get(monster_data::path_segment_length), c.ok ? 512 : 40);
    EXPECT_EQ(of("delete_path").size(), c.ok ? 1u : 0u);
    call(game::remove_map_object, {u(obj)});
  }
  // Toward the outer wall: refused.
  answers["random"] = [](GuestContext&) { return 0u; };
  int32_t obj = make_monster(0, kMeleeAlien, 1, 1536, 300);
  EXPECT_EQ(call(game::attempt_evasive_manouvers, {0}), 0u);
  EXPECT_EQ(object(obj).get(map_object::facing), 0);
}

// A map whose polygons lead round in a circle never lets a feeler or a sidestep out: both
// walks give up after as many polygons as the map has.
TEST_F(MonsterMovementTest, FeelerAndSidestepGiveUpInACircleOfPolygons) {
  log(game::find_line_crossed_leaving_polygon, "crossed");
  answers["crossed"] = [](GuestContext& g) {
    return u(game::get_polygon(int16_t(g.r[3])).get(polygon_data::line_indexes, 1));
  };
  log(game::find_adjacent_polygon, "adjacent");
  answers["adjacent"] = [](GuestContext& g) { return int16_t(g.r[3]) == 4 ? 5u : 4u; };
  for (int p : {4, 5}) game::get_line(game::get_polygon(p).get(polygon_data::line_indexes, 1)).set(game::line_data::flags, 0);
  walker(1536, 1536, 400);
  uint32_t scratch = new_global(4);
  EXPECT_EQ(call(game::find_obstructing_terrain_feature, {0, scratch, scratch + 2}), 0u) << "blocked";
  EXPECT_EQ(of("crossed").size(), 10u) << "one step per polygon of the map, and one more";
  calls.clear();
  EXPECT_EQ(call(game::attempt_evasive_manouvers, {0}), 0u);
  EXPECT_EQ(of("crossed").size(), 10u);
}

TEST_F(MonsterMovementTest, LegalMonsterMoveFindsTheFirstObjectInTheWay) {
  walker();
  set_scenery(2, 0x0001, 64, 200);
  int32_t crate = place_scenery(2, 4, 1800, 1536);
  int32_t other = make_monster(1, kRangedMonster, 4, 1536, 1900);
  uint32_t p = point(1700, 1536, 0);
  EXPECT_EQ(call(game::legal_monster_move, {0, 77, p}), u(crate));
  EXPECT_EQ(half(p), 1800 - 64 - 128 - 1) << "pulled back to the contact";
  EXPECT_EQ(call(game::legal_monster_move, {0, 0, point(1536, 1700, 0)}), u(other));
  EXPECT_EQ(call(game::legal_monster_move, {0, 0, point(1300, 1300, 0)}), u(-1));
}

struct PlayerMoveTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    body = make_monster(0, kPlayerType, 4, 1500, 1536);
    definition(kPlayerType).set(monster_definition::radius, 100);
    definition(kPlayerType).set(monster_definition::height, 400);
    log(game::move_object, "move_object");
  }
  int32_t body = -1;
};

TEST_F(PlayerMoveTest, UsableSceneryIsPushedAndThePointRestoredWhenItDidNotGo) {
  set_scenery(3, 0x0009, 64, 200);  // usable, a cylinder
  int32_t crate = place_scenery(3, 4, 1700, 1536);
  struct Case {
    uint32_t moved;
    int16_t x_after;
  };
  for (Case c : {Case{0, 1680}, Case{8, 1680}, Case{1, 1535}}) {
    calls.clear();
    answers["move_object"] = [c](GuestContext&) { return c.moved; };
    uint32_t p = point(1680, 1536, 0), floor = new_global(2);
    game::store<int16_t>(floor, 0);
    EXPECT_EQ(call(game::legal_player_move, {0, p, floor}), u(crate));
    EXPECT_EQ(object(crate).get(map_object::velocity_x), 180 << 6) << "the player's intended step";
    EXPECT_EQ(object(crate).get(map_object::velocity_y), 0);
    ASSERT_EQ(of("move_object").size(), 1u);
    EXPECT_EQ(half(p), c.x_after) << c.moved;
  }
  // Scenery that is not usable is only in the way.
  calls.clear();
  set_scenery(3, 0x0001, 64, 200);
  EXPECT_EQ(call(game::legal_player_move, {0, point(1680, 1536, 0), new_global(2)}), u(crate));
  EXPECT_TRUE(of("move_object").empty());
}

TEST_F(PlayerMoveTest, AnObjectBelowRaisesTheFloor) {
  set_scenery(3, 0x0001, 64, 200);
  place_scenery(3, 4, 1700, 1536, 0);
  uint32_t floor = new_global(2);
  for (int16_t start : {int16_t(0), int16_t(250)}) {
    game::store<int16_t>(floor, start);
    EXPECT_EQ(call(game::legal_player_move, {0, point(1690, 1536, 300), floor}), u(-1));
    EXPECT_EQ(half(floor), std::max<int16_t>(start, 200));
  }
}

TEST_F(MonsterBehaviourTest, PolygonHeightChangesAndTheMonstersInThem) {
  log(game::dead_player_minimum_polygon_height, "minimum");
  log(game::damage_monster, "damage");
  log(game::play_object_sound, "sound");
  // A dead player in the polygon: no gap below 256, even with no monster there.
  answers["minimum"] = [](GuestContext&) { return 256u; };
  EXPECT_EQ(call(game::legal_polygon_height_change, {4, 0, 255, 0}), 0u);
  EXPECT_EQ(call(game::legal_polygon_height_change, {4, 0, 256, 0}), 1u);
  answers["minimum"] = [](GuestContext&) { return 0u; };
  EXPECT_EQ(call(game::legal_polygon_height_change, {4, 0, 255, 0}), 1u);

  // A monster 600 tall: crushed by a gap of 600, hurt only when there is damage to deal.
  int32_t alien = make_monster(3, kMeleeAlien, 4, 1500, 1500);
  uint32_t damage = new_global(12);
  calls.clear();
  EXPECT_EQ(call(game::legal_polygon_height_change, {4, 0, 601, damage}), 1u);
  EXPECT_EQ(call(game::legal_polygon_height_change, {4, 100, 700, 0}), 0u);
  EXPECT_TRUE(calls.size() == 2u) << "only the two minimum lookups";
  calls.clear();
  EXPECT_EQ(call(game::legal_polygon_height_change, {4, 100, 700, damage}), 0u);
  ASSERT_EQ(of("damage").size(), 1u);
  GuestContext d = of("damage")[0].regs;
  EXPECT_EQ((std::vector<uint32_t>{d.r[3], d.r[4], d.r[5], d.r[6], d.r[7], d.r[8]}),
            (std::vector<uint32_t>{3, u(-1), u(-1), 0, damage, 0}));
  EXPECT_EQ(names("sound"), (std::vector<std::string>{"sound(" + std::to_string(alien) + ")"}));
  EXPECT_EQ(of("sound")[0].regs.r[4], 0u);
  // A hidden monster is not crushed.
  object(alien).set(map_object::flags, uint16_t(flags(alien) | 0x0020));
  EXPECT_EQ(call(game::legal_polygon_height_change, {4, 100, 700, damage}), 1u);

  // Riding the floor: a monster standing on it moves with it; a flier stays where it is.
  log(game::adjust_player_for_polygon_height_change, "player");
  int32_t flier = make_monster(5, kFlier, 4, 1200, 1200);
  object(flier).set(map_object::z, 300);
  object(alien).set(map_object::z, 0);
  for (int i : {3, 5}) call(game::adjust_monster_for_polygon_height_change, {u(i), 4, 128, 1024});
  EXPECT_EQ(object(alien).get(map_object::z), 128);
  EXPECT_EQ(object(flier).get(map_object::z), 300);
  make_monster(6, kPlayerType, 4, 1000, 1000);
  call(game::adjust_monster_for_polygon_height_change, {6, 4, 128, 900});
  ASSERT_EQ(of("player").size(), 1u);
  EXPECT_EQ(int16_t(of("player")[0].regs.r[6]), 900);
}

}  // namespace

}  // namespace VH_TEST_UNIT
