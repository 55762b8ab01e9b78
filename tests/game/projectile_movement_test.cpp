// A projectile tick by tick: leaving through the sky, a timed type's first contact after its
// activation, penetration, the ball in an evidence game, retirement at range with the
// quarry's count kept, contrail limits and a floating type carried by the current.
#include <vector>

#include "game/world/map.h"
#include "projectile_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::projectile_data;
using game::projectile_definition;
using projectile_writer::Definition;

namespace {

// Each constant is a position in the list SetUp passes to install_types. fire() and type() take
// them as type numbers, so the list and these values must keep the same order.
constexpr int kShot = 0, kGrenade = 1, kPiercing = 2, kBall = 3, kGuided = 4, kFloater = 5;

// Five of the six types are copies of the plain shot, most with one flag bit of their own, so a
// difference in behaviour comes from that bit. Recorded calls keep the argument registers: r[3] is
// the first argument, r[4] the second, and so on.
struct ProjectileMovementTest : ProjectileTest {
  void SetUp() override {
    ProjectileTest::SetUp();
    all_neighbours(9);
    Definition shot = projectile_writer::shot();
    Definition grenade = projectile_writer::timed_grenade();
    Definition piercing = shot;
    piercing.flags = 0x00000400;
    Definition ball = shot;
    ball.flags = 0x00010000;
    Definition guided = shot;
    guided.flags = 0x00000001;
    // Shorter than one tick of flight: a speed of 256 gives a velocity of three quarters, 192
    // units a tick, so the first tick already passes 100.
    guided.maximum_range = 100;
    Definition floater = shot;
    floater.flags = 0x00000800;
    install_types({shot, grenade, piercing, ball, guided, floater});
    record(game::animate_object);
    effects = &record(game::new_effect);
    monster_damage = &record(game::damage_monster);
    area_damage = &record(game::damage_objects_in_radius);
    record(game::stain_the_floor_or_ceiling);
    record(game::stain_the_wall);
    sounds = &record(game::play_object_sound);
    // Monsters 5 and 6 both count as the body of player 0; every other index gets -1, no player.
    stand_in(game::monster_index_to_player_index,
             [](GuestContext& c) { c.r[3] = (c.r[3] == 5 || c.r[3] == 6) ? 0 : 0xFFFFFFFFu; });
  }
  void tick(int32_t i) { call(game::move_projectile, {uint32_t(i)}); }
  // Removal clears only bit 0x8000, so the other fields of a freed slot can still be read after
  // the projectile is gone.
  bool in_use(int32_t i) const { return (slot(i).get(projectile_data::flags) & 0x8000) != 0; }
  game::Ref<map_object> body(int32_t i) const { return object(slot(i).get(projectile_data::object)); }

  Recorded *effects = nullptr, *monster_damage = nullptr, *area_damage = nullptr, *sounds = nullptr;
};

TEST_F(ProjectileMovementTest, LeavingThroughTheSkyDoesNothingElse) {
  // Mode 9 turns the ceiling into sky. The upward shot from 950 aims for about 1142 in its one
  // tick.
  game::get_polygon(0).set(game::polygon_data::ceiling_transfer_mode, 9);
  int32_t i = fire(kShot, 0, point(500, 500, 950), vec(0, 0, 100));
  tick(i);
  EXPECT_FALSE(in_use(i));
  EXPECT_TRUE(monster_damage->calls.empty());
  EXPECT_TRUE(area_damage->calls.empty());
  EXPECT_TRUE(effects->calls.empty());
}

TEST_F(ProjectileMovementTest, ATimedTypeDetonatesOnItsFirstContactAfterActivation) {
  int32_t i = fire(kGrenade, 0, point(500, 500, 50), vec(100, 0, -100));
  // The rest depends on this: a projectile already active would detonate on the first contact
  // instead of stopping.
  ASSERT_EQ(slot(i).get(projectile_data::activated), 0);
  tick(i);  // onto the floor: it only stops
  ASSERT_TRUE(in_use(i));
  EXPECT_EQ(body(i).get(map_object::z), 0);
  EXPECT_EQ(body(i).get(map_object::velocity_z), 0);
  EXPECT_TRUE(area_damage->calls.empty());

  // A new grenade's activation tick lies about 30 ticks ahead of the clock. Zero is in the past,
  // so the next move activates it without waiting.
  slot(i).set(projectile_data::activation_tick, 0);  // its time has come
  tick(i);  // resting on the floor, it touches it again
  EXPECT_FALSE(in_use(i));
  ASSERT_EQ(area_damage->calls.size(), 1u);
  EXPECT_EQ(area_damage->calls[0].r[7], 768u);
  ASSERT_EQ(effects->calls.size(), 1u);
  // The third argument of new_effect is the effect's number, as with the contrail effect 5 further
  // down.
  EXPECT_EQ(effects->calls[0].r[5], 2u);
}

// The monster that was hit becomes the owner, and a path never hits its projectile's owner, so the
// shot can pass through it on the next tick instead of striking it again.
TEST_F(ProjectileMovementTest, APenetratingShotChangesOwnerAndStays) {
  // Within reach of one tick: from 550 the shot covers 192 units, up to 742.
  int32_t m = place_monster(1, 0, 700, 500);
  int32_t i = fire(kPiercing, 0, point(550, 500, 100), vec(100, 0, 0), 0, 3);
  std::vector<int16_t> before = coords(body(i).address);
  tick(i);
  ASSERT_EQ(monster_damage->calls.size(), 1u);
  EXPECT_EQ(monster_damage->calls[0].r[3], 1u);
  // The damage is credited to monster 3, which fired; the change of owner shows only in the slot
  // afterwards.
  EXPECT_EQ(monster_damage->calls[0].r[4], 3u);
  EXPECT_EQ(monster_damage->calls[0].r[8], 25u);  // the speed 256 over 10
  EXPECT_TRUE(in_use(i));
  EXPECT_EQ(slot(i).get(projectile_data::owner), 1);
  EXPECT_EQ(coords(body(i).address), before);
  EXPECT_EQ(effects->calls.size(), 1u);
  (void)m;
}

TEST_F(ProjectileMovementTest, TheBallScoresInItsTeamsGoalAndDropsElsewhere) {
  Recorded& scored = record(game::player_recovered_evidence);
  Recorded& dropped = record(game::new_item);
  stand_in(game::get_item_kind, [](GuestContext& c) { c.r[3] = 6; });
  game::world().set(game::world_state_data::game_type, 1);
  game::get_polygon(0).set(game::polygon_data::type, 4);
  // The goal's team. Only the player's team changes between the two throws, 2 and then 1, and that
  // decides between scoring and dropping.
  game::get_polygon(0).set(game::polygon_data::permutation, 2);
  player(0).set(game::player_data::team, 2);
  player(0).set(game::player_data::monster_index, 5);  // the thrower's body
  game::world().set(game::world_state_data::player_count, 1);

  int32_t i = fire(kBall, 0, point(500, 500, 50), vec(100, 0, -100), 0, 5);
  // The item number is put in by hand, and comes back as the second argument of new_item when the
  // ball is dropped.
  slot(i).set(projectile_data::permutation, 12);
  tick(i);
  EXPECT_FALSE(in_use(i));
  ASSERT_EQ(scored.calls.size(), 1u);
  EXPECT_EQ(scored.calls[0].r[3], 0u);
  EXPECT_TRUE(dropped.calls.empty());
  EXPECT_EQ(effects->calls.size(), 1u);

  player(0).set(game::player_data::team, 1);  // another team's goal
  i = fire(kBall, 0, point(500, 500, 50), vec(100, 0, -100), 0, 5);
  slot(i).set(projectile_data::permutation, 12);
  tick(i);
  ASSERT_EQ(dropped.calls.size(), 1u);
  EXPECT_EQ(dropped.calls[0].r[4], 12u);
  // The argument is the address of a location, so its coordinates have to be read from guest
  // memory.
  uint32_t at = dropped.calls[0].r[3];
  EXPECT_EQ(coords(at), (std::vector<int16_t>{500, 500, 0}));  // where it was, on the floor
  EXPECT_EQ(half(at + 6), 0);
  EXPECT_EQ(effects->calls.size(), 1u);  // a drop shows nothing
}

TEST_F(ProjectileMovementTest, RetiringAtRangeKeepsTheQuarrysCount) {
  // Steering is only recorded, so the shot keeps its straight course.
  record(game::update_guided_projectile);
  place_monster(1, 0, 900, 900);
  monster_record(1).set(monster_data::projectile_lock_count, 1);
  int32_t i = fire(kGuided, 0, point(100, 500, 500), vec(100, 0, 0), 0, -1, 0, 1);
  tick(i);
  EXPECT_FALSE(in_use(i));
  EXPECT_GE(slot(i).get(projectile_data::distance_travelled), 100);
  // The quarry's count is neither lowered nor cleared when the projectile retires.
  EXPECT_EQ(monster_record(1).get(monster_data::projectile_lock_count), 1);
  EXPECT_TRUE(area_damage->calls.empty());
}

TEST_F(ProjectileMovementTest, ContrailsStopAtTheirLimitButFlightGoesOn) {
  game::Ref<projectile_definition> d = type(kShot);
  d.set(projectile_definition::contrail_effect, 5);
  d.set(projectile_definition::ticks_between_contrails, 1);
  d.set(projectile_definition::maximum_contrails, 2);
  // Must be set before firing, because the velocity is fixed at creation: three quarters of 40 is
  // 30 a tick, so four ticks cover 120, past the 100 checked below.
  d.set(projectile_definition::speed, 40);
  int32_t i = fire(kShot, 0, point(100, 500, 500), vec(100, 0, 0));
  int16_t x0 = body(i).get(map_object::x);
  for (int k = 0; k < 4; ++k) tick(i);
  EXPECT_EQ(effects->calls.size(), 2u);
  EXPECT_EQ(effects->calls[0].r[3] != 0, true);
  EXPECT_EQ(effects->calls[0].r[5], 5u);
  EXPECT_GT(body(i).get(map_object::x), x0 + 100);
  // -1 means no limit, and it takes effect in mid-flight: three more ticks add three contrails to
  // the two, making five.
  d.set(projectile_definition::maximum_contrails, -1);
  for (int k = 0; k < 3; ++k) tick(i);
  EXPECT_EQ(effects->calls.size(), 5u);
}

TEST_F(ProjectileMovementTest, AFloatingProjectileRidesTheCurrent) {
  game::get_polygon(0).set(game::polygon_data::media_index, 0);
  set_media(0, 300, 0, 8);  // flowing east
  int32_t i = fire(kFloater, 0, point(500, 500, 300), vec(100, 0, 0));
  EXPECT_EQ(flags(slot(i).get(projectile_data::object)) & 0x0100, 0x0100);
  // 0x0200 marks the object as floating on the surface, which lets it move along at height 300
  // without striking the liquid.
  body(i).set(map_object::flags, uint16_t(body(i).get(map_object::flags) | 0x0200));
  // A large sideways velocity, so that a zero afterwards proves it was replaced and not added to.
  set_velocity(slot(i).get(projectile_data::object), 0, 5000, 0);
  tick(i);
  // The old horizontal velocity is replaced by the current's impulse, turned half a circle.
  EXPECT_LT(body(i).get(map_object::velocity_x), 0);
  EXPECT_EQ(body(i).get(map_object::velocity_y), 0);
  EXPECT_TRUE(in_use(i));
}

TEST_F(ProjectileMovementTest, TheFlybySoundPlaysOnce) {
  for (int16_t m : {5, 6}) {
    place_monster(m, 0, int16_t(m == 5 ? 600 : 900), 500, 0);
    monster_record(m).set(monster_data::type, 0);
  }
  // High enough to pass over both bodies. Four ticks of 192 take it from 300 to 1068, beyond the
  // second at 900.
  int32_t i = fire(kShot, 0, point(300, 500, 700), vec(100, 0, 0));
  for (int k = 0; k < 4; ++k) tick(i);
  ASSERT_TRUE(in_use(i));
  ASSERT_EQ(sounds->calls.size(), 1u);  // over the first player, not again over the second
  EXPECT_EQ(sounds->calls[0].r[4], 7u);
  // This bit remembers that the sound has played, which keeps the second body from setting it off
  // again.
  EXPECT_EQ(slot(i).get(projectile_data::flags) & 0x4000, 0x4000);
}

TEST_F(ProjectileMovementTest, ADirectHitDamagesSceneryButNotWalls) {
  Recorded& scenery = record(game::damage_scenery);
  set_scenery(0, 0, 50, 500);
  int32_t s = place_scenery(0, 0, 700, 500, 0);
  int32_t i = fire(kShot, 0, point(550, 500, 100), vec(100, 0, 0));
  tick(i);
  EXPECT_FALSE(in_use(i));
  ASSERT_EQ(scenery.calls.size(), 1u);
  EXPECT_EQ(scenery.calls[0].r[5], uint32_t(s));
  EXPECT_EQ(coords(scenery.calls[0].r[3]), (std::vector<int16_t>{550, 500, 100}));  // from the start point

  // Aimed from y 100 to about -92, so it meets the outer wall. The scenery count must stay at the
  // one call from the first shot.
  i = fire(kShot, 0, point(500, 100, 100), vec(0, -100, 0));
  tick(i);
  EXPECT_FALSE(in_use(i));
  EXPECT_EQ(scenery.calls.size(), 1u);
  EXPECT_TRUE(monster_damage->calls.empty());
  EXPECT_TRUE(area_damage->calls.empty());
  EXPECT_EQ(effects->calls.size(), 2u);  // the detonation shows at both
}

}  // namespace

}  // namespace VH_TEST_UNIT
