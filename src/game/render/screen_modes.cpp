// The game's screen: the set-up at start-up and after the player picks another monitor or
// depth (windows, colour tables, the offscreen world, the world view), the switch between
// screen modes, entering and leaving a game's screen, the sizes an open screen item steps
// to, and the tests of what the machine can show.
#include "game/render/screen.h"
#include "game/render/shapes.h"
#include "game/render/view.h"
#include "game/shell/fades.h"
#include "game/shell/shell.h"

namespace game {
namespace {

constexpr int16_t kModesFatal = 0;
constexpr int16_t kModesAlertStrings = 128;
constexpr int16_t kNoDeviceMessage = 4;
constexpr int16_t kModesOutOfMemoryMessage = 14;
constexpr int16_t kScreenWindowId = 128, kBackdropWindowId = 129;
constexpr uint32_t kInFront = 0xFFFFFFFF;
constexpr uint32_t kScreenWindowRefCon = 1000;
constexpr uint32_t kColorTableBytes = color_table::kSize;
constexpr int16_t kModesKeyFrameColor = 254;
constexpr int32_t kGameWidth = 640, kGameHeight = 480;
constexpr uint32_t kRgnBBox = 2;

Ref<gdevice_record> device_record(uint32_t device) { return Ref<gdevice_record>{load<uint32_t>(device)}; }

int16_t modes_rect_top(uint32_t r) { return load<int16_t>(r); }
int16_t modes_rect_left(uint32_t r) { return load<int16_t>(r + 2); }
int16_t rect_bottom(uint32_t r) { return load<int16_t>(r + 4); }
int16_t rect_right(uint32_t r) { return load<int16_t>(r + 6); }

// A block that must exist for the screen to work; a heap that cannot hold it ends the game
// with the Memory Manager's error rather than writing through a nil pointer later.
uint32_t new_screen_block(Routine& self, uint32_t bytes) {
  uint32_t block = self.call_import(Import::NewPtr, bytes);
  if (block == 0) {
    int16_t error = int16_t(s16(self.call_import(Import::MemError)));
    self.call(alert_user, kModesFatal, kModesAlertStrings, kModesOutOfMemoryMessage, error);
  }
  return block;
}

void alert_on_world_error(Routine& self, uint32_t result) {
  int16_t error = int16_t(s16(result));
  if (error != 0) self.call(alert_user, kModesFatal, kModesAlertStrings, kModesOutOfMemoryMessage, error);
}

// The routines are taken in order; a spec copy is made word by word.
void copy_spec(uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < gd_spec::kSize; i += 2) store<uint16_t>(to + i, load<uint16_t>(from + i));
}

bool screen_item_open() {
  uint32_t player = local_player.get();
  return (load<uint16_t>(player + kPlayerFlags) & kPlayerScreenItemOpen) != 0;
}

// machine_supports_16bit and machine_supports_32bit: the spec's monitor at `depth`.
uint32_t supports_depth(Routine& self, uint32_t spec, int16_t depth, const TocVar<uint8_t>& allowed) {
  Frame<gd_spec::kSize> frame(self);
  self.call(calculate_screen_options);
  uint32_t copy = frame.local(0);
  copy_spec(copy, spec);
  Ref<gd_spec>{copy}.set(gd_spec::bit_depth, depth);
  return u8(self.call(HasDepthGDSpec, copy)) != 0 && allowed.get() != 0 ? 1 : 0;
}

}  // namespace
}  // namespace game

// initialize_screen(mode): chooses the monitor for the mode's depth, creates the windows,
// tables and world view on the first call, gives a monitor left behind its depth back,
// centres the 640 x 480 game area on the monitor, and makes or resizes the offscreen world.
VH_ROUTINE(initialize_screen) {
  Frame<12> frame(self);
  uint32_t mode = ctx.r[3];
  uint32_t old_port = frame.local(0), rect = frame.local(4);
  Ref<screen_mode_data> m{mode};

  uint32_t gray = self.call_import(Import::GetGrayRgn);
  if (screen_initialized.get() == 0) self.call(calculate_screen_options);
  if (m.get(screen_mode_data::bit_depth) == 32 && thirty_two_bit_allowed.get() == 0)
    m.set(screen_mode_data::bit_depth, 16);
  if (m.get(screen_mode_data::bit_depth) == 16 && sixteen_bit_allowed.get() == 0)
    m.set(screen_mode_data::bit_depth, 8);
  // The depth constants, the shading tables and the texture mappers exist for 8, 16 and 32
  // bits only: any other depth (a damaged preferences file) runs at 8.
  if (const int16_t depth = m.get(screen_mode_data::bit_depth); depth != 8 && depth != 16 && depth != 32)
    m.set(screen_mode_data::bit_depth, 8);
  bit_depth.set(m.get(screen_mode_data::bit_depth));
  interface_bit_depth.set(m.get(screen_mode_data::bit_depth));
  if (m.get(screen_mode_data::acceleration) == kValkyrieAcceleration) {
    bit_depth.set(16);
    m.set(screen_mode_data::bit_depth, 16);
    m.set(screen_mode_data::high_resolution, 0);
    interface_bit_depth.set(8);
  }

  uint32_t spec = graphics_preferences.get() + kGraphicsPreferencesDeviceSpec;
  Ref<gd_spec> s{spec};
  s.set(gd_spec::bit_depth, interface_bit_depth.get());
  world_device.set(self.call(BestDevice, spec));
  if (world_device.get() == 0 && interface_bit_depth.get() != 8) {
    s.set(gd_spec::bit_depth, 8);
    world_device.set(self.call(BestDevice, spec));
    if (world_device.get() != 0) {
      interface_bit_depth.set(8);
      bit_depth.set(8);
      m.set(screen_mode_data::bit_depth, 8);
    }
  }
  if (world_device.get() == 0) {
    // The alert ends the game; nothing below may run without a device.
    self.call(alert_user, kModesFatal, kModesAlertStrings, kNoDeviceMessage, int16_t(-1));
    return;
  }

  if (screen_initialized.get() != 0) {
    self.call(unload_all_collections);
  } else {
    s.set(gd_spec::width, int16_t(kGameWidth));
    s.set(gd_spec::height, int16_t(kGameHeight));
    self.call(HideMenuBar, self.call_import(Import::GetMainDevice));
    for (const TocSlot<uint32_t>* table :
         {&uncorrected_color_table, &world_color_table, &visible_color_table, &interface_color_table}) {
      uint32_t block = new_screen_block(self, kColorTableBytes);
      if (block == 0) return;
      table->set(block);
    }

    backdrop_window.set(self.call_import(Import::GetNewCWindow, kBackdropWindowId, uint32_t(0), kInFront));
    uint32_t box = load<uint32_t>(gray) + kRgnBBox;
    self.call_import(Import::MoveWindow, backdrop_window.get(), modes_rect_left(box), modes_rect_top(box), false);
    box = load<uint32_t>(gray) + kRgnBBox;
    self.call_import(Import::SizeWindow, backdrop_window.get(), int16_t(rect_right(box) - modes_rect_left(box)),
                     int16_t(rect_bottom(box) - modes_rect_top(box)), true);
    self.call_import(Import::ShowWindow, backdrop_window.get());

    screen_window.set(self.call_import(Import::GetNewCWindow, kScreenWindowId, uint32_t(0), kInFront));
    self.call_import(Import::SetWRefCon, screen_window.get(), kScreenWindowRefCon);

    uint32_t bitmap = new_screen_block(self, kWorldBitmapSize);
    if (bitmap == 0) return;
    world_bitmap.set(bitmap);
    uint32_t view_block = new_screen_block(self, view_data::kSize);
    if (view_block == 0) return;
    world_view.set(view_block);
    Ref<view_data> view{view_block};
    view.set(view_data::field_of_view, 80);
    view.set(view_data::overhead_map_scale, 3);
    view.set(view_data::overhead_map_active, 0);
    view.set(view_data::overhead_map_follows, 1);
    view.set(view_data::item_graphic_status, 0);
    view.set(view_data::item_movie_status, 0);
    view.set(view_data::horizontal_scale, 1);
    view.set(view_data::vertical_scale, 1);

    self.call(atexit, routine_vector(restore_world_device));
    world_gworld.set(0);
  }

  bool same_monitor = false;
  if (screen_initialized.get() != 0) {
    uint32_t chosen = self.call(MatchGDSpec, spec);
    same_monitor = chosen == self.call(MatchGDSpec, saved_device_spec.address());
  }
  if (!same_monitor) {
    if (screen_initialized.get() != 0) {
      // The monitor changed: clear the game window and give the old monitor its depth back.
      self.call_import(Import::GetPort, old_port);
      self.call_import(Import::SetPort, screen_window.get());
      self.call_import(Import::PaintRect, screen_window.get() + kPortRectOffset);
      self.call_import(Import::SetPort, load<uint32_t>(old_port));
      self.call(SetDepthGDSpec, saved_device_spec.address());
    }
    self.call(BuildGDSpec, saved_device_spec.address(), world_device.get());
  }

  self.call(SetDepthGDSpec, spec);
  uint32_t device_rect = load<uint32_t>(world_device.get()) + kGdRectOffset;
  self.call_import(Import::MoveWindow, screen_window.get(), modes_rect_left(device_rect), modes_rect_top(device_rect), false);
  device_rect = load<uint32_t>(world_device.get()) + kGdRectOffset;
  self.call_import(Import::SizeWindow, screen_window.get(), int16_t(rect_right(device_rect) - modes_rect_left(device_rect)),
                   int16_t(rect_bottom(device_rect) - modes_rect_top(device_rect)), true);
  self.call_import(Import::ShowWindow, screen_window.get());

  // The game area centred across the monitor, and flush with the top of a short one.
  Ref<gdevice_record> dev = device_record(world_device.get());
  int32_t width = int32_t(dev.get(gdevice_record::gd_rect_right)) - dev.get(gdevice_record::gd_rect_left);
  int32_t height = int32_t(dev.get(gdevice_record::gd_rect_bottom)) - dev.get(gdevice_record::gd_rect_top);
  int32_t h = divw(wrap_sub(kGameWidth, width), 2);
  int32_t v = divw(wrap_sub(kGameHeight, height), 2);
  if (v > 0) v = 0;
  self.call_import(Import::GetPort, old_port);
  self.call_import(Import::SetPort, screen_window.get());
  self.call_import(Import::SetOrigin, int16_t(h), int16_t(v));
  self.call_import(Import::SetPort, load<uint32_t>(old_port));

  self.call(calculate_destination_frame, m.get(screen_mode_data::size), m.get(screen_mode_data::high_resolution),
            rect);
  uint32_t result;
  if (screen_initialized.get() != 0)
    result = self.call(myUpdateGWorld, world_gworld.address(), int16_t(0), rect, uint32_t(0), uint32_t(0), uint32_t(0));
  else
    result = self.call(myNewGWorld, world_gworld.address(), int16_t(0), rect, uint32_t(0), uint32_t(0), uint32_t(0));
  alert_on_world_error(self, result);
  self.call(change_screen_mode, mode, false);
  screen_initialized.set(1);
}

// change_screen_mode(mode, redraw): makes the mode the one in use: clears the overhead map,
// repaints the world-window area when asked, sets the Valkyrie path up, and resizes the
// offscreen world and the view to the mode's frames.
VH_ROUTINE(change_screen_mode) {
  Frame<12> frame(self);
  uint32_t mode = ctx.r[3];
  bool redraw = u8(ctx.r[4]) != 0;
  uint32_t old_port = frame.local(0), rect = frame.local(4);
  Ref<screen_mode_data> m{mode};

  if (m.get(screen_mode_data::acceleration) == kValkyrieAcceleration &&
      Ref<view_data>{world_view.get()}.get(view_data::overhead_map_active) == 0)
    m.set(screen_mode_data::high_resolution, 0);
  Ref<view_data>{world_view.get()}.set(view_data::overhead_map_active, 0);

  if (redraw) {
    self.call_import(Import::GetPort, old_port);
    self.call_import(Import::SetPort, screen_window.get());
    self.call(calculate_destination_frame, int16_t(m.get(screen_mode_data::size) != 0 ? 1 : 0), true, rect);
    self.call_import(Import::PaintRect, rect);
    self.call_import(Import::SetPort, load<uint32_t>(old_port));
  }

  if (m.get(screen_mode_data::acceleration) == kValkyrieAcceleration) {
    self.call(calculate_destination_frame, m.get(screen_mode_data::size), m.get(screen_mode_data::high_resolution),
              rect);
    uint32_t port_rect = screen_window.get() + kPortRectOffset;
    self.call_import(Import::OffsetRect, rect, int16_t(-modes_rect_left(port_rect)), int16_t(-modes_rect_top(port_rect)));
    self.call(valkyrie_initialize, world_device.get(), true, rect, kModesKeyFrameColor);
    if (redraw) self.call(valkyrie_erase_graphic_key_frame, kModesKeyFrameColor);
  }

  uint32_t current = screen_mode.address();
  for (uint32_t i = 0; i < screen_mode_data::kSize; i += 4) store<uint32_t>(current + i, load<uint32_t>(mode + i));
  self.call(free_and_unlock_memory);

  self.call(calculate_adjusted_source_frame, mode, rect);
  alert_on_world_error(
      self, self.call(myUpdateGWorld, world_gworld.address(), int16_t(0), rect, uint32_t(0), uint32_t(0), uint32_t(0)));

  self.call(calculate_source_frame, m.get(screen_mode_data::size), m.get(screen_mode_data::high_resolution), rect);
  int32_t width = s16(uint32_t(rect_right(rect) - modes_rect_left(rect)));
  int32_t height = s16(uint32_t(rect_bottom(rect) - modes_rect_top(rect)));
  Ref<view_data> view{world_view.get()};
  view.set(view_data::screen_width, width);
  view.set(view_data::screen_height, height);
  view.set(view_data::double_screen_height, wrap_mul(2, height));
  self.call(initialize_view_data, world_view.get());
}

// enter_screen(): a game's screen starts without the map or an item shown.
VH_ROUTINE(enter_screen) {
  if (Ref<view_data>{world_view.get()}.get(view_data::overhead_map_active) != 0)
    self.call(set_overhead_map_status, false);
  if (Ref<view_data>{world_view.get()}.get(view_data::item_graphic_status) != 0)
    self.call(set_item_graphic_status, false);
  if (Ref<view_data>{world_view.get()}.get(view_data::item_movie_status) != 0)
    self.call(set_item_movie_status, false);
  self.call(change_screen_mode, screen_mode.address(), false);
  if (screen_mode_record().get(screen_mode_data::acceleration) == kValkyrieAcceleration) self.call(valkyrie_begin);
}

// exit_screen(): only the Valkyrie path has anything to undo.
VH_ROUTINE(exit_screen) {
  if (screen_mode_record().get(screen_mode_data::acceleration) != kValkyrieAcceleration) return;
  self.call(change_screen_mode, screen_mode.address(), false);
  self.call(valkyrie_end);
}

// set_old_screen_mode(larger) -> 1 when an open screen item starts closing so that the
// stepped size applies.
VH_ROUTINE(set_old_screen_mode) {
  bool larger = u8(ctx.r[3]) != 0;
  int16_t size = old_screen_size.get();
  int16_t stepped = size;
  if (size >= 0 && size <= 3) {
    if (larger && size > 0) stepped = int16_t(size - 1);
    if (!larger && size < 3) stepped = int16_t(size + 1);
  }
  uint32_t acted = 0;
  if (stepped != size) old_screen_size.set(stepped);
  if (stepped != size && screen_item_open()) {
    self.call(toggle_player_item, local_player.get());
    acted = 1;
  }
  ctx.r[3] = acted;
}

// toggle_old_high_resolution() -> 1 when an open screen item starts closing to apply it.
VH_ROUTINE(toggle_old_high_resolution) {
  if (!screen_item_open()) {
    ctx.r[3] = 0;
    return;
  }
  self.call(toggle_player_item, local_player.get());
  old_high_resolution.set(old_high_resolution.get() != 0 ? 0 : 1);
  ctx.r[3] = 1;
}

// game_window_is_full_screen() -> 1 at size 0.
VH_ROUTINE(game_window_is_full_screen) {
  ctx.r[3] = screen_mode_record().get(screen_mode_data::size) == 0 ? 1 : 0;
}

// hardware_acceleration_code(spec) -> 1 when the Valkyrie path can be used.
VH_ROUTINE(hardware_acceleration_code) {
  uint32_t spec = ctx.r[3];
  self.call(calculate_screen_options);
  ctx.r[3] = u8(self.call(machine_has_valkyrie, spec)) != 0 && sixteen_bit_allowed.get() != 0 ? 1 : 0;
}

// machine_supports_16bit(spec) -> 1 when the spec's monitor shows 16 bits and memory allows.
VH_ROUTINE(machine_supports_16bit) {
  ctx.r[3] = supports_depth(self, ctx.r[3], 16, sixteen_bit_allowed);
}

// machine_supports_32bit(spec) -> 1 when the spec's monitor shows 32 bits and memory allows.
VH_ROUTINE(machine_supports_32bit) {
  ctx.r[3] = supports_depth(self, ctx.r[3], 32, thirty_two_bit_allowed);
}

// calculate_screen_options(): the depths the free memory allows, measured once.
VH_ROUTINE(calculate_screen_options) {
  if (screen_options_computed.get() != 0) return;
  sixteen_bit_allowed.set(int32_t(self.call_import(Import::FreeMem)) > kSixteenBitFreeMemory ? 1 : 0);
  thirty_two_bit_allowed.set(int32_t(self.call_import(Import::FreeMem)) > kThirtyTwoBitFreeMemory ? 1 : 0);
  screen_options_computed.set(1);
}
