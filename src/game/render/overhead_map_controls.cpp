// The overhead map's view state in the world view (its origin, whether the origin follows
// the viewer, its scale), the small routines the game keys and the player's movement read
// and change it with, and each frame's call of the map drawer.
#include "game/render/frame.h"
#include "game/shell/fades.h"
#include "game/shell/utilities.h"

namespace game {
namespace {

Ref<view_data> controls_the_view() { return Ref<view_data>{world_view.get()}; }

// The coordinate moved by delta, held at the 16-bit limits instead of wrapping.
int16_t moved(int32_t at, int32_t delta) {
  if (delta < 0) return int16_t(at > -32768 - delta ? at + delta : -32768);
  if (delta > 0) return int16_t(at < 32767 - delta ? at + delta : 32767);
  return int16_t(at);
}

}  // namespace
}  // namespace game

VH_ROUTINE(get_overhead_map_active) { ctx.r[3] = controls_the_view().get(view_data::overhead_map_active); }

VH_ROUTINE(get_overhead_map_follow_mode) { ctx.r[3] = controls_the_view().get(view_data::overhead_map_follows); }

VH_ROUTINE(toggle_overhead_map_follow_mode) {
  controls_the_view().set(view_data::overhead_map_follows, controls_the_view().get(view_data::overhead_map_follows) == 0 ? 1 : 0);
}

// move_overhead_map_origin(dx, dy).
VH_ROUTINE(move_overhead_map_origin) {
  const int32_t dx = s16(ctx.r[3]), dy = s16(ctx.r[4]);
  Ref<view_data> view = controls_the_view();
  view.set(view_data::overhead_map_origin_x, moved(view.get(view_data::overhead_map_origin_x), dx));
  view.set(view_data::overhead_map_origin_y, moved(view.get(view_data::overhead_map_origin_y), dy));
}

VH_ROUTINE(zoom_overhead_map_in) {
  int32_t scale = wrap_add(controls_the_view().get(view_data::overhead_map_scale), 1);
  controls_the_view().set(view_data::overhead_map_scale, scale > kOverheadMapMaximumScale ? kOverheadMapMaximumScale : scale);
}

VH_ROUTINE(zoom_overhead_map_out) {
  int32_t scale = wrap_sub(controls_the_view().get(view_data::overhead_map_scale), 1);
  controls_the_view().set(view_data::overhead_map_scale, scale < kOverheadMapMinimumScale ? kOverheadMapMinimumScale : scale);
}

// render_overhead_map(view): the map over a painted background in the offscreen world, in
// place of the 3D view; the port's drawing state is left as the frame's later drawing wants.
VH_ROUTINE(render_overhead_map) {
  const Ref<view_data> view{ctx.r[3]};
  Frame<8 + overhead_map_data::kSize> frame(self);
  const uint32_t old_port = frame.local(0), old_device = frame.local(4);
  const Ref<overhead_map_data> data{frame.local(8)};
  using D = overhead_map_data;

  self.call_import(Import::GetGWorld, old_port, old_device);
  self.call_import(Import::SetGWorld, world_gworld.get(), uint32_t(0));
  self.call_import(Import::PaintRect, world_gworld.get() + kPortRectOffset);

  if (view.get(view_data::overhead_map_follows) != 0) {
    view.set(view_data::overhead_map_origin_x, view.get(view_data::origin_x));
    view.set(view_data::overhead_map_origin_y, view.get(view_data::origin_y));
  }
  data.set(D::origin_x, view.get(view_data::overhead_map_origin_x));
  data.set(D::origin_y, view.get(view_data::overhead_map_origin_y));
  data.set(D::mode, kOverheadMapModeScreen);
  data.set(D::scale, int16_t(view.get(view_data::overhead_map_scale)));
  data.set(D::half_width, int16_t(view.get(view_data::half_screen_width)));
  data.set(D::half_height, int16_t(view.get(view_data::half_screen_height)));
  data.set(D::width, int16_t(view.get(view_data::screen_width)));
  data.set(D::height, int16_t(view.get(view_data::screen_height)));
  data.set(D::top_left_x, 32767);
  data.set(D::top_left_y, 32767);
  data.set(D::bottom_right_x, -32767);
  data.set(D::bottom_right_y, -32767);
  self.call(_render_overhead_map, data.address);

  if (view.get(view_data::overhead_map_follows) == 0) {
    view.set(view_data::overhead_map_origin_x, data.get(D::origin_x));
    view.set(view_data::overhead_map_origin_y, data.get(D::origin_y));
  }
  self.call_import(Import::RGBForeColor, default_foreground_color.address());
  self.call_import(Import::PenSize, int16_t(1), int16_t(1));
  self.call_import(Import::TextFont, int16_t(0));
  self.call_import(Import::TextFace, int16_t(0));
  self.call_import(Import::TextSize, int16_t(0));
  self.call_import(Import::SetGWorld, load<uint32_t>(old_port), load<uint32_t>(old_device));
}
