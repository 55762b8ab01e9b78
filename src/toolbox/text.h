// QuickDraw text: bitmap font strikes chosen from the Mac font resources of the open
// resource files (or made from host faces when there are none), measured and drawn pixel
// by pixel into a port's image. Drawing through a window's port onto the screen touches
// only that window's pixels. Every function reads the strike of the port's txFont,
// txSize and txFace. Main thread only.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/font_rasteriser.h"
#include "toolbox/rect.h"

// Face bits of txFace that take part here.
constexpr uint8_t kFaceBold = 1, kFaceItalic = 2, kFaceUnderline = 4;
// Character drawn at the end of truncated text.
constexpr uint8_t kEllipsisChar = 0xC9;
// Width per byte of text measured with no font at all.
constexpr int32_t kPlaceholderCharWidth = 6;

// The strike for (family, size, style), built on first use and kept for the run. Family 1
// is family 3 and a size below 1 is 12; only the bold and italic bits of `style` count.
// A family with no strike falls back to family 3 (logged once per key); with no family 3
// either the strike is a placeholder (valid false). The reference stays valid for the
// rest of the run.
const FontStrike& font_strike_cache(int32_t family, int32_t size, int32_t style);

// Parses a 'FONT' or 'NFNT' resource into a strike with no synthetic styles; valid false
// when the bytes are too short for the header, the image, the location table or the
// offset/width table.
FontStrike font_strike_parse(const std::vector<uint8_t>& bytes);

// Draws `count` bytes on the pen's baseline from the pen's h, in the port's txMode (0
// fills each cell with the background first; 2 and 10 invert; 3 and 11 paint the
// background; others the foreground), clipped to the port's clip rectangle and image,
// underlined when txFace asks; the pen moves right by the text's width even when
// nothing is drawn.
void text_draw(uint32_t port, const uint8_t* bytes, int32_t count);
inline void text_draw(uint32_t port, std::string_view text) {
  text_draw(port, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// Width in pixels of `count` bytes in the port's font, with synthetic bold and the port's
// spExtra on spaces; 6 per byte with no font; 0 for a count below 1.
int32_t text_width(uint32_t port, const uint8_t* bytes, int32_t count);
inline int32_t text_width(uint32_t port, std::string_view text) {
  return text_width(port, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// The font's vertical metrics and widest advance (plus 1 under synthetic bold); all 0
// with no font.
struct FontMetrics {
  int32_t ascent = 0, descent = 0, widMax = 0, leading = 0;
};
FontMetrics text_font_metrics(uint32_t port);

// Draws text wrapped into `box`, clipped to it (the port's clipRgn is restored after):
// lines break at carriage returns and, when too wide, at the last space (else before the
// character that overflows; a line holds at least one character). `just` 0 (or any other value) left-aligns, 1 centres, -1
// right-aligns. Stops below the box or at the end of the text. The box is not erased.
// Every line advances the baseline by at least one pixel.
void text_box_draw(uint32_t port, const uint8_t* bytes, int32_t count, const QdRect& box, int16_t just);
inline void text_box_draw(uint32_t port, std::string_view text, const QdRect& box, int16_t just) {
  text_box_draw(port, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), box, just);
}

// The lines text_box_draw draws: each line's first byte and byte count, its pen h and its
// baseline, in drawing order.
struct TextBoxLine {
  int32_t start = 0, count = 0, h = 0, baseline = 0;
};
std::vector<TextBoxLine> text_box_layout(uint32_t port, const uint8_t* bytes, int32_t count, const QdRect& box,
                                         int16_t just);

// TruncText's core: when `text` is wider than `width`, cuts it to the longest prefix that
// fits with the ellipsis appended and appends the ellipsis (the ellipsis alone when no
// prefix fits). Returns true when it cut.
bool text_truncate(uint32_t port, std::vector<uint8_t>& text, int32_t width);

// Forgets every strike and the decision between Mac and host fonts (tests only).
void text_reset_for_tests();
