/*
 * Fills a zeroed chunk of fixed size with two tables, items first and monsters right behind them.
 * An entry's index in its vector is its type number, so the samples leave element 0 at its
 * defaults and begin with type 1.
 */
#include "support/placement_writer.h"

#include <cstddef>

namespace placement_writer {
namespace {
void put16(std::vector<uint8_t>& out, uint32_t at, uint16_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}
void put_table(std::vector<uint8_t>& out, uint32_t base, const std::vector<Entry>& entries) {
  // The stop at 64 keeps surplus items out of the monster table at byte 768, and surplus monsters
  // from running past the chunk's end.
  for (size_t t = 0; t < entries.size() && t < 64; ++t) {
    const Entry& e = entries[t];
    uint32_t b = base + uint32_t(t) * kEntrySize;
    put16(out, b + 0, e.flags);
    put16(out, b + 2, uint16_t(e.initial_count));
    put16(out, b + 4, uint16_t(e.minimum_count));
    put16(out, b + 6, uint16_t(e.maximum_count));
    put16(out, b + 8, uint16_t(e.random_count));
    put16(out, b + 10, e.random_chance);
  }
}
}  // namespace

std::vector<uint8_t> write_plac(const std::vector<Entry>& items, const std::vector<Entry>& monsters) {
  std::vector<uint8_t> out(kChunkSize, 0);
  put_table(out, 0, items);
  put_table(out, kTableSize, monsters);
  return out;
}

std::vector<Entry> sample_items() {
  std::vector<Entry> items(4);
  items[1] = {0, 3, 0, 5, 0, 0};
  // The -1 is stored as FF FF; 0x4000 is a chance of one in four.
  items[2] = {0x0001, 0, 2, 4, -1, 0x4000};
  return items;
}

std::vector<Entry> sample_monsters() {
  std::vector<Entry> monsters(3);
  monsters[1] = {0, 2, 1, 4, 3, 0x2000};
  monsters[2] = {0x0001, 0, 0, 2, 5, 0x0800};
  return monsters;
}

}  // namespace placement_writer
