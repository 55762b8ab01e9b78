// Writes physics files for tests: wad 0 holds one chunk per definition table, built with
// the independent wad writer (and the 'PXpx' records of physics_writer), sharing nothing
// with the game's own physics-file routines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/wad_writer.h"

namespace physics_file {

// One table: its tag, record size, and the number of records to write.
struct Table {
  uint32_t tag;
  uint32_t record_size;
  uint32_t records;
};
// The sixteen tables of a model, in file order, with small record counts of their own.
std::vector<Table> standard_tables();

// A model's wad 0: each table's records counting up from a seed of its own; 'PXpx' holds
// the walking and running constants. `drop` leaves a tag out; `extra_bytes` adds that many
// bytes past the last whole record of every table.
wad_file::Wad build_wad(const std::vector<Table>& tables, uint32_t drop = 0, uint32_t extra_bytes = 0);
// A whole physics file of the data version given.
std::vector<uint8_t> build_file(int16_t data_version, const wad_file::Wad& wad);

}  // namespace physics_file
