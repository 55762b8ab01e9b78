#include "support/player_life_tables.h"

#include <cstring>

#include "runtime/guest_memory.h"

namespace player_life_tables {
namespace {
constexpr uint32_t kDamageResponsesAt = 24610, kRecordSize = 14, kRecords = 14;
constexpr uint32_t kThresholdAt = 29272;

void put16(uint8_t* at, int16_t v) {
  at[0] = uint8_t(uint16_t(v) >> 8);
  at[1] = uint8_t(v);
}
std::vector<uint8_t> responses_bytes() {
  std::vector<uint8_t> out(kRecords * kRecordSize, 0);
  for (uint32_t k = 0; k < kRecords; ++k) {
    const DamageResponse& r = damage_responses()[k];
    const int16_t fields[7] = {r.type, r.fade_threshold, r.fade, r.sound, r.death_sound, r.stun_sound, r.death_action};
    for (uint32_t f = 0; f < 7; ++f) put16(&out[k * kRecordSize + 2 * f], fields[f]);
  }
  return out;
}
std::vector<uint8_t> threshold_bytes() {
  std::vector<uint8_t> out(2);
  put16(out.data(), kArmorPassThroughThreshold);
  return out;
}
void copy_into(std::vector<uint8_t>& data_section, uint32_t below, const std::vector<uint8_t>& bytes) {
  size_t at = size_t(kGameTocValue - below - kDataSectionAddress);
  if (data_section.size() < at + bytes.size()) data_section.resize(at + bytes.size());
  std::memcpy(&data_section[at], bytes.data(), bytes.size());
}
}  // namespace

const std::vector<DamageResponse>& damage_responses() {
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

void place() {
  std::vector<uint8_t> r = responses_bytes(), t = threshold_bytes();
  std::memcpy(guest_ptr(kGameTocValue - kDamageResponsesAt), r.data(), r.size());
  std::memcpy(guest_ptr(kGameTocValue - kThresholdAt), t.data(), t.size());
}

void place(std::vector<uint8_t>& data_section) {
  copy_into(data_section, kDamageResponsesAt, responses_bytes());
  copy_into(data_section, kThresholdAt, threshold_bytes());
}

}  // namespace player_life_tables
