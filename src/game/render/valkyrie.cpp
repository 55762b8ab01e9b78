// The Valkyrie video path (see valkyrie.h).
#include "game/render/valkyrie.h"

#include "game/render/shapes.h"
#include "game/shell/shell.h"  // four_cc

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
