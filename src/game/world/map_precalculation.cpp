// Derives the redundant fields of the geometry records from the geometry when a level is
// loaded: each polygon's clockwise vertices, neighbours, facing sides, area and centre;
// each line's length, opening heights and derived flags; each side's polygon, line and
// exclusion zone; each endpoint's flags, height range and supporting polygon; and, when the
// loader asks, the sides' light sources.
#include "game/world/map.h"

namespace game {
namespace {
// Sets or clears `bit` of a flags word, carrying the other bits.
uint16_t with_bit(uint16_t flags, uint16_t bit, bool on) { return on ? uint16_t(flags | bit) : uint16_t(flags & ~bit); }

// The polygon's vertex count as the list builders use it: never more entries than the
// record holds, whatever the file's count says.
int32_t list_length(Ref<polygon_data> polygon) {
  int32_t count = polygon.get(polygon_data::vertex_count);
  return count < kMaximumVerticesPerPolygon ? count : kMaximumVerticesPerPolygon;
}
}  // namespace
}  // namespace game

// recalculate_redundant_polygon_data(polygon): everything a polygon derives from its lines,
// unless it is detached.
VH_ROUTINE(recalculate_redundant_polygon_data) {
  int16_t index = int16_t(s16(ctx.r[3]));
  if (get_polygon(index).get(polygon_data::flags) & kPolygonDetached) return;
  self.call(calculate_clockwise_endpoints, index, get_polygon(index).address + 8);
  self.call(calculate_adjacent_polygons, index, get_polygon(index).address + 72);
  int32_t area = int32_t(self.call(calculate_polygon_area, index));
  get_polygon(index).set(polygon_data::area, area);
  self.call(find_center_of_polygon, index, get_polygon(index).address + 92);
  self.call(calculate_adjacent_sides, index, get_polygon(index).address + 96);
}

// calculate_clockwise_endpoints(polygon, out[8]): each line's first endpoint in the
// polygon's clockwise order.
VH_ROUTINE(calculate_clockwise_endpoints) {
  int16_t index = int16_t(s16(ctx.r[3]));
  uint32_t out = ctx.r[4];
  for (int32_t i = 0; i < list_length(get_polygon(index)); ++i) {
    int16_t line = get_polygon(index).get(polygon_data::line_indexes, i);
    int16_t endpoint = int16_t(s16(self.call(clockwise_endpoint_in_line, index, line, int16_t(0))));
    store<int16_t>(out + 2 * i, endpoint);
    self.poll();
  }
}

// calculate_adjacent_polygons(polygon, out[8]): the polygon across each line, -1 for none.
VH_ROUTINE(calculate_adjacent_polygons) {
  int16_t index = int16_t(s16(ctx.r[3]));
  uint32_t out = ctx.r[4];
  for (int32_t i = 0; i < list_length(get_polygon(index)); ++i) {
    Ref<line_data> line = get_line(get_polygon(index).get(polygon_data::line_indexes, i));
    int16_t adjacent = line.get(line_data::clockwise_polygon_owner) == index
                           ? line.get(line_data::counterclockwise_polygon_owner)
                           : line.get(line_data::clockwise_polygon_owner);
    store<int16_t>(out + 2 * i, adjacent);
    self.poll();
  }
}

// calculate_adjacent_sides(polygon, out[8]): the side of each line that faces the polygon.
VH_ROUTINE(calculate_adjacent_sides) {
  int16_t index = int16_t(s16(ctx.r[3]));
  uint32_t out = ctx.r[4];
  for (int32_t i = 0; i < list_length(get_polygon(index)); ++i) {
    Ref<line_data> line = get_line(get_polygon(index).get(polygon_data::line_indexes, i));
    int16_t side = line.get(line_data::clockwise_polygon_owner) == index
                       ? line.get(line_data::clockwise_polygon_side_index)
                       : line.get(line_data::counterclockwise_polygon_side_index);
    store<int16_t>(out + 2 * i, side);
    self.poll();
  }
}

// calculate_polygon_area(polygon) -> half the absolute sum of the fan's cross products
// around vertex 0, in square map units; 0 below three vertices.
VH_ROUTINE(calculate_polygon_area) {
  int32_t index = s16(ctx.r[3]);
  if (get_polygon(index).get(polygon_data::vertex_count) < 3) {
    ctx.r[3] = 0;
    return;
  }
  auto vertex = [&](int32_t i) { return get_endpoint(get_polygon(index).get(polygon_data::endpoint_indexes, i)); };
  int32_t sum = 0;
  for (int32_t i = 1; i < get_polygon(index).get(polygon_data::vertex_count) - 1; ++i) {
    Ref<endpoint_data> p0 = vertex(0), pi = vertex(i), pj = vertex(i + 1);
    int32_t x0 = p0.get(endpoint_data::vertex_x), y0 = p0.get(endpoint_data::vertex_y);
    int32_t cross = wrap_sub(wrap_mul(pi.get(endpoint_data::vertex_x) - x0, pj.get(endpoint_data::vertex_y) - y0),
                             wrap_mul(pi.get(endpoint_data::vertex_y) - y0, pj.get(endpoint_data::vertex_x) - x0));
    sum = wrap_add(sum, cross);
    self.poll();
  }
  ctx.r[3] = uint32_t(wrap_abs(sum) >> 1);
}

// recalculate_redundant_line_data(line): length, opening heights, its sides, derived flags.
VH_ROUTINE(recalculate_redundant_line_data) {
  int16_t index = int16_t(s16(ctx.r[3]));
  Ref<line_data> line = get_line(index);
  uint32_t v0 = get_endpoint(line.get(line_data::endpoint0)).at(endpoint_data::vertex).address;
  uint32_t v1 = get_endpoint(line.get(line_data::endpoint1)).at(endpoint_data::vertex).address;
  int16_t length = int16_t(s16(self.call(distance2d, v0, v1)));
  line = get_line(index);
  line.set(line_data::length, length);

  int32_t cw = line.get(line_data::clockwise_polygon_owner);
  int32_t ccw = line.get(line_data::counterclockwise_polygon_owner);
  bool elevation = (cw != -1 && get_polygon(cw).get(polygon_data::type) == kPolygonPlatform) ||
                   (ccw != -1 && get_polygon(ccw).get(polygon_data::type) == kPolygonPlatform);
  bool variable_elevation;
  if (cw != -1 && ccw != -1) {
    Ref<polygon_data> a = get_polygon(cw), b = get_polygon(ccw);
    int16_t fa = a.get(polygon_data::floor_height), fb = b.get(polygon_data::floor_height);
    int16_t ca = a.get(polygon_data::ceiling_height), cb = b.get(polygon_data::ceiling_height);
    line.set(line_data::highest_adjacent_floor, fa > fb ? fa : fb);
    line.set(line_data::lowest_adjacent_ceiling, ca < cb ? ca : cb);
    variable_elevation = fa != fb;
  } else if (cw != -1 || ccw != -1) {
    Ref<polygon_data> owner = get_polygon(cw != -1 ? cw : ccw);
    line.set(line_data::highest_adjacent_floor, owner.get(polygon_data::floor_height));
    line.set(line_data::lowest_adjacent_ceiling, owner.get(polygon_data::ceiling_height));
    variable_elevation = true;
  } else {
    line.set(line_data::highest_adjacent_floor, 0);
    line.set(line_data::lowest_adjacent_ceiling, 0);
    variable_elevation = true;
  }

  if (line.get(line_data::clockwise_polygon_side_index) != -1)
    self.call(recalculate_redundant_side_data, line.get(line_data::clockwise_polygon_side_index), index);
  line = get_line(index);
  if (line.get(line_data::counterclockwise_polygon_side_index) != -1)
    self.call(recalculate_redundant_side_data, line.get(line_data::counterclockwise_polygon_side_index), index);
  line = get_line(index);

  bool landscaped = false, transparent_side = false;
  for (int32_t s : {int32_t(line.get(line_data::clockwise_polygon_side_index)),
                    int32_t(line.get(line_data::counterclockwise_polygon_side_index))}) {
    if (s == -1) continue;
    Ref<side_data> side = get_side(s);
    if (side.get(side_data::primary_transfer_mode) == kLandscapeTransferMode) landscaped = true;
    if (side.get(side_data::transparent_texture_descriptor) != 0xFFFFFFFFu) transparent_side = true;
  }

  uint16_t flags = line.get(line_data::flags);
  flags = with_bit(flags, kLineVariableElevation, variable_elevation);
  flags = with_bit(flags, kLineElevation, elevation && !(flags & kLineSolid));
  flags = with_bit(flags, kLineLandscaped, landscaped);
  flags = with_bit(flags, kLineHasTransparentSide, transparent_side);
  line.set(line_data::flags, flags);
}

// recalculate_redundant_side_data(side, line): the side's polygon and line, and its
// exclusion zone: the wall in the side's own vertex order, pushed 146 units inward.
VH_ROUTINE(recalculate_redundant_side_data) {
  int16_t side_index = int16_t(s16(ctx.r[3]));
  int16_t line_index = int16_t(s16(ctx.r[4]));
  Ref<side_data> side = get_side(side_index);
  Ref<line_data> line = get_line(line_index);
  bool clockwise = line.get(line_data::clockwise_polygon_side_index) == side_index;
  side.set(side_data::polygon_index, clockwise ? line.get(line_data::clockwise_polygon_owner)
                                               : line.get(line_data::counterclockwise_polygon_owner));
  Ref<endpoint_data> first = get_endpoint(clockwise ? line.get(line_data::endpoint0) : line.get(line_data::endpoint1));
  Ref<endpoint_data> second = get_endpoint(clockwise ? line.get(line_data::endpoint1) : line.get(line_data::endpoint0));
  auto copy = [](Ref<point2d> to, Ref<point2d> from) {
    to.set(point2d::x, from.get(point2d::x));
    to.set(point2d::y, from.get(point2d::y));
  };
  copy(side.at(side_data::e2), first.at(endpoint_data::vertex));
  copy(side.at(side_data::e0), side.at(side_data::e2));
  copy(side.at(side_data::e3), second.at(endpoint_data::vertex));
  copy(side.at(side_data::e1), side.at(side_data::e3));
  self.call(push_out_line, side.at(side_data::e0).address, side.at(side_data::e1).address,
            kMinimumSeparationFromWall, get_line(line_index).get(line_data::length));
  get_side(side_index).set(side_data::line_index, line_index);
}

// push_out_line(e0, e1, distance, length): moves both points `distance` to the left of
// e0->e1 (into the polygon the line runs clockwise around). Both offsets come from the
// points as they were on entry.
VH_ROUTINE(push_out_line) {
  Ref<point2d> e0{ctx.r[3]}, e1{ctx.r[4]};
  int32_t distance = s16(ctx.r[5]);
  int32_t length = s16(ctx.r[6]);
  if (length == 0) length = s16(self.call(distance2d, e0.address, e1.address));
  int32_t ddx = s16(uint32_t(e1.get(point2d::x) - e0.get(point2d::x)));
  int32_t ddy = s16(uint32_t(e1.get(point2d::y) - e0.get(point2d::y)));
  int32_t dx = divw(wrap_neg(wrap_mul(distance, ddy)), length);
  int32_t dy = divw(wrap_mul(distance, ddx), length);
  e0.set(point2d::x, int16_t(e0.get(point2d::x) + dx));
  e0.set(point2d::y, int16_t(e0.get(point2d::y) + dy));
  e1.set(point2d::x, int16_t(e1.get(point2d::x) + dx));
  e1.set(point2d::y, int16_t(e1.get(point2d::y) + dy));
}

// recalculate_redundant_endpoint_data(endpoint): flags, highest floor, lowest ceiling and
// supporting polygon from every line that uses the endpoint.
VH_ROUTINE(recalculate_redundant_endpoint_data) {
  int16_t index = int16_t(s16(ctx.r[3]));
  bool solid = false, transparent = true, variable_elevation = false;
  int16_t highest_floor = -32768, lowest_ceiling = 32767, supporting = -1;
  for (int32_t i = 0; i < world().get(world_state_data::line_count); ++i) {
    Ref<line_data> line = get_line(i);
    if (line.get(line_data::endpoint0) == index || line.get(line_data::endpoint1) == index) {
      uint16_t flags = line.get(line_data::flags);
      if (flags & kLineSolid) solid = true;
      if (!(flags & kLineTransparent)) transparent = false;
      if (flags & kLineVariableElevation) variable_elevation = true;
      for (int16_t owner : {line.get(line_data::clockwise_polygon_owner), line.get(line_data::counterclockwise_polygon_owner)}) {
        if (owner == -1) continue;
        Ref<polygon_data> p = get_polygon(owner);
        if (p.get(polygon_data::floor_height) > highest_floor) {
          highest_floor = p.get(polygon_data::floor_height);
          supporting = owner;
        }
        if (p.get(polygon_data::ceiling_height) < lowest_ceiling) lowest_ceiling = p.get(polygon_data::ceiling_height);
      }
    }
    self.poll();
  }
  Ref<endpoint_data> e = get_endpoint(index);
  uint16_t flags = e.get(endpoint_data::flags);
  flags = with_bit(flags, kEndpointSolid, solid);
  flags = with_bit(flags, kEndpointTransparent, transparent);
  flags = with_bit(flags, kEndpointHasVariableElevation, variable_elevation);
  e.set(endpoint_data::flags, flags);
  e.set(endpoint_data::highest_adjacent_floor_height, highest_floor);
  e.set(endpoint_data::lowest_adjacent_ceiling_height, lowest_ceiling);
  e.set(endpoint_data::supporting_polygon_index, supporting);
}

// guess_side_lightsource_indexes(side): the side's light sources from its polygon's lights
// by side type; the transparent one always from the ceiling light.
VH_ROUTINE(guess_side_lightsource_indexes) {
  Ref<side_data> side = get_side(s16(ctx.r[3]));
  Ref<polygon_data> polygon = get_polygon(side.get(side_data::polygon_index));
  Ref<line_data> line = get_line(side.get(side_data::line_index));
  int16_t floor_light = polygon.get(polygon_data::floor_lightsource_index);
  int16_t ceiling_light = polygon.get(polygon_data::ceiling_lightsource_index);
  switch (side.get(side_data::type)) {
    case kSideFull:
    case kSideHigh:
      side.set(side_data::primary_lightsource_index, ceiling_light);
      break;
    case kSideLow:
      side.set(side_data::primary_lightsource_index, floor_light);
      break;
    case kSideSplit:
      side.set(side_data::secondary_lightsource_index,
               line.get(line_data::lowest_adjacent_ceiling) - line.get(line_data::highest_adjacent_floor) > 1024
                   ? floor_light
                   : ceiling_light);
      side.set(side_data::primary_lightsource_index, ceiling_light);
      break;
    default:
      break;
  }
  side.set(side_data::transparent_lightsource_index, polygon.get(polygon_data::ceiling_lightsource_index));
}
