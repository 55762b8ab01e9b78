// Shape collections: the shapes file's header table, the layout of a loaded collection
// (definition, colour tables, high- and low-level shapes, bitmaps), the shape PixMap, and
// the host-side check every collection block passes before it is kept.
#pragma once
#include <cstdint>
#include <string>

#include "game/kit.h"
#include "game/render/screen.h"  // bit_depth

namespace game {

// One entry of the shapes file's header table (and, as read, of the table in memory).
struct collection_header {
  VH_RECORD(collection_header, 32);
  VH_FIELD(int16_t, status, 0);  // marks: kCollectionLoad, kCollectionUnload, kCollectionStrip
  VH_FIELD(uint16_t, flags, 2);
  VH_FIELD(int32_t, offset8, 4);   // -1: the collection does not exist
  VH_FIELD(int32_t, length8, 8);
  VH_FIELD(int32_t, offset16, 12);  // -1: no 16-bit variant
  VH_FIELD(int32_t, length16, 16);
  VH_FIELD(uint32_t, collection_handle, 20);     // 0: not loaded
  VH_FIELD(uint32_t, shading_tables_handle, 24);
};
constexpr int16_t kCollectionLoad = 0x0001, kCollectionUnload = 0x0002, kCollectionStrip = 0x0004;
constexpr int32_t kCollectionCount = 1024;
constexpr uint32_t kCollectionHeaderTableBytes = 32 * kCollectionCount;

// The head of a loaded collection block; every offset counts from its first byte.
struct collection_definition {
  VH_RECORD(collection_definition, 34);
  VH_FIELD(int16_t, type, 2);  // 3: 8-bit shading tables at every depth, no tinting table
  VH_FIELD(int16_t, color_count, 6);
  VH_FIELD(int16_t, clut_count, 8);
  VH_FIELD(int32_t, color_table_offset, 10);
  VH_FIELD(int16_t, high_level_shape_count, 14);
  VH_FIELD(int32_t, high_level_shape_offset_table_offset, 16);
  VH_FIELD(int16_t, low_level_shape_count, 20);
  VH_FIELD(int32_t, low_level_shape_offset_table_offset, 22);
  VH_FIELD(int16_t, bitmap_count, 26);
  VH_FIELD(int32_t, bitmap_offset_table_offset, 28);
  VH_FIELD(int16_t, pixels_to_world, 32);
};

struct color_entry {
  VH_RECORD(color_entry, 8);
  VH_FIELD(uint8_t, flags, 0);
  VH_FIELD(uint8_t, value, 1);
  VH_FIELD(uint16_t, red, 2);
  VH_FIELD(uint16_t, green, 4);
  VH_FIELD(uint16_t, blue, 6);
};

// A high-level shape's animation: the fixed part of its definition from +38; the low-level
// shape indexes follow it, one per view and frame.
struct shape_animation_data {
  VH_RECORD(shape_animation_data, 50);
  VH_FIELD(int16_t, view_kind, 0);  // 10: a set of still frames, never stepped
  VH_FIELD(int16_t, frames_per_view, 2);
  VH_FIELD(int16_t, ticks_per_frame, 4);
  VH_FIELD(int16_t, key_frame, 6);
  VH_FIELD(int16_t, transfer_mode, 8);  // 0: none (the object's own may apply)
  VH_FIELD(int16_t, transfer_mode_period, 10);
  VH_FIELD(int16_t, first_frame_sound, 12);  // -1 none
  VH_FIELD(int16_t, key_frame_sound, 14);
  VH_FIELD(int16_t, last_frame_sound, 16);
  VH_FIELD(int16_t, loop_frame, 20);
};

struct high_level_shape_definition {
  VH_RECORD(high_level_shape_definition, 88);  // the fixed part; indexes follow
  VH_RECORD_FIELD(shape_animation_data, animation, 38);
  VH_FIELD(int16_t, first_frame_sound, 50);
  VH_FIELD(int16_t, key_frame_sound, 52);
  VH_FIELD(int16_t, last_frame_sound, 54);
};
constexpr uint32_t kShapeAnimationDataOffset = 38;

struct low_level_shape_definition {
  VH_RECORD(low_level_shape_definition, 24);
  VH_FIELD(uint16_t, flags, 0);                    // 0x8000 mirrored
  VH_FIELD(int32_t, minimum_light_intensity, 2);  // 16.16
  VH_FIELD(int16_t, bitmap_index, 6);
  VH_FIELD(int16_t, world_left, 16);
  VH_FIELD(int16_t, world_right, 18);
  VH_FIELD(int16_t, world_top, 20);
  VH_FIELD(int16_t, world_bottom, 22);
};

// A bitmap's 30-byte head; its address table (row_addresses, one word per row, or per
// column in column order) runs on past the head, and the pixels start 4 bytes after it.
struct bitmap_definition {
  VH_RECORD(bitmap_definition, 30);
  VH_FIELD(int16_t, width, 0);
  VH_FIELD(int16_t, height, 2);
  VH_FIELD(int16_t, bytes_per_row, 4);  // -1: runs
  VH_FIELD(uint16_t, flags, 6);
  VH_ARRAY_FIELD(uint32_t, row_addresses, 26, 1);  // entry i at +26 + 4i (not bounded here)
};
constexpr uint16_t kBitmapTransparent = 0x4000;  // texel 0 is not drawn
constexpr uint16_t kBitmapColumnOrder = 0x8000;  // the address table lists columns
constexpr uint32_t kBitmapRowAddresses = 26;

// Guest address of row (or column) `index` of a bitmap, as the game forms it in 32 bits.
inline uint32_t bitmap_row(uint32_t bitmap, int32_t index) {
  return load<uint32_t>(bitmap + kBitmapRowAddresses + 4 * uint32_t(index));
}

// The readers that index a texture's address table themselves hold the table to what it
// has: a damaged shapes file may say anything its collection check lets through (a table
// of `height` entries read as `width` columns, runs read as texels), and the entries past
// the table are pixels, not addresses.
//
// True when `bitmap` is a shape of column runs: stored by columns, one run per column.
bool bitmap_is_column_runs(uint32_t bitmap);
// True when `bitmap` is plain (not runs) and a reader that takes entries 0 .. entries - 1
// of its table and reads `bytes` bytes from each address stays within the bitmap's pixels
// (each entry bytes_per_row after the one before, as the table is filled in).
bool plain_bitmap_holds(uint32_t bitmap, int32_t entries, int64_t bytes);

// The Toolbox records the shape PixMap is made of (Apple's layouts).
struct PixMap {
  VH_RECORD(PixMap, 50);
  VH_FIELD(uint32_t, baseAddr, 0);
  VH_FIELD(int16_t, rowBytes, 4);
  VH_FIELD(int16_t, bounds_top, 6);
  VH_FIELD(int16_t, bounds_left, 8);
  VH_FIELD(int16_t, bounds_bottom, 10);
  VH_FIELD(int16_t, bounds_right, 12);
  VH_FIELD(int16_t, pixelType, 30);
  VH_FIELD(int16_t, pixelSize, 32);
  VH_FIELD(int16_t, cmpCount, 34);
  VH_FIELD(int16_t, cmpSize, 36);
  VH_FIELD(uint32_t, pmTable, 42);
  VH_FIELD(uint32_t, pmReserved, 46);
};
struct ColorTable {
  VH_RECORD(ColorTable, 8);
  VH_FIELD(int32_t, ctSeed, 0);
  VH_FIELD(int16_t, ctFlags, 4);
  VH_FIELD(int16_t, ctSize, 6);
};
constexpr uint32_t kColorSpecTable = 8;          // ctTable: ColorSpecs of 8 bytes
constexpr uint32_t kShapeColorTableBytes = 2064;  // head and 256 ColorSpecs
constexpr uint32_t kGDevicePixMap = 22;           // gdPMap of a GDevice

// Globals of the shapes file and the shape PixMap.
VH_TOC_TABLE(collection_header, collection_headers, 30048, kCollectionCount);
// Collection `index`'s entry of the shapes file's header table.
inline Ref<collection_header> collection_header_of(int32_t index) {
  return table_element<collection_header>("collection_header_of", collection_headers.address(), index,
                                          [] { return kCollectionCount; });
}
// Whether a collection code, as a routine hands it to the collection accessors (which take
// it whole, colour-table bits and all), names an entry of the headers. A shape or texture
// of a damaged file may name none; the routines that take such a code from a descriptor
// without masking it draw, stain or play nothing with it rather than read outside the table.
inline bool code_names_a_collection(int32_t code) { return code >= 0 && code < kCollectionCount; }
VH_TOC_VAR(int16_t, shapes_file_refnum, 29004);
VH_TOC_VAR(uint32_t, shape_pixmap_buffer, 29000);
VH_TOC_VAR(uint32_t, shape_pixmap, 28996);
VH_TOC_VAR(uint32_t, shape_pixmap_color_table, 28992);

// Globals of the screen set-up and of the colour environment that the shapes code reads
// (bit_depth is in game/render/screen.h).
VH_TOC_SLOT(uint32_t, world_device, 30932, 4);        // GDHandle of the game's screen
VH_TOC_SLOT(int16_t, shading_table_bytes, 30668, 2);  // bytes of one shading table
// Shading tables per colour table (32, 64 or 256 at 8, 16 or 32 bits per pixel) and the
// bits of light they resolve (5, 6 or 8).
VH_TOC_SLOT(int16_t, shading_level_count, 30704, 2);
VH_TOC_SLOT(int16_t, shading_level_bits, 30700, 2);

// The host-side check of a collection block of `length` bytes at guest address `block`,
// made before a loaded collection is kept: every offset table, high-level and low-level
// shape, bitmap head, address table, row and run lies inside the block, counts are not
// negative, a low-level shape names an existing bitmap, at most 258 colours per table and
// at most 16 colour tables. Such a block can be reached through every accessor and bitmap
// helper without reading or writing outside it. A stripped block (low-level shape and
// bitmap counts 0) passes on its colour tables and high-level shapes alone.
bool collection_block_is_sound(uint32_t block, uint32_t length);

// A shape's colour-table number, held to the loaded collection's colour tables: a number
// the collection has (0 .. its count - 1) as it is, any other 0 (logged once a collection).
// The number comes from a descriptor of another file (a map's texture, the physics model, a
// saved game's player team), and the collection's blocks hold only its own tables.
int32_t colour_table_of_collection(int32_t collection, int32_t table);

// The Mac name of the shapes file open ("" when none), and whether the last load_collection
// refused the collection's block as damaged: its block fails its check, or the header names
// bytes the file does not hold (false after a load that failed for memory).
std::string shapes_file_name();
bool last_collection_load_refused();
// After a load_collection of `collection` that failed: when the load refused the block as
// damaged, the warning that names the shapes file (the fault is the file's, not memory's),
// shown before the caller's own alert. Nothing after a load that failed for memory.
void warn_of_refused_collection(Routine& self, int16_t collection);
constexpr int32_t kMaximumCollectionColors = 258;
constexpr int32_t kMaximumColorTables = 16;

}  // namespace game
