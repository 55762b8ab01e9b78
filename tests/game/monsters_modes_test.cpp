// A monster's mode and action: the target kept or dropped, paths asked for, and the shape
// of each action through the game's table of shape cases.
#include <string>

#include "monster_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::monster_data;
using game::store;

namespace {

// Replaces the routines around a change of mode or action with recorders, so that a test can read
// the registers of every recorded call; r3 holds the first argument, r4 the second. A recorder
// goes on collecting until it is cleared, which is why the tables below clear it before the call
// of each row.
struct MonsterModeTest : MonsterTest {
  void SetUp() override {
    MonsterTest::SetUp();
    needs_path = &record(game::monster_needs_path);
    shape = &record(game::set_object_shape_and_transfer_mode);
    report = &record(game::dprintf);
    collection = new_global(32, 4);
    // The last table is the count less one: 4 - 1 = 3, the 3u << 10 in the descriptors expected
    // below.
    store<int16_t>(collection + 8, 4);  // four colour tables
    looked_up = &record(game::get_collection_definition, collection);
    // These words come back as whole descriptors for actions 8 and 9. They differ, so that reading
    // the wrong offset would show.
    store<uint32_t>(physics_info + 0, 0x00123456);
    store<uint32_t>(physics_info + 16, 0x00234567);
  }
  Recorded *needs_path = nullptr, *shape = nullptr, *report = nullptr, *looked_up = nullptr;
  uint32_t collection = 0;
};

// Mode 1 is locked, 0 unlocked, and 2 and 3 are the stages of losing the lock. Locking takes the
// target passed in, unlocking stores -1 in spite of the 9 passed, and modes 2 and 3 keep the old
// 5. In the row with two requests, leaving a lock without a path asks once and unlocking asks once
// more.
TEST_F(MonsterModeTest, ModesKeepOrDropTheTarget) {
  struct Case {
    int16_t mode, path, new_mode, target;
    int16_t target_after;
    size_t path_requests;
  } cases[] = {
      {1, -1, 2, 9, 5, 1},   // leaving a lock without a path asks for one; the target stays
      {1, 3, 2, 9, 5, 0},
      {1, -1, 3, 9, 5, 1},
      {1, -1, 0, 9, -1, 2},  // and unlocking asks again
      {0, 3, 0, 9, -1, 1},   // unlocking always asks, even when already unlocked
      {0, -1, 1, 9, 9, 0},   // locking takes the target
      {1, -1, 1, 8, 8, 0},
  };
  for (const Case& c : cases) {
    // 0x0200 is set beforehand so that the check below can tell that locking clears it and the
    // other modes leave it alone.
    make_monster(2, kMeleeAlien, 0, 100, 100, uint16_t(0x9000 | 0x0200));
    game::Ref<monster_data> m = monster_record(2);
    m.set(monster_data::mode, c.mode);
    m.set(monster_data::path, c.path);
    m.set(monster_data::target, 5);
    needs_path->calls.clear();
    call(game::set_monster_mode, {2, uint32_t(int32_t(c.new_mode)), uint32_t(int32_t(c.target))});
    std::string label = std::to_string(c.mode) + " -> " + std::to_string(c.new_mode);
    EXPECT_EQ(m.get(monster_data::mode), c.new_mode) << label;
    EXPECT_EQ(m.get(monster_data::target), c.target_after) << label;
    EXPECT_EQ(m.get(monster_data::flags) & 0x0200, c.new_mode == 1 ? 0 : 0x0200) << label;
    ASSERT_EQ(needs_path->calls.size(), c.path_requests) << label;
    for (const GuestContext& g : needs_path->calls) {
      EXPECT_EQ(g.r[3], 2u);
      EXPECT_EQ(g.r[4], 0u);
    }
  }
}

// A descriptor holds the shape in its low ten bits, the collection in the next ten and the colour
// table above them. The flier's shape 21 gives 15 << 10 | 21 = 0x3C15; the ranged monster's shape
// 13 gives 0x20300D, because its colour table is 2. Actions 10 and 11 put the last table in place
// of the monster's own.
TEST_F(MonsterModeTest, EachActionTakesItsShape) {
  // The flier: collection 15; the ranged monster: collection 12 with colour table 2.
  const uint32_t flier = 15 << 10, ranged = (12 | 2 << 10) << 10;
  struct Case {
    int16_t type, action;
    uint32_t descriptor;  // -1: refused
  } cases[] = {
      {kFlier, 0, flier | 21},          {kFlier, 1, flier | 21},  {kFlier, 2, flier | 22},
      {kFlier, 3, flier | 23},          {kFlier, 4, flier | 24},  {kFlier, 5, flier | 25},
      {kFlier, 6, flier | 26},          {kFlier, 7, flier | 27},
      {kFlier, 8, 0x00123456},           // no flaming shape: the physics record's
      {kFlier, 9, 0x00234567},
      {kFlier, 10, (3u << 10 | 15) << 10 | 21},  // the last of four colour tables
      {kFlier, 11, (3u << 10 | 15) << 10 | 26},
      {kFlier, 15, flier | 30},         // the special ability
      {kRangedMonster, 4, ranged | 13}, {kRangedMonster, 3, ranged | 0},
      {kRangedMonster, 7, 0xFFFFFFFF},  // no soft dying shape
      {kRangedMonster, 11, (3u << 10 | 12) << 10 | 16},
  };
  for (const Case& c : cases) {
    int32_t o = make_monster(4, c.type, 0, 100, 100);
    // A refused action must leave this 5 in place.
    monster_record(4).set(monster_data::action, 5);
    shape->calls.clear();
    looked_up->calls.clear();
    call(game::set_monster_action, {4, uint32_t(int32_t(c.action))});
    std::string label = std::to_string(c.type) + " " + std::to_string(c.action);
    if (c.descriptor == 0xFFFFFFFF) {
      EXPECT_EQ(monster_record(4).get(monster_data::action), 5) << label;
      EXPECT_TRUE(shape->calls.empty()) << label;
      continue;
    }
    EXPECT_EQ(monster_record(4).get(monster_data::action), c.action) << label;
    ASSERT_EQ(shape->calls.size(), 1u) << label;
    EXPECT_EQ(shape->calls[0].r[3], uint32_t(o));
    EXPECT_EQ(shape->calls[0].r[4], c.descriptor) << label;
    EXPECT_EQ(shape->calls[0].r[5], 0xFFFFFFFFu);
    bool last_table = c.action == 10 || c.action == 11;
    ASSERT_EQ(looked_up->calls.size(), last_table ? 1u : 0u) << label;
    if (last_table) {
      // The look-up takes the bare collection number: the ranged monster's 12 | 2 << 10 is cut
      // down to 12.
      EXPECT_EQ(looked_up->calls[0].r[3], c.type == kFlier ? 15u : 12u);
    }
  }
  // The refused row is silent too: an absent shape is no reason for a message, unlike the bad
  // numbers of the next test.
  EXPECT_TRUE(report->calls.empty());
}

// The report carries the format's address and then the number itself, and neither the record nor
// the shape changes. The number 12 is refused although 11 and 15 on either side of it are
// accepted.
TEST_F(MonsterModeTest, BadActionsAreReported) {
  int32_t o = make_monster(4, kRangedMonster, 0, 100, 100);
  for (int32_t action : {16, -1, 12}) {
    monster_record(4).set(monster_data::action, 2);
    report->calls.clear();
    call(game::set_monster_action, {4, uint32_t(action)});
    ASSERT_EQ(report->calls.size(), 1u) << action;
    EXPECT_EQ(report->calls[0].r[3], game::bad_monster_action_format.address);
    EXPECT_EQ(int32_t(report->calls[0].r[4]), action);
    EXPECT_EQ(monster_record(4).get(monster_data::action), 2);
    EXPECT_TRUE(shape->calls.empty());
  }
  // The special ability without a shape: the action is taken, the shape kept.
  object(o).set(map_object::shape, 77);
  call(game::set_monster_action, {4, 15});
  EXPECT_EQ(monster_record(4).get(monster_data::action), 15);
  EXPECT_TRUE(shape->calls.empty());
  // A melee shape of -1 (16-bit) is refused as well.
  store<int16_t>(definition(kRangedMonster).address + 188, -1);
  // The 15 left by the call before shows the refusal, since an accepted action would have replaced
  // it with 3.
  call(game::set_monster_action, {4, 3});
  EXPECT_EQ(monster_record(4).get(monster_data::action), 15);
  EXPECT_TRUE(shape->calls.empty());
}

TEST_F(MonsterModeTest, AnUnknownTableEntryGoesToTheDispatcher) {
  static int dispatched;
  // The counter is static because the lambda captures nothing, so a repeated run in one process
  // has to start it from 0 again.
  dispatched = 0;
  add_routine(kTestCode, [](GuestContext&) { ++dispatched; }, "unknown_shape_case");
  // Entry 0 now leads to the test's routine and entry 1 to an address the game handles itself.
  // Action 0 is therefore dispatched once and changes nothing, while action 1 is stored as usual
  // without a dispatch.
  set_jump_table(25244, {kTestCode, 0x0101CF68});
  make_monster(4, kFlier, 0, 100, 100);
  monster_record(4).set(monster_data::action, 2);
  call(game::set_monster_action, {4, 0});
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(monster_record(4).get(monster_data::action), 2);
  EXPECT_TRUE(shape->calls.empty());
  call(game::set_monster_action, {4, 1});
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(monster_record(4).get(monster_data::action), 1);
}

}  // namespace

}  // namespace VH_TEST_UNIT
