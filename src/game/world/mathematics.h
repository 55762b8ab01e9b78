// The world's mathematics: angles of 512 units to the circle, the trigonometric tables of
// magnitude 1024, points, distances, the two 16-bit random generators and damage
// descriptions. Records and globals that other modules read.
#pragma once
#include "game/kit.h"

namespace game {

constexpr int32_t kFullCircle = 512;
constexpr int32_t kQuarterCircle = 128;
constexpr int32_t kTrigMagnitude = 1024;  // a table value v stands for v / 1024
constexpr int32_t kTrigShift = 10;

struct point2d {
  VH_RECORD(point2d, 4);
  VH_FIELD(int16_t, x, 0);
  VH_FIELD(int16_t, y, 2);
};

struct point3d {
  VH_RECORD(point3d, 6);
  VH_FIELD(int16_t, x, 0);
  VH_FIELD(int16_t, y, 2);
  VH_FIELD(int16_t, z, 4);
};

// Embedded in the monster, projectile, liquid and platform definitions. Its fields run to
// +12 (the 32-bit scale at +8); the records that embed it leave those 12 bytes to it.
struct damage_definition {
  VH_RECORD(damage_definition, 12);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(int16_t, flags, 2);
  VH_FIELD(int16_t, base, 4);
  VH_FIELD(int16_t, random_range, 6);  // 0 for none
  VH_FIELD(int32_t, scale, 8);         // 16.16 fixed point
};

// The three tables: 512 signed 32-bit entries each, indexed by angle. The sine and cosine
// tables are reached through TOC slots that hold their pointer variables; the tangent
// table's pointer is a TOC variable.
VH_TOC_SLOT(uint32_t, sine_table, 30800, 4);
VH_TOC_SLOT(uint32_t, cosine_table, 30812, 4);
VH_TOC_VAR(uint32_t, tangent_table, 28924);

// State of `random` (replayable play) and of `local_random` (cosmetic effects).
VH_TOC_VAR(uint16_t, random_seed, 28928);
VH_TOC_VAR(uint16_t, local_random_seed, 28926);

// Entry `angle` of a table whose address is `table`. An angle outside the circle (a heading
// turned past it by an extreme turning speed) reads the entry of the same angle within it;
// an angle within the circle reads its own entry.
inline int32_t trig_entry(uint32_t table, int32_t angle) {
  return load<int32_t>(table + 4 * uint32_t(angle & (kFullCircle - 1)));
}

}  // namespace game
