// The scenario run: plays the synthetic game through the real program as a player would,
// driven by a fixed script of held keys and clicks (VH_INPUT), under SDL's dummy drivers,
// on a fresh copy of the game folder and of the program.
//
// The first run starts a new game on the first level and walks its corridor: it walks,
// turns and looks, fires, opens the door, rides the lift by its switch, picks up two items,
// lets the biter that the alarm wakes chase and hit it and kills it, shows and hides the
// overhead map, takes the exit to the second level, saves the game there as "s1" and
// quits. The second run continues that saved game from the main menu, saves it again at
// once as "s2", turns to face the corridor with its door, items and monsters, saves that
// as "s3" and quits. The third run continues "s3", walks into the corridor, picking up its
// item, and shoots a monster. The fourth continues a copy of "s3" whose time has all but
// run out, which ends by itself and leaves the main menu, and quits. The runs are judged by
// what a player sees and keeps: clean exits without a fatal error or alert, the routines
// that the events enter (VH_WATCH) in their order, "vexhold.ini" and the preferences
// written, the saved games read by their file format, the second one holding the same world
// as the first, every saved game's objects in the object lists of their polygons, and the
// sound output (VH_AUDIO_DUMP) not silent while the player fires.
//
// On the virtual clock (VH_TEST_LOCKSTEP=1) the runs are also judged by what the screen
// shows: screenshots at fixed moments of the clock (the main menu, the start of play, the
// door open, the biter in view, the second level, the restored game) must equal the golden
// pictures of tests/scenario_run/golden/ pixel for pixel, and the screen right after a
// saved game is restored must equal the saved game's screen in the run that saved it (right
// before the save, or at the same tick after it where the world moves on its own). A
// differing shot is written with a picture of the difference into golden_failures/ under
// the working folder. VH_UPDATE_GOLDEN=1 writes the golden pictures anew from the shots
// instead.
//
//   scenario_run <program> <synthetic game folder> [--golden=<folder>] [--xvfb] [NAME=value ...]
//
// --golden names the folder of the golden pictures; --xvfb plays the first run only, in a
// real window of SDL's X11 driver on a display of its own (xvfb-run), and exits with 77
// (skipped) where there is no Xvfb (outside CI). The NAME=value arguments, and the runner's
// own VH_TEST_* variables, are added to the environment of the runs (for example
// VH_TEST_LOCKSTEP=1).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scenario_run/shots.h"
#include "support/first_line.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/startup_mark.h"
#include "support/wad_writer.h"
#include "support/whole_file.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------
// The scripts: due time in milliseconds of the program's clock, and a VH_INPUT command.

struct Step {
  uint32_t ms;
  std::string command;
};

// The main menu's buttons (the synthetic application's 'nrct' 129: a column of seven
// from v 150, 40 apart, h 240 to 400): New Game and Continue Saved Game.
constexpr int kNewGameV = 165, kContinueV = 205, kButtonH = 320;

// Clicks on a main-menu button every two seconds from the fourth: a click while a picture
// of the introduction shows skips it, the first that finds the menu takes the button, and
// later ones land where they do nothing (on the game, or on the open dialog's list below
// its files).
void menu_clicks(std::vector<Step>& s, int v, uint32_t until) {
  for (uint32_t t = 4000; t <= until; t += 2000) s.push_back({t, "click " + std::to_string(kButtonH) + " " + std::to_string(v)});
}
void hold(std::vector<Step>& s, uint32_t from, uint32_t to, const std::string& key) {
  s.push_back({from, "hold " + key});
  s.push_back({to, "release " + key});
}
// The command key with `key`: a menu command.
void command_key(std::vector<Step>& s, uint32_t at, const std::string& key) {
  s.push_back({at, "hold cmd"});
  s.push_back({at + 50, "key " + key});
  s.push_back({at + 100, "release cmd"});
}
// Names the file in the open save dialog (typing replaces the selected default name) and
// saves it.
void name_and_save(std::vector<Step>& s, uint32_t at, const std::string& name) {
  uint32_t t = at;
  for (char c : name) s.push_back({t += 100, std::string("key ") + c});
  s.push_back({t + 200, "key return"});
}

// Quits the game (the command's confirmation answered with its default button, Quit),
// which leads back to the main menu, and then the program from the menu.
void quit(std::vector<Step>& s, uint32_t at) {
  command_key(s, at, "q");
  s.push_back({at + 1000, "key return"});
  command_key(s, at + 2500, "q");
}

// The keys of the synthetic game's key setup: up arrow forward, left and right arrows turn,
// e looks up, c recentres, a glances left, space fires, tab is the action key, m the map.
std::vector<Step> play_script() {
  std::vector<Step> s;
  menu_clicks(s, kNewGameV, 10000);
  // The game runs from about 6 s. Walk to the closed door, which stops the player.
  hold(s, 9000, 10500, "up");
  // Turn and look: left and back right (a few ticks each: whatever the ticks, the facing
  // comes back within a few units), up and recentre, a glance.
  hold(s, 10600, 10700, "left");
  hold(s, 11000, 11100, "right");
  hold(s, 11400, 11700, "e");
  hold(s, 11800, 11900, "c");
  hold(s, 12000, 12300, "a");
  // Fire at the door; open it.
  hold(s, 12400, 12900, "space");
  hold(s, 13000, 13100, "tab");
  // Through the door and the hall onto the lift, stopped by the step up to the upper hall.
  hold(s, 13800, 16300, "up");
  // The switch on the step raises the lift.
  hold(s, 16400, 16500, "tab");
  // Into the upper hall: its two items, and its alarm wakes the biter at the far end.
  hold(s, 18000, 18600, "up");
  // The biter comes and hits, its bites pushing the player back onto the lift; a step
  // forward again, and it is shot dead.
  hold(s, 21000, 21400, "up");
  hold(s, 22000, 23600, "space");
  // The overhead map, on and off.
  hold(s, 23800, 23900, "m");
  hold(s, 24300, 24400, "m");
  // On to the exit: the second level, where the player walks into its west wall.
  hold(s, 24700, 27600, "up");
  // Save as "s1" and quit.
  command_key(s, 29000, "s");
  name_and_save(s, 30000, "s1");
  quit(s, 31500);
  return s;
}

// The keys of the open dialog: its list of the game folder's saved games and sub-folders
// (the folder of extras, first) runs in name order, the first selected, and the down arrow
// moves the selection to the next one, stopping at the last.
std::vector<Step> restore_script() {
  std::vector<Step> s;
  menu_clicks(s, kContinueV, 10000);
  // The open dialog lists the one saved game after the folder: open it.
  s.push_back({10700, "key down"});
  s.push_back({10800, "key return"});
  // Save at once as "s2"; turn to face the corridor (its door, its item, the monsters in the
  // pool beyond) and save that as "s3"; quit.
  command_key(s, 12500, "s");
  name_and_save(s, 13300, "s2");
  hold(s, 14500, 15700, "right");
  command_key(s, 16500, "s");
  name_and_save(s, 17300, "s3");
  quit(s, 19000);
  return s;
}

std::vector<Step> third_script() {
  std::vector<Step> s;
  menu_clicks(s, kContinueV, 10000);
  // The last of "s1", "s2" and "s3", wherever the clicks left the selection.
  for (uint32_t t : {10500u, 10600u, 10700u}) s.push_back({t, "key down"});
  s.push_back({10800, "key return"});
  // Into the corridor, over its item, to the edge of the pool; shoot the monster in it.
  hold(s, 11500, 13000, "up");
  hold(s, 13500, 14500, "space");
  quit(s, 16000);
  return s;
}

// The game saved facing the corridor, with its time all but run out: the open dialog lists
// it last ("s4", after the folder and "s1" to "s3"); the game ends by itself and the main
// menu comes back, where Quit ends the program.
std::vector<Step> timed_out_script() {
  std::vector<Step> s;
  menu_clicks(s, kContinueV, 10000);
  for (uint32_t t : {10400u, 10500u, 10600u, 10700u}) s.push_back({t, "key down"});
  s.push_back({10800, "key return"});
  command_key(s, 17000, "q");
  return s;
}

// The moments of the screenshots held to golden pictures, in milliseconds of the virtual
// clock. `host_text`: the picture holds text that the host's own font engine draws (the
// messages, the interface's inventory), which differs between hosts by a few pixels; such
// a picture has a twin for Windows (<name>_windows.png).
struct Moment {
  const char* name;
  uint32_t ms;
  bool host_text;
  bool golden = true;  // false: compared with a shot of another run instead (kSameScreens)
};
const std::vector<Moment> kPlayShots = {
    {"main_menu", 3500, false},     // before New Game is clicked
    {"play_start", 7000, true},     // at the start, facing the closed door
    {"door_open", 14200, true},     // through the opened door, the hall and the lift ahead
    {"biter_in_view", 17500, true},  // on the lift at the top: the second item, the biter behind it
    {"overhead_map", 24000, true},   // the overhead map of level 0, shown during the fight
    {"second_level", 28500, true},  // on the second level, at its west wall
    {"before_save", 29040, true, false},  // the save command down: the world as saved
};
const std::vector<Moment> kRestoreShots = {
    {"after_restore", 10900, true, false},  // the first frames of the restored game
    {"restored", 12000, true},               // as saved: at that wall
    // Facing the corridor, saved as "s3": the saved game's own frames after the save, at a
    // tick the third run shows before it moves (the liquid in the pool beyond rises every
    // tick and cuts the monsters in it at its surface, so a frame from before the save, a
    // few ticks earlier, is not that world).
    {"after_s3_save", 18250, true, false},
};
const std::vector<Moment> kThirdShots = {
    // The corridor restored, the same tick, once the window has been redrawn after the open
    // dialog (which puts the world's gamma-corrected colours on the screen).
    {"after_s3_restore", 11400, true, false},
};

// A shot of one run that must equal a shot of another pixel for pixel: the screen of a
// saved game in the run that saved it, and right after its restore.
struct SameScreen {
  const char* before;  // a moment of the run that saved
  const char* after;   // a moment of the run that restored
  // Rectangles (left, top, right, bottom) set aside. The weapon in hand: the player,
  // shielded by the powerup, takes on its body's static, drawn from a random generator
  // that the saved game does not hold and that runs on in each process on its own.
  std::vector<std::array<int, 4>> aside;
};
constexpr std::array<int, 4> kWeaponInHand = {296, 222, 346, 296};
const std::vector<SameScreen> kSameScreens = {{"before_save", "after_restore", {kWeaponInHand}},
                                             {"after_s3_save", "after_s3_restore", {kWeaponInHand}}};

// The script in time order (the program runs the entries in the order of the text, each
// waiting for those before it).
std::string input_text(std::vector<Step> steps) {
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.ms < b.ms; });
  std::string out;
  for (const Step& s : steps) out += (out.empty() ? "" : "; ") + std::to_string(s.ms) + " " + s.command;
  return out;
}

// ---------------------------------------------------------------------------------------
// One run of the program and what it showed.

// The routines whose entries mark the events of the scenario.
const char* const kWatched =
    "fire_weapon,player_touch_platform_state,platform_was_entered,change_panel_state,get_item,activate_monster,"
    "damage_player,damage_monster,kill_monster,set_overhead_map_status,goto_level,save_game,save_game_file,"
    "load_game_from_file,game_timed_out,display_main_menu";

struct Event {
  std::string name;
  uint32_t r3 = 0, r4 = 0;
};

struct Run {
  StartupRun lines;  // fatal errors, alerts, ExitToShell, the transcript
  std::vector<Event> events;
  bool killed = false;
  std::string hang;  // why it was ended as hung
  double seconds = 0;
};

// "-> name(r3, r4, r5, r6) LR=..." as VH_WATCH prints an entry.
std::optional<Event> watch_event(const std::string& line) {
  if (line.rfind("-> ", 0) != 0) return std::nullopt;
  size_t paren = line.find('(', 3);
  if (paren == std::string::npos) return std::nullopt;
  Event e;
  e.name = line.substr(3, paren - 3);
  unsigned r3 = 0, r4 = 0;
  if (std::sscanf(line.c_str() + paren, "(%x, %x", &r3, &r4) != 2) return std::nullopt;
  e.r3 = r3;
  e.r4 = r4;
  return e;
}

// A run's `seconds` are of its virtual clock, which a loaded machine may take many times as
// long to go through: only a run whose virtual clock stands still is ended as hung. A run on
// the real clock (by hand, without VH_TEST_LOCKSTEP) is hung when it has spent far more
// processor time than its `seconds`.
HangRule run_rule(bool lockstep, int seconds) {
  return lockstep ? lockstep_hang_rule()
                  : HangRule::processor_time(std::chrono::seconds(10 * seconds + 200),
                                             std::chrono::seconds(20 * seconds + 400));
}

Run run_program(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                bool lockstep, int seconds) {
  const HangRule rule = run_rule(lockstep, seconds);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  StreamedOutcome out = run_process_lines(program.string(), args, env, rule,
                                          [&](const std::string& line) {
                                            if (std::optional<Event> e = watch_event(line)) run.events.push_back(*e);
                                            run.lines.take_line(line);
                                          });
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!out.started) run.lines.take_line("scenario_run: cannot start " + program.string());
  run.killed = out.killed;
  run.hang = out.hang;
  run.lines.exit_code = out.exit_code;
  return run;
}

// ---------------------------------------------------------------------------------------
// Judging.

struct Verdict {
  std::vector<std::string> failures;
  void check(bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  }
};

std::string tail(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  return "...\n" + text.substr(text.size() - bytes);
}

std::string event_list(const std::vector<Event>& events) {
  std::string out;
  std::string last;
  int repeats = 0;
  auto flush = [&] {
    if (last.empty()) return;
    out += (out.empty() ? "" : ", ") + last + (repeats > 1 ? " x" + std::to_string(repeats) : "");
  };
  for (const Event& e : events) {
    char text[96];
    std::snprintf(text, sizeof text, "%s(%X, %X)", e.name.c_str(), e.r3, e.r4);
    if (text == last) {
      ++repeats;
      continue;
    }
    flush();
    last = text;
    repeats = 1;
  }
  flush();
  return out;
}

// A run ends cleanly: the game quit by itself (ExitToShell), exit code 0, no fatal error,
// no alert.
void judge_exit(const std::string& name, const Run& run, Verdict& v) {
  v.check(!run.killed, name + ": ended as hung: " + run.hang);
  v.check(run.lines.fatal.empty(), name + ": FATAL: " + run.lines.fatal);
  v.check(run.lines.exit_code == 0, name + ": exit code " + std::to_string(run.lines.exit_code));
  v.check(run.lines.exit_to_shell, name + ": the game did not quit by itself (it ran into its time limit)");
  for (int id : run.lines.alerts) v.failures.push_back(name + ": showed alert " + std::to_string(id));
}

// The events in their order: each expectation is found after the one before it.
struct Expected {
  const char* name;
  std::optional<uint32_t> r3;
  const char* what;
  std::optional<uint32_t> r4 = std::nullopt;
};
void judge_order(const std::string& name, const Run& run, const std::vector<Expected>& expected, Verdict& v) {
  size_t at = 0;
  for (const Expected& x : expected) {
    while (at < run.events.size() &&
           !(run.events[at].name == x.name && (!x.r3 || (run.events[at].r3 & 0xFFFF) == *x.r3) &&
             (!x.r4 || (run.events[at].r4 & 0xFFFF) == *x.r4)))
      ++at;
    if (at == run.events.size()) {
      v.failures.push_back(name + ": " + x.what + " (" + x.name + ") did not happen in its place; the events: " +
                           event_list(run.events));
      return;
    }
    ++at;
  }
}

std::optional<std::vector<uint8_t>> read_file(const fs::path& path) {
  return read_whole_file(path);
}

// The one file of that name below `folder`.
std::optional<fs::path> find_file(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->path().filename() == name) return it->path();
  return std::nullopt;
}

// A saved game as its format lays it out: a version-2 wad file whose one wad holds the
// world's arrays under their tags.
struct SavedGame {
  wad_file::ParsedFile file;
  std::map<uint32_t, std::vector<uint8_t>> chunks;
  const std::vector<uint8_t>* chunk(const char (&tag)[5]) const {
    auto it = chunks.find(wad_file::tag(tag));
    return it == chunks.end() ? nullptr : &it->second;
  }
};

std::optional<SavedGame> read_saved_game(const fs::path& path, std::string& why) {
  std::optional<std::vector<uint8_t>> bytes = read_file(path);
  if (!bytes) {
    why = "cannot read " + path.string();
    return std::nullopt;
  }
  SavedGame g;
  if (!wad_file::parse_file(*bytes, &g.file, &why)) return std::nullopt;
  if (g.file.wads.size() != 1) {
    why = "it holds " + std::to_string(g.file.wads.size()) + " wads, not 1";
    return std::nullopt;
  }
  for (const wad_file::ParsedEntry& e : g.file.wads[0].entries) g.chunks[e.tag] = e.data;
  return g;
}

int16_t s16(const std::vector<uint8_t>& d, size_t at) { return int16_t(wad_file::get_u16(d, at)); }

// Copies the saved game `from` (both forks, and its line of the folder's Finder information
// under the new name) to `to` in the same folder, with the world's time left ('dwol' +6, in
// ticks) set to `ticks`. False when something cannot be read or written.
bool copy_with_time_left(const fs::path& from, const std::string& to, uint32_t ticks) {
  std::optional<std::vector<uint8_t>> bytes = read_file(from);
  wad_file::ParsedFile parsed;
  std::string why;
  if (!bytes || !wad_file::parse_file(*bytes, &parsed, &why) || parsed.wads.size() != 1) return false;
  const int header = wad_file::entry_header_length(parsed.version, parsed.entry_header_size);
  size_t at = 0;
  bool patched = false;
  for (const wad_file::ParsedEntry& e : parsed.wads[0].entries) {
    if (e.tag == wad_file::tag("dwol") && e.data.size() >= 10) {
      wad_file::put_u32(*bytes, size_t(parsed.wads[0].file_offset) + at + size_t(header) + 6, ticks);
      patched = true;
    }
    at = size_t(e.next_offset);
  }
  const fs::path folder = from.parent_path();
  std::error_code ec;
  fs::copy_file(folder / (from.filename().string() + ".rsrc"), folder / (to + ".rsrc"), ec);
  std::optional<std::vector<uint8_t>> finder = read_file(folder / "finder.tsv");
  if (!patched || ec || !finder) return false;
  std::ofstream out(folder / to, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  // The Finder line of `from`, with the new host name and the new Mac name in hex.
  const std::string text(finder->begin(), finder->end()), key = from.filename().string() + "\t";
  const size_t line = text.rfind(key, 0) == 0 ? 0 : text.find("\n" + key);
  if (line == std::string::npos) return false;
  const size_t first = line == 0 ? 0 : line + 1, end = text.find('\n', first);
  const std::string old_line = text.substr(first, end - first);
  const size_t second_tab = old_line.find('\t', key.size());
  std::string hex;
  char two[3];
  for (unsigned char c : to) {
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  std::ofstream lines(folder / "finder.tsv", std::ios::binary | std::ios::app);
  lines << to << "\t" << hex << old_line.substr(second_tab) << "\n";
  return bool(out) && bool(lines);
}

// Record sizes and offsets of the saved arrays (the game's own layouts).
constexpr size_t kPlayerSize = 436, kMonsterSize = 64, kObjectSize = 50, kRevisitSize = 9396;
constexpr size_t kRevisitFirstEntry = 8, kRevisitEntrySize = 24;
constexpr uint32_t kMapChecksum = 0x53594E31;  // the synthetic map file's 'SYN1'
constexpr int16_t kBiter = 1, kShooter = 2;
constexpr int16_t kWeaponItem = 0, kAmmunitionItem = 1, kPowerupItem = 2;

std::string level_name(const SavedGame& g) {
  const std::vector<uint8_t>* info = g.chunk("Minf");
  if (!info || info->size() < 88) return "";
  std::string name;
  for (size_t i = 18; i < 18 + 66 && (*info)[i]; ++i) name += char((*info)[i]);
  return name;
}

// The first saved game: made on the second level, after the first level was left with its
// biter dead and its two corridor items taken.
void judge_first_save(const SavedGame& g, Verdict& v) {
  v.check(g.file.version == 2, "s1: wad version " + std::to_string(g.file.version));
  v.check(g.file.parent_checksum == kMapChecksum, "s1: its parent checksum is not the synthetic map file's");
  v.check(level_name(g) == "Crossing", "s1: saved on level \"" + level_name(g) + "\", not the second level");
  const std::vector<uint8_t>* world = g.chunk("dwol");
  v.check(world && world->size() == 604 && s16(*world, 588) == 1, "s1: the world's level number is not 1");
  const std::vector<uint8_t>* players = g.chunk("plyr");
  if (!players || players->size() < kPlayerSize) {
    v.failures.push_back("s1: no player record");
  } else {
    int16_t energy = s16(*players, 68);
    v.check(energy > 0, "s1: the player is dead (energy " + std::to_string(energy) + ")");
    // Picked up in the upper hall: the ammunition and the powerup.
    v.check(s16(*players, 106 + 2 * kAmmunitionItem) >= 1, "s1: the player holds no ammunition item");
  }
  // The first level's revisit record: left (valid), without the biter and the two items
  // of the corridor, with the shooter and the weapon item of the rooms apart.
  const std::vector<uint8_t>* revisits = g.chunk("lvlo");
  if (!revisits || revisits->size() < kRevisitSize) {
    v.failures.push_back("s1: no revisit records");
    return;
  }
  v.check(wad_file::get_u32(*revisits, 0) == 1, "s1: the first level was not recorded as left");
  uint32_t count = wad_file::get_u32(*revisits, 4);
  std::map<std::pair<int16_t, int16_t>, int> kinds;  // (owner kind, type) -> count
  for (uint32_t i = 0; i < count && i < 384; ++i) {
    size_t at = kRevisitFirstEntry + kRevisitEntrySize * i;
    kinds[{s16(*revisits, at), s16(*revisits, at + 2)}]++;
  }
  v.check(kinds[{2, kBiter}] == 0, "s1: the first level still holds the biter");
  v.check(kinds[{2, kShooter}] == 1, "s1: the first level lost its shooter");
  v.check(kinds[{5, kAmmunitionItem}] == 0 && kinds[{5, kPowerupItem}] == 0,
          "s1: the first level still holds the corridor's items");
  v.check(kinds[{5, kWeaponItem}] == 1, "s1: the first level lost the weapon item of its rooms apart");
}

// The second saved game, made at once after restoring the first, holds the same world:
// the player's place, health and items, and every monster and object where it was.
void judge_same_world(const SavedGame& a, const SavedGame& b, Verdict& v) {
  v.check(level_name(a) == level_name(b), "s2: saved on level \"" + level_name(b) + "\", s1 on \"" + level_name(a) + "\"");
  const std::vector<uint8_t>*pa = a.chunk("plyr"), *pb = b.chunk("plyr");
  if (!pa || !pb || pa->size() < kPlayerSize || pb->size() < kPlayerSize) {
    v.failures.push_back("s2: a saved game lacks its player record");
  } else {
    const struct {
      size_t at;
      const char* what;
    } fields[] = {{42, "x"}, {44, "y"}, {46, "z"}, {56, "facing"}, {64, "polygon"}, {68, "energy"}, {70, "armour"}};
    for (const auto& f : fields)
      v.check(s16(*pa, f.at) == s16(*pb, f.at), std::string("s2: the player's ") + f.what + " is " +
                                                    std::to_string(s16(*pb, f.at)) + ", in s1 " +
                                                    std::to_string(s16(*pa, f.at)));
    for (size_t type = 0; type < 6; ++type)
      v.check(s16(*pa, 106 + 2 * type) == s16(*pb, 106 + 2 * type),
              "s2: the player holds " + std::to_string(s16(*pb, 106 + 2 * type)) + " items of type " +
                  std::to_string(type) + ", in s1 " + std::to_string(s16(*pa, 106 + 2 * type)));
  }
  const std::vector<uint8_t>*ma = a.chunk("mOns"), *mb = b.chunk("mOns");
  const std::vector<uint8_t>*oa = a.chunk("mobj"), *ob = b.chunk("mobj");
  if (!ma || !mb || !oa || !ob) {
    v.failures.push_back("s2: a saved game lacks its monsters or objects");
    return;
  }
  v.check(ma->size() == mb->size(), "s2: the monster array's size changed");
  int used = 0;
  for (size_t at = 0; at + kMonsterSize <= std::min(ma->size(), mb->size()); at += kMonsterSize) {
    std::string which = "s2: monster " + std::to_string(at / kMonsterSize);
    bool in_use = wad_file::get_u16(*ma, at + 4) & 0x8000;
    v.check(in_use == bool(wad_file::get_u16(*mb, at + 4) & 0x8000), which + " is used in one saved game only");
    if (!in_use) continue;
    ++used;
    v.check(s16(*ma, at) == s16(*mb, at), which + ": another type");
    v.check(s16(*ma, at + 2) == s16(*mb, at + 2), which + ": another vitality");
  }
  v.check(used >= 2, "s2: fewer than two monsters on the level");
  // Every object of the level (monsters, items, scenery, the player's body) in its place.
  v.check(oa->size() == ob->size(), "s2: the object array's size changed");
  int moved = 0, objects = 0;
  for (size_t at = 0; at + kObjectSize <= std::min(oa->size(), ob->size()); at += kObjectSize) {
    bool in_use = wad_file::get_u16(*oa, at + 14) & 0x8000;
    if (in_use != bool(wad_file::get_u16(*ob, at + 14) & 0x8000)) {
      v.failures.push_back("s2: object " + std::to_string(at / kObjectSize) + " is used in one saved game only");
      continue;
    }
    if (!in_use) continue;
    ++objects;
    if (!std::equal(oa->begin() + long(at), oa->begin() + long(at + 10), ob->begin() + long(at))) ++moved;
  }
  v.check(objects > 0, "s2: no objects on the level");
  v.check(moved == 0, "s2: " + std::to_string(moved) + " objects stand elsewhere than in s1");
}

// Every object of a saved game is where the world looks for it: each object in use that
// stands in a polygon is in that polygon's list of objects, once, and the lists hold
// nothing else. Riders (the objects carried by another, such as a player's head) go with
// their host and are in no list.
constexpr size_t kPolygonSize = 132, kFirstObjectAt = 60;
constexpr size_t kObjectPolygonAt = 6, kObjectFlagsAt = 14, kNextObjectAt = 26, kRiderAt = 28;
void judge_object_lists(const std::string& name, const SavedGame& g, Verdict& v) {
  const std::vector<uint8_t>*polygons = g.chunk("POLY"), *objects = g.chunk("mobj");
  if (!polygons || !objects) {
    v.failures.push_back(name + ": no polygons or no objects saved");
    return;
  }
  const int count = int(objects->size() / kObjectSize);
  auto field = [&](int object, size_t at) { return s16(*objects, size_t(object) * kObjectSize + at); };
  auto in_use = [&](int object) { return (wad_file::get_u16(*objects, size_t(object) * kObjectSize + kObjectFlagsAt) & 0x8000) != 0; };
  std::vector<bool> rider(size_t(count), false), listed(size_t(count), false);
  for (int i = 0; i < count; ++i) {
    if (!in_use(i)) continue;
    for (int r = field(i, kRiderAt); r >= 0 && r < count && !rider[size_t(r)]; r = field(r, kRiderAt)) rider[size_t(r)] = true;
  }
  for (size_t p = 0; p < polygons->size() / kPolygonSize; ++p) {
    const std::string list = name + ": the object list of polygon " + std::to_string(p);
    for (int o = s16(*polygons, p * kPolygonSize + kFirstObjectAt); o != -1; o = field(o, kNextObjectAt)) {
      if (o < 0 || o >= count) {
        v.failures.push_back(list + " names object " + std::to_string(o));
        break;
      }
      if (listed[size_t(o)]) {
        v.failures.push_back(list + " meets object " + std::to_string(o) + " a second time");
        break;
      }
      listed[size_t(o)] = true;
      if (!in_use(o)) v.failures.push_back(list + " holds the free object " + std::to_string(o));
      else if (field(o, kObjectPolygonAt) != int(p))
        v.failures.push_back(list + " holds object " + std::to_string(o) + " of polygon " +
                             std::to_string(field(o, kObjectPolygonAt)));
    }
  }
  int unlisted = 0, placed = 0;
  std::string first;
  for (int i = 0; i < count; ++i) {
    if (!in_use(i) || rider[size_t(i)] || field(i, kObjectPolygonAt) < 0) continue;
    ++placed;
    if (listed[size_t(i)]) continue;
    if (unlisted++ == 0) first = "object " + std::to_string(i) + " of polygon " + std::to_string(field(i, kObjectPolygonAt));
  }
  v.check(placed > 0, name + ": no object stands in a polygon");
  v.check(unlisted == 0, name + ": " + std::to_string(unlisted) + " of " + std::to_string(placed) +
                             " objects in polygons are in no polygon's list, the first " + first);
}

// The sound output: 16-bit little-endian stereo at 44,100 frames a second from the
// program's start. True when a sample in [from, to) seconds is not silent.
bool sound_between(const std::vector<uint8_t>& dump, double from, double to) {
  size_t first = size_t(std::max(0.0, from) * 44100) * 4, last = std::min(dump.size(), size_t(to * 44100) * 4);
  for (size_t at = first; at + 1 < last; at += 2)
    if (int16_t(uint16_t(dump[at] | dump[at + 1] << 8)) != 0) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// The screenshots.

std::string shot_times(const std::vector<Moment>& moments) {
  std::string out;
  for (const Moment& m : moments) out += (out.empty() ? "" : ",") + std::to_string(m.ms);
  return out;
}

// The shot of the moment at place `i` of its run's list.
std::string shot_file(size_t i) {
  char file[32];
  std::snprintf(file, sizeof file, "shot_%03zu.bmp", i);
  return file;
}

// The shot of the moment `name` of a run.
std::optional<scenario_shots::Picture> shot_of(const fs::path& shots, const std::vector<Moment>& moments,
                                               const std::string& name, std::string& why) {
  for (size_t i = 0; i < moments.size(); ++i)
    if (moments[i].name == name) return scenario_shots::read_bmp(shots / shot_file(i), why);
  why = "no moment " + name;
  return std::nullopt;
}

// The screen right after a restore against the screen right before the save: the same,
// pixel for pixel.
void judge_same_screen(const std::string& what, const fs::path& shots_before, const std::vector<Moment>& before,
                       const fs::path& shots_after, const std::vector<Moment>& after, const SameScreen& pair,
                       const fs::path& scratch, Verdict& v) {
  std::string why;
  std::optional<scenario_shots::Picture> a = shot_of(shots_before, before, pair.before, why);
  std::optional<scenario_shots::Picture> b = a ? shot_of(shots_after, after, pair.after, why) : std::nullopt;
  const fs::path reference = scratch / (std::string(pair.before) + ".png");
  if (a && b && a->width == b->width && a->height == b->height) {
    for (const std::array<int, 4>& r : pair.aside)
      for (int y = std::max(0, r[1]); y < std::min(a->height, r[3]); ++y)
        for (int x = std::max(0, r[0]); x < std::min(a->width, r[2]); ++x) {
          const size_t i = (size_t(y) * size_t(a->width) + size_t(x)) * 3;
          std::copy_n(&b->rgb[i], 3, &a->rgb[i]);
        }
  }
  if (!b || !scenario_shots::write_png(reference, *a, why)) {
    v.failures.push_back(what + ": no screenshots to compare: " + why);
    return;
  }
  const std::string differs = scenario_shots::compare(*b, reference, fs::current_path() / "golden_failures",
                                                      std::string("scenario_") + pair.after);
  if (!differs.empty())
    v.failures.push_back(what + ": the screen right after the restore (" + pair.after +
                         ") is not the saved game's screen (" + pair.before + "): " + differs);
}

// Each moment's shot (shot_<n>.bmp, n its place in the list) against its golden picture,
// or written as the golden picture when `update`.
void judge_shots(const std::string& name, const fs::path& shots, const std::vector<Moment>& moments,
                 const fs::path& golden, bool update, Verdict& v) {
  for (size_t i = 0; i < moments.size(); ++i) {
    const Moment& m = moments[i];
    if (!m.golden) continue;
    std::string picture = m.name;
#if defined(_WIN32)
    if (m.host_text) picture += "_windows";
#endif
    std::string why;
    std::optional<scenario_shots::Picture> shot = scenario_shots::read_bmp(shots / shot_file(i), why);
    if (!shot) {
      v.failures.push_back(name + ": no screenshot of " + m.name + " at " + std::to_string(m.ms) + " ms: " + why);
      continue;
    }
    if (update) {
      std::error_code ec;
      fs::create_directories(golden, ec);
      if (!scenario_shots::write_png(golden / (picture + ".png"), *shot, why)) v.failures.push_back(why);
      else std::printf("wrote %s\n", (golden / (picture + ".png")).string().c_str());
      continue;
    }
    const std::string differs = scenario_shots::compare(*shot, golden / (picture + ".png"),
                                                        fs::current_path() / "golden_failures", "scenario_" + picture);
    if (!differs.empty())
      v.failures.push_back(name + ": the screen at " + std::to_string(m.ms) + " ms (" + m.name + "): " + differs +
                           " (VH_UPDATE_GOLDEN=1 writes the golden pictures anew)");
  }
}

#if !defined(_WIN32)
// The full path of `tool` on PATH; empty when it is not there.
std::string find_on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(at, end - at)) / tool;
    std::error_code ec;
    if (end > at && fs::is_regular_file(candidate, ec)) return candidate.string();
    at = end + 1;
  }
  return "";
}
#endif

}  // namespace

int main(int argc, char** argv) {
  say_started("scenario_run");
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder> [--golden=<folder>] [--xvfb] [NAME=value ...]\n",
                 argv[0]);
    return 2;
  }
  const fs::path program = argv[1], game = argv[2];
  std::vector<std::string> extra;
  fs::path golden;
  bool xvfb = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--golden=", 0) == 0) golden = arg.substr(9);
    else if (arg == "--xvfb") xvfb = true;
    else extra.push_back(arg);
  }
  const char* update_setting = std::getenv("VH_UPDATE_GOLDEN");
  const bool update = update_setting && *update_setting && std::string(update_setting) != "0";

  // The real window: an X server of the run's own through xvfb-run.
  std::string xvfb_run;
  if (xvfb) {
#if defined(_WIN32)
    std::printf("SKIPPED: the run in a real window under Xvfb is for Linux hosts\n");
    return 77;
#else
    xvfb_run = find_on_path("xvfb-run");
    if (xvfb_run.empty() || find_on_path("Xvfb").empty() || find_on_path("xauth").empty()) {
      const char* what = "xvfb-run, Xvfb and xauth (Debian's xvfb and xauth) are needed for the run in a real window";
      if (std::getenv("CI")) {
        std::printf("FAILED: %s\n", what);
        return 1;
      }
      std::printf("SKIPPED: %s\n", what);
      return 77;
    }
#endif
  }
#if !defined(_WIN32)
  // The folders of the records of entered routines come through passed_environment.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VH_TEST_", 8) == 0 && std::strncmp(*e, "VH_TEST_ENTERED_DIR=", 20) != 0 &&
        std::strncmp(*e, "VH_TEST_RUN_ENTERED_DIR=", 24) != 0)
      extra.push_back(*e);
#endif
  const bool lockstep = std::find(extra.begin(), extra.end(), "VH_TEST_LOCKSTEP=1") != extra.end();
  constexpr int kSeconds = 40;
  // Four runs (play, restore, a third and a fourth game), and on the virtual clock the first
  // once more.
  RunLimits limits{"scenario_run", 1, {}, 0};
  limits.add("a run of the scenario", run_rule(lockstep, kSeconds), lockstep ? 5 : 4);
  if (!limits_fit_timeout(limits)) return 1;

  std::error_code ec;
  const fs::path scratch = runner_scratch_folder("scenario_run");
  if (scratch.empty()) return 1;
  // The program is copied too: it writes "vexhold.ini" beside itself.
  const fs::path bin = scratch / "bin", copy = place_program(program, bin, ec);
  if (!ec) fs::copy(game, scratch / "game", fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "scenario_run: cannot copy the program and the game: %s\n", ec.message().c_str());
    fs::remove_all(scratch, ec);
    return 1;
  }

  // Screenshots are held to the golden pictures on the virtual clock only.
  const bool shots = lockstep && !golden.empty();
  auto environment = [&](const std::vector<Step>& script, const std::string& dump, const std::string& suffix = "",
                         const std::vector<Moment>* moments = nullptr, const std::string& shot_folder = "") {
    std::vector<std::string> env = {
        xvfb ? "SDL_VIDEODRIVER=x11" : "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
        std::string("VH_WATCH=") + kWatched, "VH_RUN_SECONDS=" + std::to_string(kSeconds),
        "VH_INPUT=" + input_text(script), "VH_GAME_DIR=" + (scratch / ("game" + suffix)).string(),
        "VH_USER_DIR=" + (scratch / ("user" + suffix)).string(), "VH_AUDIO_DUMP=" + (scratch / dump).string(),
        alert_log_setting(),
    };
    if (xvfb) {
      // A 640 by 480 window, and presents that do not wait for the display's refresh in
      // real time while the program runs on its virtual clock (the program's own vertical
      // sync setting, which its frame pacing follows, stays as it is).
      env.push_back("VH_SCALE=1");
      env.push_back("SDL_RENDER_VSYNC=0");
    }
    if (shots && moments) {
      const fs::path folder = scratch / shot_folder;
      fs::create_directories(folder, ec);
      env.push_back("VH_SHOT_DIR=" + folder.string());
      env.push_back("VH_TEST_SHOT_TIMES=" + shot_times(*moments));
    }
    for (const std::string& e : passed_environment()) env.push_back(e);
    for (const std::string& e : extra) env.push_back(e);
    return env;
  };
  // Under xvfb-run: a display of its own (-a), 4:3 as the dummy driver's, so that the frame
  // keeps its width.
  size_t runs_made = 0;
  auto run = [&](const std::vector<std::string>& env) {
    ++runs_made;
    if (!xvfb) return run_program(copy, {}, env, lockstep, kSeconds);
    Run r;
    // Concurrent xvfb-run calls can race for a display number: a display server that did
    // not start, by xvfb-run's own word, is the test machinery's failure, not the program's,
    // and only it is tried again.
    run_retrying_failed_display_server(3, [&](int) {
      r = run_program(xvfb_run, {"-a", "-s", xvfb_server_arguments("1024x768x24"), copy.string()}, env, lockstep,
                      kSeconds);
      return r.lines.transcript;
    });
    return r;
  };

  Verdict v;
  const std::vector<Step> play = play_script(), restore = restore_script();
  std::printf("first run's input: %s\n", input_text(play).c_str());
  Run first = run(environment(play, "audio1.raw", "", &kPlayShots, "shots1"));
  std::printf("first run%s: %.1f s; events: %s\n", xvfb ? " (in a window under Xvfb)" : "", first.seconds,
              event_list(first.events).c_str());
  judge_exit("first run", first, v);
  if (shots) judge_shots("first run", scratch / "shots1", kPlayShots, golden, update, v);
  const Expected level_exit{"goto_level", std::nullopt, "the level exit"};
  judge_order("first run", first,
              {{"goto_level", std::nullopt, "the new game's first level"},
               {"fire_weapon", std::nullopt, "firing"},
               {"player_touch_platform_state", 0, "opening the door"},
               {"platform_was_entered", 0, "walking through the door"},
               {"platform_was_entered", 1, "stepping onto the lift"},
               {"change_panel_state", std::nullopt, "pressing the lift's switch"},
               {"get_item", std::nullopt, "picking up an item (from the lift at the top)"},
               {"activate_monster", 0, "the biter waking"},
               {"set_overhead_map_status", 1, "showing the overhead map"},
               {"set_overhead_map_status", 0, "hiding the overhead map"},
               level_exit,
               {"save_game", std::nullopt, "the save command"},
               {"save_game_file", std::nullopt, "saving"}},
              v);
  // The fight between the biter's waking and the level exit: its bites (its projectiles
  // damaging the player's body, monster 2) and its death by the player's shots, in the
  // order the clock gives them.
  // In real time the biter does not always bite before the player's shots kill it; that
  // is required only of a lockstep run, and told otherwise.
  Verdict bite;
  judge_order("first run", first,
              {{"activate_monster", 0, "the biter waking"},
               {"damage_player", std::nullopt, "the biter hitting the player"},
               level_exit},
              bite);
  for (const std::string& f : bite.failures) {
    if (lockstep) v.failures.push_back(f);
    else std::printf("note (real time): %s\n", f.substr(0, f.find(';')).c_str());
  }
  judge_order("first run", first,
              {{"activate_monster", 0, "the biter waking"},
               {"damage_monster", 0, "shooting the biter"},
               {"kill_monster", 0, "the biter dying"},
               level_exit},
              v);

  // What the first run left: the configuration beside the program, the preferences in the
  // user's System Folder, the saved game in the folder the save dialog showed.
  std::optional<std::vector<uint8_t>> ini = read_file(bin / "vexhold.ini");
  v.check(ini && std::string(ini->begin(), ini->end()).find("mouse_speed") != std::string::npos,
          "\"vexhold.ini\" was not written beside the program");
  std::optional<fs::path> preferences = find_file(scratch / "user", "Vexhold Preferences");
  if (!preferences) {
    v.failures.push_back("the preferences file was not written");
  } else {
    std::optional<std::vector<uint8_t>> bytes = read_file(*preferences);
    wad_file::ParsedFile parsed;
    std::string why;
    bool ok = bytes && wad_file::parse_file(*bytes, &parsed, &why) && !parsed.wads.empty();
    bool input = false;
    if (ok)
      for (const wad_file::ParsedEntry& e : parsed.wads[0].entries) input |= e.tag == wad_file::tag("inpu");
    v.check(ok && input, "the preferences file is no wad with the input preferences " + why);
  }
  std::string why;
  std::optional<fs::path> s1_path = find_file(scratch, "s1");
  std::optional<SavedGame> s1 = s1_path ? read_saved_game(*s1_path, why) : std::nullopt;
  if (!s1)
    v.failures.push_back("the first saved game (\"s1\") " + (s1_path ? "cannot be read: " + why : "was not written"));
  else
  {
    judge_first_save(*s1, v);
    judge_object_lists("s1", *s1, v);
  }

  // The sound of the gunfire at the door (the program's clock and the output's start
  // differ by the start-up of the audio device, well under a second).
  std::optional<std::vector<uint8_t>> audio = read_file(scratch / "audio1.raw");
  v.check(audio && sound_between(*audio, 12.0, 14.5), "the sound output is silent while the player fires at the door");

  if (xvfb) {  // the first run only
    if (!v.failures.empty()) {
      for (const std::string& f : v.failures) std::printf("FAILED: %s\n", f.c_str());
      std::printf("\nfirst run's output:\n%s\n", tail(first.lines.transcript, 8192).c_str());
    }
    if (!std::getenv("VH_TEST_KEEP")) fs::remove_all(scratch, ec);
    else std::printf("kept %s\n", scratch.string().c_str());
    std::printf("scenario run in a window: %s\n", v.failures.empty() ? "passed" : "failed");
    return v.failures.empty() ? 0 : 1;
  }

  std::printf("second run's input: %s\n", input_text(restore).c_str());
  Run second = run(environment(restore, "audio2.raw", "", &kRestoreShots, "shots2"));
  std::printf("second run: %.1f s; events: %s\n", second.seconds, event_list(second.events).c_str());
  judge_exit("second run", second, v);
  if (shots) {
    judge_shots("second run", scratch / "shots2", kRestoreShots, golden, update, v);
    judge_same_screen("s1", scratch / "shots1", kPlayShots, scratch / "shots2", kRestoreShots, kSameScreens[0],
                      scratch, v);
  }
  judge_order("second run", second,
              {{"load_game_from_file", std::nullopt, "restoring the saved game"},
               {"save_game", std::nullopt, "the save command"},
               {"save_game_file", std::nullopt, "saving again"},
               {"save_game_file", std::nullopt, "saving facing the corridor"}},
              v);
  std::optional<fs::path> s2_path = find_file(scratch, "s2");
  std::optional<SavedGame> s2 = s2_path ? read_saved_game(*s2_path, why) : std::nullopt;
  if (!s2) {
    v.failures.push_back("the second saved game (\"s2\") " + (s2_path ? "cannot be read: " + why : "was not written"));
  } else {
    if (s1) judge_same_world(*s1, *s2, v);
    judge_object_lists("s2", *s2, v);
  }
  std::optional<fs::path> s3_path = find_file(scratch, "s3");
  std::optional<SavedGame> s3 = s3_path ? read_saved_game(*s3_path, why) : std::nullopt;
  if (!s3)
    v.failures.push_back("the third saved game (\"s3\") " + (s3_path ? "cannot be read: " + why : "was not written"));
  else
    judge_object_lists("s3", *s3, v);

  // The restored corridor plays as it was saved: its item is picked up, and the monster in
  // the pool (monster 1 of the level; the player's body is monster 0) takes the player's shot.
  const std::vector<Step> third_input = third_script();
  std::printf("third run's input: %s\n", input_text(third_input).c_str());
  Run third = run(environment(third_input, "audio4.raw", "", &kThirdShots, "shots3"));
  std::printf("third run: %.1f s; events: %s\n", third.seconds, event_list(third.events).c_str());
  judge_exit("third run", third, v);
  if (shots)
    judge_same_screen("s3", scratch / "shots2", kRestoreShots, scratch / "shots3", kThirdShots, kSameScreens[1],
                      scratch, v);
  judge_order("third run", third,
              {{"load_game_from_file", std::nullopt, "restoring the game saved facing the corridor"},
               {"get_item", std::nullopt, "walking over the corridor's item"},
               {"fire_weapon", std::nullopt, "firing"},
               {"damage_monster", 1, "the monster in the pool hit by the player's shot", 0}},
              v);

  // A saved game whose time has all but run out, as a network game's saved game may hold it
  // (three seconds of ticks left): restored, it ends by itself, and the main menu shows.
  Run fourth;
  if (s3_path && !copy_with_time_left(*s3_path, "s4", 90)) {
    v.failures.push_back("cannot make \"s4\" from \"s3\" with its time all but run out");
  } else if (s3_path) {
    const std::vector<Step> fourth_input = timed_out_script();
    std::printf("fourth run's input: %s\n", input_text(fourth_input).c_str());
    fourth = run(environment(fourth_input, "audio5.raw"));
    std::printf("fourth run: %.1f s; events: %s\n", fourth.seconds, event_list(fourth.events).c_str());
    judge_exit("fourth run", fourth, v);
    judge_order("fourth run", fourth,
                {{"load_game_from_file", std::nullopt, "restoring the game whose time has all but run out"},
                 {"game_timed_out", std::nullopt, "the game ending when its time runs out"},
                 {"display_main_menu", std::nullopt, "the main menu again"}},
                v);
  }

  // On the virtual clock the same input plays the same game: the first run once more, on a
  // fresh copy of the game and a user volume of its own, saves the same bytes and makes the
  // same sound.
  if (lockstep) {
    fs::copy(game, scratch / "game_again", fs::copy_options::recursive, ec);
    Run again = run(environment(play, "audio3.raw", "_again"));
    judge_exit("the first run once more", again, v);
    std::optional<fs::path> s1_again = find_file(scratch / "game_again", "s1");
    if (!s1_again) s1_again = find_file(scratch / "user_again", "s1");
    v.check(s1_path && s1_again && read_file(*s1_path) == read_file(*s1_again),
            "the first run once more saved a different game");
    v.check(audio && read_file(scratch / "audio3.raw") == audio, "the first run once more made a different sound");
  }

  v.check(runs_made <= limits.runs.size(), "the runner made " + std::to_string(runs_made) + " runs, but listed " +
                                               std::to_string(limits.runs.size()) + " for the check of their bounds");
  if (!v.failures.empty()) {
    for (const std::string& f : v.failures) std::printf("FAILED: %s\n", f.c_str());
    std::printf("\nfirst run's output:\n%s\nsecond run's output:\n%s\nthird run's output:\n%s\nfourth run's output:\n%s\n",
                tail(first.lines.transcript, 8192).c_str(), tail(second.lines.transcript, 8192).c_str(),
                tail(third.lines.transcript, 8192).c_str(), tail(fourth.lines.transcript, 8192).c_str());
  }
  if (!std::getenv("VH_TEST_KEEP")) fs::remove_all(scratch, ec);
  else std::printf("kept %s\n", scratch.string().c_str());
  std::printf("scenario run: %s\n", v.failures.empty() ? "passed" : "failed");
  return v.failures.empty() ? 0 : 1;
}
