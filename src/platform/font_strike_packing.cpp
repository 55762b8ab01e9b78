/*
 * Draws the fallback box and joins a set of glyph images into one bit image with its lookup
 * tables. Packing takes two passes, because the row size and the smallest offset must be known
 * before any bit or table entry is written.
 */
#include "platform/font_strike_packing.h"

#include <algorithm>

namespace platform_fonts {

Glyph missing_glyph(int size, int ascent, int H) {
  Glyph g;
  // Sizes below 8 get 3 columns, the narrowest box that is still hollow.
  const int B = size / 2 < 4 ? 3 : size / 2;
  g.valid = true;
  g.xOffset = 0;
  g.width = B;
  g.advance = B + 1;
  g.image.assign(size_t(B) * H, 0);
  // Size 12 with ascent 11 inks rows 3 to 10.
  const int top = std::max(ascent - (2 * size) / 3, 0), bottom = std::min(ascent - 1, H - 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < B; ++x)
      if (y == top || y == bottom || x == 0 || x == B - 1) g.image[size_t(y) * B + x] = 1;
  return g;
}

bool pack_strike(const std::vector<Glyph>& glyphs, const CellMetrics& cm, int H, FontStrike& s) {
  s = FontStrike{};
  s.firstChar = 0;
  s.lastChar = 255;
  s.ascent = cm.ascent;
  s.descent = cm.descent;
  s.leading = cm.leading;
  s.height = H;
  long total = 0;
  for (const Glyph& g : glyphs)
    if (g.valid) {
      total += g.width;
      s.widMax = std::max(s.widMax, g.advance);
      s.kernMax = std::min(s.kernMax, g.xOffset);
    }
  if (total > 0x7FFF) return false;
  // Rows are padded to whole 16-bit words: 17 columns take 4 bytes.
  s.rowBytes = int32_t((total + 15) / 16 * 2);
  s.bitImage.assign(size_t(s.rowBytes) * H, 0);
  s.locTable.assign(kGlyphs + 1, 0);
  s.owTable.assign(kGlyphs + 1, 0xFFFF);
  int m = 0;
  for (int i = 0; i < kGlyphs; ++i) {
    const Glyph& g = glyphs[i];
    // Set for missing glyphs too, which gives them an empty column range.
    s.locTable[i] = int16_t(m);
    if (!g.valid) continue;
    // With kernMax -3, offset -1 and advance 7 this gives 0x0207.
    s.owTable[i] = uint16_t(std::min(g.xOffset - s.kernMax, 255) << 8 | g.advance);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.image[size_t(y) * g.width + x]) {
          const int col = m + x;
          s.bitImage[size_t(y) * s.rowBytes + col / 8] |= uint8_t(0x80 >> (col % 8));
        }
    m += g.width;
  }
  s.locTable[kGlyphs] = int16_t(m);
  s.valid = true;
  return true;
}

}  // namespace platform_fonts
