// Writes the physics file's 'MNpx' records: one monster type each, 266 big-endian bytes,
// laid out from the field list here, independently of the routines that read them. Bytes
// the monster routines never read stay 0.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace monster_writer {

// An attack (18 bytes): type -1 for none.
struct Attack {
  int16_t type = -1;
  uint16_t flags = 0;
  int16_t repetitions = 0;
  int16_t error = 0;
  int16_t range = 0;
  int16_t shape = 0;
  int16_t muzzle_height = 0;
};

struct Monster {
  uint16_t collection = 0;        // bits 0..9 collection, 10..13 colour table
  int16_t vitality = 0;
  uint32_t immunities = 0, weaknesses = 0;
  uint32_t flags = 0;             // 0x4 alien, 0x20 never dropped, 0x2000 weightless, ...
  uint32_t monster_class = 0, friends = 0, enemies = 0;
  int32_t sound_pitch = 0x10000;  // 16.16
  std::array<int16_t, 8> sounds{-1, -1, -1, -1, -1, -1, -1, -1};
  int16_t random_sound_mask = 0;
  std::array<int16_t, 5> carried_items{-1, -1, -1, -1, -1};
  int16_t radius = 0, height = 0;
  int16_t lowest_step_down = 0, highest_step_up = 0;
  int16_t impact_effect = -1, falling_effect = -1;
  int16_t half_visual_arc = 0, half_vertical_visual_arc = 0, visual_range = 0, dark_visual_range = 0;
  int16_t changes_until_lock_lost = 0;
  int16_t speed = 0;
  int16_t terminal_falling_speed = 0;
  int16_t platform_retry_mask = 0;
  int32_t hit_shapes = -1;
  int32_t flaming_dying_shape = -1, flaming_dead_shape = -1, type1_dying_shape = -1, type1_dead_shape = -1;
  int32_t hard_dying_shape = -1, soft_dying_shape = -1, hard_dead_shapes = -1, soft_dead_shapes = -1;
  int32_t stationary_shape = 0, moving_shape = 0;
  int16_t attack_frequency = 0;
  Attack melee, ranged;
  int16_t morale_check_period = 0;
  std::array<int16_t, 3> morale_thresholds{}, morale_reactions{}, morale_sounds{-1, -1, -1};
  std::array<int16_t, 9> morale_changes{};
  int32_t special_ability_shape = -1;
  int16_t special_ability_kind = 0, special_ability_sound = -1;
  int16_t mass = 0;
  int16_t blood_projectile_type = -1, death_projectile_type = -1;
};
constexpr uint32_t kRecordSize = 266;

// Test types of the right orders of magnitude (not the values of any game file): a fast
// alien that only bites, a slow monster that only shoots, and a weightless flier that
// shoots from above and bites up close.
Monster melee_alien();
Monster ranged_monster();
Monster flier();

// The chunk's bytes: the records one after another.
std::vector<uint8_t> write_mnpx(const std::vector<Monster>& records);

}  // namespace monster_writer
