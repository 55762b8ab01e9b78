// Pushes, friction, velocity vectors and the exchange of momentum between two objects.
#include <cmath>

#include "physics_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

struct MotionTest : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    load_map(mb::build(mb::grid(2, 1024)));
  }
  uint32_t vector(int32_t x, int32_t y, int32_t z) {
    uint32_t v = new_global(12, 4);
    store<int32_t>(v, x);
    store<int32_t>(v + 4, y);
    store<int32_t>(v + 8, z);
    return v;
  }
  std::vector<int32_t> read_vector(uint32_t v) const {
    return {load<int32_t>(v), load<int32_t>(v + 4), load<int32_t>(v + 8)};
  }
};

TEST_F(MotionTest, PushesHoldOnlyTheVerticalSpeed) {
  physics_writer::Constants fast = running;
  fast.terminal_speed = 1 << 20;
  install_constants({walking, fast});
  store<int16_t>(map_info + 2, 1);
  const int32_t t = walking.terminal_speed;  // 7168: the walking record's, whatever the model
  struct Case {
    int32_t vz;
    int16_t v, d, h;
    std::vector<int32_t> expected;
  } cases[] = {
      {0, 200, 0, 0, {0, 0, t}},
      {0, -200, 0, 0, {0, 0, -t}},
      {t - 64, 1, 0, 0, {0, 0, t}},  // exactly at the limit
      {7000, 2, 0, 0, {0, 0, 7128}},
      {t + 500, 0, 0, 0, {0, 0, t}},  // a speed beyond it is brought back
      {0, 0, 0, 1000, {64000, 0, 0}},  // 1000 units a tick: far past the vertical limit
      {0, 0, 256, 100, {-6400, 0, 0}},
      {0, 0, 128, -30, {0, -1920, 0}},
      {0, 0, 64, 7, {316, 316, 0}},  // (724 x 7) >> 4
  };
  for (const Case& c : cases) {
    int32_t o = place(5, 0, 100, 100, 0);
    set_velocity(o, 0, 0, c.vz);
    call(game::accelerate_object, {uint32_t(o), uint32_t(int32_t(c.v)), uint32_t(int32_t(c.d)), uint32_t(int32_t(c.h))});
    EXPECT_EQ(velocity(o), c.expected) << c.vz << " " << c.v << " " << c.d << " " << c.h;
    call(game::remove_map_object, {uint32_t(o)});
  }
}

TEST_F(MotionTest, APlayerIsPushedThroughItsBody) {
  int32_t body = place(2, 0, 100, 100, 0);
  player(2).set(game::player_data::object_index, int16_t(body));
  game::world().set(game::world_state_data::player_count, 3);
  Recorded& lookup = record(game::monster_index_to_player_index, 2);
  call(game::accelerate_player, {17, 3, 0, 10});
  ASSERT_EQ(lookup.calls.size(), 1u);
  EXPECT_EQ(lookup.calls[0].r[3], 17u);
  EXPECT_EQ(velocity(body), (std::vector<int32_t>{640, 0, 192}));
}

TEST_F(MotionTest, FrictionByMode) {
  struct Case {
    int16_t mode, mass;
    std::vector<int32_t> in, out;
  } cases[] = {
      {0, 1, {300, 200, 12345}, {299, 0, 12345}},       // z is never touched
      {0, 1, {-300, 512, -5}, {-298, 510, -5}},
      {0, 1, {257, -258, 0}, {256, -256, 0}},           // not below 256: kept
      {1, 3199, {6400, -6400, 9}, {6300, -6300, 9}},    // shift 6
      {1, 3200, {6400, -6400, 9}, {6200, -6200, 9}},    // shift 5 from a mass of 3200
      {1, 1, {-257, 300, 0}, {0, 296, 0}},              // -257 + 5 = -252: stops
      {2, 1, {-4096, -2000, 7}, {-3072, 0, 7}},
      {3, 1, {2731, 8192, 7}, {2049, 6144, 7}},
      {3, 1, {2730, -1, 7}, {2048, 0, 7}},              // 2730 - 682 = 2048 is kept; -1 >> 2 = -1
      {4, 1, {1, 2, 3}, {0, 0, 0}},                     // all three stop
      {5, 1, {300, 200, 1}, {300, 200, 1}},             // no mode: nothing changes
      {-1, 1, {300, 200, 1}, {300, 200, 1}},
  };
  for (const Case& c : cases) {
    uint32_t v = vector(c.in[0], c.in[1], c.in[2]);
    call(game::DecelerateObject, {v, uint32_t(int32_t(c.mass)), uint32_t(int32_t(c.mode))});
    EXPECT_EQ(read_vector(v), c.out) << c.mode << " " << c.mass << " " << c.in[0];
  }
}

TEST_F(MotionTest, VelocityVectorsFromAngles) {
  struct Case {
    int16_t d, e, speed;
    std::vector<int32_t> expected;
  } cases[] = {
      {0, 0, 100, {6400, 0, 0}},        // elevation 0: no vertical part, the speed itself
      {128, 0, 100, {0, 6400, 0}},
      {0, 128, 100, {0, 0, 6400}},
      {64, 0, 1000, {707 * 64, 707 * 64, 0}},  // (1000 x 724) >> 10, whole units
      {256, 384, -50, {0, 0, 3200}},
  };
  for (const Case& c : cases) {
    uint32_t v = vector(1, 2, 3);
    call(game::CalcAccurateVelocityVector,
         {uint32_t(int32_t(c.d)), uint32_t(int32_t(c.e)), uint32_t(int32_t(c.speed)), v});
    EXPECT_EQ(read_vector(v), c.expected) << c.d << " " << c.e << " " << c.speed;
  }
  // Both the horizontal speed and the vertical part are cut to 16 bits: with table entries
  // of 40 x 1024 at angle 3, speed 1000 gives 40000, which is -25536 as 16 bits.
  store<int32_t>(guest_read32(guest_read32(toc_address(30812))) + 12, 40960);
  store<int32_t>(guest_read32(guest_read32(toc_address(30800))) + 12, 40960);
  uint32_t v = vector(0, 0, 0);
  call(game::CalcAccurateVelocityVector, {0, 3, 1000, v});
  EXPECT_EQ(read_vector(v), (std::vector<int32_t>{-25536 * 64, 0, -25536 * 64}));

  // The plain vector keeps the fraction of the horizontal part.
  call(game::CalculateVelocityVector, {64, 7, uint32_t(-3), v});
  EXPECT_EQ(read_vector(v), (std::vector<int32_t>{316, 316, -192}));
  call(game::CalculateVelocityVector, {256, 100, 2, v});
  EXPECT_EQ(read_vector(v), (std::vector<int32_t>{-6400, 0, 128}));
}

// The exchange worked out independently in host single precision: float operations round
// once each, and std::fmaf is the one-rounding multiply-add.
int32_t saturate(double v) {
  if (std::isnan(v) || v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}
struct Exchange {
  std::vector<int32_t> obstacle, mover;
};
Exchange expected_exchange(std::vector<int32_t> va, std::vector<int32_t> vb, int16_t ma, int16_t mb, float u,
                           bool fixed) {
  float fa, fb;
  if (mb < ma) {
    fa = float(mb) / float(ma);
    fb = u;
  } else {
    fa = u;
    fb = float(ma) / float(mb);
  }
  Exchange e{va, vb};
  for (int k = 0; k < 3; ++k) {
    float q = float(vb[size_t(k)] >> 2);
    float a = float(va[size_t(k)]);
    if (!fixed) e.obstacle[size_t(k)] = saturate(double(a) + double(q * fa));
    e.mover[size_t(k)] = saturate(double(q) + double(std::fmaf(-q, fb, a)));
  }
  return e;
}

TEST_F(MotionTest, MomentumIsExchangedInSinglePrecision) {
  set_scenery(2, 0x0040, 50, 100);  // a sliding door
  set_scenery(3, 0x0100, 50, 100);  // a fixed panel: pushed like any object
  struct Case {
    std::vector<int32_t> va, vb;
    int16_t ma, mb;
    float u;
    int16_t obstacle_type;  // scenery type, or -1 for an item
  } cases[] = {
      {{100, -200, 16777217}, {4000, -4001, 7}, 3, 1, 1.0f, -1},     // a lighter mover
      {{100, -200, 16777217}, {4000, -4001, 7}, 2, 5, 1.0f, -1},     // a heavier one
      {{0, 0, 0}, {1 << 30, -(1 << 30), 33554435}, 7, 7, 1.0f, -1},  // rounding of large values
      {{5, 6, 7}, {4000, 400, -40}, 3, 1, 0.75f, -1},                // the factor from the data
      {{5, 6, 7}, {4000, 400, -40}, 2, 5, 0.75f, -1},
      {{5, 6, 7}, {4000, 400, -40}, 1, 1, 1.0f, 2},                  // a door is never pushed
      {{5, 6, 7}, {4000, 400, -40}, 1, 1, 1.0f, 3},
      {{5, 6, 7}, {4000, 0, -40}, 0, -1, 1.0f, -1},                  // -1 / 0: saturates
      {{5, 6, 7}, {4000, 400, -40}, 0, 0, 1.0f, -1},                 // 0 / 0: NaN
      {{INT32_MAX, 6, 7}, {0x7FFFFFFF, 400, -40}, 1, 1, 1.0f, -1},   // sums past the range
  };
  for (const Case& c : cases) {
    set_factor(c.u);
    int32_t a = c.obstacle_type < 0 ? place(5, 0, 10, 10) : place_scenery(c.obstacle_type, 0, 10, 10);
    int32_t b = place(7, 0, 20, 20);
    set_velocity(a, c.va[0], c.va[1], c.va[2]);
    set_velocity(b, c.vb[0], c.vb[1], c.vb[2]);
    object(a).set(map_object::mass, c.ma);
    object(b).set(map_object::mass, c.mb);
    call(game::TransferMomentum, {0, uint32_t(b), uint32_t(a)});
    Exchange e = expected_exchange(c.va, c.vb, c.ma, c.mb, c.u, c.obstacle_type == 2);
    std::string label = std::to_string(c.ma) + "/" + std::to_string(c.mb) + " u " + std::to_string(c.u);
    EXPECT_EQ(velocity(a), e.obstacle) << label;
    EXPECT_EQ(velocity(b), e.mover) << label;
    call(game::remove_map_object, {uint32_t(a)});
    call(game::remove_map_object, {uint32_t(b)});
  }
  // The worked example with a factor of 1: the lighter mover takes the obstacle's velocity
  // and hands on a third of its quarter; single precision drops the odd unit of 2^24 + 1.
  set_factor(1.0f);
  int32_t a = place(5, 0, 10, 10), b = place(7, 0, 20, 20);
  set_velocity(a, 100, -200, 16777217);
  set_velocity(b, 4000, -4000, 0);
  object(a).set(map_object::mass, 3);
  call(game::TransferMomentum, {0, uint32_t(b), uint32_t(a)});
  EXPECT_EQ(velocity(a), (std::vector<int32_t>{433, -533, 16777216}));
  EXPECT_EQ(velocity(b), (std::vector<int32_t>{100, -200, 16777216}));
}

}  // namespace

}  // namespace VH_TEST_UNIT
