// Rectangles as QuickDraw keeps them: four signed 16-bit edges, top, left, bottom, right.
// Guest Rect records have the same order, big-endian. Shared by every toolbox module that
// clips, copies or draws.
#pragma once
#include <cstdint>

struct QdRect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const QdRect&) const = default;
};

// The 8-byte guest Rect at `addr`.
QdRect qd_read_rect(uint32_t addr);
void qd_write_rect(uint32_t addr, const QdRect& r);

// True when the rectangle has no height or no width (top >= bottom or left >= right).
bool rect_empty(const QdRect& r);

// The common part of two rectangles: the larger top and left, the smaller bottom and
// right; all four edges 0 when that has no height or no width.
QdRect rect_intersect(const QdRect& a, const QdRect& b);

// Moves every edge by dh horizontally and dv vertically, wrapping at 16 bits as the
// guest's own arithmetic does.
QdRect rect_offset(const QdRect& r, int32_t dh, int32_t dv);

// The smallest rectangle holding both, where an empty rectangle does not count: `a` empty
// gives `b` as it is, `b` empty gives `a`.
QdRect rect_union(const QdRect& a, const QdRect& b);

// Moves the top and bottom edges in by dv and the left and right edges in by dh (16-bit
// arithmetic); all four edges 0 once the rectangle has no height, or no width.
QdRect rect_inset(const QdRect& r, int32_t dh, int32_t dv);

// True when top <= v < bottom and left <= h < right.
bool rect_contains(const QdRect& r, int32_t h, int32_t v);

// Width and height in 32 bits (negative for an inverted rectangle, never wrapped).
inline int32_t rect_width(const QdRect& r) { return int32_t(r.right) - r.left; }
inline int32_t rect_height(const QdRect& r) { return int32_t(r.bottom) - r.top; }
