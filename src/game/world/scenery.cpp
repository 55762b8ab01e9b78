// Scenery: creating the level's furniture from its definitions, its collision size, the
// animated scenery stepped every tick, and what damage does to it.
#include "game/world/scenery.h"

namespace game {
namespace {
// A swing door stands at a quarter turn: 321..447 is 384, 193..319 is 256, 65..191 is 128,
// every other facing 0.
int16_t snapped_door_facing(int32_t facing) {
  if (facing > 320 && facing < 448) return 384;
  if (facing > 192 && facing < 320) return 256;
  if (facing > 64 && facing < 192) return 128;
  return 0;
}
}  // namespace
}  // namespace game

// initialize_scenery(): the animated scenery's block, once at start-up. A failed
// allocation is not noticed.
VH_ROUTINE(initialize_scenery) { animated_scenery.set(self.call_import(Import::NewPtr, int32_t(2 * kMaximumAnimatedScenery))); }

// new_scenery(location, type) -> the scenery object placed at the location, or -1 when the
// type is not below the definition count or no slot could be had. A swing door is turned
// to a quarter turn, keeps that facing as its closed facing, and makes its polygon opaque.
VH_ROUTINE(new_scenery) {
  uint32_t location = ctx.r[3];
  int32_t type = s16(ctx.r[4]);
  if (type >= number_of_scenery_definitions.get()) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  int32_t i = s16(self.call(new_map_object, location, get_scenery_definition(type).get(scenery_definition::shape),
                            kObjectOwnerScenery));
  if (i == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<scenery_definition> definition = get_scenery_definition(type);
  Ref<map_object> object = get_object(i);
  uint16_t flags = object.get(map_object::flags);
  object.set(map_object::flags, (definition.get(scenery_definition::flags) & kScenerySolid)
                                    ? uint16_t(flags | kObjectSolid)
                                    : uint16_t(flags & ~kObjectSolid));
  object.set(map_object::owner_index, int16_t(type));
  object.set(map_object::mass, definition.get(scenery_definition::mass));
  if (definition.get(scenery_definition::flags) & kScenerySwingDoor) {
    int16_t facing = snapped_door_facing(object.get(map_object::facing));
    object.set(map_object::facing, facing);
    object.set(map_object::sound_pitch, facing);
    Ref<polygon_data> polygon = get_polygon(object.get(map_object::polygon));
    polygon.set(polygon_data::flags, uint16_t(polygon.get(polygon_data::flags) | kPolygonOpaque));
  }
  ctx.r[3] = uint32_t(i);
}

// get_scenery_dimensions(type, &radius, &height): doors and fixed panels are 512 across
// whatever their definition says. The type is not checked.
VH_ROUTINE(get_scenery_dimensions) {
  Ref<scenery_definition> definition = get_scenery_definition(s16(ctx.r[3]));
  uint32_t radius = ctx.r[4], height = ctx.r[5];
  store<int16_t>(radius, (definition.get(scenery_definition::flags) & (kSceneryDoor | kSceneryFixedPanel))
                             ? int16_t(512)
                             : definition.get(scenery_definition::radius));
  store<int16_t>(height, definition.get(scenery_definition::height));
}

// randomize_scenery_shapes(): at a level's start every animated piece of scenery (no door,
// no fixed panel) shows a random still frame, or, when its shape is a real animation, joins
// the animated list while it has room (20).
VH_ROUTINE(randomize_scenery_shapes) {
  animated_scenery_count.set(0);
  int32_t i = s16(self.call(get_first_object_link, kObjectOwnerScenery));
  // A list holds each slot once: a longer walk has left the lists and ends.
  for (int32_t steps = 0; i != -1 && steps < kMaximumObjects; ++steps) {
    Ref<map_object> object = get_object(i);
    if (object.get(map_object::flags) & kObjectSlotUsed) {
      Ref<scenery_definition> definition = get_scenery_definition(object.get(map_object::owner_index));
      uint16_t flags = definition.get(scenery_definition::flags);
      if (!(flags & kSceneryDoor) && !(flags & kSceneryFixedPanel) && (flags & kSceneryAnimated)) {
        uint32_t still = self.call(randomize_object_sequence, int16_t(i), definition.get(scenery_definition::shape));
        int32_t count = animated_scenery_count.get();
        if (u8(still) == 0 && count < kMaximumAnimatedScenery) {
          store<int16_t>(animated_scenery.get() + 2 * uint32_t(count), int16_t(i));
          animated_scenery_count.set(int16_t(count + 1));
        }
      }
    }
    i = Ref<object_link>{self.call(get_link, int16_t(i))}.get(object_link::next);
    self.poll();
  }
}

// animate_scenery(): one tick of every animated piece of scenery.
VH_ROUTINE(animate_scenery) {
  for (int32_t k = 0; k < animated_scenery_count.get(); ++k) {
    self.call(animate_object, load<int16_t>(animated_scenery.get() + 2 * uint32_t(k)));
    self.poll();
  }
}

// damage_scenery(epicentre, damage, object): any damage destroys destructible scenery
// (shrapnel, an effect, rubble or nothing, perhaps an explosion of its own); damage of type
// 0 pushes the scenery away from the epicentre. Nothing happens without an epicentre or a
// damage.
VH_ROUTINE(damage_scenery) {
  uint32_t epicentre = ctx.r[3], damage = ctx.r[4];
  int32_t i = s16(ctx.r[5]);
  if (epicentre == 0 || damage == 0) return;
  Frame<6 + 12, 9> frame(self);  // CreateShrapnel takes nine words
  Ref<point3d> p{frame.local(0)};
  Ref<damage_definition> explosion{frame.local(6)};
  // The amount is not used; the call still draws from `random` for a random range.
  self.call(calculate_damage, damage);

  bool removed = false;
  Ref<map_object> object = get_object(i);
  if ((object.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerScenery) {
    int32_t type = object.get(map_object::owner_index);
    Ref<scenery_definition> definition = get_scenery_definition(type);
    if (definition.get(scenery_definition::flags) & kSceneryDestructible) {
      if (definition.get(scenery_definition::shrapnel_projectile_type) != -1) {
        p.set(point3d::x, object.get(map_object::x));
        p.set(point3d::y, object.get(map_object::y));
        p.set(point3d::z, int16_t(object.get(map_object::z) + definition.get(scenery_definition::height)));
        frame.call(CreateShrapnel, definition.get(scenery_definition::shrapnel_projectile_type), int16_t(12),
                   int16_t(-1), int16_t(-1), object.get(map_object::polygon), int16_t(-1), int16_t(-1),
                   int16_t(256), p.address);
      }
      if (definition.get(scenery_definition::destroyed_effect) != -1) {
        self.call(new_effect, object.address, object.get(map_object::polygon),
                  definition.get(scenery_definition::destroyed_effect), object.get(map_object::facing));
      }
      bool explodes = (definition.get(scenery_definition::flags) & kSceneryExplodes) != 0;
      int16_t explosion_polygon = 0;
      if (explodes) {
        p.set(point3d::x, object.get(map_object::x));
        p.set(point3d::y, object.get(map_object::y));
        p.set(point3d::z, int16_t(object.get(map_object::z) + (definition.get(scenery_definition::height) >> 1)));
        explosion_polygon = object.get(map_object::polygon);
      }
      if (definition.get(scenery_definition::destroyed_shape) == 0xFFFFFFFFu) {
        self.call(remove_map_object, int16_t(i));
        removed = true;
      } else {
        object.set(map_object::shape, definition.get(scenery_definition::destroyed_shape));
        self.call(set_object_owner, int16_t(i), kObjectOwnerDestroyedScenery);
        object.set(map_object::mass, int16_t(object.get(map_object::mass) >> 1));
      }
      if (explodes) {
        // The slot keeps its fields when it is freed: a removed object explodes with its mass.
        explosion.set(damage_definition::type, 0);
        explosion.set(damage_definition::flags, 0);
        explosion.set(damage_definition::base, int16_t(divw(object.get(map_object::mass), 16)));
        explosion.set(damage_definition::random_range, 10);
        explosion.set(damage_definition::scale, 0x10000);
        self.call(damage_objects_in_radius, int16_t(-1), int16_t(-1), p.address, explosion_polygon, int16_t(2048),
                  explosion.address);
      }
    }
  }

  if (!removed && Ref<damage_definition>{damage}.get(damage_definition::type) == 0) {
    int32_t direction = s16(self.call(arctangent, int16_t(object.get(map_object::x) - load<int16_t>(epicentre)),
                                      int16_t(object.get(map_object::y) - load<int16_t>(epicentre + 2))));
    self.call(CalcAccurateVelocityVector, int16_t(direction), int16_t(15), int16_t(256),
              object.address_of(map_object::velocity_x));
  }
}
