// Taking a slot for a new object, making room by purging when the array is full, and the
// world's per-tick movement of loose objects: gravity, the drift of liquids, the step by
// velocity and the reaction to what it met.
#include "game/world/objects.h"

namespace game {
namespace {
int32_t movement_head(int32_t list) { return load<int32_t>(object_list_head_address(list)); }
void movement_set_head(int32_t list, int32_t v) { store<int32_t>(object_list_head_address(list), v); }

bool has_velocity(Ref<map_object> o) {
  return o.get(map_object::velocity_x) != 0 || o.get(map_object::velocity_y) != 0 || o.get(map_object::velocity_z) != 0;
}

// One walk over a kind's list through its cursor, so that removals of any object during
// the visit are safe; `visit` gets each object in turn.
template <class Visit>
void walk_kind(Routine& self, int32_t kind, Visit visit) {
  uint32_t cursor = object_list_cursor_address(kind);
  store<int32_t>(cursor, movement_head(kind));
  // A list holds each slot once: a longer walk has left the lists and ends.
  for (int32_t steps = 0; steps < kMaximumObjects; ++steps) {
    int32_t i = load<int32_t>(cursor);
    if (i == -1) break;
    store<int32_t>(cursor, get_object_link(i).get(object_link::next));
    visit(i);
    self.poll();
  }
  store<int32_t>(cursor, -1);
}

// The step of move_object: the object's velocity carried through the map for one tick.
uint32_t step_object(Routine& self, int32_t i) {
  Frame<24> frame(self);
  Ref<point3d> p0{frame.local(0)}, p1{frame.local(6)};
  uint32_t floor_out = frame.local(12), ceiling_out = frame.local(14), supporting_out = frame.local(16);
  uint32_t new_polygon_out = frame.local(18), obstruction_out = frame.local(20);

  Ref<map_object> object = get_object(i);
  int16_t polygon = object.get(map_object::polygon);
  p0.set(point3d::x, object.get(map_object::x));
  p0.set(point3d::y, object.get(map_object::y));
  p0.set(point3d::z, object.get(map_object::z));
  p1.set(point3d::x, int16_t(p0.get(point3d::x) + (object.get(map_object::velocity_x) >> 6)));
  p1.set(point3d::y, int16_t(p0.get(point3d::y) + (object.get(map_object::velocity_y) >> 6)));
  p1.set(point3d::z, int16_t(p0.get(point3d::z) + (object.get(map_object::velocity_z) >> 6)));
  self.call(keep_line_segment_out_of_walls, polygon, object.address_of(map_object::x), p1.address, int16_t(0),
            int16_t(0), floor_out, ceiling_out, supporting_out);
  uint32_t r = u16(self.call(translate_object, p0.address, polygon, p1.address, new_polygon_out, int16_t(i),
                             obstruction_out));

  object = get_object(i);
  uint32_t velocity = object.address_of(map_object::velocity_x);
  auto decelerate = [&](int16_t mode) {
    self.call(DecelerateObject, velocity, get_object(i).get(map_object::mass), mode);
  };
  if (!(r & 0x0002)) {
    decelerate(0);
  } else if (r & 0x0020) {
    // Stopped by the sky: the object leaves the world.
    self.call(remove_map_object, int16_t(i));
    return r;
  } else if (r & 0x0008) {
    self.call(DeflectObject, object.address, int16_t(0), int16_t(-1));
  } else if (r & 0x0080) {
    self.call(DeflectObject, object.address, int16_t(1), int16_t(-1));
  } else if (r & 0x0010) {
    uint16_t flags = object.get(map_object::flags);
    if (flags & kObjectFloats) {
      object.set(map_object::flags, flags | kObjectWeightless);
      object.set(map_object::velocity_z, 0);
    } else {
      object.set(map_object::flags, flags | kObjectSubmerged);
    }
    decelerate(2);
  } else if (r & 0x0040) {
    self.call(TransferMomentum, int16_t(0), int16_t(i), load<int16_t>(obstruction_out));
  } else if (r & 0x0100) {
    decelerate(4);
  } else if (r & 0x0004) {
    decelerate(4);
  } else if (r & 0x0200) {
    int32_t supporting = load<int16_t>(supporting_out);
    decelerate(get_polygon(supporting).get(polygon_data::type) == kPolygonSlippery ? 1 : 3);
  } else {
    decelerate(4);
  }
  self.call(translate_map_object, int16_t(i), p1.address, int16_t(-1));
  return r;
}
}  // namespace
}  // namespace game

// new_object(shape, facing, owner kind) -> a fresh object in the kind's list, not yet in a
// polygon; the array is purged of up to 10 objects when it is full; -1 when still full.
VH_ROUTINE(new_object) {
  uint32_t shape = ctx.r[3];
  int16_t facing = int16_t(s16(ctx.r[4]));
  int16_t kind = int16_t(s16(ctx.r[5]));
  if (movement_head(kFreeObjectList) == -1) {
    self.call(purge_objects, int16_t(10), kind);
    if (movement_head(kFreeObjectList) == -1) {
      ctx.r[3] = uint32_t(-1);
      return;
    }
  }
  int32_t i = movement_head(kFreeObjectList);
  int32_t free_next = get_object_link(i).get(object_link::next);
  movement_set_head(kFreeObjectList, free_next);
  if (free_next != -1) get_object_link(free_next).set(object_link::previous, -1);
  int32_t old = movement_head(kind);
  get_object_link(i).set(object_link::previous, -1);
  get_object_link(i).set(object_link::next, old);
  if (old != -1) get_object_link(old).set(object_link::previous, i);
  movement_set_head(kind, i);

  // The location and transfer period keep what the slot held.
  Ref<map_object> object = get_object(i);
  object.set(map_object::polygon, -1);
  object.set(map_object::shape, shape);
  object.set(map_object::velocity_x, 0);
  object.set(map_object::velocity_y, 0);
  object.set(map_object::velocity_z, 0);
  object.set(map_object::facing, facing);
  object.set(map_object::transfer_mode, -1);
  object.set(map_object::transfer_phase, 0);
  object.set(map_object::owner_index, 0);
  object.set(map_object::sequence, 0);
  object.set(map_object::next_object, -1);
  object.set(map_object::parasitic_object, -1);
  object.set(map_object::sound_pitch, 0x10000);
  object.set(map_object::unused_46, 256);
  object.set(map_object::mass, 1);
  object.set(map_object::flags, uint16_t(uint16_t(kind) | kObjectSlotUsed | (shape == 0xFFFFFFFFu ? kObjectHidden : 0)));
  ctx.r[3] = uint32_t(i);
}

// purge_objects(count, kind being created) -> objects removed: debris first, then destroyed
// scenery, effects and items, as far as the kind being created allows.
VH_ROUTINE(purge_objects) {
  int32_t n = s16(ctx.r[3]);
  int32_t kind = s16(ctx.r[4]);
  int32_t total = s16(self.call(purge_specific_objects, int16_t(n), kObjectOwnerDebris));
  if (total < n && kind != kObjectOwnerDebris)
    total += s16(self.call(purge_specific_objects, int16_t(n - total), kObjectOwnerDestroyedScenery));
  if (total < n && kind != kObjectOwnerDestroyedScenery)
    total += s16(self.call(purge_specific_objects, int16_t(n - total), kObjectOwnerEffect));
  if (total < n && kind != kObjectOwnerEffect)
    total += s16(self.call(purge_specific_objects, int16_t(n - total), kObjectOwnerItem));
  ctx.r[3] = uint32_t(total);
}

// purge_specific_objects(count, kind) -> up to count objects of the kind removed, the most
// recently listed first; effects go through their own module. Owners are not told.
VH_ROUTINE(purge_specific_objects) {
  int32_t n = s16(ctx.r[3]);
  int32_t kind = s16(ctx.r[4]);
  int32_t removed = 0;
  if (n > 0) {
    int32_t i = movement_head(kind);
    for (int32_t steps = 0; i != -1 && removed < n && steps < kMaximumObjects; ++steps) {
      int32_t next = get_object_link(i).get(object_link::next);
      if (kind == kObjectOwnerEffect) self.call(remove_effect, get_object(i).get(map_object::owner_index));
      else self.call(remove_map_object, int16_t(i));
      ++removed;
      i = next;
      self.poll();
    }
  }
  ctx.r[3] = uint32_t(removed);
}

// turn_object_to_shit(object): the object becomes debris, which falls and is purged first.
VH_ROUTINE(turn_object_to_shit) { self.call(set_object_owner, int16_t(s16(ctx.r[3])), kObjectOwnerDebris); }

// move_objects(): one tick of the loose objects: scenery, items and destroyed scenery (not
// in a network game), debris, then the projectiles through their own module.
VH_ROUTINE(move_objects) {
  auto fall_and_move = [&](int32_t i) {
    self.call(apply_gravity_to_object, int16_t(i));
    if (has_velocity(get_object(i))) self.call(move_object, int16_t(i));
  };
  if (game_is_networked.get() == 0) {
    walk_kind(self, kObjectOwnerScenery, fall_and_move);
    walk_kind(self, kObjectOwnerItem, fall_and_move);
    walk_kind(self, kObjectOwnerDestroyedScenery, fall_and_move);
  }
  walk_kind(self, kObjectOwnerDebris, fall_and_move);
  walk_kind(self, kObjectOwnerProjectile,
            [&](int32_t i) { self.call(move_projectile, get_object(i).get(map_object::owner_index)); });
}

// move_object(object) -> what the object's step met (translate_object's flags), or 0 when
// nothing moved it; doors are handed to the door routines, whose result it returns.
VH_ROUTINE(move_object) {
  int32_t i = s16(ctx.r[3]);
  Ref<map_object> object = get_object(i);
  uint32_t result = 0;
  switch (object.get(map_object::flags) & kObjectOwnerMask) {
    case kObjectOwnerScenery:
      if (!has_velocity(object)) {
        result = step_object(self, i);
      } else {
        uint16_t flags = get_scenery_definition(object.get(map_object::owner_index)).get(scenery_definition::flags);
        if (flags & kSceneryDoor) {
          result = self.call((flags & kScenerySwingDoor) ? swing_door : slide_door, int16_t(i));
        } else if (!(flags & kSceneryFixedPanel)) {
          result = step_object(self, i);
        }
      }
      break;
    case kObjectOwnerItem:
    case kObjectOwnerDestroyedScenery:
    case kObjectOwnerDebris:
      result = step_object(self, i);
      break;
    default:
      break;
  }
  ctx.r[3] = result;
}

// apply_gravity_to_object(object): an object above its floor falls; one resting on it (or
// ceiling-relative, or weightless) that floats or is submerged in a liquid drifts with the
// current instead.
VH_ROUTINE(apply_gravity_to_object) {
  int32_t i = s16(ctx.r[3]);
  Ref<map_object> object = get_object(i);
  Ref<polygon_data> polygon = get_polygon(object.get(map_object::polygon));
  uint16_t flags = object.get(map_object::flags);
  if ((flags & (kObjectCeilingRelative | kObjectWeightless)) ||
      polygon.get(polygon_data::floor_height) >= object.get(map_object::z)) {
    int32_t media = polygon.get(polygon_data::media_index);
    if ((flags & (kObjectWeightless | kObjectSubmerged)) && media != -1) {
      object.set(map_object::velocity_y, 0);
      object.set(map_object::velocity_x, 0);
      Ref<media_data> m = get_media(media);
      self.call(accelerate_object, int16_t(i), int16_t(0),
                int16_t((m.get(media_data::current_direction) - 256) & 511), m.get(media_data::current_magnitude));
    }
  } else {
    int32_t g = int32_t(self.call(DetermineObjectGravity, get_object(i).address));
    if (s16(uint32_t(g)) != 0) self.call(accelerate_object, int16_t(i), int16_t(wrap_neg(g)), int16_t(0), int16_t(0));
  }
}

// DetermineObjectGravity(object record) -> the gravity acting on it this tick: none when
// weightless, a quarter when submerged.
VH_ROUTINE(DetermineObjectGravity) {
  Ref<map_object> object{ctx.r[3]};
  uint32_t constants = self.call(get_physics_constants_for_model,
                                 Ref<map_information_data>{map_information.get()}.get(map_information_data::physics_model),
                                 int16_t(0));
  uint16_t flags = object.get(map_object::flags);
  if (flags & kObjectWeightless) {
    ctx.r[3] = 0;
    return;
  }
  int32_t g = Ref<physics_constants>{constants}.get(physics_constants::gravity);
  ctx.r[3] = uint32_t((flags & kObjectSubmerged) ? g >> 8 : g >> 6);
}
