// Records and globals of the shape collections that the texture mappers and the screen
// module read: the bitmap record every texture, sprite and destination is described by,
// and the number of shading tables per colour table.
#pragma once
#include "game/kit.h"

namespace game {

// A bitmap: its head, then one 32-bit guest address per row (per column for a bitmap
// stored by columns). The game declares the address table with one entry and allocates
// as many as it needs past the head, so a record of 30 bytes is followed by the rest of
// the table (the world window's bitmap has 4,096 entries: 16,414 bytes in all).
struct bitmap_definition {
  VH_RECORD(bitmap_definition, 30);
  VH_FIELD(int16_t, width, 0);
  VH_FIELD(int16_t, height, 2);
  VH_FIELD(int16_t, bytes_per_row, 4);
  VH_FIELD(uint16_t, flags, 6);
  VH_ARRAY_FIELD(uint32_t, row_addresses, 26, 1);  // indexed past its one declared entry
};
constexpr uint16_t kBitmapTransparent = 0x4000;    // texel 0 is not drawn
constexpr uint16_t kBitmapColumnOrder = 0x8000;    // the address table lists columns
constexpr uint32_t kBitmapRowAddresses = 26;

// Guest address of row (or column) `index` of a bitmap, as the game forms it in 32 bits.
inline uint32_t bitmap_row(uint32_t bitmap, int32_t index) {
  return load<uint32_t>(bitmap + kBitmapRowAddresses + 4 * uint32_t(index));
}

// Shading tables per colour table (32, 64 or 256 at 8, 16 or 32 bits per pixel) and the
// bits of light they resolve (5, 6 or 8).
VH_TOC_SLOT(int16_t, shading_level_count, 30704, 2);
VH_TOC_SLOT(int16_t, shading_level_bits, 30700, 2);

}  // namespace game
