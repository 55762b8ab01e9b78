// Rectangle helpers shared by the toolbox.
#include "toolbox/rect.h"

#include <algorithm>

#include "runtime/guest_memory.h"

// Converts rectangles between guest memory and host structs and does the edge arithmetic that
// regions, ports and the rectangle handlers build on. Only the read and write helpers touch guest
// memory; the rest return new values and leave their inputs unchanged.
QdRect qd_read_rect(uint32_t addr) {
  return {int16_t(guest_read16(addr)), int16_t(guest_read16(addr + 2)), int16_t(guest_read16(addr + 4)),
          int16_t(guest_read16(addr + 6))};
}

void qd_write_rect(uint32_t addr, const QdRect& r) {
  guest_write16(addr, uint16_t(r.top));
  guest_write16(addr + 2, uint16_t(r.left));
  guest_write16(addr + 4, uint16_t(r.bottom));
  guest_write16(addr + 6, uint16_t(r.right));
}

bool rect_empty(const QdRect& r) { return r.top >= r.bottom || r.left >= r.right; }

QdRect rect_intersect(const QdRect& a, const QdRect& b) {
  QdRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
  return rect_empty(r) ? QdRect{} : r;
}

QdRect rect_offset(const QdRect& r, int32_t dh, int32_t dv) {
  // The sum is made in 32 bits and then cut to 16, so 32767 moved by 1 becomes -32768.
  return {int16_t(uint16_t(r.top + dv)), int16_t(uint16_t(r.left + dh)), int16_t(uint16_t(r.bottom + dv)),
          int16_t(uint16_t(r.right + dh))};
}

QdRect rect_union(const QdRect& a, const QdRect& b) {
  // Without this test an all-zero rectangle would stretch the result to the origin.
  if (rect_empty(a)) return b;
  if (rect_empty(b)) return a;
  return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
          std::max(a.right, b.right)};
}

QdRect rect_inset(const QdRect& r, int32_t dh, int32_t dv) {
  QdRect out = r;
  out.top = int16_t(uint16_t(r.top + dv));
  out.bottom = int16_t(uint16_t(r.bottom - dv));
  // Tested on the wrapped edges, before the horizontal ones are computed.
  if (out.top >= out.bottom) return {};
  out.left = int16_t(uint16_t(r.left + dh));
  out.right = int16_t(uint16_t(r.right - dh));
  if (out.left >= out.right) return {};
  return out;
}

bool rect_contains(const QdRect& r, int32_t h, int32_t v) {
  return r.top <= v && v < r.bottom && r.left <= h && h < r.right;
}
