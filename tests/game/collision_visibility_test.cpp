// Obstruction of straight paths, monsters and players that could see a place, and random
// points near a place.
#include <cmath>

#include "physics_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

// A 3 x 3 grid of 1024-unit squares: polygon 4 is the centre.
struct VisibilityTest : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    map = mb::build(mb::grid(3, 1024));
    load_map(map);
  }
  int32_t line_between(int16_t a, int16_t b, int16_t x = -1) const {
    for (size_t i = 0; i < map.lines.size(); ++i) {
      const mb::Line& l = map.lines[i];
      bool owners = (l.clockwise_owner == a && l.counterclockwise_owner == b) ||
                    (l.clockwise_owner == b && l.counterclockwise_owner == a);
      if (owners && (x < 0 || (map.endpoints[size_t(l.endpoint0)].x == x && map.endpoints[size_t(l.endpoint1)].x == x)))
        return int32_t(i);
    }
    return -1;
  }
  uint32_t obstructed(int16_t a, std::pair<int16_t, int16_t> pa, int16_t b, std::pair<int16_t, int16_t> pb) {
    return call(game::line_is_obstructed,
                {uint32_t(int32_t(a)), point(pa.first, pa.second), uint32_t(int32_t(b)), point(pb.first, pb.second)});
  }
  void set_line_flags(int32_t l, uint16_t set, uint16_t clear) {
    store<uint16_t>(line(l) + 4, uint16_t((load<uint16_t>(line(l) + 4) | set) & ~clear));
  }
  mb::Map map;
};

TEST_F(VisibilityTest, StraightPathsThroughTheMap) {
  struct Case {
    const char* what;
    int16_t a;
    std::pair<int16_t, int16_t> pa;
    int16_t b;
    std::pair<int16_t, int16_t> pb;
    uint32_t blocked;
  } cases[] = {
      {"within one polygon", 0, {100, 100}, 0, {500, 500}, 0},
      {"into the next", 0, {500, 500}, 1, {1500, 500}, 0},
      {"across two lines", 0, {500, 600}, 4, {1500, 1400}, 0},
      {"ending in another polygon than b", 0, {500, 500}, 2, {1500, 500}, 1},
      {"out of the map", 0, {500, 500}, 0, {-200, 500}, 1},
      {"to the edge of its own polygon", 0, {500, 500}, 0, {1024, 500}, 0},
      {"to the edge of b, from the next", 0, {500, 500}, 1, {1024, 500}, 0},
      {"onto a line of a polygon not b", 0, {500, 500}, 2, {1024, 500}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(obstructed(c.a, c.pa, c.b, c.pb), c.blocked) << c.what;

  // A transparent, passable line into an opaque polygon is blocked there, even though pb
  // lies inside it.
  store<uint16_t>(polygon(1) + 2, 0x2000);
  EXPECT_EQ(obstructed(0, {500, 500}, 1, {1500, 500}), 1u);
  store<uint16_t>(polygon(1) + 2, 0);
  set_line_flags(line_between(0, 1), 0x4000, 0);
  EXPECT_EQ(obstructed(0, {500, 500}, 1, {1500, 500}), 1u) << "a solid line";
}

TEST_F(VisibilityTest, BrokenMapsBlock) {
  // A passable line with nothing beyond it.
  set_line_flags(line_between(0, -1, 0), 0, 0x4000);
  EXPECT_EQ(obstructed(0, {500, 500}, 0, {-200, 500}), 1u);
  // A line that leads back into the polygon it leaves: the walk ends at its bound.
  int32_t shared = line_between(0, 1);
  store<int16_t>(line(shared) + 16, 0);
  store<int16_t>(line(shared) + 18, 0);
  EXPECT_EQ(obstructed(0, {500, 500}, 1, {1500, 500}), 1u);
}

TEST_F(VisibilityTest, MonstersNearAPoint) {
  set_neighbours({{0, 1}, {1}, {2}});
  uint32_t distance = new_global(4, 4);
  EXPECT_EQ(call(game::point_is_monster_visible, {0, point(900, 500), distance}), 0u);
  EXPECT_EQ(load<int32_t>(distance), 0x7FFFFFFF);
  place_monster(1, 0, 100, 100);   // 800 + 400 / 2
  place_monster(2, 1, 1500, 500);  // 600
  place_monster(3, 0, 890, 500, 0, 6);  // never a candidate
  place_monster(4, 2, 2100, 500);  // no neighbour
  EXPECT_EQ(call(game::point_is_monster_visible, {0, point(900, 500), distance}), 1u);
  EXPECT_EQ(load<int32_t>(distance), 600);
}

TEST_F(VisibilityTest, PlayersThatCanSeeAPoint) {
  auto body = [&](int i, int16_t polygon, int16_t x, int16_t y) {
    place_monster(int16_t(10 + i), polygon, x, y);
    player(i).set(game::player_data::monster_index, int16_t(10 + i));
  };
  body(0, 2, 2500, 500);  // behind a solid line
  body(1, 1, 1500, 800);  // 800 + 300 / 2
  body(2, 0, 500, 500);   // 200
  game::world().set(game::world_state_data::player_count, 3);
  set_line_flags(line_between(1, 2), 0x4000, 0);
  uint32_t distance = new_global(4, 4);
  struct Case {
    int16_t count;
    uint32_t result;
    int32_t distance;
  } cases[] = {{0, 0, 0x7FFFFFFF}, {1, 0, 0x7FFFFFFF}, {2, 1, 950}, {3, 1, 200}};
  for (const Case& c : cases) {
    EXPECT_EQ(call(game::point_is_player_visible, {uint32_t(int32_t(c.count)), 0, point(700, 500), distance}), c.result)
        << c.count;
    EXPECT_EQ(load<int32_t>(distance), c.distance) << c.count;
  }
}

TEST_F(VisibilityTest, ARandomPointOnACircle) {
  store<int16_t>(polygon(1) + 48, 64);  // a higher floor east of polygon 0
  Recorded& random = record(game::random, 0xFE00);  // angle 0: east
  struct Case {
    int16_t radius;
    std::vector<int16_t> out;
    int16_t polygon;
  } cases[] = {
      {300, {800, 500, 7}, 0},
      {700, {1200, 500, 7}, -1},  // onto the higher floor: refused though reachable
      {-800, {-300, 500, 7}, -1},  // off the map
  };
  for (const Case& c : cases) {
    size_t before = random.calls.size();
    uint32_t centre = point(500, 500, 7), out = point(0, 0, 0), polygon_out = new_global(2, 2);
    call(game::random_point_on_circle, {centre, 0, uint32_t(int32_t(c.radius)), out, polygon_out});
    EXPECT_EQ(random.calls.size(), before + 1) << "one draw";
    EXPECT_EQ(coords(out), c.out) << c.radius;
    EXPECT_EQ(half(polygon_out), c.polygon) << c.radius;
  }
  // The same floor height across the line: the point's polygon.
  store<int16_t>(polygon(1) + 48, 0);
  uint32_t out = point(0, 0, 0), polygon_out = new_global(2, 2);
  call(game::random_point_on_circle, {point(500, 500, 7), 0, 700, out, polygon_out});
  EXPECT_EQ(half(polygon_out), 1);

  // The point is clipped as an 85-unit mover that cannot step up.
  Recorded& clip = record(game::keep_line_segment_out_of_walls);
  uint32_t centre = point(500, 500, 7);
  call(game::random_point_on_circle, {centre, 3, 300, out, polygon_out});
  ASSERT_EQ(clip.calls.size(), 1u);
  const GuestContext& g = clip.calls[0];
  EXPECT_EQ(std::vector<uint32_t>({g.r[3], g.r[4], g.r[5], g.r[6], g.r[7]}),
            (std::vector<uint32_t>{3, centre, out, 0, 85}));
}

TEST_F(VisibilityTest, TheAngleIsTheLowNineBitsOfOneDraw) {
  game::random_seed.set(4321);
  uint32_t out = point(0, 0, 0), polygon_out = new_global(2, 2);
  call(game::random_point_on_circle, {point(1500, 1500, 0), 4, 400, out, polygon_out});
  // The generator steps once: shift right, with 0xB400 when a 1 falls out.
  uint16_t expected_seed = uint16_t((4321 >> 1) ^ ((4321 & 1) ? 0xB400 : 0));
  EXPECT_EQ(game::random_seed.get(), expected_seed);
  int32_t angle = expected_seed & 0x1FF;
  double dx = half(out) - 1500, dy = half(out + 2) - 1500;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 400, 2);
  EXPECT_NEAR(std::atan2(dy, dx), std::remainder(angle * 2 * M_PI / 512, 2 * M_PI), 0.01);
}

}  // namespace

}  // namespace VH_TEST_UNIT
