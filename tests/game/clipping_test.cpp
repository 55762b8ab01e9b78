// The polygon and line clippers and their intersection routines, through real guest calls.
#include <cmath>
#include <random>
#include <vector>

#include "game/render/surfaces.h"
#include "support/game_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;

struct Pt {
  int x, y, z = 0, flags = 0;
  bool operator==(const Pt&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pt& p) {
  return o << "(" << p.x << "," << p.y << "," << p.z << " f" << p.flags << ")";
}

struct ClipTest : GameTest {
  // Room for 13 points of either kind, so a refused result can be seen not to spill.
  uint32_t put2(const std::vector<Pt>& pts) {
    uint32_t a = new_global(8 * 14, 4);
    for (size_t i = 0; i < pts.size(); ++i) {
      store<int16_t>(a + 6 * uint32_t(i), int16_t(pts[i].x));
      store<int16_t>(a + 6 * uint32_t(i) + 2, int16_t(pts[i].y));
      store<uint16_t>(a + 6 * uint32_t(i) + 4, uint16_t(pts[i].flags));
    }
    return a;
  }
  uint32_t put3(const std::vector<Pt>& pts) {
    uint32_t a = new_global(8 * 14, 4);
    for (size_t i = 0; i < pts.size(); ++i) {
      store<int16_t>(a + 8 * uint32_t(i), int16_t(pts[i].x));
      store<int16_t>(a + 8 * uint32_t(i) + 2, int16_t(pts[i].y));
      store<int16_t>(a + 8 * uint32_t(i) + 4, int16_t(pts[i].z));
      store<uint16_t>(a + 8 * uint32_t(i) + 6, uint16_t(pts[i].flags));
    }
    return a;
  }
  std::vector<Pt> get2(uint32_t a, uint32_t n) {
    std::vector<Pt> out;
    for (uint32_t i = 0; i < n; ++i)
      out.push_back({load<int16_t>(a + 6 * i), load<int16_t>(a + 6 * i + 2), 0, load<uint16_t>(a + 6 * i + 4)});
    return out;
  }
  std::vector<Pt> get3(uint32_t a, uint32_t n) {
    std::vector<Pt> out;
    for (uint32_t i = 0; i < n; ++i)
      out.push_back({load<int16_t>(a + 8 * i), load<int16_t>(a + 8 * i + 2), load<int16_t>(a + 8 * i + 4),
                     load<uint16_t>(a + 8 * i + 6)});
    return out;
  }
  uint32_t vector(int ex, int ey) {
    uint32_t v = new_global(4, 4);
    store<int16_t>(v, int16_t(ex));
    store<int16_t>(v + 2, int16_t(ey));
    return v;
  }
};

// Against the vector (1, 0) a point's side is its y: kept above 0, cut below, on the edge at 0.
TEST_F(ClipTest, HorizontalPolygonCases) {
  struct Case {
    const char* what;
    std::vector<Pt> in;
    std::vector<Pt> out;  // empty: count 0
  };
  const int F = 0x0002;
  const std::vector<Case> cases = {
      {"every point kept", {{0, 5}, {10, 5}, {10, 15}, {0, 15}}, {{0, 5}, {10, 5}, {10, 15}, {0, 15}}},
      {"every point on the edge", {{0, 0}, {10, 0}, {20, 0}}, {{0, 0}, {10, 0}, {20, 0}}},
      {"every point cut away", {{0, -5}, {10, -5}, {10, -15}}, {}},
      {"cut and on the edge only", {{0, 0}, {10, 0}, {5, -10}}, {}},
      {"one vertex of a triangle cut",
       {{0, 10}, {10, -10}, {20, 10}},
       {{0, 10}, {5, 0, 0, F}, {15, 0, 0, F}, {20, 10}}},
      {"two vertices of a triangle cut",
       {{0, 10}, {10, -10}, {-10, -10}},
       {{0, 10}, {5, 0, 0, F}, {-5, 0, 0, F}}},
      {"the first vertex cut", {{10, -10}, {20, 10}, {0, 10}}, {{5, 0, 0, F}, {15, 0, 0, F}, {20, 10}, {0, 10}}},
      {"on-edge vertices at both ends of the kept run, the entry's the last point",
       {{0, 10}, {10, 10}, {10, 0}, {5, -10}, {0, 0}},
       {{0, 10}, {10, 10}, {10, 0, 0, F}, {0, 0, 0, F}}},
      {"an on-edge vertex flagged already keeps its flags",
       {{0, 10}, {10, 0, 0, 1}, {5, -10}, {-5, 0}},
       {{0, 10}, {10, 0, 0, 1 | F}, {-5, 0, 0, F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t pts = put2(c.in);
    uint32_t n = call(game::xy_clip_horizontal_polygon, {pts, uint32_t(c.in.size()), vector(1, 0), uint32_t(F)});
    ASSERT_EQ(n, c.out.size());
    EXPECT_EQ(get2(pts, n), c.out);
  }
}

TEST_F(ClipTest, ResultsPastTwelvePointsGiveNothingAndStayInTheArray) {
  // Twelve points above the edge but one below it: a clip would give 13.
  std::vector<Pt> in;
  for (int i = 0; i < 12; ++i) in.push_back({i * 10, i == 6 ? -10 : 10});
  uint32_t pts = put2(in);
  store<uint32_t>(pts + 6 * 12, 0xA5A5A5A5);
  EXPECT_EQ(call(game::xy_clip_horizontal_polygon, {pts, 12, vector(1, 0), 2}), 0u);
  EXPECT_EQ(load<uint32_t>(pts + 6 * 12), 0xA5A5A5A5u);
  // The same with the cut run wrapping past the end of the array.
  in[6].y = 10;
  in[0].y = -10;
  pts = put2(in);
  store<uint32_t>(pts + 6 * 12, 0xA5A5A5A5);
  EXPECT_EQ(call(game::xy_clip_horizontal_polygon, {pts, 12, vector(1, 0), 2}), 0u);
  EXPECT_EQ(load<uint32_t>(pts + 6 * 12), 0xA5A5A5A5u);
  // Eleven give twelve.
  in.pop_back();
  pts = put2(in);
  EXPECT_EQ(call(game::xy_clip_horizontal_polygon, {pts, 11, vector(1, 0), 2}), 12u);
  EXPECT_EQ(call(game::xy_clip_horizontal_polygon, {pts, 0, vector(1, 0), 2}), 0u);
}

TEST_F(ClipTest, LevelPlanesCutHorizontalAndVerticalPolygons) {
  // A floor at height -20 seen against the edge (ex, ey) = (-1, 1): a point is kept while
  // h x ex - ey x x > 0, that is depth x < 20.
  uint32_t pts = put2({{10, -5}, {30, -5}, {30, 5}, {10, 5}});
  uint32_t n = call(game::z_clip_horizontal_polygon, {pts, 4, vector(-1, 1), uint32_t(int32_t(-20)), 4});
  EXPECT_EQ(get2(pts, n), (std::vector<Pt>{{10, -5}, {20, -5, 0, 4}, {20, 5, 0, 4}, {10, 5}}));
  // A wall quad against the edge (1, 1): kept while z > x. The fractions truncate (30 x
  // 2/3 of 0x10000 lands just short of 20).
  uint32_t quad = put3({{10, 0, 30}, {40, 0, 30}, {40, 0, 0}, {10, 0, 0}});
  n = call(game::xz_clip_vertical_polygon, {quad, 4, vector(1, 1), 8});
  EXPECT_EQ(get3(quad, n), (std::vector<Pt>{{10, 0, 30}, {29, 0, 30, 8}, {10, 0, 9, 8}}));
}

TEST_F(ClipTest, LineClip) {
  struct Case {
    const char* what;
    Pt a, b;
    uint32_t count, result;
    Pt ra, rb;
  };
  const std::vector<Case> cases = {
      {"first end cut", {0, -10}, {20, 10}, 2, 2, {10, 0, 0, 1}, {20, 10}},
      {"second end cut", {20, 10}, {0, -10}, 2, 2, {20, 10}, {10, 0, 0, 1}},
      {"one end on the edge, the other cut", {10, 0}, {10, -10}, 2, 2, {10, 0}, {10, 0, 0, 1}},
      {"both on the edge", {10, 0}, {30, 0}, 2, 2, {10, 0}, {30, 0}},
      {"both cut", {10, -1}, {30, -5}, 2, 0, {10, -1}, {30, -5}},
      {"count 0 touches nothing", {10, -1}, {30, 5}, 0, 0, {10, -1}, {30, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t pts = put2({c.a, c.b});
    EXPECT_EQ(call(game::xy_clip_line, {pts, c.count, vector(1, 0), 1}), c.result);
    EXPECT_EQ(get2(pts, 2), (std::vector<Pt>{c.ra, c.rb}));
  }
}

// Random edges that cross the plane: the cut point does not depend on the edge's
// direction, and lies within one unit of the exact rational intersection rounded down (the
// fraction and the final shift both truncate, so a point can fall just over one unit short
// of the exact one, never more than one past its floor).
TEST_F(ClipTest, IntersectionsAreSymmetricAndClose) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-3000, 3000), depth(1, 6000), comp(-1024, 1024);
  uint32_t v = new_global(4, 4), p0 = new_global(8, 4), p1 = new_global(8, 4), r0 = new_global(8, 4),
           r1 = new_global(8, 4);
  int tested = 0;
  for (int round = 0; round < 3000; ++round) {
    const int kind = round % 3;  // xy, z, xz
    int ex = comp(rng), ey = comp(rng), h = coord(rng);
    Pt a{depth(rng), coord(rng), coord(rng), 0x3}, b{depth(rng), coord(rng), coord(rng), 0x5};
    auto side = [&](const Pt& p) -> int64_t {
      if (kind == 0) return int64_t(ex) * p.y - int64_t(ey) * p.x;
      if (kind == 1) return int64_t(h) * ex - int64_t(ey) * p.x;
      return int64_t(ex) * p.z - int64_t(ey) * p.x;
    };
    const int64_t ca = side(a), cb = side(b);
    if (!((ca > 0 && cb < 0) || (ca < 0 && cb > 0))) continue;
    ++tested;
    store<int16_t>(v, int16_t(ex));
    store<int16_t>(v + 2, int16_t(ey));
    std::vector<Pt> results;
    for (int swap = 0; swap < 2; ++swap) {
      const Pt& first = swap ? b : a;
      const Pt& second = swap ? a : b;
      const uint32_t out = swap ? r1 : r0;
      if (kind == 2) {
        for (auto [at, p] : {std::pair{p0, first}, std::pair{p1, second}}) {
          store<int16_t>(at, int16_t(p.x));
          store<int16_t>(at + 2, int16_t(p.y));
          store<int16_t>(at + 4, int16_t(p.z));
          store<uint16_t>(at + 6, uint16_t(p.flags));
        }
        call(game::xz_clip_flagged_world_points, {p0, p1, out, v});
        results.push_back(get3(out, 1)[0]);
      } else {
        for (auto [at, p] : {std::pair{p0, first}, std::pair{p1, second}}) {
          store<int16_t>(at, int16_t(p.x));
          store<int16_t>(at + 2, int16_t(p.y));
          store<uint16_t>(at + 4, uint16_t(p.flags));
        }
        if (kind == 0) call(game::xy_clip_flagged_world_points, {p0, p1, out, v});
        else call(game::z_clip_flagged_world_points, {p0, p1, uint32_t(h), out, v});
        results.push_back(get2(out, 1)[0]);
      }
    }
    ASSERT_EQ(results[0], results[1]) << "kind " << kind << " round " << round;
    // Exact point: from a towards b by ca / (ca - cb).
    const double s = double(ca) / double(ca - cb);
    const Pt& r = results[0];
    auto exact = [&](int from, int to) { return std::floor(from + s * (to - from)); };
    EXPECT_NEAR(r.x, exact(a.x, b.x), 1.0) << "kind " << kind << " round " << round;
    EXPECT_NEAR(r.y, exact(a.y, b.y), 1.0) << "kind " << kind << " round " << round;
    if (kind == 2) {
      EXPECT_NEAR(r.z, exact(a.z, b.z), 1.0) << "round " << round;
    }
    EXPECT_EQ(r.flags, 0x1);  // the flags both ends share
  }
  EXPECT_GT(tested, 500);
}

}  // namespace

}  // namespace VH_TEST_UNIT
