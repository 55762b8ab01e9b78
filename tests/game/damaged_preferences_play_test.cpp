// A preferences file whose graphics record asks for a screen depth that names no mode (one
// byte of a damaged file: 1 where 8 was, or any of the other non-modes): the program brought
// up on the synthetic game folder in a child process starts a new game and plays a few
// ticks, drawing each. The depth must become 8 as the record is fetched, the start-up's write
// must store 8, and the game must run at 8 bits: at 1 bit the shading tables were sized for
// one depth and built for another, and New Game read far past them.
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

#include "game/files/preferences.h"
#include "game/kit.h"
#include "game/render/screen.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/world/world.h"
#include "synthetic_digest.h"
#include "support/child_test.h"
#include "support/in_process_game.h"
#include "support/preferences_writer.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using in_process_game::call;

using in_process_game::records;

const fs::path kPreferences = fs::path("Macintosh HD") / "System Folder" / "Preferences" / "Vexhold Preferences";

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The depth the preferences file at `path` stores in its graphics record; -32768 for none.
int16_t stored_depth(const fs::path& path) {
  wad_file::ParsedFile f;
  std::string error;
  if (!wad_file::parse_file(read_bytes(path), &f, &error) || f.wads.empty()) return -32768;
  for (const wad_file::ParsedEntry& e : f.wads[0].entries)
    if (e.tag == wad_file::tag("graf") && e.data.size() >= 10) return int16_t(wad_file::get_u16(e.data, 8));
  return -32768;
}

// The child's run: what went wrong, or "" when everything held.
std::string start_with_depth(const fs::path& scratch, int16_t depth) {
  const fs::path preferences = scratch / "user" / kPreferences;
  fs::create_directories(preferences.parent_path());
  fs::copy(VH_SYNTHETIC_GAME, scratch / "game", fs::copy_options::recursive);
  {
    const std::vector<uint8_t> bytes = preferences_file::file(
        {wad_file::Entry{wad_file::tag("graf"), preferences_file::graphics(1, 0, 0, depth, 2), 0, {}, {}}});
    std::ofstream out(preferences, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  in_process_game::bring_up(scratch, 0);
  call(game::initialize_application_heap);
  std::string problems;
  const int16_t fetched = game::load<int16_t>(game::graphics_preferences.get() + 8);
  if (fetched != 8) problems += "the fetched record's depth is " + std::to_string(fetched) + ", not 8\n";
  if (const int16_t stored = stored_depth(preferences); stored != 8)
    problems += "the start-up's write stored depth " + std::to_string(stored) + ", not 8\n";
  call(game::display_main_menu);
  if (!in_process_game::start_new_game(0, records())) return problems + "the new game did not start\n";
  if (game::bit_depth.get() != 8) problems += "the game runs at " + std::to_string(game::bit_depth.get()) + " bits\n";
  const uint32_t word_at = records() + 1200;
  game::store<uint32_t>(word_at, 0);
  for (int t = 0; t < 5; ++t) {
    call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
    game::heartbeat_count.set(game::world().get(game::world_state_data::tick_count) + 1);
    call(game::render_screen, {call(game::update_world)});
  }
  if (game::world().get(game::world_state_data::tick_count) < 5) problems += "the world did not tick\n";
  return problems;
}

struct NonModeDepthTest : ::testing::TestWithParam<int16_t> {};

TEST_P(NonModeDepthTest, StartsAGameAtEightBits) {
  EXPECT_EQ(child_test::run_in_scratch_child("vexhold-depth-" + std::to_string(uint16_t(GetParam())),
                                             [&](const fs::path& scratch) { return start_with_depth(scratch, GetParam()); }),
            "");
}

INSTANTIATE_TEST_SUITE_P(Depths, NonModeDepthTest,
                         ::testing::Values(int16_t(1), int16_t(0), int16_t(2), int16_t(4), int16_t(9), int16_t(24),
                                           int16_t(33), int16_t(32767), int16_t(-1)),
                         [](const ::testing::TestParamInfo<int16_t>& info) {
                           return "depth_" + std::to_string(uint16_t(info.param));
                         });

}  // namespace

}  // namespace VH_TEST_UNIT
#endif
