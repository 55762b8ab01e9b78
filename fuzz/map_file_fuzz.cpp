// A map file: the input in place of the synthetic game's map file, a new game on its first
// level, then ticks of play, shooting, with a frame drawn after each and the overhead map
// shown.
#include "game_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up();
  game_fuzz::seed_from(game_fuzz::harness().data_folder / "Map", "synthetic map");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / "Map", data, size);
  game_fuzz::run_in_child([] {
    if (game_fuzz::start_new_game(0)) game_fuzz::play(game_fuzz::kShootingTicks);
  });
  return 0;
}
