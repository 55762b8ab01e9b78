// The synthetic application's data fork: a container of the game's shape whose data
// section holds the main transition vector and the table-of-contents slots of the
// imports the fake game's start routine calls (filled by import relocations).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/resource_fork.h"

std::vector<uint8_t> fake_game_application();
// The resources of its resource fork.
std::vector<ResourceEntry> fake_game_resources();

// Lays out a game folder under `root`: game/Vexhold/Vexhold (the application) with an
// empty resource fork beside it. Returns the game folder and the application's digest.
struct FakeGameFolder {
  std::filesystem::path game;
  std::string digest;
};
FakeGameFolder write_fake_game_folder(const std::filesystem::path& root);
