// Morale (changes, checks, failures), the special abilities, and the two searches for
// monsters around a point.
#include <algorithm>
#include <string>
#include <vector>

#include "game/world/map.h"
#include "monster_behaviour_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::monster_definition;

namespace {

// Monster 0 is the subject of each test here: a melee alien in the middle square, at (1536, 1536),
// with action 2. An unforced morale check runs in that action but not in action 6. Calls to the
// sound routine are logged with the action and mode changes, so tests can compare whole call
// sequences.
struct MonsterMoraleTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    log_action_and_mode();
    log(game::play_object_sound, "sound");
    make_monster(0, kMeleeAlien, 4, 1536, 1536);
    m(0).set(monster_data::action, 2);
  }
  game::Ref<monster_definition> d() const { return definition(kMeleeAlien); }
  // Level k gets reaction k + 1, so the number handed to FailMorale tells which threshold decided.
  // Only the third level has a sound, 50; the -1 of the others means none, so a failure there logs
  // no "sound".
  void thresholds(int16_t a, int16_t b, int16_t c) {
    d().set(monster_definition::morale_thresholds, 0, a);
    d().set(monster_definition::morale_thresholds, 1, b);
    d().set(monster_definition::morale_thresholds, 2, c);
    for (uint32_t k = 0; k < 3; ++k) {
      d().set(monster_definition::morale_reactions, k, int16_t(k + 1));
      d().set(monster_definition::morale_sounds, k, int16_t(k == 2 ? 50 : -1));
    }
    d().set(monster_definition::morale_check_period, 30);
  }
  // The force flag is the fourth argument and so arrives in r6, the register the first test reads.
  // The result is 1 when the check ran and failed, and 0 when it passed or did not run.
  uint32_t check(uint8_t force) { return call(game::MoraleCheck, {0, m(0).address, d().address, force}); }
};

TEST_F(MonsterMoraleTest, ChangesAreClampedAndForceACheck) {
  log(game::MoraleCheck, "check");
  struct Case {
    int16_t morale, change, after;
    size_t checks;
  };
  // 990 + 20 is held at 1000 and 10 - 50 at 0. A gain asks for a check just as a loss does; only a
  // change of 0 asks for none.
  for (const Case& c : std::vector<Case>{{990, 20, 1000, 1}, {10, -50, 0, 1}, {500, 0, 500, 0}, {500, -100, 400, 1}}) {
    d().set(monster_definition::morale_changes, 1, c.change);
    m(0).set(monster_data::morale, c.morale);
    calls.clear();
    // The last argument picks the entry of morale_changes, so it must match the index 1 set above.
    call(game::AffectMorale, {0, m(0).address, d().address, 1});
    EXPECT_EQ(m(0).get(monster_data::morale), c.after) << c.morale << " " << c.change;
    ASSERT_EQ(of("check").size(), c.checks);
    if (c.checks) {
      EXPECT_EQ(of("check")[0].regs.r[6], 1u) << "forced";
    }
  }
}

TEST_F(MonsterMoraleTest, TheFirstThresholdAboveTheMoraleDecides) {
  log(game::FailMorale, "fail");
  struct Case {
    int16_t t0, t1, t2, morale;
    uint32_t roll;
    uint32_t failed;
    std::vector<std::string> calls;
  };
  // With morale 600 the first threshold above it is 750: a roll of 750 holds and 751 fails. Morale
  // 100 is judged by 250, so 251 fails with reaction 1. Morale 800 is above all three and holds
  // even at 999. In the last case the 0 in the middle keeps 750 from being used, so 999 does not
  // fail.
  for (const Case& c : std::vector<Case>{
           {250, 500, 750, 600, 750, 0, {}},
           {250, 500, 750, 600, 751, 1, {"sound", "fail"}},
           {250, 500, 750, 600, 1751, 1, {"sound", "fail"}},  // the roll is taken modulo 1000
           {250, 500, 750, 100, 251, 1, {"fail"}},
           {250, 500, 750, 800, 999, 0, {}},
           {250, 0, 750, 600, 999, 0, {}},
       }) {
    thresholds(c.t0, c.t1, c.t2);
    m(0).set(monster_data::morale, c.morale);
    // A countdown of 1 runs out in this very call, so the roll happens. Passed or failed, the
    // countdown then restarts from morale_check_period, 30.
    m(0).set(monster_data::morale_countdown, 1);
    record(game::random, c.roll);
    calls.clear();
    EXPECT_EQ(check(0), c.failed) << c.morale << " " << c.roll;
    EXPECT_EQ(sequence(), c.calls) << c.morale << " " << c.roll;
    if (c.failed) {
      EXPECT_EQ(int16_t(of("fail")[0].regs.r[5]), c.morale == 100 ? 1 : 3) << "the level's reaction";
    }
    EXPECT_EQ(m(0).get(monster_data::morale_countdown), 30);
  }
}

TEST_F(MonsterMoraleTest, ChecksWaitForTheirCountdown) {
  thresholds(250, 500, 750);
  // Morale 0 lies below all the thresholds and a roll of 999 beats 250, so a check that reached
  // its roll would fail. A result of 0 below therefore means that the check stopped earlier.
  m(0).set(monster_data::morale, 0);
  Recorded& roll = record(game::random, 999);
  log(game::FailMorale, "fail");
  m(0).set(monster_data::morale_countdown, 3);
  EXPECT_EQ(check(1), 0u);
  EXPECT_EQ(m(0).get(monster_data::morale_countdown), 2) << "a forced check also waits";
  EXPECT_TRUE(roll.calls.empty());
  // No morale, or dying: only a forced check counts.
  m(0).set(monster_data::morale_countdown, -1);
  EXPECT_EQ(check(0), 0u);
  EXPECT_EQ(m(0).get(monster_data::morale_countdown), -1);
  m(0).set(monster_data::morale_countdown, 1);
  m(0).set(monster_data::action, 6);
  EXPECT_EQ(check(0), 0u);
  EXPECT_EQ(m(0).get(monster_data::morale_countdown), 1);
  // Nothing but the force flag differs from the call before, which left the countdown at 1.
  EXPECT_EQ(check(1), 1u);
}

TEST_F(MonsterMoraleTest, FailureReactions) {
  log(game::activate_monster, "activate");
  log(game::generate_new_path_for_monster, "path");
  // Reaction 1 on a sleeping monster: woken, sent to a random ordinary polygon.
  for (int p = 0; p < 9; ++p) game::get_polygon(p).set(game::polygon_data::type, int16_t(p == 6 ? 0 : 3));
  // There are nine polygons and only 6 has type 0. Draw 4 is refused, 14 modulo 9 gives 5 and is
  // refused, and 6 is taken, so three draws are used and the 7 is left over.
  std::vector<uint32_t> draws{4, 9 + 5, 6, 7};
  size_t next = 0;
  stand_in(game::random, [&](GuestContext& g) { g.r[3] = draws[next++ % draws.size()]; });
  // The 0x1000 bit of the usual 0x9000 is missing, which makes the monster asleep and brings the
  // activate call before the path.
  m(0).set(monster_data::flags, 0x8000);
  m(0).set(monster_data::morale, 3);
  m(0).set(monster_data::goal_polygon, -1);
  call(game::FailMorale, {0, m(0).address, 1});
  EXPECT_EQ(sequence(), (std::vector<std::string>{"activate", "path"}));
  EXPECT_EQ(m(0).get(monster_data::goal_polygon), 6);
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(m(0).get(monster_data::morale), 1000);
  // Without an ordinary polygon the draws stop and the goal stays.
  game::get_polygon(6).set(game::polygon_data::type, 3);
  m(0).set(monster_data::goal_polygon, 2);
  call(game::FailMorale, {0, m(0).address, 1});
  EXPECT_EQ(m(0).get(monster_data::goal_polygon), 2);
  // Berserk; the special action; nothing.
  m(0).set(monster_data::flags, 0xD000);
  // Reaction 2 adds 0x0400 to 0xD000. Reaction 3 then starts from 0xD400, clears 0x4000 and keeps
  // the berserk bit, which gives 0x9400.
  call(game::FailMorale, {0, m(0).address, 2});
  EXPECT_EQ(m(0).get(monster_data::flags), 0xD400);
  calls.clear();
  call(game::FailMorale, {0, m(0).address, 3});
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9400);
  EXPECT_EQ(m(0).get(monster_data::action), 15);
  calls.clear();
  m(0).set(monster_data::morale, 3);
  // A reaction outside 1 to 3 calls none of the logged routines, yet morale is still restored to
  // 1000.
  call(game::FailMorale, {0, m(0).address, 4});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(m(0).get(monster_data::morale), 1000);
}

TEST_F(MonsterMoraleTest, SpecialAbilities) {
  log(game::monster_died, "died");
  log(game::RandomizeMonsterLocation, "relocate");
  log(game::deactivate_monster, "deactivate");
  d().set(monster_definition::special_ability_sound, 44);
  // Teleport away: healed, asleep, forgotten by its hunters.
  m(0).set(monster_data::vitality, 3);
  m(0).set(monster_data::mode, 1);
  // The velocities start away from zero, one positive and one negative, so the zeros expected
  // later show that the ability itself stops the object.
  o(0).set(map_object::velocity_x, 100);
  o(0).set(map_object::velocity_z, -100);
  call(game::ExecuteSpecialAbility, {0, m(0).address, d().address});
  // The order matters as well as the calls: the sound comes first, and the mode and action are
  // reset only after the monster has been moved and deactivated.
  EXPECT_EQ(sequence(), (std::vector<std::string>{"sound", "died", "relocate", "deactivate", "set_mode", "set_action"}));
  EXPECT_EQ(int16_t(of("sound")[0].regs.r[4]), 44);
  EXPECT_EQ(of("relocate")[0].regs.r[3], m(0).address);
  EXPECT_EQ(m(0).get(monster_data::vitality), 80);
  EXPECT_EQ(m(0).get(monster_data::mode), 0);
  EXPECT_EQ(m(0).get(monster_data::action), 0);
  EXPECT_EQ(o(0).get(map_object::velocity_x), 0);
  EXPECT_EQ(o(0).get(map_object::velocity_z), 0);
  // Rally; an unknown kind only plays the sound.
  d().set(monster_definition::special_ability_kind, 1);
  // Sound -1 plays nothing, so set_action is the only logged call of the rally.
  d().set(monster_definition::special_ability_sound, -1);
  m(0).set(monster_data::morale, 7);
  calls.clear();
  call(game::ExecuteSpecialAbility, {0, m(0).address, d().address});
  EXPECT_EQ(names(), (std::vector<std::string>{"set_action(0)"}));
  EXPECT_EQ(m(0).get(monster_data::action), 1);
  EXPECT_EQ(m(0).get(monster_data::morale), 1000);
  d().set(monster_definition::special_ability_kind, 2);
  d().set(monster_definition::special_ability_sound, 44);
  calls.clear();
  call(game::ExecuteSpecialAbility, {0, m(0).address, d().address});
  EXPECT_EQ(sequence(), (std::vector<std::string>{"sound"}));
}

TEST_F(MonsterMoraleTest, MonstersInARadiusIncludeTheOneOnTheEdge) {
  int32_t a = make_monster(1, kMeleeAlien, 4, 1536 + 600, 1536 + 800);  // exactly 1000 away
  int32_t b = make_monster(2, kMeleeAlien, 4, 1536 + 601, 1536 + 800);  // just beyond
  // It is only 936 away, so it is the obstructed line and not the distance that leaves it out.
  int32_t c = make_monster(3, kPlayerType, 3, 600, 1536);                // behind a wall
  int32_t e = make_monster(4, kMeleeAlien, 4, 1536, 1536 - 10);
  m(4).set(monster_data::action, 6);  // dying, still listed
  log(game::line_is_obstructed, "obstructed");
  answers["obstructed"] = [](GuestContext& g) { return int16_t(g.r[5]) == 3 ? 1u : 0u; };
  uint32_t point = new_global(4);
  game::store<int16_t>(point, 1536);
  game::store<int16_t>(point + 2, 1536);
  uint32_t list = new_global(2 * 64);
  // The call fills the list with 16-bit object indexes, not monster indexes, and returns how many
  // it wrote.
  uint32_t n = call(game::MonstersInRadius, {list, 64, 4, point, 1000});
  std::vector<int32_t> found;
  for (uint32_t k = 0; k < n; ++k) found.push_back(game::load<int16_t>(list + 2 * k));
  // Both lists are sorted because the order of the results is not part of what is tested.
  std::sort(found.begin(), found.end());
  // Monster 0 stands on the point itself and is counted too.
  std::vector<int32_t> expected{m(0).get(monster_data::object), a, e};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  (void)b;
  (void)c;
  EXPECT_EQ(call(game::MonstersInRadius, {list, 2, 4, point, 1000}), 2u) << "at most the maximum";
}

TEST_F(MonsterMoraleTest, ASphereTouchesAMonsterWithinItsHeight) {
  game::Ref<monster_definition> small = definition(4);
  small.set(monster_definition::radius, 50);
  small.set(monster_definition::height, 80);
  uint32_t point = new_global(8);
  game::store<int16_t>(point, 1100);
  game::store<int16_t>(point + 2, 1536);
  game::store<int16_t>(point + 4, 100);
  struct Case {
    int16_t distance, below;
    bool found;
  };
  // The monster's foot is `below` units under the sphere's centre. At distance 120 the centre must
  // be more than 20 and less than 60 above the foot, that is, within 20 of the middle of its
  // height of 80. At 150, the sum of the radii 100 and 50, even mid-height misses; at 130 it still
  // touches.
  for (const Case& c : std::vector<Case>{{120, 21, true}, {120, 59, true}, {120, 20, false}, {120, 60, false},
                                         {120, 0, false}, {150, 40, false}, {130, 40, true}}) {
    make_monster(2, 4, 4, int16_t(1100 + c.distance), 1536);
    o(2).set(map_object::z, int16_t(100 - c.below));
    EXPECT_EQ(int16_t(call(game::test_for_monsters_in_radius, {9, 0, point, 4, 100, 0})), c.found ? 2 : -1)
        << c.distance << " " << c.below;
    // Each pass makes monster 2 afresh with a new object, so the old one has to leave the map
    // first.
    call(game::remove_map_object, {uint32_t(m(2).get(monster_data::object))});
  }
  // At distance 100 with the foot 40 below the centre this monster would be found, so the -1 comes
  // only from the first argument naming monster 2. The earlier calls passed 9, an index no monster
  // here uses.
  make_monster(2, 4, 4, 1200, 1536);
  o(2).set(map_object::z, 60);
  EXPECT_EQ(int16_t(call(game::test_for_monsters_in_radius, {2, 0, point, 4, 100, 0})), -1) << "the one left out";
  EXPECT_EQ(int16_t(call(game::test_for_monsters_in_radius, {2, 0, point, 4, 100, 2})), 2) << "unless flagged";
}

}  // namespace

}  // namespace VH_TEST_UNIT
