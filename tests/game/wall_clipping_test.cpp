// Keeping moves out of walls, and the distance and closest-point helpers.
#include "support/map_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;

namespace {

struct WallClippingTest : MapTest {
  void precalculate(const mb::Map& map) {
    load_map(map);
    recalculate_redundant_map();
    call(game::precalculate_map_indexes);
  }
  struct Outcome {
    uint32_t result;
    int16_t x, y, floor, ceiling, supporting;
  };
  Outcome keep(int polygon, std::vector<int16_t> p0, std::vector<int16_t> p1, int16_t step, int16_t height) {
    uint32_t a = point(p0[0], p0[1], p0[2]), b = point(p1[0], p1[1], p1[2]);
    uint32_t outs = new_global(6);
    for (int i = 0; i < 3; ++i) store<int16_t>(outs + 2 * i, 0x7777);
    uint32_t r = call(game::keep_line_segment_out_of_walls,
                      {uint32_t(polygon), a, b, uint32_t(int32_t(step)), uint32_t(int32_t(height)), outs, outs + 2, outs + 4});
    EXPECT_EQ(std::vector<int16_t>({half(a), half(a + 2), half(a + 4)}), p0) << "p0 written";
    EXPECT_EQ(half(b + 4), p1[2]) << "p1.z written";
    return {r, half(b), half(b + 2), half(outs), half(outs + 2), half(outs + 4)};
  }
  // Replaces polygon p's exclusion list with these line entries and endpoints.
  void set_exclusion_list(int p, const std::vector<int16_t>& line_entries, const std::vector<int16_t>& endpoints) {
    int start = map_index_count();
    int i = start;
    for (int16_t e : line_entries) store<int16_t>(game::map_index_address(i++), e);
    for (int16_t e : endpoints) store<int16_t>(game::map_index_address(i++), e);
    game::world().set(game::world_state_data::map_index_count, int16_t(i));
    store<int16_t>(polygon(p) + 62, int16_t(start));
    store<int16_t>(polygon(p) + 64, int16_t(line_entries.size()));
    store<int16_t>(polygon(p) + 66, int16_t(endpoints.size()));
  }
  static mb::PolygonDef shape(std::vector<mb::Vertex> v) {
    mb::PolygonDef s;
    s.vertices = std::move(v);
    return s;
  }
};

TEST_F(WallClippingTest, SlidesOntoTheZoneAndOneUnitBack) {
  precalculate(mb::build({shape({{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}})}));
  Outcome o = keep(0, {512, 512, 0}, {512, 100, 0}, 100, 200);
  EXPECT_EQ(o.result, 1u);
  EXPECT_EQ(o.x, 512);  // T.x equals p0.x: no step sideways
  EXPECT_EQ(o.y, 147);
  EXPECT_EQ(o.floor, 0);
  EXPECT_EQ(o.ceiling, 1024);
  EXPECT_EQ(o.supporting, 0);
  // Into a corner: both walls push.
  o = keep(0, {512, 512, 0}, {100, 90, 0}, 100, 200);
  EXPECT_EQ(o.result, 1u);
  EXPECT_GE(o.x, 146);
  EXPECT_GE(o.y, 146);
  // Free moves are untouched.
  o = keep(0, {512, 512, 0}, {600, 700, 0}, 100, 200);
  EXPECT_EQ(o.result, 0u);
  EXPECT_EQ(o.x, 600);
  EXPECT_EQ(o.y, 700);
}

TEST_F(WallClippingTest, SlidingIntoASecondWallCancels) {
  // An acute corner: the hypotenuse comes first in the list, the top wall pushes into it.
  precalculate(mb::build({shape({{2000, 0}, {0, 400}, {0, 0}})}));
  ASSERT_GE(half(polygon(0) + 64), 2);
  Outcome o = keep(0, {400, 150, 0}, {800, 40, 0}, 100, 200);
  EXPECT_EQ(o.result, 1u);
  EXPECT_EQ(o.x, 400);
  EXPECT_EQ(o.y, 150);
  // With the top wall first, both clip in the first pass; the checking pass re-clips once
  // and the second blocking wall cancels.
  precalculate(mb::build({shape({{0, 0}, {2000, 0}, {0, 400}})}));
  o = keep(0, {400, 150, 0}, {800, 40, 0}, 100, 200);
  EXPECT_EQ(o.result, 1u);
  EXPECT_EQ(o.x, 400);
  EXPECT_EQ(o.y, 150);
}

TEST_F(WallClippingTest, PositionsFrom32OnHaveNoMaskBit) {
  mb::Map map = mb::build({shape({{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}})});
  // p0 inside the top wall's zone: the clip's unit step toward p0 lands back in the zone,
  // so the checking pass meets the top wall again.
  for (int position : {31, 32}) {
    precalculate(map);
    std::vector<int16_t> entries(size_t(position), map.polygons[0].lines[2]);  // the far wall
    entries.push_back(map.polygons[0].lines[0]);
    set_exclusion_list(0, entries, {});
    Outcome o = keep(0, {300, 100, 0}, {600, 120, 0}, 100, 200);
    EXPECT_EQ(o.result, 1u);
    if (position == 31) {
      // Re-clipped once: the foot (599, 146) lies within a unit of T (599, 145), so T
      // itself is taken, then one unit back toward p0 on each axis.
      EXPECT_EQ(o.x, 598);
      EXPECT_EQ(o.y, 144);
    } else {
      EXPECT_EQ(o.x, 300);  // cancelled
      EXPECT_EQ(o.y, 100);
    }
  }
}

TEST_F(WallClippingTest, StepsAndCeilingsOfOpenings) {
  // Corridor: polygon 0 floor 0 ceiling 1024, polygon 1 floor 128 ceiling 768.
  precalculate(mb::build(mb::corridor()));
  Outcome up = keep(0, {512, 512, 0}, {950, 512, 0}, 128, 100);
  EXPECT_EQ(up.result, 0u);
  EXPECT_EQ(up.x, 950);
  EXPECT_EQ(up.floor, 128);
  EXPECT_EQ(up.supporting, 1);
  EXPECT_EQ(up.ceiling, 1024);  // the neighbour's lower ceiling does not lower it
  Outcome blocked = keep(0, {512, 512, 0}, {950, 512, 0}, 127, 100);
  EXPECT_EQ(blocked.result, 1u);
  EXPECT_EQ(blocked.x, 1024 - 146 - 1);
  EXPECT_EQ(blocked.floor, 0);
  EXPECT_EQ(blocked.supporting, 0);
  // Too low an opening for the height.
  Outcome low = keep(0, {512, 512, 0}, {950, 512, 0}, 128, 641);
  EXPECT_EQ(low.result, 1u);
}

TEST_F(WallClippingTest, TheCeilingOutValueTakesTheHigherCeiling) {
  // A low room (ceiling 512) beside a tall one whose floor is one step up.
  mb::PolygonDef low = shape({{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}});
  mb::PolygonDef tall = shape({{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}});
  low.ceiling = 512;
  tall.floor = 10;
  precalculate(mb::build({low, tall}));
  Outcome o = keep(0, {512, 512, 0}, {950, 512, 0}, 20, 100);
  EXPECT_EQ(o.result, 0u);
  EXPECT_EQ(o.floor, 10);
  EXPECT_EQ(o.supporting, 1);
  EXPECT_EQ(o.ceiling, 1024);
}

TEST_F(WallClippingTest, Endpoints) {
  // The grid's middle endpoint is under the raised platform's floor (256).
  precalculate(mb::build(mb::grid_2x2()));
  Outcome at_146 = keep(0, {700, 700, 0}, {878, 1024, 0}, 100, 200);
  EXPECT_EQ(at_146.result, 0u);
  EXPECT_EQ(at_146.x, 878);
  EXPECT_EQ(at_146.y, 1024);

  // Without lines of its own, the endpoint pass measures from p1's height.
  mb::Map map = mb::build(mb::grid_2x2());
  precalculate(map);
  int16_t middle = map.polygons[0].endpoints[2];
  store<uint16_t>(endpoint(middle), 0);
  store<int16_t>(endpoint(middle) + 2, 50);
  store<int16_t>(endpoint(middle) + 14, 3);
  set_exclusion_list(0, {}, {middle});
  Outcome pushed = keep(0, {700, 700, 0}, {1000, 1000, 0}, 40, 100);
  EXPECT_EQ(pushed.result, 1u);
  EXPECT_EQ(pushed.x, 1024 - 104);  // on the circle of 146 around (1024, 1024), rounded outward
  EXPECT_EQ(pushed.y, 1024 - 104);
  Outcome climbed = keep(0, {700, 700, 20}, {1000, 1000, 20}, 40, 100);
  EXPECT_EQ(climbed.result, 0u);
  EXPECT_EQ(climbed.floor, 50);
  EXPECT_EQ(climbed.supporting, 3);
  // A solid endpoint is always in the way.
  store<uint16_t>(endpoint(middle), 1);
  EXPECT_EQ(keep(0, {700, 700, 20}, {1000, 1000, 20}, 40, 100).result, 1u);
}

TEST_F(WallClippingTest, AnEndpointSupportedByNoPolygonOfTheLevelGivesNoFloor) {
  // A map that carries its own indexes keeps its endpoints' fields as they stand: the
  // middle endpoint within reach, with a floor to climb to and no polygon under it.
  mb::Map map = mb::build(mb::grid_2x2());
  for (int16_t supporting : {int16_t(-1), int16_t(4)}) {
    SCOPED_TRACE(supporting);
    precalculate(map);
    int16_t middle = map.polygons[0].endpoints[2];
    store<uint16_t>(endpoint(middle), 0);
    store<int16_t>(endpoint(middle) + 2, 50);
    store<int16_t>(endpoint(middle) + 14, supporting);
    set_exclusion_list(0, {}, {middle});
    Outcome o = keep(0, {700, 700, 20}, {1000, 1000, 20}, 40, 100);
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.floor, 0);
    EXPECT_EQ(o.supporting, 0) << "the polygon moved in stays the supporting polygon";
  }
}

TEST_F(WallClippingTest, ClosestPoints) {
  struct Circle {
    int16_t px, py, ex, ey;
  } circles[] = {{0, 0, 0, 0}, {10, 0, 146, 0}, {-10, -1, -146, -15}, {3, 4, 88, 117}};
  for (const Circle& c : circles) {
    uint32_t out = point(0x5555, 0x5555);
    call(game::closest_point_on_circle, {point(0, 0), 146, point(c.px, c.py), out});
    EXPECT_EQ(std::vector<int16_t>({half(out), half(out + 2)}), std::vector<int16_t>({c.ex, c.ey}));
  }
  uint32_t out = point(0, 0);
  EXPECT_EQ(int32_t(call(game::closest_point_on_line, {point(0, 146), point(1024, 146), point(500, 100), out})), 32000);
  EXPECT_EQ(std::vector<int16_t>({half(out), half(out + 2)}), std::vector<int16_t>({500, 146}));
  // Within one unit of p on both axes, out is p itself.
  call(game::closest_point_on_line, {point(0, 146), point(1024, 146), point(500, 145), out});
  EXPECT_EQ(std::vector<int16_t>({half(out), half(out + 2)}), std::vector<int16_t>({500, 145}));
  // Long lines scale down before dividing.
  EXPECT_EQ(int32_t(call(game::closest_point_on_line, {point(-16000, 0), point(16000, 0), point(0, 77), out})),
            32768);
  EXPECT_EQ(std::vector<int16_t>({half(out), half(out + 2)}), std::vector<int16_t>({0, 0}));
}

TEST_F(WallClippingTest, Distances) {
  uint32_t a = point(0, 0), b = point(10, 0);
  struct Case {
    int16_t x, y;
    uint32_t expected;
  } cases[] = {{5, 5, 25}, {0, 5, 25}, {-3, 4, 25}, {13, 4, 25}, {10, 0, 0}, {4, -3, 9}};
  for (const Case& c : cases)
    EXPECT_EQ(call(game::point_to_line_segment_distance_squared, {point(c.x, c.y), a, b}), c.expected)
        << c.x << "," << c.y;
  // The line distance scales a long cross product down to stay in 32 bits.
  EXPECT_EQ(call(game::point_to_line_distance_squared, {point(15000, -100), point(0, 0), point(30000, 0)}), 10000u);
  EXPECT_EQ(call(game::point_to_line_distance_squared, {point(5, 5), point(3, 3), point(3, 3)}), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
