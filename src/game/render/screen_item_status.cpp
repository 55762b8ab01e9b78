// Switching the item graphic, the item movie and the overhead map on and off, with the side
// work each needs (the item's collection, the movie, the weapon put away, the screen mode
// of the map), and the exit procedure that gives the screen back at the program's end.
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/render/frame.h"
#include "game/render/shapes.h"
#include "game/shell/fades.h"
#include "game/shell/shell.h"

namespace game {
namespace {

constexpr int16_t kStatusFatal = 0, kStatusAlertStrings = 128, kStatusOutOfMemoryMessage = 14;

Ref<view_data> status_the_view() { return Ref<view_data>{world_view.get()}; }
Ref<player_data> status_the_player() { return Ref<player_data>{current_player.get()}; }
int32_t item_display(int32_t item) {
  return get_item_definition(item).get(item_definition::screen_display);
}
// The collection of an item graphic's descriptor: bits 10-19 (the bits above name a colour
// table and would index past the collection headers).
int16_t status_collection_of(int32_t descriptor) { return int16_t((descriptor >> 10) & 0x3FF); }

// Loads a collection that is not loaded, on its own, and rebuilds the colour environment.
// A collection that cannot be loaded is fatal, as it is for a level's collections, and one
// refused as damaged names the shapes file first, as there.
void load_single_collection(Routine& self, int16_t collection) {
  uint32_t header = self.call(get_collection_header, collection);
  if (Ref<collection_header>{header}.get(collection_header::collection_handle) != 0) return;
  self.call(mark_collection, collection, true);
  self.call(precalculate_bit_depth_constants);
  if (u8(self.call(load_collection, collection, false)) == 0) {
    warn_of_refused_collection(self, collection);
    self.call(alert_user, kStatusFatal, kStatusAlertStrings, kStatusOutOfMemoryMessage, int16_t(-1));
  }
  Ref<collection_header>{header}.set(collection_header::status, 0);
  Ref<collection_header>{header}.set(collection_header::flags, 0);
  self.call(update_color_environment);
}

// The viewed player's wanted weapon put away while an item is shown.
void put_weapon_away(Routine& self) {
  Ref<player_weapon_data> weapons{self.call(GetPlayerWeaponTable, current_player_index.get())};
  saved_current_weapon.set(weapons.get(player_weapon_data::desired_weapon));
  weapons.set(player_weapon_data::desired_weapon, -1);
}

void start_slide(Routine& self, uint8_t on) {
  status_the_view().set(view_data::screen_item_shown, on);
  item_slide_tick.set(int32_t(self.call_import(Import::TickCount)));
  item_slide_offset.set(kItemSlideStart);
}

void copy_mode(uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < screen_mode_data::kSize; i += 4) store<uint32_t>(to + i, load<uint32_t>(from + i));
}

}  // namespace
}  // namespace game

// load_item_collection(item): the collection of the item's graphic, when not loaded.
VH_ROUTINE(load_item_collection) {
  load_single_collection(self, status_collection_of(item_display(s16(ctx.r[3]))));
}

VH_ROUTINE(unload_item_collection) {
  uint32_t header = self.call(get_collection_header, status_collection_of(item_display(s16(ctx.r[3]))));
  self.call(unload_collection, header);
}

// set_item_graphic_status(on).
VH_ROUTINE(set_item_graphic_status) {
  const uint8_t on = u8(ctx.r[3]);
  const int16_t item = status_the_player().get(player_data::screen_item);
  if (item >= 0) {
    if (on == 0) {
      self.call(unload_item_collection, item);
      status_the_view().set(view_data::item_graphic_status, kDisplayOff);
    } else {
      self.call(load_item_collection, item);
      put_weapon_away(self);
      status_the_view().set(view_data::item_graphic_status, kDisplayShown);
    }
  }
  start_slide(self, on);
}

// set_item_movie_status(on): on prepares the item's movie in a 200-pixel square centred in
// the view (the Valkyrie path draws it itself).
VH_ROUTINE(set_item_movie_status) {
  const uint8_t on = u8(ctx.r[3]);
  if (on == 0) {
    status_the_view().set(view_data::item_movie_status, kDisplayOff);
  } else {
    Frame<8> frame(self);
    const Ref<rect_data> box{frame.local(0)};
    const int16_t item = status_the_player().get(player_data::screen_item);
    load_single_collection(self, kItemMovieCollection);
    if (screen_mode_record().get(screen_mode_data::acceleration) == kValkyrieAcceleration) {
      self.call(_set_port_to_screen_window);
      box.set(rect_data::top, -1);
      box.set(rect_data::left, -1);
      box.set(rect_data::bottom, 0);
      box.set(rect_data::right, 0);
    } else {
      self.call(_set_port_to_gworld);
      int32_t top = wrap_sub(divw(status_the_view().get(view_data::screen_height), 2), kItemMovieSquare / 2);
      int32_t left = wrap_sub(divw(status_the_view().get(view_data::screen_width), 2), kItemMovieSquare / 2);
      box.set(rect_data::top, int16_t(top));
      box.set(rect_data::left, int16_t(left));
      box.set(rect_data::bottom, int16_t(top + kItemMovieSquare));
      box.set(rect_data::right, int16_t(left + kItemMovieSquare));
    }
    self.call(show_item_movie, box.address, int16_t(wrap_sub(item_display(item), 1)));
    self.call(_restore_port);
    put_weapon_away(self);
    status_the_view().set(view_data::item_movie_status, kDisplayShown);
  }
  start_slide(self, on);
}

// set_overhead_map_status(on): the map shown at high resolution and at most size 1, and the
// mode in use before it given back when it closes.
VH_ROUTINE(set_overhead_map_status) {
  const uint8_t on = u8(ctx.r[3]);
  if (on == 0) {
    copy_mode(screen_mode.address(), saved_screen_mode.address());
  } else {
    if (status_the_view().get(view_data::item_movie_status) != kDisplayOff)
      self.call(toggle_player_item, current_player.get());
    copy_mode(saved_screen_mode.address(), screen_mode.address());
    Ref<screen_mode_data> mode = screen_mode_record();
    mode.set(screen_mode_data::high_resolution, 1);
    if (mode.get(screen_mode_data::size) == 2 || mode.get(screen_mode_data::size) == 3)
      mode.set(screen_mode_data::size, 1);
  }
  status_the_view().set(view_data::overhead_map_active, on);
  self.call(change_screen_mode, screen_mode.address(), true);
  status_the_view().set(view_data::overhead_map_active, on);
}

// restore_world_device(): at the program's end, the screen given back as the game found
// it. The game may end before its world or windows exist (a fatal alert during the
// set-up): what does not exist yet is skipped.
VH_ROUTINE(restore_world_device) {
  if (screen_mode_record().get(screen_mode_data::acceleration) == kValkyrieAcceleration) self.call(valkyrie_restore);
  if (screen_window.get() != 0) {
    Frame<4> frame(self);
    const uint32_t old_port = frame.local(0);
    self.call_import(Import::GetPort, old_port);
    self.call_import(Import::SetPort, screen_window.get());
    self.call_import(Import::PaintRect, screen_window.get() + kPortRectOffset);
    self.call_import(Import::SetPort, load<uint32_t>(old_port));
  }
  self.call(ShowMenuBar);
  self.call(SetDepthGDSpec, saved_device_spec.address());
  if (world_gworld.get() != 0) self.call(myDisposeGWorld, world_gworld.get());
  if (screen_window.get() != 0) self.call_import(Import::CloseWindow, screen_window.get());
  if (backdrop_window.get() != 0) self.call_import(Import::CloseWindow, backdrop_window.get());
}
