// The screen: its pixel buffer, PixMap, colour table, graphics device and GrayRgn; the
// depth changes; the device queries.
#include <cstring>

#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw_state.h"
#include "toolbox/toolbox_internal.h"

// Builds the one emulated display in guest memory (pixel buffer, PixMap, 8-bit colour table,
// device record and desktop region) and keeps its addresses and handles in a single host-side
// state object. The screen and device queries first call qd_init_screen, which does its work once,
// so they may come in any order. A depth change rewrites the device's PixMap and the registered
// screen PixMaps, then reloads the host palette and clears the pixels. The handlers at the end
// pass guest registers to these functions and put results in r3.
QdState& qd_state() {
  static QdState state;
  return state;
}

// Forgets the host side only: guest blocks are not released, and the next qd_init_screen allocates
// a new screen.
void qd_reset_for_tests() { qd_state() = QdState{}; }

// ---- Guest record helpers --------------------------------------------------------------

uint32_t qd_deref(uint32_t handle) { return handle ? guest_read32(handle) : 0; }

QdRgb qd_read_rgb(uint32_t addr) { return {guest_read16(addr), guest_read16(addr + 2), guest_read16(addr + 4)}; }

void qd_write_rgb(uint32_t addr, const QdRgb& c) {
  guest_write16(addr, c.red);
  guest_write16(addr + 2, c.green);
  guest_write16(addr + 4, c.blue);
}

// Stops the program when memory runs out, so callers may dereference the result without a check.
uint32_t qd_new_zeroed_handle(uint32_t size) {
  uint32_t h = new_handle(size, true);
  // A null handle here would make every later write land in low memory.
  if (!h || !qd_deref(h)) fatal_error("out of memory: QuickDraw needs a %u-byte handle", size);
  return h;
}

// Stores the box exactly as given, even when empty, whereas qd_set_region_rect turns an empty box
// into zeros.
uint32_t qd_new_rect_region(const QdRect& r) {
  uint32_t h = qd_new_zeroed_handle(kRectRegionSize);
  uint32_t p = qd_deref(h);
  guest_write16(p + kRgnSize, kRectRegionSize);
  qd_write_rect(p + kRgnBBox, r);
  return h;
}

// ---- PixMaps ---------------------------------------------------------------------------

void qd_set_pixmap_depth(uint32_t pixmap, int32_t depth, uint32_t ctab) {
  QdRect b = qd_read_rect(pixmap + kPmBounds);
  // Adding 31 rounds a row up to whole 32-bit words: 13 pixels at 8 bits give 104 + 31 = 135, so 4
  // words or 16 bytes.
  int64_t width = int64_t(b.right) - b.left;
  int64_t words = width * depth + 31;
  // C++ division rounds towards zero, so negative widths need their own branch: -41 must give -2,
  // not -1.
  words = words >= 0 ? words / 32 : -((-words + 31) / 32);  // rounds down, as "div" does
  guest_write16(pixmap + kPmRowBytes, uint16_t(words * 4) | kPixMapFlag);
  // Above 8 bits a pixel holds three colour components instead of a table index; at 16 bits each
  // component has 5 bits.
  bool direct = depth > 8;
  guest_write16(pixmap + kPmPixelType, direct ? 16 : 0);
  guest_write16(pixmap + kPmPixelSize, uint16_t(depth));
  guest_write16(pixmap + kPmCmpCount, direct ? 3 : 1);
  guest_write16(pixmap + kPmCmpSize, uint16_t(depth == 16 ? 5 : depth == 32 ? 8 : depth));
  guest_write32(pixmap + kPmTable, ctab);
}

uint32_t qd_new_pixmap(uint32_t pixels, int32_t depth, const QdRect& bounds, uint32_t ctab) {
  uint32_t h = qd_new_zeroed_handle(kPixMapSize);
  uint32_t p = qd_deref(h);
  guest_write32(p + kPmBaseAddr, pixels);
  // The bounds must be in place before qd_set_pixmap_depth, which computes the row bytes from
  // them.
  qd_write_rect(p + kPmBounds, bounds);
  // 72 pixels per inch as a 16.16 fixed-point number: 0x48 is 72.
  guest_write32(p + kPmHRes, 0x00480000);
  guest_write32(p + kPmVRes, 0x00480000);
  qd_set_pixmap_depth(p, depth, ctab);
  return h;
}

// ---- The screen ------------------------------------------------------------------------

namespace {

// The screen's own 8-bit table: the standard colours with the seed of the built-in 'clut' 8,
// entries by position.
uint32_t make_screen_ctab() {
  uint32_t h = qd_make_ctab(qd_default_clut(), 8);
  // With this flag qd_read_ctab indexes by position and ignores the value words.
  guest_write16(qd_deref(h) + kCtFlags, kCtDeviceFlag);
  return h;
}

}  // namespace

// Creates the screen on the first call and returns at once on later ones.
void qd_init_screen() {
  QdState& s = qd_state();
  // The main device handle doubles as the "already built" mark and is set only near the end.
  // Nothing called before that point may call back into qd_init_screen, or it would build a second
  // screen without end.
  if (s.main_device) return;
  s.screen_base = system_alloc(kScreenBufferSize, 4096);
  uint32_t table = make_screen_ctab();
  uint32_t pm = qd_new_pixmap(s.screen_base, 8, kScreenRect, table);
  // The set holds the address of the PixMap record, not its handle.
  s.screen_pixmaps.insert(qd_deref(pm));

  uint32_t dev_h = qd_new_zeroed_handle(kGDeviceSize);
  uint32_t itable = qd_new_zeroed_handle(16);
  uint32_t dev = qd_deref(dev_h);
  guest_write16(dev + kGdRefNum, uint16_t(kScreenRefNum));
  guest_write16(dev + kGdType, 0);
  guest_write32(dev + kGdITable, itable);
  guest_write16(dev + kGdResPref, 4);
  // TestDeviceAttribute reads these bits; 0, 10, 11, 13 and 15 are set.
  guest_write16(dev + kGdFlags, 0xAC01);
  guest_write32(dev + kGdPMap, pm);
  qd_write_rect(dev + kGdRect, kScreenRect);
  guest_write32(dev + kGdMode, 128);

  s.main_device = s.current_device = dev_h;
  guest_write32(kMainDeviceGlobal, dev_h);
  guest_write32(kDeviceListGlobal, dev_h);
  guest_write32(kTheGDeviceGlobal, dev_h);

  // The desktop region is the full screen width, starting just below the menu bar.
  s.gray_region = qd_new_rect_region({kMenuBarHeight, 0, int16_t(kScreenHeight), int16_t(kScreenWidth)});
  guest_write32(kGrayRgnGlobal, s.gray_region);
}

uint32_t qd_main_device() {
  qd_init_screen();
  return qd_state().main_device;
}

uint32_t qd_current_device() {
  qd_init_screen();
  return qd_state().current_device;
}

// Changes the host state and the guest's low-memory global together, so code that reads either
// sees the same device.
void qd_set_current_device(uint32_t device) {
  qd_init_screen();
  qd_state().current_device = device;
  guest_write32(kTheGDeviceGlobal, device);
}

uint32_t qd_screen_base() {
  qd_init_screen();
  return qd_state().screen_base;
}

uint32_t qd_gray_region() {
  qd_init_screen();
  return qd_state().gray_region;
}

// Reads the main device's PixMap on each call, so a depth change shows at once.
ScreenInfo qd_screen_info() {
  qd_init_screen();
  ScreenInfo info;
  info.base = qd_state().screen_base;
  uint32_t pm = device_pixmap(qd_state().main_device);
  info.depth = int16_t(guest_read16(pm + kPmPixelSize));
  info.rowBytes = guest_read16(pm + kPmRowBytes) & kRowBytesMask;
  return info;
}

// Mode codes 128 to 133 stand for depths 1, 2, 4, 8, 16 and 32, so 131 gives 1 << 3 = 8. A 0 means
// 8, and other values are taken as depths already.
int32_t qd_depth_for_mode(int32_t d) {
  if (d >= 128 && d <= 133) return 1 << (d - 128);
  return d == 0 ? 8 : d;
}

// Accepts a depth or a mode code. The PixMaps are rewritten first, because the palette reload
// reads the main device's table through them.
void qd_set_depth(uint32_t device, int32_t depth_or_mode) {
  qd_init_screen();
  QdState& s = qd_state();
  int32_t depth = qd_depth_for_mode(depth_or_mode);
  uint32_t p = device_pixmap(device);
  // At 8 bits the screen gets a new default table: earlier SetEntries changes are gone.
  uint32_t table = depth == 8 ? make_screen_ctab() : (p ? guest_read32(p + kPmTable) : 0);
  if (p) {
    qd_set_pixmap_depth(p, depth, table);
    guest_write16(qd_deref(device) + kGdType, depth <= 8 ? 0 : 2);
  }
  uint16_t screen_row_bytes = uint16_t(kScreenWidth * depth / 8);
  for (uint32_t pm : s.screen_pixmaps) {
    // A record whose block was freed and reused no longer describes the screen; rewriting
    // it would corrupt whatever now lives there.
    if (guest_read32(pm + kPmBaseAddr) != s.screen_base) continue;
    qd_set_pixmap_depth(pm, depth, table);
    // Replaces the row bytes just computed from the record's own bounds. A record covering only
    // part of the screen must still step by a full screen row to reach the next line.
    guest_write16(pm + kPmRowBytes, screen_row_bytes | kPixMapFlag);
  }
  // Row bytes of the screen's bit map in the InitGraf globals: the map starts 122 below thePort
  // and the field is 4 bytes in.
  if (s.globals_ptr) guest_write16(s.globals_ptr - 118, screen_row_bytes);
  qd_palette_from_device();
  // The old pixels have no meaning at the new depth, so the buffer is cleared.
  std::memset(guest_ptr(s.screen_base), 0, kScreenBufferSize);
  log_print(LOG_GFX, "SetDepth %d\n", depth);
}

// ---- Handlers --------------------------------------------------------------------------

namespace {

void h_get_main_device(GuestContext& ctx) { ctx.r[3] = qd_main_device(); }

void h_get_next_device(GuestContext& ctx) {
  uint32_t dev = qd_deref(ctx.r[3]);
  ctx.r[3] = dev ? guest_read32(dev + kGdNextGD) : 0;
}

void h_get_gdevice(GuestContext& ctx) { ctx.r[3] = qd_current_device(); }

// A null device is ignored and the current one stays.
void h_set_gdevice(GuestContext& ctx) {
  if (ctx.r[3]) qd_set_current_device(ctx.r[3]);
}

void h_test_device_attribute(GuestContext& ctx) {
  uint32_t dev = qd_deref(ctx.r[3]);
  uint16_t flags = dev ? guest_read16(dev + kGdFlags) : 0;
  // The mask keeps the shift within the 16 flag bits: attribute 11 on 0xAC01 gives 1.
  ctx.r[3] = (flags >> (ctx.r[4] & 15)) & 1;
}

// Answers with the mode code that qd_depth_for_mode turns back into the same depth, or 0 for a
// depth not offered, such as 2 or 4. The device in r3 is not looked at.
void h_has_depth(GuestContext& ctx) {
  switch (int16_t(ctx.r[4])) {
    case 1: ctx.r[3] = 128; break;
    case 8: ctx.r[3] = 131; break;
    case 16: ctx.r[3] = 132; break;
    case 32: ctx.r[3] = 133; break;
    default: ctx.r[3] = 0; break;
  }
}

void h_set_depth(GuestContext& ctx) {
  qd_set_depth(ctx.r[3], int16_t(ctx.r[4]));
  ctx.r[3] = 0;
}

// Returns the guest's global rather than the host copy, so a handle the guest stored there is
// honoured.
void h_get_gray_rgn(GuestContext& ctx) {
  qd_init_screen();
  ctx.r[3] = guest_read32(kGrayRgnGlobal);
}

// There is a single built-in screen, so three different queries share one handler.
VH_REGISTER_HANDLER("GetDeviceList", h_get_main_device);
VH_REGISTER_HANDLER("GetMainDevice", h_get_main_device);
VH_REGISTER_HANDLER("GetMaxDevice", h_get_main_device);
VH_REGISTER_HANDLER("GetNextDevice", h_get_next_device);
VH_REGISTER_HANDLER("GetGDevice", h_get_gdevice);
VH_REGISTER_HANDLER("SetGDevice", h_set_gdevice);
VH_REGISTER_HANDLER("TestDeviceAttribute", h_test_device_attribute);
VH_REGISTER_HANDLER("HasDepth", h_has_depth);
VH_REGISTER_HANDLER("SetDepth", h_set_depth);
VH_REGISTER_HANDLER("GetGrayRgn", h_get_gray_rgn);

}  // namespace
