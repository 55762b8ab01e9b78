// Doors and usable scenery: opening and closing swing and sliding doors (with the access
// levels some polygons demand), pushing other usable scenery, and the per-tick motion of a
// door that move_object hands over.
#include "game/actors/monsters.h"
#include "game/world/scenery.h"

namespace game {
namespace {
constexpr int32_t kSwingDoorPush = 20;
constexpr int32_t kSceneryPush = 102;
constexpr int32_t kSwingDoorShove = 153;
constexpr int32_t kSwingDoorOffset = 4;
constexpr int32_t kSwingDoorTurn = 16;
constexpr int32_t kSwingDoorReach = 480;
constexpr int32_t kSwingDoorBackReach = 32;
constexpr int32_t kSlidingDoorStep = 8;
constexpr int32_t kSlidingDoorTicks = 64;
constexpr int32_t kDoorListSize = 16;
constexpr uint32_t kRefusalBufferSize = 260;  // a 255-character string, two digits and its end

// The refused actor is told, when it is the player at this screen: the refusal text with the
// access level, and the door's refusal sound.
void refuse(Routine& self, uint32_t buffer, int32_t actor, Ref<polygon_data> polygon, Ref<scenery_definition> definition) {
  if (actor != current_player_index.get()) return;
  self.call(getcstr, buffer, kDoorMessageList, kDoorRefusedString);
  int32_t level = polygon.get(polygon_data::permutation);
  uint32_t end = buffer + self.call(strlen, buffer);
  if (level > 9) store<uint8_t>(end++, uint8_t('0' + divw(level, 10)));
  store<uint8_t>(end++, uint8_t('0' + remw(level, 10)));
  store<uint8_t>(end, 0);
  self.call(set_message, buffer, int16_t(120));
  self.call(_play_sound, definition.get(scenery_definition::door_refused_sound), uint32_t(0), int16_t(-1),
            int32_t(0x10000));
}

// Copies an object's location into a point3d.
void copy_location(Ref<point3d> to, Ref<map_object> object) {
  to.set(point3d::x, object.get(map_object::x));
  to.set(point3d::y, object.get(map_object::y));
  to.set(point3d::z, object.get(map_object::z));
}

void stop(Ref<map_object> object) {
  object.set(map_object::velocity_x, 0);
  object.set(map_object::velocity_y, 0);
  object.set(map_object::velocity_z, 0);
}

// Follows the segment from `from` to `to` through the map from `polygon`. Blocked (-1) when
// it leaves the map, or enters a polygon whose floor is above `floor` or whose ceiling is
// below floor + height; else the polygon where it ends. A straight segment through convex
// polygons enters each at most once, so a longer walk is a broken map and is blocked too.
int32_t sweep(Routine& self, int32_t polygon, uint32_t from, uint32_t to, int32_t floor, int32_t height) {
  for (int32_t steps = 0; steps <= world().get(world_state_data::polygon_count); ++steps) {
    int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(polygon), from, to));
    if (line == -1) return polygon;
    polygon = s16(self.call(find_adjacent_polygon, int16_t(polygon), int16_t(line)));
    if (polygon == -1) return -1;
    Ref<polygon_data> entered = get_polygon(polygon);
    if (entered.get(polygon_data::floor_height) > floor) return -1;
    if (entered.get(polygon_data::ceiling_height) < floor + height) return -1;
    self.poll();
  }
  return -1;
}
}  // namespace
}  // namespace game

// try_to_open_door(player, player's object, reach, direction) -> the result of the last
// try_to_move_scenery, or 0: every usable piece of scenery within its radius + reach of the
// object is tried, in list order.
VH_ROUTINE(try_to_open_door) {
  int16_t player = int16_t(s16(ctx.r[3]));
  int32_t from = s16(ctx.r[4]);
  int32_t reach = s16(ctx.r[5]);
  int16_t direction = int16_t(s16(ctx.r[6]));
  uint32_t result = 0;
  int32_t i = s16(self.call(get_first_object_link, kObjectOwnerScenery));
  // A list holds each slot once: a longer walk has left the lists and ends.
  for (int32_t steps = 0; i != -1 && steps < kMaximumObjects; ++steps) {
    Ref<map_object> object = get_object(i);
    if (object.get(map_object::flags) & kObjectSlotUsed) {
      Ref<scenery_definition> definition = get_scenery_definition(object.get(map_object::owner_index));
      if (definition.get(scenery_definition::flags) & kSceneryUsable) {
        int32_t distance = s16(self.call(distance2d, get_object(from).address, object.address));
        int32_t radius = get_scenery_definition(get_object(i).get(map_object::owner_index)).get(scenery_definition::radius);
        if (distance <= radius + reach) result = self.call(try_to_move_scenery, int16_t(i), direction, player);
      }
    }
    i = Ref<object_link>{self.call(get_link, int16_t(i))}.get(object_link::next);
    self.poll();
  }
  ctx.r[3] = result;
}

// try_to_move_scenery(object, direction, actor) -> 1 when the object was set moving or a
// door changed state. The actor is a player, or -1 for a monster: in a polygon that needs an
// access level a monster is always refused, and only players close doors.
VH_ROUTINE(try_to_move_scenery) {
  int32_t i = s16(ctx.r[3]);
  int16_t direction = int16_t(s16(ctx.r[4]));
  int32_t actor = s16(ctx.r[5]);
  Frame<kRefusalBufferSize + 8> frame(self);
  uint32_t buffer = frame.local(0);
  Ref<point3d> p{frame.local(kRefusalBufferSize)};
  uint32_t result = 0;
  Ref<map_object> object = get_object(i);
  uint16_t flags = object.get(map_object::flags);
  if (!(flags & kObjectSlotUsed) || (flags & kObjectOwnerMask) != kObjectOwnerScenery) {
    ctx.r[3] = 0;
    return;
  }
  Ref<scenery_definition> definition = get_scenery_definition(object.get(map_object::owner_index));
  if (!(definition.get(scenery_definition::flags) & kSceneryUsable)) {
    ctx.r[3] = 0;
    return;
  }

  bool access = true;
  Ref<polygon_data> polygon = get_polygon(object.get(map_object::polygon));
  if (polygon.get(polygon_data::type) == kPolygonAccessLevel) {
    access = actor != -1 && u8(self.call(player_has_access_level, int16_t(actor),
                                         polygon.get(polygon_data::permutation))) != 0;
  }

  uint16_t kind = definition.get(scenery_definition::flags);
  if (kind & kScenerySwingDoor) {
    if (!access) {
      refuse(self, buffer, actor, polygon, definition);
    } else if (object.get(map_object::velocity_x) == 0 && object.get(map_object::velocity_y) == 0) {
      bool clockwise = (kind & kSceneryOpensClockwise) != 0;
      int32_t facing = object.get(map_object::facing);
      int16_t open_side = int16_t(self.call(normalize_angle, int16_t(clockwise ? facing + 128 : facing - 128)));
      if (!(object.get(map_object::flags) & kDoorOpen)) {
        self.call(play_object_sound, int16_t(i), definition.get(scenery_definition::door_opening_sound));
        Ref<polygon_data> standing = get_polygon(object.get(map_object::polygon));
        standing.set(polygon_data::flags, uint16_t(standing.get(polygon_data::flags) & ~kPolygonOpaque));
        copy_location(p, object);
        self.call(translate_point2d, p.address, int16_t(kSwingDoorOffset), open_side);
        store<int16_t>(object.address_of(map_object::shape), int16_t(p.get(point3d::x) - object.get(map_object::x)));
        store<int16_t>(object.address_of(map_object::shape) + 2,
                       int16_t(p.get(point3d::y) - object.get(map_object::y)));
        self.call(translate_map_object, int16_t(i), p.address, int16_t(-1));
        self.call(accelerate_object, int16_t(i), int16_t(0), open_side, int16_t(kSwingDoorPush));
        object.set(map_object::flags, uint16_t(object.get(map_object::flags) ^ kDoorOpen));
        result = 1;
      } else if (actor != -1) {
        self.call(play_object_sound, int16_t(i), definition.get(scenery_definition::door_closing_sound));
        facing = object.get(map_object::facing);
        int16_t closing_side = int16_t(self.call(normalize_angle, int16_t(clockwise ? facing - 128 : facing + 128)));
        self.call(accelerate_object, int16_t(i), int16_t(0), closing_side, int16_t(kSwingDoorPush));
        object.set(map_object::flags, uint16_t(object.get(map_object::flags) ^ kDoorOpen));
        result = 1;
      }
    }
  } else if (kind & kScenerySlidingDoor) {
    if (!access) {
      refuse(self, buffer, actor, polygon, definition);
    } else if (!(object.get(map_object::flags) & kDoorOpen)) {
      // A closed door opens; a closing one turns back.
      if (object.get(map_object::velocity_z) <= 0) {
        object.set(map_object::velocity_z, wrap_add(object.get(map_object::velocity_z), kSlidingDoorTicks));
        object.set(map_object::flags, uint16_t(object.get(map_object::flags) ^ kDoorOpen));
        result = 1;
      }
    } else if (actor != -1 && object.get(map_object::velocity_z) >= 0) {
      // An opening door turns back and closes.
      object.set(map_object::velocity_z, wrap_sub(object.get(map_object::velocity_z), kSlidingDoorTicks));
      object.set(map_object::flags, uint16_t(object.get(map_object::flags) ^ kDoorOpen));
      result = 1;
    }
  } else {
    self.call(accelerate_object, int16_t(i), int16_t(0), direction, int16_t(kSceneryPush));
    result = 1;
  }
  ctx.r[3] = result;
}

// slide_door(door) -> 0, or 5 or 6 when a monster or a piece of scenery (no sliding door)
// stopped it closing. One tick of 8 units along the door's facing while opening, back while
// closing; an opened door starts to close at once, a blocked one opens again as far as it
// had closed.
VH_ROUTINE(slide_door) {
  int32_t i = s16(ctx.r[3]);
  Frame<6 + 2 + 2 * kDoorListSize> frame(self);
  Ref<point3d> p{frame.local(0)};
  uint32_t count = frame.local(6);
  uint32_t list = frame.local(8);
  Ref<map_object> object = get_object(i);
  int32_t v = object.get(map_object::velocity_z);
  bool opening;
  if (v > 0) {
    copy_location(p, object);
    self.call(translate_point2d, p.address, int16_t(kSlidingDoorStep), object.get(map_object::facing));
    v = v - 1;
    opening = true;
  } else if (v < 0) {
    copy_location(p, object);
    int16_t back = int16_t(self.call(normalize_angle, int16_t(object.get(map_object::facing) - 256)));
    self.call(translate_point2d, p.address, int16_t(kSlidingDoorStep), back);
    v = v + 1;
    opening = false;
  } else {
    ctx.r[3] = 0;
    return;
  }

  uint32_t result = 0;
  if (!opening) {
    store<int16_t>(count, 0);
    self.call(possible_intersecting_objects, list, count, int16_t(kDoorListSize), object.get(map_object::polygon),
              uint32_t((1u << kObjectOwnerScenery) | (1u << kObjectOwnerMonster)));
    for (int32_t k = 0; k < load<int16_t>(count) && result == 0; ++k) {
      int32_t other = load<int16_t>(list + 2 * uint32_t(k));
      if (other != i && u8(self.call(object_intersects_object, int16_t(i), int16_t(other), uint32_t(0), uint32_t(0),
                                     uint32_t(0))) != 0) {
        Ref<map_object> o = get_object(other);
        int32_t kind = o.get(map_object::flags) & kObjectOwnerMask;
        if (kind == kObjectOwnerMonster) {
          result = kDoorBlockedByMonster;
        } else if (kind == kObjectOwnerScenery && !(get_scenery_definition(o.get(map_object::owner_index))
                                                        .get(scenery_definition::flags) &
                                                    kScenerySlidingDoor)) {
          result = kDoorBlockedByScenery;
        }
      }
      self.poll();
    }
  }

  if (result != 0) {
    // With the step's 1, the door turns back by as many ticks as it had closed.
    object.set(map_object::velocity_z, wrap_add(v, kSlidingDoorTicks - 1));
    object.set(map_object::flags, uint16_t(object.get(map_object::flags) ^ kDoorOpen));
  } else {
    // The door keeps its polygon and its place in that polygon's list.
    object.set(map_object::x, p.get(point3d::x));
    object.set(map_object::y, p.get(point3d::y));
    object.set(map_object::velocity_z, v);
    if (v == 0) {
      object.set(map_object::velocity_x, 0);
      object.set(map_object::velocity_y, 0);
      if (opening) {
        object.set(map_object::velocity_z, -kSlidingDoorTicks);
        object.set(map_object::flags, uint16_t(object.get(map_object::flags) ^ kDoorOpen));
      }
    }
  }
  ctx.r[3] = result;
}

// swing_door(door) -> 0 while it turns freely, 4 when it stopped (a wall in its sweep, or
// back at its closed facing), 5 or 6 when it pushed a monster or another object aside this
// tick. It turns 16 units a tick; a door that stops while closing moves back by its opening
// offset and makes its polygon opaque again.
VH_ROUTINE(swing_door) {
  int32_t i = s16(ctx.r[3]);
  Frame<6 + 6 + 2 + 2 * kDoorListSize> frame(self);
  Ref<point3d> p{frame.local(0)};
  Ref<point3d> q{frame.local(6)};
  uint32_t count = frame.local(12);
  uint32_t list = frame.local(14);
  Ref<map_object> object = get_object(i);
  int32_t type = object.get(map_object::owner_index);
  int32_t start_polygon = object.get(map_object::polygon);
  uint32_t result = 0;

  int32_t vx = object.get(map_object::velocity_x), vy = object.get(map_object::velocity_y);
  int32_t speed = int32_t(self.call(isqrt, uint32_t(wrap_add(wrap_mul(vx, vx), wrap_mul(vy, vy)))));
  int32_t heading = s16(self.call(arctangent, vx, vy));
  int32_t relative = s16(self.call(normalize_angle, int16_t(heading - object.get(map_object::facing))));
  int32_t turned, push;
  if (relative > 256) {
    turned = s16(self.call(normalize_angle, int16_t(object.get(map_object::facing) - kSwingDoorTurn)));
    push = s16(self.call(normalize_angle, int16_t(turned - 128)));
  } else {
    turned = s16(self.call(normalize_angle, int16_t(object.get(map_object::facing) + kSwingDoorTurn)));
    push = s16(self.call(normalize_angle, int16_t(turned + 128)));
  }

  copy_location(p, object);
  self.call(translate_point2d, p.address, int16_t(speed), int16_t(push));
  int32_t dx = p.get(point3d::x) - object.get(map_object::x);
  int32_t dy = p.get(point3d::y) - object.get(map_object::y);

  int32_t floor = get_polygon(start_polygon).get(polygon_data::floor_height);
  int32_t height = get_scenery_definition(type).get(scenery_definition::height);
  copy_location(q, object);
  self.call(translate_point2d, q.address, int16_t(kSwingDoorReach), int16_t(turned));
  int32_t reached = sweep(self, start_polygon, object.address, q.address, floor, height);
  if (reached != -1) {
    bool clockwise = (get_scenery_definition(type).get(scenery_definition::flags) & kSceneryOpensClockwise) != 0;
    int16_t back = int16_t(self.call(normalize_angle, int16_t(clockwise ? turned - 128 : turned + 128)));
    copy_location(q, object);
    self.call(translate_point2d, q.address, int16_t(kSwingDoorBackReach), back);
    floor = get_polygon(start_polygon).get(polygon_data::floor_height);
    height = get_scenery_definition(type).get(scenery_definition::height);
    reached = sweep(self, reached, object.address, q.address, floor, height);
  }

  if (reached != -1) {
    object.set(map_object::facing, int16_t(turned));
    store<int16_t>(count, 0);
    self.call(possible_intersecting_objects, list, count, int16_t(kDoorListSize), int16_t(start_polygon),
              uint32_t(0xA7));
    for (int32_t k = 0; k < load<int16_t>(count); ++k) {
      int32_t other = load<int16_t>(list + 2 * uint32_t(k));
      if (other != i && u8(self.call(object_intersects_object, int16_t(i), int16_t(other), uint32_t(0), uint32_t(0),
                                     uint32_t(0))) != 0) {
        Ref<map_object> o = get_object(other);
        stop(o);
        if ((o.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerMonster) {
          int32_t monster = o.get(map_object::owner_index);
          self.call(accelerate_monster, int16_t(monster), int16_t(0), int16_t(push), int16_t(kSwingDoorShove));
          Ref<monster_data> m = get_monster(monster);
          if (m.get(monster_data::type) != 0) m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) | kMonsterActive));
          result = kDoorBlockedByMonster;
        } else {
          self.call(accelerate_object, int16_t(other), int16_t(0), int16_t(push), int16_t(kSwingDoorShove));
          result = kDoorBlockedByScenery;
        }
      }
      self.poll();
    }
    object.set(map_object::velocity_x, dx);
    object.set(map_object::velocity_y, dy);
  } else {
    stop(object);
    result = kDoorStopped;
  }

  if (object.get(map_object::sound_pitch) == object.get(map_object::facing)) {
    stop(object);
    result = kDoorStopped;
  }

  if (result == kDoorStopped && !(object.get(map_object::flags) & kDoorOpen)) {
    p.set(point3d::x, int16_t(object.get(map_object::x) - load<int16_t>(object.address_of(map_object::shape))));
    p.set(point3d::y, int16_t(object.get(map_object::y) - load<int16_t>(object.address_of(map_object::shape) + 2)));
    p.set(point3d::z, object.get(map_object::z));
    self.call(translate_map_object, int16_t(i), p.address, int16_t(-1));
    Ref<polygon_data> standing = get_polygon(object.get(map_object::polygon));
    standing.set(polygon_data::flags, uint16_t(standing.get(polygon_data::flags) | kPolygonOpaque));
  }
  ctx.r[3] = result;
}
