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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/program_run.h"
#include "support/startup_mark.h"
#include "support/wad_writer.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> failures;
void fail(const std::string& why) { failures.push_back(why); }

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
  // Chooses a pane through the pop-up: pressed, moved to the pane's row, released.
  void pane(int row) {
    at(500, "move " + std::to_string(kPanePopupH) + " " + std::to_string(kPanePopupV));
    at(50, "down");
    at(300, "move " + std::to_string(kPanePopupH) + " " + std::to_string(pane_row_v(1, row)));
    at(300, "up");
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
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Result {
  // The records by tag, in the file's order, without what the host's wall clock decides
  // whatever the virtual one says: the player's start date, and the dates of the shapes
  // and sounds files in the environment record (each run's own copies).
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
  std::string name;   // the player record's name
  int device = -1;    // the input record's device
};
constexpr size_t kPlayerStartDate = 38, kShapesAndSoundsDates = 288;

// One run; nullopt after a failure (recorded).
std::optional<Result> run(const char* what, Ending change, const fs::path& program, const fs::path& game,
                          const fs::path& scratch) {
  const fs::path folder = scratch / what;
  std::error_code ec;
  const fs::path copy = place_program(program, folder / "bin", ec);
  if (!ec) fs::copy(game, folder / "game", fs::copy_options::recursive, ec);
  if (ec) {
    fail(std::string(what) + ": cannot prepare " + folder.string() + ": " + ec.message());
    return std::nullopt;
  }
  const std::string input = script(change);
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VH_TEST_LOCKSTEP=1",
                                  "VH_RUN_SECONDS=60", "VH_INPUT=" + input,
                                  "VH_GAME_DIR=" + (folder / "game").string(),
                                  "VH_USER_DIR=" + (folder / "user").string(),
                                  "VH_WATCH=set_preferences,load_preferences", alert_log_setting()};
  for (const std::string& e : passed_environment()) env.push_back(e);
  StartupRun r;
  run_watched_program(copy.string(), {}, env, std::chrono::seconds(600), r);
  const std::string context = std::string(what) + " (VH_INPUT=\"" + input + "\")";
  if (!r.fatal.empty()) {
    fail(context + ": FATAL: " + r.fatal + "\n" + r.transcript);
    return std::nullopt;
  }
  if (!r.alerts.empty() || r.exit_code != 0) {
    fail(context + ": ended with exit code " + std::to_string(r.exit_code) + " and " +
         std::to_string(r.alerts.size()) + " alerts, not by Quit\n" + r.transcript);
    return std::nullopt;
  }
  const int dialogs = int(r.entered.count("set_preferences"));
  if (dialogs == 0) {
    fail(context + ": the preferences dialog never opened\n" + r.transcript);
    return std::nullopt;
  }
  const fs::path written = folder / "user" / "Macintosh HD" / "System Folder" / "Preferences" / "Vexhold Preferences";
  std::optional<std::vector<uint8_t>> bytes = read_file(written);
  wad_file::ParsedFile parsed;
  std::string why;
  if (!bytes || !wad_file::parse_file(*bytes, &parsed, &why) || parsed.wads.size() != 1) {
    fail(context + ": no preferences file to read at " + written.string() + " " + why);
    return std::nullopt;
  }
  Result out;
  for (const wad_file::ParsedEntry& e : parsed.wads[0].entries) {
    out.records.emplace_back(e.tag, e.data);
    if (e.tag == wad_file::tag("plyr") && e.data.size() >= kPlayerStartDate + 4)
      std::fill_n(out.records.back().second.begin() + kPlayerStartDate, 4, 0);
    if (e.tag == wad_file::tag("envr") && e.data.size() >= kShapesAndSoundsDates + 8)
      std::fill_n(out.records.back().second.begin() + kShapesAndSoundsDates, 8, 0);
    if (e.tag == wad_file::tag("plyr") && !e.data.empty() && e.data[0] <= 32 && e.data.size() > e.data[0])
      out.name.assign(e.data.begin() + 1, e.data.begin() + 1 + e.data[0]);
    if (e.tag == wad_file::tag("inpu") && e.data.size() >= 2) out.device = int16_t(wad_file::get_u16(e.data, 0));
  }
  std::printf("%s: player \"%s\", input device %d\n", what, out.name.c_str(), out.device);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder>\n", argv[0]);
    return 2;
  }
  const fs::path program = argv[1], game = argv[2];
  const fs::path scratch = runner_scratch_folder("preferences_run");
  if (scratch.empty()) return 1;
  const std::optional<Result> named = run("named", Ending::none, program, game, scratch);
  const std::optional<Result> confirmed = run("mouse_confirmed", Ending::confirm, program, game, scratch);
  const std::optional<Result> button = run("mouse_cancelled_by_button", Ending::cancel_button, program, game, scratch);
  const std::optional<Result> period = run("mouse_cancelled_by_command_period", Ending::command_period, program, game,
                                           scratch);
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
  std::error_code ec;
  fs::remove_all(scratch, ec);
  for (const std::string& f : failures) std::printf("FAILED: %s\n", f.c_str());
  if (failures.empty()) std::printf("preferences run: passed\n");
  return failures.empty() ? 0 : 1;
}
