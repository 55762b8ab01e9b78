// A sounds file: the input opened as the sounds file, every sound the model defines loaded
// and played, the output mixed, then a new game on the synthetic map's first level.
#include "game_fuzz.h"
#include "game/sound/sound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up();
  game_fuzz::seed_from(game_fuzz::harness().data_folder / "Sounds", "synthetic sounds");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / "Fuzz Sounds", data, size);
  game_fuzz::run_in_child([] {
    game_fuzz::call(game::open_sound_file, {game_fuzz::data_file_spec("Fuzz Sounds")});
    for (int32_t i = 0; i < game::number_of_sound_definitions.get(); ++i) {
      game_fuzz::call(game::load_sound, {uint32_t(i)});
      game_fuzz::call(game::_play_sound, {uint32_t(i), 0, uint32_t(-1), 0x10000});
      audio_pull_buffer();
    }
    if (game_fuzz::start_new_game(0)) {
      for (int t = 0; t < 8; ++t) {
        game_fuzz::play(1, 1);
        audio_pull_buffer();
      }
    }
  });
  return 0;
}
