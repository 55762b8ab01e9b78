// One frame of the game: the world view brought up to date from the viewed player, the
// overhead map and the screen items kept in step with the player's requests, the renderer's
// bitmap pointed at the offscreen world's locked pixels, the view drawn and copied to the
// game window.
#include "game/hooks.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/render/frame.h"
#include "game/render/interface.h"
#include "game/render/shapes.h"
#include "game/shell/fades.h"
#include "game/shell/shell.h"

namespace game {
namespace {

// Copies the viewed player's camera, depth intensity and tint into the view, then settles the
// overhead map and the screen items, since what covers the view decides where the frame is drawn.
// The world's pixels are locked after that and stay locked until the last step, because the
// bitmap's row addresses point into them. Without acceleration the view is rendered there and
// copied to the screen; with Valkyrie it goes to the invisible video buffer unless a map or an
// item covers it. With other acceleration values the view is brought up to date but nothing is
// drawn.
constexpr int32_t kNormalFieldOfView = 80, kExtravisionFieldOfView = 130;
constexpr int32_t kEffectTowardExtravision = 2, kEffectTowardNormal = 3;
constexpr int32_t kTransferOverrideTicks = 20;
constexpr uint16_t kRowBytesMask = 0x3FFF;

// Reads the global anew at each use; a Ref keeps the address it was built with, so one held across
// a call would miss a change of the global.
Ref<view_data> screen_the_view() { return Ref<view_data>{world_view.get()}; }
Ref<player_data> screen_the_player() { return Ref<player_data>{current_player.get()}; }

int16_t item_kind(int32_t item) {
  return get_item_definition(item).get(item_definition::screen_kind);
}

// Switches the display of the viewed player's item on, by the item's kind.
void show_item(Routine& self) {
  if (item_kind(screen_the_player().get(player_data::screen_item)) == kItemShownAsGraphic) {
    // This runs every frame while an item is open, so the status test keeps the call to the one
    // frame in which the display is still off.
    if (screen_the_view().get(view_data::item_graphic_status) == kDisplayOff) self.call(set_item_graphic_status, true);
  } else if (screen_the_view().get(view_data::item_movie_status) == kDisplayOff) {
    self.call(set_item_movie_status, true);
  }
}

// The screen items: an open item's display switched on, or the next item asked for taken
// over once the open one has closed.
void keep_items_in_step(Routine& self) {
  if ((screen_the_player().get(player_data::flags) & kPlayerScreenItemOpen) != 0) {
    // The player's item stays in charge until its slide offset reaches kItemSlideClosed; only then
    // is a waiting request looked at.
    if (screen_the_player().get(player_data::screen_item) >= 0 && item_slide_offset.get() != kItemSlideClosed) {
      show_item(self);
    } else if (screen_the_player().get(player_data::next_screen_item) != -1) {
      int16_t current = screen_the_player().get(player_data::screen_item);
      if (current != -1) {
        // The old item's display goes off before screen_item changes, because the kind that picks
        // the display is looked up from the old item.
        if (item_kind(current) == kItemShownAsGraphic && screen_the_view().get(view_data::item_graphic_status) != kDisplayOff)
          self.call(set_item_graphic_status, false);
        else if (screen_the_view().get(view_data::item_movie_status) != kDisplayOff)
          self.call(set_item_movie_status, false);
      }
      // With item 3 closed and item 5 asked for, the player ends with screen_item 5 and
      // next_screen_item -1. Clearing the request keeps the takeover from running again next
      // frame.
      screen_the_player().set(player_data::screen_item, screen_the_player().get(player_data::next_screen_item));
      screen_the_player().set(player_data::next_screen_item, -1);
      self.call(mark_inventory_display_as_dirty, current_player_index.get());
      // A saved weapon of -1 means there is none to return to; otherwise it becomes the desired
      // weapon again when the next item is taken over.
      if (saved_current_weapon.get() != -1) {
        uint32_t weapons = self.call(GetPlayerWeaponTable, current_player_index.get());
        Ref<player_weapon_data>{weapons}.set(player_weapon_data::desired_weapon, saved_current_weapon.get());
      }
      show_item(self);
    }
  } else {
    // With the open flag clear, a display still on is closed through toggle_player_item. The movie
    // status is read after the first toggle, so it reflects what that call did.
    if (screen_the_view().get(view_data::item_graphic_status) != kDisplayOff)
      self.call(toggle_player_item, current_player.get());
    if (screen_the_view().get(view_data::item_movie_status) != kDisplayOff)
      self.call(toggle_player_item, current_player.get());
  }
}

// Decides whether Valkyrie draws into its own buffer or into the world's pixels. The switch at the
// end of the frame tests the same three fields, so a new kind of overlay has to be added in both
// places.
bool something_over_the_view() {
  Ref<view_data> view = screen_the_view();
  return view.get(view_data::overhead_map_active) != 0 || view.get(view_data::item_graphic_status) != kDisplayOff ||
         view.get(view_data::item_movie_status) != kDisplayOff;
}

}  // namespace
}  // namespace game

// render_screen's body(ticks elapsed): one frame from the viewed player's camera.
VH_ROUTINE_BODY(render_screen) {
  // Only the low 16 bits of r3 count, taken as signed.
  const int32_t ticks = s16(ctx.r[3]);

  Ref<view_data> view = screen_the_view();
  Ref<player_data> player = screen_the_player();
  view.set(view_data::ticks_elapsed, ticks);
  view.set(view_data::tick_count, world().get(world_state_data::tick_count));
  view.set(view_data::yaw, player.get(player_data::camera_facing_copy));
  view.set(view_data::pitch, player.get(player_data::camera_elevation_copy));
  view.set(view_data::maximum_depth_intensity, player.get(player_data::view_depth_intensity));
  view.set(view_data::shading_mode, player.get(player_data::tint_timer) != 0 ? 1 : 0);

  // The field of view, unless the effect that leads to it is running.
  const bool extravision = player.get(player_data::extravision_timer) != 0;
  const int32_t wanted = extravision ? kExtravisionFieldOfView : kNormalFieldOfView;
  const int32_t leading = extravision ? kEffectTowardExtravision : kEffectTowardNormal;
  // With a field of view of 80 and extravision just started, effect 2 is left to do the widening;
  // under another effect the view jumps to 130 at once. The derived view data depends on the
  // angle, so it is rebuilt with it.
  if (view.get(view_data::field_of_view) != wanted && view.get(view_data::effect) != leading) {
    view.set(view_data::field_of_view, wanted);
    self.call(initialize_view_data, view.address);
  }

  view = screen_the_view();
  player = screen_the_player();
  // Written every frame: 20 while the flag is set, and -1 from the first frame after it is
  // cleared.
  view.set(view_data::transfer_mode_override,
           (player.get(player_data::flags) & kPlayerTransferOverride) != 0 ? kTransferOverrideTicks : -1);

  // The flag is a standing request, so the status is changed only when it differs from what the
  // view already shows.
  const bool map_wanted = (player.get(player_data::flags) & kPlayerWantsOverheadMap) != 0;
  if (map_wanted && view.get(view_data::overhead_map_active) == 0) self.call(set_overhead_map_status, true);
  else if (!map_wanted && view.get(view_data::overhead_map_active) != 0) self.call(set_overhead_map_status, false);

  keep_items_in_step(self);

  // Locking comes before the base address is taken, as an unlocked pixel buffer may move.
  self.call(myLockPixels, world_gworld.get());
  const uint32_t pixmap = self.call(myGetGWorldPixMap, world_gworld.get());
  {
    // The screen's colour table takes the world's seed, so that the copy maps no colours.
    uint32_t screen_pixmap = load<uint32_t>(load<uint32_t>(screen_window.get() + kPortBitsField));
    // Window, pixel map and colour table are reached through handles, hence the double loads. The
    // seed is the first long of a colour table, and QuickDraw takes equal seeds to mean equal
    // colours.
    uint32_t screen_table = load<uint32_t>(load<uint32_t>(screen_pixmap + pixmap_record::pm_table.offset));
    uint32_t world_table = load<uint32_t>(load<uint32_t>(load<uint32_t>(pixmap) + pixmap_record::pm_table.offset));
    store<uint32_t>(screen_table, load<uint32_t>(world_table));
  }

  const int16_t acceleration = screen_mode_record().get(screen_mode_data::acceleration);
  if (acceleration == kNoAcceleration || acceleration == kValkyrieAcceleration) {
    if (acceleration == kValkyrieAcceleration && !something_over_the_view()) {
      self.call(valkyrie_initialize_invisible_video_buffer, world_bitmap.get());
    } else {
      Ref<bitmap_definition> bitmap{world_bitmap.get()};
      bitmap.set(bitmap_definition::width, int16_t(screen_the_view().get(view_data::screen_width)));
      bitmap.set(bitmap_definition::height, int16_t(screen_the_view().get(view_data::screen_height)));
      // The top bits of a pixel map's rowBytes are flags, not length: 0x8280 masked with 0x3FFF
      // gives 0x0280, or 640 bytes a row.
      bitmap.set(bitmap_definition::bytes_per_row,
                 int16_t(load<uint16_t>(load<uint32_t>(pixmap) + pixmap_record::row_bytes.offset) & kRowBytesMask));
      bitmap.set(bitmap_definition::flags, 0);
      // The pixels of the world whose pixel map this is.
      uint32_t base = self.call(myGetPixBaseAddr, world_gworld.get());
      Ref<bitmap_definition>{world_bitmap.get()}.set(bitmap_definition::row_addresses, 0, base);
      // The other row addresses are worked out from row 0 and bytes_per_row, so both have to be
      // set first.
      self.call(precalculate_bitmap_row_addresses, world_bitmap.get());
    }
  }

  view = screen_the_view();
  player = screen_the_player();
  // One 32-bit copy moves x and y together, as they lie side by side as 16-bit values.
  store<uint32_t>(view.address_of(view_data::origin_x), load<uint32_t>(player.address_of(player_data::camera_x)));
  view.set(view_data::origin_z, player.get(player_data::camera_z));
  view.set(view_data::origin_polygon_index, player.get(player_data::camera_polygon));

  switch (screen_mode_record().get(screen_mode_data::acceleration)) {
    case kNoAcceleration:
      self.call(render_view, world_view.get(), world_bitmap.get());
      run_hooked_inline(ctx, Hooked::update_screen, update_screen_body);
      break;
    case kValkyrieAcceleration:
      // An open item is drawn in place of the world view, and the graphic is tested before the
      // movie.
      if (screen_the_view().get(view_data::item_graphic_status) != kDisplayOff) {
        self.call(DrawItemValkyrie);
      } else if (screen_the_view().get(view_data::item_movie_status) != kDisplayOff) {
        self.call(DrawMovieValkyrie);
      } else {
        self.call(render_view, world_view.get(), world_bitmap.get());
        // With the map up, the bitmap was pointed at the world's pixels above, so the frame is
        // copied to the screen; only a frame drawn in the invisible buffer is shown by switching
        // to it.
        if (screen_the_view().get(view_data::overhead_map_active) != 0) {
          self.call(render_view, world_view.get(), world_bitmap.get());
          run_hooked_inline(ctx, Hooked::update_screen, update_screen_body);
        } else {
          self.call(valkyrie_switch_to_invisible_video_buffer);
        }
      }
      break;
    default:
      break;
  }

  self.call(myUnlockPixels, world_gworld.get());
}
