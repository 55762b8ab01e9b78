// The Control Manager's Toolbox handlers: thin shims over toolbox/control.h.
#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/control.h"
#include "toolbox/drawing.h"
#include "toolbox/toolbox_internal.h"

namespace {

// Each handler takes its arguments from guest registers r3 upward, calls the control functions or
// edits the control's record in guest memory, and puts any result back in r3. Handlers that change
// a field write it before calling draw_control, so the redraw comes after the new value is in
// place. Handles become record addresses through control_record before a field offset is added.
// The registrations at the end tie each handler to its Toolbox name.
void h_NewControl(GuestContext& ctx) {
  // The ninth argument, refCon, is in the caller's parameter area.
  uint32_t ref_con = guest_read32(ctx.r[1] + 56);
  // A Boolean counts only in the low byte of its register, hence the 0xFF mask. Coordinates and
  // values are cut to signed 16 bits, so 0xFFFF arrives as -1.
  uint32_t control = new_control(ctx.r[3], qd_read_rect(ctx.r[4]), read_str255(ctx.r[5]), (ctx.r[6] & 0xFF) != 0,
                                 int16_t(ctx.r[7]), int16_t(ctx.r[8]), int16_t(ctx.r[9]), int16_t(ctx.r[10]), ref_con);
  // A zero result means there is nothing to draw, and a control created invisible is not painted.
  if (control != 0 && (ctx.r[6] & 0xFF) != 0) draw_control(control);
  ctx.r[3] = control;
}

void h_DisposeControl(GuestContext& ctx) { unlink_control(ctx.r[3]); }

void h_KillControls(GuestContext& ctx) {
  uint32_t window = ctx.r[3];
  // Newest first until the list is empty, or stops shrinking: a control with no record, or
  // whose record names another window, cannot be unlinked and stays where it is, not freed.
  for (uint32_t control = guest_read32(window + kWindowControlList); control;) {
    unlink_control(control);
    // The head is read again instead of following the removed control's next link, so the loop
    // does not depend on a record that was just unlinked.
    uint32_t next = guest_read32(window + kWindowControlList);
    if (next == control) break;
    control = next;
  }
}

void h_DrawControls(GuestContext& ctx) {
  for (uint32_t at = guest_read32(ctx.r[3] + kWindowControlList); at != 0;
       at = guest_read32(control_record(at) + kControlNext))
    draw_control(at);
}

void h_FindControl(GuestContext& ctx) {
  // r3 packs the point as two signed halves, vertical in the high one: 0x00640032 is v 100, h 50.
  FoundControl found = find_control(ctx.r[4], int16_t(ctx.r[3] >> 16), int16_t(ctx.r[3] & 0xFFFF));
  guest_write32(ctx.r[5], found.control);
  ctx.r[3] = uint32_t(int32_t(found.part));
}

void h_TrackControl(GuestContext& ctx) { ctx.r[3] = uint32_t(int32_t(track_control(ctx.r[3]))); }

void h_GetControlValue(GuestContext& ctx) { ctx.r[3] = uint32_t(int32_t(get_control_value(ctx.r[3]))); }

void h_SetControlValue(GuestContext& ctx) { set_control_value(ctx.r[3], int16_t(ctx.r[4])); }

void h_GetControlMaximum(GuestContext& ctx) {
  // The field is read as unsigned, so the int16_t cast must come first: 0xFFFF then returns as -1,
  // not 65535.
  ctx.r[3] = uint32_t(int32_t(int16_t(guest_read16(control_record(ctx.r[3]) + kControlMax))));
}

void h_SetControlMaximum(GuestContext& ctx) {
  guest_write16(control_record(ctx.r[3]) + kControlMax, uint16_t(ctx.r[4]));
  draw_control(ctx.r[3]);
}

void h_GetControlTitle(GuestContext& ctx) {
  write_str255(ctx.r[4], read_str255(control_record(ctx.r[3]) + kControlTitle));
}

void h_SetControlTitle(GuestContext& ctx) {
  // The whole title is held in a host string before the record is written, so a source that
  // overlaps the record's title does no harm.
  std::string title = read_str255(ctx.r[4]);
  write_str255(control_record(ctx.r[3]) + kControlTitle, title);
  draw_control(ctx.r[3]);
}

void h_HiliteControl(GuestContext& ctx) {
  guest_write8(control_record(ctx.r[3]) + kControlHilite, uint8_t(ctx.r[4]));
  draw_control(ctx.r[3]);
}

void h_ShowControl(GuestContext& ctx) {
  guest_write8(control_record(ctx.r[3]) + kControlVis, 1);
  draw_control(ctx.r[3]);
}

// Hiding paints the control's rectangle in the owner's background colour and does not go through
// draw_control.
void h_HideControl(GuestContext& ctx) {
  uint32_t c = control_record(ctx.r[3]);
  guest_write8(c + kControlVis, 0);
  uint32_t owner = guest_read32(c + kControlOwner);
  // The guest's current port is saved and put back, so the switch to the owner lasts only for the
  // fill.
  uint32_t previous = qd_current_port();
  qd_set_port(owner);
  qd_fill_rect_rgb(owner, qd_read_rect(c + kControlRect), qd_port_back_rgb(owner));
  qd_set_port(previous);
}

void h_MoveControl(GuestContext& ctx) {
  uint32_t c = control_record(ctx.r[3]);
  QdRect r = qd_read_rect(c + kControlRect);
  int16_t h = int16_t(ctx.r[4]), v = int16_t(ctx.r[5]);
  // Fields run top, left, bottom, right and the size is kept: a control 80 wide and 20 high moved
  // to h 10, v 30 becomes {30, 10, 50, 90}.
  qd_write_rect(c + kControlRect, {v, h, int16_t(v + rect_height(r)), int16_t(h + rect_width(r))});
  draw_control(ctx.r[3]);
}

void h_SizeControl(GuestContext& ctx) {
  uint32_t c = control_record(ctx.r[3]);
  QdRect r = qd_read_rect(c + kControlRect);
  // The top-left corner stays fixed: left 10 with a width of 80 gives right 90.
  r.right = int16_t(r.left + int16_t(ctx.r[4]));
  r.bottom = int16_t(r.top + int16_t(ctx.r[5]));
  qd_write_rect(c + kControlRect, r);
  draw_control(ctx.r[3]);
}

}  // namespace

VH_REGISTER_HANDLER("NewControl", h_NewControl);
VH_REGISTER_HANDLER("DisposeControl", h_DisposeControl);
VH_REGISTER_HANDLER("KillControls", h_KillControls);
VH_REGISTER_HANDLER("DrawControls", h_DrawControls);
VH_REGISTER_HANDLER("FindControl", h_FindControl);
VH_REGISTER_HANDLER("TrackControl", h_TrackControl);
VH_REGISTER_HANDLER("GetControlValue", h_GetControlValue);
VH_REGISTER_HANDLER("SetControlValue", h_SetControlValue);
VH_REGISTER_HANDLER("GetControlMaximum", h_GetControlMaximum);
VH_REGISTER_HANDLER("SetControlMaximum", h_SetControlMaximum);
VH_REGISTER_HANDLER("GetControlTitle", h_GetControlTitle);
VH_REGISTER_HANDLER("SetControlTitle", h_SetControlTitle);
VH_REGISTER_HANDLER("HiliteControl", h_HiliteControl);
VH_REGISTER_HANDLER("ShowControl", h_ShowControl);
VH_REGISTER_HANDLER("HideControl", h_HideControl);
VH_REGISTER_HANDLER("MoveControl", h_MoveControl);
VH_REGISTER_HANDLER("SizeControl", h_SizeControl);
