// Packing of rendered glyphs into a FontStrike, shared by the rasterisers of every host.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/font_rasteriser.h"

namespace platform_fonts {

constexpr int kGlyphs = 257;  // characters 0 to 255, then the missing-character glyph
constexpr int kMissing = 256;

struct Glyph {
  bool valid = false;
  int xOffset = 0;  // left edge of the image from the pen, 0 or negative
  int width = 0;    // image columns
  int advance = 0;
  std::vector<uint8_t> image;  // width x rows, 1 = ink
};

// The line of the face at the strike's size.
struct CellMetrics {
  int ascent = 0, descent = 0, leading = 0;
};

// The hollow box drawn for every missing character: about half the size wide and two
// thirds of it tall, standing on the baseline, in a cell H rows tall.
Glyph missing_glyph(int size, int ascent, int H);

// Packs the glyphs (kGlyphs of them) side by side into the strike. False when the columns
// do not fit the signed 16-bit location table.
bool pack_strike(const std::vector<Glyph>& glyphs, const CellMetrics& cm, int H, FontStrike& s);

}  // namespace platform_fonts
