// A monster's physics: falling to its desired height and stepping up to it, liquids and
// splashes, the sound position, and the velocity model with friction.
#include <string>
#include <vector>

#include "monster_behaviour_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::monster_definition;
using game::polygon_data;

namespace {

// Gives each test one melee alien in the middle of square 4. It goes by two numbers: monster 0 for
// m() and the routines under test, and the object index in alien for position, velocity and object
// flags.
struct MonsterPhysicsTest : MonsterBehaviourTest {
  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    // Has to precede install_constants, which is handed walking as it stands at that moment. The
    // constant counts 64 to a map unit: 640 / 64 = 10.
    walking.gravity = 640;  // 10 map units a tick
    install_constants({walking, running});
    definition(kMeleeAlien).set(monster_definition::terminal_falling_speed, 40);
    alien = make_monster(0, kMeleeAlien, 4, 1536, 1536);
  }
  void vertical() { call(game::update_monster_vertical_physics_model, {0}); }
  int32_t alien = -1;
};

// Speed grows by 10 a tick up to the limit of 40. The first four ticks drop 10 + 20 + 30 + 40 =
// 100, the other 200 take five ticks at 40, and the landing tick clears the speed.
TEST_F(MonsterPhysicsTest, AFallAtTheTerminalSpeedLandsExactly) {
  object(alien).set(map_object::z, 300);
  // Set once for nine steps, because each step resets it to the polygon's floor, which is 0 here
  // as well.
  m(0).set(monster_data::desired_height, 0);
  std::vector<int32_t> speeds, heights;
  for (int t = 0; t < 9; ++t) {
    vertical();
    speeds.push_back(object(alien).get(map_object::velocity_z));
    heights.push_back(object(alien).get(map_object::z));
  }
  EXPECT_EQ(speeds, (std::vector<int32_t>{-10, -20, -30, -40, -40, -40, -40, -40, 0}));
  EXPECT_EQ(heights, (std::vector<int32_t>{290, 270, 240, 200, 160, 120, 80, 40, 0}));
}

TEST_F(MonsterPhysicsTest, TheTargetHeight) {
  struct Case {
    int16_t z, desired, action;
    int16_t z_after;
    int32_t vz_after;
  };
  const Case cases[] = {
      {0, 128, 0, 128, 0},     // below it (a rising floor): up at once
      {0, -1, 0, 0, 0},        // -1: the floor, so it stands
      {100, 100, 0, 100, 0},   // hovering where it wants to be
      {100, 100, 6, 90, -10},  // dying monsters fall whatever they wanted
      {100, 100, 7, 90, -10},
      {100, 100, 11, 90, -10},
  };
  for (const Case& c : cases) {
    object(alien).set(map_object::z, c.z);
    // Without this reset, the -10 left by one dying case would make the next one fall by 20, to
    // 80.
    object(alien).set(map_object::velocity_z, 0);
    m(0).set(monster_data::desired_height, c.desired);
    m(0).set(monster_data::action, c.action);
    vertical();
    EXPECT_EQ(object(alien).get(map_object::z), c.z_after) << c.desired << " " << c.action;
    EXPECT_EQ(object(alien).get(map_object::velocity_z), c.vz_after) << c.desired << " " << c.action;
    EXPECT_EQ(m(0).get(monster_data::desired_height), 0) << "reset to the polygon's floor";
  }
  // The ceiling holds a rising monster's top below it.
  game::get_polygon(4).set(polygon_data::ceiling_height, 700);
  // The alien is 600 tall, so under a ceiling of 700 its feet can be no higher than 100, while a
  // speed of 300 from 50 would carry it far past that. The action is still 11 from the last case,
  // so the desired height has no say.
  object(alien).set(map_object::z, 50);
  object(alien).set(map_object::velocity_z, 300);
  m(0).set(monster_data::desired_height, 50);
  vertical();
  EXPECT_EQ(object(alien).get(map_object::z), 100);
}

TEST_F(MonsterPhysicsTest, TheSoundPlaysFromTheMiddleRoundedUp) {
  // An odd height makes the rounding show: half of 101 is 50.5, and the sound height has to be 51
  // above a body standing at 0.
  definition(kMeleeAlien).set(monster_definition::height, 101);
  object(alien).set(map_object::x, 1500);
  vertical();
  EXPECT_EQ(m(0).get(monster_data::sound_x), 1500);
  EXPECT_EQ(m(0).get(monster_data::sound_y), 1536);
  EXPECT_EQ(m(0).get(monster_data::sound_z), 51);
  EXPECT_EQ(m(0).get(monster_data::sound_polygon), 4);
}

TEST_F(MonsterPhysicsTest, ALiquidCarriesAndHurtsWhatIsUnderItsSurface) {
  game::get_polygon(4).set(polygon_data::media_index, 0);
  // Surface at 500, current towards 128 with strength 10. The feet at 0 are under the surface
  // although the head at 600 is not.
  set_media(0, 500, 128, 10);
  log(game::get_media_damage, "media_damage");
  log(game::damage_monster, "damage");
  log(game::accelerate_object, "accelerate");
  log(game::get_media_detonation_effect, "splash_effect");
  // Only the address of these 12 bytes is compared: it must reach damage_monster unchanged as the
  // fifth argument.
  uint32_t hurt = new_global(12);
  // The second pass has the liquid answer 0, no damage: damage_monster must then not be called,
  // while the current still pushes.
  for (uint32_t damage : {hurt, 0u}) {
    calls.clear();
    answers["media_damage"] = [damage](GuestContext&) { return damage; };
    object(alien).set(map_object::velocity_x, 1000);
    object(alien).set(map_object::velocity_y, -700);
    vertical();
    ASSERT_EQ(of("media_damage").size(), 1u);
    EXPECT_EQ(of("media_damage")[0].regs.r[4], 0x10000u);
    if (damage) {
      ASSERT_EQ(of("damage").size(), 1u);
      GuestContext d = of("damage")[0].regs;
      EXPECT_EQ((std::vector<uint32_t>{d.r[3], d.r[4], d.r[5], d.r[6], d.r[7], d.r[8]}),
                (std::vector<uint32_t>{0, u(-1), u(-1), 0, hurt, 0}));
    } else {
      EXPECT_TRUE(of("damage").empty());
    }
    // The current replaces its own horizontal speed: away from the current's direction.
    EXPECT_EQ(object(alien).get(map_object::velocity_x), 0);
    // accelerate_object is logged here, not run, so the zeros show that the step itself wipes the
    // old 1000 and -700.
    EXPECT_EQ(object(alien).get(map_object::velocity_y), 0);
    ASSERT_EQ(of("accelerate").size(), 1u);
    GuestContext a = of("accelerate")[0].regs;
    // A circle has 512 steps, so the opposite of direction 128 is 128 + 256 = 384.
    EXPECT_EQ((std::vector<int32_t>{int16_t(a.r[3]), int16_t(a.r[4]), int16_t(a.r[5]), int16_t(a.r[6])}),
              (std::vector<int32_t>{alien, 0, 384, 10}));
    EXPECT_TRUE(flags(alien) & 0x0040) << "submerged";
  }
  // Above the surface: dry.
  calls.clear();
  // The polygon keeps its liquid; height alone makes the difference, with the feet at 600 over a
  // surface at 500.
  game::get_polygon(4).set(polygon_data::floor_height, 600);
  object(alien).set(map_object::z, 600);
  m(0).set(monster_data::desired_height, 600);
  vertical();
  EXPECT_TRUE(of("media_damage").empty());
  EXPECT_FALSE(flags(alien) & 0x0040);
}

// The feet decide when a splash is due. Falling from 520 at 40 a tick they reach 480, below the
// surface at 500, while the middle of the body is still at 630.
TEST_F(MonsterPhysicsTest, SplashesGoingUnderAndComingOutWhenTheLiquidHasThem) {
  definition(kMeleeAlien).set(monster_definition::height, 300);
  game::get_polygon(4).set(polygon_data::media_index, 0);
  set_media(0, 500);
  log(game::get_media_damage, "media_damage");
  log(game::accelerate_object, "accelerate");
  log(game::new_effect, "effect");
  std::vector<int16_t> effect_points;
  // The point is passed by address and the log keeps only registers, so the coordinates have to be
  // read while the call is being answered.
  answers["effect"] = [&](GuestContext& g) {
    for (int k = 0; k < 3; ++k) effect_points.push_back(game::load<int16_t>(g.r[3] + 2 * uint32_t(k)));
    return 0u;
  };
  // Only the going-under splash is defined.
  log(game::get_media_detonation_effect, "splash_effect");
  // The effect number comes back through the address in the third argument. For another kind
  // nothing is written, and the caller must take that as no effect.
  answers["splash_effect"] = [](GuestContext& g) {
    if (int16_t(g.r[4]) == 2) game::store<int16_t>(g.r[5], 7);
    return 0u;
  };
  object(alien).set(map_object::z, 520);
  object(alien).set(map_object::velocity_z, -40);
  object(alien).set(map_object::facing, 33);
  m(0).set(monster_data::desired_height, 0);
  vertical();
  ASSERT_EQ(of("splash_effect").size(), 1u);
  EXPECT_EQ(int16_t(of("splash_effect")[0].regs.r[4]), 2);
  ASSERT_EQ(of("effect").size(), 1u);
  // The splash sits on the surface at 500, not at the monster's own height.
  EXPECT_EQ(effect_points, (std::vector<int16_t>{1536, 1536, 500}));
  GuestContext e = of("effect")[0].regs;
  EXPECT_EQ((std::vector<int32_t>{int16_t(e.r[4]), int16_t(e.r[5]), int16_t(e.r[6])}), (std::vector<int32_t>{4, 7, 33}));

  // Coming out (a step up through the surface): kind 3, which this liquid leaves undefined.
  calls.clear();
  object(alien).set(map_object::z, 490);
  object(alien).set(map_object::velocity_z, 0);
  m(0).set(monster_data::desired_height, 600);
  vertical();
  ASSERT_EQ(of("splash_effect").size(), 1u);
  EXPECT_EQ(int16_t(of("splash_effect")[0].regs.r[4]), 3);
  EXPECT_TRUE(of("effect").empty());
  // Staying on one side: no splash asked for.
  calls.clear();
  // The last step put the desired height back to the floor at 0, so this one starts a fall from
  // 600 to 590, still above 500.
  vertical();
  EXPECT_TRUE(of("splash_effect").empty());
}

TEST_F(MonsterPhysicsTest, KnockBackMovesTheBodyWithFrictionOnTheFloor) {
  log(game::DecelerateObject, "friction");
  log(game::monster_moved, "moved");
  definition(kMeleeAlien).set(monster_definition::mass, 200);
  // Both masses are 200, so the argument checked below is the same whichever of them is read.
  object(alien).set(map_object::mass, 200);
  for (int16_t type : {int16_t(0), int16_t(25)}) {
    calls.clear();
    game::get_polygon(4).set(polygon_data::type, type);
    object(alien).set(map_object::x, 1536);
    set_velocity(alien, 640, 0, 0);
    call(game::update_monster_physics_model, {0});
    EXPECT_EQ(object(alien).get(map_object::x), 1546) << type;
    ASSERT_EQ(of("friction").size(), 1u);
    GuestContext f = of("friction")[0].regs;
    // Friction is given the address of the velocity, so it can slow the body in place.
    EXPECT_EQ(f.r[3], object(alien).address_of(map_object::velocity_x));
    EXPECT_EQ(int16_t(f.r[4]), 200);
    EXPECT_EQ(int16_t(f.r[5]), type == 25 ? 1 : 3);
  }
  // Off the floor it falls, without friction; into the next square it reports the move.
  calls.clear();
  game::get_polygon(4).set(polygon_data::type, 0);
  // The squares are 1024 wide, so the step of 10 carries the body over the border at 2048.
  object(alien).set(map_object::x, 2040);
  object(alien).set(map_object::z, 200);
  set_velocity(alien, 640, 0, 0);
  call(game::update_monster_physics_model, {0});
  EXPECT_EQ(object(alien).get(map_object::x), 2050);
  EXPECT_EQ(object(alien).get(map_object::polygon), 5);
  // This model keeps 64 to a map unit in velocity_z, where the vertical model alone leaves whole
  // units (-10 in the tests above). The drop is the same 10, from 200 to 190.
  EXPECT_EQ(object(alien).get(map_object::velocity_z), -640) << "gravity, in physics units";
  EXPECT_EQ(object(alien).get(map_object::z), 190);
  EXPECT_TRUE(of("friction").empty());
  ASSERT_EQ(of("moved").size(), 1u);
  // The second argument is the square it left; the object is already in 5 by now.
  EXPECT_EQ(int16_t(of("moved")[0].regs.r[4]), 4);
}

TEST_F(MonsterPhysicsTest, AnObjectInTheWayStopsTheKnockBack) {
  log(game::DecelerateObject, "friction");
  // The two radii, 128 and 160, leave a gap of 5, less than the step of 10. The move is refused
  // outright, not shortened to fit.
  make_monster(1, kRangedMonster, 4, 1536 + 128 + 160 + 5, 1536);
  set_velocity(alien, 640, 0, 0);
  call(game::update_monster_physics_model, {0});
  EXPECT_EQ(object(alien).get(map_object::x), 1536);
  EXPECT_EQ(object(alien).get(map_object::velocity_x), 640) << "kept for the next tick";
  EXPECT_EQ(of("friction").size(), 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
