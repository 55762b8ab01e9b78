/*
 * Builds a sounds file and its definition table side by side. Each present sound appends one group
 * to the file, a header and samples per permutation, and its definition leads back there: the
 * group offset counts from the start of the file, the permutation offsets from the start of the
 * group. Sizes and counts given in the descriptions replace the computed ones, so a definition can
 * disagree with its data.
 */
#include "support/sounds_file_writer.h"

#include <algorithm>

namespace {

void store16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void store32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  store16(b, at, uint16_t(v >> 16));
  store16(b, at + 2, uint16_t(v));
}

// A standard sound header (sample pointer 0: the samples follow) and its samples.
std::vector<uint8_t> sampled_sound(const std::vector<uint8_t>& samples, uint32_t rate) {
  std::vector<uint8_t> b(kSoundHeaderBytes, 0);
  store32(b, 4, uint32_t(samples.size()));
  // The rate is 16.16 fixed point: 22050 is stored as 0x56220000.
  store32(b, 8, rate << 16);
  b[20] = 0x00;  // standard encoding
  b[21] = 60;    // base frequency
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

}  // namespace

SoundsFileImage make_sounds_file(const std::vector<SoundsFileSound>& sounds, const SoundsFileHeaderFields& h) {
  SoundsFileImage image;
  image.file.assign(260, 0);
  store32(image.file, 0, h.version);
  store32(image.file, 4, h.tag);
  store16(image.file, 8, uint16_t(h.sound_sets));
  store16(image.file, 10, uint16_t(h.sound_count >= 0 ? h.sound_count : int16_t(sounds.size())));
  image.definitions.assign(64 * sounds.size(), 0);
  for (size_t i = 0; i < sounds.size(); ++i) {
    const SoundsFileSound& s = sounds[i];
    size_t d = 64 * i;
    if (!s.present) {
      // An absent sound keeps its slot, zero after the code, so later definitions stay at 64 times
      // their index.
      store16(image.definitions, d, 0xFFFF);
      continue;
    }
    store16(image.definitions, d, uint16_t(i));
    store16(image.definitions, d + 2, uint16_t(s.behavior));
    store16(image.definitions, d + 4, s.flags);
    store16(image.definitions, d + 6, s.chance);
    uint32_t group = uint32_t(image.file.size());
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    for (const std::vector<uint8_t>& p : s.permutations) {
      // Taken after the previous permutation was padded to a multiple of four: 100 samples make
      // 122 bytes, so the next offset is 124.
      offsets.push_back(uint32_t(data.size()));
      std::vector<uint8_t> one = sampled_sound(p, s.sample_rate);
      data.insert(data.end(), one.begin(), one.end());
      while (data.size() % 4) data.push_back(0);
    }
    uint32_t single = s.single_length ? s.single_length
                                      : (s.permutations.empty() ? 0 : uint32_t(kSoundHeaderBytes + s.permutations[0].size()));
    uint32_t total = s.total_length ? s.total_length : uint32_t(data.size());
    // Must come before the append, so that the next group starts beyond the stated sizes; a stated
    // size below the real one cuts nothing.
    data.resize(std::max<size_t>({data.size(), single, total}), 0);
    image.file.insert(image.file.end(), data.begin(), data.end());
    store16(image.definitions, d + 16,
            uint16_t(s.stated_permutations ? s.stated_permutations : int16_t(s.permutations.size())));
    store32(image.definitions, d + 20, group);
    store32(image.definitions, d + 24, single);
    store32(image.definitions, d + 28, total);
    for (size_t k = 0; k < offsets.size() && k < 5; ++k) store32(image.definitions, d + 32 + 4 * k, offsets[k]);
  }
  return image;
}
