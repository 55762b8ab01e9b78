// Platforms: creation from the level's description, the travel limits, and the small
// lookups other modules ask.
#include "game/world/platforms.h"

namespace game {
namespace {
// The vertex lists of a platform record hold eight vertices, as many as a polygon has.
int32_t owned_vertex_count(Ref<polygon_data> polygon) {
  // A larger stored count is cut to the record's capacity, since new_platform uses each index
  // below this result to pick a vertex slot in the platform record. An index past the limit would
  // reach beyond those slots.
  int32_t count = polygon.get(polygon_data::vertex_count);
  return count > kMaximumVerticesPerPolygon ? kMaximumVerticesPerPolygon : count;
}
}  // namespace
}  // namespace game

// new_platform(description, polygon) -> the new platform's index, made the polygon's
// platform at the starting end of its travel; -1 when 64 exist already, and the polygon is
// then made an ordinary one, so that nothing names a platform that does not exist.
VH_ROUTINE(new_platform) {
  Ref<map_platform> d{ctx.r[3]};
  int16_t polygon_index = int16_t(s16(ctx.r[4]));
  int16_t index = world().get(world_state_data::platform_count);
  if (index >= kMaximumPlatforms) {
    get_polygon(polygon_index).set(polygon_data::type, 0);
    ctx.r[3] = uint32_t(-1);
    return;
  }
  // The old count is the new index: with 5 platforms present, the new one takes slot 5 and the
  // count becomes 6. The full check has to come first, because from here on the slot is claimed.
  world().set(world_state_data::platform_count, int16_t(index + 1));
  Ref<polygon_data> polygon = get_polygon(polygon_index);
  polygon.set(polygon_data::type, kPolygonPlatform);
  // For a platform polygon, permutation holds the platform's index.
  polygon.set(polygon_data::permutation, index);

  Ref<platform_data> platform = get_platform(index);
  platform.set(platform_data::type, d.get(map_platform::type));
  platform.set(platform_data::static_flags, d.get(map_platform::static_flags));
  platform.set(platform_data::tag, d.get(map_platform::tag));
  platform.set(platform_data::access_level, d.get(map_platform::access_level));
  platform.set(platform_data::speed, d.get(map_platform::speed));
  // update_platforms copies the delay into the restart countdown at each stop and starts again
  // once the count reaches zero: a delay of 30 means the 30th tick after stopping, a delay of 0
  // the very next tick.
  platform.set(platform_data::delay, d.get(map_platform::delay));
  platform.set(platform_data::polygon_index, polygon_index);
  platform.set(platform_data::parent_index, -1);
  // The callee finds the static flags and the polygon through the record, so both must be stored
  // by now. It also reads the polygon's own heights as limits, so it must run before the starting
  // heights are written to the polygon below.
  self.call(calculate_platform_extrema, index, d.get(map_platform::bottom_level), d.get(map_platform::top_level));

  platform = get_platform(index);
  polygon = get_polygon(polygon_index);
  uint32_t flags = platform.get(platform_data::static_flags);
  uint16_t dynamic = 0;
  // The polygon's heights serve as defaults: a surface the platform does not move keeps them,
  // while a moving one is overwritten below with the end of its travel.
  platform.set(platform_data::floor_height, polygon.get(polygon_data::floor_height));
  platform.set(platform_data::ceiling_height, polygon.get(polygon_data::ceiling_height));
  // With the moving bit already set, update_platforms skips the countdown and moves the platform
  // on its first tick.
  if (flags & kPlatformStartsActive) dynamic |= kPlatformActive | kPlatformHasBeenActivated | kPlatformMoving;
  // Extended means floor at its highest and ceiling at its lowest. The extending bit stays clear,
  // so the first movement is a contraction.
  if (flags & kPlatformStartsExtended) {
    if (flags & kPlatformMovesFloor) platform.set(platform_data::floor_height, platform.get(platform_data::highest_floor));
    if (flags & kPlatformMovesCeiling)
      platform.set(platform_data::ceiling_height, platform.get(platform_data::lowest_ceiling));
    dynamic = uint16_t((dynamic & ~kPlatformExtending) | kPlatformFullyExtended);
  } else {
    if (flags & kPlatformMovesFloor) platform.set(platform_data::floor_height, platform.get(platform_data::lowest_floor));
    if (flags & kPlatformMovesCeiling)
      platform.set(platform_data::ceiling_height, platform.get(platform_data::highest_ceiling));
    // From the contracted end the only way to go is outwards, hence the extending bit.
    dynamic |= kPlatformExtending | kPlatformFullyContracted;
  }
  // This store must precede adjust_platform_for_media, which adds its under-liquid bits to the
  // flags in the record. Storing afterwards would wipe them.
  platform.set(platform_data::dynamic_flags, dynamic);

  // Records, for each vertex, where its lists of surrounding polygons and lines begin and how long
  // they are. adjust_platform_endpoint_and_line_heights walks these lists, so they must be filled
  // before it is called.
  for (int32_t i = 0; i < owned_vertex_count(get_polygon(polygon_index)); ++i) {
    int16_t endpoint = get_polygon(polygon_index).get(polygon_data::endpoint_indexes, uint32_t(i));
    Ref<vertex_owner_data> owner = get_vertex_owner(get_platform(index), i);
    self.call(calculate_endpoint_polygon_owners, endpoint, owner.address_of(vertex_owner_data::first_polygon_entry),
              owner.address_of(vertex_owner_data::polygon_entry_count));
    self.call(calculate_endpoint_line_owners, endpoint, owner.address_of(vertex_owner_data::first_line_entry),
              owner.address_of(vertex_owner_data::line_entry_count));
    self.poll();
  }
  platform = get_platform(index);
  polygon = get_polygon(polygon_index);
  // The line and endpoint heights are derived from the polygon and not from the platform record,
  // so the polygon must get the starting heights first.
  polygon.set(polygon_data::floor_height, platform.get(platform_data::floor_height));
  polygon.set(polygon_data::ceiling_height, platform.get(platform_data::ceiling_height));
  self.call(adjust_platform_endpoint_and_line_heights, index);
  // Passing true records which surfaces lie under liquid without playing a sound.
  self.call(adjust_platform_for_media, index, true);
  ctx.r[3] = uint32_t(int32_t(index));
}

// get_defaults_for_platform_type(type) -> the guest address of the type's description
// defaults inside its definition.
VH_ROUTINE(get_defaults_for_platform_type) {
  // The result points into the definition itself; nothing is copied.
  ctx.r[3] = get_platform_definition(s16(ctx.r[3])).address + kPlatformDefinitionDefaultsOffset;
}

// calculate_platform_extrema(platform, bottom level, top level): the four travel limits,
// from the levels given or (-1) from the heights of the polygon and its neighbours.
VH_ROUTINE(calculate_platform_extrema) {
  int32_t index = s16(ctx.r[3]);
  int32_t bottom = s16(ctx.r[4]), top = s16(ctx.r[5]);
  Ref<platform_data> platform = get_platform(index);
  Ref<polygon_data> polygon = get_polygon(platform.get(platform_data::polygon_index));
  int16_t own_floor = polygon.get(polygon_data::floor_height);
  int16_t own_ceiling = polygon.get(polygon_data::ceiling_height);
  // Starting from the polygon's own heights means that without neighbours lowest and highest
  // coincide, which leaves no travel unless flags or given levels widen it.
  int16_t lowest_floor = own_floor, highest_floor = own_floor;
  int16_t lowest_ceiling = own_ceiling, highest_ceiling = own_ceiling;
  for (int32_t i = 0; i < polygon.get(polygon_data::vertex_count); ++i) {
    int16_t adjacent = polygon.get(polygon_data::adjacent_polygon_indexes, uint32_t(i));
    // -1 marks a side with no polygon beyond it. With an own floor of 0 and neighbours at -512 and
    // 1024, the floor range becomes -512 to 1024.
    if (adjacent != -1) {
      Ref<polygon_data> a = get_polygon(adjacent);
      int16_t floor = a.get(polygon_data::floor_height), ceiling = a.get(polygon_data::ceiling_height);
      if (floor < lowest_floor) lowest_floor = floor;
      if (floor > highest_floor) highest_floor = floor;
      if (ceiling < lowest_ceiling) lowest_ceiling = ceiling;
      if (ceiling > highest_ceiling) highest_ceiling = ceiling;
    }
    self.poll();
  }
  uint32_t flags = platform.get(platform_data::static_flags);
  // Lets the range close the gap completely: with an own floor of 0, an own ceiling of 1024 and a
  // highest neighbouring floor of 512, the highest floor becomes 1024 and the lowest ceiling at
  // most 0.
  if (flags & kPlatformFloorMayRiseToCeiling) {
    if (own_ceiling > highest_floor) highest_floor = own_ceiling;
    if (own_floor < lowest_ceiling) lowest_ceiling = own_floor;
  }
  if ((flags & kPlatformMovesFloor) && (flags & kPlatformMovesCeiling)) {
    platform.set(platform_data::lowest_floor, int16_t(bottom == -1 ? lowest_floor : bottom));
    platform.set(platform_data::highest_ceiling, int16_t(top == -1 ? highest_ceiling : top));
    // Floor and ceiling meet halfway between the outer limits just stored, so given levels count
    // too: a bottom of 256 and a top of 2048 meet at 1152. The neighbours' highest floor and
    // lowest ceiling play no part here.
    int16_t middle = int16_t(divw(int32_t(platform.get(platform_data::lowest_floor)) +
                                      platform.get(platform_data::highest_ceiling), 2));
    platform.set(platform_data::lowest_ceiling, middle);
    platform.set(platform_data::highest_floor, middle);
  } else if (flags & kPlatformMovesFloor) {
    if (flags & kPlatformOwnHeightIsLimit) {
      if (own_floor < lowest_floor || (flags & kPlatformFloorMayRiseToCeiling)) lowest_floor = own_floor;
      else highest_floor = own_floor;
    }
    // A given level replaces the computed limit outright, even one outside the neighbours' range.
    // As -1 means "not given", it cannot be used as a height.
    platform.set(platform_data::lowest_floor, int16_t(bottom == -1 ? lowest_floor : bottom));
    platform.set(platform_data::highest_floor, int16_t(top == -1 ? highest_floor : top));
    // Equal limits pin the surface that does not move.
    platform.set(platform_data::lowest_ceiling, own_ceiling);
    platform.set(platform_data::highest_ceiling, own_ceiling);
  } else {
    if (flags & kPlatformOwnHeightIsLimit) {
      if (own_ceiling > highest_ceiling || (flags & kPlatformFloorMayRiseToCeiling)) highest_ceiling = own_ceiling;
      else lowest_ceiling = own_ceiling;
    }
    // Here bottom and top bound the ceiling, not the floor. A platform that moves neither surface
    // also lands in this branch.
    platform.set(platform_data::lowest_ceiling, int16_t(bottom == -1 ? lowest_ceiling : bottom));
    platform.set(platform_data::highest_ceiling, int16_t(top == -1 ? highest_ceiling : top));
    platform.set(platform_data::lowest_floor, own_floor);
    platform.set(platform_data::highest_floor, own_floor);
  }
}

// polygon_index_to_platform_index(polygon) -> the first platform of the polygon, -1 none.
VH_ROUTINE(polygon_index_to_platform_index) {
  int16_t polygon = int16_t(s16(ctx.r[3]));
  int32_t found = -1;
  // A linear search by stored polygon index; the lowest matching platform index wins.
  for (int32_t i = 0; i < world().get(world_state_data::platform_count); ++i) {
    if (get_platform(i).get(platform_data::polygon_index) == polygon) {
      found = i;
      break;
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(found);
}

// platform_is_on(platform) -> its active bit.
VH_ROUTINE(platform_is_on) {
  // The masked bit is returned as it is, so test for nonzero and do not compare with 1. An active
  // platform may still be standing at an end, waiting out its delay.
  ctx.r[3] = get_platform(s16(ctx.r[3])).get(platform_data::dynamic_flags) & kPlatformActive;
}

// get_platform_moving_sound(platform) -> the moving sound of its type.
VH_ROUTINE(get_platform_moving_sound) {
  // The answer depends on the type alone, whether or not the platform is moving at present.
  int32_t type = get_platform(s16(ctx.r[3])).get(platform_data::type);
  ctx.r[3] = uint32_t(int32_t(get_platform_definition(type).get(platform_definition::moving_sound)));
}
