// Projectile creation: slots, spread and the replayable generator, speeds, the under-liquid
// and override types, the kind-specific word; removal and orphaning; and the "bang" chunk
// and 'PRpx' records read back byte for byte.
#include <set>
#include <vector>

#include "projectile_fixture.h"
#include "runtime/startup.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::projectile_data;
using game::projectile_definition;
using projectile_writer::Definition;

namespace {

struct ProjectilesTest : ProjectileTest {
  void SetUp() override {
    ProjectileTest::SetUp();
    Definition plain = projectile_writer::shot();
    Definition raised = plain;
    raised.flags = 0x00000100 | 0x00000020;  // elevation spread upward only, no facing spread
    Definition spawning = projectile_writer::spawning_bolt();
    Definition diving = plain;
    diving.media_projectile_type = 4;  // made as type 4 below a liquid surface
    Definition under = plain;
    under.collection = 9;
    under.shape = 3;
    under.speed = 40;
    Definition fast = plain;
    fast.speed = 300;
    Definition timed = projectile_writer::timed_grenade();
    install_types({plain, raised, spawning, diving, under, fast, timed});
    set_media(0, 512);
  }
  int32_t shoot(int16_t type, int16_t spread = 0, int16_t speed = -1, int16_t quarry = -1) {
    return fire(type, 0, point(512, 512, 100), vec(100, 0, 0), spread, 3, 0, quarry, 0x18000, speed);
  }
};

TEST_F(ProjectilesTest, ANewProjectileFillsItsSlotAndObject) {
  int32_t i = shoot(0);
  ASSERT_EQ(i, 0);
  game::Ref<projectile_data> p = slot(0);
  EXPECT_EQ(p.get(projectile_data::flags), 0x8000);
  EXPECT_EQ(p.get(projectile_data::type), 0);
  EXPECT_EQ(p.get(projectile_data::owner), 3);
  EXPECT_EQ(p.get(projectile_data::target), -1);
  EXPECT_EQ(p.get(projectile_data::damage_scale), 0x18000);
  EXPECT_EQ(p.get(projectile_data::activated), 1);
  int32_t o = p.get(projectile_data::object);
  EXPECT_EQ(flags(o) & 7, 3);
  EXPECT_EQ(object(o).get(map_object::owner_index), 0);
  EXPECT_EQ(object(o).get(map_object::shape), uint32_t((3 << 10) | 1));
  EXPECT_EQ(object(o).get(map_object::sound_pitch), 0x10000);
  // Three quarters of 256, due east, in 1/64 units.
  EXPECT_EQ(velocity(o), (std::vector<int32_t>{192 * 64, 0, 0}));

  // The 33rd shot does not exist.
  for (int k = 1; k < 32; ++k) ASSERT_EQ(shoot(0), k);
  EXPECT_EQ(shoot(0), -1);
}

TEST_F(ProjectilesTest, SpreadDrawsFromTheReplayableGeneratorOnlyWhenNotZero) {
  game::random_seed.set(1234);
  shoot(0, 0);
  EXPECT_EQ(seed(), 1234);
  EXPECT_EQ(slot(0).get(projectile_data::elevation), 0);

  // Facing and elevation each draw once; with 0x100 (and 0x20) only the elevation draws,
  // and it only rises.
  std::set<int> raised, spread;
  for (uint16_t s = 1; s < 200; s += 7) {
    game::random_seed.set(s);
    int32_t i = shoot(1, 10);
    raised.insert(slot(i).get(projectile_data::elevation));
    EXPECT_EQ(object(slot(i).get(projectile_data::object)).get(map_object::facing), 0);
    call(game::remove_projectile, {uint32_t(i)});
    game::random_seed.set(s);
    call(game::random);
    uint16_t after_one = seed();
    game::random_seed.set(s);
    i = shoot(1, 10);
    EXPECT_EQ(seed(), after_one);
    call(game::remove_projectile, {uint32_t(i)});

    game::random_seed.set(s);
    i = shoot(0, 10);
    int e = slot(i).get(projectile_data::elevation);
    spread.insert(e >= 256 ? e - 512 : e);
    call(game::remove_projectile, {uint32_t(i)});
  }
  EXPECT_GE(*raised.begin(), 0);
  EXPECT_LE(*raised.rbegin(), 9);
  EXPECT_GE(*spread.begin(), -10);
  EXPECT_LE(*spread.rbegin(), 9);
  EXPECT_LT(*spread.begin(), 0);  // both directions are reached
}

TEST_F(ProjectilesTest, ASpeedOverrideReplacesTheDefinitionsSpeed) {
  // Three quarters of 400: the velocity of 300, whatever the definition's speed (256).
  int32_t a = shoot(0, 0, 400);
  EXPECT_EQ(object(slot(a).get(projectile_data::object)).get(map_object::velocity_x), 300 * 64);
  type(5).set(projectile_definition::speed, 400);
  int32_t b = shoot(5);
  EXPECT_EQ(velocity(slot(a).get(projectile_data::object)), velocity(slot(b).get(projectile_data::object)));
  // The definition's speed is used only for -1.
  EXPECT_EQ(object(slot(shoot(5, 0, 100)).get(projectile_data::object)).get(map_object::velocity_x), 75 * 64);
}

TEST_F(ProjectilesTest, UnderALiquidTheReplacementTypeIsMadeFromBirth) {
  game::get_polygon(0).set(game::polygon_data::media_index, 0);
  int32_t i = fire(3, 0, point(512, 512, 100), vec(100, 0, 0));
  EXPECT_EQ(slot(i).get(projectile_data::type), 4);
  int32_t o = slot(i).get(projectile_data::object);
  EXPECT_EQ(object(o).get(map_object::shape), uint32_t((9 << 10) | 3));
  EXPECT_EQ(object(o).get(map_object::velocity_x), 30 * 64);
  // At the surface itself the type stays.
  i = fire(3, 0, point(512, 512, 512), vec(100, 0, 0));
  EXPECT_EQ(slot(i).get(projectile_data::type), 3);
}

TEST_F(ProjectilesTest, TheOverrideWordIsStoredButTheOwnDefinitionShapesTheShot) {
  set_toc_half(23940, 5);
  int32_t i = shoot(0);
  EXPECT_EQ(slot(i).get(projectile_data::type), 5);
  int32_t o = slot(i).get(projectile_data::object);
  EXPECT_EQ(object(o).get(map_object::velocity_x), 192 * 64);
  // Types with flag 0x08 take the other word, here -1.
  game::Ref<projectile_definition> t = type(0);
  t.set(projectile_definition::flags, 0x08);
  EXPECT_EQ(slot(shoot(0)).get(projectile_data::type), 0);
}

TEST_F(ProjectilesTest, TheKindSpecificWordIsWrittenOnlyForSpawnsAndTheBall) {
  slot(0).set(projectile_data::permutation, 77);
  slot(1).set(projectile_data::permutation, 77);
  slot(2).set(projectile_data::permutation, 77);
  game::store<int16_t>(physics_info + 34, 6);  // the ball projectile
  game::store<int16_t>(physics_info + 26, 12); // the ball item
  EXPECT_EQ(shoot(0), 0);
  EXPECT_EQ(slot(0).get(projectile_data::permutation), 77);  // stale
  EXPECT_EQ(shoot(2), 1);
  EXPECT_EQ(slot(1).get(projectile_data::permutation), 3);
  EXPECT_EQ(shoot(2, 0, -1, 4), 2);  // with a quarry: stale
  EXPECT_EQ(slot(2).get(projectile_data::permutation), 77);
  EXPECT_EQ(shoot(6), 3);
  EXPECT_EQ(slot(3).get(projectile_data::permutation), 12);
  EXPECT_EQ(slot(3).get(projectile_data::activated), 0);
  uint32_t now = uint32_t(mac_ticks());
  uint32_t at = slot(3).get(projectile_data::activation_tick);
  EXPECT_GE(at, now + 30 - 2);
  EXPECT_LE(at, now + 30 + 2);
}

// Type -1 is a trigger or attack that launches nothing (the physics file holds it as none):
// no slot, no object, no draw from the replayable generator, on dry land as under a liquid
// (whose replacement type would be looked up first).
TEST_F(ProjectilesTest, TypeNoneMakesNoProjectile) {
  Recorded& made = record(game::new_map_object3d, 0);
  for (int16_t z : {100, 600}) {
    SCOPED_TRACE(z);
    game::get_polygon(0).set(game::polygon_data::media_index, int16_t(z > 512 ? -1 : 0));
    const uint16_t before = seed();
    EXPECT_EQ(fire(-1, 0, point(512, 512, z), vec(100, 0, 0), 8), -1);
    EXPECT_EQ(seed(), before);
    EXPECT_EQ(slot(0).get(projectile_data::flags), 0);
  }
  EXPECT_TRUE(made.calls.empty());
}

TEST_F(ProjectilesTest, NoFreeObjectMeansNoProjectile) {
  stand_in(game::new_map_object3d, [](GuestContext& c) { c.r[3] = 0xFFFFFFFFu; });
  EXPECT_EQ(shoot(0), -1);
  EXPECT_EQ(slot(0).get(projectile_data::flags), 0);
}

TEST_F(ProjectilesTest, RemovalAndOrphaning) {
  for (int k = 0; k < 3; ++k) shoot(0);
  slot(1).set(projectile_data::flags, 0xE000);
  int32_t o1 = slot(1).get(projectile_data::object);
  call(game::remove_projectile, {1});
  EXPECT_EQ(slot(1).get(projectile_data::flags), 0x6000);  // only 0x8000 cleared
  EXPECT_EQ(flags(o1) & 0x8000, 0);

  // Free slots are rewritten too.
  slot(5).set(projectile_data::owner, 3);
  slot(5).set(projectile_data::target, 3);
  slot(0).set(projectile_data::target, 3);
  slot(2).set(projectile_data::owner, 4);
  call(game::orphan_projectiles, {3});
  EXPECT_EQ(slot(0).get(projectile_data::owner), -1);
  EXPECT_EQ(slot(0).get(projectile_data::target), -1);
  EXPECT_EQ(slot(5).get(projectile_data::owner), -1);
  EXPECT_EQ(slot(5).get(projectile_data::target), -1);
  EXPECT_EQ(slot(2).get(projectile_data::owner), 4);

  Recorded& removed = record(game::remove_map_object);
  call(game::remove_all_projectiles);
  ASSERT_EQ(removed.calls.size(), 2u);
  EXPECT_EQ(slot(0).get(projectile_data::flags), 0);
  EXPECT_EQ(slot(2).get(projectile_data::flags), 0);
}

TEST_F(ProjectilesTest, SoundsAndCollectionsOfAType) {
  type(0).set(projectile_definition::rebound_sound, 8);
  type(0).set(projectile_definition::contrail_effect, 5);
  Recorded& sounds = record(game::load_sound);
  Recorded& collections = record(game::mark_collection);
  Recorded& effects = record(game::mark_effect_collections);
  call(game::load_projectile_sounds, {0});
  call(game::load_projectile_sounds, {0xFFFFFFFFu});
  ASSERT_EQ(sounds.calls.size(), 2u);
  EXPECT_EQ(sounds.calls[0].r[3], 7u);
  EXPECT_EQ(sounds.calls[1].r[3], 8u);

  call(game::mark_projectile_collections, {0, 0x100});  // low byte 0: unload
  ASSERT_EQ(collections.calls.size(), 1u);
  EXPECT_EQ(collections.calls[0].r[3], 3u);
  EXPECT_EQ(collections.calls[0].r[4], 0u);
  ASSERT_EQ(effects.calls.size(), 2u);
  EXPECT_EQ(effects.calls[0].r[3], 2u);
  EXPECT_EQ(effects.calls[1].r[3], 5u);
  // A type without a shape still marks its effects.
  type(4).set(projectile_definition::collection, -1);
  call(game::mark_projectile_collections, {4, 1});
  EXPECT_EQ(collections.calls.size(), 1u);
  EXPECT_EQ(effects.calls.size(), 4u);
}

// The saved game's "bang" chunk and the physics file's records, copied in as the loaders
// do, read by the routines and copied out unchanged.
TEST_F(ProjectilesTest, ChunkAndRecordsRoundTrip) {
  std::vector<Definition> types = {projectile_writer::shot(), projectile_writer::guided_rocket(),
                                   projectile_writer::timed_grenade(), projectile_writer::area_cloud(),
                                   projectile_writer::spawning_bolt()};
  std::vector<uint8_t> prpx = projectile_writer::write_prpx(types);
  ASSERT_EQ(prpx.size(), 5u * 62);
  install_types(types);
  EXPECT_EQ(type(1).get(projectile_definition::flags), 0x00800001u);
  EXPECT_EQ(type(3).get(projectile_definition::turn_rate), 5);
  EXPECT_EQ(type(0).get(projectile_definition::stain_shape), uint32_t((4 << 10) | 2));
  EXPECT_EQ(bytes(projectile_table, uint32_t(prpx.size())), prpx);

  projectile_writer::Projectile a;
  a.type = 1;
  a.object = 5;
  a.target = 2;
  a.owner = 3;
  a.flags = 0xC000;
  a.distance_travelled = 900;
  a.damage_scale = 0x20000;
  a.permutation = 7;
  a.activation_tick = 0x01020304;
  a.activated = 1;
  std::vector<uint8_t> bang = projectile_writer::write_bang({projectile_writer::Projectile{}, a});
  ASSERT_EQ(bang.size(), game::kProjectileArraySize);
  std::memcpy(guest_ptr(projectile_array), bang.data(), bang.size());
  EXPECT_EQ(slot(1).get(projectile_data::damage_scale), 0x20000);
  EXPECT_EQ(slot(1).get(projectile_data::activation_tick), 0x01020304u);
  call(game::orphan_projectiles, {9});  // touches every slot, changes none here
  EXPECT_EQ(bytes(projectile_array, game::kProjectileArraySize), bang);
}

}  // namespace

}  // namespace VH_TEST_UNIT
