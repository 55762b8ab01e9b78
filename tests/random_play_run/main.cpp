// The random-play run: plays the program built for the synthetic game on its virtual clock
// (VH_TEST_LOCKSTEP=1) with scripts of random input, one per seed of a fixed list, each run
// on fresh copies of the program and the game folder. A seed's script starts a game on one
// of the synthetic game's levels (level 0 through New Game, the others through the level
// dialog that New Game with Command and Option held shows), then presses and holds the keys
// of key setup 0 at random, moves the mouse with mouse look on (three seeds in four), saves
// now and then and restores a save through the main menu (support/random_play_script.h).
//
// A run must end at its time limit or by its own quit. A FATAL line (a guest fault, a bad
// indirect branch, a broken world invariant), any other exit code, a sanitizer's report,
// a world that stops ticking while played or goes untold (support/world_progress.h) or a
// run whose virtual clock stands still (a hang) fails it; the failure names the seed and
// keeps the script, the settings and the program's output (with its crash report) in
// random_play_failures/seed_<seed>/ under the working folder.
//
//   random_play_run <program> <synthetic game folder> [--short]
//
// Settings from the environment (--short, for the slower sanitizer and Windows builds,
// changes the defaults of the first and the third):
//   VH_RANDOM_PLAY_SEEDS        seeds to play, from the first (default 18; 6 with --short)
//   VH_RANDOM_PLAY_FIRST_SEED   the first seed (default 1)
//   VH_RANDOM_PLAY_SECONDS      virtual seconds of each run (default 60; 30 with --short)
//   VH_RANDOM_PLAY_JOBS         runs at once (default 2; 1 on Windows, where a child started
//                               meanwhile would inherit the other's pipe)
//   VH_RANDOM_PLAY_STILL_LIMIT  wall-clock seconds a run's virtual clock may stand still (default 120)
// A soak by hand: VH_RANDOM_PLAY_SEEDS=500 VH_RANDOM_PLAY_SECONDS=60.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/first_line.h"
#include "support/game_preferences.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/random_play_script.h"
#include "support/random_runs.h"
#include "support/startup_mark.h"
#include "support/wad_writer.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::vector<uint8_t>> read_file(const fs::path& path) {
  return read_whole_file(path);
}

// The levels of the game's map file: the wads of its "Map".
int level_count(const fs::path& game, std::string& why) {
  const fs::path map = game / "Vexhold" / "Map";
  std::optional<std::vector<uint8_t>> bytes = read_file(map);
  wad_file::ParsedFile parsed;
  if (!bytes) {
    why = "cannot read " + map.string();
    return 0;
  }
  if (!wad_file::parse_file(*bytes, &parsed, &why)) {
    why = map.string() + ": " + why;
    return 0;
  }
  return int(parsed.wads.size());
}

// The game's preferences with its mouse control (input device 1) chosen, made from those
// that the game itself writes on a first start. An empty string with the reason in `why`
// when that fails.
std::string mouse_preferences(const fs::path& program, const fs::path& game, const fs::path& scratch,
                              std::string& why) {
  const fs::path keep = scratch / "mouse_user";
  const game_preferences::RecordEdit mouse = [](std::vector<uint8_t>& input) {
    if (input.size() < 2) return false;
    wad_file::put_u16(input, 0, 1);
    return true;
  };
  if (!game_preferences::prepare_user_folder(program, game, scratch, keep, {{wad_file::tag("inpu"), mouse}}, why))
    return "";
  return keep.string();
}

struct Outcome {
  uint32_t seed = 0;
  int level = 0;
  bool mouse_look = false;
  std::string failure;  // empty: passed
  std::string signature;
  int saves = 0, restores = 0, games = 0;
  int planned_saves = 0, planned_restores = 0;  // by the script
  double wall_seconds = 0;
};

// The watched routines that show what the run did: the games started (a new game or a
// level restored), the saves and the restores.
const char* const kWatched = "goto_level,save_game_file,load_game_from_file";

Outcome play(uint32_t seed, int level, const random_runs::Settings& s, const fs::path& program, const fs::path& game,
             const fs::path& scratch, const std::string& mouse_user) {
  Outcome o;
  o.seed = seed;
  o.level = level;
  o.mouse_look = !mouse_user.empty() && seed % 4 != 0;
  const random_play::Script script = random_play::make_script({seed, level, s.seconds, o.mouse_look});
  const std::string input = random_play::input_text(script);
  o.planned_saves = script.saves;
  o.planned_restores = script.restores;
  const fs::path folder = scratch / ("seed_" + std::to_string(seed));
  fs::path copy;
  if (!random_runs::prepare_folder(program, game, folder, copy, o.failure)) return o;
  std::error_code ec;
  if (o.mouse_look) fs::copy(mouse_user, folder / "user", fs::copy_options::recursive, ec);
  if (ec) {
    o.failure = "cannot prepare " + folder.string() + ": " + ec.message();
    return o;
  }
  const std::vector<std::string> settings = random_runs::lockstep_settings(s.seconds, kWatched);
  random_runs::Run r =
      random_runs::run_script(copy, folder, settings, input, s.still_limit, [&](const std::string& line) {
    if (line.rfind("-> goto_level(", 0) == 0 || line.rfind("-> load_game_from_file(", 0) == 0) ++o.games;
    if (line.rfind("-> save_game_file(", 0) == 0) ++o.saves;
    if (line.rfind("-> load_game_from_file(", 0) == 0) ++o.restores;
  });
  o.wall_seconds = r.wall_seconds;
  o.failure = r.failure;
  o.signature = r.signature;
  if (o.failure.empty() && o.games == 0) o.failure = "no game started: the script did not reach play";
  if (!o.failure.empty())
    random_runs::keep_failure("random_play", seed, input, settings,
                              o.mouse_look ? "# the user folder's preferences choose mouse control\n" : "",
                              r.run.transcript, o.failure);
  fs::remove_all(folder, ec);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  say_started("random_play_run");
  random_runs::Settings full, brief;
  full.seeds = 18;
  full.seconds = 60;
  brief.seeds = 6;
  brief.seconds = 30;
  // The start takes eight virtual seconds.
  const std::optional<random_runs::Runner> runner =
      random_runs::read_runner(argc, argv, "random_play_run", "VH_RANDOM_PLAY", full, brief, 12);
  if (!runner) return 2;
  const fs::path& program = runner->program;
  const fs::path& game = runner->game;
  const random_runs::Settings& s = runner->settings;
  std::string why;

  const int levels = level_count(game, why);
  if (levels == 0) {
    std::fprintf(stderr, "random_play_run: %s\n", why.c_str());
    return 1;
  }
  // The first start that writes the preferences with mouse control, then the seeds' runs.
  RunLimits limits{"random_play_run", s.jobs, {}, 1};
  limits.add("the first start", lockstep_hang_rule());
  limits.add("a seed's run", HangRule::virtual_clock(std::chrono::seconds(s.still_limit)), s.seeds);
  if (!limits_fit_timeout(limits)) return 1;
  const fs::path scratch = runner_scratch_folder("random_play_run");
  if (scratch.empty()) return 1;
  const std::string mouse_user = mouse_preferences(program, game, scratch, why);
  if (mouse_user.empty()) {
    std::printf("FAILED: mouse look cannot be chosen: %s\n", why.c_str());
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 1;
  }

  // Seed n starts on level n modulo the level count: every level has its share.
  std::vector<Outcome> outcomes(s.seeds);
  random_runs::for_each_seed(
      s.seeds, s.jobs,
      [&](uint32_t i) {
        const uint32_t seed = s.first_seed + i;
        outcomes[i] = play(seed, int(seed % uint32_t(levels)), s, program, game, scratch, mouse_user);
      },
      [&](uint32_t i) {
        const Outcome& o = outcomes[i];
        std::printf("seed %u (level %d%s): %s, saved %d of %d, restored %d of %d, %.1f s%s%s\n", o.seed, o.level,
                    o.mouse_look ? ", mouse look" : "", o.failure.empty() ? "passed" : "FAILED", o.saves,
                    o.planned_saves, o.restores, o.planned_restores, o.wall_seconds, o.failure.empty() ? "" : "\n    ",
                    o.failure.c_str());
        if (!o.signature.empty()) std::printf("    last entries: %s\n", o.signature.c_str());
      });
  std::error_code ec;
  fs::remove_all(scratch, ec);

  // The faults by signature, and what the runs did between them.
  std::map<std::string, std::vector<uint32_t>> faults;
  int failed = 0, saves = 0, restores = 0, planned_restores = 0, passed_with_restores = 0;
  for (const Outcome& o : outcomes) {
    saves += o.saves;
    restores += o.restores;
    planned_restores += o.planned_restores;
    if (o.failure.empty() && o.planned_restores > 0) passed_with_restores += o.restores;
    if (o.failure.empty()) continue;
    ++failed;
    random_runs::add_fault(faults, o.seed, o.signature, o.failure);
  }
  std::printf("random play: %u seeds of %u s from seed %u on %d levels: %d failed; %d saves, %d restores\n", s.seeds,
              s.seconds, s.first_seed, levels, failed, saves, restores);
  random_runs::print_faults(faults);
  // A script whose restores never reach a saved game tests less than it says (a restore
  // may also come from a dead player's revert, so single runs are not held to their count).
  bool restores_reached = true;
  if (planned_restores > 0 && failed == 0 && passed_with_restores == 0) {
    std::printf("FAILED: the scripts asked for %d restores and no run restored a saved game\n", planned_restores);
    restores_reached = false;
  }
  return failed == 0 && restores_reached ? 0 : 1;
}
