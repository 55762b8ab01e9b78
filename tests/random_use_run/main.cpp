// The random-use run: uses the program built for the synthetic game on its virtual clock
// (VH_TEST_LOCKSTEP=1) from its first screen, with scripts of random input, one per seed of
// a fixed list, each run on fresh copies of the program and the game folder and an empty
// user folder. No way in is fixed: a seed's script clicks the main menu's buttons, the
// dialogs' items and anywhere else, types and holds every key, Command-key shortcuts and the
// game's keywords, moves the mouse, confirms and cancels dialogs (support/random_play_script.h),
// and goes wherever that takes it. After every tick the program checks the world's rules.
//
// A run must end at its time limit or by its own quit. A FATAL line (a guest fault, a bad
// indirect branch, a broken world rule), any other exit code, a sanitizer's report or a run
// still going after its wall-clock limit fails it; the failure names the seed and keeps the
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
//   VH_RANDOM_USE_WALL_LIMIT   wall-clock seconds a run may take (default 60 + 3 per virtual second)
// A soak by hand: VH_RANDOM_USE_SEEDS=500 VH_RANDOM_USE_SECONDS=60.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/program_run.h"
#include "support/random_play_script.h"
#include "support/startup_mark.h"

namespace fs = std::filesystem;

namespace {

struct Settings {
  uint32_t seeds = 6, first_seed = 1, seconds = 40, wall_limit = 0;
#if defined(_WIN32)
  uint32_t jobs = 1;
#else
  uint32_t jobs = 2;
#endif
};

std::optional<uint32_t> number_setting(const char* name, uint32_t fallback, std::string& why) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v, &end, 10);
  if (*end != 0 || n > 1000000) {
    why = std::string(name) + "=\"" + v + "\" is not a count";
    return std::nullopt;
  }
  return uint32_t(n);
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

// What the program's output says a sanitizer found, or empty.
std::string sanitizer_line(const std::string& line) {
  for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "SUMMARY: UndefinedBehaviorSanitizer", "WARNING: ThreadSanitizer"})
    if (line.find(marker) != std::string::npos) return line;
  return "";
}

// The last entries of a crash report, newest last: the fault's signature.
std::string signature(const std::string& transcript) {
  const size_t at = transcript.rfind("recent function entries");
  if (at == std::string::npos) return "";
  std::vector<std::string> names;
  size_t line = transcript.find('\n', at);
  while (line != std::string::npos && line + 1 < transcript.size()) {
    const size_t next = transcript.find('\n', line + 1);
    const std::string text = transcript.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1);
    if (text.rfind("  ", 0) != 0) break;
    const size_t space = text.find(' ', 2);
    if (space != std::string::npos) names.push_back(text.substr(space + 1));
    line = next;
  }
  std::string out;
  for (size_t i = names.size() > 3 ? names.size() - 3 : 0; i < names.size(); ++i)
    out += (out.empty() ? "" : " > ") + names[i];
  return out;
}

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

Outcome use(uint32_t seed, const Settings& s, const fs::path& program, const fs::path& game, const fs::path& scratch) {
  Outcome o;
  o.seed = seed;
  const random_play::Script script = random_play::make_use_script({seed, s.seconds});
  const std::string input = random_play::input_text(script);
  const fs::path folder = scratch / ("seed_" + std::to_string(seed));
  std::error_code ec;
  const fs::path copy = place_program(program, folder / "bin", ec);
  if (!ec) fs::copy(game, folder / "game", fs::copy_options::recursive, ec);
  if (ec) {
    o.failure = "cannot prepare " + folder.string() + ": " + ec.message();
    return o;
  }
  std::string watched;
  for (const Reached& r : kReached) watched += (watched.empty() ? "" : ",") + std::string(r.routine);
  const std::vector<std::string> settings = {
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VH_TEST_LOCKSTEP=1",
      "VH_RUN_SECONDS=" + std::to_string(s.seconds), "VH_WATCH=" + watched, alert_log_setting()};
  std::vector<std::string> env = settings;
  env.push_back("VH_INPUT=" + input);
  env.push_back("VH_GAME_DIR=" + (folder / "game").string());
  env.push_back("VH_USER_DIR=" + (folder / "user").string());
  for (const std::string& e : passed_environment()) env.push_back(e);

  StartupRun run;
  std::string sanitizer, invariant;
  const auto start = std::chrono::steady_clock::now();
  run_watched_program(copy.string(), {}, env, std::chrono::seconds(s.wall_limit), run, [&](const std::string& line) {
    if (sanitizer.empty()) sanitizer = sanitizer_line(line);
    for (size_t k = 0; k < kReachedCount; ++k)
      if (line.rfind(std::string("-> ") + kReached[k].routine + "(", 0) == 0) ++o.reached[k];
    if (invariant.empty() && line.find("nvariant") != std::string::npos && line.rfind("-> ", 0) != 0) invariant = line;
  });
  o.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.quit = startup_stop(run) == "exit 0";

  if (run.exit_code == -1 && o.wall_seconds >= double(s.wall_limit))
    o.failure = "still running after " + std::to_string(s.wall_limit) + " s of wall time (a hang)";
  else if (!run.fatal.empty()) o.failure = "FATAL: " + run.fatal;
  else if (!sanitizer.empty()) o.failure = "sanitizer: " + sanitizer;
  else if (!invariant.empty()) o.failure = "invariant: " + invariant;
  else if (run.exit_code != 0) o.failure = "exit code " + std::to_string(run.exit_code);

  if (!o.failure.empty()) {
    o.signature = signature(run.transcript);
    // Kept beside the failure: the script, the settings that replay it, the output.
    const fs::path kept = fs::current_path() / "random_use_failures" / ("seed_" + std::to_string(seed));
    fs::remove_all(kept, ec);
    fs::create_directories(kept, ec);
    std::string replay;
    for (const std::string& e : settings) replay += e + "\n";
    write_file(kept / "input.txt", input + "\n");
    write_file(kept / "settings.txt", replay);
    write_file(kept / "output.txt", run.transcript);
    o.failure += "\n    kept in " + kept.string() + " (input.txt, settings.txt, output.txt)";
  }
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
  if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--short")) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder> [--short]\n", argv[0]);
    return 2;
  }
  const fs::path program = argv[1], game = argv[2];
  std::string why;
  Settings s;
  if (argc == 4) {
    s.seeds = 3;
    s.seconds = 30;
  }
  std::optional<uint32_t> seeds = number_setting("VH_RANDOM_USE_SEEDS", s.seeds, why),
                          first = number_setting("VH_RANDOM_USE_FIRST_SEED", s.first_seed, why),
                          seconds = number_setting("VH_RANDOM_USE_SECONDS", s.seconds, why),
                          jobs = number_setting("VH_RANDOM_USE_JOBS", s.jobs, why);
  if (!seeds || !first || !seconds || !jobs) {
    std::fprintf(stderr, "random_use_run: %s\n", why.c_str());
    return 2;
  }
  s.seeds = *seeds;
  s.first_seed = *first;
  s.seconds = std::max<uint32_t>(*seconds, 5);
  s.jobs = std::max<uint32_t>(*jobs, 1);
  std::optional<uint32_t> limit = number_setting("VH_RANDOM_USE_WALL_LIMIT", 60 + 3 * s.seconds, why);
  if (!limit) {
    std::fprintf(stderr, "random_use_run: %s\n", why.c_str());
    return 2;
  }
  s.wall_limit = *limit;

  const fs::path scratch = runner_scratch_folder("random_use_run");
  if (scratch.empty()) return 1;

  std::vector<Outcome> outcomes(s.seeds);
  std::atomic<uint32_t> next{0};
  std::mutex print;
  auto worker = [&] {
    for (uint32_t i; (i = next.fetch_add(1)) < s.seeds;) {
      const uint32_t seed = s.first_seed + i;
      outcomes[i] = use(seed, s, program, game, scratch);
      const Outcome& o = outcomes[i];
      std::lock_guard<std::mutex> lock(print);
      std::printf("seed %u: %s%s, %s, %.1f s%s%s\n", seed, o.failure.empty() ? "passed" : "FAILED",
                  o.quit ? " (quit)" : "", reached_text(o.reached).c_str(), o.wall_seconds,
                  o.failure.empty() ? "" : "\n    ", o.failure.c_str());
      if (!o.signature.empty()) std::printf("    last entries: %s\n", o.signature.c_str());
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> pool;
  for (uint32_t j = 0; j < std::min(s.jobs, s.seeds); ++j) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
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
    faults[o.signature.empty() ? o.failure.substr(0, o.failure.find('\n')) : o.signature].push_back(o.seed);
  }
  std::printf("random use: %u seeds of %u s from seed %u: %d failed, %d quit early; %s\n", s.seeds, s.seconds,
              s.first_seed, failed, quits, reached_text(total).c_str());
  for (const auto& [what, list] : faults) {
    std::string seeds_text;
    for (uint32_t seed : list) seeds_text += " " + std::to_string(seed);
    std::printf("  %zu x %s: seeds%s\n", list.size(), what.c_str(), seeds_text.c_str());
  }
  // Runs that never got past the main menu would test less than they say.
  if (failed == 0 && s.seeds >= 3 && total[0] == 0) {
    std::printf("FAILED: no run started a game\n");
    return 1;
  }
  return failed == 0 ? 0 : 1;
}
