// Monster sight and attacks: the field of view (not wrapped), dim targets, the walk through
// windows; the choice of an attack, frozen targets, the test shot, ambushes, weapon
// repetitions and volleys, and the aim of a shot.
#include <string>
#include <vector>

#include "game/world/map.h"
#include "monster_behaviour_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::monster_definition;

namespace {

// SetUp adds only the melee half, so this must be a type to which the fixture already gives a
// ranged attack.
constexpr int kBoth = 4;  // a type with both a melee and a ranged attack

struct MonsterAttacksTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    log_action_and_mode();
    log(game::play_object_sound, "sound");
    log(game::new_projectile, "projectile");
    log(game::preflight_projectile, "preflight");
    // The test shot hits `in_the_way` (when not -1).
    answers["preflight"] = [this](GuestContext& g) {
      // Arguments start at r3, so r10 is the eighth: the address where the caller expects the
      // index of whatever the shot hit.
      game::store<int16_t>(g.r[10], in_the_way);
      return in_the_way == -1 ? 0u : 1u;
    };
    log(game::get_monster_attitude, "attitude");
    // The member is read when the call comes, so a test can change attitude between two attacks
    // without installing a new answer.
    answers["attitude"] = [this](GuestContext&) { return attitude; };
    log(game::monster_index_to_player_index, "player_index");
    // Room for four records of 96 bytes, types 0 to 3. The routines find the table through the
    // pointer stored in the slot below.
    weapons = new_global(96 * 4);
    guest_write32(set_toc_slot(30960, 4), weapons);
    game::store<int16_t>(set_toc_slot(30964, 2), 4);
    game::Ref<monster_definition> both = definition(kBoth);
    both.set(monster_definition::melee_attack_type, 5);
    both.set(monster_definition::melee_attack_range, 700);
    // The melee attack's block starts at 178 and the ranged one's at 196. Within a block the flags
    // are at +2 and the repetitions at +4.
    game::store<int16_t>(both.address + 178 + 4, 1);  // melee repetitions
    // A target of the players' type is player 0's body.
    game::world().set(game::world_state_data::player_count, 1);
    // Monster 1 is the target in these tests, so player 0's record is what counts when its type is
    // the players'.
    player(0).set(game::player_data::monster_index, 1);
  }
  // Monster 0 of a type in the middle square, locked on monster 1 `dx` units east.
  void fighter(int16_t type, int16_t dx, int16_t target_type = 0) {
    make_monster(0, type, 3, 1000, 1536);
    // The squares are 1024 wide and the middle row starts at polygon 3: dx 500 gives x 1500, and
    // 1500 / 1024 = 1 puts the target in polygon 4. Position and polygon must agree, or sight and
    // shots would start from the wrong square.
    make_monster(1, target_type, int16_t(3 + (1000 + dx) / 1024), int16_t(1000 + dx), 1536);
    m(0).set(monster_data::mode, 1);
    m(0).set(monster_data::target, 1);
    m(0).set(monster_data::action, 2);
    // 77 and 99 are values no attack sets here, so a test can tell a field that was reset from one
    // left alone.
    m(0).set(monster_data::ticks_since_attack, 77);
    m(0).set(monster_data::attack_repetitions, 99);
  }
  // Nonzero means that an attack was chosen, not that it started; the action tells the rest.
  uint32_t attack() { return call(game::try_monster_attack, {0}); }
  uint32_t weapon(int type) const { return weapons + 96 * uint32_t(type); }

  int16_t in_the_way = 1;
  uint32_t attitude = 2;
  uint32_t weapons = 0;
};

struct SightCase {
  int16_t facing;
  int16_t half_arc;
  bool seen;
};

TEST_F(MonsterAttacksTest, TheFieldOfViewIsTheUnwrappedDifference) {
  // With the target at angle 0 the difference is the facing itself. The cases fit "at most half
  // the arc, or at least 512 less half the arc": with 128, both 128 and 384 see and 129 and 383 do
  // not; with 22 the upper bound is 490, with 21 it is 491.
  make_monster(0, kMeleeAlien, 3, 500, 1536);
  make_monster(1, kPlayerType, 4, 1500, 1536);  // straight east: angle 0
  for (const SightCase& c : std::vector<SightCase>{{128, 128, true}, {129, 128, false}, {384, 128, true},
                                                   {383, 128, false}, {256, 128, false}, {490, 22, true},
                                                   {490, 21, false}}) {
    definition(kMeleeAlien).set(monster_definition::half_visual_arc, c.half_arc);
    o(0).set(map_object::facing, c.facing);
    EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 0}), c.seen ? 1u : 0u) << c.facing << " arc " << c.half_arc;
    // A third argument of 1 drops the arc test, so the target is seen whatever the facing.
    EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 1}), 1u) << "full circle";
  }
  // A target at angle 10 against a facing of 500 differs by 490, not 22.
  make_monster(1, kPlayerType, 4, 1500, 1536 + 123);
  // Checks the premise first: if the table gave another angle, the two results below would prove
  // nothing about the arc.
  ASSERT_EQ(call(game::arctangent, {1000, 123}), 10u);
  o(0).set(map_object::facing, 500);
  definition(kMeleeAlien).set(monster_definition::half_visual_arc, 22);
  EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 0}), 1u);
  definition(kMeleeAlien).set(monster_definition::half_visual_arc, 21);
  EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 0}), 0u);
}

TEST_F(MonsterAttacksTest, RangesDimTargetsAndWalls) {
  make_monster(0, kMeleeAlien, 3, 200, 1536);
  make_monster(1, kPlayerType, 4, 1100, 1536);  // 900 east, the next square
  game::Ref<monster_definition> d = definition(kMeleeAlien);
  d.set(monster_definition::visual_range, 2000);
  d.set(monster_definition::dark_visual_range, 800);
  EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 1}), 1u);
  // Transfer mode 2 makes the target dim, and the dark range of 800 then applies to a target 900
  // away, although the normal range of 2000 would reach it.
  o(1).set(map_object::transfer_mode, 2);
  EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 1}), 0u) << "dim beyond the dark range";
  o(1).set(map_object::transfer_mode, 0);
  d.set(monster_definition::visual_range, 899);
  EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 1}), 0u) << "out of range";
  // A range this wide leaves only the walls to decide the cases that follow.
  d.set(monster_definition::visual_range, 8000);
  // Two squares away: through the window into square 4, then into 5.
  make_monster(1, kPlayerType, 5, 2500, 1536);
  EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 1}), 1u);
  uint16_t flags = game::get_polygon(4).get(game::polygon_data::flags);
  game::get_polygon(4).set(game::polygon_data::flags, uint16_t(flags | 0x2000));
  EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 1}), 0u) << "a window into an opaque polygon";
  // The flags are put back so that the last refusal can come only from the line.
  game::get_polygon(4).set(game::polygon_data::flags, flags);
  for (int l = 0; l < game::world().get(game::world_state_data::line_count); ++l) {
    game::Ref<game::line_data> line = game::get_line(l);
    // A line may have its two owners in either order, so both are tried. Storing 0x4000 alone also
    // clears whatever flags let sight through before.
    int a = line.get(game::line_data::clockwise_polygon_owner), b = line.get(game::line_data::counterclockwise_polygon_owner);
    if ((a == 4 && b == 5) || (a == 5 && b == 4)) line.set(game::line_data::flags, uint16_t(0x4000));
  }
  EXPECT_EQ(call(game::clear_line_of_sight, {0, 1, 1}), 0u) << "a solid line";
}

TEST_F(MonsterAttacksTest, MeleeIsPreferredUnlessTheDefinitionRollsForRanged) {
  // At 500 the target is inside the melee range of 700, so both attacks are possible.
  fighter(kBoth, 500);
  EXPECT_NE(attack(), 0u);
  EXPECT_EQ(m(0).get(monster_data::action), 3);
  EXPECT_EQ(m(0).get(monster_data::attack_repetitions), 1);
  EXPECT_EQ(m(0).get(monster_data::shot_clear), 1);
  // r7 carries the fifth argument, the projectile type to be tested.
  EXPECT_EQ(int16_t(of("preflight")[0].regs.r[7]), 5) << "the melee attack's projectile";
  game::Ref<monster_definition> d = definition(kBoth);
  // Flag 0x08000000 allows the ranged attack inside melee range, decided by the lowest bit of one
  // random draw: 1 takes it, 2 stays with melee.
  d.set(monster_definition::flags, d.get(monster_definition::flags) | 0x08000000);
  for (uint32_t roll : {1u, 2u}) {
    // The fighter is built anew because the last round left it in an attack action.
    fighter(kBoth, 500);
    record(game::random, roll);
    attack();
    EXPECT_EQ(m(0).get(monster_data::action), roll & 1 ? 4 : 3) << roll;
  }
  // Beyond the melee range only the ranged attack is left.
  d.set(monster_definition::flags, 0);
  fighter(kBoth, 750);
  attack();
  EXPECT_EQ(m(0).get(monster_data::action), 4);
}

// A definition that may take its ranged attack in melee range but has no ranged attack (a
// damaged physics file) still rolls, and keeps to its melee attack: the ranged attack of type
// -1 would have the shot's path read a projectile definition before the table.
TEST_F(MonsterAttacksTest, TheRollForRangedLeavesAMonsterWithoutARangedAttackOnItsMelee) {
  game::Ref<monster_definition> d = definition(kBoth);
  d.set(monster_definition::flags, d.get(monster_definition::flags) | 0x08000000);
  d.set(monster_definition::ranged_attack_type, -1);
  fighter(kBoth, 500);
  // A draw of 1 is the one that would pick the ranged attack, so it is the missing attack and not
  // the draw that keeps the monster on melee.
  Recorded& rolls = record(game::random, 1);
  attack();
  EXPECT_EQ(rolls.calls.size(), 1u) << "the roll is drawn as before";
  EXPECT_EQ(m(0).get(monster_data::action), 3);
  ASSERT_FALSE(of("preflight").empty());
  EXPECT_EQ(int16_t(of("preflight").back().regs.r[7]), 5) << "the melee attack's projectile";
}

TEST_F(MonsterAttacksTest, AFrozenTargetIsApproachedWhenTheMonsterCanBite) {
  fighter(kBoth, 750, kFlier);
  // Action 10 is the frozen state. The target stands at 750, beyond the bite's 700 but within the
  // shot's reach, so a ranged attack would otherwise follow.
  m(1).set(monster_data::action, 10);
  calls.clear();
  EXPECT_NE(attack(), 0u);
  // A lone set_action means the shot was not even tested. The action stays 2, so the monster keeps
  // closing in, while its attack timer restarts.
  EXPECT_EQ(names(), (std::vector<std::string>{"set_action(0)"}));
  EXPECT_EQ(m(0).get(monster_data::action), 2);
  EXPECT_EQ(m(0).get(monster_data::ticks_since_attack), 0);
  // A frozen player (its timer above 0) likewise.
  fighter(kBoth, 750, kPlayerType);
  player(0).set(game::player_data::monster_index, 1);
  // The halfword at 94 in the player's record is the freeze timer; the player behind the target
  // must be looked up before it can be read.
  game::store<int16_t>(player(0).address + 94, 5);
  calls.clear();
  attack();
  EXPECT_EQ(sequence(), (std::vector<std::string>{"player_index", "set_action"}));
  // Without a melee attack the shot goes ahead.
  fighter(kRangedMonster, 750, kFlier);
  m(1).set(monster_data::action, 10);
  attack();
  EXPECT_EQ(m(0).get(monster_data::action), 4);
}

TEST_F(MonsterAttacksTest, AShotThatWouldMissStartsNoAttack) {
  struct Case {
    int16_t in_the_way;
    uint32_t attitude;
    bool apology;
  };
  // The test shot hits nothing, then a monster of attitude 0, then one of attitude 1. Only the
  // last earns the sound; attitude 2, the fixture's default, lets the attack start.
  for (const Case& c : std::vector<Case>{{-1, 2, false}, {1, 0, false}, {1, 1, true}}) {
    fighter(kRangedMonster, 750);
    in_the_way = c.in_the_way;
    attitude = c.attitude;
    calls.clear();
    EXPECT_NE(attack(), 0u) << "an attack was chosen";
    EXPECT_EQ(m(0).get(monster_data::action), 2);
    // The repetitions are still 99 because they are set only once an attack starts, whereas the
    // timer restarts on the mere attempt.
    EXPECT_EQ(m(0).get(monster_data::attack_repetitions), 99);
    EXPECT_EQ(m(0).get(monster_data::ticks_since_attack), 0);
    EXPECT_EQ(m(0).get(monster_data::shot_clear), 0);
    EXPECT_EQ(of("sound").size(), c.apology ? 1u : 0u) << "a friendly player in the way";
  }
  // Unlocked: nothing is tried.
  fighter(kRangedMonster, 750);
  // In mode 0 there is no lock on the target. The routine returns 0 before any callee runs, yet
  // the timer still goes from 77 to 0.
  m(0).set(monster_data::mode, 0);
  calls.clear();
  EXPECT_EQ(attack(), 0u);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(m(0).get(monster_data::ticks_since_attack), 0);
}

TEST_F(MonsterAttacksTest, AnAmbusherSpringsOnATargetFacingItFromCloseOrTurnedAway) {
  struct Case {
    int16_t dx, target_facing;
    bool attacks;
    uint16_t flags_after;
  };
  // The reach of 3000 covers each case, so a refusal comes from the ambush rules and not from the
  // distance.
  definition(kRangedMonster).set(monster_definition::ranged_attack_range, 3000);
  for (const Case& c : std::vector<Case>{{2000, 256, true, 0x9400},
                                         {2048, 256, false, 0x9100},
                                         {2000, 272, false, 0x9100},
                                         {2000, 0, true, 0x9100},
                                         {2000, 384, true, 0x9100}}) {
    // Bit 0x0100 marks the ambusher. The target lies due east, so a target facing of 256 looks
    // straight back at it. Below 2048 units that springs the ambush: 0x0100 is exchanged for
    // 0x0400. At 2048, or 16 units off the line, it waits. A target turned at least a quarter turn
    // away is shot at and the ambush is kept.
    make_monster(0, kRangedMonster, 3, 50, 1536, 0x9100);
    make_monster(1, kPlayerType, 5, int16_t(50 + c.dx), 1536);
    m(0).set(monster_data::mode, 1);
    m(0).set(monster_data::target, 1);
    m(0).set(monster_data::action, 2);
    o(1).set(map_object::facing, c.target_facing);
    attack();
    EXPECT_EQ(m(0).get(monster_data::action), c.attacks ? 4 : 2) << c.dx << " " << c.target_facing;
    EXPECT_EQ(m(0).get(monster_data::flags), c.flags_after) << c.dx << " " << c.target_facing;
  }
}

TEST_F(MonsterAttacksTest, AWeaponAttackMultipliesItsRepetitions) {
  game::Ref<monster_definition> d = definition(kRangedMonster);
  game::store<uint16_t>(d.address + 196 + 2, 0x0001);  // through the weapon of type 2
  for (uint32_t roll : {0u, 4u, 7u, 0xFFFFu}) {
    // Bit 0x0001 in the weapon's flags multiplies the attack's 2 repetitions by draw % 5 + 5, a
    // factor of 5 to 9. A draw of 7 gives 2 x 7 = 14; 0xFFFF leaves remainder 0 and gives 10.
    game::store<uint16_t>(weapon(2) + 4, 0x0001);
    fighter(kRangedMonster, 750);
    record(game::random, roll);
    attack();
    EXPECT_EQ(m(0).get(monster_data::attack_repetitions), int16_t(2 * (roll % 5 + 5))) << roll;
  }
  game::store<uint16_t>(weapon(2) + 4, 0);
  fighter(kRangedMonster, 750);
  attack();
  EXPECT_EQ(m(0).get(monster_data::attack_repetitions), 2);
  // Already in the action: the repetitions stay.
  m(0).set(monster_data::attack_repetitions, 1);
  attack();
  EXPECT_EQ(m(0).get(monster_data::attack_repetitions), 1);
}

TEST_F(MonsterAttacksTest, AVolleyFansOutAroundTheFacing) {
  log(game::position_monster_projectile, "position");
  // The tenth argument of each projectile, read while the call is made.
  std::vector<int16_t> left;
  answers["projectile"] = [&left](GuestContext& g) {
    // Stack arguments have to be read here: the log copies the registers, not the stack, which
    // later calls may reuse.
    left.push_back(int16_t(game::load<int32_t>(g.r[1] + 60)));
    EXPECT_EQ(game::load<int32_t>(g.r[1] + 56), 0x10000);
    return 0u;
  };
  answers["position"] = [](GuestContext&) { return 4u; };
  game::Ref<monster_definition> d = definition(kRangedMonster);
  game::store<uint16_t>(d.address + 196 + 2, 0x0001);
  struct Case {
    uint16_t flags;
    int16_t per_shot, rounds;
    std::vector<int16_t> facings, left;
    size_t sounds;
  };
  // The shots spread in steps of 2 around facing 2 and end on the facing itself; 510 is 2 - 4
  // taken round 512. Flag 0x1000 passes the number of shots still to come (2, 1, 0) and sounds
  // once per shot. Under 0x0800 the muzzle is placed once and 2 x 3 = 6 projectiles leave it. A
  // per-shot count of 0 still fires one.
  for (const Case& c : std::vector<Case>{{0x0008, 4, 0, {510, 4, 0, 2}, {-1, -1, -1, -1}, 1},
                                         {0x0008 | 0x1000, 3, 0, {4, 0, 2}, {2, 1, 0}, 3},
                                         {0x0800, 2, 3, {2}, {-1, -1, -1, -1, -1, -1}, 1},
                                         {0, 0, 0, {2}, {-1}, 1}}) {
    game::store<uint16_t>(weapon(2) + 4, c.flags);
    game::store<int16_t>(weapon(2) + 94, c.per_shot);
    game::store<int16_t>(weapon(2) + 60, c.rounds);
    game::store<int16_t>(weapon(2) + 72, 40);
    game::store<int16_t>(weapon(2) + 84, 9);
    fighter(kRangedMonster, 750);
    // execute_monster_attack takes the attack from the action, so the monster must already be in
    // its ranged one.
    m(0).set(monster_data::action, 4);
    o(0).set(map_object::facing, 2);
    calls.clear();
    left.clear();
    call(game::execute_monster_attack, {0});
    std::vector<int16_t> facings;
    // r9 holds the seventh argument, the facing given for each shot.
    for (const Call& p : of("position")) facings.push_back(int16_t(p.regs.r[9]));
    for (const Call& p : of("projectile")) EXPECT_EQ(int16_t(p.regs.r[7]), 9) << "the weapon's projectile";
    EXPECT_EQ(facings, c.facings) << c.flags;
    EXPECT_EQ(left, c.left) << c.flags;
    EXPECT_EQ(of("sound").size(), c.sounds) << c.flags;
    // With 0x1000 each sound comes before its projectile; without it the single sound follows the
    // whole volley.
    EXPECT_EQ(sequence().back(), c.flags & 0x1000 ? "projectile" : "sound");
  }
  // A muzzle outside the map fires nothing.
  answers["position"] = [](GuestContext&) { return uint32_t(-1); };
  calls.clear();
  call(game::execute_monster_attack, {0});
  EXPECT_TRUE(of("projectile").empty());
}

TEST_F(MonsterAttacksTest, AnAimedShotKeepsItsSlopeForTheUnaimedOnes) {
  make_monster(0, kRangedMonster, 3, 1000, 1536);
  make_monster(1, kRangedMonster, 4, 1512, 1536);
  o(1).set(map_object::z, 472);  // three quarters of 720 above it: 1012, 512 over the muzzle
  uint32_t attack_definition = definition(kRangedMonster).address + 196;
  uint32_t points = new_global(24);
  // The three outputs are muzzle, destination and direction, 8 bytes apart. The flat distance is
  // 512 and the rise 1012 - 500 = 512, so the slope is 512 x 1024 / 512 = 1024. It is stored on
  // the monster for later shots.
  EXPECT_EQ(call(game::position_monster_projectile, {0, 1, attack_definition, points, points + 8, points + 16, 0}), 3u);
  EXPECT_EQ(m(0).get(monster_data::aim_slope), 1024);
  EXPECT_EQ(game::load<int16_t>(points + 4), 500) << "the muzzle";
  EXPECT_EQ(game::load<int16_t>(points + 12), 1012);
  EXPECT_EQ(game::load<int16_t>(points + 16), 512);
  // A destination of 0 asks for an unaimed shot: the direction comes from the facing, where 128
  // gives (0, 1024), and the height from the stored slope. The aimed call must therefore come
  // first.
  EXPECT_EQ(call(game::position_monster_projectile, {0, 1, attack_definition, points, 0, points + 16, 128}), 3u);
  EXPECT_EQ(game::load<int16_t>(points + 16), 0);
  EXPECT_EQ(game::load<int16_t>(points + 18), 1024);
  EXPECT_EQ(game::load<int16_t>(points + 20), 1024) << "the slope of the aimed shot";
  // Straight above: no flat distance, no slope.
  o(1).set(map_object::x, 1000);
  // With x and y equal the flat distance is 0 and cannot divide the rise; the slope must become 0
  // rather than keep the earlier 1024.
  call(game::position_monster_projectile, {0, 1, attack_definition, points, points + 8, points + 16, 0});
  EXPECT_EQ(m(0).get(monster_data::aim_slope), 0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
