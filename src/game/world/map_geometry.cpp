// The small lookups on the geometry records that every geometric routine uses: the polygon
// or side across a line, a line's endpoints in a polygon's order, shared lines, centres and
// midpoints, and which lines are drawn as landscape.
#include "game/world/map.h"

// find_adjacent_polygon(polygon, line) -> the line's other owner (-1 when none). The
// polygon is not checked to own the line: any polygon but the clockwise owner gets it.
VH_ROUTINE(find_adjacent_polygon) {
  int16_t polygon = int16_t(s16(ctx.r[3]));
  Ref<line_data> line = get_line(s16(ctx.r[4]));
  ctx.r[3] = uint32_t(int32_t(line.get(line_data::clockwise_polygon_owner) == polygon
                                  ? line.get(line_data::counterclockwise_polygon_owner)
                                  : line.get(line_data::clockwise_polygon_owner)));
}

// find_adjacent_side(polygon, line) -> the line's side that faces the polygon.
VH_ROUTINE(find_adjacent_side) {
  int16_t polygon = int16_t(s16(ctx.r[3]));
  Ref<line_data> line = get_line(s16(ctx.r[4]));
  ctx.r[3] = uint32_t(int32_t(line.get(line_data::clockwise_polygon_owner) == polygon
                                  ? line.get(line_data::clockwise_polygon_side_index)
                                  : line.get(line_data::counterclockwise_polygon_side_index)));
}

// clockwise_endpoint_in_line(polygon, line, which) -> endpoint `which` of the line in the
// polygon's clockwise order. `which` is not checked: for the clockwise owner it indexes the
// line's endpoints as given; for any other polygon every value but 0 reads endpoint 0.
VH_ROUTINE(clockwise_endpoint_in_line) {
  int16_t polygon = int16_t(s16(ctx.r[3]));
  Ref<line_data> line = get_line(s16(ctx.r[4]));
  int32_t which = s16(ctx.r[5]);
  int16_t endpoint;
  if (line.get(line_data::clockwise_polygon_owner) == polygon)
    endpoint = line.get(line_data::endpoint_indexes, uint32_t(which));
  else
    endpoint = line.get(line_data::endpoint_indexes, which == 0 ? 1 : 0);
  ctx.r[3] = uint32_t(int32_t(endpoint));
}

// find_shared_line(polygon, other) -> the first of the polygon's lines that the other
// polygon owns, or -1.
VH_ROUTINE(find_shared_line) {
  int32_t polygon = s16(ctx.r[3]);
  int16_t other = int16_t(s16(ctx.r[4]));
  for (int32_t i = 0; i < get_polygon(polygon).get(polygon_data::vertex_count); ++i) {
    int16_t line_index = get_polygon(polygon).get(polygon_data::line_indexes, i);
    Ref<line_data> line = get_line(line_index);
    if (line.get(line_data::clockwise_polygon_owner) == other ||
        line.get(line_data::counterclockwise_polygon_owner) == other) {
      ctx.r[3] = uint32_t(int32_t(line_index));
      return;
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(-1);
}

// find_center_of_polygon(polygon, point2d out): the average of its vertices, each sum
// divided by the vertex count truncating toward zero; (0, 0) for no vertices.
VH_ROUTINE(find_center_of_polygon) {
  int32_t index = s16(ctx.r[3]);
  Ref<point2d> out{ctx.r[4]};
  int32_t sx = 0, sy = 0;
  for (int32_t i = 0; i < get_polygon(index).get(polygon_data::vertex_count); ++i) {
    Ref<endpoint_data> e = get_endpoint(get_polygon(index).get(polygon_data::endpoint_indexes, i));
    sx = wrap_add(sx, e.get(endpoint_data::vertex_x));
    sy = wrap_add(sy, e.get(endpoint_data::vertex_y));
    self.poll();
  }
  int32_t count = get_polygon(index).get(polygon_data::vertex_count);
  if (count != 0) {
    sx = divw(sx, count);
    sy = divw(sy, count);
  }
  out.set(point2d::x, int16_t(sx));
  out.set(point2d::y, int16_t(sy));
}

// calculate_line_midpoint(line, point3d out): the midpoint of its endpoints at the middle
// height of its opening; each half is an arithmetic shift (toward minus infinity).
VH_ROUTINE(calculate_line_midpoint) {
  Ref<line_data> line = get_line(s16(ctx.r[3]));
  Ref<point3d> out{ctx.r[4]};
  Ref<endpoint_data> e0 = get_endpoint(line.get(line_data::endpoint0));
  Ref<endpoint_data> e1 = get_endpoint(line.get(line_data::endpoint1));
  out.set(point3d::x, int16_t((e0.get(endpoint_data::vertex_x) + e1.get(endpoint_data::vertex_x)) >> 1));
  out.set(point3d::y, int16_t((e0.get(endpoint_data::vertex_y) + e1.get(endpoint_data::vertex_y)) >> 1));
  out.set(point3d::z, int16_t((line.get(line_data::lowest_adjacent_ceiling) +
                               line.get(line_data::highest_adjacent_floor)) >> 1));
}

// line_has_variable_height(line) -> 1 when the line has a clockwise owner and either owner
// is a platform, else 0.
VH_ROUTINE(line_has_variable_height) {
  Ref<line_data> line = get_line(s16(ctx.r[3]));
  int32_t cw = line.get(line_data::clockwise_polygon_owner);
  int32_t ccw = line.get(line_data::counterclockwise_polygon_owner);
  bool variable = false;
  if (cw != -1) {
    if (ccw != -1 && get_polygon(ccw).get(polygon_data::type) == kPolygonPlatform) variable = true;
    else if (get_polygon(cw).get(polygon_data::type) == kPolygonPlatform) variable = true;
  }
  ctx.r[3] = variable ? 1 : 0;
}

// line_is_landscaped(polygon, line, z) -> 1 when the texture drawn at height z on the side
// of the line facing the polygon has the landscape transfer mode.
VH_ROUTINE(line_is_landscaped) {
  int16_t polygon = int16_t(s16(ctx.r[3]));
  int16_t line_index = int16_t(s16(ctx.r[4]));
  int32_t z = s16(ctx.r[5]);
  int32_t side_index = s16(self.call(find_adjacent_side, polygon, line_index));
  if (side_index == -1) {
    ctx.r[3] = 0;
    return;
  }
  Ref<side_data> side = get_side(side_index);
  Ref<line_data> line = get_line(line_index);
  int32_t mode;
  switch (side.get(side_data::type)) {
    case kSideFull:
      mode = side.get(side_data::primary_transfer_mode);
      break;
    case kSideHigh:
      mode = line.get(line_data::lowest_adjacent_ceiling) < z ? side.get(side_data::primary_transfer_mode)
                                                               : side.get(side_data::transparent_transfer_mode);
      break;
    case kSideLow:
      mode = z < line.get(line_data::highest_adjacent_floor) ? side.get(side_data::primary_transfer_mode)
                                                              : side.get(side_data::transparent_transfer_mode);
      break;
    case kSideSplit:
      if (z < line.get(line_data::highest_adjacent_floor)) mode = side.get(side_data::secondary_transfer_mode);
      else if (line.get(line_data::lowest_adjacent_ceiling) < z) mode = side.get(side_data::primary_transfer_mode);
      else mode = side.get(side_data::transparent_transfer_mode);
      break;
    default:
      ctx.r[3] = 0;
      return;
  }
  ctx.r[3] = mode == kLandscapeTransferMode ? 1 : 0;
}
