// Monster paths through guest calls: the flood driven over real maps, waypoints written
// from the far end and cut at 63, the midpoint rule on shared lines, a full table, and
// handing out, peeking and freeing a path.
#include <vector>

#include "game/actors/paths.h"
#include "support/map_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;

namespace {

struct PathTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    set_toc_word(29312, 0);
    call(game::allocate_pathfinding_memory);
    table = guest_read32(toc_address(29312));
    ASSERT_NE(table, 0u);
    call(game::reset_paths);
    goal = new_global(4, 4);
  }
  // A row of n squares of 64 units, polygon k at x = 64k.
  void load_row(int n) {
    std::vector<mb::PolygonDef> defs;
    for (int k = 0; k < n; ++k) {
      int16_t x = int16_t(64 * k);
      defs.push_back({{{x, 0}, {int16_t(x + 64), 0}, {int16_t(x + 64), 64}, {x, 64}}});
    }
    load_map(mb::build(defs));
  }
  int32_t new_path(int16_t source, int16_t destination, int16_t gx, int16_t gy, int16_t separation = 0) {
    store<int16_t>(goal, gx);
    store<int16_t>(goal + 2, gy);
    return int16_t(call(game::new_path, {0u, uint32_t(source), goal, uint32_t(int32_t(destination)),
                                         uint32_t(separation), 0u, 0u}));
  }
  int16_t count(int path) { return load<int16_t>(table + 256u * uint32_t(path) + 2); }
  std::pair<int16_t, int16_t> waypoint(int path, int k) {
    uint32_t w = table + 256u * uint32_t(path) + 4 + 4u * uint32_t(k);
    return {load<int16_t>(w), load<int16_t>(w + 2)};
  }
  // Takes every record with one-waypoint paths.
  void fill_table() {
    for (int i = 0; i < 20; ++i) ASSERT_EQ(new_path(0, 0, 10, 10), i);
  }
  uint32_t table = 0, goal = 0;
};

TEST_F(PathTest, WaypointsToTheSamePolygonAndTheNext) {
  load_row(3);
  EXPECT_EQ(new_path(0, 0, 20, 30), 0);
  EXPECT_EQ(count(0), 1);
  EXPECT_EQ(waypoint(0, 0), std::make_pair(int16_t(20), int16_t(30)));
  EXPECT_EQ(guest_read32(table + 4 + 4), 0x80808080u) << "the rest of a new record reads 0x80";

  EXPECT_EQ(new_path(0, 1, 100, 40), 1);
  EXPECT_EQ(count(1), 2);
  auto [x, y] = waypoint(1, 0);
  EXPECT_EQ(x, 64) << "on the shared line";
  EXPECT_TRUE(y >= 0 && y < 64) << y;
  EXPECT_EQ(waypoint(1, 1), std::make_pair(int16_t(100), int16_t(40)));
}

TEST_F(PathTest, ALongRouteKeepsItsFirst63LinesWithoutTheDestination) {
  load_row(71);
  ASSERT_EQ(new_path(0, 70, 4500, 32), 0);
  EXPECT_EQ(count(0), 63);
  for (int k = 0; k < 63; ++k) {
    auto [x, y] = waypoint(0, k);
    ASSERT_EQ(x, 64 * (k + 1)) << k;
    ASSERT_TRUE(y >= 0 && y < 64) << k;
  }
}

TEST_F(PathTest, TheMidpointRuleOnASharedLine) {
  load_row(2);
  const int16_t line = int16_t(call(game::find_shared_line, {0u, 1u}));
  const uint32_t e0 = endpoint(load<int16_t>(this->line(line))), e1 = endpoint(load<int16_t>(this->line(line) + 2));
  const int16_t x0 = half(e0 + 6), y0 = half(e0 + 8), y1 = half(e1 + 8);
  struct Case {
    uint16_t e0_flags, e1_flags;
    int16_t separation;
    uint32_t random;
    int16_t want_y;  // as an offset from e0 along the line (length 64)
    const char* what;
  };
  const int16_t dir = y1 > y0 ? 1 : -1;
  for (const Case& c : {
           Case{0, 0, 0, 0, 0, "nothing flagged, the lowest draw: the start point"},
           Case{0, 0, 0, 0xFFFF, 63, "the highest draw stops short of the end"},
           Case{2, 0, 16, 0, 16, "a flagged start keeps the separation"},
           Case{2, 2, 16, 0x8000, 16 + 16, "both flagged: half of the 32 usable units"},
           Case{2, 2, 32, 0x1234, 32, "nothing usable: the exact middle"},
           Case{0, 2, 80, 0x1234, 32, "a separation past the length: the exact middle"},
       }) {
    store<uint16_t>(e0, c.e0_flags);
    store<uint16_t>(e1, c.e1_flags);
    Recorded& random = record(game::random, c.random);
    random.calls.clear();
    uint32_t point = new_global(4, 4);
    call(game::calculate_midpoint_of_shared_line, {0u, 1u, uint32_t(c.separation), point});
    EXPECT_EQ(half(point), x0) << c.what;
    EXPECT_EQ(half(point + 2), y0 + dir * c.want_y) << c.what;
    EXPECT_EQ(random.calls.size(), c.separation >= 32 ? 0u : 1u) << c.what;
  }
}

// A damaged level's lines may name other polygons than the polygons' neighbour lists, which
// the flood follows: a step between two polygons that share no line has no waypoint and is
// dropped, the waypoints past it moved down; a path left without any is refused.
TEST_F(PathTest, AStepBetweenPolygonsSharingNoLineIsDropped) {
  // Polygons k and k + 1 of the row share no line when that line names neither.
  auto share_no_line = [&](int k) {
    const int16_t l = int16_t(call(game::find_shared_line, {uint32_t(k), uint32_t(k + 1)}));
    ASSERT_NE(l, -1);
    store<int16_t>(line(l) + 16, -1);
    store<int16_t>(line(l) + 18, -1);
  };
  struct Case {
    int polygons;
    std::vector<int> broken;  // k: the line between polygons k and k + 1
    std::vector<int16_t> want_x;  // the waypoints' x, the goal's last
    const char* what;
  };
  for (const Case& c : {
           Case{3, {1}, {64, 500}, "the far step: the goal moves down"},
           Case{4, {1}, {64, 192, 500}, "a middle step: the later waypoints move down"},
           Case{4, {0, 2}, {128, 500}, "two steps"},
           Case{3, {0, 1}, {500}, "every step: the goal alone"},
       }) {
    load_row(c.polygons);
    call(game::reset_paths);
    for (int k : c.broken) share_no_line(k);
    ASSERT_EQ(new_path(0, int16_t(c.polygons - 1), 500, 40), 0) << c.what;
    ASSERT_EQ(count(0), int16_t(c.want_x.size())) << c.what;
    for (size_t k = 0; k < c.want_x.size(); ++k) {
      auto [x, y] = waypoint(0, int(k));
      EXPECT_EQ(x, c.want_x[k]) << c.what << ", waypoint " << k;
      EXPECT_TRUE(k + 1 == c.want_x.size() ? y == 40 : y >= 0 && y < 64) << c.what << ", waypoint " << k;
    }
  }

  // A random goal two polygons away whose two steps are both dropped: no waypoint results.
  load_row(3);
  call(game::reset_paths);
  share_no_line(0);
  share_no_line(1);
  stand_in(game::choose_random_flood_node, [](GuestContext&) { game::flood_current_node.set(2); });
  EXPECT_EQ(new_path(0, -1, 0, 0), -1);
  EXPECT_EQ(count(0), -1) << "the record stays free";
}

TEST_F(PathTest, AFullTableRefusesWithoutFlooding) {
  load_row(3);
  fill_table();
  Recorded& flood = record(game::flood_map, uint32_t(-1));
  EXPECT_EQ(new_path(0, 2, 10, 10), -1);
  EXPECT_TRUE(flood.calls.empty());
  call(game::delete_path, {uint32_t(-1)});
  call(game::delete_path, {7u});
  EXPECT_EQ(count(7), -1);
  // The freed record is the next one taken; the flood is handed the cost function and data.
  flood.calls.clear();
  EXPECT_EQ(int16_t(call(game::new_path, {0u, 0u, goal, 2u, 0u, 0x01234560u, 0x0789ABC0u})), -1)
      << "the stood-in flood reaches nothing";
  ASSERT_FALSE(flood.calls.empty());
  EXPECT_EQ(flood.calls[0].r[5], 0x01234560u);
  EXPECT_EQ(flood.calls[0].r[6], 1u) << "breadth first";
  EXPECT_EQ(flood.calls[0].r[7], 0x0789ABC0u);
  EXPECT_EQ(count(7), -1) << "no waypoint: the record stays free";
}

TEST_F(PathTest, MovingAlongAndPeeking) {
  load_row(3);
  ASSERT_EQ(new_path(0, 0, 20, 30), 0);
  uint32_t point = new_global(4, 4), n = new_global(2, 2);
  store<uint32_t>(point, 0xDEADBEEF);
  store<int16_t>(n, 77);
  EXPECT_EQ(call(game::path_peek, {0u, n}), table + 4);
  EXPECT_EQ(half(n), 1);
  EXPECT_EQ(call(game::move_along_path, {0u, point}), 0u);
  EXPECT_EQ(guest_read32(point), 0x0014001Eu);
  EXPECT_EQ(call(game::path_peek, {0u, n}), table + 4) << "still held after its last waypoint";
  store<uint32_t>(point, 0xDEADBEEF);
  EXPECT_EQ(call(game::move_along_path, {0u, point}), 1u);
  EXPECT_EQ(guest_read32(point), 0xDEADBEEFu);
  EXPECT_EQ(count(0), -1);
  store<int16_t>(n, 77);
  EXPECT_EQ(call(game::path_peek, {0u, n}), 0u);
  EXPECT_EQ(half(n), 77) << "a free record leaves the count alone";
}

}  // namespace

}  // namespace VH_TEST_UNIT
