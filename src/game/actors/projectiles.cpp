// Projectiles as records: making one (its slot, its map object, its velocity), removing
// one or all, detaching a dead monster, and loading what a projectile type needs.
#include "game/actors/projectiles.h"

#include "game/network/network.h"
#include "game/world/map.h"
#include "game/world/objects.h"

namespace game {
namespace {

// r mod m as the game takes it, for r of 0..65535 and m not 0.
int32_t modulo(int32_t r, int32_t m) { return wrap_sub(r, wrap_mul(m, divw(r, m))); }

// A fresh `random`() as the unsigned 16-bit number the spread is drawn from.
int32_t draw(Routine& self) { return int32_t(u16(self.call(random))); }

}  // namespace
}  // namespace game

// new_projectile(origin, polygon, vector, spread, type, owner, owner type, quarry; damage
// scale, -, speed) -> the new projectile's slot, or -1 when no slot or no object was free
// or the type is -1 (none).
// The spread draws from the replayable generator only when it is not 0.
VH_ROUTINE(new_projectile) {
  const uint32_t origin = ctx.r[3];
  const int16_t polygon = int16_t(s16(ctx.r[4]));
  const uint32_t vector = ctx.r[5];
  const int32_t spread = s16(ctx.r[6]);
  const int16_t owner = int16_t(s16(ctx.r[8])), owner_type = int16_t(s16(ctx.r[9]));
  const int16_t quarry = int16_t(s16(ctx.r[10]));
  const uint32_t caller_sp = ctx.r[1];
  const int32_t damage_scale = load<int32_t>(caller_sp + 56);
  const int32_t speed_override = load<int16_t>(caller_sp + 66);
  // Type -1 is no projectile (a weapon or attack whose trigger launches none): nothing is
  // made, as when no slot is free.
  if (s16(ctx.r[7]) == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }

  const int16_t type = int16_t(s16(self.call(adjust_projectile_type, origin, polygon, int16_t(s16(ctx.r[7])))));
  const Ref<projectile_definition> d = get_projectile_definition(type);

  int32_t slot = 0;
  while (slot < kMaximumProjectiles && (get_projectile(slot).get(projectile_data::flags) & kProjectileUsed)) {
    ++slot;
    self.poll();
  }
  if (slot == kMaximumProjectiles) {
    ctx.r[3] = uint32_t(-1);
    return;
  }

  const int32_t speed = speed_override == -1 ? d.get(projectile_definition::speed) : speed_override;
  const int32_t dx = load<int16_t>(vector), dy = load<int16_t>(vector + 2), dz = load<int16_t>(vector + 4);
  int32_t facing = s16(self.call(arctangent, int16_t(dx), int16_t(dy)));
  const uint32_t horizontal = self.call(isqrt, uint32_t(wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy))));
  int32_t elevation = s16(self.call(arctangent, horizontal, int16_t(dz)));

  if (spread != 0) {
    if (!(d.get(projectile_definition::flags) & kProjectileNoHorizontalError)) {
      int32_t r = draw(self);
      facing = s16(self.call(normalize_angle, wrap_sub(wrap_add(facing, modulo(r, 2 * spread)), spread)));
    }
    if (!(d.get(projectile_definition::flags) & kProjectileNoVerticalError)) {
      int32_t r = draw(self);
      int32_t change = (d.get(projectile_definition::flags) & kProjectilePositiveVerticalError)
                           ? modulo(r, spread)
                           : wrap_sub(modulo(r, 2 * spread), spread);
      elevation = s16(self.call(normalize_angle, wrap_add(elevation, change)));
    }
  }

  const int32_t collection = d.get(projectile_definition::collection);
  const uint32_t shape =
      collection == -1 ? 0xFFFFFFFFu : uint32_t((collection << 10) | int32_t(d.get(projectile_definition::shape)));
  const int16_t object =
      int16_t(s16(self.call(new_map_object3d, origin, polygon, shape, int16_t(facing), kObjectOwnerProjectile)));
  if (object == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  if (d.get(projectile_definition::flags) & kProjectileRandomFrame) self.call(randomize_object_sequence, object, shape);
  Ref<map_object> o = get_object(object);
  uint16_t object_flags = o.get(map_object::flags);
  if (d.get(projectile_definition::flags) & kProjectileFloats)
    object_flags |= kObjectFloats;
  else
    object_flags &= uint16_t(~kObjectFloats);
  o.set(map_object::flags, object_flags);
  // Projectiles leave at three quarters of their speed.
  const int16_t velocity = int16_t(s16(uint32_t(wrap_mul(speed, 3))) >> 2);
  self.call(CalcAccurateVelocityVector, int16_t(facing), int16_t(elevation), velocity, o.address_of(map_object::velocity_x));

  Ref<projectile_data> p = get_projectile(slot);
  const int16_t override_type = (d.get(projectile_definition::flags) & kProjectileUsesFlaggedOverride)
                                    ? flagged_projectile_type_override.get()
                                    : projectile_type_override.get();
  p.set(projectile_data::type, override_type != -1 ? override_type : type);
  p.set(projectile_data::object, object);
  p.set(projectile_data::owner, owner);
  p.set(projectile_data::target, quarry);
  p.set(projectile_data::owner_type, owner_type);
  p.set(projectile_data::flags, 0);
  p.set(projectile_data::unused_20, 0);
  p.set(projectile_data::contrail_count, 0);
  p.set(projectile_data::ticks_since_last_contrail, 0);
  p.set(projectile_data::distance_travelled, 0);
  p.set(projectile_data::elevation, int16_t(elevation));
  p.set(projectile_data::damage_scale, damage_scale);
  o.set(map_object::owner_index, int16_t(slot));

  // +26 is written only for these two kinds; any other keeps the slot's last value.
  if ((d.get(projectile_definition::flags) & kProjectileSpawns) && quarry == -1) {
    p.set(projectile_data::permutation, kProjectileSpawnsWithoutQuarry);
  } else if (type == load<int16_t>(physics_globals.get() + kPhysicsBallProjectileType)) {
    p.set(projectile_data::permutation, load<int16_t>(physics_globals.get() + kPhysicsBallItemType));
  }

  if (d.get(projectile_definition::flags) & kProjectileTimed) {
    uint32_t now = self.call_import(Import::TickCount);
    p.set(projectile_data::activation_tick, now + uint32_t(int32_t(d.get(projectile_definition::ticks_between_contrails))));
    p.set(projectile_data::activated, 0);
  } else {
    p.set(projectile_data::activated, 1);
  }
  p.set(projectile_data::flags, uint16_t(p.get(projectile_data::flags) | kProjectileUsed));
  o.set(map_object::sound_pitch, d.get(projectile_definition::sound_pitch));
  ctx.r[3] = uint32_t(slot);
}

// adjust_projectile_type(origin, polygon, type) -> the type's under-liquid replacement when
// the origin lies below the polygon's liquid surface, else the type itself.
VH_ROUTINE(adjust_projectile_type) {
  const uint32_t origin = ctx.r[3];
  const int16_t polygon = int16_t(s16(ctx.r[4]));
  const int16_t type = int16_t(s16(ctx.r[5]));
  int16_t result = type;
  const int16_t media = get_polygon(polygon).get(polygon_data::media_index);
  if (media != -1 && load<int16_t>(origin + 4) < get_media(media).get(media_data::height)) {
    int16_t replacement = get_projectile_definition(type).get(projectile_definition::media_projectile_type);
    if (replacement != -1) result = replacement;
  }
  ctx.r[3] = uint32_t(int32_t(result));
}

// remove_projectile(index): its object removed and its slot freed; nothing else undone
// (a guided projectile's quarry keeps its homing count).
VH_ROUTINE(remove_projectile) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  self.call(remove_map_object, get_projectile(i).get(projectile_data::object));
  Ref<projectile_data> p = get_projectile(i);
  p.set(projectile_data::flags, uint16_t(p.get(projectile_data::flags) & ~kProjectileUsed));
}

// remove_all_projectiles(): every projectile in flight removed, in slot order.
VH_ROUTINE(remove_all_projectiles) {
  for (int32_t i = 0; i < kMaximumProjectiles; ++i) {
    if (get_projectile(i).get(projectile_data::flags) & kProjectileUsed) self.call(remove_projectile, int16_t(i));
    self.poll();
  }
}

// orphan_projectiles(monster): the monster is no projectile's owner or quarry any more. Free
// slots are rewritten too (the saved game keeps their bytes).
VH_ROUTINE(orphan_projectiles) {
  const int16_t monster = int16_t(s16(ctx.r[3]));
  for (int32_t i = 0; i < kMaximumProjectiles; ++i) {
    Ref<projectile_data> p = get_projectile(i);
    if (p.get(projectile_data::owner) == monster) p.set(projectile_data::owner, -1);
    if (p.get(projectile_data::target) == monster) p.set(projectile_data::target, -1);
    self.poll();
  }
}

// load_projectile_sounds(type): its flyby sound and its second sound.
VH_ROUTINE(load_projectile_sounds) {
  const int16_t type = int16_t(s16(ctx.r[3]));
  if (type == -1) return;
  self.call(load_sound, get_projectile_definition(type).get(projectile_definition::flyby_sound));
  self.call(load_sound, get_projectile_definition(type).get(projectile_definition::rebound_sound));
}

// mark_projectile_collections(type, load): its shape's collection (when it has a shape)
// and those of its detonation and contrail effects. The secondary type is not marked.
VH_ROUTINE(mark_projectile_collections) {
  const int16_t type = int16_t(s16(ctx.r[3]));
  const uint32_t mode = ctx.r[4];
  if (type == -1) return;
  const int16_t collection = get_projectile_definition(type).get(projectile_definition::collection);
  if (collection != -1) self.call(mark_collection, collection, int16_t((mode & 0xFF) != 0 ? 1 : 0));
  self.call(mark_effect_collections, get_projectile_definition(type).get(projectile_definition::detonation_effect), mode);
  self.call(mark_effect_collections, get_projectile_definition(type).get(projectile_definition::contrail_effect), mode);
}
