// Control records: making, drawing, finding, tracking and disposing of them.
#include "toolbox/control.h"

#include <algorithm>

#include "platform/platform.h"
#include "presentation/display.h"
#include "presentation/input.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "storage/resource_manager.h"
#include "toolbox/copybits.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/drawing.h"
#include "toolbox/menu.h"
#include "toolbox/text.h"
#include "toolbox/toolbox_internal.h"

namespace {

constexpr QdRgb kLightGreyRgb{0xDDDD, 0xDDDD, 0xDDDD};

QdRect control_rect(uint32_t c) { return qd_read_rect(control_record(c) + kControlRect); }
uint32_t control_owner(uint32_t c) { return guest_read32(control_record(c) + kControlOwner); }

// Host copy of the fields in a pop-up's data handle. All zero when the control has no data, so its
// box then starts 2 pixels from the control's left edge.
struct PopupData {
  uint32_t menu = 0;
  int16_t menu_id = 0;
  int16_t title_width = 0;
};

PopupData popup_data(uint32_t control) {
  PopupData d;
  uint32_t mp = qd_deref(guest_read32(control_record(control) + kControlData));
  if (mp == 0) return d;
  d.menu = guest_read32(mp + kPopupMenu);
  d.menu_id = int16_t(guest_read16(mp + kPopupMenuId));
  d.title_width = int16_t(guest_read16(mp + kPopupTitleWidth));
  return d;
}

// Baseline that centres one line of text between two edges. For top 10, bottom 30, ascent 12 and
// descent 3 it is (40 + 9) / 2 = 24, so the glyphs span rows 12 to 27.
int16_t text_centre_v(int32_t top, int32_t bottom, const FontMetrics& m) {
  return int16_t((top + bottom + m.ascent - m.descent) / 2);
}

// The controls' outlines: a band `thickness` wide inside `r`.
void frame_rect(uint32_t port, const QdRect& r, const QdRgb& c, int32_t t) {
  // Each band is clamped to the opposite edge, so a rectangle thinner than the band is filled
  // solid and nothing is painted outside it.
  auto s = [](int32_t v) { return int16_t(v); };
  qd_fill_rect_rgb(port, {r.top, r.left, s(std::min<int32_t>(r.top + t, r.bottom)), r.right}, c);
  qd_fill_rect_rgb(port, {s(std::max<int32_t>(r.bottom - t, r.top)), r.left, r.bottom, r.right}, c);
  qd_fill_rect_rgb(port, {r.top, r.left, r.bottom, s(std::min<int32_t>(r.left + t, r.right))}, c);
  qd_fill_rect_rgb(port, {r.top, s(std::max<int32_t>(r.right - t, r.left)), r.bottom, r.right}, c);
}

void draw_popup(uint32_t port, uint32_t control, const QdRect& r, const QdRgb& t, const FontMetrics& m) {
  PopupData d = popup_data(control);
  qd_fill_rect_rgb(port, r, qd_port_back_rgb(port));
  qd_set_port_rgb(port, PortColour::Fore, t);
  std::string title = read_str255(control_record(control) + kControlTitle);
  if (!title.empty()) draw_text_at(port, text_centre_v(r.top, r.bottom, m), r.left, title, t);
  // The box leaves one pixel free at the right and bottom of the control. The two strips filled
  // after the frame use it as a drop shadow, starting 2 pixels in from the corner.
  QdRect b{r.top, int16_t(r.left + d.title_width + 2), int16_t(r.bottom - 1), int16_t(r.right - 1)};
  qd_fill_rect_rgb(port, b, kRgbWhite);
  frame_rect(port, b, t, 1);
  qd_fill_rect_rgb(port, {int16_t(b.top + 2), b.right, int16_t(b.bottom + 1), int16_t(b.right + 1)}, t);
  qd_fill_rect_rgb(port, {b.bottom, int16_t(b.left + 2), int16_t(b.bottom + 1), int16_t(b.right + 1)}, t);
  int16_t value = int16_t(guest_read16(control_record(control) + kControlValue));
  std::vector<std::string> texts = menu_item_texts(d.menu);
  // Values are 1-based item numbers. One outside the menu, such as any value when the menu has no
  // items, leaves the box without text.
  if (value >= 1 && value <= int32_t(texts.size()))
    draw_text_at(port, text_centre_v(b.top, b.bottom, m), b.left + 6, texts[size_t(value - 1)], t);
  int32_t y = (b.top + b.bottom) / 2 - 2;
  // Downward arrow of six rows that lose a pixel at each end: 11, 9, 7, 5, 3 and 1 pixels wide,
  // from b.right - 16 to b.right - 5 in the first row.
  for (int32_t i = 0; i <= 5; ++i)
    qd_fill_rect_rgb(port, {int16_t(y + i), int16_t(b.right - 16 + i), int16_t(y + i + 1), int16_t(b.right - 5 - i)},
                     t);
}

}  // namespace

ControlKind control_kind(uint32_t control) {
  uint32_t proc = guest_read32(control_record(control) + kControlDefProc);
  // Dropping the low four bits accepts 0x3F0 to 0x3FF, the same 1008 to 1023 for which new_control
  // builds pop-up data. The two tests must stay in step.
  if ((proc & 0xFFF0) == 0x3F0) return ControlKind::Popup;
  // new_control stores the id sign-extended to 32 bits, so only the low half is compared.
  switch (proc & 0xFFFF) {
    case 0: return ControlKind::PushButton;
    case 1: return ControlKind::CheckBox;
    case 2: return ControlKind::RadioButton;
    default: return ControlKind::Other;
  }
}

bool is_screen_size_popup(uint32_t control) {
  return control_kind(control) == ControlKind::Popup && guest_read32(control_record(control) + kControlData) != 0 &&
         popup_data(control).menu_id == kScreenSizeMenuId;
}

// Builds the record and puts it at the head of the owner's list without drawing it. For ids 1008
// to 1023 `min` is the menu ID and `max` the title width, and `value` is replaced by 1. Returns 0,
// with the list untouched, when the record cannot be allocated.
uint32_t new_control(uint32_t owner, const QdRect& rect, const std::string& title, bool visible, int16_t value,
                     int16_t min, int16_t max, int16_t proc_id, uint32_t ref_con) {
  uint32_t control = new_handle(kControlRecordSize, true);
  if (control == 0) {
    log_print(LOG_HLE, "new_control: no room for a control record\n");
    return 0;
  }
  uint32_t c = control_record(control);
  guest_write32(c + kControlOwner, owner);
  qd_write_rect(c + kControlRect, rect);
  guest_write8(c + kControlVis, visible ? 1 : 0);
  guest_write16(c + kControlValue, uint16_t(value));
  guest_write16(c + kControlMin, uint16_t(min));
  guest_write16(c + kControlMax, uint16_t(max));
  guest_write32(c + kControlDefProc, uint32_t(int32_t(proc_id)));
  guest_write32(c + kControlRefCon, ref_con);
  write_str255(c + kControlTitle, title.substr(0, 255));
  if (proc_id >= 1008 && proc_id <= 1023) {
    uint32_t menu = res_get_handle(kMenuType, min);
    uint32_t data = new_handle(kPopupDataSize, true);
    // The record's address is taken afresh because the allocations above can move the block behind
    // a handle.
    c = control_record(control);
    if (data != 0) {
      uint32_t d = qd_deref(data);
      guest_write32(d + kPopupMenu, menu);
      guest_write16(d + kPopupMenuId, uint16_t(min));
      guest_write16(d + kPopupTitleWidth, uint16_t(max));
    }
    guest_write32(c + kControlData, data);
    // The real range replaces the menu ID and title width written above: items 1 to the item
    // count, or a maximum of 0 when the menu was not found.
    guest_write16(c + kControlMin, 1);
    guest_write16(c + kControlMax, uint16_t(menu != 0 ? int32_t(parse_menu_items(menu).size()) : 0));
    guest_write16(c + kControlValue, 1);
    if (menu != 0) remember_popup_menu(menu);
  }
  // The old head must go into the new record before the owner's head is overwritten, or the rest
  // of the list would be lost.
  guest_write32(c + kControlNext, guest_read32(owner + kWindowControlList));
  guest_write32(owner + kWindowControlList, control);
  return control;
}

// Draws in the owner's port and then makes the previous port current again. The owner keeps the
// text font, size, face and mode set here, and its fore colour ends black, whatever they were
// before.
void draw_control(uint32_t control) {
  uint32_t c = control_record(control);
  if (c == 0 || guest_read8(c + kControlVis) == 0) return;
  uint32_t port = control_owner(control);
  uint32_t previous = qd_current_port();
  qd_set_port(port);
  guest_write16(port + kPortTxFont, 0);
  guest_write16(port + kPortTxSize, 12);
  guest_write8(port + kPortTxFace, 0);
  guest_write16(port + kPortTxMode, 1);
  uint8_t hilite = guest_read8(c + kControlHilite);
  // Only 255 greys the control; 0 to 254 draw it in black.
  QdRgb t = hilite < kHiliteInactive ? kRgbBlack : kGreyRgb;
  FontMetrics m = text_font_metrics(port);
  std::string title = read_str255(c + kControlTitle);
  QdRect r = control_rect(control);
  int16_t value = int16_t(guest_read16(c + kControlValue));
  switch (control_kind(control)) {
    case ControlKind::Popup:
      draw_popup(port, control, r, t, m);
      break;
    case ControlKind::PushButton: {
      qd_fill_rect_rgb(port, r, kRgbWhite);
      frame_round_rect_rgb(port, r, t, 16, 1);
      QdRgb text = t;
      // A pressed button gets a black fill inset from its edges, so the rounded outline stays
      // visible, and its title turns white.
      if (hilite >= 1 && hilite <= 254) {
        qd_fill_rect_rgb(port, {int16_t(r.top + 2), int16_t(r.left + 4), int16_t(r.bottom - 2), int16_t(r.right - 4)},
                         kRgbBlack);
        text = kRgbWhite;
      }
      draw_text_at(port, text_centre_v(r.top, r.bottom, m), (r.left + r.right - text_width(port, title)) / 2, title,
                   text);
      break;
    }
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: {
      qd_fill_rect_rgb(port, r, qd_port_back_rgb(port));
      int32_t mid = (r.top + r.bottom) / 2;
      // A 12-pixel box centred on the control's middle row: with mid 50 it covers rows 44 to 55.
      // It ends at r.left + 14, which leaves 4 pixels before the title at r.left + 18.
      QdRect b{int16_t(mid - 6), int16_t(r.left + 2), int16_t(mid + 6), int16_t(r.left + 14)};
      qd_fill_rect_rgb(port, b, kRgbWhite);
      if (control_kind(control) == ControlKind::RadioButton) {
        frame_round_rect_rgb(port, b, t, 12, 1);
        // The inset leaves a 6-pixel square, so a band 3 pixels thick fills it to the centre and
        // gives a solid dot.
        if (value != 0) frame_round_rect_rgb(port, rect_inset(b, 3, 3), t, 6, 3);
      } else {
        frame_rect(port, b, t, 1);
        // Both diagonals of a cross, one pixel of each per row. Steps 1 to 10 are the inside of
        // the 12-pixel box, so the cross never touches the frame.
        if (value != 0)
          for (int32_t i = 1; i <= 10; ++i) {
            int16_t y = int16_t(b.top + i);
            qd_fill_rect_rgb(port, {y, int16_t(b.left + i), int16_t(y + 1), int16_t(b.left + i + 1)}, t);
            qd_fill_rect_rgb(port, {y, int16_t(b.right - 1 - i), int16_t(y + 1), int16_t(b.right - i)}, t);
          }
      }
      draw_text_at(port, mid + (m.ascent - m.descent) / 2, r.left + 18, title, t);
      break;
    }
    case ControlKind::Other:
      qd_fill_rect_rgb(port, r, kLightGreyRgb);
      frame_rect(port, r, kRgbBlack, 1);
      break;
  }
  qd_set_port_rgb(port, PortColour::Fore, kRgbBlack);
  qd_set_port(previous);
}

void unlink_control(uint32_t control) {
  uint32_t c = control_record(control);
  if (c == 0) return;
  // `link` is the guest address of the field that points at the control being examined: first the
  // owner's list head, then the previous record's next field. Removing the first control therefore
  // needs no special case.
  uint32_t link = control_owner(control) + kWindowControlList;
  for (uint32_t at = guest_read32(link); at != 0; at = guest_read32(qd_deref(at) + kControlNext)) {
    if (at == control) {
      // The successor is read out of the record before the handle is disposed of, since the record
      // is gone afterwards.
      guest_write32(link, guest_read32(c + kControlNext));
      dispose_handle(control);
      return;
    }
    link = qd_deref(at) + kControlNext;
  }
  // A control its owner's list does not hold sits on some other list (its record names the
  // wrong window): freeing it would leave that list holding a freed handle.
  log_print(LOG_HLE, "unlink_control: %08X is not in its owner's control list; kept\n", control);
}

FoundControl find_control(uint32_t window, int16_t v, int16_t h) {
  for (uint32_t at = guest_read32(window + kWindowControlList); at != 0;
       at = guest_read32(qd_deref(at) + kControlNext)) {
    uint32_t c = qd_deref(at);
    QdRect r = qd_read_rect(c + kControlRect);
    // Hidden and inactive controls are passed over rather than ending the search, so an active one
    // lying under them can still be found.
    if (guest_read8(c + kControlVis) == 0 || guest_read8(c + kControlHilite) == kHiliteInactive) continue;
    // Top and left edges belong to the control, bottom and right do not: two controls that share
    // an edge never both claim a point.
    if (v < r.top || v >= r.bottom || h < r.left || h >= r.right) continue;
    switch (control_kind(at)) {
      case ControlKind::Popup: return {at, kInPopup};
      case ControlKind::PushButton: return {at, kInButton};
      case ControlKind::CheckBox:
      case ControlKind::RadioButton: return {at, kInCheckBox};
      case ControlKind::Other: return {at, kInOtherControl};
    }
  }
  return {};
}

// Blocks until the press is over. Only a pop-up's value changes here; a check box or radio button
// reports its part code and leaves the new value to the caller. The control's record must exist,
// as it is read without a null test.
int16_t track_control(uint32_t control) {
  uint32_t c = control_record(control);
  if (guest_read8(c + kControlHilite) == kHiliteInactive) return 0;
  uint32_t owner = control_owner(control);
  // The port's bounds convert between screen and local points: local is screen plus bounds.top or
  // bounds.left. With bounds.top at -40, screen row 100 is local row 60. The pop-up branch
  // subtracts them to go the other way.
  QdRect bounds = qd_bits_view(owner).bounds;
  QdRect r = control_rect(control);
  ControlKind kind = control_kind(control);
  if (kind == ControlKind::Popup) {
    PopupData d = popup_data(control);
    int32_t value = int16_t(guest_read16(c + kControlValue));
    int32_t chosen = popup_menu_select(d.menu, r.top - bounds.top, r.left + d.title_width + 2 - bounds.left, value);
    if (chosen == 0) return 0;
    // The record is looked up again instead of using `c`, because the menu has run in between. A
    // choice of 0 has already returned with the old value kept.
    guest_write16(control_record(control) + kControlValue, uint16_t(chosen));
    draw_control(control);
    if (is_screen_size_popup(control)) screen_size_popup_chosen(owner, chosen);
    return kInPopup;
  }
  if (kind != ControlKind::PushButton) {
    // Where the mouse is released is not examined for these kinds, so dragging out of the control
    // does not cancel the press.
    while (mouse_button_down() != 0) {
      pump_host_events();
      sleep_a_pass();
    }
    return kind == ControlKind::Other ? kInOtherControl : kInCheckBox;
  }
  auto set_hilite = [&](uint8_t hilite) {
    guest_write8(control_record(control) + kControlHilite, hilite);
    draw_control(control);
  };
  // The pressed look is drawn and presented before the first look at the mouse button, so even a
  // very short click shows.
  set_hilite(kHilitePressed);
  present_frame(true);
  bool inside = true;
  while (mouse_button_down() != 0) {
    pump_host_events();
    int16_t v = 0, h = 0;
    mouse_position(v, h);
    int32_t lv = v + bounds.top, lh = h + bounds.left;
    bool now_inside = r.top <= lv && lv < r.bottom && r.left <= lh && lh < r.right;
    // Redraws and presents only when the mouse crosses the button's edge, not on each pass.
    if (now_inside != inside) {
      inside = now_inside;
      set_hilite(inside ? kHilitePressed : 0);
      present_frame(true);
    }
    sleep_a_pass();
  }
  // The highlight is cleared however the press ended; `inside` still holds the last position seen
  // while the button was down and decides the result.
  set_hilite(0);
  return inside ? kInButton : 0;
}

void set_control_value(uint32_t control, int16_t value) {
  int32_t v = value;
  // The mapping comes before the clamp, so the mapped item is also held to the control's range.
  if (value == 1 && is_screen_size_popup(control)) v = screen_size_popup_value(control_owner(control));
  uint32_t c = control_record(control);
  int32_t lo = int16_t(guest_read16(c + kControlMin)), hi = int16_t(guest_read16(c + kControlMax));
  // The maximum wins when the range is empty: a pop-up without a menu has 1 to 0, so any value
  // becomes 0 and no item text is drawn.
  v = std::min(hi, std::max(lo, v));
  guest_write16(c + kControlValue, uint16_t(v));
  draw_control(control);
}

// Only the reported number is mapped. The record keeps the item really chosen, which is the one
// draw_control shows.
int16_t get_control_value(uint32_t control) {
  int16_t value = int16_t(guest_read16(control_record(control) + kControlValue));
  return is_screen_size_popup(control) ? screen_size_popup_reported(value) : value;
}
