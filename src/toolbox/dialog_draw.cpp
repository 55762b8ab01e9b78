// Drawing dialogs: every item kind in the dialog's port, showing and hiding items, and
// the two framing helpers the Control Manager shares.
#include <algorithm>
#include <cmath>

#include "runtime/guest_memory.h"
#include "runtime/translated.h"
#include "storage/resource_manager.h"
#include "toolbox/copybits.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_internal.h"
#include "toolbox/drawing.h"
#include "toolbox/picture.h"
#include "toolbox/text.h"

namespace {

constexpr int32_t kIconSize = 32;
// 32 rows of 4 bytes, one bit per pixel, make 128 bytes; draw_icon draws nothing from a shorter
// resource.
constexpr size_t kIconBytes = 128;

// Writes single pixels of one colour into a port's image: inside the port's clip
// rectangle and the image's bounds, and on the screen only on the pixels the port's
// window owns.
struct PixelPainter {
  // Must stay declared before clip and value: members are initialised in declaration order, and
  // both of those are computed from the view.
  BitsView view;
  QdRect clip;
  uint32_t value = 0;
  PixelPainter(uint32_t port, const QdRgb& colour)
      : view(qd_bits_view(port)), clip(rect_intersect(qd_port_clip_rect(port), view.bounds)),
        value(qd_rgb_to_pixel(view, colour)) {}
  void set(int32_t h, int32_t v) const {
    // The clip was intersected with the image's bounds, so passing this test also keeps the column
    // and row below from going negative. Bottom and right are exclusive.
    if (v < clip.top || v >= clip.bottom || h < clip.left || h >= clip.right) return;
    int32_t column = h - view.bounds.left, row = v - view.bounds.top;
    if (qd_view_may_write(view, column, row)) qd_put_pixel(view, column, row, value);
  }
};

// A negative `by` would shrink the rectangle. With 3, top 10, left 20, bottom 30, right 80 becomes
// 7, 17, 33, 83.
QdRect grown(const QdRect& r, int32_t by) {
  return {int16_t(r.top - by), int16_t(r.left - by), int16_t(r.bottom + by), int16_t(r.right + by)};
}

void set_pen(uint32_t port, int32_t v, int32_t h) {
  // A QuickDraw point is stored vertical word first, then horizontal.
  guest_write16(port + kPortPnLoc, uint16_t(v));
  guest_write16(port + kPortPnLoc + 2, uint16_t(h));
}

void draw_static_text(uint32_t port, const DialogItem& item) {
  // The background is filled first so that no pixels of a longer earlier text stay visible around
  // the new one.
  qd_fill_rect_rgb(port, item.rect, qd_port_back_rgb(port));
  // Parameters are substituted on each draw and the result is not written back, so the handle
  // keeps its placeholders and a later ParamText shows at the next redraw.
  std::string text = substitute_param_text(handle_text(item.handle));
  text_box_draw(port, text, item.rect, 0);
}

void draw_edit_text(uint32_t dialog, int32_t number, const DialogItem& item) {
  const uint32_t port = dialog;
  // The frame takes the outermost of the 3 added pixels, leaving 2 white ones beside the text:
  // with the item's left at 20 the frame is column 17, and 18 and 19 stay white.
  QdRect box = grown(item.rect, 3);
  qd_fill_rect_rgb(port, box, kRgbWhite);
  frame_rect_rgb(port, box, kRgbBlack, 1);
  std::string text = handle_text(item.handle);
  FontMetrics m = text_font_metrics(port);
  // Text is drawn from its baseline, so the pen goes down by the ascent to put the top of the
  // letters at the item's top.
  set_pen(port, item.rect.top + m.ascent, item.rect.left);
  text_draw(port, text);
  // The edit field is an index from 0 while items are numbered from 1. The value -1 for no field
  // becomes 0, which matches no item.
  if (number != dialog_edit_field(dialog) + 1) return;
  // Only a caret, at the selection's start, never a selected range.
  int32_t k = std::clamp<int32_t>(dialog_edit_selection(dialog).start, 0, int32_t(text.size()));
  // The caret stands after the text before the selection: with start 3 in "Hello", the width of
  // "Hel" is added to the item's left.
  int32_t x = item.rect.left + text_width(port, std::string_view(text).substr(0, size_t(k)));
  QdRect caret{item.rect.top, int16_t(x), int16_t(item.rect.top + m.ascent + m.descent), int16_t(x + 1)};
  qd_fill_rect_rgb(port, caret, kRgbBlack);
}

void draw_icon(uint32_t port, const DialogItem& item) {
  std::vector<uint8_t> icon;
  // The size check keeps the bit lookup below inside the vector. The bytes come from the resource,
  // not from the item's handle.
  if (!res_get_bytes(kResTypeIcon, item_resource_id(item), icon) || icon.size() < kIconBytes) return;
  PixelPainter painter(port, kRgbBlack);
  // The high bit of each byte is its leftmost pixel: row 2, column 10 is byte 2 * 4 + 1 = 9, mask
  // 0x80 >> 2 = 0x20. Clear bits are skipped, so the background shows through.
  for (int32_t row = 0; row < kIconSize; ++row)
    for (int32_t column = 0; column < kIconSize; ++column)
      if (icon[size_t(row * 4 + column / 8)] & (0x80 >> (column % 8)))
        painter.set(item.rect.left + column, item.rect.top + row);
}

void call_user_item(uint32_t procedure, uint32_t dialog, int32_t number) {
  // Without a current guest context the procedure runs on main_context.
  GuestContext* ctx = current_context();
  const uint32_t args[2] = {dialog, uint32_t(number)};
  call_guest(ctx ? *ctx : main_context, procedure, args, 2);
}

}  // namespace

// The initialiser reads the current port before the body replaces it; the destructor then restores
// it on every way out of the scope, early returns included.
PortScope::PortScope(uint32_t port) : saved(qd_current_port()) { qd_set_port(port); }
PortScope::~PortScope() { qd_set_port(saved); }

void draw_dialog_item(uint32_t dialog, int32_t number, const DialogItem& item) {
  if (item_hidden(item)) return;
  const uint32_t port = dialog;
  // Text settings and pen colour are set again for each item, so a change made by a user item's
  // procedure does not carry over to the next item. They are not put back afterwards. The dialog's
  // address doubles as its port's.
  guest_write16(port + kPortTxFont, 0);
  guest_write16(port + kPortTxSize, 12);
  guest_write8(port + kPortTxFace, 0);
  guest_write16(port + kPortTxMode, uint16_t(kSrcOr));
  qd_set_port_rgb(port, PortColour::Fore, kRgbBlack);
  switch (item_kind(item)) {
    case kButtonItem:
    case kCheckItem:
    case kRadioItem:
    case kResCtrlItem:
      if (item.handle) draw_control(item.handle);
      break;
    case kStatTextItem:
      draw_static_text(port, item);
      break;
    case kEditTextItem:
      draw_edit_text(dialog, number, item);
      break;
    case kIconItem:
      draw_icon(port, item);
      break;
    case kUserItem:
      // A user item keeps its drawing procedure's address in the handle field; 0 means none has
      // been set.
      if (item.handle) call_user_item(item.handle, dialog, number);
      break;
    case kPictItem:
      if (item.handle) pict_play(item.handle, item.rect);
      break;
    default:
      break;
  }
}

void draw_dialog(uint32_t dialog) {
  PortScope scope(dialog);
  // A user item's procedure may change the list, so each item is read afresh.
  const size_t count = parse_ditl(dialog).size();
  for (size_t i = 0; i < count; ++i) {
    std::vector<DialogItem> items = parse_ditl(dialog);
    // Items the procedures add past the starting count are not drawn in this pass, and a list that
    // became shorter ends it.
    if (i >= items.size()) break;
    draw_dialog_item(dialog, int32_t(i + 1), items[i]);
  }
}

void draw_item_number(uint32_t dialog, int32_t number) {
  std::vector<DialogItem> items = parse_ditl(dialog);
  if (number < 1 || number > int32_t(items.size())) return;
  PortScope scope(dialog);
  draw_dialog_item(dialog, number, items[size_t(number - 1)]);
}

void show_hide_dialog_item(uint32_t dialog, int32_t number, bool hide) {
  std::vector<DialogItem> items = parse_ditl(dialog);
  if (number < 1 || number > int32_t(items.size())) return;
  DialogItem item = items[size_t(number - 1)];
  // Without this check a second hide would shift again: left 20 becomes 16,404, and another 16,384
  // makes 32,788, too large for 16 bits.
  if (item_hidden(item) == hide) return;
  PortScope scope(dialog);
  QdRect r = item.rect;
  // Erasing comes before the shift, while `r` still holds the place on the screen. The margin of 4
  // covers the edit-text frame, which reaches 3 pixels out.
  if (hide) qd_fill_rect_rgb(dialog, grown(r, 4), qd_port_back_rgb(dialog));
  const int16_t shift = hide ? kHiddenItemShift : int16_t(-kHiddenItemShift);
  r.left = int16_t(r.left + shift);
  r.right = int16_t(r.right + shift);
  ditl_write_rect(item, r);
  // The local copy must follow the list: draw_dialog_item tests and uses this rectangle, and with
  // the old one an item being shown would still count as hidden.
  item.rect = r;
  if (item_is_control(item) && item.handle) {
    // A control has its own rectangle and visible flag in its record, so both must change along
    // with the list.
    uint32_t record = guest_read32(item.handle);
    if (record) {
      guest_write8(record + kControlVis, hide ? 0 : 1);
      qd_write_rect(record + kControlRect, r);
    }
  }
  if (!hide) draw_dialog_item(dialog, number, item);
}

void select_dialog_item_text(uint32_t dialog, int32_t number, int32_t start, int32_t end) {
  // Field and selection are stored before the redraw because draw_edit_text reads both to place
  // the caret. The offsets are kept as given and limited to the text's length only when used.
  set_dialog_edit_field(dialog, int16_t(number - 1));
  set_dialog_edit_selection(dialog, start, end);
  draw_item_number(dialog, number);
}

void erase_item_place(uint32_t dialog, const DialogItem& item) {
  // A hidden item's rectangle is already shifted away, so there is no place to erase.
  if (!item_hidden(item)) qd_fill_rect_rgb(dialog, grown(item.rect, 4), qd_port_back_rgb(dialog));
}

void frame_rect_rgb(uint32_t port, const QdRect& r, const QdRgb& colour, int32_t thickness) {
  const int16_t t = int16_t(thickness);
  // The bands overlap at the corners, which does no harm with one colour. For a 20 by 50 rectangle
  // at 0, 0 and thickness 1 they are row 0, row 19, column 0 and column 49.
  qd_fill_rect_rgb(port, {r.top, r.left, int16_t(r.top + t), r.right}, colour);
  qd_fill_rect_rgb(port, {int16_t(r.bottom - t), r.left, r.bottom, r.right}, colour);
  qd_fill_rect_rgb(port, {r.top, r.left, r.bottom, int16_t(r.left + t)}, colour);
  qd_fill_rect_rgb(port, {r.top, int16_t(r.right - t), r.bottom, r.right}, colour);
}

void frame_round_rect_rgb(uint32_t port, const QdRect& r, const QdRgb& colour, int32_t diameter, int32_t thickness) {
  PixelPainter painter(port, colour);
  // The corner radius, kept as a double so that an odd diameter does not lose its half.
  const double c = diameter / 2.0;
  // Depth of a coordinate into the rounded zone at either end of [low, high).
  auto depth = [c](int32_t x, int32_t low, int32_t high) {
    // Measured to the pixel's centre: with radius 11 and low 0, x = 0 gives 10.5, x = 10 gives
    // 0.5, and x = 11 is already on the straight part and gives 0.
    if (x < low + c) return c + low - x - 0.5;
    if (x >= high - c) return x + 0.5 - (high - c);
    return 0.0;
  };
  for (int32_t i = r.top; i < r.bottom; ++i) {
    const double b = depth(i, r.top, r.bottom);
    for (int32_t j = r.left; j < r.right; ++j) {
      const double a = depth(j, r.left, r.right);
      bool set;
      if (a > 0 && b > 0) {
        const double distance = std::sqrt(a * a + b * b);
        // Both depths are positive only in a corner square, where the ring is tested by distance.
        // Diameter 22 and thickness 3 paint distances above 8 up to 11: the outermost corner
        // pixel, at about 14.8, stays clear.
        set = c - thickness < distance && distance <= c;
      } else {
        // Outside the corner squares the frame is plain bands along the four edges.
        set = j < r.left + thickness || j >= r.right - thickness || i < r.top + thickness ||
              i >= r.bottom - thickness;
      }
      if (set) painter.set(j, i);
    }
  }
}
