// The random-play run: plays the program built for the synthetic game on its virtual clock
// (VH_TEST_LOCKSTEP=1) with scripts of random input, one per seed of a fixed list, each run
// on fresh copies of the program and the game folder. A seed's script starts a game on one
// of the synthetic game's levels (level 0 through New Game, the others through the level
// dialog that New Game with Command and Option held shows), then presses and holds the keys
// of key setup 0 at random, moves the mouse with mouse look on (three seeds in four), saves
// now and then and restores a save through the main menu (support/random_play_script.h).
//
// A run must end at its time limit or by its own quit. A FATAL line (a guest fault, a bad
// indirect branch, a broken world invariant), any other exit code, a sanitizer's report
// or a run still going after its wall-clock limit fails it; the failure names the seed and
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
//   VH_RANDOM_PLAY_WALL_LIMIT   wall-clock seconds a run may take (default 60 + 3 per virtual second)
// A soak by hand: VH_RANDOM_PLAY_SEEDS=500 VH_RANDOM_PLAY_SECONDS=60.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/game_preferences.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/random_play_script.h"
#include "support/startup_mark.h"
#include "support/wad_writer.h"

namespace fs = std::filesystem;

namespace {

struct Settings {
  uint32_t seeds = 18, first_seed = 1, seconds = 60, wall_limit = 0;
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

std::optional<std::vector<uint8_t>> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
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

// What the program's output says went wrong, or empty.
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

Outcome play(uint32_t seed, int level, const Settings& s, const fs::path& program, const fs::path& game,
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
  std::error_code ec;
  const fs::path copy = place_program(program, folder / "bin", ec);
  if (!ec) fs::copy(game, folder / "game", fs::copy_options::recursive, ec);
  if (!ec && o.mouse_look) fs::copy(mouse_user, folder / "user", fs::copy_options::recursive, ec);
  if (ec) {
    o.failure = "cannot prepare " + folder.string() + ": " + ec.message();
    return o;
  }
  const std::vector<std::string> settings = {
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VH_TEST_LOCKSTEP=1",
      "VH_RUN_SECONDS=" + std::to_string(s.seconds), std::string("VH_WATCH=") + kWatched, alert_log_setting()};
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
    if (line.rfind("-> goto_level(", 0) == 0 || line.rfind("-> load_game_from_file(", 0) == 0) ++o.games;
    if (line.rfind("-> save_game_file(", 0) == 0) ++o.saves;
    if (line.rfind("-> load_game_from_file(", 0) == 0) ++o.restores;
    if (invariant.empty() && line.find("nvariant") != std::string::npos && line.rfind("-> ", 0) != 0) invariant = line;
  });
  o.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (run.exit_code == -1 && o.wall_seconds >= double(s.wall_limit))
    o.failure = "still running after " + std::to_string(s.wall_limit) + " s of wall time (a hang)";
  else if (!run.fatal.empty()) o.failure = "FATAL: " + run.fatal;
  else if (!sanitizer.empty()) o.failure = "sanitizer: " + sanitizer;
  else if (!invariant.empty()) o.failure = "invariant: " + invariant;
  else if (run.exit_code != 0) o.failure = "exit code " + std::to_string(run.exit_code);
  else if (o.games == 0) o.failure = "no game started: the script did not reach play";

  if (!o.failure.empty()) {
    o.signature = signature(run.transcript);
    // Kept beside the failure: the script, the settings that replay it, the output.
    const fs::path kept = fs::current_path() / "random_play_failures" / ("seed_" + std::to_string(seed));
    fs::remove_all(kept, ec);
    fs::create_directories(kept, ec);
    std::string replay;
    for (const std::string& e : settings) replay += e + "\n";
    write_file(kept / "input.txt", input + "\n");
    write_file(kept / "settings.txt", replay + (o.mouse_look ? "# the user folder's preferences choose mouse control\n" : ""));
    write_file(kept / "output.txt", run.transcript);
    o.failure += "\n    kept in " + kept.string() + " (input.txt, settings.txt, output.txt)";
  }
  fs::remove_all(folder, ec);
  return o;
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
    s.seeds = 6;
    s.seconds = 30;
  }
  std::optional<uint32_t> seeds = number_setting("VH_RANDOM_PLAY_SEEDS", s.seeds, why),
                          first = number_setting("VH_RANDOM_PLAY_FIRST_SEED", s.first_seed, why),
                          seconds = number_setting("VH_RANDOM_PLAY_SECONDS", s.seconds, why),
                          jobs = number_setting("VH_RANDOM_PLAY_JOBS", s.jobs, why);
  if (!seeds || !first || !seconds || !jobs) {
    std::fprintf(stderr, "random_play_run: %s\n", why.c_str());
    return 2;
  }
  s.seeds = *seeds;
  s.first_seed = *first;
  s.seconds = std::max<uint32_t>(*seconds, 12);  // the start takes eight
  s.jobs = std::max<uint32_t>(*jobs, 1);
  std::optional<uint32_t> limit = number_setting("VH_RANDOM_PLAY_WALL_LIMIT", 60 + 3 * s.seconds, why);
  if (!limit) {
    std::fprintf(stderr, "random_play_run: %s\n", why.c_str());
    return 2;
  }
  s.wall_limit = *limit;

  const int levels = level_count(game, why);
  if (levels == 0) {
    std::fprintf(stderr, "random_play_run: %s\n", why.c_str());
    return 1;
  }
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
  std::atomic<uint32_t> next{0};
  std::mutex print;
  auto worker = [&] {
    for (uint32_t i; (i = next.fetch_add(1)) < s.seeds;) {
      const uint32_t seed = s.first_seed + i;
      outcomes[i] = play(seed, int(seed % uint32_t(levels)), s, program, game, scratch, mouse_user);
      const Outcome& o = outcomes[i];
      std::lock_guard<std::mutex> lock(print);
      std::printf("seed %u (level %d%s): %s, saved %d of %d, restored %d of %d, %.1f s%s%s\n", seed, o.level,
                  o.mouse_look ? ", mouse look" : "", o.failure.empty() ? "passed" : "FAILED", o.saves,
                  o.planned_saves, o.restores, o.planned_restores, o.wall_seconds, o.failure.empty() ? "" : "\n    ", o.failure.c_str());
      if (!o.signature.empty()) std::printf("    last entries: %s\n", o.signature.c_str());
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> pool;
  for (uint32_t j = 0; j < std::min(s.jobs, s.seeds); ++j) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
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
    faults[o.signature.empty() ? o.failure.substr(0, o.failure.find('\n')) : o.signature].push_back(o.seed);
  }
  std::printf("random play: %u seeds of %u s from seed %u on %d levels: %d failed; %d saves, %d restores\n", s.seeds,
              s.seconds, s.first_seed, levels, failed, saves, restores);
  for (const auto& [what, list] : faults) {
    std::string seeds_text;
    for (uint32_t seed : list) seeds_text += " " + std::to_string(seed);
    std::printf("  %zu x %s: seeds%s\n", list.size(), what.c_str(), seeds_text.c_str());
  }
  // A script whose restores never reach a saved game tests less than it says (a restore
  // may also come from a dead player's revert, so single runs are not held to their count).
  bool restores_reached = true;
  if (planned_restores > 0 && failed == 0 && passed_with_restores == 0) {
    std::printf("FAILED: the scripts asked for %d restores and no run restored a saved game\n", planned_restores);
    restores_reached = false;
  }
  return failed == 0 && restores_reached ? 0 : 1;
}
