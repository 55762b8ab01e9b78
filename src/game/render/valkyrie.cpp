// The Valkyrie video path (see valkyrie.h).
#include "game/render/valkyrie.h"

#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/render/frame.h"
#include "game/render/shapes.h"
#include "game/shell/shell.h"  // four_cc
#include "game/shell/utilities.h"

namespace game {
namespace {
Ref<valkyrie_record> record() { return Ref<valkyrie_record>{valkyrie_data.get()}; }

// Gestalt('mach') answers of the machines that have the hardware.
bool valkyrie_machine(uint32_t machine) { return machine == 41 || machine == 42 || machine == 98 || machine == 99; }
}  // namespace
}  // namespace game

using namespace game;

// machine_has_valkyrie(GDSpec) -> 1 when the spec's device is the main device of a machine
// with the hardware.
VH_ROUTINE(machine_has_valkyrie) {
  Frame<4> frame(self);
  const uint32_t spec = ctx.r[3];
  const uint32_t response = frame.local(0);
  uint32_t device = self.call(MatchGDSpec, spec);
  uint32_t answer = 0;
  if (device == self.call_import(Import::GetMainDevice)) {
    if (s16(self.call_import(Import::Gestalt, four_cc("mach"), response)) == 0 && valkyrie_machine(load<uint32_t>(response)))
      answer = 1;
  }
  ctx.r[3] = answer;
}

// valkyrie_initialize(device, doubled, frame, mode): the record and its blanking task made
// once, then the display set to the frame with both buffers erased.
VH_ROUTINE(valkyrie_initialize) {
  const uint32_t device = ctx.r[3], frame = ctx.r[5];
  const uint8_t doubled = uint8_t(ctx.r[4]), mode = uint8_t(ctx.r[6]);
  if (valkyrie_data.get() == 0) {
    valkyrie_data.set(self.call_import(Import::NewPtr, uint32_t(valkyrie_record::kSize)));
    uint32_t routine =
        self.call_import(Import::NewRoutineDescriptor, routine_vector(vbl_proc), kVblProcInfo, int8_t(1));
    record().set(valkyrie_record::vbl_routine, routine);
    record().set(valkyrie_record::task_routine, record().get(valkyrie_record::vbl_routine));
    record().set(valkyrie_record::task_link, 0);
    record().set(valkyrie_record::task_type, 1);
    record().set(valkyrie_record::task_count, 1);
    record().set(valkyrie_record::task_phase, 0);
    int16_t slot = s16(self.call(GetSlotFromGDevice, device));
    self.call_import(Import::SlotVInstall, valkyrie_data.get(), slot);
  }
  record().set(valkyrie_record::device, device);
  record().set(valkyrie_record::frame_top, load<int16_t>(frame + 0));
  record().set(valkyrie_record::frame_left, load<int16_t>(frame + 2));
  record().set(valkyrie_record::frame_bottom, load<int16_t>(frame + 4));
  record().set(valkyrie_record::frame_right, load<int16_t>(frame + 6));
  record().set(valkyrie_record::mode, mode);
  record().set(valkyrie_record::doubled, doubled);
  store<uint8_t>(kValkyrieDisplayControl0, 0);
  store<uint8_t>(kValkyrieDisplayControl1, 0);
  self.call(valkyrie_erase_video_buffers);
  store<int16_t>(kValkyrieDisplayOffset0, 0);
  store<int16_t>(kValkyrieDisplayOffset1, 0);
  Ref<valkyrie_record> r = record();
  store<int16_t>(kValkyrieDisplayLeft, r.get(valkyrie_record::frame_left));
  store<int16_t>(kValkyrieDisplayTop, r.get(valkyrie_record::frame_top));
  store<int16_t>(kValkyrieDisplayWidth,
                 int16_t(r.get(valkyrie_record::frame_right) - r.get(valkyrie_record::frame_left)));
  store<int16_t>(kValkyrieDisplayHeight,
                 int16_t(r.get(valkyrie_record::frame_bottom) - r.get(valkyrie_record::frame_top)));
  store<uint8_t>(kValkyrieClutMode, r.get(valkyrie_record::mode));
  r.set(valkyrie_record::switched, 1);
}

// valkyrie_erase_video_buffers(): the used 640 bytes of every row of both buffers to 0.
VH_ROUTINE(valkyrie_erase_video_buffers) {
  for (int32_t row = 0; row < kValkyrieBufferRows; ++row) {
    const uint32_t offset = uint32_t(row * kValkyrieRowBytes);
    self.call(memset, kValkyrieBuffer0 + offset, 0, uint32_t(kValkyrieRowWidth));
    self.call(memset, kValkyrieBuffer1 + offset, 0, uint32_t(kValkyrieRowWidth));
    self.poll();
  }
}

// valkyrie_begin(): the first buffer invisible, the hardware's drawing mode on.
VH_ROUTINE(valkyrie_begin) {
  record().set(valkyrie_record::invisible_buffer, 0);
  store<uint8_t>(kValkyrieModeRegister, kValkyrieModeBegin);
}

// valkyrie_end(): the hardware's drawing mode off.
VH_ROUTINE(valkyrie_end) { store<uint8_t>(kValkyrieModeRegister, 0); }

// valkyrie_restore(): the blanking task removed, the mode off and the record freed.
VH_ROUTINE(valkyrie_restore) {
  if (valkyrie_data.get() == 0) return;
  int16_t slot = s16(self.call(GetSlotFromGDevice, record().get(valkyrie_record::device)));
  self.call_import(Import::SlotVRemove, valkyrie_data.get(), slot);
  store<uint8_t>(kValkyrieModeRegister, 0);
  self.call_import(Import::DisposePtr, valkyrie_data.get());
  valkyrie_data.set(0);
}

// valkyrie_initialize_invisible_video_buffer(bitmap): the bitmap made to describe the
// buffer not shown, once the blank after the last switch has come.
VH_ROUTINE(valkyrie_initialize_invisible_video_buffer) {
  Ref<bitmap_definition> b{ctx.r[3]};
  const bool doubled = record().get(valkyrie_record::doubled) != 0;
  int32_t width = record().get(valkyrie_record::frame_right) - record().get(valkyrie_record::frame_left);
  int32_t height = record().get(valkyrie_record::frame_bottom) - record().get(valkyrie_record::frame_top);
  if (doubled) {
    width /= 2;
    height /= 2;
  }
  b.set(bitmap_definition::flags, 0);
  b.set(bitmap_definition::width, int16_t(width));
  b.set(bitmap_definition::height, int16_t(height));
  b.set(bitmap_definition::bytes_per_row, int16_t(kValkyrieRowBytes));
  store<int16_t>(ctx.r[3] + kBitmapBitDepth, 16);
  b.set(bitmap_definition::row_addresses, 0,
        record().get(valkyrie_record::invisible_buffer) != 0 ? kValkyrieBuffer0 : kValkyrieBuffer1);
  self.call(precalculate_bitmap_row_addresses, ctx.r[3]);
  while (record().get(valkyrie_record::switched) == 0) self.poll();
}

// valkyrie_switch_to_invisible_video_buffer(): shows the buffer just drawn.
VH_ROUTINE(valkyrie_switch_to_invisible_video_buffer) {
  uint8_t value = record().get(valkyrie_record::doubled) != 0 ? kValkyrieShowDoubled : kValkyrieShowFull;
  if (record().get(valkyrie_record::invisible_buffer) == 0) value = uint8_t(value + kValkyrieShowFirstBuffer);
  store<uint8_t>(kValkyrieModeRegister, value);
  record().set(valkyrie_record::invisible_buffer, record().get(valkyrie_record::invisible_buffer) == 0 ? 1 : 0);
  record().set(valkyrie_record::switched, 0);
}

// valkyrie_erase_graphic_key_frame(colour): the record's frame on the screen filled with
// the colour.
VH_ROUTINE(valkyrie_erase_graphic_key_frame) {
  const uint8_t colour = uint8_t(ctx.r[3]);
  for (int32_t row = record().get(valkyrie_record::frame_top); row < record().get(valkyrie_record::frame_bottom);
       ++row) {
    const uint32_t pixmap = load<uint32_t>(load<uint32_t>(load<uint32_t>(record().get(valkyrie_record::device)) +
                                                          kGDevicePixMap));
    const uint32_t base = load<uint32_t>(pixmap + 0);
    const uint32_t row_bytes = load<uint16_t>(pixmap + 4) & 0x3FFFu;
    const int32_t left = record().get(valkyrie_record::frame_left);
    const int32_t width = record().get(valkyrie_record::frame_right) - left;
    self.call(memset, base + uint32_t(row) * row_bytes + uint32_t(left), uint32_t(colour), uint32_t(width));
    self.poll();
  }
}

// valkyrie_change_video_clut(table): loads a table of at most 32 entries into the hardware.
VH_ROUTINE(valkyrie_change_video_clut) {
  const uint32_t table = ctx.r[3];
  if (Ref<ColorTable>{load<uint32_t>(table)}.get(ColorTable::ctSize) < kValkyrieClutEntries)
    self.call(valkyrie_change_clut, kValkyrieClutData, table);
}

// valkyrie_change_clut(data register, table): entries 0..ctSize, the high byte of each
// component in turn.
VH_ROUTINE(valkyrie_change_clut) {
  const uint32_t data = ctx.r[3], table = ctx.r[4];
  store<uint8_t>(kValkyrieClutAddress, 0);
  for (int32_t i = 0; i <= Ref<ColorTable>{load<uint32_t>(table)}.get(ColorTable::ctSize); ++i) {
    const uint32_t spec = load<uint32_t>(table) + kColorSpecTable + 8 * uint32_t(i);
    store<uint8_t>(data, uint8_t(load<uint16_t>(spec + 2) >> 8));
    store<uint8_t>(data, uint8_t(load<uint16_t>(spec + 4) >> 8));
    store<uint8_t>(data, uint8_t(load<uint16_t>(spec + 6) >> 8));
    self.poll();
  }
}

// vbl_proc(task): the blank after a switch has come; the task runs again at the next one.
VH_ROUTINE(vbl_proc) {
  Ref<valkyrie_record> r{ctx.r[3]};
  r.set(valkyrie_record::switched, 1);
  r.set(valkyrie_record::task_count, 1);
}

// ---------------------------------------------------------------------------------------
// Screen items on this path: the hardware shows the screen itself, so an item is drawn
// straight into the world window on the screen, with no slide. The display's state word
// (item_slide_offset) is -1 when the display was just switched on, 0 while it is shown, and
// -8 once it is to close.

namespace game {
namespace {

Ref<view_data> valkyrie_view() { return Ref<view_data>{world_view.get()}; }
Ref<player_data> valkyrie_player() { return Ref<player_data>{current_player.get()}; }

// A shape's extents scaled to the screen (0 when the scale is 0) into `into`.
void valkyrie_shape_rect(Ref<rect_data> into, uint32_t shape, int32_t scale) {
  Ref<low_level_shape_definition> s{shape};
  into.set(rect_data::left, int16_t(divw(s.get(low_level_shape_definition::world_left), scale)));
  into.set(rect_data::right, int16_t(divw(s.get(low_level_shape_definition::world_right), scale)));
  into.set(rect_data::top, int16_t(divw(s.get(low_level_shape_definition::world_bottom), scale)));
  into.set(rect_data::bottom, int16_t(divw(s.get(low_level_shape_definition::world_top), scale)));
}

// The shape's rectangle centred in the world window's destination frame, into `r`.
void valkyrie_place_shape(Routine& self, Ref<rect_data> r, Ref<rect_data> frame, Ref<rect_data> shape_rect,
                          uint32_t shape, int32_t scale) {
  Ref<screen_mode_data> mode = screen_mode_record();
  self.call(calculate_destination_frame, mode.get(screen_mode_data::size), mode.get(screen_mode_data::high_resolution),
            frame.address);
  valkyrie_shape_rect(shape_rect, shape, scale);
  self.call(AdjustRect, frame.address, shape_rect.address, r.address, int16_t(0));
}

void valkyrie_draw_shape(Routine& self, uint32_t descriptor, Ref<rect_data> r) {
  self.call(_set_port_to_screen_window);
  self.call(_draw_screen_shape_scaled, descriptor, r.address, uint32_t(0));
  self.call(_restore_port);
}

// A next item asked for while the display rests: the screen goes black and the display
// closes.
void valkyrie_close_for_next_item(Routine& self) {
  self.call(blackout_world_window);
  item_slide_offset.set(kItemSlideOut);
}

// The closed display: the flags cleared, the status off, the screen size the item's
// opening changed given back, the weapon given back, and the frame drawn again.
void valkyrie_end_display(Routine& self, HostRoutine set_status) {
  valkyrie_view().set(view_data::screen_item_shown, 0);
  Ref<player_data> player = valkyrie_player();
  player.set(player_data::flags, uint16_t(player.get(player_data::flags) & ~kPlayerScreenItemOpen));
  self.call(set_status, false);
  screen_mode_record().set(screen_mode_data::size, old_screen_size.get());
  self.call(change_screen_mode, screen_mode.address(), true);
  if (saved_current_weapon.get() != -1) {
    uint32_t weapons = self.call(GetPlayerWeaponTable, current_player_index.get());
    Ref<player_weapon_data>{weapons}.set(player_weapon_data::desired_weapon, saved_current_weapon.get());
  }
  self.call(render_screen, int32_t(-1));
}

}  // namespace
}  // namespace game

// DrawItemValkyrie(): the item graphic on the screen.
VH_ROUTINE(DrawItemValkyrie) {
  Frame<24> frame(self);
  const Ref<rect_data> r{frame.local(0)}, destination{frame.local(8)}, shape_rect{frame.local(16)};
  if (valkyrie_view().get(view_data::overhead_map_active) != 0) {
    item_slide_tick.set(int32_t(self.call_import(Import::TickCount)));
    return;
  }
  if (item_slide_offset.get() == 0 && valkyrie_player().get(player_data::next_screen_item) != -1)
    valkyrie_close_for_next_item(self);
  if (item_slide_offset.get() <= kItemSlideOut) {
    valkyrie_end_display(self, set_item_graphic_status);
    return;
  }
  if (item_slide_offset.get() == kItemSlideStart) item_slide_offset.set(0);
  if (item_slide_offset.get() < 0) return;

  const int32_t descriptor =
      get_item_definition(valkyrie_player().get(player_data::screen_item)).get(item_definition::screen_display);
  const int16_t code = int16_t((descriptor >> 10) & 0x3FFF);
  const uint32_t animation = self.call(get_shape_animation_data, uint32_t(descriptor));
  const int16_t n = load<int16_t>(animation + shape_animation_data::kSize);
  // The collection alone (bits 10-19): the bits above name a colour table.
  const int32_t scale = load<int16_t>(self.call(get_collection_definition, int16_t(code & 0x3FF)) +
                                      collection_definition::pixels_to_world.offset);
  const uint32_t shape = self.call(extended_get_shape_information, code, n);
  valkyrie_place_shape(self, r, destination, shape_rect, shape, scale);
  valkyrie_draw_shape(self, (uint32_t(descriptor) & ~0x3FFu) | (uint32_t(n) & 0x3FFu), r);
}

// DrawMovieValkyrie(): the item movie's frame on the screen with the movie playing inside
// it; the display closes when the movie has played.
VH_ROUTINE(DrawMovieValkyrie) {
  Frame<32> frame(self);
  const Ref<rect_data> r{frame.local(0)}, destination{frame.local(8)}, shape_rect{frame.local(16)};
  const Ref<rect_data> box{frame.local(24)};
  if (valkyrie_view().get(view_data::overhead_map_active) != 0) {
    item_slide_tick.set(int32_t(self.call_import(Import::TickCount)));
    return;
  }
  if (item_slide_offset.get() == 0 && valkyrie_player().get(player_data::next_screen_item) != -1)
    valkyrie_close_for_next_item(self);
  if (item_slide_offset.get() <= kItemSlideOut) {
    self.call(stop_item_movie);
    valkyrie_end_display(self, set_item_movie_status);
    return;
  }
  const bool start = item_slide_offset.get() == kItemSlideStart;
  if (start) item_slide_offset.set(0);
  if (item_slide_offset.get() < 0) return;

  const int32_t scale = load<int16_t>(self.call(get_collection_definition, kItemMovieCollection) +
                                      collection_definition::pixels_to_world.offset);
  const uint32_t shape = self.call(extended_get_shape_information, kItemMovieCollection, int16_t(0));
  valkyrie_place_shape(self, r, destination, shape_rect, shape, scale);
  valkyrie_draw_shape(self, uint32_t(kItemMovieCollection) << 10, r);
  if (start) {
    // The movie's box: inside the frame by the corner shape's size, 320 x 240 in a frame at
    // least 320 wide, else 160 x 120.
    const uint32_t corner = self.call(extended_get_shape_information, kItemMovieCollection, int16_t(1));
    valkyrie_shape_rect(shape_rect, corner, scale);
    const int32_t corner_width = wrap_sub(shape_rect.get(rect_data::right), shape_rect.get(rect_data::left));
    const int32_t corner_height = wrap_sub(shape_rect.get(rect_data::bottom), shape_rect.get(rect_data::top));
    const bool large = wrap_sub(r.get(rect_data::right), r.get(rect_data::left)) >= 320;
    const int32_t left = wrap_add(r.get(rect_data::left), corner_width);
    const int32_t top = wrap_add(r.get(rect_data::top), corner_height);
    box.set(rect_data::left, int16_t(left));
    box.set(rect_data::top, int16_t(top));
    box.set(rect_data::right, int16_t(left + (large ? 320 : 160)));
    box.set(rect_data::bottom, int16_t(top + (large ? 240 : 120)));
    self.call(start_item_movie, box.address);
  }
  if (u8(self.call(is_done_item_movie)) != 0) {
    self.call(stop_item_movie);
    item_slide_offset.set(kItemSlideOut);
  }
}
