// The game's volume of a test: the folder <root>/game as the volume, with the application's
// folder "Vexhold" in it; the file manager emptied; neither the user's volume nor the
// application's name taken from the environment.
#pragma once
#include <cstdlib>
#include <filesystem>

#include "storage/file_manager.h"
#include "storage/vfs.h"

// Answers the application's folder.
inline std::filesystem::path open_game_volume(const std::filesystem::path& root) {
  unsetenv("VH_USER_DIR");
  unsetenv("VH_APP_NAME");
  const std::filesystem::path home = root / "game" / "Vexhold";
  std::filesystem::create_directories(home);
  vfs_init_at((root / "game").string());
  file_manager_reset();
  return home;
}
