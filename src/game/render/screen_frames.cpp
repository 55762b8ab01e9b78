// The world window: its rectangles for each screen size (where it lies in the game window,
// and the offscreen world's rectangle behind it), and the painting, dimming, validating and
// redrawing of that area of the game window.
#include "game/hooks.h"
#include "game/render/screen.h"
#include "game/render/shapes.h"
#include "game/shell/fades.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"

namespace game {
namespace {

constexpr uint32_t kQdGrayPattern = 178, kQdBlackPattern = 186;
constexpr int16_t kPatCopyMode = 0, kOrMode = 1;
constexpr int16_t kKeyFrameColor = 254;

int16_t rect_top(uint32_t r) { return load<int16_t>(r); }
int16_t rect_left(uint32_t r) { return load<int16_t>(r + 2); }

// Halves a frame toward its top-left corner; an odd side keeps the larger half.
void halve(uint32_t frame) {
  int16_t top = load<int16_t>(frame), left = load<int16_t>(frame + 2);
  int16_t bottom = load<int16_t>(frame + 4), right = load<int16_t>(frame + 6);
  store<int16_t>(frame + 6, int16_t(right - divw(int32_t(right) - left, 2)));
  store<int16_t>(frame + 4, int16_t(bottom - divw(int32_t(bottom) - top, 2)));
}

// Moves the frame so that its top-left corner lies at (h, v).
void place(Routine& self, uint32_t frame, int32_t h, int32_t v) {
  self.call_import(Import::OffsetRect, frame, int16_t(wrap_sub(h, rect_left(frame))),
                   int16_t(wrap_sub(v, rect_top(frame))));
}

Ref<gdevice_record> world_device_record() { return Ref<gdevice_record>{load<uint32_t>(world_device.get())}; }

// The destination frame of the mode in use into `rect`, through the frame routine's entry.
void mode_destination_frame(Routine& self, uint32_t rect) {
  Ref<screen_mode_data> mode = screen_mode_record();
  self.call(calculate_destination_frame, mode.get(screen_mode_data::size), mode.get(screen_mode_data::high_resolution),
            rect);
}

}  // namespace
}  // namespace game

// calculate_destination_frame(size, high resolution, frame): the world window in the game
// window; sizes 1 to 3 are centred over the interface panels. A size outside 0 to 3 is
// taken as the whole game area.
VH_ROUTINE_BODY(calculate_destination_frame) {
  int16_t size = int16_t(s16(ctx.r[3]));
  uint32_t frame = ctx.r[5];
  int16_t right = 640, bottom = 480;
  switch (size) {
    case 1: right = 640, bottom = 320; break;
    case 2: right = 480, bottom = 240; break;
    case 3: right = 320, bottom = 160; break;
    default: size = 0; break;
  }
  self.call_import(Import::SetRect, frame, int16_t(0), int16_t(0), right, bottom);
  if (size != 0) self.call_import(Import::OffsetRect, frame, int16_t((640 - right) / 2), int16_t((320 - bottom) / 2));
}

// calculate_source_frame(size, high resolution, frame): the offscreen world's rectangle at
// the world device's pixel origin.
VH_ROUTINE(calculate_source_frame) {
  int16_t size = int16_t(s16(ctx.r[3]));
  uint8_t high_resolution = u8(ctx.r[4]);
  uint32_t frame = ctx.r[5];
  self.call(calculate_destination_frame, size, high_resolution, frame);
  if (high_resolution == 0) halve(frame);
  Ref<gdevice_record> device = world_device_record();
  uint32_t pixmap = device.get(gdevice_record::gd_pmap);
  int32_t h = device.get(gdevice_record::gd_rect_left), v = device.get(gdevice_record::gd_rect_top);
  if (pixmap != 0) {
    Ref<pixmap_record> pm{load<uint32_t>(pixmap)};
    h = wrap_sub(h, pm.get(pixmap_record::bounds_left));
    v = wrap_sub(v, pm.get(pixmap_record::bounds_top));
  }
  place(self, frame, h, v);
}

// calculate_adjusted_source_frame(mode, frame): the offscreen world's rectangle at the world
// device's top-left corner in global coordinates.
VH_ROUTINE(calculate_adjusted_source_frame) {
  Ref<screen_mode_data> mode{ctx.r[3]};
  uint32_t frame = ctx.r[4];
  self.call(calculate_destination_frame, mode.get(screen_mode_data::size), mode.get(screen_mode_data::high_resolution),
            frame);
  if (mode.get(screen_mode_data::high_resolution) == 0) halve(frame);
  Ref<gdevice_record> device = world_device_record();
  place(self, frame, device.get(gdevice_record::gd_rect_left), device.get(gdevice_record::gd_rect_top));
}

// darken_world_window: the gray pattern's pixels of the world window in the foreground
// colour, the others left: the dimming shown while the game is paused.
VH_ROUTINE_BODY(darken_world_window) {
  Frame<12> frame(self);
  uint32_t old_port = frame.local(0), rect = frame.local(4);
  self.call_import(Import::GetPort, old_port);
  self.call_import(Import::SetPort, screen_window.get());
  self.call_import(Import::PenPat, qd.address() + kQdGrayPattern);
  self.call_import(Import::PenMode, kOrMode);
  mode_destination_frame(self, rect);
  self.call_import(Import::PaintRect, rect);
  self.call_import(Import::PenMode, kPatCopyMode);
  self.call_import(Import::PenPat, qd.address() + kQdBlackPattern);
  self.call_import(Import::SetPort, load<uint32_t>(old_port));
}

// blackout_world_window: the world window in the shape copies' foreground colour.
VH_ROUTINE_BODY(blackout_world_window) {
  Frame<20> frame(self);
  uint32_t old_port = frame.local(0), rect = frame.local(4), kept = frame.local(12);
  self.call_import(Import::GetPort, old_port);
  self.call_import(Import::SetPort, screen_window.get());
  self.call_import(Import::GetForeColor, kept);
  self.call_import(Import::RGBForeColor, default_foreground_color.address());
  mode_destination_frame(self, rect);
  self.call_import(Import::PaintRect, rect);
  self.call_import(Import::RGBForeColor, kept);
  self.call_import(Import::SetPort, load<uint32_t>(old_port));
}

// validate_world_window(): no update event will redraw the world window.
VH_ROUTINE(validate_world_window) {
  Frame<12> frame(self);
  uint32_t old_port = frame.local(0), rect = frame.local(4);
  self.call_import(Import::GetPort, old_port);
  self.call_import(Import::SetPort, screen_window.get());
  mode_destination_frame(self, rect);
  self.call_import(Import::ValidRect, rect);
  self.call_import(Import::SetPort, load<uint32_t>(old_port));
  if (screen_mode_record().get(screen_mode_data::acceleration) == kValkyrieAcceleration)
    self.call(valkyrie_erase_graphic_key_frame, kKeyFrameColor);
}

// update_screen_window(): redraws the interface, the world window and the colours.
VH_ROUTINE(update_screen_window) {
  self.call(draw_interface);
  self.call(change_screen_mode, screen_mode.address(), true);
  self.call(assert_world_color_table, interface_color_table.get(), world_color_table.get());
}
