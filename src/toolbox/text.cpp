// Measuring and drawing text from a port's font strike: glyph look-up with the missing
// glyph standing in for absent characters, the imitated bold and italic, the transfer
// modes, underline, clipping and the screen's ownership, wrapped text in a box, and
// truncation with an ellipsis.
#include <algorithm>

#include "runtime/guest_memory.h"
#include "toolbox/copybits.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

namespace {

constexpr uint8_t kSpace = 32, kReturn = 13;
constexpr int16_t kModeSrcCopy = 0, kModeSrcXor = 2, kModeSrcBic = 3, kModeXorPattern = 10, kModeBicPattern = 11;

const FontStrike& port_strike(uint32_t port) {
  return font_strike_cache(int16_t(guest_read16(port + kPortTxFont)), int16_t(guest_read16(port + kPortTxSize)),
                           guest_read8(port + kPortTxFace));
}

// Integer part of the port's spExtra, added to every space.
int32_t space_extra(uint32_t port) { return int32_t(guest_read32(port + kPortSpExtra)) >> 16; }

// Index of the glyph drawn for `ch`: its own, or the missing glyph.
size_t glyph_index(const FontStrike& s, uint8_t ch) {
  size_t missing = size_t(s.lastChar - s.firstChar + 1);
  if (ch < s.firstChar || ch > s.lastChar) return missing;
  size_t i = size_t(ch - s.firstChar);
  return s.owTable[i] == 0xFFFF ? missing : i;
}

// Advance of one character, without spExtra. A strike whose missing glyph is itself
// marked missing gives such characters no width.
int32_t glyph_advance(const FontStrike& s, uint8_t ch) {
  uint16_t ow = s.owTable[glyph_index(s, ch)];
  if (ow == 0xFFFF) return 0;
  return (ow & 0xFF) + (s.syntheticBold ? 1 : 0);
}

bool strike_bit(const FontStrike& s, int32_t row, int32_t column) {
  return (s.bitImage[size_t(row) * size_t(s.rowBytes) + size_t(column / 8)] >> (7 - column % 8)) & 1;
}

// One pixel write in local coordinates, inside the clip and the window's own pixels.
struct Painter {
  BitsView view;
  QdRect clip;
  void put(int32_t x, int32_t y, uint32_t value) const {
    if (y < clip.top || y >= clip.bottom || x < clip.left || x >= clip.right) return;
    int32_t col = x - view.bounds.left, row = y - view.bounds.top;
    if (!qd_view_may_write(view, col, row)) return;
    qd_put_pixel(view, col, row, value);
  }
  void invert(int32_t x, int32_t y) const {
    if (y < clip.top || y >= clip.bottom || x < clip.left || x >= clip.right) return;
    int32_t col = x - view.bounds.left, row = y - view.bounds.top;
    if (!qd_view_may_write(view, col, row)) return;
    uint32_t mask = view.depth >= 32 ? 0xFFFFFFu : (1u << view.depth) - 1;
    qd_put_pixel(view, col, row, qd_get_pixel(view, col, row) ^ mask);
  }
};

void set_clip_region(uint32_t port, const QdRect& r) {
  uint32_t rgn = guest_read32(port + kPortClipRgn);
  uint32_t p = rgn ? guest_read32(rgn) : 0;
  if (!p) return;
  guest_write16(p + kRgnSize, kRectRegionSize);
  qd_write_rect(p + kRgnBBox, r);
}

QdRect clip_region_box(uint32_t port) {
  uint32_t rgn = guest_read32(port + kPortClipRgn);
  uint32_t p = rgn ? guest_read32(rgn) : 0;
  return p ? qd_read_rect(p + kRgnBBox) : QdRect{};
}

}  // namespace

int32_t text_width(uint32_t port, const uint8_t* bytes, int32_t count) {
  if (count < 1) return 0;
  const FontStrike& s = port_strike(port);
  if (!s.valid) return kPlaceholderCharWidth * count;
  int32_t extra = space_extra(port);
  int32_t w = 0;
  for (int32_t i = 0; i < count; ++i) {
    w += glyph_advance(s, bytes[i]);
    if (bytes[i] == kSpace) w += extra;
  }
  return w;
}

FontMetrics text_font_metrics(uint32_t port) {
  const FontStrike& s = port_strike(port);
  if (!s.valid) return {};
  return {s.ascent, s.descent, s.widMax + (s.syntheticBold ? 1 : 0), s.leading};
}

void text_draw(uint32_t port, const uint8_t* bytes, int32_t count) {
  if (count < 1) return;
  const FontStrike& s = port_strike(port);
  int32_t pen_v = int16_t(guest_read16(port + kPortPnLoc));
  int32_t pen_h = int16_t(guest_read16(port + kPortPnLoc + 2));
  if (!s.valid) {
    guest_write16(port + kPortPnLoc + 2, uint16_t(pen_h + kPlaceholderCharWidth * count));
    return;
  }
  Painter paint{qd_bits_view(port), {}};
  paint.clip = rect_intersect(qd_port_clip_rect(port), paint.view.bounds);
  bool visible = !rect_empty(paint.clip);
  int16_t mode = int16_t(guest_read16(port + kPortTxMode));
  uint8_t face = guest_read8(port + kPortTxFace);
  uint32_t fore = visible ? qd_rgb_to_pixel(paint.view, qd_port_fore_rgb(port)) : 0;
  uint32_t back = visible ? qd_rgb_to_pixel(paint.view, qd_port_back_rgb(port)) : 0;
  int32_t extra = space_extra(port);
  int32_t columns = s.rowBytes * 8;
  int32_t top = pen_v - s.ascent;
  int32_t start_h = pen_h;

  for (int32_t n = 0; n < count; ++n) {
    uint8_t ch = bytes[n];
    size_t i = glyph_index(s, ch);
    uint16_t ow = s.owTable[i];
    int32_t advance = glyph_advance(s, ch);
    // Only the rows inside the clip are visited: a strike may be far taller than any port.
    const int32_t first_row = std::max(0, paint.clip.top - top);
    const int32_t end_row = std::min(s.height, paint.clip.bottom - top);
    if (visible && mode == kModeSrcCopy) {
      const int32_t x0 = std::max<int32_t>(pen_h, paint.clip.left);
      const int32_t x1 = std::min<int32_t>(pen_h + advance, paint.clip.right);
      for (int32_t y = top + first_row; y < top + end_row; ++y)
        for (int32_t x = x0; x < x1; ++x) paint.put(x, y, back);
    }
    if (visible && ow != 0xFFFF) {
      int32_t loc = std::max<int32_t>(s.locTable[i], 0);
      int32_t end = std::min<int32_t>(s.locTable[i + 1], columns);
      int32_t origin = pen_h + s.kernMax + (ow >> 8);
      for (int32_t r = first_row; r < end_row; ++r) {
        int32_t slant = s.syntheticItalic ? (s.ascent - r) / 2 : 0;
        for (int32_t c = loc; c < end; ++c) {
          if (!strike_bit(s, r, c)) continue;
          int32_t x = origin + slant + (c - loc);
          for (int32_t copy = 0; copy < (s.syntheticBold ? 2 : 1); ++copy) {
            if (mode == kModeSrcXor || mode == kModeXorPattern)
              paint.invert(x + copy, top + r);
            else
              paint.put(x + copy, top + r, (mode == kModeSrcBic || mode == kModeBicPattern) ? back : fore);
          }
        }
      }
    }
    pen_h += advance;
    if (ch == kSpace) pen_h += extra;
  }
  if (visible && (face & kFaceUnderline)) {
    const int32_t x1 = std::min<int32_t>(pen_h, paint.clip.right);
    for (int32_t x = std::max<int32_t>(start_h, paint.clip.left); x < x1; ++x) paint.put(x, pen_v + 1, fore);
  }
  guest_write16(port + kPortPnLoc + 2, uint16_t(pen_h));
}

bool text_truncate(uint32_t port, std::vector<uint8_t>& text, int32_t width) {
  int32_t length = int32_t(text.size());
  if (length < 1 || text_width(port, text.data(), length) <= width) return false;
  const uint8_t ellipsis = kEllipsisChar;
  int32_t e = text_width(port, &ellipsis, 1);
  int32_t keep = 0;
  for (int32_t i = length; i >= 1; --i) {
    if (text_width(port, text.data(), i) + e <= width) {
      keep = i;
      break;
    }
  }
  text.resize(size_t(keep));
  text.push_back(kEllipsisChar);
  return true;
}

std::vector<TextBoxLine> text_box_layout(uint32_t port, const uint8_t* bytes, int32_t count, const QdRect& box,
                                         int16_t just) {
  std::vector<TextBoxLine> lines;
  FontMetrics m = text_font_metrics(port);
  // A font with no height still moves down a pixel a line, so the box always fills up.
  int32_t line_height = std::max(m.ascent + m.descent + m.leading, 1);
  int32_t box_width = rect_width(box);
  int32_t baseline = box.top + m.ascent;
  int32_t pos = 0;
  while (pos < count && baseline - m.ascent < box.bottom) {
    int32_t start = pos, end = pos, width = 0;
    int32_t last_space = -1;
    while (end < count && bytes[end] != kReturn) {
      // A space is a place to break even when it is itself the character that overflows.
      if (bytes[end] == kSpace) last_space = end;
      width += text_width(port, bytes + end, 1);
      if (width > box_width) {
        if (last_space > start)
          end = last_space;
        else if (end == start)
          end = start + 1;  // a character wider than the box still gets a line of its own
        break;
      }
      ++end;
    }
    int32_t line_width = text_width(port, bytes + start, end - start);
    int32_t h = box.left;
    if (just == 1)
      h = box.left + (box_width - line_width) / 2;
    else if (just == -1)
      h = box.right - line_width;
    lines.push_back({start, end - start, h, baseline});
    pos = end;
    if (pos < count && (bytes[pos] == kReturn || bytes[pos] == kSpace)) ++pos;
    baseline += line_height;
  }
  return lines;
}

void text_box_draw(uint32_t port, const uint8_t* bytes, int32_t count, const QdRect& box, int16_t just) {
  QdRect old_clip = clip_region_box(port);
  set_clip_region(port, rect_intersect(box, old_clip));
  for (const TextBoxLine& line : text_box_layout(port, bytes, count, box, just)) {
    guest_write16(port + kPortPnLoc, uint16_t(line.baseline));
    guest_write16(port + kPortPnLoc + 2, uint16_t(line.h));
    text_draw(port, bytes + line.start, line.count);
  }
  set_clip_region(port, old_clip);
}
