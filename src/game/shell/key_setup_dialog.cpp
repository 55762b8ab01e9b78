// The key setup dialog: one field per action of the keyboard controller, each showing its
// key's name. A key is caught by comparing the key map with the one seen at the previous
// event, so modifier keys count like any other; the pop-up offers the standard setups and
// the dialog refuses to confirm with one key given to two actions.
#include "game/shell/dialogs.h"

namespace game {
namespace {
constexpr uint32_t kKeyMapSize = 16;
constexpr int16_t kWarning = 1;
constexpr int16_t kMessageStrings = 128;
constexpr int16_t kKeypadMinus = 78, kKeypadPlus = 69, kKeypadPoint = 65;
constexpr int16_t kFirstReservedKey = 96, kLastReservedKey = 127;
constexpr int16_t kDialogSmKeyScript = 22, kDialogSmScriptKeys = 32;
constexpr uint8_t kHandleLocked = 0x80;

uint32_t code_address(uint32_t codes, int32_t index) { return codes + 2 * uint32_t(index); }

int16_t edit_item(uint32_t dialog) { return int16_t(load<int16_t>(dialog + kDialogEditField) + 1); }
}  // namespace
}  // namespace game

// configure_key_setup(codes) -> true when the player confirmed: edits the 24 key codes in
// place.
VH_ROUTINE(configure_key_setup) {
  Frame<4> frame(self);
  uint32_t item_hit = frame.local(0);
  uint32_t codes = ctx.r[3];
  uint32_t rect = load<uint32_t>(world_device.get()) + kGDeviceRect;
  Ref<rect_data> bounds{rect};
  int32_t width = bounds.get(rect_data::right) - bounds.get(rect_data::left);
  int32_t height = bounds.get(rect_data::bottom) - bounds.get(rect_data::top);
  uint32_t reference = (width >= 640 && height >= 480) ? uint32_t(kKeySetupHeaderPicture) : 0;
  uint32_t dialog = self.call(myGetNewDialog, kKeySetupDialog, uint32_t(0), uint32_t(0xFFFFFFFF), reference);
  uint32_t filter = self.call_import(Import::NewRoutineDescriptor, key_setup_filter_vector.vector(),
                                     kProcInfoModalFilter, kPowerPCInstructionSet);
  key_setup_state().set(key_setup_dialog_state_data::setup, int16_t(s16(self.call(setup_key_dialog, dialog, codes))));
  self.call_import(Import::SelectDialogItemText, dialog, kFirstKeyField, int16_t(0), kSelectAll);
  self.call(set_dialog_cursor_tracking, false);
  self.call_import(Import::ShowWindow, dialog);
  // Keys held as the dialog opens are not presses.
  self.call_import(Import::GetKeys, (key_setup_dialog_state.address + key_setup_dialog_state_data::key_map.offset));
  key_setup_state().set(key_setup_dialog_state_data::codes, codes);

  int16_t item = 0;
  for (;;) {
    self.call_import(Import::ModalDialog, filter, item_hit);
    item = load<int16_t>(item_hit);
    if (item == kKeySetupPopup) {
      Frame<kDialogItemLocalsSize> items(self);
      DialogItemLocals locals{items.local(0)};
      uint32_t control = get_dialog_item(self, dialog, kKeySetupPopup, locals);
      int16_t value = int16_t(s16(self.call_import(Import::GetControlValue, control)));
      if (value >= 1 && value <= kStandardKeySetupCount &&
          value - 1 != key_setup_state().get(key_setup_dialog_state_data::setup)) {
        self.call(set_default_keys, codes, int16_t(value - 1));
        self.call_import(Import::SelectDialogItemText, dialog, edit_item(dialog), int16_t(0), int16_t(0));
        key_setup_state().set(key_setup_dialog_state_data::setup,
                              int16_t(s16(self.call(setup_key_dialog, dialog, codes))));
        self.call_import(Import::SelectDialogItemText, dialog, edit_item(dialog), int16_t(0), kSelectAll);
      }
    } else if (item == kKeySetupConfirm || item == kKeySetupCancel) {
      if (u8(self.call(is_pressed, kOptionKeyCode)) != 0) break;
      int16_t duplicate = int16_t(s16(self.call(find_duplicate_keycode, codes)));
      if (item != kKeySetupConfirm || duplicate == -1) break;
      self.call_import(Import::SelectDialogItemText, dialog, int16_t(duplicate + kFirstKeyField), int16_t(0),
                       kSelectAll);
      self.call(getpstr, temporary_string.address(), kKeyNameStrings, load<int16_t>(code_address(codes, duplicate)));
      uint32_t filler = duplicate_key_filler.address;
      self.call_import(Import::ParamText, temporary_string.address(), filler, filler, filler);
      self.call_import(Import::Alert, kDuplicateKeyAlert, uint32_t(0));
    }
    self.poll();
  }
  self.call_import(Import::DisposeRoutineDescriptor, filter);
  self.call(MyDisposeDialog, dialog, kKeySetupDialog);
  self.call(set_dialog_cursor_tracking, true);
  ctx.r[3] = item == kKeySetupConfirm ? 1 : 0;
}

// key_setup_filter_proc(dialog, event, item hit) -> true when the filter took the event:
// catches keys between events and selects key fields on clicks.
VH_ROUTINE(key_setup_filter_proc) {
  Frame<8 + kKeyMapSize + 4> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4), keys = frame.local(8), where = frame.local(8 + kKeyMapSize);
  uint32_t dialog = ctx.r[3], item_hit = ctx.r[5];
  Ref<event_record> event{ctx.r[4]};
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, dialog);
  bool handled = false;
  uint16_t what = event.get(event_record::what);
  uint32_t target = what <= 6 ? key_setup_event_cases.entry(what) : kKeyOtherCase;
  switch (target) {
    case kKeyCaptureCase: {
      self.call_import(Import::GetKeys, keys);
      uint32_t seen = (key_setup_dialog_state.address + key_setup_dialog_state_data::key_map.offset);
      auto codes = [] { return key_setup_state().get(key_setup_dialog_state_data::codes); };
      if (self.call(memcmp, keys, seen, kKeyMapSize) != 0) {
        int16_t current = edit_item(dialog);
        int16_t key = int16_t(s16(self.call(find_key_hit, keys, seen)));
        // A key is taken only into a key field, never outside the 24 codes.
        if (key != -1 && current >= kFirstKeyField && current <= kLastKeyField) {
          uint32_t slot = code_address(codes(), current - kFirstKeyField);
          if (load<int16_t>(slot) != key) {
            store<int16_t>(slot, key);
            self.call(fill_in_key_name, dialog, codes(), int16_t(current - kFirstKeyField));
          }
          int16_t next = current == kLastKeyField ? kFirstKeyField : int16_t(current + 1);
          store<int16_t>(item_hit, next);
          self.call_import(Import::SelectDialogItemText, dialog, next, int16_t(0), kSelectAll);
        }
        self.call_import(Import::BlockMove, keys, seen, kKeyMapSize);
      }
      key_setup_state().set(key_setup_dialog_state_data::setup,
                            int16_t(s16(self.call(set_current_keyboard_layout, dialog, codes()))));
      handled = what != kNullEventKind;
      break;
    }
    case kKeyClickCase: {
      store<int16_t>(where, event.get(event_record::where_v));
      store<int16_t>(where + 2, event.get(event_record::where_h));
      self.call_import(Import::GlobalToLocal, where);
      int32_t hit = s16(self.call_import(Import::FindDialogItem, dialog, load<uint32_t>(where))) + 1;
      if (hit >= kFirstKeyField && hit <= kLastKeyField) {
        self.call_import(Import::SelectDialogItemText, dialog, int16_t(hit), int16_t(0), kSelectAll);
        store<int16_t>(item_hit, int16_t(hit));
        handled = true;
      }
      break;
    }
    case kKeyOtherCase: break;
    default: self.dispatch(target); return;
  }
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
  if (handled) {
    ctx.r[3] = 1;
    return;
  }
  ctx.r[3] = u8(self.call(general_filter_proc, dialog, event.address, item_hit));
}

// setup_key_dialog(dialog, codes) -> the standard setup the codes equal, 6 for none.
VH_ROUTINE(setup_key_dialog) {
  uint32_t dialog = ctx.r[3], codes = ctx.r[4];
  for (int16_t i = 0; i < kKeyDefinitionCount; ++i) {
    self.call(fill_in_key_name, dialog, codes, i);
    self.poll();
  }
  ctx.r[3] = self.call(set_current_keyboard_layout, dialog, codes);
}

// set_current_keyboard_layout(dialog, codes) -> the standard setup the codes equal (6 for
// none), shown in the pop-up.
VH_ROUTINE(set_current_keyboard_layout) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals item{frame.local(0)};
  uint32_t dialog = ctx.r[3], codes = ctx.r[4];
  int16_t index = int16_t(s16(self.call(find_key_setup, codes)));
  if (index == -1) index = kNoStandardSetup;
  uint32_t control = get_dialog_item(self, dialog, kKeySetupPopup, item);
  self.call_import(Import::SetControlValue, control, int16_t(index + 1));
  ctx.r[3] = uint32_t(int32_t(index));
}

// fill_in_key_name(dialog, codes, index): the field of action `index` shows its key's name.
VH_ROUTINE(fill_in_key_name) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals item{frame.local(0)};
  uint32_t dialog = ctx.r[3], codes = ctx.r[4];
  int16_t index = int16_t(s16(ctx.r[5]));
  self.call(getpstr, temporary_string.address(), kKeyNameStrings, load<int16_t>(code_address(codes, index)));
  uint32_t handle = get_dialog_item(self, dialog, index + kFirstKeyField, item);
  self.call_import(Import::SetDialogItemText, handle, temporary_string.address());
}

// find_key_hit(new map, old map) -> the key pressed since the old map, or -1 (also for a
// reserved key, refused with or without a warning).
VH_ROUTINE(find_key_hit) {
  uint32_t now = ctx.r[3], before = ctx.r[4];
  int16_t key = -1;
  // The first byte with a key down now that was up before; in it, the lowest such key.
  // A key released meanwhile, in the same byte or elsewhere, is no hit.
  for (uint32_t i = 0; i < kKeyMapSize; ++i) {
    uint8_t pressed = uint8_t(load<uint8_t>(now + i) & ~load<uint8_t>(before + i));
    if (pressed != 0) {
      key = int16_t(i * 8 + uint32_t(std::countr_zero(pressed)));
      break;
    }
    self.poll();
  }
  if (key == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  int16_t message = -1;
  uint8_t ch = uint8_t(self.call(keycode_to_charcode, key));
  if (ch == '+' || ch == '-' || ch == '=' || ch == '_') {
    if (key != kKeypadMinus && key != kKeypadPlus) message = 11;
  } else if (ch == ',' || ch == '.') {
    if (key != kKeypadPoint) message = 10;
  } else if (ch == '[' || ch == ']') {
    message = 12;
  } else if (key >= kFirstReservedKey && key <= kLastReservedKey) {
    uint32_t target = reserved_key_cases.entry(uint32_t(key - kFirstReservedKey));
    switch (target) {
      case kReservedKeyRefused: message = 13; break;
      case kReservedKeySilent: key = -1; break;
      case kReservedKeyAccepted: break;
      default: self.dispatch(target); return;
    }
  }
  if (message != -1) {
    self.call(alert_user, kWarning, kMessageStrings, message, int16_t(0));
    key = -1;
  }
  ctx.r[3] = uint32_t(int32_t(key));
}

// find_duplicate_keycode(codes) -> the later index of the first pair of equal codes, or -1.
VH_ROUTINE(find_duplicate_keycode) {
  uint32_t codes = ctx.r[3];
  for (int32_t i = 0; i < kKeyDefinitionCount - 1; ++i) {
    for (int32_t j = i + 1; j < kKeyDefinitionCount; ++j) {
      if (load<int16_t>(code_address(codes, j)) == load<int16_t>(code_address(codes, i))) {
        ctx.r[3] = uint32_t(j);
        return;
      }
      self.poll();
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(-1);
}

// keycode_to_charcode(code) -> the character the key gives in the key script's layout.
VH_ROUTINE(keycode_to_charcode) {
  int16_t code = int16_t(s16(ctx.r[3]));
  uint32_t script = self.call_import(Import::GetScriptManagerVariable, kDialogSmKeyScript);
  int16_t id = int16_t(s16(self.call_import(Import::GetScriptVariable, int16_t(s16(script)), kDialogSmScriptKeys)));
  uint32_t kchr = self.call_import(Import::GetResource, four_cc("KCHR"), id);
  bool was_locked = (u8(self.call_import(Import::HGetState, kchr)) & kHandleLocked) != 0;
  self.call_import(Import::HLock, kchr);
  uint32_t translated = self.call_import(Import::KeyTranslate, load<uint32_t>(kchr), uint16_t(code),
                                         key_translate_state.address);
  if (!was_locked) self.call_import(Import::HUnlock, kchr);
  ctx.r[3] = u8(translated);
}

// is_pressed(code) -> true while the key is down.
VH_ROUTINE(is_pressed) {
  Frame<kKeyMapSize> frame(self);
  uint32_t keys = frame.local(0);
  int16_t code = int16_t(s16(ctx.r[3]));
  self.call_import(Import::GetKeys, keys);
  ctx.r[3] = (load<uint8_t>(keys + uint32_t(code >> 3)) >> (code & 7)) & 1;
}
