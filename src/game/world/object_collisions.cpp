// Whether a moving thing meets an object of the world: the candidate obstacles around a
// polygon, a mover's cylinder against an object (pushed back to where the two just touch),
// and a moving line with a thickness against an object (cut short at the impact). Objects
// collide as upright cylinders; doors and fixed panels as flat 512-unit rectangles.
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {
// Monster actions in which a monster is no obstacle (dying, teleporting and the like).
bool action_lets_through(int32_t action) {
  switch (action) {
    case 6: case 7: case 8: case 9: case 11: case 12: case 15:
      return true;
    default:
      return false;
  }
}

struct Pt {
  int32_t x, y;
};
Pt read_pt(uint32_t address) { return {load<int16_t>(address), load<int16_t>(address + 2)}; }
int32_t d16(int32_t a, int32_t b) { return s16(uint32_t(a - b)); }

// Q lies on the inner side of the edge a-b (every point of the grown rectangle does).
bool inner_side(Pt a, Pt b, Pt q) {
  return wrap_mul(d16(b.y, a.y), d16(q.x, a.x)) >= wrap_mul(d16(q.y, a.y), d16(b.x, a.x));
}

// The rectangle of a door or fixed panel: five corners (point2d) from `corners`, edge k
// running from corner k to corner k + 1. The near corner is the object's location; the
// rectangle runs 512 along the facing and `thickness` across it, on the side of facing -
// 128 unless it is a door that opens to the other side; it is grown by `grow` all round.
constexpr int32_t kFootprintLength = 512;
constexpr int32_t kDoorThickness = 32;
constexpr int32_t kPanelLineThickness = 256;
constexpr uint32_t kFootprintCorners = 5 * point2d::kSize;

void build_footprint(Routine& self, uint32_t corners, int32_t object_index, int32_t thickness, int32_t grow) {
  Ref<map_object> object = get_object(object_index);
  int32_t facing = object.get(map_object::facing);
  uint16_t flags = get_scenery_definition(object.get(map_object::owner_index)).get(scenery_definition::flags);
  bool far_side = (flags & kSceneryDoor) && !(flags & (0x0010 | 0x0040));
  int16_t plus = int16_t(self.call(normalize_angle, int16_t(facing + kQuarterCircle)));
  int16_t minus = int16_t(self.call(normalize_angle, int16_t(facing - kQuarterCircle)));
  Ref<point2d> c{corners};
  object = get_object(object_index);
  c.set(point2d::x, object.get(map_object::x));
  c.set(point2d::y, object.get(map_object::y));
  if (far_side) self.call(translate_point2d, corners, int16_t(kDoorThickness), plus);
  self.call(translate_point2d, corners, int16_t(-grow), int16_t(facing));
  self.call(translate_point2d, corners, int16_t(grow), plus);
  struct Edge {
    int32_t distance;
    int16_t angle;
  } edges[4] = {{kFootprintLength + 2 * grow, int16_t(facing)},
                {thickness + 2 * grow, minus},
                {-(kFootprintLength + 2 * grow), int16_t(facing)},
                {thickness + 2 * grow, plus}};
  for (uint32_t k = 0; k < 4; ++k) {
    Ref<point2d> from = c[int32_t(k)], to = c[int32_t(k + 1)];
    to.set(point2d::x, from.get(point2d::x));
    to.set(point2d::y, from.get(point2d::y));
    self.call(translate_point2d, to.address, int16_t(edges[k].distance), edges[k].angle);
  }
}

enum class Shape { kCylinder, kFootprint, kNone };
bool is_footprint_scenery(Ref<map_object> object) {
  return (object.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerScenery &&
         (get_scenery_definition(object.get(map_object::owner_index)).get(scenery_definition::flags) &
          (kSceneryDoor | kSceneryFixedPanel));
}
}  // namespace
}  // namespace game

// possible_intersecting_objects(list or 0, &count, maximum, polygon, kind mask) -> 1 when
// an object that could be hit stands in the polygon or one of its neighbours. Appends each
// such object to the list once, while the list has room.
VH_ROUTINE(possible_intersecting_objects) {
  uint32_t list = ctx.r[3], count_address = ctx.r[4];
  int32_t maximum = s16(ctx.r[5]);
  int32_t polygon = s16(ctx.r[6]);
  uint32_t mask = ctx.r[7];
  uint32_t result = 0;
  for (int32_t n = 0; n < get_polygon(polygon).get(polygon_data::neighbor_count); ++n) {
    int32_t neighbour = load<int16_t>(map_index_address(get_polygon(polygon).get(polygon_data::first_neighbor_index) + n));
    if (!(get_polygon(neighbour).get(polygon_data::flags) & kPolygonDetached)) {
      int32_t steps = 0;
      for (int32_t i = get_polygon(neighbour).get(polygon_data::first_object);
           i != -1 && !object_walk_looped(steps++, "possible_intersecting_objects");
           i = get_object(i).get(map_object::next_object)) {
        Ref<map_object> object = get_object(i);
        uint16_t flags = object.get(map_object::flags);
        int32_t kind = flags & kObjectOwnerMask;
        bool qualifies = !(flags & kObjectHidden) && ((mask >> kind) & 1);
        if (qualifies) {
          if (kind == kObjectOwnerMonster)
            qualifies =
                !action_lets_through(get_monster(object.get(map_object::owner_index)).get(monster_data::action));
          else
            qualifies = (flags & kObjectSolid) != 0;
        }
        if (qualifies) {
          result = 1;
          int32_t count = load<int16_t>(count_address);
          if (list != 0 && count < maximum) {
            int32_t k = 0;
            while (k < count && load<int16_t>(list + 2 * uint32_t(k)) != i) {
              ++k;
              self.poll();
            }
            if (k == count) {
              store<int16_t>(list + 2 * uint32_t(count), int16_t(i));
              store<int16_t>(count_address, int16_t(count + 1));
            }
          }
        }
        self.poll();
      }
    }
    self.poll();
  }
  ctx.r[3] = result;
}

// object_intersects_object(obstacle, mover, location or 0, &distance or 0, &vertical or 0)
// -> 1 when the mover at the location (or where it stands) touches the obstacle. A touched
// cylinder pushes the location out to one unit past touching, on the mover's side; a door
// pushes it back across the edge it came through, or above or below it when the mover comes
// from there. Vertical: 1 when the mover passes below, 2 above.
VH_ROUTINE(object_intersects_object) {
  int32_t a_index = s16(ctx.r[3]), b_index = s16(ctx.r[4]);
  uint32_t location = ctx.r[5], distance_out = ctx.r[6], vertical_out = ctx.r[7];
  Frame<8 + 6 + kFootprintCorners + 6 + 4> frame(self);
  uint32_t ra = frame.local(0), ha = frame.local(2), rb = frame.local(4), hb = frame.local(6);
  uint32_t copy = frame.local(8), corners = frame.local(14), crossing = frame.local(14 + kFootprintCorners),
           closest = frame.local(20 + kFootprintCorners);
  Ref<point3d> p{location};
  if (location == 0) {
    p = Ref<point3d>{copy};
    Ref<map_object> b = get_object(b_index);
    p.set(point3d::x, b.get(map_object::x));
    p.set(point3d::y, b.get(map_object::y));
    p.set(point3d::z, b.get(map_object::z));
  }
  if (vertical_out != 0) store<int16_t>(vertical_out, 0);
  self.call(get_object_dimensions, ra, ha, int16_t(a_index));
  self.call(get_object_dimensions, rb, hb, int16_t(b_index));
  Ref<map_object> a = get_object(a_index);
  int32_t dx = p.get(point3d::x) - a.get(map_object::x), dy = p.get(point3d::y) - a.get(map_object::y);
  uint32_t d2 = uint32_t(wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy)));

  Shape shape = Shape::kCylinder;
  if ((a.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerScenery) {
    uint16_t flags = get_scenery_definition(a.get(map_object::owner_index)).get(scenery_definition::flags);
    shape = (flags & (kSceneryDoor | kSceneryFixedPanel)) ? Shape::kFootprint
            : (flags & 0x0001)                            ? Shape::kCylinder
                                                          : Shape::kNone;
  }
  // The heights of the mover at z and of the obstacle overlap (touching counts).
  auto overlaps = [&](int32_t z) {
    int32_t az = get_object(a_index).get(map_object::z);
    return az <= z + load<int16_t>(hb) && z <= az + load<int16_t>(ha);
  };

  uint32_t result = 0;
  if (shape == Shape::kCylinder) {
    int32_t reach = load<int16_t>(ra) + load<int16_t>(rb);
    if (d2 < uint32_t(wrap_mul(reach, reach))) {
      if (overlaps(p.get(point3d::z))) {
        result = 1;
        a = get_object(a_index);
        Ref<map_object> b = get_object(b_index);
        p.set(point3d::x, a.get(map_object::x));
        p.set(point3d::y, a.get(map_object::y));
        int32_t g = s16(self.call(arctangent, int16_t(a.get(map_object::x) - b.get(map_object::x)),
                                  int16_t(a.get(map_object::y) - b.get(map_object::y))));
        self.call(translate_point2d, p.address, int16_t(-(load<int16_t>(ra) + load<int16_t>(rb) + 1)), int16_t(g));
      } else if (vertical_out != 0) {
        int32_t az = get_object(a_index).get(map_object::z);
        if (p.get(point3d::z) + load<int16_t>(hb) < az) store<int16_t>(vertical_out, 1);
        else if (az + load<int16_t>(ha) < p.get(point3d::z)) store<int16_t>(vertical_out, 2);
      }
    }
  } else if (shape == Shape::kFootprint) {
    build_footprint(self, corners, a_index, kDoorThickness, load<int16_t>(rb));
    Pt q = read_pt(p.address);
    for (int32_t k = 0; k < 4; ++k) {
      if (!inner_side(read_pt(corners + 4 * uint32_t(k)), read_pt(corners + 4 * uint32_t(k + 1)), q)) {
        ctx.r[3] = 0;
        return;
      }
    }
    if (!overlaps(p.get(point3d::z))) {
      if (vertical_out != 0)
        store<int16_t>(vertical_out,
                       get_object(a_index).get(map_object::z) <= p.get(point3d::z) + load<int16_t>(hb) ? 2 : 1);
      ctx.r[3] = 0;
      return;
    }
    Ref<map_object> b = get_object(b_index);
    if (!overlaps(b.get(map_object::z))) {
      // Arriving from below or above: it stops just short of the obstacle's bottom or top.
      int32_t az = get_object(a_index).get(map_object::z);
      p.set(point3d::z, int16_t(get_object(b_index).get(map_object::z) + load<int16_t>(hb) < az
                                    ? az - load<int16_t>(hb) - 1
                                    : az + load<int16_t>(ha) + 1));
      ctx.r[3] = 0;
      return;
    }
    result = 1;
    build_footprint(self, corners, a_index, kDoorThickness, load<int16_t>(rb));
    for (int32_t k = 0; k < 4; ++k) {
      uint32_t e0 = corners + 4 * uint32_t(k), e1 = e0 + 4;
      Ref<map_object> mover = get_object(b_index);
      Pt b0 = {mover.get(map_object::x), mover.get(map_object::y)};
      Pt c0 = read_pt(e0), c1 = read_pt(e1);
      bool strictly_inside = wrap_mul(d16(c1.y, c0.y), d16(b0.x, c0.x)) > wrap_mul(d16(b0.y, c0.y), d16(c1.x, c0.x));
      if (!strictly_inside) {
        self.call(find_line_intersection, e0, e1, mover.address, p.address, crossing);
        Pt at = read_pt(crossing);
        c0 = read_pt(e0), c1 = read_pt(e1);
        auto between = [](int32_t v, int32_t u, int32_t w) { return (u <= v && v <= w) || (w <= v && v <= u); };
        if (between(at.x, c0.x, c1.x) || between(at.y, c0.y, c1.y)) {
          self.call(closest_point_on_line, e0, e1, p.address, closest);
          if (distance_out != 0) store<int16_t>(distance_out, int16_t(self.call(distance2d, p.address, closest)));
          p.set(point3d::x, load<int16_t>(closest));
          p.set(point3d::y, load<int16_t>(closest + 2));
          ctx.r[3] = 1;
          return;
        }
      }
      self.poll();
    }
  }
  if (distance_out != 0) store<int16_t>(distance_out, int16_t(self.call(isqrt, d2)));
  ctx.r[3] = result;
}

// line_intersects_object(object, line radius, p0, p1, &distance or 0) -> 1 when the line
// p0-p1, this thick, hits the object. With a distance, p1 becomes the impact point and the
// distance its distance from p0 (for a door or panel, the nearest edge crossed).
VH_ROUTINE(line_intersects_object) {
  int32_t index = s16(ctx.r[3]);
  int32_t line_radius = s16(ctx.r[4]);
  uint32_t p0_address = ctx.r[5], p1_address = ctx.r[6], distance_out = ctx.r[7];
  Frame<4 + kFootprintCorners + 6> frame(self);
  uint32_t radius_address = frame.local(0), height_address = frame.local(2);
  uint32_t corners = frame.local(4), crossing = frame.local(4 + kFootprintCorners);
  Ref<point3d> p0{p0_address}, p1{p1_address};

  uint32_t d2 = self.call(point_to_line_segment_distance_squared, get_object(index).address, p0_address, p1_address);
  self.call(get_object_dimensions, radius_address, height_address, int16_t(index));
  int32_t radius = load<int16_t>(radius_address), height = load<int16_t>(height_address);
  int32_t reach = radius + line_radius;
  if (!(d2 < uint32_t(wrap_mul(reach, reach)))) {
    ctx.r[3] = 0;
    return;
  }
  int32_t g = s16(self.call(distance2d, p0_address, get_object(index).address));
  int32_t length = s16(self.call(distance2d, p0_address, p1_address));
  if (length < 1) {
    ctx.r[3] = 0;
    return;
  }
  int32_t z0 = p0.get(point3d::z);
  int32_t zi = wrap_add(z0, divw(wrap_mul(g, p1.get(point3d::z) - z0), length));
  int32_t oz = get_object(index).get(map_object::z);
  bool within = height > 0 ? (oz <= zi && zi <= oz + height) : height < 0 ? (oz + height <= zi && zi <= oz) : false;
  if (!within) {
    ctx.r[3] = 0;
    return;
  }

  if (!is_footprint_scenery(get_object(index))) {
    if (distance_out != 0) {
      int32_t d = g - radius;
      store<int16_t>(distance_out, int16_t(d));
      double t = fdivs(double(d), double(length));
      int32_t start[3] = {p0.get(point3d::x), p0.get(point3d::y), p0.get(point3d::z)};
      int32_t end[3] = {p1.get(point3d::x), p1.get(point3d::y), p1.get(point3d::z)};
      for (uint32_t k = 0; k < 3; ++k) {
        double at = fmadds(t, single(double(end[k] - start[k])), single(double(start[k])));
        store<int16_t>(p1_address + 2 * k, int16_t(fctiwz(at)));
      }
    }
    ctx.r[3] = 1;
    return;
  }

  // A door or fixed panel: the edges of its rectangle that the path crosses.
  uint16_t flags = get_scenery_definition(get_object(index).get(map_object::owner_index)).get(scenery_definition::flags);
  int32_t thickness = (flags & kSceneryDoor) ? kDoorThickness : kPanelLineThickness;
  if (distance_out != 0) store<int16_t>(distance_out, 32767);
  build_footprint(self, corners, index, thickness, line_radius);
  uint32_t result = 0;
  for (int32_t k = 0; k < 4; ++k) {
    uint32_t e0 = corners + 4 * uint32_t(k), e1 = e0 + 4;
    Pt a = read_pt(e0), b = read_pt(e1), s = read_pt(p0_address), e = read_pt(p1_address);
    auto edge_side = [&](Pt q) { return wrap_mul(d16(b.y, a.y), d16(q.x, a.x)) < wrap_mul(d16(b.x, a.x), d16(q.y, a.y)); };
    auto path_side = [&](Pt c) { return wrap_mul(d16(c.x, s.x), d16(e.y, s.y)) < wrap_mul(d16(c.y, s.y), d16(e.x, s.x)); };
    if (edge_side(s) != edge_side(e) && path_side(a) != path_side(b)) {
      result = 1;
      if (distance_out != 0) {
        self.call(find_line_intersection, e0, e1, p0_address, p1_address, crossing);
        Ref<point3d> at{crossing};
        int32_t ex = at.get(point3d::x) - p0.get(point3d::x), ey = at.get(point3d::y) - p0.get(point3d::y);
        int32_t reached = int32_t(self.call(isqrt, wrap_add(wrap_mul(ex, ex), wrap_mul(ey, ey))));
        if (reached < load<int16_t>(distance_out)) {
          store<int16_t>(distance_out, int16_t(reached));
          p1.set(point3d::x, at.get(point3d::x));
          p1.set(point3d::y, at.get(point3d::y));
          p1.set(point3d::z, at.get(point3d::z));
        }
      }
    }
    self.poll();
  }
  ctx.r[3] = result;
}
