// A physics file: the input made the current physics file and its model imported, then a
// new game on the synthetic map's first level played with it.
#include "game_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up();
  game_fuzz::seed_from(game_fuzz::harness().data_folder / "Physics", "synthetic physics");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / "Fuzz Physics", data, size);
  game_fuzz::run_in_child([] {
    game_fuzz::call(game::set_physics_file, {game_fuzz::data_file_spec("Fuzz Physics")});
    game_fuzz::call(game::import_definition_structures, {});
    if (game_fuzz::start_new_game(0)) game_fuzz::play();
    else game_fuzz::refused("the new game");
  });
  return 0;
}
