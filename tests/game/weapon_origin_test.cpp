// The origin of a shot on a level whose lines and polygons disagree: the walk out along the
// shot's lead to the wall it leaves the map by ends however the lines lead round.
#include "game/actors/weapon_play.h"
#include "player_body_fixture.h"
#include "support/back_edge_bound.h"
#include "support/disagreeing_maps.h"

namespace VH_TEST_UNIT {

using game::player_data;

namespace {

struct WeaponOriginTest : PlayerBodyTest {};

TEST_F(WeaponOriginTest, TheWalkToTheWallEndsOnALevelWhoseLinesDisagree) {
  // A trigger without offsets: the origin lies 128 ahead of the eye.
  const uint32_t trigger = new_global(game::trigger_definition::kSize);
  stand_in(game::get_player_trigger_definition, [trigger](GuestContext& c) { c.r[3] = trigger; });
  BackEdgeBound bound;
  for (const disagreeing_maps::Damaged& d : disagreeing_maps::of_grid()) {
    SCOPED_TRACE(d.what);
    load_map(d.map);
    give_body(0, 0, d.polygon);
    player(0).set(player_data::x, d.x);
    player(0).set(player_data::y, d.y);
    player(0).set(player_data::z, 0);
    player(0).set(player_data::camera_x, d.x);
    player(0).set(player_data::camera_y, d.y);
    player(0).set(player_data::camera_z, 400);
    player(0).set(player_data::facing, d.facing);
    player(0).set(player_data::elevation, 0);
    const uint32_t out = new_global(16);
    if (!bound.ends([&] { call(game::calculate_weapon_origin_and_vector, {0, out, out + 6, out + 12, 0, 0}); })) {
      ADD_FAILURE() << "the walk went on";
      continue;
    }
    // A polygon of the level, or none where the lines lead the origin off it.
    EXPECT_GE(half(out + 12), -1);
    EXPECT_LT(half(out + 12), 9);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
