// Revisited levels: the record each level 0 to 27 keeps of what it held when the players
// left it (items, monsters and loose objects, the wall lines broken, the polygons seen on
// the overhead map), and the limits its reader holds to. The 28 records lie in the game's
// data itself (revisit_records, game/world/world.h); a saved game keeps them as 'lvlo'.
#pragma once
#include "game/kit.h"

namespace game {

// One object of a left level (24 bytes).
struct revisit_entry {
  VH_RECORD(revisit_entry, 24);
  VH_FIELD(int16_t, owner_kind, 0);  // 2 monster, 5 item, 7 loose object; others are skipped
  VH_FIELD(int16_t, type, 2);        // item or monster type; the owner index for kind 7
  VH_FIELD(uint32_t, shape, 4);      // the object's shape word (map object +10); kind 7's
  // An object_location (game/world/objects.h) at +8.
  VH_FIELD(uint32_t, location_xy, 8);
  VH_FIELD(int16_t, x, 8);
  VH_FIELD(int16_t, y, 10);
  VH_FIELD(int16_t, z, 12);          // above the floor, or below the ceiling with 0x0002
  VH_FIELD(int16_t, polygon, 14);
  VH_FIELD(int16_t, facing, 16);
  VH_FIELD(int16_t, unused_18, 18);  // always 0
  VH_FIELD(uint16_t, location_flags, 20);
  VH_FIELD(uint16_t, object_flags, 22);  // the map object's flags when the level was left
};
constexpr uint32_t kRevisitEntryLocationOffset = 8;

constexpr int32_t kRevisitMaximumEntries = 384;
constexpr int32_t kRevisitMaximumBrokenLines = 50;
constexpr uint32_t kRevisitPolygonBitsCapacity = 64;

// One level's record (9,396 bytes).
struct revisit_record {
  VH_RECORD(revisit_record, 9396);
  VH_FIELD(int32_t, valid, 0);          // 1 once the level has been left
  VH_FIELD(int32_t, object_count, 4);
  VH_ARRAY_FIELD(uint8_t, objects, 8, kRevisitMaximumEntries * 24);  // revisit_entry each
  VH_FIELD(int32_t, broken_line_count, 9224);
  VH_ARRAY_FIELD(int16_t, broken_lines, 9228, kRevisitMaximumBrokenLines);
  VH_FIELD(int32_t, polygon_bits_length, 9328);
  VH_ARRAY_FIELD(uint8_t, polygon_bits, 9332, kRevisitPolygonBitsCapacity);
};
static_assert(revisit_entry::kSize == 24 && revisit_record::kSize == 9396);
static_assert(revisit_record::objects.offset + kRevisitMaximumEntries * revisit_entry::kSize ==
              revisit_record::broken_line_count.offset);

// Entry i of a record: held to the record's object count, at most the 384 it has room for.
inline Ref<revisit_entry> revisit_entry_at(uint32_t record, int32_t i) {
  return table_element<revisit_entry>("revisit_entry_at", record + revisit_record::objects.offset, i, [record] {
    const int32_t n = Ref<revisit_record>{record}.get(revisit_record::object_count);
    return n > kRevisitMaximumEntries ? kRevisitMaximumEntries : n;
  });
}

// Location flags of an entry: z from the ceiling; the monster flags carried over.
constexpr uint16_t kRevisitCeilingRelative = 0x0002;
constexpr uint16_t kRevisitMonsterFlag0008 = 0x0004;  // monster flag 0x0008
constexpr uint16_t kRevisitMonsterFlag0010 = 0x0008;  // monster flag 0x0010
constexpr uint16_t kRevisitMonsterFlag0100 = 0x0040;  // monster flag 0x0100
constexpr uint16_t kRevisitMonsterFlag0020 = 0x0080;  // monster flag 0x0020

// What a revisit does to a broken line's flags.
constexpr uint16_t kRevisitLineFlagsCleared = 0x4000 | 0x0040;
constexpr uint16_t kRevisitLineFlagsSet = 0x2000 | 0x0200 | 0x0100;

}  // namespace game
