// The check a collection block passes before it is kept: the shapes file's offsets, counts,
// sizes and run heads are what the accessors, the row tables, the remapping and the shape
// PixMap's colour table write through, so a damaged collection must never be loaded.
#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/files/file_field_rows.h"
#include "game/render/collection_fields.h"
#include "game/render/shapes.h"

namespace game {
namespace {

// The rows are the record declarations' fields: where a declaration moves, the rows must.
template <class... Args>
constexpr bool row_is(Args... args) {
  return has_row(kCollectionFields, args...);
}
using collection_fields::kBitmap;
using collection_fields::kCollection;
using collection_fields::kLowLevelShape;
using C = collection_definition;
static_assert(row_is(kCollection, C::color_count) && row_is(kCollection, C::clut_count) &&
              row_is(kCollection, C::color_table_offset));
static_assert(row_is(kCollection, C::high_level_shape_count) &&
              row_is(kCollection, C::high_level_shape_offset_table_offset));
static_assert(row_is(kCollection, C::low_level_shape_count) &&
              row_is(kCollection, C::low_level_shape_offset_table_offset));
static_assert(row_is(kCollection, C::bitmap_count) && row_is(kCollection, C::bitmap_offset_table_offset));
static_assert(row_is(kLowLevelShape, low_level_shape_definition::bitmap_index));
static_assert(row_is(kBitmap, bitmap_definition::width) && row_is(kBitmap, bitmap_definition::height) &&
              row_is(kBitmap, bitmap_definition::bytes_per_row));
static_assert(collection_fields::kColors == kMaximumCollectionColors &&
              collection_fields::kColorTables == kMaximumColorTables);

struct Block {
  uint32_t base;
  uint64_t length;
  // True when [offset, offset + size) lies inside the block.
  bool holds(int64_t offset, int64_t size) const {
    return offset >= 0 && size >= 0 && uint64_t(offset) + uint64_t(size) <= length;
  }
  int16_t s16_at(int64_t offset) const { return load<int16_t>(base + uint32_t(offset)); }
  int32_t s32_at(int64_t offset) const { return load<int32_t>(base + uint32_t(offset)); }
};

// The parts of a block as [begin, end) byte ranges: what the game only reads (the header,
// the colours, the offset tables, the shape definitions), and the bitmaps, whose address
// tables it fills in and whose pixels it remaps whenever the colour environment changes.
struct Parts {
  std::vector<std::pair<int64_t, int64_t>> read, bitmaps;
  void add_read(int64_t at, int64_t size) {
    if (size > 0) read.push_back({at, at + size});
  }
};

// The offset table of `count` items at `table`, each item `item_size` bytes long, past the
// header and inside the block.
bool items_are_inside(const Block& b, int32_t count, int32_t table, int64_t item_size, Parts* parts) {
  if (count < 0) return false;
  if (count == 0) return true;
  if (!b.holds(table, int64_t(count) * 4)) return false;
  parts->add_read(table, int64_t(count) * 4);
  for (int32_t i = 0; i < count; ++i) {
    int64_t at = b.s32_at(int64_t(table) + 4 * i);
    if (at < int64_t(collection_definition::kSize) || !b.holds(at, item_size)) return false;
    parts->add_read(at, item_size);
  }
  return true;
}

// The bitmap at `at`, past the header and inside the block; `end` is where the last byte it
// uses ends.
bool bitmap_is_inside(const Block& b, int64_t at, int64_t* end) {
  if (at < int64_t(collection_definition::kSize) || !b.holds(at, bitmap_definition::kSize)) return false;
  int32_t width = b.s16_at(at), height = b.s16_at(at + 2), bytes_per_row = b.s16_at(at + 4);
  bool columns = (uint16_t(b.s16_at(at + 6)) & kBitmapColumnOrder) != 0;
  if (width < 0 || height < 0) return false;
  int64_t n = columns ? width : height, m = columns ? height : width;
  // The address table and the pixels, 4 bytes past the table's end.
  int64_t pixels = at + 30 + 4 * n;
  if (!b.holds(at + kBitmapRowAddresses, 4 * n)) return false;
  *end = std::max<int64_t>(at + bitmap_definition::kSize, at + kBitmapRowAddresses + 4 * n);
  if (bytes_per_row == -1) {
    int64_t run = pixels;
    for (int64_t k = 0; k < n; ++k) {
      if (!b.holds(run, 4)) return false;
      int32_t first = b.s16_at(run), last = b.s16_at(run + 2);
      if (first < 0 || last < first || last > m) return false;
      if (!b.holds(run + 4, last - first)) return false;
      run += 4 + (last - first);
    }
    *end = std::max(*end, run);
    return true;
  }
  if (bytes_per_row < m) return false;  // rows (or columns) never overlap
  if (n == 0) return true;
  *end = std::max(*end, pixels + (n - 1) * bytes_per_row + m);
  return b.holds(pixels, (n - 1) * bytes_per_row + m);
}

// A bitmap that overlaps what the game reads, or another bitmap, would change them when its
// table is filled in or its pixels remapped: each bitmap keeps to itself (two offsets naming
// the same bitmap name one bitmap).
bool bitmaps_stay_apart(const Parts& parts) {
  struct Range {
    int64_t begin, end;
    bool bitmap;
  };
  std::vector<Range> all;
  for (const auto& [begin, end] : parts.read) all.push_back({begin, end, false});
  for (const auto& [begin, end] : parts.bitmaps) all.push_back({begin, end, true});
  std::sort(all.begin(), all.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  int64_t read_end = 0, bitmap_end = 0, bitmap_begin = -1;
  for (const Range& r : all) {
    if (r.bitmap) {
      if (r.begin < read_end || (r.begin < bitmap_end && r.begin != bitmap_begin)) return false;
      bitmap_begin = r.begin;
      bitmap_end = std::max(bitmap_end, r.end);
    } else {
      if (r.begin < bitmap_end) return false;
      read_end = std::max(read_end, r.end);
    }
  }
  return true;
}

}  // namespace

bool collection_block_is_sound(uint32_t block, uint32_t length) {
  const Block b{block, length};
  if (!b.holds(0, collection_definition::kSize)) return false;
  Parts parts;
  parts.add_read(0, collection_definition::kSize);
  Ref<collection_definition> def{block};
  // The header's counts of the game's fixed tables: none past its table.
  for (const FileField& row : kCollectionFields)
    if (row.chunk == kCollection && row.table_count > 0) {
      const int32_t count = row.width == 2 ? b.s16_at(row.offset) : b.s32_at(row.offset);
      if (count < 0 || count > row.table_count) return false;
    }
  int32_t colors = def.get(collection_definition::color_count);
  int32_t tables = def.get(collection_definition::clut_count);
  // The colour environment remaps colour table 0 of every collection with colours.
  if (colors > 0 && tables == 0) return false;
  const int64_t color_bytes = int64_t(colors) * tables * 8;
  const int32_t color_table = def.get(collection_definition::color_table_offset);
  if (!b.holds(color_table, color_bytes)) return false;
  if (color_bytes > 0 && color_table < int32_t(collection_definition::kSize)) return false;
  parts.add_read(color_table, color_bytes);

  if (!items_are_inside(b, def.get(collection_definition::high_level_shape_count),
                        def.get(collection_definition::high_level_shape_offset_table_offset),
                        high_level_shape_definition::kSize, &parts))
    return false;

  int32_t bitmaps = def.get(collection_definition::bitmap_count);
  int32_t bitmap_table = def.get(collection_definition::bitmap_offset_table_offset);
  int32_t shapes = def.get(collection_definition::low_level_shape_count);
  int32_t shape_table = def.get(collection_definition::low_level_shape_offset_table_offset);
  if (!items_are_inside(b, shapes, shape_table, low_level_shape_definition::kSize, &parts)) return false;
  if (bitmaps < 0) return false;
  if (bitmaps > 0) {
    if (!b.holds(bitmap_table, int64_t(bitmaps) * 4)) return false;
    parts.add_read(bitmap_table, int64_t(bitmaps) * 4);
  }
  // Every index of a low-level shape into the collection's bitmaps names one.
  for (int32_t i = 0; i < shapes; ++i) {
    const int64_t shape = b.s32_at(int64_t(shape_table) + 4 * i);
    for (const FileField& row : kCollectionFields)
      if (row.chunk == kLowLevelShape && row.table_chunk == kBitmap) {
        const int32_t index = b.s16_at(shape + row.offset);
        if (index < 0 || index >= bitmaps) return false;
      }
  }
  for (int32_t i = 0; i < bitmaps; ++i) {
    const int64_t at = b.s32_at(int64_t(bitmap_table) + 4 * i);
    int64_t end = 0;
    if (!bitmap_is_inside(b, at, &end)) return false;
    parts.bitmaps.push_back({at, end});
  }
  return bitmaps_stay_apart(parts);
}

}  // namespace game
