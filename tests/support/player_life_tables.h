// The player life's tables of the game's data, with synthetic values for a data section
// made without the user's copy: the 14 damage responses and the armour's pass-through
// threshold. Placed into guest memory at their TOC words, or into an image of the data
// section.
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
const std::vector<DamageResponse>& damage_responses();
constexpr int16_t kArmorPassThroughThreshold = 10;  // synthetic

// Into guest memory at the tables' TOC words.
void place();
// Into an image of the data section (byte 0 = the section's first byte), grown as needed.
void place(std::vector<uint8_t>& data_section);

}  // namespace player_life_tables
