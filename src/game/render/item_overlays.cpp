// Screen items: opening and closing an inventory item on the screen for a player, and the
// two overlays drawn over the 3D view each frame, the item graphic and the item movie's
// frame, which slide up from below the view, rest, and slide back down when closed.
#include <cstdint>

#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/render/frame.h"
#include "game/render/shapes.h"
#include "game/render/texture_mappers.h"
#include "game/shell/utilities.h"
#include "game/world/map.h"

namespace game {
namespace {

Ref<view_data> the_view() { return Ref<view_data>{world_view.get()}; }
Ref<player_data> the_player() { return Ref<player_data>{current_player.get()}; }

int32_t ticks_now(Routine& self) { return int32_t(self.call_import(Import::TickCount)); }

// The collection of an item graphic's descriptor: bits 10-19 (the bits above name a colour
// table and would index past the collection headers).
int16_t collection_of(int32_t descriptor) { return int16_t((descriptor >> 10) & 0x3FF); }

void move_down(Ref<rect_data> r, int32_t by) {
  r.set(rect_data::top, int16_t(wrap_add(r.get(rect_data::top), by)));
  r.set(rect_data::bottom, int16_t(wrap_add(r.get(rect_data::bottom), by)));
}

// The shape's extents scaled to the screen (0 when the scale is 0).
void scaled_shape_rect(Ref<rect_data> into, uint32_t shape, int32_t scale) {
  Ref<low_level_shape_definition> s{shape};
  into.set(rect_data::left, int16_t(divw(s.get(low_level_shape_definition::world_left), scale)));
  into.set(rect_data::right, int16_t(divw(s.get(low_level_shape_definition::world_right), scale)));
  into.set(rect_data::top, int16_t(divw(s.get(low_level_shape_definition::world_bottom), scale)));
  into.set(rect_data::bottom, int16_t(divw(s.get(low_level_shape_definition::world_top), scale)));
}

// The overlay's rectangle at rest: the scaled shape centred in the view, then moved to the
// view's left edge with its bottom one row below the view.
void resting_rect(Routine& self, Ref<rect_data> r, Ref<rect_data> view_rect, Ref<rect_data> shape_rect, uint32_t shape,
                  int32_t scale) {
  scaled_shape_rect(shape_rect, shape, scale);
  Ref<view_data> view = the_view();
  view_rect.set(rect_data::top, 0);
  view_rect.set(rect_data::left, 0);
  view_rect.set(rect_data::bottom, int16_t(view.get(view_data::screen_height)));
  view_rect.set(rect_data::right, int16_t(view.get(view_data::screen_width)));
  self.call(AdjustRect, view_rect.address, shape_rect.address, r.address, int16_t(0));
  int32_t height = the_view().get(view_data::screen_height);
  self.call_import(Import::OffsetRect, r.address, int16_t(wrap_neg(r.get(rect_data::left))),
                   int16_t(wrap_add(wrap_sub(height, r.get(rect_data::bottom)), 1)));
}

bool overlays_held = false;

// The slide advanced by the ticks since the last step.
int32_t slid(Routine& self, int32_t offset) {
  return wrap_sub(offset, wrap_mul(kItemSlidePixelsPerTick, wrap_sub(ticks_now(self), item_slide_tick.get())));
}

// The slide-out advanced by the ticks since the last step, for an overlay whose resting top
// is `rest_top`. A slide stalled for thousands of ticks (a pause within the half-second
// slide) would pass the 16 bits the offset is kept in, or the rectangle's, and come round to
// an overlay sliding in while its item closes: it is held where its slide-out ends instead,
// one row past the view's bottom.
int32_t slid_out(Routine& self, int32_t offset, int32_t rest_top) {
  const int32_t next = slid(self, offset);
  const int32_t end = wrap_sub(wrap_sub(rest_top, the_view().get(view_data::screen_height)), 1);
  return next < end && (next < INT16_MIN || wrap_sub(rest_top, next) > INT16_MAX) ? end : next;
}

// Where a held overlay is drawn: how far below its resting place, or -1 for nothing (its
// slide has not begun, or has ended, or the item waits to be handed over). The movie's frame
// rests at -2 and ends its slide-out 8 pixels before the graphic does.
int32_t held_drop(int32_t o, int32_t rest_top, bool movie) {
  if (o == kItemSlideClosed || o == kItemSlideStart) return -1;
  if (movie && o == kItemSlideMovieArrived) return 0;
  if (o >= 0) return o;
  const int32_t drop = wrap_neg(o);
  const int32_t end_margin = movie ? 8 : 0;
  return wrap_add(wrap_add(rest_top, drop), end_margin) > the_view().get(view_data::screen_height) ? -1 : drop;
}

// The size and resolution the item's opening changed, given back; then the weapon.
void restore_mode(Routine& self) {
  Ref<screen_mode_data> mode = screen_mode_record();
  bool changed = false, repaint = false;
  if (old_screen_size.get() != 1) {
    mode.set(screen_mode_data::size, old_screen_size.get());
    repaint = old_screen_size.get() != 0;
    changed = true;
  }
  if (old_high_resolution.get() == 0) {
    mode.set(screen_mode_data::high_resolution, 0);
    changed = true;
  }
  if (changed) self.call(change_screen_mode, screen_mode.address(), repaint);
  if (saved_current_weapon.get() != -1) {
    uint32_t weapons = self.call(GetPlayerWeaponTable, current_player_index.get());
    Ref<player_weapon_data>{weapons}.set(player_weapon_data::desired_weapon, saved_current_weapon.get());
  }
}

// The slide-out has ended: the item closes, or the next item asked for takes over.
void end_slide_out(Routine& self, HostRoutine set_status) {
  if (the_player().get(player_data::next_screen_item) == -1) {
    the_view().set(view_data::screen_item_shown, 0);
    Ref<player_data> player = the_player();
    player.set(player_data::flags, uint16_t(player.get(player_data::flags) & ~kPlayerScreenItemOpen));
    self.call(set_status, false);
    restore_mode(self);
  } else {
    item_slide_offset.set(kItemSlideClosed);
  }
}

// The overlay drawn with the rectangle texturer, lit by the viewer's polygon and never
// darker than the shape allows.
void draw_overlay(Routine& self, Ref<textured_rectangle> rect, Ref<rect_data> r, int16_t code, int16_t n,
                  uint32_t shape, uint32_t destination, uint32_t view_address) {
  using T = textured_rectangle;
  int32_t mode = the_view().get(view_data::shading_mode);
  rect.set(T::flags, mode == 1 ? kShadeWithTableItself : 0);
  self.call(extended_get_shape_bitmap_and_shading_table, code, n, rect.address_of(T::texture),
            rect.address_of(T::shading_tables), int16_t(mode));
  rect.set(T::x0, r.get(rect_data::left));
  rect.set(T::y0, r.get(rect_data::top));
  rect.set(T::x1, r.get(rect_data::right));
  rect.set(T::y1, r.get(rect_data::bottom));
  Ref<view_data> view = the_view();
  rect.set(T::clip_left, 0);
  rect.set(T::clip_right, int16_t(view.get(view_data::screen_width)));
  rect.set(T::clip_top, 0);
  rect.set(T::clip_bottom, int16_t(view.get(view_data::screen_height)));
  rect.set(T::depth, 0);
  int16_t light = get_polygon(view.get(view_data::origin_polygon_index)).get(polygon_data::floor_lightsource_index);
  int32_t intensity = int32_t(self.call(get_light_intensity, light));
  int32_t minimum = load<int32_t>(shape + 2);
  rect.set(T::ambient_shade, intensity < minimum ? minimum : intensity);
  rect.set(T::mapper_mode, kMapperTextured);
  rect.set(T::mapper_data, 0);
  rect.set(T::unused, 0);
  rect.set(T::mirrored, 0);
  self.call(texture_rectangle, rect.address, destination, view_address);
}

}  // namespace

void set_item_overlays_held(bool held) { overlays_held = held; }

}  // namespace game

// toggle_player_item(player): opens the player's item on the screen, or starts closing it.
VH_ROUTINE(toggle_player_item) {
  const Ref<player_data> player{ctx.r[3]};
  if (the_view().get(view_data::overhead_map_active) != 0) return;
  if ((player.get(player_data::flags) & kPlayerCannotToggleItems) != 0) return;
  if (player.get(player_data::screen_item) == -1) return;
  if (player.address != local_player.get()) {
    player.set(player_data::flags, uint16_t(player.get(player_data::flags) ^ kPlayerScreenItemOpen));
    return;
  }
  Ref<screen_mode_data> mode = screen_mode_record();
  if ((player.get(player_data::flags) & kPlayerScreenItemOpen) != 0) {
    if (item_slide_offset.get() < 0) return;
    if (the_view().get(view_data::item_graphic_status) != kDisplayOff)
      the_view().set(view_data::item_graphic_status, kDisplayClosing);
    if (the_view().get(view_data::item_movie_status) != kDisplayOff) {
      self.call(stop_item_movie);
      the_view().set(view_data::item_movie_status, kDisplayClosing);
    }
    item_slide_offset.set(kItemSlideOut);
    item_slide_tick.set(ticks_now(self));
    if (mode.get(screen_mode_data::acceleration) == kValkyrieAcceleration) self.call(blackout_world_window);
    return;
  }
  if (get_item_definition(player.get(player_data::screen_item)).get(item_definition::screen_display) == 0) return;
  player.set(player_data::flags, uint16_t(player.get(player_data::flags) | kPlayerScreenItemOpen));
  old_screen_size.set(mode.get(screen_mode_data::size));
  old_high_resolution.set(mode.get(screen_mode_data::high_resolution));
  bool changed = false;
  if (mode.get(screen_mode_data::size) != 0 && mode.get(screen_mode_data::size) != 1) {
    mode.set(screen_mode_data::size, 1);
    changed = true;
  }
  if (mode.get(screen_mode_data::high_resolution) == 0 &&
      mode.get(screen_mode_data::acceleration) != kValkyrieAcceleration) {
    mode.set(screen_mode_data::high_resolution, 1);
    changed = true;
  }
  if (mode.get(screen_mode_data::acceleration) == kValkyrieAcceleration) self.call(blackout_world_window);
  if (changed) self.call(change_screen_mode, screen_mode.address(), false);
}

// item_is_not_open(weapon wanted) -> 1 when no item is open or closing; an open item starts
// closing and the weapon waits for it.
VH_ROUTINE(item_is_not_open) {
  const int16_t weapon = int16_t(s16(ctx.r[3]));
  if (the_player().get(player_data::next_screen_item) != -1) {
    ctx.r[3] = 0;
    return;
  }
  if (the_view().get(view_data::item_graphic_status) > kDisplayClosing ||
      the_view().get(view_data::item_movie_status) > kDisplayClosing) {
    self.call(toggle_player_item, current_player.get());
    saved_current_weapon.set(weapon);
    ctx.r[3] = 0;
    return;
  }
  ctx.r[3] = the_view().get(view_data::item_graphic_status) == kDisplayOff &&
                     the_view().get(view_data::item_movie_status) == kDisplayOff
                 ? 1
                 : 0;
}

// CloseOpenScreenItem(): the open item's display off at once, without a slide.
VH_ROUTINE(CloseOpenScreenItem) {
  bool was_on = false;
  if (the_view().get(view_data::item_graphic_status) != kDisplayOff) {
    self.call(set_item_graphic_status, false);
    was_on = true;
  }
  if (the_view().get(view_data::item_movie_status) != kDisplayOff) {
    self.call(set_item_movie_status, false);
    was_on = true;
  }
  if (was_on) {
    Ref<player_data> player = the_player();
    player.set(player_data::flags, uint16_t(player.get(player_data::flags) & ~kPlayerScreenItemOpen));
  }
}

// render_item_graphic(view, destination): the item's shape, sliding in or out or at rest.
VH_ROUTINE(render_item_graphic) {
  const uint32_t view_address = ctx.r[3], destination = ctx.r[4];
  Frame<64> frame(self);
  const Ref<rect_data> r{frame.local(0)}, view_rect{frame.local(8)}, shape_rect{frame.local(16)};
  const Ref<textured_rectangle> rect{frame.local(24)};

  uint32_t weapons = self.call(GetPlayerWeaponTable, current_player_index.get());
  if (Ref<player_weapon_data>{weapons}.get(player_weapon_data::current_weapon) != -1 ||
      the_view().get(view_data::overhead_map_active) != 0) {
    if (!overlays_held) item_slide_tick.set(ticks_now(self));
    return;
  }

  const int32_t descriptor =
      get_item_definition(the_player().get(player_data::screen_item)).get(item_definition::screen_display);
  const int16_t code = int16_t((descriptor >> 10) & 0x3FFF);
  // The first frame's low-level shape follows the animation data.
  const uint32_t animation = self.call(get_shape_animation_data, uint32_t(descriptor));
  const int16_t n = load<int16_t>(animation + shape_animation_data::kSize);
  const int32_t scale =
      load<int16_t>(self.call(get_collection_definition, collection_of(descriptor)) +
                    collection_definition::pixels_to_world.offset);
  const uint32_t shape = self.call(extended_get_shape_information, code, n);
  resting_rect(self, r, view_rect, shape_rect, shape, scale);
  const int32_t rest_top = r.get(rect_data::top);

  int32_t o = item_slide_offset.get();
  if (overlays_held) {
    const int32_t drop = held_drop(o, rest_top, false);
    if (drop < 0) return;
    move_down(r, drop);
    draw_overlay(self, rect, r, code, n, shape, destination, view_address);
    return;
  }
  if (o == 0 && the_player().get(player_data::next_screen_item) != -1) {
    item_slide_offset.set(kItemSlideOut);
    item_slide_tick.set(ticks_now(self));
    the_view().set(view_data::item_graphic_status, kDisplayClosing);
    o = kItemSlideOut;
  }
  if (o == kItemSlideStart) {
    int16_t below = int16_t(wrap_sub(the_view().get(view_data::screen_height), r.get(rect_data::top)));
    item_slide_offset.set(below);
    move_down(r, below);
  } else if (o > 0) {
    int32_t next = slid(self, o);
    if (next < 0) next = 0;
    item_slide_offset.set(int16_t(next));
    item_slide_tick.set(ticks_now(self));
    move_down(r, int16_t(next));
  } else if (o < kItemSlideStart) {
    move_down(r, wrap_neg(o));
    item_slide_offset.set(int16_t(slid_out(self, o, rest_top)));
    item_slide_tick.set(ticks_now(self));
    if (r.get(rect_data::top) > the_view().get(view_data::screen_height)) {
      end_slide_out(self, set_item_graphic_status);
      return;
    }
  }
  draw_overlay(self, rect, r, code, n, shape, destination, view_address);
}

// render_item_movie(view, destination): the movie's frame sliding in or out, and the movie
// started once the frame rests and stopped when it has played.
VH_ROUTINE(render_item_movie) {
  const uint32_t view_address = ctx.r[3], destination = ctx.r[4];
  Frame<80> frame(self);
  const Ref<rect_data> r{frame.local(0)}, view_rect{frame.local(8)}, shape_rect{frame.local(16)};
  const Ref<rect_data> box{frame.local(24)};
  const Ref<textured_rectangle> rect{frame.local(32)};

  const int32_t scale = load<int16_t>(self.call(get_collection_definition, kItemMovieCollection) +
                                      collection_definition::pixels_to_world.offset);
  const uint32_t shape = self.call(extended_get_shape_information, kItemMovieCollection, int16_t(0));
  resting_rect(self, r, view_rect, shape_rect, shape, scale);
  const int32_t rest_top = r.get(rect_data::top);

  bool start_movie = false;
  int32_t o = item_slide_offset.get();
  if (overlays_held) {
    const int32_t drop = held_drop(o, rest_top, true);
    if (drop < 0 || the_view().get(view_data::overhead_map_active) != 0) return;
    move_down(r, drop);
    draw_overlay(self, rect, r, kItemMovieCollection, 0, shape, destination, view_address);
    return;
  }
  if (o == 0 && the_player().get(player_data::next_screen_item) != -1) {
    self.call(stop_item_movie);
    item_slide_offset.set(kItemSlideOut);
    item_slide_tick.set(ticks_now(self));
    the_view().set(view_data::item_movie_status, kDisplayClosing);
    o = kItemSlideOut;
  }
  if (o == kItemSlideStart) {
    int16_t below = int16_t(wrap_sub(the_view().get(view_data::screen_height), r.get(rect_data::top)));
    item_slide_offset.set(below);
    move_down(r, below);
  } else if (o > 0) {
    int32_t next = slid(self, o);
    if (next < 1) {
      item_slide_offset.set(kItemSlideMovieArrived);
    } else {
      item_slide_offset.set(int16_t(next));
      move_down(r, int16_t(next));
    }
    item_slide_tick.set(ticks_now(self));
  } else if (o == kItemSlideMovieArrived) {
    item_slide_offset.set(0);
    start_movie = true;
  } else if (o < kItemSlideMovieArrived) {
    move_down(r, wrap_neg(o));
    item_slide_offset.set(int16_t(slid_out(self, o, rest_top)));
    item_slide_tick.set(ticks_now(self));
    if (wrap_add(r.get(rect_data::top), 8) > the_view().get(view_data::screen_height)) {
      end_slide_out(self, set_item_movie_status);
      return;
    }
  }

  if (the_view().get(view_data::overhead_map_active) != 0) {
    item_slide_tick.set(ticks_now(self));
    return;
  }
  draw_overlay(self, rect, r, kItemMovieCollection, 0, shape, destination, view_address);

  if (item_slide_offset.get() != 0) return;
  if (start_movie) {
    // The movie's box: inside the frame by the corner shape's size, 320 x 240 in a frame at
    // least 320 wide, else 160 x 120.
    uint32_t corner = self.call(extended_get_shape_information, kItemMovieCollection, int16_t(1));
    scaled_shape_rect(shape_rect, corner, scale);
    int32_t corner_width = wrap_sub(shape_rect.get(rect_data::right), shape_rect.get(rect_data::left));
    int32_t corner_height = wrap_sub(shape_rect.get(rect_data::bottom), shape_rect.get(rect_data::top));
    bool large = wrap_sub(r.get(rect_data::right), r.get(rect_data::left)) >= 320;
    int32_t left = wrap_add(r.get(rect_data::left), corner_width), top = wrap_add(r.get(rect_data::top), corner_height);
    box.set(rect_data::left, int16_t(left));
    box.set(rect_data::top, int16_t(top));
    box.set(rect_data::right, int16_t(left + (large ? 320 : 160)));
    box.set(rect_data::bottom, int16_t(top + (large ? 240 : 120)));
    self.call(start_item_movie, box.address);
  } else if (u8(self.call(is_done_item_movie)) != 0) {
    self.call(stop_item_movie);
    item_slide_offset.set(kItemSlideOut);
    item_slide_tick.set(ticks_now(self));
  }
}
