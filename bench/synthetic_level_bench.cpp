// The synthetic game's level 0 played in this process, unthrottled: the program's own start
// (the synthetic application verified and loaded, the Toolbox, the display under SDL's
// dummy driver, the mixer, the timer thread, the enhancements' hooks), the game's own
// start-up (initialize_application_heap) and main menu, then a new game through the game's
// own new_game and start_game, which load level 0 of the map file from the game folder the
// build writes (build/synthetic/game, made by the independent writers of tests/support).
//
// Run it (headless; nothing is needed but a built tree):
//   scripts/build build
//   build/bench/vexhold_bench --benchmark_filter=SyntheticLevel
// The game folder is copied into a scratch folder first, and the preferences and
// "vexhold.ini" are kept there, so the build's folder and the user's files are never touched.
//
// Each tick the player's input is the same word (turning on the spot, so that the view sweeps
// the level and the player stays at the start, away from its exits), queued through the game's queue_action_flags, and the
// heartbeat is moved one tick ahead, so that every update_world runs exactly one tick with no
// wait on real time. The keyboard controller stays off, so the real-time sampling task adds
// nothing. The new game has a fixed random seed; the prologue and chapter screens a new game
// shows first are left out (they only wait). Smooth motion and vsync are off: one frame per
// tick, drawn the moment the tick is done. The screen mode is the full-screen 3D view at 8 bits
// with high resolution, the mode the tall view and the side panels work in.
//
//  BM_SyntheticLevelWorld: update_world alone. Counters: ticks_per_s, over_30 (ticks_per_s
//    against the original's 30 ticks a second).
//  BM_SyntheticLevelFrame/<size>: the game's frame after each tick: render_screen (the 3D
//    view, then update_screen's frame copy, whose CopyBits to the screen makes the presenter
//    convert and present the frame to SDL). Sizes: 640x480, hires1080 (the tall view of 1,080
//    lines: 1,440 x 1,080) and widescreen16x9 (852 x 480). Counters: fps, over_30 (fps against
//    30), view_w and view_h (the world's size measured after the switch), and the shares of
//    the whole frame (tick included): world_share (update_world), render_share (render_screen
//    up to the frame copy: the renderer), copy_share (update_screen less the presenter: the
//    frame copy, and for the tall view and the panels their capture) and present_share
//    (present_frame from its start to the end of its SDL present).
// The level goes on from one benchmark to the next, so later ones play later ticks of it.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "enhancements/enhancement_hooks.h"
#include "enhancements/hires.h"
#include "enhancements/port_options.h"
#include "enhancements/smooth_motion.h"
#include "game/actors/players.h"
#include "game/files/levels.h"
#include "game/files/preferences.h"
#include "game/hooks.h"
#include "game/render/screen.h"
#include "game/render/view.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/world/world.h"
#include "platform/platform.h"
#include "presentation/display.h"
#include "presentation/presenter_hooks.h"
#include "runtime/config.h"
#include "runtime/fatal.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/startup.h"
#include "runtime/timer.h"
#include "translation/program.h"

namespace VH_BENCH_UNIT {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using game::load;
using game::store;

constexpr double kOriginalTicksPerSecond = 30.0;
constexpr int16_t kLevel = 0;
constexpr uint16_t kRandomSeed = 0x1234;
constexpr int32_t kTallLines = 1080;
// Action flags: turn toward increasing facing.
constexpr uint32_t kTurn = 0x00000004;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// When each part of the last frame began and ended, and when the presenter read its clock
// during the frame copy (it reads it once as it starts; the unforced presents the event pump
// asks for read it too, and return at once).
struct FrameTimes {
  Clock::time_point render_begin, copy_begin, copy_end;
  std::vector<Clock::time_point> presenter_reads;
  bool copying = false;
};
FrameTimes g_times;

uint32_t timed_render_screen(GuestContext& ctx) {
  g_times.render_begin = Clock::now();
  if (interp_render_screen_hook(ctx) == 0) game::render_screen_body(ctx);
  return 1;
}
uint32_t timed_update_screen(GuestContext& ctx) {
  g_times.presenter_reads.clear();
  g_times.copying = true;
  g_times.copy_begin = Clock::now();
  hires_update_screen_hook(ctx);
  g_times.copy_end = Clock::now();
  g_times.copying = false;
  return 1;
}
uint64_t presenter_clock() {
  if (g_times.copying) g_times.presenter_reads.push_back(Clock::now());
  return SDL_GetTicks64();
}
// The time of the present made during the last frame copy: from the presenter's last clock
// reading before the end of its SDL present to that end; 0 when it presented nothing then.
double present_seconds() {
  Clock::time_point before, after;
  last_present_times(before, after);
  if (after < g_times.copy_begin || after > g_times.copy_end) return 0;
  double shown = 0;
  for (const Clock::time_point& read : g_times.presenter_reads)
    if (read <= after) shown = seconds(read, after);
  return shown;
}

class Level {
 public:
  // Starts the program and the game once per process; false with `error` set when it cannot.
  bool start(std::string& error) {
    if (tried_) {
      error = error_;
      return ok_;
    }
    tried_ = true;
    ok_ = start_once();
    error = error_;
    return ok_;
  }

  // One tick of the fixed input; the number of ticks update_world ran (1, unless the level
  // changed or the game ended).
  uint32_t tick() {
    const uint32_t word = kTurn;
    store<uint32_t>(input_word_, word);
    call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), input_word_, 1});
    game::heartbeat_count.set(game::world().get(game::world_state_data::tick_count) + 1);
    return call(game::update_world, {});
  }
  void render(uint32_t ticks) { call(game::render_screen, {ticks}); }

  // The tall view's lines (0: none) and the widescreen setting ("0" or an aspect), applied as
  // the options dialog applies them during play; false with `error` set when the world did
  // not take the expected size.
  bool set_size(int32_t lines, const char* widescreen, std::string& error) {
    hires_set_lines(lines);
    if (std::string(widescreen) == "0") {
      widescreen_set(false);
    } else {
      cfg_set("VH_WIDESCREEN", widescreen);
      widescreen_set(true);
    }
    hires_reapply_screen_mode(main_context);
    const int32_t width = lines > 0 ? hires_width() : 640 + 2 * side_margin_width();
    const int32_t height = lines > 0 ? lines : 480;
    if (view_width() != width || view_height() != height) {
      error = "the world is " + std::to_string(view_width()) + "x" + std::to_string(view_height()) + ", not " +
              std::to_string(width) + "x" + std::to_string(height);
      return false;
    }
    return true;
  }
  int32_t view_width() const { return game::Ref<game::view_data>{game::world_view.get()}.get(game::view_data::screen_width); }
  int32_t view_height() const {
    return game::Ref<game::view_data>{game::world_view.get()}.get(game::view_data::screen_height);
  }
  // Why the world no longer runs (empty while it does).
  std::string stopped() const {
    auto w = game::world();
    if (w.get(game::world_state_data::level_number) != kLevel)
      return "the player left level 0 (now level " + std::to_string(w.get(game::world_state_data::level_number)) + ")";
    return "update_world ran no tick (the game ended)";
  }

  ~Level() {
    if (!scratch_.empty()) {
      std::error_code ec;
      fs::remove_all(scratch_, ec);
    }
  }

 private:
  uint32_t call(HostRoutine routine, std::initializer_list<uint32_t> args) {
    GuestContext& ctx = main_context;
    int i = 3;
    for (uint32_t a : args) ctx.r[i++] = a;
    routine(ctx);
    return ctx.r[3];
  }

  bool fail(const std::string& what) {
    error_ = what;
    return false;
  }

  bool start_once() {
    const fs::path synthetic = fs::path(platform::executable_dir()) / ".." / "synthetic";
    const fs::path game_folder = synthetic / "game";
    std::error_code ec;
    if (!fs::is_regular_file(game_folder / "Vexhold" / "Vexhold", ec))
      return fail("no synthetic game folder at " + game_folder.string() + " (build the whole tree first)");
    // The application's digest, as the build wrote it for the program made for this folder.
    std::ifstream header(synthetic / "synthetic_digest.h");
    std::stringstream text;
    text << header.rdbuf();
    std::smatch m;
    const std::string header_text = text.str();
    if (!std::regex_search(header_text, m, std::regex("DIGEST \"([0-9a-f]{40})\"")))
      return fail("no digest in " + (synthetic / "synthetic_digest.h").string());
    digest_ = m[1];

    scratch_ = fs::temp_directory_path() / ("vexhold-level-bench-" + std::to_string(getpid()));
    fs::remove_all(scratch_, ec);
    fs::create_directories(scratch_ / "user", ec);
    fs::copy(game_folder, scratch_ / "game", fs::copy_options::recursive, ec);
    if (ec) return fail("cannot copy the game folder into " + scratch_.string() + ": " + ec.message());

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("VH_GAME_DIR", (scratch_ / "game").c_str(), 1);
    setenv("VH_USER_DIR", (scratch_ / "user").c_str(), 1);
    // What this benchmark sets itself, or what would change what it measures.
    for (const char* name : {"VH_WIDESCREEN", "VH_HIRES", "VH_INTERPOLATE", "VH_VSYNC", "VH_MAX_FPS", "VH_FULLSCREEN",
                             "VH_INPUT", "VH_RUN_SECONDS", "VH_SHOT_DIR", "VH_SHOT_MS", "VH_AUDIO_DUMP", "VH_WATCH",
                             "VH_FRAMELOG", "VH_SCALE"})
      unsetenv(name);
    config_use_path((scratch_ / "vexhold.ini").string());
    cfg_set("VH_INTERPOLATE", "0");
    cfg_set("VH_VSYNC", "0");
    cfg_set("VH_WIDESCREEN", "0");
    cfg_set("VH_HIRES", "0");

    // The program's start (runtime/startup.cpp), up to the game's own start.
    log_init();
    use_application_digest(digest_.c_str());
    bring_up_system();
    game::set_routine_hook(game::Hooked::render_screen, timed_render_screen);
    game::set_routine_hook(game::Hooked::update_screen, timed_update_screen);
    display_set_clock(presenter_clock);

    main_context = GuestContext{};
    main_context.r[1] = kInitialStackPointer - 1024;
    main_context.r[2] = kGameTocValue;
    crash_context = &main_context;
    // The records a new game is given, above the stack the calls use.
    const uint32_t records = kInitialStackPointer - 1000;
    const uint32_t information = records, starts = records + 20, entry = starts + 8 * 40;
    input_word_ = entry + game::entry_point::kSize + 2;

    // The game's start-up and its main menu; then New Game as begin_game starts a local
    // game, at the full-screen view.
    call(game::initialize_application_heap, {});
    call(game::display_main_menu, {});
    call(game::mark_collection, {uint32_t(game::kMenuCollection), 0});
    auto mode = game::screen_mode_record();
    mode.set(game::screen_mode_data::size, 0);
    mode.set(game::screen_mode_data::acceleration, game::kNoAcceleration);
    mode.set(game::screen_mode_data::high_resolution, 1);

    using I = game::game_information_data;
    game::Ref<I> info{information};
    info.set(I::time_limit, game::kLocalTimeLimit);
    info.set(I::game_type, 0);
    info.set(I::game_options, game::kLocalGameOptions);
    info.set(I::kill_limit, 0);
    info.set(I::random_seed, kRandomSeed);
    info.set(I::difficulty_level, int16_t(call(game::get_difficulty_level, {})));
    for (uint32_t i = 0; i < 4; ++i) info.set(I::reserved, i, 0);
    std::memset(guest_ptr(starts), 0, 8 * 40);
    using S = game::player_start_data;
    game::Ref<S> start{starts};
    start.set(S::team, 1);
    start.set(S::identifier, 0);
    // The player's colour and name from the preferences, the name cut to the start's room.
    game::Ref<game::player_preferences_data> preferences{game::player_preferences.get()};
    start.set(S::color, preferences.get(game::player_preferences_data::color));
    const uint32_t name = preferences.address + game::player_preferences_data::name.offset;
    const uint32_t length = std::min<uint32_t>(load<uint8_t>(name), game::kStartNameLength);
    for (uint32_t i = 0; i < length; ++i) start.set(S::name, i, load<uint8_t>(name + 1 + i));
    start.set(S::name, length, 0);
    game::Ref<game::entry_point> where{entry};
    std::memset(guest_ptr(entry), 0, game::entry_point::kSize);
    where.set(game::entry_point::level_number, kLevel);

    if (call(game::new_game, {1, 0, information, starts, entry}) == 0) return fail("new_game could not load level 0");
    call(game::start_game, {uint32_t(game::kLocalGame), 0});
    // The benchmark feeds the input; the real-time sampling task stays idle.
    game::input_controller_active.set(0);

    auto w = game::world();
    if (w.get(game::world_state_data::level_number) != kLevel || w.get(game::world_state_data::polygon_count) <= 0 ||
        w.get(game::world_state_data::player_count) != 1)
      return fail("level 0 is not in play after the new game");
    if (view_width() != 640 || view_height() != 480)
      return fail("the world is " + std::to_string(view_width()) + "x" + std::to_string(view_height()) +
                  ", not the full-screen 640x480");
    return true;
  }

  bool tried_ = false, ok_ = false;
  std::string error_, digest_;
  fs::path scratch_;
  uint32_t input_word_ = 0;
};

Level& level() {
  static Level l;
  return l;
}

void BM_SyntheticLevelWorld(benchmark::State& state) {
  std::string error;
  if (!level().start(error) || !level().set_size(0, "0", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double world = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    const uint32_t ran = level().tick();
    world += seconds(t0, Clock::now());
    if (ran != 1) {
      state.SkipWithError(level().stopped().c_str());
      return;
    }
  }
  const double ticks_per_s = double(state.iterations()) / world;
  state.counters["ticks_per_s"] = ticks_per_s;
  state.counters["over_30"] = ticks_per_s / kOriginalTicksPerSecond;
}
BENCHMARK(BM_SyntheticLevelWorld)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SyntheticLevelFrame(benchmark::State& state, int32_t lines, const char* widescreen) {
  std::string error;
  if (!level().start(error) || !level().set_size(lines, widescreen, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double total = 0, world = 0, render = 0, copy = 0, present = 0;
  int64_t presents = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    const uint32_t ran = level().tick();
    const Clock::time_point t1 = Clock::now();
    if (ran != 1) {
      state.SkipWithError(level().stopped().c_str());
      return;
    }
    level().render(ran);
    const Clock::time_point t2 = Clock::now();
    const double shown = present_seconds();
    if (shown > 0) ++presents;
    total += seconds(t0, t2);
    world += seconds(t0, t1);
    render += seconds(g_times.render_begin, g_times.copy_begin);
    copy += seconds(g_times.copy_begin, g_times.copy_end) - shown;
    present += shown;
  }
  if (presents != state.iterations()) {
    state.SkipWithError(("the frame was presented " + std::to_string(presents) + " times in " +
                         std::to_string(state.iterations()) + " frames")
                            .c_str());
    return;
  }
  const double fps = double(state.iterations()) / total;
  state.counters["fps"] = fps;
  state.counters["over_30"] = fps / kOriginalTicksPerSecond;
  state.counters["view_w"] = level().view_width();
  state.counters["view_h"] = level().view_height();
  state.counters["world_share"] = world / total;
  state.counters["render_share"] = render / total;
  state.counters["copy_share"] = copy / total;
  state.counters["present_share"] = present / total;
}
BENCHMARK_CAPTURE(BM_SyntheticLevelFrame, 640x480, 0, "0")->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticLevelFrame, hires1080, kTallLines, "0")
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticLevelFrame, widescreen16x9, 0, "16:9")
    ->Iterations(600)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace VH_BENCH_UNIT
