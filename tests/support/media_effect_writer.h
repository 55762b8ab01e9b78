// Writes the records of liquids and effects: the map's 'medi' records (42 bytes), the
// physics file's liquid definitions 'MDpx' (84 bytes) and effect definitions 'FXpx' (16
// bytes), all big-endian. Written from the field lists here, independently of the routines
// that read them.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace media_effect_writer {

// A liquid as the map describes it.
struct Media {
  int16_t type = 0;
  uint16_t flags = 0;
  int16_t light_index = 0;
  int16_t current_direction = 0;  // 0..511
  int16_t current_magnitude = 0;
  int16_t low = 0, high = 0;
  int16_t origin_x = 0, origin_y = 0;
  int16_t height = 0;
  int32_t map_value = 0;
  int32_t texture = 0;
  int16_t transfer_mode = 0;
  std::array<int32_t, 3> current_velocity{};
};
constexpr uint32_t kMediaSize = 42;
std::vector<uint8_t> medi(const Media& media);

struct Damage {
  int16_t type = -1;  // -1: no damage
  int16_t flags = 0;
  int16_t base = 0;
  int16_t random_range = 0;
  int32_t scale = 0x10000;
};

// A liquid type. Bytes +0..+31 and +36..+39 are written as 0.
struct MediaDefinition {
  int16_t collection = 0;
  int16_t shape = 0;
  int16_t transfer_mode = 0;
  int16_t damage_frequency = 0;  // a mask of the tick count
  Damage damage;
  std::array<int16_t, 4> detonation_effects{-1, -1, -1, -1};
  std::array<int16_t, 9> sounds{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int16_t submerged_fade_effect = -1;
};
constexpr uint32_t kMediaDefinitionSize = 84;
std::vector<uint8_t> mdpx(const MediaDefinition& definition);

// An effect type.
struct EffectDefinition {
  int16_t collection = 0;
  int16_t shape = 0;
  int32_t sound_pitch = 0x10000;
  uint16_t flags = 0;  // 1 ends after its last frame, 2 when its transfer phase wraps,
                       // 4 sound only, 8 reveals an object, 16 unclipped at a liquid
  int16_t delay = 0;   // random delay range, 0 for none
  int16_t delay_sound = -1;
  int16_t fade = -1;
};
constexpr uint32_t kEffectDefinitionSize = 16;
std::vector<uint8_t> fxpx(const EffectDefinition& definition);

// Sample records (test values, not those of any game file): a liquid rising from 0 to
// 1024 with its light and drifting east, a type of liquid that burns every fourth tick with
// splashes and sounds, and an explosion that ends after its last frame.
Media liquid();
MediaDefinition burning_liquid();
EffectDefinition explosion();

// A chunk: the records one after another.
std::vector<uint8_t> chunk(const std::vector<std::vector<uint8_t>>& records);

}  // namespace media_effect_writer
