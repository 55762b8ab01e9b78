// The game's four colour tables (interface, the world's before and after gamma correction,
// and the one shown), the grey ramps of direct-colour monitors, loading a table into the
// monitor (or the Valkyrie hardware), and the start and end of extravision.
#include <cstring>

#include "game/render/screen.h"
#include "game/render/shapes.h"
#include "game/render/view.h"
#include "game/shell/fades.h"
#include "game/shell/shell.h"

namespace game {
namespace {

constexpr int16_t kFatal = 0;
constexpr int16_t kColorsAlertStrings = 128;
constexpr int16_t kColorsOutOfMemoryMessage = 14;
constexpr int32_t kExtravisionStart = 2, kExtravisionEnd = 3;

void copy_table(uint32_t to, uint32_t from) {
  std::memmove(guest_span(to, color_table::kSize), guest_span(from, color_table::kSize), color_table::kSize);
}

int16_t ct_size(uint32_t handle) { return Ref<ctab_header>{load<uint32_t>(handle)}.get(ctab_header::ct_size); }
uint32_t ct_entries(uint32_t handle) { return load<uint32_t>(handle) + ctab_header::kSize; }

}  // namespace
}  // namespace game

// change_interface_clut(table): the interface screens' colours.
VH_ROUTINE(change_interface_clut) { copy_table(interface_color_table.get(), ctx.r[3]); }

// change_screen_clut(table): the level's colours (or a grey ramp on a direct-colour
// monitor), gamma-corrected, shown, and the offscreen world rebuilt for them.
VH_ROUTINE(change_screen_clut) {
  Frame<8> frame(self);
  uint32_t table = ctx.r[3];
  uint32_t rect = frame.local(0);
  if (interface_bit_depth.get() == 8 && bit_depth.get() == 8) {
    copy_table(uncorrected_color_table.get(), table);
    copy_table(interface_color_table.get(), table);
  }
  if (bit_depth.get() == 16 || bit_depth.get() == 32) {
    self.call(build_direct_color_table, uncorrected_color_table.get(), bit_depth.get());
    if (interface_bit_depth.get() != 8) copy_table(interface_color_table.get(), uncorrected_color_table.get());
  }
  self.call(gamma_correct_color_table, uncorrected_color_table.get(), world_color_table.get(),
            screen_mode_record().get(screen_mode_data::gamma_level));
  copy_table(visible_color_table.get(), world_color_table.get());
  self.call(assert_world_color_table, interface_color_table.get(), world_color_table.get());
  self.call(calculate_adjusted_source_frame, screen_mode.address(), rect);
  int16_t error = int16_t(s16(self.call(myUpdateGWorld, world_gworld.address(), int16_t(0), rect, uint32_t(0),
                                        uint32_t(0), uint32_t(0))));
  if (error != 0) self.call(alert_user, kFatal, kColorsAlertStrings, kColorsOutOfMemoryMessage, error);
}

// change_gamma_level(level): the world's colours again from the uncorrected table.
VH_ROUTINE(change_gamma_level) {
  int16_t level = int16_t(s16(ctx.r[3]));
  screen_mode_record().set(screen_mode_data::gamma_level, level);
  self.call(gamma_correct_color_table, uncorrected_color_table.get(), world_color_table.get(), level);
  self.call(stop_fade);
  copy_table(visible_color_table.get(), world_color_table.get());
  self.call(assert_world_color_table, interface_color_table.get(), world_color_table.get());
  self.call(change_screen_mode, screen_mode.address(), false);
  self.call(set_fade_effect, int16_t(-1));
}

// build_direct_color_table(table, depth): a grey ramp from 0 to 65,535, 256 entries at 32
// bits and 32 at 16; any other depth is taken as its own last index, but no more than the
// table's 256 entries are written or counted.
VH_ROUTINE(build_direct_color_table) {
  Ref<color_table> table{ctx.r[3]};
  int16_t depth = int16_t(s16(ctx.r[4]));
  int32_t last = depth == 32 ? 255 : depth == 16 ? 31 : depth;
  int32_t count = wrap_add(last, 1);
  if (count > kColorTableEntries) count = kColorTableEntries;
  table.set(color_table::color_count, int16_t(count));
  for (int32_t i = 0; i < count; ++i) {
    uint16_t value = uint16_t(divw(wrap_mul(i, 65535), last));
    for (uint32_t j = 0; j < 3; ++j) table.set(color_table::components, 3 * uint32_t(i) + j, value);
    self.poll();
  }
}

// assert_world_color_table(interface table, world table or nil): the interface colours into
// an 8-bit monitor's table, then the world's through animate_screen_clut.
VH_ROUTINE(assert_world_color_table) {
  uint32_t interface_table = ctx.r[3], world_table = ctx.r[4];
  if (interface_bit_depth.get() == 8) {
    uint32_t h = self.call(build_macintosh_color_table, interface_table);
    if (h != 0) {
      self.call_import(Import::HLock, h);
      uint32_t old_device = self.call_import(Import::GetGDevice);
      self.call_import(Import::SetGDevice, world_device.get());
      self.call_import(Import::SetEntries, int16_t(0), ct_size(h), ct_entries(h));
      self.call_import(Import::SetGDevice, old_device);
      self.call_import(Import::DisposeHandle, h);
    }
  }
  if (world_table != 0) self.call(animate_screen_clut, world_table, false);
}

// animate_screen_clut(table, direct): loads the table into the world device, or into the
// Valkyrie hardware's table; an acceleration of neither kind loads nothing.
VH_ROUTINE(animate_screen_clut) {
  uint32_t table = ctx.r[3];
  bool direct = u8(ctx.r[4]) != 0;
  uint32_t h = self.call(build_macintosh_color_table, table);
  if (h == 0) return;
  self.call_import(Import::HLock, h);
  uint32_t old_device = self.call_import(Import::GetGDevice);
  self.call_import(Import::SetGDevice, world_device.get());
  int16_t acceleration = screen_mode_record().get(screen_mode_data::acceleration);
  if (acceleration == kValkyrieAcceleration && !direct) {
    self.call(valkyrie_change_video_clut, h);
  } else if (acceleration == kValkyrieAcceleration || acceleration == kNoAcceleration) {
    self.call(LowLevelSetEntries, int16_t(0), ct_size(h), ct_entries(h));
  }
  self.call_import(Import::DisposeHandle, h);
  self.call_import(Import::SetGDevice, old_device);
}

// start_extravision_effect(start): the renderer's effect 2 (start) or 3 (end).
VH_ROUTINE(start_extravision_effect) {
  self.call(start_render_effect, world_view.get(), u8(ctx.r[3]) != 0 ? kExtravisionStart : kExtravisionEnd);
}
