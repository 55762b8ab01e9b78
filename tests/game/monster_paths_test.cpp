// Monster paths: asking for a path, choosing where to go, walking the points, the cost of a
// step for a monster type, and the nearest goal polygon, over real floods of the grid.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "monster_behaviour_fixture.h"

namespace VH_TEST_UNIT {

using game::line_data;
using game::map_object;
using game::monster_data;
using game::monster_definition;
using game::monster_path_cost_data;
using game::polygon_data;

namespace {

// Each test sets up monsters, runs the path code under test and checks the logged calls in order,
// together with the monster's record. Only new_path is replaced by hand here, because its
// arguments point at records that have to be read while the call is still running.
struct MonsterPathsTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    log_action_and_mode();
    log(game::delete_path, "delete_path");
    log(game::advance_monster_path, "advance");
    log(game::play_object_sound, "sound");
    log(game::dprintf, "dprintf");
    // Kept so that a test can tell which format was passed: the dprintf call must carry this same
    // value in r3.
    format = set_toc_slot(29344, 32);
    // new_path: the arguments, and the records on the caller's stack as they were.
    stand_in(game::new_path, [this](GuestContext& g) {
      // Pushed into the same log as the other calls, so sequence() shows new_path in its place
      // among them and of() can find it.
      calls.push_back({"new_path", g});
      // r5 may be null, which means no destination. An empty vector records that, and a real point
      // is copied as two 16-bit values.
      destination = g.r[5] ? std::vector<int16_t>{game::load<int16_t>(g.r[5]), game::load<int16_t>(g.r[5] + 2)}
                           : std::vector<int16_t>{};
      // The cost record as the caller filled it: the definition's address at 0, the monster's
      // address at 4 and a byte at 8 that says whether there is a goal. It is copied now because
      // the caller's stack frame is gone by the time a test checks it.
      cost = {game::load<uint32_t>(g.r[9]), game::load<uint32_t>(g.r[9] + 4), game::load<uint8_t>(g.r[9] + 8)};
      g.r[3] = path_answer;
    });
  }
  void generate() { call(game::generate_new_path_for_monster, {0}); }
  uint32_t format = 0;
  // The path index that new_path hands back. The tests expect it in the monster's path field, and
  // setting it to -1 plays the case where no path was found.
  uint32_t path_answer = 3;
  std::vector<int16_t> destination;
  std::vector<uint32_t> cost;
};

TEST_F(MonsterPathsTest, NeedingAPath) {
  make_monster(0, kMeleeAlien, 4, 1536, 1536);
  m(0).set(monster_data::path, 5);
  m(0).set(monster_data::action, 2);
  call(game::monster_needs_path, {0, 0});
  EXPECT_EQ(names(), (std::vector<std::string>{"delete_path(5)"}));
  EXPECT_EQ(m(0).get(monster_data::path), -1);
  // The 0x4000 bit in 0xD000 marks a monster that still needs a path.
  // generate_new_path_for_monster clears it, which turns 0xD000 into 0x9000.
  EXPECT_EQ(m(0).get(monster_data::flags), 0xD000);
  call(game::monster_needs_path, {0, 1});
  // The log was not cleared, so the first delete_path is still in it. The second call adds none,
  // because the path is already -1 and there is nothing to delete.
  EXPECT_EQ(names(), (std::vector<std::string>{"delete_path(5)", "set_action(0)"})) << "at once: it stops";
  EXPECT_EQ(m(0).get(monster_data::action), 0);
}

TEST_F(MonsterPathsTest, ALockedMonsterPathsToItsTarget) {
  int32_t self_object = make_monster(0, kMeleeAlien, 4, 1536, 1536, 0xD000);
  int32_t target_object = make_monster(1, kRangedMonster, 8, 2700, 2600);
  // An old path is put in place so that the order can be checked: it must be deleted before
  // new_path is asked for another.
  m(0).set(monster_data::path, 6);
  m(0).set(monster_data::mode, 1);
  m(0).set(monster_data::target, 1);
  generate();
  EXPECT_EQ(sequence(), (std::vector<std::string>{"delete_path", "new_path", "advance"}));
  GuestContext p = of("new_path")[0].regs;
  EXPECT_EQ(p.r[3], object(self_object).address);
  EXPECT_EQ(int16_t(p.r[4]), 4);
  EXPECT_EQ(p.r[5], object(target_object).address);
  EXPECT_EQ(int16_t(p.r[6]), 8);
  EXPECT_EQ(int16_t(p.r[7]), 3 * 128);
  // The cost function is passed as its function word, not as a plain code address. The flood tests
  // below pass the same word to flood_map.
  EXPECT_EQ(p.r[8], game::monster_pathfinding_cost_vector.vector());
  EXPECT_EQ(cost, (std::vector<uint32_t>{definition(kMeleeAlien).address, m(0).address, 1}));
  EXPECT_EQ(m(0).get(monster_data::path), 3);
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9000) << "no longer needs one";

  // A player's body as the target: the polygon the player stands on.
  calls.clear();
  // Type 0 makes the target a player's body. The record of monster 1 was made in polygon 8, so
  // seeing 7 in r6 proves that the polygon came from get_polygon_index_supporting_player and not
  // from the target's object.
  m(1).set(monster_data::type, 0);
  log(game::get_polygon_index_supporting_player, "supporting");
  answers["supporting"] = [](GuestContext&) { return 7u; };
  generate();
  EXPECT_EQ(int16_t(of("new_path")[0].regs.r[6]), 7);
  EXPECT_EQ(names("supporting"), (std::vector<std::string>{"supporting(1)"}));
}

TEST_F(MonsterPathsTest, AFleeingMonsterPathsAwayWithNoGoal) {
  definition(kMeleeAlien).set(monster_definition::flags, 0x00000004 | 0x00000080);
  make_monster(0, kMeleeAlien, 4, 1536, 1536);
  make_monster(1, kRangedMonster, 5, 2300, 1436);
  m(0).set(monster_data::mode, 2);
  m(0).set(monster_data::target, 1);
  generate();
  // Here the destination is a direction, not a place: the monster's position minus the target's,
  // or (-764, 100), which points away from the target. The goal polygon is therefore -1 and the
  // goal byte in the cost record is 0.
  EXPECT_EQ(destination, (std::vector<int16_t>{1536 - 2300, 1536 - 1436}));
  EXPECT_EQ(int16_t(of("new_path")[0].regs.r[6]), -1);
  EXPECT_EQ(cost[2], 0u);
  ASSERT_EQ(of("dprintf").size(), 1u);
  EXPECT_EQ(of("dprintf")[0].regs.r[3], format);
  EXPECT_EQ(of("dprintf")[0].regs.r[4], m(0).address);
}

TEST_F(MonsterPathsTest, UnlockedMonstersPathToTheirGoalOrAnywhere) {
  make_monster(0, kMeleeAlien, 4, 1536, 1536);
  struct Case {
    int16_t mode, goal;
    uint32_t destination;
    std::vector<std::string> before;
  };
  // A goal's destination is the address of the point 92 bytes into its polygon record. With a goal
  // of -1 the pointer is null, and the path may lead anywhere.
  const Case cases[] = {
      {0, 8, game::get_polygon(8).address + 92, {}},
      {0, -1, 0, {}},
      {3, 2, game::get_polygon(2).address + 92, {"set_mode"}},  // lost lock: unlocked first
  };
  for (const Case& c : cases) {
    calls.clear();
    // The previous case left path 3 from new_path in the record. Without this reset a delete_path
    // would appear in the sequence and break the comparison.
    m(0).set(monster_data::path, -1);
    m(0).set(monster_data::mode, c.mode);
    m(0).set(monster_data::goal_polygon, c.goal);
    generate();
    std::vector<std::string> expected = c.before;
    expected.push_back("new_path");
    expected.push_back("advance");
    EXPECT_EQ(sequence(), expected) << c.mode << " " << c.goal;
    EXPECT_EQ(of("new_path")[0].regs.r[5], c.destination);
    EXPECT_EQ(int16_t(of("new_path")[0].regs.r[6]), c.goal);
    EXPECT_EQ(cost[2], c.goal != -1 ? 1u : 0u);
  }
}

TEST_F(MonsterPathsTest, TheChasingSoundAndNoPathAtAll) {
  make_monster(0, kMeleeAlien, 4, 1536, 1536);
  make_monster(1, kRangedMonster, 5, 2300, 1436);
  definition(kMeleeAlien).set(monster_definition::random_sound_mask, 3);
  log(game::random, "random");
  // The sound plays when the draw has no bits in common with the mask of 3: 4 & 3 is 0 and plays
  // it, 5 & 3 is 1 and stays silent.
  for (uint32_t draw : {4u, 5u}) {
    calls.clear();
    answers["random"] = [draw](GuestContext&) { return draw; };
    m(0).set(monster_data::mode, 1);
    m(0).set(monster_data::target, 1);
    generate();
    EXPECT_EQ(of("sound").size(), draw == 4 ? 1u : 0u);
  }

  // From here on new_path reports that there is no path, so advance must not be called and the
  // path field must end at -1.
  path_answer = uint32_t(-1);
  struct Case {
    int16_t action, mode;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {5, 1, {"set_action(0)"}},                 // hit while locked: waits to attack again
      {5, 0, {"set_mode(0)"}},
      {2, 1, {"set_action(0)", "set_mode(0)"}},  // anything else stops and unlocks
  };
  for (const Case& c : cases) {
    calls.clear();
    answers["random"] = [](GuestContext&) { return 1u; };
    m(0).set(monster_data::action, c.action);
    m(0).set(monster_data::mode, c.mode);
    m(0).set(monster_data::target, 1);
    m(0).set(monster_data::goal_polygon, -1);
    generate();
    std::vector<std::string> got;
    // Only action and mode changes are kept, in call order. The number in brackets is r3, the
    // monster's index, so set_action(0) does not mean action 0; the new action is in r4.
    for (const Call& k : calls)
      if (k.name == "set_action" || k.name == "set_mode") got.push_back(k.name + "(" + std::to_string(int16_t(k.regs.r[3])) + ")");
    EXPECT_EQ(got, c.after) << c.action << " " << c.mode;
    EXPECT_EQ(m(0).get(monster_data::path), -1);
    EXPECT_TRUE(of("advance").empty());
    if (c.action == 5 && c.mode == 1) {
      // Waiting to attack again is action 1, read from r4.
      EXPECT_EQ(int16_t(of("set_action")[0].regs.r[4]), 1);
    }
  }
}

TEST_F(MonsterPathsTest, AnAmbusherOnlyTurnsToItsTarget) {
  // These flags are the 0xD000 of the locked test plus 0x0100, the bit that makes this monster an
  // ambusher. It stays set in 0x9100 while the 0x4000 request is cleared, although no path was
  // made.
  int32_t obj = make_monster(0, kMeleeAlien, 4, 1536, 1536, 0xD100);
  make_monster(1, kRangedMonster, 7, 1536, 2600);  // due south
  m(0).set(monster_data::mode, 1);
  m(0).set(monster_data::target, 1);
  generate();
  EXPECT_TRUE(of("new_path").empty());
  // A full circle is 512 facing units and y grows to the south, so due south is a quarter turn,
  // 128.
  EXPECT_EQ(object(obj).get(map_object::facing), 128);
  EXPECT_EQ(m(0).get(monster_data::flags), 0x9100);
  m(0).set(monster_data::mode, 0);
  // A facing that no turn to the target would give, so any turn would show.
  object(obj).set(map_object::facing, 5);
  generate();
  EXPECT_EQ(object(obj).get(map_object::facing), 5) << "unlocked: it does nothing";
  EXPECT_TRUE(of("new_path").empty());
}

// Plays move_along_path from next_point: while it holds a point, that point is written through r4
// and 0 is returned; when it is empty, 1 is returned to say that the path has run out.
struct AdvancePathTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    log_action_and_mode();
    log(game::monster_needs_path, "needs_path");
    log(game::move_along_path, "move_along");
    answers["move_along"] = [this](GuestContext& g) {
      if (next_point.empty()) return 1u;
      game::store<int16_t>(g.r[4], next_point[0]);
      game::store<int16_t>(g.r[4] + 2, next_point[1]);
      return 0u;
    };
  }
  std::vector<int16_t> next_point;
};

TEST_F(AdvancePathTest, TurnsToTheNextPoint) {
  int32_t obj = make_monster(0, kMeleeAlien, 4, 1536, 1536);
  m(0).set(monster_data::path, 2);
  next_point = {1536, 1836};
  call(game::advance_monster_path, {0});
  EXPECT_EQ(object(obj).get(map_object::facing), 128);
  // The segment length is the distance to the point: 1836 - 1536 = 300, straight south.
  EXPECT_EQ(m(0).get(monster_data::path_segment_length), 300);
  EXPECT_EQ(names("move_along"), (std::vector<std::string>{"move_along(2)"}));
  EXPECT_TRUE(of("needs_path").empty());

  // The path runs out: an unlocked monster has reached its goal.
  calls.clear();
  next_point.clear();
  m(0).set(monster_data::goal_polygon, 4);
  call(game::advance_monster_path, {0});
  EXPECT_EQ(m(0).get(monster_data::path), -1);
  EXPECT_EQ(m(0).get(monster_data::goal_polygon), -1);
  ASSERT_EQ(of("needs_path").size(), 1u);
  // The second argument is a byte, so only the low eight bits of r4 count. Here it is 0: a new
  // path is wanted, but the monster need not stop at once.
  EXPECT_EQ(of("needs_path")[0].regs.r[4] & 0xFF, 0u);
  // No path and no target here: a new path at once.
  calls.clear();
  // The step before left the path at -1, so there is no point to fetch and move_along_path must
  // not be called.
  call(game::advance_monster_path, {0});
  EXPECT_TRUE(of("move_along").empty());
  ASSERT_EQ(of("needs_path").size(), 1u);
  EXPECT_EQ(of("needs_path")[0].regs.r[4] & 0xFF, 1u);
}

TEST_F(AdvancePathTest, AtItsTargetARangedMonsterWaitsInRangeAndOthersWalkStraightAtIt) {
  struct Case {
    int16_t type;
    int16_t target_x;
    bool waits;
  };
  // The ranged monster's range is 800.
  for (Case c : {Case{kRangedMonster, 1900, true}, Case{kRangedMonster, 1500, true}, Case{kMeleeAlien, 1500, false}}) {
    calls.clear();
    int32_t obj = make_monster(0, c.type, 4, 1100, 1536);
    int32_t target = make_monster(1, kMeleeAlien, 4, c.target_x, 1536);
    m(0).set(monster_data::mode, 1);
    m(0).set(monster_data::target, 1);
    // Neither east (0) nor any other facing expected here, so the checks can tell a monster that
    // turned from one that was left alone.
    object(obj).set(map_object::facing, 200);
    call(game::advance_monster_path, {0});
    EXPECT_TRUE(of("needs_path").empty());
    if (c.waits) {
      EXPECT_EQ(names("set_action"), (std::vector<std::string>{"set_action(0)"}));
      EXPECT_EQ(int16_t(of("set_action")[0].regs.r[4]), 1);
      EXPECT_EQ(object(obj).get(map_object::facing), 200);
    } else {
      EXPECT_TRUE(of("set_action").empty());
      EXPECT_EQ(object(obj).get(map_object::facing), 0);
      EXPECT_EQ(m(0).get(monster_data::path_segment_length), 400);
    }
    // The next pass makes monsters 0 and 1 again, so the objects of this pass are taken off the
    // map first.
    call(game::remove_map_object, {u(obj)});
    call(game::remove_map_object, {u(target)});
  }
  // Out of range, the ranged monster too walks straight at it.
  calls.clear();
  // The target is 900 away on both axes, which is beyond 800 however the distance is measured.
  // Equal x and y give half a quarter turn, facing 64.
  int32_t obj = make_monster(0, kRangedMonster, 4, 1100, 1100);
  make_monster(1, kMeleeAlien, 4, 2000, 2000);
  m(0).set(monster_data::mode, 1);
  m(0).set(monster_data::target, 1);
  call(game::advance_monster_path, {0});
  EXPECT_TRUE(of("set_action").empty());
  EXPECT_EQ(object(obj).get(map_object::facing), 64);
}

// The cost of stepping from square 4 east into square 5 for a small monster: radius 50,
// height 100, steps from -64 to +32.
struct PathCostTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    game::Ref<monster_definition> d = definition(4);
    d.set(monster_definition::radius, 50);
    d.set(monster_definition::height, 100);
    d.set(monster_definition::lowest_step_down, -64);
    d.set(monster_definition::highest_step_up, 32);
    // The same record that MonsterPathsTest reads back from new_path, built by hand: definition,
    // monster, then the goal byte at 8.
    data = new_global(12);
    game::store<uint32_t>(data, d.address);
    game::store<uint32_t>(data + 4, m(0).address);
    // Square 5 may be on either side of a line, so both owners are checked to find the line that
    // squares 4 and 5 share.
    for (int k = 0; k < 4; ++k)
      if (game::get_line(game::get_polygon(4).get(polygon_data::line_indexes, k)).get(line_data::clockwise_polygon_owner) == 5 ||
          game::get_line(game::get_polygon(4).get(polygon_data::line_indexes, k)).get(line_data::counterclockwise_polygon_owner) == 5)
        shared = game::get_polygon(4).get(polygon_data::line_indexes, k);
    // The two areas differ so that a cost shows which one was used: a plain step costs the
    // source's 5000, not the 3000 of the square entered.
    game::get_polygon(4).set(polygon_data::area, 5000);
    game::get_polygon(5).set(polygon_data::area, 3000);
    log(game::monster_can_enter_platform, "enter");
    log(game::monster_can_leave_platform, "leave");
  }
  // Read as signed, because -1 means that the step is refused.
  int32_t cost_of() { return int32_t(call(game::monster_pathfinding_cost_function, {4, u(shared), 5, data})); }
  game::Ref<line_data> L() const { return game::get_line(shared); }
  uint32_t data = 0;
  int16_t shared = -1;
};

TEST_F(PathCostTest, Rules) {
  struct Case {
    const char* what;
    std::function<void()> set;
    int32_t cost;
  };
  // A height difference adds its square: +20 adds 400 and -64 adds 4096. The step limits are
  // inclusive, so -64 passes and -65 is refused. Each monster in the way adds 0x200000, so two
  // cost as much as the platform's 0x400000. A line must be at least twice the radius long: 100 is
  // enough for 50 but not for 51, which needs 102.
  const std::vector<Case> cases = {
      {"level", [] {}, 5000},
      {"a solid line", [&] { L().set(line_data::flags, 0x4000); }, -1},
      {"a closed door into a platform", [&] {
         // The 0x4000 bit alone refuses the step. With 0x0400 also set and a platform beyond that
         // can be entered, the step is allowed at the extra platform cost.
         L().set(line_data::flags, 0x4400);
         game::get_polygon(5).set(polygon_data::type, 5);
         answers["enter"] = [](GuestContext&) { return 3u; };
       }, 5000 + 0x400000},
      {"a platform never entered", [&] {
         game::get_polygon(5).set(polygon_data::type, 5);
         answers["enter"] = [](GuestContext&) { return 0u; };
       }, -1},
      {"a platform left later, over a step it skips", [&] {
         game::get_polygon(4).set(polygon_data::type, 5);
         // A rise of 40 is over the limit of 32 and is refused in the plain case below. It passes
         // here because the answer 5 from monster_can_leave_platform skips the step check.
         game::get_polygon(5).set(polygon_data::floor_height, 40);
         answers["leave"] = [](GuestContext&) { return 5u; };
       }, 5000},
      {"a platform never left", [&] {
         game::get_polygon(4).set(polygon_data::type, 5);
         answers["leave"] = [](GuestContext&) { return 4u; };
       }, -1},
      {"one monster there", [&] { make_monster(1, 1, 5, 2500, 1500); }, 5000 + 0x200000},
      {"two monsters there: one platform's worth", [&] {
         make_monster(1, 1, 5, 2500, 1500);
         make_monster(2, 1, 5, 2800, 1800);
       }, 5000 + 0x400000},
      {"a source of 1023", [&] { game::get_polygon(4).set(polygon_data::area, 1023); }, -1},
      {"a source of 0", [&] { game::get_polygon(4).set(polygon_data::area, 0); }, 0},
      {"a step of +40", [&] { game::get_polygon(5).set(polygon_data::floor_height, 40); }, -1},
      {"a step of +20", [&] { game::get_polygon(5).set(polygon_data::floor_height, 20); }, 5000 + 400},
      {"a step of -64", [&] { game::get_polygon(5).set(polygon_data::floor_height, -64); }, 5000 + 4096},
      {"a step of -65", [&] { game::get_polygon(5).set(polygon_data::floor_height, -65); }, -1},
      {"an opening of 99", [&] { L().set(line_data::lowest_adjacent_ceiling, 99); }, -1},
      {"a line of 100 for radius 50", [&] { L().set(line_data::length, 100); }, 5000},
      {"a line of 100 for radius 51", [&] {
         L().set(line_data::length, 100);
         definition(4).set(monster_definition::radius, 51);
       }, -1},
      {"into type 10", [&] { game::get_polygon(5).set(polygon_data::type, 10); }, -1},
      {"into type 2", [&] { game::get_polygon(5).set(polygon_data::type, 2); }, -1},
      {"into a border without a goal", [&] { game::get_polygon(5).set(polygon_data::type, 11); }, -1},
      {"into a border with a goal", [&] {
         game::get_polygon(5).set(polygon_data::type, 11);
         game::store<uint8_t>(data + 8, 1);
       }, 5000},
      {"into a liquid", [&] {
         game::get_polygon(5).set(polygon_data::media_index, 0);
         // The extra 6000 is twice the area of square 5, the one entered. With the liquid at 0,
         // level with the floor, the next case pays nothing extra.
         set_media(0, 10);
       }, 5000 + 6000},
      {"over a dry liquid bed", [&] {
         game::get_polygon(5).set(polygon_data::media_index, 0);
         set_media(0, 0);
       }, 5000},
  };
  // Taken after SetUp, as raw bytes of the nine polygons and 32 lines. Every case starts by
  // copying them back, so a changed flag, type or height cannot leak into the next one.
  const std::vector<uint8_t> level = bytes(game::polygons.get(), 9 * 132);
  const std::vector<uint8_t> lines_before = bytes(game::lines.get(), 32 * 24);
  for (const Case& c : cases) {
    std::memcpy(guest_ptr(game::polygons.get()), level.data(), level.size());
    std::memcpy(guest_ptr(game::lines.get()), lines_before.data(), lines_before.size());
    // The definition and the cost record lie outside the two saved arrays, so what a case changes
    // in them is put back by hand.
    definition(4).set(monster_definition::radius, 50);
    game::store<uint8_t>(data + 8, 0);
    game::get_polygon(4).set(polygon_data::area, 5000);
    game::get_polygon(5).set(polygon_data::area, 3000);
    c.set();
    EXPECT_EQ(cost_of(), c.cost) << c.what;
    // Monsters added by a case would add to the cost of the next. Type is tested as well as object
    // because 0 is also a valid object index.
    for (int i : {1, 2})
      if (m(i).get(monster_data::object) != 0 || m(i).get(monster_data::type) != 0) {
        call(game::remove_map_object, {u(m(i).get(monster_data::object))});
        m(i).set(monster_data::type, 0);
        m(i).set(monster_data::object, 0);
      }
  }
}

// Real floods over the grid, with the game's own cost functions reached through their
// function words.
TEST_F(PathCostTest, FloodsThroughTheCostFunctions) {
  // A monster's flood never enters a square it cannot climb into.
  game::get_polygon(5).set(polygon_data::floor_height, 300);
  // Equal areas, large enough that no source is refused for its size; only the raised floor of
  // square 5 can keep the flood out.
  for (int p = 0; p < 9; ++p) game::get_polygon(p).set(polygon_data::area, 5000);
  std::set<int32_t> reached;
  // The first call starts the flood at 4, and each call with -1 continues it and returns one more
  // square, until -1 says that none is left. The cost limit is the largest signed value, so only a
  // refusal can stop it. Squares 2 and 8 are still reached, by way of 1 and 7.
  for (int32_t p = int32_t(call(game::flood_map, {4, 0x7FFFFFFF, game::monster_pathfinding_cost_vector.vector(), 3, data}));
       p != -1; p = int32_t(call(game::flood_map, {u(-1), 0x7FFFFFFF, game::monster_pathfinding_cost_vector.vector(), 3, data})))
    reached.insert(p);
  EXPECT_EQ(reached, (std::set<int32_t>{0, 1, 2, 3, 4, 6, 7, 8}));

  // The nearest goal: a flood that never crosses a border.
  game::get_polygon(8).set(polygon_data::type, 12);
  game::get_polygon(6).set(polygon_data::type, 12);
  // Square 6 is two steps from corner 0, while 8, the other goal, is four.
  EXPECT_EQ(int16_t(call(game::nearest_goal_polygon_index, {0})), 6);
  EXPECT_EQ(int16_t(call(game::nearest_goal_polygon_index, {2})), 8);
  // Squares 1 and 3 are the only neighbours of corner 0, so making both borders shuts it in and
  // neither goal can be reached.
  game::get_polygon(3).set(polygon_data::type, 11);
  game::get_polygon(1).set(polygon_data::type, 11);
  EXPECT_EQ(int16_t(call(game::nearest_goal_polygon_index, {0})), -1);
  game::get_polygon(6).set(polygon_data::type, 0);
  game::get_polygon(8).set(polygon_data::type, 0);
  EXPECT_EQ(int16_t(call(game::nearest_goal_polygon_index, {4})), -1);

  // The cost function runs with the game's r2.
  std::vector<uint32_t> tocs;
  // Replaces the cost function that the flood reaches through its function word, and notes r2 at
  // each call. Returning 1 makes every step cheap and allowed, so the flood keeps going.
  stand_in(game::nearest_goal_cost_function, [&](GuestContext& g) {
    tocs.push_back(g.r[2]);
    g.r[3] = 1;
  });
  call(game::nearest_goal_polygon_index, {4});
  // Without this check the loop below would pass even if the cost function had never been called.
  ASSERT_FALSE(tocs.empty());
  for (uint32_t toc : tocs) EXPECT_EQ(toc, 0x01108000u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
