// A restart from the level's start: the program brought up on the synthetic game folder in
// a child process, a new game played on a level (items taken, monsters woken), then the
// game reverted. The level must be as it was when it started: the same objects, each in
// its polygon's list, the world's rules holding at once, and its item there to be picked
// up again along the same walk.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/actors/players.h"
#include "game/files/levels.h"
#include "game/kit.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/world/objects.h"
#include "game/world/world.h"
#include "game/world/world_invariants.h"
#include "presentation/audio_device.h"
#include "runtime/config.h"
#include "runtime/fatal.h"
#include "runtime/log.h"
#include "runtime/startup.h"
#include "runtime/timer.h"
#include "synthetic_digest.h"
#include "support/child_test.h"
#include "support/in_process_game.h"
#include "translation/program.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using game::load;
using game::store;

// The synthetic level with every item near its start: the player starts facing east, and
// the walk east crosses the next room, where two items lie.
constexpr int16_t kLevel = 3;
constexpr uint32_t kForward = 0x00004000;
constexpr int kWalkTicks = 60;

using in_process_game::call;

using in_process_game::records;

// The program up to its main menu, on a copy of the synthetic game folder in `scratch`.
void bring_up(const fs::path& scratch) {
  fs::create_directories(scratch / "user");
  fs::copy(VH_SYNTHETIC_GAME, scratch / "game", fs::copy_options::recursive);
  in_process_game::bring_up_to_main_menu(scratch);
}

// One world tick with the local player's action flags `word`, and its frame; the first
// rule it breaks goes to `problems`.
void tick(uint32_t word, std::string& problems) {
  const uint32_t word_at = records() + 1200;
  store<uint32_t>(word_at, word);
  call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
  game::heartbeat_count.set(game::world().get(game::world_state_data::tick_count) + 1);
  call(game::render_screen, {call(game::update_world)});
  std::string detail;
  if (const char* rule = game::first_broken_world_rule(game::kRuleAfterTick, detail); rule && problems.empty())
    problems += std::string("after a tick: \"") + rule + "\": " + detail + "\n";
}

// What the level holds: every map object and every polygon's list head.
std::vector<uint8_t> level_objects() {
  const uint32_t objects = game::map_objects.get();
  std::vector<uint8_t> out(guest_ptr(objects), guest_ptr(objects) + game::kMapObjectArraySize);
  for (int32_t p = 0; p < game::world().get(game::world_state_data::polygon_count); ++p) {
    const int16_t head = game::get_polygon(p).get(game::polygon_data::first_object);
    out.push_back(uint8_t(uint16_t(head) >> 8));
    out.push_back(uint8_t(head));
  }
  return out;
}

// The items the player holds, all types summed.
int items_held() {
  int n = 0;
  for (int type = 0; type < 6; ++type) n += std::max<int>(0, game::get_player(0).get(game::player_data::items, type));
  return n;
}

// The child's run: what went wrong, or "" when everything held.
std::string revert_run(const fs::path& scratch) {
  bring_up(scratch);
  if (!in_process_game::start_new_game(kLevel, records())) return "the new game did not start\n";
  std::string problems;
  const std::vector<uint8_t> at_start = level_objects();
  const int held_at_start = items_held();
  for (int t = 0; t < kWalkTicks; ++t) tick(kForward, problems);
  const int picked_up = items_held() - held_at_start;
  if (picked_up <= 0) problems += "the walk picked up nothing\n";
  if (level_objects() == at_start) problems += "the walk changed nothing on the level\n";

  if ((call(game::revert_game) & 0xFF) == 0) return problems + "revert_game failed\n";
  std::string detail;
  if (const char* rule = game::first_broken_world_rule(game::kRuleAfterTick, detail))
    problems += std::string("right after the revert: \"") + rule + "\": " + detail + "\n";
  if (level_objects() != at_start) problems += "after the revert the level's objects are not those it started with\n";
  if (items_held() != held_at_start)
    problems += "after the revert the player holds " + std::to_string(items_held()) + " items, at the start " +
                std::to_string(held_at_start) + "\n";
  const int held = items_held();
  for (int t = 0; t < kWalkTicks; ++t) tick(kForward, problems);
  if (items_held() - held != picked_up)
    problems += "the same walk after the revert picked up " + std::to_string(items_held() - held) + " items, not " +
                std::to_string(picked_up) + "\n";
  return problems;
}

TEST(RevertPlay, ARevertedLevelIsTheLevelAsItStartedAndPlaysSo) {
  const std::string problems = child_test::run_in_scratch_child("vexhold-revert", revert_run);
  EXPECT_EQ(problems, "");
}

}  // namespace

}  // namespace VH_TEST_UNIT
#endif
