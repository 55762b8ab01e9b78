// The running world: the world state record, the fixed arrays allocated once at start-up,
// the per-level map-structure buffer, and the globals of the world tick and of level entry.
// Other modules read and write these; the records of the level geometry are in
// game/world/map.h.
#pragma once
#include "game/kit.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The world state: the running game's and level's changing state, one record of 604 bytes
// (a saved game stores it whole as its chunk 'dwol').
struct world_state_data {
  VH_RECORD(world_state_data, 604);
  VH_FIELD(int32_t, tick_count, 0);            // ticks run since the game started
  VH_FIELD(uint16_t, saved_random_seed, 4);    // the seed of random when the game was saved
  VH_FIELD(int32_t, time_remaining, 6);        // ticks left; the game ends at 0 or below
  VH_FIELD(int16_t, game_type, 10);            // network game kind 0..4
  VH_FIELD(uint16_t, game_options, 12);
  VH_FIELD(int16_t, kill_limit, 14);
  VH_FIELD(uint16_t, initial_random_seed, 16);
  VH_FIELD(int16_t, difficulty_level, 18);
  VH_FIELD(uint16_t, reserved_20, 20);         // copied with the game information
  VH_FIELD(uint16_t, reserved_22, 22);         // copied with the game information
  VH_FIELD(int16_t, player_count, 24);
  VH_FIELD(int16_t, reserved_26, 26);          // -1 at each level start
  VH_FIELD(int16_t, reserved_28, 28);
  VH_FIELD(int16_t, platform_count, 30);
  VH_FIELD(int16_t, endpoint_count, 32);
  VH_FIELD(int16_t, line_count, 34);
  VH_FIELD(int16_t, side_count, 36);
  VH_FIELD(int16_t, polygon_count, 38);
  VH_FIELD(int16_t, reserved_40, 40);
  VH_FIELD(int16_t, map_index_count, 42);      // 16-bit entries of the map-index buffer in use
  VH_FIELD(int16_t, ambient_sound_image_count, 44);
  VH_FIELD(int16_t, random_sound_image_count, 46);
  VH_FIELD(int16_t, object_count, 48);
  VH_FIELD(int16_t, monster_count, 50);
  VH_FIELD(int16_t, projectile_count, 52);
  VH_FIELD(int16_t, effect_count, 54);
  VH_FIELD(int16_t, light_count, 56);
  VH_FIELD(int16_t, annotation_count, 58);
  VH_FIELD(int16_t, reserved_60, 60);
  VH_FIELD(int16_t, saved_object_count, 62);
  VH_FIELD(int16_t, reserved_64, 64);          // 0 at each level start
  VH_FIELD(int16_t, monster_target_cursor, 66);
  VH_FIELD(int16_t, monster_path_cursor, 68);
  VH_FIELD(int16_t, reserved_70, 70);
  VH_FIELD(int16_t, monster_placement_counter, 72);
  VH_FIELD(int16_t, reserved_74, 74);
  VH_ARRAY_FIELD(int16_t, random_monster_counts, 76, 64);  // per monster type
  VH_ARRAY_FIELD(int16_t, live_monster_counts, 204, 64);
  VH_ARRAY_FIELD(int16_t, random_item_counts, 332, 64);    // per item type
  VH_ARRAY_FIELD(int16_t, live_item_counts, 460, 64);
  VH_FIELD(int16_t, level_number, 588);        // index of the level's revisit record
  VH_FIELD(int16_t, level_tally_a, 590);
  VH_FIELD(int16_t, level_tally_b, 592);
  VH_FIELD(int16_t, game_tally_a, 594);        // the levels' +590 summed at each level start
  VH_FIELD(int16_t, game_tally_b, 596);        // the levels' +592 likewise
  VH_FIELD(int16_t, game_point_x, 598);
  VH_FIELD(int16_t, game_point_y, 600);
  VH_FIELD(int16_t, game_player, 602);         // -1 for none
};

// The 18 bytes of game information that new_game copies to +6 (time remaining .. +23).
constexpr uint32_t kGameInformationOffset = 6;
constexpr uint32_t kGameInformationSize = 18;

// ---------------------------------------------------------------------------------------
// Capacities of the fixed arrays and their record sizes.
constexpr int16_t kMaximumObjects = 384;
constexpr int16_t kMaximumMonsters = 220;
constexpr int16_t kMaximumProjectiles = 32;
constexpr int16_t kMaximumEffects = 64;
constexpr int16_t kMaximumLights = 64;
constexpr int16_t kMaximumAnnotations = 20;

constexpr uint32_t kMapInformationSize = 88;
constexpr uint32_t kMonsterArraySize = 220 * 64;
constexpr uint32_t kProjectileArraySize = 32 * 34;
constexpr uint32_t kMapObjectArraySize = 384 * 50;
constexpr uint32_t kEffectArraySize = 64 * 32;
constexpr uint32_t kLightArraySize = 64 * 128;
constexpr uint32_t kMediaArraySize = 16 * 42;
constexpr uint32_t kPlatformArraySize = 64 * 142;
constexpr uint32_t kAmbientSoundImageArraySize = 64 * 16;
constexpr uint32_t kRandomSoundImageArraySize = 64 * 32;
constexpr uint32_t kStainArraySize = 64 * 20;
constexpr uint32_t kMapAnnotationSize = 72;
constexpr uint32_t kMapAnnotationArraySize = kMaximumAnnotations * kMapAnnotationSize;
constexpr uint32_t kSavedObjectArraySize = 384 * 16;
// The map-structure buffer's size at start-up.
constexpr uint32_t kInitialMapStructureSize = 131072;

// An ambient sound image (16 bytes, in the block `ambient_sound_images`): the hum of the
// polygons that name it.
struct ambient_sound_image_data {
  VH_RECORD(ambient_sound_image_data, 16);
  VH_FIELD(uint16_t, flags, 0);
  VH_FIELD(int16_t, sound_index, 2);  // an ambient sound number
  VH_FIELD(int16_t, volume, 4);
};

// ---------------------------------------------------------------------------------------
// The world's blocks. A slot's TOC word holds the address of a pointer variable; the
// effects and lights pointers are held in the TOC itself.
VH_TOC_SLOT(uint32_t, map_information, 31128, 4);
VH_TOC_SLOT(uint32_t, world_state, 31136, 4);
VH_TOC_SLOT(uint32_t, monsters, 30996, 4);
VH_TOC_SLOT(uint32_t, projectiles, 31004, 4);
VH_TOC_SLOT(uint32_t, map_objects, 31044, 4);
VH_TOC_VAR(uint32_t, effects, 16880);
VH_TOC_VAR(uint32_t, lights, 16236);
VH_TOC_SLOT(uint32_t, medias, 31104, 4);
VH_TOC_SLOT(uint32_t, platforms, 31116, 4);
VH_TOC_SLOT(uint32_t, ambient_sound_images, 31112, 4);
VH_TOC_SLOT(uint32_t, random_sound_images, 30988, 4);
VH_TOC_SLOT(uint32_t, stains, 30792, 4);
VH_TOC_SLOT(uint32_t, map_annotations, 30984, 4);
VH_TOC_SLOT(uint32_t, saved_objects, 31120, 4);

// The physics file's game-wide settings ('MIpx'): the slot holds the pointer variable.
VH_TOC_SLOT(uint32_t, physics_globals, 30844, 4);
// physics_globals +26: the ball's item type (+32, its weapon type, is kPhysicsBallWeaponType
// in game/actors/weapons.h).
constexpr uint32_t kPhysicsBallItemType = 26;

// The local player's index (the actors' global, read across the game).
VH_TOC_SLOT(uint32_t, current_player, 31124, 4);
// The player this machine controls: the slot holds the variable that holds its player_data
// address.
VH_TOC_SLOT(uint32_t, local_player, 30948, 4);
// Its index among the players.
VH_TOC_SLOT(int16_t, local_player_index, 30992, 2);
// The index of the player whose view is shown.
VH_TOC_SLOT(int16_t, current_player_index, 30944, 2);

// The running game's world record.
inline Ref<world_state_data> world() { return Ref<world_state_data>{world_state.get()}; }
inline Ref<ambient_sound_image_data> ambient_sound_image(int32_t i) {
  return table_element<ambient_sound_image_data>("ambient_sound_image", ambient_sound_images.get(), i, [] {
    return world().get(world_state_data::ambient_sound_image_count);
  });
}

// The map-structure buffer that holds the level's geometry: its address (0 before the
// first allocation), its size and the offset of its first free byte.
VH_TOC_VAR(uint32_t, map_structure, 16204);
VH_TOC_VAR(int32_t, map_structure_size, 16200);
VH_TOC_VAR(uint32_t, map_structure_used, 16196);
// Capacity of the map-index buffer in 16-bit entries.
VH_TOC_VAR(uint32_t, map_index_capacity, 29348);
// The stain ring's next slot, 0 at each level.
VH_TOC_VAR(int16_t, next_stain_index, 16190);
// Not 0 while the running game is a network game.
VH_TOC_VAR(uint8_t, game_is_networked, 16192);

// The 28 revisit records (levels 0 to 27), one after another in the game's data itself.
constexpr uint32_t kRevisitRecordSize = 9396;
constexpr uint32_t kRevisitRecordCount = 28;
VH_TOC_BLOCK(revisit_records, 16188, kRevisitRecordSize * kRevisitRecordCount);

// The environment definitions of the physics file ('EVpx'): the table's address and its
// number of records, both held in the TOC.
struct environment_definition {
  VH_RECORD(environment_definition, 38);
  VH_FIELD(int16_t, common_collection, 26);          // marked with any of the five below
  VH_ARRAY_FIELD(int16_t, collections, 28, 5);       // -1 for none
};
VH_TOC_VAR(uint32_t, environment_definitions, 16864);
VH_TOC_VAR(uint16_t, number_of_environment_definitions, 16860);
inline Ref<environment_definition> environment_definition_of(int32_t code) {
  return table_element<environment_definition>("environment_definition_of", environment_definitions.get(), code,
                                               [] { return number_of_environment_definitions.get(); });
}

// The overhead map's bits of seen lines and polygons (allocated with the map memory).
VH_TOC_SLOT(uint32_t, overhead_map_line_bits, 30972, 4);
VH_TOC_SLOT(uint32_t, overhead_map_polygon_bits, 30976, 4);

// Mission flags of map_information_data +6.
constexpr uint16_t kMissionExterminate = 0x0001;  // no live aliens may remain
constexpr uint16_t kMissionExplore = 0x0002;      // no polygon of type 17 may remain
constexpr uint16_t kMissionRetrieve = 0x0004;     // no item may remain on the map
constexpr uint16_t kMissionTally = 0x0010;        // the tally test

}  // namespace game
