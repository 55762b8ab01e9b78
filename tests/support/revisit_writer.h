// An independent writer of the revisit records: one level's 9,396-byte record and the
// saved game's 'lvlo' chunk of all 28, big-endian, laid out from the record's published
// layout (not from the game's headers). Counts can be set past what the record holds, as
// a damaged saved game or an unbounded writer leaves them.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace revisit_writer {

constexpr uint32_t kRecordSize = 9396;
constexpr uint32_t kLevels = 28;
constexpr uint32_t kChunkSize = kRecordSize * kLevels;  // 263,088

struct Entry {
  int16_t kind = 5;  // 2 monster, 5 item, 7 loose object
  int16_t type = 0;
  uint32_t shape = 0xFFFFFFFF;
  int16_t x = 0, y = 0, z = 0, polygon = 0, facing = 0;
  uint16_t location_flags = 0;  // 0x0002: z below the ceiling
  uint16_t object_flags = 0;
};

struct Level {
  int32_t valid = 1;
  std::vector<Entry> entries;             // at most 384 are written
  std::vector<int16_t> broken_lines;      // at most 50 are written
  std::vector<uint8_t> polygon_bits;      // at most 64 are written
  // Counts written instead of the lists' sizes.
  std::optional<int32_t> entry_count, broken_line_count, polygon_bits_length;
};

std::vector<uint8_t> write_record(const Level& level);
// 28 records: levels[n] for the given ones, empty (all zero) records for the rest.
std::vector<uint8_t> write_lvlo(const std::vector<Level>& levels);

// A few small valid levels: items, a monster, a loose object below the ceiling, two broken
// lines and some seen polygons.
std::vector<Level> sample_levels();

}  // namespace revisit_writer
