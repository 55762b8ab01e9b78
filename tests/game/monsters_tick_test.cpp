// The monsters' tick: rationed thinking and paths, the action cases, walking and holding
// position, the count toward attacks, losing a lock, and bumps and pushes.
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "monster_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::store;
using game::world_state_data;

namespace {

// The registers are copied at the time of the call, so later changes by the game do not alter the
// log.
struct Call {
  std::string name;
  GuestContext regs;
};

// Runs the game's tick with its callees replaced, so a test sees which routines the tick chose, in
// what order and with which arguments. Every replaced routine writes to one list, and `answers`
// and `events` decide what the routines and the animation report back. A cursor of -1 means that
// the next round starts from the first monster.
struct MonsterTickTest : MonsterTest {
  void SetUp() override {
    MonsterTest::SetUp();
    log_all();
    w().set(world_state_data::monster_target_cursor, -1);
    w().set(world_state_data::monster_path_cursor, -1);
    // A multiple of four, so a path may be built in a tick unless a test sets another count.
    w().set(world_state_data::tick_count, 4);
  }
  game::Ref<world_state_data> w() const { return game::world(); }

  // Every callee of the tick stands in: each call is logged, answered from `answers`.
  void log(HostRoutine routine, const char* name) {
    // The answer is looked up at the moment of the call, so a test can change it between ticks,
    // and a routine without an entry answers 0. The call is logged before r3 is overwritten, which
    // keeps the first argument in the log and not the result. The captured name has to outlive the
    // fixture, as the string literals passed in do.
    stand_in(routine, [this, name](GuestContext& g) {
      calls.push_back({name, g});
      auto it = answers.find(name);
      g.r[3] = it == answers.end() ? 0 : it->second(g);
    });
  }
  void log_all() {
    log(game::update_monster_vertical_physics_model, "vertical");
    log(game::update_monster_physics_model, "physics");
    log(game::MoraleCheck, "MoraleCheck");
    log(game::find_closest_appropriate_target, "find_target");
    log(game::change_monster_target, "change_target");
    log(game::clear_line_of_sight, "sight");
    log(game::generate_new_path_for_monster, "new_path");
    // This is skipped when a test wants the real movement routine to run.
    if (stand_in_handle) log(game::handle_moving_or_stationary_monster, "handle");
    log(game::execute_monster_attack, "execute_attack");
    log(game::try_monster_attack, "try_attack");
    log(game::monster_needs_path, "needs_path");
    log(game::kill_monster, "kill");
    log(game::new_effect, "new_effect");
    log(game::ExecuteSpecialAbility, "special");
    log(game::activate_nearby_monsters, "activate_nearby");
    log(game::translate_monster, "translate");
    log(game::switch_target_check, "switch_target");
    log(game::accelerate_player, "accelerate_player");
    log(game::accelerate_object, "accelerate_object");
    log(game::changed_polygon, "changed_polygon");
    // A new action and a new mode are stored as the routines would.
    log(game::set_monster_action, "set_action");
    answers["set_action"] = [this](GuestContext& g) {
      // The tick reads the action back after the call, so a replacement that stored nothing would
      // send it down another branch. The index is taken from the low 16 bits of the register.
      monster_record(int16_t(g.r[3])).set(monster_data::action, int16_t(g.r[4]));
      return 0u;
    };
    log(game::set_monster_mode, "set_mode");
    answers["set_mode"] = [this](GuestContext& g) {
      monster_record(int16_t(g.r[3])).set(monster_data::mode, int16_t(g.r[4]));
      return 0u;
    };
    // The animation step leaves the events the test chose for each object.
    log(game::animate_object, "animate");
    answers["animate"] = [this](GuestContext& g) {
      int32_t o = int16_t(g.r[3]);
      // The four bits under 0x3C00 are replaced and the other flags kept. An object without an
      // entry gets 0, that is, no event.
      object(o).set(map_object::flags, uint16_t((flags(o) & ~0x3C00) | events[o]));
      return 0u;
    };
  }
  // Gives each call as its name and first argument, for example "handle(3)". An empty filter lets
  // every call through.
  std::vector<std::string> names(const std::string& only = "") const {
    std::vector<std::string> out;
    for (const Call& c : calls)
      if (only.empty() || c.name == only) out.push_back(c.name + "(" + std::to_string(int16_t(c.regs.r[3])) + ")");
    return out;
  }
  std::vector<Call> of(const std::string& name) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.name == name) out.push_back(c);
    return out;
  }
  // Clearing the log first makes it hold the calls of one tick alone.
  void tick() {
    calls.clear();
    call(game::move_monsters);
  }
  game::Ref<monster_data> m(int i) const { return monster_record(i); }

  // This is read while SetUp runs, so a derived fixture has to change it before it calls the base
  // version.
  bool stand_in_handle = true;
  std::vector<Call> calls;
  std::map<std::string, std::function<uint32_t(GuestContext&)>> answers;
  // Entries go by object index and last until they are overwritten, so a later monster that gets
  // the same object index inherits them.
  std::map<int32_t, uint16_t> events;
};

// The cursor names the last monster that had its turn to think, and the next one above it comes
// next. With 3 and 7 alive the round is 7, nobody, 3: when the search finds nobody above the
// cursor, the tick goes by without a thinker and the cursor falls back to -1.
TEST_F(MonsterTickTest, OneMonsterThinksPerTickRoundRobin) {
  make_monster(3, kMeleeAlien, 0, 100, 100);
  make_monster(7, kMeleeAlien, 0, 300, 100);
  make_monster(9, kPlayerType, 0, 500, 100);  // a player's body: never in the tick
  w().set(world_state_data::monster_target_cursor, 3);
  tick();
  EXPECT_EQ(names("find_target"), (std::vector<std::string>{"find_target(7)"}));
  EXPECT_EQ(names("MoraleCheck"), (std::vector<std::string>{"MoraleCheck(7)"}));
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), 7);
  // Movement is not rationed: both monsters are handled in the same tick although one of them
  // thinks.
  EXPECT_EQ(names("handle"), (std::vector<std::string>{"handle(3)", "handle(7)"}));
  tick();
  EXPECT_TRUE(of("find_target").empty());
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), -1) << "nobody above 7: back to the start";
  tick();
  EXPECT_EQ(names("find_target"), (std::vector<std::string>{"find_target(3)"}));
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), 3);
  // The order of the monsters' turns.
  std::vector<std::string> turn;
  for (const Call& c : calls) turn.push_back(c.name);
  // The first monster's whole turn comes before the second one's. Thinking sits between the
  // animation and the movement, so a new target already counts in the same tick. The default
  // answer 0 is a valid monster index, which is why change_target follows the search.
  EXPECT_EQ(turn, (std::vector<std::string>{"vertical", "animate", "MoraleCheck", "find_target", "change_target",
                                            "handle", "vertical", "animate", "handle"}));
}

// A locked monster checks its morale without using up the tick's one turn to think, so both 2 and
// 4 are checked and 6 still gets its search. The turn is used up by a failed morale check, by a
// search for a target, or by a look at a lock that is being lost.
TEST_F(MonsterTickTest, MoraleChecksOfLockedMonstersDoNotTakeTheTime) {
  for (int i : {2, 4, 6}) make_monster(int16_t(i), kMeleeAlien, 0, int16_t(100 * i), 100);
  m(2).set(monster_data::mode, 1);
  m(4).set(monster_data::mode, 1);
  tick();
  EXPECT_EQ(names("MoraleCheck"), (std::vector<std::string>{"MoraleCheck(2)", "MoraleCheck(4)", "MoraleCheck(6)"}));
  EXPECT_EQ(names("find_target"), (std::vector<std::string>{"find_target(6)"}));
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), 6);
  // A failed morale check takes the tick's time.
  answers["MoraleCheck"] = [](GuestContext& g) { return int16_t(g.r[3]) == 2 ? 1u : 0u; };
  // Setting the cursor back to -1 puts monster 2 first again; otherwise the round would go on
  // above 6.
  w().set(world_state_data::monster_target_cursor, -1);
  tick();
  EXPECT_EQ(names("MoraleCheck"), (std::vector<std::string>{"MoraleCheck(2)"}));
  EXPECT_TRUE(of("find_target").empty());
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), 2);
  ASSERT_EQ(of("MoraleCheck").size(), 1u);
  EXPECT_EQ(of("MoraleCheck")[0].regs.r[4], m(2).address);
  EXPECT_EQ(of("MoraleCheck")[0].regs.r[5], definition(kMeleeAlien).address);
  EXPECT_EQ(of("MoraleCheck")[0].regs.r[6], 0u);
  // Losing or lost lock: a lock check, which takes the time whether or not it sees.
  answers.erase("MoraleCheck");
  for (int i : {2, 4}) {
    // The loop puts both in mode 2, and monster 4 is then moved on to mode 3, so the two stages of
    // a lost lock are both covered.
    m(i).set(monster_data::mode, 2);
    m(i).set(monster_data::target, 11);
  }
  m(4).set(monster_data::mode, 3);
  answers["sight"] = [](GuestContext& g) { return int16_t(g.r[3]) == 4 ? 1u : 0u; };
  w().set(world_state_data::monster_target_cursor, -1);
  tick();
  // Monster 2 sees nothing and its target stays as it was, yet the turn is gone and 4 has to wait
  // for the next tick.
  EXPECT_EQ(names("sight"), (std::vector<std::string>{"sight(2)"}));
  EXPECT_TRUE(of("change_target").empty());
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), 2);
  tick();
  EXPECT_EQ(names("sight"), (std::vector<std::string>{"sight(4)"}));
  ASSERT_EQ(of("change_target").size(), 1u);
  // Seeing the target again passes the old target, 11, so the lock is renewed without a new
  // search.
  EXPECT_EQ(of("change_target")[0].regs.r[4], 11u);
  // Dying or frozen monsters get no time.
  m(6).set(monster_data::action, 10);
  // The count is well above 1, so the monster stays frozen throughout the tick and does not thaw
  // in the middle of the check.
  m(6).set(monster_data::freeze, 50);
  tick();
  EXPECT_TRUE(of("find_target").empty());
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), -1);
}

// Path building has a cursor of its own and is open when the tick count is a multiple of four.
// Flag 0x4000, set here on top of 0x9000, marks a monster that wants a path. From cursor 3 the
// first path goes to 5; the next chance finds only 8, which is attacking, so the cursor returns to
// -1 and the chance after that reaches 1.
TEST_F(MonsterTickTest, APathEveryFourthTick) {
  for (int i : {1, 5, 8}) make_monster(int16_t(i), kMeleeAlien, 0, int16_t(100 * i), 100, 0xD000);
  m(8).set(monster_data::action, 3);  // attacking: no path now
  w().set(world_state_data::monster_path_cursor, 3);
  w().set(world_state_data::tick_count, 5);
  tick();
  EXPECT_TRUE(of("new_path").empty());
  // A tick that allows no path leaves the cursor alone. Resetting it here would start the round
  // again too early and starve the higher monsters.
  EXPECT_EQ(w().get(world_state_data::monster_path_cursor), 3) << "kept off the fourth ticks";
  w().set(world_state_data::tick_count, 8);
  tick();
  EXPECT_EQ(names("new_path"), (std::vector<std::string>{"new_path(5)"}));
  EXPECT_EQ(w().get(world_state_data::monster_path_cursor), 5);
  w().set(world_state_data::tick_count, 12);
  tick();
  EXPECT_TRUE(of("new_path").empty());
  EXPECT_EQ(w().get(world_state_data::monster_path_cursor), -1) << "a path was allowed but none built";
  w().set(world_state_data::tick_count, 16);
  tick();
  EXPECT_EQ(names("new_path"), (std::vector<std::string>{"new_path(1)"}));
}

// Four states in one tick: 1 is hidden, 2 inactive and blind, 3 inactive but able to look, and 4
// active and moving. A monster that is skipped shows up by its absence from the log, or by flag
// 0x0800 still being set.
TEST_F(MonsterTickTest, HiddenAndInactiveMonsters) {
  int32_t hidden = make_monster(1, kMeleeAlien, 0, 100, 100, 0x9800);
  object(hidden).set(map_object::flags, uint16_t(flags(hidden) | 0x0020));
  // A falling speed is set so that a hidden monster that was processed after all would have
  // something to move.
  object(hidden).set(map_object::velocity_z, -100);
  make_monster(2, kMeleeAlien, 0, 200, 100, 0x8008);  // inactive and blind
  make_monster(3, kMeleeAlien, 0, 300, 100, 0x8000);  // inactive
  int32_t moving = make_monster(4, kMeleeAlien, 0, 400, 100, 0x9800);
  object(moving).set(map_object::velocity_x, 5);
  answers["find_target"] = [](GuestContext&) { return 20u; };
  answers["change_target"] = [this](GuestContext& g) {
    game::Ref<monster_data> r = m(int16_t(g.r[3]));
    // The replacement sets the active flag, the lock and the target, because the tick goes on to
    // work with the record after the call.
    r.set(monster_data::flags, uint16_t(r.get(monster_data::flags) | 0x1000));
    r.set(monster_data::mode, 1);
    r.set(monster_data::target, int16_t(g.r[4]));
    return 0u;
  };
  tick();
  for (const Call& c : calls) EXPECT_NE(int16_t(c.regs.r[3]), 1) << c.name << ": the hidden monster is frozen";
  EXPECT_EQ(m(1).get(monster_data::flags) & 0x0800, 0x0800);
  EXPECT_EQ(names("find_target"), (std::vector<std::string>{"find_target(3)"})) << "the blind one never looks";
  ASSERT_EQ(of("activate_nearby").size(), 1u);
  // The target 20 is the centre of the alarm and monster 3, which found it, the second argument.
  EXPECT_EQ(of("activate_nearby")[0].regs.r[3], 20u);
  EXPECT_EQ(of("activate_nearby")[0].regs.r[4], 3u);
  EXPECT_EQ(of("activate_nearby")[0].regs.r[5], 1u);
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), 3);
  // Physics runs for monster 4, the one with a horizontal speed among those that are processed.
  EXPECT_EQ(names("physics"), (std::vector<std::string>{"physics(4)"}));
  EXPECT_EQ(m(4).get(monster_data::flags) & 0x0800, 0) << "waiting is cleared each tick";
  // Finding nobody still takes the time.
  answers["find_target"] = [](GuestContext&) { return uint32_t(-1); };
  answers.erase("change_target");
  // Monster 4 is locked so that it does not search, which leaves the turn to the inactive monster
  // 6.
  m(4).set(monster_data::mode, 1);
  make_monster(6, kMeleeAlien, 0, 600, 100, 0x8000);
  tick();
  EXPECT_EQ(names("find_target"), (std::vector<std::string>{"find_target(6)"}));
  EXPECT_TRUE(of("activate_nearby").empty());
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), 6);
}

// The events are 0x1000 for the key frame, 0x0800 for the last frame and 0x2000 for a new frame.
// On the last frame the repetitions go down by one: 2 becomes 1 and the attack is tried again,
// while 0 becomes -1 and it ends. After the end a melee alien that is locked or losing its lock
// waits in action 1; the other rows go back to moving, action 2. With 0x1800 the shot is fired
// before the attack ends.
TEST_F(MonsterTickTest, TheEndOfAnAttack) {
  struct Case {
    int16_t type, mode, repetitions;
    uint16_t events;
    uint32_t try_result;
    std::vector<std::string> expected;
    int16_t action_after, repetitions_after;
  } cases[] = {
      {kRangedMonster, 1, 0, 0x0800, 1, {"set_action(2)", "needs_path(1)"}, 2, -1},
      {kRangedMonster, 1, 2, 0x0800, 1, {"try_attack"}, 4, 1},                      // attacks again
      {kRangedMonster, 1, 2, 0x0800, 0, {"try_attack", "set_action(2)", "needs_path(1)"}, 2, 1},
      {kMeleeAlien, 1, 0, 0x0800, 1, {"set_action(1)", "needs_path(1)"}, 1, -1},   // waits, locked
      {kMeleeAlien, 2, 0, 0x0800, 1, {"set_action(1)", "needs_path(1)"}, 1, -1},
      {kMeleeAlien, 0, 0, 0x0800, 1, {"set_action(2)", "needs_path(1)"}, 2, -1},
      {kMeleeAlien, 1, 1, 0x1000, 1, {"execute_attack"}, 4, 1},                     // the key frame fires
      {kMeleeAlien, 1, 0, 0x1800, 0, {"execute_attack", "set_action(1)", "needs_path(1)"}, 1, -1},
      {kMeleeAlien, 1, 3, 0x2000, 1, {}, 4, 3},
  };
  for (const Case& c : cases) {
    int32_t o = make_monster(2, c.type, 0, 100, 100);
    m(2).set(monster_data::action, 4);
    m(2).set(monster_data::mode, c.mode);
    m(2).set(monster_data::attack_repetitions, c.repetitions);
    m(2).set(monster_data::ticks_since_attack, 40);
    // A cursor above the monster's index keeps it from thinking, so the log holds the action's own
    // calls and nothing from the search for a target.
    w().set(world_state_data::monster_target_cursor, 5);  // no thinking here
    events[o] = c.events;
    // The result is copied into the lambda, which stays in the map after this pass of the loop is
    // over.
    answers["try_attack"] = [r = c.try_result](GuestContext&) { return r; };
    tick();
    std::vector<std::string> seen;
    for (const Call& k : calls) {
      // These two run for the monster in each tick whatever its action, so they say nothing about
      // the case.
      if (k.name == "vertical" || k.name == "animate") continue;
      // For these two the second argument tells the rows apart: the new action, or the kind of
      // path request.
      seen.push_back(k.name == "set_action" ? "set_action(" + std::to_string(int16_t(k.regs.r[4])) + ")"
                     : k.name == "needs_path" ? "needs_path(" + std::to_string(int16_t(k.regs.r[4])) + ")"
                                              : k.name);
    }
    std::string label = std::to_string(c.type) + " " + std::to_string(c.mode) + " " + std::to_string(c.repetitions);
    EXPECT_EQ(seen, c.expected) << label;
    EXPECT_EQ(m(2).get(monster_data::action), c.action_after) << label;
    EXPECT_EQ(m(2).get(monster_data::attack_repetitions), c.repetitions_after) << label;
    bool ended = c.action_after != 4;
    // The wait for the next attack starts over when the attack ends. Another repetition, even one
    // that begins successfully, leaves the count at 40.
    EXPECT_EQ(m(2).get(monster_data::ticks_since_attack), ended ? 0 : 40) << label;
    // The next row builds monster 2 again with a new object, so this one is taken off the map
    // first.
    call(game::remove_map_object, {uint32_t(o)});
  }
}

// Each row is one tick of one action. Action 5 ends with its last frame, 9 ends by vitality, with
// recovery at 10 and death at 0, and 6 and 8 end in death. Action 10 ignores the animation and
// counts the freeze down: 1 becomes 0 and the monster thaws, 5 becomes 4, and 0 becomes -1 without
// a thaw, because the test is for reaching 0 exactly.
TEST_F(MonsterTickTest, HitDyingFrozenAndTheAbility) {
  struct Case {
    int16_t type, action;
    uint16_t events;
    int16_t vitality;
    int32_t freeze;
    std::vector<std::string> expected;
  } cases[] = {
      {kMeleeAlien, 5, 0x0800, 10, 0, {"needs_path", "set_action"}},
      {kMeleeAlien, 5, 0x2000, 10, 0, {}},
      {kMeleeAlien, 9, 0x0800, 10, 0, {"needs_path", "set_action"}},
      {kMeleeAlien, 9, 0x0800, 0, 0, {"kill"}},
      {kMeleeAlien, 6, 0x0800, 0, 0, {"kill"}},
      {kMeleeAlien, 7, 0x0000, 0, 0, {}},
      {kFlier, 7, 0x0800, 0, 0, {"new_effect"}},  // falls with an effect until it lands
      {kFlier, 8, 0x0800, 0, 0, {"kill"}},
      {kMeleeAlien, 10, 0x0800, 0, 1, {"needs_path", "set_action"}},  // thaws
      {kMeleeAlien, 10, 0x0000, 0, 5, {}},
      {kMeleeAlien, 10, 0x0000, 0, 0, {}},        // already 0: counts on down, never thaws
      {kFlier, 15, 0x0000, 0, 0, {}},             // a shape of its own: at its last frame
      {kFlier, 15, 0x0800, 0, 0, {"special"}},
      {kRangedMonster, 15, 0x0000, 0, 0, {"special"}},  // no shape: every tick
      {kMeleeAlien, 12, 0x0800, 0, 0, {}},
  };
  for (const Case& c : cases) {
    int32_t o = make_monster(2, c.type, 0, 100, 100);
    m(2).set(monster_data::action, c.action);
    m(2).set(monster_data::vitality, c.vitality);
    m(2).set(monster_data::freeze, c.freeze);
    m(2).set(monster_data::ticks_since_attack, 40);
    // Action 7 compares the object's height with this one. At -50 the flier is still falling; the
    // last part of the test sets it to the object's own z, and the flier counts as landed.
    m(2).set(monster_data::desired_height, -50);
    // Two different speeds, so that the check after a thaw shows both being cleared.
    object(o).set(map_object::velocity_x, 10);
    object(o).set(map_object::velocity_y, 11);
    w().set(world_state_data::monster_target_cursor, 5);
    events[o] = c.events;
    tick();
    std::vector<std::string> seen;
    for (const Call& k : calls)
      if (k.name != "vertical" && k.name != "animate" && k.name != "physics") seen.push_back(k.name);
    std::string label = std::to_string(c.type) + " " + std::to_string(c.action) + " " + std::to_string(c.events);
    EXPECT_EQ(seen, c.expected) << label;
    if (c.action == 10) {
      bool thawed = c.freeze == 1;
      EXPECT_EQ(m(2).get(monster_data::freeze), c.freeze - 1) << label;
      // A thaw stops the monster dead, so a push received while it was frozen does not carry on;
      // until then the speeds are kept.
      EXPECT_EQ(object(o).get(map_object::velocity_x), thawed ? 0 : 10) << label;
      EXPECT_EQ(object(o).get(map_object::velocity_y), thawed ? 0 : 11) << label;
      EXPECT_EQ(m(2).get(monster_data::ticks_since_attack), thawed ? 0 : 40) << label;
      if (thawed) {
        EXPECT_EQ(m(2).get(monster_data::action), 2);
      }
    }
    // A monster that survives action 9 starts its wait for the next attack from 0, as after a
    // thaw.
    if (c.action == 9 && c.vitality > 0) {
      EXPECT_EQ(m(2).get(monster_data::ticks_since_attack), 0);
    }
    if (c.expected == std::vector<std::string>{"new_effect"}) {
      Call e = of("new_effect")[0];
      // The effect gets the address of the object as its location, not the object's index.
      EXPECT_EQ(e.regs.r[3], object(o).address);
      EXPECT_EQ(e.regs.r[4], 0u);
      EXPECT_EQ(e.regs.r[5], 9u) << "the flier's falling effect";
    }
    if (c.expected == std::vector<std::string>{"special"}) {
      Call e = of("special")[0];
      EXPECT_EQ(e.regs.r[4], m(2).address);
      EXPECT_EQ(e.regs.r[5], definition(c.type).address);
    }
    call(game::remove_map_object, {uint32_t(o)});
  }
  // A soft-dying flier that has landed dies hard.
  int32_t o = make_monster(2, kFlier, 0, 100, 100);
  m(2).set(monster_data::action, 7);
  m(2).set(monster_data::desired_height, object(o).get(map_object::z));
  tick();
  ASSERT_EQ(of("set_action").size(), 1u);
  // Landing changes the action to 6 instead of killing at once; the kill follows at the last frame
  // of that action, as in the table above.
  EXPECT_EQ(of("set_action")[0].regs.r[4], 6u);
  EXPECT_TRUE(of("new_effect").empty());
}

TEST_F(MonsterTickTest, AnUnknownActionCaseGoesToTheDispatcher) {
  static int dispatched;
  dispatched = 0;
  add_routine(kTestCode, [](GuestContext&) { ++dispatched; }, "unknown_action_case");
  // The first entry of the jump table for actions now leads to the test's routine. The monster's
  // tick ends up there once, and the usual handling of movement must not run as well.
  set_jump_table(25336, {kTestCode});
  make_monster(2, kMeleeAlien, 0, 100, 100);
  w().set(world_state_data::monster_target_cursor, 5);
  tick();
  EXPECT_EQ(dispatched, 1);
  EXPECT_TRUE(of("handle").empty());
}

// ---------------------------------------------------------------------------------------
// Walking, holding position and attacking.

// The routine itself, not its stand-in of the tick tests.
struct MovingMonsterTest : MonsterTickTest {
  // The flag has to change first, because the base SetUp replaces the routines and reads the flag
  // while doing so.
  void SetUp() override {
    stand_in_handle = false;
    MonsterTickTest::SetUp();
  }
};

// Aliens start from the definition's speed and gain or lose a fraction by difficulty: an eighth
// less at 0, a sixteenth less at 1, an eighth more at 3 and a quarter more at 4. Difficulty 9
// changes nothing, and the ranged monster, not being an alien, keeps 24. Berserk then adds half of
// the result, so 48 at difficulty 0 becomes 42 + 21 = 63.
TEST_F(MovingMonsterTest, SpeedsByDifficultyBerserkAndIce) {
  struct Case {
    int16_t type, difficulty;
    bool berserk;
    int16_t polygon;
    int16_t speed;
  } cases[] = {
      {kMeleeAlien, 0, false, 0, 48 - 6}, {kMeleeAlien, 1, false, 0, 48 - 3}, {kMeleeAlien, 2, false, 0, 48},
      {kMeleeAlien, 3, false, 0, 48 + 6}, {kMeleeAlien, 4, false, 0, 48 + 12}, {kMeleeAlien, 9, false, 0, 48},
      {kMeleeAlien, 2, true, 0, 72},      {kMeleeAlien, 0, true, 0, 42 + 21},
      {kRangedMonster, 0, false, 0, 24},  {kRangedMonster, 4, true, 0, 36},
      {kMeleeAlien, 4, true, 1, 36},      // ice: 36 whatever the speed
  };
  // Type 25 makes polygon 1 the icy one that the last row uses. There 48 would become 60 by
  // difficulty and 90 by berserk, but 36 is used, and the object is also given a speed of its own.
  store<int16_t>(polygon(1), 25);
  for (const Case& c : cases) {
    int32_t o = make_monster(2, c.type, c.polygon, int16_t(c.polygon * 1024 + 100), 100,
                             uint16_t(0x9000 | (c.berserk ? 0x0400 : 0)));
    m(2).set(monster_data::action, 2);
    m(2).set(monster_data::path, 1);
    w().set(world_state_data::difficulty_level, c.difficulty);
    calls.clear();
    call(game::handle_moving_or_stationary_monster, {2});
    std::vector<Call> t = of("translate");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(int16_t(t[0].regs.r[4]), c.speed) << c.type << " " << c.difficulty << " " << c.berserk;
    EXPECT_EQ(object(o).get(map_object::velocity_x), c.polygon == 1 ? 144 : 0);
    EXPECT_EQ(object(o).get(map_object::velocity_y), 0);
    call(game::remove_map_object, {uint32_t(o)});
  }
}

// The monster at (x, 600) may hold its position when it is ranged, locked, has a clear shot and is
// near enough; with one of these absent it moves. The count toward the next attack grows by 1 for
// a monster that moves and by 2 for one that stands, and berserk adds 2 to either, which gives the
// 3 and the 4 of the last rows.
TEST_F(MovingMonsterTest, HoldingPositionAndTheCountTowardAttacks) {
  int32_t target_object = make_monster(8, kMeleeAlien, 0, 600, 600);
  struct Case {
    const char* what;
    int16_t type, action, mode;
    uint16_t flags;
    int16_t x;           // the monster at (x, 600): the target 600 - x away
    int16_t shot_clear;
    uint32_t moved;
    bool translated;
    std::vector<std::string> actions;
    int16_t gained;
  } cases[] = {
      {"ranged, clear shot, 100 away: holds", kRangedMonster, 2, 1, 0x9000, 500, 1, 1, false, {"set_action(0)", "needs_path(0)"}, 2},
      {"ranged, clear shot, 300 away: moves", kRangedMonster, 2, 1, 0x9000, 300, 1, 1, true, {}, 1},
      {"ranged, no clear shot: moves", kRangedMonster, 2, 1, 0x9000, 500, 0, 1, true, {}, 1},
      {"ranged, unlocked: moves", kRangedMonster, 2, 0, 0x9000, 500, 1, 1, true, {}, 1},
      {"melee: never holds", kMeleeAlien, 2, 1, 0x9000, 590, 1, 1, true, {}, 1},
      {"stopped", kMeleeAlien, 2, 1, 0x9000, 100, 0, 0, true, {"set_action(0)", "needs_path(0)"}, 2},
      {"started", kMeleeAlien, 0, 1, 0x9000, 100, 0, 1, true, {"set_action(2)"}, 1},
      {"waiting to attack again", kMeleeAlien, 1, 1, 0x9000, 100, 0, 1, false, {}, 2},
      {"in ambush", kMeleeAlien, 0, 1, 0x9100, 100, 0, 1, false, {}, 2},
      {"berserk", kMeleeAlien, 2, 1, 0x9400, 100, 0, 1, true, {}, 3},
      {"berserk and stopped", kMeleeAlien, 2, 1, 0x9400, 100, 0, 0, true, {"set_action(0)", "needs_path(0)"}, 4},
  };
  for (const Case& c : cases) {
    int32_t o = make_monster(2, c.type, 0, c.x, 600, c.flags);
    m(2).set(monster_data::action, c.action);
    m(2).set(monster_data::mode, c.mode);
    m(2).set(monster_data::target, 8);
    m(2).set(monster_data::path, 1);
    m(2).set(monster_data::shot_clear, c.shot_clear);
    // Starting from 0 makes the value read afterwards the gain itself.
    m(2).set(monster_data::ticks_since_attack, 0);
    // An answer of 0 means that the step was blocked. The monster then drops to action 0 and asks
    // for a path; an answer of 1 while it stands in action 0 starts it moving with action 2.
    answers["translate"] = [r = c.moved](GuestContext&) { return r; };
    calls.clear();
    call(game::handle_moving_or_stationary_monster, {2});
    std::vector<std::string> actions;
    for (const Call& k : calls) {
      if (k.name == "set_action" || k.name == "needs_path")
        actions.push_back(k.name + "(" + std::to_string(int16_t(k.regs.r[4])) + ")");
    }
    SCOPED_TRACE(c.what);
    EXPECT_EQ(!of("translate").empty(), c.translated);
    EXPECT_EQ(actions, c.actions);
    EXPECT_EQ(m(2).get(monster_data::ticks_since_attack), c.gained);
    call(game::remove_map_object, {uint32_t(o)});
  }
  (void)target_object;
  // No path, not locked, standing: it asks for a path and does nothing else.
  make_monster(2, kMeleeAlien, 0, 100, 100);
  // Without a path and without a lock there is nowhere to go, so not even a step is tried until a
  // path has been built.
  m(2).set(monster_data::mode, 0);
  calls.clear();
  call(game::handle_moving_or_stationary_monster, {2});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "needs_path");
  EXPECT_EQ(calls[0].regs.r[4], 0u);
}

// The alien's frequency of 10 is tripled at difficulty 0, doubled at 1, and halved and quartered
// at 3 and 4. The gain is added before the comparison, which has to be strictly greater: at
// difficulty 0 the count 29 becomes 30 and fails against 30, while 30 becomes 31 and passes. At
// difficulty 4 the limit is 10 >> 2 = 2, so 1 fails and 2 passes.
TEST_F(MovingMonsterTest, AttackFrequencyByDifficulty) {
  make_monster(8, kMeleeAlien, 0, 600, 600);
  struct Case {
    int16_t type, difficulty, ticks;  // ticks before; a moving monster gains 1
    bool tries;
  } cases[] = {
      {kMeleeAlien, 0, 29, false}, {kMeleeAlien, 0, 30, true},   // 3 x 10
      {kMeleeAlien, 1, 20, true},  {kMeleeAlien, 1, 19, false},  // 2 x 10
      {kMeleeAlien, 2, 10, true},  {kMeleeAlien, 2, 9, false},
      {kMeleeAlien, 3, 5, true},   {kMeleeAlien, 3, 4, false},   // 10 >> 1
      {kMeleeAlien, 4, 1, false},  {kMeleeAlien, 4, 2, true},    // 10 >> 2
      {kRangedMonster, 0, 60, true}, {kRangedMonster, 0, 59, false},  // not an alien: 60
  };
  for (const Case& c : cases) {
    int32_t o = make_monster(2, c.type, 0, 100, 600);
    m(2).set(monster_data::action, 2);
    m(2).set(monster_data::mode, 1);
    m(2).set(monster_data::target, 8);
    m(2).set(monster_data::path, 1);
    m(2).set(monster_data::ticks_since_attack, c.ticks);
    // The animation does not run in a direct call, so the new-frame event 0x2000 is set by hand.
    object(o).set(map_object::flags, uint16_t(flags(o) | 0x2000));
    w().set(world_state_data::difficulty_level, c.difficulty);
    answers["translate"] = [](GuestContext&) { return 1u; };
    calls.clear();
    call(game::handle_moving_or_stationary_monster, {2});
    EXPECT_EQ(of("try_attack").size(), c.tries ? 1u : 0u) << c.type << " " << c.difficulty << " " << c.ticks;
    call(game::remove_map_object, {uint32_t(o)});
  }
  // Only at the start of a frame, and only locked.
  int32_t o = make_monster(2, kMeleeAlien, 0, 100, 600);
  m(2).set(monster_data::action, 2);
  m(2).set(monster_data::mode, 1);
  m(2).set(monster_data::target, 8);
  m(2).set(monster_data::path, 1);
  // Far beyond the limit, so the count cannot be what holds the attack back.
  m(2).set(monster_data::ticks_since_attack, 100);
  calls.clear();
  call(game::handle_moving_or_stationary_monster, {2});
  EXPECT_TRUE(of("try_attack").empty()) << "no new frame";
  // A successful attack wakes the target's neighbours; a failed one ends the wait.
  object(o).set(map_object::flags, uint16_t(flags(o) | 0x2000));
  answers["try_attack"] = [](GuestContext&) { return 1u; };
  calls.clear();
  call(game::handle_moving_or_stationary_monster, {2});
  ASSERT_EQ(of("activate_nearby").size(), 1u);
  // The alarm is raised around the target, 8, and the attacker is passed as the second argument.
  EXPECT_EQ(of("activate_nearby")[0].regs.r[3], 8u);
  EXPECT_EQ(of("activate_nearby")[0].regs.r[4], 2u);
  EXPECT_EQ(of("activate_nearby")[0].regs.r[5], 1u);
  answers["try_attack"] = [](GuestContext&) { return 0u; };
  // In action 1 the monster is waiting to attack again. When the attack fails it must leave that
  // action, or it would stand there without a path.
  m(2).set(monster_data::action, 1);
  calls.clear();
  call(game::handle_moving_or_stationary_monster, {2});
  EXPECT_TRUE(of("activate_nearby").empty());
  ASSERT_EQ(of("set_action").size(), 1u);
  EXPECT_EQ(of("set_action")[0].regs.r[4], 0u);
  ASSERT_EQ(of("needs_path").size(), 1u);
  EXPECT_EQ(of("needs_path")[0].regs.r[4], 1u);
}

// ---------------------------------------------------------------------------------------
// Losing a lock, bumps and pushes.

TEST_F(MonsterTickTest, AMoveCostsTheWatchersTheirLock) {
  // The moved monster is in polygon 1 and the call below names 0 as its old polygon, which gives
  // the change reported first.
  int32_t moved = make_monster(5, kRangedMonster, 1, 1500, 100);
  struct Watcher {
    int16_t i, mode, count, target;
    uint16_t flags;
    bool sees;
  } watchers[] = {
      {1, 2, 2, 5, 0x9000, false},  // one more change unseen: 3 of 6 >> 1 lost
      {2, 1, 9, 5, 0x9000, false},  // just locked: starts counting at 0
      {3, 2, 1, 5, 0x9000, true},   // sees it again: locked again
      {4, 0, 0, 5, 0x9000, false},  // not locked on it
      {6, 1, 0, 5, 0x8000, false},  // inactive
      {7, 1, 0, 9, 0x9000, false},  // another target
  };
  // Inside this loop the name w hides the fixture's w(), so the world's fields are set after it.
  for (const Watcher& w : watchers) {
    make_monster(w.i, kMeleeAlien, 0, int16_t(100 * w.i), 100, w.flags);
    m(w.i).set(monster_data::mode, w.mode);
    m(w.i).set(monster_data::lock_loss_count, w.count);
    m(w.i).set(monster_data::target, w.target);
  }
  answers["sight"] = [](GuestContext& g) { return int16_t(g.r[3]) == 3 ? 1u : 0u; };
  w().set(world_state_data::difficulty_level, 1);
  calls.clear();
  // A move first reports the change of polygon and then goes through the watchers in index order.
  // A watcher whose view is blocked goes from locked to losing, or counts one more miss, and at
  // the limit its lock is lost. At difficulty 1 the limit is 6 >> 1 = 3, which monster 1 reaches
  // with 2 + 1. Monsters 4, 6 and 7 are passed over before their sight is even tested.
  call(game::monster_moved, {5, 0});
  std::vector<std::string> seen;
  for (const Call& k : calls) {
    std::string s = k.name + "(" + std::to_string(int16_t(k.regs.r[3]));
    // For a path request just the monster matters here, so its other registers are left out of the
    // text.
    if (k.name != "needs_path") s += "," + std::to_string(int16_t(k.regs.r[4])) + "," + std::to_string(int16_t(k.regs.r[5]));
    seen.push_back(s + ")");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "changed_polygon(0,1,-1)",
                      "sight(1,5,1)", "set_mode(1,3,-1)", "needs_path(1)",
                      "sight(2,5,1)", "set_mode(2,2,-1)",
                      "sight(3,5,1)", "set_mode(3,1,5)", "needs_path(3)",
                  }));
  EXPECT_EQ(m(1).get(monster_data::lock_loss_count), 3);
  // The count of 9 left from before is cleared when the losing stage begins; kept, it would end
  // the lock at the next miss.
  EXPECT_EQ(m(2).get(monster_data::lock_loss_count), 0);
  (void)moved;

  // The limit by difficulty: 6 >> 2 at 0, 6 at 2 and above.
  for (auto [difficulty, count, mode] : {std::tuple{0, 0, 3}, {2, 4, 2}, {2, 5, 3}, {4, 5, 3}}) {
    m(1).set(monster_data::mode, 2);
    m(1).set(monster_data::lock_loss_count, int16_t(count));
    w().set(world_state_data::difficulty_level, int16_t(difficulty));
    call(game::monster_moved, {5, 0});
    EXPECT_EQ(m(1).get(monster_data::mode), mode) << difficulty << " " << count;
  }

  // A player's body reports no polygon change here.
  make_monster(9, kPlayerType, 0, 900, 100);
  calls.clear();
  call(game::monster_moved, {9, 1});
  EXPECT_TRUE(of("changed_polygon").empty());
}

// A bump passes its two monsters on in reverse, so the one bumped reconsiders its target with the
// other as the candidate. A push goes to the object for an ordinary monster and to the player
// routine for a player's body, with the push values unchanged.
TEST_F(MonsterTickTest, BumpsAndPushes) {
  call(game::bump_monster, {3, 7});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "switch_target");
  EXPECT_EQ(calls[0].regs.r[3], 7u) << "the bumped monster";
  EXPECT_EQ(calls[0].regs.r[4], 3u);
  EXPECT_EQ(calls[0].regs.r[5], 0u);

  int32_t o = make_monster(4, kMeleeAlien, 0, 100, 100);
  make_monster(6, kPlayerType, 0, 300, 100);
  calls.clear();
  call(game::accelerate_monster, {4, uint32_t(-3), 128, 20});
  call(game::accelerate_monster, {6, 5, 256, 30});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "accelerate_object");
  // The ordinary push is addressed by object index, while the player routine below gets the
  // monster index 6; confusing the two would move something else.
  EXPECT_EQ(calls[0].regs.r[3], uint32_t(o));
  EXPECT_EQ(calls[0].regs.r[4], uint32_t(-3));
  EXPECT_EQ(calls[0].regs.r[5], 128u);
  EXPECT_EQ(calls[0].regs.r[6], 20u);
  EXPECT_EQ(calls[1].name, "accelerate_player");
  EXPECT_EQ(calls[1].regs.r[3], 6u);
  EXPECT_EQ(calls[1].regs.r[6], 30u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
