// The images file: the input in place of the resource fork of the synthetic game's images
// file, the game started on it (its opening pictures and main menu drawn from it), then every
// picture the synthetic game shows drawn from it.
#include "game_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up(false);
  game_fuzz::seed_from(game_fuzz::harness().data_folder / "Images.rsrc", "synthetic images");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / "Images.rsrc", data, size);
  game_fuzz::run_in_child([] {
    game_fuzz::start_the_game();
    for (int32_t id : {1000, 1001, 1002, 1003, 1500, 1501, 1502})
      game_fuzz::call(game::draw_full_screen_pict_resource_from_images, {uint32_t(id)});
  });
  return 0;
}
