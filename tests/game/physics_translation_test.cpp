// One tick's step of a loose object through a built map, the vertical velocity after a
// floor or ceiling contact, and the damage of a landing.
#include "physics_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

// Six polygons: 0, 1 (with liquid 0) and 2 (floor 512) in a row; 3 below 0 carries what
// enters it to 5, far away (floor 100, ceiling 1124); 4 below 1.
std::vector<mb::PolygonDef> rooms() {
  // Indices here are the polygon numbers that the tests and the line owners use. Rooms that set no
  // floor or ceiling rely on the defaults, which the cases below take as 0 and 1024.
  std::vector<mb::PolygonDef> d(6);
  d[0].vertices = {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}};
  d[1].vertices = {{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}};
  d[1].media = 0;
  d[2].vertices = {{2048, 0}, {3072, 0}, {3072, 1024}, {2048, 1024}};
  d[2].floor = 512;
  d[3].vertices = {{0, 1024}, {1024, 1024}, {1024, 2048}, {0, 2048}};
  d[3].type = 10;
  // Polygon 5 touches none of the others, so an object can only end up there by being carried.
  d[3].permutation = 5;
  d[4].vertices = {{1024, 1024}, {2048, 1024}, {2048, 2048}, {1024, 2048}};
  d[5].vertices = {{4096, 0}, {5120, 0}, {5120, 1024}, {4096, 1024}};
  d[5].floor = 100;
  d[5].ceiling = 1124;
  return d;
}

// The built map is kept as a member because line_between searches its lines and endpoints. The
// mover supplies the flags and identity of the moving object, while each path comes from the
// points given to translate.
struct TranslationTest : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    map = mb::build(rooms());
    load_map(map);
    all_neighbours(6);
    // The lowest 16-bit height puts the surface under every floor, so polygon 1 reports no liquid
    // until a test raises it.
    set_media(0, -32768);
    mover = place(5, 0, 300, 500, 0);
  }
  // The line with these two owners (-1 for none).
  int32_t line_between(int16_t a, int16_t b, int16_t x = -1) const {
    // Owners are compared in both orders because either side may be the clockwise one. Polygon 0
    // has two outer lines, at x = 0 and y = 0, so an x of 0 or more also asks that both endpoints
    // lie on it. A result of -1 means no such line, and callers must check it before using it as
    // an index.
    for (size_t i = 0; i < map.lines.size(); ++i) {
      const mb::Line& l = map.lines[i];
      bool owners = (l.clockwise_owner == a && l.counterclockwise_owner == b) ||
                    (l.clockwise_owner == b && l.counterclockwise_owner == a);
      if (owners && (x < 0 || (map.endpoints[size_t(l.endpoint0)].x == x && map.endpoints[size_t(l.endpoint1)].x == x)))
        return int32_t(i);
    }
    return -1;
  }
  struct Outcome {
    uint32_t flags;
    std::vector<int16_t> p1;
    int16_t polygon, obstruction;
  };
  // Runs a single step and collects the returned flags and what was written through the pointers.
  // p0 stays in a member because the routine may rewrite the start point as well, which the
  // carrying test reads afterwards.
  Outcome translate(std::vector<int16_t> from, int16_t polygon, std::vector<int16_t> to) {
    p0 = point(from[0], from[1], from[2]);
    uint32_t p1 = point(to[0], to[1], to[2]);
    uint32_t new_polygon = new_global(2, 2), obstruction = new_global(2, 2);
    // 99 is neither a polygon here nor the -1 for no obstruction, so an output the routine failed
    // to write would show up in the comparison.
    store<int16_t>(new_polygon, 99);
    store<int16_t>(obstruction, 99);
    uint32_t r = call(game::translate_object, {p0, uint32_t(int32_t(polygon)), p1, new_polygon, uint32_t(mover), obstruction});
    return {r, coords(p1), half(new_polygon), half(obstruction)};
  }
  mb::Map map;
  int32_t mover = -1;
  uint32_t p0 = 0;
};

TEST_F(TranslationTest, WhatAMoveMeetsInTheMap) {
  // Contacts cut the path where it meets the surface. Falling from 100 to -100 while x goes from
  // 500 to 600 reaches height 0 halfway, at x = 550. From x = 900 to 1300 the halfway point is
  // 1100, already past the line at 1024, so polygon 1 is reported. A wall or a high step leaves
  // the obstruction at -1, while floor, ceiling and liquid contacts name the polygon.
  struct Case {
    const char* what;
    std::vector<int16_t> from;
    int16_t polygon;
    std::vector<int16_t> to;
    int16_t media;
    uint32_t flags;
    std::vector<int16_t> reached;
    int16_t new_polygon, obstruction;
  } cases[] = {
      {"nothing", {500, 500, 100}, 0, {600, 520, 90}, -32768, 0x0000, {600, 520, 90}, 0, -1},
      {"resting, straight down", {500, 500, 0}, 0, {500, 500, -30}, -32768, 0x0202, {500, 500, 0}, 0, -1},
      {"resting, sliding", {500, 500, 0}, 0, {520, 500, -30}, -32768, 0x0202, {520, 500, 0}, 0, -1},
      {"the floor, exactly", {500, 500, 100}, 0, {600, 500, 0}, -32768, 0x000A, {600, 500, 0}, 0, 0},
      {"the floor, through it", {500, 500, 100}, 0, {600, 500, -100}, -32768, 0x000A, {550, 500, 0}, 0, 0},
      {"the ceiling, exactly", {500, 500, 900}, 0, {500, 500, 1024}, -32768, 0x0082, {500, 500, 1024}, 0, 0},
      {"a liquid", {1500, 500, 700}, 1, {1500, 500, 400}, 500, 0x0012, {1500, 500, 500}, 1, 1},
      {"a liquid's surface, exactly", {1500, 500, 700}, 1, {1500, 500, 500}, 500, 0x0012, {1500, 500, 500}, 1, 1},
      {"a wall", {500, 500, 100}, 0, {-200, 500, 100}, -32768, 0x0006, {0, 500, 100}, 0, -1},
      {"a step too high", {1500, 500, 100}, 1, {2500, 500, 100}, -32768, 0x0006, {2048, 500, 100}, 1, -1},
      {"over the step", {1500, 500, 600}, 1, {2500, 500, 600}, -32768, 0x0000, {2500, 500, 600}, 2, -1},
      {"the floor beyond a line", {900, 500, 100}, 0, {1300, 500, -100}, -32768, 0x000A, {1100, 500, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    // The surface height stays in the level between cases, so it is set again each time.
    set_media(0, c.media);
    Outcome o = translate(c.from, c.polygon, c.to);
    EXPECT_EQ(o.flags, c.flags) << c.what;
    EXPECT_EQ(o.p1, c.reached) << c.what;
    EXPECT_EQ(o.polygon, c.new_polygon) << c.what;
    EXPECT_EQ(o.obstruction, c.obstruction) << c.what;
  }
}

TEST_F(TranslationTest, SkyAndSubmersion) {
  // With 9 in this halfword the floor contact 0x000A gains 0x0020 and becomes 0x002A. The halfword
  // at 70 does the same for the ceiling, turning 0x0082 into 0x00A2.
  store<int16_t>(polygon(0) + 68, 9);
  EXPECT_EQ(translate({500, 500, 100}, 0, {600, 500, 0}).flags, 0x002Au) << "a landscaped floor";
  EXPECT_EQ(translate({500, 500, 0}, 0, {500, 500, -10}).flags, 0x0202u) << "resting is never the sky";
  store<int16_t>(polygon(0) + 70, 9);
  EXPECT_EQ(translate({500, 500, 900}, 0, {500, 500, 1100}).flags, 0x00A2u) << "a landscaped ceiling";

  // An object already under the surface, or weightless, never reports it.
  set_media(0, 500);
  // The same path reports 0x0012 and stops at 500 for an object without these flags. With either
  // one set it must run on to 400.
  for (uint16_t extra : {0x0040, 0x0200}) {
    object(mover).set(map_object::flags, uint16_t(flags(mover) | extra));
    Outcome o = translate({1500, 500, 700}, 1, {1500, 500, 400});
    EXPECT_EQ(o.flags, 0u) << extra;
    EXPECT_EQ(o.p1, (std::vector<int16_t>{1500, 500, 400})) << extra;
    // The bit is cleared again so that the second one is tested alone.
    object(mover).set(map_object::flags, uint16_t(flags(mover) & ~extra));
  }
}

TEST_F(TranslationTest, ACarryingPolygonSendsTheObjectToItsDestination) {
  // The path crosses y = 1024 into polygon 3, whose permutation names polygon 5. The x of 4608 is
  // the middle of 4096 and 5120.
  Outcome o = translate({500, 900, 50}, 0, {500, 1100, 40});
  EXPECT_EQ(o.flags, 0u);
  // The destination's centre, at the same height above its floor (40 + 100 - 0).
  EXPECT_EQ(o.p1, (std::vector<int16_t>{4608, 512, 140}));
  EXPECT_EQ(coords(p0), (std::vector<int16_t>{4608, 512, 140})) << "the move goes on from there";
  EXPECT_EQ(o.polygon, 5);
}

TEST_F(TranslationTest, ObjectsOverrideTheMapAndEachOther) {
  // Two monsters at one spot; the second in the candidate list is wider, so both meet the
  // path and the second is reported.
  place_monster(1, 0, 700, 500);
  place_monster(2, 0, 700, 500);
  // The list order decides which monster is met first, so the sizes are given by position in the
  // list and not by order of creation. The mover stands in the same polygon and has to be taken
  // out first.
  std::vector<int32_t> order = polygon_list(0);
  order.erase(std::remove(order.begin(), order.end(), mover), order.end());
  ASSERT_EQ(order.size(), 2u);
  monster_sizes[object(order[0]).get(map_object::owner_index)] = {100, 400};
  monster_sizes[object(order[1]).get(map_object::owner_index)] = {150, 400};
  Outcome o = translate({300, 500, 0}, 0, {900, 500, 0});
  EXPECT_EQ(o.flags, 0x0042u) << "a monster, over the resting floor contact";
  EXPECT_EQ(o.obstruction, order[1]);
  // The stop lies 129 units outside the first number of the size: 700 - 100 - 129 = 471 for the
  // first monster, then 700 - 150 - 129 = 421 for the second. The scenery below, also 100 wide,
  // gives 471 again.
  EXPECT_EQ(o.p1, (std::vector<int16_t>{421, 500, 0})) << "pushed out of both in turn";
  EXPECT_EQ(o.polygon, 0);
  // Left in place, the monsters would still stand on the path of the scenery checks.
  for (int32_t m : order) call(game::remove_map_object, {uint32_t(m)});

  set_scenery(3, 0x0001, 100, 400);
  int32_t s = place_scenery(3, 0, 700, 500);
  o = translate({300, 500, 100}, 0, {900, 500, 100});
  EXPECT_EQ(o.flags, 0x0102u);
  EXPECT_EQ(o.obstruction, s);
  EXPECT_EQ(o.p1, (std::vector<int16_t>{471, 500, 100}));
  // Passing above it touches nothing: the map's answer stands.
  o = translate({300, 500, 600}, 0, {900, 500, 600});
  EXPECT_EQ(o.flags, 0u);
  EXPECT_EQ(o.obstruction, -1);
}

TEST_F(TranslationTest, BrokenMapsEndAtAWall) {
  // A passable line with no polygon beyond it.
  int32_t border = line_between(0, -1, 0);
  ASSERT_NE(border, -1);
  // Bit 0x4000 makes a line solid. Without it the walk tries to cross and finds -1 as the polygon
  // on the other side, which must give the same result as a wall.
  store<uint16_t>(line(border) + 4, uint16_t(load<uint16_t>(line(border) + 4) & ~0x4000));
  Outcome o = translate({500, 500, 100}, 0, {-200, 500, 100});
  EXPECT_EQ(o.flags, 0x0006u);
  EXPECT_EQ(o.p1, (std::vector<int16_t>{0, 500, 100}));
  // A line that leads back into the polygon it leaves: the walk ends at the bound.
  int32_t shared = line_between(0, 1);
  ASSERT_NE(shared, -1);
  // These two halfwords are the line's owners. With both set to 0, crossing at x = 1024 leads back
  // into polygon 0, so only a limit on the number of steps can end the walk.
  store<int16_t>(line(shared) + 16, 0);
  store<int16_t>(line(shared) + 18, 0);
  o = translate({500, 500, 100}, 0, {1500, 500, 100});
  EXPECT_EQ(o.flags, 0x0006u);
  EXPECT_EQ(o.p1, (std::vector<int16_t>{1024, 500, 100}));
  EXPECT_EQ(o.polygon, 0);
}

TEST_F(TranslationTest, AnUnknownCaseAddressIsEnteredIndirectly) {
  add_routine(kTestCode, [](GuestContext& c) { c.r[3] = 0x7777; }, "test_case_body");
  // The fifth entry now holds the address of the test routine. A wall then returns that routine's
  // 0x7777, and the resting contact lands on an entry that leaves the flags at 0 instead of
  // 0x0202.
  set_jump_table(25056, {0x01021F34, 0x01021F00, 0x01021F08, 0x01021F18, kTestCode, 0x01021F10, 0x01021F20,
                         0x01021F34});
  EXPECT_EQ(translate({500, 500, 100}, 0, {-200, 500, 100}).flags, 0x7777u) << "a wall";
  EXPECT_EQ(translate({500, 500, 0}, 0, {500, 500, -10}).flags, 0u) << "resting: the case that adds nothing";
}

TEST_F(TranslationTest, DeflectionOfTheVerticalVelocity) {
  // Mode 1 turns the speed round and takes off a sixteenth by an arithmetic shift, which rounds
  // down. For -100 that is 100 - 6 = 94, but for 100 it is -100 + 7 = -93. Mode 0 stops the
  // object, and the other modes tried leave the speed alone.
  struct Case {
    int32_t v;
    int16_t mode;
    int32_t expected;
  } cases[] = {
      {-100, 1, 94}, {100, 1, -93}, {-16, 1, 15}, {0, 1, 0}, {-100, 0, 0}, {-100, 2, -100}, {-100, -1, -100},
  };
  for (const Case& c : cases) {
    object(mover).set(map_object::velocity_z, c.v);
    object(mover).set(map_object::velocity_x, 55);
    call(game::DeflectObject, {object(mover).address, uint32_t(int32_t(c.mode)), uint32_t(-1)});
    EXPECT_EQ(object(mover).get(map_object::velocity_z), c.expected) << c.v << " mode " << c.mode;
    EXPECT_EQ(object(mover).get(map_object::velocity_x), 55);
  }
}

TEST_F(TranslationTest, LandingDamage) {
  physics_writer::Constants other = running;
  // The record selected by the map has gravity and terminal speed 1, so using it instead of the
  // walking one would change the results.
  other.gravity = 1;
  other.terminal_speed = 1;
  install_constants({walking, other});
  store<int16_t>(map_info + 2, 1);
  const int32_t g = walking.gravity, t = walking.terminal_speed;
  // Damage is four per whole tick of gravity in the falling speed, less 85 when the product
  // exceeds 85. A fall of 22 ticks gives 88 - 85 = 3 and a result of 1, while 21 ticks leave 84 in
  // the base and return 0.
  struct Case {
    int16_t type;
    int32_t v;
    uint32_t result;
    int16_t base, range;
  } cases[] = {
      {14, -20 * g, 0, 80, 5},             // 80 is not above 85
      {14, -30 * g, 1, 35, 5},             // 120 less 85
      {14, -21 * g - (g - 1), 0, 84, 5},   // whole ticks of gravity
      {14, -22 * g, 1, 3, 5},
      {14, -t, 1, 4915, 5},                // at terminal speed: 5000
      {14, 3 * g, 0, -12, 5},              // rising
      {14, -10000 * g, 0, -25536, 5},      // 40000 kept as 16 bits
      {7, -30 * g, 0, 1234, 77},           // another type: only flags and scale
  };
  for (const Case& c : cases) {
    uint32_t damage = new_global(12, 4);
    store<int16_t>(damage, c.type);
    // The fields start with values that no type 14 case expects, so each one must be written. For
    // type 7 the 1234 and 77 have to survive.
    store<int16_t>(damage + 2, 0x7FFF);
    store<int16_t>(damage + 4, 1234);
    store<int16_t>(damage + 6, 77);
    store<int32_t>(damage + 8, 3);
    object(mover).set(map_object::velocity_z, c.v);
    EXPECT_EQ(call(game::CalcObjectImpactDamage, {object(mover).address, damage}), c.result) << c.v;
    EXPECT_EQ(half(damage + 2), 0) << c.v;
    EXPECT_EQ(load<int32_t>(damage + 8), 0x10000) << c.v;
    EXPECT_EQ(half(damage + 4), c.base) << c.v;
    EXPECT_EQ(half(damage + 6), c.range) << c.v;
  }
  // Without gravity every fall counts 0 ticks.
  physics_writer::Constants weightless = walking;
  // Gravity is the divisor for the tick count, so 0 is the edge case here: a speed of -500 must
  // give a base of 0 and no damage.
  weightless.gravity = 0;
  install_constants({weightless, other});
  uint32_t damage = new_global(12, 4);
  store<int16_t>(damage, 14);
  object(mover).set(map_object::velocity_z, -500);
  EXPECT_EQ(call(game::CalcObjectImpactDamage, {object(mover).address, damage}), 0u);
  EXPECT_EQ(half(damage + 4), 0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
