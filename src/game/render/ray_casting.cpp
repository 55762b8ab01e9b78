// The render tree: 2-D rays cast from the viewer through the map's convex polygons, along
// the view cone's edges and at every vertex inside the cone. The polygons a ray passes
// through form a chain of nodes; chains sharing a start share nodes, so the rays together
// make a tree rooted at the viewer's polygon in which a child lies beyond its parent.
#include <cstring>

#include "game/render/view.h"
#include "runtime/log.h"

namespace game {
namespace {
void set_bit(uint32_t bits, int32_t index) {
  uint32_t byte = bits + (uint32_t(index) >> 3);
  store<uint8_t>(byte, uint8_t(load<uint8_t>(byte) | (1u << (index & 7))));
}

// Whether a ray may enter polygon p: its own index and those of its endpoints, lines and
// sides must have room in the per-index render tables.
bool polygon_fits_tables(int32_t p) {
  if (!has_sorted_node_link(p)) return false;
  if (p >= world().get(world_state_data::polygon_count)) return false;
  Ref<polygon_data> polygon = get_polygon(p);
  int32_t count = polygon.get(polygon_data::vertex_count);
  if (count < 0 || count > kMaximumVerticesPerPolygon) return false;
  for (int32_t k = 0; k < count; ++k) {
    int32_t e = polygon.get(polygon_data::endpoint_indexes, uint32_t(k));
    int32_t l = polygon.get(polygon_data::line_indexes, uint32_t(k));
    int32_t s = polygon.get(polygon_data::side_indexes, uint32_t(k));
    if (e < 0 || uint32_t(e) >= kEndpointScreenColumnCount) return false;
    if (l < 0 || uint32_t(l) >= kLineClipByLineCount) return false;
    if (s != -1 && !has_render_flags(s)) return false;
  }
  return true;
}

// The level the limits were last logged for, and the kinds logged since.
struct LimitLog {
  uint32_t polygons = 0;
  int32_t level = -1;
  const char* kinds[16] = {};
  int count = 0;
} limit_log;
}  // namespace

void note_render_limit(const char* what) {
  uint32_t polygons_now = polygons.get();
  int32_t level_now = world_state.address() ? world().get(world_state_data::level_number) : -1;
  if (polygons_now != limit_log.polygons || level_now != limit_log.level) {
    limit_log = LimitLog{};
    limit_log.polygons = polygons_now;
    limit_log.level = level_now;
  }
  for (int i = 0; i < limit_log.count; ++i)
    if (std::strcmp(limit_log.kinds[i], what) == 0) return;
  if (limit_log.count < 16) limit_log.kinds[limit_log.count++] = what;
  log_print(LOG_GFX, "render: no room for more %s this frame; the view draws less\n", what);
}
}  // namespace game

// build_render_tree(view): the root, the clip pools, the two cone-edge rays, then a ray
// for each vertex inside the cone of every polygon reached (the queue is a stack, so the
// polygons a ray pushes are taken before older ones).
VH_ROUTINE(build_render_tree) {
  Ref<view_data> view{ctx.r[3]};
  Ref<render_node> root{render_nodes.get()};
  next_render_node.set(root.address + render_node::kSize);
  polygon_queue_count.set(0);
  root.set(render_node::flags, 0);
  root.set(render_node::polygon_index, view.get(view_data::origin_polygon_index));
  root.set(render_node::clipping_endpoint_count, 0);
  root.set(render_node::clipping_line_count, 0);
  root.set(render_node::parent, 0);
  root.set(render_node::reference, 0);
  root.set(render_node::siblings, 0);
  root.set(render_node::children, 0);
  int32_t origin_polygon = view.get(view_data::origin_polygon_index);
  if (get_polygon(origin_polygon).get(polygon_data::flags) & kPolygonOverheadMark)
    set_bit(overhead_map_polygon_bits.get(), origin_polygon);
  self.call(initialize_clip_data, view.address);
  if (!polygon_fits_tables(view.get(view_data::origin_polygon_index))) {
    note_render_limit("polygon indexes");
    return;
  }
  self.call(cast_render_ray, view.address, view.address_of(view_data::left_cone_x), int16_t(-1), root.address, 2);
  self.call(cast_render_ray, view.address, view.address_of(view_data::right_cone_x), int16_t(-1), root.address, 1);

  Frame<4> frame(self);
  Ref<point2d> direction{frame.local(0)};
  while (polygon_queue_count.get() > 0) {
    int32_t size = polygon_queue_count.get() - 1;
    int32_t p = load<int16_t>(polygon_queue.get() + 2 * uint32_t(size));
    polygon_queue_count.set(size);
    Ref<polygon_data> polygon = get_polygon(p);
    for (int32_t k = 0; k < polygon.get(polygon_data::vertex_count); ++k) {
      int32_t e = polygon.get(polygon_data::endpoint_indexes, uint32_t(k));
      if (!(render_flags_at(e) & kEndpointHasBeenVisited)) {
        Ref<endpoint_data> endpoint = get_endpoint(e);
        Ref<point2d> transformed = endpoint.at(endpoint_data::transformed);
        transformed.set(point2d::x, endpoint.get(endpoint_data::vertex_x));
        transformed.set(point2d::y, endpoint.get(endpoint_data::vertex_y));
        self.call(transform_point2d, transformed.address, view.address_of(view_data::origin_x), view.get(view_data::yaw));
        int32_t dx = s16(uint32_t(endpoint.get(endpoint_data::vertex_x) - view.get(view_data::origin_x)));
        int32_t dy = s16(uint32_t(endpoint.get(endpoint_data::vertex_y) - view.get(view_data::origin_y)));
        int32_t depth = transformed.get(point2d::x);
        if (depth > 0) {
          int32_t column = wrap_add(view.get(view_data::half_screen_width),
                                    divw(wrap_mul(transformed.get(point2d::y), view.get(view_data::world_to_screen_x)), depth));
          column = column < INT16_MIN ? INT16_MIN : column > INT16_MAX ? INT16_MAX : column;
          store<int16_t>(endpoint_screen_columns.get() + 2 * uint32_t(e), int16_t(column));
          raise_render_flags(e, kEndpointHasClipColumn);
        }
        int32_t right_test = wrap_sub(wrap_mul(view.get(view_data::right_cone_x), dy), wrap_mul(view.get(view_data::right_cone_y), dx));
        int32_t left_test = wrap_sub(wrap_mul(view.get(view_data::left_cone_x), dy), wrap_mul(view.get(view_data::left_cone_y), dx));
        if (right_test <= 0 && left_test >= 0) {
          direction.set(point2d::x, int16_t(dx));
          direction.set(point2d::y, int16_t(dy));
          bool aimed = !(endpoint.get(endpoint_data::flags) & kEndpointTransparent);
          self.call(cast_render_ray, view.address, direction.address, int16_t(aimed ? e : -1), root.address, 0);
        }
        raise_render_flags(e, kEndpointHasBeenVisited);
      }
      self.poll();
    }
    self.poll();
  }
}

// cast_render_ray(view, direction, endpoint, parent, bias): walks the ray from the parent's
// polygon across see-through lines, adding a child node for each polygon entered, with the
// clips the crossing needs. A ray meeting a vertex with no bias splits into two.
VH_ROUTINE(cast_render_ray) {
  uint32_t view = ctx.r[3], direction = ctx.r[4];
  int32_t endpoint_argument = s16(ctx.r[5]);
  Ref<render_node> node{ctx.r[6]};
  uint32_t bias = ctx.r[7];
  Frame<8> frame(self);
  uint32_t polygon_local = frame.local(0), endpoint_local = frame.local(2), line_local = frame.local(4);
  for (;;) {
    store<int16_t>(polygon_local, int16_t(node.get(render_node::polygon_index)));
    store<int16_t>(endpoint_local, int16_t(endpoint_argument));
    uint32_t flags = u16(self.call(next_polygon_along_line, polygon_local, view + view_data::origin_x.offset, direction,
                                   endpoint_local, line_local, bias));
    int32_t p = load<int16_t>(polygon_local);
    if (p == -1) {
      if (flags & kClipSplit) {
        self.call(cast_render_ray, view, direction, int16_t(endpoint_argument), node.address, 1);
        self.call(cast_render_ray, view, direction, int16_t(endpoint_argument), node.address, 2);
      }
      return;
    }
    if (!polygon_fits_tables(p)) {
      note_render_limit("polygon indexes");
      return;
    }

    uint32_t link = node.address_of(render_node::children);
    uint32_t child = load<uint32_t>(link);
    while (child != 0 && Ref<render_node>{child}.get(render_node::polygon_index) != p) {
      link = Ref<render_node>{child}.address_of(render_node::siblings);
      child = load<uint32_t>(link);
      self.poll();
    }
    if (child == 0) {
      child = next_render_node.get();
      if (child >= render_nodes.get() + kMaximumRenderNodes * render_node::kSize) {
        note_render_limit("render nodes");
        return;
      }
      next_render_node.set(child + render_node::kSize);
      store<uint32_t>(link, child);
      Ref<render_node> c{child};
      c.set(render_node::flags, 0);
      c.set(render_node::polygon_index, p);
      c.set(render_node::clipping_endpoint_count, 0);
      c.set(render_node::clipping_line_count, 0);
      c.set(render_node::parent, node.address);
      c.set(render_node::reference, link);
      c.set(render_node::siblings, 0);
      c.set(render_node::children, 0);
    }
    Ref<render_node> c{child};

    int32_t clip_line = load<int16_t>(line_local);
    if (clip_line != -1) {
      if (!(render_flags_at(clip_line) & kLineHasClipData))
        self.call(calculate_line_clipping_information, view, int16_t(clip_line), uint16_t(flags));
      if (render_flags_at(clip_line) & kLineHasClipData) {
        int32_t li = load<int16_t>(line_clip_by_line.get() + 2 * uint32_t(clip_line));
        int32_t count = c.get(render_node::clipping_line_count);
        bool present = false;
        for (int32_t k = 0; k < count && !present; ++k) present = c.get(render_node::clipping_lines, uint32_t(k)) == li;
        if (!present) {
          if (count < kMaximumLineClipsPerNode) {
            c.set(render_node::clipping_lines, uint32_t(count), li);
            c.set(render_node::clipping_line_count, count + 1);
          } else {
            note_render_limit("line clips in one node");
          }
        }
      }
    }

    int32_t clip_endpoint = load<int16_t>(endpoint_local);
    if (clip_endpoint != -1 && (flags & (kClipLeft | kClipRight))) {
      int32_t ei = int32_t(self.call(calculate_endpoint_clipping_information, view, int16_t(clip_endpoint), uint16_t(flags)));
      int32_t count = c.get(render_node::clipping_endpoint_count);
      if (ei != -1 && count < kMaximumEndpointClipsPerNode) {
        c.set(render_node::clipping_endpoints, uint32_t(count), ei);
        c.set(render_node::clipping_endpoint_count, count + 1);
      }
    }
    node = c;
    self.poll();
  }
}

// next_polygon_along_line(&polygon, origin, direction, &clip endpoint, &clip line, bias)
// -> ray clip flags. Marks and queues the current polygon, finds the edge the ray leaves it
// by (walking its vertices to find where they pass from one side of the ray to the other),
// marks that side seen, and replaces the polygon by the one beyond (-1 where the ray stops).
VH_ROUTINE(next_polygon_along_line) {
  uint32_t polygon_address = ctx.r[3];
  Ref<point2d> origin{ctx.r[4]}, direction{ctx.r[5]};
  uint32_t clip_endpoint_address = ctx.r[6], clip_line_address = ctx.r[7];
  uint32_t bias = ctx.r[8];
  uint32_t result = 0;
  bool met = false;
  int32_t q = load<int16_t>(polygon_address);
  Ref<polygon_data> polygon = get_polygon(q);
  if (!(polygon.get(polygon_data::flags) & kPolygonOverheadMark)) set_bit(overhead_map_polygon_bits.get(), q);
  if (!(render_flags_at(q) & kPolygonIsVisible)) {
    int32_t size = polygon_queue_count.get();
    if (size < int32_t(kMaximumQueuedPolygons)) {
      store<int16_t>(polygon_queue.get() + 2 * uint32_t(size), int16_t(q));
      polygon_queue_count.set(size + 1);
      raise_render_flags(q, kPolygonIsVisible);
    } else {
      note_render_limit("queued polygons");
    }
  }

  Frame<12> frame(self);
  uint32_t next_local = frame.local(0), line_local = frame.local(4), side_local = frame.local(8);
  int32_t next = -1, line = -1, side = -1;
  int32_t state = 0, step = 1, i = 0;
  // A convex polygon the ray's line crosses is left within a walk round it and back; a
  // malformed one (the ray's line missing it, or no direction) stops the ray instead.
  int32_t walk_limit = 2 * polygon.get(polygon_data::vertex_count) + 2;
  while (state != -1) {
    if (walk_limit-- <= 0) {
      next = line = side = -1;
      break;
    }
    int32_t count = polygon.get(polygon_data::vertex_count);
    int32_t e = polygon.get(polygon_data::endpoint_indexes, uint32_t(i));
    Ref<endpoint_data> v = get_endpoint(e);
    int32_t dx = v.get(endpoint_data::vertex_x) - origin.get(point2d::x);
    int32_t dy = v.get(endpoint_data::vertex_y) - origin.get(point2d::y);
    int32_t a = wrap_mul(direction.get(point2d::y), dx), b = wrap_mul(direction.get(point2d::x), dy);
    auto exit_through = [&](int32_t edge) {
      next = polygon.get(polygon_data::adjacent_polygon_indexes, uint32_t(edge));
      line = polygon.get(polygon_data::line_indexes, uint32_t(edge));
      side = polygon.get(polygon_data::side_indexes, uint32_t(edge));
      state = -1;
    };
    if (a == b) {
      if (state != 0) {
        if (e == load<int16_t>(clip_endpoint_address)) met = true;
        if (state == 1 || state == 2) {
          store<int32_t>(next_local, q);
          store<int32_t>(line_local, line);
          store<int32_t>(side_local, side);
          result = self.call(decide_where_vertex_leads, next_local, line_local, side_local, i, origin.address,
                             direction.address, result, bias);
          next = load<int32_t>(next_local);
          line = load<int32_t>(line_local);
          side = load<int32_t>(side_local);
          state = 3;
        }
      }
    } else if (wrap_sub(a, b) < 0) {
      if (state == 0) {
        state = 2;
        step = -1;
      } else if (state == 1) {
        exit_through(i == 0 ? count - 1 : i - 1);
      } else if (state == 3) {
        state = -1;
      }
    } else {
      if (state == 0) {
        state = 1;
      } else if (state == 2) {
        exit_through(i);
      } else if (state == 3) {
        state = -1;
      }
    }
    i += step;
    if (i >= count) i = 0;
    if (i < 0) i = count - 1;
    self.poll();
  }

  if (!met) store<int16_t>(clip_endpoint_address, -1);
  store<int16_t>(clip_line_address, -1);
  if (line != -1) {
    if (!(polygon.get(polygon_data::flags) & kPolygonOverheadMark)) set_bit(overhead_map_line_bits.get(), line);
    if (side != -1) raise_render_flags(side, kSideIsVisible);
    Ref<line_data> l = get_line(line);
    // A see-through line with nothing beyond (a broken window of one polygon) ends the ray
    // as a wall does.
    // A neighbour that is no polygon of the level (damaged data) ends the ray as a wall
    // does too: its record is not read.
    if (!(l.get(line_data::flags) & kLineTransparent) || (polygon.get(polygon_data::flags) & kPolygonOpaque) ||
        !polygon_in_level(next)) {
      next = -1;
    } else {
      Ref<polygon_data> beyond = get_polygon(next);
      int32_t floor = l.get(line_data::highest_adjacent_floor), ceiling = l.get(line_data::lowest_adjacent_ceiling);
      if (floor > beyond.get(polygon_data::floor_height) || floor > polygon.get(polygon_data::floor_height))
        result |= kClipBottom;
      if (ceiling < beyond.get(polygon_data::ceiling_height) || ceiling < polygon.get(polygon_data::ceiling_height))
        result |= kClipTop;
      if (result & (kClipTop | kClipBottom)) store<int16_t>(clip_line_address, int16_t(line));
    }
  }
  store<int16_t>(polygon_address, int16_t(next));
  ctx.r[3] = u16(result);
}

// decide_where_vertex_leads(&polygon, &line, &side, vertex position, origin, direction,
// flags, bias) -> flags: where a ray that meets a vertex exactly goes on. Bias 1 takes the
// edge that starts at the vertex, bias 2 the one that ends there, each noting an endpoint
// clip when the polygon beyond lies on the far side of the ray; no bias splits the ray.
VH_ROUTINE(decide_where_vertex_leads) {
  uint32_t polygon_address = ctx.r[3], line_address = ctx.r[4], side_address = ctx.r[5];
  int32_t i = int32_t(ctx.r[6]);
  Ref<point2d> origin{ctx.r[7]}, direction{ctx.r[8]};
  uint32_t result = ctx.r[9];
  uint32_t bias = ctx.r[10];
  if (bias == 0) {
    store<int32_t>(polygon_address, -1);
    store<int32_t>(line_address, -1);
    store<int32_t>(side_address, -1);
    ctx.r[3] = result | kClipSplit;
    return;
  }
  Ref<polygon_data> polygon = get_polygon(load<int32_t>(polygon_address));
  int32_t count = polygon.get(polygon_data::vertex_count);
  int32_t k = bias == 1 ? i : (i == 0 ? count - 1 : i - 1);
  store<int32_t>(line_address, polygon.get(polygon_data::line_indexes, uint32_t(k)));
  store<int32_t>(side_address, polygon.get(polygon_data::side_indexes, uint32_t(k)));
  store<int32_t>(polygon_address, polygon.get(polygon_data::adjacent_polygon_indexes, uint32_t(k)));
  int32_t next = load<int32_t>(polygon_address);
  if (next != -1 && (get_line(load<int32_t>(line_address)).get(line_data::flags) & kLineTransparent)) {
    Ref<polygon_data> beyond = get_polygon(next);
    int32_t beyond_count = beyond.get(polygon_data::vertex_count);
    int32_t vertex = polygon.get(polygon_data::endpoint_indexes, uint32_t(i));
    int32_t m = 0;
    while (m < beyond_count && beyond.get(polygon_data::endpoint_indexes, uint32_t(m)) != vertex) {
      ++m;
      self.poll();
    }
    int32_t mm = bias == 2 ? m - 1 : m + 1;
    if (mm < 0) mm = beyond_count - 1;
    if (mm >= beyond_count) mm = 0;
    Ref<endpoint_data> w = get_endpoint(beyond.get(polygon_data::endpoint_indexes, uint32_t(mm)));
    int32_t c = wrap_sub(wrap_mul(direction.get(point2d::y), w.get(endpoint_data::vertex_x) - origin.get(point2d::x)),
                         wrap_mul(w.get(endpoint_data::vertex_y) - origin.get(point2d::y), direction.get(point2d::x)));
    if (bias == 1 && c >= 0) result |= kClipLeft;
    if (bias == 2 && c <= 0) result |= kClipRight;
  }
  ctx.r[3] = result;
}
