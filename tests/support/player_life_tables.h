// The player life's tables of the game's data, with synthetic values for a data section
// made without the user's copy: the 14 damage responses and the armour's pass-through
// threshold. Placed into guest memory at their TOC words, or into an image of the data
// section. The tables are header-only, so that the synthetic game's builder takes them.
#pragma once
#include <cstdint>
#include <vector>

namespace player_life_tables {

struct DamageResponse {
  int16_t type, fade_threshold, fade, sound, death_sound, stun_sound, death_action;
};
// Synthetic: one record for each damage type 0..12 and 15 (types 13 and 14 have none), in
// that order. Sounds are 100 + type for a hit, 200 + type for a death, 300 + type for the
// stunning hits of types 2 and 12; fade types are 20 + 2 x type, with a threshold of 25 on
// types 0 to 2; type 3 kills with the special dying action 9, the others by the blow's size.
// Every value tells the tests which record was used.
inline const std::vector<DamageResponse>& damage_responses() {
  static const std::vector<DamageResponse> table = [] {
    std::vector<DamageResponse> t;
    for (int16_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15}) {
      t.push_back({type, int16_t(type <= 2 ? 25 : -1), int16_t(20 + 2 * type), int16_t(100 + type),
                   int16_t(200 + type), int16_t(type == 2 || type == 12 ? 300 + type : 0),
                   int16_t(type == 3 ? 9 : -1)});
    }
    return t;
  }();
  return table;
}
// The synthetic game's records: the same types and dying actions, with what the synthetic
// game has. Its sounds file holds 16 sounds and its fade types 6 (a red flash) and 7 (a
// yellow one) are the flashes of a hit: a hit sounds 9 + type % 3, a death 12, a stunning
// hit 13; every hit flashes red, and yellow when it takes more than 25 (types 0 to 2). The
// burning liquid's hits (type 4) flash the fade type 10 of burning, and 11, a fiercer burn,
// when they take more than 5: wading in it takes 4 or 5, under it 16 to 23.
inline const std::vector<DamageResponse>& game_damage_responses() {
  static const std::vector<DamageResponse> table = [] {
    std::vector<DamageResponse> t;
    for (const DamageResponse& r : damage_responses()) {
      const bool burning = r.type == 4;
      t.push_back({r.type, burning ? int16_t(5) : r.fade_threshold, int16_t(burning ? 10 : 6), int16_t(9 + r.type % 3),
                   12, int16_t(r.stun_sound != 0 ? 13 : 0), r.death_action});
    }
    return t;
  }();
  return table;
}
constexpr int16_t kArmorPassThroughThreshold = 10;  // synthetic

// The 14 records as the game's data holds them (14 bytes each, big-endian).
inline std::vector<uint8_t> response_bytes(const std::vector<DamageResponse>& records) {
  std::vector<uint8_t> out;
  for (const DamageResponse& r : records)
    for (int16_t v : {r.type, r.fade_threshold, r.fade, r.sound, r.death_sound, r.stun_sound, r.death_action}) {
      out.push_back(uint8_t(uint16_t(v) >> 8));
      out.push_back(uint8_t(v));
    }
  return out;
}
inline std::vector<uint8_t> threshold_bytes() {
  return {uint8_t(uint16_t(kArmorPassThroughThreshold) >> 8), uint8_t(kArmorPassThroughThreshold)};
}

// Into guest memory at the tables' TOC words.
void place();
// Into an image of the data section (byte 0 = the section's first byte), grown as needed.
void place(std::vector<uint8_t>& data_section);

}  // namespace player_life_tables
