// Hurting and killing monsters: knock-back and immunity, morale events, freezing, credits,
// dying actions with blood and death projectiles, the other monsters' loss of a target,
// and the end of a death (drops, corpse, freed slot).
#include <map>
#include <string>
#include <vector>

#include "game/network/network.h"
#include "monster_behaviour_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::monster_definition;

namespace {

// Runs damage_monster on monster 0 with its callees logged, so a test can check both the fields it
// leaves and the order of its calls. Since set_action really stores the action, consecutive hits
// build on each other: a monster once dying stays so until the test resets action and vitality.
struct MonsterDamageTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    log_action_and_mode();
    for (auto [routine, name] : std::vector<std::pair<HostRoutine, std::string>>{
             {game::play_object_sound, "sound"},
             {game::CalcAccurateVelocityVector, "knock_back"},
             {game::activate_monster, "activate"},
             {game::AffectMorale, "morale"},
             {game::switch_target_check, "switch"},
             {game::CreateShrapnel, "shrapnel"},
             {game::monster_died, "died"},
             {game::monster_index_to_player_index, "player_index"},
             {game::mark_access_display_as_dirty, "dirty"},
             {game::damage_player, "damage_player"},
             {game::get_collection_definition, "collection"}})
      log(routine, name);
    log(game::get_monster_attitude, "attitude");
    answers["attitude"] = [this](GuestContext&) { return attitude; };
    collection = new_global(34);
    // With four tables the last has index 3, the one a frozen monster's remains are expected to
    // take.
    game::store<int16_t>(collection + 8, 4);  // four colour tables
    answers["collection"] = [this](GuestContext&) { return collection; };
    answers["activate"] = [this](GuestContext& g) {
      m(int16_t(g.r[3])).set(monster_data::flags, uint16_t(m(int16_t(g.r[3])).get(monster_data::flags) | 0x1000));
      return 0u;
    };
    damage = new_global(12);
    epicentre = new_global(8);
    // The target: a ranged monster (mass 400, vitality 160) at (1536, 1536); the aggressor
    // a player's body.
    make_monster(0, kRangedMonster, 4, 1536, 1536);
    make_monster(1, kPlayerType, 3, 500, 1536);
    m(0).set(monster_data::vitality, 160);
    game::world().set(game::world_state_data::player_count, 1);
    player(0).set(game::player_data::monster_index, 1);
  }
  void hit(int16_t type, int16_t amount, int16_t impulse = 0, int16_t aggressor = 1) {
    game::store<int16_t>(damage + 0, type);
    game::store<int16_t>(damage + 4, amount);
    // No random part and a scale of 0x10000, which is 1.0, so the damage is exactly `amount`
    // before any weakness.
    game::store<int16_t>(damage + 6, 0);
    game::store<int32_t>(damage + 8, 0x10000);
    // The default impulse of 0 keeps knock_back out of the log in tests that are not about
    // pushing.
    call(game::damage_monster, {0, u(aggressor), 0, epicentre, damage, u(impulse)});
  }
  uint32_t attitude = 2;
  uint32_t collection = 0, damage = 0, epicentre = 0;
};

TEST_F(MonsterDamageTest, AnImmuneMonsterIsOnlyPushedAndMadeBerserk) {
  // Bit n of the immunities stands for damage type n, so 1u << 3 resists type 3.
  definition(kRangedMonster).set(monster_definition::immunities, 1u << 3);
  m(0).set(monster_data::flags, 0x9100);  // an ambusher
  o(0).set(map_object::mass, 400);        // as new_monster gives it its definition's mass
  hit(3, 50, 256);
  // The exact sequence rules out sounds, morale and a new action along with the harm.
  EXPECT_EQ(sequence(), (std::vector<std::string>{"knock_back"}));
  EXPECT_EQ(int16_t(of("knock_back")[0].regs.r[5]), 381) << "256 + (2400 - 400) / 16";
  EXPECT_EQ(int16_t(of("knock_back")[0].regs.r[4]), 0) << "level for any type but 0";
  // Even a resisted hit ends the ambush: 0x0100 goes and 0x0400 comes, the same exchange as when
  // an ambusher springs.
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9400);
  EXPECT_EQ(m(0).get(monster_data::vitality), 160);
  // Type 0 lifts; impulse 0 does not push. A type of 32 or more is never resisted.
  definition(kRangedMonster).set(monster_definition::immunities, 0xFFFFFFFFu);
  calls.clear();
  hit(0, 5, 100);
  EXPECT_EQ(int16_t(of("knock_back")[0].regs.r[4]), 15);
  calls.clear();
  // The mask has 32 bits, so type 33 has none of its own. The vitality of 155 also shows that the
  // type 0 hit before it did no harm.
  hit(33, 5, 0);
  EXPECT_TRUE(of("knock_back").empty());
  EXPECT_EQ(m(0).get(monster_data::vitality), 155);
}

TEST_F(MonsterDamageTest, CrossingHalfVitalityIsMoraleEventTwo) {
  definition(kRangedMonster).set(monster_definition::vitality, 100);
  m(0).set(monster_data::vitality, 100);
  m(0).set(monster_data::flags, 0x8000);  // asleep: woken first
  // 100 - 60 = 40 passes the half mark of 50 and raises event 2. The next hit, 40 to 30, starts
  // below the mark and raises event 1, so the crossing is reported once.
  hit(3, 60);
  hit(3, 10);
  // The first hit wakes the monster and the second finds it awake, hence a single call.
  EXPECT_EQ(names("activate"), (std::vector<std::string>{"activate(0)"}));
  std::vector<Call> morale = of("morale");
  ASSERT_EQ(morale.size(), 2u);
  EXPECT_EQ(morale[0].regs.r[6], 2u);
  EXPECT_EQ(morale[1].regs.r[6], 1u);
  EXPECT_EQ(m(0).get(monster_data::vitality), 30);
  EXPECT_EQ(m(0).get(monster_data::action), 5);
  EXPECT_EQ(of("switch").size(), 2u);
  // A weakness doubles.
  definition(kRangedMonster).set(monster_definition::weaknesses, 1u << 3);
  // Twice 10 is taken from the 30 left.
  hit(3, 10);
  EXPECT_EQ(m(0).get(monster_data::vitality), 10);
}

TEST_F(MonsterDamageTest, FreezingFollowsTheStepsInOrder) {
  m(0).set(monster_data::vitality, 50);
  // Type 2 adds twice the damage to the freeze count: 40, still under the vitality of 50 before
  // the hit. The comparison must come before the harm, since 40 would exceed the 30 left after it.
  hit(2, 20);
  EXPECT_EQ(m(0).get(monster_data::freeze), 40);
  EXPECT_EQ(m(0).get(monster_data::vitality), 30) << "not yet frozen: the hit harms";
  // 40 + 20 = 60 passes the 30 left, so the monster freezes: the count is replaced by the timer of
  // 240 and the vitality is spared.
  hit(2, 10);
  EXPECT_EQ(m(0).get(monster_data::freeze), 240);
  EXPECT_EQ(m(0).get(monster_data::action), 10);
  EXPECT_EQ(m(0).get(monster_data::vitality), 30) << "the freezing hit does no harm";
  calls.clear();
  hit(2, 10);
  EXPECT_EQ(m(0).get(monster_data::freeze), 240);
  EXPECT_TRUE(of("morale").empty()) << "a frozen monster neither flinches nor retaliates";
  // Any other hit kills it: action 11, death projectiles in the last colour table.
  definition(kRangedMonster).set(monster_definition::death_projectile_type, 3);
  // Projectile definitions are 62 bytes long. The first halfword holds the colour table from bit
  // 10 up and the collection below it.
  uint32_t pd = projectile_table + 3 * 62;
  game::store<uint16_t>(pd, 0x0C07);
  calls.clear();
  // A single point is enough: the vitality drops from 30 straight to 0.
  hit(3, 1);
  EXPECT_EQ(m(0).get(monster_data::vitality), 0);
  EXPECT_EQ(m(0).get(monster_data::action), 11);
  // Colour table 3 is the last of the collection's four; the low ten bits, 7, must be kept.
  EXPECT_EQ(game::load<uint16_t>(pd), 3 << 10 | 7);
  ASSERT_EQ(of("shrapnel").size(), 1u);
  EXPECT_EQ(int16_t(of("shrapnel")[0].regs.r[4]), 5);
  EXPECT_EQ(names("died"), (std::vector<std::string>{"died(0)"}));
}

// The damage of one hit is at most 32,767 (calculate_damage keeps it to 16 bits before its
// scale), but a weakness doubles it past 16 bits: a monster weak to freezing hit for 20,000
// takes 40,000 and gains 80,000 freeze points, frozen at once and unharmed.
TEST_F(MonsterDamageTest, ALargeFreezingHitFreezesAtOnce) {
  definition(kRangedMonster).set(monster_definition::weaknesses, 1u << 2);
  hit(2, 20000);
  EXPECT_EQ(m(0).get(monster_data::freeze), 240);
  EXPECT_EQ(m(0).get(monster_data::action), 10);
  EXPECT_EQ(m(0).get(monster_data::vitality), 160);
}

TEST_F(MonsterDamageTest, APlayerIsCreditedTheLargerOfVitalityAndDamage) {
  // Damage that a weakness doubles past 32,767 is credited whole. The vitality keeps its
  // 16 bits: 100 less 32,768 is below 0 (a kill), 100 less 40,000 comes round to 25,636.
  struct Case {
    int16_t vitality, amount;
    uint32_t weaknesses;
    int32_t credit;
    int16_t kills;
  };
  for (const Case& c : std::vector<Case>{{20, 30, 0, 30, 1},
                                         {100, 10, 0, 100, 0},
                                         {100, 16384, 1u << 3, 32768, 1},
                                         {100, 20000, 1u << 3, 40000, 0}}) {
    // The credit is the larger of the vitality before the hit and the full damage: 30 against 20
    // gives 30, 10 against 100 gives 100 though the monster lives.
    SCOPED_TRACE(c.amount);
    definition(kRangedMonster).set(monster_definition::weaknesses, c.weaknesses);
    // Starting from 1000 shows that the credit is added to the player's total, not stored over it.
    player(0).set(game::player_data::monster_damage_given, 1000);
    player(0).set(game::player_data::monster_kills_given, 0);
    // The case before may have killed the monster, and a dying one would not be counted again, so
    // flags, action and vitality are all put back.
    m(0).set(monster_data::flags, 0x9000);
    m(0).set(monster_data::action, 2);
    m(0).set(monster_data::vitality, c.vitality);
    hit(3, c.amount);
    EXPECT_EQ(player(0).get(game::player_data::monster_damage_given), 1000 + c.credit);
    EXPECT_EQ(player(0).get(game::player_data::monster_kills_given), c.kills);
  }
  definition(kRangedMonster).set(monster_definition::weaknesses, 0);
  // Another monster's hit earns no one anything; a player's body is left to the players.
  calls.clear();
  // With aggressor -1 there is no monster to look a player up from, so the lookup must not even be
  // made.
  hit(3, 10, 0, -1);
  EXPECT_TRUE(of("player_index").empty());
  calls.clear();
  // Monster 1 is of the players' type, so the hit passes to damage_player and neither vitality nor
  // action is handled here.
  call(game::damage_monster, {1, 0, 2, epicentre, damage, 0});
  EXPECT_EQ(sequence(), (std::vector<std::string>{"attitude", "damage_player"}));
}

TEST_F(MonsterDamageTest, TheDyingActionFollowsTheDamageType) {
  struct Case {
    int16_t type;
    uint32_t weak;
    int32_t soft_shape, hard_shape;
    uint32_t flags;
    int16_t action;
  };
  // Type 6 burns (action 8). Types 0 and 9, and a type the monster is weak to, give the hard death
  // (6); the others give the soft one (7). A missing shape, -1, sends either kind to the other,
  // and flag 0x4000 also turns type 9's hard death into a soft one.
  for (const Case& c : std::vector<Case>{{6, 0, 7, 6, 0, 8},
                                         {0, 0, 7, 6, 0, 6},
                                         {9, 0, 7, 6, 0, 6},
                                         {9, 0, 7, -1, 0, 7},
                                         {9, 0, 7, 6, 0x4000, 7},
                                         {3, 1u << 3, 7, 6, 0, 6},
                                         {3, 0, 7, 6, 0, 7},
                                         {3, 0, -1, 6, 0, 6}}) {
    game::Ref<monster_definition> d = definition(kRangedMonster);
    d.set(monster_definition::weaknesses, c.weak);
    d.set(monster_definition::soft_dying_shape, c.soft_shape);
    d.set(monster_definition::hard_dying_shape, c.hard_shape);
    d.set(monster_definition::flags, c.flags);
    // The action must leave the dying range before each hit, or the monster would count as already
    // dead.
    m(0).set(monster_data::action, 2);
    m(0).set(monster_data::vitality, 1);
    calls.clear();
    hit(c.type, 50);
    EXPECT_EQ(m(0).get(monster_data::action), c.action) << c.type;
    EXPECT_EQ(of("died").size(), 1u);
    EXPECT_EQ(of("sound").size(), c.type == 6 ? 1u : 0u) << "the flaming sound";
  }
  // Already dying: no second death.
  calls.clear();
  // The last case left the monster in action 6, so this hit lands on a dying body.
  hit(3, 50);
  EXPECT_TRUE(of("died").empty());
  // A type-1 hit puts the monster into action 9 whatever the amount, without a death.
  m(0).set(monster_data::action, 2);
  m(0).set(monster_data::vitality, 1);
  calls.clear();
  // The 50 points far exceed the single point of vitality, yet monster_died is not called: action
  // 9 takes the place of a death here.
  hit(1, 50);
  EXPECT_EQ(m(0).get(monster_data::action), 9);
  EXPECT_TRUE(of("died").empty());
}

TEST_F(MonsterDamageTest, BloodAndDeathProjectiles) {
  game::Ref<monster_definition> d = definition(kRangedMonster);
  d.set(monster_definition::blood_projectile_type, 2);
  d.set(monster_definition::death_projectile_type, 3);
  uint32_t pd = projectile_table + 3 * 62;
  // The colour table bits start at 0, so any table found there afterwards was written by the kill.
  game::store<uint16_t>(pd, 0x0005);
  std::map<int16_t, int> bursts;
  std::vector<uint32_t> draws{0, 2, 8, 10, 0xFFFF};
  size_t next = 0;
  // Each hit may draw more than once, so the list goes round. The burst sizes are counted in a map
  // because which draw reaches which hit does not matter.
  stand_in(game::random, [&](GuestContext& g) { g.r[3] = draws[next++ % draws.size()]; });
  for (size_t n = 0; n < draws.size(); ++n) {
    m(0).set(monster_data::action, 2);
    m(0).set(monster_data::vitality, 1);
    calls.clear();
    hit(0, 50);
    std::vector<Call> s = of("shrapnel");
    ASSERT_EQ(s.size(), 2u);
    bursts[int16_t(s[0].regs.r[4])]++;
    // Blood comes first and the death projectiles second; r3 is the projectile type and r4 the
    // count.
    EXPECT_EQ(int16_t(s[0].regs.r[3]), 2);
    EXPECT_EQ(int16_t(s[0].regs.r[8]), -1) << "random directions";
    EXPECT_EQ(int16_t(s[1].regs.r[3]), 3);
    EXPECT_EQ(int16_t(s[1].regs.r[4]), 5);
    EXPECT_EQ(int16_t(s[1].regs.r[10]), 256) << "the death projectiles' distance";
    // The ninth argument lies on the stack at 56 and points to the place of the burst; its third
    // halfword is z, here the body's full height of 720.
    EXPECT_EQ(game::load<int16_t>(game::load<uint32_t>(s[1].regs.r[1] + 56) + 4), 720) << "at the body's height";
  }
  // The sizes fit 5 + (draw & 10): 0 gives 5, 2 gives 7, 8 gives 13 and 10 gives 15. 0xFFFF has
  // both bits set and gives 15 again.
  EXPECT_EQ(bursts, (std::map<int16_t, int>{{5, 1}, {7, 1}, {13, 1}, {15, 2}}));
  // The low ten bits, 5, are kept and only the colour table above them is replaced. A death by
  // freezing would take the collection's last table instead.
  EXPECT_EQ(game::load<uint16_t>(pd), 2 << 10 | 5) << "the monster's colour table";
  // Type 4: one along the shot; other types none.
  game::store<int16_t>(epicentre, 500);
  game::store<int16_t>(epicentre + 2, 1536);
  m(0).set(monster_data::action, 2);
  // The hit of 5 leaves the monster alive, so no death projectiles join the single burst.
  m(0).set(monster_data::vitality, 100);
  calls.clear();
  hit(4, 5);
  ASSERT_EQ(of("shrapnel").size(), 1u);
  EXPECT_EQ(int16_t(of("shrapnel")[0].regs.r[4]), 1);
  EXPECT_EQ(int16_t(of("shrapnel")[0].regs.r[8]), 0) << "from the west, heading east";
  calls.clear();
  hit(3, 5);
  EXPECT_TRUE(of("shrapnel").empty());
}

TEST_F(MonsterDamageTest, ANetworkKillMarksTheKillersPanel) {
  answers["player_index"] = [](GuestContext&) { return 2u; };
  // Player index 2 needs three players to be in range. It also differs from the aggressor's
  // monster index 1, so the two cannot be mixed up unnoticed.
  game::world().set(game::world_state_data::player_count, 3);
  for (uint8_t networked : {0, 1}) {
    game::game_is_networked.set(networked);
    m(0).set(monster_data::action, 2);
    m(0).set(monster_data::vitality, 1);
    player(2).set(game::player_data::monster_kills_given, 4);
    calls.clear();
    hit(3, 50);
    // The kill is counted with or without a network; only the redraw of the panel depends on it.
    EXPECT_EQ(player(2).get(game::player_data::monster_kills_given), 5);
    EXPECT_EQ(names("dirty"), networked ? std::vector<std::string>{"dirty(2)"} : std::vector<std::string>{});
  }
}

// monster_died and kill_monster, with their callees stood in.
struct MonsterDeathTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    log_action_and_mode();
    for (auto [routine, name] : std::vector<std::pair<HostRoutine, std::string>>{
             {game::play_object_sound, "sound"},
             {game::orphan_projectiles, "orphan"},
             {game::find_closest_appropriate_target, "closest"},
             {game::monster_needs_path, "needs_path"},
             {game::change_monster_target, "change_target"},
             {game::new_item, "new_item"},
             {game::random_point_on_circle, "circle"},
             {game::remove_map_object, "remove"},
             {game::turn_object_to_shit, "debris"},
             {game::randomize_object_sequence, "randomize"},
             {game::object_was_just_destroyed, "destroyed"},
             {game::delete_path, "delete_path"}})
      log(routine, name);
    // Eight records of 68 bytes; the words set below give the table's address and its count. The
    // halfword at 48 decides where an item of that type is put down.
    items = new_global(68 * 8);
    set_toc_word(16268, items);
    set_toc_half(16264, 8);
    game::store<int16_t>(items + 68 * 5 + 48, 7);  // item type 5 lies at the body
    // The random point: polygon `circle_polygon` at (100, 200).
    answers["circle"] = [this](GuestContext& g) {
      game::store<int16_t>(g.r[6], 100);
      game::store<int16_t>(g.r[6] + 2, 200);
      // The z of 333 is a marker: a drop on the circle must not use it.
      game::store<int16_t>(g.r[6] + 4, 333);
      game::store<int16_t>(g.r[7], circle_polygon);
      return 0u;
    };
  }
  uint32_t items = 0;
  int16_t circle_polygon = 0;
};

TEST_F(MonsterDeathTest, MonstersLockedOnTheDeadLookElsewhere) {
  make_monster(0, kRangedMonster, 4, 1536, 1536);
  m(0).set(monster_data::mode, 1);
  // Monster 1 waits and finds no new target, 2 finds monster 7, 3 is already moving and finds
  // none, 4 sleeps. Together they take each branch of the search for survivors locked on the dead
  // one.
  for (int16_t j : {1, 2, 3, 4}) {
    make_monster(j, kMeleeAlien, 4, int16_t(1000 + 100 * j), 1536);
    m(j).set(monster_data::mode, 1);
    m(j).set(monster_data::target, 0);
    m(j).set(monster_data::action, 1);
  }
  m(4).set(monster_data::flags, 0x8000);  // asleep: left alone
  definition(kMeleeAlien).set(monster_definition::lost_target_sound, 23);
  answers["closest"] = [](GuestContext& g) { return int16_t(g.r[3]) == 2 ? 7u : uint32_t(-1); };
  m(3).set(monster_data::action, 2);
  call(game::monster_died, {0});
  // First the dead monster gives up its projectiles and its own lock; then the others follow by
  // index. Each searches, is marked as needing a path and sounds; the sound is logged by object,
  // not by monster. Without a new target it goes to mode 0, and a waiting one is set moving before
  // that.
  EXPECT_EQ(names(), (std::vector<std::string>{
                         "orphan(0)", "set_mode(0)",
                         "closest(1)", "needs_path(1)", "sound(" + std::to_string(m(1).get(monster_data::object)) + ")",
                         "set_action(1)", "set_mode(1)",
                         "closest(2)", "needs_path(2)", "sound(" + std::to_string(m(2).get(monster_data::object)) + ")",
                         "change_target(2)",
                         "closest(3)", "needs_path(3)", "sound(" + std::to_string(m(3).get(monster_data::object)) + ")",
                         "set_mode(3)"}));
  EXPECT_EQ(of("closest")[0].regs.r[4], 1u) << "full circle";
  EXPECT_EQ(int16_t(of("change_target")[0].regs.r[4]), 7);
  EXPECT_EQ(int16_t(of("sound")[0].regs.r[4]), 23) << "the lost-target sound";
  EXPECT_EQ(m(1).get(monster_data::action), 2) << "a waiting monster starts moving";
  EXPECT_EQ(m(2).get(monster_data::target), -1);
  EXPECT_EQ(m(4).get(monster_data::target), 0);
  // A player's body keeps its projectiles.
  m(0).set(monster_data::type, 0);
  m(0).set(monster_data::flags, 0x8000);
  calls.clear();
  call(game::monster_died, {0});
  // Type 0 is skipped for its projectiles. No call follows for the others either: 1 to 3 have let
  // go of monster 0, and 4 still names it but sleeps.
  EXPECT_TRUE(calls.empty());
}

TEST_F(MonsterDeathTest, CarriedItemsDropByTheirSlotsOdds) {
  definition(kMeleeAlien).set(monster_definition::carried_item_types, 0, 1);
  // Each slot carries a different item type, so the counts below can be told apart by slot.
  for (uint32_t s = 1; s < 5; ++s) definition(kMeleeAlien).set(monster_definition::carried_item_types, s, int16_t(1 + s));
  // Each kill draws once for each of slots 1..4; kill k draws k for every slot.
  int draws = 0;
  // Dividing by 4 gives the four draws of one kill the same value, so 100 kills put each value
  // from 0 to 99 once to every slot.
  stand_in(game::random, [&draws](GuestContext& g) { g.r[3] = uint32_t(draws++ / 4 % 100); });
  std::map<int16_t, int> dropped;
  for (int k = 0; k < 100; ++k) {
    // kill_monster frees the slot, so the monster must be made again for each round.
    make_monster(0, kMeleeAlien, 4, 1536, 1536);
    m(0).set(monster_data::action, 7);
    calls.clear();
    call(game::kill_monster, {0});
    for (const Call& c : of("new_item")) dropped[int16_t(c.regs.r[4])]++;
  }
  // Slot 0 needs no draw and drops each time. Slot s passes in 100 - 16 x s of 100: 84, 68, 52 and
  // 36.
  EXPECT_EQ(dropped, (std::map<int16_t, int>{{1, 100}, {2, 84}, {3, 68}, {4, 52}, {5, 36}}));
}

TEST_F(MonsterDeathTest, ItemsLieOnTheCircleOrAtTheBody) {
  definition(kMeleeAlien).set(monster_definition::carried_item_types, 0, 1);
  struct Case {
    int16_t item, circle_polygon, polygon_type;
    bool made;
  };
  // A circle point in no polygon (-1), or in a polygon of type 1, 2, 5 or 10, yields no item,
  // while types 0 and 3 accept it. Item 5 is made even with -1 because it never asks for a circle
  // point.
  for (const Case& c : std::vector<Case>{{1, 4, 0, true}, {1, -1, 0, false}, {1, 4, 1, false}, {1, 4, 2, false},
                                         {1, 4, 5, false}, {1, 4, 10, false}, {1, 4, 3, true}, {5, -1, 0, true}}) {
    definition(kMeleeAlien).set(monster_definition::carried_item_types, 0, c.item);
    game::get_polygon(4).set(game::polygon_data::type, c.polygon_type);
    circle_polygon = c.circle_polygon;
    make_monster(0, kMeleeAlien, 4, 1536, 1400);
    // A body above the floor separates the two placements: an item at the body takes its z of 64,
    // one on the circle gets 0.
    o(0).set(map_object::z, 64);
    m(0).set(monster_data::action, 7);
    calls.clear();
    call(game::kill_monster, {0});
    ASSERT_EQ(of("new_item").size(), c.made ? 1u : 0u) << c.item << " " << c.circle_polygon << " " << c.polygon_type;
    if (!c.made) continue;
    game::Ref<game::object_location> at{of("new_item")[0].regs.r[3]};
    if (c.item == 5) {
      EXPECT_TRUE(of("circle").empty());
      EXPECT_EQ(at.get(game::object_location::x), 1536);
      EXPECT_EQ(at.get(game::object_location::y), 1400);
      EXPECT_EQ(at.get(game::object_location::z), 64);
      EXPECT_EQ(at.get(game::object_location::polygon_index), 4);
      EXPECT_EQ(at.get(game::object_location::facing), 497);
    } else {
      EXPECT_EQ(int16_t(of("circle")[0].regs.r[5]), 128) << "the monster's radius";
      EXPECT_EQ(at.get(game::object_location::x), 100);
      EXPECT_EQ(at.get(game::object_location::z), 0);
      EXPECT_EQ(at.get(game::object_location::polygon_index), 4);
      EXPECT_EQ(at.get(game::object_location::facing), 0);
    }
    EXPECT_EQ(at.get(game::object_location::flags), 0);
  }
}

TEST_F(MonsterDeathTest, TheBodyBecomesACorpseOrGoes) {
  struct Case {
    int16_t action;
    bool networked;
    uint32_t shape;  // -1: removed
  };
  // A shape holds ten bits of its own, then the collection, then the colour table from bit 20.
  // Action 7 leaves soft shape 9, action 6 hard shape 8, action 8 the flaming shape 3; action 11
  // leaves the hard shape in table 3. A network game, or a kill outside the dying actions, leaves
  // no corpse.
  std::vector<Case> cases{{7, false, 10 << 10 | 9}, {6, false, 10 << 10 | 8}, {7, true, uint32_t(-1)},
                          {2, false, uint32_t(-1)}, {9, false, 0x12345}, {8, false, 10 << 10 | 3},
                          {11, false, (3u << 10 | 10) << 10 | 8}};
  game::Ref<monster_definition> d = definition(kMeleeAlien);
  d.set(monster_definition::flaming_dead_shape, 3);
  // Action 9 takes its remains from this word of the physics globals and not from the monster's
  // definition.
  game::store<uint32_t>(game::physics_globals.get() + 20, 0x12345);
  log(game::get_collection_definition, "collection");
  uint32_t collection = new_global(34);
  game::store<int16_t>(collection + 8, 4);
  answers["collection"] = [collection](GuestContext&) { return collection; };
  for (const Case& c : cases) {
    game::game_is_networked.set(c.networked ? 1 : 0);
    make_monster(0, kMeleeAlien, 4, 1536, 1536);
    m(0).set(monster_data::action, c.action);
    calls.clear();
    call(game::kill_monster, {0});
    if (c.shape == uint32_t(-1)) {
      EXPECT_EQ(of("remove").size(), 1u) << c.action;
      EXPECT_TRUE(of("debris").empty());
    } else {
      EXPECT_EQ(of("randomize").at(0).regs.r[4], c.shape) << c.action;
      EXPECT_EQ(o(0).get(map_object::shape), c.shape) << c.action;
      EXPECT_EQ(o(0).get(map_object::sequence), 1);
    }
    // The slot is given up in both outcomes, even where the object stays behind as a corpse.
    EXPECT_EQ(m(0).get(monster_data::flags) & 0x8000, 0) << "the slot is free";
  }
  // The type flags undo a change of type before the count; a path is given back.
  for (auto [flags, counted] : std::vector<std::pair<uint16_t, int16_t>>{{0x9001, 0}, {0x9002, 2}, {0x9000, 1}}) {
    make_monster(0, kMeleeAlien, 4, 1536, 1536, flags);
    m(0).set(monster_data::action, 7);
    m(0).set(monster_data::path, 3);
    calls.clear();
    call(game::kill_monster, {0});
    ASSERT_EQ(of("destroyed").size(), 1u);
    EXPECT_EQ(int16_t(of("destroyed")[0].regs.r[3]), 2);
    EXPECT_EQ(int16_t(of("destroyed")[0].regs.r[4]), counted);
    EXPECT_EQ(names("delete_path"), (std::vector<std::string>{"delete_path(3)"}));
    // The index is cleared after the path is deleted, so a path handed to another monster cannot
    // be given back twice through this slot.
    EXPECT_EQ(m(0).get(monster_data::path), -1);
  }
}

// The type flags 0x0001 and 0x0002 are set by no routine: only a damaged saved game holds
// them. On the last type, 0x0002 has the death counted under a type one past the
// definitions (the world's rules refuse such a saved game at load); kill_monster itself
// counts as told.
TEST_F(MonsterDeathTest, TypeFlagsCanCountADeathOnePastTheDefinitions) {
  // The last valid type is the count less one, so the step up from 0x0002 lands exactly on the
  // count itself, the first index with no definition.
  const int16_t last = int16_t(game::load<int16_t>(definition_count_variable) - 1);
  make_monster(0, last, 4, 1536, 1536, 0x9002);
  m(0).set(monster_data::action, 7);
  call(game::kill_monster, {0});
  ASSERT_EQ(of("destroyed").size(), 1u);
  EXPECT_EQ(int16_t(of("destroyed")[0].regs.r[4]), game::load<int16_t>(definition_count_variable));
}

}  // namespace

}  // namespace VH_TEST_UNIT
