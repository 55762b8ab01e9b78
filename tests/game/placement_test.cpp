// Object placement: the level's placement table, the initial placement, the choice of
// placement points and random polygons, the drop rules and the live counts.
#include <cstring>
#include <deque>

#include "support/log_capture.h"
#include "game/actors/monsters.h"
#include "game/actors/placement.h"
#include "game/world/map.h"
#include "support/placement_writer.h"
#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::placement_entry;
using game::store;
using game::world_state_data;

namespace {

// The fixture writes this type into the physics record at offset 26, where the rule for a single
// ball reads it.
constexpr int16_t kBall = 6;

// Gives each test a placement block, a physics record and eight polygons with empty object lists.
// Routines of the game are then replaced one by one with log_call, which also records their
// registers in calls, so a test can check both the order and the arguments.
struct PlacementTest : WorldTest {
  uint32_t block = 0;
  uint32_t physics = 0;
  uint32_t polygon_array = 0;
  std::deque<uint32_t> randoms;

  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    // The block holds 64 item entries followed by 64 monster entries of 12 bytes each, 768 + 768 =
    // 1536.
    block = set_toc_slot(30236, 1536);
    physics = new_global(64);
    // The slot holds a pointer to the physics record, not the record itself. Tests write the
    // number of item types at offset 24 of that record.
    store<uint32_t>(set_toc_slot(30844, 4), physics);
    store<int16_t>(physics + 26, kBall);
    set_toc_slot(30852, 2);
    polygon_array = new_global(8 * game::polygon_data::kSize);
    game::polygons.set(polygon_array);
    world().set(world_state_data::polygon_count, 8);
    // -1 ends a polygon's object list. A 0 here would name object 0 as standing in the polygon.
    for (int i = 0; i < 8; ++i) game::get_polygon(i).set(game::polygon_data::first_object, -1);
  }
  // Copies the chunk into guest memory and loads it. The monster half at offset 768 is the first
  // argument and the item half at the start is the second, the reverse of their order in the
  // chunk.
  void load_table(const std::vector<uint8_t>& chunk) {
    uint32_t source = new_global(uint32_t(chunk.size()));
    std::memcpy(guest_ptr(source), chunk.data(), chunk.size());
    // Swapping these two arguments would exchange the item and monster tables.
    call(game::load_placement_data, {source + 768, source});
  }
  // random answers from the queue, in order.
  void use_randoms(std::initializer_list<uint32_t> values) {
    randoms.assign(values);
    log_call(game::random, [this](GuestContext&) {
      // An extra draw is reported as a failure and answered with 1, because taking the front of an
      // empty queue is undefined. Tests that must use up all their numbers check afterwards that
      // the queue is empty.
      EXPECT_FALSE(randoms.empty()) << "random drawn more often than expected";
      if (randoms.empty()) return 1u;
      uint32_t v = randoms.front();
      randoms.pop_front();
      return v;
    });
  }
  // Writes one 16-byte placement point. The values at offsets 4, 12 and 14 are made from the
  // index, so a test can tell which point was copied into a location and where each field went.
  void add_saved_object(int i, int16_t type, int16_t object_type, int16_t polygon, int16_t x, int16_t y) {
    uint32_t s = game::saved_objects.get() + 16u * i;
    // Type 2 marks an item's point and 0 a monster's. These codes differ from the object kinds 5
    // and 2 that the other routines take.
    store<int16_t>(s + 0, type);
    store<int16_t>(s + 2, object_type);
    store<int16_t>(s + 4, int16_t(100 + i));
    store<int16_t>(s + 6, polygon);
    store<int16_t>(s + 8, x);
    store<int16_t>(s + 10, y);
    store<int16_t>(s + 12, int16_t(5 * i));
    store<uint16_t>(s + 14, uint16_t(0x10 + i));
  }
  // Map object o in polygon p (pushed on the polygon's list) at (x, y), of the owner kind.
  void add_object(int o, int p, int16_t x, int16_t y, uint16_t owner) {
    game::Ref<game::map_object> object = game::get_object(o);
    object.set(game::map_object::x, x);
    object.set(game::map_object::y, y);
    // 0x8000 marks the slot as in use, and the low bits hold the owner kind that the drop rules
    // look at.
    object.set(game::map_object::flags, uint16_t(0x8000 | owner));
    // The old head has to be saved here before the next line replaces it. The object added last is
    // therefore the first one in the list.
    object.set(game::map_object::next_object, game::get_polygon(p).get(game::polygon_data::first_object));
    game::get_polygon(p).set(game::polygon_data::first_object, int16_t(o));
  }
  int16_t item_live(int t) { return world().get(world_state_data::live_item_counts, uint32_t(t)); }
  int16_t monster_live(int t) { return world().get(world_state_data::live_monster_counts, uint32_t(t)); }
};

// The map's chunk read in as the loader hands it over, then saved back as "plac".
TEST_F(PlacementTest, TheTableRoundTripsAndMonsterTypeZeroIsNeverPlaced) {
  std::vector<placement_writer::Entry> monsters = placement_writer::sample_monsters();
  // The expected bytes below come from the unchanged samples, so loading has to throw this entry
  // away.
  monsters[0] = {0x0001, 9, 9, 9, 9, 9};  // a map that names the players' type anyway
  std::vector<uint8_t> chunk = placement_writer::write_plac(placement_writer::sample_items(), monsters);
  // Filling the block first makes any byte that loading leaves unwritten differ in the comparison
  // of all 1536 bytes.
  std::memset(guest_ptr(block), 0xEE, 1536);
  load_table(chunk);
  EXPECT_EQ(game::item_placements.get(), block);
  EXPECT_EQ(game::monster_placements.get(), block + 768);
  EXPECT_EQ(call(game::get_placement_info), block);
  std::vector<uint8_t> expected = placement_writer::write_plac(placement_writer::sample_items(),
                                                               placement_writer::sample_monsters());
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(block), guest_ptr(block) + 1536), expected);
  // An entry is also read back through its accessor, which checks the sign of the count and the
  // 12-byte step in each half.
  EXPECT_EQ(game::item_placement(2).get(placement_entry::random_count), -1);
  EXPECT_EQ(game::monster_placement(1).get(placement_entry::initial_count), 2);
}

TEST_F(PlacementTest, InitialPlacementTakesMonstersThenItemsAndSetsTheAllowances) {
  load_table(placement_writer::write_plac(placement_writer::sample_items(), placement_writer::sample_monsters()));
  // With 3 monster definitions and 4 item types, only monster types 1 and 2 and item types 1 to 3
  // are looked at.
  game::number_of_monster_definitions.set(3);
  store<int16_t>(physics + 24, 4);
  // Both tallies start above 0 so that the reset at the end of the placement can be seen.
  world().set(world_state_data::level_tally_a, 7);
  world().set(world_state_data::level_tally_b, 8);
  log_calls({game::add_objects});
  call(game::place_initial_objects);
  // Types with an initial count of 0 make no call. The first call is for two monsters of type 1
  // and the second for three items of type 1. The fourth argument, 1, says that this is the
  // initial placement.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].regs.r[3], 2u);
  EXPECT_EQ(calls[0].regs.r[4], 1u);
  EXPECT_EQ(calls[0].regs.r[5], 2u);
  EXPECT_EQ(calls[0].regs.r[6], 1u);
  EXPECT_EQ(calls[1].regs.r[3], 5u);
  EXPECT_EQ(calls[1].regs.r[4], 1u);
  EXPECT_EQ(calls[1].regs.r[5], 3u);
  // The allowances are copied from the random counts of the table, including the -1 of item type
  // 2, which stands for no limit.
  EXPECT_EQ(world().get(world_state_data::random_monster_counts, 1), 3);
  EXPECT_EQ(world().get(world_state_data::random_monster_counts, 2), 5);
  EXPECT_EQ(world().get(world_state_data::random_item_counts, 1), 0);
  EXPECT_EQ(world().get(world_state_data::random_item_counts, 2), -1);
  EXPECT_EQ(world().get(world_state_data::level_tally_a), 0);
  EXPECT_EQ(world().get(world_state_data::level_tally_b), 0);
}

TEST_F(PlacementTest, TypeCountsFromFilesStopAtTheTables) {
  // Both type counts set below, 90 and 100, are larger than the 64 entries of a table. Item entry
  // 64 + 1 would be read from monster entry 1, whose initial count of 2 would cause a fourth call.
  std::vector<placement_writer::Entry> monsters(64), items(64);
  monsters[1] = {0, 2, 0, 0, 4, 0};  // would be "item type 65" past the item table
  monsters[63] = {0, 1, 0, 0, 0, 0};
  items[63] = {0, 1, 0, 0, 0, 0};
  load_table(placement_writer::write_plac(items, monsters));
  game::number_of_monster_definitions.set(90);
  store<int16_t>(physics + 24, 100);
  world().set(world_state_data::live_item_counts, 0, 11);
  log_calls({game::add_objects});
  call(game::place_initial_objects);
  // The calls are for monster types 1 and 63 and item type 63. The last entry of each table is
  // thus still used, and nothing past it is.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].regs.r[3], 5u);
  EXPECT_EQ(calls[2].regs.r[4], 63u);
  EXPECT_EQ(item_live(0), 11);  // the allowances never ran into the live counts
}

// pick, choose and monster are the answers the replaced routines give: whether a placement point
// was found, whether a random polygon was found, and the index of the new monster, with 0xFFFFFFFF
// for none.
struct AddCase {
  const char* what;
  int16_t kind;
  bool initial;
  uint16_t flags;
  uint32_t pick, choose, monster;
  std::vector<std::string> expected;
};

TEST_F(PlacementTest, AddObjectsChoosesWhereEachObjectGoes) {
  const std::string pick = "pick_random_initial_location_of_type", choose = "choose_invisible_random_point",
                    facing = "pick_random_facing", item = "new_item", monster = "new_monster",
                    activate = "activate_monster", target = "find_closest_appropriate_target";
  // Flag 1 lets a type be placed at random. In the initial placement a point is tried first and a
  // random polygon only if that fails; a respawn with the flag goes straight to the random choice.
  // Without the flag a missing point means no object. Respawned monsters are also activated and
  // given a target, unless none was created.
  const AddCase cases[] = {
      {"item at a point", 5, true, 0, 1, 0, 0, {pick, item}},
      {"item without a point", 5, true, 0, 0, 1, 0, {pick}},
      {"item falls back to random", 5, true, 1, 0, 1, 0, {pick, choose, item}},
      {"respawned item goes random", 5, false, 1, 1, 1, 0, {choose, item}},
      {"respawned item at a point", 5, false, 0, 1, 1, 0, {pick, item}},
      {"no random polygon", 5, false, 1, 1, 0, 0, {choose}},
      {"initial monster at random", 2, true, 1, 0, 1, 12, {pick, choose, facing, monster}},
      {"initial monster at a point", 2, true, 0, 1, 0, 12, {pick, monster}},
      {"respawned monster wakes", 2, false, 1, 0, 1, 12, {choose, facing, monster, activate, target}},
      {"no monster record", 2, false, 1, 0, 1, 0xFFFFFFFF, {choose, facing, monster}},
  };
  // One table serves for both items and monsters, since only entry 3 is used.
  std::vector<placement_writer::Entry> table(4);
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.what);
    table[3].flags = c.flags;
    load_table(placement_writer::write_plac(table, table));
    calls.clear();
    std::vector<int16_t> polygon_at_pick;
    log_call(game::pick_random_initial_location_of_type, [&](GuestContext& r) {
      // The polygon in the location must be -1 before a point is looked for. It is read during the
      // call because the routines overwrite it later.
      polygon_at_pick.push_back(load<int16_t>(r.r[5] + 6));
      // A placement point answers with polygon 4 and the random choice with 6, so the polygon seen
      // by new_item or new_monster tells which one supplied the place.
      if (c.pick) store<int16_t>(r.r[5] + 6, 4);
      return c.pick;
    });
    log_call(game::choose_invisible_random_point, [&](GuestContext& r) {
      if (c.choose) store<int16_t>(r.r[3], 6);
      return c.choose;
    });
    log_call(game::pick_random_facing, [](GuestContext&) { return 300u; });
    log_call(game::new_item, [](GuestContext&) { return 3u; });
    log_call(game::new_monster, [&](GuestContext&) { return c.monster; });
    log_calls({game::activate_monster, game::find_closest_appropriate_target});
    // Only the low byte of the last argument is the flag. 0x100 has to count as false although the
    // whole register is not 0.
    call(game::add_objects, {uint32_t(c.kind), 3, 1, c.initial ? 0x101u : 0x100u});
    EXPECT_EQ(call_names(), c.expected);
    for (int16_t p : polygon_at_pick) EXPECT_EQ(p, -1);
    for (const Call& k : calls) {
      if (k.name == pick) {
        // The object kind is translated for the point lookup: items, kind 5, search for points of
        // type 2, and monsters, kind 2, for type 0.
        EXPECT_EQ(k.regs.r[3], c.kind == 5 ? 2u : 0u);
        EXPECT_EQ(k.regs.r[4], 3u);
        EXPECT_EQ(k.regs.r[6], c.initial ? 1u : 0u);
      }
      if (k.name == choose) {
        EXPECT_EQ(k.regs.r[3], k.regs.r[4] + 6);  // the location's polygon and point
        EXPECT_EQ(k.regs.r[5], uint32_t(c.kind));
      }
      if (k.name == item || k.name == monster) {
        EXPECT_EQ(k.regs.r[4], 3u);
        // The answer for pick alone is not enough, because a respawn with the flag set never asks
        // for a point.
        bool at_point = c.pick && !calls_of(pick).empty();
        EXPECT_EQ(load<int16_t>(k.regs.r[3] + 6), at_point ? 4 : 6);
        if (k.name == monster && !at_point) {
          // A random place has no facing of its own, so the 300 from pick_random_facing must have
          // been stored in the location.
          EXPECT_EQ(load<int16_t>(k.regs.r[3] + 8), 300);
        }
      }
      if (k.name == activate || k.name == target) {
        EXPECT_EQ(k.regs.r[3], 12u);
      }
      if (k.name == target) {
        EXPECT_EQ(k.regs.r[4], 1u);
      }
    }
  }
}

TEST_F(PlacementTest, CountsAndTheBallRule) {
  // With an empty table no type may go at random, so each object takes the placement point that is
  // reported as found.
  load_table(placement_writer::write_plac({}, {}));
  log_calls({game::pick_random_initial_location_of_type}, 1);
  log_calls({game::new_item}, 3);
  struct Case {
    // Only a networked game of type 3 cuts the ball's count of 4 down to 1. The other rows change
    // one condition at a time and get all 4. The count is read as signed 16 bits, so 0xFFFF is -1
    // and creates nothing.
    uint8_t networked;
    int16_t game_type;
    uint32_t type, count;
    size_t created;
  } cases[] = {
      {1, 3, kBall, 4, 1}, {1, 3, 2, 4, 4}, {0, 3, kBall, 4, 4}, {1, 2, kBall, 4, 4},
      {0, 0, 2, 0, 0},     {0, 0, 2, 0xFFFF, 0},  // no objects for a count of 0 or less
  };
  for (const Case& c : cases) {
    calls.clear();
    game::game_is_networked.set(c.networked);
    world().set(world_state_data::game_type, c.game_type);
    call(game::add_objects, {5, c.type, c.count, 1});
    EXPECT_EQ(calls_of("new_item").size(), c.created) << int(c.networked) << " " << c.game_type << " " << c.type;
  }
}

TEST_F(PlacementTest, PlacementPointsAreTriedOnceEachInACircle) {
  // Points 0, 2 and 4 fit an item of type 3. The search starts at a random index, goes up to the
  // end and wraps round to the points before it.
  world().set(world_state_data::saved_object_count, 5);
  add_saved_object(0, 2, 3, 1, 10, 20);
  add_saved_object(1, 0, 3, 1, 11, 21);  // a monster's point
  add_saved_object(2, 2, 3, 2, 12, 22);
  add_saved_object(3, 2, 4, 2, 13, 23);  // another item type
  add_saved_object(4, 2, 3, 3, 14, 24);
  uint32_t location = new_global(14);
  for (bool accept_second : {false, true}) {
    calls.clear();
    // Using the whole number would start elsewhere: 0x30003 modulo 5 is 1, which would try the
    // points in the order 2, 4, 0.
    use_randoms({0x30003});  // start at 3 (the low 16 bits modulo 5)
    int tried = 0;
    // The first pass refuses each point and the second accepts only the second one tried, so both
    // the full circle and the early end are covered.
    log_call(game::polygon_is_valid_for_object_drop, [&](GuestContext&) { return uint32_t(accept_second && ++tried == 2); });
    uint32_t found = call(game::pick_random_initial_location_of_type, {2, 3, location, 1});
    std::vector<GuestContext> checks = calls_of("polygon_is_valid_for_object_drop");
    std::vector<int16_t> xs;
    for (const GuestContext& r : checks) {
      // The location starts with the point's coordinates, so its address also serves as the point.
      // The kind arrives as 5 for an item, and the last argument, 0, says that the place was not
      // chosen at random.
      EXPECT_EQ(r.r[3], location);
      EXPECT_EQ(r.r[5], 5u);
      EXPECT_EQ(r.r[6], 1u);
      EXPECT_EQ(r.r[7], 0u);
      xs.push_back(int16_t(r.r[4]));
    }
    if (accept_second) {
      EXPECT_EQ(found, 1u);
      EXPECT_EQ(xs, (std::vector<int16_t>{3, 1}));  // points 4, then 0
      EXPECT_EQ(load<int16_t>(location + 0), 10);
      EXPECT_EQ(load<int16_t>(location + 2), 20);
      // Point 0 keeps its height at offset 12 and the location has it at 4. The 100 goes from 4 to
      // 8 and the flags from 14 to 12, so the record is rearranged and not copied as a block.
      EXPECT_EQ(load<int16_t>(location + 4), 0);
      EXPECT_EQ(load<int16_t>(location + 6), 1);
      EXPECT_EQ(load<int16_t>(location + 8), 100);
      EXPECT_EQ(load<uint16_t>(location + 12), 0x10);
    } else {
      EXPECT_EQ(found, 0u);
      EXPECT_EQ(xs, (std::vector<int16_t>{3, 1, 2}));  // points 4, 0, 2: never 1 or 3
    }
  }
  world().set(world_state_data::saved_object_count, 0);
  calls.clear();
  // With no points the search must return before drawing, since the draw is reduced modulo the
  // number of points. Any draw would fail on the empty queue.
  use_randoms({});
  EXPECT_EQ(call(game::pick_random_initial_location_of_type, {2, 3, location, 1}), 0u);
  EXPECT_TRUE(calls.empty());  // nothing drawn
}

TEST_F(PlacementTest, RandomPolygonsAreTriedUpToTenTimes) {
  uint32_t polygon_out = new_global(2), point = new_global(4);
  // The centre is made from the polygon number, so the checks below can see which polygon a point
  // belongs to.
  log_call(game::find_center_of_polygon, [](GuestContext& r) {
    store<int16_t>(r.r[4], int16_t(r.r[3] * 10));
    store<int16_t>(r.r[4] + 2, int16_t(r.r[3] * 20));
    return 0u;
  });
  int valid_on = 3, checks = 0;
  log_call(game::polygon_is_valid_for_object_drop, [&](GuestContext& r) {
    // The centre has to be worked out before the polygon is judged, because the rules look at the
    // point as well.
    EXPECT_EQ(load<int16_t>(r.r[3]), int16_t(r.r[4] * 10));  // the centre of the polygon tried
    EXPECT_EQ(r.r[5], 2u);
    EXPECT_EQ(r.r[7], 1u);
    return uint32_t(++checks == valid_on);
  });
  // Polygons 1 and 4 are refused and the third, 7, is accepted, which leaves its number in the
  // output and 70 as the x of the point.
  use_randoms({0x10009, 4, 0xFFFF});  // polygons 1, 4, 65535 % 8 = 7
  store<int16_t>(polygon_out, -1);
  EXPECT_EQ(call(game::choose_invisible_random_point, {polygon_out, point, 2, 0}), 1u);
  EXPECT_EQ(load<int16_t>(polygon_out), 7);
  EXPECT_EQ(load<int16_t>(point), 70);

  // A target of 0 is never reached by the counter, so each try fails and the search has to give up
  // after the tenth.
  valid_on = 0, checks = 0;
  use_randoms({1, 2, 3, 4, 5, 6, 7, 1, 2, 3});
  store<int16_t>(polygon_out, -1);
  EXPECT_EQ(call(game::choose_invisible_random_point, {polygon_out, point, 2, 0}), 0u);
  EXPECT_EQ(checks, 10);
  EXPECT_TRUE(randoms.empty());
  // The polygon is written only on success, while the point is used as working space. A caller
  // must not read the point after a failure.
  EXPECT_EQ(load<int16_t>(polygon_out), -1);
  EXPECT_EQ(load<int16_t>(point), 30);  // the last centre tried
}

TEST_F(PlacementTest, ARandomFacingLooksIntoTheMap) {
  uint32_t point = new_global(4);
  store<int16_t>(point, 500);
  store<int16_t>(point + 2, 600);
  std::vector<int16_t> angles;
  // The routine must move a copy by 1024 units. The 9999 stored below would spoil the caller's
  // point if its own address were passed in.
  log_call(game::translate_point2d, [&](GuestContext& r) {
    EXPECT_NE(r.r[3], point);
    EXPECT_EQ(load<int16_t>(r.r[3]), 500);
    EXPECT_EQ(load<int16_t>(r.r[3] + 2), 600);
    EXPECT_EQ(r.r[4], 1024u);
    angles.push_back(int16_t(r.r[5]));
    store<int16_t>(r.r[3], 9999);
    return 0u;
  });
  int open_on = 3, tries = 0;
  // The answer -1 means that no polygon was reached from the starting polygon 2, so that direction
  // is refused and the next one is tried.
  log_call(game::find_new_object_polygon, [&](GuestContext& r) {
    EXPECT_EQ(r.r[3], point);
    EXPECT_EQ(r.r[5], 2u);
    return ++tries == open_on ? 5u : 0xFFFFFFFFu;
  });
  use_randoms({0x1634});  // 0x1634 & 511 = 52
  EXPECT_EQ(call(game::pick_random_facing, {2, point}), 308u);
  // Each new try turns by 128, a quarter of the 512 steps in a circle: 52, 180, then 308, where
  // the way is open.
  EXPECT_EQ(angles, (std::vector<int16_t>{52, 180, 308}));
  EXPECT_EQ(load<int16_t>(point), 500);  // only the copy moved

  open_on = 0, tries = 0;
  angles.clear();
  use_randoms({0x01F0});
  // When all four directions are blocked the first angle is returned: 496 + 128 wraps to 112, then
  // come 240 and 368, and one more step gives 496 again.
  EXPECT_EQ(call(game::pick_random_facing, {2, point}), 496u);
  EXPECT_EQ(angles, (std::vector<int16_t>{496, 112, 240, 368}));
}

// One row describes the polygon, the request and at most one object of interest in the polygon.
// random_point tells whether the place came from the random choice, which has stricter rules than
// a placement point.
struct DropCase {
  const char* what;
  int16_t polygon_type;
  uint16_t polygon_flags;
  int16_t kind;
  bool initial, random_point, visible, networked;
  uint16_t object_owner;  // 0: no object in the polygon
  bool object_at_point;
  bool expected;
};

TEST_F(PlacementTest, DropRules) {
  // For a placement point only an object at exactly the same x and y is in the way. For a random
  // place the kinds in the polygon count instead: an item is refused beside an item, and a monster
  // beside a projectile or an effect. Being seen matters only for a respawn outside a network
  // game.
  const DropCase cases[] = {
      {"plain", 0, 0, 5, false, true, false, false, 0, false, true},
      {"platform at random", 5, 0, 5, true, true, false, false, 0, false, false},
      {"platform at a point", 5, 0, 5, false, false, false, false, 0, false, true},
      {"type 2 at random", 2, 0, 2, true, true, false, false, 0, false, false},
      {"type 10 at random", 10, 0, 2, true, true, false, false, 0, false, false},
      {"type 1 item at a point", 1, 0, 5, true, false, false, false, 0, false, false},
      {"type 1 monster at a point", 1, 0, 2, true, false, false, false, 0, false, true},
      {"type 1 monster at random", 1, 0, 2, true, true, false, false, 0, false, false},
      {"flagged 0x4000", 0, 0x4000, 5, true, false, false, false, 0, false, false},
      {"seen while respawning", 0, 0, 5, false, false, true, false, 0, false, false},
      {"seen at level start", 0, 0, 5, true, false, true, false, 0, false, true},
      {"seen in a network game", 0, 0, 5, false, false, true, true, 0, false, true},
      {"point occupied", 0, 0, 5, true, false, false, false, 1, true, false},
      {"point free", 0, 0, 5, true, false, false, false, 5, false, true},
      {"item beside an item", 0, 0, 5, true, true, false, false, 5, false, false},
      {"item beside a monster", 0, 0, 5, true, true, false, false, 2, false, true},
      {"monster beside a projectile", 0, 0, 2, true, true, false, false, 3, false, false},
      {"monster beside an effect", 0, 0, 2, true, true, false, false, 4, false, false},
      {"monster beside an item", 0, 0, 2, true, true, false, false, 5, false, true},
  };
  uint32_t point = new_global(4);
  store<int16_t>(point, 300);
  store<int16_t>(point + 2, 400);
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.what);
    game::Ref<game::polygon_data> p = game::get_polygon(2);
    p.set(game::polygon_data::type, c.polygon_type);
    p.set(game::polygon_data::flags, c.polygon_flags);
    // Emptying the list drops the objects of the previous case.
    p.set(game::polygon_data::first_object, -1);
    if (c.object_owner) {
      add_object(7, 2, 300, c.object_at_point ? 400 : 401, 1);  // scenery elsewhere in the list
      // Object 9 is pushed last and heads the list, with the scenery behind it. At y = 401 both
      // stand one unit off the point, which must count as free.
      add_object(9, 2, 300, c.object_at_point ? 400 : 401, c.object_owner);
      // The scenery is moved away so that only object 9 can occupy the point.
      if (c.object_at_point) game::get_object(7).set(game::map_object::y, 17);
    }
    game::game_is_networked.set(c.networked);
    world().set(world_state_data::player_count, 3);
    calls.clear();
    log_call(game::point_is_player_visible, [&](GuestContext& r) {
      // The number of players is passed on, followed by the polygon and the point to be judged.
      EXPECT_EQ(r.r[3], 3u);
      EXPECT_EQ(r.r[4], 2u);
      EXPECT_EQ(r.r[5], point);
      store<int32_t>(r.r[6], 100);
      return uint32_t(c.visible);
    });
    EXPECT_EQ(call(game::polygon_is_valid_for_object_drop, {point, 2, uint32_t(c.kind), c.initial, c.random_point}),
              uint32_t(c.expected));
  }
}

// A damaged map's placement point in polygon -1 or past the polygons takes no object: the
// record before polygon 0 reads as a polygon that takes anything.
TEST_F(PlacementTest, APlacementPointInNoPolygonOfTheLevelTakesNothing) {
  // The array gets one extra record in front, and the polygons then start at the second. Reading
  // polygon -1 therefore hits known memory and not whatever lies before the array.
  const uint32_t guarded = new_global(9 * game::polygon_data::kSize);
  std::memcpy(guest_ptr(guarded + game::polygon_data::kSize), guest_ptr(polygon_array), 8 * game::polygon_data::kSize);
  game::polygons.set(guarded + game::polygon_data::kSize);
  // An empty list removes the last reason to refuse this record, so only a check of the index can
  // give 0.
  game::Ref<game::polygon_data>{guarded}.set(game::polygon_data::first_object, -1);
  uint32_t point = new_global(4);
  log_call(game::point_is_player_visible, [](GuestContext&) { return 0u; });
  // The level has 8 polygons, so -1 and 8 are the nearest numbers outside it on either side.
  for (int16_t p : {int16_t(-1), int16_t(8)})
    for (int16_t kind : {int16_t(2), int16_t(5)}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " in polygon " << p);
      calls.clear();
      EXPECT_EQ(call(game::polygon_is_valid_for_object_drop, {point, uint32_t(int32_t(p)), uint32_t(kind), 1, 0}), 0u);
      EXPECT_TRUE(calls.empty()) << "the polygon was judged for visibility";
    }
}

// A polygon list that damaged data made loop (7 -> 9 -> 7) is walked as far as there are
// slots, then the drop is judged on what was seen, with a log line.
TEST_F(PlacementTest, ALoopingObjectListEndsTheWalk) {
  uint32_t point = new_global(4);
  store<int16_t>(point, 300);
  store<int16_t>(point + 2, 400);
  game::Ref<game::polygon_data> p = game::get_polygon(2);
  p.set(game::polygon_data::type, 0);
  p.set(game::polygon_data::flags, 0);
  p.set(game::polygon_data::first_object, -1);
  add_object(7, 2, 300, 401, 1);
  add_object(9, 2, 300, 402, 1);
  // The list was 9, 7, end. Pointing 7 back at 9 closes the loop, so the walk never meets -1.
  game::get_object(7).set(game::map_object::next_object, 9);
  log_call(game::point_is_player_visible, [&](GuestContext&) { return 0u; });
  uint32_t result = 1;
  // Both objects stand off the point, at y = 401 and 402 against 400, so the drop is allowed once
  // the walk stops at the 384 slots.
  std::string log = capture_log([&] { result = call(game::polygon_is_valid_for_object_drop, {point, 2, 5, 1, 0}); });
  EXPECT_EQ(result, 1u) << "no object stands on the point";
  EXPECT_NE(log.find("polygon_is_valid_for_object_drop walked 384 objects"), std::string::npos) << log;
}

TEST_F(PlacementTest, LiveCounts) {
  // Only kinds 5 and 2 have a count. Adding a 4 or destroying a 1 has to leave the number as it
  // was.
  struct Case {
    bool added;
    uint32_t kind, type;
    int16_t before, after;
  } cases[] = {
      {true, 5, 3, 0, 1},    {true, 2, 3, 4, 5},     {true, 4, 3, 4, 4},
      {false, 5, 3, 2, 1},   {false, 5, 3, 0, 0},    // an item count stops at 0
      {false, 2, 3, 0, -1},  {false, 2, 3, -1, -2},  // a monster count does not
      {false, 1, 3, 2, 2},
      {true, 5, 64, 7, 7},   {false, 2, 0xFFFF, 7, 7},  // types outside the tables count nowhere
  };
  for (const Case& c : cases) {
    // Each slot gets 7 first, so that a write to a neighbouring slot or array would land on a
    // known value.
    for (uint32_t t = 0; t < 64; ++t) {
      world().set(world_state_data::live_item_counts, t, 7);
      world().set(world_state_data::live_monster_counts, t, 7);
      world().set(world_state_data::random_monster_counts, t, 7);
    }
    world().set(world_state_data::level_number, 7);
    // A type outside the tables has no slot to read. Slot 0 is checked in its place and must keep
    // its 7.
    uint32_t slot = c.type < 64 ? c.type : 0;
    if (c.kind == 2) world().set(world_state_data::live_monster_counts, slot, c.before);
    else world().set(world_state_data::live_item_counts, slot, c.before);
    call(c.added ? game::object_was_just_added : game::object_was_just_destroyed, {c.kind, c.type});
    int16_t now = c.kind == 2 ? monster_live(int(slot)) : item_live(int(slot));
    EXPECT_EQ(now, c.after) << c.added << " " << c.kind << " " << c.type;
    // The words just past either end of the arrays are untouched.
    EXPECT_EQ(world().get(world_state_data::level_number), 7);
    EXPECT_EQ(world().get(world_state_data::random_monster_counts, 63), 7);
  }
}

TEST_F(PlacementTest, OnlyTheMonsterTypesALevelUsesAreLoaded) {
  // A type is loaded if it has an initial or minimum count, or if it has respawns together with a
  // chance above 1. The same choice has to hold for the collections and for the sounds.
  std::vector<placement_writer::Entry> monsters(8);
  monsters[1] = {0, 1, 0, 0, 0, 0};         // an initial count
  monsters[2] = {0, 0, 1, 0, 0, 0};         // a minimum count
  monsters[3] = {0, 0, 0, 0, -1, 2};        // unlimited respawns with a chance
  monsters[4] = {0, 0, 0, 0, 3, 1};         // a chance of 1 counts for nothing
  monsters[5] = {0, 0, 0, 0, 0, 900};       // a chance but no respawns
  // 0x8000 would be negative as a signed number. Type 6 is expected below, so the chance must be
  // compared as unsigned.
  monsters[6] = {0, 0, 0, 0, 2, 0x8000};    // respawns with a chance
  monsters[7] = {0, 1, 0, 0, 0, 0};         // past the definitions
  load_table(placement_writer::write_plac({}, monsters));
  // With 7 definitions the last type looked at is 6, so the initial count of entry 7 has no
  // effect.
  game::number_of_monster_definitions.set(7);
  log_calls({game::mark_monster_collections, game::mark_collection, game::load_monster_sounds});
  // The 0 is handed on unchanged as the second argument of each marking call, including the one
  // for collection 8 that comes last.
  call(game::mark_all_monster_collections, {0});
  std::vector<uint32_t> marked;
  for (const GuestContext& r : calls_of("mark_monster_collections")) {
    marked.push_back(r.r[3]);
    EXPECT_EQ(r.r[4], 0u);
  }
  EXPECT_EQ(marked, (std::vector<uint32_t>{1, 2, 3, 6}));
  ASSERT_EQ(call_names().back(), "mark_collection");
  EXPECT_EQ(calls.back().regs.r[3], 8u);
  EXPECT_EQ(calls.back().regs.r[4], 0u);
  calls.clear();
  call(game::load_all_monster_sounds);
  std::vector<uint32_t> sounds;
  for (const GuestContext& r : calls_of("load_monster_sounds")) sounds.push_back(r.r[3]);
  EXPECT_EQ(sounds, (std::vector<uint32_t>{1, 2, 3, 6}));
}

}  // namespace

namespace {

// A level with no saved objects, placed with the real choice of random polygons and drop
// rules: polygon 0 is of type 1, 1 of type 2, 2 a platform, 3 of type 10, 4 flagged 0x4000,
// 6 already holds an item; 5 and 7 are plain.
TEST_F(PlacementTest, ALevelWithoutPlacementPointsPlacesOnlyWhatMayGoAnywhere) {
  const int16_t types[8] = {1, 2, 5, 10, 0, 0, 0, 0};
  for (int p = 0; p < 8; ++p) game::get_polygon(p).set(game::polygon_data::type, types[p]);
  game::get_polygon(4).set(game::polygon_data::flags, 0x4000);
  // Owner 5 makes this an item, which closes polygon 6 to further items placed at random.
  add_object(0, 6, 1, 1, 5);
  std::vector<placement_writer::Entry> items(4), monsters(2);
  // Flag 1 allows random places, which are the only ones here because the level has no saved
  // objects. Item type 1 lacks the flag, so its two objects are skipped without drawing a number.
  monsters[1] = {0x0001, 1, 0, 0, 2, 0};
  items[1] = {0, 2, 0, 0, 0, 0};       // needs a placement point
  items[2] = {0x0001, 2, 0, 0, -1, 0};
  items[3] = {0x0001, 1, 0, 0, 0, 0};  // finds no polygon in ten tries
  load_table(placement_writer::write_plac(items, monsters));
  game::number_of_monster_definitions.set(2);
  store<int16_t>(physics + 24, 4);
  world().set(world_state_data::saved_object_count, 0);
  world().set(world_state_data::player_count, 1);

  // The order of the draws follows the placement: monsters first, then the items by type. Item
  // type 2 is refused by polygons 1 to 4 and takes 5, where the monster is no hindrance. Its
  // second object finds an item in 5 and in 6 and takes 7. After that each polygon is closed to
  // item type 3, which uses up its ten tries.
  use_randoms({0, 5, 0x80,                    // the monster: polygon 0 refused, 5; facing 128
               1, 2, 3, 4, 5, 5, 6, 7,        // the two items of type 2: polygons 5 and 7
               0, 1, 2, 3, 4, 5, 6, 7, 0, 1}); // the item of type 3: nowhere
  log_call(game::find_center_of_polygon, [](GuestContext& r) {
    store<int16_t>(r.r[4], int16_t(r.r[3] * 100));
    store<int16_t>(r.r[4] + 2, int16_t(r.r[3] * 100 + 50));
    return 0u;
  });
  log_calls({game::point_is_player_visible, game::translate_point2d});
  // Answering with the starting polygon leaves the first facing open, so the monster keeps 128 and
  // no other angle is tried.
  log_call(game::find_new_object_polygon, [](GuestContext& r) { return r.r[5]; });
  int next_object = 10;
  // Stands in for the creation of an object by linking it into its polygon's list. The real drop
  // rules read that list, so each placement affects the ones after it.
  auto place = [&](GuestContext& r, uint16_t owner) {
    int16_t p = load<int16_t>(r.r[3] + 6);
    add_object(next_object, p, load<int16_t>(r.r[3]), load<int16_t>(r.r[3] + 2), owner);
    return uint32_t(next_object++);
  };
  log_call(game::new_item, [&](GuestContext& r) { return place(r, 5); });
  int16_t monster_facing = -1;
  log_call(game::new_monster, [&](GuestContext& r) {
    monster_facing = load<int16_t>(r.r[3] + 8);
    return place(r, 2);
  });
  call(game::place_initial_objects);

  // An empty queue shows that no step drew fewer numbers than planned; a surplus draw would
  // already have failed in use_randoms.
  EXPECT_TRUE(randoms.empty());
  std::vector<GuestContext> made = calls_of("new_monster");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].r[4], 1u);
  EXPECT_EQ(monster_facing, 128);
  made = calls_of("new_item");
  ASSERT_EQ(made.size(), 2u);
  for (const GuestContext& r : made) EXPECT_EQ(r.r[4], 2u);
  // Objects 10, 11, 12 were placed in polygons 5, 5 and 7, at their centres.
  EXPECT_EQ(game::get_polygon(5).get(game::polygon_data::first_object), 11);
  // Object 11, the item, heads the list of polygon 5 and leads to the monster, object 10, because
  // new objects are pushed at the front.
  EXPECT_EQ(game::get_object(11).get(game::map_object::next_object), 10);
  EXPECT_EQ(game::get_polygon(7).get(game::polygon_data::first_object), 12);
  EXPECT_EQ(game::get_object(10).get(game::map_object::x), 500);  // the monster
  EXPECT_EQ(game::get_object(11).get(game::map_object::x), 500);  // the first item beside it
  EXPECT_EQ(game::get_object(12).get(game::map_object::x), 700);
  // Waking a monster belongs to respawns, so the initial placement must not do it.
  EXPECT_TRUE(calls_of("activate_monster").empty());
  // The allowances come from the table however many objects found a place: the monster keeps its 2
  // and item type 2 its -1.
  EXPECT_EQ(world().get(world_state_data::random_monster_counts, 1), 2);
  EXPECT_EQ(world().get(world_state_data::random_item_counts, 2), -1);
}

}  // namespace

}  // namespace VH_TEST_UNIT
