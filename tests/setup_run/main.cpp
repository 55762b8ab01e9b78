// The first-time setup run: makes a CD image of the synthetic game as a user's disc would
// be (the game folder as the HFS volume of a data track, then two audio tracks), and starts
// the program built for the synthetic game from a folder of its own with no game beside it
// and the image as its first argument, under SDL's dummy drivers, in its lockstep mode (the
// run time and the input script's times are of its virtual clock, so every machine gets the
// same run), with an input script that clicks New Game. Passes when the setup imported the
// game folder and the soundtrack whole and the program went on, from the imported copy, to
// the main menu and into a new game, playing the soundtrack's first song in the menu and the
// level's song in the game through the CD driver.
//
//   setup_run <program> <synthetic game folder>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/cd_image_builder.h"
#include "support/first_line.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/startup_mark.h"

namespace fs = std::filesystem;

namespace {

// The exit code by which CTest counts the run as skipped.
constexpr int kSkipped = 77;

// The soundtrack: two tones of 4 and 3 seconds, songs 0 (the main menu's) and 1 (the first
// level's). The game restarts a song two seconds before its end, so a song shorter than
// that would only ever sound its first moments.
constexpr uint64_t kTrackSectors[] = {300, 225};
constexpr int kTrackHertz[] = {440, 660};

// The run: clicks on the main menu's first button, New Game, once a second from the second
// (a click while a picture shows skips it; the first that finds the menu starts the game),
// then a few seconds of play until the run time ends it.
constexpr int kRunSeconds = 10;
constexpr const char* kInput =
    "2000 click 320 165; 3000 click 320 165; 4000 click 320 165; 5000 click 320 165; 6000 click 320 165; "
    "7000 click 320 165; 8000 click 320 165";
// Routines whose first entries show the way from the menu into the first level, in this
// order; none of them is entered more than once a frame.
const std::vector<std::string> kMilestones = {"display_main_menu", "begin_game", "new_game", "entering_map",
                                              "render_screen"};

// How the run is judged hung: see main.
HangRule import_hang_rule() {
  HangRule rule = lockstep_hang_rule();
  rule.progress_prefix = "setup: ";
  return rule;
}

std::vector<std::string> failures;

void fail(const std::string& why) { failures.push_back(why); }

bool is_metadata(const fs::path& p) {
  const std::string name = p.filename().string();
  return name == "finder.tsv" || name == "folders.tsv";
}

// Every file and folder under `root` by its relative path ("/" ends a folder).
std::set<std::string> host_tree(const fs::path& root) {
  std::set<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    paths.insert(fs::relative(it->path(), root).generic_string() + (it->is_directory() ? "/" : ""));
  return paths;
}

std::string hex32(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%08x", v);
  return s;
}

// A Mac file in one line: where it is, its Finder information and its forks' sizes.
std::string describe(const std::string& folder, const MacFile& f) {
  return folder + ":" + f.name + " type " + hex32(f.type) + " creator " + hex32(f.creator) + " flags " +
         hex32(f.flags) + " data " + std::to_string(f.data.size()) + " rsrc " + std::to_string(f.rsrc.size());
}

// The imported game folder holds the synthetic one: the same host files with the same
// bytes, a "finder.tsv" and a "folders.tsv" in every folder, and nothing else; and the same
// Mac tree seen through its metadata (names, Finder information, both forks).
void check_game_folder(const fs::path& synthetic, const fs::path& imported) {
  std::error_code ec;
  if (!fs::is_directory(imported, ec)) return fail("no game folder was imported at " + imported.string());
  std::set<std::string> expected = host_tree(synthetic);
  for (const std::string& p : std::set<std::string>(expected)) {
    if (p.back() != '/') continue;
    expected.insert(p + "finder.tsv");
    expected.insert(p + "folders.tsv");
  }
  expected.insert("finder.tsv");
  expected.insert("folders.tsv");
  const std::set<std::string> got = host_tree(imported);
  for (const std::string& p : expected)
    if (!got.count(p)) fail("the imported game folder lacks " + p);
  for (const std::string& p : got)
    if (!expected.count(p)) fail("the imported game folder holds " + p + ", which the synthetic one does not");
  for (const std::string& p : expected) {
    if (p.back() == '/' || is_metadata(p) || !got.count(p)) continue;
    if (read_bytes(synthetic / p) != read_bytes(imported / p)) fail("the imported " + p + " differs from the synthetic one");
  }

  Disc want, have;
  std::string error;
  if (!disc_from_game_folder(synthetic, want, &error)) return fail("the synthetic game folder: " + error);
  if (!disc_from_game_folder(imported, have, &error)) return fail("the imported game folder: " + error);
  std::vector<std::string> want_folders = want.folders, have_folders = have.folders;
  std::sort(want_folders.begin(), want_folders.end());
  std::sort(have_folders.begin(), have_folders.end());
  if (want_folders != have_folders) fail("the imported game folder's Mac folders differ from the synthetic one's");
  std::map<std::string, const MacFile*> by_path;
  for (const auto& [folder, file] : have.files) by_path[folder + ":" + file.name] = &file;
  if (have.files.size() != want.files.size())
    fail("the imported game folder lists " + std::to_string(have.files.size()) + " Mac files, the synthetic one " +
         std::to_string(want.files.size()));
  for (const auto& [folder, file] : want.files) {
    const auto it = by_path.find(folder + ":" + file.name);
    if (it == by_path.end()) {
      fail("the imported game folder lacks the Mac file " + describe(folder, file));
      continue;
    }
    const MacFile& f = *it->second;
    if (f.type != file.type || f.creator != file.creator || f.flags != file.flags || f.data != file.data ||
        f.rsrc != file.rsrc)
      fail("imported as " + describe(folder, f) + "; synthetic " + describe(folder, file));
  }
}

void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A track file as the soundtrack keeps it: a 44-byte header of 16-bit stereo PCM at
// 44,100 Hz, then the track's samples unchanged.
std::vector<uint8_t> wav_of(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> w;
  auto tag = [&](const char* t) { w.insert(w.end(), t, t + 4); };
  tag("RIFF");
  put_le(w, uint32_t(samples.size() + 36), 4);
  tag("WAVE");
  tag("fmt ");
  put_le(w, 16, 4);
  put_le(w, 1, 2);
  put_le(w, 2, 2);
  put_le(w, 44100, 4);
  put_le(w, 176400, 4);
  put_le(w, 4, 2);
  put_le(w, 16, 2);
  tag("data");
  put_le(w, uint32_t(samples.size()), 4);
  w.insert(w.end(), samples.begin(), samples.end());
  return w;
}

// "cdaudio" holds the table of contents of the whole disc and one track file per audio
// track, and nothing else.
void check_soundtrack(const fs::path& cdaudio, uint64_t data_sectors, const std::vector<std::vector<uint8_t>>& tones) {
  std::string toc = "1\tdata\t150\t" + std::to_string(data_sectors) + "\n";
  std::set<std::string> expected = {"toc.tsv"};
  uint64_t start = data_sectors;
  for (size_t i = 0; i < tones.size(); ++i) {
    const uint64_t length = tones[i].size() / 2352;
    toc += std::to_string(i + 2) + "\taudio\t" + std::to_string(start + 150) + "\t" + std::to_string(length) + "\n";
    start += length;
    char name[16];
    std::snprintf(name, sizeof name, "track%02zu.wav", i + 2);
    expected.insert(name);
    if (read_bytes(cdaudio / name) != wav_of(tones[i])) fail("cdaudio/" + std::string(name) + " is not track " +
                                                              std::to_string(i + 2) + " of the disc");
  }
  toc += "leadout\t-\t" + std::to_string(start + 150) + "\t0\n";
  const std::vector<uint8_t> got_toc = read_bytes(cdaudio / "toc.tsv");
  if (std::string(got_toc.begin(), got_toc.end()) != toc)
    fail("cdaudio/toc.tsv holds \"" + std::string(got_toc.begin(), got_toc.end()) + "\", expected \"" + toc + "\"");
  if (host_tree(cdaudio) != expected) fail("cdaudio holds other files than toc.tsv and the track files");
}

// The sound output (16-bit little-endian stereo at 44,100 frames a second) cut in 50 ms
// pieces: for each, the track tone it carries (the one whose amplitude in the piece's left
// channel, measured at its frequency alone, is the larger and at least 1,000, so that the
// game's own sounds mixed in do not hide it), or 0.
std::vector<int> tones_heard(const std::vector<uint8_t>& dump) {
  constexpr size_t kPiece = 44100 / 20;
  std::vector<int> heard;
  for (size_t first = 0; (first + kPiece) * 4 <= dump.size(); first += kPiece) {
    int tone = 0;
    double loudest = 1000;
    for (int hz : kTrackHertz) {
      double c = 0, s = 0;
      for (size_t i = 0; i < kPiece; ++i) {
        const double v = int16_t(uint16_t(dump[4 * (first + i)] | dump[4 * (first + i) + 1] << 8));
        const double phase = 2 * 3.14159265358979 * hz * double(i) / 44100;
        c += v * std::cos(phase);
        s += v * std::sin(phase);
      }
      const double amplitude = 2 * std::hypot(c, s) / kPiece;
      if (amplitude >= loudest) loudest = amplitude, tone = hz;
    }
    heard.push_back(tone);
  }
  return heard;
}

// The soundtrack as the run played it through the CD driver: the sound output carried track
// 2's tone (song 0, the main menu's) and then track 3's (song 1, the first level's, which
// only entering the level plays).
void check_music(const std::vector<uint8_t>& dump) {
  const std::vector<int> heard = tones_heard(dump);
  auto count = [&](int hz) { return std::count(heard.begin(), heard.end(), hz); };
  const auto first440 = std::find(heard.begin(), heard.end(), kTrackHertz[0]);
  const auto first660 = std::find(heard.begin(), heard.end(), kTrackHertz[1]);
  if (count(kTrackHertz[0]) < 4 || count(kTrackHertz[1]) < 4 || first660 < first440)
    fail("the sound output carried track 2's tone for " + std::to_string(count(kTrackHertz[0]) * 50) +
         " ms and track 3's for " + std::to_string(count(kTrackHertz[1]) * 50) + " ms" +
         (first660 < first440 ? ", track 3's first" : "") + "; expected at least 200 ms of each, track 2's first");
}

// Makes the disc in `cd`: `disc` (the synthetic game folder's Mac tree) as the HFS volume,
// and the tones. Returns the CUE sheet, or empty with the reason in `error`.
fs::path make_disc(const fs::path& cd, const Disc& disc, std::vector<uint8_t>& volume,
                   std::vector<std::vector<uint8_t>>& tones, std::string& error) {
  volume = make_hfs_volume(cd, disc, &error);
  if (volume.empty()) return {};
  for (size_t i = 0; i < std::size(kTrackSectors); ++i) {
    tones.push_back(sox_tone(cd, kTrackSectors[i], kTrackHertz[i], &error));
    if (tones.back().size() != kTrackSectors[i] * 2352) {
      if (error.empty()) error = "sox made " + std::to_string(tones.back().size()) + " bytes of a tone";
      return {};
    }
  }
  return make_cue_disc(cd, volume, tones);
}


}  // namespace

int main(int argc, char** argv) {
  say_started("setup_run");
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder>\n", argv[0]);
    return 2;
  }
  const fs::path program = argv[1], synthetic = argv[2];
  // The disc is made by hfsutils and sox: without them the run is skipped, unless in CI.
  const std::string missing = missing_tools({"hformat", "hmkdir", "hcopy", "humount", "sox"});
  if (!missing.empty()) {
    std::printf("setup_run: missing test tools: %s\n", missing.c_str());
    return std::getenv("CI") ? 1 : kSkipped;
  }
  Disc disc;
  std::string error;
  if (!disc_from_game_folder(synthetic, disc, &error)) {
    std::fprintf(stderr, "setup_run: the synthetic game folder: %s\n", error.c_str());
    return 1;
  }
  // Each tool that makes the disc (hfsutils, sox) has a bound of its own, and then the
  // program's one run.
  RunLimits limits{"setup_run", 1, {}, 0};
  limits.add("a tool making the disc's volume", disc_tool_hang_rule(), hfs_volume_tool_runs(disc));
  limits.add("sox making a track", disc_tool_hang_rule(), std::size(kTrackSectors));
  limits.add("the import and the game", import_hang_rule());
  if (!limits_fit_timeout(limits)) return 1;
  std::error_code ec;
  const fs::path scratch = runner_scratch_folder("setup_run");
  if (scratch.empty()) return 1;
  const fs::path cd = scratch / "cd", folder = scratch / "program";
  fs::create_directories(cd, ec);
  fs::create_directories(folder, ec);

  std::vector<uint8_t> volume;
  std::vector<std::vector<uint8_t>> tones;
  const fs::path cue = make_disc(cd, disc, volume, tones, error);
  // As "vexhold", so that the program's own folder is `folder`.
  const fs::path placed = cue.empty() ? fs::path() : place_program(program, folder, ec, "vexhold");
  if (!cue.empty() && placed.empty())
    error = "cannot place " + program.string() + " in " + folder.string() + ": " + ec.message();
  if (placed.empty()) {
    std::fprintf(stderr, "setup_run: %s\n", error.c_str());
    fs::remove_all(scratch, ec);
    return 1;
  }

  // No game folder anywhere above the program and no one to ask: the setup takes the image
  // from the first argument, and the game volume is the imported copy beside the program.
  std::string watch;
  for (const std::string& m : kMilestones) watch += (watch.empty() ? "" : ",") + m;
  // The sound output goes to a file.
  const fs::path dump = scratch / "audio.raw";
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy",
                                  "VH_TEST_LOCKSTEP=1",
                                  alert_log_setting(),
                                  "VH_RUN_SECONDS=" + std::to_string(kRunSeconds),
                                  std::string("VH_INPUT=") + kInput,
                                  "VH_WATCH=" + watch,
                                  "VH_AUDIO_DUMP=" + dump.string()};
  for (const std::string& e : passed_environment()) env.push_back(e);

  // The order in which the run's milestones first showed on its standard error, and the
  // image and game folder it named.
  const std::string importing = "setup: importing ", game_data = "game data: ";
  std::string imported_from, game_folder;
  std::vector<std::string> order;
  auto first = [&](const std::string& what) {
    if (std::find(order.begin(), order.end(), what) == order.end()) order.push_back(what);
  };
  StartupRun run;
  const auto started = std::chrono::steady_clock::now();
  // The program ends itself after its virtual run time, however long the import and the run
  // take on this machine. The import runs on the real clock and tells its progress in
  // "setup: " lines, the game then on the virtual clock: the run is hung when neither a new
  // progress line nor a new second of the virtual clock comes for the lockstep bound.
  run_watched_program(placed.string(), {cue.string()}, env, import_hang_rule(), run,
                      [&](const std::string& line) {
                        if (line.rfind(importing, 0) == 0 && imported_from.empty()) {
                          imported_from = line.substr(importing.size());
                          first("importing");
                        }
                        if (line == "setup: 100% Done.") first("done");
                        if (line.rfind(game_data, 0) == 0 && game_folder.empty()) {
                          game_folder = line.substr(game_data.size());
                          first("game data");
                        }
                        for (const std::string& m : kMilestones)
                          if (line.rfind("-> " + m + "(", 0) == 0) first(m);
                      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const std::string stop = startup_stop(run);
  if (stop != "time limit" && stop != "exit 0")
    fail("the run ended with exit code " + std::to_string(run.exit_code) +
         (run.fatal.empty() ? "" : ", FATAL: " + run.fatal) + (stop.empty() ? "" : " (" + stop + ")"));
  std::vector<std::string> expected_order = {"importing", "done", "game data"};
  expected_order.insert(expected_order.end(), kMilestones.begin(), kMilestones.end());
  if (order != expected_order) {
    std::string seen, want;
    for (const std::string& o : order) seen += " " + o;
    for (const std::string& o : expected_order) want += " " + o;
    fail("the run showed" + seen + "; expected in this order:" + want);
  }
  if (!imported_from.empty() && !fs::equivalent(imported_from, cue, ec))
    fail("the setup imported " + imported_from + ", not the image given, " + cue.string());
  if (!game_folder.empty() && !fs::equivalent(game_folder, folder / "game", ec))
    fail("the game ran on " + game_folder + ", not on the imported copy, " + (folder / "game").string());
  check_game_folder(synthetic, folder / "game");
  check_soundtrack(folder / "cdaudio", volume.size() / 2048, tones);
  check_music(read_bytes(dump));
  for (const char* partial : {"game.partial", "cdaudio.partial"})
    if (fs::exists(folder / partial, ec)) fail(std::string("the setup left ") + partial + " behind");
  fs::remove_all(scratch, ec);

  std::printf("setup run: %.1f s, exit code %d, milestones:", seconds, run.exit_code);
  for (const std::string& o : order) std::printf(" %s", o.c_str());
  std::printf("\n");
  if (failures.empty()) return 0;
  for (const std::string& f : failures) std::printf("FAILED: %s\n", f.c_str());
  const size_t keep = 16 * 1024;
  const std::string& t = run.transcript;
  std::printf("\nend of the run's standard error:\n%s\n", t.size() > keep ? t.substr(t.size() - keep).c_str() : t.c_str());
  return 1;
}
