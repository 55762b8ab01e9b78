// Scenery: creation from the definitions, collision sizes, the animated list, and damage.
#include "scenery_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

// The level is two by two squares of 1024 units, numbered along x first: (1500, 200) lies in
// polygon 1, (100, 1500) in polygon 2 and (1500, 1500) in polygon 3. Polygon 4 is therefore the
// first index past the end. Tests that pick coordinates must keep them inside the polygon they
// name.
struct SceneryObjectsTest : SceneryTest {
  void SetUp() override {
    SceneryTest::SetUp();
    load_map(mb::build(mb::grid(2, 1024)));
    all_neighbours(4);
  }
};

TEST_F(SceneryObjectsTest, NewSceneryTakesItsDefinition) {
  // Facing 77 is no multiple of 128, so a lamp that was snapped like a swing door would show it.
  int32_t lamp = scenery(kLamp, 1, 1500, 200, 77);
  ASSERT_NE(lamp, -1);
  EXPECT_EQ(flags(lamp), 0x8000 | 0x0010 | 1) << "in use, solid, scenery";
  EXPECT_EQ(object(lamp).get(map_object::owner_index), kLamp);
  EXPECT_EQ(object(lamp).get(map_object::mass), 100);
  EXPECT_EQ(object(lamp).get(map_object::shape), 0x00020003u);
  EXPECT_EQ(object(lamp).get(map_object::facing), 77) << "only swing doors are turned";
  EXPECT_EQ(object(lamp).get(map_object::polygon), 1);
  EXPECT_EQ(load<uint16_t>(polygon(1) + 2) & 0x2000, 0) << "only swing doors make their polygon opaque";
  int32_t door = scenery(kSwingDoor, 0, 100, 100);
  EXPECT_EQ(flags(door) & 0x0010, 0) << "the door's definition is not solid";

  // The free list is captured before the refused calls, because a slot taken and then abandoned
  // would still return -1.
  std::vector<int32_t> free_before = list(8);
  // The table holds 8 definitions, so type 8 is the first index past it; 100 is well beyond.
  EXPECT_EQ(scenery(int16_t(definitions.size()), 0, 10, 10), -1);
  EXPECT_EQ(scenery(100, 0, 10, 10), -1);
  EXPECT_EQ(list(8), free_before) << "an unknown type makes nothing";
}

TEST_F(SceneryObjectsTest, SceneryPlacedInNoPolygonOfTheLevelIsSkipped) {
  // A damaged map's placement in polygon -1 or past the polygons: a swing door would make
  // its polygon opaque.
  const uint32_t guard = guard_before_polygons();
  // Writing the opaque bit for polygon -1 would land in the record just before polygon 0, so those
  // bytes are compared after each attempt.
  const std::vector<uint8_t> guard_before = bytes(guard, game::polygon_data::kSize);
  const std::vector<int32_t> free_before = list(8);
  for (int16_t type : {int16_t(kLamp), int16_t(kSwingDoor)})
    for (int16_t p : {int16_t(-1), int16_t(4)}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " in polygon " << p);
      EXPECT_EQ(scenery(type, p, 100, 100, 100), -1);
      EXPECT_EQ(list(8), free_before) << "a slot was taken";
      EXPECT_EQ(bytes(guard, game::polygon_data::kSize), guard_before) << "the record before polygon 0 changed";
    }
}

// A full turn is 512, a quarter 128. Facings round to the nearest quarter, except that exact
// midpoints go to 0: 65 to 191 give 128, but 64 and 192 both give 0, as do 320 and 448. The table
// tests both sides of each midpoint.
TEST_F(SceneryObjectsTest, SwingDoorsSnapToQuarterTurns) {
  const std::pair<int16_t, int16_t> cases[] = {{0, 0},     {64, 0},    {65, 128},  {191, 128}, {192, 0},
                                               {193, 256}, {319, 256}, {320, 0},   {321, 384}, {447, 384},
                                               {448, 0},   {511, 0}};
  for (auto [facing, snapped] : cases) {
    // Each pass clears the polygon's flags, or the opaque bit left by the previous door would
    // satisfy the check below.
    store<uint16_t>(polygon(3) + 2, 0);
    int32_t door = scenery(kSwingDoor, 3, 1500, 1500, facing);
    EXPECT_EQ(object(door).get(map_object::facing), snapped) << facing;
    EXPECT_EQ(object(door).get(map_object::sound_pitch), snapped) << "the closed facing, " << facing;
    EXPECT_EQ(load<uint16_t>(polygon(3) + 2), 0x2000) << "its polygon opaque, " << facing;
  }
  // 193 would become 256 on a swing door. The slider also leaves the pitch field at 0x10000, since
  // it stores no closed facing there.
  int32_t slider = scenery(kSlidingDoor, 2, 100, 1500, 193);
  EXPECT_EQ(object(slider).get(map_object::facing), 193) << "a sliding door keeps its facing";
  EXPECT_EQ(object(slider).get(map_object::sound_pitch), 0x10000);
}

// A swing or sliding door reports 512 for both sizes whatever its definition says. A fixed panel
// has its radius of 10 replaced by 512 but keeps its own height of 200, and the other types report
// their definition's values.
TEST_F(SceneryObjectsTest, DoorsAndFixedPanelsAre512Across) {
  uint32_t out = new_global(4);
  const struct {
    int16_t type;
    int16_t radius, height;
  } cases[] = {{kLamp, 40, 300}, {kSwingDoor, 512, 512}, {kSlidingDoor, 512, 512}, {kPanel, 512, 200}, {kBox, 100, 100}};
  for (const auto& c : cases) {
    call(game::get_scenery_dimensions, {uint32_t(c.type), out, out + 2});
    EXPECT_EQ(load<int16_t>(out), c.radius) << c.type;
    EXPECT_EQ(load<int16_t>(out + 2), c.height) << c.type;
  }
}

TEST_F(SceneryObjectsTest, AtMostTwentyAnimatedObjectsAreStepped) {
  // The panel and the door get the animated flag too, so their absence from the result is not due
  // to a missing flag. The box stays without it. The table must be rewritten before anything is
  // placed.
  definitions[kPanel].flags |= scenery_writer::kAnimated;
  definitions[kSwingDoor].flags |= scenery_writer::kAnimated;
  install_definitions();
  std::vector<int32_t> lamps;
  for (int n = 0; n < 23; ++n) lamps.push_back(scenery(kLamp, 0, int16_t(10 + 10 * n), 500));
  scenery(kPanel, 1, 1500, 500);
  scenery(kSwingDoor, 1, 1600, 500);
  scenery(kBox, 1, 1700, 500);
  int32_t unused = scenery(kLamp, 1, 1800, 500);
  // Clears the in-use bit directly, so the slot still looks like a lamp in every other respect and
  // has to be skipped for that bit alone.
  object(unused).set(map_object::flags, uint16_t(flags(unused) & 0x7FFF));
  // The lamps' shape is an animation except for the second lamp's, which shows still frames.
  std::vector<int32_t> asked;
  // Stands in for the shape check: r3 carries the object index in and the answer out. An answer of
  // 0 puts the object on the list, 1 keeps it off.
  stand_in(game::randomize_object_sequence, [&](GuestContext& c) {
    asked.push_back(int16_t(c.r[3]));
    EXPECT_EQ(c.r[4], 0x00020003u);
    c.r[3] = int16_t(c.r[3]) == lamps[1] ? 1 : 0;
  });
  // Byte 38 is the last of the 20 two-byte entries. The marker there, and the stale count of 7
  // below, show that the list is rebuilt from its start and filled to the end.
  store<int16_t>(game::animated_scenery.get() + 38, 12345);
  set_toc_half(29084, 7);
  call(game::randomize_scenery_shapes);

  std::vector<int32_t> expected_asked;
  // The expectation follows the game's own object list, as its order need not be the order of
  // creation.
  for (int32_t i : list(1))
    if (i != unused && object(i).get(map_object::owner_index) == kLamp) expected_asked.push_back(i);
  // All 23 lamps are asked, so a full list does not stop the walk: later lamps still get their
  // sequence randomized but are not added.
  EXPECT_EQ(asked, expected_asked) << "every animated lamp in use, in list order; no door, panel or box";
  std::vector<int16_t> expected;
  for (int32_t i : expected_asked)
    if (i != lamps[1] && expected.size() < 20) expected.push_back(int16_t(i));
  EXPECT_EQ(animated(), expected);
  EXPECT_EQ(load<int16_t>(game::animated_scenery.get() + 38), expected[19]);

  Recorded& animate = record(game::animate_object);
  call(game::animate_scenery);
  ASSERT_EQ(animate.calls.size(), 20u);
  for (size_t k = 0; k < 20; ++k) EXPECT_EQ(int16_t(animate.calls[k].r[3]), expected[k]);
}

TEST_F(SceneryObjectsTest, InitializeSceneryAllocatesTheAnimatedList) {
  // The fixture has already supplied a list, so the pointer is cleared to make a non-zero value
  // prove an allocation.
  set_toc_word(29088, 0);
  call(game::initialize_scenery);
  EXPECT_NE(game::animated_scenery.get(), 0u);
}

// --- damage ---

struct DamageSceneryTest : SceneryObjectsTest {
  // The three outside effects are replaced by recorders that share one `order` log, so tests can
  // check their sequence as well as their arguments.
  void SetUp() override {
    SceneryObjectsTest::SetUp();
    stand_in(game::CreateShrapnel, [this](GuestContext& c) {
      order.push_back("shrapnel");
      shrapnel.push_back({c.r[3], c.r[4], c.r[5], c.r[6], c.r[7], c.r[8], c.r[9], c.r[10]});
      // Eight words travel in r3 to r10. The ninth is on the stack, after the 24-byte linkage area
      // and the 32 bytes reserved for those eight: 24 + 32 = 56.
      uint32_t p = load<uint32_t>(c.r[1] + 56);  // the ninth word
      shrapnel_point = {load<int16_t>(p), load<int16_t>(p + 2), load<int16_t>(p + 4)};
    });
    stand_in(game::new_effect, [this](GuestContext& c) {
      order.push_back("effect");
      effect = {c.r[3], c.r[4], c.r[5], c.r[6]};
      c.r[3] = uint32_t(-1);
    });
    stand_in(game::damage_objects_in_radius, [this](GuestContext& c) {
      order.push_back("explosion");
      explosion = {c.r[3], c.r[4], c.r[6], c.r[7]};
      explosion_point = coords(c.r[5]);
      explosion_damage = {load<int16_t>(c.r[8]), load<int16_t>(c.r[8] + 2), load<int16_t>(c.r[8] + 4),
                          load<int16_t>(c.r[8] + 6), load<int32_t>(c.r[8] + 8)};
      // Sampled during the call, because the flags afterwards could not tell whether removal came
      // before or after the explosion.
      alive_at_explosion = (flags(target) & 0x8000) != 0;
    });
  }
  std::vector<std::string> order;
  std::vector<std::vector<uint32_t>> shrapnel;
  std::vector<int16_t> shrapnel_point;
  std::vector<uint32_t> effect, explosion;
  std::vector<int16_t> explosion_point;
  std::vector<int32_t> explosion_damage;
  // Must be set before damaging anything that can explode, since the explosion recorder reads this
  // object's flags.
  int32_t target = -1;
  bool alive_at_explosion = true;
};

TEST_F(DamageSceneryTest, WithoutAnEpicentreOrADamageNothingHappens) {
  target = scenery(kCrate, 0, 600, 500, 30);
  Recorded& calc = record(game::calculate_damage, 5);
  uint32_t e = point(500, 500, 0), d = damage(0, 5);
  // Each pass leaves out one of the two pointers and keeps the other valid.
  for (auto [epicentre, dmg] : {std::pair<uint32_t, uint32_t>{0, d}, {e, 0}}) {
    call(game::damage_scenery, {epicentre, dmg, uint32_t(target)});
  }
  EXPECT_TRUE(calc.calls.empty());
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(flags(target) & 7, 1);
  EXPECT_EQ(velocity(target), (std::vector<int32_t>{0, 0, 0})) << "not even the push";
}

TEST_F(DamageSceneryTest, ACrateWithoutRubbleVanishesAndStillExplodes) {
  target = scenery(kPlainCrate, 1, 1500, 300, 30);
  object(target).set(map_object::z, 40);
  uint32_t e = point(1400, 300, 0);
  call(game::damage_scenery, {e, damage(0, 5), uint32_t(target)});
  EXPECT_EQ(order, std::vector<std::string>{"explosion"}) << "no shrapnel, no effect";
  EXPECT_FALSE(alive_at_explosion) << "removed before it explodes";
  EXPECT_EQ(flags(target) & 0x8000, 0);
  EXPECT_EQ(polygon_list(1), std::vector<int32_t>{});
  EXPECT_EQ(explosion, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 1, 2048}));
  // The crate is 256 high and stands at z 40, so the explosion is centred at 40 + 128 = 168.
  EXPECT_EQ(explosion_point, (std::vector<int16_t>{1500, 300, 40 + 128})) << "half its height up";
  EXPECT_EQ(explosion_damage, (std::vector<int32_t>{0, 0, 80 / 16, 10, 0x10000})) << "its mass / 16";
  EXPECT_EQ(velocity(target), (std::vector<int32_t>{0, 0, 0})) << "a removed object is not pushed";
}

TEST_F(DamageSceneryTest, ACrateBreaksIntoRubbleOfHalfItsMass) {
  target = scenery(kCrate, 1, 1500, 300, 30);
  object(target).set(map_object::z, 40);
  uint32_t e = point(1400, 300, 0);
  call(game::damage_scenery, {e, damage(0, 5), uint32_t(target)});
  EXPECT_EQ(order, (std::vector<std::string>{"shrapnel", "effect", "explosion"}));
  ASSERT_EQ(shrapnel.size(), 1u);
  EXPECT_EQ(shrapnel[0], (std::vector<uint32_t>{9, 12, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 256}));
  EXPECT_EQ(shrapnel_point, (std::vector<int16_t>{1500, 300, 40 + 256})) << "from its top";
  EXPECT_EQ(effect, (std::vector<uint32_t>{object(target).address, 1, 3, 30}));
  EXPECT_TRUE(alive_at_explosion);
  // The low three bits hold the kind, which changes from 1 to 6 while the in-use bit stays. The
  // object keeps its slot and moves to the list of that kind.
  EXPECT_EQ(flags(target) & 0x8007, 0x8006) << "destroyed scenery";
  EXPECT_EQ(list(6), std::vector<int32_t>{target});
  EXPECT_EQ(object(target).get(map_object::shape), 0x00020008u);
  EXPECT_EQ(object(target).get(map_object::mass), 25);
  // The mass is halved before the explosion is worked out: 25 / 16 truncates to 1, where the full
  // mass would have given 3.
  EXPECT_EQ(explosion_damage[2], 1) << "25 / 16";
  EXPECT_NE(velocity(target), (std::vector<int32_t>{0, 0, 0})) << "the rubble is pushed";

  // Rubble is no longer destructible scenery: more damage only pushes it.
  order.clear();
  call(game::damage_scenery, {e, damage(0, 5), uint32_t(target)});
  EXPECT_TRUE(order.empty());
  // A second break would have halved the mass again, to 12.
  EXPECT_EQ(object(target).get(map_object::mass), 25);
}

TEST_F(DamageSceneryTest, OnlyDamageOfTypeZeroPushes) {
  uint32_t expected = new_global(12);
  // The game's own routine supplies the expected push. Its first argument is direction 0, because
  // the lamp at (600, 500) lies straight along x from the epicentre at (500, 500).
  call(game::CalcAccurateVelocityVector, {0, 15, 256, expected});
  std::vector<int32_t> push = {load<int32_t>(expected), load<int32_t>(expected + 4), load<int32_t>(expected + 8)};
  // Guards against an all-zero vector, which would make the comparison below meaningless.
  ASSERT_GT(push[0], 0);
  ASSERT_GT(push[2], 0);
  for (int16_t type : {0, 1, 6}) {
    int32_t lamp = scenery(kLamp, 0, 600, 500);
    // A starting velocity that is not zero shows that the push replaces the old velocity instead
    // of adding to it, and that other damage types leave it alone.
    set_velocity(lamp, 7, 8, 9);
    call(game::damage_scenery, {point(500, 500, 0), damage(type, 20), uint32_t(lamp)});
    std::vector<int32_t> expected = type == 0 ? push : std::vector<int32_t>{7, 8, 9};
    EXPECT_EQ(velocity(lamp), expected) << "type " << type;
    EXPECT_EQ(flags(lamp) & 7, 1) << "a lamp is not destructible";
  }
  EXPECT_TRUE(order.empty());
}

TEST_F(DamageSceneryTest, TheUnusedAmountStillDrawsFromRandom) {
  int32_t lamp = scenery(kLamp, 0, 600, 500);
  // A known seed makes a draw visible, since drawing changes it.
  set_toc_half(28928, 1234);
  call(game::damage_scenery, {point(500, 500, 0), damage(3, 20), uint32_t(lamp)});
  EXPECT_EQ(game::random_seed.get(), 1234) << "no random range, no draw";
  // Damage of type 3 neither pushes nor breaks a lamp, yet a random range of 7 still advances the
  // seed. Skipping the calculation for such objects would shift every later random result.
  call(game::damage_scenery, {point(500, 500, 0), damage(3, 20, 7), uint32_t(lamp)});
  EXPECT_NE(game::random_seed.get(), 1234);
}

}  // namespace

}  // namespace VH_TEST_UNIT
