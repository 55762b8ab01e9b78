// The port's own settings offered inside the game's dialogs: the two check boxes added to
// the graphics dialog (smooth motion, widescreen) and the two full-screen sizes added to
// its screen-size pop-up menu. The check boxes are bound to their dialog while it is
// open; the user's choice stays pending until the dialog is confirmed with OK (item 1),
// dropped with Cancel (item 2), or the dialog is disposed. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/rect.h"

// The settings behind the options, supplied by the module that keeps them (the port's
// enhancements give theirs at start). A setting not supplied reads off (0 lines) and
// ignores changes.
struct PortSettings {
  bool (*smooth_motion)() = nullptr;
  void (*set_smooth_motion)(bool) = nullptr;
  bool (*widescreen)() = nullptr;
  void (*set_widescreen)(bool) = nullptr;
  int32_t (*hires_lines)() = nullptr;  // lines of the tall 3D view, 0 when off
  void (*set_hires_lines)(int32_t) = nullptr;
};
void set_port_settings(const PortSettings& settings);

// One setting shown as a check box.
struct PortOption {
  const char* title;   // the check box's title, also the key its item is recognised by
  QdRect rect;         // the item's rectangle in the coordinates of item list 4001
  bool (*getter)();    // the setting's current state
  void (*setter)(bool);
  uint32_t dialog = 0;  // the dialog the option's item is bound to; 0 when unbound
  int32_t item = 0;     // the bound item's number; 0 when unbound
  int32_t pending = -1; // the choice made in the open dialog: -1 none, else 0 or 1
};

constexpr size_t kPortOptionCount = 2;
// The table: "Smooth Motion", then "Widescreen". Rows are host state for the whole run.
PortOption* port_options();

// The item list and menu that receive the additions, and the text that marks the list.
constexpr int16_t kOptionsItemListId = 4001;
constexpr int16_t kScreenSizeMenuId = 2001;
constexpr char kOptionsMarkerText[] = "Hardware Acceleration";

// A full-screen size added to the pop-up menu: its item title and the hires lines it
// stands for. Items 5 and 6 of menu 2001, in this order.
struct ScreenSizeItem {
  const char* title;
  int32_t lines;
};
constexpr size_t kScreenSizeItemCount = 2;
extern const ScreenSizeItem kScreenSizeItems[kScreenSizeItemCount];
// The item number of the first added size.
constexpr int16_t kFirstScreenSizeItem = 5;

// ---- Check boxes ----
// The row whose title equals `title` byte for byte; null when none.
PortOption* port_option_titled(const std::string& title);
// Binds the row to item `item` of `dialog` and answers the value its check box starts
// with: the pending choice when there is one, else the setting's state. A row bound to
// another dialog first loses its pending choice.
int16_t port_option_bind(PortOption& row, uint32_t dialog, int32_t item);
// The row bound to item `item` of `dialog`; null when none (item 0 never matches).
PortOption* port_option_bound(uint32_t dialog, int32_t item);
// Forgets every binding to `dialog` and its pending choices, and the screen-size pop-up's
// pending choice when `dialog` owns it (the dialog is being disposed).
void port_options_dialog_disposed(uint32_t dialog);
// Unbinds (item 0) the rows of `dialog` bound to an item number above `first`: those items
// were removed from the list.
void port_options_items_removed(uint32_t dialog, int32_t first);
// The end of a modal dialog session that answered `item`. Item 1 (OK) applies every
// pending choice of `dialog` that differs from its setting and the pending screen size
// when `dialog` owns the pop-up; item 2 (Cancel) drops them; other items keep them.
void port_options_modal_done(uint32_t dialog, int32_t item);

// ---- The screen-size pop-up ----
// The owner window of the pop-up last set or tracked (0 at start) and the size chosen in
// it and not yet confirmed (-1 when none; 0 means the hires view off).
uint32_t screen_size_dialog();
int32_t pending_hires_lines();
// The value the pop-up shows when the game sets it to item 1: the item of the lines in
// force (5 for 1080, 6 for 1440, else 1). The lines in force are the pending choice when
// `owner` already owns the pop-up and one is pending, else the hires setting; a new
// owner takes the pop-up over with no choice pending.
int16_t screen_size_popup_value(uint32_t owner);
// Records item `item` chosen in the pop-up of `owner`: 1080 or 1440 lines for the added
// items, 0 (hires off) for any other.
void screen_size_popup_chosen(uint32_t owner, int32_t item);
// What GetControlValue reports for the pop-up's value: the added items read as item 1,
// which the game knows.
int16_t screen_size_popup_reported(int16_t value);

// Unbinds every row and forgets the pop-up's owner and choice; restores the table's
// getters and setters (tests only).
void port_options_reset_for_tests();
