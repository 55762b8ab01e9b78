// Floors, ceilings, liquid surfaces and the sky: a screen polygon checked, its left and
// right edges scan-converted, one line record per screen line set up (perspective by the
// line's distance from the horizon, affine along it), and the lines handed to a filler.
#include "game/hooks.h"
#include "game/render/surfaces.h"
#include "game/world/mathematics.h"

namespace game {
namespace {

constexpr uint32_t kViewLightIntensity = 34;  // view_data fields, 32-bit unless said
constexpr uint32_t kViewYaw = 42;             // 16-bit
constexpr uint32_t kViewHalfCone = 48;        // 16-bit
constexpr uint32_t kViewLandscapeExtent = 64;
constexpr uint32_t kViewHalfWidth = 84;
constexpr uint32_t kViewHalfHeight = 88;
constexpr uint32_t kViewScaleY = 96;
constexpr uint32_t kViewPitchOffset = 100;

using P = textured_polygon;

struct HorizontalShifts {
  uint32_t coordinate, column, row, mask;
};
// By the texture's width; any other width is taken as 128.
HorizontalShifts horizontal_shifts(int32_t width) {
  switch (width) {
    case 4: return {17, 30, 28, 0x01FC};
    case 8: return {16, 29, 26, 0x03F8};
    case 16: return {15, 28, 24, 0x07F0};
    case 32: return {14, 27, 22, 0x0FE0};
    case 64: return {13, 26, 20, 0x1FC0};
    case 256: return {11, 24, 16, 0x7F00};
    default: return {12, 25, 18, 0x3F80};
  }
}

// A textured line reads one block from entry 0 of the texture's table, as far as the
// shifts and the row mask reach; a landscape line reads a row of the panorama (rows 0 ..
// width - 1) as far as its angle shift reaches. A texture that does not hold that much as
// plain pixels (a table shorter than the rows, rows shorter than the turn, runs) is drawn
// as nothing: its reads would leave its pixels.
bool texture_holds_what_the_filler_reads(uint32_t texture, int32_t mode, const HorizontalShifts& shifts) {
  const Ref<bitmap_definition> t{texture};
  if (mode == kMapperTextured)
    return plain_bitmap_holds(
        texture, 1, int64_t(0xFFFFFFFFu >> shifts.column) + ((0xFFFFFFFFu >> shifts.row) & shifts.mask) + 1);
  if (mode == kMapperLandscape)
    return plain_bitmap_holds(texture, t.get(bitmap_definition::width),
                              t.get(bitmap_definition::height) == 1024 ? 1024 : 512);
  return true;
}

HostRoutine horizontal_filler(int32_t depth, int32_t mode, bool transparent) {
  if (mode == kMapperTextured) {
    if (transparent)
      return depth == 8    ? _transparent_texture_horizontal_polygon_lines8
             : depth == 16 ? _transparent_texture_horizontal_polygon_lines16
             : depth == 32 ? _transparent_texture_horizontal_polygon_lines32
                           : nullptr;
    return depth == 8    ? _texture_horizontal_polygon_lines8
           : depth == 16 ? _texture_horizontal_polygon_lines16
           : depth == 32 ? _texture_horizontal_polygon_lines32
                         : nullptr;
  }
  if (mode == kMapperLandscape)
    return depth == 8    ? _landscape_horizontal_polygon_lines8
           : depth == 16 ? _landscape_horizontal_polygon_lines16
           : depth == 32 ? _landscape_horizontal_polygon_lines32
                         : nullptr;
  return nullptr;
}

}  // namespace
}  // namespace game

using namespace game;

// r3 textured_polygon, r4 destination, r5 view.
VH_ROUTINE(texture_horizontal_polygon) {
  const Ref<P> poly{ctx.r[3]};
  const uint32_t destination = ctx.r[4], view = ctx.r[5];
  if (poly.get(P::mapper_mode) == kMapperStatic) {
    self.call(texture_vertical_polygon, poly.address, destination, view);
    return;
  }
  auto vx = [&](int32_t i) -> int32_t { return poly.get(P::vertices, uint32_t(2 * i)); };
  auto vy = [&](int32_t i) -> int32_t { return poly.get(P::vertices, uint32_t(2 * i + 1)); };

  // The top and bottom vertices: the first with the smallest and the largest y.
  const int32_t n = poly.get(P::vertex_count);
  int32_t top = 0, bottom = 0;
  int32_t i = 1;
  do {
    if (vy(i) < vy(top)) top = i;
    if (vy(i) > vy(bottom)) bottom = i;
    ++i;
  } while (i < n);

  if (!polygon_within_destination(poly, destination)) return;
  // A polygon of one vertex (a damaged level's polygon, clipped) has no edge: the search
  // above compared the record's second vertex, left from an earlier polygon, and the walks
  // below would go round the one vertex for ever.
  if (top == bottom || n < 2) return;
  // The scan tables have one entry per line: a larger destination would run past them.
  if (!destination_fits_scan_tables(destination, "texture_horizontal_polygon")) return;

  const uint32_t texture = poly.get(P::texture);
  const HorizontalShifts shifts = horizontal_shifts(Ref<bitmap_definition>{texture}.get(bitmap_definition::width));
  horizontal_coordinate_shift.set(shifts.coordinate);
  horizontal_column_shift.set(shifts.column);
  horizontal_row_shift.set(shifts.row);
  horizontal_row_mask.set(shifts.mask);

  // The left edges walk backward from the top vertex, the right edges forward, each into
  // its scan table, until every line has both ends.
  const int32_t y_top = vy(top);
  int32_t lines = vy(bottom) - y_top;
  int32_t left = top, right = top, left_pending = 0, right_pending = 0, left_count = 0, right_count = 0;
  while (lines > 0) {
    while (left_pending == 0) {
      const int32_t to = left == 0 ? n - 1 : left - 1;
      if (self.call(build_x_table, scan_start_table.get() + 2 * uint32_t(left_count), int16_t(vx(left)),
                    int16_t(vy(left)), int16_t(vx(to)), int16_t(vy(to))) == 0)
        return;
      const int32_t height = vy(to) - vy(left);
      left_count += height;
      left_pending = height;
      left = to;
      self.poll();
    }
    while (right_pending == 0) {
      const int32_t to = right == n - 1 ? 0 : right + 1;
      if (self.call(build_x_table, scan_end_table.get() + 2 * uint32_t(right_count), int16_t(vx(right)),
                    int16_t(vy(right)), int16_t(vx(to)), int16_t(vy(to))) == 0)
        return;
      const int32_t height = vy(to) - vy(right);
      right_count += height;
      right_pending = height;
      right = to;
      self.poll();
    }
    const int32_t m = left_pending < right_pending ? left_pending : right_pending;
    lines -= m;
    left_pending -= m;
    right_pending -= m;
    self.poll();
  }

  const int32_t mode = poly.get(P::mapper_mode);
  const int32_t count = vy(bottom) - y_top;
  // A texture of width 0 has no texels to show (its row and column masks would reach past
  // it).
  if (Ref<bitmap_definition>{texture}.get(bitmap_definition::width) == 0) return;
  if (!texture_holds_what_the_filler_reads(texture, mode, shifts)) return;
  if (mode == kMapperTextured)
    self.call(_pretexture_horizontal_polygon_lines, poly.address, view, polygon_line_table.get(), int16_t(y_top),
              scan_start_table.get(), count);
  else if (mode == kMapperLandscape)
    self.call(_prelandscape_horizontal_polygon_lines, poly.address, view, polygon_line_table.get(),
              int16_t(y_top), scan_start_table.get(), count);

  const bool transparent = (Ref<bitmap_definition>{texture}.get(bitmap_definition::flags) & kBitmapTransparent) != 0;
  const HostRoutine filler = horizontal_filler(bit_depth.get(), mode, transparent);
  if (filler == nullptr) return;
  self.call(filler, texture, destination, polygon_line_table.get(), int16_t(y_top), scan_start_table.get(),
            scan_end_table.get(), count);
}

// r3 textured_polygon, r4 view, r5 first line record, r6 top line (16-bit), r7 the scan
// table entry of the top line, r8 line count.
VH_ROUTINE(_pretexture_horizontal_polygon_lines) {
  const Ref<P> poly{ctx.r[3]};
  const uint32_t view = ctx.r[4], lines = ctx.r[5];
  const int32_t top = s16(ctx.r[6]);
  const uint32_t starts = ctx.r[7];
  const int32_t count = int32_t(ctx.r[8]);

  const int32_t z = poly.get(P::origin_z);
  const int32_t ox = poly.get(P::origin_x), oy = poly.get(P::origin_y);
  const int32_t yaw = load<int16_t>(view + kViewYaw);
  const int32_t c = trig_entry(cosine_table.get(), yaw), s = trig_entry(sine_table.get(), yaw);
  const int32_t scale = load<int32_t>(view + kViewScaleY);
  const uint32_t shift = horizontal_coordinate_shift.get();
  // Near the eye's height the height goes in before the divisions, for precision; far
  // from it, after them, so the products keep within 32 bits.
  const bool near = z > -1024 && z < 1024;
  const int32_t cz = near ? wrap_mul(c, z) : c, sz = near ? wrap_mul(s, z) : s;
  const int32_t k1 = wrap_mul(cz, scale), k2 = wrap_mul(sz, scale), k3 = wrap_mul(scale, z);
  int32_t h = wrap_sub(wrap_add(load<int32_t>(view + kViewHalfHeight), load<int32_t>(view + kViewPitchOffset)), top);
  const int32_t base_x = int32_t(uint32_t(ox) << 10), base_y = int32_t(uint32_t(oy) << 10);
  const ShadingRule rule = ShadingRule::current();
  const int32_t light = load<int32_t>(view + kViewLightIntensity);
  const int32_t half_width = load<int32_t>(view + kViewHalfWidth);
  const uint16_t flags = poly.get(P::flags);
  const int32_t ambient = poly.get(P::ambient_shade);
  const uint32_t tables = poly.get(P::shading_tables);

  for (int32_t k = 0; k < count; ++k) {
    const int32_t hk = h == 0 ? 1 : h;  // the horizon's line is taken as one above it
    const int32_t dx = wrap_sub(load<int16_t>(starts + 2 * uint32_t(k)), half_width);
    const int32_t u = wrap_sub(k1, wrap_mul(sz, dx)), v = wrap_add(k2, wrap_mul(cz, dx));
    int32_t x, y;
    if (near) {
      x = wrap_add(divw(u, hk), base_x);
      y = wrap_add(divw(v, hk), base_y);
    } else {
      x = wrap_add(base_x, wrap_mul(z, divw(u, hk)));
      y = wrap_add(base_y, wrap_mul(z, divw(v, hk)));
    }
    const int32_t du = divw(wrap_neg(wrap_mul(s, z)), hk), dv = divw(wrap_mul(c, z), hk);
    int32_t depth = s16(uint32_t(divw(k3, hk)));
    if (depth < 0) depth = s16(uint32_t(-depth));
    const Ref<horizontal_polygon_line> line{lines + horizontal_polygon_line::kSize * uint32_t(k)};
    line.set(horizontal_polygon_line::source_x, slw(uint32_t(x), shift));
    line.set(horizontal_polygon_line::source_y, slw(uint32_t(y), shift));
    line.set(horizontal_polygon_line::source_dx, slw(uint32_t(du), shift));
    line.set(horizontal_polygon_line::source_dy, slw(uint32_t(dv), shift));
    line.set(horizontal_polygon_line::shading_table, rule.table(flags, ambient, tables, depth, light));
    h = wrap_sub(h, 1);
    self.poll();
  }
}

// The sky: a panorama addressed by angle. Each line's angle starts at the view's yaw plus
// its first pixel's offset, and its row by its distance from the horizon, both at the same
// angular scale; the brightest shading table always.
VH_ROUTINE_BODY(_prelandscape_horizontal_polygon_lines) {
  const Ref<P> poly{ctx.r[3]};
  const uint32_t view = ctx.r[4], lines = ctx.r[5];
  const int32_t top = s16(ctx.r[6]);
  const uint32_t starts = ctx.r[7];
  const int32_t count = int32_t(ctx.r[8]);

  const Ref<bitmap_definition> texture{poly.get(P::texture)};
  const int32_t rows = texture.get(bitmap_definition::width);
  const int32_t height = texture.get(bitmap_definition::height);
  const int32_t half_cone = load<int16_t>(view + kViewHalfCone);
  const int32_t extent = load<int32_t>(view + kViewLandscapeExtent);
  const int32_t yaw = load<int16_t>(view + kViewYaw);
  int32_t a, x0;
  uint32_t q;
  if (height == 1024) {
    a = divw(int32_t(uint32_t(half_cone) << 18), extent);
    q = 6;
    x0 = int32_t(uint32_t(yaw) << 17);
  } else {
    a = divw(int32_t(uint32_t(half_cone) << 17), extent);
    q = 7;
    x0 = int32_t(uint32_t(yaw) << 16);
  }
  const uint16_t flags = poly.get(P::flags);
  const uint32_t table = ShadingRule::current().table(flags & kShadeWithTableItself, 0x10000,
                                                      poly.get(P::shading_tables), 0,
                                                      load<int32_t>(view + kViewLightIntensity));
  int32_t r = wrap_sub(wrap_sub(top, load<int32_t>(view + kViewPitchOffset)), load<int32_t>(view + kViewHalfHeight));
  const uint32_t step = uint32_t(a) << q;
  const uint32_t last_row = uint32_t(rows - 1);

  for (int32_t k = 0; k < count; ++k) {
    const Ref<horizontal_polygon_line> line{lines + horizontal_polygon_line::kSize * uint32_t(k)};
    line.set(horizontal_polygon_line::shading_table, table);
    const uint32_t v =
        uint32_t(wrap_add(rows >> 1, s16(uint32_t(wrap_mul(s16(uint32_t(r)), a) >> 16))));
    // Rows outside the panorama (below 0 or past its last, as unsigned) show row 0.
    line.set(horizontal_polygon_line::source_y, last_row - (v < last_row ? v : last_row));
    const int32_t first_x = load<int16_t>(starts + 2 * uint32_t(k));
    line.set(horizontal_polygon_line::source_x, uint32_t(wrap_add(x0, wrap_mul(first_x, a))) << q);
    line.set(horizontal_polygon_line::source_dx, step);
    r = wrap_add(r, 1);
    self.poll();
  }
}
