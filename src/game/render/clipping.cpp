// The clippers: a surface cut in view space against one edge of a clipping window at a
// time, in place on small point arrays in the caller's frame. Points a clip creates carry
// the edge's flag, so the projection can put them exactly on the window's screen edge.
#include <cstring>

#include "game/render/surfaces.h"

namespace game {
namespace {

// The edge fraction of an intersection: N / D in 16.16, N shifted up while it has room
// (at most 16 places), D shifted down by what is left, so one 32-bit division does.
int32_t edge_fraction(int32_t n, int32_t d) {
  int32_t k = 0;
  while (n >= -0x40000000 && n <= 0x3FFFFFFF && k < 16) {
    n = int32_t(uint32_t(n) << 1);
    ++k;
  }
  return divw(n, d >> (16 - k));
}

// Point of the 2-D or 3-D kind, read whole before the result (which may be either end) is
// written.
struct Point {
  int32_t x, y, z;
  uint16_t flags;
};
Point read2(uint32_t a) {
  Ref<flagged_world_point2d> p{a};
  return {p.get(flagged_world_point2d::x), p.get(flagged_world_point2d::y), 0,
          p.get(flagged_world_point2d::flags)};
}
Point read3(uint32_t a) {
  Ref<flagged_world_point3d> p{a};
  return {p.get(flagged_world_point3d::x), p.get(flagged_world_point3d::y), p.get(flagged_world_point3d::z),
          p.get(flagged_world_point3d::flags)};
}

// The two ends in the order that does not depend on the direction of the edge: b is the
// end with the smaller y (then the smaller x).
void order(const Point& p0, const Point& p1, Point& a, Point& b) {
  if (p1.y < p0.y || (p1.y == p0.y && p1.x < p0.x)) {
    b = p1;
    a = p0;
  } else {
    b = p0;
    a = p1;
  }
}

enum class Plane { xy, z, xz };

// The side of a point against the edge vector (ex, ey): > 0 kept, < 0 cut away, 0 on it.
int32_t side(Plane plane, uint32_t point, int32_t ex, int32_t ey, int32_t h) {
  int32_t x = load<int16_t>(point + 0);
  switch (plane) {
    case Plane::xy: return wrap_sub(wrap_mul(ex, load<int16_t>(point + 2)), wrap_mul(ey, x));
    case Plane::z: return wrap_sub(wrap_mul(h, ex), wrap_mul(ey, x));
    case Plane::xz: return wrap_sub(wrap_mul(ex, load<int16_t>(point + 4)), wrap_mul(ey, x));
  }
  return 0;
}

// The shared polygon clip; `h` is the height of a horizontal polygon (Plane::z only).
void clip_polygon(GuestContext& ctx, Routine& self, Plane plane, uint32_t points, int32_t n, uint32_t vector,
                  int32_t h, uint16_t edge) {
  const uint32_t size = plane == Plane::xz ? flagged_world_point3d::kSize : flagged_world_point2d::kSize;
  const uint32_t flags_at = plane == Plane::xz ? 6 : 4;
  auto at = [&](int32_t i) { return points + size * uint32_t(i); };
  if (n == 0) {
    ctx.r[3] = 0;
    return;
  }
  const int32_t ex = load<int16_t>(vector), ey = load<int16_t>(vector + 2);
  auto next = [&](int32_t i) { return i == n - 1 ? 0 : i + 1; };
  auto prev = [&](int32_t i) { return i == 0 ? n - 1 : i - 1; };

  // Find the kept run: state 0 undecided, 1 in a cut run, 2 walking back over kept points,
  // 3 walking forward over kept points to the exit; -1 done.
  int32_t state = 0, i = 0, start = 0, step = 1, entry = -1, exit = -1;
  bool entry_cut = true, exit_cut = true;
  while (state != -1) {
    const int32_t c = side(plane, at(i), ex, ey, h);
    if (c == 0) {
      if (state == 3) {
        exit = i;
        exit_cut = false;
      } else if (state == 1 || state == 2) {
        entry = next(i);
        entry_cut = false;
      }
    } else if (c < 0) {
      if (state == 0) {
        state = 1;
        start = i;
      } else if (state == 2) {
        state = 3;
        step = 1;
        if (entry == -1) entry = next(i);
        i = start;
      } else if (state == 3) {
        if (exit == -1) exit = i;
        state = -1;
      }
    } else {
      if (state == 1) {
        state = 3;
        if (entry == -1) entry = i;
      } else if (state == 0) {
        state = 2;
        step = -1;
        start = i;
      }
    }
    if (state != -1) {
      i += step;
      if (i == n) i = 0;
      if (i < 0) i = n - 1;
      if (i == start) {
        if (state == 1) {
          n = 0;
          entry = -1;
          state = -1;
        } else if (state == 0 || state == 2) {
          entry = -1;
          state = -1;
        }
      }
    }
    self.poll();
  }
  if (entry == -1) {
    ctx.r[3] = uint32_t(n);
    return;
  }

  // The two new end points, in the routine's frame: the exit's first, then the entry's.
  Frame<16> frame(self);
  const uint32_t exit_point = frame.local(0), entry_point = frame.local(8);
  auto cut = [&](int32_t from, int32_t to, uint32_t result) {
    if (plane == Plane::xy) self.call(xy_clip_flagged_world_points, at(from), at(to), result, vector);
    else if (plane == Plane::z) self.call(z_clip_flagged_world_points, at(from), at(to), int16_t(h), result, vector);
    else self.call(xz_clip_flagged_world_points, at(from), at(to), result, vector);
  };
  auto add_edge = [&](uint32_t p) { store<uint16_t>(p + flags_at, uint16_t(load<uint16_t>(p + flags_at) | edge)); };
  if (exit_cut) cut(prev(exit), exit, exit_point);
  else std::memmove(guest_span(exit_point, size), guest_span(at(exit), size), size);
  add_edge(exit_point);
  if (entry_cut) cut(prev(entry), entry, entry_point);
  else std::memmove(guest_span(entry_point, size), guest_span(at(prev(entry)), size), size);
  add_edge(entry_point);

  // Keep the run in place: the points from the entry on follow the two new points.
  const int32_t k = exit - entry;
  int32_t count;
  if (k < 0) {
    count = k + n + 2;
    // A count past the array's room is refused before the move, which would write past it.
    if (count > kMaximumClippedPoints) {
      ctx.r[3] = 0;
      return;
    }
    if (k != -2) {
      const uint32_t bytes = size * uint32_t(n - entry);
      std::memmove(guest_span(at(exit + 2), bytes), guest_span(at(entry), bytes), bytes);
    }
  } else {
    if (entry > 0) {
      const uint32_t bytes = size * uint32_t(k);
      if (bytes != 0) std::memmove(guest_span(at(0), bytes), guest_span(at(entry), bytes), bytes);
    }
    exit -= entry;
    count = k + 2;
  }
  if (count < 3 || count > kMaximumClippedPoints) {
    ctx.r[3] = 0;
    return;
  }
  std::memmove(guest_span(at(exit), size), guest_span(exit_point, size), size);
  std::memmove(guest_span(at(exit + 1), size), guest_span(entry_point, size), size);
  ctx.r[3] = uint32_t(count);
}

// Writes the point of the edge p0-p1 at fraction t from its ordered end b.
void write_cut(uint32_t result, const Point& a, const Point& b, int32_t t, bool three_d) {
  const int32_t dx = s16(uint32_t(a.x - b.x)), dy = s16(uint32_t(a.y - b.y)), dz = s16(uint32_t(a.z - b.z));
  store<int16_t>(result + 0, int16_t(b.x + (wrap_mul(dx, t) >> 16)));
  store<int16_t>(result + 2, int16_t(b.y + (wrap_mul(dy, t) >> 16)));
  if (three_d) {
    store<int16_t>(result + 4, int16_t(b.z + (wrap_mul(dz, t) >> 16)));
    store<uint16_t>(result + 6, uint16_t(a.flags & b.flags));
  } else {
    store<uint16_t>(result + 4, uint16_t(a.flags & b.flags));
  }
}

}  // namespace
}  // namespace game

using namespace game;

// r3 points, r4 count, r5 clip vector, r6 edge flag -> the new count.
VH_ROUTINE(xy_clip_horizontal_polygon) {
  clip_polygon(ctx, self, Plane::xy, ctx.r[3], int32_t(ctx.r[4]), ctx.r[5], 0, uint16_t(ctx.r[6]));
}

// r3 points, r4 count, r5 clip vector, r6 height of the polygon, r7 edge flag -> the new count.
VH_ROUTINE(z_clip_horizontal_polygon) {
  clip_polygon(ctx, self, Plane::z, ctx.r[3], int32_t(ctx.r[4]), ctx.r[5], s16(ctx.r[6]), uint16_t(ctx.r[7]));
}

// r3 3-D points, r4 count, r5 clip vector, r6 edge flag -> the new count.
VH_ROUTINE(xz_clip_vertical_polygon) {
  clip_polygon(ctx, self, Plane::xz, ctx.r[3], int32_t(ctx.r[4]), ctx.r[5], 0, uint16_t(ctx.r[6]));
}

// r3 the two ends, r4 count, r5 clip vector, r6 edge flag -> 0 when both ends are cut
// away, else the count. A cut end is moved onto the edge and flagged.
VH_ROUTINE(xy_clip_line) {
  const uint32_t points = ctx.r[3], count = ctx.r[4], vector = ctx.r[5];
  const uint16_t edge = uint16_t(ctx.r[6]);
  if (count == 0) {
    ctx.r[3] = 0;
    return;
  }
  const int32_t ex = load<int16_t>(vector), ey = load<int16_t>(vector + 2);
  const uint32_t p0 = points, p1 = points + flagged_world_point2d::kSize;
  const int32_t c0 = side(Plane::xy, p0, ex, ey, 0), c1 = side(Plane::xy, p1, ex, ey, 0);
  if (c0 < 0 && c1 < 0) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t moved = 0;
  if (c0 < 0) moved = p0;
  else if (c1 < 0) moved = p1;
  if (moved != 0) {
    self.call(xy_clip_flagged_world_points, p0, p1, moved, vector);
    store<uint16_t>(moved + 4, uint16_t(load<uint16_t>(moved + 4) | edge));
  }
  ctx.r[3] = count;
}

// r3 p0, r4 p1, r5 result, r6 clip vector: where the edge p0-p1 crosses the upright plane.
VH_ROUTINE(xy_clip_flagged_world_points) {
  Point a, b;
  order(read2(ctx.r[3]), read2(ctx.r[4]), a, b);
  const uint32_t vector = ctx.r[6];
  const int32_t ex = load<int16_t>(vector), ey = load<int16_t>(vector + 2);
  const int32_t dx = s16(uint32_t(a.x - b.x)), dy = s16(uint32_t(a.y - b.y));
  const int32_t n = wrap_sub(wrap_mul(ey, b.x), wrap_mul(ex, b.y));
  const int32_t d = wrap_sub(wrap_mul(ex, dy), wrap_mul(ey, dx));
  write_cut(ctx.r[5], a, b, edge_fraction(n, d), false);
}

// r3 p0, r4 p1, r5 height h, r6 result, r7 clip vector: where the edge of a horizontal
// polygon at height h crosses the level plane.
VH_ROUTINE(z_clip_flagged_world_points) {
  Point a, b;
  order(read2(ctx.r[3]), read2(ctx.r[4]), a, b);
  const int32_t h = s16(ctx.r[5]);
  const uint32_t vector = ctx.r[7];
  const int32_t ex = load<int16_t>(vector), ey = load<int16_t>(vector + 2);
  const int32_t dx = s16(uint32_t(a.x - b.x));
  const int32_t n = wrap_sub(wrap_mul(ey, b.x), wrap_mul(h, ex));
  const int32_t d = wrap_neg(wrap_mul(ey, dx));
  write_cut(ctx.r[6], a, b, edge_fraction(n, d), false);
}

// r3 p0, r4 p1, r5 result, r6 clip vector: where the edge of a vertical polygon crosses
// the level plane.
VH_ROUTINE(xz_clip_flagged_world_points) {
  Point a, b;
  order(read3(ctx.r[3]), read3(ctx.r[4]), a, b);
  const uint32_t vector = ctx.r[6];
  const int32_t ex = load<int16_t>(vector), ey = load<int16_t>(vector + 2);
  const int32_t dx = s16(uint32_t(a.x - b.x)), dz = s16(uint32_t(a.z - b.z));
  const int32_t n = wrap_sub(wrap_mul(ey, b.x), wrap_mul(ex, b.z));
  const int32_t d = wrap_sub(wrap_mul(ex, dz), wrap_mul(ey, dx));
  write_cut(ctx.r[5], a, b, edge_fraction(n, d), true);
}
