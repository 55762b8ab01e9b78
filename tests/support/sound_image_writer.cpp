/*
 * Fills each record in place: it starts as 32 zero bytes, and two helpers store values at fixed
 * offsets with the high byte first, so the result does not depend on the host's byte order. The
 * chunk carries no count or separator, so an empty list gives an empty chunk.
 */
#include "support/sound_image_writer.h"

namespace sound_image_writer {
namespace {
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v);
}
}  // namespace

std::vector<uint8_t> bonk_record(const RandomSoundImage& image) {
  std::vector<uint8_t> b(32, 0);
  put16(b, 0, image.flags);
  put16(b, 2, uint16_t(image.sound_index));
  put16(b, 4, uint16_t(image.volume));
  put16(b, 6, uint16_t(image.delta_volume));
  put16(b, 8, uint16_t(image.period));
  put16(b, 10, uint16_t(image.delta_period));
  put16(b, 12, uint16_t(image.direction));
  put16(b, 14, uint16_t(image.delta_direction));
  put32(b, 16, uint32_t(image.pitch));
  put32(b, 20, uint32_t(image.delta_pitch));
  // The fields end at byte 25; bytes 26 to 31 keep their initial zeros.
  put16(b, 24, uint16_t(image.phase));
  return b;
}

std::vector<uint8_t> bonk(const std::vector<RandomSoundImage>& images) {
  std::vector<uint8_t> out;
  for (const RandomSoundImage& image : images) {
    std::vector<uint8_t> r = bonk_record(image);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

}  // namespace sound_image_writer
