// Platforms and control panels: the 64 platform records (also the map and saved-game chunk
// 'PLAT'), the level's description of a platform (map chunk 'plat'), the platform
// definitions lying in the game's data, their static and dynamic flag words, and the
// control panel definitions of the physics file ('CPpx') with the side fields they use.
#pragma once
#include "game/kit.h"
#include "game/world/map.h"
#include "game/world/mathematics.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The level's description of a platform (32 bytes; map chunk 'plat', and the defaults of a
// platform definition).
struct map_platform {
  VH_RECORD(map_platform, 32);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(int16_t, speed, 2);
  VH_FIELD(int16_t, delay, 4);
  VH_FIELD(int16_t, top_level, 6);       // -1: from the surrounding polygons
  VH_FIELD(int16_t, bottom_level, 8);    // -1: from the surrounding polygons
  VH_FIELD(uint32_t, static_flags, 10);
  VH_FIELD(int16_t, polygon_index, 14);
  VH_FIELD(int16_t, tag, 16);
  VH_FIELD(int16_t, access_level, 18);
  // +20..+31: not read.
};

// The lists of polygons and lines around one vertex of a platform's polygon (entries of
// the map-index buffer).
struct vertex_owner_data {
  VH_RECORD(vertex_owner_data, 8);
  VH_FIELD(int16_t, first_polygon_entry, 0);
  VH_FIELD(int16_t, polygon_entry_count, 2);
  VH_FIELD(int16_t, first_line_entry, 4);
  VH_FIELD(int16_t, line_entry_count, 6);
};

// A platform (142 bytes; 64 in the block `platforms`, the first platform_count in use).
struct platform_data {
  VH_RECORD(platform_data, 142);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(uint32_t, static_flags, 2);
  VH_FIELD(int16_t, speed, 6);
  VH_FIELD(int16_t, delay, 8);
  VH_FIELD(int16_t, lowest_floor, 10);      // the floor at the contracted end
  VH_FIELD(int16_t, highest_floor, 12);     // the floor at the extended end
  VH_FIELD(int16_t, lowest_ceiling, 14);    // the ceiling at the extended end
  VH_FIELD(int16_t, highest_ceiling, 16);   // the ceiling at the contracted end
  VH_FIELD(int16_t, polygon_index, 18);
  VH_FIELD(uint16_t, dynamic_flags, 20);
  VH_FIELD(int16_t, floor_height, 22);
  VH_FIELD(int16_t, ceiling_height, 24);
  VH_FIELD(int16_t, restart_countdown, 26);
  VH_ARRAY_FIELD(uint8_t, vertex_owners, 28, 64);  // 8 vertex_owner_data, in vertex order
  VH_FIELD(int16_t, parent_index, 92);
  VH_FIELD(int16_t, tag, 94);
  VH_FIELD(int16_t, access_level, 96);
  // +98..+141: read and written by no routine.
};
constexpr uint32_t kPlatformVertexOwnersOffset = 28;
constexpr int16_t kMaximumPlatforms = 64;

inline Ref<platform_data> get_platform(int32_t i) {
  return table_element<platform_data>("get_platform", platforms.get(), i, [] { return kMaximumPlatforms; });
}
inline Ref<vertex_owner_data> get_vertex_owner(Ref<platform_data> p, int32_t vertex) {
  return table_element<vertex_owner_data>("get_vertex_owner", p.address + kPlatformVertexOwnersOffset, vertex,
                                          [] { return kMaximumVerticesPerPolygon; });
}

// platform_data::static_flags
constexpr uint32_t kPlatformStartsActive = 0x00000001;
constexpr uint32_t kPlatformStartsExtended = 0x00000002;
constexpr uint32_t kPlatformDeactivatesAtEachEnd = 0x00000004;
constexpr uint32_t kPlatformDeactivatesAtStartingEnd = 0x00000008;
constexpr uint32_t kPlatformActivatesNeighboursOnDeactivation = 0x00000010;
constexpr uint32_t kPlatformFloorMayRiseToCeiling = 0x00000020;
constexpr uint32_t kPlatformMovesFloor = 0x00000040;
constexpr uint32_t kPlatformMovesCeiling = 0x00000080;
constexpr uint32_t kPlatformCrushes = 0x00000100;
constexpr uint32_t kPlatformKeepsChangesFromParent = 0x00000200;
constexpr uint32_t kPlatformActivatesOnce = 0x00000400;
constexpr uint32_t kPlatformLightsOnWhenActivated = 0x00000800;
constexpr uint32_t kPlatformLightsOffWhenDeactivated = 0x00001000;
constexpr uint32_t kPlatformPlayerOperable = 0x00002000;
constexpr uint32_t kPlatformMonsterOperable = 0x00004000;
constexpr uint32_t kPlatformReversesWhenObstructed = 0x00008000;
constexpr uint32_t kPlatformNoOutsideDeactivation = 0x00010000;
constexpr uint32_t kPlatformOwnHeightIsLimit = 0x00020000;
constexpr uint32_t kPlatformWaitsAfterActivation = 0x00040000;
constexpr uint32_t kPlatformActivatesNeighboursOnActivation = 0x00080000;
constexpr uint32_t kPlatformDeactivatesNeighboursOnActivation = 0x00100000;
constexpr uint32_t kPlatformDeactivatesNeighboursOnDeactivation = 0x00200000;
constexpr uint32_t kPlatformContractsAtQuarterSpeed = 0x00400000;
constexpr uint32_t kPlatformActivatesNeighboursAtEachEnd = 0x00800000;
constexpr uint32_t kPlatformIsDoor = 0x04000000;

// platform_data::dynamic_flags
constexpr uint16_t kPlatformActive = 0x0001;
constexpr uint16_t kPlatformExtending = 0x0002;
constexpr uint16_t kPlatformMoving = 0x0004;
constexpr uint16_t kPlatformHasBeenActivated = 0x0008;
constexpr uint16_t kPlatformMovedLastTick = 0x0010;
constexpr uint16_t kPlatformFullyExtended = 0x0020;
constexpr uint16_t kPlatformFullyContracted = 0x0040;
constexpr uint16_t kPlatformChangedThisTick = 0x0080;
constexpr uint16_t kPlatformFloorUnderLiquid = 0x0100;
constexpr uint16_t kPlatformCeilingUnderLiquid = 0x0200;

// Sound codes of play_platform_sound.
constexpr int16_t kPlatformStoppingSound = 0;
constexpr int16_t kPlatformStartingSound = 1;
constexpr int16_t kPlatformObstructedSound = 2;
constexpr int16_t kPlatformUncontrollableSound = 3;

// Monster judgement codes.
constexpr int32_t kMonsterCannotEnterPlatform = 0;
constexpr int32_t kMonsterMustWaitToEnterPlatform = 1;
constexpr int32_t kMonsterCanEnterPlatform = 3;
constexpr int32_t kMonsterCannotLeavePlatform = 4;
constexpr int32_t kMonsterMustWaitToLeavePlatform = 5;
constexpr int32_t kMonsterCanLeavePlatform = 7;

// ---------------------------------------------------------------------------------------
// A platform type's definition (60 bytes). The table lies in the game's data itself from
// r2-24752; the game's data holds one definition there, for type 0, and a larger type
// reads on into what follows, as the game does (a platform made from the defaults of type 1
// takes the bytes after the one definition).
struct platform_definition {
  VH_RECORD(platform_definition, 60);
  VH_FIELD(int16_t, start_extending_sound, 0);
  VH_FIELD(int16_t, start_contracting_sound, 2);
  VH_FIELD(int16_t, stop_extended_sound, 4);
  VH_FIELD(int16_t, stop_contracted_sound, 6);
  VH_FIELD(int16_t, obstructed_sound, 8);
  VH_FIELD(int16_t, uncontrollable_sound, 10);
  VH_FIELD(int16_t, moving_sound, 12);
  VH_RECORD_FIELD(map_platform, defaults, 16);
  VH_RECORD_FIELD(damage_definition, crush_damage, 48);
};
constexpr uint32_t kPlatformDefinitionDefaultsOffset = 16;
constexpr uint32_t kPlatformDefinitionCrushDamageOffset = 48;
VH_TOC_BLOCK(platform_definitions, 24752, platform_definition::kSize);
// The types whose 60 bytes lie whole in the game's data section from the table's start: what
// a type may name, since the game reads any type there.
constexpr int32_t kPlatformTypesInData =
    int32_t((kDataSectionAddress + kDataSectionSize - platform_definitions.address) / platform_definition::kSize);

// The definition of platform type `type`.
inline Ref<platform_definition> get_platform_definition(int32_t type) {
  return table_element<platform_definition>("get_platform_definition", platform_definitions.address, type,
                                            [] { return kPlatformTypesInData; });
}

// ---------------------------------------------------------------------------------------
// Control panels: a side with side_data::flags kSideControlPanel (game/world/map.h) shows
// one of two shapes of its definition and keeps its status in kSidePanelOn.
struct control_panel_definition {
  VH_RECORD(control_panel_definition, 46);
  VH_FIELD(int16_t, panel_class, 24);
  VH_FIELD(int16_t, panel_collection, 28);
  VH_FIELD(int16_t, off_shape, 30);
  VH_FIELD(int16_t, on_shape, 32);
  VH_FIELD(int16_t, activating_sound, 34);
  VH_FIELD(int16_t, deactivating_sound, 36);
  VH_FIELD(int16_t, unusable_sound, 38);
  VH_ARRAY_FIELD(int16_t, panel_sounds, 34, 3);  // the three above, by panel sound 0..2
  VH_FIELD(int32_t, sound_pitch, 40);       // 16.16 pitch of the panel sounds
  VH_FIELD(int16_t, item_type, 44);         // consumed by a tag switch to turn on; -1 none
};
// The physics file's table and its 16-bit count, each behind a slot holding the variable.
VH_TOC_SLOT(uint32_t, control_panel_definitions, 30908, 4);
VH_TOC_SLOT(int16_t, number_of_control_panel_definitions, 30912, 2);

// side_data::flags of a control panel.
constexpr uint16_t kSidePanelOn = 0x0001;
constexpr uint16_t kSidePanelOneUse = 0x0004;  // stops being a panel at its first valid use

// Panel classes with an on-off state here.
constexpr int16_t kPanelLightSwitch = 0;
constexpr int16_t kPanelPlatformSwitch = 3;
constexpr int16_t kPanelTagSwitch = 4;

// Panel sounds.
constexpr int32_t kPanelActivatingSound = 0;
constexpr int32_t kPanelDeactivatingSound = 1;
constexpr int32_t kPanelUnusableSound = 2;

}  // namespace game
