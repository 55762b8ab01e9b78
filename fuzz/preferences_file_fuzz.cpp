// The preferences file: the input in place of the preferences file, the game started on it
// (the start-up reads it and writes it back), then a new game on its settings.
#include "game_fuzz.h"

namespace {
// The preferences file, in the Preferences folder of the user's system disk.
std::filesystem::path preferences_path() {
  const std::filesystem::path folder = game_fuzz::harness().scratch / "user" / "Macintosh HD" / "System Folder" /
                                       "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder / "Vexhold Preferences";
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up(false);
  if (!game_fuzz::seed_folder().empty()) {
    // The preferences the game writes when it starts without any.
    std::error_code ec;
    std::filesystem::remove(preferences_path(), ec);
    game_fuzz::run_in_child([] { game_fuzz::start_the_game(); });
    game_fuzz::seed_from(preferences_path(), "synthetic preferences");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(preferences_path(), data, size);
  game_fuzz::run_in_child([] {
    game_fuzz::start_the_game();
    if (game_fuzz::start_new_game(0)) game_fuzz::play(8, 1);
  });
  return 0;
}
