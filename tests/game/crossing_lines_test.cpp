// Following moves across polygons, intersections with walls and planes, and rays.
#include "support/map_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;

namespace {

struct CrossingTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    mb::PolygonDef square;
    square.vertices = {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}};
    room = mb::build({square});
  }
  int32_t crossed(int polygon, uint32_t p0, uint32_t p1) {
    return int16_t(call(game::find_line_crossed_leaving_polygon, {uint32_t(polygon), p0, p1}));
  }
  int32_t crossed_inclusive(int polygon, uint32_t p0, uint32_t p1, uint32_t flag) {
    return int16_t(call(game::_find_line_crossed_leaving_polygon, {uint32_t(polygon), p0, p1, flag}));
  }
  std::vector<int16_t> intersection(std::vector<int16_t> e0, std::vector<int16_t> e1, std::vector<int16_t> p0,
                                    std::vector<int16_t> p1) {
    uint32_t out = point(0x5555, 0x5555, 0x5555);
    call(game::find_line_intersection, {point(e0[0], e0[1]), point(e1[0], e1[1]), point(p0[0], p0[1], p0[2]),
                                        point(p1[0], p1[1], p1[2]), out});
    return {half(out), half(out + 2), half(out + 4)};
  }
  mb::Map room;
};

TEST_F(CrossingTest, LeavingLines) {
  load_map(room);
  uint32_t p0 = point(512, 512), flag = new_global(1);
  // Inside, on an edge, beyond an edge.
  EXPECT_EQ(crossed(0, p0, point(600, 600)), -1);
  EXPECT_EQ(crossed(0, p0, point(512, 0)), -1);
  guest_write8(flag, 7);
  EXPECT_EQ(crossed_inclusive(0, p0, point(600, 600), flag), -1);
  EXPECT_EQ(guest_read8(flag), 7);  // not written when nothing is crossed
  EXPECT_EQ(crossed_inclusive(0, p0, point(512, 0), flag), room.polygons[0].lines[0]);
  EXPECT_EQ(guest_read8(flag), 1);
  EXPECT_EQ(crossed_inclusive(0, p0, point(512, -5), flag), room.polygons[0].lines[0]);
  EXPECT_EQ(guest_read8(flag), 0);
  EXPECT_EQ(crossed(0, p0, point(1100, 512)), room.polygons[0].lines[1]);
  // Through a vertex both edges pass; the lower vertex index wins.
  EXPECT_EQ(crossed(0, p0, point(1536, -512)), room.polygons[0].lines[0]);
  EXPECT_EQ(crossed(0, p0, point(-512, 1536)), room.polygons[0].lines[2]);
  // No vertices: nothing is crossed.
  store<int16_t>(polygon(0) + 6, 0);
  EXPECT_EQ(crossed(0, p0, point(1100, 512)), -1);
}

TEST_F(CrossingTest, NewObjectPolygon) {
  mb::Map map = mb::build(mb::corridor());
  load_map(map);
  recalculate_redundant_map();
  auto find = [&](uint32_t p0, uint32_t p1, int polygon) {
    return int16_t(call(game::find_new_object_polygon, {p0, p1, uint32_t(polygon)}));
  };
  uint32_t start = point(512, 512);
  EXPECT_EQ(find(start, point(2500, 600), 0), 2);
  EXPECT_EQ(find(start, point(600, 600), 0), 0);
  EXPECT_EQ(find(start, point(512, -10), 0), -1);  // through a wall with one owner
  EXPECT_EQ(find(start, point(600, 600), -1), -1);
  // Owners that lead back: the walk is cut short and counts as leaving the map.
  int16_t l12 = int16_t(call(game::find_shared_line, {1, 2}));
  store<int16_t>(line(l12) + 18, 0);
  EXPECT_EQ(find(start, point(2500, 600), 0), -1);
}

TEST_F(CrossingTest, LineIntersection) {
  struct Case {
    std::vector<int16_t> e0, e1, p0, p1, expected;
  } cases[] = {
      // The map line x = 100.
      {{100, -50}, {100, 80}, {0, 0, 0}, {200, 50, 100}, {100, 25, 50}},
      // x and y round half away from zero through the data section's constants.
      {{100, 0}, {100, 10}, {0, 0, 0}, {300, 100, 0}, {100, 33, 0}},
      {{100, 0}, {100, 10}, {0, 0, 0}, {300, -101, 0}, {100, -34, 0}},
      // Both vertical: p0's y and z; with the same y as well the height is not a number.
      {{100, 0}, {100, 10}, {7, 3, 40}, {7, 9, 90}, {100, 3, 40}},
      {{100, 0}, {100, 10}, {7, 3, 40}, {7, 3, 90}, {100, 3, 0}},
      // A vertical segment across a sloping line.
      {{0, 0}, {200, 100}, {50, -10, 0}, {50, 90, 100}, {50, 25, 35}},
      // The general case's height slope is an integer quotient: 100 / 300 = 0.
      {{100, -100}, {200, 100}, {0, 0, 0}, {300, 0, 100}, {150, 0, 0}},
      {{100, -100}, {200, 100}, {0, 0, 0}, {300, 0, 600}, {150, 0, 300}},
      // Parallel lines: +infinity stores -1, a height that is not a number 0.
      {{0, 0}, {100, 100}, {0, -10, 0}, {100, 90, 0}, {-1, -1, 0}},
      {{0, 0}, {100, 100}, {0, 10, 0}, {100, 110, 0}, {0, 0, 0}},
  };
  load_map(room);
  for (const Case& c : cases) EXPECT_EQ(intersection(c.e0, c.e1, c.p0, c.p1), c.expected);
}

TEST_F(CrossingTest, FloorOrCeilingIntersection) {
  uint32_t out = point(0, 0, 0);
  call(game::find_floor_or_ceiling_intersection, {50, point(0, 0, 0), point(100, 200, 100), out});
  EXPECT_EQ(std::vector<int16_t>({half(out), half(out + 2), half(out + 4)}), std::vector<int16_t>({50, 100, 50}));
  call(game::find_floor_or_ceiling_intersection, {uint32_t(-30), point(10, 20, 0), point(100, 200, 0), out});
  EXPECT_EQ(std::vector<int16_t>({half(out), half(out + 2), half(out + 4)}), std::vector<int16_t>({10, 20, -30}));
  call(game::find_floor_or_ceiling_intersection, {0, point(0, 0, 30), point(-30, 10, -60), out});
  EXPECT_EQ(std::vector<int16_t>({half(out), half(out + 2), half(out + 4)}), std::vector<int16_t>({-10, 3, 0}));
}

TEST_F(CrossingTest, RaysStayInRange) {
  // Tables of the four quarter points and 45 degrees.
  uint32_t sine = new_global(2048), cosine = new_global(2048);
  guest_write32(set_toc_slot(30800, 4), sine);
  guest_write32(set_toc_slot(30812, 4), cosine);
  store<int32_t>(cosine, 1024);
  store<int32_t>(sine + 4 * 128, 1024);
  store<int32_t>(cosine + 4 * 64, 724);
  store<int32_t>(sine + 4 * 64, 724);
  store<int32_t>(cosine + 4 * 256, -1024);
  struct Case {
    int16_t x, y, angle, distance, ex, ey;
  } cases[] = {
      {32000, 0, 0, 2048, 32767, 0},
      {0, 32000, 128, 2048, 0, 32767},
      {-32000, 5, 256, 2048, -32768, 5},
      {100, 200, 0, 1000, 1100, 200},
      {32000, 31000, 64, 4096, 32767, 31767},  // x cut, y then within range
      {31000, 32000, 64, 4096, 31767, 32767},  // x cut, then y cut
  };
  for (const Case& c : cases) {
    uint32_t out = point(0, 0);
    call(game::ray_to_line_segment, {point(c.x, c.y), out, uint32_t(c.angle), uint32_t(c.distance)});
    EXPECT_EQ(std::vector<int16_t>({half(out), half(out + 2)}), std::vector<int16_t>({c.ex, c.ey}))
        << c.x << "," << c.y << " angle " << c.angle;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
