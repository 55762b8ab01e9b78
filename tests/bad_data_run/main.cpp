// The bad-data runs: the program built for the synthetic game, started on a fresh copy of
// the game folder in which one file is damaged, driven by a script to the place that
// reads it. Each run must end in the game's own alert (the warning brings the player back
// to the main menu, the fatal one ends the program after it is answered), never in a
// crash of the host, a sanitizer report or a hang; and the user's other files (the
// preferences file, "vexhold.ini", a saved game in the user folder) must keep every byte.
//
// Then the damaged copies: each game file (and a saved game, and the preferences file)
// damaged by the seeded mutator of tests/support, a fixed set of seeds per file, and copies
// damaged consistently (every count, offset and size agreeing; fields set to extremes). Each must
// end by itself, at whichever alert the damage leads to or at its time limit, with the same
// guarantees; a level it reaches must tell its world each second and go on ticking while it
// is played (support/world_progress.h). Every run goes on the program's virtual clock (its lockstep mode), so
// that the script meets the same run on every machine.
//
//   bad_data_run <program> <synthetic game folder> [alerts|copies|consistent]
//
// The last argument picks one group of the runs: the named damages that must end in the
// game's alerts, the copies damaged byte by byte, or those damaged consistently; without it
// every run is made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/files/physics_fields.h"
#include "game/world/map_fields.h"
#include "support/file_mutator.h"
#include "support/first_line.h"
#include "support/preferences_writer.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/revisit_writer.h"
#include "support/shell_dialog_resources.h"
#include "support/startup_mark.h"
#include "support/wad_writer.h"
#include "support/world_progress.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using wad_file::tag;

// The synthetic game's folder inside the game volume.
const char* const kGameFolder = "Vexhold";
// The main menu's buttons: 0 starts a new game, 1 restores a saved game.
constexpr int kNewGameButton = 0, kLoadGameButton = 1;
// The Open button of the saved-game dialog, in screen pixels (the dialog's place on the
// screen and the button's place in it).
constexpr int kOpenX = 148 + (248 + 330) / 2, kOpenY = 113 + (128 + 148) / 2;
constexpr int kRunSeconds = 60;                  // the program's own end (virtual), should the script fail
// The runner's, should the program hang; the runs' bounds are checked against the TIMEOUT.
const HangRule kKillAfter = lockstep_hang_rule();
// Finder type and creator of saved games.
constexpr uint32_t kSavedGameType = 0x56485361, kCreator = 0x56486170;
// The files of the user the runs must leave alone.
const char* const kIniText = "; The user's own settings: no run of the game may change them.\n; scale = 2\n";
const char* const kOtherSavedGame = "Other Game";
const char* const kDamagedSavedGame = "A Saved Game";

Bytes read_file(const fs::path& path) {
  return read_whole_file<Bytes>(path).value_or(Bytes{});
}

bool write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool write_text(const fs::path& path, const std::string& text) {
  return write_file(path, Bytes(text.begin(), text.end()));
}

std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, unsigned(v));
  return buf;
}

// Adds a file's line to the Finder metadata of its folder.
bool add_finder_entry(const fs::path& folder, const std::string& name, uint32_t type) {
  std::string mac_name;
  for (unsigned char c : name) mac_name += hex(c, 2);
  std::ofstream out(folder / "finder.tsv", std::ios::app | std::ios::binary);
  out << name << '\t' << mac_name << '\t' << hex(type, 8) << '\t' << hex(kCreator, 8) << "\t0000\n";
  return bool(out);
}

// Every file under `root` (relative path -> bytes).
std::map<std::string, Bytes> snapshot(const fs::path& root) {
  std::map<std::string, Bytes> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) files[fs::relative(it->path(), root, ec).generic_string()] = read_file(it->path());
  return files;
}

// What differs between two snapshots, or "".
std::string differences(const std::map<std::string, Bytes>& before, const std::map<std::string, Bytes>& after) {
  std::string out;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) out += " \"" + name + "\" was removed;";
    else if (it->second != bytes) out += " \"" + name + "\" was changed;";
  }
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) out += " \"" + name + "\" was made;";
  return out;
}

// A saved game made by the independent wad writer from the chunks of the map file's first
// level (the saved game's level, read back by the loader with its restoring flag) and the
// revisit records of a game in which no level was left. `wrong_tag` gives the lines'
// chunk the polygons' tag; it then comes first of the two, so the loader takes the lines
// for the polygons. Empty with the reason in `why` when the map file is not as expected.
Bytes saved_game_file(const fs::path& map_file, const std::string& name, bool wrong_tag, std::string* why) {
  wad_file::ParsedFile map;
  if (!wad_file::parse_file(read_file(map_file), &map, why)) return {};
  const wad_file::ParsedWad* level = nullptr;
  for (const wad_file::ParsedWad& w : map.wads)
    if (w.index == 0) level = &w;
  if (!level) {
    *why = "the map file has no level 0";
    return {};
  }
  wad_file::File save;
  save.version = 2;
  save.data_version = 1;
  save.file_name = name;
  save.parent_checksum = map.checksum;
  save.wads.resize(1);
  bool renamed = false;
  for (const wad_file::ParsedEntry& e : level->entries) {
    wad_file::Entry out{e.tag, e.data, 0, {}, {}};
    if (wrong_tag && e.tag == tag("LINS")) {
      // The polygon records are 132 bytes: a length they do not divide is what the loader
      // must notice.
      if (e.data.size() % 132 == 0) {
        *why = "the first level's lines are a whole number of polygon records";
        return {};
      }
      out.tag = tag("POLY");
      renamed = true;
    }
    save.wads[0].entries.push_back(std::move(out));
  }
  if (wrong_tag && !renamed) {
    *why = "the first level has no lines";
    return {};
  }
  save.wads[0].entries.push_back({tag("lvlo"), revisit_writer::write_lvlo({}), 0, {}, {}});
  return wad_file::build_file(save);
}

// The alert_user call the game makes for a case: severity, string list, message index and,
// when it says something about the fault, the error number.
struct AlertCall {
  int severity = 0, list = 0, index = 0;
  std::optional<int32_t> code;
};

struct Case {
  std::string name;
  // Damages the copy of the game folder (its data folder given); "" or why it could not.
  std::function<std::string(const fs::path&)> damage;
  int button;              // the main menu's button that reaches the damaged file
  bool open_dialog;        // the button opens the saved-game dialog, whose Open is clicked
  int alert_id;            // 128: the fatal alert, which ends the program; 129: the warning
  AlertCall call;
  // A damaged copy: any of the game's alerts, or none, may end the run, on the virtual clock
  // at the copy's time limit.
  bool any_ending = false;
  std::string names_file;  // the file the alert must name, when the case knows it
  // The warning (alert 129) that must come before the case's own alert, when the game names
  // the damaged file first.
  std::optional<AlertCall> warning_first = {};
};

// The time limit of a damaged copy's run, in virtual seconds: the script's new game or
// restore and several seconds of play.
constexpr int kCopySeconds = 8;

// Makes the damaged copy of a file's good bytes from a seed (the game's data folder given,
// for the files the damage reads beside it); false with the reason when it cannot.
using Mutate = std::function<bool(const Bytes& good, const fs::path& data, uint32_t seed, Bytes* copy,
                                  std::string* what, std::string* why)>;

bool byte_damage(const Bytes& good, const fs::path&, uint32_t seed, Bytes* copy, std::string* what, std::string*) {
  *copy = file_mutator::damaged_copy(good, seed, what);
  return true;
}

// A damage function that replaces `file` (relative to the game's data folder, or to the
// user folder for the preferences) by its damaged copy from `seed`; `make` gives the good
// bytes when the file is not there yet.
std::function<std::string(const fs::path&)> damaged_copy_of(const std::string& file, uint32_t seed,
                                                            std::function<Bytes(const fs::path&)> make = {},
                                                            Mutate mutate = byte_damage) {
  return [=](const fs::path& data) -> std::string {
    const fs::path path = data / file;
    Bytes good = make ? make(data) : read_file(path);
    if (good.empty()) return "no \"" + file + "\" to damage";
    std::string what, why;
    Bytes damaged;
    if (!mutate(good, data, seed, &damaged, &what, &why)) return "cannot damage \"" + file + "\": " + why;
    if (!what.empty() && what[0] != ' ') what = " " + what;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (!write_file(path, damaged)) return "cannot write \"" + file + "\"";
    std::printf("%s, seed %u:%s\n", file.c_str(), unsigned(seed), what.c_str());
    return "";
  };
}

// A map file cut to half its length: the directory, at its end, is gone with the later
// levels, so the new game's level cannot be read (end of file).
std::string truncate_map(const fs::path& data) {
  std::error_code ec;
  const fs::path map = data / "Map";
  const uintmax_t size = fs::file_size(map, ec);
  if (ec || size < 1024) return "no map file to truncate";
  fs::resize_file(map, size / 2, ec);
  return ec ? "cannot truncate the map file: " + ec.message() : "";
}

// A shapes file whose header of collection 1 (drawn by the first level, not by the menu)
// puts both variants past the end of the file, and whose run-time words, which a sound
// file leaves zero, hold stray handles.
std::string damage_collection_header(const fs::path& data) {
  Bytes shapes = read_file(data / "Shapes");
  constexpr size_t kEntry = 1 * 32;
  if (shapes.size() < 32768) return "no shapes file";
  auto put = [&](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) shapes[at + size_t(b)] = uint8_t(v >> (24 - 8 * b));
  };
  if (shapes[kEntry + 4] == 0xFF) return "collection 1 of the shapes file does not exist";
  const uint32_t past_end = uint32_t(shapes.size() + 4096);
  put(kEntry + 4, past_end);     // the 8-bit variant's offset
  put(kEntry + 12, past_end);    // the 16-bit one's
  put(kEntry + 20, 0x12345678);  // the collection's handle
  put(kEntry + 24, 0x9ABCDEF0);  // its shading tables' handle
  return write_file(data / "Shapes", shapes) ? "" : "cannot write the shapes file";
}

// A saved game in the game's folder (where the Open dialog starts) whose lines carry the
// polygons' tag.
std::string place_damaged_saved_game(const fs::path& data) {
  std::string why;
  Bytes save = saved_game_file(data / "Map", kDamagedSavedGame, true, &why);
  if (save.empty()) return "cannot make the saved game: " + why;
  if (!write_file(data / kDamagedSavedGame, save) || !add_finder_entry(data, kDamagedSavedGame, kSavedGameType))
    return "cannot write the saved game";
  return "";
}

// 16-bit words written over a chunk's data: (offset in the data, value).
using Words = std::vector<std::pair<size_t, uint16_t>>;

// Writes `words` over the data of the chunk tagged `chunk` (four characters) of `wad` in
// `file`, where the file holds them; "" or why it could not.
std::string overwrite_chunk(Bytes& file, const wad_file::ParsedWad& wad, const std::string& chunk,
                            const Words& words) {
  const uint32_t wanted = uint32_t(uint8_t(chunk[0])) << 24 | uint32_t(uint8_t(chunk[1])) << 16 |
                          uint32_t(uint8_t(chunk[2])) << 8 | uint8_t(chunk[3]);
  for (const wad_file::ParsedEntry& e : wad.entries) {
    if (e.tag != wanted) continue;
    auto at = std::search(file.begin() + wad.file_offset, file.end(), e.data.begin(), e.data.end());
    if (at == file.end()) return "the '" + chunk + "' chunk is not where its wad lies";
    for (auto [offset, value] : words) {
      if (offset + 2 > e.data.size()) return "the '" + chunk + "' chunk is too short";
      at[long(offset)] = uint8_t(value >> 8);
      at[long(offset) + 1] = uint8_t(value);
    }
    return "";
  }
  return "no '" + chunk + "' chunk";
}

// A map file whose first level's chunk `chunk` holds `words`: the file is whole, its level
// is damaged.
std::function<std::string(const fs::path&)> map_with(std::string chunk, Words words) {
  return [=](const fs::path& data) -> std::string {
    Bytes file = read_file(data / "Map");
    wad_file::ParsedFile map;
    std::string why;
    if (!wad_file::parse_file(file, &map, &why)) return "cannot read the map file: " + why;
    for (const wad_file::ParsedWad& w : map.wads) {
      if (w.index != 0) continue;
      why = overwrite_chunk(file, w, chunk, words);
      if (!why.empty()) return "the map's first level: " + why;
      return write_file(data / "Map", file) ? "" : "cannot write the map file";
    }
    return "the map file has no level 0";
  };
}

// A saved game in the game's folder whose chunk `chunk` holds `words`.
std::function<std::string(const fs::path&)> saved_game_with(std::string chunk, Words words) {
  return [=](const fs::path& data) -> std::string {
    std::string why;
    Bytes save = saved_game_file(data / "Map", kDamagedSavedGame, false, &why);
    if (save.empty()) return "cannot make the saved game: " + why;
    wad_file::ParsedFile parsed;
    if (!wad_file::parse_file(save, &parsed, &why)) return "cannot read the saved game back: " + why;
    why = overwrite_chunk(save, parsed.wads.at(0), chunk, words);
    if (!why.empty()) return "the saved game: " + why;
    if (!write_file(data / kDamagedSavedGame, save) || !add_finder_entry(data, kDamagedSavedGame, kSavedGameType))
      return "cannot write the saved game";
    return "";
  };
}

// Renames the first chunk tagged `from` in `file` of the game's data folder to `to`; with
// `word` >= 0, instead writes `value` at that offset of the chunk's data.
std::function<std::string(const fs::path&)> change_chunk(const std::string& file, const char* from, const char* to,
                                                         int64_t word = -1, uint32_t value = 0) {
  return [=](const fs::path& data) -> std::string {
    Bytes bytes = read_file(data / file);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(from);
    if (at == std::string::npos || at + 16 + size_t(std::max<int64_t>(word, 0)) + 4 > bytes.size())
      return "no '" + std::string(from) + "' in \"" + file + "\"";
    if (word < 0) {
      std::copy(to, to + 4, bytes.begin() + long(at));
    } else {
      // The data follows the 16-byte entry header.
      for (int b = 0; b < 4; ++b) bytes[at + 16 + size_t(word) + size_t(b)] = uint8_t(value >> (24 - 8 * b));
    }
    return write_file(data / file, bytes) ? "" : "cannot write \"" + file + "\"";
  };
}

// A saved game in the game's folder whose one directory entry gives its level a length of 0.
std::string place_saved_game_with_empty_entry(const fs::path& data) {
  std::string why;
  Bytes save = saved_game_file(data / "Map", kDamagedSavedGame, false, &why);
  if (save.empty()) return "cannot make the saved game: " + why;
  const size_t directory = size_t(save[72]) << 24 | size_t(save[73]) << 16 | size_t(save[74]) << 8 | save[75];
  if (directory + 8 > save.size()) return "the saved game has no directory";
  for (size_t b = 4; b < 8; ++b) save[directory + b] = 0;
  if (!write_file(data / kDamagedSavedGame, save) || !add_finder_entry(data, kDamagedSavedGame, kSavedGameType))
    return "cannot write the saved game";
  return "";
}

// The script: every second a click on the case's button, a click on the dialog's Open
// button when the case has the dialog, and the return key. Clicks skip the opening
// pictures until the menu shows; the button starts the new game or opens the saved-game
// dialog, which lists the one saved game of the game's folder, chosen at once; the return
// key answers the alert. Each does nothing where it lands on none of these (the Open
// button's place lies beside the menu's buttons and below the alerts).
std::string input_script(const Case& c) {
  const synthetic::DitlRect button = synthetic::menu_button_rect(c.button);
  const int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
  std::string script;
  for (int t = 1000; t < (kRunSeconds - 5) * 1000; t += 1000) {
    script += std::to_string(t) + " click " + std::to_string(x) + " " + std::to_string(y) + "; ";
    if (c.open_dialog)
      script += std::to_string(t + 300) + " click " + std::to_string(kOpenX) + " " + std::to_string(kOpenY) + "; ";
    script += std::to_string(t + 600) + " key return; ";
  }
  return script;
}

// What one run showed beyond the start-up run's record.
struct BadDataRun {
  StartupRun run;
  StreamedOutcome outcome;
  std::vector<AlertCall> calls;       // alert_user, in order
  std::vector<std::string> texts;     // the alerts' messages, in order
  std::vector<std::string> files;     // the files the alerts named, in order
  bool menu_after_alert = false;      // the main menu came back after an alert
  bool sanitizer_report = false;
  world_progress::WorldJudge world;  // a level played whose world stopped or went untold
  std::optional<std::map<std::string, Bytes>> user_at_menu;  // the user folder when the menu first showed
  double seconds = 0;
};

void take_line(const std::string& line, const fs::path& user, BadDataRun& r) {
  r.run.take_line(line);
  r.world.take_line(line);
  unsigned severity = 0, list = 0, index = 0, code = 0;
  if (std::sscanf(line.c_str(), "-> alert_user(%x, %x, %x, %x)", &severity, &list, &index, &code) == 4)
    r.calls.push_back({int(int16_t(severity)), int(int16_t(list)), int(int16_t(index)), int32_t(code)});
  if (line.rfind("Alert ", 0) == 0) {
    size_t colon = line.find(": "), bar = line.rfind(" | ");
    if (colon != std::string::npos) {
      const size_t end = bar != std::string::npos && bar > colon ? bar : line.size();
      r.texts.push_back(line.substr(colon + 2, end - colon - 2));
    }
  }
  char named[256];
  if (std::sscanf(line.c_str(), "alert %*d names the file \"%255[^\"]\"", named) == 1) r.files.push_back(named);
  if (line.rfind("-> display_main_menu(", 0) == 0) {
    if (!r.user_at_menu) r.user_at_menu = snapshot(user);
    if (!r.run.alerts.empty()) r.menu_after_alert = true;
  }
  if (line.find("ERROR: AddressSanitizer") != std::string::npos || line.find("runtime error:") != std::string::npos)
    r.sanitizer_report = true;
}

std::string describe(const AlertCall& a) {
  return std::to_string(a.severity) + ", " + std::to_string(a.list) + ", " + std::to_string(a.index) + ", " +
         (a.code ? std::to_string(*a.code) : std::string("any"));
}

// Runs one case in `scratch`; the failures, or "".
std::string run_case(const Case& c, const fs::path& program, const fs::path& game, const fs::path& scratch,
                     const Bytes& other_save) {
  std::error_code ec;
  const fs::path root = scratch / c.name;
  fs::create_directories(root, ec);
  fs::copy(game, root / "game", fs::copy_options::recursive, ec);
  if (ec) return "cannot copy the game folder: " + ec.message();
  const std::string why = c.damage(root / "game" / kGameFolder);
  if (!why.empty()) return why;
  // The user's volume already holds a saved game of theirs.
  const fs::path user = root / "user", volume = user / "Macintosh HD";
  fs::create_directories(volume, ec);
  if (ec || !write_file(volume / kOtherSavedGame, other_save) ||
      !add_finder_entry(volume, kOtherSavedGame, kSavedGameType))
    return "cannot make the user folder";

  std::vector<std::string> env = {
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VH_TEST_LOCKSTEP=1",
      "VH_WATCH=display_main_menu,alert_user," + std::string(world_progress::kPlayRoutine),
      "VH_RUN_SECONDS=" + std::to_string(kRunSeconds), "VH_INPUT=" + input_script(c),
      "VH_GAME_DIR=" + (root / "game").string(), "VH_USER_DIR=" + user.string(), alert_log_setting(),
  };
  for (const std::string& e : passed_environment()) env.push_back(e);
  if (c.any_ending) {
    for (std::string& e : env)
      if (e.rfind("VH_RUN_SECONDS=", 0) == 0) e = "VH_RUN_SECONDS=" + std::to_string(kCopySeconds);
  }

  BadDataRun r;
  const auto start = std::chrono::steady_clock::now();
  // A warning is done once the menu is back after it; a fatal alert ends the program.
  r.outcome = run_process_lines_until(
      program.string(), {}, env, kKillAfter,
      [&](const std::string& line) {
        take_line(line, user, r);
        return !c.any_ending && c.alert_id != 128 && r.menu_after_alert;
      },
      {}, [&](long long second) { r.world.take_clock(second); });
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.run.exit_code = r.outcome.exit_code;

  std::string failures;
  auto fail = [&](const std::string& what) { failures += "  " + what + "\n"; };
  if (!r.outcome.started) fail("the program did not start");
  if (r.outcome.killed) fail("the program hung: " + r.outcome.hang);
  if (!r.run.fatal.empty()) fail("the host failed: FATAL: " + r.run.fatal);
  if (r.sanitizer_report) fail("a sanitizer reported an error");
  if (!r.world.failure().empty()) fail(r.world.failure());
  if (!r.user_at_menu && !c.any_ending) fail("the main menu never showed");
  if (c.any_ending) {
    // Whatever the damage led to, the run ended by itself: at the fatal alert (code 1,
    // through ExitToShell) or at its time limit (code 0).
    if (r.outcome.exit_code != 0 && r.outcome.exit_code != 1)
      fail("the program ended with exit code " + std::to_string(r.outcome.exit_code));
  }
  // A case that plays on may still name the alert the damage must lead to.
  auto is = [](const AlertCall& a, const AlertCall& want) {
    return a.severity == want.severity && a.list == want.list && a.index == want.index &&
           (!want.code || a.code == want.code);
  };
  bool shown = c.any_ending && c.call.list == 0;
  bool warned = false;
  for (const AlertCall& a : r.calls) {
    const bool expected = is(a, c.call);
    const bool warning = c.warning_first && !shown && is(a, *c.warning_first);
    if (!expected && !warning && !c.any_ending)
      fail("an alert the case does not expect: alert_user(" + describe(a) + ")");
    warned = warned || warning;
    shown = shown || expected;
  }
  if (!shown) fail("the game did not show its alert: alert_user(" + describe(c.call) + ")");
  if (c.warning_first && !warned)
    fail("the game did not warn first: alert_user(" + describe(*c.warning_first) + ")");
  for (int id : r.run.alerts)
    if (id != c.alert_id && !(c.warning_first && id == 129) && !c.any_ending)
      fail("alert " + std::to_string(id) + " instead of " + std::to_string(c.alert_id));
  if (!c.any_ending && (r.run.alerts.empty() || r.texts.empty() || r.texts[0].empty()))
    fail("no alert with its message showed");
  if (!c.names_file.empty() && std::find(r.files.begin(), r.files.end(), c.names_file) == r.files.end())
    fail("the alert did not name \"" + c.names_file + "\"");
  if (c.any_ending) {
  } else if (c.alert_id == 128) {
    // The fatal alert, once answered, ends the program through ExitToShell with code 1.
    if (r.outcome.exit_code != 1 || !r.run.exit_to_shell)
      fail("the fatal alert did not end the program through ExitToShell with exit code 1 (exit code " +
           std::to_string(r.outcome.exit_code) + ")");
  } else if (!r.outcome.stopped) {
    fail("the main menu did not come back after the warning (exit code " + std::to_string(r.outcome.exit_code) + ")");
  }
  if (r.user_at_menu) {
    const std::string changed = differences(*r.user_at_menu, snapshot(user));
    if (!changed.empty()) fail("the user folder changed after the main menu showed:" + changed);
  }
  if (read_file(volume / kOtherSavedGame) != other_save) fail("the user's saved game changed");
  if (read_file(program.parent_path() / "vexhold.ini") != Bytes(kIniText, kIniText + std::string(kIniText).size()))
    fail("\"vexhold.ini\" changed");

  std::printf("%s: ", c.name.c_str());
  if (!r.texts.empty()) std::printf("alert %d \"%s\"", r.run.alerts.empty() ? 0 : r.run.alerts[0], r.texts[0].c_str());
  else std::printf("no alert");
  if (!r.calls.empty()) std::printf(" (alert_user %s)", describe(r.calls[0]).c_str());
  std::printf(", %s after %.1f s\n",
              r.outcome.stopped ? "back at the main menu"
                                : ("exit code " + std::to_string(r.outcome.exit_code)).c_str(),
              r.seconds);
  const std::string& said = r.run.transcript;
  if (!failures.empty()) failures += "\n" + said.substr(said.size() > 8192 ? said.size() - 8192 : 0);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  say_started("bad_data_run");
  const std::string group = argc == 4 ? argv[3] : "";
  if (argc < 3 || argc > 4 || (argc == 4 && group != "alerts" && group != "copies" && group != "consistent")) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder> [alerts|copies|consistent]\n", argv[0]);
    return 2;
  }
  const fs::path program = argv[1], game = argv[2];
  std::error_code ec;
  const fs::path scratch = runner_scratch_folder("bad_data_run");
  if (scratch.empty()) return 1;
  const fs::path placed = place_program(program, scratch / "program", ec);
  std::string why;
  const Bytes other_save = saved_game_file(game / kGameFolder / "Map", kOtherSavedGame, false, &why);
  if (placed.empty() || !write_text(scratch / "program" / "vexhold.ini", kIniText) || other_save.empty()) {
    std::fprintf(stderr, "bad_data_run: cannot set up the runs: %s\n", ec ? ec.message().c_str() : why.c_str());
    fs::remove_all(scratch, ec);
    return 1;
  }

  std::vector<Case> cases = {
      // The new game's level cannot be read: the loading warning with the end-of-file error.
      {"truncated map file", truncate_map, kNewGameButton, false, 129, {1, 128, 18, -39}, false, "Map"},
      // The new game's collections cannot be loaded: the warning that names the damaged shapes
      // file and the collection, then the fatal alert for a level that cannot be loaded.
      {"damaged collection header", damage_collection_header, kNewGameButton, false, 128, {0, 128, 14, {}}, false,
       "Shapes", AlertCall{1, 128, 17, 1}},
      // The saved game's polygons are not whole records: the fatal alert for a damaged map.
      {"saved game with a wrong tag", place_damaged_saved_game, kLoadGameButton, true, 128, {0, 128, 23, {}}, false,
       kDamagedSavedGame},
      // A level whose records break the world's rules is refused before it is walked: the
      // loading warning that the map file is damaged, the error of a damaged level.
      {"map line naming a missing endpoint", map_with("LINS", {{2, 0x8000}}), kNewGameButton, false, 129,
       {1, 128, 23, 8}, false, "Map"},  // line 0's second endpoint
      {"saved game with a bad object list", saved_game_with("POLY", {{60, 0x8000}}), kLoadGameButton, true, 129,
       {1, 128, 23, 8}, false, kDamagedSavedGame},  // polygon 0's first object
      // Polygon 0, where the player starts, names ambient sound image 0x8000 of a level that
      // has one: the ambient sounds read its record far before the images' block and faulted.
      {"map polygon naming a missing sound image", map_with("POLY", {{126, 0x8000}}), kNewGameButton, false, 129,
       {1, 128, 23, 8}, false, "Map"},
  };
  // Damages seen to hang the game or fault in it: each now ends by itself (the physics
  // file with the warning that the game keeps the model it has).
  const uint32_t kHandleOfFirstSound = 56;
  for (Case c : std::vector<Case>{
           {"map without polygons", change_chunk("Map", "POLY", "POLX"), kNewGameButton, false, 0, {}, true, "Map"},
           {"saved game with an empty directory entry", place_saved_game_with_empty_entry, kLoadGameButton, true, 0, {},
            true, kDamagedSavedGame},
           {"physics without items", change_chunk("Physics", "ITpx", "ITpz"), kNewGameButton, false, 0, {1, 128, 17, {}},
            true, "Physics"},
           {"physics with a stray sound handle", change_chunk("Physics", "SNpx", "", kHandleOfFirstSound, 0xFFFFFFFF),
            kNewGameButton, false, 0, {}, true, ""},
       })
    cases.push_back(std::move(c));
  const size_t named = cases.size();

  // The damaged copies: three seeds for each file, none shared between files.
  const std::string preferences = "../../user/Macintosh HD/System Folder/Preferences/Vexhold Preferences";
  auto good_preferences = [](const fs::path&) {
    using wad_file::tag;
    auto entry = [](uint32_t t, Bytes data) { return wad_file::Entry{t, std::move(data), 0, {}, {}}; };
    return preferences_file::file({entry(tag("graf"), preferences_file::graphics(1, 0, 1, 8, 2)),
                                   entry(tag("plyr"), preferences_file::player("Player", 6, 2)),
                                   entry(tag("netw"), preferences_file::network(18000, 0, 0, 0))});
  };
  auto good_saved_game = [](const fs::path& data) {
    std::string why;
    Bytes save = saved_game_file(data / "Map", kDamagedSavedGame, false, &why);
    if (save.empty() || !add_finder_entry(data, kDamagedSavedGame, kSavedGameType)) return Bytes{};
    return save;
  };
  const struct {
    std::string file;
    int button;
    std::function<Bytes(const fs::path&)> make;
  } copies[] = {{"Map", kNewGameButton, {}},           {"Physics", kNewGameButton, {}},
                {"Shapes", kNewGameButton, {}},        {"Sounds", kNewGameButton, {}},
                {"Images.rsrc", kNewGameButton, {}},   {preferences, kNewGameButton, good_preferences},
                {kDamagedSavedGame, kLoadGameButton, good_saved_game}};
  uint32_t file_number = 0;
  for (const auto& copy : copies) {
    ++file_number;
    for (uint32_t seed = 100 * file_number; seed < 100 * file_number + 3; ++seed) {
      Case c{"damaged " + fs::path(copy.file).filename().string() + " " + std::to_string(seed),
             damaged_copy_of(copy.file, seed, copy.make), copy.button, copy.button == kLoadGameButton, 0, {}, true, ""};
      cases.push_back(std::move(c));
    }
  }
  const size_t copies_end = cases.size();
  // Consistent damage, a few seeds of each kind: the shapes file's bitmaps and collections
  // changed with every offset and count in agreement, records of a level's or the model's
  // chunks dropped or repeated, and fields that name a table or bound a lookup set to their
  // extremes.
  const Mutate shapes = [](const Bytes& good, const fs::path&, uint32_t seed, Bytes* copy, std::string* what,
                           std::string* why) {
    return file_mutator::shapes_structured_copy(good, seed, copy, what, why);
  };
  // Only the first wad: the new game's level (and a saved game's and a model's only wad).
  auto records = [](const std::vector<file_mutator::RecordChunk>& chunks) -> Mutate {
    return [chunks](const Bytes& good, const fs::path&, uint32_t seed, Bytes* copy, std::string* what,
                    std::string* why) {
      return file_mutator::wad_records_copy(good, chunks, seed, copy, what, why, 0);
    };
  };
  auto fields = [](std::vector<game::FileField> rows) -> Mutate {
    return [rows](const Bytes& good, const fs::path& data, uint32_t seed, Bytes* copy, std::string* what,
                  std::string* why) {
      const Bytes model = read_file(data / "Physics");
      return file_mutator::field_extreme_copy(good, rows, &model, seed, copy, what, why, 0);
    };
  };
  std::vector<game::FileField> map_rows, saved_game_rows;
  for (const game::FileField& row : game::kMapFields) {
    if (row.file == game::FieldFile::kMap) map_rows.push_back(row);
    saved_game_rows.push_back(row);
  }
  const std::vector<game::FileField> physics_rows(std::begin(game::kPhysicsFields), std::end(game::kPhysicsFields));
  const struct {
    std::string file;
    int button;
    std::function<Bytes(const fs::path&)> make;
    Mutate mutate;
    const char* kind;
    uint32_t first_seed, seeds;
  } consistent[] = {
      {"Shapes", kNewGameButton, {}, shapes, "consistently damaged", 1, 6},
      {"Map", kNewGameButton, {}, records(file_mutator::map_record_chunks()), "records changed in", 1, 2},
      {"Physics", kNewGameButton, {}, records(file_mutator::physics_record_chunks()), "records changed in", 1, 2},
      {kDamagedSavedGame, kLoadGameButton, good_saved_game, records(file_mutator::map_record_chunks()),
       "records changed in", 1, 2},
      {"Map", kNewGameButton, {}, fields(map_rows), "a field extreme in", 1, 4},
      {"Physics", kNewGameButton, {}, fields(physics_rows), "a field extreme in", 1, 4},
      {kDamagedSavedGame, kLoadGameButton, good_saved_game, fields(saved_game_rows), "a field extreme in", 1, 3},
  };
  for (const auto& copy : consistent)
    for (uint32_t seed = copy.first_seed; seed < copy.first_seed + copy.seeds; ++seed)
      cases.push_back({std::string(copy.kind) + " " + copy.file + " " + std::to_string(seed),
                       damaged_copy_of(copy.file, seed, copy.make, copy.mutate), copy.button,
                       copy.button == kLoadGameButton, 0, {}, true, ""});

  // The group asked for: the named cases, the byte-damaged copies or the consistent ones.
  const size_t first = group == "copies" ? named : group == "consistent" ? copies_end : 0;
  const size_t end = group == "alerts" ? named : group == "copies" ? copies_end : cases.size();
  cases = std::vector<Case>(cases.begin() + long(first), cases.begin() + long(end));
  RunLimits limits{"bad_data_run" + (group.empty() ? "" : " " + group), 1, {}, 0};
  for (const Case& c : cases) limits.add(c.name, kKillAfter);
  if (!limits_fit_timeout(limits)) {
    fs::remove_all(scratch, ec);
    return 1;
  }

  int failed = 0;
  for (const Case& c : cases) {
    const std::string failures = run_case(c, placed, game, scratch, other_save);
    if (!failures.empty()) {
      ++failed;
      std::printf("FAILED: %s\n%s\n", c.name.c_str(), failures.c_str());
    }
  }
  fs::remove_all(scratch, ec);
  return failed == 0 ? 0 : 1;
}
