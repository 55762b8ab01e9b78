// A map file: the input in place of the synthetic game's map file, a new game on its first
// level, then ticks of play, shooting, with a frame drawn after each and the overhead map
// shown.
//
// Two seeds: the synthetic map, whose first level carries its own map indexes, and the same
// map with the walls of the room the player starts in made breakable, each a line of one
// polygon (the shots break them), so that the damaged copies and the walk over every field
// meet breakable lines with nothing beyond them too.
#include <fstream>
#include <iterator>
#include <vector>

#include "game_fuzz.h"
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
    if (breakable.empty()) {
      std::fprintf(stderr, "map_file_fuzz: the synthetic map cannot be read\n");
      std::abort();
    }
    game_fuzz::write_host_file(out / "synthetic map with breakable walls", breakable.data(), breakable.size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / "Map", data, size);
  game_fuzz::run_in_child([] {
    if (game_fuzz::start_new_game(0)) game_fuzz::play(game_fuzz::kShootingTicks);
  });
  return 0;
}
