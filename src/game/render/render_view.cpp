// One frame of the 3D view (or the overhead map in its place), with the item overlay and
// the screen messages over it.
#include "game/render/render_objects.h"

using namespace game;

// r3 view, r4 destination bitmap.
VH_ROUTINE(render_view) {
  const uint32_t view = ctx.r[3], destination = ctx.r[4];
  // update_view_data's entry, carried inline: the hook sees every frame.
  ctx.r[3] = view;
  ctx.lr = self.entry;
  vh_enter(ctx, entry::update_view_data);
  run_hooked_inline(ctx, Hooked::update_view_data, update_view_data_body);
  ctx.lr = self.entry;

  self.call(memset, render_flags.get(), 0, kRenderFlagsCount * 2);
  // The tree's rays mark the automap whether or not the map is shown.
  self.call(build_render_tree, view);
  if (load<uint8_t>(view + 144) != 0) {
    self.call(render_overhead_map, view);
  } else {
    self.call(sort_render_tree, view);
    self.call(build_render_object_list, view);
    self.call(render_tree, view, destination);
    self.call(render_viewer_sprite_layer, view, destination);
  }
  if (load<int32_t>(view + 140) != 0) self.call(render_item_graphic, view, destination);
  else if (load<int32_t>(view + 136) != 0) self.call(render_item_movie, view, destination);
  update_and_draw_screen_messages(self);
}
