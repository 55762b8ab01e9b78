// The Dialog Manager: dialogs are windows of the Window Manager whose guest record is a
// 170-byte DialogRecord; their items live only in the guest item list (toolbox/
// item_list.h), read afresh by every operation. Items are drawn with QuickDraw fills and
// the text routines; buttons, check boxes, radio buttons and pop-ups are controls of the
// Control Manager. The host keeps only each dialog's edit-text selection.
//
// This header is also what the modal loop and the Control Manager build on: the record
// layout, the item operations, drawing, and the two framing helpers. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/item_list.h"
#include "toolbox/quickdraw.h"
#include "toolbox/rect.h"

// ---- The guest DialogRecord: a WindowRecord, then the dialog's own fields ----------------
constexpr uint32_t kDialogRecordSize = 170;
constexpr uint32_t kDialogItems = 156;      // the item-list handle
constexpr uint32_t kDialogTextH = 160;      // not used (0)
constexpr uint32_t kDialogEditField = 164;  // i16: the edit-text item's index, -1 for none
constexpr uint32_t kDialogEditOpen = 166;   // not used (0)
constexpr uint32_t kDialogADefItem = 168;   // i16: the default item's number
constexpr int16_t kDialogKind = 2;          // windowKind of a dialog
// The window's controlList (head of its control list, newest first).
constexpr uint32_t kWindowControlList = 140;

// ControlRecord fields the dialogs touch.
constexpr uint32_t kControlNext = 0, kControlRect = 8, kControlVis = 16, kControlHilite = 17,
                   kControlValue = 18;

// Colours of the dialogs' own drawing.
constexpr QdRgb kRgbBlack{0, 0, 0};
constexpr QdRgb kRgbWhite{0xFFFF, 0xFFFF, 0xFFFF};

// ---- Items -------------------------------------------------------------------------------
// The dialog's items: its list handle parsed (empty for a null handle, an empty master
// pointer or a count word with its top bit set).
std::vector<DialogItem> parse_ditl(uint32_t dialog);
// The item list handle of the dialog.
uint32_t dialog_item_list(uint32_t dialog);
// The number of the first item (in item order) that is not hidden and holds the local
// point (top and left inclusive); 0 when none. Disabled items are found too.
int32_t find_item_at(uint32_t dialog, int16_t v, int16_t h);

// editField (-1 or an item index) and its selection (byte offsets into the item's text; a
// position past the text counts as its end when used). A dialog without an entry has 0, 0.
int16_t dialog_edit_field(uint32_t dialog);
void set_dialog_edit_field(uint32_t dialog, int16_t index);
struct EditSelection {
  int32_t start = 0, end = 0;
};
EditSelection dialog_edit_selection(uint32_t dialog);
void set_dialog_edit_selection(uint32_t dialog, int32_t start, int32_t end);
void forget_dialog_edit_selection(uint32_t dialog);

// ---- Making and disposing ----------------------------------------------------------------
// The 'DLOG' positioning codes 0x280A and 0x680A centre the rectangle on the 640 by 480
// screen; 0x300A, 0x700A, 0xA00A, 0xA80A and 0xB00A centre it across and place it a third
// of the way down below the menu bar ((460 - h) / 3 + 20). Any other code keeps it.
QdRect place_dialog_rect(const QdRect& r, uint16_t code);
// Colours from 'dctb' `id`: part 0 sets the port's rgbBkColor, part 2 its rgbFgColor;
// a missing resource or one shorter than 16 bytes changes nothing.
void apply_dialog_colors(uint32_t dialog, int16_t id);
// Makes each item's handle, in item order, and stores it in the list: text items get a
// handle holding their text, kinds 4 to 6 a control, kind 7 a control from its 'CNTL',
// icons and pictures their resource handle, everything else 0. The first edit-text item
// becomes the edit field with its whole text selected.
void create_item_handles(uint32_t dialog);
// Makes a dialog on `items` (a list handle, 0 for none): a hidden window with a 170-byte
// record, windowKind 2, editField -1, aDefItem 1; the colours of 'dctb' `id` when `id`
// is not 0; the item handles; then, when `visible`, shown and drawn. 0 when the window
// cannot be made.
uint32_t new_dialog(uint32_t storage, const QdRect& bounds, const std::string& title, bool visible,
                    int16_t proc_id, uint32_t behind, bool go_away, uint32_t ref_con, uint32_t items, int16_t id);
// GetNewDialog's core: the dialog of 'DLOG' `id` (positioned, with its item list), or 0
// when the resource is missing or shorter than 21 bytes.
uint32_t get_new_dialog(int16_t id, uint32_t storage, uint32_t behind);
// Frees the dialog's text handles and controls, forgets its selection and closes its
// window. The item list and the icon and picture handles are kept.
void dispose_dialog_items(uint32_t dialog);
// DisposeDialog: unbinds the port options from the dialog, then dispose_dialog_items.
void dispose_dialog(uint32_t dialog);

// ---- Drawing -----------------------------------------------------------------------------
// Draws items 1 to count in the dialog's port (the previous port restored); no background.
void draw_dialog(uint32_t dialog);
// Draws one item unless it is hidden; the dialog's port must be current.
void draw_dialog_item(uint32_t dialog, int32_t number, const DialogItem& item);
// Draws item `number` with the dialog's port current; nothing outside 1..count.
void draw_item_number(uint32_t dialog, int32_t number);
// Hides (left and right moved by 16,384, the place erased) or shows (moved back, drawn)
// item `number` when its hidden state differs from `hide`; controls follow.
void show_hide_dialog_item(uint32_t dialog, int32_t number, bool hide);

// Four bands `thickness` wide inside `r`, filled with `colour` through the port's clipping.
void frame_rect_rgb(uint32_t port, const QdRect& r, const QdRgb& colour, int32_t thickness);
// A rounded frame `thickness` wide inside `r` with corner diameter `diameter`; with a
// diameter of twice the thickness the ring closes into a filled disc. Written pixel by
// pixel inside the port's clip rectangle and pixel bounds, and on the screen only where
// the port's window owns the pixel.
void frame_round_rect_rgb(uint32_t port, const QdRect& r, const QdRgb& colour, int32_t diameter, int32_t thickness);

// ---- Item list edits ---------------------------------------------------------------------
// AppendDITL: the items of `ditl` appended, moved by the method's offset (1 right of the
// port, 2 below it, -n to item n's top-left, others none), their handles made (port
// option check boxes bound), the window grown to hold them, the dialog drawn.
void append_ditl(uint32_t dialog, uint32_t ditl, int16_t method);
// ShortenDITL: the last `count` items removed (their places erased, controls and text
// handles freed, port options on them unbound) and the dialog redrawn.
void shorten_ditl(uint32_t dialog, int16_t count);
// SetDialogItemText: the handle holds `text`; the item holding this handle in the
// front-most visible window is redrawn.
void set_dialog_item_text(uint32_t handle, const std::string& text);
// SelectDialogItemText: the edit field becomes item `number` with the selection given,
// and the item is redrawn.
void select_dialog_item_text(uint32_t dialog, int32_t number, int32_t start, int32_t end);

// ---- Port options in the modal loop -------------------------------------------------------
// When item `number` of the dialog is a bound port option's check box: toggles it, draws
// it, records the new value as the option's pending choice and answers true. Otherwise
// false and nothing changes.
bool dialog_toggle_port_option(uint32_t dialog, int32_t number);

// ---- Events and the modal loop -----------------------------------------------------------
struct EventRecord;
// Applies one event to the dialog: clicks on items and controls, keys in the edit field
// or on the default button, update events. The item number hit, or 0.
int32_t dialog_select(uint32_t dialog, const EventRecord& event);
// Waits for an item of the dialog: fetches events, hands each to the filter procedure
// (a transition vector; 0 for none), applies it, presents the screen while idle. Answers
// the item hit, or the item word of a filter that answered true. Port option check boxes
// toggle inside the loop.
int32_t modal_loop(uint32_t dialog, uint32_t filter_proc);
// ModalDialog's core on the front-most visible window; settles the port options.
int32_t modal_dialog(uint32_t filter_proc);
// Alert's core: the alert of 'ALRT' `alert_id` shown and waited for; 1 when the resource
// is missing or shorter than 12 bytes.
int32_t alert(int16_t alert_id, uint32_t filter_proc);
// The next alert also names this file (its Mac name) on a line below its own items, so
// that a player told a file is damaged learns which one; "" forgets a pending name. Set
// by loads that refuse a damaged file, right before the game's alert.
void alert_name_file(const std::string& mac_name);
// The name the next alert will show ("" for none).
const std::string& alert_file_pending();
// Forgets the filter's guest records (tests only: the system region is handed back).
void modal_loop_reset_for_tests();

// ---- From the Control Manager -------------------------------------------------------------
// A new control linked at the front of `owner`'s list; nothing drawn.
uint32_t new_control(uint32_t owner, const QdRect& rect, const std::string& title, bool visible, int16_t value,
                     int16_t min, int16_t max, int16_t proc_id, uint32_t ref_con);
// Draws a visible control in its owner's port.
void draw_control(uint32_t control);
// Takes the control off its owner's list and frees its handle. A control that list does
// not hold (a damaged record) is left where it is and not freed.
void unlink_control(uint32_t control);

// Forgets every selection entry (tests only).
void dialog_reset_for_tests();
