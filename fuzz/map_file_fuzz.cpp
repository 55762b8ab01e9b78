// A map file: the input in place of the synthetic game's map file, a new game on its first
// level, then ticks of play, shooting, with a frame drawn after each and the overhead map
// shown.
//
// The seeds: the synthetic map, whose first level carries its own map indexes; the same
// map with the walls of the room the player starts in made breakable, each a line of one
// polygon (the shots break them), so that the damaged copies and the walk over every field
// meet breakable lines with nothing beyond them too; and the same map with its first level's
// platforms given whole ('PLAT' records, which the game takes as they are, in place of the
// 'plat' descriptions it makes them from) and a note on the overhead map, the two kinds of
// record the synthetic levels lack. And the map with each other level first, so that every
// level's records are swept and played.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "game_fuzz.h"
#include "support/platform_writer.h"
#include "support/wad_writer.h"

namespace {

// The synthetic map with every line of one owner around the first level's polygon 0 made
// breakable (line flag 0x0040), throwing shrapnel of projectile type 0; empty when the map
// cannot be read.
std::vector<uint8_t> with_breakable_walls(const std::vector<uint8_t>& map) {
  constexpr size_t kLineSize = 32;
  wad_file::ParsedFile parsed;
  std::string error;
  if (!wad_file::parse_file(map, &parsed, &error) || parsed.wads.empty()) return {};
  wad_file::File file = wad_file::file_of(parsed);
  for (wad_file::Entry& e : file.wads[0].entries) {
    if (e.tag != wad_file::tag("LINS")) continue;
    for (size_t at = 0; at + kLineSize <= e.data.size(); at += kLineSize) {
      const int16_t cw = int16_t(wad_file::get_u16(e.data, at + 16));
      const int16_t ccw = int16_t(wad_file::get_u16(e.data, at + 18));
      if (!((cw == 0 && ccw == -1) || (cw == -1 && ccw == 0))) continue;
      wad_file::put_u16(e.data, at + 4, uint16_t(wad_file::get_u16(e.data, at + 4) | 0x0040));
      wad_file::put_u16(e.data, at + 22, 0);
    }
  }
  return wad_file::build_file(file);
}

wad_file::Entry* entry_of(wad_file::Wad& wad, const char (&tag)[5]) {
  for (wad_file::Entry& e : wad.entries)
    if (e.tag == wad_file::tag(tag)) return &e;
  return nullptr;
}

// The synthetic map with its first level's 'plat' descriptions made whole 'PLAT' records (each
// platform at rest at the end it starts at, between its polygon's heights and its
// neighbours', with no vertex owners), each platform polygon naming its record, and a note
// at polygon 0's centre; empty when the map cannot be read or has no such level.
std::vector<uint8_t> with_platform_records_and_a_note(const std::vector<uint8_t>& map) {
  constexpr size_t kPlatSize = 32, kPolygonSize = 132, kNoteSize = 72;
  wad_file::ParsedFile parsed;
  std::string error;
  if (!wad_file::parse_file(map, &parsed, &error) || parsed.wads.empty()) return {};
  wad_file::File file = wad_file::file_of(parsed);
  wad_file::Wad& level = file.wads[0];
  wad_file::Entry* plat = entry_of(level, "plat");
  wad_file::Entry* poly = entry_of(level, "POLY");
  if (!plat || !poly || entry_of(level, "NOTE") || plat->data.size() < kPlatSize || poly->data.size() < kPolygonSize)
    return {};
  const size_t polygons = poly->data.size() / kPolygonSize;
  auto s16 = [](const std::vector<uint8_t>& d, size_t at) { return int16_t(wad_file::get_u16(d, at)); };
  std::vector<std::vector<uint8_t>> records;
  for (size_t at = 0; at + kPlatSize <= plat->data.size(); at += kPlatSize) {
    const std::vector<uint8_t>& d = plat->data;
    platform_writer::Platform p;
    p.type = s16(d, at);
    p.speed = s16(d, at + 2);
    p.delay = s16(d, at + 4);
    p.static_flags = wad_file::get_u32(d, at + 10);
    p.polygon = s16(d, at + 14);
    p.tag = s16(d, at + 16);
    p.access_level = s16(d, at + 18);
    if (p.polygon < 0 || size_t(p.polygon) >= polygons) return {};
    const size_t pa = size_t(p.polygon) * kPolygonSize;
    p.floor = s16(poly->data, pa + 48);
    p.ceiling = s16(poly->data, pa + 50);
    int16_t floors[2] = {p.floor, p.floor}, ceilings[2] = {p.ceiling, p.ceiling};
    for (size_t v = 0; v < size_t(std::clamp<int16_t>(s16(poly->data, pa + 6), 0, 8)); ++v) {
      const int16_t n = s16(poly->data, pa + 72 + 2 * v);
      if (n < 0 || size_t(n) >= polygons) continue;
      floors[0] = std::min(floors[0], s16(poly->data, size_t(n) * kPolygonSize + 48));
      floors[1] = std::max(floors[1], s16(poly->data, size_t(n) * kPolygonSize + 48));
      ceilings[0] = std::min(ceilings[0], s16(poly->data, size_t(n) * kPolygonSize + 50));
      ceilings[1] = std::max(ceilings[1], s16(poly->data, size_t(n) * kPolygonSize + 50));
    }
    const bool floor_moves = p.static_flags & 0x40, ceiling_moves = p.static_flags & 0x80;
    p.lowest_floor = floor_moves ? floors[0] : p.floor;
    p.highest_floor = floor_moves ? floors[1] : p.floor;
    p.lowest_ceiling = ceiling_moves ? ceilings[0] : p.ceiling;
    p.highest_ceiling = ceiling_moves ? ceilings[1] : p.ceiling;
    p.dynamic_flags = (p.static_flags & 0x02) ? 0x0020 : 0x0040;  // fully extended, or contracted
    wad_file::put_u16(poly->data, pa + 4, uint16_t(records.size()));
    records.push_back(platform_writer::platform_record(p));
  }
  std::vector<uint8_t> note(kNoteSize, 0);
  wad_file::put_u16(note, 2, wad_file::get_u16(poly->data, 92));
  wad_file::put_u16(note, 4, wad_file::get_u16(poly->data, 94));
  const char kText[] = "Start";
  std::copy(kText, kText + sizeof kText, note.begin() + 8);
  wad_file::Entry platforms;
  platforms.tag = wad_file::tag("PLAT");
  platforms.data = platform_writer::chunk(records);
  *plat = platforms;
  wad_file::Entry notes;
  notes.tag = wad_file::tag("NOTE");
  notes.data = note;
  level.entries.push_back(notes);
  return wad_file::build_file(file);
}

// The map with its level `level` first (the directory's order kept, the wads' contents
// swapped), so that a new game on the first level plays it and the sweep, which sweeps the
// first wad, sweeps its records; empty when the map has no such level.
std::vector<uint8_t> with_level_first(const std::vector<uint8_t>& map, size_t level) {
  wad_file::ParsedFile parsed;
  std::string error;
  if (!wad_file::parse_file(map, &parsed, &error) || level >= parsed.wads.size()) return {};
  wad_file::File file = wad_file::file_of(parsed);
  std::swap(file.wads[0].entries, file.wads[level].entries);
  std::swap(file.wads[0].application_data, file.wads[level].application_data);
  return wad_file::build_file(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up();
  const std::filesystem::path map = game_fuzz::harness().data_folder / "Map";
  game_fuzz::seed_from(map, "synthetic map");
  const std::filesystem::path out = game_fuzz::seed_folder();
  if (!out.empty()) {
    std::ifstream in(map, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> breakable = with_breakable_walls(bytes);
    const std::vector<uint8_t> platforms = with_platform_records_and_a_note(bytes);
    if (breakable.empty() || platforms.empty()) {
      std::fprintf(stderr, "map_file_fuzz: the synthetic map cannot be read\n");
      std::abort();
    }
    game_fuzz::write_host_file(out / "synthetic map with breakable walls", breakable.data(), breakable.size());
    game_fuzz::write_host_file(out / "synthetic map with platform records and a note", platforms.data(),
                               platforms.size());
    // Every other level first in turn: among them the level whose endpoints are bare points
    // ('PNTS') and that has no map indexes of its own, which the game rebuilds (and says so),
    // and the levels of every monster, item and scenery type and of the machinery.
    wad_file::ParsedFile parsed;
    std::string error;
    if (!wad_file::parse_file(bytes, &parsed, &error) || parsed.wads.size() < 2) {
      std::fprintf(stderr, "map_file_fuzz: the synthetic map has fewer than two levels\n");
      std::abort();
    }
    for (size_t level = 1; level < parsed.wads.size(); ++level) {
      const std::vector<uint8_t> first = with_level_first(bytes, level);
      game_fuzz::write_host_file(out / ("synthetic map with level " + std::to_string(level) + " first"), first.data(),
                                 first.size());
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / "Map", data, size);
  game_fuzz::run_in_child([] {
    if (game_fuzz::start_new_game(0)) game_fuzz::play();
    else game_fuzz::refused("the new game");
  });
  return 0;
}
