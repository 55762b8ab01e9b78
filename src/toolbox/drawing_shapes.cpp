// Lines, ovals and rounded rectangles, and polygons with their recording.
#include <algorithm>
#include <cmath>

#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/drawing.h"
#include "toolbox/drawing_painter.h"
#include "toolbox/region.h"

namespace {

// Polygon: polySize, polyBBox, then the points (v, h).
constexpr uint32_t kPolySize = 0, kPolyBBox = 2, kPolyPoints = 10;
// polySize is 16 bits wide: a polygon holds at most this many points.
constexpr size_t kMaxPolyPoints = (0xFFFF - kPolyPoints) / 4;

// The recording in progress between OpenPoly and ClosePoly. Points gather here on the host side,
// and the guest handle keeps its bare header until ClosePoly writes them out.
struct PolyRecording {
  bool open = false;
  std::vector<std::pair<int32_t, int32_t>> points;  // (h, v)
  uint32_t handle = 0;
};

PolyRecording& poly_recording() {
  static PolyRecording r;
  return r;
}

int16_t sat16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// The span [left, right) of one row of an oval with radii (a, b); (0, 0) when the row
// misses it. `y` is the row, `rx` and `ry` the outer radii that place the corners.
std::pair<long, long> oval_span(const QdRect& r, double rx, double ry, double a, double b, int32_t y) {
  // The row is judged at its centre, and `d` is how far that centre lies beyond the corner
  // centres. Between them `d` stays 0, so `s` equals `a`. For a 10 by 10 oval at the origin with
  // radii 5, row 0 gives c = 0.5, d = 4.5 and s = 2.18, so the span is [3, 7).
  double c = y + 0.5;
  double d = 0;
  if (r.top + ry > c) d = r.top + ry - c;
  else if (c > r.bottom - ry) d = c - (r.bottom - ry);
  // This keeps the square root's argument from going negative and the division from meeting a zero
  // radius.
  if (d > b || b <= 0) return {0, 0};
  double s = a * std::sqrt(1 - d * d / (b * b));
  return {std::lround(r.left + rx - s), std::lround(r.right - rx + s)};
}

}  // namespace

// Returns true while a recording is open, even when the polygon is full and the point is dropped,
// so that qd_line_to still treats the line as recorded and paints nothing. The limit is (65535 -
// 10) / 4 = 16381 points.
bool qd_poly_record(int32_t h, int32_t v) {
  PolyRecording& rec = poly_recording();
  if (!rec.open) return false;
  if (rec.points.size() < kMaxPolyPoints) rec.points.emplace_back(h, v);
  return true;
}

void qd_drawing_reset_for_tests() {
  poly_recording() = PolyRecording{};
  qd_region_reset_for_tests();
}

// Moves the pen first, then either records the end point or paints the line. The pen therefore
// ends at (h, v) on every path, including a hidden pen or a line outside the clip. Coordinates are
// cut to 16 bits on entry.
void qd_line_to(uint32_t port, int32_t h_in, int32_t v_in) {
  const int16_t h = int16_t(h_in), v = int16_t(v_in);
  const Pen pen = pen_of(port);
  const int32_t ha = pen.loc_h, va = pen.loc_v;
  pen_set_loc(port, h, v);
  if (qd_poly_record(h, v)) return;
  // The box runs one past the larger coordinates because its bottom and right edges are exclusive;
  // saturating keeps 32767 + 1 from wrapping to -32768. This comes before the visibility test, so
  // a hidden pen still grows the region.
  qd_region_grow({std::min<int16_t>(int16_t(va), v), std::min<int16_t>(int16_t(ha), h),
                  sat16(std::max<int32_t>(va, v) + 1), sat16(std::max<int32_t>(ha, h) + 1)});
  if (pen.vis < 0 || pen.size_h <= 0 || pen.size_v <= 0) return;
  const Painter p = painter_for(port, qd_port_pen_pattern(port), pen.mode);
  // A line whose pen never touches the clip paints nothing; skip the walk.
  if (std::max<int32_t>(va, v) + pen.size_v <= p.clip.top || std::min<int32_t>(va, v) >= p.clip.bottom ||
      std::max<int32_t>(ha, h) + pen.size_h <= p.clip.left || std::min<int32_t>(ha, h) >= p.clip.right)
    return;
  const int32_t dx = std::abs(h - ha), dy = std::abs(v - va);
  const int32_t sx = ha < h ? 1 : -1, sy = va < v ? 1 : -1;
  // Bresenham's walk, painting both ends; a line of no length paints one pen rectangle. From (0,
  // 0) to (3, 1), err starts at 2 and the pen is stamped at (0, 0), (1, 0), (2, 1) and (3, 1).
  int32_t err = dx - dy, x = ha, y = va;
  for (;;) {
    painter_fill(p, y, x, y + pen.size_v, x + pen.size_h);
    if (x == h && y == v) break;
    // Both tests use the error from before this step, so `e2` must be taken before either branch
    // changes `err`. When both hold, the step is diagonal.
    int32_t e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Draws ovals and rounded rectangles row by row. `ow` and `oh` are the corner diameters; a
// negative one stands for the rectangle's full width or height, which makes the corners meet in an
// oval.
void qd_draw_oval(uint32_t port, const QdRect& r, bool frame, int32_t ow, int32_t oh) {
  if (rect_empty(r)) return;
  const Pen pen = pen_of(port);
  const Painter p = painter_for(port, qd_port_pen_pattern(port), pen.mode);
  const double rx = (ow < 0 ? rect_width(r) : ow) / 2.0;
  const double ry = (oh < 0 ? rect_height(r) : oh) / 2.0;
  const int32_t inset = std::max(pen.size_h, pen.size_v);
  // Rows outside the clip paint nothing.
  const int32_t y0 = std::max<int32_t>(r.top, p.clip.top), y1 = std::min<int32_t>(r.bottom, p.clip.bottom);
  for (int32_t y = y0; y < y1; ++y) {
    auto [xl, xr] = oval_span(r, rx, ry, rx, ry, y);
    if (frame) {
      // The inner curve keeps the outer corner centres and shortens both radii by the inset.
      auto [il, ir] = oval_span(r, rx, ry, rx - inset, ry - inset, y);
      // Rows within the pen's height of the top or bottom edge are not inner rows: they fall
      // through to the full span below and form the horizontal bars of the frame.
      bool inner = r.top + pen.size_v <= y && y < r.bottom - pen.size_v;
      // Corners no larger than the pen leave no inner curve: the sides are then pen-wide
      // bands, where taking the inner span as empty would fill the whole frame.
      bool flat_inside = rx - inset <= 0 || ry - inset <= 0;
      // An inner row that lies beyond the inner curve has il == ir and also falls through, which
      // fills the thick part of a curved corner.
      if (inner && (il < ir || (flat_inside && xl < xr))) {
        // The left band ends where the inner curve begins, or one pen width in when there is no
        // usable curve; the right band mirrors it.
        long e = !flat_inside && xl < il ? il : xl + pen.size_h;
        if (xl < e) painter_fill(p, y, int32_t(xl), y + 1, int32_t(e));
        long s = !flat_inside && ir < xr ? ir : xr - pen.size_h;
        if (s < xr) painter_fill(p, y, int32_t(s), y + 1, int32_t(xr));
        continue;
      }
    }
    if (xl < xr) painter_fill(p, y, int32_t(xl), y + 1, int32_t(xr));
  }
}

std::vector<std::pair<int32_t, int32_t>> qd_poly_points(uint32_t polygon) {
  std::vector<std::pair<int32_t, int32_t>> points;
  uint32_t poly = qd_deref(polygon);
  if (!poly) return points;
  // The count comes from the polygon's own size field: 26 bytes give (26 - 10) / 4 = 4 points. A
  // size below the header gives zero or less, and the loop does not run.
  int32_t n = (int32_t(guest_read16(poly + kPolySize)) - int32_t(kPolyPoints)) / 4;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t at = poly + kPolyPoints + 4 * uint32_t(i);
    // The record stores v before h, while the returned pairs are (h, v).
    points.emplace_back(int16_t(guest_read16(at + 2)), int16_t(guest_read16(at)));
  }
  return points;
}

// Fills by the even-odd rule, one row at a time. The modulo below joins the last point to the
// first, so the outline need not be closed by the caller.
void qd_fill_poly(uint32_t polygon, const QdPattern& pattern) {
  auto points = qd_poly_points(polygon);
  if (points.size() < 3) return;
  const Painter p = painter_for(qd_require_port(), pattern, kPatCopy);
  int32_t top = points[0].second, bottom = points[0].second;
  for (auto [h, v] : points) {
    top = std::min(top, v);
    bottom = std::max(bottom, v);
  }
  top = std::max<int32_t>(top, p.clip.top);
  bottom = std::min<int32_t>(bottom, p.clip.bottom);
  std::vector<double> crossings;
  for (int32_t y = top; y < bottom; ++y) {
    // Vertices are whole numbers and the sample is at a half, so no vertex lies on it. A
    // horizontal edge then fails both tests, and the division by vj - vi cannot meet zero.
    const double c = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      auto [hi, vi] = points[i];
      auto [hj, vj] = points[(i + 1) % points.size()];
      if ((vi <= c && c < vj) || (vj <= c && c < vi))
        crossings.push_back(hi + double(hj - hi) * (c - vi) / double(vj - vi));
    }
    std::sort(crossings.begin(), crossings.end());
    // A closed outline crosses a row an even number of times, so sorted crossings pair up as entry
    // and exit. For the triangle (0, 0), (10, 0), (0, 10), row 2 crosses at 0 and 7.5, which
    // paints columns 0 to 7.
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      long xl = std::lround(crossings[k]), xr = std::lround(crossings[k + 1]);
      if (xl < xr) painter_fill(p, y, int32_t(xl), y + 1, int32_t(xr));
    }
  }
}

namespace {

// ---- Lines -----------------------------------------------------------------------------

void h_move_to(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  pen_set_loc(port, arg16(ctx, 3), arg16(ctx, 4));
  // During a recording a move adds a vertex just as a line does.
  qd_poly_record(arg16(ctx, 3), arg16(ctx, 4));
}

void h_line_to(GuestContext& ctx) { qd_line_to(qd_require_port(), arg16(ctx, 3), arg16(ctx, 4)); }

void h_line(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  Pen pen = pen_of(port);
  // The sum is formed in 32 bits and qd_line_to then cuts it to 16.
  qd_line_to(port, pen.loc_h + arg16(ctx, 3), pen.loc_v + arg16(ctx, 4));
}

VH_REGISTER_HANDLER("MoveTo", h_move_to);
VH_REGISTER_HANDLER("LineTo", h_line_to);
VH_REGISTER_HANDLER("Line", h_line);

// ---- Ovals and rounded rectangles ------------------------------------------------------

void h_paint_oval(GuestContext& ctx) { qd_draw_oval(qd_require_port(), qd_read_rect(ctx.r[3]), false, -1, -1); }
void h_frame_oval(GuestContext& ctx) { qd_draw_oval(qd_require_port(), qd_read_rect(ctx.r[3]), true, -1, -1); }

void h_frame_round_rect(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  QdRect r = qd_read_rect(ctx.r[3]);
  qd_region_grow(r);
  qd_draw_oval(port, r, true, arg16(ctx, 4), arg16(ctx, 5));
}

VH_REGISTER_HANDLER("PaintOval", h_paint_oval);
VH_REGISTER_HANDLER("FrameOval", h_frame_oval);
VH_REGISTER_HANDLER("FrameRoundRect", h_frame_round_rect);

// ---- Polygons --------------------------------------------------------------------------

void h_open_poly(GuestContext& ctx) {
  uint32_t handle = qd_new_zeroed_handle(kPolyPoints);
  // With the size set to the bare header, a polygon read before ClosePoly has no points.
  guest_write16(qd_deref(handle) + kPolySize, kPolyPoints);
  poly_recording() = PolyRecording{true, {}, handle};
  ctx.r[3] = handle;
}

void h_close_poly(GuestContext&) {
  PolyRecording& rec = poly_recording();
  uint32_t handle = rec.handle;
  rec.open = false;
  rec.handle = 0;
  // With no polygon open the handle is 0 and there is nothing to write.
  if (!handle) return;
  const uint32_t size = kPolyPoints + 4 * uint32_t(rec.points.size());
  if (!set_handle_size(handle, size) || !qd_deref(handle))
    fatal_error("out of memory: ClosePoly needs a %u-byte polygon", size);
  // Resizing may move the block, so its address is taken afterwards.
  uint32_t poly = qd_deref(handle);
  // The cap in qd_poly_record makes this at most 10 + 4 * 16381 = 65534, which fits the 16-bit
  // field.
  guest_write16(poly + kPolySize, uint16_t(size));
  QdRect box{};
  for (size_t i = 0; i < rec.points.size(); ++i) {
    auto [h, v] = rec.points[i];
    guest_write16(poly + kPolyPoints + 4 * uint32_t(i), uint16_t(v));
    guest_write16(poly + kPolyPoints + 4 * uint32_t(i) + 2, uint16_t(h));
    // The first point seeds the box; starting from zeros would pull the origin into it. A polygon
    // without points keeps the zero box.
    if (i == 0) box = {int16_t(v), int16_t(h), int16_t(v), int16_t(h)};
    box = {std::min(box.top, int16_t(v)), std::min(box.left, int16_t(h)), std::max(box.bottom, int16_t(v)),
           std::max(box.right, int16_t(h))};
  }
  qd_write_rect(poly + kPolyBBox, box);
  rec.points.clear();
}

void h_frame_poly(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  auto points = qd_poly_points(ctx.r[3]);
  if (points.empty()) return;
  pen_set_loc(port, int16_t(points[0].first), int16_t(points[0].second));
  // No closing line is drawn, unlike the implied edge in qd_fill_poly: the frame closes when the
  // last point repeats the first. The pen is left on the last point.
  for (size_t i = 1; i < points.size(); ++i) qd_line_to(port, points[i].first, points[i].second);
}

void h_fill_poly(GuestContext& ctx) { qd_fill_poly(ctx.r[3], qd_read_pattern(ctx.r[4])); }

VH_REGISTER_HANDLER("OpenPoly", h_open_poly);
VH_REGISTER_HANDLER("ClosePoly", h_close_poly);
VH_REGISTER_HANDLER("FramePoly", h_frame_poly);
VH_REGISTER_HANDLER("FillPoly", h_fill_poly);

}  // namespace
