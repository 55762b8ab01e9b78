// The Window Manager's list, ids, placement, owner map, activation, update areas and
// window events.
#include "toolbox/window.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "presentation/input.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/startup.h"
#include "storage/resource_manager.h"
#include "toolbox/quickdraw.h"
#include "toolbox/region.h"
#include "toolbox/screen_owner.h"
#include "toolbox/toolbox_internal.h"
#include "toolbox/window_state.h"

namespace {

// Keeps the windows in a list ordered from front to back and derives screen ownership, hit testing
// and events from it. The list and the activation queue live in wm_state(), while each window's
// port, regions and title live in its guest record. A change of order, visibility or place first
// alters the list or the record, then passes the affected structure rectangle to wm_redraw, which
// rebuilds the owner map before anything is drawn. Activations wait in a queue; update events are
// found by looking for windows whose update region is not empty.
constexpr uint32_t kWindType = 0x57494E44;  // 'WIND'
// The fixed fields take bytes 0 to 17 and the title's length byte is byte 18, so 19 bytes are the
// least that can be parsed.
constexpr uint32_t kWindMinSize = 19;

// Keeps the low 16 bits, so 32768 becomes -32768, as guest coordinates are 16-bit.
int16_t wrap16(int32_t v) { return int16_t(uint16_t(v)); }

// Where the structure lies around the content: top, left, bottom, right widths.
QdRect frame_widths(int32_t proc_id) {
  // For these ids, content at top 100 and left 50 puts the structure's top at 81 and its left at
  // 49.
  if (proc_id == 0 || (proc_id >= 4 && proc_id <= 11) || (proc_id >= 16 && proc_id <= 19)) return {19, 1, 2, 2};
  if (proc_id == 1) return {8, 8, 8, 8};
  if (proc_id == 3) return {1, 1, 3, 3};
  return {1, 1, 1, 1};
}

// An id no listed window holds, searched from the counter on (1..255, then 1 again).
// Only when 255 windows are alive does a new one share an id.
uint8_t take_window_id() {
  WmState& s = wm_state();
  auto in_use = [&](uint8_t id) {
    return std::any_of(s.list.begin(), s.list.end(), [&](const WindowListEntry& e) { return e.id == id; });
  };
  // Hands out the counter's value and advances it; after 255 comes 1, so the wrap skips 0.
  auto step = [&] {
    uint8_t id = s.next_id;
    s.next_id = id == 255 ? 1 : uint8_t(id + 1);
    return id;
  };
  // 255 steps try every id once, beginning with the counter, so a recently freed id is not taken
  // again until the counter comes round to it.
  for (int i = 0; i < 255; ++i) {
    uint8_t id = step();
    if (!in_use(id)) return id;
  }
  uint8_t id = step();
  log_print(LOG_GFX, "NewWindow: all 255 window ids are in use; id %d is shared\n", id);
  return id;
}

// Opens the colour port at `port` on the screen, whichever device is current.
void open_screen_port(uint32_t port) {
  qd_init_screen();
  uint32_t saved = qd_current_device(), main_device = qd_main_device();
  // The main device is current only while the port is opened; the caller's device is put back
  // afterwards.
  if (saved != main_device) qd_set_current_device(main_device);
  qd_open_port(port, 0);
  if (saved != main_device) qd_set_current_device(saved);
}

void set_vis_region(uint32_t window, const QdRect& r) { qd_set_region_rect(guest_read32(window + kPortVisRgn), r); }

// Global point of the window's local origin offset: local + offset = global.
void local_to_global_offset(uint32_t window, int32_t& dh, int32_t& dv) {
  // If the content's left edge is 100 on the screen and portRect.left is 10, dh is 90, and local h
  // 10 maps to global 100.
  QdRect c = wm_content_rect(window), pr = qd_read_rect(window + kPortRect);
  dh = int32_t(c.left) - pr.left;
  dv = int32_t(c.top) - pr.top;
}

// The update region is always stored as one rectangle, so pending areas are merged into a bounding
// box.
void set_update_rect(uint32_t window, const QdRect& r) { qd_set_region_rect(guest_read32(window + kWindowUpdateRgn), r); }

}  // namespace

// ---- state and helpers ---------------------------------------------------------------------

WmState& wm_state() {
  static WmState s;
  return s;
}

// The pointer leads into the list's vector: inserting or erasing a window can invalidate it, and
// reordering can put another window's entry behind it.
const WindowListEntry* wm_find_entry(uint32_t window) {
  for (const WindowListEntry& e : wm_state().list)
    if (e.window == window) return &e;
  return nullptr;
}

const std::vector<WindowListEntry>& wm_window_list() { return wm_state().list; }
bool wm_is_listed(uint32_t window) { return wm_find_entry(window) != nullptr; }

QdRect wm_structure_rect(uint32_t window) { return qd_region_box(guest_read32(window + kWindowStrucRgn)); }
QdRect wm_content_rect(uint32_t window) { return qd_region_box(guest_read32(window + kWindowContRgn)); }
QdRect wm_update_rect(uint32_t window) { return qd_region_box(guest_read32(window + kWindowUpdateRgn)); }

std::optional<WindowOwnership> wm_window_owner_id(uint32_t window) {
  const WmState& s = wm_state();
  // While framing_id is set, drawing through the manager's port counts as that id's. Otherwise
  // only listed windows have an owner, and any other port gets nullopt.
  if (s.framing_id && window && window == s.manager_port) return WindowOwnership{screen_owner_map(), s.framing_id};
  const WindowListEntry* e = wm_find_entry(window);
  if (!e) return std::nullopt;
  return WindowOwnership{screen_owner_map(), e->id};
}

// ---- the manager's port ----------------------------------------------------------------------

uint32_t wm_manager_port() {
  WmState& s = wm_state();
  // The port is made on first use and then shared; its address is also published in a guest
  // global.
  if (!s.manager_port) {
    s.manager_port = system_alloc(kPortRecordSize, 4);
    open_screen_port(s.manager_port);
    guest_write32(kWMgrCPortGlobal, s.manager_port);
  }
  return s.manager_port;
}

void wm_init_windows() {
  uint32_t port = wm_manager_port();
  guest_write32(kWindowListGlobal, 0);
  wm_draw_desktop(kScreenRect);
  // The manager's port is left as the current port.
  qd_set_port(port);
}

// ---- the owner map and the redraw sequence ---------------------------------------------------

void wm_rebuild_owner_map() {
  const WmState& s = wm_state();
  screen_owner_clear();
  // Painted from back to front, so where two windows overlap the one in front writes last and owns
  // the pixels.
  for (auto it = s.list.rbegin(); it != s.list.rend(); ++it)
    if (is_visible(it->window)) screen_owner_fill(wm_structure_rect(it->window), it->id);
  // The guest's global names the first window in the list, even if that window is hidden.
  guest_write32(kWindowListGlobal, s.list.empty() ? 0 : s.list.front().window);
}

void wm_redraw(const QdRect& damage) {
  WmState& s = wm_state();
  // The map comes first so that the later steps work with the list's present order and visibility.
  wm_rebuild_owner_map();
  wm_damage_rect(damage);
  wm_draw_desktop(s.desk_damage);
  // The desktop damage has just been drawn, so it is emptied and the next redraw does not repeat
  // it.
  s.desk_damage = {};
  for (const WindowListEntry& e : s.list) wm_draw_frame(e);
}

// ---- creating and disposing ----------------------------------------------------------------

uint32_t wm_new_window(uint32_t storage, const QdRect& bounds, const std::string& title, bool visible,
                       int16_t proc_id, uint32_t behind, bool go_away, uint32_t ref_con, uint32_t record_size) {
  WmState& s = wm_state();
  // Set only when the record is allocated here; wm_close_window frees the record on that condition
  // and leaves caller-supplied storage alone.
  uint8_t owned = 0;
  uint32_t window = storage;
  if (!window) {
    window = heap_alloc(record_size, true);
    if (!window) {
      log_print(LOG_GFX, "NewWindow: no room for a %u-byte window record\n", record_size);
      return 0;
    }
    owned = 1;
  }
  // Clearing has to precede open_screen_port, because the port sits at the start of the same
  // record and would be wiped.
  std::memset(guest_ptr(window), 0, record_size);
  open_screen_port(window);
  guest_write16(window + kWindowKind, uint16_t(kUserKind));
  guest_write8(window + kWindowVisible, visible ? 1 : 0);
  guest_write8(window + kWindowGoAway, go_away ? 1 : 0);
  // The three regions start empty but must exist, since placing and invalidating rewrite them
  // through these handles.
  guest_write32(window + kWindowStrucRgn, qd_new_rect_region({}));
  guest_write32(window + kWindowContRgn, qd_new_rect_region({}));
  guest_write32(window + kWindowUpdateRgn, qd_new_rect_region({}));
  guest_write32(window + kWindowDefProc, uint32_t(int32_t(proc_id)));
  // A Str255 has a single length byte, hence the cut at 255 and the extra byte in the handle's
  // size.
  std::string cut = title.substr(0, 255);
  uint32_t title_handle = new_handle(uint32_t(cut.size()) + 1, false);
  if (title_handle) write_str255(qd_deref(title_handle), cut);
  // If the allocation failed, 0 is stored; the window then has an empty title, and wm_set_title
  // allocates a handle later.
  guest_write32(window + kWindowTitleHandle, title_handle);
  guest_write32(window + kWindowRefCon, ref_con);
  qd_write_rect(window + kPortRect, {0, 0, wrap16(rect_height(bounds)), wrap16(rect_width(bounds))});

  WindowListEntry entry{window, proc_id, take_window_id(), owned};
  // A behind of 0 puts the window at the back and kNoBehind at the front; otherwise it goes
  // directly after the named window, or to the back when that window is not listed.
  auto pos = s.list.end();
  if (behind == kNoBehind) {
    pos = s.list.begin();
  } else if (behind != 0) {
    pos = std::find_if(s.list.begin(), s.list.end(), [&](const WindowListEntry& e) { return e.window == behind; });
    if (pos != s.list.end()) ++pos;
  }
  s.list.insert(pos, entry);

  // The entry must already be in the list, because wm_place_window looks up proc_id there and
  // would use the frame widths of proc 0 without it.
  wm_place_window(window, bounds);
  if (visible) {
    // Only a visible window at the head of the list is activated; one opened behind others leaves
    // the activation as it is.
    if (s.list.front().window == window) wm_activate_window(window);
    wm_redraw(wm_structure_rect(window));
  }
  log_print(LOG_GFX, "NewWindow %08X proc %d [%d,%d,%d,%d] \"%s\"\n", window, proc_id, bounds.left, bounds.top,
            bounds.right, bounds.bottom, cut.c_str());
  return window;
}

uint32_t wm_get_new_cwindow(int16_t resource_id, uint32_t storage, uint32_t behind) {
  std::vector<uint8_t> b;
  if (!res_get_bytes(kWindType, resource_id, b) || b.size() < kWindMinSize) return 0;
  // Resource fields are big-endian: bytes 0x01 and 0x2C give 300.
  auto be16 = [&](size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); };
  QdRect bounds{int16_t(be16(0)), int16_t(be16(2)), int16_t(be16(4)), int16_t(be16(6))};
  int16_t proc_id = int16_t(be16(8));
  bool visible = b[10] || b[11];
  bool go_away = b[12] || b[13];
  uint32_t ref_con = uint32_t(be16(14)) << 16 | be16(16);
  // The title is limited to the bytes that follow its length byte: a length of 20 in a 30-byte
  // resource yields 11 characters.
  size_t length = std::min<size_t>(b[18], b.size() - 19);
  std::string title(b.begin() + 19, b.begin() + 19 + std::ptrdiff_t(length));
  return wm_new_window(storage, bounds, title, visible, proc_id, behind, go_away, ref_con, kWindowRecordSize);
}

void wm_close_window(uint32_t window) {
  WmState& s = wm_state();
  auto it = std::find_if(s.list.begin(), s.list.end(), [&](const WindowListEntry& e) { return e.window == window; });
  if (it == s.list.end()) return;
  bool was_first = it == s.list.begin();
  // Copied now, because erasing the entry invalidates the iterator.
  bool owned = it->owned != 0;
  s.list.erase(it);
  // A pending activation is dropped too, so no later event names a window that is gone.
  s.activate_queue.erase(std::remove(s.activate_queue.begin(), s.activate_queue.end(), window), s.activate_queue.end());
  // Redrawing after the erase gives the pixels to the windows beneath. The structure region can
  // still be read because the record is freed only at the end.
  wm_redraw(wm_structure_rect(window));
  if (was_first && !s.list.empty()) wm_activate_window(s.list.front().window);
  if (owned) heap_free(window);
}

// ---- order, visibility, place ----------------------------------------------------------------

uint32_t wm_front_window() {
  for (const WindowListEntry& e : wm_state().list)
    if (is_visible(e.window)) return e.window;
  return 0;
}

// Marks this window as highlighted and every other listed one as not, then queues one activate
// event. It draws nothing; callers follow with wm_redraw when the frames must change.
void wm_activate_window(uint32_t window) {
  WmState& s = wm_state();
  for (const WindowListEntry& e : s.list) guest_write8(e.window + kWindowHilited, e.window == window ? 1 : 0);
  s.activate_queue.push_back(window);
}

void wm_select_window(uint32_t window) {
  WmState& s = wm_state();
  auto it = std::find_if(s.list.begin(), s.list.end(), [&](const WindowListEntry& e) { return e.window == window; });
  if (it == s.list.end()) return;
  // Moves one window to the front and keeps the order of the rest: selecting C in A, B, C gives C,
  // A, B.
  std::rotate(s.list.begin(), it, it + 1);
  wm_activate_window(window);
  wm_redraw(wm_structure_rect(window));
}

void wm_show_hide(uint32_t window, bool visible) {
  // Returning when nothing changes also avoids a second activate event for a window that is
  // already shown.
  if (!wm_is_listed(window) || is_visible(window) == visible) return;
  guest_write8(window + kWindowVisible, visible ? 1 : 0);
  // Tested after the flag is stored, so the window counts as visible in wm_front_window. Hiding a
  // window activates no other.
  if (visible && wm_front_window() == window) wm_activate_window(window);
  wm_redraw(wm_structure_rect(window));
}

void wm_place_window(uint32_t window, const QdRect& content) {
  const WindowListEntry* e = wm_find_entry(window);
  QdRect w = frame_widths(e ? e->proc_id : 0);
  qd_set_region_rect(guest_read32(window + kWindowContRgn), content);
  qd_set_region_rect(guest_read32(window + kWindowStrucRgn),
                    {wrap16(content.top - w.top), wrap16(content.left - w.left), wrap16(content.bottom + w.bottom),
                     wrap16(content.right + w.right)});
  QdRect pr = qd_read_rect(window + kPortRect);
  if (uint32_t pm = qd_port_pixmap(window)) {
    // The pixel map's bounds express the whole screen in the window's local coordinates. With
    // portRect at 0, 0 and content at top 100, left 50, they start at -100, -50, so local 0, 0 is
    // screen row 100, column 50.
    int16_t top = wrap16(pr.top - content.top), left = wrap16(pr.left - content.left);
    qd_write_rect(pm + kPmBounds, {top, left, wrap16(top + kScreenHeight), wrap16(left + kScreenWidth)});
  }
  // Only the bottom and right follow the new size; the top left keeps the local origin already in
  // the port.
  pr.bottom = wrap16(pr.top + rect_height(content));
  pr.right = wrap16(pr.left + rect_width(content));
  qd_write_rect(window + kPortRect, pr);
  // The visible region is in local coordinates and is reset to the full portRect.
  set_vis_region(window, pr);
}

namespace {

// Places the window at `content` and, when it is visible, redraws over where it was and
// where it is now.
void replace_window(uint32_t window, const QdRect& content) {
  // Taken before placing, which overwrites the region; the redraw needs both the old and the new
  // area.
  QdRect old_structure = wm_structure_rect(window);
  wm_place_window(window, content);
  if (is_visible(window)) wm_redraw(rect_union(old_structure, wm_structure_rect(window)));
}

}  // namespace

void wm_move_window(uint32_t window, int16_t h, int16_t v) {
  QdRect c = wm_content_rect(window);
  replace_window(window, {v, h, wrap16(v + rect_height(c)), wrap16(h + rect_width(c))});
}

void wm_size_window(uint32_t window, int16_t width, int16_t height) {
  QdRect c = wm_content_rect(window);
  replace_window(window, {c.top, c.left, wrap16(c.top + height), wrap16(c.left + width)});
}

void wm_drag_window(uint32_t window, int16_t start_v, int16_t start_h) {
  QdRect c = wm_content_rect(window);
  // The window stays where it is until the button is released. Pumping host events inside the loop
  // lets the release be noticed.
  while (mouse_button_down()) {
    pump_host_events();
    platform::sleep_ms(5);
  }
  int16_t v = 0, h = 0;
  mouse_position(v, h);
  // With content left at 50, a press at h 200 and a release at h 230 put the left edge at 80. A
  // press without movement only selects the window.
  if (v != start_v || h != start_h)
    wm_move_window(window, wrap16(c.left + h - start_h), wrap16(c.top + v - start_v));
  wm_select_window(window);
}

// ---- titles ----------------------------------------------------------------------------------

std::string wm_get_title(uint32_t window) {
  uint32_t block = qd_deref(guest_read32(window + kWindowTitleHandle));
  return block ? read_str255(block) : std::string();
}

void wm_set_title(uint32_t window, const std::string& title) {
  std::string cut = title.substr(0, 255);
  uint32_t handle = guest_read32(window + kWindowTitleHandle);
  uint32_t size = uint32_t(cut.size()) + 1;
  if (!handle) {
    handle = new_handle(size, false);
    guest_write32(window + kWindowTitleHandle, handle);
  } else if (!set_handle_size(handle, size)) {
    // Only the local copy is zeroed: the record keeps its old handle, and the title is not
    // rewritten.
    handle = 0;
  }
  if (!handle) {
    log_print(LOG_GFX, "SetWTitle: no room for the title of window %08X\n", window);
    return;
  }
  // The block's address is looked up after the resize, which may have moved it.
  write_str255(qd_deref(handle), cut);
  wm_redraw(wm_structure_rect(window));
}

// ---- hit testing -----------------------------------------------------------------------------

WindowHit wm_find_window(int16_t v, int16_t h) {
  // The menu bar is tested before any window, so a window reaching under it is not hit there.
  if (v < int16_t(guest_read16(kMBarHeightGlobal))) return {kInMenuBar, 0};
  // The list runs from front to back, so the first window containing the point is the topmost one.
  for (const WindowListEntry& e : wm_state().list) {
    if (!is_visible(e.window)) continue;
    QdRect c = wm_content_rect(e.window), s = wm_structure_rect(e.window);
    if (rect_contains(c, h, v)) return {kInContent, e.window};
    if (!rect_contains(s, h, v)) continue;
    bool no_bar = (e.proc_id >= 12 && e.proc_id <= 15) || e.proc_id >= 20;
    // The border counts as content when the window has no title bar or the point is not above the
    // content's top edge.
    if (no_bar || v >= c.top) return {kInContent, e.window};
    // The close box spans 11 columns: with the structure's left at 49, h from 57 to 67 hits it.
    if (guest_read8(e.window + kWindowGoAway) && h >= s.left + 8 && h < s.left + 19) return {kInGoAway, e.window};
    return {kInDrag, e.window};
  }
  return {kInDesk, 0};
}

// ---- updates ---------------------------------------------------------------------------------

void wm_inval_rect(const QdRect& local) {
  uint32_t window = qd_current_port();
  if (!wm_is_listed(window)) return;
  int32_t dh = 0, dv = 0;
  local_to_global_offset(window, dh, dv);
  // The area is clipped to the content, so invalidating cannot reach the frame or other parts of
  // the screen.
  QdRect clipped = rect_intersect(rect_offset(local, dh, dv), wm_content_rect(window));
  // Two separate areas grow into one: 0, 0, 10, 10 and 50, 50, 60, 60 become 0, 0, 60, 60.
  set_update_rect(window, rect_union(wm_update_rect(window), clipped));
}

void wm_valid_rect(const QdRect& local) {
  uint32_t window = qd_current_port();
  if (!wm_is_listed(window)) return;
  int32_t dh = 0, dv = 0;
  local_to_global_offset(window, dh, dv);
  QdRect g = rect_offset(local, dh, dv), u = wm_update_rect(window);
  // One rectangle cannot hold a hole, so the pending area is cleared only when fully covered; a
  // partial overlap leaves it whole.
  if (g.top <= u.top && g.left <= u.left && g.bottom >= u.bottom && g.right >= u.right) set_update_rect(window, {});
}

bool wm_begin_update(uint32_t window) {
  if (!wm_is_listed(window)) return false;
  QdRect u = wm_update_rect(window);
  bool had = !rect_empty(u);
  QdRect vis;
  if (had) {
    int32_t dh = 0, dv = 0;
    local_to_global_offset(window, dh, dv);
    // The update area is global and the visible region local, so the offset is applied with its
    // sign reversed.
    vis = rect_intersect(rect_offset(u, -dh, -dv), qd_read_rect(window + kPortRect));
  }
  set_vis_region(window, vis);
  // Cleared at the start of the update, so anything invalidated while the window is being drawn
  // remains pending for another event.
  set_update_rect(window, {});
  return had;
}

void wm_end_update(uint32_t window) { set_vis_region(window, qd_read_rect(window + kPortRect)); }

void wm_reset_vis_region(uint32_t window) {
  if (wm_is_listed(window)) wm_end_update(window);
}

// ---- window events ---------------------------------------------------------------------------

bool wm_next_window_event(uint16_t mask, EventRecord& event, bool remove) {
  WmState& s = wm_state();
  // Time, mouse position and modifiers are filled in even when the function returns false.
  event = EventRecord{};
  event.when = uint32_t(mac_ticks());
  mouse_position(event.where_v, event.where_h);
  event.modifiers = current_modifiers();
  // Activations go out before updates, in the order they were queued.
  if ((mask & kActivMask) && !s.activate_queue.empty()) {
    event.what = kActivateEvt;
    event.message = s.activate_queue.front();
    event.modifiers |= kActiveFlag;
    // A caller that only peeks leaves the event queued and will get it again.
    if (remove) s.activate_queue.erase(s.activate_queue.begin());
    return true;
  }
  if (mask & kUpdateMask) {
    // Updates are not queued, so remove has no effect on them: the frontmost visible window with a
    // pending area is reported on each call until wm_begin_update or wm_valid_rect clears it.
    for (const WindowListEntry& e : s.list) {
      if (!is_visible(e.window) || rect_empty(wm_update_rect(e.window))) continue;
      event.what = kUpdateEvt;
      event.message = e.window;
      return true;
    }
  }
  return false;
}

void wm_reset_for_tests() {
  // The state object is replaced in place, so references from wm_state() stay valid, but iterators
  // and entry pointers into the old list do not.
  wm_state() = WmState{};
  screen_owner_clear();
}
