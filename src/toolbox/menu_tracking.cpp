// Drawing the menu bar and menus onto the screen, and tracking them with the mouse.
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "presentation/display.h"
#include "presentation/input.h"
#include "runtime/guest_memory.h"
#include "runtime/services.h"
#include "toolbox/drawing.h"
#include "toolbox/menu.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"
#include "toolbox/toolbox_internal.h"

namespace {

// Draws the menu bar and open menus on the screen and follows the mouse over them until an item is
// chosen or the menu closes. menu_select and popup_menu_select share one path: size the menu, save
// the pixels it will cover, run track_menu, then put the pixels back. track_menu blocks its caller
// and pumps host events itself. The drawing code switches to the menu port and gives the previous
// port back, but the menu port keeps the text style set here.
constexpr QdRgb kBlackRgb{0, 0, 0};
constexpr QdRgb kWhiteRgb{0xFFFF, 0xFFFF, 0xFFFF};
// The gap equals the two click zones together (6 + 8 = 14), so neighbouring titles' zones meet
// without a hole or an overlap. Change the three together.
constexpr int32_t kTitleStart = 10, kTitleGap = 14, kTitleLeftZone = 6, kTitleRightZone = 8;
constexpr int16_t kTitleBaseline = 14;
// Every kind of event but key downs and key ups.
constexpr uint16_t kTrackingFlushMask = 0xFFE7;

int16_t menu_bar_height() { return int16_t(guest_read16(kMBarHeightGlobal)); }

// System font, 12 point, plain, srcOr: the look of every menu.
void set_menu_text_style(uint32_t port) {
  guest_write16(port + kPortTxFont, 0);
  guest_write16(port + kPortTxSize, 12);
  guest_write8(port + kPortTxFace, 0);
  guest_write16(port + kPortTxMode, 1);
}

std::string menu_title_text(uint32_t menu) {
  uint32_t mp = qd_deref(menu);
  return mp == 0 ? std::string() : read_str255(mp + kMenuTitle);
}

int16_t menu_id_of(uint32_t menu) {
  uint32_t mp = qd_deref(menu);
  return mp == 0 ? 0 : int16_t(guest_read16(mp + kMenuId));
}

}  // namespace

void size_menu(uint32_t menu, uint32_t port) {
  uint32_t mp = qd_deref(menu);
  if (mp == 0) return;
  std::vector<MenuItemData> items = parse_menu_items(menu);
  int32_t width = 40;
  for (const MenuItemData& item : items) width = std::max(width, text_width(port, item.text) + 40);
  // A handle's block can move when guest memory is allocated, so the pointer is fetched again
  // after the measuring.
  mp = qd_deref(menu);
  guest_write16(mp + kMenuWidth, uint16_t(width));
  // Every item counts 16 pixels, dividers included; draw_menu and track_menu rely on the same
  // fixed row height.
  guest_write16(mp + kMenuHeight, uint16_t(kMenuItemHeight * int32_t(items.size())));
}

void draw_menu_bar() {
  int16_t h = menu_bar_height();
  uint32_t port = menu_port();
  if (h <= 0 || port == 0) return;
  uint32_t previous = qd_current_port();
  qd_set_port(port);
  // The last row of the bar is its black border: at height 20, rows 0 to 18 are white and row 19
  // is black.
  qd_fill_rect_rgb(port, {0, 0, int16_t(h - 1), 640}, kWhiteRgb);
  qd_fill_rect_rgb(port, {int16_t(h - 1), 0, h, 640}, kBlackRgb);
  set_menu_text_style(port);
  int32_t x = kTitleStart;
  for (uint32_t menu : menu_bar_list()) {
    std::string title = menu_title_text(menu);
    int32_t w = text_width(port, title);
    // ID 0 means that nothing is highlighted, so a menu whose ID is 0, or whose record is gone, is
    // not inverted.
    bool hilited = menu_id_of(menu) == hilited_menu_id() && hilited_menu_id() != 0;
    // The block reaches 6 pixels past the title on both sides: a title at 10 that is 30 wide gets
    // 4 to 46.
    if (hilited) qd_fill_rect_rgb(port, {0, int16_t(x - 6), int16_t(h - 1), int16_t(x + w + 6)}, kBlackRgb);
    draw_text_at(port, kTitleBaseline, x, title, hilited ? kWhiteRgb : kBlackRgb);
    x += w + kTitleGap;
  }
  qd_set_port_rgb(port, PortColour::Fore, kBlackRgb);
  qd_set_port(previous);
}

void draw_menu(uint32_t menu, const QdRect& r, int32_t highlighted) {
  uint32_t port = menu_port();
  if (port == 0) return;
  uint32_t previous = qd_current_port();
  qd_set_port(port);
  set_menu_text_style(port);
  qd_fill_rect_rgb(port, r, kWhiteRgb);
  qd_fill_rect_rgb(port, {r.top, r.left, int16_t(r.top + 1), r.right}, kBlackRgb);
  qd_fill_rect_rgb(port, {int16_t(r.bottom - 1), r.left, r.bottom, r.right}, kBlackRgb);
  qd_fill_rect_rgb(port, {r.top, r.left, r.bottom, int16_t(r.left + 1)}, kBlackRgb);
  qd_fill_rect_rgb(port, {r.top, int16_t(r.right - 1), r.bottom, r.right}, kBlackRgb);
  // The shadow lies one pixel outside r, to the right and below. Callers therefore save an area
  // one pixel larger than r.
  qd_fill_rect_rgb(port, {int16_t(r.top + 2), r.right, int16_t(r.bottom + 1), int16_t(r.right + 1)}, kBlackRgb);
  qd_fill_rect_rgb(port, {r.bottom, int16_t(r.left + 2), int16_t(r.bottom + 1), int16_t(r.right + 1)}, kBlackRgb);
  std::vector<MenuItemData> items = parse_menu_items(menu);
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItemData& item = items[i];
    int32_t m = int32_t(i) + 1;
    // Rows start below the one-pixel frame: with r.top at 20, item 3 begins at 20 + 1 + 32 = 53.
    // track_menu inverts this formula.
    int32_t y = r.top + 1 + kMenuItemHeight * (m - 1);
    if (item.text == "-") {
      qd_fill_rect_rgb(port, {int16_t(y + 7), int16_t(r.left + 1), int16_t(y + 8), int16_t(r.right - 1)}, kGreyRgb);
      continue;
    }
    bool enabled = menu_item_enabled(menu, m);
    QdRgb colour = enabled ? kBlackRgb : kGreyRgb;
    // The caller may pass a disabled item's number; it stays grey and is not inverted.
    if (enabled && m == highlighted) {
      qd_fill_rect_rgb(port, {int16_t(y), int16_t(r.left + 1), int16_t(y + 16), int16_t(r.right - 1)}, kBlackRgb);
      colour = kWhiteRgb;
    }
    if (item.mark != 0) {
      char mark = char(item.mark);
      draw_text_at(port, y + 12, r.left + 4, std::string_view(&mark, 1), colour);
    }
    // Text starts 16 pixels in, leaving a column for the mark, so marked and unmarked items line
    // up.
    draw_text_at(port, y + 12, r.left + 16, item.text, colour);
    if (item.key > 26) {
      char key[2] = {char(kCommandMark), char(item.key)};
      draw_text_at(port, y + 12, r.right - 28, std::string_view(key, 2), colour);
    }
  }
  qd_set_port_rgb(port, PortColour::Fore, kBlackRgb);
  qd_set_port(previous);
}

int32_t track_menu(uint32_t menu, const QdRect& r, int32_t current, bool popup) {
  int32_t n = int32_t(parse_menu_items(menu).size());
  int32_t highlighted = current;
  draw_menu(menu, r, highlighted);
  present_frame(true);
  bool pressed = mouse_button_down() != 0;
  // A click whose press and release both arrive within one pass still counts as pressed.
  const uint32_t presses_at_start = host_input().presses;
  int32_t item = 0;
  for (;;) {
    pump_host_events();
    int16_t v = 0, h = 0;
    mouse_position(v, h);
    item = 0;
    // The frame rows and anything outside r give item 0. With r.top at 20, v = 53 gives (53 - 20 -
    // 1) / 16 + 1 = 3.
    if (r.left <= h && h < r.right && r.top < v && v < r.bottom - 1) item = (v - r.top - 1) / kMenuItemHeight + 1;
    // Matters when r is taller than the items need; it also keeps the index used after the loop
    // inside the list.
    if (item > n) item = 0;
    // The menu is redrawn only when the item under the mouse changes, not on every pass.
    if (item != highlighted) {
      draw_menu(menu, r, item);
      present_frame(true);
    }
    if (host_input().presses != presses_at_start) pressed = true;
    // The position was read earlier in this same pass, so the item in hand when the loop ends is
    // the one under the mouse as the release was noticed.
    if (mouse_button_down() != 0) pressed = true;
    else if (popup || pressed) break;
    sleep_a_pass();
    highlighted = item;
  }
  // Discards the mouse events that tracking has already acted on, so they are not handled a second
  // time as clicks; queued key events stay.
  flush_events(kTrackingFlushMask);
  std::vector<MenuItemData> items = parse_menu_items(menu);
  // The divider test is needed besides the enable test, because items from 32 up have no bit and
  // count as enabled.
  if (item == 0 || !menu_item_enabled(menu, item) || items[size_t(item - 1)].text == "-") return 0;
  return item;
}

SavedBits save_screen_bits(const QdRect& r) {
  SavedBits saved;
  ScreenInfo info = qd_screen_info();
  // Only the visible part is copied, and the clipped rectangle is what gets stored, so restoring
  // touches exactly the same pixels. Wholly off screen, bytes stays empty and the restore does
  // nothing.
  QdRect clip = rect_intersect(r, {0, 0, int16_t(info.height), int16_t(info.width)});
  if (rect_empty(clip)) return saved;
  saved.rect = clip;
  uint32_t bytes_per_pixel = uint32_t(info.depth) / 8;
  uint32_t row = uint32_t(rect_width(clip)) * bytes_per_pixel;
  saved.bytes.resize(size_t(row) * uint32_t(rect_height(clip)));
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    // Screen rows lie rowBytes apart while saved rows are packed: a strip 100 pixels wide at depth
    // 8 takes 100 bytes a row.
    uint32_t src = info.base + uint32_t(y) * uint32_t(info.rowBytes) + uint32_t(clip.left) * bytes_per_pixel;
    std::memcpy(saved.bytes.data() + size_t(y - clip.top) * row, guest_ptr(src), row);
  }
  return saved;
}

void restore_saved_bits(const SavedBits& saved) {
  if (saved.bytes.empty()) return;
  ScreenInfo info = qd_screen_info();
  // Recomputed from the current screen, so the depth must be the one in force when the bits were
  // saved, or the row length would not match.
  uint32_t bytes_per_pixel = uint32_t(info.depth) / 8;
  uint32_t row = uint32_t(rect_width(saved.rect)) * bytes_per_pixel;
  for (int32_t y = saved.rect.top; y < saved.rect.bottom; ++y) {
    uint32_t dst = info.base + uint32_t(y) * uint32_t(info.rowBytes) + uint32_t(saved.rect.left) * bytes_per_pixel;
    std::memcpy(guest_ptr(dst), saved.bytes.data() + size_t(y - saved.rect.top) * row, row);
  }
}

int32_t menu_select(int16_t h) {
  int16_t bar = menu_bar_height();
  uint32_t port = menu_port();
  if (bar <= 0 || menu_bar_list().empty() || port == 0) return 0;
  uint32_t previous = qd_current_port();
  qd_set_port(port);
  set_menu_text_style(port);
  uint32_t hit = 0;
  int32_t x = kTitleStart;
  for (uint32_t menu : menu_bar_list()) {
    int32_t w = text_width(port, menu_title_text(menu));
    // Walks the titles exactly as draw_menu_bar lays them out. A title at 10 that is 30 wide
    // answers to h from 4 to 47; the next one is at 54 and answers from 48.
    if (x - kTitleLeftZone <= h && h < x + w + kTitleRightZone) {
      hit = menu;
      break;
    }
    x += w + kTitleGap;
  }
  qd_set_port(previous);
  if (hit == 0) return 0;
  int16_t id = menu_id_of(hit);
  set_hilited_menu_id(id);
  draw_menu_bar();
  size_menu(hit, port);
  uint32_t mp = qd_deref(hit);
  int32_t width = int16_t(guest_read16(mp + kMenuWidth)), height = int16_t(guest_read16(mp + kMenuHeight));
  // x is still the hit title's left edge, so the menu lines up with the highlight block. The extra
  // 2 is the frame: bar 20 and three items give a bottom of 20 + 48 + 2 = 70.
  QdRect r{bar, int16_t(x - 6), int16_t(bar + height + 2), int16_t(x - 6 + width)};
  SavedBits saved = save_screen_bits({r.top, r.left, int16_t(r.bottom + 1), int16_t(r.right + 1)});
  int32_t item = track_menu(hit, r, 0, false);
  restore_saved_bits(saved);
  // After a choice the title stays highlighted; without one it is cleared below.
  if (item != 0) return int32_t(uint32_t(uint16_t(id)) << 16 | uint32_t(item));
  set_hilited_menu_id(0);
  draw_menu_bar();
  return 0;
}

int32_t popup_menu_select(uint32_t menu, int32_t top, int32_t left, int32_t current) {
  uint32_t port = menu_port();
  if (menu == 0 || qd_deref(menu) == 0 || port == 0) return 0;
  size_menu(menu, port);
  uint32_t mp = qd_deref(menu);
  int32_t width = int16_t(guest_read16(mp + kMenuWidth)), height = int16_t(guest_read16(mp + kMenuHeight));
  // Places the current item's row exactly at the box's top: top 200 and item 3 give 200 - 32 - 1 =
  // 167, and row 3 then starts at 167 + 1 + 32 = 200. The 476 limit keeps the bottom edge at 478
  // or above.
  int32_t t = current > 0 ? std::min(476 - height, top - kMenuItemHeight * (current - 1) - 1)
                          : std::min(476 - height, top - 1);
  // Applied last, so it wins over the bottom limit: a menu taller than 456 starts at 20 and runs
  // lower.
  t = std::max(t, 20);
  QdRect r{int16_t(t), int16_t(left), int16_t(t + height + 2), int16_t(left + width)};
  SavedBits saved = save_screen_bits({r.top, r.left, int16_t(r.bottom + 1), int16_t(r.right + 1)});
  int32_t item = track_menu(menu, r, current, true);
  restore_saved_bits(saved);
  // Shows the restored pixels at once, so the closed menu leaves the display.
  present_frame(true);
  return item;
}
