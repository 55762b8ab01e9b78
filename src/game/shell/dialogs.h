// The game's settings dialogs: the key setup dialog, the monitor choice dialog and the
// preferences dialog with its five panes. Records and globals of these routines, and the
// item lookup they share.
#pragma once
#include "game/files/preferences.h"
#include "game/render/interface.h"  // rgb_copy_background: the unusable monitors' colour
#include "game/render/shapes.h"     // world_device
#include "game/shell/input.h"
#include "game/shell/utilities.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Key setup.

// What the key setup dialog and its filter share while the dialog is open.
struct key_setup_dialog_state_data {
  VH_RECORD(key_setup_dialog_state_data, 22);
  VH_ARRAY_FIELD(uint8_t, key_map, 0, 16);  // the KeyMap as last seen
  VH_FIELD(uint32_t, codes, 16);            // the 24 16-bit key codes being edited
  VH_FIELD(int16_t, setup, 20);             // standard setup the codes equal (0..4), 6 for none
};
VH_TOC_BLOCK(key_setup_dialog_state, 16260, 22);
inline Ref<key_setup_dialog_state_data> key_setup_state() {
  return Ref<key_setup_dialog_state_data>{key_setup_dialog_state.address};
}
VH_TOC_FUNCTION(key_setup_filter_vector, 30344, key_setup_filter_proc);
// The filter's branch for each event kind 0..6, and the verdict on each key code 96..127.
VH_JUMP_TABLE(key_setup_event_cases, 25936, 7);
VH_JUMP_TABLE(reserved_key_cases, 25908, 32);
// The last three texts of the duplicate-key alert (a Str255 of the data; first bytes).
VH_TOC_BLOCK(duplicate_key_filler, 29424, 4);
// KeyTranslate's dead-key state.
VH_TOC_VAR(uint32_t, key_translate_state, 29420);

constexpr uint32_t kKeyCaptureCase = 0x01011168, kKeyClickCase = 0x0101125C, kKeyOtherCase = 0x010112B8;
constexpr uint32_t kReservedKeyRefused = 0x010115B4, kReservedKeySilent = 0x010115BC, kReservedKeyAccepted = 0x010115C0;

constexpr int16_t kKeySetupDialog = 1000, kKeySetupHeaderPicture = 8001;
constexpr int16_t kKeyNameStrings = 133, kDuplicateKeyAlert = 136;
constexpr int16_t kFirstKeyField = 3, kLastKeyField = 26, kKeySetupCancel = 2, kKeySetupConfirm = 56,
                  kKeySetupPopup = 61;
constexpr int16_t kNoStandardSetup = 6;
constexpr int16_t kOptionKeyCode = 58;

// ---------------------------------------------------------------------------------------
// Monitor choice.

// The working spec and device while the dialog is open.
struct device_dialog_state_data {
  VH_RECORD(device_dialog_state_data, 14);
  VH_RECORD_FIELD(gd_spec, spec, 0);
  VH_FIELD(uint32_t, device, 10);  // GDHandle
};
VH_TOC_BLOCK(device_dialog_state, 16896, 14);
inline Ref<device_dialog_state_data> device_state() { return Ref<device_dialog_state_data>{device_dialog_state.address}; }
VH_TOC_FUNCTION(device_dialog_filter_vector, 30460, device_dialog_filter_proc);
// RGBColors of the data: monitors that can show the working depth, and the others (the
// same constant the interface's shape copies take as background).
VH_TOC_BLOCK(device_usable_color, 23316, 6);
inline uint32_t device_unusable_color_address() { return rgb_copy_background.address; }

constexpr int16_t kDeviceDialog = 20000;
constexpr int16_t kDeviceColorItem = 3, kDeviceGreyItem = 4, kDeviceMapItem = 5, kDeviceNameItem = 9;
constexpr int16_t kMenuBarStrip = 6;

// ---------------------------------------------------------------------------------------
// Preferences dialog.

// One pane of the preferences dialog: its name, its items and its four routines
// (transition vectors).
struct preference_pane {
  VH_RECORD(preference_pane, 22);
  VH_FIELD(int16_t, name_strings, 0);
  VH_FIELD(int16_t, name_index, 2);
  VH_FIELD(int16_t, ditl_id, 4);
  VH_FIELD(uint32_t, get_data, 6);   // () -> record
  VH_FIELD(uint32_t, setup, 10);     // (dialog, first, record)
  VH_FIELD(uint32_t, hit, 14);       // (dialog, first, record, item)
  VH_FIELD(uint32_t, teardown, 18);  // (dialog, first, record) -> Boolean
};
VH_TOC_FUNCTION(preferences_filter_vector, 29996, preferences_filter_proc);
// The text each pane's menu item is appended with before its name is set (a Str255).
VH_TOC_BLOCK(pane_placeholder_text, 28936, 2);
// The graphics pane's action by item - first (0..7), the sound pane's (0..8).
VH_JUMP_TABLE(graphics_item_cases, 24020, 8);
VH_JUMP_TABLE(sound_item_cases, 23988, 9);

constexpr uint32_t kGraphicsDeviceCase = 0x0102CA4C, kGraphicsByte7Case = 0x0102CA5C,
                   kGraphicsAccelerationCase = 0x0102CA78, kGraphicsDepthCase = 0x0102CAB4,
                   kGraphicsSizeCase = 0x0102CB34, kGraphicsResolutionCase = 0x0102CB68,
                   kGraphicsGammaCase = 0x0102CBAC, kGraphicsNothingCase = 0x0102CBDC;
constexpr uint32_t kSoundStereoCase = 0x0102D110, kSoundDynamicCase = 0x0102D160, kSoundDoubleMemoryCase = 0x0102D1B0,
                   kSoundAmbientCase = 0x0102D200, kSoundVolumeCase = 0x0102D2A0,
                   kSoundMorePermutationsCase = 0x0102D250, kSoundMusicVolumeCase = 0x0102D2E4,
                   kSoundMusicButtonCase = 0x0102D328, kSoundNothingCase = 0x0102D334;

constexpr int16_t kPreferencesDialog = 4000, kPreferencesReference = 8000;
constexpr int16_t kPanePopupItem = 3, kPreferencesOwnItems = 8, kTeardownRefused = 4000;
constexpr int16_t kWatchCursor = 4;
constexpr int16_t kTestSound = 4;

// ---------------------------------------------------------------------------------------
// Shared by the three dialogs.

constexpr uint32_t kProcInfoModalFilter = 0xFD0;
constexpr int8_t kPowerPCInstructionSet = 1;
constexpr int16_t kHiliteActive = 0, kHiliteInactive = 255, kLeaveAsItIs = -1;
constexpr int16_t kSelectAll = 32767;
constexpr uint32_t kControlDataField = 28;  // contrlData of a control record: the pop-up's data
constexpr uint16_t kNullEventKind = 0, kMouseDownKind = 1, kKeyDownKind = 3, kAutoKeyKind = 5, kUpdateKind = 6;

// GetDialogItem's three results in guest locals (16 bytes from `at`: kind, handle, box).
struct DialogItemLocals {
  uint32_t type, handle, box;
  explicit DialogItemLocals(uint32_t at) : type(at), handle(at + 4), box(at + 8) {}
  uint32_t item_handle() const { return load<uint32_t>(handle); }
};
constexpr uint32_t kDialogItemLocalsSize = 16;
inline uint32_t get_dialog_item(Routine& self, uint32_t dialog, int32_t number, const DialogItemLocals& item) {
  self.call_import(Import::GetDialogItem, dialog, int16_t(number), item.type, item.handle, item.box);
  return item.item_handle();
}
// A pop-up control's menu: the first field of its pop-up data.
inline uint32_t popup_menu_of(uint32_t control) {
  return load<uint32_t>(load<uint32_t>(load<uint32_t>(load<uint32_t>(control) + kControlDataField)));
}

}  // namespace game
