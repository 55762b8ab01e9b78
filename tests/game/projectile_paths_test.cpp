// The path of a projectile within one tick on a small level: a room, a room with a floor
// step, a liquid, and a teleporting polygon in a row; surfaces before walls before objects,
// the contact table, the stain sites, and the attack's test shot. And the path through a
// level whose lines and polygons disagree.
#include <utility>
#include <vector>

#include "game/world/map.h"
#include "projectile_fixture.h"
#include "support/back_edge_bound.h"
#include "support/disagreeing_maps.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::projectile_definition;
using game::side_data;

namespace {

// Polygons 1024 square in a row along x: 0 a room, 1 a floor step (256), 2 a liquid
// (surface 300), 3 a teleporting polygon leading back to polygon 0.
std::vector<map_builder::PolygonDef> row() {
  auto square = [](int16_t x0) {
    return std::vector<map_builder::Vertex>{{x0, 0}, {int16_t(x0 + 1024), 0}, {int16_t(x0 + 1024), 1024}, {x0, 1024}};
  };
  std::vector<map_builder::PolygonDef> p(4);
  for (int i = 0; i < 4; ++i) p[size_t(i)].vertices = square(int16_t(1024 * i));
  p[1].floor = 256;
  p[2].media = 0;
  p[3].type = 10;
  p[3].permutation = 0;
  return p;
}

struct Result {
  uint32_t flags;
  std::vector<int16_t> end;
  int16_t polygon, obstruction, site;
  uint32_t shape;
};

struct ProjectilePathsTest : ProjectileTest {
  void SetUp() override {
    ProjectileTest::SetUp();
    load_map(map_builder::build(row()));
    all_neighbours(4);
    set_media(0, 300);
    projectile_writer::Definition shot = projectile_writer::shot();
    projectile_writer::Definition guided = shot;
    guided.flags = 0x01;
    install_types({shot, guided});
    outputs = new_global(16);
    stand_in(game::monster_index_to_player_index, [](GuestContext& c) { c.r[3] = c.r[3] == 9 ? 0 : 0xFFFFFFFFu; });
  }
  Result path(int16_t type, int16_t polygon, std::vector<int16_t> from, std::vector<int16_t> to, uint32_t object = 0,
              int16_t owner = -1, int16_t radius = 0) {
    uint32_t start = point(from[0], from[1], from[2]), end = point(to[0], to[1], to[2]);
    game::store<int32_t>(kInitialStackPointer + 56, radius);
    game::store<uint32_t>(kInitialStackPointer + 60, outputs + 8);
    game::store<uint32_t>(kInitialStackPointer + 64, outputs + 4);
    Result r;
    r.flags = call(game::translate_projectile, {uint32_t(int32_t(type)), start, uint32_t(int32_t(polygon)), end, outputs,
                                                uint32_t(int32_t(owner)), outputs + 2, object});
    r.end = coords(end);
    r.polygon = half(outputs);
    r.obstruction = half(outputs + 2);
    r.site = half(outputs + 4);
    r.shape = game::load<uint32_t>(outputs + 8);
    return r;
  }
  // Every side of polygon p drawn with this transfer mode.
  void side_modes(int p, int16_t mode) {
    for (int s = 0; s < game::world().get(game::world_state_data::side_count); ++s)
      if (game::get_side(s).get(side_data::polygon_index) == p) game::get_side(s).set(side_data::primary_transfer_mode, mode);
  }
  uint32_t outputs = 0;
};

TEST_F(ProjectilePathsTest, SurfacesInTheirOrder) {
  struct Case {
    const char* what;
    int16_t polygon;
    std::vector<int16_t> from, to;
    uint32_t flags;
    int16_t end_z, result_polygon, obstruction, site;  // site -2: a side, checked below
  };
  const std::vector<Case> cases = {
      {"below the floor", 0, {512, 512, 100}, {600, 512, -100}, 0x00A, 0, 0, 0, 0},
      {"above the ceiling", 0, {512, 512, 900}, {512, 512, 1100}, 0x022, 1024, 0, 0, 0},
      {"falling onto the liquid", 2, {2560, 512, 500}, {2560, 512, -50}, 0x042, 300, 2, 2, -1},
      {"into the room beyond", 0, {512, 512, 500}, {1536, 512, 500}, 0, 500, 1, -1, -1},
      {"below the step's opening", 0, {512, 512, 100}, {1536, 512, 100}, 0x202, 100, 0, -1, -2},
      {"onto the step's floor", 0, {512, 512, 400}, {1536, 512, 200}, 0x00A, 256, 1, 1, 1},
      {"through the teleporter", 2, {2560, 512, 500}, {3584, 512, 400}, 0, 400, 0, -1, -1},
  };
  for (const Case& c : cases) {
    Result r = path(0, c.polygon, c.from, c.to);
    EXPECT_EQ(r.flags, c.flags) << c.what;
    EXPECT_EQ(r.end[2], c.end_z) << c.what;
    EXPECT_EQ(r.polygon, c.result_polygon) << c.what;
    EXPECT_EQ(r.obstruction, c.obstruction) << c.what;
    if (c.site != -2) {
      EXPECT_EQ(r.site, c.site) << c.what;
    } else {
      EXPECT_EQ(r.end[0], 1024) << c.what;
      ASSERT_NE(r.site, -1) << c.what;  // a low side, drawn in mode 0
      EXPECT_EQ(game::get_side(r.site).get(side_data::polygon_index), 0) << c.what;
    }
  }
  // The teleporter carries the end point to the destination's centre.
  Result t = path(0, 2, {2560, 512, 500}, {3584, 512, 400});
  EXPECT_EQ(t.end, (std::vector<int16_t>{512, 512, 400}));
}

TEST_F(ProjectilePathsTest, ASubmergedOrFloatingProjectileIgnoresTheSurface) {
  int32_t o = place(3, 2, 2560, 512, 100);
  object(o).set(map_object::flags, uint16_t(flags(o) | 0x0040));
  Result r = path(0, 2, {2560, 512, 100}, {2600, 512, -50}, object(o).address);
  EXPECT_EQ(r.flags, 0u);  // neither the surface nor the floor below it
  EXPECT_EQ(r.end, (std::vector<int16_t>{2600, 512, -50}));
  object(o).set(map_object::flags, uint16_t((flags(o) & ~0x0040) | 0x0200));
  EXPECT_EQ(path(0, 2, {2560, 512, 400}, {2560, 512, 250}, object(o).address).flags, 0u);
  // Without an object the surface counts.
  EXPECT_EQ(path(0, 2, {2560, 512, 400}, {2560, 512, 250}).flags, 0x042u);
}

TEST_F(ProjectilePathsTest, SkySurfacesAndLandscapedWalls) {
  game::get_polygon(0).set(game::polygon_data::ceiling_transfer_mode, 9);
  Result r = path(0, 0, {512, 512, 900}, {512, 512, 1100});
  EXPECT_EQ(r.flags, 0x0A2u);
  EXPECT_EQ(r.site, -1);
  // The outer wall: stainable in mode 0, sky in mode 9.
  r = path(0, 0, {512, 512, 500}, {512, -100, 500});
  EXPECT_EQ(r.flags, 0x202u);
  EXPECT_EQ(r.end[1], 0);
  ASSERT_NE(r.site, -1);
  EXPECT_EQ(game::get_side(r.site).get(side_data::polygon_index), 0);
  side_modes(0, 9);
  r = path(0, 0, {512, 512, 500}, {512, -100, 500});
  EXPECT_EQ(r.flags, 0x282u);
  EXPECT_EQ(r.site, -1);
}

// A wall with no side toward the shot's polygon, which valid maps hold: a wall is hit, and
// there is no side to stain.
TEST_F(ProjectilePathsTest, AWallWithNoSideTowardThePolygonHasNoStainSite) {
  Result r = path(0, 0, {512, 512, 500}, {512, -100, 500});
  ASSERT_NE(r.site, -1);
  game::Ref<game::line_data> wall = game::get_line(game::get_side(r.site).get(side_data::line_index));
  if (wall.get(game::line_data::clockwise_polygon_side_index) == r.site)
    wall.set(game::line_data::clockwise_polygon_side_index, -1);
  else
    wall.set(game::line_data::counterclockwise_polygon_side_index, -1);
  r = path(0, 0, {512, 512, 500}, {512, -100, 500});
  EXPECT_EQ(r.flags, 0x202u);
  EXPECT_EQ(r.end[1], 0);
  EXPECT_EQ(r.polygon, 0);
  EXPECT_EQ(r.site, -1);
}

TEST_F(ProjectilePathsTest, TheFlagsFollowTheGamesTable) {
  set_jump_table(23936, {0x01031208, 0x010311E4, 0x010311EC, 0x010311DC, 0x010311FC, 0x010311D4, 0x010311F4});
  EXPECT_EQ(path(0, 0, {512, 512, 100}, {512, 512, -100}).flags, 0x022u);
  EXPECT_EQ(path(0, 0, {512, 512, 900}, {512, 512, 1100}).flags, 0x00Au);
}

TEST_F(ProjectilePathsTest, ObjectsOnTheClippedPath) {
  // The farther monster is placed last, so it comes first in the polygon's list.
  int32_t near = place_monster(2, 0, 500, 512);
  int32_t far = place_monster(1, 0, 800, 512);
  monster_record(2).set(monster_data::projectile_lock_count, 2);
  // Scenery behind the wall is gathered (a neighbour's) but not reached.
  set_scenery(0, 0, 50, 500);
  place_scenery(0, 1, 1200, 512, 256);

  Result r = path(0, 0, {100, 512, 100}, {1500, 512, 100});  // stopped by the step's wall
  EXPECT_EQ(r.flags, 0x006u);
  EXPECT_EQ(r.obstruction, near);
  EXPECT_EQ(r.polygon, 0);
  EXPECT_LT(r.end[0], 500);
  // A guided type takes the monster fewer projectiles hunt.
  EXPECT_EQ(path(1, 0, {100, 512, 100}, {1500, 512, 100}).obstruction, far);
  // The owner is never hit.
  EXPECT_EQ(path(0, 0, {100, 512, 100}, {1000, 512, 100}, 0, 2).obstruction, far);
  // Scenery in the open is hit.
  Result s = path(0, 1, {1100, 512, 300}, {1900, 512, 300});
  EXPECT_EQ(s.flags, 0x102u);
}

TEST_F(ProjectilePathsTest, ANearMissOfTheViewedPlayer) {
  int32_t o = place_monster(9, 0, 600, 512, 0);
  monster_record(9).set(monster_data::type, 0);
  Result r = path(0, 0, {100, 512, 700}, {1000, 512, 700});  // over its head
  EXPECT_EQ(r.flags, 0x001u);
  game::store<int16_t>(current_player_variable, 1);
  EXPECT_EQ(path(0, 0, {100, 512, 700}, {1000, 512, 700}).flags, 0u);
  game::store<int16_t>(current_player_variable, 0);
  EXPECT_EQ(path(0, 0, {100, 512, 700}, {1000, 512, 700}, 0, 9).flags, 0u);  // its own shot
  (void)o;
}

TEST_F(ProjectilePathsTest, StainVariantsChangeOnlyTheShapeIndex) {
  int32_t o = place(3, 0, 512, 512, 100);
  game::Ref<projectile_definition> d = type(0);
  d.set(projectile_definition::stain_shape, 0xAB0013FEu);  // bits 24..31 set, index 0x3FE
  d.set(projectile_definition::flags, 0x1000);
  d.set(projectile_definition::maximum_contrails, 0);  // no variant count: the whole number
  game::random_seed.set(777);
  uint32_t r0 = call(game::random) & 0xFFFF;
  game::random_seed.set(777);
  Result r = path(0, 0, {512, 512, 100}, {512, 512, -100}, object(o).address);
  EXPECT_EQ(r.shape, ((0x3FEu + r0) & 0x3FFu) | 0x001000u);
  // Without an object no stain shape is given.
  d.set(projectile_definition::flags, 0);
  game::store<int32_t>(outputs + 8, 5);
  EXPECT_EQ(path(0, 0, {512, 512, 100}, {512, 512, -100}).shape, 0xFFFFFFFFu);
}

TEST_F(ProjectilePathsTest, TheTestShot) {
  place_monster(1, 0, 800, 512, 0);
  uint32_t result = new_global(2);
  auto preflight = [&](std::vector<int16_t> from, std::vector<int16_t> to) {
    game::store<int16_t>(result, 55);
    return call(game::preflight_projectile, {point(from[0], from[1], from[2]), 0, point(to[0], to[1], to[2]), 0, 0,
                                             uint32_t(-1), 0, result});
  };
  EXPECT_EQ(preflight({100, 512, 100}, {900, 512, 100}), 1u);
  EXPECT_EQ(half(result), 1);
  EXPECT_EQ(preflight({100, 512, 100}, {100, 900, 100}), 0u);
  EXPECT_EQ(half(result), -1);
  // Too steep, or from the floor itself: not tried, the result untouched.
  EXPECT_EQ(preflight({700, 512, 100}, {800, 512, 400}), 0u);
  EXPECT_EQ(half(result), 55);
  EXPECT_EQ(preflight({100, 512, 0}, {900, 512, 100}), 0u);
  EXPECT_EQ(half(result), 55);
}

// A level whose lines and polygons disagree: a shot across it, and a monster's test shot
// along the same way, end however the lines lead round. A walk the lines lead round ends as
// at a wall, in a polygon of the level.
TEST_F(ProjectilePathsTest, PathsThroughLinesAndPolygonsThatDisagreeEnd) {
  BackEdgeBound bound;
  for (const disagreeing_maps::Damaged& d : disagreeing_maps::of_grid()) {
    SCOPED_TRACE(d.what);
    load_map(d.map);
    stand_in(game::possible_intersecting_objects, [](GuestContext&) {});
    const std::pair<int16_t, int16_t> to = disagreeing_maps::ahead(d.x, d.y, d.facing, 2048);
    const int16_t tx = to.first, ty = to.second;
    Result r{};
    if (bound.ends([&] { r = path(0, d.polygon, {d.x, d.y, 500}, {tx, ty, 500}); })) {
      EXPECT_EQ(r.flags, 0x202u);
      EXPECT_EQ(r.obstruction, -1);
      EXPECT_GE(r.polygon, 0);
      EXPECT_LT(r.polygon, 9);
    } else {
      ADD_FAILURE() << "the shot went on";
    }

    const uint32_t monster = new_global(2);
    const auto preflight = [&] {
      return call(game::preflight_projectile, {point(d.x, d.y, 500), uint32_t(d.polygon), point(tx, ty, 500), 0, 0,
                                               uint32_t(-1), 0, monster});
    };
    uint32_t hit = 1;
    if (bound.ends([&] { hit = preflight(); })) {
      EXPECT_EQ(hit, 0u);
      EXPECT_EQ(half(monster), -1);
    } else {
      ADD_FAILURE() << "the test shot went on";
    }
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
