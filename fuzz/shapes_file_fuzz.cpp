// A shapes file: the input opened as the shapes file, the main menu drawn from it, then a
// new game on the synthetic map's first level, whose walls and sprites come from it.
#include "game_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up();
  game_fuzz::seed_from(game_fuzz::harness().data_folder / "Shapes", "synthetic shapes");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / "Fuzz Shapes", data, size);
  game_fuzz::run_in_child([] {
    game_fuzz::call(game::open_shapes_file, {game_fuzz::data_file_spec("Fuzz Shapes")});
    game_fuzz::call(game::display_main_menu, {});
    if (game_fuzz::start_new_game(0)) game_fuzz::play(12, 1);
  });
  return 0;
}
