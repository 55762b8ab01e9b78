// The transfer modes through the jump tables as the synthetic game holds them (the case
// bodies' listed addresses), through real guest calls.
#include <vector>

#include "game/render/surfaces.h"
#include "support/game_fixture.h"
#include "support/render_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using P = game::textured_polygon;
using R = game::textured_rectangle;

// Distinct, signed values, so an index shows in the result.
int32_t test_sine(int i) { return 3 * i - 700; }
int32_t test_cosine(int i) { return 600 - 2 * i; }

struct TransferTest : GameTest {
  uint32_t view = 0;
  game::Ref<P> poly{0};
  game::Ref<R> rect{0};

  void SetUp() override {
    GameTest::SetUp();
    render_test::place_transfer_mode_tables();
    uint32_t sine = new_global(512 * 4), cosine = new_global(512 * 4);
    for (int i = 0; i < 512; ++i) {
      store<int32_t>(sine + 4 * uint32_t(i), test_sine(i));
      store<int32_t>(cosine + 4 * uint32_t(i), test_cosine(i));
    }
    guest_write32(set_toc_slot(30800, 4), sine);
    guest_write32(set_toc_slot(30812, 4), cosine);
    view = new_global(game::view_data::kSize, 4);
    store<int32_t>(view + 124, -1);
    poly = game::Ref<P>{new_global(P::kSize, 4)};
    rect = game::Ref<R>{new_global(R::kSize, 4)};
  }
  void surface(int16_t ox, int16_t oy, int16_t oz, int16_t vx = 0, int16_t vy = 0) {
    poly.set(P::mapper_mode, int16_t(77));
    poly.set(P::mapper_data, int16_t(77));
    poly.set(P::origin_x, ox);
    poly.set(P::origin_y, oy);
    poly.set(P::origin_z, oz);
    poly.set(P::vector_x, vx);
    poly.set(P::vector_y, vy);
  }
  void polygon_mode(int32_t mode, int32_t phase, bool horizontal) {
    call(game::instantiate_polygon_transfer_mode, {view, poly.address, uint32_t(mode), uint32_t(phase), horizontal ? 1u : 0u});
  }
  struct Seen {
    int mode, data, ox, oy, oz, vx, vy;
    bool operator==(const Seen&) const = default;
  };
  Seen seen() {
    return {poly.get(P::mapper_mode), poly.get(P::mapper_data), poly.get(P::origin_x), poly.get(P::origin_y),
            poly.get(P::origin_z),    poly.get(P::vector_x),    poly.get(P::vector_y)};
  }
  void rectangle(int16_t x0, int16_t x1) {
    rect.set(R::x0, x0);
    rect.set(R::x1, x1);
    rect.set(R::mapper_mode, int16_t(77));
    rect.set(R::mapper_data, int16_t(77));
    rect.set(R::shading_tables, 0x77777777);
  }
  void rectangle_mode(int32_t mode, int32_t phase) {
    call(game::instantiate_rectangle_transfer_mode, {view, rect.address, uint32_t(mode), uint32_t(phase)});
  }
};

std::ostream& operator<<(std::ostream& o, const TransferTest::Seen& s) {
  return o << "mode " << s.mode << " data " << s.data << " origin " << s.ox << "," << s.oy << "," << s.oz
           << " vector " << s.vx << "," << s.vy;
}

TEST_F(TransferTest, FloorBodies) {
  store<int32_t>(view + 38, 0x115);  // the tick: timed modes read it, not the phase
  struct Case {
    int mode;
    TransferTest::Seen expected;
  };
  const std::vector<Case> cases = {
      {0, {3, 77, 100, 200, -50, 0, 0}},          // plain
      {1, {1, 77, 100, 200, -50, 0, 0}},          // nothing drawn
      {7, {5, 0, 100, 200, -50, 0, 0}},           // static, data 0
      {9, {2, 77, 100, 200, -50, 0, 0}},          // the sky
      {15, {3, 77, 100 + 84, 200, -50, 0, 0}},    // slide: (0x15) << 2
      {16, {3, 77, 100 + 168, 200, -50, 0, 0}},   // fast: the tick doubled
      {17, {3, 77, 100, 200 + 84, -50, 0, 0}},
      {18, {3, 77, 100, 200 + 168, -50, 0, 0}},
      {21, {3, 77, 100 + 940, 200, -50, 0, 0}},   // (0x400 - tick x 4) & 0x3FF
      {22, {3, 77, 100 + 856, 200, -50, 0, 0}},
      {23, {3, 77, 100, 200 + 940, -50, 0, 0}},   // 0x400 - ((tick & 0xFF) << 2)
      {24, {3, 77, 100, 200 + 856, -50, 0, 0}},
      {27, {3, 77, 100, 200, -50, 0, 0}},         // above 26: plain, nothing else
      {-1, {3, 77, 100, 200, -50, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    surface(100, 200, -50);
    polygon_mode(c.mode, 0x3333, true);
    EXPECT_EQ(seen(), c.expected);
  }
}

TEST_F(TransferTest, ReverseSlideOfAWholeTurnIsTheFullWidth) {
  store<int32_t>(view + 38, 0x100);
  surface(0, 0, 0);
  polygon_mode(23, 0, true);
  EXPECT_EQ(poly.get(P::origin_y), 1024);
}

TEST_F(TransferTest, WanderUsesSignedRemainders) {
  for (int32_t tick : {100, -100, 5121, -3073}) {
    SCOPED_TRACE(tick);
    store<int32_t>(view + 38, tick);
    surface(0, 0, 0);
    polygon_mode(19, 0, true);
    const int32_t a = tick % 5120, b = tick % 3072;
    const int32_t dx = ((test_cosine((2 * a) & 0x1FF) >> 1) + (test_cosine((5 * a) & 0x1FF) >> 1) + test_cosine(a & 0x1FF)) >> 2;
    const int32_t dy = ((test_sine((2 * b) & 0x1FF) >> 1) + (test_sine((3 * b) & 0x1FF) >> 1) + test_sine(b & 0x1FF)) >> 2;
    EXPECT_EQ(poly.get(P::origin_x), dx);
    EXPECT_EQ(poly.get(P::origin_y), dy);
  }
}

TEST_F(TransferTest, WallsSlideAlongTheirDirectionAndDown) {
  store<int32_t>(view + 38, 0x15);
  surface(100, 200, 300, 0, -1024);  // a wall running along -y
  polygon_mode(15, 0, false);
  EXPECT_EQ(seen(), (Seen{3, 77, 100, 200 - 84, 300, 0, -1024}));
  surface(100, 200, 300, 0, -1024);
  polygon_mode(17, 0, false);
  EXPECT_EQ(seen(), (Seen{3, 77, 100, 200, 300 - 84, 0, -1024}));
  // A direction of length 0 gives no slide.
  surface(100, 200, 300, 0, 0);
  polygon_mode(15, 0, false);
  EXPECT_EQ(seen(), (Seen{3, 77, 100, 200, 300, 0, 0}));
}

TEST_F(TransferTest, Pulse) {
  struct Case {
    int mode, phase;
    bool horizontal;
    int16_t vx, vy;
    Seen expected;
  };
  const std::vector<Case> cases = {
      {4, 0, true, 0, 0, {3, 77, 10, 20, 30 - 16, 0, 0}},   // the wave's bottom
      {4, 16, true, 0, 0, {3, 77, 10, 20, 30, 0, 0}},
      {4, 32, true, 0, 0, {3, 77, 10, 20, 30 + 16, 0, 0}},  // its top
      {4, 63 + 64, true, 0, 0, {3, 77, 10, 20, 30 - 15, 0, 0}},
      {6, 2, true, 0, 0, {3, 77, 10, 20, 30 + 14, 0, 0}},   // fifteen times the phase: 30
      {4, 32, false, 1024, 0, {3, 77, 10, 20 + 16, 30, 1024, 0}},  // mode 4 shifts across the wall
      {4, 32, false, 0, 512, {3, 77, 10 + 16, 20, 30, 0, 512}},
      {5, 32, false, 1024, 0, {3, 77, 10, 20, 30, 1024 + 16, 16}},  // other walls bend the vector
      {4, 32, false, 0, 0, {3, 77, 10, 20, 30, 0, 0}},               // length 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.phase << " " << c.horizontal);
    surface(10, 20, 30, c.vx, c.vy);
    polygon_mode(c.mode, c.phase, c.horizontal);
    EXPECT_EQ(seen(), c.expected);
  }
}

TEST_F(TransferTest, TheViewsOverrideReplacesEveryMode) {
  store<int32_t>(view + 124, 9);
  surface(0, 0, 0);
  polygon_mode(40, 0, true);  // above 26 too
  EXPECT_EQ(poly.get(P::mapper_mode), 2);
  store<int32_t>(view + 124, 30);
  surface(0, 0, 0);
  polygon_mode(1, 0, true);
  EXPECT_EQ(poly.get(P::mapper_mode), 3);
}

TEST_F(TransferTest, TheRoutineFollowsTheTable) {
  // Mode 0 pointing at the slide body takes the caller's phase; at the timed body, outside
  // 15..24, it keeps the plain texture with zero offsets.
  const uint32_t entry0 = kGameTocValue - 23572;
  store<uint32_t>(entry0, game::transfer_body::kSlideX);
  surface(0, 0, 0);
  polygon_mode(0, 5, true);
  EXPECT_EQ(poly.get(P::origin_x), 20);
  store<uint32_t>(entry0, game::transfer_body::kTimed);
  store<int32_t>(view + 38, 0x15);
  surface(0, 0, 0, 1024, 0);
  polygon_mode(0, 5, false);
  EXPECT_EQ(seen(), (Seen{3, 77, 0, 0, 0, 1024, 0}));
  // A timed mode whose timed entry is the pulse body runs it.
  store<uint32_t>(kGameTocValue - 23612, game::transfer_body::kPulse);
  surface(0, 0, 0);
  polygon_mode(15, 5, true);
  EXPECT_EQ(poly.get(P::origin_z), 0x15 - 16);
  // Any other address is an indirect branch of the game.
  static int reached = 0;
  reached = 0;
  add_routine(kTestCode, [](GuestContext&) { ++reached; }, "other_body");
  store<uint32_t>(entry0, kTestCode);
  surface(0, 0, 0);
  polygon_mode(0, 5, true);
  EXPECT_EQ(reached, 1);
  store<uint32_t>(kGameTocValue - 23672 + 4 * 3, kTestCode);
  rectangle_mode(3, 0);
  EXPECT_EQ(reached, 2);
}

TEST_F(TransferTest, RectangleBodies) {
  Recorded& global_table = record(game::get_global_shading_table, 0x02ABC000);
  struct Case {
    int mode, phase;
    int expected_mode, expected_data;
    uint32_t expected_tables;
  };
  const std::vector<Case> cases = {
      {0, 0, 3, 77, 0x77777777},
      {1, 0, 0, 24, 0x02ABC000},  // tinted through the global table
      {2, 0, 0, 15, 0x02ABC000},
      {7, 0, 5, 0, 0x77777777},
      {8, 0, 5, 0x8000, 0x77777777},
      {9, 0, 77, 77, 0x77777777},
      {11, 0x12345, 5, 0x2345, 0x77777777},
      {12, 0x8000, 5, int16_t(0x8000 + 24 * test_sine(256)), 0x77777777},  // index 256
      {12, 0x18000, 5, int16_t(0x8000 + 24 * test_sine(256)), 0x77777777},  // masked to the table
      {12, 0x4000, 5, int16_t(0x8000 + 24 * test_sine(128)), 0x77777777},
      {15, 0, 77, 77, 0x77777777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.phase);
    rectangle(10, 50);
    rectangle_mode(c.mode, c.phase);
    EXPECT_EQ(rect.get(R::mapper_mode), c.expected_mode);
    EXPECT_EQ(rect.get(R::mapper_data), int16_t(c.expected_data));
    EXPECT_EQ(rect.get(R::shading_tables), c.expected_tables);
  }
  EXPECT_EQ(global_table.calls.size(), 2u);
  // Under shading mode 1 the tint draws the plain texture and asks for no table.
  store<int32_t>(view + 104, 1);
  rectangle(10, 50);
  rectangle_mode(1, 0);
  EXPECT_EQ(rect.get(R::mapper_mode), 3);
  EXPECT_EQ(rect.get(R::shading_tables), 0x77777777u);
  EXPECT_EQ(global_table.calls.size(), 2u);
}

TEST_F(TransferTest, FoldNarrowsSymmetrically) {
  struct Case {
    int mode, phase, x0, x1, data;
  };
  const std::vector<Case> cases = {
      {13, 0, 10, 50, 0},             // fold in at 0: unchanged
      {13, 0x10000, 29, 31, 0x8000},  // at a whole period: each edge by half the width less one
      {13, 0x8000, 19, 41, 0x4000},   // (19 x 0x8000) >> 16 = 9
      {14, 0, 29, 31, 0x8000},        // fold out runs the other way
      {14, 0x10000, 10, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.phase);
    rectangle(10, 50);
    rectangle_mode(c.mode, c.phase);
    EXPECT_EQ(rect.get(R::mapper_mode), 5);
    EXPECT_EQ(rect.get(R::x0), c.x0);
    EXPECT_EQ(rect.get(R::x1), c.x1);
    EXPECT_EQ(rect.get(R::mapper_data), int16_t(c.data));
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
