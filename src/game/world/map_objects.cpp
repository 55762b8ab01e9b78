// Placing map objects in polygons, taking them out, moving them between polygons, hanging
// riders on them, and their collision sizes.
#include <cstring>

#include "game/world/objects.h"
#include "runtime/log.h"

namespace game {

bool object_walk_looped(int32_t steps, const char* walk) {
  if (steps < kMaximumObjects) return false;
  // Once per walk and level: a damaged list is walked again every tick.
  static uint32_t logged_polygons = 0;
  static int32_t logged_level = -1;
  static const char* logged[32] = {};
  static int logged_count = 0;
  const int32_t level = world_state.address() ? world().get(world_state_data::level_number) : -1;
  if (polygons.get() != logged_polygons || level != logged_level) {
    logged_polygons = polygons.get();
    logged_level = level;
    logged_count = 0;
  }
  for (int i = 0; i < logged_count; ++i)
    if (std::strcmp(logged[i], walk) == 0) return true;
  if (logged_count < 32) logged[logged_count++] = walk;
  log_print(LOG_START, "world: %s walked %d objects without reaching the end of the list; the list loops and the walk ends\n",
            walk, int(kMaximumObjects));
  return true;
}

namespace {
// The address of the 16-bit link that names object i in the polygon list starting at the
// field `head`, or 0 when the list does not hold it. A list holds at most every object
// once, so a walk longer than the array is a broken list and ends there.
uint32_t find_polygon_link(Routine& self, uint32_t head, int32_t i) {
  uint32_t link = head;
  for (int32_t steps = 0; !object_walk_looped(steps, "the search of a polygon's object list"); ++steps) {
    int32_t o = load<int16_t>(link);
    if (o == i) return link;
    if (o == -1) return 0;
    link = get_object(o).address_of(map_object::next_object);
    self.poll();
  }
  return 0;
}

// The link naming object i in the list of its polygon; an object that was never placed
// (polygon -1) is in no list.
uint32_t find_link_in_polygon(Routine& self, int32_t i, int32_t polygon) {
  if (polygon == -1) return 0;
  return find_polygon_link(self, get_polygon(polygon).address_of(polygon_data::first_object), i);
}

void push_on_polygon(int32_t i, int32_t polygon) {
  Ref<polygon_data> p = get_polygon(polygon);
  get_object(i).set(map_object::next_object, p.get(polygon_data::first_object));
  p.set(polygon_data::first_object, int16_t(i));
}
}  // namespace
}  // namespace game

// new_map_object(location, shape, owner kind) -> the object placed at the location (z from
// the polygon's floor, or its ceiling), or -1 when no slot could be had or the location's
// polygon is none of the level's.
VH_ROUTINE(new_map_object) {
  Ref<object_location> location{ctx.r[3]};
  uint32_t shape = ctx.r[4];
  int16_t kind = int16_t(s16(ctx.r[5]));
  if (!polygon_in_level(location.get(object_location::polygon_index))) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Frame<8> frame(self);
  Ref<point3d> p{frame.local(0)};
  Ref<polygon_data> polygon = get_polygon(location.get(object_location::polygon_index));
  int32_t base = (location.get(object_location::flags) & kLocationFromCeiling) ? polygon.get(polygon_data::ceiling_height)
                                                                              : polygon.get(polygon_data::floor_height);
  p.set(point3d::x, location.get(object_location::x));
  p.set(point3d::y, location.get(object_location::y));
  p.set(point3d::z, int16_t(location.get(object_location::z) + base));
  int32_t i = s16(self.call(new_map_object3d, p.address, location.get(object_location::polygon_index), shape,
                            location.get(object_location::facing), kind));
  if (i != -1) {
    Ref<map_object> object = get_object(i);
    uint16_t flags = location.get(object_location::flags);
    if (flags & kLocationHidden) object.set(map_object::flags, object.get(map_object::flags) | kObjectHidden);
    if (flags & kLocationFromCeiling)
      object.set(map_object::flags, object.get(map_object::flags) | kObjectCeilingRelative);
  }
  ctx.r[3] = uint32_t(i);
}

// new_map_object3d(point, polygon, shape, facing, owner kind) -> a new object at the point
// (absolute z), first in the polygon's list; in a liquid when its surface is at or above
// the object's bottom. -1 when no slot could be had or the polygon is none of the level's
// (nothing is taken or purged then).
VH_ROUTINE(new_map_object3d) {
  Ref<point3d> point{ctx.r[3]};
  int16_t polygon = int16_t(s16(ctx.r[4]));
  uint32_t shape = ctx.r[5];
  int16_t facing = int16_t(s16(ctx.r[6]));
  int16_t kind = int16_t(s16(ctx.r[7]));
  if (!polygon_in_level(polygon)) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  int32_t i = s16(self.call(new_object, shape, facing, kind));
  if (i == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<map_object> object = get_object(i);
  object.set(map_object::polygon, polygon);
  object.set(map_object::x, point.get(point3d::x));
  object.set(map_object::y, point.get(point3d::y));
  object.set(map_object::z, point.get(point3d::z));
  push_on_polygon(i, polygon);
  int32_t media = get_polygon(polygon).get(polygon_data::media_index);
  if (media != -1 && get_media(media).get(media_data::height) >= object.get(map_object::z)) {
    uint16_t flags = object.get(map_object::flags);
    object.set(map_object::flags, flags | ((flags & kObjectFloats) ? kObjectWeightless : kObjectSubmerged));
  }
  ctx.r[3] = uint32_t(i);
}

// remove_map_object(object): out of its kind's list and its polygon's, its first rider
// freed, its sounds orphaned, its slot free. The other fields keep their values.
VH_ROUTINE(remove_map_object) {
  int32_t i = s16(ctx.r[3]);
  self.call(remove_object_links, int16_t(i));
  uint32_t link = find_link_in_polygon(self, i, get_object(i).get(map_object::polygon));
  int32_t rider = get_object(i).get(map_object::parasitic_object);
  if (rider != -1) {
    self.call(remove_object_links, int16_t(rider));
    Ref<map_object> r = get_object(rider);
    r.set(map_object::flags, r.get(map_object::flags) & uint16_t(~kObjectSlotUsed));
  }
  self.call(orphan_sound, int16_t(i));
  Ref<map_object> object = get_object(i);
  if (link != 0) store<int16_t>(link, object.get(map_object::next_object));
  object.set(map_object::flags, object.get(map_object::flags) & uint16_t(~kObjectSlotUsed));
  object.set(map_object::next_object, -1);
}

// translate_map_object(object, new location, polygon) -> 1 when the object changed polygon.
// With polygon -1 the move is followed from the object's polygon; a move that leaves the
// map stops on the line it would cross (the location is rewritten). Riders follow.
VH_ROUTINE(translate_map_object) {
  int32_t i = s16(ctx.r[3]);
  Ref<point3d> destination{ctx.r[4]};
  int32_t polygon = s16(ctx.r[5]);
  uint32_t location = get_object(i).address_of(map_object::x);
  int32_t old = get_object(i).get(map_object::polygon);

  if (polygon == -1) {
    int32_t current = old, last_good = old;
    bool found = false;
    // A straight move crosses each polygon once at most: past that the walk is lost.
    for (int32_t steps = 0; steps <= world().get(world_state_data::polygon_count); ++steps) {
      int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(current), location, destination.address));
      if (line != -1) current = s16(self.call(find_adjacent_polygon, int16_t(current), int16_t(line)));
      if (current == -1) {
        Ref<line_data> l = get_line(line);
        uint32_t e0 = get_endpoint(l.get(line_data::endpoint0)).address_of(endpoint_data::vertex_x);
        uint32_t e1 = get_endpoint(l.get(line_data::endpoint1)).address_of(endpoint_data::vertex_x);
        self.call(find_line_intersection, e0, e1, location, destination.address, destination.address);
        polygon = last_good;
        found = true;
        break;
      }
      last_good = current;
      if (line == -1) {
        polygon = current;
        found = true;
        break;
      }
      self.poll();
    }
    if (!found) {
      // The object stays where it is.
      Ref<map_object> object = get_object(i);
      destination.set(point3d::x, object.get(map_object::x));
      destination.set(point3d::y, object.get(map_object::y));
      destination.set(point3d::z, object.get(map_object::z));
      polygon = old;
    }
  }

  uint32_t result = 0;
  if (polygon != old) {
    uint32_t link = find_link_in_polygon(self, i, old);
    if (link != 0) store<int16_t>(link, get_object(i).get(map_object::next_object));
    push_on_polygon(i, polygon);
    get_object(i).set(map_object::polygon, int16_t(polygon));
    result = 1;
  }

  Ref<map_object> object = get_object(i);
  object.set(map_object::x, destination.get(point3d::x));
  object.set(map_object::y, destination.get(point3d::y));
  object.set(map_object::z, destination.get(point3d::z));
  int32_t rider = object.get(map_object::parasitic_object);
  for (int32_t steps = 0; rider != -1 && !object_walk_looped(steps, "translate_map_object"); ++steps) {
    Ref<map_object> r = get_object(rider);
    r.set(map_object::polygon, int16_t(polygon));
    r.set(map_object::x, destination.get(point3d::x));
    r.set(map_object::y, destination.get(point3d::y));
    r.set(map_object::z, destination.get(point3d::z));
    rider = r.get(map_object::parasitic_object);
    self.poll();
  }
  ctx.r[3] = result;
}

// attach_parasitic_object(host, shape, facing) -> a new rider (owner kind 0) at the end of
// the host's chain, at the last object's location; -1, with the chain untouched, when no
// slot could be had.
VH_ROUTINE(attach_parasitic_object) {
  int32_t host = s16(ctx.r[3]);
  uint32_t shape = ctx.r[4];
  int16_t facing = int16_t(s16(ctx.r[5]));
  int32_t last = host;
  for (int32_t steps = 0; !object_walk_looped(steps, "attach_parasitic_object"); ++steps) {
    int32_t next = get_object(last).get(map_object::parasitic_object);
    if (next == -1) break;
    last = next;
    self.poll();
  }
  int32_t rider = s16(self.call(new_object, shape, facing, kObjectOwnerNone));
  if (rider == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<map_object> r = get_object(rider), t = get_object(last);
  r.set(map_object::location_xy, t.get(map_object::location_xy));
  r.set(map_object::z, t.get(map_object::z));
  t.set(map_object::parasitic_object, int16_t(rider));
  ctx.r[3] = uint32_t(rider);
}

// remove_parasitic_object(host): frees the host's first rider.
VH_ROUTINE(remove_parasitic_object) {
  int32_t host = s16(ctx.r[3]);
  int32_t rider = get_object(host).get(map_object::parasitic_object);
  self.call(remove_object_links, int16_t(rider));
  get_object(host).set(map_object::parasitic_object, -1);
  Ref<map_object> r = get_object(rider);
  r.set(map_object::flags, r.get(map_object::flags) & uint16_t(~kObjectSlotUsed));
}

// get_object_dimensions(&radius, &height, object): the object's collision cylinder, by its
// owner kind. A kind-0 or destroyed-scenery object whose owner index is no scenery type
// (a dead player's body keeps its monster index) has no size.
VH_ROUTINE(get_object_dimensions) {
  uint32_t radius = ctx.r[3], height = ctx.r[4];
  Ref<map_object> object = get_object(s16(ctx.r[5]));
  int16_t owner = object.get(map_object::owner_index);
  switch (object.get(map_object::flags) & kObjectOwnerMask) {
    case kObjectOwnerItem:
    case kObjectOwnerDebris:
      store<int16_t>(radius, 128);
      store<int16_t>(height, 128);
      break;
    case kObjectOwnerProjectile:
    case kObjectOwnerEffect:
      store<int16_t>(radius, 0);
      store<int16_t>(height, 0);
      break;
    case kObjectOwnerMonster:
      self.call(get_monster_dimensions, owner, radius, height);
      break;
    case kObjectOwnerNone:
    case kObjectOwnerDestroyedScenery:
      if (owner < 0 || owner >= number_of_scenery_definitions.get()) {
        store<int16_t>(radius, 0);
        store<int16_t>(height, 0);
        break;
      }
      [[fallthrough]];
    default:  // scenery
      self.call(get_scenery_dimensions, owner, radius, height);
      break;
  }
}
