// A platform type is held to the definitions whose bytes lie whole in the game's data: the
// table starts at type 0 and the game reads on past the one definition (valid maps name the
// types above it), so 5207 is the last type a map or a saved game may name. The program is
// brought up on the synthetic game folder in a child process, every platform of the first
// level given the type and set moving, once in the map file ('plat') and once in a saved game
// ('PLAT'). A type past the data is refused as a damaged level, the game's alert shown and the
// log naming the platform and its type; the last type in the data plays on, its platforms
// running to their ends (where the stop sounds of the type's definition play) with the world's
// rules holding after every tick.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/files/saved_games.h"
#include "game/kit.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/stand_ins.h"
#include "game/world/platforms.h"
#include "game/world/world.h"
#include "game/world/world_invariants.h"
#include "runtime/log.h"
#include "storage/vfs.h"
#include "synthetic_digest.h"
#include "support/child_test.h"
#include "support/in_process_game.h"
#include "support/log_capture.h"
#include "support/storage_fixtures.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using in_process_game::call;
using in_process_game::records;

constexpr const char* kSavedGame = "Platform Game";
constexpr int kPlayTicks = 150;  // the synthetic level's lift runs its travel in under 100

// Every record of chunk `tag` in the wads of `file` (records of `size` bytes) of type `type`,
// its flags word at `flags_at` (`flags_size` bytes) or'ed with `flags`; false when no wad
// holds the chunk.
bool set_every_record(wad_file::File& file, uint32_t tag, size_t size, int16_t type, size_t flags_at,
                      size_t flags_size, uint32_t flags, int16_t only_wad = -1) {
  bool found = false;
  for (wad_file::Wad& w : file.wads) {
    if (only_wad >= 0 && w.index != only_wad) continue;
    for (wad_file::Entry& e : w.entries) {
      if (e.tag != tag) continue;
      for (size_t at = 0; at + size <= e.data.size(); at += size) {
        wad_file::put_u16(e.data, at, uint16_t(type));
        if (flags_size == 4)
          wad_file::put_u32(e.data, at + flags_at, wad_file::get_u32(e.data, at + flags_at) | flags);
        else
          wad_file::put_u16(e.data, at + flags_at, uint16_t(wad_file::get_u16(e.data, at + flags_at) | flags));
        found = true;
      }
    }
  }
  return found;
}

// One tick with no input, and its frame; "" or what went wrong.
std::string tick() {
  const uint32_t word_at = records() + 1200;
  game::store<uint32_t>(word_at, 0);
  const int32_t before = game::world().get(game::world_state_data::tick_count);
  call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
  game::heartbeat_count.set(before + 1);
  call(game::render_screen, {call(game::update_world)});
  if (game::world().get(game::world_state_data::tick_count) != before + 1)
    return "the world stopped at tick " + std::to_string(before) + "\n";
  std::string detail;
  if (const char* rule = game::first_broken_world_rule(game::kRuleAfterTick, detail))
    return std::string("a tick broke \"") + rule + "\": " + detail + "\n";
  return "";
}

// The level's platforms played: each set moving runs to an end and stops there.
std::string play_platforms() {
  const int32_t count = game::world().get(game::world_state_data::platform_count);
  if (count == 0) return "the level has no platforms\n";
  auto heights = [](int32_t i) {
    const game::Ref<game::platform_data> p = game::get_platform(i);
    return std::pair(p.get(game::platform_data::floor_height), p.get(game::platform_data::ceiling_height));
  };
  std::vector<std::pair<int16_t, int16_t>> at_start;
  for (int32_t i = 0; i < count; ++i) at_start.push_back(heights(i));
  for (int t = 0; t < kPlayTicks; ++t)
    if (std::string wrong = tick(); !wrong.empty()) return wrong;
  std::string problems;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t flags = game::get_platform(i).get(game::platform_data::dynamic_flags);
    if (heights(i) == at_start[size_t(i)] || (flags & game::kPlatformActive))
      problems += "platform " + std::to_string(i) + " did not run to an end and stop (flags " + std::to_string(flags) +
                  ")\n";
  }
  return problems;
}

struct Case {
  const char* what;
  bool saved_game;  // the type in a saved game's platforms, else in the map's
  int16_t type;
  bool refused;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// The child's run: what went wrong, or "" when everything held.
std::string platform_type_run(const fs::path& scratch, const Case& c) {
  fs::create_directories(scratch / "user");
  fs::copy(VH_SYNTHETIC_GAME, scratch / "game", fs::copy_options::recursive);
  const fs::path map = scratch / "game" / "Vexhold" / "Map";
  wad_file::ParsedFile parsed;
  std::string error;
  if (!c.saved_game) {
    if (!wad_file::parse_file(read_bytes(map), &parsed, &error)) return "the map file does not parse: " + error + "\n";
    wad_file::File file = wad_file::file_of(parsed);
    if (!set_every_record(file, wad_file::tag("plat"), game::map_platform::kSize, c.type,
                          game::map_platform::static_flags.offset, 4, game::kPlatformStartsActive, 0))
      return "the map's first level has no platforms\n";
    write_bytes(map, wad_file::build_file(file));
  }
  in_process_game::bring_up_to_main_menu(scratch);
  std::vector<std::vector<int16_t>> alerts;
  game::set_stand_in(game::entry::alert_user, [&alerts](GuestContext& g) {
    alerts.push_back({int16_t(g.r[3]), int16_t(g.r[4]), int16_t(g.r[5]), int16_t(g.r[6])});
  });

  bool started = false;
  std::string said;
  if (c.saved_game) {
    if (!in_process_game::start_new_game(0, records())) return "the new game did not start\n";
    for (int t = 0; t < 10; ++t)
      if (std::string wrong = tick(); !wrong.empty()) return wrong;
    const uint32_t spec = records() + 1024;
    HostFSSpec s = read_fsspec(game::physics_file_spec.address);
    s.name = kSavedGame;
    write_fsspec(spec, s);
    if ((call(game::save_game_file, {spec}) & 0xFF) == 0) return "the game was not saved\n";
    const fs::path file = scratch / "game" / "Vexhold" / kSavedGame;
    if (!wad_file::parse_file(read_bytes(file), &parsed, &error)) return "the saved game does not parse: " + error + "\n";
    wad_file::File damaged = wad_file::file_of(parsed);
    if (!set_every_record(damaged, wad_file::tag("PLAT"), game::platform_data::kSize, c.type,
                          game::platform_data::dynamic_flags.offset, 2, game::kPlatformActive))
      return "the saved game has no platforms\n";
    write_bytes(file, wad_file::build_file(damaged));
    call(game::mark_collection, {uint32_t(game::kMenuCollection), 0});
    // The log as the program writes it by default.
    said = capture_log([&] { started = (call(game::load_and_start_game, {spec}) & 0xFF) != 0; }, log_parse_mask(nullptr));
  } else {
    said = capture_log([&] { started = in_process_game::start_new_game(0, records()); }, log_parse_mask(nullptr));
  }

  std::string problems;
  if (!c.refused) {
    if (!started) return "the level was refused: " + said;
    if (!alerts.empty()) problems += "an alert was shown\n";
    return problems + play_platforms();
  }
  if (started) return "the level was played\n";
  call(game::display_loading_map_error);
  if (alerts != std::vector<std::vector<int16_t>>{{1, 128, 23, 8}})
    problems += "the alert for a damaged level was not the one shown\n";
  const std::string named = "platform 0's type is " + std::to_string(c.type) + ", past the " +
                            std::to_string(game::kPlatformTypesInData) + " platform types";
  if (said.find(named) == std::string::npos) problems += "the log does not say \"" + named + "\": " + said;
  return problems;
}

struct PlatformTypePlayTest : ::testing::TestWithParam<Case> {};

TEST_P(PlatformTypePlayTest, IsRefusedPastTheDataAndPlaysWithin) {
  const Case c = GetParam();
  EXPECT_EQ(child_test::run_in_scratch_child("vexhold-platform-type",
                                             [&](const fs::path& scratch) { return platform_type_run(scratch, c); }),
            "");
}

static_assert(game::kPlatformTypesInData == 5208, "the game's data holds 5208 platform definitions");
const Case kCases[] = {
    {"map_5207_plays", false, 5207, false},
    {"map_5208_refused", false, 5208, true},
    {"map_32767_refused", false, 32767, true},
    {"saved_game_5207_plays", true, 5207, false},
    {"saved_game_5208_refused", true, 5208, true},
};
INSTANTIATE_TEST_SUITE_P(Types, PlatformTypePlayTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace

}  // namespace VH_TEST_UNIT
#endif
