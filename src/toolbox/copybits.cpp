// The one pixel transfer between two images, and the CopyBits handler.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "presentation/display.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "toolbox/copybits.h"
#include "toolbox/quickdraw_state.h"

namespace {

// The depth pixel addressing uses: 1, 2, 4, 8 and 16 as they are, anything else as 32.
int32_t addressed_depth(int32_t depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 ? depth : 32;
}

uint32_t bytes_per_pixel(int32_t depth) { return depth == 8 ? 1 : depth == 16 ? 2 : 4; }

// The 15-bit inverse table for one 8-bit destination table, rebuilt only when the table
// or its seed changed. The pair identifies the table: no two tables share an entry.
const std::vector<uint8_t>& rgb15_inverse_for(uint32_t ctab) {
  QdState& s = qd_state();
  uint32_t seed = qd_ctab_seed(ctab);
  if (s.rgb15_inverse.empty() || s.rgb15_ctab != ctab || s.rgb15_seed != seed) {
    // The same match qd_closest_index makes, with the table read once for all entries.
    std::vector<QdRgb> colours = qd_read_ctab(ctab);
    s.rgb15_inverse.assign(32768, 0);
    if (!colours.empty()) {
      for (uint32_t i = 0; i < 32768; ++i) {
        QdRgb c{uint16_t((i >> 10) * 2114), uint16_t(((i >> 5) & 31) * 2114), uint16_t((i & 31) * 2114)};
        s.rgb15_inverse[i] = uint8_t(qd_nearest_colour_index(colours, c));
      }
    }
    s.rgb15_ctab = ctab;
    s.rgb15_seed = seed;
  }
  return s.rgb15_inverse;
}

// Turns source pixel values into destination values for the length of one copy.
struct Translator {
  const BitsView& src;
  const BitsView& dst;
  std::vector<uint32_t> table;          // sources up to 8 bits
  const uint8_t* inverse = nullptr;     // direct sources onto 8 bits
  std::unordered_map<uint32_t, uint32_t> memo;  // every other pair

  Translator(const BitsView& s, const BitsView& d, uint32_t fg_pix_dst, uint32_t bg_pix_dst) : src(s), dst(d) {
    if (s.depth <= 8) {
      table.resize(size_t(1) << s.depth);
      if (s.depth == 1) {
        table[0] = bg_pix_dst;
        table[1] = fg_pix_dst;
      } else if (qd_same_colours(s, d)) {
        for (size_t i = 0; i < table.size(); ++i) table[i] = uint32_t(i);
      } else {
        std::vector<QdRgb> colours = qd_read_ctab(s.ctab);
        for (size_t i = 0; i < table.size(); ++i)
          table[i] = qd_rgb_to_pixel(d, i < colours.size() ? colours[i] : QdRgb{});
      }
    } else if (d.depth == 8) {
      inverse = rgb15_inverse_for(d.ctab).data();
    }
  }

  uint32_t operator()(uint32_t w) {
    if (!table.empty()) return table[w];
    if (inverse) {
      if (src.depth == 16) return inverse[w & 0x7FFF];
      return inverse[((w >> 19) & 31) << 10 | ((w >> 11) & 31) << 5 | ((w >> 3) & 31)];
    }
    auto [it, fresh] = memo.try_emplace(w, 0);
    if (fresh) it->second = qd_rgb_to_pixel(dst, qd_pixel_to_rgb(src, w));
    return it->second;
  }
};

// Where one copy reads from: the source column of every destination column of the clipped
// area (-1 outside the source), and the source row of a destination row.
struct SourceMap {
  std::vector<int32_t> columns;
  int32_t first_x = 0;
  // Unscaled, the columns with a source form one run: [span_begin, span_end) of `columns`.
  size_t span_begin = 0, span_end = 0;
  bool scaled = false;
  int32_t src_h = 0, dst_h = 0, dst_top = 0, row_shift = 0, src_rows = 0;

  int32_t row(int32_t y) const {
    int64_t off = int64_t(y) - dst_top;
    int64_t sy = (scaled ? off * src_h / dst_h : off) + row_shift;
    return sy >= 0 && sy < src_rows ? int32_t(sy) : -1;
  }
};

SourceMap map_source(const BitsView& src, const QdRect& S, const QdRect& D, const QdRect& C) {
  SourceMap m;
  int32_t src_w = rect_width(S), dst_w = rect_width(D);
  m.src_h = rect_height(S);
  m.dst_h = rect_height(D);
  m.scaled = src_w != dst_w || m.src_h != m.dst_h;
  m.dst_top = D.top;
  m.row_shift = int32_t(S.top) - src.bounds.top;
  m.src_rows = rect_height(src.bounds);
  int32_t src_cols = rect_width(src.bounds);
  int32_t col_shift = int32_t(S.left) - src.bounds.left;
  m.first_x = C.left;
  m.columns.resize(size_t(rect_width(C)));
  for (int32_t x = C.left; x < C.right; ++x) {
    int64_t off = int64_t(x) - D.left;
    int64_t sx = (m.scaled ? off * src_w / dst_w : off) + col_shift;
    m.columns[size_t(x - C.left)] = sx >= 0 && sx < src_cols ? int32_t(sx) : -1;
  }
  size_t n = m.columns.size();
  while (m.span_begin < n && m.columns[m.span_begin] < 0) ++m.span_begin;
  m.span_end = m.span_begin;
  while (m.span_end < n && m.columns[m.span_end] >= 0) ++m.span_end;
  return m;
}

// Raw moves between images of the same format: no conversion, whole pixels of bytes.
void copy_raw(const BitsView& src, const BitsView& dst, const SourceMap& m, const QdRect& C) {
  uint32_t bpp = bytes_per_pixel(dst.depth);
  for (int32_t y = C.top; y < C.bottom; ++y) {
    int32_t sy = m.row(y);
    if (sy < 0) continue;
    int32_t r = y - dst.bounds.top;
    uint8_t* drow = guest_ptr(dst.base + uint32_t(r) * dst.rowBytes);
    const uint8_t* srow = guest_ptr(src.base + uint32_t(sy) * src.rowBytes);
    bool owned_rows = !dst.owner_map || r >= kScreenHeight;
    if (m.scaled) {
      int32_t c0 = m.first_x - dst.bounds.left;
      size_t n = m.columns.size();
      if (owned_rows && bpp == 1) {
        uint8_t* d = drow + c0;
        for (size_t i = 0; i < n; ++i)
          if (int32_t sx = m.columns[i]; sx >= 0) d[i] = srow[sx];
        continue;
      }
      for (size_t i = 0; i < n; ++i) {
        int32_t sx = m.columns[i];
        int32_t c = c0 + int32_t(i);
        if (sx < 0 || (!owned_rows && !qd_view_may_write(dst, c, r))) continue;
        if (bpp == 1) drow[c] = srow[sx];
        else if (bpp == 2) std::memcpy(drow + uint32_t(c) * 2, srow + uint32_t(sx) * 2, 2);
        else std::memcpy(drow + uint32_t(c) * 4, srow + uint32_t(sx) * 4, 4);
      }
      continue;
    }
    size_t i = m.span_begin, end = m.span_end;
    while (i < end) {
      int32_t c = m.first_x + int32_t(i) - dst.bounds.left;
      size_t run_end = end;
      if (!owned_rows) {
        // Split into runs of owned pixels; columns past the map's width are owned.
        if (!qd_view_may_write(dst, c, r)) {
          ++i;
          continue;
        }
        run_end = i + 1;
        while (run_end < end && qd_view_may_write(dst, m.first_x + int32_t(run_end) - dst.bounds.left, r)) ++run_end;
      }
      std::memmove(drow + uint32_t(c) * bpp, srow + uint32_t(m.columns[i]) * bpp, (run_end - i) * bpp);
      i = run_end;
    }
  }
}

}  // namespace

void qd_copy_bits(const BitsView& src_in, const BitsView& dst_in, const QdRect& S, const QdRect& D, int16_t mode,
                  const QdRect& clip) {
  if (rect_empty(S) || rect_empty(D)) return;
  QdRect C = rect_intersect(rect_intersect(D, clip), dst_in.bounds);
  if (rect_empty(C)) return;
  BitsView src = src_in, dst = dst_in;
  src.depth = addressed_depth(src.depth);
  dst.depth = addressed_depth(dst.depth);

  int32_t ch = mode & 63;
  int32_t op = ch < 8 ? ch : ch < 32 ? (ch & 7) : ch == kTransparent ? kTransparent : kSrcCopy;
  SourceMap m = map_source(src, S, D, C);

  if (op == kSrcCopy && src.depth >= 8 && qd_same_colours(src, dst)) {
    copy_raw(src, dst, m, C);
    return;
  }

  QdRgb fg{}, bg{0xFFFF, 0xFFFF, 0xFFFF};
  if (uint32_t port = qd_current_port()) {
    fg = qd_port_fore_rgb(port);
    bg = qd_port_back_rgb(port);
  }
  uint32_t fg_pix = qd_rgb_to_pixel(dst, fg), bg_pix = qd_rgb_to_pixel(dst, bg);
  uint32_t o = src.depth > 8 ? qd_rgb_to_pixel(src, bg) : src.depth == 1 ? 0 : uint32_t(qd_closest_index(src.ctab, bg));
  uint32_t mask = dst.depth == 32 ? 0xFFFFFFu : (1u << dst.depth) - 1;
  Translator translate(src, dst, fg_pix, bg_pix);

  for (int32_t y = C.top; y < C.bottom; ++y) {
    int32_t sy = m.row(y);
    if (sy < 0) continue;
    int32_t r = y - dst.bounds.top;
    for (size_t i = 0; i < m.columns.size(); ++i) {
      int32_t sx = m.columns[i];
      int32_t c = m.first_x + int32_t(i) - dst.bounds.left;
      if (sx < 0 || !qd_view_may_write(dst, c, r)) continue;
      uint32_t w = qd_get_pixel(src, sx, sy);
      bool ink = w != o;
      switch (op) {
        case kSrcCopy: qd_put_pixel(dst, c, r, translate(w)); break;
        case kTransparent:  // as srcOr: only ink pixels are drawn
        case kSrcOr: if (ink) qd_put_pixel(dst, c, r, translate(w)); break;
        case kSrcXor: if (ink) qd_put_pixel(dst, c, r, qd_get_pixel(dst, c, r) ^ mask); break;
        case kSrcBic: if (ink) qd_put_pixel(dst, c, r, bg_pix); break;
        case kNotSrcCopy: qd_put_pixel(dst, c, r, ink ? bg_pix : fg_pix); break;
        case kNotSrcOr: if (!ink) qd_put_pixel(dst, c, r, fg_pix); break;
        case kNotSrcXor: if (!ink) qd_put_pixel(dst, c, r, qd_get_pixel(dst, c, r) ^ mask); break;
        case kNotSrcBic: if (!ink) qd_put_pixel(dst, c, r, bg_pix); break;
      }
    }
  }
}

namespace {

// The image a CopyBits argument names: a BitMap, a PixMap, or a port's portBits field (a
// colour port's PixMap handle). `record` is the BitMap or PixMap record read. False when a
// colour port has no PixMap.
bool argument_view(uint32_t bits, BitsView& view, uint32_t& record) {
  uint16_t word = guest_read16(bits + kBmRowBytes);
  if ((word & 0xC000) == 0xC000) {
    record = qd_deref(guest_read32(bits));
    if (!record) return false;
    view = qd_bitmap_view(record, true);
    return true;
  }
  record = bits;
  view = qd_bitmap_view(bits, (word & kPixMapFlag) != 0);
  return true;
}

// True when the CopyBits destination is the pixel image of `port`.
bool is_port_image(uint32_t port, uint32_t dst_bits, uint32_t dst_record, const BitsView& dst) {
  if (qd_is_colour_port(port)) {
    uint32_t pm = qd_port_pixmap(port);
    return (pm && dst_record == pm) || guest_read32(dst_bits) == guest_read32(port + kPortPixMap);
  }
  return dst_bits == port + kPortBits || dst.base == guest_read32(port + kPortBits + kBmBaseAddr);
}

void h_copy_bits(GuestContext& ctx) {
  uint32_t src_bits = ctx.r[3], dst_bits = ctx.r[4], mask_rgn = ctx.r[8];
  BitsView src, dst;
  uint32_t src_record = 0, dst_record = 0;
  if (!argument_view(src_bits, src, src_record) || !argument_view(dst_bits, dst, dst_record)) return;
  QdRect S = qd_read_rect(ctx.r[5]), D = qd_read_rect(ctx.r[6]);
  int16_t mode = int16_t(ctx.r[7]);

  QdRect clip = dst.bounds;
  uint32_t port = qd_current_port();
  if (port && is_port_image(port, dst_bits, dst_record, dst)) clip = rect_intersect(clip, qd_port_clip_rect(port));
  if (mask_rgn) {
    // The mask acts as its bounding box; a mask without a record hides everything.
    uint32_t p = qd_deref(mask_rgn);
    clip = rect_intersect(clip, p ? qd_read_rect(p + kRgnBBox) : QdRect{});
  }

  log_print(LOG_GFX, "CopyBits %08X(%d) -> %08X(%d) [%d,%d,%d,%d]->[%d,%d,%d,%d] mode %d\n", src.base, src.depth,
            dst.base, dst.depth, S.left, S.top, S.right, S.bottom, D.left, D.top, D.right, D.bottom, mode);
  qd_copy_bits(src, dst, S, D, mode, clip);

  // A copy of a quarter of the screen or more is a new frame: show it now.
  if (dst.base == qd_screen_info().base && !rect_empty(D) &&
      int64_t(rect_width(D)) * rect_height(D) >= int64_t(kScreenWidth) * kScreenHeight / 4)
    present_frame(true);
}

VH_REGISTER_HANDLER("CopyBits", h_copy_bits);

}  // namespace
