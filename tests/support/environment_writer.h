// A writer of the environment definitions of a physics file: the chunk 'EVpx', 38-byte
// big-endian records indexed by a map's environment code. Written from the record layout
// alone, for tests and synthetic game files.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct EnvironmentRecord {
  std::array<uint8_t, 26> leading{};                    // +0..+25, written as given
  int16_t common_collection = -1;                       // +26, marked with any of the five
  std::array<int16_t, 5> collections{-1, -1, -1, -1, -1};  // +28, collection codes, -1 none
};

constexpr uint32_t kEnvironmentRecordSize = 38;
constexpr uint32_t kEnvironmentChunkTag = 0x45567078;  // 'EVpx'

// The chunk's data: the records one after another.
std::vector<uint8_t> write_environment_chunk(const std::vector<EnvironmentRecord>& records);

// Two small environments: environment 0 with the common collection 10 and the collections
// 17 and 0x0412 (collection 18 with colour table 1); environment 1 with the common
// collection 11 and the collections 19, 20 and 21 in the second, third and fifth places.
std::vector<EnvironmentRecord> two_small_environments();
