// The preferences dialog: one modal dialog whose pop-up switches between panes. Each pane
// brings its own items, appended after the dialog's eight when it is shown and cut off
// again when another is chosen, and four routines: get data, set up, hit and tear down.
#include <string_view>
#include <utility>

#include "game/shell/dialogs.h"
#include "runtime/log.h"

namespace game {
namespace {
Ref<preference_pane> pane_at(uint32_t panes, int32_t index) { return Ref<preference_pane>{panes}[index]; }

// A pane's routine words lie in the application's data. One that names no routine is no
// routine: its call is not made (a pane without a tear-down may always be left, one without
// a get-data has no record), said once a routine and word, since the dialog asks again at
// every switch.
bool pane_routine_exists(uint32_t vector, const char* which) {
  if (vector_names_routine(vector)) return true;
  static std::pair<std::string_view, uint32_t> logged[32] = {};
  static int logged_count = 0;
  for (int i = 0; i < logged_count; ++i)
    if (logged[i] == std::pair{std::string_view(which), vector}) return false;
  if (logged_count < 32) logged[logged_count++] = {which, vector};
  log_print(LOG_START, "preferences dialog: a pane's %s routine word %08X names no routine; it is not called\n", which,
            vector);
  return false;
}
constexpr uint8_t kHome = 0x01, kEnd = 0x04, kPageUp = 0x0B, kPageDown = 0x0C;
}  // namespace
}  // namespace game

// set_preferences(panes, count, cancel routine) -> true when the user confirmed.
VH_ROUTINE(set_preferences) {
  Frame<4 + 4 + kDialogItemLocalsSize> frame(self);
  uint32_t item_hit = frame.local(0), record = frame.local(4);
  DialogItemLocals popup{frame.local(8)};
  uint32_t panes = ctx.r[3];
  int16_t count = int16_t(s16(ctx.r[4]));
  uint32_t cancel = ctx.r[5];
  uint32_t dialog = self.call(myGetNewDialog, kPreferencesDialog, uint32_t(0), uint32_t(0xFFFFFFFF),
                              uint32_t(kPreferencesReference));
  uint32_t control = get_dialog_item(self, dialog, kPanePopupItem, popup);
  uint32_t menu = popup_menu_of(control);
  for (int16_t i = 0; i < count; ++i) {
    self.call_import(Import::AppendMenu, menu, pane_placeholder_text.address);
    Ref<preference_pane> pane = pane_at(panes, i);
    self.call(getpstr, temporary_string.address(), pane.get(preference_pane::name_strings),
              pane.get(preference_pane::name_index));
    self.call_import(Import::SetMenuItemText, menu, int16_t(i + 1), temporary_string.address());
    self.poll();
  }
  self.call_import(Import::SetControlMaximum, control, int16_t(count + 1));
  store<uint32_t>(record, 0);
  self.call(handle_switch, dialog, panes, record, int16_t(0), int16_t(-1));
  int16_t current = 0;
  self.call_import(Import::SetControlValue, control, int16_t(1));
  self.call_import(Import::ShowWindow, dialog);
  uint32_t filter = self.call_import(Import::NewRoutineDescriptor, preferences_filter_vector.vector(),
                                     kProcInfoModalFilter, kPowerPCInstructionSet);
  int16_t item = 0;
  do {
    self.call_import(Import::ModalDialog, filter, item_hit);
    item = load<int16_t>(item_hit);
    if (item == 1 || item == 2) {
      uint32_t teardown = pane_at(panes, current).get(preference_pane::teardown);
      if (pane_routine_exists(teardown, "tear-down") &&
          u8(self.call_pointer(teardown, dialog, kPreferencesOwnItems, load<uint32_t>(record))) == 0) {
        item = kTeardownRefused;
      } else if (item == 2) {
        self.call_pointer(cancel);
      }
    } else if (item == kPanePopupItem) {
      int16_t chosen = int16_t(s16(self.call_import(Import::GetControlValue, control)) - 1);
      if (chosen != current &&
          u8(self.call(handle_switch, dialog, panes, record, chosen, current)) != 0) {
        current = chosen;
      }
    } else if (item > kPanePopupItem) {
      uint32_t hit = pane_at(panes, current).get(preference_pane::hit);
      if (pane_routine_exists(hit, "hit"))
        self.call_pointer(hit, dialog, kPreferencesOwnItems, load<uint32_t>(record), item);
    }
    self.poll();
  } while (item > 2);
  self.call_import(Import::DisposeRoutineDescriptor, filter);
  self.call(MyDisposeDialog, dialog, kPreferencesDialog);
  ctx.r[3] = item == 1 ? 1 : 0;
}

// handle_switch(dialog, panes, record out, new pane, old pane or -1) -> false when the old
// pane may not be left (it then stays).
VH_ROUTINE(handle_switch) {
  uint32_t dialog = ctx.r[3], panes = ctx.r[4], record = ctx.r[5];
  int16_t chosen = int16_t(s16(ctx.r[6])), old = int16_t(s16(ctx.r[7]));
  bool left = true;
  if (old != -1) {
    uint32_t teardown = pane_at(panes, old).get(preference_pane::teardown);
    left = !pane_routine_exists(teardown, "tear-down") ||
           u8(self.call_pointer(teardown, dialog, kPreferencesOwnItems, load<uint32_t>(record))) != 0;
    if (left) {
      int16_t items = int16_t(s16(self.call_import(Import::CountDITL, dialog)));
      self.call_import(Import::ShortenDITL, dialog, int16_t(items - kPreferencesOwnItems));
    }
  }
  if (left) {
    Ref<preference_pane> pane = pane_at(panes, chosen);
    uint32_t list = self.call_import(Import::GetResource, four_cc("DITL"), pane.get(preference_pane::ditl_id));
    self.call_import(Import::AppendDITL, dialog, list, int16_t(0));
    self.call_import(Import::ReleaseResource, list);
    uint32_t get_data = pane_at(panes, chosen).get(preference_pane::get_data);
    store<uint32_t>(record, pane_routine_exists(get_data, "get-data") ? self.call_pointer(get_data) : 0);
    uint32_t setup = pane_at(panes, chosen).get(preference_pane::setup);
    if (pane_routine_exists(setup, "set-up"))
      self.call_pointer(setup, dialog, kPreferencesOwnItems, load<uint32_t>(record));
  }
  ctx.r[3] = left ? 1 : 0;
}

// preferences_filter_proc(dialog, event, item hit) -> true when a key switched the pane:
// Home, End, Page Up and Page Down choose the first, last, previous and next pane.
VH_ROUTINE(preferences_filter_proc) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals popup{frame.local(0)};
  uint32_t dialog = ctx.r[3], item_hit = ctx.r[5];
  Ref<event_record> event{ctx.r[4]};
  uint32_t control = get_dialog_item(self, dialog, kPanePopupItem, popup);
  int16_t value = int16_t(s16(self.call_import(Import::GetControlValue, control)));
  int16_t maximum = int16_t(s16(self.call_import(Import::GetControlMaximum, control)));
  int16_t chosen = value;
  uint16_t what = event.get(event_record::what);
  if (what == kKeyDownKind || what == kAutoKeyKind) {
    uint8_t c = uint8_t(event.get(event_record::message));
    if (c == kHome) {
      chosen = 1;
    } else if (c == kEnd) {
      chosen = int16_t(maximum - 1);
    } else if (c == kPageUp) {
      chosen = int16_t(value - 1 < 1 ? 1 : value - 1);
    } else if (c == kPageDown) {
      chosen = int16_t(value + 1 > maximum - 1 ? maximum - 1 : value + 1);
    }
  }
  if (chosen != value) {
    self.call_import(Import::SetControlValue, control, chosen);
    store<int16_t>(item_hit, kPanePopupItem);
    event.set(event_record::what, kNullEventKind);
    ctx.r[3] = 1;
    return;
  }
  ctx.r[3] = u8(self.call(general_filter_proc, dialog, event.address, item_hit));
}

// get_popup_menu_handle(dialog, item) -> the menu of the pop-up item.
VH_ROUTINE(get_popup_menu_handle) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals item{frame.local(0)};
  ctx.r[3] = popup_menu_of(get_dialog_item(self, ctx.r[3], s16(ctx.r[4]), item));
}

// set_popup_enabled_state(dialog, item, menu item, enabled): enables or disables one
// entry of the pop-up item's menu.
VH_ROUTINE(set_popup_enabled_state) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals item{frame.local(0)};
  int16_t entry = int16_t(s16(ctx.r[5]));
  bool enabled = u8(ctx.r[6]) != 0;
  uint32_t menu = popup_menu_of(get_dialog_item(self, ctx.r[3], s16(ctx.r[4]), item));
  self.call_import(enabled ? Import::EnableItem : Import::DisableItem, menu, entry);
}
