// Triggers and the shot: pulling the trigger fires an idle weapon or starts a charge,
// releasing it fires a charged one; a shot launches its projectiles from in front of the
// eye, uses rounds, may wake monsters, ejects a casing, lights the player up and pushes
// the player back. Also the weapon sounds and the firing mode the body shows.
#include "game/actors/monsters.h"
#include "game/actors/projectiles.h"
#include "game/actors/weapon_play.h"
#include "game/sound/sound.h"
#include "game/world/map.h"
#include "game/world/mathematics.h"
#include "game/world/objects.h"

namespace game {
namespace {

constexpr int16_t kShotLead = 128;        // the origin lies this far ahead along the view
constexpr int16_t kAimDistance = 512;     // the aim point this far beyond the origin
constexpr int32_t kWallClearance = 50;    // a shot from beyond a wall starts this far short of it
constexpr int16_t kQuarterTurn = 128;
constexpr int16_t kHalfTurn = 256;
constexpr int32_t kAngleMask = 511;
constexpr int32_t kDischargeSpread = 30;  // a weapon discharged at death scatters more
constexpr int16_t kShotAlertFlags = 5;

}  // namespace
}  // namespace game

using namespace game;

// handle_trigger_down(player) -> 1 when it fired: an idle weapon fires or starts charging;
// a continuous weapon whose firing state ran out with the trigger held fires again.
VH_ROUTINE(handle_trigger_down) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<weapon_slot> slot{self.call(GetPlayerCurrentWeapon, player)};
  Ref<trigger_data> t = slot.at(weapon_slot::trigger);
  Ref<weapon_definition> def{self.call(get_current_weapon_definition, player)};
  Ref<trigger_definition> tdef = def.at(weapon_definition::trigger);
  uint32_t fired = 0;
  const int32_t s = t.get(trigger_data::state);
  if (s == kWeaponIdle || (s == kWeaponFiring && (def.get(weapon_definition::flags) & kWeaponIsContinuous))) {
    if (tdef.get(trigger_definition::charging_ticks) != 0) {
      t.set(trigger_data::state, kWeaponCharging);
      t.set(trigger_data::phase, tdef.get(trigger_definition::charging_ticks));
      self.call(play_weapon_sound, player, tdef.get(trigger_definition::charging_sound), kNormalWeaponPitch);
    } else if (s == kWeaponIdle || t.get(trigger_data::phase) == 0) {
      self.call(fire_weapon, player, kFullCharge, uint8_t(0));
      fired = 1;
    }
  }
  slot.set(weapon_slot::flags, uint16_t(slot.get(weapon_slot::flags) | kWeaponSlotTriggerHeld));
  ctx.r[3] = fired;
}

// handle_trigger_up(player) -> 1 when the weapon was charging or charged: a charge above
// 0.9 fires, a smaller one is dropped, unless the player's flags keep it. A long automatic
// burst ends with its sound.
VH_ROUTINE(handle_trigger_up) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<weapon_slot> slot{self.call(GetPlayerCurrentWeapon, player)};
  Ref<trigger_data> t = slot.at(weapon_slot::trigger);
  Ref<trigger_definition> tdef{self.call(get_player_trigger_definition, player)};
  uint32_t result = 0;
  const int32_t s = t.get(trigger_data::state);
  if (s == kWeaponCharged || s == kWeaponCharging) {
    int32_t level = kFullCharge;
    if (s == kWeaponCharging) {
      // The share of the charging time spent, as a 16.16 fraction of a full charge.
      const int32_t charging = tdef.get(trigger_definition::charging_ticks);
      level = divw(wrap_sub(charging, t.get(trigger_data::phase)) << 16, charging);
    }
    result = 1;
    if (!(get_player(player).get(player_data::flags) & kPlayerKeepsCharge)) {
      if (level > kChargeToFire) {
        self.call(fire_weapon, player, level, uint8_t(0));
      } else {
        t.set(trigger_data::state, kWeaponIdle);
        t.set(trigger_data::phase, kIdleTicks);
        t.set(trigger_data::sequence, 0);
        self.call(stop_sound, get_player(player).get(player_data::object_index),
                  tdef.get(trigger_definition::charging_sound));
      }
    }
  }
  slot.set(weapon_slot::flags, uint16_t(slot.get(weapon_slot::flags) & ~kWeaponSlotTriggerHeld));
  if (t.get(trigger_data::burst_ticks) > 15) {
    t.set(trigger_data::burst_ticks, 0);
    self.call(play_shell_casing_sound, player, tdef.get(trigger_definition::shell_casing_sound));
  }
  ctx.r[3] = result;
}

// fire_weapon(player, level 16.16, discharge): one shot of the current weapon.
VH_ROUTINE(fire_weapon) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  const int32_t level = int32_t(ctx.r[4]);
  const int32_t spread_bonus = (ctx.r[5] & 0xFF) != 0 ? kDischargeSpread : 0;
  Frame<point3d::kSize * 2 + 2, 11> frame(self);  // new_projectile takes 11 words
  const uint32_t origin = frame.local(0);
  const uint32_t vector = frame.local(point3d::kSize);
  const uint32_t polygon = frame.local(point3d::kSize * 2);

  Ref<weapon_definition> def{self.call(get_current_weapon_definition, player)};
  Ref<trigger_definition> tdef{self.call(get_player_trigger_definition, player)};
  Ref<trigger_data> t{self.call(GetPlayerCurrentTriggerData, player)};
  Ref<player_data> p = get_player(player);

  if ((p.get(player_data::physics_flags) & kPlayerHeadUnderLiquid) &&
      !(def.get(weapon_definition::flags) & kWeaponFiresUnderLiquid)) {
    self.call(play_weapon_sound, player, int16_t(-1), kNormalWeaponPitch);
    return;
  }
  // Even an empty magazine weapon wakes the monsters around.
  if (def.get(weapon_definition::weapon_class) == kWeaponClassMagazine && !(def.get(weapon_definition::flags) & kWeaponIsSilent)) {
    const int16_t m = p.get(player_data::monster_index);
    self.call(activate_nearby_monsters, m, m, kShotAlertFlags);
  }
  if (t.get(trigger_data::rounds) <= 0) {
    self.call(play_weapon_sound, player, tdef.get(trigger_definition::click_sound), kNormalWeaponPitch);
    return;
  }

  int32_t n;
  const int32_t burst = tdef.get(trigger_definition::burst_count);
  const int32_t rounds = t.get(trigger_data::rounds);
  if (burst == 0) {
    n = 1;
  } else if (tdef.get(trigger_definition::charging_ticks) != 0) {
    n = divw(wrap_mul(burst, level), 0x10000);
    if (n > rounds) n = rounds;
  } else if (def.get(weapon_definition::flags) & kWeaponFiresWholeMagazine) {
    n = wrap_mul(rounds, burst);
    // Past the projectiles the world holds at once no call makes one: a product of a
    // magazine and a burst both near their limits would count down a billion of them.
    if (n > kMaximumProjectiles) n = kMaximumProjectiles;
  } else {
    n = burst < rounds ? burst : rounds;
  }
  // A negative burst (a damaged physics file) launches nothing, as a count of 0 does; counted
  // down from below 0 it would go round through every 32-bit value.
  if (n < 0) n = 0;

  if (!(def.get(weapon_definition::flags) & kWeaponFlingsFan))
    self.call(calculate_weapon_origin_and_vector, player, origin, vector, polygon, int16_t(0), int16_t(0));

  int32_t damage_scale = kFullCharge;
  if (def.get(weapon_definition::weapon_class) == kWeaponClassNoAmmunition)
    damage_scale = wrap_add(kFullCharge, int32_t(self.call(get_player_forward_velocity_scale, player)));

  while (n != 0) {
    const int32_t k = n;
    n = n - 1;
    const uint16_t flags = def.get(weapon_definition::flags);
    if (flags & kWeaponFlingsFan) {
      // A fan: +2, -2, 0 for three, the last one higher.
      const int32_t azimuth = (k & 1) ? k - 1 : -k;
      const int32_t elevation = k == 1 ? 3 : 1;
      self.call(calculate_weapon_origin_and_vector, player, origin, vector, polygon, int16_t(azimuth), int16_t(elevation));
    }
    const bool whole_magazine = (def.get(weapon_definition::flags) & kWeaponFiresWholeMagazine) != 0;
    t.set(trigger_data::shots_fired,
          int16_t(t.get(trigger_data::shots_fired) + (whole_magazine ? t.get(trigger_data::rounds) : 1)));
    if (!(def.get(weapon_definition::flags) & kWeaponIsContinuous))
      t.set(trigger_data::rounds, whole_magazine ? int16_t(0) : int16_t(t.get(trigger_data::rounds) - 1));
    if (player == current_player_index.get())
      self.call(mark_weapon_display_as_dirty, weapons_of(player).get(player_weapon_data::current_weapon));
    int16_t count_left = -1;
    if (def.get(weapon_definition::flags) & kWeaponFiringSoundPerProjectile) {
      self.call(play_weapon_sound, player, tdef.get(trigger_definition::firing_sound), kNormalWeaponPitch);
      count_left = int16_t(n);
    }
    // An origin in no polygon (the way out to the wall left a damaged map) launches nothing,
    // as a monster's shot from outside the map does: the projectile would be listed in a
    // polygon before the first.
    if (load<int16_t>(polygon) != -1)
      frame.call(new_projectile, origin, load<int16_t>(polygon), vector,
                 int16_t(tdef.get(trigger_definition::theta_error) + spread_bonus), tdef.get(trigger_definition::projectile_type),
                 get_player(player).get(player_data::monster_index), int16_t(0), int16_t(-1), damage_scale, count_left,
                 int16_t(-1));
    self.poll();
  }

  if (tdef.get(trigger_definition::shell_casing_type) != -1 && !(def.get(weapon_definition::flags) & kWeaponEjectsCasingOnReload))
    self.call(new_shell_casing, player, tdef.get(trigger_definition::shell_casing_type), int16_t(0));
  t.set(trigger_data::state, kWeaponFiring);
  t.set(trigger_data::phase, tdef.get(trigger_definition::ticks_per_round));
  t.set(trigger_data::ticks_since_last_shot, 0);
  p.set(player_data::weapon_intensity_decay, def.get(weapon_definition::firing_light_intensity_ticks));
  if (!(def.get(weapon_definition::flags) & kWeaponFiringSoundPerProjectile))
    self.call(play_weapon_sound, player, tdef.get(trigger_definition::firing_sound), kNormalWeaponPitch);

  const int32_t recoil = tdef.get(trigger_definition::recoil_magnitude);
  if (recoil != 0) {
    const int32_t elevation = p.get(player_data::elevation);
    const int32_t vertical = wrap_sub(0, wrap_mul(trig_entry(sine_table.get(), elevation), recoil)) >> 10;
    const int32_t horizontal = wrap_mul(trig_entry(cosine_table.get(), elevation), recoil) >> 10;
    self.call(accelerate_monster, p.get(player_data::monster_index), int16_t(vertical),
              int16_t((p.get(player_data::facing) + kHalfTurn) & kAngleMask), int16_t(horizontal));
  }
}

// calculate_weapon_origin_and_vector(player, origin, vector, polygon, d azimuth,
// d elevation): the shot starts 128 units ahead of the eye (raised and moved to the side
// by the trigger's offsets) and aims 512 units further. An origin beyond a wall moves back
// to the player's feet, to the side by the distance to the wall less 50; the aim stays.
VH_ROUTINE(calculate_weapon_origin_and_vector) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  const Ref<point3d> origin{ctx.r[4]};
  const Ref<point3d> vector{ctx.r[5]};
  const uint32_t polygon_out = ctx.r[6];
  const int32_t d_azimuth = s16(ctx.r[7]), d_elevation = s16(ctx.r[8]);
  Frame<point3d::kSize> frame(self);
  const Ref<point3d> aim{frame.local(0)};

  Ref<trigger_definition> tdef{self.call(get_player_trigger_definition, player)};
  Ref<player_data> p = get_player(player);
  origin.set(point3d::x, p.get(player_data::camera_x));
  origin.set(point3d::y, p.get(player_data::camera_y));
  origin.set(point3d::z, int16_t(p.get(player_data::camera_z) + tdef.get(trigger_definition::dz)));
  self.call(translate_point3d, origin.address, kShotLead, p.get(player_data::facing), p.get(player_data::elevation));
  self.call(translate_point2d, origin.address, tdef.get(trigger_definition::dx),
            int16_t((p.get(player_data::facing) + kQuarterTurn) & kAngleMask));
  aim.set(point3d::x, origin.get(point3d::x));
  aim.set(point3d::y, origin.get(point3d::y));
  aim.set(point3d::z, origin.get(point3d::z));
  self.call(translate_point3d, aim.address, kAimDistance, int16_t((p.get(player_data::facing) + d_azimuth) & kAngleMask),
            int16_t(p.get(player_data::elevation) + d_elevation));
  vector.set(point3d::x, int16_t(aim.get(point3d::x) - origin.get(point3d::x)));
  vector.set(point3d::y, int16_t(aim.get(point3d::y) - origin.get(point3d::y)));
  vector.set(point3d::z, int16_t(aim.get(point3d::z) - origin.get(point3d::z)));

  const uint32_t location = p.address_of(player_data::x);
  auto object_polygon = [&] { return get_object(get_player(player).get(player_data::object_index)).get(map_object::polygon); };
  int16_t polygon = int16_t(s16(self.call(find_new_object_polygon, location, origin.address, object_polygon())));
  if (polygon == -1) {
    // Walk out along the segment to the wall it leaves the map by.
    int16_t line = -1;
    int16_t walk = object_polygon();
    // A straight segment enters each convex polygon once: a walk longer than the level's
    // polygons goes round lines and polygons that disagree (a damaged map) and ends, the
    // last line found standing for the wall.
    for (int32_t steps = 0; walk != -1 && steps <= world().get(world_state_data::polygon_count); ++steps) {
      const int16_t crossed = int16_t(s16(self.call(find_line_crossed_leaving_polygon, walk, location, origin.address)));
      // The walk cannot end inside a polygon (the origin was found outside the map); should
      // it, the last wall found stands.
      if (crossed == -1) break;
      line = crossed;
      walk = int16_t(s16(self.call(find_adjacent_polygon, walk, line)));
      self.poll();
    }
    if (line != -1) {
      Ref<line_data> wall = get_line(line);
      self.call(find_line_intersection, get_endpoint(wall.get(line_data::endpoint0)).address_of(endpoint_data::vertex_x),
                get_endpoint(wall.get(line_data::endpoint1)).address_of(endpoint_data::vertex_x), location, origin.address,
                origin.address);
      const int32_t d = wrap_sub(int32_t(s16(self.call(distance2d, location, origin.address))), kWallClearance);
      origin.set(point3d::x, p.get(player_data::x));
      origin.set(point3d::y, p.get(player_data::y));
      origin.set(point3d::z, p.get(player_data::z));
      self.call(translate_point2d, origin.address, int16_t(d), int16_t((p.get(player_data::facing) + kQuarterTurn) & kAngleMask));
      polygon = int16_t(s16(self.call(find_new_object_polygon, location, origin.address, object_polygon())));
    }
  }
  store<int16_t>(polygon_out, polygon);
}

// automatic_still_firing(player) -> 1 while an automatic weapon's trigger is held and its
// last shot is less than 4 ticks old.
VH_ROUTINE(automatic_still_firing) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<weapon_slot> slot{self.call(GetPlayerCurrentWeapon, player)};
  const int32_t type = slot.get(weapon_slot::type);
  ctx.r[3] = (weapon_definition_of(type).get(weapon_definition::flags) & kWeaponIsAutomatic) &&
                     (slot.get(weapon_slot::flags) & kWeaponSlotTriggerHeld) &&
                     slot.at(weapon_slot::trigger).get(trigger_data::ticks_since_last_shot) < 4
                 ? 1
                 : 0;
}

// discharge_charged_weapons(player): a charged weapon goes off as its owner dies.
VH_ROUTINE(discharge_charged_weapons) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  if (self.call(player_has_valid_weapon, player) == 0) return;
  Ref<trigger_data> t{self.call(GetPlayerCurrentTriggerData, player)};
  if (t.get(trigger_data::state) == kWeaponCharged) self.call(fire_weapon, player, kFullCharge, uint8_t(1));
}

// play_weapon_sound(player, sound, pitch): the sound at the player's body, at that pitch;
// the object's own pitch is put back afterwards.
VH_ROUTINE(play_weapon_sound) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  const int16_t sound = int16_t(s16(ctx.r[4]));
  const int32_t pitch = int32_t(ctx.r[5]);
  const int16_t object = get_monster(get_player(player).get(player_data::monster_index)).get(monster_data::object);
  Ref<map_object> o = get_object(object);
  const int32_t previous = o.get(map_object::sound_pitch);
  o.set(map_object::sound_pitch, pitch);
  self.call(play_object_sound, object, sound);
  o.set(map_object::sound_pitch, previous);
}

// get_player_weapon_mode_and_type(player, type out, mode out): the weapon in hand and
// whether it is idle (0), charging (1) or firing (2), for the body's shape.
VH_ROUTINE(get_player_weapon_mode_and_type) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  const uint32_t type_out = ctx.r[4], mode_out = ctx.r[5];
  int16_t type = 0, mode = 0;
  if (self.call(player_has_valid_weapon, player) != 0) {
    Ref<trigger_data> t{self.call(GetPlayerCurrentTriggerData, player)};
    type = current_weapon_of(player);
    switch (t.get(trigger_data::state)) {
      case kWeaponIdle:
        mode = self.call(automatic_still_firing, player) != 0 ? 2 : 0;
        break;
      case kWeaponRaising:
      case kWeaponLowering:
      case kWeaponAwaitingReload:
      case kWeaponReloading:
      case kWeaponFinishingReload:
        mode = 0;
        break;
      case kWeaponCharging:
      case kWeaponCharged:
        mode = 1;
        break;
      case kWeaponFiring:
      case kWeaponRecovering:
        mode = 2;
        break;
      default:
        mode = -1;
        break;
    }
  }
  store<int16_t>(type_out, type);
  store<int16_t>(mode_out, mode);
}
