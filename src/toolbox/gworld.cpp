// Offscreen graphics worlds and the small pixel-map routines around them: NewGWorld,
// UpdateGWorld, DisposeGWorld, SetGWorld, GetGWorld, GetGWorldPixMap, GetPixBaseAddr,
// LockPixels and NewPixMap.
#include "toolbox/gworld.h"

#include <algorithm>
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/copybits.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw_state.h"

namespace {

constexpr uint16_t kGWorldDeviceFlags = 0x0401;
constexpr uint32_t kITableSize = 16;

// Reads the depth through the main device's PixMap, so the screen must exist; both callers run
// qd_init_screen first.
int32_t screen_depth() {
  uint32_t pm = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));
  return int16_t(guest_read16(pm + kPmPixelSize));
}

bool supported_depth(int32_t depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// A new handle holding a byte copy of the colour table `ctab`; 0 when the heap is full.
uint32_t copy_ctab(uint32_t ctab) {
  uint32_t p = qd_deref(ctab);
  uint32_t size = handle_size(ctab);
  if (p && size == 0) {
    // Not a handle the Memory Manager knows: take the size its header declares.
    int32_t entries = std::clamp<int32_t>(int16_t(guest_read16(p + kCtSize)), 0, 255) + 1;
    // The header field is the entry count less one, so the clamp to 0..255 yields 1 to 256
    // entries.
    size = kCtTable + kColorSpecSize * uint32_t(entries);
  }
  uint32_t h = new_handle(size, true);
  if (!h) return 0;
  if (p && size) std::memmove(guest_ptr(qd_deref(h)), guest_ptr(p), size);
  return h;
}

// The colour table a new world of `depth` starts with; 0 when the heap is full.
uint32_t world_ctab(int32_t depth, uint32_t given) {
  // Direct depths ignore `given` and get a one-entry table. A handle is still needed, because
  // qd_new_gworld takes 0 as a failure.
  if (depth > 8) return qd_make_ctab({QdRgb{}}, 0);
  // The world owns its table and qd_dispose_gworld frees it, so the caller's handle must not be
  // stored directly.
  if (given) return copy_ctab(given);
  if (depth == 8) {
    uint32_t pm = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));
    uint32_t table = pm ? guest_read32(pm + kPmTable) : 0;
    // An 8-bit world starts with the screen's colours and carries over that table's seed.
    return qd_make_ctab(qd_read_ctab(table), qd_deref(table) ? qd_ctab_seed(table) : 0);
  }
  // A grey ramp from white (entry 0) to black (entry n - 1).
  uint32_t n = 1u << depth;
  std::vector<QdRgb> greys(n);
  for (uint32_t i = 0; i < n; ++i) {
    // For depth 2 the levels are 0xFFFF, 0xAAAA, 0x5555 and 0. The divisor is at least 1, since
    // depth 1 already gives two entries.
    uint16_t l = uint16_t(0xFFFF - i * 0xFFFF / (n - 1));
    greys[i] = {l, l, l};
  }
  return qd_make_ctab(greys, 0);
}

// Builds the world's device around the same PixMap handle the port uses, so both describe one
// pixel block. The inverse table handle made here belongs to the device and is freed with it.
uint32_t new_world_device(uint32_t pixmap, int32_t depth, const QdRect& bounds) {
  uint32_t h = qd_new_zeroed_handle(kGDeviceSize);
  uint32_t dev = qd_deref(h);
  guest_write16(dev + kGdType, depth <= 8 ? 0 : 2);
  guest_write32(dev + kGdITable, qd_new_zeroed_handle(kITableSize));
  guest_write16(dev + kGdFlags, kGWorldDeviceFlags);
  guest_write32(dev + kGdPMap, pixmap);
  qd_write_rect(dev + kGdRect, bounds);
  return h;
}

}  // namespace

// Allocates the pixels, port block and colour table first, since those are the steps that can be
// undone here, then builds the records on top of them. `out` is written once everything is in
// place.
int16_t qd_new_gworld(uint32_t& out, int32_t depth, const QdRect& bounds, uint32_t ctab) {
  qd_init_screen();
  if (depth == 0) depth = screen_depth();
  if (rect_empty(bounds) || !supported_depth(depth)) return kParamErr;
  int64_t width = rect_width(bounds), height = rect_height(bounds);
  // Rows are rounded up to whole 4-byte units: 10 pixels at depth 8 are 80 bits, (80 + 31) / 32 =
  // 3 units, 12 bytes. The 64-bit arithmetic lets the size check see the true product before it is
  // narrowed.
  int64_t row_bytes = (width * depth + 31) / 32 * 4;
  int64_t size = row_bytes * height;
  if (size > int64_t(UINT32_MAX)) return kGWorldMemFullErr;

  uint32_t pixels = heap_alloc(uint32_t(size), true);
  if (!pixels) return kGWorldMemFullErr;
  uint32_t port = heap_alloc(kGWorldPortBlockSize, true);
  // A missing port block also leaves `table` at 0, so one branch unwinds both failures.
  uint32_t table = port ? world_ctab(depth, ctab) : 0;
  if (!table) {
    if (port) heap_free(port);
    heap_free(pixels);
    return kGWorldMemFullErr;
  }
  uint32_t pixmap = qd_new_pixmap(pixels, depth, bounds, table);
  uint32_t device = new_world_device(pixmap, depth, bounds);
  qd_open_port(port, pixmap);
  guest_write16(port + kPortVersion, kOffscreenPortVersion);

  // From here on the port counts as a world for qd_gworld_info, qd_set_gworld, qd_update_gworld
  // and qd_dispose_gworld.
  qd_state().gworlds[port] = GWorldInfo{pixels, device, depth};
  out = port;
  log_print(LOG_GFX, "NewGWorld %dx%d depth %d -> port %08X pixels %08X\n", int(width), int(height), depth, port,
            pixels);
  return 0;
}

void qd_dispose_gworld(uint32_t port) {
  auto& worlds = qd_state().gworlds;
  auto it = worlds.find(port);
  if (it == worlds.end()) return;
  // Everything the world made goes back to the heap: a game that rebuilds its worlds on
  // each screen change would otherwise lose a few kilobytes every time.
  uint32_t pixmap = guest_read32(port + kPortPixMap);
  // The colour table is reachable through the PixMap record alone, so it goes before the PixMap;
  // the inverse table goes before its device for the same reason.
  if (uint32_t pm = qd_deref(pixmap)) dispose_handle(guest_read32(pm + kPmTable));
  dispose_handle(pixmap);
  if (uint32_t dev = qd_deref(it->second.device)) dispose_handle(guest_read32(dev + kGdITable));
  dispose_handle(it->second.device);
  // The port is closed while its block is still allocated, and the map entry is erased after the
  // last use of `it`.
  qd_close_port(port);
  heap_free(it->second.pixels);
  worlds.erase(it);
  heap_free(port);
}

uint32_t qd_update_gworld(uint32_t port_ptr, int32_t depth, const QdRect& bounds, uint32_t ctab) {
  qd_init_screen();
  uint32_t old = guest_read32(port_ptr);
  if (depth == 0) depth = screen_depth();
  if (qd_gworld_info(old)) {
    BitsView v = qd_bits_view(old);
    int32_t ow = rect_width(v.bounds), oh = rect_height(v.bounds);
    // Just depth, width and height are compared. A different origin or colour table alone returns
    // 0 and leaves the world as it was.
    if (v.depth == depth && ow == rect_width(bounds) && oh == rect_height(bounds)) return 0;
    log_print(LOG_GFX, "UpdateGWorld: %dx%d depth %d -> %dx%d depth %d\n", ow, oh, v.depth, rect_width(bounds),
              rect_height(bounds), depth);
  }
  uint32_t port = 0;
  // The new world is made before the old one is freed, so a failure leaves the old one usable. The
  // heap must hold both for a moment, and the old pixels are not carried over.
  int16_t err = qd_new_gworld(port, depth, bounds, ctab);
  // The error is sign-extended into the 32-bit result: -108 becomes 0xFFFFFF94.
  if (err) return uint32_t(int32_t(err));
  if (old) qd_dispose_gworld(old);
  guest_write32(port_ptr, port);
  return kGWorldRebuilt;
}

// The pointer leads into the shared table of worlds, so do not keep it past qd_dispose_gworld of
// that port.
const GWorldInfo* qd_gworld_info(uint32_t port) {
  const auto& worlds = qd_state().gworlds;
  auto it = worlds.find(port);
  return it == worlds.end() ? nullptr : &it->second;
}

void qd_set_gworld(uint32_t port, uint32_t device) {
  qd_set_port(port);
  const GWorldInfo* world = qd_gworld_info(port);
  // A world's own device wins over the one passed in, which counts just for ports that are not
  // worlds.
  uint32_t chosen = world && world->device ? world->device : device ? device : qd_main_device();
  qd_set_current_device(chosen);
}

namespace {

QdRect rect_arg(uint32_t addr) { return qd_read_rect(addr); }

void h_new_gworld(GuestContext& ctx) {
  uint32_t port = 0;
  int16_t err = qd_new_gworld(port, int16_t(ctx.r[4]), rect_arg(ctx.r[5]), ctx.r[6]);
  // r3 carries the address for the new port on entry and the result on exit, so the port is stored
  // before r3 is overwritten. On failure the guest's variable is untouched.
  if (err == 0) guest_write32(ctx.r[3], port);
  ctx.r[3] = uint32_t(int32_t(err));
}

void h_update_gworld(GuestContext& ctx) {
  ctx.r[3] = qd_update_gworld(ctx.r[3], int16_t(ctx.r[4]), rect_arg(ctx.r[5]), ctx.r[6]);
}

void h_dispose_gworld(GuestContext& ctx) { qd_dispose_gworld(ctx.r[3]); }

void h_set_gworld(GuestContext& ctx) { qd_set_gworld(ctx.r[3], ctx.r[4]); }

void h_get_gworld(GuestContext& ctx) {
  uint32_t port = qd_current_port(), device = qd_current_device();
  guest_write32(ctx.r[3], port);
  guest_write32(ctx.r[4], device);
}

void h_get_gworld_pixmap(GuestContext& ctx) { ctx.r[3] = guest_read32(ctx.r[3] + kPortPixMap); }

void h_get_pix_base_addr(GuestContext& ctx) {
  uint32_t pm = qd_deref(ctx.r[3]);
  ctx.r[3] = pm ? guest_read32(pm + kPmBaseAddr) : 0;
}

// Pixel blocks are reached by plain address with no handle to lock, so the answer is always 1.
void h_lock_pixels(GuestContext& ctx) { ctx.r[3] = 1; }

// The new PixMap has no pixels, empty bounds and no colour table; the guest has to fill those in.
void h_new_pixmap(GuestContext& ctx) { ctx.r[3] = qd_new_pixmap(0, 8, QdRect{}, 0); }

VH_REGISTER_HANDLER("NewGWorld", h_new_gworld);
VH_REGISTER_HANDLER("UpdateGWorld", h_update_gworld);
VH_REGISTER_HANDLER("DisposeGWorld", h_dispose_gworld);
VH_REGISTER_HANDLER("SetGWorld", h_set_gworld);
VH_REGISTER_HANDLER("GetGWorld", h_get_gworld);
VH_REGISTER_HANDLER("GetGWorldPixMap", h_get_gworld_pixmap);
VH_REGISTER_HANDLER("GetPixBaseAddr", h_get_pix_base_addr);
VH_REGISTER_HANDLER("LockPixels", h_lock_pixels);
VH_REGISTER_HANDLER("NewPixMap", h_new_pixmap);

}  // namespace
