// A level with more endpoints than the renderer's per-index flag table has words: the
// synthetic game's first level with copies of its endpoint 0 appended, no line or polygon
// naming them, up to 32,000 endpoints. The program brought up on that map in a child
// process starts a new game on it, opens the overhead map and plays a few ticks, drawing
// each: the map must leave every byte past the flag table as it found it (the copies lie
// where endpoint 0 lies, on the map's screen, and each would mark itself there), and the
// checked build must not stop the run.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/actors/player_life.h"
#include "game/kit.h"
#include "game/render/view.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/stand_ins.h"
#include "game/world/world.h"
#include "synthetic_digest.h"
#include "support/child_test.h"
#include "support/in_process_game.h"
#include "support/map_file_writer.h"
#include "support/synthetic_files.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using in_process_game::call;

constexpr int32_t kEndpoints = 32000;
// What an endpoint index of the level could reach past the table: a word each.
constexpr uint32_t kReachPastTable = 2 * (uint32_t(kEndpoints) - game::kRenderFlagsCount);

using in_process_game::records;

// The synthetic map with its level 0 padded to `count` endpoints by copies of endpoint 0.
std::vector<uint8_t> map_with_endpoints(int32_t count) {
  std::vector<map_file::Level> levels = synthetic::synthetic_levels();
  std::vector<std::vector<uint8_t>>& endpoints = levels[0].endpoints;
  const std::vector<uint8_t> first = endpoints.at(0);
  endpoints.resize(size_t(count), first);
  return map_file::build(levels, 1, true, synthetic::kMapChecksum);
}

// One world tick with the local player's action flags `word`, and its frame.
void tick(uint32_t word) {
  const uint32_t word_at = records() + 1200;
  game::store<uint32_t>(word_at, word);
  call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
  game::heartbeat_count.set(game::world().get(game::world_state_data::tick_count) + 1);
  call(game::render_screen, {call(game::update_world)});
}

// The child's run: what went wrong, or "" when everything held.
std::string play_with_the_map_open(const fs::path& scratch) {
  fs::create_directories(scratch / "user");
  fs::copy(VH_SYNTHETIC_GAME, scratch / "game", fs::copy_options::recursive);
  {
    const std::vector<uint8_t> map = map_with_endpoints(kEndpoints);
    std::ofstream out(scratch / "game" / "Vexhold" / "Map", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
    if (!out) return "cannot write the map\n";
  }
  in_process_game::bring_up_to_main_menu(scratch);
  if (!in_process_game::start_new_game(0, records())) return "the new game did not start\n";
  std::string problems;
  if (game::world().get(game::world_state_data::endpoint_count) != kEndpoints)
    problems += "the level has " + std::to_string(game::world().get(game::world_state_data::endpoint_count)) +
                " endpoints\n";

  // Each drawing of the map, watched: the bytes past the flag table before and after.
  int maps_drawn = 0;
  game::StandIn watch;
  watch = [&](GuestContext& c) {
    game::set_stand_in(game::entry::_render_overhead_map, {});
    const uint32_t past = game::render_flags.get() + 2 * game::kRenderFlagsCount;
    const std::vector<uint8_t> before(guest_ptr(past), guest_ptr(past) + kReachPastTable);
    game::_render_overhead_map(c);
    ++maps_drawn;
    if (std::memcmp(before.data(), guest_ptr(past), kReachPastTable) != 0 && problems.find("past") == std::string::npos) {
      uint32_t changed = 0, first = 0;
      for (uint32_t k = 0; k < kReachPastTable; ++k)
        if (guest_ptr(past)[k] != before[k]) first = changed++ == 0 ? k : first;
      problems += "the overhead map changed " + std::to_string(changed) + " bytes past the render flags, the first " +
                  std::to_string(first) + " bytes past\n";
    }
    game::set_stand_in(game::entry::_render_overhead_map, watch);
  };
  game::set_stand_in(game::entry::_render_overhead_map, watch);

  const int32_t ticks = game::world().get(game::world_state_data::tick_count);
  tick(game::kActionToggle);
  for (int t = 0; t < 10; ++t) tick(0);
  game::clear_stand_ins();
  if (maps_drawn < 10) problems += "the overhead map was drawn " + std::to_string(maps_drawn) + " times in 11 ticks\n";
  if (game::world().get(game::world_state_data::tick_count) != ticks + 11)
    problems += "the world ran " + std::to_string(game::world().get(game::world_state_data::tick_count) - ticks) +
                " ticks of 11\n";
  return problems;
}

TEST(OverheadMapPlay, ALevelOfMoreEndpointsThanTheFlagTablePlaysWithTheMapOpen) {
  const std::string problems = child_test::run_in_scratch_child("vexhold-map-endpoints", play_with_the_map_open);
  EXPECT_EQ(problems, "");
}

}  // namespace

}  // namespace VH_TEST_UNIT
#endif
