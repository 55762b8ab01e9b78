// Platform motion: one tick of every platform, the height changes that the things in the
// polygon must allow, the copies of the moving heights into lines, endpoints and wall
// textures, the liquid state, and the platforms' sounds.
#include <algorithm>

#include "game/world/objects.h"
#include "game/world/platforms.h"

namespace game {
namespace {
// The liquid's sounds for a platform whose floor or ceiling crosses its surface.
constexpr int16_t kMediaSoundEntering = 7;
constexpr int16_t kMediaSoundLeaving = 8;

void set_dynamic(int32_t index, uint16_t set, uint16_t clear = 0) {
  Ref<platform_data> p = get_platform(index);
  p.set(platform_data::dynamic_flags, uint16_t((p.get(platform_data::dynamic_flags) & ~clear) | set));
}
uint16_t dynamic(int32_t index) { return get_platform(index).get(platform_data::dynamic_flags); }
uint32_t static_flags(int32_t index) { return get_platform(index).get(platform_data::static_flags); }

// The platform record lists eight vertices at most, as many as a polygon has.
int32_t motion_owned_vertex_count(Ref<polygon_data> polygon) {
  int32_t count = polygon.get(polygon_data::vertex_count);
  return count > kMaximumVerticesPerPolygon ? kMaximumVerticesPerPolygon : count;
}

// The side of `line` that faces `polygon`: the clockwise side when the polygon owns the
// line's clockwise side, else the counter-clockwise one.
int16_t side_facing(Ref<line_data> line, int16_t polygon) {
  return line.get(line_data::clockwise_polygon_owner) == polygon ? line.get(line_data::clockwise_polygon_side_index)
                                                                 : line.get(line_data::counterclockwise_polygon_side_index);
}

void move_texture_y(int16_t side, int32_t delta) {
  Ref<side_data> s = get_side(side);
  uint32_t y = s.address + side_data::primary_texture.offset + side_texture_definition::y0.offset;
  store<int16_t>(y, int16_t(load<int16_t>(y) + delta));
}
}  // namespace
}  // namespace game

// update_platforms(): one tick of every platform, in index order: an active platform
// standing at an end counts down and starts; a moving one tries its next heights, stops at
// the ends of its travel (even when the last step was refused), waits its delay there and
// turns; obstruction waits or reverses.
VH_ROUTINE(update_platforms) {
  for (int32_t i = 0; i < world().get(world_state_data::platform_count); ++i) {
    set_dynamic(i, 0, kPlatformChangedThisTick);
    if (dynamic(i) & kPlatformActive) {
      int16_t sound = -1;
      if (!(dynamic(i) & kPlatformMoving)) {
        Ref<platform_data> p = get_platform(i);
        int16_t countdown = int16_t(p.get(platform_data::restart_countdown) - 1);
        p.set(platform_data::restart_countdown, countdown);
        if (countdown <= 0) {
          sound = kPlatformStartingSound;
          set_dynamic(i, kPlatformMoving);
        }
      }
      if (dynamic(i) & kPlatformMoving) {
        Ref<platform_data> p = get_platform(i);
        uint32_t flags = p.get(platform_data::static_flags);
        int32_t speed = p.get(platform_data::speed);
        int32_t delta;
        if (dynamic(i) & kPlatformExtending) delta = speed;
        else if (flags & kPlatformContractsAtQuarterSpeed) delta = -(speed >> 2);
        else delta = -speed;
        set_dynamic(i, 0, kPlatformFullyContracted | kPlatformFullyExtended);
        int16_t floor = p.get(platform_data::floor_height);
        int16_t ceiling = p.get(platform_data::ceiling_height);
        if (flags & kPlatformMovesFloor) {
          floor = int16_t(floor + delta);
          if (floor >= p.get(platform_data::highest_floor)) set_dynamic(i, kPlatformFullyExtended);
          if (floor <= p.get(platform_data::lowest_floor)) set_dynamic(i, kPlatformFullyContracted);
        }
        if (flags & kPlatformMovesCeiling) {
          ceiling = int16_t(ceiling - delta);
          if (ceiling >= p.get(platform_data::highest_ceiling)) set_dynamic(i, kPlatformFullyContracted);
          if (ceiling <= p.get(platform_data::lowest_ceiling)) set_dynamic(i, kPlatformFullyExtended);
        }
        if (dynamic(i) & kPlatformFullyExtended) {
          if (flags & kPlatformMovesFloor) floor = p.get(platform_data::highest_floor);
          if (flags & kPlatformMovesCeiling) ceiling = p.get(platform_data::lowest_ceiling);
        }
        if (dynamic(i) & kPlatformFullyContracted) {
          if (flags & kPlatformMovesFloor) floor = p.get(platform_data::lowest_floor);
          if (flags & kPlatformMovesCeiling) ceiling = p.get(platform_data::highest_ceiling);
        }
        uint32_t damage = (flags & kPlatformCrushes)
                              ? get_platform_definition(p.get(platform_data::type)).address + kPlatformDefinitionCrushDamageOffset
                              : 0;
        bool moved = self.call(change_polygon_height, p.get(platform_data::polygon_index), floor, ceiling, damage) & 0xFF;
        p = get_platform(i);
        if (!moved) {
          if (dynamic(i) & kPlatformMovedLastTick) sound = kPlatformObstructedSound;
          if (static_flags(i) & kPlatformReversesWhenObstructed) {
            p.set(platform_data::dynamic_flags, uint16_t(dynamic(i) ^ kPlatformExtending));
          } else {
            set_dynamic(i, 0, kPlatformMovedLastTick);
          }
        } else {
          if (static_flags(i) & kPlatformMovesCeiling)
            self.call(adjust_platform_sides, int16_t(i), get_platform(i).get(platform_data::ceiling_height), ceiling);
          p = get_platform(i);
          p.set(platform_data::ceiling_height, ceiling);
          p.set(platform_data::floor_height, floor);
          set_dynamic(i, kPlatformMovedLastTick);
          self.call(adjust_platform_endpoint_and_line_heights, int16_t(i));
          self.call(adjust_platform_for_media, int16_t(i), false);
        }
        if (dynamic(i) & (kPlatformFullyExtended | kPlatformFullyContracted)) {
          p = get_platform(i);
          set_dynamic(i, 0, kPlatformMoving);
          sound = kPlatformStoppingSound;
          p.set(platform_data::restart_countdown, p.get(platform_data::delay));
          bool deactivate = false;
          if (dynamic(i) & kPlatformFullyContracted) {
            uint32_t f = static_flags(i);
            deactivate = !(f & kPlatformStartsExtended) && (f & kPlatformDeactivatesAtStartingEnd);
            set_dynamic(i, kPlatformExtending);
          } else {
            if (p.get(platform_data::floor_height) == p.get(platform_data::ceiling_height))
              self.call(take_out_the_garbage, int16_t(i));
            uint32_t f = static_flags(i);
            deactivate = (f & kPlatformStartsExtended) && (f & kPlatformDeactivatesAtStartingEnd);
            set_dynamic(i, 0, kPlatformExtending);
          }
          if (static_flags(i) & kPlatformDeactivatesAtEachEnd) deactivate = true;
          if (static_flags(i) & kPlatformActivatesNeighboursAtEachEnd)
            self.call(set_adjacent_platform_states, int16_t(i), true);
          if (deactivate) self.call(set_platform_state, int16_t(i), false, int16_t(-1));
        }
      }
      if (sound != -1) self.call(play_platform_sound, int16_t(i), sound);
    }
    self.poll();
  }
}

// change_polygon_height(polygon, floor, ceiling, damage or 0) -> 1 when the heights were
// changed: the monsters in the polygon must fit (a crushing change hurts those that do
// not); things resting on the old floor move with it.
VH_ROUTINE(change_polygon_height) {
  int16_t polygon = int16_t(s16(ctx.r[3]));
  int16_t floor = int16_t(s16(ctx.r[4])), ceiling = int16_t(s16(ctx.r[5]));
  uint32_t damage = ctx.r[6];
  if (!(self.call(legal_polygon_height_change, polygon, floor, ceiling, damage) & 0xFF)) {
    ctx.r[3] = 0;
    return;
  }
  int16_t o = get_polygon(polygon).get(polygon_data::first_object);
  // A list holds every object once at most: a longer walk is a broken list and ends there.
  for (int32_t steps = 0; o != -1 && !object_walk_looped(steps, "change_polygon_height"); ++steps) {
    Ref<map_object> object = get_object(o);
    uint16_t flags = object.get(map_object::flags);
    if (!(flags & kObjectHidden)) {
      if ((flags & kObjectOwnerMask) == kObjectOwnerMonster) {
        self.call(adjust_monster_for_polygon_height_change, object.get(map_object::owner_index), polygon, floor, ceiling);
      } else if (object.get(map_object::z) == get_polygon(polygon).get(polygon_data::floor_height)) {
        object.set(map_object::z, floor);
      }
    }
    o = get_object(o).get(map_object::next_object);
    self.poll();
  }
  get_polygon(polygon).set(polygon_data::floor_height, floor);
  get_polygon(polygon).set(polygon_data::ceiling_height, ceiling);
  ctx.r[3] = 1;
}

// adjust_platform_endpoint_and_line_heights(platform): the polygon's heights copied into
// its lines (with the solid and transparent flags of lines that border a platform) and
// into the endpoints around it.
VH_ROUTINE(adjust_platform_endpoint_and_line_heights) {
  int32_t index = s16(ctx.r[3]);
  int16_t polygon_index = get_platform(index).get(platform_data::polygon_index);
  for (int32_t i = 0; i < motion_owned_vertex_count(get_polygon(polygon_index)); ++i) {
    Ref<polygon_data> polygon = get_polygon(polygon_index);
    Ref<line_data> line = get_line(polygon.get(polygon_data::line_indexes, uint32_t(i)));
    Ref<endpoint_data> endpoint = get_endpoint(polygon.get(polygon_data::endpoint_indexes, uint32_t(i)));
    Ref<vertex_owner_data> owner = get_vertex_owner(get_platform(index), i);
    int16_t adjacent = polygon.get(polygon_data::adjacent_polygon_indexes, uint32_t(i));
    if (adjacent == -1) {
      line.set(line_data::highest_adjacent_floor, polygon.get(polygon_data::floor_height));
      line.set(line_data::lowest_adjacent_ceiling, polygon.get(polygon_data::ceiling_height));
    } else {
      Ref<polygon_data> a = get_polygon(adjacent);
      int16_t floor = std::max(polygon.get(polygon_data::floor_height), a.get(polygon_data::floor_height));
      int16_t ceiling = std::min(polygon.get(polygon_data::ceiling_height), a.get(polygon_data::ceiling_height));
      line.set(line_data::highest_adjacent_floor, floor);
      line.set(line_data::lowest_adjacent_ceiling, ceiling);
      uint16_t flags = line.get(line_data::flags);
      if (flags & kLineElevation) {
        if (floor < ceiling) flags = uint16_t((flags | kLineTransparent) & ~kLineSolid);
        else flags = uint16_t((flags & ~kLineTransparent) | kLineSolid);
        line.set(line_data::flags, flags);
      }
      bool any_solid = false, all_transparent = true;
      int32_t first = owner.get(vertex_owner_data::first_line_entry);
      for (int32_t j = 0; j < owner.get(vertex_owner_data::line_entry_count); ++j) {
        uint16_t f = get_line(load<int16_t>(map_index_address(first + j))).get(line_data::flags);
        if (f & kLineSolid) any_solid = true;
        if (!(f & kLineTransparent)) all_transparent = false;
        self.poll();
      }
      uint16_t e = endpoint.get(endpoint_data::flags);
      e = any_solid ? uint16_t(e | kEndpointSolid) : uint16_t(e & ~kEndpointSolid);
      e = all_transparent ? uint16_t(e | kEndpointTransparent) : uint16_t(e & ~kEndpointTransparent);
      endpoint.set(endpoint_data::flags, e);
    }
    int32_t first = owner.get(vertex_owner_data::first_polygon_entry);
    for (int32_t j = 0; j < owner.get(vertex_owner_data::polygon_entry_count); ++j) {
      int16_t around = load<int16_t>(map_index_address(first + j));
      Ref<polygon_data> p = get_polygon(around);
      if (j == 0 || p.get(polygon_data::floor_height) > endpoint.get(endpoint_data::highest_adjacent_floor_height)) {
        endpoint.set(endpoint_data::highest_adjacent_floor_height, p.get(polygon_data::floor_height));
        endpoint.set(endpoint_data::supporting_polygon_index, around);
      }
      if (j == 0 || p.get(polygon_data::ceiling_height) < endpoint.get(endpoint_data::lowest_adjacent_ceiling_height))
        endpoint.set(endpoint_data::lowest_adjacent_ceiling_height, p.get(polygon_data::ceiling_height));
      self.poll();
    }
    self.poll();
  }
}

// adjust_platform_sides(platform, old ceiling, new ceiling): the wall textures around a
// moving ceiling slide with it.
VH_ROUTINE(adjust_platform_sides) {
  int32_t index = s16(ctx.r[3]);
  int32_t old_ceiling = s16(ctx.r[4]), new_ceiling = s16(ctx.r[5]);
  int32_t delta = new_ceiling - old_ceiling;
  int16_t polygon_index = get_platform(index).get(platform_data::polygon_index);
  for (int32_t i = 0; i < get_polygon(polygon_index).get(polygon_data::vertex_count); ++i) {
    Ref<polygon_data> polygon = get_polygon(polygon_index);
    Ref<line_data> line = get_line(polygon.get(polygon_data::line_indexes, uint32_t(i)));
    int16_t adjacent = polygon.get(polygon_data::adjacent_polygon_indexes, uint32_t(i));
    if (adjacent != -1) {
      int16_t side = side_facing(line, adjacent);
      if (side != -1) {
        int16_t type = get_side(side).get(side_data::type);
        if (type == kSideFull || type == kSideHigh || type == kSideSplit) move_texture_y(side, delta);
      }
    }
    int16_t own = polygon.get(polygon_data::side_indexes, uint32_t(i));
    if (own != -1) {
      int16_t type = get_side(own).get(side_data::type);
      if (type == kSideFull || type == kSideHigh) {
        move_texture_y(own, -delta);
      } else if (type == kSideLow || type == kSideSplit) {
        int32_t lowest = std::min(line.get(line_data::highest_adjacent_floor), polygon.get(polygon_data::ceiling_height));
        move_texture_y(own, -(new_ceiling - lowest));
      }
    }
    self.poll();
  }
}

// adjust_platform_for_media(platform, initializing): whether the floor and the ceiling lie
// below the surface of the polygon's liquid; outside the level's set-up, crossing the
// surface plays the liquid's sound (going under wins over coming out).
VH_ROUTINE(adjust_platform_for_media) {
  int32_t index = s16(ctx.r[3]);
  bool initializing = u8(ctx.r[4]) != 0;
  int16_t polygon_index = get_platform(index).get(platform_data::polygon_index);
  int16_t media = get_polygon(polygon_index).get(polygon_data::media_index);
  if (media == -1) return;
  int16_t height = get_media(media).get(media_data::height);
  Ref<platform_data> p = get_platform(index);
  bool floor_below = p.get(platform_data::floor_height) < height;
  bool ceiling_below = p.get(platform_data::ceiling_height) < height;
  if (!initializing) {
    uint16_t d = p.get(platform_data::dynamic_flags);
    int16_t kind = -1;
    if (((d & kPlatformFloorUnderLiquid) && !floor_below) || ((d & kPlatformCeilingUnderLiquid) && !ceiling_below))
      kind = kMediaSoundLeaving;
    if ((!(d & kPlatformFloorUnderLiquid) && floor_below) || (!(d & kPlatformCeilingUnderLiquid) && ceiling_below))
      kind = kMediaSoundEntering;
    if (kind != -1) {
      int16_t sound = int16_t(s16(self.call(get_media_sound, media, kind)));
      self.call(play_polygon_sound, polygon_index, sound);
    }
  }
  uint16_t d = get_platform(index).get(platform_data::dynamic_flags);
  d = floor_below ? uint16_t(d | kPlatformFloorUnderLiquid) : uint16_t(d & ~kPlatformFloorUnderLiquid);
  d = ceiling_below ? uint16_t(d | kPlatformCeilingUnderLiquid) : uint16_t(d & ~kPlatformCeilingUnderLiquid);
  get_platform(index).set(platform_data::dynamic_flags, d);
}

// take_out_the_garbage(platform): the debris in a polygon that closed is removed.
VH_ROUTINE(take_out_the_garbage) {
  int32_t index = s16(ctx.r[3]);
  int16_t polygon = get_platform(index).get(platform_data::polygon_index);
  int16_t o = get_polygon(polygon).get(polygon_data::first_object);
  for (int32_t steps = 0; o != -1 && !object_walk_looped(steps, "take_out_the_garbage"); ++steps) {
    int16_t next = get_object(o).get(map_object::next_object);  // removal clears the link
    if ((get_object(o).get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerDebris)
      self.call(remove_map_object, o);
    o = next;
    self.poll();
  }
}

// play_platform_sound(platform, code): the definition's sound for stopping (by where it
// stopped), starting (by direction), obstruction or refusal, in the platform's polygon;
// the ambient sources are brought up to date so that the moving sound starts or stops.
VH_ROUTINE(play_platform_sound) {
  int32_t index = s16(ctx.r[3]);
  int32_t code = s16(ctx.r[4]);
  Ref<platform_data> p = get_platform(index);
  Ref<platform_definition> def = get_platform_definition(p.get(platform_data::type));
  uint16_t d = p.get(platform_data::dynamic_flags);
  int16_t sound = -1;
  switch (code) {
    case kPlatformStoppingSound:
      sound = (d & kPlatformFullyContracted) ? def.get(platform_definition::stop_contracted_sound)
                                             : def.get(platform_definition::stop_extended_sound);
      break;
    case kPlatformStartingSound:
      sound = (d & kPlatformExtending) ? def.get(platform_definition::start_extending_sound)
                                       : def.get(platform_definition::start_contracting_sound);
      break;
    case kPlatformObstructedSound: sound = def.get(platform_definition::obstructed_sound); break;
    case kPlatformUncontrollableSound: sound = def.get(platform_definition::uncontrollable_sound); break;
    default: break;
  }
  self.call(play_polygon_sound, p.get(platform_data::polygon_index), sound);
  self.call(cause_ambient_sound_source_update);
}
