// A saved game damaged in one field that the rules at load hold: the program brought up on
// the synthetic game folder in a child process, a new game played a few ticks and saved by
// the game itself, the weapon in the player's hand in the file changed to 0x8000, and the
// game loaded from it as the main menu's load command does. The weapon record is read with
// that index as soon as the level is entered (a guest fault, far before the weapon block);
// the load must be refused instead, with the game's alert for a damaged level, and the file
// left as it was.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/files/saved_games.h"
#include "game/kit.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/stand_ins.h"
#include "game/world/world.h"
#include "storage/vfs.h"
#include "synthetic_digest.h"
#include "support/child_test.h"
#include "support/in_process_game.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using in_process_game::call;

constexpr const char* kSavedGame = "Damaged Game";

uint32_t records() { return kInitialStackPointer - 3000; }

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// The child's run: what went wrong, or "" when everything held.
std::string damaged_load_run(const fs::path& scratch) {
  fs::create_directories(scratch / "user");
  fs::copy(VH_SYNTHETIC_GAME, scratch / "game", fs::copy_options::recursive);
  in_process_game::bring_up(scratch, 0);
  call(game::initialize_application_heap);
  call(game::display_main_menu);
  if (!in_process_game::start_new_game(0, records())) return "the new game did not start\n";
  const uint32_t word_at = records() + 1200;
  game::store<uint32_t>(word_at, 0);
  for (int t = 0; t < 10; ++t) {
    call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
    game::heartbeat_count.set(game::world().get(game::world_state_data::tick_count) + 1);
    call(game::render_screen, {call(game::update_world)});
  }
  const uint32_t spec = records() + 1024;
  HostFSSpec s = read_fsspec(game::physics_file_spec.address);
  s.name = kSavedGame;
  write_fsspec(spec, s);
  if ((call(game::save_game_file, {spec}) & 0xFF) == 0) return "the game was not saved\n";

  // The players' weapon records: the chunk's 16-byte entry header, then player 0's record,
  // whose first field is the weapon in hand.
  const fs::path file = scratch / "game" / "Vexhold" / kSavedGame;
  std::vector<uint8_t> bytes = read_bytes(file);
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("weap");
  if (at == std::string::npos || at + 16 + 312 > bytes.size()) return "the saved game has no weapon records\n";
  const uint32_t length = uint32_t(bytes[at + 8]) << 24 | uint32_t(bytes[at + 9]) << 16 | uint32_t(bytes[at + 10]) << 8 |
                          bytes[at + 11];
  if (length == 0 || length % 312 != 0) return "the saved game's weapon records are " + std::to_string(length) + " bytes\n";
  bytes[at + 16] = 0x80;
  bytes[at + 17] = 0x00;
  if (!write_bytes(file, bytes)) return "cannot write the damaged saved game\n";

  std::vector<std::vector<int16_t>> alerts;
  game::set_stand_in(game::entry::alert_user, [&alerts](GuestContext& c) {
    alerts.push_back({int16_t(c.r[3]), int16_t(c.r[4]), int16_t(c.r[5]), int16_t(c.r[6])});
  });
  call(game::mark_collection, {uint32_t(game::kMenuCollection), 0});
  std::string problems;
  if ((call(game::load_and_start_game, {spec}) & 0xFF) != 0) problems += "the damaged saved game was loaded\n";
  call(game::display_loading_map_error);
  // The loading warning of a damaged map file, with the error of a damaged level.
  if (alerts != std::vector<std::vector<int16_t>>{{1, 128, 23, 8}}) {
    problems += "alerts:";
    for (const std::vector<int16_t>& a : alerts)
      problems += " (" + std::to_string(a[0]) + ", " + std::to_string(a[1]) + ", " + std::to_string(a[2]) + ", " +
                  std::to_string(a[3]) + ")";
    problems += ", not the one for a damaged level\n";
  }
  if (read_bytes(file) != bytes) problems += "the failed load changed the saved game\n";
  return problems;
}

TEST(DamagedSavedGamePlay, AWeaponInHandPastTheSlotsIsRefusedWithTheGamesAlert) {
  const fs::path scratch = fs::temp_directory_path() / ("vexhold-damaged-save-" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(scratch, ec);
  const std::string problems = child_test::run_in_forked_child([&] { return damaged_load_run(scratch); });
  fs::remove_all(scratch, ec);
  EXPECT_EQ(problems, "");
}

}  // namespace

}  // namespace VH_TEST_UNIT
#endif
