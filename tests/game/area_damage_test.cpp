// Damage around a point: which objects the sphere reaches, what each kind of owner gets,
// the walk that survives removals, and loose objects thrown away from the epicentre.
#include "scenery_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

// Polygon 0 (0..1024 square) and polygon 1, a square apart from it (no shared line), listed as
// neighbours of each other; polygon 2 is a detached neighbour of polygon 0.
struct AreaDamageTest : SceneryTest {
  void SetUp() override {
    SceneryTest::SetUp();
    hit.clear();
    remove_on_hit = -1;
    mb::PolygonDef a, b, c;
    a.vertices = {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}};
    b.vertices = {{1100, 0}, {2124, 0}, {2124, 1024}, {1100, 1024}};
    c.vertices = {{0, 2000}, {1024, 2000}, {1024, 3024}, {0, 3024}};
    c.flags = 0x4000;
    load_map(mb::build({a, b, c}));
    set_neighbours({{0, 1, 2}, {1, 0}, {2}});
    monsters_hit = &record(game::damage_monster);
    stand_in(game::damage_scenery, [this](GuestContext& c) { hit.push_back({"scenery", int16_t(c.r[5])}); });
    stand_in(game::damage_garbage, [this](GuestContext& c) {
      int32_t i = int16_t(c.r[5]);
      hit.push_back({"garbage", i});
      if (i == remove_on_hit) {
        c.r[3] = uint32_t(i);
        game::remove_map_object(c);
      }
    });
    damage_record = damage(0, 20);
  }
  // damage_objects_in_radius from (x, y, z) in polygon 0.
  void explode(int16_t x, int16_t y, int16_t z, int16_t radius) {
    epicentre = point(x, y, z);
    call(game::damage_objects_in_radius, {7, 3, epicentre, 0, uint32_t(radius), damage_record});
  }
  std::vector<std::pair<std::string, int32_t>> hit;
  Recorded* monsters_hit = nullptr;
  uint32_t damage_record = 0, epicentre = 0;
  int32_t remove_on_hit = -1;
};

TEST_F(AreaDamageTest, TheSphereReachesCylindersWithinItsRadius) {
  // The epicentre is at (900, 500, 600), the radius 300. Items are 128 across and 128 high,
  // lamps 40 across and 300 high.
  const struct {
    bool lamp;
    int16_t x, y, z;
    bool reached;
  } cases[] = {
      {true, 900, 840, 450, false},  // R + r: missed though the sphere would reach its height
      {true, 900, 839, 450, true},
      {false, 900, 500, 173, true},  // directly under: its top above 600 - 300
      {false, 900, 500, 172, false},
      {false, 900, 500, 899, true},  // directly above: its bottom below 600 + 300
      {false, 900, 500, 900, false},
      {false, 800, 500, 799, true},  // 100 away the sphere reaches 200 up and down
      {false, 800, 500, 800, false},
      {false, 800, 500, 273, true},
      {false, 800, 500, 272, false},
      {false, 650, 500, 600, true},    // 250 away in the epicentre's polygon
      {false, 1150, 500, 600, false},  // 250 away in polygon 1, hidden by the gap between them
  };
  for (const auto& c : cases) {
    SetUp();
    int16_t polygon = c.x >= 1100 ? 1 : 0;
    int32_t o = c.lamp ? scenery(kLamp, polygon, c.x, c.y) : place(5, polygon, c.x, c.y);
    object(o).set(map_object::z, c.z);
    explode(900, 500, 600, 300);
    EXPECT_EQ(hit.size(), c.reached ? 1u : 0u) << c.x << "," << c.y << "," << c.z;
    if (c.reached && !hit.empty()) {
      EXPECT_EQ(hit[0].second, o);
    }
  }
}

TEST_F(AreaDamageTest, EachOwnerKindGetsItsOwnDamage) {
  place_monster(9, 0, 400, 400);
  int32_t lamp = scenery(kLamp, 0, 600, 400);
  int32_t rubble = scenery(kLamp, 0, 600, 600);
  call(game::set_object_owner, {uint32_t(rubble), 6});
  int32_t item = place(5, 0, 450, 450), debris = place(7, 0, 550, 550);
  place(3, 0, 500, 510);  // a projectile: nothing
  place(4, 0, 510, 500);  // an effect: nothing
  place(5, 2, 100, 2100);  // in a detached neighbour, within reach but for that
  record(game::line_is_obstructed, 0);
  explode(500, 500, 0, 3000);
  std::vector<std::pair<std::string, int32_t>> expected;
  for (int32_t i : polygon_list(0)) {
    if (i == lamp || i == rubble) expected.push_back({"scenery", i});
    if (i == item || i == debris) expected.push_back({"garbage", i});
  }
  EXPECT_EQ(hit, expected) << "in list order; the detached polygon is skipped";
  ASSERT_EQ(monsters_hit->calls.size(), 1u);
  const GuestContext& m = monsters_hit->calls[0];
  EXPECT_EQ(m.r[3], 9u);
  EXPECT_EQ(m.r[4], 7u);
  EXPECT_EQ(m.r[5], 3u);
  EXPECT_EQ(m.r[6], epicentre);
  EXPECT_EQ(m.r[7], damage_record);
  EXPECT_EQ(m.r[8], 256u);
}

TEST_F(AreaDamageTest, TheWalkSurvivesRemovals) {
  // Polygon 0's list runs newest first: c, b, a.
  int32_t a = place(5, 0, 400, 500), b = place(5, 0, 500, 400), c = place(5, 0, 600, 500);
  ASSERT_EQ(polygon_list(0), (std::vector<int32_t>{c, b, a}));
  for (int32_t removed : {c, b, a}) {
    SetUp();
    a = place(5, 0, 400, 500), b = place(5, 0, 500, 400), c = place(5, 0, 600, 500);
    remove_on_hit = removed;
    explode(500, 500, 0, 1000);
    std::vector<std::pair<std::string, int32_t>> expected = {{"garbage", c}, {"garbage", b}, {"garbage", a}};
    EXPECT_EQ(hit, expected) << "removing " << removed;
    EXPECT_EQ(flags(removed) & 0x8000, 0);
  }
}

// --- damage_garbage ---

TEST_F(AreaDamageTest, GarbageIsThrownByThreeQuartersOfTheDamage) {
  Recorded& push = record(game::accelerate_object);
  stand_in(game::damage_garbage, {});
  uint32_t e = point(100, 100, 0);
  auto angle = [&](int16_t dx, int16_t dy) {
    return int32_t(int16_t(call(game::arctangent, {uint32_t(int32_t(dx)), uint32_t(int32_t(dy))})));
  };
  const struct {
    int16_t type, base;
    int16_t dx, dy;
    bool pushed;
    int32_t vertical, horizontal;
  } cases[] = {
      {0, 8, 3, 4, true, 6 / 5, 6},     // s = isqrt(26) = 5
      {0, 8, 0, 0, true, 6, 6},         // on the epicentre: v = p
      {1, 100, 300, 0, true, 0, 75},    // 75 / 300
      {0, -2, 3, 4, true, 0, -2},       // -1.5 rounds down
      {0, 1, 3, 4, false, 0, 0},        // 0.75 rounds to nothing
      {2, 100, 3, 4, false, 0, 0},
      {8, 100, 3, 4, false, 0, 0},
  };
  for (const auto& c : cases) {
    push.calls.clear();
    int32_t item = place(5, 0, int16_t(100 + c.dx), int16_t(100 + c.dy));
    call(game::damage_garbage, {e, damage(c.type, c.base), uint32_t(item)});
    ASSERT_EQ(push.calls.size(), c.pushed ? 1u : 0u) << c.type << " " << c.base;
    if (!c.pushed) continue;
    EXPECT_EQ(push.calls[0].r[3], uint32_t(item));
    EXPECT_EQ(int16_t(push.calls[0].r[4]), c.vertical) << c.base;
    EXPECT_EQ(int16_t(push.calls[0].r[5]), angle(c.dx, c.dy));
    EXPECT_EQ(int16_t(push.calls[0].r[6]), c.horizontal) << c.base;
  }
  int32_t item = place(5, 0, 200, 200);
  call(game::damage_garbage, {e, 0, uint32_t(item)});
  EXPECT_TRUE(push.calls.empty()) << "no damage, no push";
}

TEST_F(AreaDamageTest, DamageOfTypeEightLeavesGarbageButHurtsTheRest) {
  stand_in(game::damage_garbage, {});
  Recorded& push = record(game::accelerate_object);
  damage_record = damage(8, 100);
  place(5, 0, 450, 450);
  place(7, 0, 550, 550);
  place_monster(9, 0, 400, 400);
  scenery(kLamp, 0, 600, 400);
  explode(500, 500, 0, 1000);
  EXPECT_TRUE(push.calls.empty());
  EXPECT_EQ(monsters_hit->calls.size(), 1u);
  EXPECT_EQ(hit.size(), 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
