// Writes the level's placement table: the map's "plac" chunk (also the saved game's), 64
// item entries then 64 monster entries of 12 big-endian bytes, laid out from the field list
// here, independently of the routines that read them.
#pragma once
#include <cstdint>
#include <vector>

namespace placement_writer {

struct Entry {
  uint16_t flags = 0;  // 0x0001: may go to a random polygon
  int16_t initial_count = 0;
  int16_t minimum_count = 0;
  int16_t maximum_count = 0;
  int16_t random_count = 0;    // -1 unlimited
  uint16_t random_chance = 0;  // out of 65,536
};
constexpr uint32_t kEntrySize = 12;
constexpr uint32_t kTableSize = 64 * kEntrySize;
constexpr uint32_t kChunkSize = 2 * kTableSize;

// The chunk's 1,536 bytes; missing entries are all 0, more than 64 are left out.
std::vector<uint8_t> write_plac(const std::vector<Entry>& items, const std::vector<Entry>& monsters);

// A small valid table: item type 1 with an initial count, type 2 with a minimum count and
// unlimited random respawns at a random point, type 3 never placed; monster type 1 with an
// initial count, type 2 with only random respawns.
std::vector<Entry> sample_items();
std::vector<Entry> sample_monsters();

}  // namespace placement_writer
