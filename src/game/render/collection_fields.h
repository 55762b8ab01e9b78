// The shapes file's fields that name an entry of a table or bound a lookup, one row a field.
// The shapes file has no chunks: a row's `chunk` is one of the record kinds below, tags of
// this header's own, each saying where its records lie in a collection block.
//
// The kAtLoad rows are what the collection check refuses as a block is loaded: counts past
// the game's tables, offset tables and bitmaps that leave the block, a low-level shape whose
// bitmap index names no bitmap of its collection. The bitmap's width and height are held
// there too as far as the block goes (never negative, the address table and the pixels
// inside the block), but a bitmap whose table and pixels agree with its flags may still be
// stored otherwise than the reader that draws it needs (rows where the sprite and wall
// mappers take columns, a table shorter than a wall's or a sky's width, columns shorter
// than a wall's filler reads): that is held where the mappers read the table, since which
// reader draws a bitmap is up to the map and the physics at play, not its collection.
// The run bounds at the head of each run lie in the pixels, not at a fixed place in a
// record: the check holds them (0 <= first <= last <= the run's length) but has no row.
//
// For these rows a `table_chunk` that is not 0 names the record kind whose count the
// collection's header holds (a low-level shape's bitmap index counts the collection's
// bitmaps); `table_record_size` is then 0.
//
// The offsets, widths and signedness are the record declarations' own (the check asserts
// each row against them at compile time); they are written out here so that the runners,
// which do not link the game, include this header with no more than <cstdint>.
#pragma once
#include <cstdint>

#include "game/files/file_fields.h"

namespace game {
namespace collection_fields {

// The record kinds of a collection block (each collection's 8-bit and 16-bit variants alike).
constexpr uint32_t kCollection = field_tag("coll");     // the collection's header, at the block's first byte
constexpr uint32_t kLowLevelShape = field_tag("llsh");  // at each offset of the low-level shape offset table
constexpr uint32_t kBitmap = field_tag("bmap");         // at each offset of the bitmap offset table
constexpr uint32_t kCollectionSize = 34, kLowLevelShapeSize = 24, kBitmapSize = 30;

// The game's tables of fixed size that bound a collection's counts.
constexpr int32_t kColors = 258;  // colours of one colour table
constexpr int32_t kColorTables = 16;

constexpr FileField row(uint32_t chunk, uint32_t size, uint32_t offset, uint8_t width, const char* name,
                        const char* table, uint32_t table_chunk, int32_t count, FieldHeld held) {
  return {FieldFile::kShapes, chunk, size, offset, width, true, 1, name, table, table_chunk, 0, count, held};
}
// A count or offset that places a part of the block: held by the block's bounds.
constexpr FileField placing_row(uint32_t offset, uint8_t width, const char* name) {
  return row(kCollection, kCollectionSize, offset, width, name, "the collection block", 0, 0, FieldHeld::kAtLoad);
}

}  // namespace collection_fields

inline constexpr FileField kCollectionFields[] = {
    collection_fields::row(collection_fields::kCollection, collection_fields::kCollectionSize, 6, 2, "colour count",
                           "colours of a colour table", 0, collection_fields::kColors, FieldHeld::kAtLoad),
    collection_fields::row(collection_fields::kCollection, collection_fields::kCollectionSize, 8, 2,
                           "colour table count", "colour tables", 0, collection_fields::kColorTables,
                           FieldHeld::kAtLoad),
    collection_fields::placing_row(10, 4, "colour table offset"),
    collection_fields::placing_row(14, 2, "high-level shape count"),
    collection_fields::placing_row(16, 4, "high-level shape offset table offset"),
    collection_fields::placing_row(20, 2, "low-level shape count"),
    collection_fields::placing_row(22, 4, "low-level shape offset table offset"),
    collection_fields::placing_row(26, 2, "bitmap count"),
    collection_fields::placing_row(28, 4, "bitmap offset table offset"),
    collection_fields::row(collection_fields::kLowLevelShape, collection_fields::kLowLevelShapeSize, 6, 2,
                           "low-level shape bitmap index", "bitmaps of its collection", collection_fields::kBitmap,
                           0, FieldHeld::kAtLoad),
    collection_fields::row(collection_fields::kBitmap, collection_fields::kBitmapSize, 0, 2, "bitmap width",
                           "the bitmap's columns (the address table's entries when stored by columns)", 0, 0,
                           FieldHeld::kAtUse),
    collection_fields::row(collection_fields::kBitmap, collection_fields::kBitmapSize, 2, 2, "bitmap height",
                           "the bitmap's rows (the address table's entries when stored by rows)", 0, 0,
                           FieldHeld::kAtUse),
    collection_fields::row(collection_fields::kBitmap, collection_fields::kBitmapSize, 4, 2, "bitmap bytes per row",
                           "the bitmap's pixels (-1: runs; else at least a row's or column's length)", 0, 0,
                           FieldHeld::kAtLoad),
};
static_assert(rows_within_records(kCollectionFields));

}  // namespace game
