// Monster paths: short lists of 2-D waypoints from a monster's polygon across one shared
// line after another towards a goal, kept in a table of 20 records that the monsters hold
// by index (monster_data::path, -1 for none) and the overhead map shows.
#pragma once
#include "game/kit.h"
#include "game/world/mathematics.h"

namespace game {

constexpr int32_t kMaximumPaths = 20;
constexpr int32_t kMaximumPathWaypoints = 63;  // the two header words take the 64th's room

// One path (256 bytes).
struct path_data {
  VH_RECORD(path_data, 256);
  VH_FIELD(int16_t, current_step, 0);  // the next waypoint handed out
  VH_FIELD(int16_t, step_count, 2);    // 1..63; -1 = the record is free
  VH_ARRAY_FIELD(uint32_t, waypoints, 4, kMaximumPathWaypoints);  // point2d each
};
static_assert(path_data::kSize == 256);
constexpr int16_t kPathFree = -1;
constexpr uint8_t kNewPathFill = 0x80;  // a new record's bytes before its waypoints are written

// The table's address (20 records, 5,120 bytes), held in the TOC itself.
VH_TOC_VAR(uint32_t, paths, 29312);
constexpr uint32_t kPathTableSize = uint32_t(kMaximumPaths) * path_data::kSize;

inline Ref<path_data> get_path(int32_t i) {
  return table_element<path_data>("get_path", paths.get(), i, [] { return kMaximumPaths; });
}
inline uint32_t path_waypoint_address(int32_t path, int32_t k) {
  return get_path(path).address + path_data::waypoints.offset + 4 * uint32_t(k);
}

}  // namespace game
