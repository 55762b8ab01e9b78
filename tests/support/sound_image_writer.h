// Writes a level's random sound images as its map chunk 'bonk' holds them (32 bytes a
// record, big-endian), from plain descriptions, independently of the game's routines and
// headers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound_image_writer {

struct RandomSoundImage {
  uint16_t flags = 0;  // 0x0001: heard without a direction
  int16_t sound_index = 0;
  int16_t volume = 0, delta_volume = 0;
  int16_t period = 0, delta_period = 0;
  int16_t direction = 0, delta_direction = 0;
  int32_t pitch = 0x10000, delta_pitch = 0;
  int16_t phase = 0;  // ticks until the next play
};

// One record.
std::vector<uint8_t> bonk_record(const RandomSoundImage& image);
// The whole chunk: the records one after another.
std::vector<uint8_t> bonk(const std::vector<RandomSoundImage>& images);

}  // namespace sound_image_writer
