/*
 * Serialises environment records into chunk data and supplies a two-record sample for tests. Each
 * record is 26 leading bytes, the common collection and five collection codes, which makes 26 + 2
 * + 10 = 38 bytes.
 */
#include "support/environment_writer.h"

namespace {
void put16(std::vector<uint8_t>& out, int16_t v) {
  // High byte first: 0x0412 becomes 04 12, and -1 becomes FF FF.
  out.push_back(uint8_t(uint16_t(v) >> 8));
  out.push_back(uint8_t(uint16_t(v)));
}
}  // namespace

std::vector<uint8_t> write_environment_chunk(const std::vector<EnvironmentRecord>& records) {
  std::vector<uint8_t> out;
  out.reserve(records.size() * kEnvironmentRecordSize);
  for (const EnvironmentRecord& r : records) {
    out.insert(out.end(), r.leading.begin(), r.leading.end());
    put16(out, r.common_collection);
    for (int16_t c : r.collections) put16(out, c);
  }
  return out;
}

std::vector<EnvironmentRecord> two_small_environments() {
  EnvironmentRecord first;
  first.common_collection = 10;
  first.collections = {17, 0x0412, -1, -1, -1};
  EnvironmentRecord second;
  second.common_collection = 11;
  second.collections = {-1, 19, 20, -1, 21};
  return {first, second};
}
