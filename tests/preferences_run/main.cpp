// The preferences run: the program built for the synthetic game, on its virtual clock, opens
// the preferences dialog from the main menu, changes a setting, cancels the dialog (by its
// Cancel button, or by Command-period), opens the dialog again, types a player name and
// confirms, and quits. The cancelled change must be gone and the confirmed one kept: the
// preferences file each run leaves holds the records of a run which only typed the name and
// confirmed (the player's start date aside); and a run that confirmed the change keeps it.
//
//   preferences_run <program> <synthetic game folder>
//
// Each run starts on fresh copies of the program and the game folder with an empty user
// folder. A FATAL line, an alert, another exit code or a hang fails the run.
//
// Two more runs use every pane. The first changes the sound options and volumes (each new
// volume is played), catches keys in the key setup dialog (a reserved key is refused with a
// warning, a key given twice is refused at OK), moves back through the fields with
// Shift-Tab, and chooses the map, shapes and sounds files of the folder of extras in the
// environment pane; the file must hold exactly those changes. Then, as a user would, the
// shapes file it chose is renamed, the map and sounds files are thrown away, the network
// record's speed is damaged, and a soundtrack is laid beside the game: the second run,
// from the first one's user folder, must keep the moved shapes file's old name (it finds
// the file by its date), put the default sounds file in the record, repair the speed, and
// play the soundtrack's song at the main menu.
//
// A last run starts the about level (Credits with Command and Option held) and changes the
// volume there with its keys, which the preferences keep.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/cd_image_builder.h"
#include "support/dialog_resources.h"
#include "support/first_line.h"
#include "support/process.h"
#include "support/shell_dialog_resources.h"
#include "support/program_run.h"
#include "support/startup_mark.h"
#include "support/storage_fixtures.h"
#include "support/synthetic_files.h"
#include "support/wad_writer.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace {

using synthetic::key_field_rect;
using synthetic::kKeySetupBounds;
using synthetic::kPreferencesBounds;

std::vector<std::string> failures;
void fail(const std::string& why) { failures.push_back(why); }

// Every launch of the program the runner makes, by the name it is launched under: their
// bounds are checked against the TIMEOUT before the first, and the runner fails when it
// launches under another name, once more under a name, or fewer times than the list.
const char* const kLaunches[] = {"named",      "mouse_confirmed", "mouse_cancelled_by_button",
                                 "mouse_cancelled_by_command_period", "every_pane", "restart", "about_level"};
RunLimits g_limits{"preferences_run", 1, {}, 0};
ListedRuns g_launches(g_limits);

// Places on the 640 x 480 screen. The main menu's buttons are a column from v 150, 40
// apart; the dialog ('DLOG' 4000) lies at v 40, h 80, its pane pop-up (item 3) at the top,
// OK and Cancel at its foot. A pane's items follow the pane's own list ('DITL' 4001..).
constexpr int kMenuH = 320, kPreferencesV = 325;
constexpr int kOkH = 500, kCancelH = 400, kFootV = 390;
constexpr int kPanePopupH = 262, kPanePopupV = 60;
// The rows of the pane pop-up's menu while pane `current` (from 1) shows: 16 apart.
int pane_row_v(int current, int row) { return std::max(49 - 16 * (current - 1), 20) + 9 + 16 * (row - 1); }
constexpr int kPlayerPane = 2, kInputPane = 4;
constexpr int kMouseRadioH = 190, kMouseRadioV = 119;   // input pane: Mouse
constexpr int kNameH = 300, kNameV = 148;               // player pane: the name

struct Script {
  std::string text;
  uint32_t t = 0;
  void at(uint32_t gap, const std::string& command) {
    t += gap;
    text += (text.empty() ? "" : "; ") + std::to_string(t) + " " + command;
  }
  void click(int h, int v) { at(500, "click " + std::to_string(h) + " " + std::to_string(v)); }
  void command_key(const std::string& key) {
    at(500, "hold cmd");
    at(50, "key " + key);
    at(50, "release cmd");
  }
  // A pop-up pressed at (h, v), followed to (to_h, to_v) and released there.
  void popup(int h, int v, int to_h, int to_v) {
    at(500, "move " + std::to_string(h) + " " + std::to_string(v));
    at(50, "down");
    at(300, "move " + std::to_string(to_h) + " " + std::to_string(to_v));
    at(300, "up");
  }
  // Chooses a pane through the pop-up while pane `current` (from 1) shows.
  void pane(int row, int current = 1) { popup(kPanePopupH, kPanePopupV, kPanePopupH, pane_row_v(current, row)); }
  // A key pressed and let go, as the key setup dialog catches it from the key map.
  void catch_key(const std::string& key) {
    at(300, "hold " + key);
    at(100, "release " + key);
  }
  // From the main menu: the preferences, the player pane, the name typed, OK.
  void name_and_confirm() {
    click(kMenuH, kPreferencesV);
    pane(kPlayerPane);
    click(kNameH, kNameV);
    for (const char* k : {"z", "e", "d"}) at(100, std::string("key ") + k);
    click(kOkH, kFootV);
  }
  // From the main menu: the preferences, the input pane, Mouse chosen.
  void choose_mouse() {
    click(kMenuH, kPreferencesV);
    pane(kInputPane);
    click(kMouseRadioH, kMouseRadioV);
  }
};

// A pop-up item of a pane: its place in the pane's item list ('DITL' 4001..), the width of
// its title, and its menu's length. Its menu opens with the current item over the control
// (16 rows apart, kept between row 20 and the screen's foot) and begins right of the title.
struct PanePopup {
  int top, left, title_width, items;
  int press_h() const { return kPreferencesBounds.left + left + title_width + 20; }
  int press_v() const { return kPreferencesBounds.top + top + 8; }
  int row_h() const { return kPreferencesBounds.left + left + title_width + 10; }
  int row_v(int current, int row) const {
    const int t = std::max(20, std::min(476 - 16 * items, kPreferencesBounds.top + top - 16 * (current - 1) - 1));
    return t + 9 + 16 * (row - 1);
  }
};
constexpr int kSoundPane = 3, kEnvironmentPane = 5;
constexpr int kWarningAlert = 129;  // the game's warnings (alert_user)
// The sound pane: Stereo (option 0x0001, which Active Panning 0x0002 needs) and Ambient
// Sounds (0x0008), the volume pop-ups of levels 0 to 8.
constexpr int kStereoH = 150, kStereoV = 119, kAmbientH = 150, kAmbientV = 194;
constexpr uint16_t kStereo = 0x0001, kPanning = 0x0002, kAmbient = 0x0008;
constexpr PanePopup kVolume{170, 20, 60, 9}, kSecondVolume{225, 20, 60, 9};
// The environment pane's pop-ups of map, physics, shapes and sounds files.
constexpr PanePopup kMapFiles{70, 20, 70, 1}, kShapesFiles{130, 20, 70, 1}, kSoundsFiles{160, 20, 70, 1};
// The input pane's key setup button; the key setup dialog's OK button and fields.
constexpr int kKeysH = 170, kKeysV = 175;
constexpr int kKeysOkH = kKeySetupBounds.left + 460, kKeysOkV = kKeySetupBounds.top + 376;
int key_field_h(int field) { return kKeySetupBounds.left + key_field_rect(field).left + 40; }
int key_field_v(int field) { return kKeySetupBounds.top + key_field_rect(field).top + 8; }
// Mac key codes of the keys the run gives: w, q, e, r.
constexpr uint16_t kKeyW = 13, kKeyQ = 12, kKeyE = 14, kKeyR = 15;

// The every-pane run's script, after the introduction: the player pane (Shift-Tab in its
// name field), the sound pane (Stereo and Ambient Sounds off, the volume to 5 and the second
// level to 1), the key setup (w for action 0; in field 5 the reserved F5, refused with a
// warning, then q; e for action 6, which action 8 has too, refused at OK; r for action 8;
// OK), the environment pane (the extras' map, shapes and sounds files), OK, and Quit.
std::string every_pane_script() {
  Script s;
  for (int i = 0; i < 5; ++i) s.at(i == 0 ? 2000 : 1000, "click 10 470");
  s.click(kMenuH, kPreferencesV);
  s.pane(kPlayerPane);
  s.at(500, "hold shift");
  s.at(100, "key tab");
  s.at(100, "release shift");
  s.pane(kSoundPane, kPlayerPane);
  s.click(kStereoH, kStereoV);
  s.click(kAmbientH, kAmbientV);
  s.popup(kVolume.press_h(), kVolume.press_v(), kVolume.row_h(), kVolume.row_v(4, 6));
  s.popup(kSecondVolume.press_h(), kSecondVolume.press_v(), kSecondVolume.row_h(), kSecondVolume.row_v(4, 2));
  s.pane(kInputPane, kSoundPane);
  s.click(kKeysH, kKeysV);
  s.catch_key("w");
  s.click(key_field_h(5), key_field_v(5));
  s.catch_key("f5");
  s.at(700, "key return");
  s.catch_key("q");
  s.catch_key("e");
  s.click(kKeysOkH, kKeysOkV);
  s.at(700, "key return");
  s.catch_key("r");
  s.click(kKeysOkH, kKeysOkV);
  s.pane(kEnvironmentPane, kInputPane);
  for (const PanePopup* p : {&kMapFiles, &kShapesFiles, &kSoundsFiles})
    s.popup(p->press_h(), p->press_v(), p->row_h(), p->row_v(1, 1));
  s.click(kOkH, kFootV);
  s.command_key("q");
  return s.text;
}
// The second run's: the introduction, a moment of the main menu's song, the preferences
// confirmed as they are (which writes what the start made of the records), Quit.
std::string restart_script() {
  Script s;
  for (int i = 0; i < 5; ++i) s.at(i == 0 ? 2000 : 1000, "click 10 470");
  s.at(2000, "click " + std::to_string(kMenuH) + " " + std::to_string(kPreferencesV));
  s.click(kOkH, kFootV);
  s.command_key("q");
  return s.text;
}

enum class Ending { none, cancel_button, command_period, confirm };

// The script: clicks past the introduction's pictures (a click while one shows skips it;
// on the menu the corner does nothing), then the dialogs, then Quit.
std::string script(Ending change) {
  Script s;
  for (int i = 0; i < 5; ++i) s.at(i == 0 ? 2000 : 1000, "click 10 470");
  if (change != Ending::none) {
    s.choose_mouse();
    if (change == Ending::cancel_button) s.click(kCancelH, kFootV);
    else if (change == Ending::command_period) s.command_key(".");
    else s.click(kOkH, kFootV);
  }
  s.name_and_confirm();
  s.at(1000, "hold cmd");
  s.at(50, "key q");
  s.at(50, "release cmd");
  return s.text;
}

std::optional<std::vector<uint8_t>> read_file(const fs::path& p) {
  return read_whole_file(p);
}

// A preferences file's records by tag, in the file's order.
using Records = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

const std::vector<uint8_t>* record_of(const Records& records, const char (&tag)[5]) {
  for (const auto& [t, data] : records)
    if (t == wad_file::tag(tag)) return &data;
  return nullptr;
}

fs::path preferences_file(const fs::path& folder) {
  return folder / "user" / "Macintosh HD" / "System Folder" / "Preferences" / "Vexhold Preferences";
}

// What a run must show besides ending by its own Quit, and what it is given.
struct Expect {
  std::vector<int> alerts;              // the alerts its script answers, by id, in order
  std::vector<std::string> env;         // more of its environment
  bool dialog = true;                   // it opens the preferences dialog
  std::string watch;                    // more routines to watch
  std::vector<std::string>* watched = nullptr;  // their entries, as VH_WATCH prints them
};

// Runs the program placed in folder/bin on folder/game and folder/user with the script
// `input`. The records of the preferences file it leaves; nullopt after a failure
// (recorded).
std::optional<Records> launch(const std::string& what, const fs::path& program, const fs::path& folder,
                              const std::string& input, const Expect& expect = {}) {
  std::string unlisted;
  if (!g_launches.start(what, unlisted)) {
    fail(unlisted + " (kLaunches)");
    return std::nullopt;
  }
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VH_TEST_LOCKSTEP=1",
                                  "VH_RUN_SECONDS=90", "VH_INPUT=" + input,
                                  "VH_GAME_DIR=" + (folder / "game").string(),
                                  "VH_USER_DIR=" + (folder / "user").string(),
                                  "VH_WATCH=set_preferences,load_preferences" +
                                      (expect.watch.empty() ? "" : "," + expect.watch),
                                  alert_log_setting()};
  env.insert(env.end(), expect.env.begin(), expect.env.end());
  for (const std::string& e : passed_environment()) env.push_back(e);
  StartupRun r;
  run_watched_program(program.string(), {}, env, lockstep_hang_rule(), r, [&](const std::string& line) {
    if (expect.watched && line.rfind("-> ", 0) == 0) expect.watched->push_back(line.substr(3));
  });
  const std::string context = what + " (VH_INPUT=\"" + input + "\")";
  if (!r.fatal.empty()) {
    fail(context + ": FATAL: " + r.fatal + "\n" + r.transcript);
    return std::nullopt;
  }
  if (r.alerts != expect.alerts || r.exit_code != 0) {
    std::string shown;
    for (int a : r.alerts) shown += " " + std::to_string(a);
    fail(context + ": ended with exit code " + std::to_string(r.exit_code) + " and alerts [" + shown +
         " ], not by Quit after the alerts it answers\n" + r.transcript);
    return std::nullopt;
  }
  if (expect.dialog && r.entered.count("set_preferences") == 0) {
    fail(context + ": the preferences dialog never opened\n" + r.transcript);
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> bytes = read_file(preferences_file(folder));
  wad_file::ParsedFile parsed;
  std::string why;
  if (!bytes || !wad_file::parse_file(*bytes, &parsed, &why) || parsed.wads.size() != 1) {
    fail(context + ": no preferences file to read at " + preferences_file(folder).string() + " " + why);
    return std::nullopt;
  }
  Records out;
  for (const wad_file::ParsedEntry& e : parsed.wads[0].entries) out.emplace_back(e.tag, e.data);
  return out;
}

struct Result {
  // The records by tag, in the file's order, without what the host's wall clock decides
  // whatever the virtual one says: the player's start date, and the dates of the shapes
  // and sounds files in the environment record (each run's own copies).
  Records records;
  Records whole;      // the records as the file holds them
  std::string name;   // the player record's name
  int device = -1;    // the input record's device
};
constexpr size_t kPlayerStartDate = 38, kShapesAndSoundsDates = 288;

// Places a copy of the program in folder/bin and of the game folder in folder/game; the
// copy's path, or empty after a failure (recorded).
fs::path prepare(const std::string& what, const fs::path& program, const fs::path& game, const fs::path& folder) {
  std::error_code ec;
  const fs::path copy = place_program(program, folder / "bin", ec);
  if (!ec) fs::copy(game, folder / "game", fs::copy_options::recursive, ec);
  if (ec) {
    fail(what + ": cannot prepare " + folder.string() + ": " + ec.message());
    return {};
  }
  return copy;
}

// One run; nullopt after a failure (recorded).
std::optional<Result> run(const char* what, Ending change, const fs::path& program, const fs::path& game,
                          const fs::path& scratch) {
  const fs::path folder = scratch / what;
  const fs::path copy = prepare(what, program, game, folder);
  if (copy.empty()) return std::nullopt;
  std::optional<Records> records = launch(what, copy, folder, script(change));
  if (!records) return std::nullopt;
  Result out;
  out.whole = *records;
  for (const auto& [tag, data] : *records) {
    out.records.emplace_back(tag, data);
    if (tag == wad_file::tag("plyr") && data.size() >= kPlayerStartDate + 4)
      std::fill_n(out.records.back().second.begin() + kPlayerStartDate, 4, 0);
    if (tag == wad_file::tag("envr") && data.size() >= kShapesAndSoundsDates + 8)
      std::fill_n(out.records.back().second.begin() + kShapesAndSoundsDates, 8, 0);
    if (tag == wad_file::tag("plyr") && !data.empty() && data[0] <= 32 && data.size() > data[0])
      out.name.assign(data.begin() + 1, data.begin() + 1 + data[0]);
    if (tag == wad_file::tag("inpu") && data.size() >= 2) out.device = int16_t(wad_file::get_u16(data, 0));
  }
  std::printf("%s: player \"%s\", input device %d\n", what, out.name.c_str(), out.device);
  std::error_code ec;
  fs::remove_all(folder, ec);
  return out;
}

// Where two files' records first differ: the tag and the byte.
std::string first_difference(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& a,
                             const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& b) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " records where there were " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string tag = {char(a[i].first >> 24), char(a[i].first >> 16), char(a[i].first >> 8), char(a[i].first)};
    if (a[i].first != b[i].first || a[i].second.size() != b[i].second.size()) return "record " + std::to_string(i) + " '" + tag + "'";
    for (size_t k = 0; k < a[i].second.size(); ++k)
      if (a[i].second[k] != b[i].second[k])
        return "'" + tag + "' byte " + std::to_string(k) + " is " + std::to_string(a[i].second[k]) + ", not " +
               std::to_string(b[i].second[k]);
  }
  return "";
}

// ---------------------------------------------------------------------------------------
// The every-pane runs.

// The places of the environment record: the four FSSpecs (vRefNum, parID, then the name as
// a Str63 at +6), the map's checksum and the shapes and sounds files' dates.
constexpr size_t kMapSpec = 0, kPhysicsSpec = 70, kShapesSpec = 140, kSoundsSpec = 210, kSpecSize = 70;
constexpr size_t kMapChecksumAt = 280, kPhysicsChecksumAt = 284, kShapesDateAt = 288, kSoundsDateAt = 292;
// The sound record's volume level, option flags and second level; the network record's speed.
constexpr size_t kVolumeAt = 2, kOptionsAt = 4, kSecondVolumeAt = 14, kNetworkSpeedAt = 4;

std::string spec_name(const std::vector<uint8_t>& r, size_t at) {
  if (r.size() < at + kSpecSize || r[at + 6] > 63) return "?";
  return std::string(r.begin() + long(at + 7), r.begin() + long(at + 7 + r[at + 6]));
}
int32_t spec_parent(const std::vector<uint8_t>& r, size_t at) { return int32_t(wad_file::get_u32(r, at + 2)); }

// The first byte where `a` and `b` differ outside `changed` (ranges [first, end)), or -1.
long difference_outside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                        const std::vector<std::pair<size_t, size_t>>& changed) {
  if (a.size() != b.size()) return long(std::min(a.size(), b.size()));
  for (size_t k = 0; k < a.size(); ++k) {
    bool allowed = false;
    for (const auto& [first, end] : changed) allowed = allowed || (k >= first && k < end);
    if (!allowed && a[k] != b[k]) return long(k);
  }
  return -1;
}

// The file records of `tag` in both runs, or a failure naming what is missing.
bool both(const Records& a, const Records& b, const char (&tag)[5], const std::vector<uint8_t>*& ra,
          const std::vector<uint8_t>*& rb, size_t size) {
  ra = record_of(a, tag);
  rb = record_of(b, tag);
  if (ra && rb && ra->size() >= size && rb->size() == ra->size()) return true;
  fail(std::string("the preferences files lack a whole '") + tag + "' record");
  return false;
}

// Writes the 16-bit `value` at `offset` of the record `tag` of the preferences file, in place.
bool patch_record(const fs::path& file, const char (&tag)[5], size_t offset, uint16_t value) {
  std::optional<std::vector<uint8_t>> bytes = read_file(file);
  wad_file::ParsedFile parsed;
  std::string why;
  if (!bytes || !wad_file::parse_file(*bytes, &parsed, &why) || parsed.wads.empty()) return false;
  const int header = wad_file::entry_header_length(parsed.version, parsed.entry_header_size);
  size_t at = 0;
  for (const wad_file::ParsedEntry& e : parsed.wads[0].entries) {
    if (e.tag == wad_file::tag(tag) && offset + 2 <= e.data.size()) {
      wad_file::put_u16(*bytes, size_t(parsed.wads[0].file_offset) + at + size_t(header) + offset, value);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
      return bool(out);
    }
    at = size_t(e.next_offset);
  }
  return false;
}

std::string hex_of(const std::string& text) {
  std::string out;
  char two[3];
  for (unsigned char c : text) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// As a user's Finder would: renames `from` to `to` in `folder` (the file keeps its date)
// with its Finder information, and throws `gone` away.
bool rearrange_extras(const fs::path& folder, const std::string& from, const std::string& to,
                      const std::vector<std::string>& gone) {
  std::error_code ec;
  fs::rename(folder / from, folder / to, ec);
  for (const std::string& g : gone) {
    fs::remove(folder / g, ec);
    fs::remove(folder / (g + ".rsrc"), ec);
  }
  std::optional<std::vector<uint8_t>> finder = read_file(folder / "finder.tsv");
  if (ec || !finder) return false;
  std::string text(finder->begin(), finder->end()), kept;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    const std::string host = line.substr(0, line.find('\t'));
    if (std::find(gone.begin(), gone.end(), host) != gone.end()) continue;
    if (host == from) {
      const size_t second = line.find('\t', line.find('\t') + 1);
      line = to + "\t" + hex_of(to) + line.substr(second);
    }
    kept += line + "\n";
  }
  std::ofstream out(folder / "finder.tsv", std::ios::binary | std::ios::trunc);
  out << kept;
  return bool(out);
}

// A soundtrack beside the game folder, as the first-time setup leaves one: a data track
// and the main menu's song, three seconds of a 440 Hz tone made by sox behind a WAV header.
// Empty, or what went wrong.
std::string lay_soundtrack(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.message();
  constexpr uint64_t kSongSectors = 225;
  std::string error;
  const std::vector<uint8_t> samples = sox_tone(folder, kSongSectors, 440, &error, 0.5);
  if (samples.size() != kSongSectors * 2352) return error.empty() ? "sox made no tone" : error;
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  const uint32_t bytes = uint32_t(samples.size());
  for (int k = 0; k < 4; ++k) {
    wav[4 + k] = uint8_t((bytes + 36) >> (8 * k));
    wav[40 + k] = uint8_t(bytes >> (8 * k));
  }
  wav.insert(wav.end(), samples.begin(), samples.end());
  std::ofstream track(folder / "track02.wav", std::ios::binary);
  track.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  std::ofstream toc(folder / "toc.tsv", std::ios::binary);
  toc << "1\tdata\t150\t300\n2\taudio\t450\t" << kSongSectors << "\nleadout\t-\t" << 450 + kSongSectors << "\t0\n";
  return track && toc ? "" : "cannot write the soundtrack in " + folder.string();
}

// The loudest sample of a raw dump of the sound output (16-bit little-endian).
int loudest_sample(const std::vector<uint8_t>& dump) {
  int loudest = 0;
  for (size_t i = 0; i + 1 < dump.size(); i += 2)
    loudest = std::max(loudest, std::abs(int(int16_t(uint16_t(dump[i] | dump[i + 1] << 8)))));
  return loudest;
}

void every_pane_runs(const fs::path& program, const fs::path& game, const fs::path& scratch, const Result& named) {
  const fs::path folder = scratch / "every_pane";
  const fs::path copy = prepare("every_pane", program, game, folder);
  if (copy.empty()) return;
  // The extras came a day before the rest: their dates are not the default files'.
  const fs::path extras = folder / "game" / "Vexhold" / synthetic::kExtrasFolder;
  std::error_code ec;
  for (const char* f : {synthetic::kSecondShapesName, synthetic::kSecondSoundsName})
    fs::last_write_time(extras / f, fs::file_time_type::clock::now() - std::chrono::hours(24), ec);
  Expect warned;
  warned.alerts = {kWarningAlert, synthetic::kDuplicateAlertId};
  std::optional<Records> changed = launch("every_pane", copy, folder, every_pane_script(), warned);
  if (!changed) return;
  const std::vector<uint8_t> *was = nullptr, *now = nullptr;

  if (both(named.whole, *changed, "snd ", was, now, kSecondVolumeAt + 2)) {
    const uint16_t options = wad_file::get_u16(*was, kOptionsAt);
    if ((options & (kStereo | kAmbient)) != (kStereo | kAmbient))
      fail("the default sound options " + std::to_string(options) + " lack Stereo or Ambient Sounds to turn off");
    if (wad_file::get_u16(*now, kOptionsAt) != (options & ~(kStereo | kPanning | kAmbient)))
      fail("after Stereo and Ambient Sounds were turned off the sound options are " +
           std::to_string(wad_file::get_u16(*now, kOptionsAt)) + ", not " +
           std::to_string(options & ~(kStereo | kPanning | kAmbient)));
    if (wad_file::get_u16(*now, kVolumeAt) != 5 || wad_file::get_u16(*now, kSecondVolumeAt) != 1)
      fail("the volume levels chosen were 5 and 1, the file holds " + std::to_string(wad_file::get_u16(*now, kVolumeAt)) +
           " and " + std::to_string(wad_file::get_u16(*now, kSecondVolumeAt)));
    const long d = difference_outside(*was, *now, {{kVolumeAt, kOptionsAt + 2}, {kSecondVolumeAt, kSecondVolumeAt + 2}});
    if (d >= 0) fail("the sound pane changed byte " + std::to_string(d) + " of the sound record, which it never showed");
  }
  if (both(named.whole, *changed, "inpu", was, now, 2 + 2 * 24)) {
    const std::pair<int, uint16_t> keys[] = {{0, kKeyW}, {5, kKeyQ}, {6, kKeyE}, {8, kKeyR}};
    std::vector<std::pair<size_t, size_t>> places;
    for (const auto& [action, code] : keys) {
      places.push_back({2 + 2 * size_t(action), 4 + 2 * size_t(action)});
      if (wad_file::get_u16(*now, 2 + 2 * size_t(action)) != code)
        fail("the key setup gave action " + std::to_string(action) + " key code " + std::to_string(code) +
             "; the file holds " + std::to_string(wad_file::get_u16(*now, 2 + 2 * size_t(action))));
    }
    const long d = difference_outside(*was, *now, places);
    if (d >= 0) fail("the key setup changed byte " + std::to_string(d) + " of the input record, past the keys it caught");
  }
  const std::vector<uint8_t>* first_environment = nullptr;
  if (both(named.whole, *changed, "envr", was, now, kSoundsDateAt + 4)) {
    first_environment = now;
    const std::pair<size_t, const char*> chosen[] = {{kMapSpec, synthetic::kSecondMapName},
                                                     {kShapesSpec, synthetic::kSecondShapesName},
                                                     {kSoundsSpec, synthetic::kSecondSoundsName}};
    for (const auto& [at, name] : chosen) {
      if (spec_name(*now, at) != name || spec_parent(*now, at) == spec_parent(*was, kMapSpec))
        fail("the environment pane chose " + std::string(name) + " of the extras' folder; the file names \"" +
             spec_name(*now, at) + "\" in folder " + std::to_string(spec_parent(*now, at)));
    }
    if (wad_file::get_u32(*now, kMapChecksumAt) != synthetic::kSecondMapChecksum)
      fail("the chosen map file's checksum is not in the file");
    if (wad_file::get_u32(*now, kShapesDateAt) == wad_file::get_u32(*was, kShapesDateAt) ||
        wad_file::get_u32(*now, kSoundsDateAt) == wad_file::get_u32(*was, kSoundsDateAt))
      fail("the chosen shapes and sounds files' dates are not in the file");
    const long d = difference_outside(*was, *now, {{kMapSpec, kPhysicsSpec}, {kShapesSpec, kSoundsSpec + kSpecSize},
                                                   {kMapChecksumAt, kPhysicsChecksumAt},
                                                   {kShapesDateAt, kSoundsDateAt + 4}});
    if (d >= 0) fail("the environment pane changed byte " + std::to_string(d) + " of the record, the physics file's "
                     "among them, which has no other file to choose");
  }
  if (!first_environment) return;

  // The user moves and throws away files, damages the network record and adds the soundtrack.
  const std::vector<uint8_t> chosen = *first_environment;
  if (!rearrange_extras(extras, synthetic::kSecondShapesName, "Shapes Moved",
                        {synthetic::kSecondMapName, synthetic::kSecondSoundsName}) ||
      !patch_record(preferences_file(folder), "netw", kNetworkSpeedAt, 9)) {
    fail("cannot move the extras or damage the network record in " + folder.string());
    return;
  }
  // The soundtrack is made by sox: without it the run goes on without one, unless in CI.
  const std::string missing = missing_tools({"sox"});
  const std::string soundtrack = missing.empty() ? lay_soundtrack(folder / "cdaudio") : "missing test tools: " + missing;
  if (!soundtrack.empty()) {
    if (std::getenv("CI")) fail("the soundtrack cannot be made: " + soundtrack);
    else std::printf("restart: without a soundtrack (%s)\n", soundtrack.c_str());
  }
  const fs::path dump = folder / "audio.raw";
  Expect heard;
  heard.env = {"VH_AUDIO_DUMP=" + dump.string()};
  std::optional<Records> again = launch("restart", copy, folder, restart_script(), heard);
  if (!again) return;
  const std::vector<uint8_t>* network = record_of(*again, "netw");
  if (!network || network->size() < kNetworkSpeedAt + 2 || wad_file::get_u16(*network, kNetworkSpeedAt) != 1)
    fail("the network speed choice 9 was not repaired to 1 (the choice without Ethernet)");
  const std::vector<uint8_t>* environment = record_of(*again, "envr");
  if (!environment || environment->size() != chosen.size()) {
    fail("the restart left no environment record");
    return;
  }
  if (spec_name(*environment, kShapesSpec) != synthetic::kSecondShapesName ||
      wad_file::get_u32(*environment, kShapesDateAt) != wad_file::get_u32(chosen, kShapesDateAt))
    fail("the moved shapes file, found by its date, must leave the record as it was; it names \"" +
         spec_name(*environment, kShapesSpec) + "\"");
  const std::vector<uint8_t>& original = *record_of(named.whole, "envr");
  if (spec_name(*environment, kSoundsSpec) != spec_name(original, kSoundsSpec) ||
      spec_parent(*environment, kSoundsSpec) != spec_parent(original, kSoundsSpec))
    fail("the sounds file thrown away must give way to the default sounds file in the record; it names \"" +
         spec_name(*environment, kSoundsSpec) + "\"");
  if (spec_name(*environment, kMapSpec) != synthetic::kSecondMapName)
    fail("the map file thrown away is replaced by the default map for the run only; the record names \"" +
         spec_name(*environment, kMapSpec) + "\"");
  if (soundtrack.empty()) {
    const std::optional<std::vector<uint8_t>> sound = read_file(dump);
    if (!sound || loudest_sample(*sound) < 1000)
      fail("with a soundtrack beside the game the main menu's song is not heard");
  }
  fs::remove_all(folder, ec);
}

// ---------------------------------------------------------------------------------------
// The about level's run: Credits with Command and Option held starts the level that the
// application names ('aLeV' 128) instead of the credits; in it the volume keys F8, F8 and F3
// play the volume's sound and keep the level one higher in the preferences; Quit (confirmed)
// leads back to the main menu, and Quit again ends the program.

std::string about_level_script() {
  Script s;
  for (int i = 0; i < 5; ++i) s.at(i == 0 ? 2000 : 1000, "click 10 470");
  const synthetic::DitlRect credits = synthetic::menu_button_rect(5);
  s.at(500, "hold cmd");
  s.at(0, "hold option");
  s.at(500, "click " + std::to_string((credits.left + credits.right) / 2) + " " +
                std::to_string((credits.top + credits.bottom) / 2));
  s.at(100, "release option");
  s.at(0, "release cmd");
  s.at(5000, "key f8");
  s.at(500, "key f8");
  s.at(500, "key f3");
  s.command_key("q");
  s.at(1000, "key return");
  s.command_key("q");
  return s.text;
}

void about_level_run(const fs::path& program, const fs::path& game, const fs::path& scratch, const Result& named) {
  const fs::path folder = scratch / "about_level";
  const fs::path copy = prepare("about_level", program, game, folder);
  if (copy.empty()) return;
  std::vector<std::string> watched;
  Expect played;
  played.dialog = false;
  played.watch = "load_level_from_map,adjust_sound_volume_up,adjust_sound_volume_down";
  played.watched = &watched;
  std::optional<Records> records = launch("about_level", copy, folder, about_level_script(), played);
  if (!records) return;
  char about[64];
  std::snprintf(about, sizeof about, "load_level_from_map(%08X", unsigned(synthetic::kSyntheticAboutLevel));
  std::vector<std::string> levels;
  for (const std::string& w : watched)
    if (w.rfind("load_level_from_map(", 0) == 0) levels.push_back(w.substr(0, w.find(',')));
  if (levels.size() != 1 || levels[0] != about)
    fail("Credits with Command and Option held must load the about level " +
         std::to_string(synthetic::kSyntheticAboutLevel) + " alone; the levels loaded: " +
         (levels.empty() ? std::string("none") : levels[0] + (levels.size() > 1 ? " and more" : "")));
  const std::vector<uint8_t>* was = record_of(named.whole, "snd ");
  const std::vector<uint8_t>* now = record_of(*records, "snd ");
  if (!was || !now || was->size() < kVolumeAt + 2 || now->size() != was->size()) {
    fail("the about level's run left no sound record");
  } else {
    const uint16_t before = wad_file::get_u16(*was, kVolumeAt), after = wad_file::get_u16(*now, kVolumeAt);
    if (before > 6 || after != before + 1)
      fail("the volume keys F8, F8 and F3 took the volume level from " + std::to_string(before) + " to " +
           std::to_string(after) + ", not one higher");
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace

int main(int argc, char** argv) {
  say_started("preferences_run");
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder>\n", argv[0]);
    return 2;
  }
  const fs::path program = argv[1], game = argv[2];
  for (const char* what : kLaunches) g_limits.add(what, lockstep_hang_rule());
  if (!limits_fit_timeout(g_limits)) return 1;
  const fs::path scratch = runner_scratch_folder("preferences_run");
  if (scratch.empty()) return 1;
  const std::optional<Result> named = run("named", Ending::none, program, game, scratch);
  const std::optional<Result> confirmed = run("mouse_confirmed", Ending::confirm, program, game, scratch);
  const std::optional<Result> button = run("mouse_cancelled_by_button", Ending::cancel_button, program, game, scratch);
  const std::optional<Result> period = run("mouse_cancelled_by_command_period", Ending::command_period, program, game,
                                           scratch);
  if (named) every_pane_runs(program, game, scratch, *named);
  if (named) about_level_run(program, game, scratch, *named);
  if (named && named->name != "zed") fail("the name typed and confirmed is not in the file: \"" + named->name + "\"");
  if (named && confirmed && confirmed->device == named->device)
    fail("choosing the mouse and confirming left the input device at " + std::to_string(named->device) +
         ": the runs change nothing that a cancel could undo");
  for (const std::optional<Result>* r : {&button, &period}) {
    if (!*r || !named) continue;
    const char* how = r == &button ? "by its Cancel button" : "by Command-period";
    if ((*r)->device != named->device)
      fail(std::string("after the dialog was cancelled ") + how + ", the file holds input device " +
           std::to_string((*r)->device) + " where it held " + std::to_string(named->device));
    if ((*r)->name != "zed")
      fail(std::string("after the dialog was cancelled ") + how + ", the name typed in the next dialog was lost: \"" +
           (*r)->name + "\"");
    if ((*r)->records != named->records)
      fail(std::string("after the dialog was cancelled ") + how +
           ", the preferences file holds other records than that of the run which never made the change: " +
           first_difference((*r)->records, named->records));
  }
  const std::string unstarted = g_launches.unstarted();
  if (!unstarted.empty()) fail(unstarted + " (kLaunches)");
  std::error_code ec;
  fs::remove_all(scratch, ec);
  for (const std::string& f : failures) std::printf("FAILED: %s\n", f.c_str());
  if (failures.empty()) std::printf("preferences run: passed\n");
  return failures.empty() ? 0 : 1;
}
