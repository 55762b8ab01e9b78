// Dialog items without drawing: the item list of a dialog, hit testing, the edit field and
// its selection, positioning and colours from the dialog's resources, and the handles
// made for the items when a dialog is made or a list is appended.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "storage/resource_manager.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_internal.h"
#include "toolbox/dialog_port_options.h"

namespace {

constexpr uint32_t kResTypeDialogColours = 0x64637462;  // 'dctb'
constexpr uint32_t kResTypeControl = 0x434E544C;        // 'CNTL'
// The fixed fields end with the 4-byte refCon at 18, so 22 bytes cover every read except the
// title.
constexpr size_t kControlTemplateMinSize = 22;
// A pop-up's 'CNTL' keeps its menu id in the min field; the screen-size pop-up's menu gets
// this much more width for the longer titles of the added sizes.
constexpr int16_t kScreenSizePopupExtraWidth = 25;

// Keyed by the dialog's guest address. An entry must be dropped with its dialog, or a later dialog
// at the same address would start with the old selection.
std::unordered_map<uint32_t, EditSelection> g_selections;

// The caller must make sure that four bytes exist at `at`; nothing is checked here.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

uint32_t text_handle(const DialogItem& item) {
  uint32_t h = new_handle(item.data_length, false);
  // The master pointer is read only after the allocation succeeded. An empty text still gets a
  // handle, just without a copy.
  if (h && item.data_length) std::memcpy(guest_ptr(guest_read32(h)), guest_ptr(item.data), item.data_length);
  return h;
}

// A control from the 'CNTL' named by the item's data; 0 when it is missing or short.
uint32_t resource_control(uint32_t dialog, const DialogItem& item, bool appending) {
  std::vector<uint8_t> cntl;
  if (!res_get_bytes(kResTypeControl, item_resource_id(item), cntl) || cntl.size() < kControlTemplateMinSize)
    return 0;
  QdRect rect = item.rect;
  int16_t min = be16(cntl, 14);
  // The wider rectangle is written back to the list so that find_item_at accepts clicks on the
  // added part too: a right edge of 200 becomes 225 in both the control and the list.
  if (appending && min == kScreenSizeMenuId) {
    rect.right = int16_t(rect.right + kScreenSizePopupExtraWidth);
    ditl_write_rect(item, rect);
  }
  // The title is a Str255 at 22, cut to the bytes present.
  std::string title;
  if (cntl.size() > kControlTemplateMinSize) {
    // With 30 bytes of resource and a length byte of 12, only 30 - 23 = 7 title bytes exist, so 7
    // are taken. A template of exactly 22 bytes has no length byte and gets an empty title.
    size_t length = std::min<size_t>(cntl[22], cntl.size() - 23);
    title.assign(reinterpret_cast<const char*>(cntl.data() + 23), length);
  }
  bool visible = be16(cntl, 10) != 0;
  uint32_t ref_con = appending ? 0 : be32(cntl, 18);
  return new_control(dialog, rect, title, visible, be16(cntl, 8), min, be16(cntl, 12), be16(cntl, 16), ref_con);
}

}  // namespace

uint32_t make_item_handle(uint32_t dialog, int32_t number, const DialogItem& item, bool appending) {
  switch (item_kind(item)) {
    case kStatTextItem:
    case kEditTextItem:
      return text_handle(item);
    case kButtonItem:
    case kCheckItem:
    case kRadioItem: {
      std::string title = item_data(item);
      int16_t value = 0;
      if (appending && item_kind(item) == kCheckItem) {
        // The box starts with the value the binding answers. Binding to dialog and number is what
        // lets dialog_toggle_port_option find the option after a click.
        if (PortOption* row = port_option_titled(title)) value = port_option_bind(*row, dialog, number);
      }
      // The item kinds follow the order of the control procedure ids: kind 4, a button, gives 0, a
      // check box 1 and a radio button 2. All of them range from 0 to 1.
      return new_control(dialog, item.rect, title, true, value, 0, 1, int16_t(item_kind(item) - kButtonItem), 0);
    }
    case kResCtrlItem:
      return resource_control(dialog, item, appending);
    case kIconItem:
      // This is the resource's own handle rather than a copy, so disposing of the dialog must not
      // free it.
      return res_get_handle(kResTypeIcon, item_resource_id(item));
    case kPictItem:
      return res_get_handle(kResTypePicture, item_resource_id(item));
    default:
      // A user item therefore starts without a procedure and draws nothing until SetDialogItem
      // stores one.
      return 0;
  }
}

uint32_t dialog_item_list(uint32_t dialog) { return guest_read32(dialog + kDialogItems); }

// The result is a snapshot: after a change to the list, parse again instead of reusing an older
// vector.
std::vector<DialogItem> parse_ditl(uint32_t dialog) { return ditl_items(dialog_item_list(dialog)); }

int32_t find_item_at(uint32_t dialog, int16_t v, int16_t h) {
  std::vector<DialogItem> items = parse_ditl(dialog);
  for (size_t i = 0; i < items.size(); ++i) {
    const QdRect& r = items[i].rect;
    // Where items overlap, the lowest number wins. Bottom and right are exclusive, so a point on
    // the border shared by two adjacent items belongs to just one.
    if (!item_hidden(items[i]) && r.top <= v && v < r.bottom && r.left <= h && h < r.right) return int32_t(i + 1);
  }
  return 0;
}

// The cast restores the sign, so a stored 0xFFFF reads as -1, no field.
int16_t dialog_edit_field(uint32_t dialog) { return int16_t(guest_read16(dialog + kDialogEditField)); }
void set_dialog_edit_field(uint32_t dialog, int16_t index) {
  guest_write16(dialog + kDialogEditField, uint16_t(index));
}

EditSelection dialog_edit_selection(uint32_t dialog) {
  auto it = g_selections.find(dialog);
  // Uses find rather than the index operator so that asking about a dialog does not create an
  // entry for it.
  return it == g_selections.end() ? EditSelection{} : it->second;
}

void set_dialog_edit_selection(uint32_t dialog, int32_t start, int32_t end) { g_selections[dialog] = {start, end}; }

void forget_dialog_edit_selection(uint32_t dialog) { g_selections.erase(dialog); }

QdRect place_dialog_rect(const QdRect& r, uint16_t code) {
  int32_t top;
  switch (code) {
    case 0x280A:
    case 0x680A:
      // A height of 200 gives top (480 - 200) / 2 = 140.
      top = (kScreenHeight - rect_height(r)) / 2;
      break;
    case 0x300A:
    case 0x700A:
    case 0xA00A:
    case 0xA80A:
    case 0xB00A:
      // A height of 200 gives (480 - 20 - 200) / 3 + 20 = 106, the division rounding down.
      top = (kScreenHeight - kMenuBarHeight - rect_height(r)) / 3 + kMenuBarHeight;
      break;
    default:
      return r;
  }
  int32_t left = (kScreenWidth - rect_width(r)) / 2;
  // rect_offset takes distances, not positions, so the rectangle's present corner is subtracted;
  // its size stays the same.
  return rect_offset(r, left - r.left, top - r.top);
}

void apply_dialog_colors(uint32_t dialog, int16_t id) {
  std::vector<uint8_t> dctb;
  if (!res_get_bytes(kResTypeDialogColours, id, dctb) || dctb.size() < 16) return;
  // The table stores its entry count minus one: 2 means three entries, and -1 means none.
  int32_t entries = int32_t(be16(dctb, kCtSize)) + 1;
  for (int32_t i = 0; i < entries; ++i) {
    size_t at = kCtTable + size_t(i) * kColorSpecSize;
    // The stored count may promise more entries than the resource holds; reading stops at the
    // first incomplete one.
    if (at + kColorSpecSize > dctb.size()) break;
    int16_t part = be16(dctb, at);
    // 0 stands for a part that is not used here; such entries are skipped.
    uint32_t field = part == 0 ? kPortRgbBkColor : part == 2 ? kPortRgbFgColor : 0;
    // The 6 colour bytes follow the 2-byte part number and are copied unchanged, as resource and
    // guest memory are both big-endian.
    if (field) std::memcpy(guest_ptr(dialog + field), dctb.data() + at + 2, 6);
  }
}

void create_item_handles(uint32_t dialog) {
  std::vector<DialogItem> items = parse_ditl(dialog);
  bool edit_field_set = false;
  for (size_t i = 0; i < items.size(); ++i) {
    uint32_t h = make_item_handle(dialog, int32_t(i + 1), items[i], false);
    ditl_write_handle(items[i], h);
    // Only the first edit-text item is taken; later ones get their handles but leave the field and
    // selection alone.
    if (item_kind(items[i]) == kEditTextItem && !edit_field_set) {
      edit_field_set = true;
      set_dialog_edit_field(dialog, int16_t(i));
      set_dialog_edit_selection(dialog, 0, items[i].data_length);
    }
  }
}

bool dialog_toggle_port_option(uint32_t dialog, int32_t number) {
  PortOption* row = port_option_bound(dialog, number);
  if (!row) return false;
  std::vector<DialogItem> items = parse_ditl(dialog);
  // The binding is checked against the present list before the number is used as an index.
  if (number < 1 || number > int32_t(items.size())) return false;
  uint32_t control = items[size_t(number - 1)].handle;
  uint32_t record = control ? guest_read32(control) : 0;
  if (!record) return false;
  // Any non-zero value counts as on and turns to 0. The record is changed before draw_control so
  // that the new state is what gets drawn.
  int16_t value = guest_read16(record + kControlValue) == 0 ? 1 : 0;
  guest_write16(record + kControlValue, uint16_t(value));
  draw_control(control);
  // Only the pending choice changes here; modal_dialog passes the final item to
  // port_options_modal_done, which settles it.
  row->pending = value;
  return true;
}

void dialog_reset_for_tests() {
  g_selections.clear();
  modal_loop_reset_for_tests();
}
