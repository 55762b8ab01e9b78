// Keeping a moving centre out of walls: a move inside a polygon is slid along the walls of
// its exclusion list that it may not pass, pushed off the corners it comes too near, and
// cancelled when sliding would lead into a second wall; the floor and ceiling it will
// stand between are reported. The distance and closest-point helpers live here too.
#include "game/world/map.h"

namespace game {
namespace {
// Pass states of keep_line_segment_out_of_walls.
enum : int32_t { kFirstPass = 0, kCheckingPass = 1, kCheckingAfterReclip = 2, kCancelled = 3, kDone = 4 };
constexpr int32_t kMinimumSeparationSquared = int32_t(kMinimumSeparationFromWall) * kMinimumSeparationFromWall;

bool within(int32_t v, int32_t a, int32_t b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }

// T inside the exclusion zone of a side: on the inner side of e0-e1 and between the zone's
// two ends (the wall itself is not tested).
bool inside_exclusion_zone(Ref<side_data> side, int32_t tx, int32_t ty) {
  Ref<point2d> e0 = side.at(side_data::e0), e1 = side.at(side_data::e1);
  Ref<point2d> e2 = side.at(side_data::e2), e3 = side.at(side_data::e3);
  int32_t e0x = e0.get(point2d::x), e0y = e0.get(point2d::y), e1x = e1.get(point2d::x), e1y = e1.get(point2d::y);
  int32_t e2x = e2.get(point2d::x), e2y = e2.get(point2d::y), e3x = e3.get(point2d::x), e3y = e3.get(point2d::y);
  return wrap_sub(wrap_mul(tx - e0x, e1y - e0y), wrap_mul(ty - e0y, e1x - e0x)) > 0 &&
         wrap_sub(wrap_mul(e0y - e2y, tx - e2x), wrap_mul(e0x - e2x, ty - e2y)) > 0 &&
         wrap_sub(wrap_mul(tx - e1x, e3y - e1y), wrap_mul(e3x - e1x, ty - e1y)) > 0;
}

int16_t unit_toward(int32_t from, int32_t to) { return to > from ? 1 : to < from ? -1 : 0; }
}  // namespace
}  // namespace game

// keep_line_segment_out_of_walls(polygon, p0, p1, maximum step, height, &floor, &ceiling,
// &supporting polygon) -> 1 when p1 was moved. Only p1.x and p1.y change.
VH_ROUTINE(keep_line_segment_out_of_walls) {
  int16_t polygon_index = int16_t(s16(ctx.r[3]));
  Ref<point3d> p0{ctx.r[4]}, p1{ctx.r[5]};
  int32_t step = s16(ctx.r[6]);
  int32_t height = s16(ctx.r[7]);
  uint32_t floor_out = ctx.r[8], ceiling_out = ctx.r[9], supporting_out = ctx.r[10];
  Frame<16> frame(self);
  Ref<point3d> I{frame.local(0)}, T{frame.local(8)};

  Ref<polygon_data> P = get_polygon(polygon_index);
  store<int16_t>(supporting_out, polygon_index);
  store<int16_t>(floor_out, P.get(polygon_data::floor_height));
  store<int16_t>(ceiling_out, P.get(polygon_data::ceiling_height));
  // The test point when no line of the pass has a side: p1 itself.
  T.set(point3d::x, p1.get(point3d::x));
  T.set(point3d::y, p1.get(point3d::y));
  T.set(point3d::z, p1.get(point3d::z));
  uint32_t result = 0;
  int32_t state = kFirstPass;
  uint32_t clipped = 0;  // exclusion-list positions clipped in the first pass

  for (;;) {
    for (int32_t k = 0; state != kCancelled && k < get_polygon(polygon_index).get(polygon_data::line_exclusion_zone_count);
         ++k) {
      P = get_polygon(polygon_index);
      int32_t entry = load<int16_t>(map_index_address(P.get(polygon_data::first_exclusion_zone_index) + k));
      int32_t line_index = entry >= 0 ? entry : -entry - 1;
      Ref<line_data> L = get_line(line_index);
      Ref<endpoint_data> a = get_endpoint(L.get(line_data::endpoint0)), b = get_endpoint(L.get(line_data::endpoint1));
      int32_t x0 = a.get(endpoint_data::vertex_x), y0 = a.get(endpoint_data::vertex_y);
      int32_t x1 = b.get(endpoint_data::vertex_x), y1 = b.get(endpoint_data::vertex_y);
      int32_t c = wrap_sub(wrap_mul(x1 - x0, p0.get(point3d::y) - y0), wrap_mul(y1 - y0, p0.get(point3d::x) - x0));
      int32_t side_index = c > 0 ? L.get(line_data::clockwise_polygon_side_index)
                                 : L.get(line_data::counterclockwise_polygon_side_index);
      if (side_index != -1) {
        Ref<side_data> S = get_side(side_index);
        self.call(find_line_intersection, S.at(side_data::e2).address, S.at(side_data::e3).address, p0.address,
                  p1.address, I.address);
        S = get_side(side_index);
        int32_t ix = I.get(point3d::x), iy = I.get(point3d::y);
        Ref<point2d> e2 = S.at(side_data::e2), e3 = S.at(side_data::e3);
        bool crossing = within(ix, e2.get(point2d::x), e3.get(point2d::x)) &&
                        within(iy, e2.get(point2d::y), e3.get(point2d::y)) &&
                        within(ix, p0.get(point3d::x), p1.get(point3d::x)) &&
                        within(iy, p0.get(point3d::y), p1.get(point3d::y));
        Ref<point3d> from = crossing ? I : p1;
        T.set(point3d::x, from.get(point3d::x));
        T.set(point3d::y, from.get(point3d::y));
        T.set(point3d::z, from.get(point3d::z));

        if (inside_exclusion_zone(S, T.get(point3d::x), T.get(point3d::y))) {
          L = get_line(line_index);
          int32_t q = entry < 0 ? L.get(line_data::clockwise_polygon_owner) : L.get(line_data::counterclockwise_polygon_owner);
          bool blocked = false;
          int32_t tz = T.get(point3d::z);
          if (q != -1) {
            Ref<polygon_data> Q = get_polygon(q);
            P = get_polygon(polygon_index);
            int32_t qf = Q.get(polygon_data::floor_height), qc = Q.get(polygon_data::ceiling_height);
            int32_t pf = P.get(polygon_data::floor_height), pc = P.get(polygon_data::ceiling_height);
            blocked = qf - tz > step || qc - tz < height || (pc < qc ? pc : qc) - (pf > qf ? pf : qf) < height;
          }
          if ((L.get(line_data::flags) & kLineSolid) || blocked) {
            bool clip = false;
            uint32_t bit = k < 32 ? 1u << k : 0u;
            if (state == kFirstPass) {
              clipped |= bit;
              clip = true;
              result = 1;
            } else if (state == kCheckingPass) {
              if (clipped & bit) {
                clip = true;
                state = kCheckingAfterReclip;
              } else {
                state = kCancelled;
              }
            } else if (state == kCheckingAfterReclip) {
              state = kCancelled;
            }
            if (clip) {
              S = get_side(side_index);
              self.call(closest_point_on_line, S.at(side_data::e0).address, S.at(side_data::e1).address, T.address,
                        p1.address);
              p1.set(point3d::x, int16_t(p1.get(point3d::x) + unit_toward(T.get(point3d::x), p0.get(point3d::x))));
              p1.set(point3d::y, int16_t(p1.get(point3d::y) + unit_toward(T.get(point3d::y), p0.get(point3d::y))));
            }
          } else if (q != -1) {
            Ref<polygon_data> Q = get_polygon(q);
            if (Q.get(polygon_data::floor_height) > load<int16_t>(floor_out)) {
              store<int16_t>(floor_out, Q.get(polygon_data::floor_height));
              store<int16_t>(supporting_out, int16_t(q));
            }
            if (Q.get(polygon_data::ceiling_height) > load<int16_t>(ceiling_out))
              store<int16_t>(ceiling_out, Q.get(polygon_data::ceiling_height));
          }
        }
      }
      self.poll();
    }
    if (state == kFirstPass) {
      state = kCheckingPass;
      continue;
    }
    if (state == kCheckingPass || state == kCheckingAfterReclip) state = kDone;
    break;
  }

  if (state != kCancelled) {
    for (int32_t k = 0; k < get_polygon(polygon_index).get(polygon_data::point_exclusion_zone_count); ++k) {
      P = get_polygon(polygon_index);
      int32_t position = P.get(polygon_data::first_exclusion_zone_index) + P.get(polygon_data::line_exclusion_zone_count) + k;
      int32_t endpoint_index = load<int16_t>(map_index_address(position));
      Ref<endpoint_data> E = get_endpoint(endpoint_index);
      int32_t dx = s16(uint32_t(E.get(endpoint_data::vertex_x) - p1.get(point3d::x)));
      int32_t dy = s16(uint32_t(E.get(endpoint_data::vertex_y) - p1.get(point3d::y)));
      if (wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy)) < kMinimumSeparationSquared) {
        int32_t z = T.get(point3d::z);
        bool in_the_way = E.get(endpoint_data::highest_adjacent_floor_height) - z > step ||
                          E.get(endpoint_data::lowest_adjacent_ceiling_height) - z < height ||
                          (E.get(endpoint_data::flags) & kEndpointSolid);
        if (in_the_way) {
          self.call(closest_point_on_circle, E.at(endpoint_data::vertex).address, kMinimumSeparationFromWall,
                    p1.address, p1.address);
          result = 1;
        } else {
          // An endpoint's floor is its supporting polygon's: one that names no polygon of
          // the level (-1 on a damaged map that carries its own indexes) gives no floor.
          const int32_t supporting = E.get(endpoint_data::supporting_polygon_index);
          if (polygon_in_level(supporting) &&
              E.get(endpoint_data::highest_adjacent_floor_height) > load<int16_t>(floor_out)) {
            store<int16_t>(floor_out, E.get(endpoint_data::highest_adjacent_floor_height));
            store<int16_t>(supporting_out, E.get(endpoint_data::supporting_polygon_index));
          }
          if (E.get(endpoint_data::lowest_adjacent_ceiling_height) > load<int16_t>(ceiling_out))
            store<int16_t>(ceiling_out, E.get(endpoint_data::lowest_adjacent_ceiling_height));
        }
      }
      self.poll();
    }
  }

  if (state == kCancelled) {
    p1.set(point3d::x, p0.get(point3d::x));
    p1.set(point3d::y, p0.get(point3d::y));
  }
  ctx.r[3] = result;
}

// closest_point_on_line(e0, e1, p, out) -> t, the 16.16 position along e0-e1 of the foot
// of the perpendicular from p, which is written to out (p itself when within one unit).
VH_ROUTINE(closest_point_on_line) {
  Ref<point2d> e0{ctx.r[3]}, e1{ctx.r[4]}, p{ctx.r[5]}, out{ctx.r[6]};
  int32_t dx = s16(uint32_t(e1.get(point2d::x) - e0.get(point2d::x)));
  int32_t dy = s16(uint32_t(e1.get(point2d::y) - e0.get(point2d::y)));
  int32_t num = wrap_add(wrap_mul(s16(uint32_t(p.get(point2d::x) - e0.get(point2d::x))), dx),
                         wrap_mul(s16(uint32_t(p.get(point2d::y) - e0.get(point2d::y))), dy));
  int32_t den = wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy));
  while (!(num > -0x800000 && num < 0x800000)) {
    num >>= 1;
    den >>= 1;
    self.poll();
  }
  int32_t t = divw(num << 8, den < 256 ? 1 : den >> 8);
  out.set(point2d::x, int16_t(e0.get(point2d::x) + (wrap_mul(t, dx) >> 16)));
  out.set(point2d::y, int16_t(e0.get(point2d::y) + (wrap_mul(t, dy) >> 16)));
  int32_t ddx = out.get(point2d::x) - p.get(point2d::x), ddy = out.get(point2d::y) - p.get(point2d::y);
  if (ddx >= -1 && ddx <= 1 && ddy >= -1 && ddy <= 1) {
    out.set(point2d::x, p.get(point2d::x));
    out.set(point2d::y, p.get(point2d::y));
  }
  ctx.r[3] = uint32_t(t);
}

// closest_point_on_circle(centre, radius, p, out): the point of the circle on the ray from
// the centre through p, each coordinate rounded away from the centre; p when p is the
// centre.
VH_ROUTINE(closest_point_on_circle) {
  Ref<point2d> c{ctx.r[3]}, p{ctx.r[5]}, out{ctx.r[6]};
  int32_t r = s16(ctx.r[4]);
  int32_t dx = s16(uint32_t(p.get(point2d::x) - c.get(point2d::x)));
  int32_t dy = s16(uint32_t(p.get(point2d::y) - c.get(point2d::y)));
  int32_t m = s16(self.call(isqrt, wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy))));
  if (m == 0) {
    out.set(point2d::x, p.get(point2d::x));
    out.set(point2d::y, p.get(point2d::y));
    return;
  }
  auto away = [m](int32_t difference, int32_t v) {
    return difference >= 0 ? divw(wrap_add(v, m - 1), m) : divw(wrap_sub(v, m - 1), m);
  };
  out.set(point2d::x, int16_t(c.get(point2d::x) + away(dx, wrap_mul(dx, r))));
  out.set(point2d::y, int16_t(c.get(point2d::y) + away(dy, wrap_mul(dy, r))));
}

// point_to_line_distance_squared(p, a, b) -> the squared distance from p to the line a-b,
// scaled down to stay in 32 bits.
VH_ROUTINE(point_to_line_distance_squared) {
  Ref<point2d> p{ctx.r[3]}, a{ctx.r[4]}, b{ctx.r[5]};
  int32_t dx = s16(uint32_t(b.get(point2d::x) - a.get(point2d::x)));
  int32_t dy = s16(uint32_t(b.get(point2d::y) - a.get(point2d::y)));
  int32_t px = s16(uint32_t(p.get(point2d::x) - a.get(point2d::x)));
  int32_t py = s16(uint32_t(p.get(point2d::y) - a.get(point2d::y)));
  uint32_t n = uint32_t(wrap_abs(wrap_sub(wrap_mul(dy, px), wrap_mul(py, dx))));
  uint32_t d = uint32_t(wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy)));
  while (n >= 0x10000) {
    n >>= 1;
    d >>= 2;
    self.poll();
  }
  ctx.r[3] = (n * n) / (d == 0 ? 1 : d);
}

// point_to_line_segment_distance_squared(p, a, b) -> the squared distance from p to the
// segment a-b: to an end when the foot of the perpendicular lies at or past it.
VH_ROUTINE(point_to_line_segment_distance_squared) {
  Ref<point2d> p{ctx.r[3]}, a{ctx.r[4]}, b{ctx.r[5]};
  auto d16 = [](int32_t u, int32_t v) { return s16(uint32_t(u - v)); };
  int32_t ax = a.get(point2d::x), ay = a.get(point2d::y), bx = b.get(point2d::x), by = b.get(point2d::y);
  int32_t px = p.get(point2d::x), py = p.get(point2d::y);
  int32_t abx = d16(bx, ax), aby = d16(by, ay);
  int32_t pbx = d16(px, bx), pby = d16(py, by), pax = d16(px, ax), pay = d16(py, ay);
  if (wrap_add(wrap_mul(pbx, abx), wrap_mul(pby, aby)) >= 0) {
    ctx.r[3] = uint32_t(wrap_add(wrap_mul(pbx, pbx), wrap_mul(pby, pby)));
  } else if (wrap_add(wrap_mul(pax, abx), wrap_mul(pay, aby)) <= 0) {
    ctx.r[3] = uint32_t(wrap_add(wrap_mul(pax, pax), wrap_mul(pay, pay)));
  } else {
    self.call(point_to_line_distance_squared, p.address, a.address, b.address);
  }
}
