// Damage around a point: everything whose collision cylinder reaches into the sphere of an
// explosion and that the epicentre can see is handed to its owner's damage routine; loose
// things are thrown away from the epicentre.
#include "game/world/scenery.h"

// damage_objects_in_radius(aggressor, aggressor type, epicentre, polygon, radius, damage):
// the objects of the epicentre polygon's neighbours (detached ones skipped) that the sphere
// reaches: horizontally within radius + their own radius, vertically within radius - their
// distance of the epicentre, and not hidden from it. The walk survives the removal of the
// object it stands on.
VH_ROUTINE(damage_objects_in_radius) {
  int16_t aggressor = int16_t(s16(ctx.r[3])), aggressor_type = int16_t(s16(ctx.r[4]));
  uint32_t epicentre = ctx.r[5];
  int32_t polygon = s16(ctx.r[6]);
  int32_t radius = s16(ctx.r[7]);
  uint32_t damage = ctx.r[8];
  Frame<4> frame(self);
  uint32_t object_radius = frame.local(0), object_height = frame.local(2);
  Ref<point3d> e{epicentre};

  for (int32_t n = 0; n < get_polygon(polygon).get(polygon_data::neighbor_count); ++n) {
    int32_t neighbour = load<int16_t>(map_index_address(get_polygon(polygon).get(polygon_data::first_neighbor_index) + n));
    Ref<polygon_data> around = get_polygon(neighbour);
    if (!(around.get(polygon_data::flags) & kPolygonDetached)) {
      int32_t previous = -1;
      int32_t i = around.get(polygon_data::first_object);
      // Each object of the list is visited once: a longer walk has left the list and ends.
      for (int32_t steps = 0; i != -1 && !object_walk_looped(steps, "damage_objects_in_radius"); ++steps) {
        self.call(get_object_dimensions, object_radius, object_height, int16_t(i));
        Ref<map_object> o = get_object(i);
        int32_t d = s16(self.call(distance2d, epicentre, o.address));
        int32_t reach = radius - d;
        bool reached = d < radius + load<int16_t>(object_radius) && o.get(map_object::z) < e.get(point3d::z) + reach &&
                       e.get(point3d::z) - reach < o.get(map_object::z) + load<int16_t>(object_height) &&
                       u8(self.call(line_is_obstructed, int16_t(polygon), epicentre, o.get(map_object::polygon),
                                    o.address)) == 0;
        if (reached) {
          switch (o.get(map_object::flags) & kObjectOwnerMask) {
            case kObjectOwnerMonster:
              self.call(damage_monster, o.get(map_object::owner_index), aggressor, aggressor_type, epicentre, damage,
                        int16_t(256));
              break;
            case kObjectOwnerScenery:
            case kObjectOwnerDestroyedScenery:
              self.call(damage_scenery, epicentre, damage, int16_t(i));
              break;
            case kObjectOwnerItem:
            case kObjectOwnerDebris:
              self.call(damage_garbage, epicentre, damage, int16_t(i));
              break;
            default:
              break;
          }
        }
        int32_t next = o.get(map_object::next_object);
        if (next != -1) {
          previous = i;
          i = next;
        } else if (o.get(map_object::flags) & kObjectSlotUsed) {
          i = -1;
        } else {
          // The damage removed it: go on with the object that followed it.
          i = previous == -1 ? around.get(polygon_data::first_object)
                             : get_object(previous).get(map_object::next_object);
        }
        self.poll();
      }
    }
    self.poll();
  }
}

// damage_garbage(epicentre, damage, object): an item or a loose object is thrown away from
// the epicentre by three quarters of the damage, part of it upward (the nearer, the more).
// Freezing (2) and type 8 throw nothing; nor does no damage.
VH_ROUTINE(damage_garbage) {
  uint32_t epicentre = ctx.r[3], damage = ctx.r[4];
  int32_t i = s16(ctx.r[5]);
  int32_t amount = s16(self.call(calculate_damage, damage));
  if (damage == 0) return;
  int32_t type = Ref<damage_definition>{damage}.get(damage_definition::type);
  if (type == 2 || type == 8) return;
  int32_t push = wrap_mul(amount, 0x30000) >> 18;
  if (push == 0) return;
  Ref<map_object> o = get_object(i);
  int32_t dx = o.get(map_object::x) - load<int16_t>(epicentre);
  int32_t dy = o.get(map_object::y) - load<int16_t>(epicentre + 2);
  int32_t direction = s16(self.call(arctangent, int16_t(dx), int16_t(dy)));
  int32_t distance = int32_t(self.call(isqrt, uint32_t(wrap_add(wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy)), 1))));
  int32_t vertical = divw(push, distance);
  self.call(accelerate_object, int16_t(i), int16_t(vertical), int16_t(direction), int16_t(push));
}
