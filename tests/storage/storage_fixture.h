// A fresh game volume and user volume in a temporary folder, guest scratch memory and
// a way to call Toolbox handlers by name, for the storage tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "runtime/registry.h"
#include "storage/file_manager.h"
#include "storage/vfs.h"
#include "support/guest.h"
#include "support/handlers.h"

namespace fs = std::filesystem;

struct StorageTest : ::testing::Test {
  TempDir tmp;
  fs::path game, home, user_root;  // home: the game's own folder (default directory)

  void SetUp() override {
    ensure_guest_memory();
    unsetenv("VH_USER_DIR");
    unsetenv("VH_APP_NAME");
    game = tmp.path / "game";
    home = game / "Vexhold";
    fs::create_directories(home);
    vfs_init_at(game.string());
    user_root = tmp.path / "user" / "Macintosh HD";
    file_manager_reset();
  }
  void TearDown() override { file_manager_reset(); }

  // Zeroed guest memory for records and buffers.
  static uint32_t scratch(uint32_t size) { return system_alloc(size, 4); }
  static uint32_t str255(const std::string& s) {
    uint32_t a = scratch(256);
    write_str255(a, s);
    return a;
  }
  static uint32_t fsspec(int16_t vrefnum, int32_t dir_id, const std::string& name) {
    uint32_t a = scratch(70);
    write_fsspec(a, HostFSSpec{vrefnum, dir_id, name});
    return a;
  }
  // Runs the handler registered under `name` with r3 onwards; returns r3 as a result code.
  static int16_t call(const char* name, std::initializer_list<uint32_t> args) {
    return int16_t(handlers::run(name, args));
  }
};
