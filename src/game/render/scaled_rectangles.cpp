// texture_rectangle: a shape stored by columns, scaled onto a screen rectangle, cut to its
// clip rectangle and the destination, optionally mirrored, and drawn column by column by a
// vertical filler (transparent, tinted or static) from column records it builds itself.
#include "game/render/texture_mappers.h"

namespace game {
namespace {

constexpr uint32_t kRectanglesViewLightIntensity = 34;  // view_data +34, 16.16

// Replaces a clip field by `bound` when that is stricter (greater for a low edge, smaller
// for a high one); returns the field's value afterwards.
template <class F>
int32_t narrow(Ref<textured_rectangle> r, F field, int32_t bound, bool low_edge) {
  int32_t v = r.get(field);
  if (low_edge ? bound > v : bound < v) {
    r.set(field, int16_t(bound));
    v = bound;
  }
  return v;
}

HostRoutine rectangle_filler(int32_t depth, int32_t mode) {
  switch (mode) {
    case kMapperTextured:
      return depth == 8    ? _transparent_texture_vertical_polygon_lines8
             : depth == 16 ? _transparent_texture_vertical_polygon_lines16
             : depth == 32 ? _transparent_texture_vertical_polygon_lines32
                           : nullptr;
    case kMapperTinted:
      return depth == 8    ? _tint_vertical_polygon_lines8
             : depth == 16 ? _tint_vertical_polygon_lines16
             : depth == 32 ? _tint_vertical_polygon_lines32
                           : nullptr;
    case kMapperStatic:
      return depth == 8    ? _randomize_vertical_polygon_lines8
             : depth == 16 ? _randomize_vertical_polygon_lines16
             : depth == 32 ? _randomize_vertical_polygon_lines32
                           : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace game

// r3 textured_rectangle (its clip fields narrowed in place), r4 destination, r5 view.
VH_ROUTINE(texture_rectangle) {
  const Ref<textured_rectangle> rect{ctx.r[3]};
  const uint32_t destination = ctx.r[4], view = ctx.r[5];
  using R = textured_rectangle;
  const int32_t x0 = rect.get(R::x0), y0 = rect.get(R::y0), x1 = rect.get(R::x1), y1 = rect.get(R::y1);
  if (x0 >= x1 || y0 >= y1) return;
  // The scan tables have one entry per column: a larger destination would run past them.
  if (!destination_fits_scan_tables(destination, "texture_rectangle")) return;

  const Ref<bitmap_definition> dest{destination};
  int32_t cl = narrow(rect, R::clip_left, 0, true);
  int32_t cr = narrow(rect, R::clip_right, dest.get(bitmap_definition::width), false);
  int32_t ct = narrow(rect, R::clip_top, 0, true);
  int32_t cb = narrow(rect, R::clip_bottom, dest.get(bitmap_definition::height), false);
  cl = narrow(rect, R::clip_left, x0, true);
  cr = narrow(rect, R::clip_right, x1, false);
  ct = narrow(rect, R::clip_top, y0, true);
  cb = narrow(rect, R::clip_bottom, y1, false);
  if (cl >= cr || ct >= cb) return;

  const uint32_t texture = rect.get(R::texture);
  const Ref<bitmap_definition> shape{texture};
  const int32_t width = shape.get(bitmap_definition::width), height = shape.get(bitmap_definition::height);
  int32_t dx = divw(int32_t(uint32_t(width) << 16), s16(uint32_t(x1 - x0)));
  const int32_t dy = divw(int32_t(uint32_t(height) << 16), s16(uint32_t(y1 - y0)));
  if (dx == 0 || dy == 0) return;
  // The table is read as one run per column; a bitmap stored by rows, or plain, has no such
  // table (its texels would be taken for addresses and run bounds): it draws nothing.
  if (!bitmap_is_column_runs(texture)) return;

  // The first screen column samples the middle of its span (mirrored: of the last column).
  int32_t x = dx >> 1, y = 0, columns = x1 - x0, rows = y1 - y0, first_x = x0;
  if (rect.get(R::mirrored) != 0) {
    dx = wrap_neg(dx);
    x = wrap_add(int32_t(uint32_t(width) << 16), dx >> 1);
  }
  // The clip left is at or right of x0 here; the difference is taken whole, since one of
  // 32,768 or more, taken as 16-bit, would start the columns left of the clip window.
  if (cl - x0 > 0) {
    first_x = cl;
    columns -= cl - x0;
    x = wrap_add(x, wrap_mul(dx, cl - x0));
  }
  if (s16(uint32_t(x1 - cr)) > 0) columns -= x1 - cr;
  // The top cut likewise, for a rectangle whose top lies 32,768 or more rows above the clip.
  if (ct - y0 > 0) {
    rows -= ct - y0;
    y = wrap_mul(dy, ct - y0);
  }
  if (s16(uint32_t(y1 - cb)) > 0) rows -= y1 - cb;
  const int32_t y_end = wrap_add(wrap_mul(dy, rows), y);

  const uint32_t lines = polygon_line_table.get();
  const Ref<vertical_polygon_lines_header> header{lines};
  header.set(vertical_polygon_lines_header::texel_shift, 16);
  header.set(vertical_polygon_lines_header::x0, int16_t(first_x));
  header.set(vertical_polygon_lines_header::count, int16_t(columns));

  const int32_t mode = rect.get(R::mapper_mode);
  // Other modes draw nothing; their records are still built, with no table.
  uint32_t table = 0;
  if (mode == kMapperTextured) {
    const uint16_t flags = rect.get(R::flags);
    table = rect.get(R::shading_tables);
    if (!(flags & kShadeWithTableItself))
      table = ShadingRule::current().table(flags, rect.get(R::ambient_shade), table, rect.get(R::depth),
                                           load<int32_t>(view + kRectanglesViewLightIntensity));
  } else if (mode == kMapperTinted || mode == kMapperStatic) {
    table = rect.get(R::shading_tables);
  }

  // The tables' addresses and the rectangle's values stay in host locals for the loop:
  // nothing at interrupt time writes them.
  const uint32_t starts = scan_start_table.get(), ends = scan_end_table.get();
  const int16_t count = int16_t(columns);
  for (int16_t k = 0; k < count; ++k) {
    // A column index outside the bitmap (a step or mirror start from a shape whose size
    // does not fit the rectangle) names no column: the screen column draws nothing.
    const int32_t p = x >> 16;
    const bool in_bitmap = p >= 0 && p < width;
    const uint32_t column = in_bitmap ? bitmap_row(texture, p) : 0;
    const int32_t first = in_bitmap ? load<int16_t>(column) : 0, last = in_bitmap ? load<int16_t>(column + 2) : 0;
    int32_t top = ct, bottom = cb, yk = y;
    // Rows whose texels lie above the opaque run, and below it, are cut (each cut one row
    // more than the quotient, as the game cuts). A cut that wraps in 16 bits (a run far
    // past the rectangle's rows, or a column that is no run) is more than the column holds:
    // the column stays within the clip rows and draws nothing.
    if (s16(uint32_t(yk >> 16)) < first) {
      const int32_t s = s16(uint32_t(wrap_add(divw(wrap_sub(int32_t(uint32_t(first) << 16), yk), dy), 1)));
      top = s16(uint32_t(ct + s));
      if (top > cb || top < ct) top = cb;
      yk = wrap_add(yk, wrap_mul(dy, s));
    }
    if ((y_end >> 16) > last) {
      const int32_t u = s16(uint32_t(wrap_add(divw(wrap_sub(y_end, int32_t(uint32_t(last) << 16)), dy), 1)));
      bottom = s16(uint32_t(cb - u));
      if (bottom < top || bottom > cb) bottom = top;
    }
    if (!in_bitmap) bottom = top;
    const Ref<vertical_polygon_line> record{lines + vertical_polygon_lines_header::kSize +
                                            vertical_polygon_line::kSize * uint32_t(uint16_t(k))};
    record.set(vertical_polygon_line::shading_table, table);
    record.set(vertical_polygon_line::texels, in_bitmap ? column + 4 : 0);
    record.set(vertical_polygon_line::source_y, uint32_t(wrap_sub(yk, int32_t(uint32_t(first) << 16))));
    record.set(vertical_polygon_line::source_dy, uint32_t(dy));
    store<int16_t>(starts + 2 * uint32_t(uint16_t(k)), int16_t(top));
    store<int16_t>(ends + 2 * uint32_t(uint16_t(k)), int16_t(bottom));
    x = wrap_add(x, dx);
    self.poll();
  }

  const HostRoutine filler = rectangle_filler(bit_depth.get(), mode);
  if (filler == nullptr) return;
  if (mode == kMapperTextured) self.call(filler, destination, lines, starts, ends);
  else self.call(filler, destination, lines, starts, ends, int16_t(rect.get(R::mapper_data)));
}
