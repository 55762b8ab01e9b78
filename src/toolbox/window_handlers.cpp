// The Window Manager's Toolbox handlers: registers unpacked, then window.h's semantics.
#include "runtime/guest_memory.h"
#include "runtime/registry.h"
#include "toolbox/quickdraw.h"
#include "toolbox/window.h"

namespace {

// Only the low byte decides: 0x0100 reads as false and 0x0101 as true, so leftover upper bits in
// the register do not matter.
bool byte_flag(uint32_t r) { return uint8_t(r) != 0; }
// A Point passed by value: v in the high half, h in the low half.
int16_t point_v(uint32_t r) { return int16_t(r >> 16); }
// The 16-bit cast keeps the sign: 0x0064FFF6 unpacks to v = 100, h = -10, a point left of the
// screen.
int16_t point_h(uint32_t r) { return int16_t(r & 0xFFFF); }

void h_InitWindows(GuestContext&) { wm_init_windows(); }

// r3 carries the storage address in and the new window, or 0, out; the arguments are evaluated
// before r3 is overwritten. The fixed record size limits clearing to 156 bytes of caller-supplied
// storage.
void h_NewWindow(GuestContext& ctx) {
  ctx.r[3] = wm_new_window(ctx.r[3], qd_read_rect(ctx.r[4]), read_str255(ctx.r[5]), byte_flag(ctx.r[6]),
                           int16_t(ctx.r[7]), ctx.r[8], byte_flag(ctx.r[9]), ctx.r[10], kWindowRecordSize);
}

void h_GetNewCWindow(GuestContext& ctx) { ctx.r[3] = wm_get_new_cwindow(int16_t(ctx.r[3]), ctx.r[4], ctx.r[5]); }

void h_CloseWindow(GuestContext& ctx) { wm_close_window(ctx.r[3]); }
void h_ShowWindow(GuestContext& ctx) { wm_show_hide(ctx.r[3], true); }
void h_SelectWindow(GuestContext& ctx) { wm_select_window(ctx.r[3]); }

// Here h comes before v, the reverse of a packed Point. Moving precedes selecting, so the
// selection's redraw uses the new structure.
void h_MoveWindow(GuestContext& ctx) {
  wm_move_window(ctx.r[3], int16_t(ctx.r[4]), int16_t(ctx.r[5]));
  if (byte_flag(ctx.r[6])) wm_select_window(ctx.r[3]);
}

void h_SizeWindow(GuestContext& ctx) { wm_size_window(ctx.r[3], int16_t(ctx.r[4]), int16_t(ctx.r[5])); }

void h_DragWindow(GuestContext& ctx) { wm_drag_window(ctx.r[3], point_v(ctx.r[4]), point_h(ctx.r[4])); }

// The point must be unpacked before r3 receives the part code. A null r4 drops only the window
// result.
void h_FindWindow(GuestContext& ctx) {
  WindowHit hit = wm_find_window(point_v(ctx.r[3]), point_h(ctx.r[3]));
  if (ctx.r[4]) guest_write32(ctx.r[4], hit.window);
  ctx.r[3] = uint32_t(int32_t(hit.part));
}

void h_FrontWindow(GuestContext& ctx) { ctx.r[3] = wm_front_window(); }

void h_GetWTitle(GuestContext& ctx) {
  if (ctx.r[4]) write_str255(ctx.r[4], wm_get_title(ctx.r[3]));
}

void h_SetWTitle(GuestContext& ctx) { wm_set_title(ctx.r[3], read_str255(ctx.r[4])); }

// Reads the record directly, so the window need not be listed.
void h_GetWRefCon(GuestContext& ctx) { ctx.r[3] = guest_read32(ctx.r[3] + kWindowRefCon); }
void h_SetWRefCon(GuestContext& ctx) { guest_write32(ctx.r[3] + kWindowRefCon, ctx.r[4]); }

// No window is passed: the current port chooses the target, and its local coordinates apply.
void h_InvalRect(GuestContext& ctx) { wm_inval_rect(qd_read_rect(ctx.r[3])); }
void h_ValidRect(GuestContext& ctx) { wm_valid_rect(qd_read_rect(ctx.r[3])); }
// The bool result is dropped and r3 stays unchanged. The visRgn narrowed here stays so until
// EndUpdate widens it to portRect.
void h_BeginUpdate(GuestContext& ctx) { wm_begin_update(ctx.r[3]); }
void h_EndUpdate(GuestContext& ctx) { wm_end_update(ctx.r[3]); }

VH_REGISTER_HANDLER("InitWindows", h_InitWindows);
VH_REGISTER_HANDLER("NewWindow", h_NewWindow);
VH_REGISTER_HANDLER("GetNewCWindow", h_GetNewCWindow);
VH_REGISTER_HANDLER("CloseWindow", h_CloseWindow);
// Shares CloseWindow's handler, so storage supplied by the caller is not freed under this name
// either.
VH_REGISTER_HANDLER("DisposeWindow", h_CloseWindow);
VH_REGISTER_HANDLER("ShowWindow", h_ShowWindow);
VH_REGISTER_HANDLER("SelectWindow", h_SelectWindow);
VH_REGISTER_HANDLER("MoveWindow", h_MoveWindow);
VH_REGISTER_HANDLER("SizeWindow", h_SizeWindow);
VH_REGISTER_HANDLER("DragWindow", h_DragWindow);
VH_REGISTER_HANDLER("FindWindow", h_FindWindow);
VH_REGISTER_HANDLER("FrontWindow", h_FrontWindow);
VH_REGISTER_HANDLER("GetWTitle", h_GetWTitle);
VH_REGISTER_HANDLER("SetWTitle", h_SetWTitle);
VH_REGISTER_HANDLER("GetWRefCon", h_GetWRefCon);
VH_REGISTER_HANDLER("SetWRefCon", h_SetWRefCon);
VH_REGISTER_HANDLER("InvalRect", h_InvalRect);
VH_REGISTER_HANDLER("ValidRect", h_ValidRect);
VH_REGISTER_HANDLER("BeginUpdate", h_BeginUpdate);
VH_REGISTER_HANDLER("EndUpdate", h_EndUpdate);

}  // namespace
