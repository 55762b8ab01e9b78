// Dialog item lists: the 'DITL' layout in a guest handle, read afresh for every use (the
// guest list is the only store of a dialog's items), the byte-level edits AppendDITL and
// ShortenDITL make to it, the four ParamText strings and their substitution.
//
// Layout (big-endian): a count word (items minus 1; top bit set means no items), then the
// items one after another. One item at offset e: handle or procedure (4), rectangle
// (top, left, bottom, right as i16), type byte (kind in bits 0..6, bit 7 disabled), data
// length L, L bytes of data, and one pad byte when L is odd.
//
// Item lists come from resource files, so they are outside input: every read stays inside
// the handle's logical size, and an item that does not fit ends the list. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/rect.h"

// Item kinds (type & 0x7F) and the disabled bit.
constexpr uint8_t kUserItem = 0, kButtonItem = 4, kCheckItem = 5, kRadioItem = 6, kResCtrlItem = 7,
                  kStatTextItem = 8, kEditTextItem = 16, kIconItem = 32, kPictItem = 64;
constexpr uint8_t kItemDisabled = 0x80;

// Hiding moves an item's left and right edges by this much; an item whose left edge is at
// or past the threshold counts as hidden everywhere.
constexpr int16_t kHiddenItemShift = 16384;
constexpr int16_t kHiddenItemThreshold = 8192;

// Bytes of an item's fixed part: handle (4), rectangle (8), type (1), data length (1).
constexpr uint32_t kItemHeaderSize = 14;

// One item as the guest list holds it.
struct DialogItem {
  uint32_t entry = 0;   // guest address of the item's entry
  uint32_t handle = 0;  // the handle or procedure word
  QdRect rect;          // in the dialog's local coordinates
  uint8_t type = 0;     // kind and disabled bit
  uint8_t data_length = 0;
  uint32_t data = 0;  // guest address of the data
};

inline uint8_t item_kind(const DialogItem& item) { return item.type & 0x7F; }
inline bool item_disabled(const DialogItem& item) { return (item.type & kItemDisabled) != 0; }
inline bool item_hidden(const DialogItem& item) { return item.rect.left >= kHiddenItemThreshold; }
// Kinds whose handle is a control: buttons, check boxes, radio buttons, resource controls.
inline bool item_is_control(const DialogItem& item) {
  return item_kind(item) >= kButtonItem && item_kind(item) <= kResCtrlItem;
}
// The resource id held in the first two data bytes (kinds 7, 32 and 64); 0 when the data
// is shorter than 2 bytes.
int16_t item_resource_id(const DialogItem& item);
// The item's data bytes.
std::string item_data(const DialogItem& item);

// The items of the list in `items` (a handle), in order: entry n - 1 is item number n.
// Empty for a null handle or master pointer, a list shorter than its count word, or a
// count word with its top bit set. Parsing stops at the first item that does not fit in
// the handle's logical size.
std::vector<DialogItem> ditl_items(uint32_t items);
// Offset just past the last item that ditl_items reads (2 for a list without items; 0 for
// a null handle or master pointer).
uint32_t ditl_used_size(uint32_t items);

// Writes an item's rectangle, handle word or type byte back into the guest list.
void ditl_write_rect(const DialogItem& item, const QdRect& r);
void ditl_write_handle(const DialogItem& item, uint32_t handle);
void ditl_write_type(const DialogItem& item, uint8_t type);

// Appends the items of the list `ditl` (a handle) to the list `items`: their bytes follow
// the last item of `items`, and the count word becomes the sum of both counts minus 1.
// `items` 0 (a dialog made without a list) gets a new handle holding a copy of `ditl`.
// Returns the list handle (`items` or the new one; 0 when there is no room) and stores
// the number of items added in `added`. Nothing is appended from a list without items.
uint32_t ditl_append(uint32_t items, uint32_t ditl, int32_t& added);

// Keeps the first `keep` items: the handle is cut at item keep + 1's entry and the count
// word becomes keep - 1 (0xFFFF for none). Nothing changes when the list has no more
// than `keep` items.
void ditl_truncate(uint32_t items, int32_t keep);

// A new handle (not cleared) holding a copy of 'DITL' `id`; 0 when the resource is
// missing or the heap has no room.
uint32_t load_ditl(int16_t id);

// The bytes of a handle, its whole logical size; "" for a null handle or master pointer.
std::string handle_text(uint32_t handle);
// Resizes the handle to the text's length and copies the text in. False (nothing
// changed) for a null handle or when the heap has no room.
bool set_handle_text(uint32_t handle, const std::string& text);

// ---- ParamText ----
// The four strings ^0..^3, empty at start and kept for the run.
const std::string& param_text(int32_t index);
void set_param_text(int32_t index, const std::string& text);
// One pass from left to right: "^" followed by "0" to "3" becomes that string; every other
// byte (a "^" before anything else or at the end included) is copied. Inserted strings are
// not scanned again.
std::string substitute_param_text(const std::string& text);
// Empties the four strings (tests only).
void param_text_reset_for_tests();
