// Events applied to dialogs, the modal loop that waits for the user inside ModalDialog
// and Alert, and the two handlers. The loop fetches events itself, lets the game's filter
// procedure see (and change, or answer) each one, and presents the screen while idle.
// The port's own option check boxes toggle inside the loop; OK or Cancel settles them.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/host_os.h"
#include "platform/platform.h"
#include "presentation/display.h"
#include "presentation/event_manager.h"
#include "presentation/input.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/startup.h"
#include "runtime/translated.h"
#include "storage/resource_manager.h"
#include "toolbox/control.h"
#include "toolbox/copybits.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/item_list.h"
#include "toolbox/quickdraw.h"
#include "toolbox/rect.h"
#include "toolbox/toolbox_internal.h"
#include "toolbox/window.h"

namespace {

constexpr uint32_t kAlrt = 0x414C5254;  // 'ALRT'
constexpr uint8_t kCharTab = 9, kCharLeft = 28,
                  kCharRight = 29;

// The guest records the filter procedure is handed: an EventRecord (16 bytes) and the
// item word. One pair per nesting level, made once and kept for the run, so that a filter
// that runs a modal dialog of its own does not overwrite the record its caller reads back.
struct FilterRecords {
  uint32_t event = 0, item = 0;
};
std::vector<FilterRecords> g_filter_records;
size_t g_modal_depth = 0;

FilterRecords filter_records_for_depth(size_t depth) {
  while (g_filter_records.size() <= depth) {
    FilterRecords r;
    r.event = system_alloc(16, 4);
    r.item = system_alloc(2, 2);
    g_filter_records.push_back(r);
  }
  return g_filter_records[depth];
}

// What a filter may change: everything but the time.
void read_event_back(uint32_t at, EventRecord& e) {
  e.what = guest_read16(at);
  e.message = guest_read32(at + 2);
  e.where_v = int16_t(guest_read16(at + 10));
  e.where_h = int16_t(guest_read16(at + 12));
  e.modifiers = guest_read16(at + 14);
}

void redraw_edit_items(uint32_t dialog, const std::vector<DialogItem>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (item_kind(items[i]) == kEditTextItem) draw_item_number(dialog, int32_t(i + 1));
}

int32_t click(uint32_t dialog, const EventRecord& event) {
  QdRect bounds = qd_bits_view(dialog).bounds;
  int32_t n = find_item_at(dialog, int16_t(event.where_v + bounds.top), int16_t(event.where_h + bounds.left));
  if (n == 0) {
    platform::beep();
    return 0;
  }
  std::vector<DialogItem> items = parse_ditl(dialog);
  const DialogItem& item = items[size_t(n - 1)];
  int32_t result = n;
  if (item_kind(item) == kEditTextItem) {
    int32_t length = int32_t(handle_text(item.handle).size());
    set_dialog_edit_field(dialog, int16_t(n - 1));
    set_dialog_edit_selection(dialog, length, length);
    redraw_edit_items(dialog, items);
  } else if (item_is_control(item)) {
    if (item.handle == 0 || track_control(item.handle) == 0) result = 0;
  }
  return item_disabled(item) ? 0 : result;
}

// The default button, flashed, when Return or Enter picks it; 0 when it does not apply.
int32_t default_button(uint32_t dialog, const std::vector<DialogItem>& items) {
  int32_t def = int16_t(guest_read16(dialog + kDialogADefItem));
  if (def < 1 || def > int32_t(items.size())) return 0;
  const DialogItem& item = items[size_t(def - 1)];
  if (item.handle == 0 || !item_is_control(item)) return 0;
  uint32_t c = control_record(item.handle);
  if (guest_read8(c + kControlHilite) == kHiliteInactive) return 0;
  guest_write8(c + kControlHilite, kHilitePressed);
  draw_control(item.handle);
  present_frame(true);
  platform::sleep_ms(130);
  guest_write8(control_record(item.handle) + kControlHilite, 0);
  draw_control(item.handle);
  return def;
}

int32_t key(uint32_t dialog, const EventRecord& event) {
  const uint8_t c = uint8_t(event.message);
  std::vector<DialogItem> items = parse_ditl(dialog);
  if (c == kCharReturn || c == kCharEnter) {
    if (int32_t def = default_button(dialog, items)) return def;
  }
  const int32_t field = dialog_edit_field(dialog);
  if (field < 0 || field >= int32_t(items.size())) return 0;
  const DialogItem& item = items[size_t(field)];
  std::string text = handle_text(item.handle);
  const EditSelection sel = dialog_edit_selection(dialog);
  const int32_t length = int32_t(text.size());
  const int32_t s = std::clamp(sel.start, 0, length);
  const int32_t e = std::max(std::clamp(sel.end, 0, length), s);
  int32_t caret = s;
  if (c == kCharBackspace) {
    if (s < e) {
      text.erase(size_t(s), size_t(e - s));
    } else if (s > 0) {
      text.erase(size_t(s - 1), 1);
      caret = s - 1;
    }
  } else if (c == kCharTab) {
    int32_t next = field;
    for (int32_t k = 1; k <= int32_t(items.size()); ++k) {
      int32_t i = (field + k) % int32_t(items.size());
      if (item_kind(items[size_t(i)]) == kEditTextItem) {
        next = i;
        break;
      }
    }
    set_dialog_edit_field(dialog, int16_t(next));
    set_dialog_edit_selection(dialog, 0, int32_t(handle_text(items[size_t(next)].handle).size()));
    draw_item_number(dialog, field + 1);
    if (next != field) draw_item_number(dialog, next + 1);
    return 0;
  } else if (c == kCharLeft) {
    caret = std::max(s - 1, 0);
  } else if (c == kCharRight) {
    caret = std::min(s + 1, length);
  } else if ((c >= 32 && c <= 126) || c >= 128) {
    text.replace(size_t(s), size_t(e - s), 1, char(c));
    caret = s + 1;
  } else {
    return 0;
  }
  set_handle_text(item.handle, text);
  set_dialog_edit_selection(dialog, caret, caret);
  draw_item_number(dialog, field + 1);
  return item_disabled(item) ? 0 : field + 1;
}

void update(uint32_t dialog, const EventRecord& event) {
  uint32_t window = event.message;
  if (window == dialog) {
    if (wm_begin_update(dialog)) {
      draw_dialog(dialog);
      wm_reset_vis_region(dialog);
    }
  } else {
    // Another window's pending update is dropped undrawn: nothing else can draw it while
    // the dialog holds the user.
    wm_begin_update(window);
    wm_reset_vis_region(window);
  }
}

EventRecord next_event(bool& made_null) {
  EventRecord e;
  made_null = false;
  pump_host_events();
  if (take_event(0xFFFF, e, true)) return e;
  if (wm_next_window_event(0xFFFF, e, true)) return e;
  made_null = true;
  e = EventRecord{};
  e.when = uint32_t(mac_ticks());
  mouse_position(e.where_v, e.where_h);
  e.modifiers = current_modifiers();
  return e;
}

// Keeps the nesting depth right however the loop is left.
struct DepthGuard {
  size_t depth;
  DepthGuard() : depth(g_modal_depth++) {}
  ~DepthGuard() { --g_modal_depth; }
};

}  // namespace

int32_t dialog_select(uint32_t dialog, const EventRecord& event) {
  switch (event.what) {
    case kMouseDown: return click(dialog, event);
    case kKeyDown:
    case kAutoKey: return key(dialog, event);
    case kUpdateEvt: update(dialog, event); return 0;
    default: return 0;
  }
}

int32_t modal_loop(uint32_t dialog, uint32_t filter_proc) {
  DepthGuard guard;
  const FilterRecords records = filter_records_for_depth(guard.depth);
  for (;;) {
    bool made_null = false;
    EventRecord event = next_event(made_null);
    if (filter_proc != 0) {
      write_event_record(records.event, event);
      guest_write16(records.item, 0);
      GuestContext* ctx = current_context();
      const uint32_t args[3] = {dialog, records.event, records.item};
      if ((call_guest(ctx ? *ctx : main_context, filter_proc, args, 3) & 0xFF) != 0)
        return int16_t(guest_read16(records.item));
      read_event_back(records.event, event);
    }
    if (made_null && event.what == kNullEvent) {
      present_frame(false);
      platform::sleep_ms(2);
      continue;
    }
    int32_t n = dialog_select(dialog, event);
    if (n == 0 || dialog_toggle_port_option(dialog, n)) continue;
    return n;
  }
}

int32_t modal_dialog(uint32_t filter_proc) {
  uint32_t dialog = wm_front_window();
  int32_t n = modal_loop(dialog, filter_proc);
  port_options_modal_done(dialog, n);
  return n;
}

namespace {

// The file the next alert names (Mac Roman), "" for none.
std::string g_alert_file;

// The alert's last line: the named file, below the alert's own items (which the game's
// resources lay out with no place for it), the window grown to hold it.
void append_file_line(uint32_t dialog) {
  const std::string text = "File: \"" + g_alert_file.substr(0, 200) + "\"";
  const QdRect frame = qd_read_rect(dialog + kPortRect);
  const int16_t width = int16_t(frame.right - frame.left);
  std::vector<uint8_t> b = {0, 0, 0, 0, 0, 0};  // one item, no handle
  const int16_t rect[4] = {0, 10, 32, int16_t(std::max<int>(width - 10, 20))};
  for (int16_t w : rect) {
    b.push_back(uint8_t(uint16_t(w) >> 8));
    b.push_back(uint8_t(w));
  }
  b.push_back(uint8_t(kStatTextItem | kItemDisabled));
  b.push_back(uint8_t(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  if (text.size() % 2 != 0) b.push_back(0);
  const uint32_t ditl = new_handle(uint32_t(b.size()), false);
  if (ditl == 0) return;
  const uint32_t data = guest_read32(ditl);
  for (size_t i = 0; i < b.size(); ++i) guest_write8(data + uint32_t(i), b[i]);
  append_ditl(dialog, ditl, 2);  // below the items
  dispose_handle(ditl);
}

}  // namespace

void alert_name_file(const std::string& mac_name) { g_alert_file = mac_name; }
const std::string& alert_file_pending() { return g_alert_file; }

int32_t alert(int16_t alert_id, uint32_t filter_proc) {
  std::vector<uint8_t> b;
  if (!res_get_bytes(kAlrt, alert_id, b) || b.size() < 12) return 1;
  auto word = [&](size_t at) { return int16_t(uint16_t(b[at] << 8 | b[at + 1])); };
  QdRect r{word(0), word(2), word(4), word(6)};
  if (b.size() >= 14) r = place_dialog_rect(r, uint16_t(word(12)));
  uint32_t items = load_ditl(word(8));
  log_print(LOG_UNIMPL | LOG_GFX, "Alert %d: %s | %s\n", alert_id, param_text(0).c_str(), param_text(1).c_str());
  uint32_t dialog = new_dialog(0, r, "", true, 1, 0xFFFFFFFF, false, 0, items, alert_id);
  if (dialog == 0) {
    if (items) dispose_handle(items);
    return 1;
  }
  if (!g_alert_file.empty()) {
    log_print(LOG_UNIMPL | LOG_GFX, "alert %d names the file \"%s\"\n", alert_id, g_alert_file.c_str());
    append_file_line(dialog);
    g_alert_file.clear();
  }
  std::vector<DialogItem> list = parse_ditl(dialog);
  if (!list.empty() && list[0].handle != 0) {
    uint32_t previous = qd_current_port();
    qd_set_port(dialog);
    frame_round_rect_rgb(dialog, rect_inset(list[0].rect, -4, -4), kRgbBlack, 22, 3);
    qd_set_port(previous);
  }
  int32_t n = modal_loop(dialog, filter_proc);
  dispose_dialog_items(dialog);
  // The alert's copy of its item list belongs to nobody else once the alert is gone.
  if (items) dispose_handle(items);
  return n;
}

void modal_loop_reset_for_tests() {
  g_filter_records.clear();
  g_modal_depth = 0;
}

namespace {

void h_ModalDialog(GuestContext& ctx) {
  uint32_t item_hit = ctx.r[4];
  int32_t n = modal_dialog(ctx.r[3]);
  if (item_hit) guest_write16(item_hit, uint16_t(n));
}

void h_Alert(GuestContext& ctx) { ctx.r[3] = uint32_t(alert(int16_t(ctx.r[3]), ctx.r[4])); }

}  // namespace

VH_REGISTER_HANDLER("ModalDialog", h_ModalDialog);
VH_REGISTER_HANDLER("Alert", h_Alert);
