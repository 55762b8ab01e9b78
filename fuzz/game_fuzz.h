// What the fuzz targets of the game's own files share: the program brought up once in the
// process on a scratch copy of the synthetic game folder the build wrote, and the game's
// start-up run to its main menu; then, for every input, the input written over one of the
// game's files and the game driven through the routines that read it, in a child process
// forked from that state. The child starts every input from the same state whatever the last
// one did, and hands its coverage back to the fuzzer.
//
// A child's run ends well when it is done, at the game's fatal alert, or where the game
// ends the level or the game after telling the user why (a warning answered, then a new
// game or a restore that answers false). Anything else is a finding: a signal (a host crash, a
// sanitizer report, the hang alarm) or an exit with another code (a guest fault or an
// uncaught exception is reported and ends with code 2; a world that breaks one of its rules
// after a tick, which a file the game let through must never make, with code 3; a new game
// or a restore refused with no alert, with code 4). The parent then prints the child's
// last output and aborts, so that libFuzzer keeps the input.
//
// No timer thread and no audio device thread run (the drivers below move the heartbeat
// themselves and the audio is pulled), so the fork copies a process with one thread.
#pragma once
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/actors/monsters.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/actors/weapon_play.h"
#include "game/files/levels.h"
#include "game/files/preferences.h"
#include "game/files/saved_games.h"
#include "game/kit.h"
#include "game/render/screen.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"
#include "game/stand_ins.h"
#include "game/world/map.h"
#include "game/world/platforms.h"
#include "game/world/world.h"
#include "game/world/world_hash.h"
#include "game/world/world_invariants.h"
#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "runtime/config.h"
#include "runtime/fatal.h"
#include "runtime/log.h"
#include "runtime/startup.h"
#include "runtime/timer.h"
#include "storage/vfs.h"
#include "synthetic_digest.h"
#include "support/in_process_game.h"
#include "translation/program.h"

// The bounds of the coverage counters of the whole program, named by the linker.
extern "C" uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((weak));

namespace game_fuzz {

namespace fs = std::filesystem;
using game::load;
using game::store;

// A child hangs when it spends this much processor time: counted in processor time, not
// on the wall clock, so that a machine busy with other work slows an input without making
// it a finding. A child blocked without spending any is ended by the wall clock, far later.
constexpr unsigned kHangSeconds = 30;
constexpr unsigned kBlockedSeconds = 600;

using in_process_game::call;

struct Harness {
  fs::path scratch, data_folder;
  uint32_t records = 0;  // guest memory for the drivers' records, above the stack
  HostFSSpec game_folder_spec{};
  uint8_t* shared_counters = nullptr;
  size_t counter_bytes = 0;
};

inline Harness& harness() {
  static Harness h;
  return h;
}

}  // namespace game_fuzz

// Defined by the short runs' driver: in its sweep, which goes on past a finding, it takes the
// report of each finding and answers true. Otherwise (and under libFuzzer, which has no such
// driver) a finding aborts the process.
extern "C" bool VHFuzzKeepGoing(const char* report) __attribute__((weak));

// The physics file of the synthetic game the program was brought up on: its presence tells
// the short runs' driver that the target reads a game file, whose seeds it also damages
// consistently, and its model counts the tables a map's fields name.
extern "C" const char* VHFuzzPhysicsModel() {
  static const std::string path = (game_fuzz::harness().data_folder / "Physics").string();
  return path.c_str();
}

namespace game_fuzz {

// A guest FSSpec, in the drivers' records, of `name` in the game's data folder.
inline uint32_t data_file_spec(const std::string& name) {
  const uint32_t spec = harness().records + 1024;
  HostFSSpec s = harness().game_folder_spec;
  s.name = name;
  write_fsspec(spec, s);
  return spec;
}

inline void write_host_file(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) std::abort();
}

// Brings the program up, once per process, and with `game_start` the game's start-up and
// main menu too (start_the_game); the targets of the files the start-up reads run it in
// the child instead.
inline void start_the_game() {
  call(game::initialize_application_heap, {});
  call(game::display_main_menu, {});
  harness().game_folder_spec = read_fsspec(game::physics_file_spec.address);
}

// The clock of the whole run: virtual, one millisecond a reading, so that what the game
// times by the clock (a chapter screen's wait at a level change, the start of a game) takes
// the same course in every child, and the same input plays the same game.
inline uint64_t virtual_clock_us = 100000000;
inline uint64_t virtual_ms() { return (virtual_clock_us += 1000) / 1000; }
inline uint64_t virtual_us() { return virtual_clock_us; }
inline void virtual_sleep(uint32_t ms) { virtual_clock_us += uint64_t(ms) * 1000; }

inline void bring_up(bool game_start = true) {
  Harness& h = harness();
  if (!h.scratch.empty()) return;
  platform::set_clocks(virtual_ms, virtual_us);
  platform::set_sleep(virtual_sleep);
  std::error_code ec;
  const fs::path synthetic = VH_FUZZ_SYNTHETIC_GAME;
  h.scratch = fs::temp_directory_path() / ("vexhold-fuzz-" + std::to_string(getpid()));
  fs::remove_all(h.scratch, ec);
  fs::create_directories(h.scratch / "user", ec);
  fs::copy(synthetic, h.scratch / "game", fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "cannot copy %s: %s\n", synthetic.c_str(), ec.message().c_str());
    std::abort();
  }
  h.data_folder = h.scratch / "game" / "Vexhold";
  static std::string scratch = h.scratch.string();
  std::atexit([] {
    std::error_code e;
    fs::remove_all(scratch, e);
  });
  in_process_game::bring_up(h.scratch, std::getenv("VH_FUZZ_VERBOSE") ? LOG_START : 0);
  h.records = kInitialStackPointer - 3000;

  if (game_start) start_the_game();
  // Absent where the build has no coverage counters (the sanitizer build's short runs).
  const uint8_t *counters = __start___sancov_cntrs, *counters_end = __stop___sancov_cntrs;
  if (counters && counters_end > counters) {
    h.counter_bytes = size_t(counters_end - counters);
    void* m = mmap(nullptr, h.counter_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    h.shared_counters = static_cast<uint8_t*>(m);
  }
}

// In a child: its coverage handed to the parent, and its end.
[[noreturn]] inline void leave_child() {
  Harness& h = harness();
  if (h.shared_counters) std::memcpy(h.shared_counters, __start___sancov_cntrs, h.counter_bytes);
  _exit(0);
}

// The game's alerts in a child. A fatal one (severity 0) ends the game: the child's run ends
// well there (a damaged file the game cannot go on with). Any other returns, as the user's
// click on its button would, and the game goes on as it then does: a level that could not
// be loaded ends the new game or the restore (answered false, after the alert), a warning
// after which the game plays on (rebuilt map indexes, a damaged physics file) is played on.
inline bool& alert_shown() {
  static bool shown = false;
  return shown;
}
inline void answer_alerts() {
  game::set_stand_in(game::entry::alert_user, [](GuestContext& c) {
    std::fprintf(stderr, "alert_user(%d, %d, %d, %d)\n", int16_t(c.r[3]), int16_t(c.r[4]), int16_t(c.r[5]),
                 int16_t(c.r[6]));
    alert_shown() = true;
    if (int16_t(c.r[3]) == 0) leave_child();
  });
}

// The exit code of a child whose game refused a file without telling the user why.
constexpr int kSilentRefusal = 4;

// A new game or a restore that answered false. The main menu that calls them then shows the
// pending error in its alert (display_loading_map_error), as this does; a refusal that left
// no error pending, and showed no alert of its own, would tell the user nothing: a finding.
inline void refused(const char* what) {
  if (alert_shown()) return;
  if (call(game::error_pending) & 0xFF) {
    call(game::display_loading_map_error);
    return;
  }
  std::fprintf(stderr, "%s answered false with no error pending and no alert\n", what);
  _exit(kSilentRefusal);
}

// Where the seeds of a target go (VH_FUZZ_SEED_OUT, set by scripts/fuzz), or "".
inline fs::path seed_folder() {
  const char* out = std::getenv("VH_FUZZ_SEED_OUT");
  return out && *out ? fs::path(out) : fs::path();
}
// Copies a file of the game folder in as a seed named `name`.
inline void seed_from(const fs::path& file, const std::string& name) {
  const fs::path out = seed_folder();
  if (out.empty()) return;
  std::error_code ec;
  fs::create_directories(out, ec);
  fs::copy_file(file, out / name, fs::copy_options::overwrite_existing, ec);
}

// The judge of a child's world: the rules a level breaks before its first tick are left
// out of its judging, each alone; every other rule is judged after every tick.
inline game::WorldRulesJudge& world_judge() {
  static game::WorldRulesJudge judge;
  return judge;
}

// The level observer of a child.
inline void note_level_as_loaded() { std::fprintf(stderr, "%s", world_judge().note_level().c_str()); }

// After every tick a child runs: a tick that breaks a rule is a finding.
inline void check_world_after_tick() {
  std::string detail;
  if (const char* name = world_judge().after_tick(detail)) {
    std::fprintf(stderr, "world rule \"%s\" broken after tick %d: %s\n", name,
                 int(game::world().get(game::world_state_data::tick_count)), detail.c_str());
    _exit(3);
  }
}

// A new local game on level `level` of the current map file, as the main menu starts one;
// false when new_game could not load the level.
inline bool start_new_game(int16_t level) { return in_process_game::start_new_game(level, harness().records); }

// The play after a map's new game or a saved game's restore: long enough, and varied enough,
// to reach what the damaged records drive. 10 s of game time (300 ticks) of an input that
// walks the first level's length, back and on, turning to look round now and then, firing
// in bursts and pressing the action key as it goes: the door opens, the lift's switch is
// pressed and the lift rises, the upper hall's alarm wakes the biter, the monsters are hit
// and die, the overhead map is up for a part, and the walk ends through the level's exit on
// the next level (the level left is kept for a revisit). A longer play adds nothing: past
// the exit the walk stands in the next level's first room. play() drives the same input for
// fewer ticks too (the seeds' saved game is made after its first ticks).
constexpr int kPlayTicks = 300;
// A frame is drawn every kFrameEvery ticks rather than after each: the renderer reads the
// whole visible world every frame it draws, and what the damaged records change (a platform's
// heights, a monster's place and shape, a light, a side's texture) lasts over many ticks, so
// that a frame every few ticks draws it all the same, at a third of the cost. The overhead map
// is drawn so too.
constexpr int kFrameEvery = 3;

// The play's walk: legs of walking forward, each followed by a turn about. On the synthetic
// map's first level (a corridor east, 7,424 units long) the first leg reaches the arena, past
// the door, the lift and the upper hall's alarm; the second goes back to the hall; the third
// east again and into the exit, and the last ticks play on the level it leads to.
constexpr int kLegs[] = {85, 30, 1000};  // ticks of walking

// A turn at a set speed (facing units a tick; the yaw the action word carries, which leaves
// no turning speed behind once it is 0), so that turns one way and back cancel exactly.
constexpr uint32_t yaw(int speed) { return 0x00000001u | uint32_t(64 + speed) << 1; }
constexpr int kTurnAboutTicks = 17;  // 16 at 16 a tick: half a turn, then one at rest

// The action flags of tick `t` of the play's input: the walk, with a look round (a turn one
// way and back, 42 degrees each side) every 40 ticks of walking; the trigger held in bursts
// from tick 15 (the weapon is up by then), and the action key pressed every eighth tick.
inline uint32_t play_input(int t) {
  constexpr uint32_t kForward = 0x00004000;
  uint32_t word = kForward;
  int at = t;
  for (int leg : kLegs) {
    if (at < leg) {
      const int look = at % 40;
      if (look >= 19 && look < 24) word |= yaw(12);
      else if (look >= 24 && look < 34) word |= yaw(-12);
      else if (look >= 34 && look < 39) word |= yaw(12);
      else if (look == 39) word |= yaw(0);
      break;
    }
    at -= leg;
    if (at < kTurnAboutTicks) {
      word = yaw(at < kTurnAboutTicks - 1 ? 16 : 0);
      break;
    }
    at -= kTurnAboutTicks;
  }
  if (t % 8 == 4) word |= game::kActionKey;
  if (t >= 15 && t % 24 < 9) word |= game::kActionTrigger;
  return word;
}

// What a play met, counted for the runs by hand (VH_FUZZ_VERBOSE), from the raw records (held
// to their tables' capacities: the records may be damaged).
struct PlayTally {
  int ticks = 0, frames = 0, map_ticks = 0;
  int platform_ticks = 0;  // ticks in which a platform moved
  int panels_changed = 0, monsters_woke = 0, monsters_hit = 0, monsters_killed = 0, player_hit = 0;
  struct Seen {
    std::vector<int32_t> heights;  // each platform's floor and ceiling
    std::vector<uint16_t> panel_flags;
    std::vector<int32_t> monster_flags, monster_vitality;
    int32_t energy = 0;
  } last;

  Seen look() const {
    Seen s;
    const uint32_t platform_block = game::platforms.get();
    const int platforms = std::clamp<int>(game::world().get(game::world_state_data::platform_count), 0, 64);
    for (int i = 0; platform_block && i < platforms; ++i) {
      const uint32_t at = platform_block + uint32_t(i) * game::platform_data::kSize;
      s.heights.push_back(load<int16_t>(at + 22) * 65536 + load<uint16_t>(at + 24));
    }
    const uint32_t side_block = game::sides.get();
    const int sides = std::clamp<int>(game::world().get(game::world_state_data::side_count), 0, 4096);
    for (int i = 0; side_block && i < sides; ++i)
      s.panel_flags.push_back(load<uint16_t>(side_block + uint32_t(i) * game::side_data::kSize + 2) & 0x0007);
    const uint32_t monster_block = game::monsters.get();
    for (int i = 0; monster_block && i < game::kMaximumMonsters; ++i) {
      const uint32_t at = monster_block + uint32_t(i) * game::monster_data::kSize;
      s.monster_flags.push_back(load<int16_t>(at) == 0 ? 0 : load<uint16_t>(at + 4));  // a player's type: not counted
      s.monster_vitality.push_back(load<int16_t>(at + 2));
    }
    const uint32_t player_block = game::players.get();
    if (player_block) s.energy = load<int16_t>(player_block + 68);
    return s;
  }
  void count(const Seen& now) {
    if (now.heights.size() == last.heights.size() && now.heights != last.heights) ++platform_ticks;
    for (size_t i = 0; i < std::min(now.panel_flags.size(), last.panel_flags.size()); ++i)
      panels_changed += now.panel_flags[i] != last.panel_flags[i];
    for (size_t i = 0; i < std::min(now.monster_flags.size(), last.monster_flags.size()); ++i) {
      const bool was_used = last.monster_flags[i] & game::kMonsterUsed, used = now.monster_flags[i] & game::kMonsterUsed;
      monsters_woke += used && !(last.monster_flags[i] & game::kMonsterActive) && (now.monster_flags[i] & game::kMonsterActive);
      monsters_hit += was_used && used && last.monster_vitality[i] > 0 && now.monster_vitality[i] < last.monster_vitality[i];
      monsters_killed += was_used && !used;
    }
    player_hit += now.energy < last.energy;
    last = now;
  }
  std::string said() const {
    char text[320];
    std::snprintf(text, sizeof text,
                  "play: %d ticks, %d frames, the overhead map up for %d; a platform moved in %d ticks; %d panel "
                  "changes; monsters woke %d, hit %d, killed %d; the player hit %d times\n",
                  ticks, frames, map_ticks, platform_ticks, panels_changed, monsters_woke, monsters_hit,
                  monsters_killed, player_hit);
    return text;
  }
};

// Whether the game still plays: a level change that failed, or the end of the game, leaves it.
inline bool game_plays() {
  const int16_t state = game::game_state_record().get(game::game_state_data::state);
  return state == game::game_state_playing || state == game::game_state_changing_level;
}

// `ticks` world ticks of play_input, a frame drawn every `frame_every` ticks and after the
// last; the overhead map is up for ticks 120 to 149 and the last 30 (the second half of a
// shorter play). Play stops where the game ends the level or the game.
inline void play(int ticks = kPlayTicks, int frame_every = kFrameEvery) {
  const uint32_t word_at = harness().records + 1200;
  const bool verbose = std::getenv("VH_FUZZ_VERBOSE") != nullptr;
  if (verbose)
    std::fprintf(stderr, "playing level %d: %d polygons, %d players\n",
                 game::world().get(game::world_state_data::level_number),
                 game::world().get(game::world_state_data::polygon_count),
                 game::world().get(game::world_state_data::player_count));
  PlayTally tally;
  if (verbose) tally.last = tally.look();
  uint32_t since_frame = 0;
  bool map_up = false;
  for (int t = 0; t < ticks && game_plays(); ++t) {
    const bool map_wanted = (t >= 120 && t < 150) || t >= ticks - std::min(30, ticks / 2);
    if (map_wanted != map_up) call(game::set_overhead_map_status, {map_wanted ? 1u : 0u});
    map_up = map_wanted;
    // The play's input alone: a level change starts the game anew with the keyboard's
    // controller on, which would queue what the host's keyboard and clock give.
    game::input_controller_active.set(0);
    store<uint32_t>(word_at, play_input(t));
    call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
    game::heartbeat_count.set(game::world().get(game::world_state_data::tick_count) + 1);
    since_frame += call(game::update_world, {});
    if (!game_plays()) break;
    if (t % frame_every == frame_every - 1 || t == ticks - 1) {
      call(game::render_screen, {since_frame});
      since_frame = 0;
      ++tally.frames;
    }
    if (verbose) {
      ++tally.ticks;
      tally.map_ticks += map_up;
      tally.count(tally.look());
      if (t % 25 == 0) {
        const uint32_t p = game::players.get();
        std::fprintf(stderr, "tick %d: the player at (%d, %d) facing %d in polygon %d\n", t, load<int16_t>(p + 42),
                     load<int16_t>(p + 44), load<int16_t>(p + 56), load<int16_t>(p + 64));
      }
    }
  }
  if (verbose) std::fprintf(stderr, "%s", tally.said().c_str());
}

// Runs `drive` in a child forked from the brought-up state; a finding aborts the process.
inline void run_in_child(const std::function<void()>& drive) {
  Harness& h = harness();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], 2);
    // The fuzzer's own alarm handler would let the child run on: a hung child must end.
    signal(SIGALRM, SIG_DFL);
    alarm(kBlockedSeconds);
    const rlimit cpu{kHangSeconds, kHangSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    signal(SIGPIPE, SIG_IGN);
    log_stream = stderr;
    answer_alerts();
    game::set_level_observer(note_level_as_loaded);
    game::set_tick_observer(check_world_after_tick);
    drive();
    leave_child();
  }
  close(pipe_fds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, size_t(n));
    if (output.size() > 65536 && !std::getenv("VH_FUZZ_VERBOSE")) output.erase(0, output.size() - 32768);
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const bool good = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (std::getenv("VH_FUZZ_VERBOSE")) std::fprintf(stderr, "%s", output.c_str());
  if (!good) {
    const bool signalled = WIFSIGNALED(status);
    const int sig = signalled ? WTERMSIG(status) : 0;
    char ending[160];
    std::snprintf(ending, sizeof ending, "\n==== the game's run ended with %s %d%s\n",
                  signalled ? "signal" : "exit code", signalled ? sig : WEXITSTATUS(status),
                  sig == SIGXCPU                           ? " (a hang: it spent its processor time)"
                  : sig == SIGALRM                         ? " (a hang: blocked past its wall-clock limit)"
                  : !signalled && WEXITSTATUS(status) == 3 ? " (a broken world rule)"
                  : !signalled && WEXITSTATUS(status) == kSilentRefusal
                      ? " (a file refused with no alert)"
                      : "");
    output += ending;
    if (VHFuzzKeepGoing && VHFuzzKeepGoing(output.c_str())) return;
    std::fprintf(stderr, "%s", output.c_str());
    std::abort();
  }
  // The child's coverage as the fuzzer's own.
  if (h.shared_counters) {
    for (size_t i = 0; i < h.counter_bytes; ++i) __start___sancov_cntrs[i] |= h.shared_counters[i];
    std::memset(h.shared_counters, 0, h.counter_bytes);
  }
}

}  // namespace game_fuzz
