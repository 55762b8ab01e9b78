// The QuickDraw globals, colour ports, and the current port: InitGraf, OpenCPort, GetPort
// and SetPort.
#include <cstring>

#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw_state.h"
#include "toolbox/toolbox_internal.h"

namespace {

// Offsets of the globals below thePort (negative, from the address of thePort).
constexpr uint32_t kWhiteOff = 8, kBlackOff = 16, kGrayOff = 24, kLtGrayOff = 32, kDkGrayOff = 40;
// The arrow cursor is one run of memory: 16 data words from 108 to 76 below thePort, 16 mask words
// from 76 to 44, then the two hot spot words.
constexpr uint32_t kArrowOff = 108, kArrowMaskOff = 76, kArrowHotSpotOff = 44;
// The screen's bit map takes 14 bytes (address 4, row bytes 2, bounds 8) and ends where the arrow
// starts: 122 - 14 = 108.
constexpr uint32_t kScreenBitsOff = 122, kRandSeedOff = 126;

constexpr uint16_t kArrowData[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                     0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
constexpr uint16_t kArrowMask[16] = {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80,
                                     0xFFC0, 0xFFE0, 0xFE00, 0xEF00, 0xCF00, 0x8780, 0x0780, 0x0380};

// Fills the 8 pattern rows with `a` on even rows and `b` on odd ones.
void write_pattern(uint32_t addr, uint8_t a, uint8_t b) {
  for (uint32_t i = 0; i < 8; i += 2) {
    guest_write8(addr + i, a);
    guest_write8(addr + i + 1, b);
  }
}

// A PixPat handle whose 8-byte pattern is all `byte`.
uint32_t new_pixpat(uint8_t byte) {
  uint32_t h = qd_new_zeroed_handle(kPixPatSize);
  std::memset(guest_ptr(qd_deref(h) + kPpPat1Data), byte, 8);
  return h;
}

}  // namespace

// `p` is the address of thePort, and the other globals are written below it, so the guest must own
// at least kRandSeedOff bytes before `p` as well as the 4 at `p`.
void qd_init_graf(uint32_t p) {
  QdState& s = qd_state();
  s.globals_ptr = p;
  // Must run before the screen base and main device are read below, since it fills them in.
  qd_init_screen();
  write_pattern(p - kWhiteOff, 0x00, 0x00);
  write_pattern(p - kBlackOff, 0xFF, 0xFF);
  write_pattern(p - kGrayOff, 0xAA, 0x55);
  write_pattern(p - kLtGrayOff, 0x88, 0x22);
  write_pattern(p - kDkGrayOff, 0x77, 0xDD);
  for (uint32_t r = 0; r < 16; ++r) {
    guest_write16(p - kArrowOff + 2 * r, kArrowData[r]);
    guest_write16(p - kArrowMaskOff + 2 * r, kArrowMask[r]);
  }
  guest_write16(p - kArrowHotSpotOff, 1);
  guest_write16(p - kArrowHotSpotOff + 2, 1);
  uint32_t bits = p - kScreenBitsOff;
  guest_write32(bits + kBmBaseAddr, s.screen_base);
  uint32_t pm = device_pixmap(s.main_device);
  // The PixMap's word also carries kPixMapFlag; the mask leaves only the row width for this plain
  // bit map.
  guest_write16(bits + kBmRowBytes, guest_read16(pm + kPmRowBytes) & kRowBytesMask);
  qd_write_rect(bits + kBmBounds, {0, 0, int16_t(kScreenHeight), int16_t(kScreenWidth)});
  guest_write32(p - kRandSeedOff, 1);
  // The default port is created once. A later InitGraf with other globals points them at the same
  // port, with its contents as they stand.
  if (!s.default_port) {
    s.default_port = system_alloc(kPortRecordSize, 4);
    qd_open_port(s.default_port, 0);
  }
  guest_write32(p, s.default_port);
}

uint32_t qd_globals_ptr() { return qd_state().globals_ptr; }
uint32_t qd_default_port() { return qd_state().default_port; }

// Reads thePort from guest memory on each call, so a port the guest stored there directly counts
// too. The default port stands in when thePort is 0; before the first InitGraf that is 0 as well.
uint32_t qd_current_port() {
  const QdState& s = qd_state();
  if (s.globals_ptr) {
    uint32_t port = guest_read32(s.globals_ptr);
    if (port) return port;
  }
  return s.default_port;
}

uint32_t qd_require_port() {
  uint32_t port = qd_current_port();
  if (!port) fatal_error("QuickDraw call with no current port");
  return port;
}

// Writes both places where the guest can look for the port. Before InitGraf there is no thePort,
// so only the low-memory global is set.
void qd_set_port(uint32_t port) {
  if (qd_state().globals_ptr) guest_write32(qd_state().globals_ptr, port);
  guest_write32(kCurrentPortGlobal, port);
}

// Clears and refills the whole record, so `port` must address kPortRecordSize bytes and nothing it
// held before survives. A `pixmap_handle` of 0 asks for a private copy of the current device's
// PixMap.
void qd_open_port(uint32_t port, uint32_t pixmap_handle) {
  QdState& s = qd_state();
  qd_init_screen();
  std::memset(guest_ptr(port), 0, kPortRecordSize);
  if (!pixmap_handle) {
    pixmap_handle = qd_new_zeroed_handle(kPixMapSize);
    uint32_t copy = qd_deref(pixmap_handle);
    uint32_t source = device_pixmap(s.current_device);
    // Only the PixMap record is duplicated: its base address and table handle are copied, so
    // pixels and colour table stay shared with the device.
    if (source) std::memmove(guest_ptr(copy), guest_ptr(source), kPixMapSize);
    // A copy that points at the screen is registered so that qd_set_depth rewrites it too; without
    // this the port would keep drawing at the old depth.
    if (guest_read32(copy + kPmBaseAddr) == s.screen_base) s.screen_pixmaps.insert(copy);
  }
  guest_write32(port + kPortPixMap, pixmap_handle);
  guest_write16(port + kPortVersion, kColourPortVersion);
  uint32_t pm = qd_deref(pixmap_handle);
  QdRect rect = pm ? qd_read_rect(pm + kPmBounds) : QdRect{};
  qd_write_rect(port + kPortRect, rect);
  guest_write32(port + kPortBkPixPat, new_pixpat(0x00));
  guest_write32(port + kPortPnPixPat, new_pixpat(0xFF));
  guest_write32(port + kPortFillPixPat, new_pixpat(0xFF));
  qd_write_rgb(port + kPortRgbFgColor, {0, 0, 0});
  qd_write_rgb(port + kPortRgbBkColor, {0xFFFF, 0xFFFF, 0xFFFF});
  guest_write32(port + kPortVisRgn, qd_new_rect_region(rect));
  // The clip region starts as the widest 16-bit rectangle, so it limits nothing until the guest
  // narrows it, while the visible region is held to the PixMap's bounds.
  guest_write32(port + kPortClipRgn, qd_new_rect_region({-32768, -32768, 32767, 32767}));
  guest_write16(port + kPortPnSize, 1);
  guest_write16(port + kPortPnSize + 2, 1);
  guest_write16(port + kPortPnMode, uint16_t(kPatCopy));
  guest_write16(port + kPortTxMode, uint16_t(kSrcOr));
  guest_write32(port + kPortFgColor, kBlackColor);
  guest_write32(port + kPortBkColor, kWhiteColor);
}

// Disposes the handles qd_open_port created for this port and zeroes each field, so no stale
// handle stays behind. The PixMap handle is left alone, as it may have come from the caller.
void qd_close_port(uint32_t port) {
  for (uint32_t field : {kPortBkPixPat, kPortPnPixPat, kPortFillPixPat, kPortVisRgn, kPortClipRgn}) {
    dispose_handle(guest_read32(port + field));
    guest_write32(port + field, 0);
  }
}

// Both top bits mark a colour port. An old-style port has its bit map's row bytes in this word,
// with those bits clear.
bool qd_is_colour_port(uint32_t port) { return (guest_read16(port + kPortVersion) & 0xC000) == 0xC000; }

// Gives 0 for an old-style port as well as for a null PixMap handle, so callers must test the
// result.
uint32_t qd_port_pixmap(uint32_t port) {
  return qd_is_colour_port(port) ? qd_deref(guest_read32(port + kPortPixMap)) : 0;
}

// An old-style port knows only two colours here: white stays white, and any other foreground value
// counts as black.
QdRgb qd_port_fore_rgb(uint32_t port) {
  if (qd_is_colour_port(port)) return qd_read_rgb(port + kPortRgbFgColor);
  return guest_read32(port + kPortFgColor) == kWhiteColor ? QdRgb{0xFFFF, 0xFFFF, 0xFFFF} : QdRgb{};
}

// The opposite default to the foreground: only black stays black, and any other old-style
// background value counts as white.
QdRgb qd_port_back_rgb(uint32_t port) {
  if (qd_is_colour_port(port)) return qd_read_rgb(port + kPortRgbBkColor);
  return guest_read32(port + kPortBkColor) == kBlackColor ? QdRgb{} : QdRgb{0xFFFF, 0xFFFF, 0xFFFF};
}

namespace {

void h_init_graf(GuestContext& ctx) { qd_init_graf(ctx.r[3]); }

// The port becomes current only after its record has been filled in.
void h_open_cport(GuestContext& ctx) {
  qd_open_port(ctx.r[3], 0);
  qd_set_port(ctx.r[3]);
}

void h_get_port(GuestContext& ctx) { guest_write32(ctx.r[3], qd_current_port()); }

void h_set_port(GuestContext& ctx) { qd_set_port(ctx.r[3]); }

VH_REGISTER_HANDLER("InitGraf", h_init_graf);
VH_REGISTER_HANDLER("OpenCPort", h_open_cport);
VH_REGISTER_HANDLER("GetPort", h_get_port);
VH_REGISTER_HANDLER("SetPort", h_set_port);

}  // namespace
