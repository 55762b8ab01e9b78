// An independent writer of the game's sounds file and of the matching sound definitions:
// a 260-byte header ('snd2'), then each sound's permutations as standard 8-bit sampled
// sound headers followed by their samples, with definitions (64 bytes each) that point at
// them. Used by the sound tests and for the synthetic game.
#pragma once
#include <cstdint>
#include <vector>

struct SoundsFileSound {
  bool present = true;                              // false: a definition without sound (code -1)
  std::vector<std::vector<uint8_t>> permutations;   // unsigned 8-bit samples of each, 1 to 5
  uint32_t sample_rate = 22050;                     // frames a second
  int16_t behavior = 0;
  uint16_t flags = 0;
  uint16_t chance = 0;
  // Definition sizes; 0 takes the size of the first permutation, and of all of them. The
  // data in the file is padded to the larger of the sizes.
  uint32_t single_length = 0;
  uint32_t total_length = 0;
  // The permutation count the definition states; 0 takes the number of permutations.
  int16_t stated_permutations = 0;
};

struct SoundsFileHeaderFields {
  uint32_t version = 1;
  uint32_t tag = 0x736E6432;  // 'snd2'
  int16_t sound_sets = 1;
  int16_t sound_count = -1;   // -1: the number of sounds
};

struct SoundsFileImage {
  std::vector<uint8_t> file;         // the sounds file's bytes
  std::vector<uint8_t> definitions;  // 64 bytes per sound, big-endian, as the physics file holds them
};

// Sound header bytes: 22 (standard header) + the samples.
constexpr uint32_t kSoundHeaderBytes = 22;

SoundsFileImage make_sounds_file(const std::vector<SoundsFileSound>& sounds, const SoundsFileHeaderFields& header = {});
