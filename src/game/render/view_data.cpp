// The render tables made once at start-up, and the world view's projection: derived from
// the field of view and the screen size when either changes, and from the viewer's yaw and
// pitch every frame.
#include "game/render/view.h"
#include "runtime/fatal.h"

namespace game {
namespace {
// A render table from NewPtr. Every later frame writes through these blocks, so a block
// the heap cannot give ends the program here, naming it.
uint32_t new_render_table(Routine& self, uint32_t size, const char* name) {
  uint32_t block = self.call_import(Import::NewPtr, size);
  if (block == 0) fatal_error("allocate_render_memory: no memory for %s (%u bytes)", name, size);
  return block;
}

int32_t sign_of(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
}  // namespace
}  // namespace game

// allocate_render_memory(): the eleven render tables, in this order.
VH_ROUTINE(allocate_render_memory) {
  render_flags.set(new_render_table(self, kRenderFlagsCount * 2, "render_flags"));
  render_nodes.set(new_render_table(self, kMaximumRenderNodes * render_node::kSize, "render_nodes"));
  polygon_queue.set(new_render_table(self, kMaximumQueuedPolygons * 2, "polygon_queue"));
  sorted_nodes.set(new_render_table(self, kMaximumSortedNodes * sorted_node::kSize, "sorted_nodes"));
  render_objects.set(new_render_table(self, kMaximumRenderObjects * kRenderObjectSize, "render_objects"));
  endpoint_clips.set(new_render_table(self, kMaximumEndpointClips * endpoint_clip::kSize, "endpoint_clips"));
  line_clips.set(new_render_table(self, kMaximumLineClips * line_clip::kSize, "line_clips"));
  line_clip_by_line.set(new_render_table(self, kLineClipByLineCount * 2, "line_clip_by_line"));
  clipping_windows.set(
      new_render_table(self, kMaximumClippingWindows * clipping_window::kSize, "clipping_windows"));
  endpoint_screen_columns.set(new_render_table(self, kEndpointScreenColumnCount * 2, "endpoint_screen_columns"));
  sorted_node_by_polygon.set(new_render_table(self, kSortedNodeByPolygonCount * 4, "sorted_node_by_polygon"));
}

// initialize_view_data(view): half cones, half sizes, scales and screen-edge vectors from
// the field of view and the screen size. Double precision, one rounding per operation in
// this order; conversions truncate (saturating, NaN to INT32_MIN) and keep 16 bits.
VH_ROUTINE_BODY(initialize_view_data) {
  Ref<view_data> view{ctx.r[3]};
  double k1 = view_k1.get();
  double c = view_k2.get() * self.call_import_fp(Import::atan, k1);
  double fov = double(view.get(view_data::field_of_view));
  double a = view_k4.get() * (fov * (c / view_k3.get()));
  double width = double(view.get(view_data::screen_width));
  double x = (width * self.call_import_fp(Import::sin, a)) / double(view.get(view_data::double_screen_height));
  double h = self.call_import_fp(Import::asin, x);
  view.set(view_data::half_screen_width, divw(view.get(view_data::screen_width), 2));
  view.set(view_data::half_screen_height, divw(view.get(view_data::screen_height), 2));
  view.set(view_data::half_cone, int16_t(fctiwz((view_k5.get() * h) / c + view_k1.get())));
  double q = double(view.get(view_data::half_screen_width)) / self.call_import_fp(Import::tan, h);
  int32_t sx = s16(uint32_t(fctiwz(q / double(view.get(view_data::horizontal_scale)) + view_k4.get())));
  view.set(view_data::world_to_screen_x, sx);
  view.set(view_data::real_world_to_screen_x, sx);
  int32_t sy = s16(uint32_t(fctiwz(q / double(view.get(view_data::vertical_scale)) + view_k4.get())));
  view.set(view_data::world_to_screen_y, sy);
  view.set(view_data::real_world_to_screen_y, sy);
  double r = (double(view.get(view_data::vertical_scale)) * double(view.get(view_data::half_screen_height))) / q;
  double vertical = self.call_import_fp(Import::atan, r);
  view.set(view_data::half_vertical_cone, int16_t(fctiwz((view_k5.get() * vertical) / c + view_k1.get())));
  view.set(view_data::left_edge_x, int16_t(view.get(view_data::world_to_screen_x)));
  view.set(view_data::left_edge_y, int16_t(wrap_neg(view.get(view_data::half_screen_width))));
  view.set(view_data::right_edge_x, int16_t(wrap_neg(view.get(view_data::world_to_screen_x))));
  view.set(view_data::right_edge_y, int16_t(wrap_neg(view.get(view_data::half_screen_width))));
  view.set(view_data::effect, kNoRenderEffect);
}

// update_view_data(view): the frame's scales (at rest or the running effect's), pitch
// offset, cone and top/bottom edge vectors; moves a viewer standing exactly on a vertex of
// its polygon one unit inward, and notes the liquid of its polygon.
VH_ROUTINE_BODY(update_view_data) {
  Ref<view_data> view{ctx.r[3]};
  if (view.get(view_data::effect) == kNoRenderEffect) {
    view.set(view_data::world_to_screen_x, view.get(view_data::real_world_to_screen_x));
    view.set(view_data::world_to_screen_y, view.get(view_data::real_world_to_screen_y));
  } else {
    self.call(update_render_effect, view.address);
  }
  view.set(view_data::left_edge_x, int16_t(view.get(view_data::world_to_screen_x)));
  view.set(view_data::right_edge_x, int16_t(wrap_neg(view.get(view_data::world_to_screen_x))));

  int32_t pitch = view.get(view_data::pitch);
  view.set(view_data::dtanpitch, divw(wrap_mul(view.get(view_data::world_to_screen_y), trig_entry(sine_table.get(), pitch)),
                                      trig_entry(cosine_table.get(), pitch)));

  int32_t yaw = view.get(view_data::yaw), half_cone = view.get(view_data::half_cone);
  int32_t i = (yaw - half_cone) & (kFullCircle - 1), j = (yaw + half_cone) & (kFullCircle - 1);
  view.set(view_data::left_cone_x, int16_t(trig_entry(cosine_table.get(), i)));
  view.set(view_data::left_cone_y, int16_t(trig_entry(sine_table.get(), i)));
  view.set(view_data::right_cone_x, int16_t(trig_entry(cosine_table.get(), j)));
  view.set(view_data::right_cone_y, int16_t(trig_entry(sine_table.get(), j)));

  view.set(view_data::top_edge_x, int16_t(wrap_neg(view.get(view_data::world_to_screen_y))));
  view.set(view_data::top_edge_y,
           int16_t(wrap_neg(wrap_add(view.get(view_data::half_screen_height), view.get(view_data::dtanpitch)))));
  view.set(view_data::bottom_edge_x, int16_t(view.get(view_data::world_to_screen_y)));
  view.set(view_data::bottom_edge_y,
           int16_t(wrap_sub(view.get(view_data::dtanpitch), view.get(view_data::half_screen_height))));

  // Off the vertices: a viewer exactly on one would project it to infinity.
  Ref<polygon_data> polygon = get_polygon(view.get(view_data::origin_polygon_index));
  int32_t count = polygon.get(polygon_data::vertex_count);
  auto vertex = [&](int32_t k) { return get_endpoint(polygon.get(polygon_data::endpoint_indexes, uint32_t(k))); };
  for (int32_t k = 0; k < count; ++k) {
    Ref<endpoint_data> v = vertex(k);
    int32_t vx = v.get(endpoint_data::vertex_x), vy = v.get(endpoint_data::vertex_y);
    if (vx == view.get(view_data::origin_x) && vy == view.get(view_data::origin_y)) {
      Ref<endpoint_data> prev = vertex(k == 0 ? count - 1 : k - 1);
      Ref<endpoint_data> next = vertex(k == count - 1 ? 0 : k + 1);
      int32_t dx = s16(uint32_t((prev.get(endpoint_data::vertex_x) - vx) + (next.get(endpoint_data::vertex_x) - vx)));
      int32_t dy = s16(uint32_t((prev.get(endpoint_data::vertex_y) - vy) + (next.get(endpoint_data::vertex_y) - vy)));
      view.set(view_data::origin_x, int16_t(view.get(view_data::origin_x) + sign_of(dx)));
      view.set(view_data::origin_y, int16_t(view.get(view_data::origin_y) + sign_of(dy)));
      break;
    }
    self.poll();
    count = polygon.get(polygon_data::vertex_count);
  }

  int32_t media = polygon.get(polygon_data::media_index);
  if (media == -1) {
    view.set(view_data::under_media_boundary, 0);
  } else {
    int32_t surface = get_media(media).get(media_data::height);
    view.set(view_data::under_media_boundary, view.get(view_data::origin_z) <= surface ? 1 : 0);
    view.set(view_data::media_index, media);
  }
}
