#include "support/physics_file_writer.h"

#include "support/physics_writer.h"

namespace physics_file {

namespace {
// Where the records of a table hold 16-bit indexes into other tables.
std::vector<uint32_t> index_fields(uint32_t t) {
  using wad_file::tag;
  // The ball's item, weapon, projectile; the starting items the 64-byte record holds.
  if (t == tag("MIpx")) return {26, 32, 34, 48, 50, 52, 54, 56, 58, 60, 62};
  // Items, effects, attacks, blood and death projectiles.
  if (t == tag("MNpx")) return {74, 76, 78, 80, 82, 98, 104, 178, 196, 262, 264};
  if (t == tag("PRpx")) return {4, 8, 12, 18};            // shrapnel, effects, projectile below media
  if (t == tag("WPpx")) return {0, 62, 84, 92};           // items, projectile, shell casing
  if (t == tag("SCpx")) return {36, 42};                  // destroyed effect, shrapnel
  if (t == tag("MDpx")) return {56, 58, 60, 62};          // detonation effects
  if (t == tag("CPpx")) return {44};                      // item
  return {};
}
// Flag bits cleared, by byte of a record: a projectile throwing no shrapnel, whose secondary
// type (-1) is then never read.
std::vector<std::pair<uint32_t, uint8_t>> cleared_bits(uint32_t t) {
  if (t == wad_file::tag("PRpx")) return {{37, 0x80}, {39, 0x04}};
  return {};
}
// Where the records of a table hold what the game keeps for the run, 0 in a file.
std::vector<std::pair<uint32_t, uint32_t>> run_time_fields(uint32_t t) {
  if (t == wad_file::tag("SNpx")) return {{18, 2}, {52, 4}, {56, 4}};  // permutations played, last played, handle
  return {};
}
}  // namespace

std::vector<Table> standard_tables() {
  using wad_file::tag;
  return {{tag("MIpx"), 64, 1},  {tag("MNpx"), 266, 3}, {tag("FXpx"), 16, 5},  {tag("PRpx"), 62, 4},
          {tag("PXpx"), 108, 2}, {tag("WPpx"), 96, 3},  {tag("CSpx"), 28, 2},  {tag("ITpx"), 68, 6},
          {tag("SCpx"), 50, 7},  {tag("EVpx"), 38, 5},  {tag("MDpx"), 84, 4},  {tag("CPpx"), 46, 3},
          {tag("SNpx"), 64, 9},  {tag("SRpx"), 2, 8},   {tag("SApx"), 2, 10},  {tag("SBpx"), 16, 3}};
}

wad_file::Wad build_wad(const std::vector<Table>& tables, uint32_t drop, uint32_t extra_bytes) {
  wad_file::Wad wad;
  uint8_t seed = 1;
  for (const Table& t : tables) {
    ++seed;
    if (t.tag == drop) continue;
    wad_file::Entry e;
    e.tag = t.tag;
    if (t.tag == wad_file::tag("PXpx")) {
      std::vector<physics_writer::Constants> records;
      for (uint32_t i = 0; i < t.records; ++i)
        records.push_back(i % 2 == 0 ? physics_writer::walking() : physics_writer::running());
      e.data = physics_writer::write_pxpx(records);
      e.data.resize(e.data.size() + extra_bytes, 0xEE);
    } else {
      e.data = wad_file::counting_bytes(size_t(t.record_size) * t.records + extra_bytes, seed);
      // The fields that name entries of other tables name none (-1), and the run-time words
      // are 0, so that the model is one the game installs as it is.
      for (uint32_t r = 0; r < (t.record_size ? t.records : 1); ++r)
      {
        for (uint32_t at : index_fields(t.tag)) {
          e.data[size_t(r) * t.record_size + at] = 0xFF;
          e.data[size_t(r) * t.record_size + at + 1] = 0xFF;
        }
        for (auto [at, bits] : cleared_bits(t.tag)) e.data[size_t(r) * t.record_size + at] &= uint8_t(~bits);
        for (auto [at, size] : run_time_fields(t.tag))
          for (uint32_t k = 0; k < size; ++k) e.data[size_t(r) * t.record_size + at + k] = 0;
      }
    }
    wad.entries.push_back(std::move(e));
  }
  return wad;
}

std::vector<uint8_t> build_file(int16_t data_version, const wad_file::Wad& wad) {
  wad_file::File f;
  f.version = 2;
  f.data_version = data_version;
  f.file_name = "Physics";
  f.wads.push_back(wad);
  return wad_file::build_file(f);
}

}  // namespace physics_file
