// Making and disposing dialogs, and the item-list edits that change a dialog's items:
// AppendDITL, ShortenDITL, item text and selection.
#include "toolbox/dialog.h"

#include <algorithm>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "storage/resource_manager.h"
#include "toolbox/dialog_internal.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/window.h"

namespace {

// Dialogs are built here on top of Window Manager windows, either from the caller's values or from
// a template resource that get_new_dialog decodes and hands to new_dialog. The item list lives in
// guest memory, and parse_ditl yields host-side copies of its items, so a changed rectangle or
// handle lasts only once a ditl_write call stores it. Appending and shortening edit that list and
// then redraw the dialog. Disposal releases text handles and controls first and closes the window
// last.
constexpr uint32_t kResTypeDialog = 0x444C4F47;  // 'DLOG'
// Twenty fixed bytes plus the title's length byte at 20. The check against this size is what lets
// the decoder read dlog[20] and subtract 21 from the size without wrapping.
constexpr size_t kDialogTemplateMinSize = 21;
// AppendDITL's methods: to the right of the dialog's content, or below it.
constexpr int16_t kAppendRight = 1, kAppendBelow = 2;
// Room kept right of and below appended items when the window grows.
constexpr int16_t kAppendMargin = 6;

bool is_text_kind(const DialogItem& item) {
  return item_kind(item) == kStatTextItem || item_kind(item) == kEditTextItem;
}

QdRect port_rect(uint32_t dialog) { return qd_read_rect(dialog + kPortRect); }

}  // namespace

uint32_t new_dialog(uint32_t storage, const QdRect& bounds, const std::string& title, bool visible,
                    int16_t proc_id, uint32_t behind, bool go_away, uint32_t ref_con, uint32_t items, int16_t id) {
  // The window is made hidden whatever `visible` says, so that it is not shown before its fields
  // and items are ready.
  uint32_t dialog =
      wm_new_window(storage, bounds, title, false, proc_id, behind, go_away, ref_con, kDialogRecordSize);
  if (!dialog) return 0;
  // This kind is what marks the window as a dialog; set_dialog_item_text tests it before looking
  // for items.
  guest_write16(dialog + kWindowKind, uint16_t(kDialogKind));
  guest_write32(dialog + kDialogItems, items);
  guest_write32(dialog + kDialogTextH, 0);
  guest_write16(dialog + kDialogEditField, uint16_t(-1));
  guest_write16(dialog + kDialogEditOpen, 0);
  guest_write16(dialog + kDialogADefItem, 1);
  if (id != 0) apply_dialog_colors(dialog, id);
  // This call is given only the dialog, so the item list must already be stored in the record.
  create_item_handles(dialog);
  if (visible) {
    wm_show_hide(dialog, true);
    draw_dialog(dialog);
  }
  return dialog;
}

uint32_t get_new_dialog(int16_t id, uint32_t storage, uint32_t behind) {
  std::vector<uint8_t> dlog;
  if (!res_get_bytes(kResTypeDialog, id, dlog) || dlog.size() < kDialogTemplateMinSize) return 0;
  QdRect rect{be16(dlog, 0), be16(dlog, 2), be16(dlog, 4), be16(dlog, 6)};
  const int16_t proc_id = be16(dlog, 8);
  const bool visible = dlog[10] != 0;
  const bool go_away = dlog[12] != 0;
  // Both halves pass through uint16_t because a negative low half would otherwise sign-extend and
  // overwrite the high half with ones.
  const uint32_t ref_con = uint32_t(uint16_t(be16(dlog, 14))) << 16 | uint16_t(be16(dlog, 16));
  const int16_t items_id = be16(dlog, 18);
  // The title is a Str255 at 20, cut to the bytes present; a positioning word follows it
  // at the next even offset when the resource holds one.
  const size_t title_length = std::min<size_t>(dlog[20], dlog.size() - 21);
  std::string title(reinterpret_cast<const char*>(dlog.data() + 21), title_length);
  // Adding 22 and clearing bit 0 rounds the title's end up to even: lengths 4 and 5 both give 26.
  // The stated length is used, not the cut one, so a title that runs past the resource fails the
  // next test and the rectangle stays as read.
  const size_t position_at = (size_t(dlog[20]) + 22) & ~size_t(1);
  if (position_at + 2 <= dlog.size()) rect = place_dialog_rect(rect, uint16_t(be16(dlog, position_at)));
  uint32_t items = load_ditl(items_id);
  return new_dialog(storage, rect, title, visible, proc_id, behind, go_away, ref_con, items, id);
}

void dispose_dialog_items(uint32_t dialog) {
  for (const DialogItem& item : parse_ditl(dialog)) {
    if (is_text_kind(item) && item.handle) {
      dispose_handle(item.handle);
      // The stored handle is cleared so the list does not keep naming a block that has been
      // disposed.
      ditl_write_handle(item, 0);
    }
  }
  // Controls, newest first, until the list is empty (or stops shrinking).
  for (uint32_t control = guest_read32(dialog + kWindowControlList); control;) {
    unlink_control(control);
    uint32_t next = guest_read32(dialog + kWindowControlList);
    if (next == control) break;
    control = next;
  }
  forget_dialog_edit_selection(dialog);
  // The window closes last because the steps above still read the dialog's record.
  wm_close_window(dialog);
}

void dispose_dialog(uint32_t dialog) {
  port_options_dialog_disposed(dialog);
  dispose_dialog_items(dialog);
}

void append_ditl(uint32_t dialog, uint32_t ditl, int16_t method) {
  // The frame and item count are taken before the list grows: `first` is then the index of the
  // first new item, and offsets refer to the old size.
  const QdRect frame = port_rect(dialog);
  const size_t first = parse_ditl(dialog).size();
  int32_t dh = 0, dv = 0;
  if (method == kAppendRight) {
    dh = frame.right;
  } else if (method == kAppendBelow) {
    dv = frame.bottom;
  } else if (method < 0 && size_t(-int32_t(method)) <= first) {
    // A negative method names an existing item, counted from 1, whose top-left corner becomes the
    // origin: -3 uses index 2. A number beyond the list leaves both offsets 0.
    const QdRect anchor = parse_ditl(dialog)[size_t(-int32_t(method) - 1)].rect;
    dh = anchor.left;
    dv = anchor.top;
  }

  int32_t added = 0;
  const uint32_t list = dialog_item_list(dialog);
  const uint32_t grown_list = ditl_append(list, ditl, added);
  // Appending can return a different handle, which must be stored before the items are parsed
  // again below.
  if (grown_list != list) guest_write32(dialog + kDialogItems, grown_list);
  if (added == 0) return;

  for (size_t i = first; i < first + size_t(added); ++i) {
    DialogItem item = parse_ditl(dialog)[i];
    // The rectangle is moved before the handle is made, so make_item_handle receives the item at
    // its final place.
    item.rect = rect_offset(item.rect, dh, dv);
    ditl_write_rect(item, item.rect);
    ditl_write_handle(item, make_item_handle(dialog, int32_t(i + 1), item, true));
  }

  // Grow the window to hold the new items (their rectangles as finally made).
  std::vector<DialogItem> items = parse_ditl(dialog);
  // Starting from the present edges means the window can grow but not shrink. A new item with its
  // bottom at 240 in a dialog 220 high asks for 246.
  int32_t bottom = frame.bottom, right = frame.right;
  for (size_t i = first; i < items.size(); ++i) {
    bottom = std::max<int32_t>(bottom, items[i].rect.bottom + kAppendMargin);
    right = std::max<int32_t>(right, items[i].rect.right + kAppendMargin);
  }
  if (bottom > frame.bottom || right > frame.right)
    wm_size_window(dialog, int16_t(right - frame.left), int16_t(bottom - frame.top));
  draw_dialog(dialog);
}

void shorten_ditl(uint32_t dialog, int16_t count) {
  std::vector<DialogItem> items = parse_ditl(dialog);
  const int32_t total = int32_t(items.size());
  // With 5 items and a count of 2, `first` is 3 and items 4 and 5 go. A count above the total
  // removes everything; a negative one removes nothing.
  const int32_t first = std::clamp<int32_t>(total - count, 0, total);
  {
    // The enclosing block ends this scope before draw_dialog runs.
    PortScope scope(dialog);
    for (int32_t i = first; i < total; ++i) {
      const DialogItem& item = items[size_t(i)];
      // Erasing comes first, while the item's control or text handle still exists.
      erase_item_place(dialog, item);
      if (item_is_control(item) && item.handle) unlink_control(item.handle);
      else if (is_text_kind(item) && item.handle) dispose_handle(item.handle);
    }
    // The removal is reported before the list is cut, and also when nothing was removed.
    port_options_items_removed(dialog, first);
    if (first < total) ditl_truncate(dialog_item_list(dialog), first);
  }
  draw_dialog(dialog);
}

void set_dialog_item_text(uint32_t handle, const std::string& text) {
  set_handle_text(handle, text);
  // Only a dialog has an item list to look in.
  const uint32_t front = wm_front_window();
  // The text is already stored by now, so leaving early skips only the redraw.
  if (!front || int16_t(guest_read16(front + kWindowKind)) != kDialogKind) return;
  std::vector<DialogItem> items = parse_ditl(front);
  for (size_t i = 0; i < items.size(); ++i) {
    // Only the front dialog is searched, so an item of another dialog gets its new text without
    // being redrawn here.
    if (items[i].handle == handle) {
      draw_item_number(front, int32_t(i + 1));
      return;
    }
  }
}
