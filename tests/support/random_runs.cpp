/*
 * Runs a program many times on scripted input, one run per seed and several at once, and sorts the
 * failures into distinct faults. Counts come from the environment or the command line's defaults,
 * and each run gets its own copy of the program and game. While a run goes on, its output lines
 * and clock are judged; afterwards one reason for failure is chosen and a short signature is cut
 * from the crash report. Failing runs can be kept on disk for replay, and faults with the same
 * signature are counted together. Worker threads share a seed counter and a lock that lets one
 * report through at a time.
 */
#include "support/random_runs.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/process.h"
#include "support/program_run.h"
#include "support/world_progress.h"

namespace fs = std::filesystem;

namespace random_runs {

namespace {

// An unset or empty variable gives the fallback. Anything else must be a whole decimal number up
// to 1000000, or the result is empty and `why` says which variable was wrong.
std::optional<uint32_t> number_setting(const std::string& name, uint32_t fallback, std::string& why) {
  const char* v = std::getenv(name.c_str());
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v, &end, 10);
  // Trailing text such as "30s" leaves `end` on the "s" and is refused. strtoul wraps "-5" to a
  // huge value, which the upper bound refuses.
  if (*end != 0 || n > 1000000) {
    why = name + "=\"" + v + "\" is not a count";
    return std::nullopt;
  }
  return uint32_t(n);
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

// The last entries of a crash report, newest last: the fault's signature.
std::string signature(const std::string& transcript) {
  // The search runs from the end, so with several reports in the transcript the last one counts.
  const size_t at = transcript.rfind("recent function entries");
  if (at == std::string::npos) return "";
  std::vector<std::string> names;
  size_t line = transcript.find('\n', at);
  while (line != std::string::npos && line + 1 < transcript.size()) {
    const size_t next = transcript.find('\n', line + 1);
    const std::string text = transcript.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1);
    // The entries are the lines indented by two spaces; the first line without that indent ends
    // the list.
    if (text.rfind("  ", 0) != 0) break;
    // Drops the entry's first word: "  12 walk" has its next space at 4, which leaves "walk".
    const size_t space = text.find(' ', 2);
    if (space != std::string::npos) names.push_back(text.substr(space + 1));
    line = next;
  }
  std::string out;
  // Five names start at index 2, so the last three are joined, as "c > d > e".
  for (size_t i = names.size() > 3 ? names.size() - 3 : 0; i < names.size(); ++i)
    out += (out.empty() ? "" : " > ") + names[i];
  return out;
}

}  // namespace

// All four counts are read before any is checked, so when several are wrong `why` names the last
// of them. Too small a run length, job count or still limit is raised to its minimum, while a seed
// count of 0 stays and means no runs.
std::optional<Settings> read_settings(const std::string& prefix, Settings defaults, uint32_t min_seconds,
                                      std::string& why) {
  std::optional<uint32_t> seeds = number_setting(prefix + "_SEEDS", defaults.seeds, why),
                          first = number_setting(prefix + "_FIRST_SEED", defaults.first_seed, why),
                          seconds = number_setting(prefix + "_SECONDS", defaults.seconds, why),
                          jobs = number_setting(prefix + "_JOBS", defaults.jobs, why);
  if (!seeds || !first || !seconds || !jobs) return std::nullopt;
  Settings s;
  s.seeds = *seeds;
  s.first_seed = *first;
  s.seconds = std::max(*seconds, min_seconds);
  s.jobs = std::max<uint32_t>(*jobs, 1);
  // Only a run whose virtual clock stands still is hung, however long a busy machine takes
  // over the whole run.
  std::optional<uint32_t> limit = number_setting(prefix + "_STILL_LIMIT", defaults.still_limit, why);
  if (!limit) return std::nullopt;
  s.still_limit = std::max(*limit, 1u);
  return s;
}

// `--short` only swaps the defaults; the environment variables override either set. On failure the
// message has already gone to stderr, so the caller need only stop.
std::optional<Runner> read_runner(int argc, char** argv, const std::string& runner, const std::string& prefix,
                                  Settings full, Settings brief, uint32_t min_seconds) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--short")) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder> [--short]\n", argv[0]);
    return std::nullopt;
  }
  std::string why;
  const std::optional<Settings> settings = read_settings(prefix, argc == 4 ? brief : full, min_seconds, why);
  if (!settings) {
    std::fprintf(stderr, "%s: %s\n", runner.c_str(), why.c_str());
    return std::nullopt;
  }
  return Runner{argv[1], argv[2], *settings};
}

std::vector<std::string> lockstep_settings(uint32_t seconds, const std::string& watched) {
  // The entry of play is watched too: it is the run's word that its world must be told.
  return {"SDL_VIDEODRIVER=dummy",
          "SDL_AUDIODRIVER=dummy",
          "VH_TEST_LOCKSTEP=1",
          "VH_RUN_SECONDS=" + std::to_string(seconds),
          "VH_WATCH=" + watched + (watched.empty() ? "" : ",") + world_progress::kPlayRoutine,
          alert_log_setting()};
}

// The folder must not already hold a game copy: without an overwrite option, fs::copy reports an
// error on an existing file. Runs that go on together each need a folder of their own, since the
// game and user directories lie inside it.
bool prepare_folder(const fs::path& program, const fs::path& game, const fs::path& folder, fs::path& program_copy,
                    std::string& failure) {
  std::error_code ec;
  program_copy = place_program(program, folder / "bin", ec);
  if (!ec) fs::copy(game, folder / "game", fs::copy_options::recursive, ec);
  if (!ec) return true;
  failure = "cannot prepare " + folder.string() + ": " + ec.message();
  return false;
}

Run run_script(const fs::path& program_copy, const fs::path& folder, const std::vector<std::string>& settings,
               const std::string& input, uint32_t still_limit,
               const std::function<void(const std::string&)>& on_line) {
  std::vector<std::string> env = settings;
  env.push_back("VH_INPUT=" + input);
  env.push_back("VH_GAME_DIR=" + (folder / "game").string());
  env.push_back("VH_USER_DIR=" + (folder / "user").string());
  for (const std::string& e : passed_environment()) env.push_back(e);

  Run r;
  std::string sanitizer, invariant;
  world_progress::WorldJudge world;
  const auto start = std::chrono::steady_clock::now();
  run_watched_program(program_copy.string(), {}, env, HangRule::virtual_clock(std::chrono::seconds(still_limit)), r.run,
                      [&](const std::string& line) {
                        if (sanitizer.empty()) sanitizer = sanitizer_report_line(line);
                        // Leaving out the first letter matches both "Invariant" and "invariant".
                        // Lines starting with "-> " do not count, even with the word in them.
                        if (invariant.empty() && line.find("nvariant") != std::string::npos && line.rfind("-> ", 0) != 0)
                          invariant = line;
                        world.take_line(line);
                        on_line(line);
                      },
                      [&](long long second) { world.take_clock(second); });
  r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The first reason that holds is the one reported, from the most specific to the bare exit code:
  // a run with a fatal message that also exits with 1 reads "FATAL: ...".
  if (!r.run.hang.empty()) r.failure = "ended as hung: " + r.run.hang;
  else if (!r.run.fatal.empty()) r.failure = "FATAL: " + r.run.fatal;
  else if (!sanitizer.empty()) r.failure = "sanitizer: " + sanitizer;
  else if (!invariant.empty()) r.failure = "invariant: " + invariant;
  else if (!world.failure().empty()) r.failure = "world: " + world.failure();
  else if (r.run.exit_code != 0) r.failure = "exit code " + std::to_string(r.run.exit_code);
  // Stays empty when the transcript has no list of recent entries; add_fault then groups by the
  // failure text.
  if (!r.failure.empty()) r.signature = signature(r.run.transcript);
  return r;
}

void keep_failure(const std::string& kind, uint32_t seed, const std::string& input,
                  const std::vector<std::string>& settings, const std::string& note, const std::string& transcript,
                  std::string& failure) {
  const fs::path kept = fs::current_path() / (kind + "_failures") / ("seed_" + std::to_string(seed));
  std::error_code ec;
  // An earlier failure of the same kind and seed is removed first, so its files do not mix with
  // the new ones.
  fs::remove_all(kept, ec);
  fs::create_directories(kept, ec);
  std::string replay;
  for (const std::string& e : settings) replay += e + "\n";
  write_file(kept / "input.txt", input + "\n");
  write_file(kept / "settings.txt", replay + note);
  write_file(kept / "output.txt", transcript);
  // Added on a line of its own, because add_fault uses just the first line of the failure as a
  // key.
  failure += "\n    kept in " + kept.string() + " (input.txt, settings.txt, output.txt)";
}

// Both callbacks get an index from 0 to count - 1, not a seed. `one` runs on several threads at
// once and must guard whatever it shares; `report` runs under the lock, in the order the runs
// finish.
void for_each_seed(uint32_t count, uint32_t jobs, const std::function<void(uint32_t)>& one,
                   const std::function<void(uint32_t)>& report) {
  std::atomic<uint32_t> next{0};
  std::mutex print;
  auto worker = [&] {
    // fetch_add hands each index to exactly one worker. Each worker stops at its first index past
    // the end, so 5 runs on 3 workers leave the counter at 8.
    for (uint32_t i; (i = next.fetch_add(1)) < count;) {
      one(i);
      std::lock_guard<std::mutex> lock(print);
      report(i);
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> pool;
  // No more threads than runs: 8 jobs for 5 runs start 5. With 0 jobs nothing would run, which
  // read_settings rules out by its minimum of 1.
  for (uint32_t j = 0; j < std::min(jobs, count); ++j) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
}

void add_fault(std::map<std::string, std::vector<uint32_t>>& faults, uint32_t seed, const std::string& signature,
               const std::string& failure) {
  // Cutting at the newline drops the kept folder's path, which differs by seed and would make
  // every failure a fault of its own. The map has no lock here, so concurrent callers must take
  // turns, as they do inside `report`.
  faults[signature.empty() ? failure.substr(0, failure.find('\n')) : signature].push_back(seed);
}

void print_faults(const std::map<std::string, std::vector<uint32_t>>& faults) {
  // Faults come out in the order of their text, and each one's seeds in the order they were added.
  for (const auto& [what, list] : faults) {
    std::string seeds_text;
    for (uint32_t seed : list) seeds_text += " " + std::to_string(seed);
    std::printf("  %zu x %s: seeds%s\n", list.size(), what.c_str(), seeds_text.c_str());
  }
}

}  // namespace random_runs
