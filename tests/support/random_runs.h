// What the runners of random input (random play, random use) share: their settings from the
// environment, one scripted run of the program on its virtual clock judged for faults, the
// failure kept for replay, and the seeds shared out among worker threads.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/startup_mark.h"

namespace random_runs {

struct Settings {
  uint32_t seeds = 0, first_seed = 1, seconds = 0, still_limit = 120;
#if defined(_WIN32)
  uint32_t jobs = 1;  // a child started meanwhile would inherit the other's pipe
#else
  uint32_t jobs = 2;
#endif
};

// `defaults` overridden by <prefix>_SEEDS, _FIRST_SEED, _SECONDS (at least `min_seconds`),
// _JOBS (at least 1) and _STILL_LIMIT (the wall-clock seconds a run's virtual clock may
// stand still before the run counts as hung; default 120). Nullopt with the reason in `why`
// when a value is not a count.
std::optional<Settings> read_settings(const std::string& prefix, Settings defaults, uint32_t min_seconds,
                                      std::string& why);

// The runner's command line, "<program> <synthetic game folder> [--short]", and its settings
// as read_settings gives them over `full` (`brief` with --short: the slower sanitizer and
// Windows builds). Nullopt, with the usage or the reason told on standard error as
// `runner`'s, when either is wrong.
struct Runner {
  std::filesystem::path program, game;
  Settings settings;
};
std::optional<Runner> read_runner(int argc, char** argv, const std::string& runner, const std::string& prefix,
                                  Settings full, Settings brief, uint32_t min_seconds);

// The fixed settings of a scripted lockstep run of `seconds` virtual seconds that reports
// the entries of `watched` (comma-separated routine names), and of the routine that enters
// play (support/world_progress.h), and its alerts.
std::vector<std::string> lockstep_settings(uint32_t seconds, const std::string& watched);

// Copies `program` and the game folder `game` into `folder` (bin/, game/). False with the
// reason in `failure` when it cannot.
bool prepare_folder(const std::filesystem::path& program, const std::filesystem::path& game,
                    const std::filesystem::path& folder, std::filesystem::path& program_copy, std::string& failure);

struct Run {
  StartupRun run;
  std::string failure;    // empty: no fault seen
  std::string signature;  // the last function entries of a crash report, when one was made
  double wall_seconds = 0;
};

// Runs the program copy with `settings`, the input script and the game and user folders of
// `folder`, handing every line of its output to `on_line`. A run whose virtual clock stands
// still for `still_limit` seconds of wall time (a hang), a FATAL line, a sanitizer's report,
// a broken world invariant, a world that stopped while playing or a run that reached play
// and told nothing of its world (support/world_progress.h), or an exit code other than 0 is
// its failure.
Run run_script(const std::filesystem::path& program_copy, const std::filesystem::path& folder,
               const std::vector<std::string>& settings, const std::string& input, uint32_t still_limit,
               const std::function<void(const std::string&)>& on_line);

// Keeps the input script, the settings that replay it (with `note` after them) and the
// output in <working folder>/<kind>_failures/seed_<seed>/, and says where in `failure`.
void keep_failure(const std::string& kind, uint32_t seed, const std::string& input,
                  const std::vector<std::string>& settings, const std::string& note, const std::string& transcript,
                  std::string& failure);

// Calls `one(index)` for every index below `count` on `jobs` threads, then `report(index)`,
// one report at a time.
void for_each_seed(uint32_t count, uint32_t jobs, const std::function<void(uint32_t)>& one,
                   const std::function<void(uint32_t)>& report);

// Groups the failed seeds by their signature (else the failure's first line).
void add_fault(std::map<std::string, std::vector<uint32_t>>& faults, uint32_t seed, const std::string& signature,
               const std::string& failure);
void print_faults(const std::map<std::string, std::vector<uint32_t>>& faults);

}  // namespace random_runs
