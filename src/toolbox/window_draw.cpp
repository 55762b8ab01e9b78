// What the Window Manager draws straight into the screen: erased damage, the desk with
// its menu-bar strip, and the window frames with their title bars. Every pixel is
// written one at a time through the ownership test: damage and frames land only on the
// window's own pixels, the desk only on pixels no window owns.
#include <algorithm>
#include <string>

#include "runtime/guest_memory.h"
#include "toolbox/copybits.h"
#include "toolbox/quickdraw.h"
#include "toolbox/region.h"
#include "toolbox/screen_owner.h"
#include "toolbox/text.h"
#include "toolbox/toolbox_internal.h"
#include "toolbox/window.h"
#include "toolbox/window_state.h"

namespace {

constexpr QdRgb kDeskDark{0x4444, 0x4444, 0x4444}, kDeskLight{0x8888, 0x8888, 0x8888};

// A view whose buffer coordinates are screen coordinates: the screen seen through a port
// placed on it (the manager's port, or a window's port after placement).
struct ScreenPen {
  BitsView view;
  uint32_t pixel = 0;

  void plot(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
    if (!qd_view_may_write(view, x, y)) return;
    qd_put_pixel(view, x, y, pixel);
  }
  // Rows top..bottom and columns left..right, all inclusive.
  void fill(int32_t top, int32_t left, int32_t bottom, int32_t right) const {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, kScreenHeight - 1);
    right = std::min(right, kScreenWidth - 1);
    for (int32_t y = top; y <= bottom; ++y)
      for (int32_t x = left; x <= right; ++x) plot(x, y);
  }
  // The rectangle's top and bottom rows and its left and right columns.
  void outline(int32_t top, int32_t left, int32_t bottom, int32_t right) const {
    if (top >= bottom || left >= right) return;
    fill(top, left, top, right - 1);
    fill(bottom - 1, left, bottom - 1, right - 1);
    fill(top, left, bottom - 1, left);
    fill(top, right - 1, bottom - 1, right - 1);
  }
  void outline(const QdRect& r) const { outline(r.top, r.left, r.bottom, r.right); }
};

ScreenPen pen_of(const BitsView& view, const QdRgb& colour) { return {view, qd_rgb_to_pixel(view, colour)}; }

bool has_title_bar(int32_t p) { return (p >= 0 && p <= 11) || (p >= 16 && p <= 19); }

// The title centred in the bar, drawn in WMgrCPort in the system font.
void draw_title(uint32_t window, uint32_t port, const QdRect& s, const QdRect& c, const ScreenPen& white) {
  uint32_t handle = guest_read32(window + kWindowTitleHandle);
  uint32_t block = handle ? qd_deref(handle) : 0;
  if (!block) return;
  std::string title = read_str255(block);
  uint32_t saved = qd_current_port();
  qd_set_port(port);
  guest_write16(port + kPortTxFont, 0);
  guest_write16(port + kPortTxSize, 12);
  guest_write16(port + kPortTxFace, 0);
  guest_write16(port + kPortTxMode, 0);
  int32_t width = text_width(port, title);
  int32_t x = (int32_t(s.right) - 1 + s.left - width) / 2;
  white.fill(s.top + 2, x - 6, c.top - 3, x + width + 5);
  guest_write16(port + kPortPnLoc, uint16_t(c.top - 6));
  guest_write16(port + kPortPnLoc + 2, uint16_t(x));
  text_draw(port, title);
  guest_write16(port + kPortTxMode, uint16_t(kSrcOr));
  qd_set_port(saved);
}

}  // namespace

void wm_damage_rect(const QdRect& damage) {
  WmState& st = wm_state();
  for (const WindowListEntry& e : st.list) {
    if (!is_visible(e.window)) continue;
    QdRect i = rect_intersect(damage, wm_content_rect(e.window));
    if (rect_empty(i)) continue;
    BitsView view = qd_bits_view(e.window);
    if (view.base == qd_screen_base() && view.owner_map) {
      QdRect r = rect_intersect(i, kScreenRect);
      if (!rect_empty(r)) pen_of(view, qd_port_back_rgb(e.window)).fill(r.top, r.left, r.bottom - 1, r.right - 1);
    }
    qd_set_region_rect(guest_read32(e.window + kWindowUpdateRgn), rect_union(wm_update_rect(e.window), i));
  }
  st.desk_damage = rect_union(st.desk_damage, damage);
}

void wm_draw_desktop(const QdRect& area) {
  QdRect r = rect_intersect(area, kScreenRect);
  uint32_t port = wm_manager_port();
  BitsView view = qd_bits_view(port);
  uint32_t dark = qd_rgb_to_pixel(view, kDeskDark), light = qd_rgb_to_pixel(view, kDeskLight);
  const uint8_t* map = screen_owner_map();
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (map[size_t(y) * kOwnerMapWidth + size_t(x)] == kDeskOwnerId) qd_put_pixel(view, x, y, (x + y) & 1 ? dark : light);
  int32_t bar = int16_t(guest_read16(kMBarHeightGlobal));
  if (bar <= 0 || r.top >= bar) return;
  uint32_t white = qd_rgb_to_pixel(view, kWhite), black = qd_rgb_to_pixel(view, kBlack);
  int32_t last_white = std::min<int32_t>(r.bottom, bar) - 1;
  for (int32_t y = r.top; y <= last_white; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (screen_owner_at(x, y) == kDeskOwnerId) qd_put_pixel(view, x, y, white);
  if (bar - 1 < kScreenHeight)
    for (int32_t x = r.left; x < r.right; ++x)
      if (screen_owner_at(x, bar - 1) == kDeskOwnerId) qd_put_pixel(view, x, bar - 1, black);
}

void wm_draw_frame(const WindowListEntry& entry) {
  uint32_t w = entry.window;
  if (!is_visible(w)) return;
  uint32_t port = wm_manager_port();
  WmState& st = wm_state();
  st.framing_id = entry.id;  // the manager's port now writes only this window's pixels
  BitsView view = qd_bits_view(port);
  ScreenPen black = pen_of(view, kBlack), white = pen_of(view, kWhite);
  QdRect s = wm_structure_rect(w), c = wm_content_rect(w);
  int32_t p = entry.proc_id;
  if (p == 1) {
    static constexpr bool kBlackRing[8] = {true, false, false, true, true, true, false, false};
    for (int32_t i = 0; i < 8; ++i)
      (kBlackRing[i] ? black : white).outline(s.top + i, s.left + i, s.bottom - i, s.right - i);
  } else if (p == 2) {
    black.outline(s);
  } else if (p == 3) {
    black.outline(s.top, s.left, s.bottom - 2, s.right - 2);
    black.fill(s.bottom - 2, s.left + 2, s.bottom - 1, s.right - 1);
    black.fill(s.top + 2, s.right - 2, s.bottom - 1, s.right - 1);
  } else {
    black.outline(s.top, s.left, s.bottom - 1, s.right - 1);
    black.fill(s.bottom - 1, s.left + 1, s.bottom - 1, s.right - 1);
    black.fill(s.top + 1, s.right - 1, s.bottom - 1, s.right - 1);
    if (has_title_bar(p)) {
      bool hilited = guest_read8(w + kWindowHilited) != 0;
      for (int32_t y = s.top + 1; y <= c.top - 2; ++y) {
        bool stripe = hilited && (y - s.top) % 2 == 0 && y > s.top + 2 && y < c.top - 3;
        (stripe ? black : white).fill(y, s.left + 1, y, s.right - 3);
      }
      black.fill(c.top - 1, s.left, c.top - 1, s.right - 2);
      draw_title(w, port, s, c, white);
    }
  }
  st.framing_id = 0;
}
