// Monster targeting, activation and alerts: attitudes, the nearest visible enemy over a
// real flood, switching targets, waking and sleeping, and the alert's flood and budget.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "monster_behaviour_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::monster_definition;
using game::polygon_data;

namespace {

// Classes: the alien 0x10 (enemies 0x01), the ranged monster 0x20 (enemies 0x01), the
// flier 0x40; type 4 is set up by each test.
struct MonsterTargetingTest : MonsterBehaviourTest {
  // The searches run for real, but what they see is scripted: the line-of-sight check is answered
  // from in_sight. Giving the player type class 0x0001 makes it an enemy of both the alien and the
  // ranged monster.
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    log_action_and_mode();
    log(game::play_object_sound, "sound");
    log(game::changed_polygon, "changed_polygon");
    log(game::clear_line_of_sight, "sight");
    // The answer looks in_sight up at the time of each call, so a test can change the set between
    // searches. Only the second argument, the candidate, counts; who is looking makes no
    // difference.
    answers["sight"] = [this](GuestContext& g) { return in_sight.count(int16_t(g.r[4])) ? 1u : 0u; };
    game::Ref<monster_definition> player = definition(kPlayerType);
    player.set(monster_definition::monster_class, 0x0001);
  }
  // How monster a regards monster b: 0 neutral, 1 friend, 2 hostile. The order matters, since the
  // masks and flags consulted are those of a.
  uint32_t attitude(int a, int b) { return call(game::get_monster_attitude, {u(a), u(b)}); }
  // Monster indexes, not object indexes, that count as visible. Empty means nothing is seen.
  std::set<int16_t> in_sight;
};

TEST_F(MonsterTargetingTest, Attitudes) {
  make_monster(0, kMeleeAlien, 4, 1536, 1536);
  make_monster(1, kRangedMonster, 4, 1836, 1536);
  make_monster(2, kPlayerType, 4, 1236, 1536);
  make_monster(3, 4, 4, 1536, 1236);
  // This class is in neither of the alien's masks, so monster 3 can turn hostile only through the
  // alien's own state further down.
  definition(4).set(monster_definition::monster_class, 0x0200);
  EXPECT_EQ(attitude(0, 2), 2u) << "an enemy class";
  EXPECT_EQ(attitude(0, 1), 0u) << "neutral";
  // 0x0001 is now in both masks, which is what lets the test show that the enemy mask wins.
  definition(kMeleeAlien).set(monster_definition::friends, 0x0020 | 0x0001);
  EXPECT_EQ(attitude(0, 1), 1u) << "a friend";
  EXPECT_EQ(attitude(0, 2), 2u) << "enemies come before friends";
  // 0x9400 is the active 0x9000 plus the berserk bit 0x0400; it overrides even the friendship just
  // set up.
  m(0).set(monster_data::flags, 0x9400);
  EXPECT_EQ(attitude(0, 1), 2u) << "berserk: everyone";
  m(0).set(monster_data::flags, 0x9000);
  m(0).set(monster_data::mode, 2);
  m(0).set(monster_data::target, 3);
  EXPECT_EQ(attitude(0, 3), 2u) << "its own target";
  // Only the active bit 0x1000 is dropped. Mode and target stay as they were, so a stale target on
  // a sleeping monster must not count.
  m(0).set(monster_data::flags, 0x8000);
  EXPECT_EQ(attitude(0, 3), 0u) << "only while active";
}

// Candidates are met in the order the flood reaches their squares, starting from square 0. Each
// must pass every test, on its state, attitude and visibility, before it ends the search; a failed
// one only makes the flood go on.
TEST_F(MonsterTargetingTest, TheActiveSearchFloodsToTheFirstVisibleEnemy) {
  make_monster(0, kMeleeAlien, 0, 512, 512);
  make_monster(1, kPlayerType, 2, 2500, 500);   // a player's body two squares east
  make_monster(2, kPlayerType, 8, 2500, 2500);  // one farther off
  make_monster(3, kPlayerType, 1, 1500, 500, 0x9000);
  m(3).set(monster_data::action, 6);  // dying next door: never chosen
  in_sight = {1, 2, 3};
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), 1);
  // Out of its sight: the next one; unless it needs no line of sight.
  in_sight = {2};
  // The second argument asks for a look all round instead of only ahead, and has to arrive as the
  // third argument of the sight check.
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 1})), 2);
  EXPECT_EQ(of("sight").back().regs.r[5], 1u) << "the full circle passed on";
  in_sight = {};
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), -1);
  // Bit 0x00000001 drops the sight check, so monster 1 is found with in_sight empty. The flag
  // stays set, so the cases below depend on hiding and activity, not on sight.
  definition(kMeleeAlien).set(monster_definition::flags, 0x00000004 | 0x00000001);
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), 1);
  // A hidden body is not seen; an inactive monster (not a player) is not a target.
  object(m(1).get(monster_data::object)).set(map_object::flags, uint16_t(flags(m(1).get(monster_data::object)) | 0x0020));
  definition(4).set(monster_definition::monster_class, 0x0001);
  // Square 5 is nearer than square 8. While this monster sleeps the search passes it over and
  // takes 2; once awake it comes first.
  make_monster(4, 4, 5, 2500, 1500, 0x8000);
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), 2);
  m(4).set(monster_data::flags, 0x9000);
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), 4);
}

// Polygons of type 11 act as borders. The whole search is tried first, then the rule for a single
// step of the flood.
TEST_F(MonsterTargetingTest, TheSearchCrossesOneBorderAndNoSolidLine) {
  make_monster(0, kMeleeAlien, 0, 512, 512);
  make_monster(1, kPlayerType, 2, 2500, 500);
  in_sight = {1};
  game::get_polygon(1).set(polygon_data::type, 11);
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), 1) << "one border";
  // Square 0 leads only to 1 and 3, both borders now, and square 2 is a border itself, so any
  // route crosses at least two.
  for (int p : {2, 5}) game::get_polygon(p).set(polygon_data::type, 11);
  game::get_polygon(3).set(polygon_data::type, 11);
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), -1) << "every way needs two";
  // The flood's own rules, case by case.
  uint32_t word = new_global(4);
  int16_t open_line = game::get_polygon(4).get(polygon_data::line_indexes, 0);
  // The step judges the line it is handed and does not mind that this one belongs to square 0, so
  // an outer wall can stand in the way from 4 to 7.
  int16_t wall = game::get_polygon(0).get(polygon_data::line_indexes, 0);
  struct Case {
    int32_t flags_in;
    int16_t destination_type;
    int16_t line;
    int32_t cost, flags_out;
  };
  // A cost of 1 lets the flood in, -1 keeps it out. 0x01 allows one border: entering type 11 turns
  // 0x01 into 0x03, and with 0x03 the next border is refused. Without 0x01 no border is crossed.
  // 0x10 opens solid lines but does not lift the border limit, as 0x13 shows.
  const Case cases[] = {
      {0x01, 0, open_line, 1, 0x01},  {0x01, 11, open_line, 1, 0x03}, {0x03, 11, open_line, -1, 0x03},
      {0x00, 11, open_line, -1, 0x00}, {0x01, 0, wall, -1, 0x01},       {0x11, 0, wall, 1, 0x11},
      {0x13, 11, wall, -1, 0x13},
  };
  for (const Case& c : cases) {
    game::get_polygon(7).set(polygon_data::type, c.destination_type);
    // Stored anew for each case, since the step may have changed the word.
    game::store<int32_t>(word, c.flags_in);
    EXPECT_EQ(int32_t(call(game::monster_activation_flood_proc, {4, u(c.line), 7, word})), c.cost) << c.flags_in;
    EXPECT_EQ(game::load<int32_t>(word), c.flags_out);
  }
}

// A sleeping monster goes through the player list instead of flooding. The near, visible and
// hostile monster 1 is passed over because no player owns it, and body 7 because it is neutral.
TEST_F(MonsterTargetingTest, AnInactiveMonsterLooksOnlyAtPlayers) {
  make_monster(0, kMeleeAlien, 4, 1536, 1536, 0x8000);
  definition(4).set(monster_definition::monster_class, 0x0001);
  make_monster(1, 4, 4, 1700, 1536);  // a hostile monster right there
  make_monster(5, kPlayerType, 8, 2500, 2500);
  // Both slots have to count, because the first player's body is the neutral one and the answer
  // lies in the second.
  game::world().set(game::world_state_data::player_count, 2);
  player(0).set(game::player_data::monster_index, 7);  // a neutral body
  make_monster(7, kRangedMonster, 0, 500, 500);
  player(1).set(game::player_data::monster_index, 5);
  in_sight = {1, 7};
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), -1);
  // Monster 5 now comes into sight; it is the farthest of the three but the only hostile body of a
  // player.
  in_sight = {1, 5, 7};
  EXPECT_EQ(int16_t(call(game::find_closest_appropriate_target, {0, 0})), 5);
}

TEST_F(MonsterTargetingTest, ChangingTarget) {
  log(game::activate_monster, "activate");
  // The logged activation still has to set the active bit, so that the steps after it find the
  // monster awake as they would after a real one.
  answers["activate"] = [this](GuestContext& g) {
    m(int16_t(g.r[3])).set(monster_data::flags, uint16_t(m(int16_t(g.r[3])).get(monster_data::flags) | 0x1000));
    return 0u;
  };
  log(game::monster_needs_path, "needs_path");
  make_monster(0, kMeleeAlien, 4, 1536, 1536, 0x8000);
  make_monster(1, kPlayerType, 4, 1836, 1536);
  make_monster(2, kRangedMonster, 4, 1236, 1536);
  int32_t self_object = m(0).get(monster_data::object);
  // Sleeping and unlocked: woken, the new-target sound, locked on.
  call(game::change_monster_target, {0, 1});
  // The order is part of the check: a sleeper is woken before it gets a target, because waking
  // clears mode and target and would undo the lock.
  EXPECT_EQ(sequence(), (std::vector<std::string>{"activate", "sound", "needs_path", "set_mode"}));
  EXPECT_EQ(int16_t(of("sound")[0].regs.r[3]), self_object);
  EXPECT_EQ(int16_t(of("sound")[0].regs.r[4]), 20);
  EXPECT_EQ(m(0).get(monster_data::mode), 1);
  EXPECT_EQ(m(0).get(monster_data::target), 1);
  // The same target again: no sound, a re-lock.
  calls.clear();
  call(game::change_monster_target, {0, 1});
  EXPECT_EQ(sequence(), (std::vector<std::string>{"needs_path", "set_mode"}));
  // A friend as the new target: the friend-targeting sound; the hit-by-target flag goes.
  calls.clear();
  // 0x0020 is the ranged monster's class, so monster 2 becomes a friend.
  definition(kMeleeAlien).set(monster_definition::friends, 0x0020);
  // 0x0200 marks a monster hit by its target. It belongs to the old target and must not carry over
  // to the new one, hence 0x9000 afterwards.
  m(0).set(monster_data::flags, 0x9200);
  call(game::change_monster_target, {0, 2});
  EXPECT_EQ(names("sound"), (std::vector<std::string>{"sound(" + std::to_string(self_object) + ")"}));
  EXPECT_EQ(int16_t(of("sound")[0].regs.r[4]), 21);
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9000);
  // Itself: nothing. None: unlocked.
  calls.clear();
  call(game::change_monster_target, {0, 0});
  EXPECT_TRUE(calls.empty());
  call(game::change_monster_target, {0, u(-1)});
  EXPECT_EQ(names(), (std::vector<std::string>{"set_mode(0)"}));
  EXPECT_EQ(m(0).get(monster_data::mode), 0);
}

// A bump has damage 0 and turns the monster only on an enemy; a real hit turns it on neutrals too.
// Friends are spared unless it is berserk. The old 0x0200 is cleared first and set again only by a
// hit that is answered.
TEST_F(MonsterTargetingTest, WhoTurnsOnAnAttacker) {
  log(game::change_monster_target, "change_target");
  log(game::monster_needs_path, "needs_path");
  make_monster(0, kMeleeAlien, 4, 1536, 1536);
  make_monster(1, kPlayerType, 4, 1836, 1536);   // class 0x01: the alien's enemy
  make_monster(2, kRangedMonster, 4, 1236, 1536);  // neutral
  make_monster(3, kFlier, 4, 1536, 1236);          // made a friend below
  definition(kMeleeAlien).set(monster_definition::friends, 0x0040);
  struct Case {
    const char* what;
    int16_t attacker;
    int16_t damage;
    uint16_t flags;
    uint32_t def_flags;
    int16_t attacker_action;
    uint32_t turns;
    uint16_t flags_after;
  };
  // The fleer shows that the flag goes even when the attacker is ignored: 0x9200 becomes 0x9000.
  // The berserk case keeps its own 0x0400 and gains 0x0200: 0x9400 becomes 0x9600.
  const Case cases[] = {
      {"an enemy's bump", 1, 0, 0x9200, 0x4, 0, 1, 0x9000},
      {"a neutral's bump", 2, 0, 0x9200, 0x4, 0, 0, 0x9000},
      {"a neutral's hit", 2, 5, 0x9000, 0x4, 0, 1, 0x9200},
      {"a friend's hit", 3, 5, 0x9000, 0x4, 0, 0, 0x9000},
      {"a friend's hit while berserk", 3, 5, 0x9400, 0x4, 0, 1, 0x9600},
      {"a fleer never turns", 1, 5, 0x9200, 0x84, 0, 0, 0x9000},
      {"a dying attacker", 1, 5, 0x9000, 0x4, 7, 0, 0x9000},
  };
  for (const Case& c : cases) {
    calls.clear();
    m(0).set(monster_data::flags, c.flags);
    m(0).set(monster_data::mode, 0);
    // With no target and mode 0, each case starts unlocked, so none of them takes the
    // already-its-target path tried further down.
    m(0).set(monster_data::target, -1);
    definition(kMeleeAlien).set(monster_definition::flags, c.def_flags);
    m(c.attacker).set(monster_data::action, c.attacker_action);
    EXPECT_EQ(call(game::switch_target_check, {0, u(c.attacker), u(c.damage)}), c.turns) << c.what;
    EXPECT_EQ(of("change_target").size(), c.turns) << c.what;
    EXPECT_EQ(m(0).get(monster_data::flags), c.flags_after) << c.what;
    // The last case leaves attacker 1 dying, and the checks after the loop need it alive again.
    m(c.attacker).set(monster_data::action, 0);
  }
  // Already its target: a monster losing the lock takes it again.
  calls.clear();
  definition(kMeleeAlien).set(monster_definition::flags, 0x84);
  m(0).set(monster_data::flags, 0x9000);
  // Mode 2 is a lock being lost. The target is already the attacker, so change_monster_target is
  // not needed: the lock and a new path are enough.
  m(0).set(monster_data::mode, 2);
  m(0).set(monster_data::target, 1);
  EXPECT_EQ(call(game::switch_target_check, {0, 1, 3}), 1u) << "even for a fleer";
  EXPECT_EQ(sequence(), (std::vector<std::string>{"set_mode", "needs_path"}));
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9200);
  // Players' bodies and the dying never switch.
  m(0).set(monster_data::action, 8);
  EXPECT_EQ(call(game::switch_target_check, {0, 2, 5}), 0u);
  // Here the player's body is the one that was hit, and its monster 0 attacker is refused before
  // attitudes matter.
  EXPECT_EQ(call(game::switch_target_check, {1, 0, 5}), 0u);
}

// Activation and sleep run for real in these tests, while paths and teleports are only logged, so
// a path index can be any number without a path behind it.
struct ActivationTest : MonsterTargetingTest {
  void SetUp() override {
    MonsterTargetingTest::SetUp();
    log(game::monster_needs_path, "needs_path");
    log(game::teleport_object_in, "teleport_in");
    log(game::delete_path, "delete_path");
  }
};

// Vitality -1 marks a monster not yet woken. Its first waking scales the type's 100 by difficulty:
// a half, three quarters, the whole, five quarters and one and a half for 0 to 4. The ranged type
// gets its 100 unscaled.
TEST_F(ActivationTest, VitalityByDifficultyOnTheFirstWaking) {
  definition(kMeleeAlien).set(monster_definition::vitality, 100);
  definition(kRangedMonster).set(monster_definition::vitality, 100);
  struct Case {
    int16_t type, difficulty, vitality;
  };
  for (Case c : {Case{kMeleeAlien, 0, 50}, Case{kMeleeAlien, 1, 75}, Case{kMeleeAlien, 2, 100}, Case{kMeleeAlien, 3, 125},
                 Case{kMeleeAlien, 4, 150}, Case{kRangedMonster, 4, 100}, Case{kRangedMonster, 0, 100}}) {
    game::world().set(game::world_state_data::difficulty_level, c.difficulty);
    // Of 0x803C, waking clears 0x04, 0x08 and 0x10, keeps 0x20 and adds 0x1000, which gives
    // 0x9020.
    make_monster(0, c.type, 4, 1536, 1536, 0x803C);
    m(0).set(monster_data::vitality, -1);
    call(game::activate_monster, {0});
    EXPECT_EQ(m(0).get(monster_data::vitality), c.vitality) << c.type << " " << c.difficulty;
    EXPECT_EQ(m(0).get(monster_data::flags), 0x9020) << "awake, no longer idle, deaf or blind";
    // Slot 0 is used again in the next round, so its old object is taken off the map first or it
    // would stay behind in square 4.
    call(game::remove_map_object, {u(m(0).get(monster_data::object))});
  }
  // A second waking keeps what it has.
  make_monster(0, kMeleeAlien, 4, 1536, 1536, 0x8000);
  m(0).set(monster_data::vitality, 12);
  call(game::activate_monster, {0});
  EXPECT_EQ(m(0).get(monster_data::vitality), 12);
}

// Each field starts with a leftover value so that a field the routine fails to reset would show.
TEST_F(ActivationTest, AWakingMonstersFreshState) {
  log(game::random, "random");
  // The value is large on purpose: as an unsigned number it is 65534, and 65534 % 10 = 4, while
  // read as a signed 16-bit number it would be -2.
  answers["random"] = [](GuestContext&) { return 0xFFFEu; };
  int32_t obj = make_monster(0, kMeleeAlien, 4, 1536, 1536, 0x2E00);
  object(obj).set(map_object::z, 40);
  // Sleep gives a monster's path back, so an index found on waking is not its own. Deleting path 4
  // here could take it from another monster.
  m(0).set(monster_data::path, 4);
  m(0).set(monster_data::mode, 2);
  m(0).set(monster_data::target, 6);
  m(0).set(monster_data::last_alert_tick, 77);
  definition(kMeleeAlien).set(monster_definition::morale_check_period, 9);
  call(game::activate_monster, {0});
  EXPECT_EQ(m(0).get(monster_data::flags), 0x1200) << "awake; only the hit-by-target flag kept";
  EXPECT_EQ(m(0).get(monster_data::path), -1) << "dropped without being deleted";
  EXPECT_TRUE(of("delete_path").empty());
  EXPECT_EQ(m(0).get(monster_data::mode), 0);
  EXPECT_EQ(m(0).get(monster_data::target), -1);
  EXPECT_EQ(m(0).get(monster_data::ticks_since_attack), 65534 % 10);
  EXPECT_EQ(m(0).get(monster_data::desired_height), 40);
  EXPECT_EQ(m(0).get(monster_data::random_desired_height), 32767);
  EXPECT_EQ(m(0).get(monster_data::last_alert_tick), 0);
  EXPECT_EQ(m(0).get(monster_data::morale_countdown), 9);
  EXPECT_EQ(m(0).get(monster_data::morale), 1000);
  EXPECT_EQ(sequence(), (std::vector<std::string>{"random", "set_action", "needs_path", "changed_polygon"}));
  EXPECT_EQ(of("needs_path")[0].regs.r[4] & 0xFF, 1u);
  GuestContext p = of("changed_polygon")[0].regs;
  // The move is reported from square 4 to square 4, so that whatever depends on entering a polygon
  // also happens where the monster wakes.
  EXPECT_EQ((std::vector<int32_t>{int16_t(p.r[3]), int16_t(p.r[4]), int16_t(p.r[5])}), (std::vector<int32_t>{4, 4, -1}));
  // A fixed first delay takes the whole frequency and draws nothing.
  calls.clear();
  definition(kMeleeAlien).set(monster_definition::flags, 0x4 | 0x00200000);
  call(game::activate_monster, {0});
  EXPECT_EQ(m(0).get(monster_data::ticks_since_attack), 10);
  EXPECT_TRUE(of("random").empty());
}

TEST_F(ActivationTest, AHiddenMonsterUnderALiquid) {
  int32_t obj = make_monster(0, kMeleeAlien, 4, 1536, 1536, 0x8004);
  object(obj).set(map_object::flags, uint16_t(flags(obj) | 0x0020));
  game::get_polygon(4).set(polygon_data::media_index, 0);
  // Feet at 0 and a height of 600 put the head at 600. A surface at 610 keeps it asleep, and one
  // exactly level with the head, at 600, lets it wake.
  set_media(0, 610);  // 10 above its head
  call(game::activate_monster, {0});
  EXPECT_EQ(m(0).get(monster_data::flags), 0x8004) << "stays asleep";
  EXPECT_TRUE(of("set_action").empty());
  set_media(0, 600);
  call(game::activate_monster, {0});
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9000);
  EXPECT_EQ(names("teleport_in"), (std::vector<std::string>{"teleport_in(" + std::to_string(obj) + ")"}));
  // A type that may appear under liquids.
  calls.clear();
  // Put back to sleep for another try. The object is still hidden, as the teleport was only
  // logged.
  m(0).set(monster_data::flags, 0x8000);
  set_media(0, 5000);
  definition(kMeleeAlien).set(monster_definition::flags, 0x4 | 0x04000000);
  call(game::activate_monster, {0});
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9000);
  EXPECT_EQ(of("teleport_in").size(), 1u);
}

TEST_F(ActivationTest, OnlyAMotionlessMonsterSleeps) {
  int32_t obj = make_monster(0, kMeleeAlien, 4, 1536, 1536);
  m(0).set(monster_data::path, 3);
  // A speed of 64 is a single map unit a tick, and only downwards, yet it is enough to keep the
  // monster awake.
  set_velocity(obj, 0, 0, -64);
  calls.clear();
  call(game::deactivate_monster, {0});
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9000) << "knocked back: kept active";
  EXPECT_TRUE(calls.empty());
  set_velocity(obj, 0, 0, 0);
  call(game::deactivate_monster, {0});
  EXPECT_EQ(m(0).get(monster_data::flags), 0x8000);
  EXPECT_EQ(m(0).get(monster_data::path), -1);
  // The path is given back here, and the index becomes -1 so that it cannot be used again.
  EXPECT_EQ(sequence(), (std::vector<std::string>{"set_action", "delete_path"}));
}

// The alert, over real floods of the grid. The caller is a player's body (monster 0) in
// square 4, which is also the target.
struct MonsterAlertTest : ActivationTest {
  void SetUp() override {
    ActivationTest::SetUp();
    log(game::switch_target_check, "switch_target");
    log(game::find_closest_appropriate_target, "find_target");
    // Each monster is answered with 100 plus its own index, so the target handed on later tells
    // who did the asking.
    answers["find_target"] = [](GuestContext& g) { return u(100 + int16_t(g.r[3])); };
    log(game::change_monster_target, "change_target");
    make_monster(0, kPlayerType, 4, 1536, 1536);
    // The rate limit compares this with the caller's last alert, so 1000 leaves room for last
    // alerts in the past, including 0.
    game::world().set(game::world_state_data::tick_count, 1000);
  }
  // The routine takes the target first and the caller second. The log is emptied beforehand, so
  // each check sees one alert only.
  void alert(uint32_t flags, int16_t target = 0, int16_t caller = 0) {
    calls.clear();
    call(game::activate_nearby_monsters, {u(target), u(caller), flags});
  }
  // Starts at 1 because monster 0, the caller, is active throughout. Both bits of 0x9000 are
  // required, so emptied slots do not count.
  std::vector<int> woken() const {
    std::vector<int> out;
    for (int i = 1; i < 20; ++i)
      if ((m(i).get(monster_data::flags) & 0x9000) == 0x9000) out.push_back(i);
    return out;
  }
};

// More than 30 ticks must have passed: from 970 to 1000 is 30 and too soon, from 969 it is 31. Bit
// 0x40 in the flags skips the wait. A refused alert must leave the old time alone, or repeated
// tries would keep putting the next one off.
TEST_F(MonsterAlertTest, TheRateLimit) {
  make_monster(1, kMeleeAlien, 4, 1236, 1536, 0x8004);
  struct Case {
    int32_t last;
    uint32_t flags;
    bool runs;
  };
  for (Case c : {Case{970, 0x01, false}, Case{969, 0x01, true}, Case{999, 0x41, true}}) {
    m(0).set(monster_data::last_alert_tick, c.last);
    m(1).set(monster_data::flags, 0x8004);
    alert(c.flags);
    EXPECT_EQ(woken().size(), c.runs ? 1u : 0u) << c.last;
    EXPECT_EQ(m(0).get(monster_data::last_alert_tick), c.runs ? 1000 : c.last);
  }
}

TEST_F(MonsterAlertTest, ThreeAtATimeInListOrderAndTheirTargets) {
  for (int i = 1; i <= 5; ++i) make_monster(int16_t(i), kMeleeAlien, 4, int16_t(1100 + 100 * i), 1200, 0x8004);
  // Taken before the alert, because the list's own order, not the monster index, decides which
  // three of the five are woken.
  std::vector<int32_t> order = polygon_list(4);
  alert(0x01);
  std::vector<int> expected;
  for (int32_t obj : order) {
    int owner = object(obj).get(map_object::owner_index);
    if (owner != 0 && expected.size() < 3) expected.push_back(owner);
  }
  // woken() reports by rising index, so the expected three are put in that order too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(woken(), expected);
  // Each, hostile to the player's body, is set on it.
  ASSERT_EQ(of("switch_target").size(), 3u);
  for (const Call& c : of("switch_target")) EXPECT_EQ(int16_t(c.regs.r[4]), 0);
}

TEST_F(MonsterAlertTest, DeafLockedAndFacingMonsters) {
  // 0x8034 holds 0x10 for deaf, 0x20 for turning to alerts and 0x04 for idle. The player stands
  // straight along +y from it, a quarter of 512, which is the 128 expected below.
  int32_t listener = make_monster(1, kMeleeAlien, 4, 1536, 1200, 0x8034);  // deaf, faces alerts
  make_monster(2, kMeleeAlien, 4, 1300, 1300, 0x9000);                     // locked on someone
  m(2).set(monster_data::mode, 1);
  m(2).set(monster_data::target, 9);
  make_monster(3, kMeleeAlien, 4, 1800, 1800, 0x8004);
  make_monster(4, kMeleeAlien, 4, 1900, 1900, 0x8004);
  alert(0x05);  // gunfire: deaf monsters sleep on
  EXPECT_EQ(woken(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(object(listener).get(map_object::facing), 128) << "it turned to the shot";
  EXPECT_EQ(of("switch_target").size(), 2u) << "the deaf and the locked take no share of the three";
  // A third sleeper is woken too: the budget was not spent on them.
  make_monster(5, kMeleeAlien, 4, 1900, 1300, 0x8004);
  // With 3 and 4 asleep again and 5 new, exactly three sleepers are left. All three can wake only
  // if monsters 1 and 2 cost nothing.
  for (int i : {3, 4}) m(i).set(monster_data::flags, 0x8000);
  // The last alert set this to 1000, which is also the present tick; left there, the next one
  // would be refused.
  m(0).set(monster_data::last_alert_tick, 0);
  alert(0x05);
  EXPECT_EQ(woken(), (std::vector<int>{2, 3, 4, 5}));
  // A player entering a trigger polygon wakes the deaf.
  for (int i : {3, 4, 5}) m(i).set(monster_data::mode, 1);
  m(0).set(monster_data::last_alert_tick, 0);
  alert(0x68);
  EXPECT_EQ(woken(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(m(1).get(monster_data::flags), 0x9020);
}

TEST_F(MonsterAlertTest, BiasedMonstersAndBorders) {
  make_monster(1, kMeleeAlien, 4, 1300, 1300, 0x8004);
  make_monster(2, kMeleeAlien, 4, 1700, 1700, 0x8004);
  make_monster(3, kMeleeAlien, 4, 1800, 1300, 0x8004);
  // The bias decides what a woken monster is set on: with 1 it searches for itself, and with 2 it
  // takes the alert's target unless the flags hold 0x20.
  m(1).set(monster_data::activation_bias, 1);
  m(2).set(monster_data::activation_bias, 1);
  m(3).set(monster_data::activation_bias, 2);
  alert(0x6C);
  EXPECT_EQ(woken(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(of("switch_target").empty()) << "bias 1 picks its own, bias 2 with 0x20 gets none";
  // The self-choosers choose last woken first.
  std::vector<int32_t> order;
  for (int32_t obj : polygon_list(4)) {
    int owner = object(obj).get(map_object::owner_index);
    // Inserting at the front reverses the list order, which is the order the choosing follows.
    if (owner == 1 || owner == 2) order.insert(order.begin(), owner);
  }
  EXPECT_EQ(names("find_target"), (std::vector<std::string>{"find_target(" + std::to_string(order[0]) + ")",
                                                            "find_target(" + std::to_string(order[1]) + ")"}));
  ASSERT_EQ(of("change_target").size(), 2u);
  EXPECT_EQ(int16_t(of("change_target")[0].regs.r[4]), 100 + order[0]);
  // The search after an alert looks all round, so a monster can pick a target behind it.
  EXPECT_EQ(of("find_target")[0].regs.r[4], 1u);

  // Beyond a border, an idle monster stays asleep; with flag 0x01 only one border is crossed.
  for (int i : {1, 2, 3}) {
    // The objects leave the square's list and the flags go to 0, so the first three can neither be
    // woken again nor be counted by woken().
    call(game::remove_map_object, {u(m(i).get(monster_data::object))});
    m(i).set(monster_data::flags, 0);
  }
  // The four neighbours of square 4 become borders, so the flood crosses one as soon as it leaves
  // the caller's square.
  game::get_polygon(1).set(polygon_data::type, 11);
  game::get_polygon(3).set(polygon_data::type, 11);
  game::get_polygon(5).set(polygon_data::type, 11);
  game::get_polygon(7).set(polygon_data::type, 11);
  make_monster(6, kMeleeAlien, 0, 500, 500, 0x8004);   // idle, past two borders... and one
  make_monster(7, kMeleeAlien, 1, 1500, 500, 0x8004);  // idle, in the border itself
  // The same square as monster 7 but without the idle bit 0x04, so that bit alone decides which of
  // the two wakes.
  make_monster(8, kMeleeAlien, 1, 1600, 600, 0x8000);  // been awake before
  m(0).set(monster_data::last_alert_tick, 0);
  alert(0x01);
  EXPECT_EQ(woken(), (std::vector<int>{8}));
}

}  // namespace

}  // namespace VH_TEST_UNIT
