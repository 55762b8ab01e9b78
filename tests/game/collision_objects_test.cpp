// The collision tests: candidate obstacles around a polygon, a mover's cylinder against
// cylinders and door footprints, and a thick line against objects.
#include <algorithm>

#include "physics_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

struct CollisionTest : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    load_map(mb::build(mb::grid(3, 1024)));
    list = new_global(2 * 16, 2);
    count = new_global(2, 2);
  }
  uint32_t candidates(int16_t polygon, uint32_t mask, int16_t maximum = 16, bool with_list = true) {
    return call(game::possible_intersecting_objects,
                {with_list ? list : 0, count, uint32_t(int32_t(maximum)), uint32_t(int32_t(polygon)), mask});
  }
  std::vector<int16_t> listed() const {
    std::vector<int16_t> out;
    for (int k = 0; k < half(count); ++k) out.push_back(half(list + 2 * uint32_t(k)));
    return out;
  }
  uint32_t out16(int16_t initial) {
    uint32_t a = new_global(2, 2);
    store<int16_t>(a, initial);
    return a;
  }
  uint32_t list = 0, count = 0;
};

TEST_F(CollisionTest, CandidatesComeFromTheNeighbourList) {
  set_neighbours({{0, 1, 4}, {1, 0}, {2}, {3}, {4}});
  store<uint16_t>(polygon(4) + 2, 0x4000);  // detached
  int32_t solid_scenery = place_scenery(0, 0, 100, 100);
  place_scenery(0, 0, 120, 100, 0, 0, false);  // scenery without the solid flag
  int32_t monster = place_monster(1, 0, 200, 200);
  place_monster(2, 0, 300, 300, 0, 6);          // action 6: never
  int32_t hidden = place_monster(3, 0, 400, 400);
  object(hidden).set(map_object::flags, uint16_t(flags(hidden) | 0x0020));
  int32_t item = place(5, 0, 500, 500);
  object(item).set(map_object::flags, uint16_t(flags(item) | 0x0010));
  int32_t beyond = place_monster(4, 1, 1500, 200, 0, 10);
  place_monster(5, 2, 2500, 200);               // polygon 2 is no neighbour
  place_monster(6, 4, 1500, 1500);              // polygon 4 is detached

  EXPECT_EQ(candidates(0, 6), 1u);
  // The polygon's own list, then its neighbour's, each in list order.
  std::vector<int16_t> expected;
  for (int32_t i : polygon_list(0))
    if (i == solid_scenery || i == monster) expected.push_back(int16_t(i));
  expected.push_back(int16_t(beyond));
  EXPECT_EQ(listed(), expected);

  // Polygon 1 shares both polygons: nothing is listed twice, but the answer is still 1.
  EXPECT_EQ(candidates(1, 6), 1u);
  EXPECT_EQ(listed(), expected);

  store<int16_t>(count, 0);
  EXPECT_EQ(candidates(0, 1 << 5), 1u) << "a solid item";
  EXPECT_EQ(listed(), std::vector<int16_t>{int16_t(item)});
  store<int16_t>(count, 0);
  EXPECT_EQ(candidates(2, 1 << 1), 0u) << "no scenery there";
  EXPECT_EQ(candidates(0, 6, 16, false), 1u) << "without a list";
  EXPECT_EQ(half(count), 0);
  store<int16_t>(polygon(3) + 90, 0);
  EXPECT_EQ(candidates(3, 0xFF), 0u) << "no neighbours";
}

TEST_F(CollisionTest, MonstersInSomeActionsAreNoObstacle) {
  set_neighbours({{0}});
  int32_t o = place_monster(1, 0, 100, 100);
  for (int16_t action = 0; action < 16; ++action) {
    game::Ref<game::monster_data> m = monster_record(1);
    m.set(game::monster_data::action, action);
    store<int16_t>(count, 0);
    bool never = action == 6 || action == 7 || action == 8 || action == 9 || action == 11 || action == 12 || action == 15;
    EXPECT_EQ(candidates(0, 0xFF), never ? 0u : 1u) << action;
    // A monster needs no solid flag; any other kind does.
    EXPECT_EQ(flags(o) & 0x0010, 0);
  }
}

TEST_F(CollisionTest, AFullListTakesNoMore) {
  set_neighbours({{0}});
  int32_t a = place_monster(1, 0, 100, 100), b = place_monster(2, 0, 200, 200);
  store<int16_t>(list, 77);
  store<int16_t>(count, 1);
  EXPECT_EQ(candidates(0, 4, 1), 1u);
  EXPECT_EQ(listed(), std::vector<int16_t>{77});
  EXPECT_EQ(candidates(0, 4, 2), 1u);
  EXPECT_EQ(listed().size(), 2u) << "one more fits";
  EXPECT_TRUE(listed()[1] == a || listed()[1] == b);
}

TEST_F(CollisionTest, CylindersTouchStrictlyAcrossAndInclusivelyUp) {
  int32_t a = place_monster(1, 4, 1000, 1000, 0);  // radius 100, height 400
  int32_t b = place(5, 4, 500, 1000, 0);           // an item: radius 128, height 128
  struct Case {
    int16_t x, y, z;
    uint32_t result;
    int16_t vertical, distance;
    std::vector<int16_t> after;
  } cases[] = {
      {1228, 1000, 0, 0, 0, 228, {1228, 1000, 0}},   // exactly rA + rB apart: no contact
      {1227, 1000, 0, 1, 0, 227, {771, 1000, 0}},    // pushed to 229, on the mover's side
      {1000, 1227, -128, 1, 0, 227, {771, 1000, -128}},  // its top at the obstacle's bottom
      {1000, 1227, 400, 1, 0, 227, {771, 1000, 400}},    // its bottom at the obstacle's top
      {1000, 1227, -129, 0, 1, 227, {1000, 1227, -129}},  // passes below
      {1000, 1227, 401, 0, 2, 227, {1000, 1227, 401}},    // passes above
      {3000, 1000, 900, 0, 0, 2000, {3000, 1000, 900}},   // far away: neither
  };
  for (const Case& c : cases) {
    uint32_t p = point(c.x, c.y, c.z), vertical = out16(-5), distance = out16(-5);
    std::string label = std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z);
    EXPECT_EQ(call(game::object_intersects_object, {uint32_t(a), uint32_t(b), p, distance, vertical}), c.result) << label;
    EXPECT_EQ(half(vertical), c.vertical) << label;
    EXPECT_EQ(half(distance), c.distance) << label << ": from the centre, before any push";
    EXPECT_EQ(coords(p), c.after) << label;
  }
  // The push runs along the line from the obstacle towards the mover's own location.
  object(b).set(map_object::x, 1000);
  object(b).set(map_object::y, 500);
  uint32_t p = point(1050, 1000, 0);
  EXPECT_EQ(call(game::object_intersects_object, {uint32_t(a), uint32_t(b), p, 0, 0}), 1u);
  EXPECT_EQ(coords(p), (std::vector<int16_t>{1000, 771, 0}));

  // Without a location the mover is tested where it stands and no record changes.
  object(b).set(map_object::y, 900);
  std::vector<uint8_t> before = snapshot();
  uint32_t vertical = out16(-5);
  EXPECT_EQ(call(game::object_intersects_object, {uint32_t(a), uint32_t(b), 0, 0, vertical}), 1u);
  EXPECT_EQ(half(vertical), 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CollisionTest, SceneryIsACylinderOnlyWhenItsDefinitionSaysSolid) {
  set_scenery(0, 0x0001, 100, 400);
  set_scenery(1, 0x0000, 100, 400);
  int32_t b = place(5, 4, 500, 1000, 0);
  for (int16_t type : {0, 1}) {
    int32_t a = place_scenery(type, 4, 1000, 1000);
    uint32_t p = point(1100, 1000, 0), distance = out16(-5);
    EXPECT_EQ(call(game::object_intersects_object, {uint32_t(a), uint32_t(b), p, distance, 0}), type == 0 ? 1u : 0u);
    EXPECT_EQ(half(distance), 100);
    call(game::remove_map_object, {uint32_t(a)});
  }
}

// A door at (2000, 2000) facing along +x: 512 long, 32 thick, 256 tall. The mover, an item,
// grows it by 128 all round.
struct FootprintTest : CollisionTest {
  int32_t door(uint16_t definition_flags, int16_t type = 2) {
    set_scenery(type, definition_flags, 600, 256);
    return place_scenery(type, 4, 2000, 2000);
  }
  int32_t mover_at(int16_t x, int16_t y, int16_t z) {
    int32_t b = place(5, 4, x, y, z);
    return b;
  }
};

TEST_F(FootprintTest, ADoorStopsAMoverAtTheEdgeItCameThrough) {
  int32_t a = door(0x0040);  // a sliding door: the rectangle lies toward decreasing y
  struct Case {
    std::vector<int16_t> from, to;
    uint32_t result;
    int16_t vertical, distance;
    std::vector<int16_t> after;
  } cases[] = {
      {{2200, 2300, 0}, {2200, 2140, 0}, 0, 0, 999, {2200, 2140, 0}},     // outside: nothing written
      // Back across the near edge, to the closest point of its line (whose 16.16
      // position along the edge rounds x down by one).
      {{2200, 2300, 0}, {2200, 2050, 0}, 1, 0, 78, {2199, 2128, 0}},
      {{2200, 1700, 0}, {2200, 1900, 0}, 1, 0, 60, {2200, 1840, 0}},      // back across the far edge
      {{2200, 2050, 400}, {2200, 2050, 200}, 0, 0, 999, {2200, 2050, 257}},  // dropped onto it: its top + 1
      {{2200, 2050, -300}, {2200, 2050, -100}, 0, 0, 999, {2200, 2050, -129}},  // from below
      {{2200, 2050, 300}, {2200, 2050, 300}, 0, 2, 999, {2200, 2050, 300}},  // above it
      {{2200, 2050, -200}, {2200, 2050, -200}, 0, 1, 999, {2200, 2050, -200}},  // below it
      {{2200, 2050, 0}, {2210, 2040, 0}, 1, 0, 214, {2210, 2040, 0}},     // within it: kept
  };
  for (const Case& c : cases) {
    int32_t b = mover_at(c.from[0], c.from[1], c.from[2]);
    uint32_t p = point(c.to[0], c.to[1], c.to[2]), vertical = out16(-5), distance = out16(999);
    std::string label = std::to_string(c.to[0]) + "," + std::to_string(c.to[1]) + "," + std::to_string(c.to[2]);
    EXPECT_EQ(call(game::object_intersects_object, {uint32_t(a), uint32_t(b), p, distance, vertical}), c.result) << label;
    EXPECT_EQ(half(vertical), c.vertical) << label;
    EXPECT_EQ(half(distance), c.distance) << label;
    EXPECT_EQ(coords(p), c.after) << label;
    call(game::remove_map_object, {uint32_t(b)});
  }
}

TEST_F(FootprintTest, TheDoorsSideFollowsItsKind) {
  // Grown by 128: toward decreasing y the rectangle spans y 1840..2128; a door without
  // 0x0010 or 0x0040 lies 32 toward increasing y instead (1872..2160); a fixed panel
  // always keeps the decreasing side.
  struct Case {
    uint16_t definition_flags;
    int16_t y;
    uint32_t result;
  } cases[] = {
      {0x0040, 2150, 0}, {0x0040, 1850, 1}, {0x0020, 2150, 1}, {0x0030, 2150, 0}, {0x0010, 1850, 1},
      {0x0080, 2150, 1}, {0x0080, 1850, 0}, {0x0100, 2150, 0}, {0x0100, 1850, 1},
      {0x0180, 2150, 1},  // a door bit wins over the panel bit
  };
  for (const Case& c : cases) {
    int32_t a = door(c.definition_flags);
    int32_t b = mover_at(2300, c.y, 0);
    uint32_t p = point(2300, c.y, 0);
    EXPECT_EQ(call(game::object_intersects_object, {uint32_t(a), uint32_t(b), p, 0, 0}), c.result)
        << c.definition_flags << " " << c.y;
    call(game::remove_map_object, {uint32_t(a)});
    call(game::remove_map_object, {uint32_t(b)});
  }
}

TEST_F(CollisionTest, ALineHitsACylinderAtItsNearSide) {
  int32_t o = place_monster(1, 4, 1000, 1000, 0);  // radius 100, height 400
  struct Case {
    std::vector<int16_t> p0, p1;
    int16_t radius;
    uint32_t result;
    int16_t distance;
    std::vector<int16_t> impact;
  } cases[] = {
      {{0, 1000, 100}, {2000, 1000, 300}, 10, 1, 900, {900, 1000, 190}},
      // Each coordinate truncates toward zero: t = 901 / 3001 in single precision gives
      // -1 + 3001 t = 899.99994 and 250 - 100 t = 219.98.
      {{-1, 1000, 250}, {3000, 1000, 150}, 0, 1, 901, {899, 1000, 219}},
      {{0, 1110, 100}, {2000, 1110, 100}, 10, 0, 999, {2000, 1110, 100}},  // passes at r + lr
      {{0, 1109, 100}, {2000, 1109, 100}, 10, 1, 906, {906, 1109, 100}},  // 1006 from p0 less r
      {{0, 1000, 401}, {2000, 1000, 401}, 0, 0, 999, {2000, 1000, 401}},   // above its top
      {{0, 1000, 400}, {2000, 1000, 400}, 0, 1, 900, {900, 1000, 400}},    // at its top
      {{1000, 1000, 0}, {1000, 1000, 300}, 50, 0, 999, {1000, 1000, 300}}, // no length
  };
  for (const Case& c : cases) {
    uint32_t p0 = point(c.p0[0], c.p0[1], c.p0[2]), p1 = point(c.p1[0], c.p1[1], c.p1[2]), distance = out16(999);
    std::string label = std::to_string(c.p0[1]) + "," + std::to_string(c.p0[2]);
    EXPECT_EQ(call(game::line_intersects_object, {uint32_t(o), uint32_t(int32_t(c.radius)), p0, p1, distance}), c.result)
        << label;
    EXPECT_EQ(half(distance), c.distance) << label;
    EXPECT_EQ(coords(p1), c.impact) << label;
  }
  // Without a distance the path is left alone.
  uint32_t p1 = point(2000, 1000, 300);
  EXPECT_EQ(call(game::line_intersects_object, {uint32_t(o), 10, point(0, 1000, 100), p1, 0}), 1u);
  EXPECT_EQ(coords(p1), (std::vector<int16_t>{2000, 1000, 300}));

  // Something hanging from above (a negative height) spans 300..500; a height of 0 is
  // never hit.
  monster_sizes[1] = {100, -200};
  object(o).set(map_object::z, 500);
  EXPECT_EQ(call(game::line_intersects_object, {uint32_t(o), 0, point(0, 1000, 400), point(2000, 1000, 400), 0}), 1u);
  EXPECT_EQ(call(game::line_intersects_object, {uint32_t(o), 0, point(0, 1000, 299), point(2000, 1000, 299), 0}), 0u);
  monster_sizes[1] = {100, 0};
  EXPECT_EQ(call(game::line_intersects_object, {uint32_t(o), 0, point(0, 1000, 500), point(2000, 1000, 500), 0}), 0u);

  // Scenery that no mover ever touches is still hit by a line, as a cylinder.
  set_scenery(5, 0x0000, 100, 400);
  int32_t s = place_scenery(5, 4, 1000, 1500);
  uint32_t q1 = point(2000, 1500, 100), distance = out16(0);
  EXPECT_EQ(call(game::line_intersects_object, {uint32_t(s), 0, point(0, 1500, 100), q1, distance}), 1u);
  EXPECT_EQ(half(distance), 900);
  EXPECT_EQ(call(game::object_intersects_object, {uint32_t(s), uint32_t(o), point(1000, 1500, 100), 0, 0}), 0u);
}

TEST_F(FootprintTest, ALineStopsAtTheNearestEdgeItCrosses) {
  int32_t a = door(0x0040);  // y 1968..2000 for a line of radius 0
  struct Case {
    std::vector<int16_t> p0, p1;
    uint32_t result;
    int16_t distance;
    std::vector<int16_t> impact;
  } cases[] = {
      {{2200, 2500, 100}, {2200, 1500, 100}, 1, 500, {2200, 2000, 100}},  // near edge first
      {{2200, 1500, 100}, {2200, 2500, 100}, 1, 468, {2200, 1968, 100}},  // the later, nearer edge wins
      {{2200, 1990, 100}, {2200, 1980, 100}, 0, 32767, {2200, 1980, 100}},  // inside: no edge crossed
      {{2590, 2500, 100}, {2590, 1500, 100}, 0, 32767, {2590, 1500, 100}},  // beside it
  };
  for (const Case& c : cases) {
    uint32_t p0 = point(c.p0[0], c.p0[1], c.p0[2]), p1 = point(c.p1[0], c.p1[1], c.p1[2]), distance = out16(-1);
    std::string label = std::to_string(c.p0[0]) + "," + std::to_string(c.p0[1]);
    EXPECT_EQ(call(game::line_intersects_object, {uint32_t(a), 0, p0, p1, distance}), c.result) << label;
    EXPECT_EQ(half(distance), c.distance) << label;
    EXPECT_EQ(coords(p1), c.impact) << label;
  }
  // A fixed panel is 256 thick for lines: y 1744..2000.
  int32_t panel = door(0x0100, 3);
  object(panel).set(map_object::x, 4000);
  uint32_t p1 = point(4200, 1900, 100), distance = out16(0);
  EXPECT_EQ(call(game::line_intersects_object, {uint32_t(panel), 0, point(4200, 1700, 100), p1, distance}), 1u);
  EXPECT_EQ(half(distance), 44);
  EXPECT_EQ(coords(p1), (std::vector<int16_t>{4200, 1744, 100}));
}

}  // namespace

}  // namespace VH_TEST_UNIT
