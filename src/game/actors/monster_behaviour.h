// How a monster moves and thinks between ticks: the cost functions its floods and paths
// run through, the record a path search hands its cost function, the alert flags, and the
// answers of the terrain feeler.
#pragma once
#include "game/actors/monsters.h"

namespace game {

// ---------------------------------------------------------------------------------------
// What generate_new_path_for_monster hands new_path for its cost function (12 bytes, on
// its stack).
struct monster_path_cost_data {
  VH_RECORD(monster_path_cost_data, 12);
  VH_FIELD(uint32_t, definition, 0);  // the monster's definition
  VH_FIELD(uint32_t, monster, 4);     // the monster's record (not read by the cost function)
  VH_FIELD(uint8_t, has_goal, 8);     // 1 when the path has a goal polygon
};

// The floods' cost functions, reached through these function words of the data section.
VH_TOC_FUNCTION(monster_activation_flood_vector, 30272, monster_activation_flood_proc);
VH_TOC_FUNCTION(monster_pathfinding_cost_vector, 30280, monster_pathfinding_cost_function);
VH_TOC_FUNCTION(nearest_goal_cost_vector, 30284, nearest_goal_cost_function);

// The debug message of a monster that flees its target: the slot names a C format with one
// address (the monster's record).
VH_TOC_SLOT(uint8_t, fleeing_monster_format, 29344, 32);

// ---------------------------------------------------------------------------------------
// Alert flags (activate_nearby_monsters' third argument; the flood's caller word).
constexpr uint32_t kAlertMayCrossBorder = 0x01;     // the flood may enter one type-11 polygon
constexpr uint32_t kAlertCrossedBorder = 0x02;      // ... and has: idle monsters stay asleep
constexpr uint32_t kAlertHiddenMonsters = 0x04;
constexpr uint32_t kAlertDeafMonsters = 0x08;
constexpr uint32_t kAlertPassesSolidLines = 0x10;
constexpr uint32_t kAlertBiasedGetNoTarget = 0x20;  // woken with bias 2 or 3: no target
constexpr uint32_t kAlertIgnoresRateLimit = 0x40;

// Polygon types the monsters' floods and paths test.
constexpr int16_t kPolygonAvoidedByMonsters = 2;
constexpr int16_t kPolygonBorder = 11;  // a flood crosses at most one
constexpr int16_t kPolygonGoal = 12;

// find_obstructing_terrain_feature's answers.
constexpr int16_t kTerrainClear = -1, kTerrainBlocked = 0, kTerrainPlatformAhead = 1, kTerrainLeavingPlatform = 2,
                  kTerrainLowCeiling = 3;

}  // namespace game
