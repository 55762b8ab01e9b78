// The origin of a shot on a level whose lines and polygons disagree: the walk out along the
// shot's lead to the wall it leaves the map by ends however the lines lead round, and a shot
// whose origin that walk leaves in no polygon places nothing outside the level's polygons.
#include <cstring>

#include "game/actors/projectiles.h"
#include "game/actors/weapon_play.h"
#include "player_body_fixture.h"
#include "support/back_edge_bound.h"
#include "support/disagreeing_maps.h"
#include "support/projectile_writer.h"

namespace VH_TEST_UNIT {

using game::player_data;

namespace {

struct WeaponOriginTest : PlayerBodyTest {
  // Player 0 in the damaged level, at its way across, the eye 400 up.
  void stand_at_way_across(const disagreeing_maps::Damaged& d) {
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
  }
};

TEST_F(WeaponOriginTest, TheWalkToTheWallEndsOnALevelWhoseLinesDisagree) {
  // A trigger without offsets: the origin lies 128 ahead of the eye.
  const uint32_t trigger = new_global(game::trigger_definition::kSize);
  stand_in(game::get_player_trigger_definition, [trigger](GuestContext& c) { c.r[3] = trigger; });
  BackEdgeBound bound;
  for (const disagreeing_maps::Damaged& d : disagreeing_maps::of_grid()) {
    SCOPED_TRACE(d.what);
    stand_at_way_across(d);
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

TEST_F(WeaponOriginTest, AShotFromOutsideTheLevelPlacesNothingOutsideItsPolygons) {
  // One round, one projectile of a type without a shape; a trigger without offsets, casing
  // or recoil. The shot's projectile is made as in play: on one of these levels the walk out
  // to the wall leaves the origin in no polygon.
  const uint32_t weapon = new_global(game::weapon_definition::kSize);
  const uint32_t trigger = new_global(game::trigger_definition::kSize);
  game::Ref<game::trigger_definition>{trigger}.set(game::trigger_definition::shell_casing_type, -1);
  const uint32_t held = new_global(game::trigger_data::kSize);
  stand_in(game::get_current_weapon_definition, [weapon](GuestContext& c) { c.r[3] = weapon; });
  stand_in(game::get_player_trigger_definition, [trigger](GuestContext& c) { c.r[3] = trigger; });
  stand_in(game::GetPlayerCurrentTriggerData, [held](GuestContext& c) { c.r[3] = held; });
  for (HostRoutine r : {game::activate_nearby_monsters, game::play_weapon_sound, game::mark_weapon_display_as_dirty})
    record(r, 0);
  const std::vector<uint8_t> types = projectile_writer::write_prpx({projectile_writer::Definition{}});
  const uint32_t table = new_global(uint32_t(types.size()));
  std::memcpy(guest_ptr(table), types.data(), types.size());
  guest_write32(set_toc_slot(30860, 4), table);
  game::number_of_projectile_definitions.set(1);
  guest_write32(set_toc_slot(31004, 4), new_global(game::kProjectileArraySize));
  game::projectile_type_override.set(-1);
  game::flagged_projectile_type_override.set(-1);
  guest_write32(set_toc_slot(30844, 4), new_global(64));

  for (const disagreeing_maps::Damaged& d : disagreeing_maps::of_grid()) {
    SCOPED_TRACE(d.what);
    stand_at_way_across(d);
    // The record before polygon 0: no liquid, no objects.
    const uint32_t guard = guard_before_polygons();
    std::memset(guest_ptr(guard), 0xFF, game::polygon_data::kSize);
    const std::vector<uint8_t> before = bytes(guard, game::polygon_data::kSize);
    game::Ref<game::trigger_data>{held}.set(game::trigger_data::rounds, 1);
    call(game::fire_weapon, {0, 0x10000, 0});
    EXPECT_EQ(bytes(guard, game::polygon_data::kSize), before) << "the record before polygon 0 was written";
    EXPECT_EQ(game::Ref<game::trigger_data>{held}.get(game::trigger_data::rounds), 0);  // the shot is made
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
