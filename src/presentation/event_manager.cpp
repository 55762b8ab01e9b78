// Event Manager and Apple Event Manager handlers.
#include "presentation/event_manager.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "presentation/display.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/startup.h"
#include "toolbox/quickdraw.h"

namespace {

// A mask has bit n set for event code n, as event_in_mask tests it.
constexpr uint16_t kMouseUpMask = 1u << kMouseUp;

// The top-left corner of a port's pixel bounds: a colour port's PixMap, else the BitMap
// at +2. (0, 0) when a colour port has no PixMap.
void port_origin(uint32_t port, int16_t& top, int16_t& left) {
  // Stays 0 when there are no bounds to read, which gives the zero rectangle below.
  uint32_t bounds = 0;
  if (qd_is_colour_port(port)) {
    uint32_t pm = qd_port_pixmap(port);
    if (pm) bounds = pm + kPmBounds;
  } else {
    bounds = port + kPortBits + kBmBounds;
  }
  QdRect r = bounds ? qd_read_rect(bounds) : QdRect{};
  top = r.top;
  left = r.left;
}

// The queue, then the Window Manager; removes what it finds.
bool next_event(uint16_t mask, EventRecord& out) {
  // Queued input goes first; a window event is looked for only when nothing in the queue matches
  // the mask.
  if (take_event(mask, out, true)) return true;
  return wm_next_window_event(mask, out, true);
}

void log_event(const EventRecord& e) {
  log_print(LOG_EVT, "event %d msg %08X at %d,%d\n", e.what, e.message, e.where_h, e.where_v);
}

void set_bool(GuestContext& ctx, bool v) { ctx.r[3] = v ? 1 : 0; }

// ---- handlers ----

void h_GetNextEvent(GuestContext& ctx) {
  EventRecord e;
  // The mask in r3 must be read before set_bool puts the result in the same register. The record
  // at r4 is written even when the answer is false, since a null event still carries the time,
  // mouse position and modifiers.
  bool real = em_get_next_event(uint16_t(ctx.r[3]), e);
  write_event_record(ctx.r[4], e);
  set_bool(ctx, real);
}

void h_WaitNextEvent(GuestContext& ctx) {
  EventRecord e;
  bool real = em_wait_next_event(uint16_t(ctx.r[3]), ctx.r[5], e);
  write_event_record(ctx.r[4], e);
  set_bool(ctx, real);
}

void h_GetOSEvent(GuestContext& ctx) {
  EventRecord e;
  bool real = em_get_os_event(uint16_t(ctx.r[3]), e);
  write_event_record(ctx.r[4], e);
  set_bool(ctx, real);
}

void h_Button(GuestContext& ctx) {
  // Pumping here lets a guest loop that does nothing but poll the button see it change.
  pump_host_events();
  set_bool(ctx, mouse_button_down() != 0);
}

void h_StillDown(GuestContext& ctx) { set_bool(ctx, em_still_down()); }
void h_WaitMouseUp(GuestContext& ctx) { set_bool(ctx, em_wait_mouse_up()); }

void h_GetMouse(GuestContext& ctx) {
  int16_t v = 0, h = 0;
  em_get_mouse(v, h);
  // A guest Point holds v first, then h.
  guest_write16(ctx.r[3], uint16_t(v));
  guest_write16(ctx.r[3] + 2, uint16_t(h));
}

void h_GetKeys(GuestContext& ctx) {
  pump_host_events();
  uint8_t map[16];
  get_key_map(map);
  for (int i = 0; i < 16; ++i) guest_write8(ctx.r[3] + uint32_t(i), map[i]);
  if (!log_enabled(LOG_EVT)) return;
  std::string line;
  char item[8];
  for (int32_t code = 0; code < 128; ++code) {
    if (!key_map_test(map, code)) continue;
    std::snprintf(item, sizeof item, " %02X", unsigned(code));
    line += item;
  }
  if (!line.empty()) log_print(LOG_EVT, "GetKeys:%s (LR %08X)\n", line.c_str(), ctx.lr);
}

void h_FlushEvents(GuestContext& ctx) { flush_events(uint16_t(ctx.r[3])); }
void h_SystemTask(GuestContext&) { pump_host_events(); }

void h_AECountItems(GuestContext& ctx) {
  // The count's address may be 0, in which case only the result code is given.
  if (ctx.r[4]) guest_write32(ctx.r[4], 0);
  ctx.r[3] = 0;
}

// Sign-extended to the whole register: -1701 becomes 0xFFFFF95B.
void h_AENotFound(GuestContext& ctx) { ctx.r[3] = uint32_t(int32_t(kErrAEDescNotFound)); }

VH_REGISTER_HANDLER("GetNextEvent", h_GetNextEvent);
VH_REGISTER_HANDLER("WaitNextEvent", h_WaitNextEvent);
VH_REGISTER_HANDLER("GetOSEvent", h_GetOSEvent);
VH_REGISTER_HANDLER("Button", h_Button);
VH_REGISTER_HANDLER("StillDown", h_StillDown);
VH_REGISTER_HANDLER("WaitMouseUp", h_WaitMouseUp);
VH_REGISTER_HANDLER("GetMouse", h_GetMouse);
VH_REGISTER_HANDLER("GetKeys", h_GetKeys);
VH_REGISTER_HANDLER("FlushEvents", h_FlushEvents);
VH_REGISTER_HANDLER("SystemTask", h_SystemTask);
VH_REGISTER_HANDLER("AECountItems", h_AECountItems);
VH_REGISTER_HANDLER("AEGetAttributePtr", h_AENotFound);
VH_REGISTER_HANDLER("AEGetNthPtr", h_AENotFound);
VH_REGISTER_HANDLER("AEGetParamDesc", h_AENotFound);

}  // namespace

void write_event_record(uint32_t addr, const EventRecord& e) {
  // Written field by field because the record is packed: the 4-byte message and time sit at
  // offsets 2 and 6, and the point at 10 has v before h.
  guest_write16(addr, e.what);
  guest_write32(addr + 2, e.message);
  guest_write32(addr + 6, e.when);
  guest_write16(addr + 10, uint16_t(e.where_v));
  guest_write16(addr + 12, uint16_t(e.where_h));
  guest_write16(addr + 14, e.modifiers);
}

bool em_get_next_event(uint16_t mask, EventRecord& out) {
  pump_host_events();
  if (next_event(mask, out)) {
    log_event(out);
    return true;
  }
  out = null_event();
  return false;
}

bool em_wait_next_event(uint16_t mask, uint32_t sleep, EventRecord& out) {
  // A sleep of 30 begun at tick 1000 gives up at tick 1030.
  uint32_t deadline = uint32_t(mac_ticks()) + sleep;
  for (;;) {
    pump_host_events();
    if (next_event(mask, out)) {
      log_event(out);
      return true;
    }
    out = null_event();
    // Tested after the queue, so even a sleep of 0 makes one full pass, and `out` already holds a
    // null event on the way out.
    if (sleep == 0 || uint32_t(mac_ticks()) >= deadline) return false;
    present_frame(false);
    // Gives up the processor between passes instead of spinning until the deadline.
    platform::sleep_ms(1);
  }
}

bool em_get_os_event(uint16_t mask, EventRecord& out) {
  pump_host_events();
  if (take_event(mask, out, true)) return true;
  out = null_event();
  return false;
}

bool em_still_down() {
  pump_host_events();
  EventRecord up;
  // The queue matters as well as the button: after a quick release and second press the button is
  // down, but the queued mouseUp shows that the first press has ended.
  return mouse_button_down() && !take_event(kMouseUpMask, up, false);
}

bool em_wait_mouse_up() {
  pump_host_events();
  EventRecord up;
  // Taken in a statement of its own, because inside the && below the removal would be skipped
  // whenever the button is up.
  bool removed = take_event(kMouseUpMask, up, true);
  return mouse_button_down() && !removed;
}

void em_get_mouse(int16_t& v, int16_t& h) {
  pump_host_events();
  mouse_position(v, h);
  if (uint32_t port = qd_current_port()) {
    int16_t top = 0, left = 0;
    port_origin(port, top, left);
    // Adding the bounds' corner turns global into local: with top -50 and left -100, the global
    // point v 150, h 200 becomes v 100, h 100.
    v = int16_t(v + top);
    h = int16_t(h + left);
  }
}
