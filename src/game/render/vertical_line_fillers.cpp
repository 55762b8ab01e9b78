// The vertical line fillers: the pixels of walls, object faces and scaled shapes, one
// screen column after another, from the header and column records of polygon_line_table.
// Twelve routines: opaque and transparent textured (with neighbouring columns grouped in
// fours), tinted and static, at 8, 16 and 32 bits per pixel.
#include <cstring>

#include "game/render/texture_mappers.h"

namespace game {
namespace {

constexpr uint32_t kFirstColumnRecord = vertical_polygon_lines_header::kSize;

// A column being drawn: the host address of its next pixel, its texture column and shading
// table, and its texture position. Each column is resolved once, its whole run of pixels
// checked by one guest_span; the record's fields stay in these host locals while it is drawn,
// since nothing at interrupt time writes the line records or the tables.
struct Column {
  uint8_t* pixel;
  uint32_t texels;  // guest address of texel 0
  const uint8_t* shades;
  uint32_t y;
  uint32_t dy;
  int32_t top;
  int32_t bottom;
};

// The frame every filler shares: the header, the destination and the two scan tables.
//
// Whatever the records and scan tables say, nothing is written outside the destination:
// a column outside its width is not drawn, and a column's rows are cut to its height, the
// texture position stepped past the rows cut above, so the pixels inside are those the
// whole column would give. Valid data never needs the cut (the mappers clip first).
struct Columns {
  uint32_t destination, records, starts, ends;
  uint32_t texel_shift;  // low six bits of the header's shift (a register amount)
  int32_t x0, count, bytes_per_row, width, height;

  explicit Columns(const GuestContext& ctx)
      : destination(ctx.r[3]), records(ctx.r[4] + kFirstColumnRecord), starts(ctx.r[5]), ends(ctx.r[6]) {
    Ref<vertical_polygon_lines_header> header{ctx.r[4]};
    texel_shift = uint32_t(header.get(vertical_polygon_lines_header::texel_shift)) & 63;
    x0 = header.get(vertical_polygon_lines_header::x0);
    count = header.get(vertical_polygon_lines_header::count);
    const Ref<bitmap_definition> d{destination};
    bytes_per_row = d.get(bitmap_definition::bytes_per_row);
    width = d.get(bitmap_definition::width);
    height = d.get(bitmap_definition::height);
  }
  // The scan entries of column k, its rows cut to the destination's (an empty column
  // outside its width).
  int32_t top(int32_t k) const {
    const int32_t v = load<int16_t>(starts + 2 * uint32_t(k));
    return inside(k) ? (v < 0 ? 0 : v) : 0;
  }
  int32_t bottom(int32_t k) const {
    const int32_t v = load<int16_t>(ends + 2 * uint32_t(k));
    return inside(k) ? (v > height ? height : v) : 0;
  }
  // The rows above the destination that column k's scan entries cover (its texture
  // position steps past them).
  int32_t rows_cut_above(int32_t k) const {
    const int32_t v = load<int16_t>(starts + 2 * uint32_t(k));
    return v < 0 ? -v : 0;
  }
  bool inside(int32_t k) const { return x0 + k >= 0 && x0 + k < width; }
  Ref<vertical_polygon_line> record(int32_t k) const {
    return Ref<vertical_polygon_line>{records + vertical_polygon_line::kSize * uint32_t(k)};
  }

  // Host address of the pixel of column k in row `top`, with the rows top .. bottom - 1 of
  // the column checked as one guest range (rows below lie bytes_per_row further on).
  template <uint32_t Bytes>
  uint8_t* column_pixels(int32_t k, int32_t top, int32_t bottom) const {
    uint32_t first = bitmap_row(destination, top) + uint32_t(x0 + k) * Bytes;
    int64_t last = int64_t(bottom - top - 1) * bytes_per_row;
    if (last >= 0) return guest_span(first, uint32_t(last) + Bytes);
    return guest_span(first + uint32_t(last), uint32_t(-last) + Bytes) + uint32_t(-last);
  }

  // Column k of a textured kind, ready to draw from its (cut) top.
  template <uint32_t Bytes>
  Column textured_column(int32_t k, int32_t top, int32_t bottom) const {
    Ref<vertical_polygon_line> r = record(k);
    const uint32_t dy = r.get(vertical_polygon_line::source_dy);
    const uint32_t y = r.get(vertical_polygon_line::source_y) + uint32_t(rows_cut_above(k)) * dy;
    return Column{column_pixels<Bytes>(k, top, bottom), r.get(vertical_polygon_line::texels),
                  guest_span(r.get(vertical_polygon_line::shading_table), 256 * Bytes), y, dy, top, bottom};
  }
};

// `rows` pixels of a textured column, downward. Texel addresses are formed in 32 bits as
// the game forms them and read straight from guest memory.
template <uint32_t Bytes, bool Transparent>
inline void draw_textured_rows(Column& c, int32_t rows, uint32_t shift, int32_t bytes_per_row) {
  const uint8_t* const memory = guest_base;
  uint8_t* pixel = c.pixel;
  uint32_t y = c.y;
  const uint32_t dy = c.dy, texels = c.texels;
  const uint8_t* const shades = c.shades;
  for (int32_t i = 0; i < rows; ++i) {
    const uint32_t texel = memory[uint32_t(texels + uint32_t(uint64_t(y) >> shift))];
    if (!Transparent || texel != 0) std::memcpy(pixel, shades + texel * Bytes, Bytes);
    pixel += bytes_per_row;
    y += dy;
  }
  c.pixel = pixel;
  c.y = y;
}

// The rows four grouped columns share, written across the four in each row. The columns'
// state is copied into plain locals so that it stays in registers for the loop.
template <uint32_t Bytes, bool Transparent>
inline void draw_shared_rows(Column (&c)[4], int32_t rows, uint32_t shift, int32_t bytes_per_row) {
  const uint8_t* const memory = guest_base;
  uint8_t *p0 = c[0].pixel, *p1 = c[1].pixel, *p2 = c[2].pixel, *p3 = c[3].pixel;
  uint32_t y0 = c[0].y, y1 = c[1].y, y2 = c[2].y, y3 = c[3].y;
  const uint32_t d0 = c[0].dy, d1 = c[1].dy, d2 = c[2].dy, d3 = c[3].dy;
  const uint32_t t0 = c[0].texels, t1 = c[1].texels, t2 = c[2].texels, t3 = c[3].texels;
  const uint8_t *s0 = c[0].shades, *s1 = c[1].shades, *s2 = c[2].shades, *s3 = c[3].shades;
  auto put = [&](uint8_t* pixel, uint32_t texels, uint32_t y, const uint8_t* shades) {
    const uint32_t texel = memory[uint32_t(texels + uint32_t(uint64_t(y) >> shift))];
    if (!Transparent || texel != 0) std::memcpy(pixel, shades + texel * Bytes, Bytes);
  };
  for (int32_t r = 0; r < rows; ++r) {
    put(p0, t0, y0, s0);
    put(p1, t1, y1, s1);
    put(p2, t2, y2, s2);
    put(p3, t3, y3, s3);
    p0 += bytes_per_row, p1 += bytes_per_row, p2 += bytes_per_row, p3 += bytes_per_row;
    y0 += d0, y1 += d1, y2 += d2, y3 += d3;
  }
  c[0].pixel = p0, c[1].pixel = p1, c[2].pixel = p2, c[3].pixel = p3;
  c[0].y = y0, c[1].y = y1, c[2].y = y2, c[3].y = y3;
}

// Opaque and transparent textured columns. Where four neighbouring columns starting at a
// multiple of 4 share rows, their common rows are written row by row across the four;
// every column keeps its own position, so the pixels are those of column by column.
template <uint32_t Bytes, bool Transparent>
void fill_textured_columns(GuestContext& ctx, Routine& self) {
  const Columns f(ctx);
  const uint32_t shift = f.texel_shift;
  const int32_t bpr = f.bytes_per_row;
  int32_t k = 0;
  while (k < f.count) {
    if (f.count - k >= 4 && ((f.x0 + k) & 3) == 0) {
      int32_t tops[4], bottoms[4];
      int32_t shared_top = INT32_MIN, shared_bottom = INT32_MAX;
      bool shared = true;
      for (int32_t i = 0; i < 4; ++i) {
        tops[i] = f.top(k + i);
        bottoms[i] = f.bottom(k + i);
        if (tops[i] > shared_top) shared_top = tops[i];
        if (bottoms[i] < shared_bottom) shared_bottom = bottoms[i];
      }
      for (int32_t i = 0; i < 4; ++i) shared = shared && shared_top < bottoms[i];
      if (shared) {
        Column c[4];
        for (int32_t i = 0; i < 4; ++i) c[i] = f.textured_column<Bytes>(k + i, tops[i], bottoms[i]);
        for (int32_t i = 0; i < 4; ++i) draw_textured_rows<Bytes, Transparent>(c[i], shared_top - tops[i], shift, bpr);
        const int32_t rows = shared_bottom - shared_top;
        draw_shared_rows<Bytes, Transparent>(c, rows, shift, bpr);
        const int32_t below = shared_top + rows;
        for (int32_t i = 0; i < 4; ++i) draw_textured_rows<Bytes, Transparent>(c[i], bottoms[i] - below, shift, bpr);
        k += 4;
        self.poll();
        continue;
      }
    }
    const int32_t top = f.top(k), bottom = f.bottom(k);
    if (top < bottom) {
      Column c = f.textured_column<Bytes>(k, top, bottom);
      draw_textured_rows<Bytes, Transparent>(c, bottom - top, shift, bpr);
    }
    ++k;
    self.poll();
  }
}

// Tinted columns: every pixel under a texel other than 0 is recoloured through the tint
// level r7 & 0xFF of the table that record 0 names (the header's shift is not used: the
// texture position is 16.16).
template <uint32_t Bytes>
void fill_tinted_columns(GuestContext& ctx, Routine& self) {
  const Columns f(ctx);
  constexpr uint32_t kLevelBytes = Bytes == 1 ? 256 : Bytes == 2 ? 384 : 24576;
  const uint32_t tint = f.record(0).get(vertical_polygon_line::shading_table) + (ctx.r[7] & 0xFF) * kLevelBytes;
  const uint8_t* const memory = guest_base;
  const int32_t bpr = f.bytes_per_row;
  for (int32_t k = 0; k < f.count; ++k) {
    const int32_t top = f.top(k), bottom = f.bottom(k);
    if (top < bottom) {
      const Ref<vertical_polygon_line> r = f.record(k);
      const uint32_t texels = r.get(vertical_polygon_line::texels), dy = r.get(vertical_polygon_line::source_dy);
      uint32_t y = r.get(vertical_polygon_line::source_y) + uint32_t(f.rows_cut_above(k)) * dy;
      uint8_t* pixel = f.column_pixels<Bytes>(k, top, bottom);
      for (uint32_t rows = uint16_t(bottom - top); rows != 0; --rows) {
        if (memory[uint32_t(texels + uint32_t(int32_t(y) >> 16))] != 0) {
          if constexpr (Bytes == 1) {
            *pixel = memory[uint32_t(tint + *pixel)];
          } else if constexpr (Bytes == 2) {
            // Big-endian entries ORed as they stand: the OR of swapped values is the
            // swapped OR.
            const uint32_t p = uint32_t(pixel[0]) << 8 | pixel[1];
            uint16_t red, green, blue;
            std::memcpy(&red, memory + uint32_t(tint + 2 * (p >> 10)), 2);
            std::memcpy(&green, memory + uint32_t(tint + 64 + 2 * ((p >> 5) & 31)), 2);
            std::memcpy(&blue, memory + uint32_t(tint + 128 + 2 * (p & 31)), 2);
            const uint16_t out = uint16_t(red | green | blue);
            std::memcpy(pixel, &out, 2);
          } else {
            uint32_t p;
            std::memcpy(&p, pixel, 4);
            p = __builtin_bswap32(p);
            uint32_t red, green, blue;
            std::memcpy(&red, memory + uint32_t(tint + 4 * (p >> 16)), 4);
            std::memcpy(&green, memory + uint32_t(tint + 1024 + 4 * ((p >> 8) & 255)), 4);
            std::memcpy(&blue, memory + uint32_t(tint + 2048 + 4 * (p & 255)), 4);
            const uint32_t out = red | green | blue;
            std::memcpy(pixel, &out, 4);
          }
        }
        pixel += bpr;
        y += dy;
      }
    }
    self.poll();
  }
}

// Static: every pixel under a texel other than 0 steps the 16-bit shift register kept in
// randomize_seed, and is written with its value when that is at least the threshold r7.
// The generator's state stays in a host local for the call: only these fillers use it.
template <uint32_t Bytes>
void fill_static_columns(GuestContext& ctx, Routine& self) {
  const Columns f(ctx);
  const uint32_t threshold = ctx.r[7] & 0xFFFF;
  uint32_t v = randomize_seed.get();
  const uint8_t* const memory = guest_base;
  const int32_t bpr = f.bytes_per_row;
  for (int32_t k = 0; k < f.count; ++k) {
    // The generator steps for every covered texel, drawn or cut: rows cut above and below
    // the destination, and columns outside it, are walked without writing, so that the
    // pixels inside and the state left behind are those of the whole column.
    const int32_t scan_top = load<int16_t>(f.starts + 2 * uint32_t(k));
    const int32_t scan_bottom = load<int16_t>(f.ends + 2 * uint32_t(k));
    if (scan_top < scan_bottom) {
      const Ref<vertical_polygon_line> r = f.record(k);
      const uint32_t texels = r.get(vertical_polygon_line::texels), dy = r.get(vertical_polygon_line::source_dy);
      uint32_t y = r.get(vertical_polygon_line::source_y);
      auto walk = [&](int32_t rows, uint8_t* pixel) {
        for (; rows > 0; --rows) {
          if (memory[uint32_t(texels + uint32_t(int32_t(y) >> 16))] != 0) {
            if (pixel != nullptr && v >= threshold) {
              if constexpr (Bytes == 1) {
                *pixel = uint8_t(v);
              } else if constexpr (Bytes == 2) {
                pixel[0] = uint8_t(v >> 8);
                pixel[1] = uint8_t(v);
              } else {
                const uint32_t out = __builtin_bswap32(v ^ (v << 8));
                std::memcpy(pixel, &out, 4);
              }
            }
            v = (v & 1) ? (v >> 1) ^ 0xB400 : v >> 1;
          }
          if (pixel != nullptr) pixel += bpr;
          y += dy;
        }
      };
      const int32_t top = f.top(k), bottom = f.bottom(k);
      if (top < bottom) {
        walk(top - scan_top, nullptr);
        walk(bottom - top, f.column_pixels<Bytes>(k, top, bottom));
        walk(scan_bottom - bottom, nullptr);
      } else {
        walk(scan_bottom - scan_top, nullptr);
      }
    }
    self.poll();
  }
  randomize_seed.set(uint16_t(v));
}

}  // namespace
}  // namespace game

VH_ROUTINE(_texture_vertical_polygon_lines8) { fill_textured_columns<1, false>(ctx, self); }
VH_ROUTINE(_texture_vertical_polygon_lines16) { fill_textured_columns<2, false>(ctx, self); }
VH_ROUTINE(_texture_vertical_polygon_lines32) { fill_textured_columns<4, false>(ctx, self); }
VH_ROUTINE(_transparent_texture_vertical_polygon_lines8) { fill_textured_columns<1, true>(ctx, self); }
VH_ROUTINE(_transparent_texture_vertical_polygon_lines16) { fill_textured_columns<2, true>(ctx, self); }
VH_ROUTINE(_transparent_texture_vertical_polygon_lines32) { fill_textured_columns<4, true>(ctx, self); }
VH_ROUTINE(_tint_vertical_polygon_lines8) { fill_tinted_columns<1>(ctx, self); }
VH_ROUTINE(_tint_vertical_polygon_lines16) { fill_tinted_columns<2>(ctx, self); }
VH_ROUTINE(_tint_vertical_polygon_lines32) { fill_tinted_columns<4>(ctx, self); }
VH_ROUTINE(_randomize_vertical_polygon_lines8) { fill_static_columns<1>(ctx, self); }
VH_ROUTINE(_randomize_vertical_polygon_lines16) { fill_static_columns<2>(ctx, self); }
VH_ROUTINE(_randomize_vertical_polygon_lines32) { fill_static_columns<4>(ctx, self); }
