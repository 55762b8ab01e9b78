// Writes shapes files for tests: collections (colour tables, high- and low-level shapes,
// bitmaps in rows, columns or runs) laid out as collection blocks, and the file of 1,024
// 32-byte collection headers followed by the blocks, each collection in an 8-bit variant,
// a 16-bit variant or both. Independent of the game's shapes code.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace shapes_writer {

struct Color {
  uint8_t flags = 0;
  uint8_t value = 0;
  uint16_t red = 0, green = 0, blue = 0;
};

// One run: the positions first .. last - 1 of a row (or column), with their pixels.
struct Run {
  int16_t first = 0, last = 0;
  std::vector<uint8_t> pixels;  // last - first bytes
};

struct Bitmap {
  int16_t width = 0, height = 0;
  bool column_order = false;
  uint16_t other_flags = 0;     // flag bits besides column order
  int16_t bytes_per_row = 0;    // -1: runs
  std::vector<uint8_t> pixels;  // rows (or columns) of bytes_per_row bytes
  std::vector<Run> runs;        // one per row (or column) when bytes_per_row is -1
  // Drawn as a sprite (a thing in the world, a weapon or item in view, an effect, a
  // projectile): the renderer reads such a bitmap as one run per column, so it must be
  // stored by columns as runs that lie within its height. collection_block refuses one
  // that is not.
  bool sprite = false;
};
// A bitmap of rows (or columns) of `stride` bytes, pixel (entry k, byte i) = fill(k, i),
// padding bytes 0xEE.
Bitmap plain_bitmap(int16_t width, int16_t height, bool column_order, int16_t stride, uint8_t base);
// A bitmap of runs: entry k covers first[k] .. last[k] - 1 with pixels base + k*16 + i.
Bitmap run_bitmap(int16_t width, int16_t height, bool column_order, const std::vector<std::pair<int16_t, int16_t>>& spans,
                  uint8_t base);
// A sprite: a bitmap of column runs (as run_bitmap, column order) marked as drawn as one.
Bitmap sprite_bitmap(int16_t width, int16_t height, const std::vector<std::pair<int16_t, int16_t>>& spans,
                     uint8_t base);

struct HighLevel {
  int16_t view_kind = 0, frames_per_view = 1, ticks_per_frame = 1, key_frame = 0;
  int16_t sounds[3] = {-1, -1, -1};  // first frame, key frame, last frame
  int16_t transfer_mode = 0, transfer_period = 0;  // 0: none (the object's own may apply)
};

struct LowLevel {
  int16_t bitmap_index = 0;
  int16_t left = 0, right = 0, top = 0, bottom = 0;
};

struct Collection {
  int16_t type = 1;
  int16_t pixels_to_world = 1;
  std::vector<std::vector<Color>> color_tables;  // all of the same length
  std::vector<HighLevel> high;
  std::vector<LowLevel> low;
  std::vector<Bitmap> bitmaps;
};
// A collection of `colors` colours in `tables` tables (colour i of table t: value i,
// red 1000 t + i, green 2 i, blue 3 i; colour 5 flagged 0x80), one high-level shape,
// and one low-level shape per bitmap.
Collection simple_collection(int colors, int tables, std::vector<Bitmap> bitmaps);

// A collection block and where its parts landed (offsets from the block's start).
struct Block {
  std::vector<uint8_t> bytes;
  uint32_t color_tables = 0, high_table = 0, low_table = 0, bitmap_table = 0;
  std::vector<uint32_t> high_offsets, low_offsets, bitmap_offsets;
};
// Throws std::invalid_argument, naming the bitmap, for a bitmap whose runs do not match it
// (one run per row or column, each with last - first pixels) and for a sprite bitmap that is
// not stored by columns as runs within its height.
Block collection_block(const Collection& c);

// One collection of the file: its stored variants (absent: offset -1 in the header).
struct Entry {
  std::optional<std::vector<uint8_t>> block8, block16;
};
// The file: the 32,768-byte header table, then the blocks in collection order, 8-bit
// variant first.
std::vector<uint8_t> shapes_file(const std::map<int, Entry>& collections);

// The synthetic shapes file for whole-game runs: an interface collection (0), walls (1),
// sprites in column runs (2), the main menu's background and buttons (3), scenery (4) and
// items (5), each with private colours, in 8-bit and 16-bit variants.
std::vector<uint8_t> synthetic_shapes_file();

}  // namespace shapes_writer
