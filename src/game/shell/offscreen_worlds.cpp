// The game's wrappers over offscreen worlds. One mode word chooses the strategy: Toolbox
// worlds kept local (3, the one start-up selects), Toolbox worlds with no flags (2), or a
// world built by hand from a colour port, a device of its own and a block of pixels (1).
#include "game/shell/fades.h"
#include "game/shell/utilities.h"

namespace game {
namespace {

constexpr int16_t kMemFullErr = -108;
constexpr uint32_t kGWorldRecordSize = hand_built_gworld::kSize;
constexpr int16_t kInverseTableResolution = 3;
constexpr uint16_t kHandBuiltDeviceFlags = 0x4401;  // colour, initialised from RAM, no driver

int16_t mode() { return offscreen_mode.get(); }

Ref<gdevice_record> worlds_device_record(uint32_t device) { return Ref<gdevice_record>{load<uint32_t>(device)}; }
Ref<pixmap_record> device_pixmap(uint32_t device) {
  return Ref<pixmap_record>{load<uint32_t>(worlds_device_record(device).get(gdevice_record::gd_pmap))};
}

void worlds_copy_rect(uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < 8; i += 2) store<uint16_t>(to + i, load<uint16_t>(from + i));
}

// The local rectangle moved to (0, 0).
void local_rect_from(Routine& self, uint32_t rect, uint32_t bounds) {
  worlds_copy_rect(rect, bounds);
  Ref<rect_data> r{rect};
  self.call_import(Import::OffsetRect, rect, int16_t(-r.get(rect_data::left)), int16_t(-r.get(rect_data::top)));
}

// The device's pixel map takes a private copy of `table` with its flags cleared and an
// inverse table made for it. Returns HandToHand's result.
int16_t take_color_table_copy(Routine& self, uint32_t device, uint32_t table) {
  self.call_import(Import::DisposeCTable, device_pixmap(device).get(pixmap_record::pm_table));
  Ref<pixmap_record> pm = device_pixmap(device);
  pm.set(pixmap_record::pm_table, table);
  int16_t error = int16_t(s16(self.call_import(Import::HandToHand, pm.address + pixmap_record::pm_table.offset)));
  if (error != 0) return error;
  uint32_t copy = device_pixmap(device).get(pixmap_record::pm_table);
  Ref<ctab_header>{load<uint32_t>(copy)}.set(ctab_header::ct_flags, 0);
  self.call_import(Import::MakeITable, copy, worlds_device_record(device).get(gdevice_record::gd_itable),
                   kInverseTableResolution);
  return 0;
}

// A hand-built world that could not be finished gives back what it had made.
void release_unfinished(Routine& self, uint32_t pixels, uint32_t record, uint32_t device) {
  if (device != 0) self.call_import(Import::DisposeGDevice, device);
  if (record != 0) self.call_import(Import::DisposePtr, record);
  if (pixels != 0) self.call_import(Import::DisposeHandle, pixels);
}

// myNewGWorld's mode 1: a world built by hand over the device under `max_device`.
int16_t new_hand_built_world(Routine& self, uint32_t world_out, uint32_t bounds, uint32_t max_device) {
  Frame<16> frame(self);
  uint32_t rect = frame.local(0), saved_port = frame.local(8), saved_device = frame.local(12);
  local_rect_from(self, rect, bounds);
  Ref<rect_data> r{rect};
  int32_t size = wrap_mul(r.get(rect_data::right), r.get(rect_data::bottom));
  uint32_t pixels = self.call_import(Import::NewHandle, uint32_t(size));
  // The pixels' error is taken before the record is asked for: a record given after all
  // would leave MemError at 0, and the failed world reported as made.
  int16_t pixels_error = pixels == 0 ? int16_t(s16(self.call_import(Import::MemError))) : int16_t(0);
  uint32_t record = self.call_import(Import::NewPtr, kGWorldRecordSize);
  if (pixels == 0 || record == 0) {
    int16_t error = pixels_error != 0 ? pixels_error : int16_t(s16(self.call_import(Import::MemError)));
    release_unfinished(self, pixels, record, 0);
    return error;
  }
  Ref<hand_built_gworld> world{record};
  uint32_t device = self.call_import(Import::NewGDevice, int16_t(0), int32_t(-1));
  world.set(hand_built_gworld::device, device);
  if (device == 0) {
    int16_t error = int16_t(s16(self.call_import(Import::MemError)));
    release_unfinished(self, pixels, record, 0);
    return error;
  }
  // A device made without a pixel map (as this system's NewGDevice makes them) cannot
  // carry the world.
  uint32_t pm_handle = worlds_device_record(device).get(gdevice_record::gd_pmap);
  if (pm_handle == 0 || load<uint32_t>(pm_handle) == 0) {
    release_unfinished(self, pixels, record, device);
    return kMemFullErr;
  }
  Ref<gdevice_record> dev = worlds_device_record(device);
  dev.set(gdevice_record::gd_id, 0);
  dev.set(gdevice_record::gd_type, 0);
  dev.set(gdevice_record::gd_res_pref, kInverseTableResolution);
  dev.set(gdevice_record::gd_search_proc, 0);
  dev.set(gdevice_record::gd_comp_proc, 0);
  worlds_copy_rect(dev.address + kGdRectOffset, rect);
  dev.set(gdevice_record::gd_flags, kHandBuiltDeviceFlags);
  Ref<pixmap_record> pm = device_pixmap(device);
  pm.set(pixmap_record::base_addr, 0);
  worlds_copy_rect(pm.address + kPmBoundsOffset, rect);
  pm.set(pixmap_record::row_bytes, uint16_t(pm.get(pixmap_record::bounds_right)) | kPixMapRowBytesFlag);
  pm.set(pixmap_record::pixel_size, 8);
  pm.set(pixmap_record::cmp_count, 1);
  pm.set(pixmap_record::cmp_size, 8);
  int16_t error = take_color_table_copy(self, device, device_pixmap(max_device).get(pixmap_record::pm_table));
  if (error != 0) {
    // The field still names the other device's table, which is not this device's to free.
    device_pixmap(device).set(pixmap_record::pm_table, 0);
    release_unfinished(self, pixels, record, device);
    return error;
  }
  self.call(myGetGWorld, saved_port, saved_device);
  self.call_import(Import::SetGDevice, device);
  self.call_import(Import::OpenCPort, record);
  self.call_import(Import::RectRgn, world.get(hand_built_gworld::vis_rgn), rect);
  worlds_copy_rect(record + kPortRectOffset, rect);
  world.set(hand_built_gworld::tag, kHandBuiltTag);
  world.set(hand_built_gworld::pixels, pixels);
  world.set(hand_built_gworld::locked, 0);
  store<uint32_t>(world_out, record);
  self.call(mySetGWorld, load<uint32_t>(saved_port), load<uint32_t>(saved_device));
  return 0;
}

// myUpdateGWorld's mode 1: the world resized in place and its colours refreshed; errors go
// to offscreen_error.
void update_hand_built_world(Routine& self, uint32_t world_address, uint32_t bounds, uint32_t table) {
  Frame<8> frame(self);
  uint32_t rect = frame.local(0);
  offscreen_error.set(0);
  local_rect_from(self, rect, bounds);
  Ref<hand_built_gworld> world{world_address};
  Ref<rect_data> r{rect};
  if (r.get(rect_data::right) != world.get(hand_built_gworld::port_rect_right) ||
      r.get(rect_data::bottom) != world.get(hand_built_gworld::port_rect_bottom)) {
    uint32_t size = uint32_t(wrap_mul(r.get(rect_data::right), r.get(rect_data::bottom)));
    self.call_import(Import::SetHandleSize, world.get(hand_built_gworld::pixels), size);
    int16_t error = int16_t(s16(self.call_import(Import::MemError)));
    if (error != 0) {
      self.call_import(Import::DisposeHandle, world.get(hand_built_gworld::pixels));
      world.set(hand_built_gworld::pixels, self.call_import(Import::NewHandle, size));
      error = int16_t(s16(self.call_import(Import::MemError)));
      if (error != 0) offscreen_error.set(error);
    }
    if (offscreen_error.get() == 0) {
      uint32_t device = world.get(hand_built_gworld::device);
      worlds_copy_rect(worlds_device_record(device).address + kGdRectOffset, rect);
      Ref<pixmap_record> pm = device_pixmap(device);
      worlds_copy_rect(pm.address + kPmBoundsOffset, rect);
      pm.set(pixmap_record::row_bytes, uint16_t(pm.get(pixmap_record::bounds_right)) | kPixMapRowBytesFlag);
      self.call_import(Import::RectRgn, world.get(hand_built_gworld::vis_rgn), rect);
      worlds_copy_rect(world_address + kPortRectOffset, rect);
    }
  }
  if (offscreen_error.get() == 0) {
    uint32_t device = world.get(hand_built_gworld::device);
    uint32_t own = device_pixmap(device).get(pixmap_record::pm_table);
    // A world whose last copy failed has no table of its own: it takes one now.
    if (own == 0 || Ref<ctab_header>{load<uint32_t>(own)}.get(ctab_header::ct_seed) !=
                        Ref<ctab_header>{load<uint32_t>(table)}.get(ctab_header::ct_seed)) {
      // A failed copy answers its error itself (MemError keeps an older one), and leaves
      // the field naming the table it was to copy, which is not this device's to keep.
      const int16_t error = take_color_table_copy(self, device, table);
      if (error != 0) {
        device_pixmap(device).set(pixmap_record::pm_table, 0);
        offscreen_error.set(error);
      }
    }
  }
}

}  // namespace
}  // namespace game

// initialize_my_32bqd: every world is a Toolbox world kept local.
VH_ROUTINE(initialize_my_32bqd) { offscreen_mode.set(kOffscreenToolboxLocal); }

// myNewGWorld(world out, depth, bounds, ctab, device, flags) -> result code. The caller's
// flags are never used.
VH_ROUTINE(myNewGWorld) {
  uint32_t world_out = ctx.r[3];
  int16_t depth = int16_t(s16(ctx.r[4]));
  uint32_t bounds = ctx.r[5], ctab = ctx.r[6], device = ctx.r[7];
  uint32_t max_device = self.call_import(Import::GetMaxDevice, bounds);
  int16_t result;
  if (mode() == kOffscreenHandBuilt) {
    result = new_hand_built_world(self, world_out, bounds, max_device);
    offscreen_error.set(result);
  } else {
    uint32_t flags = mode() == kOffscreenToolbox ? 0 : kKeepLocal;
    result = int16_t(s16(self.call_import(Import::NewGWorld, world_out, depth, bounds, ctab, device, flags)));
  }
  ctx.r[3] = uint32_t(int32_t(result));
}

// myDisposeGWorld(world).
VH_ROUTINE(myDisposeGWorld) {
  uint32_t world = ctx.r[3];
  if (mode() == kOffscreenHandBuilt) {
    Ref<hand_built_gworld> w{world};
    self.call_import(Import::DisposeGDevice, w.get(hand_built_gworld::device));
    self.call_import(Import::DisposeHandle, w.get(hand_built_gworld::pixels));
    self.call_import(Import::DisposePtr, world);
    offscreen_error.set(0);
  } else {
    self.call_import(Import::DisposeGWorld, world);
  }
}

// myLockPixels(world) -> 1 when the pixels may be used.
VH_ROUTINE(myLockPixels) {
  uint32_t world = ctx.r[3];
  int16_t m = mode();
  if (m == kOffscreenHandBuilt) {
    Ref<hand_built_gworld> w{world};
    w.set(hand_built_gworld::locked, 1);
    self.call_import(Import::HLock, w.get(hand_built_gworld::pixels));
    uint32_t pixels = load<uint32_t>(w.get(hand_built_gworld::pixels));
    device_pixmap(w.get(hand_built_gworld::device)).set(pixmap_record::base_addr, pixels);
    Ref<pixmap_record>{load<uint32_t>(w.get(hand_built_gworld::port_pixmap))}.set(pixmap_record::base_addr, pixels);
    ctx.r[3] = 1;
    return;
  }
  uint32_t pixmap = m == kOffscreenToolbox ? load<uint32_t>(world + hand_built_gworld::port_pixmap.offset)
                                           : self.call_import(Import::GetGWorldPixMap, world);
  ctx.r[3] = u8(self.call_import(Import::LockPixels, pixmap));
}

// myUnlockPixels(world).
VH_ROUTINE(myUnlockPixels) {
  uint32_t world = ctx.r[3];
  int16_t m = mode();
  if (m == kOffscreenHandBuilt) {
    Ref<hand_built_gworld> w{world};
    w.set(hand_built_gworld::locked, 0);
    self.call_import(Import::HUnlock, w.get(hand_built_gworld::pixels));
    device_pixmap(w.get(hand_built_gworld::device)).set(pixmap_record::base_addr, 0);
    return;
  }
  uint32_t pixmap = m == kOffscreenToolbox ? load<uint32_t>(world + hand_built_gworld::port_pixmap.offset)
                                           : self.call_import(Import::GetGWorldPixMap, world);
  self.call_import(Import::UnlockPixels, pixmap);
}

// myGetGWorldPixMap(world) -> its pixel map.
VH_ROUTINE(myGetGWorldPixMap) {
  uint32_t world = ctx.r[3];
  int16_t m = mode();
  if (m == kOffscreenHandBuilt || m == kOffscreenToolbox) ctx.r[3] = load<uint32_t>(world + hand_built_gworld::port_pixmap.offset);
  else ctx.r[3] = self.call_import(Import::GetGWorldPixMap, world);
}

// myGetPixBaseAddr(world) -> the address of its pixels.
VH_ROUTINE(myGetPixBaseAddr) {
  uint32_t world = ctx.r[3];
  int16_t m = mode();
  if (m == kOffscreenHandBuilt) {
    ctx.r[3] = load<uint32_t>(Ref<hand_built_gworld>{world}.get(hand_built_gworld::pixels));
    return;
  }
  uint32_t pixmap = m == kOffscreenToolbox ? load<uint32_t>(world + hand_built_gworld::port_pixmap.offset)
                                           : self.call_import(Import::GetGWorldPixMap, world);
  ctx.r[3] = self.call_import(Import::GetPixBaseAddr, pixmap);
}

// myGetGWorld(port out, device out).
VH_ROUTINE(myGetGWorld) {
  uint32_t port = ctx.r[3], device = ctx.r[4];
  if (mode() == kOffscreenHandBuilt) {
    self.call_import(Import::GetPort, port);
    store<uint32_t>(device, self.call_import(Import::GetGDevice));
  } else {
    self.call_import(Import::GetGWorld, port, device);
  }
}

// mySetGWorld(port, device): a hand-built world brings its own device.
VH_ROUTINE(mySetGWorld) {
  uint32_t port = ctx.r[3], device = ctx.r[4];
  if (mode() == kOffscreenHandBuilt) {
    self.call_import(Import::SetPort, port);
    Ref<hand_built_gworld> w{port};
    bool own = w.get(hand_built_gworld::tag) == kHandBuiltTag;
    self.call_import(Import::SetGDevice, own ? w.get(hand_built_gworld::device) : device);
  } else {
    self.call_import(Import::SetGWorld, port, device);
  }
}

// myUpdateGWorld(world in/out, depth, bounds, ctab, device) -> result code.
VH_ROUTINE(myUpdateGWorld) {
  uint32_t world_inout = ctx.r[3];
  int16_t depth = int16_t(s16(ctx.r[4]));
  uint32_t bounds = ctx.r[5], ctab = ctx.r[6], device = ctx.r[7];
  uint32_t current = load<uint32_t>(world_inout);
  uint32_t max_device = self.call_import(Import::GetMaxDevice, bounds);
  uint32_t table = device_pixmap(max_device).get(pixmap_record::pm_table);
  int16_t m = mode();
  if (m == kOffscreenToolbox) {
    // The new world's result is not looked at: mode 2 answers 0 whatever happened.
    self.call_import(Import::DisposeGWorld, current);
    self.call_import(Import::NewGWorld, world_inout, depth, bounds, ctab, device, uint32_t(0));
    ctx.r[3] = 0;
  } else if (m == kOffscreenHandBuilt) {
    update_hand_built_world(self, current, bounds, table);
    ctx.r[3] = 0;
  } else {
    uint32_t flags = self.call_import(Import::UpdateGWorld, world_inout, depth, bounds, ctab, device, uint32_t(0));
    ctx.r[3] = uint32_t(s16(flags));
  }
}
