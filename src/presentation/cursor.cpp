// Cursor handlers and the built-in watch cursor.
#include "presentation/cursor.h"

#include "presentation/display.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/resource_manager.h"
#include "toolbox/quickdraw.h"

namespace {

// A watch whose hands point up and to the right; bit 15 is the leftmost pixel.
constexpr uint16_t kWatchData[16] = {0x0FF0, 0x0FF0, 0x1FF8, 0x310C, 0x4102, 0x4102, 0x8101, 0x81F1,
                                     0x8001, 0x4002, 0x4002, 0x300C, 0x1FF8, 0x0FF0, 0x0FF0, 0x0000};
constexpr int16_t kWatchHotSpot = 7;

uint32_t g_watch_handle = 0;

// Every pixel from the first to the last set pixel of a data row.
uint16_t span_mask(uint16_t row) {
  // The count-zero builtins below are undefined for 0, and the watch's last row is 0, so an empty
  // row gets an empty mask here.
  if (row == 0) return 0;
  // The row is widened to 32 bits, so 16 of the leading zeros are padding. 0x310C gives first 2
  // and last 13, hence the mask 0x3FFC: the gaps inside the watch face become opaque.
  int first = __builtin_clz(uint32_t(row)) - 16;  // column of the leftmost set pixel
  int last = 15 - __builtin_ctz(uint32_t(row));   // column of the rightmost
  uint16_t mask = 0;
  for (int col = first; col <= last; ++col) mask = uint16_t(mask | (0x8000u >> col));
  return mask;
}

// Returns 0 when no block can be had; builtin_cursor then stores 0 and tries again on the next
// request. The writes cover all 68 bytes, so the block needs no clearing.
uint32_t make_watch() {
  uint32_t handle = new_handle(kCursorRecordSize, false);
  uint32_t p = handle ? guest_read32(handle) : 0;
  if (!p) return 0;
  for (uint32_t r = 0; r < 16; ++r) {
    guest_write16(p + 2 * r, kWatchData[r]);
    guest_write16(p + 32 + 2 * r, span_mask(kWatchData[r]));
  }
  guest_write16(p + 64, uint16_t(kWatchHotSpot));
  guest_write16(p + 66, uint16_t(kWatchHotSpot));
  return handle;
}

void h_GetCursor(GuestContext& ctx) {
  int16_t id = int16_t(ctx.r[3]);
  uint32_t handle = cursor_handle_for_id(id);
  log_print(LOG_RES, "GetCursor(%d) -> %08X\n", id, handle);
  ctx.r[3] = handle;
}

// r3 is the address of the record itself, not a handle. The presenter copies its 68 bytes, so
// later guest writes to the record show only after another call.
void h_SetCursor(GuestContext& ctx) { set_cursor_image(guest_ptr(ctx.r[3])); }

void h_InitCursor(GuestContext&) {
  // Without QuickDraw globals the old image stays, but the level still returns to 0.
  if (uint32_t globals = qd_globals_ptr()) set_cursor_image(guest_ptr(globals - kArrowBelowThePort));
  cursor_reset();
}

void h_HideCursor(GuestContext&) { set_cursor_level(cursor_level() - 1); }

// Hides nest: after two HideCursor calls the level is -2 and two ShowCursor calls are needed.
// Extra shows stop at 0, so they cannot cancel a later hide.
void h_ShowCursor(GuestContext&) {
  if (cursor_level() < 0) set_cursor_level(cursor_level() + 1);
}

VH_REGISTER_HANDLER("GetCursor", h_GetCursor);
VH_REGISTER_HANDLER("SetCursor", h_SetCursor);
VH_REGISTER_HANDLER("InitCursor", h_InitCursor);
VH_REGISTER_HANDLER("HideCursor", h_HideCursor);
VH_REGISTER_HANDLER("ShowCursor", h_ShowCursor);

}  // namespace

uint32_t builtin_cursor(int16_t id) {
  if (id != kWatchCursorId) return 0;
  if (!g_watch_handle) g_watch_handle = make_watch();
  return g_watch_handle;
}

uint32_t cursor_handle_for_id(int16_t id) {
  // The resource is looked up first, so a 'CURS' 4 among the resources takes the place of the
  // built-in watch.
  if (uint32_t handle = res_get_handle(kResTypeCursor, id)) return handle;
  return builtin_cursor(id);
}

void cursor_reset_for_tests() { g_watch_handle = 0; }
