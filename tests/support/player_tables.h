// The players' tables of the game's data, with synthetic values for a data section made
// without the user's copy: the 82-byte table of the players' body shapes and the 47-entry
// flicker table of running-out powerups. The synthetic game takes the same values
// (synthetic_values.cpp); place() puts them into guest memory at their TOC words.
#pragma once
#include <cstdint>
#include <vector>

#include "game/actors/player_shapes.h"

namespace player_tables {

// Synthetic shapes: the players' collection, the dying and dead shapes, the legs by motion
// state and the torso by weapon mode and type, all distinct.
constexpr int16_t kCollection = 6;
constexpr int16_t kHardDyingShape = 30, kDyingShape = 31, kHardDeadShape = 32, kDeadShape = 33;
constexpr int16_t legs_shape(int motion_state) { return int16_t(10 + motion_state); }
constexpr int16_t torso_shape(int weapon_mode, int weapon_type) { return int16_t(40 + 10 * weapon_mode + weapon_type); }

// The shape table's 82 bytes, big-endian.
inline std::vector<uint8_t> shape_bytes() {
  std::vector<uint8_t> out;
  auto put = [&](int16_t v) {
    out.push_back(uint8_t(uint16_t(v) >> 8));
    out.push_back(uint8_t(v));
  };
  for (int16_t v : {kCollection, kHardDyingShape, kDyingShape, kHardDeadShape, kDeadShape}) put(v);
  for (int m = 0; m < 6; ++m) put(legs_shape(m));
  for (int mode = 0; mode < 3; ++mode)
    for (int type = 0; type < 10; ++type) put(torso_shape(mode, type));
  return out;
}

// Synthetic flicker: in the last 235 ticks the effect blinks off every other 5 ticks
// (entries with an odd index replace the mode).
inline bool flicker_replaces(uint32_t entry) { return (entry & 1) != 0; }
inline std::vector<uint32_t> flicker_cases() {
  std::vector<uint32_t> out;
  for (uint32_t s = 0; s < 47; ++s) out.push_back(flicker_replaces(s) ? game::kFlickerReplacesMode : game::kFlickerKeepsMode);
  return out;
}

// Into guest memory at the tables' TOC words.
inline void place() {
  std::vector<uint8_t> shapes = shape_bytes();
  for (uint32_t k = 0; k < shapes.size(); ++k) game::store<uint8_t>(game::player_shapes.address + k, shapes[k]);
  std::vector<uint32_t> cases = flicker_cases();
  for (uint32_t k = 0; k < cases.size(); ++k) game::store<uint32_t>(game::kPlayerFlickerTable.address + 4 * k, cases[k]);
}

}  // namespace player_tables
