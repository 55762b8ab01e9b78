// The behaviour every game dialog shares: the ModalDialog filter with its keys (the default
// and cancel buttons, Shift-Tab, the first letters of button titles), flashing buttons,
// controls and numbers in items, and the edit-field cursor.
#include "game/shell/utilities.h"

namespace game {
namespace {
constexpr uint16_t kUpdateEvent = 6, kAutoKeyEvent = 5;
constexpr uint8_t kEscape = 27, kPeriod = '.';
constexpr uint32_t kLastFilterKey = 13;
constexpr int16_t kIBeamCursor = 1;
constexpr int16_t kSmKeyScript = 22, kSmScriptKeys = 32;
constexpr int16_t kRingPen = 3, kRingInset = -4, kRingCorner = 16;
constexpr uint32_t kUtilitiesProcInfoModalFilter = 0xFD0;
constexpr int8_t kPowerPCISA = 1;

// Guest locals for GetDialogItem's results.
struct ItemLocals {
  uint32_t type, handle, box;
  int16_t kind() const { return load<int16_t>(type); }
  uint32_t control() const { return load<uint32_t>(handle); }
};

// GetDialogItem with the type and handle starting as "no item" (0, 0), so that a number
// outside the dialog's items, for which GetDialogItem writes nothing, never acts on what
// an earlier call left there.
void get_item(Routine& self, uint32_t dialog, int32_t number, const ItemLocals& item) {
  store<int16_t>(item.type, 0);
  store<uint32_t>(item.handle, 0);
  self.call_import(Import::GetDialogItem, dialog, int16_t(number), item.type, item.handle, item.box);
}

int32_t item_count(uint32_t dialog) {
  return int32_t(load<int16_t>(load<uint32_t>(load<uint32_t>(dialog + kDialogItems)))) + 1;
}

uint8_t control_hilite(uint32_t control) { return load<uint8_t>(load<uint32_t>(control) + kControlHilite); }

// A push button flashed as if clicked: highlighted for the visible delay.
void flash_control(Routine& self, uint32_t control) {
  self.call_import(Import::HiliteControl, control, int16_t(1));
  self.call(hold_for_visible_delay);
  self.call_import(Import::HiliteControl, control, int16_t(0));
}

// The keyboard table's entry for a character, both taken as signed bytes.
int8_t equivalent_of(uint8_t character) {
  return load<int8_t>(keyboard_equivalent_map.address() + uint32_t(s8(character)));
}
}  // namespace
}  // namespace game

// general_filter_proc(dialog, event, item hit) -> true when the filter chose the item.
VH_ROUTINE(general_filter_proc) {
  Frame<24> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4);
  ItemLocals item{frame.local(8), frame.local(12), frame.local(16)};
  uint32_t dialog = ctx.r[3], item_hit = ctx.r[5];
  Ref<event_record> event{ctx.r[4]};
  self.call(global_idle_proc);
  if (dialog_cursor_tracking.get() != 0) self.call(track_dialog_cursor, dialog);

  uint16_t what = event.get(event_record::what);
  if (what == kUpdateEvent) {
    uint32_t window = event.get(event_record::message);
    if (window == dialog) {
      self.call_import(Import::GetGWorld, port, device);
      self.call_import(Import::SetPort, dialog);
      get_item(self, dialog, 1, item);
      if (item.kind() == kButtonItemType) {
        self.call_import(Import::PenSize, kRingPen, kRingPen);
        self.call_import(Import::InsetRect, item.box, kRingInset, kRingInset);
        self.call_import(Import::FrameRoundRect, item.box, kRingCorner, kRingCorner);
        self.call_import(Import::PenSize, int16_t(1), int16_t(1));
      }
      if (dialog_header_proc.get() != 0) self.call(draw_dialog_header, dialog);
      self.call(draw_dialog_frames, dialog);
      self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
    } else {
      self.call(update_any_window, window, event.address);
    }
    ctx.r[3] = 0;
    return;
  }
  if (what != kKeyDownEvent && what != kAutoKeyEvent) {
    ctx.r[3] = 0;
    return;
  }

  auto choose = [&](int16_t n) {
    store<int16_t>(item_hit, n);
    ctx.r[3] = 1;
  };
  if (u8(self.call(CmdPeriodEvent, event.address)) != 0) {
    if (u8(self.call(hit_dialog_button, dialog, int16_t(2))) != 0) return choose(2);
    get_item(self, dialog, 2, item);
    if (item.kind() != kButtonItemType && u8(self.call(hit_dialog_button, dialog, int16_t(1))) != 0) return choose(1);
    ctx.r[3] = 0;
    return;
  }

  uint8_t c = uint8_t(event.get(event_record::message));
  bool default_button = false;
  if (c <= kLastFilterKey) {
    uint32_t target = filter_key_cases.entry(c);
    switch (target) {
      case kFilterCaseAccept:
        ctx.r[3] = 1;
        return;
      case kFilterCaseShiftTab:
        if ((event.get(event_record::modifiers) & kShiftKeyBit) != 0 &&
            u8(self.call(dialog_has_edit_items, dialog)) != 0) {
          self.call(handle_shift_tab, dialog);
          return choose(int16_t(load<int16_t>(dialog + kDialogEditField) + 1));
        }
        break;
      case kFilterCaseDefaultButton:
        default_button = true;
        break;
      case kFilterCaseKeyboardEquivalent:
        break;
      default:
        self.dispatch(target);
        return;
    }
  }
  if (default_button) {
    if (u8(self.call(hit_dialog_button, dialog, int16_t(1))) != 0) return choose(1);
    get_item(self, dialog, 1, item);
    if (item.kind() != kButtonItemType && u8(self.call(hit_dialog_button, dialog, int16_t(2))) != 0) return choose(2);
    // Neither button: the Dialog Manager must not take the key.
    event.set(event_record::what, 0);
  }

  // Keyboard equivalents.
  uint16_t modifiers = event.get(event_record::modifiers);
  if ((modifiers & (kOptionKeyBit | kControlKeyBit)) != 0) {
    ctx.r[3] = 0;
    return;
  }
  if (u8(self.call(dialog_has_edit_items, dialog)) != 0 && (event.get(event_record::modifiers) & kCmdKeyBit) == 0) {
    ctx.r[3] = 0;
    return;
  }
  int16_t i = int16_t(s16(self.call(dialog_keyboard_equivilents, dialog, c)));
  if (i == -1) {
    ctx.r[3] = 0;
    return;
  }
  choose(i);
}

// get_general_filter_upp() -> the filter's routine descriptor, made on the first call.
VH_ROUTINE(get_general_filter_upp) {
  if (general_filter_upp.get() == 0)
    general_filter_upp.set(self.call_import(Import::NewRoutineDescriptor, general_filter_proc_vector.vector(),
                                            kUtilitiesProcInfoModalFilter, kPowerPCISA));
  ctx.r[3] = general_filter_upp.get();
}

VH_ROUTINE(set_dialog_header_proc) { dialog_header_proc.set(ctx.r[3]); }

VH_ROUTINE(set_dialog_cursor_tracking) { dialog_cursor_tracking.set(uint8_t(ctx.r[3])); }

// CmdPeriodEvent(event) -> whether a key event is Escape, or Command-period as the
// keyboard layout gives the key without Command.
VH_ROUTINE(CmdPeriodEvent) {
  Frame<4> frame(self);
  Ref<event_record> event{ctx.r[3]};
  uint16_t what = event.get(event_record::what);
  if (what != kKeyDownEvent && what != kAutoKeyEvent) {
    ctx.r[3] = 0;
    return;
  }
  uint16_t modifiers = event.get(event_record::modifiers);
  if ((modifiers & kCmdKeyBit) == 0) {
    ctx.r[3] = (event.get(event_record::message) & 0xFF) == kEscape ? 1 : 0;
    return;
  }
  uint16_t key = uint16_t((event.get(event_record::message) >> 8) & 0xFF);
  uint32_t script = self.call_import(Import::GetScriptManagerVariable, kSmKeyScript);
  uint32_t id = self.call_import(Import::GetScriptVariable, int16_t(script), kSmScriptKeys);
  uint32_t layout = self.call_import(Import::GetResource, four_cc("KCHR"), int16_t(id));
  uint32_t r;
  if (layout != 0) {
    uint32_t state = frame.local(0);
    store<uint32_t>(state, 0);
    uint16_t code = uint16_t((event.get(event_record::modifiers) & 0xFE00) | key);
    r = self.call_import(Import::KeyTranslate, load<uint32_t>(layout), code, state);
  } else {
    r = event.get(event_record::message);
  }
  ctx.r[3] = ((r & 0xFF) == kPeriod || ((r >> 16) & 0xFF) == kPeriod) ? 1 : 0;
}

// hit_dialog_button(dialog, item) -> true after flashing an active push button.
VH_ROUTINE(hit_dialog_button) {
  Frame<16> frame(self);
  ItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  get_item(self, ctx.r[3], s16(ctx.r[4]), item);
  if (item.kind() != kButtonItemType || control_hilite(item.control()) != 0) {
    ctx.r[3] = 0;
    return;
  }
  flash_control(self, item.control());
  ctx.r[3] = 1;
}

// dialog_keyboard_equivilents(dialog, character) -> the first active push button whose
// title starts with the character (flashed), or -1.
VH_ROUTINE(dialog_keyboard_equivilents) {
  Frame<16> frame(self);
  ItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  uint32_t dialog = ctx.r[3];
  int8_t key = equivalent_of(uint8_t(ctx.r[4]));
  for (int32_t i = 1; i <= item_count(dialog); ++i) {
    get_item(self, dialog, i, item);
    if (item.kind() == kButtonItemType && control_hilite(item.control()) == 0) {
      uint32_t title = temporary_string.address();
      self.call_import(Import::GetControlTitle, item.control(), title);
      // An empty title has no first character to match.
      uint8_t length = load<uint8_t>(title);
      if (length != 0 && length < 128 && equivalent_of(load<uint8_t>(title + 1)) == key) {
        flash_control(self, item.control());
        ctx.r[3] = uint32_t(i);
        return;
      }
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(-1);
}

// dialog_has_edit_items(dialog) -> whether an item is an enabled edit-text item.
VH_ROUTINE(dialog_has_edit_items) {
  Frame<16> frame(self);
  ItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  uint32_t dialog = ctx.r[3];
  for (int32_t i = 1; i <= item_count(dialog); ++i) {
    get_item(self, dialog, i, item);
    if (item.kind() == kEditTextType) {
      ctx.r[3] = 1;
      return;
    }
    self.poll();
  }
  ctx.r[3] = 0;
}

// handle_shift_tab(dialog): the previous edit-text item (wrapping around) becomes the
// edit field with its whole text selected.
VH_ROUTINE(handle_shift_tab) {
  Frame<16> frame(self);
  ItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  uint32_t dialog = ctx.r[3];
  int32_t current = load<int16_t>(dialog + kDialogEditField);
  int32_t count = item_count(dialog);
  int32_t stop = current + 1;
  for (int32_t k = current > 0 ? current : count; k != stop;) {
    get_item(self, dialog, k, item);
    if (item.kind() == kEditTextType) {
      self.call_import(Import::SelectDialogItemText, dialog, int16_t(k), int16_t(0), int16_t(32767));
      return;
    }
    if (--k < 1) k = count;
    self.poll();
  }
}

// track_dialog_cursor(dialog): the I-beam over the current edit-text item, else the arrow.
VH_ROUTINE(track_dialog_cursor) {
  Frame<28> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4), point = frame.local(8);
  ItemLocals item{frame.local(12), frame.local(16), frame.local(20)};
  uint32_t dialog = ctx.r[3];
  if (u8(self.call(dialog_has_edit_items, dialog)) == 0) return;
  std::memset(guest_span(item.box, rect_data::kSize), 0, rect_data::kSize);
  get_item(self, dialog, load<int16_t>(dialog + kDialogEditField) + 1, item);
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, dialog);
  self.call_import(Import::GetMouse, point);
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
  if (u8(self.call_import(Import::PtInRect, load<uint32_t>(point), item.box)) != 0)
    self.call_import(Import::SetCursor, load<uint32_t>(self.call_import(Import::GetCursor, kIBeamCursor)));
  else
    self.call_import(Import::InitCursor);
}

// modify_control(dialog, item, highlight, value): -1 leaves either as it is.
VH_ROUTINE(modify_control) {
  Frame<16> frame(self);
  ItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  int16_t hilite = int16_t(s16(ctx.r[5])), value = int16_t(s16(ctx.r[6]));
  get_item(self, ctx.r[3], s16(ctx.r[4]), item);
  if (hilite != -1) self.call_import(Import::HiliteControl, item.control(), hilite);
  if (value != -1) self.call_import(Import::SetControlValue, item.control(), value);
}

// modify_radio_button_family(dialog, first, last, chosen): the chosen item on, the others
// of the range off.
VH_ROUTINE(modify_radio_button_family) {
  Frame<16> frame(self);
  ItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]), last = s16(ctx.r[5]), chosen = s16(ctx.r[6]);
  for (int32_t i = first; i <= last; ++i) {
    get_item(self, dialog, i, item);
    self.call_import(Import::SetControlValue, item.control(), int16_t(i == chosen ? 1 : 0));
    self.poll();
  }
}

// extract_number_from_text_item(dialog, item) -> the number the item's text stands for.
VH_ROUTINE(extract_number_from_text_item) {
  Frame<20> frame(self);
  ItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  uint32_t number = frame.local(16);
  get_item(self, ctx.r[3], s16(ctx.r[4]), item);
  self.call_import(Import::GetDialogItemText, item.control(), temporary_string.address());
  self.call_import(Import::StringToNum, temporary_string.address(), number);
  ctx.r[3] = load<uint32_t>(number);
}

// insert_number_into_text_item(dialog, item, number): the item's text becomes the number.
VH_ROUTINE(insert_number_into_text_item) {
  Frame<16 + 256> frame(self);
  ItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  uint32_t text = frame.local(16);
  int32_t number = int32_t(ctx.r[5]);
  get_item(self, ctx.r[3], s16(ctx.r[4]), item);
  self.call_import(Import::NumToString, number, text);
  self.call_import(Import::SetDialogItemText, item.control(), text);
}
