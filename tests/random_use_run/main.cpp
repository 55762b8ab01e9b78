// The random-use run: uses the program built for the synthetic game on its virtual clock
// (VH_TEST_LOCKSTEP=1) from its first screen, with scripts of random input, one per seed of
// a fixed list, each run on fresh copies of the program and the game folder and an empty
// user folder. No way in is fixed: a seed's script clicks the main menu's buttons, the
// dialogs' items and anywhere else, types and holds every key, Command-key shortcuts and the
// game's keywords, moves the mouse, confirms and cancels dialogs (support/random_play_script.h),
// and goes wherever that takes it. After every tick the program checks the world's rules.
//
// A run must end at its time limit or by its own quit. A FATAL line (a guest fault, a bad
// indirect branch, a broken world rule), any other exit code, a sanitizer's report, a world
// that stops ticking while played or goes untold (support/world_progress.h) or a run whose
// virtual clock stands still (a hang) fails it; the failure names the seed and keeps the
// script, the settings and the program's output (with its crash report) in
// random_use_failures/seed_<seed>/ under the working folder.
//
//   random_use_run <program> <synthetic game folder> [--short]
//
// Settings from the environment (--short, for the slower sanitizer and Windows builds,
// changes the defaults of the first and the third):
//   VH_RANDOM_USE_SEEDS        seeds to run, from the first (default 6; 3 with --short)
//   VH_RANDOM_USE_FIRST_SEED   the first seed (default 1)
//   VH_RANDOM_USE_SECONDS      virtual seconds of each run (default 40; 30 with --short)
//   VH_RANDOM_USE_JOBS         runs at once (default 2; 1 on Windows, where a child started
//                              meanwhile would inherit the other's pipe)
//   VH_RANDOM_USE_STILL_LIMIT  wall-clock seconds a run's virtual clock may stand still (default 120)
// A soak by hand: VH_RANDOM_USE_SEEDS=500 VH_RANDOM_USE_SECONDS=60.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/first_line.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/random_play_script.h"
#include "support/random_runs.h"
#include "support/startup_mark.h"

namespace fs = std::filesystem;

namespace {

// The watched routines that show where a run went: games started (a new game or a saved
// one restored), the preferences and key setup dialogs, the credits, the typed keywords.
struct Reached {
  const char* routine;
  const char* label;
};
const Reached kReached[] = {{"goto_level", "games"},          {"load_game_from_file", "restores"},
                            {"handle_preferences", "preferences"}, {"configure_key_setup", "key setups"},
                            {"display_credits", "credits"},   {"handle_keyword", "keywords"}};
constexpr size_t kReachedCount = sizeof(kReached) / sizeof(kReached[0]);

struct Outcome {
  uint32_t seed = 0;
  std::string failure;  // empty: passed
  std::string signature;
  int reached[kReachedCount] = {};
  bool quit = false;  // ended by its own quit before its time
  double wall_seconds = 0;
};

Outcome use(uint32_t seed, const random_runs::Settings& s, const fs::path& program, const fs::path& game,
            const fs::path& scratch) {
  Outcome o;
  o.seed = seed;
  const random_play::Script script = random_play::make_use_script({seed, s.seconds});
  const std::string input = random_play::input_text(script);
  const fs::path folder = scratch / ("seed_" + std::to_string(seed));
  fs::path copy;
  if (!random_runs::prepare_folder(program, game, folder, copy, o.failure)) return o;
  std::string watched;
  for (const Reached& r : kReached) watched += (watched.empty() ? "" : ",") + std::string(r.routine);
  const std::vector<std::string> settings = random_runs::lockstep_settings(s.seconds, watched);
  random_runs::Run r =
      random_runs::run_script(copy, folder, settings, input, s.still_limit, [&](const std::string& line) {
    for (size_t k = 0; k < kReachedCount; ++k)
      if (line.rfind(std::string("-> ") + kReached[k].routine + "(", 0) == 0) ++o.reached[k];
  });
  o.wall_seconds = r.wall_seconds;
  o.quit = startup_stop(r.run) == "exit 0";
  o.failure = r.failure;
  o.signature = r.signature;
  if (!o.failure.empty()) random_runs::keep_failure("random_use", seed, input, settings, "", r.run.transcript, o.failure);
  std::error_code ec;
  fs::remove_all(folder, ec);
  return o;
}

std::string reached_text(const int (&reached)[kReachedCount]) {
  std::string out;
  for (size_t k = 0; k < kReachedCount; ++k)
    if (reached[k] > 0) out += (out.empty() ? "" : ", ") + std::to_string(reached[k]) + " " + kReached[k].label;
  return out.empty() ? "nothing watched" : out;
}

}  // namespace

int main(int argc, char** argv) {
  say_started("random_use_run");
  random_runs::Settings full, brief;
  full.seeds = 6;
  full.seconds = 40;
  brief.seeds = 3;
  brief.seconds = 30;
  const std::optional<random_runs::Runner> runner =
      random_runs::read_runner(argc, argv, "random_use_run", "VH_RANDOM_USE", full, brief, 5);
  if (!runner) return 2;
  const fs::path& program = runner->program;
  const fs::path& game = runner->game;
  const random_runs::Settings& s = runner->settings;

  RunLimits limits{"random_use_run", s.jobs, {}, 0};
  limits.add("a seed's run", HangRule::virtual_clock(std::chrono::seconds(s.still_limit)), s.seeds);
  if (!limits_fit_timeout(limits)) return 1;
  const fs::path scratch = runner_scratch_folder("random_use_run");
  if (scratch.empty()) return 1;

  std::vector<Outcome> outcomes(s.seeds);
  random_runs::for_each_seed(
      s.seeds, s.jobs, [&](uint32_t i) { outcomes[i] = use(s.first_seed + i, s, program, game, scratch); },
      [&](uint32_t i) {
        const Outcome& o = outcomes[i];
        std::printf("seed %u: %s%s, %s, %.1f s%s%s\n", o.seed, o.failure.empty() ? "passed" : "FAILED",
                    o.quit ? " (quit)" : "", reached_text(o.reached).c_str(), o.wall_seconds,
                    o.failure.empty() ? "" : "\n    ", o.failure.c_str());
        if (!o.signature.empty()) std::printf("    last entries: %s\n", o.signature.c_str());
      });
  std::error_code ec;
  fs::remove_all(scratch, ec);

  // The faults by signature, and where the runs went between them.
  std::map<std::string, std::vector<uint32_t>> faults;
  int failed = 0, quits = 0, total[kReachedCount] = {};
  for (const Outcome& o : outcomes) {
    for (size_t k = 0; k < kReachedCount; ++k) total[k] += o.reached[k];
    quits += o.quit ? 1 : 0;
    if (o.failure.empty()) continue;
    ++failed;
    random_runs::add_fault(faults, o.seed, o.signature, o.failure);
  }
  std::printf("random use: %u seeds of %u s from seed %u: %d failed, %d quit early; %s\n", s.seeds, s.seconds,
              s.first_seed, failed, quits, reached_text(total).c_str());
  random_runs::print_faults(faults);
  // Runs that never got past the main menu would test less than they say.
  if (failed == 0 && s.seeds >= 3 && total[0] == 0) {
    std::printf("FAILED: no run started a game\n");
    return 1;
  }
  return failed == 0 ? 0 : 1;
}
