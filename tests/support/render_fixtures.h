// Guest-memory builders for renderer tests: destination bitmaps, textures stored by rows
// or by columns (with their opaque runs), the pixel depth and its shading levels, the
// mappers' working tables, and the start value the game's data section holds for the
// static effect's generator. Everything is made from the layouts alone, never with the
// routines under test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace render_test {

// Bytes of one pixel at `depth` bits (8, 16, 32).
inline uint32_t pixel_bytes(int depth) { return uint32_t(depth / 8); }

// A destination bitmap of `width` x `height` pixels at `depth` bits, its rows
// `bytes_per_row` apart (0: width x pixel bytes), every pixel `fill`. In the application heap.
uint32_t make_destination(int width, int height, int depth, uint32_t fill = 0, int bytes_per_row = 0);
// A destination of `width` x `height` pixels at `depth` bits whose rows lie inside a larger
// block, `margin` pixels more on every side, so that a write outside the destination lands
// on the block's guard pixels. The block's pixels are `guard`, the destination's `fill`.
struct FramedDestination {
  uint32_t bitmap = 0;  // the destination
  uint32_t block = 0;   // the block's first pixel
  int width = 0, height = 0, depth = 0, margin = 0;
  // Empty when every pixel of the block outside the destination is still `guard`;
  // otherwise where the first one that is not lies and what it holds.
  std::string changed_guard(uint32_t guard) const;
};
FramedDestination make_framed_destination(int width, int height, int depth, int margin, uint32_t guard,
                                          uint32_t fill);

// Pixel (x, y) of a destination, and writing one (big-endian, as the game stores them).
uint32_t read_pixel(uint32_t bitmap, int x, int y, int depth);
void write_pixel(uint32_t bitmap, int x, int y, int depth, uint32_t value);
// All pixel bytes of a destination, row after row (for comparing whole frames).
std::vector<uint8_t> pixel_bytes_of(uint32_t bitmap, int depth);

// A texture stored by rows: texels[y * width + x]; its table holds `height` row addresses,
// the rows one block. `flags` goes to +6.
uint32_t make_row_texture(int width, int height, const std::vector<uint8_t>& texels, uint16_t flags = 0);

// A shape stored by columns as texture_rectangle draws it: texels[x * height + y]; each
// column keeps only its opaque run (from its first to its last texel other than 0) behind
// the two 16-bit run bounds; an empty column has first = last = 0.
uint32_t make_column_shape(int width, int height, const std::vector<uint8_t>& texels);
// The guest address of column (or row) `index` of a bitmap.
uint32_t bitmap_entry(uint32_t bitmap, int index);

// bit_depth, and shading_level_count and shading_level_bits (32/5, 64/6, 256/8) through
// slots of their own.
void set_pixel_depth(int depth);
// Shading levels of the game at a depth.
int shading_levels(int depth);

// The three working tables, as allocate_texture_tables leaves them (from the heap).
struct MapperTables {
  uint32_t scan_start, scan_end, lines;
};
MapperTables make_mapper_tables();

// The static effect generator's start value: the user's copy of the game holds it in its
// data section; a data section made without that copy gets this synthetic value.
constexpr uint16_t kSyntheticRandomizeSeed = 0x5A3C;
// Places it into guest memory at its TOC word.
void place_randomize_seed_start(uint16_t value = kSyntheticRandomizeSeed);
// Places it into an image of the data section (byte 0 = the section's first byte).
void place_randomize_seed_start(std::vector<uint8_t>& data_section, uint16_t value = kSyntheticRandomizeSeed);

// The transfer modes' three jump tables (polygon, timed polygon and rectangle modes, with
// the case bodies' addresses paired with modes as the synthetic game pairs them) and the
// two debug texts of the projection, placed into guest memory at their TOC words.
void place_transfer_mode_tables();

// The screen messages' three 64-byte text buffers (empty) behind their TOC slots, with
// every expiry 0, and the 3D objects' debug text at its TOC block (with the transfer-mode
// tables above it is all the data section the frame driver reads). Returns the address of
// slot 1's buffer; slots 2 and 3 follow it, 64 bytes apart.
uint32_t place_screen_messages();

}  // namespace render_test
