// Guided and seeking projectiles, shrapnel, spawning, the area test and freezing a liquid.
#include <set>
#include <vector>

#include "game/world/map.h"
#include "projectile_fixture.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::projectile_data;
using game::projectile_definition;

namespace {

// Sets up a small level and three projectile types that the tests refer to by number: 0 steers
// towards a quarry, 1 has the two shrapnel sounds, and 2 spawns copies. The order in install_types
// fixes these numbers, so a new type belongs at the end.
struct ProjectileGuidanceTest : ProjectileTest {
  void SetUp() override {
    ProjectileTest::SetUp();
    all_neighbours(9);
    projectile_writer::Definition guided = projectile_writer::shot();
    guided.flags = 0x01;
    guided.speed = 128;
    guided.turn_rate = 3;
    projectile_writer::Definition burst = projectile_writer::shot();
    burst.few_shrapnel_sound = 11;
    burst.many_shrapnel_sound = 12;
    install_types({guided, burst, projectile_writer::spawning_bolt()});
  }
  // A projectile of a type at (x, 512, 100) heading along x (east, or west when dx < 0).
  int32_t launch(int16_t t, int16_t x, int16_t dx = 100, int16_t quarry = -1) {
    // Starts in polygon 0 with no owner and no spread. The vector gives the direction; the default
    // speed of -1 leaves the speed to the type.
    return fire(t, 0, point(x, 512, 100), vec(dx, 0, 0), 0, -1, 0, quarry);
  }
  // The facing is kept in the map object and the elevation in the projectile slot, so a check of
  // the heading has to read both places.
  int16_t facing_of(int32_t i) const { return object(slot(i).get(projectile_data::object)).get(map_object::facing); }
  void set_difficulty(int16_t d) { game::world().set(game::world_state_data::difficulty_level, d); }
};

TEST_F(ProjectileGuidanceTest, TheTurnIsLimitedByRateAndDifficulty) {
  place_monster(1, 0, 600, 900);
  struct Case {
    int16_t difficulty, facing, elevation;
  };
  // The turn rate is 3 and the flight starts at facing 0 and elevation 0. One update turns by 3 at
  // difficulty 2, by 5 at difficulty 0 and by 1 at difficulty 4. The quarry lies further off the
  // heading than that, so the limit decides the result.
  for (Case c : {Case{0, 5, 5}, Case{4, 1, 1}, Case{2, 3, 3}}) {
    set_difficulty(c.difficulty);
    int32_t i = launch(0, 100, 100, 1);
    call(game::update_guided_projectile, {uint32_t(i)});
    EXPECT_EQ(facing_of(i), c.facing) << c.difficulty;
    EXPECT_EQ(slot(i).get(projectile_data::elevation), c.elevation) << c.difficulty;
    // Now at the definition's full speed.
    uint32_t expected = new_global(12);
    call(game::CalcAccurateVelocityVector, {uint32_t(c.facing), uint32_t(c.elevation), 128, expected});
    EXPECT_EQ(velocity(slot(i).get(projectile_data::object)),
              (std::vector<int32_t>{game::load<int32_t>(expected), game::load<int32_t>(expected + 4),
                                    game::load<int32_t>(expected + 8)}));
    // Removes the projectile so that the next case starts without it; a second update of the same
    // one would add to the turn already made.
    call(game::remove_projectile, {uint32_t(i)});
  }
}

TEST_F(ProjectileGuidanceTest, AHalfCircleChangeKeepsItsSign) {
  set_difficulty(0);
  place_monster(1, 0, 100, 512, 0);
  int32_t east = launch(0, 900, 100, 1);  // facing 0, the quarry straight behind: +256
  call(game::update_guided_projectile, {uint32_t(east)});
  EXPECT_EQ(facing_of(east), 5);
  place_monster(2, 0, 1000, 512, 0);
  int32_t west = launch(0, 200, -100, 2);  // facing 256, the quarry behind: -256
  call(game::update_guided_projectile, {uint32_t(west)});
  // At difficulty 0 the limit is 5, so the negative difference gives 256 - 5 = 251, where the
  // eastward flight turned from 0 up to 5.
  EXPECT_EQ(facing_of(west), 251);
}

TEST_F(ProjectileGuidanceTest, DeadAndInvisibleQuarries) {
  set_difficulty(2);
  int32_t o = place_monster(1, 0, 600, 900, 0, 6);  // dying
  int32_t i = launch(0, 100, 100, 1);
  call(game::update_guided_projectile, {uint32_t(i)});
  EXPECT_EQ(slot(i).get(projectile_data::target), -1);
  EXPECT_EQ(facing_of(i), 0);

  monster_record(1).set(monster_data::action, 0);
  object(o).set(map_object::transfer_mode, 2);
  // The first update gave up the dying quarry by setting the target to -1, so it has to be set
  // again by hand before the invisible case can be tried.
  slot(i).set(projectile_data::target, 1);
  call(game::update_guided_projectile, {uint32_t(i)});
  EXPECT_EQ(slot(i).get(projectile_data::target), 1);  // kept, but not steered at
  EXPECT_EQ(facing_of(i), 0);
  // The quarry is still invisible, but at difficulty 4 it is steered at all the same, by the
  // single step that this difficulty allows.
  set_difficulty(4);
  call(game::update_guided_projectile, {uint32_t(i)});
  EXPECT_EQ(facing_of(i), 1);
}

TEST_F(ProjectileGuidanceTest, SeekersSpreadOverTheMonstersInReach) {
  place_monster(1, 0, 600, 300);
  place_monster(2, 0, 600, 512);
  place_monster(3, 0, 600, 700);
  place_monster(4, 3, 600, 3500);  // beyond the start polygon's neighbours: never seen
  std::set<int> picked;
  for (int k = 0; k < 3; ++k) {
    int32_t i = launch(0, 100);
    game::Ref<projectile_data> p = slot(i);
    // Choosing a quarry raises its lock count, and the next seeker prefers a monster with fewer
    // locks. Three seekers from the same place therefore end up on three different monsters, with
    // a count of 1 on each.
    call(game::HeatSeekTarget, {p.address, object(p.get(projectile_data::object)).address, point(300, 512, 100)});
    picked.insert(p.get(projectile_data::target));
  }
  EXPECT_EQ(picked, (std::set<int>{1, 2, 3}));
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(monster_record(m).get(monster_data::projectile_lock_count), 1) << m;

  // The owner's own monster is never taken; with nothing else in reach there is no quarry.
  int32_t i = fire(0, 0, point(100, 512, 100), vec(100, 0, 0), 0, 2);
  monster_record(1).set(monster_data::type, 0);
  // Moves monsters 1 and 3 far away, which leaves the projectile's owner, monster 2, as the near
  // one. Its lock count must stay at the 1 it got from the earlier seekers.
  object(monster_record(1).get(monster_data::object)).set(map_object::x, 30000);
  object(monster_record(3).get(monster_data::object)).set(map_object::x, 30000);
  call(game::HeatSeekTarget, {slot(i).address, object(slot(i).get(projectile_data::object)).address,
                              point(300, 512, 100)});
  EXPECT_EQ(slot(i).get(projectile_data::target), -1);
  EXPECT_EQ(monster_record(2).get(monster_data::projectile_lock_count), 1);
}

TEST_F(ProjectileGuidanceTest, ShrapnelSoundsHeadingsAndSpeed) {
  Recorded& sounds = record(game::play_polygon_sound);
  std::vector<GuestContext> shots;
  std::vector<int32_t> scales, speeds;
  // Catches the shots instead of making them. The speed is read as a halfword at offset 66, the
  // low half of the big-endian word at 64, and the damage scale as a whole word at 56.
  stand_in(game::new_projectile, [&](GuestContext& c) {
    shots.push_back(c);
    scales.push_back(game::load<int32_t>(c.r[1] + 56));
    speeds.push_back(game::load<int16_t>(c.r[1] + 66));
    c.r[3] = 0;
  });
  std::vector<std::pair<int, int>> headings;
  // Notes the facing and elevation asked for and leaves the point where it is.
  stand_in(game::translate_point3d, [&](GuestContext& c) { headings.push_back({int16_t(c.r[5]), int16_t(c.r[6])}); });
  uint32_t origin = point(500, 500, 100);
  auto burst = [&](int16_t pieces, int16_t facing, int16_t elevation, int16_t speed) {
    // Eight arguments travel in registers, so the ninth, the origin, goes on the stack at offset
    // 56.
    game::store<uint32_t>(kInitialStackPointer + 56, origin);
    call(game::CreateShrapnel, {1, uint32_t(int32_t(pieces)), 5, 0, 0, uint32_t(int32_t(facing)),
                                uint32_t(int32_t(elevation)), uint32_t(int32_t(speed))});
  };
  // Ten pieces already count as many, so sound 12 plays; the burst of nine below plays 11. The
  // headings are the given facing 100 plus 0 or 16, and the elevation 50 plus 0, 1, 4 or 5.
  burst(10, 100, 50, -1);
  ASSERT_EQ(sounds.calls.size(), 1u);
  EXPECT_EQ(sounds.calls[0].r[4], 12u);
  ASSERT_EQ(shots.size(), 10u);
  for (size_t k = 0; k < shots.size(); ++k) {
    EXPECT_EQ(shots[k].r[3], origin);
    EXPECT_EQ(shots[k].r[6], 0u);  // no spread
    EXPECT_EQ(int32_t(shots[k].r[10]), -1);
    EXPECT_EQ(scales[k], 0x10000);
    EXPECT_EQ(speeds[k], 256);  // the type's own
    EXPECT_TRUE(headings[k].first == 100 || headings[k].first == 116) << headings[k].first;
    std::set<int> lifts = {50, 51, 54, 55};
    EXPECT_TRUE(lifts.count(headings[k].second)) << headings[k].second;
  }
  burst(9, -1, -1, 40);
  EXPECT_EQ(sounds.calls[1].r[4], 11u);
  // The shots add up over the bursts: 10 and then 9 make 19, and the bursts of 0 and -3 pieces add
  // none.
  EXPECT_EQ(shots.size(), 19u);
  EXPECT_EQ(speeds.back(), 40);
  burst(0, -1, -1, -1);
  burst(-3, -1, -1, -1);
  EXPECT_EQ(sounds.calls.size(), 4u);  // the sound plays even for no pieces
  EXPECT_EQ(shots.size(), 19u);
}

TEST_F(ProjectileGuidanceTest, ABurstInNoPolygonOfTheLevelIsNeitherHeardNorThrown) {
  Recorded& sounds = record(game::play_polygon_sound);
  Recorded& shots = record(game::new_projectile, 0);
  game::store<uint32_t>(kInitialStackPointer + 56, point(500, 500, 100));
  // The count itself is the first index past the last polygon, so the two values lie just outside
  // the valid range on either side.
  for (int16_t polygon : {int16_t(-1), game::world().get(game::world_state_data::polygon_count)}) {
    SCOPED_TRACE(polygon);
    call(game::CreateShrapnel, {1, 10, 5, 0, uint32_t(int32_t(polygon)), uint32_t(-1), uint32_t(-1), uint32_t(-1)});
    EXPECT_TRUE(sounds.calls.empty());
    EXPECT_TRUE(shots.calls.empty());
  }
}

TEST_F(ProjectileGuidanceTest, SpawningSendsCopiesAtUnhuntedMonsters) {
  int32_t body = place_monster(0, 0, 500, 500);
  std::vector<int32_t> objects = {body};
  for (int m = 1; m <= 4; ++m) objects.push_back(place_monster(int16_t(m), 0, int16_t(500 + 100 * m), 800));
  // Hands back a fixed list with the body itself first, so the order of the targets is known and
  // the spawner has to pass over the monster it starts from.
  stand_in(game::MonstersInRadius, [objects](GuestContext& c) {
    for (size_t k = 0; k < objects.size(); ++k) game::store<int16_t>(c.r[3] + 2 * uint32_t(k), int16_t(objects[k]));
    c.r[3] = uint32_t(objects.size());
  });
  // The owner 7 is an arbitrary mark to follow: the copies must carry it on from the spawning
  // projectile.
  int32_t p = fire(2, 0, point(450, 500, 150), vec(100, 0, 0), 0, 7);
  ASSERT_EQ(slot(p).get(projectile_data::permutation), 3);
  call(game::SpawnProjectiles, {0, type(2).address, slot(p).address});
  std::vector<int> targets;
  for (int k = 1; k < 32; ++k)
    if (slot(k).get(projectile_data::flags) & 0x8000) {
      targets.push_back(slot(k).get(projectile_data::target));
      // The copies carry a permutation one lower than the spawner's 3, while the spawner itself
      // keeps its own, as checked further down.
      EXPECT_EQ(slot(k).get(projectile_data::permutation), 2);
      EXPECT_EQ(slot(k).get(projectile_data::owner), 7);
      // From the body, raised to the spawning projectile's height.
      EXPECT_EQ(object(slot(k).get(projectile_data::object)).get(map_object::z), 150);
    }
  EXPECT_EQ(targets, (std::vector<int>{1, 2, 3}));
  for (int m = 1; m <= 4; ++m) EXPECT_EQ(monster_record(m).get(monster_data::projectile_lock_count), m < 4 ? 1 : 0);
  EXPECT_EQ(slot(p).get(projectile_data::permutation), 3);

  // Hunted monsters are skipped: only monster 4 is left.
  call(game::SpawnProjectiles, {0, type(2).address, slot(p).address});
  EXPECT_EQ(monster_record(4).get(monster_data::projectile_lock_count), 1);
  EXPECT_EQ(monster_record(1).get(monster_data::projectile_lock_count), 1);
}

TEST_F(ProjectileGuidanceTest, TheAreaTestIgnoresItsOwnType) {
  fire(1, 0, point(500, 500, 100), vec(100, 0, 0));
  // Asks on behalf of a projectile type. The one in flight is of type 1 and lies 100 units from
  // the centre, so type 1 finds nothing and type 0 finds it.
  auto near = [&](int16_t asking) {
    return call(game::test_for_projectiles_in_radius, {uint32_t(asking), 0, 0, point(400, 500, 100), 0, 200});
  };
  EXPECT_EQ(near(1), 0u);
  EXPECT_EQ(near(0), 1u);
  // Out of the sphere: too high above the centre.
  object(slot(0).get(projectile_data::object)).set(map_object::z, 250);
  EXPECT_EQ(near(0), 0u);
}

TEST_F(ProjectileGuidanceTest, AFrozenLiquidBecomesFloor) {
  game::Ref<game::polygon_data> p = game::get_polygon(0);
  p.set(game::polygon_data::media_index, 0);
  // The transfer mode and light source get values other than 0, so that a reset while freezing
  // would show in the last two checks.
  p.set(game::polygon_data::floor_transfer_mode, 5);
  p.set(game::polygon_data::floor_lightsource_index, 3);
  set_media(0, 300);
  uint32_t definition = new_global(84);
  // The collection and shape of the frozen surface: they are packed as 7 * 1024 + 12 = 7180 into
  // the floor texture. The new floor takes the liquid's height of 300.
  game::store<int16_t>(definition + 32, 7);
  game::store<int16_t>(definition + 38, 12);
  call(game::FreezeMedia, {0, game::get_media(0).address, definition});
  EXPECT_EQ(p.get(game::polygon_data::media_index), -1);
  EXPECT_EQ(p.get(game::polygon_data::floor_height), 300);
  EXPECT_EQ(p.get(game::polygon_data::floor_texture), uint32_t((7 << 10) | 12));
  EXPECT_EQ(p.get(game::polygon_data::type), 25);
  EXPECT_EQ(p.get(game::polygon_data::floor_transfer_mode), 5);
  EXPECT_EQ(p.get(game::polygon_data::floor_lightsource_index), 3);
}

}  // namespace

}  // namespace VH_TEST_UNIT
