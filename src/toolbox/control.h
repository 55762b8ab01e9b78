// The Control Manager: push buttons, check boxes, radio buttons and pop-up menus kept as
// guest ControlRecords in handles, linked newest first into their owner window's control
// list. Controls are drawn with fixed looks and tracked by host loops that pump input and
// present the screen. new_control, draw_control and unlink_control are declared in
// toolbox/dialog.h, whose item lists make their controls through them. Main thread only.
#pragma once
#include <cstdint>

#include "toolbox/dialog.h"

// ControlRecord offsets beyond those in dialog.h.
constexpr uint32_t kControlOwner = 4, kControlMin = 20, kControlMax = 22, kControlDefProc = 24,
                   kControlData = 28, kControlAction = 32, kControlRefCon = 36, kControlTitle = 40;
constexpr uint32_t kControlRecordSize = 296;
// Pop-up data handle: menu handle, menu ID, title width.
constexpr uint32_t kPopupMenu = 0, kPopupMenuId = 4, kPopupTitleWidth = 6, kPopupDataSize = 8;

// Part codes.
constexpr int16_t kInPopup = 1, kInButton = 10, kInCheckBox = 11, kInOtherControl = 129;
// contrlHilite of an inactive control and of a pressed push button.
constexpr uint8_t kHiliteInactive = 255, kHilitePressed = 10;

enum class ControlKind { PushButton, CheckBox, RadioButton, Popup, Other };
ControlKind control_kind(uint32_t control);

// True for a pop-up whose data holds the screen-size menu's ID.
bool is_screen_size_popup(uint32_t control);

// The visible, active control of `window` under the local point (v, h), first in list
// order, with its part code; {0, 0} when none.
struct FoundControl {
  uint32_t control = 0;
  int16_t part = 0;
};
FoundControl find_control(uint32_t window, int16_t v, int16_t h);

// Tracks the mouse from a press in the control; the part code the press ends with (0 for
// an inactive control, a push button released outside, or a pop-up closed without choice).
int16_t track_control(uint32_t control);

// contrlValue := value clamped to contrlMin..contrlMax (the screen-size pop-up maps value 1
// to the item of the hires lines in force); the control is redrawn.
void set_control_value(uint32_t control, int16_t value);
// contrlValue, with the screen-size pop-up's added items read as item 1.
int16_t get_control_value(uint32_t control);
