// One map object made into a render object (or a chain of a host and its parasites): where
// on the screen it lands, how far away it is, what it looks like and which sorted nodes it
// overlaps.
#include "game/render/render_objects.h"

#include <algorithm>
#include <utility>

#include "game/render/shapes.h"
#include "game/world/map.h"
#include "game/world/mathematics.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {

using RO = render_object;
using V = view_data;
using SI = shape_information_data;

constexpr int32_t kMinimumObjectDepth = 51;  // this near or nearer: not drawn
constexpr int32_t kObjectsMaximumBaseNodes = 6;
constexpr int32_t kDoorSlabThickness = 32, kDoorSlabLength = 512, kDoorSlabHeight = 1024;
constexpr int32_t kBoxWidth = 256, kBoxLength = 512;
constexpr int32_t kQuarterTurn = 128;

uint32_t corner_at(uint32_t r, int32_t k) { return r + kRenderObjectCorners + 6 * uint32_t(k); }

// Takes the next record of the table (the caller has checked there is room).
Ref<RO> take_render_object() {
  const uint32_t r = next_render_object.get();
  next_render_object.set(r + RO::kSize);
  render_object_count.set(wrap_add(render_object_count.get(), 1));
  return Ref<RO>{r};
}

// Corner `to` = corner `from` moved `distance` along `angle`.
void move_corner(Routine& self, uint32_t r, int32_t from, int32_t to, int32_t distance, int32_t angle) {
  store<uint32_t>(corner_at(r, to), load<uint32_t>(corner_at(r, from)));
  const int32_t a = s16(self.call(normalize_angle, int16_t(angle)));
  self.call(translate_point2d, corner_at(r, to), int16_t(distance), int16_t(a));
}

// The four corners into viewer space, with the nearest and farthest (by depth) and the
// lateral extremes; ties keep the lower index. Returns {imin, imax}.
std::pair<int32_t, int32_t> corners_to_viewer_space(Routine& self, uint32_t view, Ref<RO> r) {
  int32_t imin = 0, imax = 0;
  for (int32_t k = 0; k < 4; ++k) {
    self.call(transform_point2d, corner_at(r.address, k), view + 24, load<int16_t>(view + 42));
    if (k > 0) {
      const int32_t x = load<int16_t>(corner_at(r.address, k)), y = load<int16_t>(corner_at(r.address, k) + 2);
      const int32_t nearest = r.get(RO::nearest_corner), farthest = r.get(RO::farthest_corner);
      if (x < load<int16_t>(corner_at(r.address, nearest))) r.set(RO::nearest_corner, k);
      else if (x > load<int16_t>(corner_at(r.address, farthest))) r.set(RO::farthest_corner, k);
      if (y < load<int16_t>(corner_at(r.address, imin) + 2)) imin = k;
      else if (y > load<int16_t>(corner_at(r.address, imax) + 2)) imax = k;
    }
    self.poll();
  }
  return {imin, imax};
}

// The screen rectangle of a 3D object: its lateral extremes and heights z .. z + h, all
// divided by the depth of the object's own location.
void project_3d(uint32_t view, Ref<RO> r, int32_t imin, int32_t imax, int32_t depth, int32_t z, int32_t h) {
  const Ref<V> v{view};
  const int32_t hw = v.get(V::half_screen_width), hh = v.get(V::half_screen_height);
  const int32_t sx = v.get(V::world_to_screen_x), sy = v.get(V::world_to_screen_y), po = v.get(V::dtanpitch);
  const int32_t ymin = load<int16_t>(corner_at(r.address, imin) + 2), ymax = load<int16_t>(corner_at(r.address, imax) + 2);
  r.set(RO::x0, int16_t(wrap_add(hw, divw(wrap_mul(ymin, sx), depth))));
  r.set(RO::y0, int16_t(wrap_add(wrap_sub(hh, divw(wrap_mul(wrap_add(z, h), sy), depth)), po)));
  r.set(RO::x1, int16_t(wrap_add(hw, divw(wrap_mul(ymax, sx), depth))));
  r.set(RO::y1, int16_t(wrap_add(wrap_sub(hh, divw(wrap_mul(z, sy), depth)), po)));
}

// The screen y of the surface of the liquid that clips the object: the viewer's liquid
// when the viewer is at or below its surface, else the liquid of the object's polygon.
void set_media_boundary(uint32_t view, Ref<RO> r, Ref<map_object> o, int32_t depth) {
  const Ref<V> v{view};
  int32_t m;
  if (v.get(V::under_media_boundary) != 0) m = v.get(V::media_index);
  else
    m = get_polygon(o.get(map_object::polygon)).get(polygon_data::media_index);
  if (m == -1) {
    r.set(RO::media_boundary, kNoMediaBoundary);
    return;
  }
  const int32_t height = get_media(m).get(media_data::height);
  const int32_t dz = wrap_sub(height, v.get(V::origin_z));
  r.set(RO::media_boundary, wrap_add(wrap_sub(v.get(V::half_screen_height), divw(wrap_mul(dz, v.get(V::world_to_screen_y)), depth)),
                                     v.get(V::dtanpitch)));
}

int32_t square_sum(int32_t x, int32_t y) { return wrap_add(wrap_mul(x, x), wrap_mul(y, y)); }

// What every 3D object ends with.
uint32_t finish_3d(Routine& self, uint32_t view, Ref<RO> r, int32_t light, int32_t index) {
  r.set(RO::unused_byte, 0);
  r.set(RO::mirrored, 0);
  const uint32_t nearest = corner_at(r.address, r.get(RO::nearest_corner));
  r.set(RO::depth, int16_t(self.call(isqrt, uint32_t(square_sum(load<int16_t>(nearest), load<int16_t>(nearest + 2))))));
  r.set(RO::ambient_shade, light);
  if (load<int32_t>(view + 104) == 1) r.set(RO::rectangle_flags, uint16_t(r.get(RO::rectangle_flags) | kShadeWithTableItself));
  r.set(RO::next_object, 0);
  r.set(RO::map_object_index, index);
  return r.address;
}

}  // namespace
}  // namespace game

using namespace game;

// r3 view, r4 location in viewer space or 0, r5 light, r6 base-node array or 0, r7 base-node
// count, r8 map object -> the render object made (the chain's head), 0 none.
VH_ROUTINE(build_render_object) {
  constexpr uint32_t kL = 0, kS = 8, kBuffer = 20, kQ = 48;
  Frame<56> frame(self);
  const uint32_t view = ctx.r[3], given = ctx.r[4], nodes = ctx.r[6], count_at = ctx.r[7];
  const int32_t light = int32_t(ctx.r[5]);
  const int16_t index = int16_t(ctx.r[8]);
  const Ref<V> v{view};
  const Ref<map_object> o = get_object(index);
  ctx.r[3] = 0;
  if ((o.get(map_object::flags) & kObjectHidden) != 0 || render_object_count.get() >= int32_t(kMaximumRenderObjects)) return;

  const uint32_t at = frame.local(kL);
  if (given != 0) {
    store<uint32_t>(at, load<uint32_t>(given));
    store<uint16_t>(at + 4, load<uint16_t>(given + 4));
  } else {
    store<int16_t>(at, o.get(map_object::x));
    store<int16_t>(at + 2, o.get(map_object::y));
    store<int16_t>(at + 4, int16_t(o.get(map_object::z) - v.get(V::origin_z)));
    self.call(transform_point2d, at, view + 24, v.get(V::yaw));
  }
  auto lx = [&] { return int32_t(load<int16_t>(at)); };
  auto ly = [&] { return int32_t(load<int16_t>(at + 2)); };
  auto lz = [&] { return int32_t(load<int16_t>(at + 4)); };

  uint16_t scenery_flags = 0;
  Ref<scenery_definition> def{0};
  if ((o.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerScenery) {
    def = get_scenery_definition(o.get(map_object::owner_index));
    scenery_flags = def.get(scenery_definition::flags);
  }

  if ((scenery_flags & kSceneryDoor) != 0 || (scenery_flags & kSceneryFixedPanel) != 0) {
    const bool door = (scenery_flags & kSceneryDoor) != 0;
    if (!door && lx() <= kMinimumObjectDepth) {
      ctx.r[3] = 0;
      return;
    }
    const Ref<RO> r = take_render_object();
    r.set(RO::nearest_corner, 0);
    r.set(RO::farthest_corner, 0);
    r.set(RO::rectangle_flags, 0);
    auto facing = [&] { return int32_t(o.get(map_object::facing)); };
    if (door) {
      if ((scenery_flags & kSceneryDoorSlabAtOwnPoint) != 0) {
        store<uint32_t>(corner_at(r.address, 0), o.get(map_object::location_xy));
        move_corner(self, r.address, 0, 1, kDoorSlabThickness, facing() - kQuarterTurn);
        move_corner(self, r.address, 1, 2, kDoorSlabLength, facing());
        move_corner(self, r.address, 2, 3, kDoorSlabThickness, facing() + kQuarterTurn);
      } else {
        store<uint32_t>(corner_at(r.address, 1), o.get(map_object::location_xy));
        move_corner(self, r.address, 1, 2, kDoorSlabLength, facing());
        move_corner(self, r.address, 1, 0, kDoorSlabThickness, facing() + kQuarterTurn);
        move_corner(self, r.address, 2, 3, kDoorSlabThickness, facing() + kQuarterTurn);
      }
    } else {
      store<uint32_t>(corner_at(r.address, 0), o.get(map_object::location_xy));
      move_corner(self, r.address, 0, 1, kBoxWidth, facing() - kQuarterTurn);
      move_corner(self, r.address, 1, 2, kBoxLength, facing());
      move_corner(self, r.address, 2, 3, kBoxWidth, facing() + kQuarterTurn);
    }
    const auto [imin, imax] = corners_to_viewer_space(self, view, r);
    project_3d(view, r, imin, imax, lx(), lz(), door ? kDoorSlabHeight : def.get(scenery_definition::height));
    if (nodes != 0) {
      int32_t left = -1, right = 1;  // a door slab's extents, whatever its size
      if (!door) {
        const int32_t y0 = load<int16_t>(corner_at(r.address, 0) + 2);
        left = wrap_sub(load<int16_t>(corner_at(r.address, imin) + 2), y0);
        right = wrap_sub(load<int16_t>(corner_at(r.address, imax) + 2), y0);
      }
      store<uint32_t>(count_at, self.call(build_base_node_list, view, o.get(map_object::polygon), o.address, left, right, nodes));
    }
    set_media_boundary(view, r, o, lx());
    ctx.r[3] = finish_3d(self, view, r, light, index);
    return;
  }

  // A sprite.
  if (lx() <= kMinimumObjectDepth) {
    ctx.r[3] = 0;  // not r3 as the calls left it
    return;
  }
  const Ref<shape_and_transfer_mode_data> s{frame.local(kS)};
  self.call(get_object_shape_and_transfer_mode, view + 24, index, s.address);
  uint32_t info = self.call(extended_get_shape_information, s.get(shape_and_transfer_mode_data::collection_code),
                            s.get(shape_and_transfer_mode_data::low_level_shape_index));
  info = self.call(rescale_shape_information, info, frame.local(kBuffer), uint16_t(o.get(map_object::flags) & kObjectSizeMask));
  const Ref<SI> shape{info};
  if (nodes != 0)
    store<uint32_t>(count_at, self.call(build_base_node_list, view, o.get(map_object::polygon), o.address,
                                        int32_t(shape.get(SI::world_left)), int32_t(shape.get(SI::world_right)), nodes));

  const int32_t hw = v.get(V::half_screen_width), hh = v.get(V::half_screen_height);
  const int32_t sx = v.get(V::world_to_screen_x), sy = v.get(V::world_to_screen_y), po = v.get(V::dtanpitch);
  const int32_t depth = lx();
  const int32_t left = wrap_add(hw, divw(wrap_mul(wrap_add(ly(), shape.get(SI::world_left)), sx), depth));
  const int32_t right = wrap_add(hw, divw(wrap_mul(wrap_add(ly(), shape.get(SI::world_right)), sx), depth));
  const int32_t top = wrap_add(wrap_sub(hh, divw(wrap_mul(wrap_add(lz(), shape.get(SI::world_top)), sy), depth)), po);
  const int32_t bottom = wrap_add(wrap_sub(hh, divw(wrap_mul(wrap_add(lz(), shape.get(SI::world_bottom)), sy), depth)), po);
  if (!(left < right && top < bottom)) {
    ctx.r[3] = 0;  // not r3 as the calls left it
    return;
  }

  const Ref<RO> r = take_render_object();
  r.set(RO::nearest_corner, -1);
  r.set(RO::farthest_corner, -1);
  r.set(RO::rectangle_flags, 0);
  r.set(RO::x0, int16_t(left));
  r.set(RO::y0, int16_t(top));
  r.set(RO::x1, int16_t(right));
  r.set(RO::y1, int16_t(bottom));
  if ((o.get(map_object::flags) & kObjectNotClippedByMedia) != 0) r.set(RO::media_boundary, kNoMediaBoundary);
  else set_media_boundary(view, r, o, depth);
  self.call(extended_get_shape_bitmap_and_shading_table, s.get(shape_and_transfer_mode_data::collection_code),
            s.get(shape_and_transfer_mode_data::low_level_shape_index), r.address_of(RO::texture),
            r.address_of(RO::shading_tables), v.get(V::shading_mode));
  r.set(RO::unused_byte, 0);
  r.set(RO::mirrored, (shape.get(SI::flags) & kShapeMirrored) != 0 ? 1 : 0);
  r.set(RO::depth, int16_t(self.call(isqrt, uint32_t(square_sum(lx(), ly())))));
  r.set(RO::location_x, int16_t(lx()));
  r.set(RO::location_y, int16_t(ly()));
  self.call(instantiate_rectangle_transfer_mode, view, r.address + kRenderObjectRectangle,
            s.get(shape_and_transfer_mode_data::transfer_mode), s.get(shape_and_transfer_mode_data::transfer_phase));
  r.set(RO::ambient_shade, std::max(shape.get(SI::minimum_light_intensity), light));
  if (v.get(V::shading_mode) == 1) r.set(RO::rectangle_flags, uint16_t(r.get(RO::rectangle_flags) | kShadeWithTableItself));
  r.set(RO::next_object, 0);
  r.set(RO::map_object_index, index);

  uint32_t head = r.address;
  const int16_t parasite = o.get(map_object::parasitic_object);
  if (parasite != -1) {
    const uint32_t q = frame.local(kQ);
    store<int16_t>(q, int16_t(lx()));
    store<int16_t>(q + 2, int16_t(ly() + shape.get(SI::world_x0)));
    store<int16_t>(q + 4, int16_t(lz() + shape.get(SI::world_y0)));
    const uint32_t p = self.call(build_render_object, view, q, light, 0u, 0u, parasite);
    if (p != 0) {
      const Ref<RO> pr{p};
      const int32_t shade = std::max(r.get(RO::ambient_shade), pr.get(RO::ambient_shade));
      r.set(RO::ambient_shade, shade);
      pr.set(RO::ambient_shade, shade);
      if ((shape.get(SI::flags) & kShapeParasitesOverHost) != 0) {
        r.set(RO::next_object, p);
      } else {
        // Behind the host goes the parasite's whole chain (a parasite may carry one of its
        // own): the host follows its last record.
        Ref<RO> tail = pr;
        for (int32_t steps = 0; tail.get(RO::next_object) != 0 && steps < int32_t(kMaximumRenderObjects); ++steps)
          tail = Ref<RO>{tail.get(RO::next_object)};
        tail.set(RO::next_object, r.address);
        head = p;
      }
    }
  }
  ctx.r[3] = head;
}

// r3 shape information, r4 a 28-byte buffer, r5 the object's size flags -> the information
// to use: the extents and key point halved (0x0100) or grown by a quarter (0x0200).
VH_ROUTINE(rescale_shape_information) {
  const uint32_t in = ctx.r[3], out = ctx.r[4];
  const uint32_t flags = u16(ctx.r[5]);
  if (flags == 0) return;
  const Ref<SI> a{in}, b{out};
  b.set(SI::flags, a.get(SI::flags));
  b.set(SI::minimum_light_intensity, a.get(SI::minimum_light_intensity));
  for (uint32_t offset = 16; offset <= 26; offset += 2) {
    const int32_t value = load<int16_t>(in + offset);
    store<int16_t>(out + offset, int16_t((flags & kObjectFiveQuarterSize) != 0 ? value + (value >> 2) : value >> 1));
  }
  ctx.r[3] = out;
}

// r3 view, r4 polygon, r5 map_object, r6 left extent, r7 right extent, r8 base-node array ->
// the number of sorted nodes written (1..6): the object's own, then those its extents reach
// across the view, right first.
VH_ROUTINE(build_base_node_list) {
  Frame<4> frame(self);
  const uint32_t view = ctx.r[3], object = ctx.r[5], nodes = ctx.r[8];
  const int16_t polygon = int16_t(ctx.r[4]);
  const int32_t extents[2] = {int32_t(ctx.r[7]), int32_t(ctx.r[6])};
  const Ref<map_object> o{object};
  auto node_of = [](int32_t p) { return sorted_node_link_of(p).get(sorted_node_link::node); };
  auto poly = [](int32_t p) { return get_polygon(p); };
  store<uint32_t>(nodes, node_of(polygon));
  int32_t count = 1;
  const int32_t floor = poly(polygon).get(polygon_data::floor_height);
  const uint32_t q = frame.local(0);

  for (const int32_t extent : extents) {
    store<uint32_t>(q, o.get(map_object::location_xy));
    self.call(translate_point2d, q, int16_t(extent), int16_t((load<int16_t>(view + 42) - kQuarterTurn) & 511));
    const int32_t qx = load<int16_t>(q), qy = load<int16_t>(q + 2);
    const int32_t vx = s16(uint32_t(qx - o.get(map_object::x))), vy = s16(uint32_t(qy - o.get(map_object::y)));
    int32_t cur = polygon;
    // The line from the object crosses each polygon once at most: a walk longer than the
    // level's polygons goes round neighbours that a damaged map winds against each other.
    for (int32_t steps = 0; steps <= world().get(world_state_data::polygon_count); ++steps) {
      const Ref<polygon_data> c = poly(cur);
      const int32_t n = c.get(polygon_data::vertex_count);
      auto vertex = [&](int32_t i) { return get_endpoint(c.get(polygon_data::endpoint_indexes, uint32_t(i))); };
      auto side_of = [&](int32_t i) {
        const Ref<endpoint_data> e = vertex(i);
        return wrap_sub(wrap_mul(vy, e.get(endpoint_data::vertex_x) - o.get(map_object::x)),
                        wrap_mul(vx, e.get(endpoint_data::vertex_y) - o.get(map_object::y)));
      };
      int32_t a = -1, b = -1, edge = -1;
      if (side_of(0) < 0) {
        for (int32_t i = n - 1; i >= 1; --i)
          if (side_of(i) >= 0) {
            a = i, b = (i + 1) % n, edge = i;
            break;
          }
      } else {
        for (int32_t i = 1; i < n; ++i)
          if (side_of(i) < 0) {
            a = i - 1, b = i, edge = i - 1;
            break;
          }
      }
      if (edge < 0) break;
      const int32_t next = c.get(polygon_data::adjacent_polygon_indexes, uint32_t(edge));
      if (next == -1) break;
      const int32_t zv = load<int16_t>(view + 28), zo = o.get(map_object::z);
      const int32_t next_floor = poly(next).get(polygon_data::floor_height);
      if (zv < zo && next_floor < floor) break;
      if (zv > zo && zo + 512 < next_floor && next_floor > floor) break;
      // A polygon with no room in the render tables was never reached by the view's rays.
      if (!has_render_flags(next) || (render_flags_at(next) & kPolygonIsVisible) == 0 || !has_sorted_node_link(next)) break;
      const Ref<endpoint_data> ea = vertex(a), eb = vertex(b);
      const int32_t ax = ea.get(endpoint_data::vertex_x), ay = ea.get(endpoint_data::vertex_y);
      const int32_t cross = wrap_sub(wrap_mul(qx - ax, eb.get(endpoint_data::vertex_y) - ay),
                                     wrap_mul(qy - ay, eb.get(endpoint_data::vertex_x) - ax));
      if (cross <= 0) break;
      if (count < kObjectsMaximumBaseNodes) {
        store<uint32_t>(nodes + 4 * uint32_t(count), node_of(next));
        ++count;
      }
      cur = next;
      self.poll();
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(count);
}
