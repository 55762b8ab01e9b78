// Following a straight move through the map: the line a segment leaves a polygon by, the
// polygon a move ends in, where a segment meets a wall's line or a horizontal plane, and
// the end of a ray kept inside the 16-bit coordinate range.
#include "game/world/map.h"

namespace game {
namespace {
struct Point {
  int32_t x, y;
};
Point read_point(uint32_t address) { return {load<int16_t>(address), load<int16_t>(address + 2)}; }
Point polygon_vertex(Ref<polygon_data> polygon, int32_t i) {
  Ref<endpoint_data> e = get_endpoint(polygon.get(polygon_data::endpoint_indexes, uint32_t(i)));
  return {e.get(endpoint_data::vertex_x), e.get(endpoint_data::vertex_y)};
}

// The edge test of the two crossing routines: the index of the first edge the segment
// p0-p1 leaves the polygon by, or -1. `on_edge_leaves` counts a p1 on an edge's line as
// beyond it; `p1_on_line` then tells whether it was.
int32_t leaving_edge(Routine& self, int32_t index, uint32_t p0_address, uint32_t p1_address, bool on_edge_leaves,
                     bool* p1_on_line) {
  for (int32_t i = 0; i < get_polygon(index).get(polygon_data::vertex_count); ++i) {
    Ref<polygon_data> polygon = get_polygon(index);
    int32_t count = polygon.get(polygon_data::vertex_count);
    Point p0 = read_point(p0_address), p1 = read_point(p1_address);
    Point a = polygon_vertex(polygon, i);
    Point b = polygon_vertex(polygon, i + 1 == count ? 0 : i + 1);
    int32_t side = wrap_sub(wrap_mul(p1.x - a.x, b.y - a.y), wrap_mul(p1.y - a.y, b.x - a.x));
    int32_t tb = wrap_sub(wrap_mul(p1.y - p0.y, b.x - p0.x), wrap_mul(b.y - p0.y, p1.x - p0.x));
    int32_t ta = wrap_sub(wrap_mul(p1.y - p0.y, a.x - p0.x), wrap_mul(p1.x - p0.x, a.y - p0.y));
    bool beyond = on_edge_leaves ? side >= 0 : side > 0;
    if (beyond && tb <= 0 && ta >= 0) {
      if (p1_on_line) *p1_on_line = side == 0;
      return i;
    }
    self.poll();
  }
  return -1;
}

// An integer converted to double as the PowerPC code does: the bias-word trick with the
// game's bias constant.
double to_double(int32_t v) {
  uint64_t bits = (uint64_t(0x43300000) << 32) | (uint32_t(v) ^ 0x80000000u);
  return std::bit_cast<double>(bits) - line_intersection_bias.get();
}
double f(double v) { return single(v); }
// An integer rounded to single precision after the exact conversion.
double fi(int32_t v) { return single(to_double(v)); }

// Stores of find_line_intersection: x and y rounded by the data section's threshold and
// addend, z truncated; each keeps the low 16 bits of the saturated 32-bit integer.
int16_t store_rounded(double v) {
  double threshold = double(line_intersection_threshold.get());
  double adjusted = v > threshold ? v + line_intersection_rounding.get() : v - line_intersection_rounding.get();
  return int16_t(fctiwz(adjusted));
}
}  // namespace
}  // namespace game

// find_line_crossed_leaving_polygon(polygon, p0, p1) -> the line the move p0-p1 leaves the
// polygon by, or -1 when p1 stays inside or on an edge.
VH_ROUTINE(find_line_crossed_leaving_polygon) {
  int32_t index = s16(ctx.r[3]);
  int32_t edge = leaving_edge(self, index, ctx.r[4], ctx.r[5], false, nullptr);
  ctx.r[3] = edge == -1 ? uint32_t(-1)
                        : uint32_t(int32_t(get_polygon(index).get(polygon_data::line_indexes, uint32_t(edge))));
}

// _find_line_crossed_leaving_polygon(polygon, p0, p1, &on_line) -> as above, but a p1 on an
// edge's line leaves through it; the byte tells whether p1 lies on the line (written only
// when a line is found).
VH_ROUTINE(_find_line_crossed_leaving_polygon) {
  int32_t index = s16(ctx.r[3]);
  uint32_t on_line_address = ctx.r[6];
  bool on_line = false;
  int32_t edge = leaving_edge(self, index, ctx.r[4], ctx.r[5], true, &on_line);
  if (edge == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  store<uint8_t>(on_line_address, on_line ? 1 : 0);
  ctx.r[3] = uint32_t(int32_t(get_polygon(index).get(polygon_data::line_indexes, uint32_t(edge))));
}

// find_new_object_polygon(p0, p1, polygon) -> the polygon holding p1, following the move
// from polygon to polygon; -1 when it leaves the map. A walk longer than one step per
// polygon cannot be a straight move through convex polygons and also ends as -1.
VH_ROUTINE(find_new_object_polygon) {
  uint32_t p0 = ctx.r[3], p1 = ctx.r[4];
  int32_t polygon = s16(ctx.r[5]);
  if (polygon == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  for (int32_t steps = 0; steps <= world().get(world_state_data::polygon_count); ++steps) {
    int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(polygon), p0, p1));
    if (line == -1) {
      ctx.r[3] = uint32_t(polygon);
      return;
    }
    polygon = s16(self.call(find_adjacent_polygon, int16_t(polygon), int16_t(line)));
    if (polygon == -1) break;
    self.poll();
  }
  ctx.r[3] = uint32_t(-1);
}

// find_line_intersection(e0, e1, p0, p1, out): where the segment p0-p1 meets the straight
// line through e0 and e1, in single-precision steps; neither range is checked.
VH_ROUTINE(find_line_intersection) {
  Ref<point2d> e0{ctx.r[3]}, e1{ctx.r[4]};
  Ref<point3d> p0{ctx.r[5]}, p1{ctx.r[6]}, out{ctx.r[7]};
  int32_t e0x = e0.get(point2d::x), e0y = e0.get(point2d::y), e1x = e1.get(point2d::x), e1y = e1.get(point2d::y);
  int32_t p0x = p0.get(point3d::x), p0y = p0.get(point3d::y), p0z = p0.get(point3d::z);
  int32_t p1x = p1.get(point3d::x), p1y = p1.get(point3d::y), p1z = p1.get(point3d::z);
  double X, Y, Z;
  if (e0x == e1x) {
    X = fi(e0x);
    if (p0x == p1x) {
      Y = fi(p0y);
      Z = f(fmadd(f(fi(p1z - p0z) / fi(p1y - p0y)), 0.0, fi(p0z)));
    } else {
      double tx = f(X - fi(p0x));
      Y = f(fmadd(f(fi(p1y - p0y) / fi(p1x - p0x)), tx, fi(p0y)));
      Z = f(fmadd(f(fi(p1z - p0z) / fi(p1x - p0x)), tx, fi(p0z)));
    }
  } else {
    double ml = f(fi(e1y - e0y) / fi(e1x - e0x));
    if (p0x == p1x) {
      X = fi(p1x);
      Y = f(fmadd(ml, f(fi(p1x) - fi(e0x)), fi(e0y)));
      Z = f(fmadd(f(fi(p1z - p0z) / fi(p1y - p0y)), f(Y - fi(p0y)), fi(p0z)));
    } else {
      double ms = f(fi(p1y - p0y) / fi(p1x - p0x));
      double q = f(fmadd(ms, fi(p0x), -fi(p0y)));
      double r = f(-fmadd(ml, fi(e0x), -q));
      double n = f(fi(e0y) + r);
      double d = f(ms - ml);
      X = f(n / d);
      Y = f(fmadd(ms, f(X - fi(p0x)), fi(p0y)));
      int32_t slope = divw(p1z - p0z, p1x - p0x);  // the integer height slope
      Z = f(fmadd(fi(slope), f(X - fi(p0x)), fi(p0z)));
    }
  }
  out.set(point3d::x, store_rounded(X));
  out.set(point3d::y, store_rounded(Y));
  out.set(point3d::z, int16_t(fctiwz(Z)));
}

// find_floor_or_ceiling_intersection(h, p0, p1, out): where the segment meets the plane
// z = h, as a 16.16 fraction along it.
VH_ROUTINE(find_floor_or_ceiling_intersection) {
  int32_t h = s16(ctx.r[3]);
  Ref<point3d> p0{ctx.r[4]}, p1{ctx.r[5]}, out{ctx.r[6]};
  int32_t dz = s16(uint32_t(p1.get(point3d::z) - p0.get(point3d::z)));
  int32_t t = dz == 0 ? 0 : divw(wrap_sub(h << 16, p0.get(point3d::z) << 16), dz);
  int32_t dx = s16(uint32_t(p1.get(point3d::x) - p0.get(point3d::x)));
  int32_t dy = s16(uint32_t(p1.get(point3d::y) - p0.get(point3d::y)));
  out.set(point3d::x, int16_t(p0.get(point3d::x) + (wrap_mul(t, dx) >> 16)));
  out.set(point3d::y, int16_t(p0.get(point3d::y) + (wrap_mul(t, dy) >> 16)));
  out.set(point3d::z, int16_t(h));
}

// ray_to_line_segment(p0, out, angle, distance): the end of a ray of that length, cut back
// along the ray to the 16-bit coordinate range.
VH_ROUTINE(ray_to_line_segment) {
  Ref<point2d> p0{ctx.r[3]}, out{ctx.r[4]};
  int32_t angle = s16(ctx.r[5]);
  int32_t distance = s16(ctx.r[6]);
  int32_t c = s16(uint32_t(trig_entry(cosine_table.get(), angle)));
  int32_t s = s16(uint32_t(trig_entry(sine_table.get(), angle)));
  int32_t x0 = p0.get(point2d::x), y0 = p0.get(point2d::y);
  int32_t x = x0 + (wrap_mul(distance, c) >> 10);
  int32_t y = y0 + (wrap_mul(distance, s) >> 10);
  if (x < -32768) {
    y = wrap_add(y0, divw(wrap_mul(-32768 - x0, s), c));
    x = -32768;
  } else if (x > 32767) {
    y = wrap_add(y0, divw(wrap_mul(32767 - x0, s), c));
    x = 32767;
  }
  if (y < -32768) {
    x = wrap_add(x0, divw(wrap_mul(-32768 - y0, c), s));
    y = -32768;
  } else if (y > 32767) {
    x = wrap_add(x0, divw(wrap_mul(32767 - y0, c), s));
    y = 32767;
  }
  out.set(point2d::x, int16_t(x));
  out.set(point2d::y, int16_t(y));
}
