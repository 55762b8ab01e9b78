// The fields of the game files' records that name an entry of a table or bound a lookup:
// one row a field, with the table it names and what holds it. Each check lists the rows of
// the records it checks in its own source, beside the code that holds them, so that a
// reader sees what is held and what is not; the damage runs walk the same rows and set each
// field to its extremes.
//
// Needs only <cstdint>: the runners include it without the rest of the game.
#pragma once
#include <cstdint>

namespace game {

// The big-endian tag of four characters: a wad chunk's, or a record kind's of a file without
// chunks.
constexpr uint32_t field_tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// Where a field is held.
enum class FieldHeld : uint8_t {
  kAtLoad,  // a value naming no entry of its table refuses the file as it is loaded
  kAtUse,   // the value is kept within its table where the game uses it (an angle reduced
            // to its turn, a shading index clamped at both ends)
};

// The files whose records the rows describe. A saved game carries the map's records (and
// more) in chunks of the same tags, so the map's rows serve it too.
enum class FieldFile : uint8_t { kMap, kSavedGame, kPhysics, kShapes, kSounds, kPreferences };

struct FileField {
  FieldFile file;
  // The records: a wad chunk's tag ('LINS', 'PRpx'...) for the wad files; for the shapes
  // and sounds files, a tag the row's check names in its own source for a kind of record.
  uint32_t chunk;
  uint32_t record_size;  // bytes of one record in the file
  uint32_t offset;       // of the field in its record
  uint8_t width;         // 1, 2 or 4 bytes, big-endian
  bool is_signed;
  uint16_t repeat;       // fields of an array, `width` bytes apart; 1 for a single field
  const char* name;      // "projectile secondary type"
  const char* table;     // what the field names or indexes: "projectiles", "a turn"...
  // The size of that table: the records of chunk `table_chunk` of the same file (its length
  // over `table_record_size`) when it is not 0, else `table_count` (0 for a value that is
  // not an index: a phase, an intensity, a count).
  uint32_t table_chunk;
  uint32_t table_record_size;
  int32_t table_count;
  FieldHeld held;
  // A field that selects a mode or a kind by its value (a screen depth, a damage type, a
  // motion state) rather than naming an entry of its table: the largest of the small values
  // the walks try one by one besides the extremes, 0 for none. A hole among the modes (a
  // depth of 1 between none and 8) is found only so.
  int32_t modes = 0;
};

// True when every row's field, all its elements, lies inside its record: a row reaching past
// it would describe bytes of the next record (or none), and the damage runs could not set it.
template <unsigned N>
constexpr bool rows_within_records(const FileField (&rows)[N]) {
  for (const FileField& r : rows)
    if (r.record_size == 0 || r.offset + uint32_t(r.width) * r.repeat > r.record_size) return false;
  return true;
}

// Each check keeps its rows as an inline constexpr array in a header beside its source
// (the physics check's in game/files/physics_fields.h, say), so that the damage runs, which
// do not link the game, walk the very rows the check holds.

}  // namespace game
