// A saved game: the input restored as the main menu's load command restores one, then ticks
// of play with a frame drawn after each and the overhead map shown. The seed is a game saved
// after a few ticks of the synthetic map's first level.
#include "game_fuzz.h"

namespace {
const char* const kSavedGame = "Fuzz Saved Game";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up();
  if (!game_fuzz::seed_folder().empty()) {
    game_fuzz::run_in_child([] {
      if (!game_fuzz::start_new_game(0)) return;
      game_fuzz::play(10);
      game_fuzz::call(game::save_game_file, {game_fuzz::data_file_spec("Seed Game")});
    });
    game_fuzz::seed_from(game_fuzz::harness().data_folder / "Seed Game", "synthetic saved game");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / kSavedGame, data, size);
  game_fuzz::run_in_child([] {
    game_fuzz::call(game::mark_collection, {uint32_t(game::kMenuCollection), 0});
    if (game_fuzz::call(game::load_game_from_file, {game_fuzz::data_file_spec(kSavedGame)}) & 0xFF) {
      game_fuzz::call(game::start_game, {uint32_t(game::kLocalGame), 0});
      game::input_controller_active.set(0);
      game_fuzz::play(16);
    }
  });
  return 0;
}
