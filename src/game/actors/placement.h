// The level's placement table: for each item type and each monster type, how many objects
// the level starts with, keeps, may hold, and may bring back at random. The 1,536-byte block
// is the map's placement chunk and the saved game's "plac" chunk, byte for byte.
#pragma once
#include "game/kit.h"
#include "game/world/objects.h"  // object_location

namespace game {

// The rule for one object type (12 bytes).
struct placement_entry {
  VH_RECORD(placement_entry, 12);
  VH_FIELD(uint16_t, flags, 0);
  VH_FIELD(int16_t, initial_count, 2);
  VH_FIELD(int16_t, minimum_count, 4);
  VH_FIELD(int16_t, maximum_count, 6);
  VH_FIELD(int16_t, random_count, 8);     // random respawns allowed, -1 unlimited
  VH_FIELD(uint16_t, random_chance, 10);  // a respawn when (random() & 0xFFFF) < chance
};
static_assert(placement_entry::kSize == 12);
// placement_entry::flags
constexpr uint16_t kPlacementRandomLocation = 0x0001;

// The block: 64 item entries (types 0..63), then 64 monster entries.
constexpr int32_t kPlacementTypes = 64;
constexpr uint32_t kPlacementTableSize = kPlacementTypes * placement_entry::kSize;  // 768
constexpr uint32_t kPlacementInfoSize = 2 * kPlacementTableSize;                   // 1,536
static_assert(kPlacementInfoSize == 1536);

// The block in the game's data (its address in the slot) and the two tables' addresses,
// held in the TOC and set by load_placement_data.
VH_TOC_SLOT(uint32_t, placement_info, 30236, kPlacementInfoSize);
VH_TOC_VAR(uint32_t, item_placements, 29280);
VH_TOC_VAR(uint32_t, monster_placements, 29276);

inline Ref<placement_entry> item_placement(int32_t type) {
  return table_element<placement_entry>("item_placement", item_placements.get(), type, [] { return kPlacementTypes; });
}
inline Ref<placement_entry> monster_placement(int32_t type) {
  return table_element<placement_entry>("monster_placement", monster_placements.get(), type,
                                        [] { return kPlacementTypes; });
}

// Saved-object types of the map's placement points (the owner kinds are objects.h's).
constexpr int16_t kSavedMonster = 0;
constexpr int16_t kSavedItem = 2;

}  // namespace game
