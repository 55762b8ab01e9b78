/*
 * Turns guest pixels of several depths into opaque ARGB words and builds host frames from them,
 * row by row. ScreenRows settles its colour table or ramps at construction; convert_screen then
 * runs it over a whole frame, while compose_frame_row converts one row and lays the margins and
 * cursor over it. HiresRows does the same for a separate pixel buffer whose length bounds every
 * read. scale_frame pulls source rows through a callback and enlarges them, and letterbox and
 * frame_shape do only the geometry.
 */
#include "presentation/display_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/guest_memory.h"

namespace {

// Widest row the converter reads: 640 pixels of 32 bits.
constexpr uint32_t kMaxRowBytes = 640 * 4;
// Handing out a real row of zeros lets the converters run without a bounds test per pixel; it must
// be as long as the widest extent, 2560 bytes at depth 32.
const uint8_t kZeroRow[kMaxRowBytes] = {};

// The bytes of screen row y, or a row of zeros when any of it lies outside the screen
// buffer (the game can set any depth and rowBytes through the PixMap).
const uint8_t* row_source(const ScreenInfo& info, int32_t y, uint32_t extent) {
  // Multiplied in 64 bits, because a product that wrapped in 32 bits could come out as a small
  // offset and pass the test below.
  uint64_t offset = uint64_t(uint32_t(y)) * uint32_t(info.rowBytes);
  if (info.base == 0 || offset + extent > kScreenBufferSize) return kZeroRow;
  return guest_ptr(info.base + uint32_t(offset));
}

// True when the `bits`-bit field at bit `offset` of `row` (most significant bit first) is
// not zero.
bool field_set(const uint8_t* row, uint32_t offset, int32_t bits) {
  // Widths of 1, 2, 4 or 8 stay inside one byte when the offset is a multiple of the width, so one
  // shift and mask will do: 2 bits at offset 4 are shifted down by 2. Other widths can straddle
  // bytes (the second 5-bit pixel covers bits 5 to 9) and are tested bit by bit.
  if (8 % bits == 0) {
    uint32_t shift = 8 - uint32_t(bits) - (offset & 7);
    return ((row[offset >> 3] >> shift) & ((1u << bits) - 1)) != 0;
  }
  for (int32_t b = 0; b < bits; ++b) {
    uint32_t bit = offset + uint32_t(b);
    if ((row[bit >> 3] >> (7 - (bit & 7))) & 1) return true;
  }
  return false;
}

}  // namespace

void palette_argb_table(const std::vector<QdRgb>& palette, uint32_t table[256]) {
  // All 256 entries are filled, so a pixel byte can index the table unchecked however short the
  // palette is.
  for (size_t i = 0; i < 256; ++i) table[i] = i < palette.size() ? rgb_to_argb(palette[i]) : kOpaqueBlack;
}

ScreenRows::ScreenRows(const ScreenInfo& info, const std::vector<QdRgb>& palette, const DirectRamps& ramps16,
                       const DirectRamps& ramps32)
    : info_(info), ramps16_(ramps16), ramps32_(ramps32) {
  known_ = info.depth >= 1 && info.depth <= 32;
  // For 640 pixels this is 80 bytes per bit of depth: 80 at depth 1, 640 at 8, 2560 at 32.
  extent_ = known_ ? (uint32_t(kScreenWidth) * uint32_t(info.depth) + 7) / 8 : kMaxRowBytes;
  // The table stays unset at other depths, so convert may read it only when the depth is 8.
  if (info.depth == 8) palette_argb_table(palette, table_);
}

void ScreenRows::convert(int32_t y, uint32_t* dst) const {
  const int32_t depth = info_.depth;
  // A row of zeros is not the same colour at each depth: it shows palette entry 0 at 8 bits, the
  // first ramp entries at 16 and 32, and white at the rest.
  const uint8_t* src = known_ ? row_source(info_, y, extent_) : kZeroRow;
  if (depth == 8) {
    for (int32_t x = 0; x < kScreenWidth; ++x) dst[x] = table_[src[x]];
  } else if (depth == 16) {
    for (int32_t x = 0; x < kScreenWidth; ++x) {
      // The pixel is big-endian with five bits each of red, green and blue below an ignored top
      // bit: 0x7C00 indexes red 31, green 0, blue 0.
      uint32_t p = uint32_t(src[2 * x]) << 8 | src[2 * x + 1];
      dst[x] = kOpaqueBlack | uint32_t(ramps16_.red[(p >> 10) & 31]) << 16 |
               uint32_t(ramps16_.green[(p >> 5) & 31]) << 8 | ramps16_.blue[p & 31];
    }
  } else if (depth == 32) {
    for (int32_t x = 0; x < kScreenWidth; ++x) {
      // Byte 0 of each pixel is skipped; red, green and blue are bytes 1 to 3.
      const uint8_t* p = src + 4 * x;
      dst[x] = kOpaqueBlack | uint32_t(ramps32_.red[p[1]]) << 16 | uint32_t(ramps32_.green[p[2]]) << 8 |
               ramps32_.blue[p[3]];
    }
  } else if (known_) {
    for (int32_t x = 0; x < kScreenWidth; ++x)
      dst[x] = field_set(src, uint32_t(x) * uint32_t(depth), depth) ? kOpaqueBlack : kOpaqueWhite;
  } else {
    std::fill(dst, dst + kScreenWidth, kOpaqueWhite);
  }
}

void convert_screen(const ScreenInfo& info, const std::vector<QdRgb>& palette, const DirectRamps& ramps16,
                    const DirectRamps& ramps32, uint32_t* frame, int32_t stride, int32_t margin) {
  // Only the 640 screen columns are written; the words of both margins keep what they held until
  // fill_margins runs.
  const ScreenRows rows(info, palette, ramps16, ramps32);
  for (int32_t y = 0; y < kScreenHeight; ++y) rows.convert(y, frame + size_t(y) * size_t(stride) + size_t(margin));
}

namespace {

// Both margins of one frame row.
void margin_row(uint32_t* left, int32_t y, int32_t margin, const uint32_t* side_panel, uint32_t background) {
  uint32_t* right = left + kScreenWidth + margin;
  if (!side_panel) {
    std::fill(left, left + margin, background);
    std::fill(right, right + margin, background);
    return;
  }
  // Panel rows are always kSidePanelWords apart, but the right margin's words begin at index
  // `margin`. With a margin of 100 they are words 100 to 199, and the rest of the row goes unread,
  // so the panel must be laid out for the same margin.
  const uint32_t* row = side_panel + size_t(y) * kSidePanelWords;
  for (int32_t i = 0; i < margin; ++i) {
    // Only a word of exactly 0 counts as unpainted; opaque black, 0xFF000000, is kept.
    left[i] = row[i] ? row[i] : background;
    right[i] = row[margin + i] ? row[margin + i] : background;
  }
}

// The cursor's pixels on frame row y; `screen` is where the row's screen area starts.
void cursor_row(uint32_t* screen, int32_t y, const uint8_t* cursor, int32_t h, int32_t v) {
  // Data rows take bytes 0 to 31, mask rows 32 to 63, then the hot spot's v at 64 and h at 66.
  auto word = [cursor](int32_t offset) { return uint16_t(cursor[offset] << 8 | cursor[offset + 1]); };
  const int32_t hot_v = int16_t(word(64)), hot_h = int16_t(word(66));
  // The image is shifted so that its hot spot lands on the mouse: with v 100 and hot_v 7 it covers
  // frame rows 93 to 108.
  const int32_t r = y - (v - hot_v);
  if (r < 0 || r >= 16) return;
  const uint16_t data = word(2 * r), mask = word(32 + 2 * r);
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t x = h - hot_h + i;
    if (x < 0 || x >= kScreenWidth) continue;
    const bool d = (data >> (15 - i)) & 1, m = (mask >> (15 - i)) & 1;
    uint32_t& px = screen[x];
    // A set mask bit paints black or white. With the mask clear, a set data bit inverts the colour
    // and leaves alpha alone, and a clear one leaves the pixel. Drawing twice on the same row
    // would undo the inverted pixels.
    if (m) px = d ? kOpaqueBlack : kOpaqueWhite;
    else if (d) px ^= 0x00FFFFFFu;
  }
}

}  // namespace

void fill_margins(uint32_t* frame, int32_t width, int32_t margin, const uint32_t* side_panel, uint32_t background) {
  if (margin <= 0) return;
  for (int32_t y = 0; y < kFrameHeight; ++y)
    margin_row(frame + size_t(y) * size_t(width), y, margin, side_panel, background);
}

void overlay_cursor(uint32_t* frame, int32_t stride, int32_t margin, const uint8_t* cursor, int32_t h, int32_t v) {
  for (int32_t y = 0; y < kScreenHeight; ++y)
    cursor_row(frame + size_t(y) * size_t(stride) + size_t(margin), y, cursor, h, v);
}

void compose_frame_row(const ScreenRows& screen, const FrameLayers& layers, int32_t y, uint32_t* row) {
  // The screen must be converted before the cursor is drawn, since the cursor inverts pixels
  // already in the row.
  screen.convert(y, row + layers.margin);
  if (layers.margin > 0) margin_row(row, y, layers.margin, layers.side_panel, layers.background);
  if (layers.cursor) cursor_row(row + layers.margin, y, layers.cursor, layers.mouse_h, layers.mouse_v);
}

void scale_frame(int32_t src_w, int32_t src_h, RowSource source, const void* context, uint32_t* room, uint32_t* out,
                 int32_t out_stride, int32_t out_w, int32_t out_h, int32_t first_row, int32_t rows) {
  if (src_w <= 0 || src_h <= 0 || out_w <= 0 || out_h <= 0) return;
  // A negative count means down to the bottom row; a band reaching past the bottom is cut there.
  const int32_t end = rows < 0 ? out_h : std::min(out_h, first_row + rows);
  // Output pixel o samples source pixel floor((o + 1/2) * src / out).
  auto sample = [](int32_t o, int32_t src, int32_t dst) {
    // This is the half-pixel formula in whole numbers. Going from 480 to 720 rows, outputs 0, 1,
    // 2, 3 sample sources 0, 1, 1, 2. The result stays below src because 2 * o + 1 is less than 2
    // * dst.
    return int32_t((int64_t(2 * o + 1) * src) / (int64_t(2) * dst));
  };
  const bool same_width = out_w == src_w;
  // The factor concerns the width only, and 0 means the width is no whole multiple; the height may
  // scale by a different ratio.
  const int32_t factor = out_w % src_w == 0 ? out_w / src_w : 0;
  std::vector<int32_t> columns;
  if (!same_width && factor == 0) {
    columns.resize(size_t(out_w));
    for (int32_t o = 0; o < out_w; ++o) columns[size_t(o)] = sample(o, src_w, out_w);
  }
  int32_t shown_row = -1;          // the source row the last output row showed
  const uint32_t* last = nullptr;  // that output row
  for (int32_t o = std::max(first_row, 0); o < end; ++o) {
    uint32_t* dst = out + size_t(o - first_row) * size_t(out_stride);
    const int32_t y = sample(o, src_h, out_h);
    // A repeated source row is copied from the output row already scaled, so it costs neither
    // another callback nor another widening.
    if (y == shown_row) {
      std::memcpy(dst, last, size_t(out_w) * 4);
      continue;
    }
    shown_row = y;
    last = dst;
    if (same_width) {
      const uint32_t* row = source(context, y, dst);
      if (row != dst) std::memcpy(dst, row, size_t(out_w) * 4);
      continue;
    }
    const uint32_t* row = source(context, y, room);
    // Two rows are written together only when the next one is inside the band and samples the same
    // source row. From 480 to 960 rows, a band starting at output row 1 has no partner for that
    // row and takes the single-row branch.
    if (factor == 2 && o + 1 < end && sample(o + 1, src_h, out_h) == y) {
      // The common window, twice the frame's size: each source pixel's 2 x 2 block at once.
      uint32_t* below = dst + out_stride;
      int32_t x = 0;
#if defined(__SSE2__)
      // Sixteen bytes a store: the stores, not the reads, bound this loop.
      for (; x + 4 <= src_w; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        // Pixels a b c d become a a b b and c c d d.
        const __m128i first = _mm_unpacklo_epi32(four, four), second = _mm_unpackhi_epi32(four, four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x + 4), second);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(below + 2 * x), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(below + 2 * x + 4), second);
      }
#endif
      // Finishes the pixels left over from groups of four, or does the whole row without SSE2.
      for (; x < src_w; ++x) {
        // Multiplying by 2^32 + 1 puts the pixel in both halves of the word, so the result is the
        // same in either byte order; memcpy allows for an unaligned destination.
        const uint64_t pair = uint64_t(row[x]) * 0x100000001ull;
        std::memcpy(dst + 2 * x, &pair, 8);
        std::memcpy(below + 2 * x, &pair, 8);
      }
      // The lower row is now the latest output, and the extra step of `o` keeps the loop from
      // producing it again.
      last = below;
      ++o;
    } else if (factor == 2) {
      for (int32_t x = 0; x < src_w; ++x) {
        const uint64_t pair = uint64_t(row[x]) * 0x100000001ull;
        std::memcpy(dst + 2 * x, &pair, 8);
      }
    } else if (factor > 0) {
      for (int32_t x = 0; x < src_w; ++x) std::fill(dst + size_t(x) * factor, dst + size_t(x + 1) * factor, row[x]);
    } else {
      for (int32_t x = 0; x < out_w; ++x) dst[x] = row[columns[size_t(x)]];
    }
  }
}

ShownRect letterbox(int32_t out_w, int32_t out_h, int32_t logical_w, int32_t logical_h) {
  ShownRect r{0, 0, out_w, out_h};
  if (out_w <= 0 || out_h <= 0 || logical_w <= 0 || logical_h <= 0) return r;
  // Worked out as the renderer works out its own letterbox for a logical size, in single
  // precision, so that the bars drawn here and the mouse coordinates it maps through that
  // letterbox meet at the same pixel.
  const float want = float(logical_w) / float(logical_h), real = float(out_w) / float(out_h);
  // Nearly equal shapes fill the whole output, so rounding leaves no thin bars.
  if (std::fabs(double(want - real)) < 0.0001) return r;
  if (want > real) {  // wider than the output: bars above and below
    // A 640 x 480 frame in 1280 x 1024 has scale 2, so h is 960 and y is 32.
    const float scale = float(out_w) / float(logical_w);
    r.h = int32_t(std::floor(double(float(logical_h) * scale)));
    r.y = (out_h - r.h) / 2;
  } else {  // narrower: bars left and right
    // A 640 x 480 frame in 1920 x 1080 has scale 2.25, so w is 1440 and x is 240.
    const float scale = float(out_h) / float(logical_h);
    r.w = int32_t(std::floor(double(float(logical_w) * scale)));
    r.x = (out_w - r.w) / 2;
  }
  r.w = std::max(r.w, 1);
  r.h = std::max(r.h, 1);
  return r;
}

// The pixels are not copied: the buffer must stay in place for as long as rows are converted.
HiresRows::HiresRows(const uint8_t* pixels, size_t bytes, int32_t width, int32_t depth,
                     const std::vector<QdRgb>& palette, const DirectRamps& ramps16, const DirectRamps& ramps32)
    : pixels_(pixels), bytes_(bytes), width_(std::max(width, 0)), depth_(depth), table8_(), ramps32_(ramps32) {
  if (depth == 8) {
    palette_argb_table(palette, table8_);
  } else if (depth == 16) {
    // One static table serves every depth-16 object and is refilled at each construction, so
    // convert an object's rows before building another with different ramps.
    static std::vector<uint32_t> table(32768);
    for (uint32_t i = 0; i < 32768; ++i) {
      table[i] = kOpaqueBlack | uint32_t(ramps16.red[(i >> 10) & 31]) << 16 |
                 uint32_t(ramps16.green[(i >> 5) & 31]) << 8 | ramps16.blue[i & 31];
    }
    table16_ = table.data();
  }
}

void HiresRows::convert(int32_t y, uint32_t* dst) const {
  const size_t bytes_per_pixel = depth_ == 8 ? 1 : depth_ == 16 ? 2 : 4;
  const size_t first = size_t(y) * size_t(width_);
  const size_t whole = bytes_ / bytes_per_pixel;  // pixels wholly inside the buffer
  // Returning here also keeps the unsigned subtraction below from wrapping.
  if (first >= whole) return;
  // With 999000 bytes at 16 bits and width 800, 499500 pixels are whole; row 624 starts at pixel
  // 499200, so only its first 300 are converted.
  const size_t count = std::min(size_t(width_), whole - first);
  const uint8_t* src = pixels_ + first * bytes_per_pixel;
  if (depth_ == 8) {
    for (size_t i = 0; i < count; ++i) dst[i] = table8_[src[i]];
  } else if (depth_ == 16) {
    // Dropping the top bit keeps the index within the table's 32768 entries.
    for (size_t i = 0; i < count; ++i) dst[i] = table16_[(uint32_t(src[2 * i]) << 8 | src[2 * i + 1]) & 0x7FFF];
  } else {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = src + 4 * i;
      dst[i] = kOpaqueBlack | uint32_t(ramps32_.red[p[1]]) << 16 | uint32_t(ramps32_.green[p[2]]) << 8 |
               ramps32_.blue[p[3]];
    }
  }
}

void hires_pixels_to_argb(const uint8_t* pixels, size_t bytes, int32_t width, int32_t height, int32_t depth,
                          const std::vector<QdRgb>& palette, const DirectRamps& ramps16, const DirectRamps& ramps32,
                          uint32_t* out) {
  if (width <= 0 || height <= 0) return;
  const HiresRows rows(pixels, bytes, width, depth, palette, ramps16, ramps32);
  for (int32_t y = 0; y < height; ++y) rows.convert(y, out + size_t(y) * size_t(width));
}

FrameShape frame_shape(const std::string& setting, bool desktop_ok, int32_t desktop_w, int32_t desktop_h) {
  FrameShape shape;
  if (setting == "0" || setting == "off") return shape;
  double aspect = 0;
  bool use_desktop = true;
  // A ratio whose two numbers are not both above 0, such as "16:", falls back to the desktop's
  // shape.
  if (size_t colon = setting.find(':'); colon != std::string::npos) {
    double a = std::strtod(setting.substr(0, colon).c_str(), nullptr);
    double b = std::strtod(setting.substr(colon + 1).c_str(), nullptr);
    if (a > 0 && b > 0) {
      aspect = a / b;
      use_desktop = false;
    }
  } else if (setting != "auto" && setting != "1") {
    // "1" was taken as "auto" above, so it never means a square frame. Text that is not a positive
    // number also falls back to the desktop.
    aspect = std::strtod(setting.c_str(), nullptr);
    use_desktop = !(aspect > 0);
  }
  if (use_desktop) {
    if (!desktop_ok || desktop_h <= 0) return shape;
    aspect = double(desktop_w) / double(desktop_h);
  }
  // Clamped before the conversion so that a huge shape cannot overflow it.
  double d = std::floor(std::clamp(aspect * 480 + 0.5, double(kMinFrameWidth), double(kMaxFrameWidth)));
  // Halving drops an odd column so that both margins are equal: "16:9" gives 853, a margin of 106
  // and a width of 852.
  int32_t margin = (int32_t(d) - kMinFrameWidth) / 2;
  shape.width = 2 * margin + kMinFrameWidth;
  // The aspect is stored as asked, not as clamped: "4:1" gives a width of 1000 but an aspect of 4.
  shape.aspect = aspect;
  return shape;
}

ShotFigures shot_figures(const ScreenInfo& info, const std::vector<QdRgb>& palette) {
  uint32_t counts[256] = {};
  for (int32_t y = 0; y < kScreenHeight; ++y) {
    // Every byte counts as one pixel whatever info.depth says, so the figures mean something only
    // for an 8-bit screen. A row outside the buffer adds 640 to the count of value 0.
    const uint8_t* src = row_source(info, y, kScreenWidth);
    for (int32_t x = 0; x < kScreenWidth; ++x) ++counts[src[x]];
  }
  ShotFigures f;
  for (int32_t i = 0; i < 256; ++i) {
    if (counts[i] > f.common_count) {
      f.common_count = counts[i];
      f.common_index = i;
    }
  }
  if (size_t(f.common_index) < palette.size()) f.common_rgb = palette[size_t(f.common_index)];
  // The full 16-bit components are tested, so an entry with red 0x0001 counts here although its
  // ARGB word is black.
  for (const QdRgb& c : palette) f.non_black += (c.red | c.green | c.blue) != 0;
  return f;
}
