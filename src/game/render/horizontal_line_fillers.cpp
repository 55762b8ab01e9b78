// The horizontal line fillers: the pixels of floors, ceilings, liquids and the sky, one
// screen line after another, from the line records of polygon_line_table. Nine routines:
// three kinds (textured, transparent textured, landscape) at 8, 16 and 32 bits per pixel,
// all made from one walk.
#include <cstring>

#include "game/render/texture_mappers.h"

namespace game {
namespace {

enum class Horizontal { textured, transparent, landscape };

// r3 texture, r4 destination, r5 line records (the top line's first), r6 top line y0
// (16-bit), r7 scan_start_table, r8 scan_end_table, r9 line count. Line k is destination row
// y0 + k with record k, drawn from its start to just before its end, left to right; a line
// with nothing to draw still consumes its record.
//
// Whatever the records and scan tables say, nothing is written outside the destination: a
// line outside its height is not drawn, and a line is cut to its width, the texture
// coordinates stepped past the pixels cut on the left, so the pixels inside are those the
// whole line would give. Valid polygons never need the cut (the mapper rejects a polygon
// with a vertex outside the destination).
template <uint32_t Bytes, Horizontal Kind>
void fill_horizontal_lines(GuestContext& ctx, Routine& self) {
  const uint32_t texture = ctx.r[3], destination = ctx.r[4], lines = ctx.r[5];
  const int32_t y0 = s16(ctx.r[6]);
  const uint32_t starts = ctx.r[7], ends = ctx.r[8];
  const int32_t count = int32_t(ctx.r[9]);
  // The texture-size globals and the texture's height are read once per call and kept in
  // host locals, as are each line's record fields once per line: the mapper set them for
  // this polygon and nothing at interrupt time writes them. The shifts are by register
  // amounts, so their low six bits count (32 to 63 shift everything out).
  const uint32_t column_shift = horizontal_column_shift.get() & 63;
  const uint32_t row_shift = horizontal_row_shift.get() & 63;
  const uint32_t row_mask = horizontal_row_mask.get();
  const uint32_t angle_shift =
      Ref<bitmap_definition>{texture}.get(bitmap_definition::height) == 1024 ? 22 : 23;
  // Texel addresses are formed in 32 bits as the game forms them, then read straight from
  // guest memory: exact for every coordinate, at the cost of indexing a host array.
  const uint8_t* const memory = guest_base;
  const Ref<bitmap_definition> d{destination};
  const int32_t width = d.get(bitmap_definition::width), height = d.get(bitmap_definition::height);

  // Only the lines on the destination's rows are walked: the others draw nothing.
  const int32_t first_line = y0 < 0 ? -y0 : 0;
  const int32_t end_line = count < height - y0 ? count : height - y0;
  for (int32_t k = first_line; k < end_line; ++k) {
    const int32_t scan_start = load<int16_t>(starts + 2 * uint32_t(k));
    const int32_t xs = scan_start < 0 ? 0 : scan_start;
    int32_t xe = load<int16_t>(ends + 2 * uint32_t(k));
    if (xe > width) xe = width;
    const int32_t y = y0 + k;
    if (xs < xe) {
      const uint32_t pixels = uint32_t(xe - xs), cut = uint32_t(xs - scan_start);
      const Ref<horizontal_polygon_line> line{lines + 20 * uint32_t(k)};
      const uint32_t du = line.get(horizontal_polygon_line::source_dx);
      uint32_t u = line.get(horizontal_polygon_line::source_x) + cut * du;
      const uint32_t v0 = line.get(horizontal_polygon_line::source_y);
      const uint32_t shades_at = line.get(horizontal_polygon_line::shading_table);
      const uint32_t row = bitmap_row(destination, y);
      uint8_t* out = guest_span(row + uint32_t(xs) * Bytes, pixels * Bytes);
      const uint8_t* shades = guest_span(shades_at, 256 * Bytes);
      if constexpr (Kind == Horizontal::landscape) {
        const uint32_t panorama = bitmap_row(texture, int32_t(v0));
        for (uint32_t i = 0; i < pixels; ++i) {
          const uint32_t texel = memory[uint32_t(panorama + (u >> angle_shift))];
          std::memcpy(out + i * Bytes, shades + texel * Bytes, Bytes);
          u += du;
        }
      } else {
        const uint32_t block = bitmap_row(texture, 0);
        const uint32_t dv = line.get(horizontal_polygon_line::source_dy);
        uint32_t v = v0 + cut * dv;
        for (uint32_t i = 0; i < pixels; ++i) {
          const uint32_t offset =
              uint32_t(uint64_t(u) >> column_shift) + (uint32_t(uint64_t(v) >> row_shift) & row_mask);
          const uint32_t texel = memory[uint32_t(block + offset)];
          if (Kind == Horizontal::textured || texel != 0) std::memcpy(out + i * Bytes, shades + texel * Bytes, Bytes);
          u += du;
          v += dv;
        }
      }
    }
    self.poll();
  }
}

}  // namespace
}  // namespace game

VH_ROUTINE(_texture_horizontal_polygon_lines8) { fill_horizontal_lines<1, Horizontal::textured>(ctx, self); }
VH_ROUTINE(_texture_horizontal_polygon_lines16) { fill_horizontal_lines<2, Horizontal::textured>(ctx, self); }
VH_ROUTINE(_texture_horizontal_polygon_lines32) { fill_horizontal_lines<4, Horizontal::textured>(ctx, self); }
VH_ROUTINE(_transparent_texture_horizontal_polygon_lines8) {
  fill_horizontal_lines<1, Horizontal::transparent>(ctx, self);
}
VH_ROUTINE(_transparent_texture_horizontal_polygon_lines16) {
  fill_horizontal_lines<2, Horizontal::transparent>(ctx, self);
}
VH_ROUTINE(_transparent_texture_horizontal_polygon_lines32) {
  fill_horizontal_lines<4, Horizontal::transparent>(ctx, self);
}
VH_ROUTINE(_landscape_horizontal_polygon_lines8) { fill_horizontal_lines<1, Horizontal::landscape>(ctx, self); }
VH_ROUTINE(_landscape_horizontal_polygon_lines16) { fill_horizontal_lines<2, Horizontal::landscape>(ctx, self); }
VH_ROUTINE(_landscape_horizontal_polygon_lines32) { fill_horizontal_lines<4, Horizontal::landscape>(ctx, self); }
