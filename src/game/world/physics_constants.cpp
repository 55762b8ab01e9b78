// The physics constants a mover runs on, and the player's block of physics variables: its
// reset, the per-tick driver that advances it and applies it to the player's body, and two
// small helpers.
#include "game/network/network.h"
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {
int16_t level_physics_model() {
  return Ref<map_information_data>{map_information.get()}.get(map_information_data::physics_model);
}
Ref<physics_variables> physics_of(int32_t player) { return get_player(player).at(player_data::physics); }
}  // namespace
}  // namespace game

// get_physics_constants_for_model(model, action flags address or 0) -> the walking record,
// or the running one while the flags word has the run bit. The model selects no record;
// a model other than 0 or 1, or a table without a running record, gives the walking one.
VH_ROUTINE(get_physics_constants_for_model) {
  int32_t model = s16(ctx.r[3]);
  uint32_t flags_address = ctx.r[4];
  int32_t record = kWalkingConstants;
  if ((model == 0 || model == 1) && flags_address != 0 && (load<uint32_t>(flags_address) & kActionRun) &&
      number_of_physics_constants.get() > kRunningConstants)
    record = kRunningConstants;
  ctx.r[3] = physics_models.get() + uint32_t(record) * physics_constants::kSize;
}

// initialize_player_physics_variables(player): the block at rest where the player's body
// stands, facing its way, standing upright; then applied to the body as a reset.
VH_ROUTINE(initialize_player_physics_variables) {
  int32_t player = s16(ctx.r[3]);
  Ref<player_data> p = get_player(player);
  Ref<monster_data> monster = get_monster(p.get(player_data::monster_index));
  Ref<map_object> object = get_object(monster.get(monster_data::object));
  uint32_t constants = self.call(get_physics_constants_for_model, level_physics_model(), int16_t(0));

  Ref<physics_variables> v = physics_of(player);
  v.set(physics_variables::glance, 0);
  int32_t heading = int32_t(uint32_t(int32_t(object.get(map_object::facing))) << 16);
  v.set(physics_variables::heading, heading);
  v.set(physics_variables::reset_heading, heading);
  v.set(physics_variables::elevation, 0);
  v.set(physics_variables::reserved_60, 0);
  v.set(physics_variables::pitch_speed, 0);
  v.set(physics_variables::turn_speed, 0);
  v.set(physics_variables::forward_speed, 0);
  v.set(physics_variables::sidestep_speed, 0);

  v.set(physics_variables::position_x, to_physics(object.get(map_object::x)));
  v.set(physics_variables::position_y, to_physics(object.get(map_object::y)));
  v.set(physics_variables::position_z, to_physics(object.get(map_object::z)));
  for (uint32_t k = 0; k < 3; ++k)
    v.set(physics_variables::previous_position, k, v.get(physics_variables::position, k));
  v.set(physics_variables::previous_heading, v.get(physics_variables::heading));

  v.set(physics_variables::reserved_80, 0);
  object.set(map_object::velocity_z, 0);
  object.set(map_object::velocity_y, 0);
  object.set(map_object::velocity_x, 0);

  v.set(physics_variables::height, Ref<physics_constants>{constants}.get(physics_constants::standing_height));
  v.set(physics_variables::step_phase, 0);
  v.set(physics_variables::step_amplitude, 0);
  v.set(physics_variables::motion_state, kMotionStanding);
  v.set(physics_variables::physics_flags, 0);
  v.set(physics_variables::previous_physics_flags, 0);

  self.call(instantiate_physics_variables, constants, int16_t(player), int16_t(1));
}

// update_player_physics_variables(player, action flags address): one tick of the player's
// physics with the walking or running constants (always walking on a slippery floor).
VH_ROUTINE(update_player_physics_variables) {
  int32_t player = s16(ctx.r[3]);
  uint32_t flags_address = ctx.r[4];
  Ref<player_data> p = get_player(player);
  Ref<map_object> object = get_object(p.get(player_data::object_index));
  int16_t type = get_polygon(object.get(map_object::polygon)).get(polygon_data::type);
  uint32_t constants = type == kPolygonSlippery
                           ? self.call(get_physics_constants_for_model, level_physics_model(), uint32_t(0))
                           : self.call(get_physics_constants_for_model, level_physics_model(), flags_address);
  self.call(physics_update, constants, p.address, flags_address);
  self.call(instantiate_physics_variables, constants, int16_t(player), int16_t(0));
}

// get_player_forward_velocity_scale(player) -> the player's own forward speed.
VH_ROUTINE(get_player_forward_velocity_scale) {
  ctx.r[3] = uint32_t(physics_of(s16(ctx.r[3])).get(physics_variables::forward_speed));
}

// adjust_player_for_polygon_height_change(monster, polygon, new floor, new ceiling): a
// player standing in the polygon, not above its floor as it was, is moved to the new floor.
VH_ROUTINE(adjust_player_for_polygon_height_change) {
  int32_t monster = s16(ctx.r[3]);
  int32_t polygon = s16(ctx.r[4]);
  int32_t new_floor = s16(ctx.r[5]);
  int32_t player = s16(self.call(monster_index_to_player_index, int16_t(monster)));
  // A body of no player (the answer is then the player count) rides the floor as a monster:
  // standing on it, it moves to the new floor.
  if (!is_player_in_game(player)) {
    Ref<map_object> o = get_object(get_monster(monster).get(monster_data::object));
    if (o.get(map_object::z) == get_polygon(polygon).get(polygon_data::floor_height)) o.set(map_object::z, int16_t(new_floor));
    return;
  }
  Ref<player_data> p = get_player(player);
  Ref<physics_variables> v = physics_of(player);
  if (p.get(player_data::polygon) != polygon) return;
  if (to_map(v.get(physics_variables::position_z)) > get_polygon(polygon).get(polygon_data::floor_height)) return;
  v.set(physics_variables::position_z, to_physics(new_floor));
  v.set(physics_variables::floor_z, to_physics(new_floor));
  if (p.get(player_data::flags) & kPlayerIsDead)
    get_object(p.get(player_data::object_index)).set(map_object::velocity_z, 0);
}
