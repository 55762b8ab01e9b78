// World mathematics and random numbers, through real guest calls.
#include <cmath>

#include "game/world/mathematics.h"
#include "support/game_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;

namespace {

struct WorldMathTest : GameTest {
  void SetUp() override {
    GameTest::SetUp();
    sine_var = set_toc_slot(30800, 4);
    cosine_var = set_toc_slot(30812, 4);
  }
  // The table constants of the data section: step = C2 x atan(C1), x = i x step x C3,
  // value = trunc(C4 x f(x) + C5).
  void place_constants(double c1, double c2, double c3, double c4, double c5) {
    set_toc_double(28888, c1);
    set_toc_double(28880, c2);
    set_toc_double(28896, c3);
    set_toc_double(28912, c4);
    set_toc_double(28904, c5);
  }
  // A full circle of 512 units, magnitude 1024, rounded by the + 0.5 before truncation.
  void build_tables() {
    place_constants(1.0, 4.0, 1.0 / 256, 1024.0, 0.5);
    call(game::build_trig_tables);
  }
  int32_t sine(int i) { return load<int32_t>(guest_read32(sine_var) + 4 * i); }
  int32_t cosine(int i) { return load<int32_t>(guest_read32(cosine_var) + 4 * i); }
  int32_t tangent(int i) { return load<int32_t>(guest_read32(toc_address(28924)) + 4 * i); }

  uint32_t point(int16_t x, int16_t y) {
    uint32_t p = new_global(4, 2);
    store<int16_t>(p, x);
    store<int16_t>(p + 2, y);
    return p;
  }
  uint32_t point(int16_t x, int16_t y, int16_t z) {
    uint32_t p = new_global(6, 2);
    store<int16_t>(p, x);
    store<int16_t>(p + 2, y);
    store<int16_t>(p + 4, z);
    return p;
  }
  std::vector<int16_t> coords(uint32_t p, int n) {
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i) v.push_back(load<int16_t>(p + 2 * i));
    return v;
  }
  uint32_t sine_var = 0, cosine_var = 0;
};

TEST_F(WorldMathTest, TrigTablesFromTheDataSectionConstants) {
  build_tables();
  uint32_t s = guest_read32(sine_var), c = guest_read32(cosine_var), t = guest_read32(toc_address(28924));
  // Three 2,048-byte heap blocks, allocated sine, cosine, tangent.
  EXPECT_GE(s, kApplicationHeapStart);
  EXPECT_GE(c, s + 2048);
  EXPECT_GE(t, c + 2048);
  // Exact quarter points.
  EXPECT_EQ(sine(0), 0);
  EXPECT_EQ(cosine(0), 1024);
  EXPECT_EQ(sine(128), 1024);
  EXPECT_EQ(cosine(128), 0);
  EXPECT_EQ(sine(256), 0);
  EXPECT_EQ(cosine(256), -1024);
  EXPECT_EQ(sine(384), -1024);
  EXPECT_EQ(cosine(384), 0);
  // The + 0.5 of C5 then truncation toward zero: 12.57 -> 13, -12.57 -> -12.
  EXPECT_EQ(sine(1), 13);
  EXPECT_EQ(sine(511), -12);
  EXPECT_EQ(sine(64), 724);
  EXPECT_EQ(cosine(64), 724);
  for (int i = 0; i < 512; ++i) {
    if (i % 128 == 0) continue;
    // + 0.5 then truncation toward zero: not rounding for negative values.
    EXPECT_EQ(sine(i), int32_t(1024.0 * std::sin(i * M_PI / 256) + 0.5)) << "angle " << i;
    EXPECT_EQ(cosine(i), int32_t(1024.0 * std::cos(i * M_PI / 256) + 0.5)) << "angle " << i;
  }
  // Tangent: (sine << 10) / cosine, and 0x80000000 where the cosine is 0.
  EXPECT_EQ(tangent(0), 0);
  EXPECT_EQ(tangent(64), 1024);
  EXPECT_EQ(tangent(128), INT32_MIN);
  EXPECT_EQ(tangent(384), INT32_MIN);
  EXPECT_EQ(tangent(1), (13 << 10) / cosine(1));
  EXPECT_EQ(tangent(200), (sine(200) << 10) / cosine(200));
}

TEST_F(WorldMathTest, TrigTableConstantsEachPlayTheirPart) {
  // Half the step with double the scale and an addend of 100: a half circle over the 512
  // entries, values around 2048 + 100 (the quarter points stay forced).
  place_constants(1.0, 2.0, 1.0 / 256, 2048.0, 100.0);
  call(game::build_trig_tables);
  EXPECT_EQ(sine(256), 0);  // forced
  EXPECT_EQ(sine(255), int32_t(2048.0 * std::sin(255 * (M_PI / 2) / 256) + 100.0));
  EXPECT_EQ(cosine(1), int32_t(2048.0 * std::cos(M_PI / 2 / 256) + 100.0));
}

TEST_F(WorldMathTest, Arctangent) {
  build_tables();
  struct Case {
    int16_t x, y;
    uint32_t angle;
  };
  const Case cases[] = {
      {0, 0, 128},     {0, -5, 384},    {-5, 0, 256},      {5, 0, 0},        {100, 100, 64},
      {-100, 100, 192}, {-100, -100, 320}, {100, -100, 448}, {1000, 1, 0},     {1, 1000, 128},
      {724, 724, 64},  {1000, 500, 38},
      // The search starts from the entry before the quadrant: the 0x80000000 there makes
      // the first difference large, so steep vectors stop at once or run the search out.
      {1, -32767, 385}, {-1, -32767, 384}, {1000, -1, 0} /* 512 becomes 0 */,
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(game::arctangent, {uint32_t(int32_t(c.x)), uint32_t(int32_t(c.y))}), c.angle)
        << "arctangent(" << c.x << ", " << c.y << ")";
  // Only the low 16 bits of the arguments count.
  EXPECT_EQ(call(game::arctangent, {0x00050064, 0xFFFF0064}), 64u);
}

TEST_F(WorldMathTest, NormalizeAngle) {
  struct Case {
    uint32_t in, out;
  };
  const Case cases[] = {{uint32_t(-1), 511}, {512, 0}, {1100, 76}, {0, 0}, {511, 511},
                        {uint32_t(-1024), 0},
                        // the tests look at the low 16 bits; the upper bits ride along
                        {0x0001FFFF, 0x000201FF}, {0x00050005, 0x00050005}};
  for (const Case& c : cases) EXPECT_EQ(call(game::normalize_angle, {c.in}), c.out) << std::hex << c.in;
}

TEST_F(WorldMathTest, DirectionAndElevation) {
  build_tables();
  EXPECT_EQ(call(game::CalcDirection, {point(10, 10), point(110, 110)}), 64u);
  EXPECT_EQ(call(game::CalcDirection, {point(10, 10), point(10, 5)}), 384u);
  // Horizontal distance 5 (3, 4), rise 5: 45 degrees up.
  EXPECT_EQ(call(game::CalcElevation, {point(0, 0, 0), point(3, 4, 5)}), 64u);
  EXPECT_EQ(call(game::CalcElevation, {point(0, 0, 10), point(0, 0, 0)}), 384u);
}

TEST_F(WorldMathTest, PointMovesAndTransforms) {
  build_tables();
  struct Move {
    int16_t x, y, distance, angle, nx, ny;
  };
  const Move moves[] = {
      {0, 0, 10, 128, 0, 10},  {0, 0, 10, 256, -10, 0}, {0, 0, 10, 64, 7, 7},
      {0, 0, 10, 192, -8, 7},  // (-724 x 10) >> 10 rounds toward minus infinity
      {32767, 0, 10, 0, -32759, 0},  // the sum is stored as 16 bits
  };
  for (const Move& m : moves) {
    uint32_t p = point(m.x, m.y);
    call(game::translate_point2d, {p, uint32_t(int32_t(m.distance)), uint32_t(int32_t(m.angle))});
    EXPECT_EQ(coords(p, 2), (std::vector<int16_t>{m.nx, m.ny})) << "angle " << m.angle;
  }
  uint32_t p3 = point(1, 2, 3);
  call(game::translate_point3d, {p3, 100, 0, 128});  // straight up
  EXPECT_EQ(coords(p3, 3), (std::vector<int16_t>{1, 2, 103}));
  call(game::translate_point3d, {p3, 100, 64, 0});  // level, 45 degrees
  EXPECT_EQ(coords(p3, 3), (std::vector<int16_t>{71, 72, 103}));
  call(game::translate_point3d, {p3, 100, 64, 64});  // horizontal part 70, then 70 x 0.707
  EXPECT_EQ(coords(p3, 3), (std::vector<int16_t>{120, 121, 173}));

  uint32_t q = point(10, 0);
  call(game::transform_point2d, {q, point(0, 0), 128});
  EXPECT_EQ(coords(q, 2), (std::vector<int16_t>{0, -10}));
  q = point(15, 5);
  call(game::transform_point2d, {q, point(5, 5), 0});
  EXPECT_EQ(coords(q, 2), (std::vector<int16_t>{10, 0}));
  q = point(-3, 0);  // each product is shifted on its own: (-3 x 724) >> 10 = -3
  call(game::transform_point2d, {q, point(0, 0), 64});
  EXPECT_EQ(coords(q, 2), (std::vector<int16_t>{-3, 3}));
}

TEST_F(WorldMathTest, Distances) {
  EXPECT_EQ(call(game::guess_distance2d, {point(0, 0), point(3, 4)}), 5u);
  EXPECT_EQ(call(game::guess_distance2d, {point(0, 0), point(4, 3)}), 5u);
  EXPECT_EQ(call(game::guess_distance2d, {point(-30000, 0), point(30000, 10)}), 32767u);
  EXPECT_EQ(call(game::distance2d, {point(0, 0), point(3, 4)}), 5u);
  EXPECT_EQ(call(game::distance2d, {point(0, 0), point(30000, 30000)}), 32767u);
  EXPECT_EQ(call(game::distance2d, {point(-100, 7), point(100, 7)}), 200u);
  EXPECT_EQ(call(game::distance3d, {point(1, 2, 3), point(4, 6, 15)}), 13u);
  // 65535 squared wraps in 32 bits: three of them sum to 0xFFFA0003 read unsigned.
  EXPECT_EQ(call(game::distance3d, {point(-32768, -32768, -32768), point(32767, 32767, 32767)}), 32767u);
  EXPECT_EQ(call(game::distance3d, {point(0, 0, 0), point(0, 0, 0)}), 0u);

  struct Root {
    uint32_t n, root;
  };
  const Root roots[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {12, 3}, {15, 4}, {16, 4}, {0xFFFFFFFF, 65536},
                        {1000000, 1000}, {999999, 1000}, {0x40000000, 32768}};
  for (const Root& r : roots) EXPECT_EQ(call(game::isqrt, {r.n}), r.root) << "isqrt(" << r.n << ")";
}

TEST_F(WorldMathTest, RandomGenerators) {
  call(game::set_random_seed, {0});
  EXPECT_EQ(call(game::get_random_seed), 65005u);
  EXPECT_EQ(call(game::random), 0xCAF6u);
  EXPECT_EQ(call(game::get_random_seed), 0xCAF6u);
  call(game::set_random_seed, {2});
  EXPECT_EQ(call(game::random), 1u);
  EXPECT_EQ(call(game::random), 0xB400u);
  call(game::set_random_seed, {0x12340000});  // low 16 bits 0
  EXPECT_EQ(call(game::get_random_seed), 65005u);
  EXPECT_EQ(guest_read16(toc_address(28928)), 65005u);

  // The cosmetic generator has its own seed, which nothing sets and random leaves alone.
  set_toc_half(28926, 1);
  EXPECT_EQ(call(game::local_random), 0xB400u);
  EXPECT_EQ(call(game::local_random), 0x5A00u);
  call(game::random);
  call(game::set_random_seed, {77});
  EXPECT_EQ(guest_read16(toc_address(28926)), 0x5A00u);
  EXPECT_EQ(call(game::local_random), 0x2D00u);
  EXPECT_EQ(call(game::get_random_seed), 77u);
}

TEST_F(WorldMathTest, CalculateDamage) {
  struct Case {
    int16_t base, range;
    int32_t scale;
    uint16_t seed;
    int32_t amount;
  };
  const Case cases[] = {
      {10, 0, 0x18000, 1, 15},
      {-3, 0, 0x10000, 1, -3},
      {10, 7, 0x10000, 2, 11},            // random() = 1, 1 mod 7 = 1
      {10, 1000, 0x8000, 65005, 484},     // random() = 51958, mod 1000 = 958; (968 / 2)
      {32767, 100, 0x10000, 65005, -32711},  // 32767 + 58 cut to 16 bits
      {5, -7, 0x10000, 65005, 5 + 51958 % -7},
  };
  for (const Case& c : cases) {
    uint32_t def = new_global(12, 4);
    store<int16_t>(def + 4, c.base);
    store<int16_t>(def + 6, c.range);
    store<int32_t>(def + 8, c.scale);
    set_toc_half(28928, c.seed);
    EXPECT_EQ(int32_t(call(game::calculate_damage, {def})), c.amount) << c.base << " " << c.range;
    // random() runs only for a random range.
    EXPECT_EQ(guest_read16(toc_address(28928)) != c.seed, c.range != 0);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
