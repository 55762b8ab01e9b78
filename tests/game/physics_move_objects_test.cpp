// Loose objects moved by the world's own move_object and move_objects with the real
// translation, friction, deflection and momentum on a built map.
#include <cmath>

#include "physics_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

// A 3 x 3 grid of 1024-unit rooms: the centre (4) holds liquid 0, its east neighbour (5)
// has a floor at 512, the north-east room (2) a sky ceiling, and the south-west room (6) a
// slippery floor. Every room's neighbours are the rooms around it.
struct MovingObjectsTest : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    std::vector<mb::PolygonDef> defs = mb::grid(3, 1024);
    defs[4].media = 0;
    defs[5].floor = 512;
    defs[6].type = 25;
    load_map(mb::build(defs));
    set_media(0, 300);
    store<int16_t>(polygon(2) + 70, 9);
    std::vector<std::vector<int16_t>> lists(9);
    for (int p = 0; p < 9; ++p)
      for (int q = 0; q < 9; ++q)
        if (std::abs(p % 3 - q % 3) <= 1 && std::abs(p / 3 - q / 3) <= 1) lists[size_t(p)].push_back(int16_t(q));
    set_neighbours(lists);
  }
};

TEST_F(MovingObjectsTest, AThrownItemReactsToWhatItMeets) {
  struct Case {
    const char* what;
    int16_t polygon;
    std::vector<int16_t> at;
    std::vector<int32_t> v;
    uint32_t result;
    std::vector<int16_t> ends_at;
    std::vector<int32_t> v_after;
  } cases[] = {
      // Stopped dead by the wall (friction mode 4).
      {"a wall", 0, {200, 500, 100}, {-300 * 64, 0, 0}, 0x0006, {0, 500, 100}, {0, 0, 0}},
      // The vertical speed stops; the horizontal one is kept.
      {"a floor", 0, {500, 500, 100}, {10 * 64, 0, -200 * 64}, 0x000A, {505, 500, 0}, {640, 0, 0}},
      // Bounced down, losing a sixteenth.
      {"a ceiling", 0, {500, 500, 800}, {0, 0, 300 * 64}, 0x0082, {500, 500, 1024}, {0, 0, -18000}},
      // Under the surface: liquid friction on the horizontal parts (below: submerged).
      {"a liquid", 4, {1500, 1500, 500}, {4096, 0, -300 * 64}, 0x0012, {1542, 1500, 300}, {3072, 0, -300 * 64}},
      // Sliding on the floor: floor friction (mode 3), or mode 1 on a slippery floor.
      {"the floor it rests on", 0, {500, 500, 0}, {100 * 64, 0, -64}, 0x0202, {600, 500, 0}, {4800, 0, -64}},
      {"a slippery floor", 6, {500, 2500, 0}, {100 * 64, 0, -64}, 0x0202, {600, 2500, 0}, {6300, 0, -64}},
      // A step too high is a wall.
      {"a step", 4, {1900, 1500, 400}, {300 * 64, 0, 0}, 0x0006, {2048, 1500, 400}, {0, 0, 0}},
      // Nothing met: the air's friction (mode 0).
      {"nothing", 0, {500, 500, 500}, {100 * 64, 0, -64}, 0x0000, {600, 500, 499}, {6375, 0, -64}},
  };
  for (const Case& c : cases) {
    int32_t i = place(5, c.polygon, c.at[0], c.at[1], c.at[2]);
    set_velocity(i, c.v[0], c.v[1], c.v[2]);
    EXPECT_EQ(call(game::move_object, {uint32_t(i)}), c.result) << c.what;
    EXPECT_EQ(coords(object(i).address), c.ends_at) << c.what;
    EXPECT_EQ(velocity(i), c.v_after) << c.what;
    if (std::string(c.what) == "a liquid") {
      EXPECT_EQ(flags(i) & 0x0040, 0x0040) << "submerged";
    }
    call(game::remove_map_object, {uint32_t(i)});
  }
}

TEST_F(MovingObjectsTest, AThrownItemHandsItsMomentumToAMonster) {
  int32_t monster = place_monster(1, 0, 700, 500);
  int32_t i = place(5, 0, 300, 500, 0);
  set_velocity(i, 500 * 64, 0, 0);
  EXPECT_EQ(call(game::move_object, {uint32_t(i)}), 0x0042u);
  // Equal masses: the monster takes the item's quarter, the item keeps nothing.
  EXPECT_EQ(velocity(monster), (std::vector<int32_t>{8000, 0, 0}));
  EXPECT_EQ(velocity(i), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(coords(object(i).address), (std::vector<int16_t>{471, 500, 0})) << "pushed out of the monster";
}

TEST_F(MovingObjectsTest, TheSkyTakesAnObjectAway) {
  int32_t i = place(5, 2, 2500, 500, 900);
  set_velocity(i, 0, 0, 300 * 64);
  EXPECT_EQ(call(game::move_object, {uint32_t(i)}), 0x00A2u);
  EXPECT_EQ(flags(i) & 0x8000, 0);
  EXPECT_EQ(polygon_list(2), std::vector<int32_t>{});
}

// 50 items and pieces of debris thrown about the rooms for 300 ticks, twice from the same
// start, end byte for byte the same.
TEST_F(MovingObjectsTest, ThrowingThingsAboutIsDeterministic) {
  auto run = [this]() {
    SetUp();
    set_scenery(1, 0x0001, 100, 300);
    place_scenery(1, 0, 600, 600);
    place_scenery(1, 4, 1300, 1700);
    place_monster(1, 1, 1500, 500);
    place_monster(2, 7, 1500, 2500);
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t range) {
      seed = seed * 1103515245u + 12345u;
      return int32_t((seed >> 8) % range);
    };
    for (int n = 0; n < 50; ++n) {
      int16_t p = int16_t(next(9));
      int16_t x = int16_t((p % 3) * 1024 + 150 + next(724)), y = int16_t((p / 3) * 1024 + 150 + next(724));
      int16_t floor = load<int16_t>(polygon(p) + 48);
      int32_t i = place(n % 2 ? 7 : 5, p, x, y, int16_t(floor + next(600)));
      set_velocity(i, next(40000) - 20000, next(40000) - 20000, next(20000) - 6000);
    }
    std::vector<uint8_t> start = snapshot();
    for (int tick = 0; tick < 300; ++tick) call(game::move_objects);
    std::vector<uint8_t> end = snapshot();
    EXPECT_NE(end, start);
    return end;
  };
  std::vector<uint8_t> first = run();
  // Some things came to rest on the floors and some sank.
  int resting = 0, submerged = 0;
  for (int i = 0; i < 384; ++i) {
    uint16_t f = flags(i);
    int kind = f & 7;
    if (kind != 5 && kind != 7) continue;
    if (!(f & 0x8000)) continue;
    if (f & 0x0040) ++submerged;
    if (velocity(i) == std::vector<int32_t>{0, 0, 0}) ++resting;
  }
  EXPECT_GT(resting, 10);
  EXPECT_GT(submerged, 0);
  std::vector<uint8_t> second = run();
  EXPECT_EQ(first, second);
}

}  // namespace

}  // namespace VH_TEST_UNIT
