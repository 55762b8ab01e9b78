// A level whose lines and polygons disagree, played: the program brought up on the synthetic
// game folder in a child process, its map's second level with every line's counter-clockwise
// polygon 2 (the polygon that the level's one counter-clockwise side names, so the load lets
// the level through and only notes the disagreement), a new game started there and the
// player's trigger held. The gunfire wakes the biters beyond the corridor, and their paths
// toward the player cross polygons that the flood joins by their neighbours but that now
// share no line; such a step read "line -1" and its endpoints. The world must tick on, keep
// every rule it kept as loaded, and each path in use hold only waypoints inside the level.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/actors/monsters.h"
#include "game/actors/paths.h"
#include "game/actors/weapon_play.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/world/world.h"
#include "game/world/world_invariants.h"
#include "synthetic_digest.h"
#include "support/child_test.h"
#include "support/disagreeing_maps.h"
#include "support/in_process_game.h"
#include "support/storage_fixtures.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using in_process_game::call;

using in_process_game::records;

// The second level: four rooms of 1024 units in a row, the player in the first, the biters
// in the third and the fourth.
constexpr int16_t kLevel = 1;
constexpr int16_t kLevelEast = 4 * 1024, kLevelSouth = 1024;
constexpr int kTicks = 20 * 30;

// The map file with every line of level `level` naming `polygon` as its counter-clockwise
// one; "" when done, else why it could not.
std::string damage_lines(const fs::path& map, int16_t level, int16_t polygon) {
  wad_file::ParsedFile parsed;
  std::string error;
  if (!wad_file::parse_file(read_bytes(map), &parsed, &error)) return "the map file does not parse: " + error + "\n";
  wad_file::File file = wad_file::file_of(parsed);
  for (wad_file::Wad& w : file.wads) {
    if (w.index != level) continue;
    for (wad_file::Entry& e : w.entries)
      if (e.tag == wad_file::tag("LINS")) {
        disagreeing_maps::set_in_every_record(e.data, game::line_data::kSize,
                                              game::line_data::counterclockwise_polygon_owner.offset, polygon);
        write_bytes(map, wad_file::build_file(file));
        return "";
      }
  }
  return "the map file has no lines of level " + std::to_string(level) + "\n";
}

// What is wrong with the paths in use, or "": a step count outside 1..63 or a waypoint
// outside the level.
std::string paths_wrong() {
  for (int32_t i = 0; i < game::kMaximumPaths; ++i) {
    const int16_t count = game::get_path(i).get(game::path_data::step_count);
    if (count == game::kPathFree) continue;
    if (count < 1 || count > game::kMaximumPathWaypoints)
      return "path " + std::to_string(i) + " has " + std::to_string(count) + " steps\n";
    for (int32_t k = 0; k < count; ++k) {
      const uint32_t at = game::path_waypoint_address(i, k);
      const int16_t x = game::load<int16_t>(at), y = game::load<int16_t>(at + 2);
      if (x < 0 || x > kLevelEast || y < 0 || y > kLevelSouth)
        return "path " + std::to_string(i) + "'s waypoint " + std::to_string(k) + " is (" + std::to_string(x) + ", " +
               std::to_string(y) + "), outside the level\n";
    }
  }
  return "";
}

// True when a monster other than a player's body is awake: it asks for a path whenever it
// has none.
bool monster_awake() {
  for (int32_t i = 0; i < game::kMaximumMonsters; ++i) {
    const game::Ref<game::monster_data> m = game::get_monster(i);
    const uint16_t flags = m.get(game::monster_data::flags);
    if ((flags & game::kMonsterUsed) && (flags & game::kMonsterActive) && m.get(game::monster_data::type) != 0)
      return true;
  }
  return false;
}

// The child's run: what went wrong, or "" when everything held.
std::string damaged_map_run(const fs::path& scratch) {
  fs::create_directories(scratch / "user");
  fs::copy(VH_SYNTHETIC_GAME, scratch / "game", fs::copy_options::recursive);
  if (const std::string why = damage_lines(scratch / "game" / "Vexhold" / "Map", kLevel, 2); !why.empty()) return why;
  in_process_game::bring_up_to_main_menu(scratch);
  if (!in_process_game::start_new_game(kLevel, records())) return "the new game did not start\n";

  game::WorldRulesJudge judge;
  if (judge.note_level().find("polygons agree with their lines") == std::string::npos)
    return "the level's lines agree with its polygons: the damage did not take\n";
  int ticks_awake = 0;
  const uint32_t word_at = records() + 1200;
  for (int t = 0; t < kTicks; ++t) {
    const int32_t before = game::world().get(game::world_state_data::tick_count);
    game::store<uint32_t>(word_at, game::kActionTrigger);
    call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
    game::heartbeat_count.set(before + 1);
    call(game::render_screen, {call(game::update_world)});
    if (game::world().get(game::world_state_data::tick_count) != before + 1)
      return "the world stopped at tick " + std::to_string(t) + "\n";
    std::string detail;
    if (const char* rule = judge.after_tick(detail))
      return "tick " + std::to_string(t) + " broke \"" + rule + "\": " + detail + "\n";
    if (const std::string wrong = paths_wrong(); !wrong.empty()) return "after tick " + std::to_string(t) + ": " + wrong;
    if (monster_awake()) ++ticks_awake;
  }
  if (ticks_awake == 0) return "the gunfire woke no monster: none went for the player\n";
  return "";
}

TEST(DamagedMapPlay, MonstersPathAcrossPolygonsThatShareNoLine) {
  const std::string problems = child_test::run_in_scratch_child("vexhold-damaged-map", damaged_map_run);
  EXPECT_EQ(problems, "");
}

}  // namespace

}  // namespace VH_TEST_UNIT
#endif
