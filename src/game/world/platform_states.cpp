// Platform states: switching platforms on and off with the side effects on lights,
// neighbours and switches, the guarded entries for switches, triggers and players, and
// the monsters' judgement whether they may step onto or off a platform.
#include <algorithm>

#include "game/world/platforms.h"

namespace game {
namespace {
void states_set_dynamic(int32_t index, uint16_t set, uint16_t clear = 0) {
  Ref<platform_data> p = get_platform(index);
  p.set(platform_data::dynamic_flags, uint16_t((p.get(platform_data::dynamic_flags) & ~clear) | set));
}

// The opening between the larger floor and the smaller ceiling.
int32_t opening(int32_t floor, int32_t ceiling, Ref<polygon_data> other) {
  return std::min<int32_t>(ceiling, other.get(polygon_data::ceiling_height)) -
         std::max<int32_t>(floor, other.get(polygon_data::floor_height));
}
}  // namespace
}  // namespace game

// set_platform_state(platform, state, parent or -1) -> the platform's active state after
// the call. A platform changes state once per tick at most; a once-only platform is not
// activated again. Activation starts it after its delay (or in the next update), may turn
// its polygon's lights on and its neighbours on or off; deactivation freezes it where it
// is, may turn the lights off and the neighbours on or off. Switches showing it follow.
VH_ROUTINE(set_platform_state) {
  int32_t index = s16(ctx.r[3]);
  bool state = u8(ctx.r[4]) != 0;
  int16_t parent = int16_t(s16(ctx.r[5]));
  Ref<platform_data> p = get_platform(index);
  uint16_t d = p.get(platform_data::dynamic_flags);
  uint32_t flags = p.get(platform_data::static_flags);
  bool result = d & kPlatformActive;
  int16_t sound = -1;
  if (d & kPlatformChangedThisTick) {
    ctx.r[3] = result;
    return;
  }
  bool change = state ? !(((flags & kPlatformActivatesOnce) && (d & kPlatformHasBeenActivated)) || (d & kPlatformActive))
                      : (d & kPlatformActive) != 0;
  if (change) {
    states_set_dynamic(index, kPlatformChangedThisTick);
    int16_t polygon = p.get(platform_data::polygon_index);
    if (state) {
      states_set_dynamic(index, kPlatformHasBeenActivated, kPlatformMoving);
      p.set(platform_data::restart_countdown, (flags & kPlatformWaitsAfterActivation) ? p.get(platform_data::delay) : 0);
      if (flags & kPlatformLightsOnWhenActivated) {
        self.call(set_light_status, get_polygon(polygon).get(polygon_data::floor_lightsource_index), true);
        self.call(set_light_status, get_polygon(polygon).get(polygon_data::ceiling_lightsource_index), true);
      }
      get_platform(index).set(platform_data::parent_index, parent);
      if (get_platform(index).get(platform_data::static_flags) & kPlatformActivatesNeighboursOnActivation)
        self.call(set_adjacent_platform_states, int16_t(index), true);
      if (get_platform(index).get(platform_data::static_flags) & kPlatformDeactivatesNeighboursOnActivation)
        self.call(set_adjacent_platform_states, int16_t(index), false);
    } else {
      if (flags & kPlatformLightsOffWhenDeactivated) {
        self.call(set_light_status, get_polygon(polygon).get(polygon_data::floor_lightsource_index), false);
        self.call(set_light_status, get_polygon(polygon).get(polygon_data::ceiling_lightsource_index), false);
      }
      if (get_platform(index).get(platform_data::static_flags) & kPlatformActivatesNeighboursOnDeactivation)
        self.call(set_adjacent_platform_states, int16_t(index), true);
      if (get_platform(index).get(platform_data::static_flags) & kPlatformDeactivatesNeighboursOnDeactivation)
        self.call(set_adjacent_platform_states, int16_t(index), false);
      if (get_platform(index).get(platform_data::dynamic_flags) & kPlatformMoving) sound = kPlatformObstructedSound;
    }
    if (state) states_set_dynamic(index, kPlatformActive);
    else states_set_dynamic(index, 0, kPlatformActive);
    self.call(assume_correct_switch_position, kPanelPlatformSwitch, get_platform(index).get(platform_data::polygon_index),
              state);
    result = state;
  }
  if (sound != -1) self.call(play_platform_sound, int16_t(index), sound);
  ctx.r[3] = result;
}

// set_adjacent_platform_states(platform, state): every platform next to this one is set to
// the state, with this one as parent; a platform that keeps its changes from its parent
// leaves that one alone.
VH_ROUTINE(set_adjacent_platform_states) {
  int32_t index = s16(ctx.r[3]);
  bool state = u8(ctx.r[4]) != 0;
  int16_t polygon = get_platform(index).get(platform_data::polygon_index);
  for (int32_t i = 0; i < get_polygon(polygon).get(polygon_data::vertex_count); ++i) {
    int16_t adjacent = get_polygon(polygon).get(polygon_data::adjacent_polygon_indexes, uint32_t(i));
    int32_t neighbour = s16(self.call(polygon_index_to_platform_index, adjacent));
    if (neighbour != -1) {
      Ref<platform_data> p = get_platform(index);
      if (!(p.get(platform_data::static_flags) & kPlatformKeepsChangesFromParent) ||
          neighbour != p.get(platform_data::parent_index))
        self.call(set_platform_state, get_polygon(adjacent).get(polygon_data::permutation), state, int16_t(index));
    }
    self.poll();
  }
}

// try_and_change_platform_state(platform, state) -> 1 when it ends in the state asked. A
// platform that cannot be deactivated from outside refuses.
VH_ROUTINE(try_and_change_platform_state) {
  int32_t index = s16(ctx.r[3]);
  bool state = u8(ctx.r[4]) != 0;
  Ref<platform_data> p = get_platform(index);
  if (!state && (p.get(platform_data::dynamic_flags) & kPlatformActive) &&
      (p.get(platform_data::static_flags) & kPlatformNoOutsideDeactivation)) {
    ctx.r[3] = 0;
    return;
  }
  bool result = self.call(set_platform_state, int16_t(index), state, int16_t(-1)) & 0xFF;
  ctx.r[3] = result == state ? 1 : 0;
}

// try_and_change_tagged_platform_states(tag, state) -> 1 when any platform of the tag
// ended in the state asked; tag 0 names none.
VH_ROUTINE(try_and_change_tagged_platform_states) {
  int16_t tag = int16_t(s16(ctx.r[3]));
  bool state = u8(ctx.r[4]) != 0;
  bool changed = false;
  if (tag != 0) {
    for (int32_t i = 0; i < world().get(world_state_data::platform_count); ++i) {
      if (get_platform(i).get(platform_data::tag) == tag &&
          (self.call(try_and_change_platform_state, int16_t(i), state) & 0xFF))
        changed = true;
      self.poll();
    }
  }
  ctx.r[3] = changed ? 1 : 0;
}

// platform_was_entered(platform, by a player): a platform that the one entering may
// operate is activated; doors start only by the action key.
VH_ROUTINE(platform_was_entered) {
  int32_t index = s16(ctx.r[3]);
  bool player = u8(ctx.r[4]) != 0;
  uint32_t flags = get_platform(index).get(platform_data::static_flags);
  if (flags & kPlatformIsDoor) return;
  if ((player && (flags & kPlatformPlayerOperable)) || (!player && (flags & kPlatformMonsterOperable)))
    self.call(try_and_change_platform_state, int16_t(index), true);
}

// platform_is_legal_player_target(platform) -> 1 for a door the action key may act on: one
// players may operate (unless spent once-only), or one that answers with a refusal sound.
VH_ROUTINE(platform_is_legal_player_target) {
  Ref<platform_data> p = get_platform(s16(ctx.r[3]));
  uint32_t flags = p.get(platform_data::static_flags);
  uint32_t result = 1;
  if (!(flags & kPlatformIsDoor)) {
    result = 0;
  } else if (!(flags & kPlatformPlayerOperable) &&
             get_platform_definition(p.get(platform_data::type)).get(platform_definition::uncontrollable_sound) == -1) {
    result = 0;
  } else if ((flags & kPlatformActivatesOnce) && (p.get(platform_data::dynamic_flags) & kPlatformHasBeenActivated)) {
    result = 0;
  }
  ctx.r[3] = result;
}

// player_touch_platform_state(player, platform): the action key on a platform: an active
// moving one reverses (when it may), one standing at an end restarts at once, an inactive
// one starts when the player has its access level; every refusal is heard.
VH_ROUTINE(player_touch_platform_state) {
  int16_t player = int16_t(s16(ctx.r[3]));
  int32_t index = s16(ctx.r[4]);
  int16_t sound = -1;
  Ref<platform_data> p = get_platform(index);
  uint32_t flags = p.get(platform_data::static_flags);
  uint16_t d = p.get(platform_data::dynamic_flags);
  if (!(flags & kPlatformPlayerOperable)) {
    sound = kPlatformUncontrollableSound;
  } else if (d & kPlatformActive) {
    if (flags & kPlatformNoOutsideDeactivation) {
      sound = kPlatformUncontrollableSound;
    } else if (d & kPlatformMoving) {
      if (flags & kPlatformReversesWhenObstructed) {
        p.set(platform_data::dynamic_flags, uint16_t(d ^ kPlatformExtending));
        sound = kPlatformStartingSound;
      } else {
        sound = kPlatformUncontrollableSound;
      }
    } else {
      p.set(platform_data::restart_countdown, 0);
    }
  } else {
    if (self.call(player_has_access_level, player, get_platform(index).get(platform_data::access_level)) & 0xFF)
      self.call(set_platform_state, int16_t(index), true, int16_t(-1));
    else
      sound = kPlatformUncontrollableSound;
  }
  if (sound != -1) self.call(play_platform_sound, int16_t(index), sound);
}

// monster_can_enter_platform(platform, from polygon, height, lowest step, highest step)
// -> 3 now, 1 later (the platform will come to a usable state), 0 never.
VH_ROUTINE(monster_can_enter_platform) {
  Ref<platform_data> p = get_platform(s16(ctx.r[3]));
  Ref<polygon_data> source = get_polygon(s16(ctx.r[4]));
  int32_t height = s16(ctx.r[5]), lowest_step = s16(ctx.r[6]), highest_step = s16(ctx.r[7]);
  Ref<polygon_data> polygon = get_polygon(p.get(platform_data::polygon_index));
  int32_t floor = polygon.get(polygon_data::floor_height), ceiling = polygon.get(polygon_data::ceiling_height);
  int32_t result = kMonsterCanEnterPlatform;
  uint32_t flags = p.get(platform_data::static_flags);
  uint16_t d = p.get(platform_data::dynamic_flags);
  int16_t source_floor = source.get(polygon_data::floor_height);
  if (flags & kPlatformIsDoor) {
    if ((flags & kPlatformMonsterOperable) && p.get(platform_data::delay) >= 30) {
      floor = p.get(platform_data::lowest_floor);
      ceiling = p.get(platform_data::highest_ceiling);
      result = (d & kPlatformFullyContracted) ? kMonsterCanEnterPlatform : kMonsterMustWaitToEnterPlatform;
    }
  } else if ((d & kPlatformActive) && (flags & kPlatformMovesFloor) && !(flags & kPlatformMovesCeiling) &&
             p.get(platform_data::highest_floor) != p.get(platform_data::lowest_ceiling) &&
             (source_floor == p.get(platform_data::lowest_floor) || source_floor == p.get(platform_data::highest_floor))) {
    if (source_floor == p.get(platform_data::lowest_floor)) {
      floor = p.get(platform_data::lowest_floor);
      ceiling = p.get(platform_data::highest_ceiling);
    } else {
      floor = p.get(platform_data::highest_floor);
      ceiling = p.get(platform_data::lowest_ceiling);
    }
    result = p.get(platform_data::floor_height) == source_floor ? kMonsterCanEnterPlatform : kMonsterMustWaitToEnterPlatform;
  }
  int32_t step = floor - source_floor;
  if (step < lowest_step || step > highest_step || opening(floor, ceiling, source) < height)
    result = kMonsterCannotEnterPlatform;
  ctx.r[3] = uint32_t(result);
}

// monster_can_leave_platform(platform, to polygon, height, lowest step, highest step)
// -> 7 now, 5 later, 4 never.
VH_ROUTINE(monster_can_leave_platform) {
  Ref<platform_data> p = get_platform(s16(ctx.r[3]));
  Ref<polygon_data> destination = get_polygon(s16(ctx.r[4]));
  int32_t height = s16(ctx.r[5]), lowest_step = s16(ctx.r[6]), highest_step = s16(ctx.r[7]);
  Ref<polygon_data> polygon = get_polygon(p.get(platform_data::polygon_index));
  int32_t floor = polygon.get(polygon_data::floor_height), ceiling = polygon.get(polygon_data::ceiling_height);
  int32_t result = kMonsterCanLeavePlatform;
  uint32_t flags = p.get(platform_data::static_flags);
  uint16_t d = p.get(platform_data::dynamic_flags);
  int16_t destination_floor = destination.get(polygon_data::floor_height);
  if (flags & kPlatformIsDoor) {
    floor = p.get(platform_data::lowest_floor);
    ceiling = p.get(platform_data::highest_ceiling);
  } else if ((d & kPlatformActive) && (flags & kPlatformMovesFloor) && !(flags & kPlatformMovesCeiling) &&
             (destination_floor == p.get(platform_data::lowest_floor) ||
              destination_floor == p.get(platform_data::highest_floor))) {
    floor = destination_floor;
    result = p.get(platform_data::floor_height) == destination_floor ? kMonsterCanLeavePlatform
                                                                       : kMonsterMustWaitToLeavePlatform;
  }
  int32_t step = destination_floor - floor;
  if (step < lowest_step || step > highest_step || opening(floor, ceiling, destination) < height)
    result = kMonsterCannotLeavePlatform;
  ctx.r[3] = uint32_t(result);
}
