// Walls, decals on walls and the side faces of 3D objects: a screen polygon checked, its
// top and bottom edges scan-converted by column, one column record set up per screen
// column (the depth is constant down a wall's column, so the texture column is one run at
// a constant step), and the columns handed to a filler.
#include "game/render/surfaces.h"

namespace game {
namespace {

constexpr uint32_t kVerticalSurfacesViewLightIntensity = 34;  // view_data fields, 32-bit
constexpr uint32_t kVerticalSurfacesViewHalfWidth = 84;
constexpr uint32_t kVerticalSurfacesViewHalfHeight = 88;
constexpr uint32_t kSurfacesViewScaleX = 92;
constexpr uint32_t kVerticalSurfacesViewScaleY = 96;
constexpr uint32_t kVerticalSurfacesViewPitchOffset = 100;

using P = textured_polygon;

// The texel shift (32 - log2 W) and the coordinate shift (23 - log2 W) by the texture's
// width; any other width is taken as 128.
void vertical_shifts(int32_t width, uint32_t& texel, uint32_t& coordinate) {
  int32_t log2 = 7;
  for (int32_t b = 1; b <= 8; ++b)
    if (width == (1 << b)) log2 = b;
  texel = uint32_t(32 - log2);
  coordinate = uint32_t(23 - log2);
}

HostRoutine vertical_filler(int32_t depth, bool transparent) {
  if (transparent)
    return depth == 8    ? _transparent_texture_vertical_polygon_lines8
           : depth == 16 ? _transparent_texture_vertical_polygon_lines16
           : depth == 32 ? _transparent_texture_vertical_polygon_lines32
                         : nullptr;
  return depth == 8    ? _texture_vertical_polygon_lines8
         : depth == 16 ? _texture_vertical_polygon_lines16
         : depth == 32 ? _texture_vertical_polygon_lines32
                       : nullptr;
}

// Halves a and b together until a lies within [low, high]; b of 0 becomes 1.
void normalise(int32_t& a, int32_t& b, int32_t low, int32_t high) {
  while (a > high || a < low) {
    a >>= 1;
    b >>= 1;
  }
  if (b == 0) b = 1;
}

}  // namespace
}  // namespace game

using namespace game;

// r3 textured_polygon, r4 destination, r5 view.
VH_ROUTINE(texture_vertical_polygon) {
  const Ref<P> poly{ctx.r[3]};
  const uint32_t destination = ctx.r[4], view = ctx.r[5];
  const uint32_t texture = poly.get(P::texture);
  uint32_t texel_shift, coordinate_shift;
  vertical_shifts(Ref<bitmap_definition>{texture}.get(bitmap_definition::width), texel_shift, coordinate_shift);
  vertical_texel_shift.set(texel_shift);
  vertical_coordinate_shift.set(coordinate_shift);
  if (poly.get(P::mapper_mode) == kMapperLandscape) {
    self.call(texture_horizontal_polygon, poly.address, destination, view);
    return;
  }
  auto vx = [&](int32_t i) -> int32_t { return poly.get(P::vertices, uint32_t(2 * i)); };
  auto vy = [&](int32_t i) -> int32_t { return poly.get(P::vertices, uint32_t(2 * i + 1)); };

  // The left and right vertices: the first with the smallest and the largest x.
  const int32_t n = poly.get(P::vertex_count);
  int32_t left = 0, right = 0;
  int32_t i = 1;
  do {
    if (vx(i) < vx(left)) left = i;
    if (vx(i) > vx(right)) right = i;
    ++i;
  } while (i < n);

  if (!polygon_within_destination(poly, destination)) return;
  // A polygon of one vertex has no edge (see texture_horizontal_polygon).
  if (left == right || n < 2) return;
  // The scan tables have one entry per column: a larger destination would run past them.
  if (!destination_fits_scan_tables(destination, "texture_vertical_polygon")) return;

  // The top edges walk forward from the left vertex, the bottom edges backward.
  const int32_t x_left = vx(left);
  int32_t columns = vx(right) - x_left;
  int32_t at_top = left, at_bottom = left, top_pending = 0, bottom_pending = 0, top_count = 0, bottom_count = 0;
  while (columns > 0) {
    while (top_pending == 0) {
      const int32_t to = at_top == n - 1 ? 0 : at_top + 1;
      if (self.call(build_y_table, scan_start_table.get() + 2 * uint32_t(top_count), int16_t(vx(at_top)),
                    int16_t(vy(at_top)), int16_t(vx(to)), int16_t(vy(to))) == 0)
        return;
      const int32_t width = vx(to) - vx(at_top);
      top_count += width;
      top_pending = width;
      at_top = to;
      self.poll();
    }
    while (bottom_pending == 0) {
      const int32_t to = at_bottom == 0 ? n - 1 : at_bottom - 1;
      if (self.call(build_y_table, scan_end_table.get() + 2 * uint32_t(bottom_count), int16_t(vx(at_bottom)),
                    int16_t(vy(at_bottom)), int16_t(vx(to)), int16_t(vy(to))) == 0)
        return;
      const int32_t width = vx(to) - vx(at_bottom);
      bottom_count += width;
      bottom_pending = width;
      at_bottom = to;
      self.poll();
    }
    const int32_t m = top_pending < bottom_pending ? top_pending : bottom_pending;
    columns -= m;
    top_pending -= m;
    bottom_pending -= m;
    self.poll();
  }

  // Only textured walls are drawn (a polygon in the static mode draws nothing).
  if (poly.get(P::mapper_mode) != kMapperTextured) return;
  // A texture of width 0 has no columns to show (the column mask would keep every bit).
  const int32_t width = Ref<bitmap_definition>{texture}.get(bitmap_definition::width);
  if (width == 0) return;
  // The set-up takes columns 0 .. width - 1 from the table and the filler reads 2^(32 - shift)
  // texels down each: a texture whose table holds fewer columns, whose columns are shorter,
  // or whose columns are runs, would be read past its pixels. It draws nothing.
  if (!plain_bitmap_holds(texture, width, int64_t(1) << (32 - texel_shift))) return;
  self.call(_pretexture_vertical_polygon_lines, poly.address, view, polygon_line_table.get(), int16_t(x_left),
            scan_start_table.get(), vx(right) - x_left);
  const bool transparent = (Ref<bitmap_definition>{texture}.get(bitmap_definition::flags) & kBitmapTransparent) != 0;
  const HostRoutine filler = vertical_filler(bit_depth.get(), transparent);
  if (filler == nullptr) return;
  self.call(filler, destination, polygon_line_table.get(), scan_start_table.get(), scan_end_table.get());
}

// r3 textured_polygon, r4 view, r5 polygon_line_table, r6 first column (16-bit), r7 the
// scan table entry of the first column, r8 column count.
VH_ROUTINE(_pretexture_vertical_polygon_lines) {
  const Ref<P> poly{ctx.r[3]};
  const uint32_t view = ctx.r[4], lines = ctx.r[5];
  const int32_t x0 = s16(ctx.r[6]);
  const uint32_t tops = ctx.r[7];
  const int32_t count = int32_t(ctx.r[8]);

  const int32_t ox = poly.get(P::origin_x), oy = poly.get(P::origin_y), oz = poly.get(P::origin_z);
  const int32_t wx = poly.get(P::vector_x), wy = poly.get(P::vector_y), wz = poly.get(P::vector_z);
  const int32_t e = wrap_sub(x0, load<int32_t>(view + kVerticalSurfacesViewHalfWidth));
  const uint32_t texture = poly.get(P::texture);
  const int32_t width = Ref<bitmap_definition>{texture}.get(bitmap_definition::width);

  const Ref<vertical_polygon_lines_header> header{lines};
  header.set(vertical_polygon_lines_header::texel_shift, int16_t(vertical_texel_shift.get()));
  header.set(vertical_polygon_lines_header::x0, int16_t(x0));
  header.set(vertical_polygon_lines_header::count, int16_t(count));

  const int32_t sx = load<int32_t>(view + kSurfacesViewScaleX), sy = load<int32_t>(view + kVerticalSurfacesViewScaleY);
  int32_t A = wrap_sub(wrap_mul(oy, sx), wrap_mul(ox, e));
  int32_t B = wrap_sub(wrap_mul(wx, e), wrap_mul(sx, wy));
  const int32_t zn = wrap_mul(sy, oz), zv = wrap_mul(sy, wz);
  const int32_t horizon = wrap_add(load<int32_t>(view + kVerticalSurfacesViewHalfHeight), load<int32_t>(view + kVerticalSurfacesViewPitchOffset));
  const uint32_t coordinate_shift = vertical_coordinate_shift.get();
  const ShadingRule rule = ShadingRule::current();
  const int32_t light = load<int32_t>(view + kVerticalSurfacesViewLightIntensity);
  const uint16_t flags = poly.get(P::flags);
  const int32_t ambient = poly.get(P::ambient_shade);
  const uint32_t tables = poly.get(P::shading_tables);

  for (int32_t k = 0; k < count; ++k) {
    const int32_t m = wrap_sub(horizon, load<int16_t>(tops + 2 * uint32_t(k)));
    int32_t a = A, b = B;
    normalise(a, b, -0x1000000, 0xFFFFFF);
    const int32_t column = divw(int32_t(uint32_t(a) << 7), b) & (width - 1);
    normalise(a, b, -0x8000, 0x7FFF);
    // Where the column's ray meets the wall, in 16.16 of the direction vector.
    const int32_t t = divw(int32_t(uint32_t(a) << 16), b);
    int32_t j = wrap_add(ox, wrap_mul(t, wx) >> 16);
    if (s16(uint32_t(j)) < 0) j = wrap_neg(j);
    const int32_t depth = s16(uint32_t(j));
    int32_t num = wrap_sub(wrap_mul(depth, m), zn), den = zv;
    normalise(num, den, -0x8000, 0x7FFF);

    const Ref<vertical_polygon_line> line{lines + vertical_polygon_lines_header::kSize +
                                          vertical_polygon_line::kSize * uint32_t(k)};
    line.set(vertical_polygon_line::shading_table, rule.table(flags, ambient, tables, depth, light));
    line.set(vertical_polygon_line::texels, bitmap_row(texture, column));
    line.set(vertical_polygon_line::source_y,
             slw(uint32_t(divw(int32_t(uint32_t(num) << 16), den)), coordinate_shift));
    line.set(vertical_polygon_line::source_dy,
             slw(uint32_t(divw(wrap_neg(int32_t(uint32_t(depth) << 16)), zv >> 8)), coordinate_shift - 8));
    A = wrap_sub(A, ox);
    B = wrap_add(B, wx);
    self.poll();
  }
}
