// The determinism run: starts the program built for the synthetic game in its lockstep mode
// (VH_TEST_LOCKSTEP=1: a virtual clock, no host threads in the game's timing) three times
// with the same input script, each on a fresh copy of the game folder:
// - twice alike: the screenshots, the audio dump, the world's hash after every tick and
//   every file the scenario names must be byte for byte the same;
// - once with the scenario's changed settings (smooth motion: interpolation and the frame
//   rate cap): the world after every tick must be the same as in the first run, while the
//   frames drawn between ticks may differ. A scenario that types keys during play (they
//   reach the game between frames, at a tick that the frames drawn decide) has the changed
//   run judged by its end instead: the world, and with item_state the screen item state,
//   after the last tick both runs reached must be the same.
//
//   determinism_run <program> <synthetic game folder> <scenario file> [--variant=NAME]
//
// The scenario file (see walk.scenario) holds "key: value" lines; '#' starts a comment.
//   seconds: <virtual seconds of each run>     shots_ms: <milliseconds between screenshots>
//   input: <VH_INPUT>                          setting: NAME=VALUE (every run; repeated)
//   changed: NAME=VALUE (the changed run only; repeated)
//   compare: <a file each run leaves in its folder, relative to it: "user/..." or "game/...">
//   min_shots: <n>    min_ticks: <n>    sound: yes|no (whether the audio must not be silent)
//   graphics: <size> <high resolution 0|1> <depth>  (every run starts with the game's own
//             preferences of a first start with this screen mode chosen in them)
//   camera: <mode>  (the same, with the player's camera mode: 1 trailing, 2 a hunter's)
//   map_version: <n>  (each run's copy of the map file says it is of data version n, as a
//             map file of an earlier version of the game does)
//   typed: yes|no (whether keys are typed during play: the changed run's world is then
//          compared only after the last tick of both runs)
//   item_state: yes|no (each run writes the screen item state after every tick: the alike
//               runs' must be the same, and the changed run must end with the first's)
//   min_items_shown: <n> (different items the first run must have shown open on the screen)
// Repeated input lines are one script, joined in order. A scenario may hold variants of one
// play: a key written "key[NAME]" counts only in variant NAME, which the runner is told by a
// fourth argument "--variant=NAME"; keys without a name count in every variant and in the
// run without one (see machinery.scenario and depth.scenario).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/first_line.h"
#include "support/game_preferences.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/wad_writer.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace {

struct Scenario {
  int seconds = 6;
  int shots_ms = 1000;
  std::string input;
  std::vector<std::string> settings, changed, compare;
  size_t min_shots = 3;
  size_t min_ticks = 30;
  bool sound = true;
  bool graphics = false;  // the screen mode below is chosen in the preferences
  int size = 0, high_resolution = 1, depth = 8;
  int camera = -1;  // the camera mode chosen in the preferences; -1: the game's own
  int map_version = -1;  // the map file's data version; -1: as it is
  bool typed = false;
  bool item_state = false;
  size_t min_items_shown = 0;
};

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Reads the scenario as variant `variant` ("" for the run without one).
std::optional<Scenario> parse_scenario(const std::string& text, const std::string& variant, std::string& why) {
  Scenario s;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool variant_seen = false;
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      why = "line " + std::to_string(number) + " has no \"key:\"";
      return std::nullopt;
    }
    std::string key = trim(line.substr(0, colon));
    const std::string value = trim(line.substr(colon + 1));
    if (const size_t open = key.find('['); open != std::string::npos) {
      if (key.back() != ']' || open + 2 >= key.size()) {
        why = "line " + std::to_string(number) + ": \"" + key + "\" is no key[variant]";
        return std::nullopt;
      }
      const std::string name = key.substr(open + 1, key.size() - open - 2);
      key = trim(key.substr(0, open));
      if (name != variant) continue;
      variant_seen = true;
    }
    try {
      if (key == "seconds") s.seconds = std::stoi(value);
      else if (key == "shots_ms") s.shots_ms = std::stoi(value);
      else if (key == "input") s.input += (s.input.empty() || value.empty() ? "" : "; ") + value;
      else if (key == "setting") s.settings.push_back(value);
      else if (key == "changed") s.changed.push_back(value);
      else if (key == "compare") s.compare.push_back(value);
      else if (key == "min_shots") s.min_shots = size_t(std::stoul(value));
      else if (key == "min_ticks") s.min_ticks = size_t(std::stoul(value));
      else if (key == "sound") s.sound = value == "yes";
      else if (key == "camera") s.camera = std::stoi(value);
      else if (key == "map_version") s.map_version = std::stoi(value);
      else if (key == "typed") s.typed = value == "yes";
      else if (key == "item_state") s.item_state = value == "yes";
      else if (key == "min_items_shown") s.min_items_shown = size_t(std::stoul(value));
      else if (key == "graphics") {
        std::istringstream fields(value);
        s.graphics = bool(fields >> s.size >> s.high_resolution >> s.depth) && s.size >= 0 && s.size <= 3 &&
                     (s.depth == 8 || s.depth == 16 || s.depth == 32);
        if (!s.graphics) {
          why = "line " + std::to_string(number) + ": \"" + value + "\" is no size (0 to 3), high resolution and depth";
          return std::nullopt;
        }
      }
      else {
        why = "line " + std::to_string(number) + ": unknown key \"" + key + "\"";
        return std::nullopt;
      }
    } catch (const std::exception&) {
      why = "line " + std::to_string(number) + ": \"" + value + "\" is not a number";
      return std::nullopt;
    }
  }
  if (!variant.empty() && !variant_seen) {
    why = "no line is of variant \"" + variant + "\"";
    return std::nullopt;
  }
  return s;
}

std::optional<std::string> read_file(const fs::path& path) {
  return read_whole_file<std::string>(path);
}

struct Run {
  Run(std::string n, fs::path f) : name(std::move(n)), folder(std::move(f)) {}
  std::string name;
  fs::path folder;
  int exit_code = -1;
  bool killed = false;
  std::vector<std::string> tail;  // the last lines of its standard error
  double wall_seconds = 0;
  fs::path shots() const { return folder / "shots"; }
  fs::path audio() const { return folder / "audio.raw"; }
  fs::path ticks() const { return folder / "ticks.txt"; }
  fs::path frames() const { return folder / "frames.txt"; }
  fs::path items() const { return folder / "items.txt"; }
};

int g_failures = 0;

void fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  ++g_failures;
}

// The user folder every run starts from (empty: none, the program's own first start).
fs::path g_user;

bool run_program(const std::string& program, const fs::path& game, const Scenario& s, bool changed, Run& run) {
  std::error_code ec;
  fs::create_directories(run.folder, ec);
  if (!g_user.empty()) fs::copy(g_user, run.folder / "user", fs::copy_options::recursive, ec);
  if (!ec) fs::copy(game, run.folder / "game", fs::copy_options::recursive, ec);
  // The copies' dates are the program's to read: every run's are the same.
  const fs::file_time_type date =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1767225600)));
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(run.folder / "game", ec))
    if (!ec && e.is_regular_file()) fs::last_write_time(e.path(), date, ec);  // Windows refuses it on folders
  if (!ec && s.map_version != -1) {
    // The data version is the header's second 16-bit word.
    const fs::path map = run.folder / "game" / "Vexhold" / "Map";
    std::optional<std::string> bytes = read_file(map);
    if (!bytes || bytes->size() < 4) {
      fail(run.name + ": cannot read " + map.string());
      return false;
    }
    (*bytes)[2] = char(uint16_t(s.map_version) >> 8);
    (*bytes)[3] = char(uint16_t(s.map_version));
    std::ofstream out(map, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), std::streamsize(bytes->size()));
    if (!out) ec = std::make_error_code(std::errc::io_error);
    else fs::last_write_time(map, date, ec);
  }
  if (!ec) fs::create_directories(run.shots(), ec);
  if (ec) {
    fail(run.name + ": cannot prepare " + run.folder.string() + ": " + ec.message());
    return false;
  }
  std::vector<std::string> env = {
      "SDL_VIDEODRIVER=dummy",
      "SDL_AUDIODRIVER=dummy",
      "VH_TEST_LOCKSTEP=1",
      "VH_RUN_SECONDS=" + std::to_string(s.seconds),
      "VH_INPUT=" + s.input,
      "VH_GAME_DIR=" + (run.folder / "game").string(),
      "VH_USER_DIR=" + (run.folder / "user").string(),
      "VH_SHOT_DIR=" + run.shots().string(),
      "VH_SHOT_MS=" + std::to_string(s.shots_ms),
      "VH_AUDIO_DUMP=" + run.audio().string(),
      "VH_TEST_TICK_HASHES=" + run.ticks().string(),
      "VH_FRAMELOG=" + run.frames().string(),
      "VH_LOG=unimpl",
  };
  if (s.item_state) env.push_back("VH_TEST_ITEM_STATE=" + run.items().string());
  // A changed setting replaces the common one of the same name (the program would see the
  // first of two).
  auto set = [&env](const std::string& e) {
    const std::string name = e.substr(0, e.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; });
    if (same != env.end()) *same = e;
    else env.push_back(e);
  };
  for (const std::string& e : s.settings) set(e);
  if (changed)
    for (const std::string& e : s.changed) set(e);
  for (const std::string& e : passed_environment()) env.push_back(e);

  const auto start = std::chrono::steady_clock::now();
  StreamedOutcome out = run_process_lines(program, {}, env, lockstep_hang_rule(), [&](const std::string& line) {
    run.tail.push_back(line);
    if (run.tail.size() > 20) run.tail.erase(run.tail.begin());
  });
  run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exit_code = out.exit_code;
  run.killed = out.killed;
  std::printf("%s: exit %d after %.1f s of wall time\n", run.name.c_str(), run.exit_code, run.wall_seconds);
  std::fflush(stdout);
  if (!out.started || out.killed || out.exit_code != 0) {
    fail(run.name + (!out.started ? ": did not start"
                     : out.killed ? ": ended as hung: " + out.hang
                                  : ": did not exit 0"));
    for (const std::string& l : run.tail) std::printf("  | %s\n", l.c_str());
    return false;
  }
  return true;
}

std::vector<std::string> shot_names(const Run& run) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(run.shots(), ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of a file a run wrote: "<tick> <hash>" of its tick file, "<tick> <state>" of its
// item state file.
std::vector<std::string> file_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  return lines;
}
std::vector<std::string> tick_lines(const Run& run) { return file_lines(run.ticks()); }

// The item state lines' tick, and the state after it.
int line_tick(const std::string& line) { return std::atoi(line.c_str()); }
std::string line_state(const std::string& line) {
  const size_t space = line.find(' ');
  return space == std::string::npos ? std::string() : line.substr(space + 1);
}

// The different items a run showed open and at rest on the screen: "item <n>" of the lines
// whose item flag is set and whose graphic or movie status is 2 (shown).
std::set<int> items_shown(const std::vector<std::string>& lines) {
  std::set<int> shown;
  for (const std::string& l : lines) {
    std::istringstream in(line_state(l));
    std::string name;
    int flag = 0, item = -1, next = 0, graphic = 0, movie = 0;
    if (in >> name >> flag >> name >> item >> name >> next >> name >> graphic >> name >> movie && flag == 1 &&
        (graphic == 2 || movie == 2))
      shown.insert(item);
  }
  return shown;
}

void compare_alike(const Scenario& s, const Run& a, const Run& b) {
  // Screenshots: the same ones, byte for byte, and enough of them.
  const std::vector<std::string> shots_a = shot_names(a), shots_b = shot_names(b);
  if (shots_a != shots_b) fail("the two runs wrote different screenshots (" + std::to_string(shots_a.size()) + " and " +
                               std::to_string(shots_b.size()) + ")");
  if (shots_a.size() < s.min_shots)
    fail("only " + std::to_string(shots_a.size()) + " screenshots (at least " + std::to_string(s.min_shots) + " wanted)");
  std::set<std::string> distinct;
  for (const std::string& n : shots_a) {
    const std::optional<std::string> pa = read_file(a.shots() / n), pb = read_file(b.shots() / n);
    if (!pa || !pb || *pa != *pb) fail("screenshot " + n + " differs between the two runs");
    if (pa) distinct.insert(*pa);
  }
  if (distinct.size() < 2) fail("every screenshot shows the same picture: the run shows nothing happening");

  // The audio: the same bytes, and not silence where sounds play.
  const std::optional<std::string> audio_a = read_file(a.audio()), audio_b = read_file(b.audio());
  if (!audio_a || !audio_b || audio_a->empty()) fail("no audio dump was written");
  else if (*audio_a != *audio_b) fail("the audio dumps differ (" + std::to_string(audio_a->size()) + " and " +
                                      std::to_string(audio_b->size()) + " bytes)");
  if (audio_a && s.sound && std::all_of(audio_a->begin(), audio_a->end(), [](char c) { return c == 0; }))
    fail("the audio dump is all silence");

  // The world after every tick.
  const std::vector<std::string> ticks_a = tick_lines(a), ticks_b = tick_lines(b);
  if (ticks_a != ticks_b) fail("the world's hash after some tick differs between the two runs");
  if (ticks_a.size() < s.min_ticks)
    fail("only " + std::to_string(ticks_a.size()) + " world ticks ran (at least " + std::to_string(s.min_ticks) + " wanted)");

  if (s.item_state) {
    const std::vector<std::string> items_a = file_lines(a.items()), items_b = file_lines(b.items());
    if (items_a != items_b) fail("the screen item state after some tick differs between the two runs");
    const std::set<int> shown = items_shown(items_a);
    std::printf("alike runs: %zu different items shown open on the screen\n", shown.size());
    if (shown.size() < s.min_items_shown)
      fail("only " + std::to_string(shown.size()) + " different items were shown open (at least " +
           std::to_string(s.min_items_shown) + " wanted)");
  }

  for (const std::string& name : s.compare) {
    const std::optional<std::string> fa = read_file(a.folder / name), fb = read_file(b.folder / name);
    if (!fa || !fb) fail(name + " was not written by both runs");
    else if (*fa != *fb) fail(name + " differs between the two runs");
  }
  std::printf("alike runs: %zu screenshots (%zu different pictures), %zu audio bytes, %zu ticks, %zu files compared\n",
              shots_a.size(), distinct.size(), audio_a ? audio_a->size() : size_t(0), ticks_a.size(), s.compare.size());
}

void compare_changed(const Scenario& s, const Run& a, const Run& c) {
  const std::vector<std::string> ticks_a = tick_lines(a), ticks_c = tick_lines(c);
  // The runs last the same virtual time; the last call of the world's update may have run
  // a different number of ticks when the time ran out, so the shorter run is compared with
  // the start of the longer.
  const size_t common = std::min(ticks_a.size(), ticks_c.size());
  // With keys typed during play, only the world after the last tick of both is compared.
  for (size_t i = s.typed && common > 0 ? common - 1 : 0; i < common; ++i)
    if (ticks_a[i] != ticks_c[i]) {
      fail("with the changed settings the world differs after tick line " + std::to_string(i + 1) + ": \"" +
           ticks_a[i] + "\" and \"" + ticks_c[i] + "\"");
      break;
    }
  if (common < s.min_ticks || common + 3 < std::max(ticks_a.size(), ticks_c.size()))
    fail("the changed run ran " + std::to_string(ticks_c.size()) + " ticks, the first " + std::to_string(ticks_a.size()));

  // The screen item state after the last tick that both runs reached.
  if (s.item_state) {
    const std::vector<std::string> items_a = file_lines(a.items()), items_c = file_lines(c.items());
    std::optional<std::string> end_a, end_c;
    int end_tick = -1;
    for (auto ia = items_a.rbegin(); ia != items_a.rend() && !end_a; ++ia)
      for (auto ic = items_c.rbegin(); ic != items_c.rend(); ++ic)
        if (line_tick(*ic) == line_tick(*ia)) {
          end_tick = line_tick(*ia);
          end_a = line_state(*ia);
          end_c = line_state(*ic);
          break;
        }
    if (!end_a) fail("the changed run and the first wrote no screen item state after the same tick");
    else if (*end_a != *end_c)
      fail("with the changed settings the screen item state after tick " + std::to_string(end_tick) + " is \"" +
           *end_c + "\", the first run's \"" + *end_a + "\"");
    else
      std::printf("changed run: the screen item state after tick %d is the first run's: %s\n", end_tick,
                  end_a->c_str());
  }

  // The changed settings must have drawn frames between ticks, or the comparison shows nothing.
  size_t blended = 0;
  std::ifstream frames(c.frames());
  for (std::string l; std::getline(frames, l);)
    if (!l.empty() && l[0] == 'B') ++blended;
  const std::vector<std::string> shots_a = shot_names(a), shots_c = shot_names(c);
  size_t differing = 0;
  for (const std::string& n : shots_a) {
    const std::optional<std::string> pa = read_file(a.shots() / n), pc = read_file(c.shots() / n);
    if (pa && pc && *pa != *pc) ++differing;
  }
  std::printf("changed run: %zu ticks %s, %zu frames drawn between ticks, %zu of %zu screenshots differ\n", common,
              s.typed ? "run (keys typed: the last compared)" : "compared", blended, differing, shots_a.size());
  if (!s.changed.empty() && blended == 0) fail("the changed run drew no frame between ticks");
}

}  // namespace

int main(int argc, char** argv) {
  say_started("determinism_run");
  const std::string variant_option = "--variant=";
  if (argc != 4 && !(argc == 5 && std::string(argv[4]).rfind(variant_option, 0) == 0)) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder> <scenario file> [--variant=NAME]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const fs::path game = argv[2];
  const std::string variant = argc == 5 ? std::string(argv[4]).substr(variant_option.size()) : "";
  std::string why;
  const std::optional<std::string> text = read_file(argv[3]);
  const std::optional<Scenario> scenario = text ? parse_scenario(*text, variant, why) : std::nullopt;
  if (!scenario) {
    std::fprintf(stderr, "determinism_run: %s: %s\n", argv[3], text ? why.c_str() : "cannot read it");
    return 1;
  }

  // The first start that writes the preferences to change (when the scenario changes them),
  // two runs alike and the run with the changed settings.
  const bool preferences = scenario->graphics || scenario->camera != -1;
  RunLimits limits{"determinism_run", 1, {}, 0};
  if (preferences) limits.add("the first start", lockstep_hang_rule());
  limits.add("a run of the scenario", lockstep_hang_rule(), scenario->changed.empty() ? 2 : 3);
  if (!limits_fit_timeout(limits)) return 1;

  std::error_code ec;
  const fs::path scratch = runner_scratch_folder("determinism_run");
  if (scratch.empty()) return 1;
  std::map<uint32_t, game_preferences::RecordEdit> edits;
  if (scenario->graphics)
    edits[wad_file::tag("graf")] = game_preferences::screen_mode(int16_t(scenario->size), scenario->high_resolution != 0,
                                                                 int16_t(scenario->depth));
  if (scenario->camera != -1) edits[wad_file::tag("plyr")] = game_preferences::camera_mode(int16_t(scenario->camera));
  if (!edits.empty()) {
    g_user = scratch / "user";
    if (!game_preferences::prepare_user_folder(program, game, scratch, g_user, edits, why)) {
      std::printf("FAIL: %s\ndeterminism run: failed\n", why.c_str());
      fs::remove_all(scratch, ec);
      return 1;
    }
  }
  Run first{"first run", scratch / "first"}, second{"second run", scratch / "second"},
      changed{"changed run", scratch / "changed"};
  if (run_program(program, game, *scenario, false, first) && run_program(program, game, *scenario, false, second))
    compare_alike(*scenario, first, second);
  if (!scenario->changed.empty() && first.exit_code == 0 && run_program(program, game, *scenario, true, changed))
    compare_changed(*scenario, first, changed);

  if (g_failures != 0 && std::getenv("VH_KEEP_RUNS")) {
    std::printf("the runs are kept in %s\n", scratch.string().c_str());
  } else {
    fs::remove_all(scratch, ec);
  }
  std::printf("determinism run: %s\n", g_failures == 0 ? "passed" : "failed");
  return g_failures == 0 ? 0 : 1;
}
