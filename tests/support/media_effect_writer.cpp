/*
 * Turns plain structs into big-endian records by appending fields in order, so a field's offset is
 * the sum of the sizes before it. Adding, dropping or reordering a put call shifts what follows.
 * The sample functions supply filled structs, and chunk joins the finished records.
 */
#include "support/media_effect_writer.h"

namespace media_effect_writer {
namespace {
// Keeps the low 16 bits, high byte first: -1 becomes FF FF and 1024 becomes 04 00.
void put16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(uint8_t(uint32_t(v) >> 8));
  out.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& out, int32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(uint32_t(v) >> shift));
}
}  // namespace

std::vector<uint8_t> medi(const Media& m) {
  std::vector<uint8_t> out;
  // Ten 16-bit fields fill +0..+19. The casts give the braced list the single element type it
  // needs.
  for (int32_t v : {int32_t(m.type), int32_t(m.flags), int32_t(m.light_index), int32_t(m.current_direction),
                    int32_t(m.current_magnitude), int32_t(m.low), int32_t(m.high), int32_t(m.origin_x),
                    int32_t(m.origin_y), int32_t(m.height)})
    put16(out, v);
  put32(out, m.map_value);
  put32(out, m.texture);
  put16(out, m.transfer_mode);
  for (int32_t v : m.current_velocity) put32(out, v);
  return out;
}

std::vector<uint8_t> mdpx(const MediaDefinition& d) {
  std::vector<uint8_t> out(32, 0);
  put16(out, d.collection);
  put16(out, d.shape);
  // Holds +36..+39 so that the transfer mode lands at +40.
  put32(out, 0);
  put16(out, d.transfer_mode);
  put16(out, d.damage_frequency);
  for (int32_t v : {int32_t(d.damage.type), int32_t(d.damage.flags), int32_t(d.damage.base), int32_t(d.damage.random_range)})
    put16(out, v);
  put32(out, d.damage.scale);
  for (int16_t v : d.detonation_effects) put16(out, v);
  for (int16_t v : d.sounds) put16(out, v);
  // The last field sits at +82 and brings the record to 84 bytes.
  put16(out, d.submerged_fade_effect);
  return out;
}

std::vector<uint8_t> fxpx(const EffectDefinition& d) {
  std::vector<uint8_t> out;
  put16(out, d.collection);
  put16(out, d.shape);
  put32(out, d.sound_pitch);
  put16(out, d.flags);
  put16(out, d.delay);
  put16(out, d.delay_sound);
  put16(out, d.fade);
  return out;
}

Media liquid() {
  Media m;
  m.light_index = 0;
  m.current_direction = 0;
  m.current_magnitude = 10;
  m.low = 0;
  m.high = 1024;
  return m;
}

MediaDefinition burning_liquid() {
  MediaDefinition d;
  d.collection = 17;
  d.shape = 5;
  d.transfer_mode = 3;
  // As a mask, 3 leaves zero at ticks 0, 4, 8 and so on.
  d.damage_frequency = 3;
  d.damage = {4, 0, 16, 8, 0x10000};
  d.detonation_effects = {20, 21, -1, 22};
  d.sounds = {30, 31, 32, 33, 34, 35, 36, -1, -1};
  d.submerged_fade_effect = 9;
  return d;
}

EffectDefinition explosion() {
  EffectDefinition d;
  d.collection = 3;
  d.shape = 2;
  d.sound_pitch = 0x10000;
  d.flags = 0x0001;
  d.fade = 1;
  return d;
}

// Adds no count, header or padding, so with records of one size, record i starts at i x size. An
// empty list gives an empty chunk.
std::vector<uint8_t> chunk(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> out;
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace media_effect_writer
