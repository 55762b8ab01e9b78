/*
 * Puts the synthetic damage responses and armour threshold at fixed distances below the TOC value,
 * either in guest memory or in an image of the data section.
 */
#include "support/player_life_tables.h"

#include <cstring>

#include "runtime/guest_memory.h"

namespace player_life_tables {
namespace {
constexpr uint32_t kDamageResponsesAt = 24610;
constexpr uint32_t kThresholdAt = 29272;

void copy_into(std::vector<uint8_t>& data_section, uint32_t below, const std::vector<uint8_t>& bytes) {
  // Subtracting the section's own address turns the guest address into an index into the image.
  size_t at = size_t(kGameTocValue - below - kDataSectionAddress);
  // Growing only when too short keeps the bytes already there; added ones are 0.
  if (data_section.size() < at + bytes.size()) data_section.resize(at + bytes.size());
  std::memcpy(&data_section[at], bytes.data(), bytes.size());
}
}  // namespace

void place() {
  std::vector<uint8_t> r = response_bytes(damage_responses()), t = threshold_bytes();
  std::memcpy(guest_ptr(kGameTocValue - kDamageResponsesAt), r.data(), r.size());
  std::memcpy(guest_ptr(kGameTocValue - kThresholdAt), t.data(), t.size());
}

void place(std::vector<uint8_t>& data_section) {
  copy_into(data_section, kDamageResponsesAt, response_bytes(damage_responses()));
  copy_into(data_section, kThresholdAt, threshold_bytes());
}

}  // namespace player_life_tables
