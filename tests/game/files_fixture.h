// What the file module's tests share: GameTest with a game volume in a temporary folder
// (the application's folder "Vexhold" is the default directory), a fresh File and
// Resource Manager, the file module's globals in place, level_transition_malloc standing
// in as a plain NewPtr, and helpers for host files, guest FSSpecs and the pending error.
#pragma once
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/files/files.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/file_manager.h"
#include "storage/finder_metadata.h"
#include "storage/resource_manager.h"
#include "storage/vfs.h"
#include "support/game_fixture.h"
#include "support/game_volume.h"
#include "support/guest.h"
#include "support/wad_writer.h"

using game::Ref;
namespace fs = std::filesystem;

struct FilesTest : GameTest {
  TempDir tmp;
  fs::path home;        // the application's folder
  int32_t home_id = 0;  // its directory id

  void SetUp() override {
    GameTest::SetUp();
    home = open_game_volume(tmp.path);
    resource_manager_reset();
    home_id = vfs_default_dir_id();
    set_toc_slot(30636, 32);   // internal_file_table: eight slots
    set_toc_slot(31064, 256);  // temporary_string
    stand_in(game::level_transition_malloc, [](GuestContext& c) { handler_registry().at("NewPtr")(c); });
  }
  void TearDown() override {
    restore_handlers();
    bind_imports();
    file_manager_reset();
    resource_manager_reset();
    GameTest::TearDown();
  }

  // A host file in a folder of the game volume with its Finder type and creator.
  void put_file(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes,
                uint32_t type = wad_file::tag("VHSa"), uint32_t creator = game::kGameCreator) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    int32_t dir = vfs_dir_id_for_path(kGameVRefNum, folder);
    vfs_set_finder_info(HostFSSpec{kGameVRefNum, dir, name}, type, creator, 0);
  }
  std::vector<uint8_t> host_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // A guest FSSpec of a file in the application's folder (or another folder).
  uint32_t spec_for(const std::string& name, int32_t dir = 0) {
    uint32_t a = new_global(70, 4);
    write_fsspec(a, HostFSSpec{kGameVRefNum, dir ? dir : home_id, name});
    return a;
  }
  uint32_t guest_bytes(const std::vector<uint8_t>& bytes) {
    uint32_t a = new_global(uint32_t(bytes.size()) + 1, 4);
    if (!bytes.empty()) std::memcpy(guest_ptr(a), bytes.data(), bytes.size());
    return a;
  }
  std::vector<uint8_t> read_guest(uint32_t a, uint32_t n) { return std::vector<uint8_t>(guest_ptr(a), guest_ptr(a) + n); }

  // The pending game error.
  std::pair<int16_t, int16_t> pending() const { return {game::game_error_type.get(), game::game_error_code.get()}; }
  void clear_error() {
    game::game_error_type.set(0);
    game::game_error_code.set(0);
  }
  // FreeMem().
  static uint32_t free_memory() {
    GuestContext c{};
    handler_registry().at("FreeMem")(c);
    return c.r[3];
  }
  // A block of the application heap as NewPtr gives it, and its release.
  static uint32_t call_new_ptr(uint32_t size) {
    GuestContext c{};
    c.r[3] = size;
    handler_registry().at("NewPtr")(c);
    return c.r[3];
  }
  static void run_import_dispose(uint32_t block) {
    GuestContext c{};
    c.r[3] = block;
    handler_registry().at("DisposePtr")(c);
  }

  // Opens a host file of the application's folder through the game's open; the id.
  int16_t open_for_reading(const std::string& name) {
    return int16_t(call(game::open_wad_file_for_reading, {spec_for(name)}));
  }
  // Reads the header of an open file into a new 128-byte global; the header's address.
  uint32_t read_header(int16_t id, bool* ok = nullptr) {
    uint32_t h = new_global(128, 4);
    bool r = call(game::read_wad_header, {uint32_t(int32_t(id)), h}) != 0;
    if (ok) *ok = r;
    return h;
  }
};
