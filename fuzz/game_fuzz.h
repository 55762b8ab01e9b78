// What the fuzz targets of the game's own files share: the program brought up once in the
// process on a scratch copy of the synthetic game folder the build wrote, and the game's
// start-up run to its main menu; then, for every input, the input written over one of the
// game's files and the game driven through the routines that read it, in a child process
// forked from that state. The child starts every input from the same state whatever the last
// one did, and hands its coverage back to the fuzzer.
//
// A child's run ends well when it is done, or at the game's alert (where a damaged file must
// end; the child leaves there). Anything else is a finding: a signal (a host crash, a
// sanitizer report, the hang alarm) or an exit with another code (a guest fault or an
// uncaught exception is reported and ends with code 2; a world that breaks one of its rules
// after a tick, which a file the game let through must never make, with code 3). The parent then prints the child's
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
#include "game/world/world.h"
#include "game/world/world_hash.h"
#include "game/world/world_invariants.h"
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

inline void bring_up(bool game_start = true) {
  Harness& h = harness();
  if (!h.scratch.empty()) return;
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

// The game's alert ends a child's run well: a damaged file was refused.
inline void leave_at_alerts() {
  game::set_stand_in(game::entry::alert_user, [](GuestContext& c) {
    std::fprintf(stderr, "alert_user(%d, %d, %d, %d)\n", int16_t(c.r[3]), int16_t(c.r[4]), int16_t(c.r[5]),
                 int16_t(c.r[6]));
    leave_child();
  });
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

// Ticks of play long enough for the weapon in hand to come up (the synthetic rifle takes 15)
// and for its shots to cross the level.
constexpr int kShootingTicks = 48;

// `ticks` world ticks of one input word each (turning on the spot with the trigger held, so
// that the shots go out through every line round the player), a frame drawn after each, the
// overhead map shown for the second half.
inline void play(int ticks) {
  const uint32_t word_at = harness().records + 1200;
  if (std::getenv("VH_FUZZ_VERBOSE"))
    std::fprintf(stderr, "playing level %d: %d polygons, %d players\n",
                 game::world().get(game::world_state_data::level_number),
                 game::world().get(game::world_state_data::polygon_count),
                 game::world().get(game::world_state_data::player_count));
  for (int t = 0; t < ticks; ++t) {
    if (t == ticks / 2) call(game::set_overhead_map_status, {1});
    const uint32_t word = 0x00000004u | game::kActionTrigger;
    store<uint32_t>(word_at, word);
    call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
    game::heartbeat_count.set(game::world().get(game::world_state_data::tick_count) + 1);
    const uint32_t ran = call(game::update_world, {});
    call(game::render_screen, {ran});
  }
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
    leave_at_alerts();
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
