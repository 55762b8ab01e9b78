// Monitor descriptions (GDSpec) and the game's routines over the device list: find the
// device a spec names or the best one for it, test and switch its depth, compare specs,
// find the device under most of a rectangle, read a device's name, hide and show the menu
// bar, load colours through the device's driver, and convert colour tables.
#include "game/shell/fades.h"

namespace game {
namespace {

Ref<gdevice_record> device_record(uint32_t device) { return Ref<gdevice_record>{load<uint32_t>(device)}; }

// Screen devices that are active: the only ones any search here takes.
bool devices_qualifies(Routine& self, uint32_t device) {
  return u8(self.call_import(Import::TestDeviceAttribute, device, kScreenDeviceAttribute)) != 0 &&
         u8(self.call_import(Import::TestDeviceAttribute, device, kScreenActiveAttribute)) != 0;
}

void devices_copy_spec(uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < gd_spec::kSize; i += 2) store<uint16_t>(to + i, load<uint16_t>(from + i));
}

}  // namespace
}  // namespace game

// BestDevice(spec) -> the device for the spec, or nil. A spec that names no device takes the
// first one that shows its depth; a colour request falls back to grey. The spec is
// rewritten to what was found.
VH_ROUTINE(BestDevice) {
  Frame<2 * gd_spec::kSize> frame(self);
  uint32_t spec = ctx.r[3];
  uint32_t test = frame.local(0), grey = frame.local(gd_spec::kSize);
  uint32_t device = 0;
  if (u8(self.call(HasDepthGDSpec, spec)) != 0) device = self.call(MatchGDSpec, spec);
  if (device == 0) {
    for (uint32_t d = self.call_import(Import::GetDeviceList); d != 0; d = self.call_import(Import::GetNextDevice, d)) {
      if (devices_qualifies(self, d)) {
        Ref<gd_spec> s{spec};
        self.call(BuildExplicitGDSpec, test, d, int16_t(s.get(gd_spec::flags)), s.get(gd_spec::bit_depth),
                  int16_t(0), int16_t(0));
        if (u8(self.call(HasDepthGDSpec, test)) != 0) {
          device = d;
          devices_copy_spec(spec, test);
          break;
        }
      }
      self.poll();
    }
  }
  if (device == 0 && (Ref<gd_spec>{spec}.get(gd_spec::flags) & kGDSpecColor) != 0) {
    devices_copy_spec(grey, spec);
    Ref<gd_spec> g{grey};
    g.set(gd_spec::flags, uint16_t(g.get(gd_spec::flags) & ~kGDSpecColor));
    device = self.call(BestDevice, grey);
    if (device != 0) devices_copy_spec(spec, grey);
  }
  ctx.r[3] = device;
}

// build_color_table(table, ctab): the Toolbox table's colours into the game's table, at
// most the 256 entries it holds.
VH_ROUTINE(build_color_table) {
  Ref<color_table> table{ctx.r[3]};
  uint32_t ctab = ctx.r[4];
  int32_t count = int32_t(Ref<ctab_header>{load<uint32_t>(ctab)}.get(ctab_header::ct_size)) + 1;
  if (count > kColorTableEntries) count = kColorTableEntries;
  table.set(color_table::color_count, int16_t(count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t spec = load<uint32_t>(ctab) + ctab_header::kSize + uint32_t(i) * kColorSpecSize;
    for (uint32_t j = 0; j < 3; ++j)
      table.set(color_table::components, 3 * uint32_t(i) + j, load<uint16_t>(spec + 2 + 2 * j));
    self.poll();
  }
}

// BuildExplicitGDSpec(spec, device or nil, flags, depth, width, height).
VH_ROUTINE(BuildExplicitGDSpec) {
  Ref<gd_spec> spec{ctx.r[3]};
  uint32_t device = ctx.r[4];
  uint16_t flags = uint16_t(ctx.r[5]);
  int16_t depth = int16_t(s16(ctx.r[6])), width = int16_t(s16(ctx.r[7])), height = int16_t(s16(ctx.r[8]));
  int16_t slot = device != 0 ? int16_t(s16(self.call(GetSlotFromGDevice, device))) : int16_t(-1);
  spec.set(gd_spec::slot, slot);
  spec.set(gd_spec::flags, flags);
  spec.set(gd_spec::bit_depth, depth);
  spec.set(gd_spec::width, width);
  spec.set(gd_spec::height, height);
}

// BuildGDSpec(spec, device): the spec of the device as it is.
VH_ROUTINE(BuildGDSpec) {
  Ref<gd_spec> spec{ctx.r[3]};
  uint32_t device = ctx.r[4];
  spec.set(gd_spec::slot, int16_t(s16(self.call(GetSlotFromGDevice, device))));
  Ref<gdevice_record> dev = device_record(device);
  spec.set(gd_spec::flags, uint16_t(dev.get(gdevice_record::gd_flags) & 1));
  Ref<pixmap_record> pm{load<uint32_t>(dev.get(gdevice_record::gd_pmap))};
  spec.set(gd_spec::bit_depth, pm.get(pixmap_record::pixel_size));
  spec.set(gd_spec::width, int16_t(dev.get(gdevice_record::gd_rect_right) - dev.get(gdevice_record::gd_rect_left)));
  spec.set(gd_spec::height, int16_t(dev.get(gdevice_record::gd_rect_bottom) - dev.get(gdevice_record::gd_rect_top)));
}

// build_macintosh_color_table(table) -> a new Toolbox colour table of the game's table's
// colours, or nil.
VH_ROUTINE(build_macintosh_color_table) {
  Ref<color_table> table{ctx.r[3]};
  int32_t count = table.get(color_table::color_count);
  uint32_t handle =
      self.call_import(Import::NewHandle, uint32_t(wrap_add(16, wrap_mul(int32_t(kColorSpecSize), count))));
  if (handle == 0) {
    ctx.r[3] = 0;
    return;
  }
  Ref<ctab_header>{load<uint32_t>(handle)}.set(ctab_header::ct_flags, 0);
  uint32_t seed = self.call_import(Import::GetCTSeed);
  Ref<ctab_header> header{load<uint32_t>(handle)};
  header.set(ctab_header::ct_seed, seed);
  header.set(ctab_header::ct_size, int16_t(table.get(color_table::color_count) - 1));
  for (int32_t i = 0; i < table.get(color_table::color_count); ++i) {
    uint32_t spec = load<uint32_t>(handle) + ctab_header::kSize + uint32_t(i) * kColorSpecSize;
    store<uint16_t>(spec, uint16_t(i));
    for (uint32_t j = 0; j < 3; ++j) store<uint16_t>(spec + 2 + 2 * j, table.get(color_table::components, 3 * uint32_t(i) + j));
    self.poll();
  }
  self.call_import(Import::CTabChanged, handle);
  ctx.r[3] = handle;
}

// EqualGDSpec(a, b) -> 1 when both name the same device (or none) with the same colour
// flag and depth; sizes are not compared.
VH_ROUTINE(EqualGDSpec) {
  uint32_t a = ctx.r[3], b = ctx.r[4];
  uint32_t da = self.call(MatchGDSpec, a);
  uint32_t db = self.call(MatchGDSpec, b);
  Ref<gd_spec> sa{a}, sb{b};
  ctx.r[3] = da == db && sa.get(gd_spec::flags) == sb.get(gd_spec::flags) &&
                     sa.get(gd_spec::bit_depth) == sb.get(gd_spec::bit_depth)
                 ? 1
                 : 0;
}

// GetNameFromGDevice(device, name) -> result code; the name of the device's card as a
// Pascal string, the buffer untouched on failure.
VH_ROUTINE(GetNameFromGDevice) {
  uint32_t device = ctx.r[3], name = ctx.r[4];
  uint32_t block = self.call_import(Import::NewPtrClear, sp_block::kSize);
  if (block == 0) {
    ctx.r[3] = uint32_t(s16(self.call_import(Import::MemError)));
    return;
  }
  Ref<sp_block> sp{block};
  sp.set(sp_block::sp_slot, int8_t(s8(self.call(GetSlotFromGDevice, device))));
  sp.set(sp_block::sp_id, 0);
  sp.set(sp_block::sp_ext_dev_id, 0);
  sp.set(sp_block::sp_category, kDisplayCategory);
  sp.set(sp_block::sp_ctype, 0);
  sp.set(sp_block::sp_drvr_sw, 0);
  sp.set(sp_block::sp_drvr_hw, 0);
  sp.set(sp_block::sp_tb_mask, 0);
  int16_t result = int16_t(s16(self.call_import(Import::SNextTypeSRsrc, block)));
  if (result == 0) {
    sp.set(sp_block::sp_id, kNameResourceId);
    result = int16_t(s16(self.call_import(Import::SGetCString, block)));
    if (result == 0) {
      uint32_t text = sp.get(sp_block::sp_result);
      self.call(strcpy, name, text);
      self.call_import(Import::DisposePtr, text);
      self.call_import(Import::c2pstr, name);
    }
  }
  self.call_import(Import::DisposePtr, block);
  ctx.r[3] = uint32_t(int32_t(result));
}

// GetSlotFromGDevice(device) -> the slot of its driver (signed byte), 0 without a driver.
VH_ROUTINE(GetSlotFromGDevice) {
  uint32_t device = ctx.r[3];
  uint32_t entry = self.call_import(Import::GetDCtlEntry, device_record(device).get(gdevice_record::gd_ref_num));
  ctx.r[3] = entry == 0 ? 0 : uint32_t(s8(load<uint8_t>(load<uint32_t>(entry) + kDCtlSlot)));
}

// HasDepthGDSpec(spec) -> 1 when the spec's device can show the spec's depth.
VH_ROUTINE(HasDepthGDSpec) {
  uint32_t spec = ctx.r[3];
  uint32_t device = self.call(MatchGDSpec, spec);
  bool has = false;
  if (device != 0) {
    Ref<gd_spec> s{spec};
    has = u16(self.call_import(Import::HasDepth, device, s.get(gd_spec::bit_depth), int16_t(1),
                               int16_t(s.get(gd_spec::flags)))) != 0;
  }
  ctx.r[3] = has ? 1 : 0;
}

// HideMenuBar(device): on the main device, the menu bar's height becomes 0 and the gray
// region takes in the whole screen; both are kept for ShowMenuBar.
VH_ROUTINE(HideMenuBar) {
  Frame<8> frame(self);
  uint32_t device = ctx.r[3];
  if (self.call_import(Import::GetMainDevice) != device) return;
  uint32_t rect = frame.local(0);
  uint32_t dev = load<uint32_t>(device);
  for (uint32_t i = 0; i < 8; i += 2) store<uint16_t>(rect + i, load<uint16_t>(dev + kGdRectOffset + i));
  saved_menu_bar_height.set(int16_t(s16(self.call_import(Import::LMGetMBarHeight))));
  self.call_import(Import::LMSetMBarHeight, int16_t(0));
  saved_gray_region.set(self.call_import(Import::NewRgn));
  uint32_t gray = self.call_import(Import::LMGetGrayRgn);
  self.call_import(Import::CopyRgn, gray, saved_gray_region.get());
  uint32_t whole = self.call_import(Import::NewRgn);
  self.call_import(Import::RectRgn, whole, rect);
  gray = self.call_import(Import::LMGetGrayRgn);
  self.call_import(Import::UnionRgn, gray, whole, gray);
  self.call_import(Import::DisposeRgn, whole);
  menu_bar_hidden.set(1);
}

// LowLevelSetEntries(start, count - 1, entries) -> result code: the entries go straight to
// the current device's driver, not through its colour table.
VH_ROUTINE(LowLevelSetEntries) {
  Frame<vd_set_entry_record::kSize + cntrl_param::kSize> frame(self);
  int16_t start = int16_t(s16(ctx.r[3])), count = int16_t(s16(ctx.r[4]));
  uint32_t entries = ctx.r[5];
  uint32_t device = self.call_import(Import::GetGDevice);
  Ref<vd_set_entry_record> record{frame.local(0)};
  Ref<cntrl_param> pb{frame.local(vd_set_entry_record::kSize)};
  record.set(vd_set_entry_record::cs_table, entries);
  record.set(vd_set_entry_record::cs_start, start);
  record.set(vd_set_entry_record::cs_count, count);
  for (uint32_t i = 0; i < cntrl_param::kSize; ++i) store<uint8_t>(pb.address + i, 0);
  pb.set(cntrl_param::io_completion, 0);
  pb.set(cntrl_param::io_vrefnum, 0);
  Ref<gdevice_record> dev = device_record(device);
  pb.set(cntrl_param::io_crefnum, dev.get(gdevice_record::gd_ref_num));
  pb.set(cntrl_param::cs_code,
         dev.get(gdevice_record::gd_type) == kDirectDevice ? kDirectSetEntriesCode : kSetEntriesCode);
  pb.set(cntrl_param::cs_param, record.address);
  ctx.r[3] = uint32_t(s16(self.call_import(Import::PBControlSync, pb.address)));
}

// MatchGDSpec(spec) -> the first qualifying device in the spec's slot, or nil.
VH_ROUTINE(MatchGDSpec) {
  uint32_t spec = ctx.r[3];
  for (uint32_t d = self.call_import(Import::GetDeviceList); d != 0; d = self.call_import(Import::GetNextDevice, d)) {
    if (devices_qualifies(self, d)) {
      int16_t slot = int16_t(s16(self.call(GetSlotFromGDevice, d)));
      if (slot == Ref<gd_spec>{spec}.get(gd_spec::slot)) {
        ctx.r[3] = d;
        return;
      }
    }
    self.poll();
  }
  ctx.r[3] = 0;
}

// MostDevice(rect) -> the qualifying device that shows most of the rectangle (the first of
// equals), or nil when none meets it.
VH_ROUTINE(MostDevice) {
  Frame<8> frame(self);
  uint32_t rect = ctx.r[3];
  uint32_t section = frame.local(0);
  uint32_t best = 0;
  int32_t best_area = 0;
  for (uint32_t d = self.call_import(Import::GetDeviceList); d != 0; d = self.call_import(Import::GetNextDevice, d)) {
    if (devices_qualifies(self, d) &&
        u8(self.call_import(Import::SectRect, rect, load<uint32_t>(d) + kGdRectOffset, section)) != 0) {
      int32_t width = wrap_sub(load<int16_t>(section + 6), load<int16_t>(section + 2));
      int32_t height = wrap_sub(load<int16_t>(section + 4), load<int16_t>(section));
      int32_t area = wrap_mul(width, height);
      if (area > best_area) {
        best_area = area;
        best = d;
      }
    }
    self.poll();
  }
  ctx.r[3] = best;
}

// ShowMenuBar: undoes HideMenuBar; nothing when the bar is shown.
VH_ROUTINE(ShowMenuBar) {
  if (menu_bar_hidden.get() == 0) return;
  self.call_import(Import::LMSetMBarHeight, saved_menu_bar_height.get());
  self.call_import(Import::CopyRgn, saved_gray_region.get(), self.call_import(Import::LMGetGrayRgn));
  self.call_import(Import::DisposeRgn, saved_gray_region.get());
  self.call_import(Import::DrawMenuBar);
  menu_bar_hidden.set(0);
}

// SetDepthGDSpec(spec) -> SetDepth's result, or 0 when there is nothing to switch.
VH_ROUTINE(SetDepthGDSpec) {
  uint32_t spec = ctx.r[3];
  uint32_t device = self.call(MatchGDSpec, spec);
  if (device == 0) {
    ctx.r[3] = 0;
    return;
  }
  Ref<gd_spec> s{spec};
  uint32_t mode = self.call_import(Import::HasDepth, device, s.get(gd_spec::bit_depth), int16_t(1),
                                   int16_t(s.get(gd_spec::flags)));
  if (u16(mode) == 0) {
    ctx.r[3] = 0;
    return;
  }
  ctx.r[3] = uint32_t(s16(self.call_import(Import::SetDepth, device, int16_t(s16(mode)), int16_t(1),
                                           int16_t(s.get(gd_spec::flags)))));
}
