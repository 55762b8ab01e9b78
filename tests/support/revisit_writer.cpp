/*
 * Lays out level records at fixed offsets in a zeroed buffer and joins 28 of them into a chunk.
 * Each of a record's three lists sits behind its own 32-bit count in a region of fixed size, so a
 * short list leaves zeros behind it and a long one is cut, while the count can claim any number.
 */
#include "support/revisit_writer.h"

#include <algorithm>

namespace revisit_writer {
namespace {
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, uint16_t(v >> 16));
  put16(b, at + 2, uint16_t(v));
}
}  // namespace

std::vector<uint8_t> write_record(const Level& level) {
  std::vector<uint8_t> b(kRecordSize, 0);
  put32(b, 0, uint32_t(level.valid));
  // An `entry_count` of 500 with four entries writes 500 here but still only four entries.
  put32(b, 4, uint32_t(level.entry_count.value_or(int32_t(level.entries.size()))));
  // A 385th entry would start at 8 + 24 x 384 = 9224, on top of the broken-line count.
  for (size_t i = 0; i < level.entries.size() && i < 384; ++i) {
    const Entry& e = level.entries[i];
    size_t at = 8 + 24 * i;
    put16(b, at, uint16_t(e.kind));
    put16(b, at + 2, uint16_t(e.type));
    put32(b, at + 4, e.shape);
    put16(b, at + 8, uint16_t(e.x));
    put16(b, at + 10, uint16_t(e.y));
    put16(b, at + 12, uint16_t(e.z));
    put16(b, at + 14, uint16_t(e.polygon));
    put16(b, at + 16, uint16_t(e.facing));
    put16(b, at + 18, 0);
    put16(b, at + 20, e.location_flags);
    put16(b, at + 22, e.object_flags);
  }
  put32(b, 9224, uint32_t(level.broken_line_count.value_or(int32_t(level.broken_lines.size()))));
  for (size_t i = 0; i < level.broken_lines.size() && i < 50; ++i) put16(b, 9228 + 2 * i, uint16_t(level.broken_lines[i]));
  put32(b, 9328, uint32_t(level.polygon_bits_length.value_or(int32_t(level.polygon_bits.size()))));
  // 64 bytes from 9332 end exactly at the record's 9396.
  std::copy_n(level.polygon_bits.begin(), std::min<size_t>(level.polygon_bits.size(), 64), b.begin() + 9332);
  return b;
}

std::vector<uint8_t> write_lvlo(const std::vector<Level>& levels) {
  std::vector<uint8_t> chunk;
  chunk.reserve(kChunkSize);
  for (uint32_t n = 0; n < kLevels; ++n) {
    std::vector<uint8_t> r = n < levels.size() ? write_record(levels[n]) : std::vector<uint8_t>(kRecordSize, 0);
    chunk.insert(chunk.end(), r.begin(), r.end());
  }
  return chunk;
}

// A level's place in the list is its number: the second is marked not valid, the third holds no
// entries, only polygon bits.
std::vector<Level> sample_levels() {
  Level first;
  first.entries = {
      {5, 1, 0xFFFFFFFF, 512, 512, 0, 0, 0, 0, 0x8005},
      {5, 2, 0xFFFFFFFF, 1536, 512, 0, 1, 128, 0, 0x8005},
      {2, 1, 0xFFFFFFFF, 512, 1536, 0, 3, 256, 0x0004, 0x9002},
      {7, 4, 0x00010203, 1536, 1536, -100, 4, 0, 0x0002, 0x8007},
  };
  first.broken_lines = {0, 3};
  first.polygon_bits = {0x1B, 0x01};
  Level empty_but_seen;
  empty_but_seen.polygon_bits = {0xFF};
  Level never_left;
  never_left.valid = 0;
  return {first, never_left, empty_but_seen};
}

}  // namespace revisit_writer
