// The program built for the synthetic game folder: the game's own routine table, accepting
// the synthetic application's digest (written by make_synthetic_game at build time) in
// place of the digest given at configure time.
//
// Test-only settings, read here and nowhere in the shipped program:
// - VH_TEST_LOCKSTEP=1 runs the game on a virtual clock, so that the same VH_INPUT gives
//   the same run bit for bit, as fast as the processor allows (see Lockstep below).
// - VH_TEST_TICK_HASHES=<file> writes a line "<tick count> <hash of the world>" after every
//   world tick.
// - VH_TEST_ITEM_STATE=<file> writes a line "<tick count> <screen item state>" after every
//   world tick: the viewed player's item flag, item on display and item asked for next, the
//   view's item graphic and item movie statuses and its item-shown byte, the slide offset,
//   the weapon kept while an item is open, the weapon in hand and the weapon wanted, and the
//   screen mode's size and high resolution. The slide and the screen's switches are not part
//   of the world, but the frames drawn move them.
// After every world tick the world's rules are checked (game/world/world_invariants.h): the
// first one broken ends the run with a fatal error naming the rule and the tick.
// - VH_TEST_SHOT_TIMES=<ms>,<ms>,... takes the screenshots (with VH_SHOT_DIR) at these times
//   of the presenter's clock, in place of one every VH_SHOT_MS: on the virtual clock, the
//   same moments of the same run every time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "enhancements/frame_pacing.h"
#include "game/actors/items.h"
#include "game/actors/players.h"
#include "game/actors/weapons.h"
#include "game/render/frame.h"
#include "game/render/screen.h"
#include "game/render/view.h"
#include "game/world/world.h"
#include "game/world/world_hash.h"
#include "game/world/world_invariants.h"
#include "platform/host_os.h"
#include "platform/host_path.h"
#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/display.h"
#include "presentation/scripted_input.h"
#include "runtime/fatal.h"
#include "runtime/startup.h"
#include "runtime/timer.h"
#include "runtime/translated.h"
#include "synthetic_digest.h"
#include "translation/program.h"

namespace {

// The lockstep run. One virtual clock stands in for every clock the program reads:
// - each reading of the platform clocks (and of the frame pacer's) advances it by a fixed
//   step, so that a loop that waits on a clock always gets there;
// - a sleep advances it by what was asked for, without waiting;
// - the presenter (screenshots, VH_RUN_SECONDS) and the input script (VH_INPUT's due times)
//   read it without advancing it;
// - the poll flag, which a host thread sets every millisecond in a normal run, is set
//   whenever the clock passes a whole millisecond;
// - the audio output, which SDL's audio thread pulls in real time in a normal run, is
//   pulled on the main thread, one buffer each time the clock passes its due time, at the
//   poll routine, every import call and every sleep (never under the audio lock);
// - the input script is held back to the earliest armed Time Manager task, so that a
//   task (the game's input sampling above all) sees the input due by its own deadline,
//   however late its poll came: the world's ticks then get the same input whatever else
//   the run draws between them (unless that task has stalled: see input_clock);
// - the wall clock starts at a fixed date and follows the virtual clock.
// Everything runs on the main thread: no timer thread and no audio thread are started.
namespace lockstep {

constexpr uint64_t kStepUs = 10;                  // one clock reading
constexpr int64_t kStartDate = 1767225600;        // 2026-01-01 00:00 UTC
uint64_t g_now_us = 0;
uint64_t g_frames_pulled = 0;
int64_t g_last_present_ns = 0;

void advance(uint64_t us) {
  const uint64_t before_ms = g_now_us / 1000;
  g_now_us += us;
  if (g_now_us / 1000 != before_ms) poll_flag.store(1, std::memory_order_relaxed);
}

void pull_audio() {
  const uint64_t due = g_now_us * uint64_t(kOutputRate) / 1000000u;
  while (g_frames_pulled + kOutputBufferFrames <= due) {
    audio_pull_buffer();
    g_frames_pulled += kOutputBufferFrames;
  }
}

uint64_t read_ms() {
  advance(kStepUs);
  return g_now_us / 1000;
}
uint64_t read_us() {
  advance(kStepUs);
  return g_now_us;
}
void sleep(uint32_t ms) {
  advance(uint64_t(ms) * 1000);
  pull_audio();
}
int64_t wall_clock() { return kStartDate + int64_t(g_now_us / 1000000); }

uint64_t display_clock() {
  g_last_present_ns = int64_t(g_now_us) * 1000;
  return g_now_us / 1000;
}

// A task left waiting this far behind the clock is not being run at all (a modal loop of
// the Toolbox runs no guest code, so no poll reaches the tasks): it holds no input back, or
// the keys that end such a loop would never come.
constexpr uint64_t kStalledTaskUs = 100000;

uint64_t input_clock() {
  const double bound = earliest_task_deadline_us();
  const bool held = bound < double(g_now_us) && double(g_now_us) - bound < double(kStalledTaskUs);
  return (held ? uint64_t(bound) : g_now_us) / 1000;
}

void poll_work(GuestContext&) { pull_audio(); }

int64_t pacing_now_ns() { return int64_t(read_us()) * 1000; }
void pacing_sleep_1ms() { sleep(1); }
void pacing_yield() { advance(kStepUs); }
bool pacing_composition(double&, double&) { return false; }
void pacing_present_times(int64_t& before, int64_t& after) { before = after = g_last_present_ns; }

const PacingHost kPacingHost{pacing_now_ns,        pacing_sleep_1ms,     pacing_yield, pacing_composition,
                             pacing_present_times, display_refresh_rate, vsync_enabled};

void install() {
  platform::set_clocks(read_ms, read_us);
  platform::set_sleep(sleep);
  platform::set_wall_clock(wall_clock);
  set_timer_thread_enabled(false);
  set_poll_work(poll_work);
  set_audio_pulled(true);
  display_set_clock(display_clock);
  set_input_script_clock(input_clock);
  pacing_set_host(&kPacingHost);
}

}  // namespace lockstep

std::FILE* g_tick_hashes = nullptr;
std::FILE* g_item_state = nullptr;

void write_item_state(int tick) {
  using namespace game;
  const uint32_t player = current_player.address() != 0 ? current_player.get() : 0;
  const uint32_t view = world_view.address() != 0 ? world_view.get() : 0;
  if (player == 0 || view == 0 || player_weapons.get() == 0) {
    std::fprintf(g_item_state, "%d none\n", tick);
  } else {
    const Ref<player_data> p{player};
    const Ref<view_data> v{view};
    const Ref<player_weapon_data> w = weapons_of(current_player_index.get());
    const Ref<screen_mode_data> mode = screen_mode_record();
    std::fprintf(g_item_state,
                 "%d flag %d item %d next %d graphic %d movie %d shown %d slide %d kept %d weapon %d %d mode %d %d\n",
                 tick, (p.get(player_data::flags) & kPlayerHasScreenItemOpen) != 0, p.get(player_data::screen_item),
                 p.get(player_data::next_screen_item), v.get(view_data::item_graphic_status),
                 v.get(view_data::item_movie_status), v.get(view_data::screen_item_shown), item_slide_offset.get(),
                 saved_current_weapon.get(), w.get(player_weapon_data::current_weapon),
                 w.get(player_weapon_data::desired_weapon), mode.get(screen_mode_data::size),
                 mode.get(screen_mode_data::high_resolution));
  }
  std::fflush(g_item_state);
}

// VH_TEST_WORLD_RULES=0 leaves the rules unchecked: for runs on damaged game files, whose
// levels may break a rule of the running world from their first tick (what the file says,
// not what the game did) and which are judged only on ending by themselves.
bool g_check_world_rules = true;

void after_tick() {
  const int tick = int(game::world().get(game::world_state_data::tick_count));
  if (g_tick_hashes) {
    std::fprintf(g_tick_hashes, "%d %016llx\n", tick, static_cast<unsigned long long>(game::world_hash()));
    std::fflush(g_tick_hashes);  // the run ends by exiting the process, without clean-up
  }
  if (g_item_state) write_item_state(tick);
  std::string detail;
  if (!g_check_world_rules) return;
  if (const char* rule = game::first_broken_world_rule(game::kRuleAfterTick, detail))
    fatal_error("world rule \"%s\" broken after tick %d: %s", rule, tick, detail.c_str());
}

// "500,1250,..." as milliseconds; false when an entry is not a number.
bool parse_shot_times(const char* text, std::vector<uint64_t>& out) {
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (end == p || (*end != ',' && *end != '\0')) return false;
    out.push_back(v);
    p = *end ? end + 1 : end;
  }
  return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  use_application_digest(VH_SYNTHETIC_APPLICATION_DIGEST);
  if (const char* v = std::getenv("VH_TEST_LOCKSTEP"); v && std::strcmp(v, "1") == 0) lockstep::install();
  if (const char* path = std::getenv("VH_TEST_TICK_HASHES"); path && *path) {
    g_tick_hashes = platform::open_host_file(platform::host_path(platform::env_utf8("VH_TEST_TICK_HASHES")), "w");
    if (!g_tick_hashes) {
      std::fprintf(stderr, "VH_TEST_TICK_HASHES: %s cannot be opened for writing\n", path);
      return 1;
    }
  }
  if (const char* path = std::getenv("VH_TEST_ITEM_STATE"); path && *path) {
    g_item_state = platform::open_host_file(platform::host_path(platform::env_utf8("VH_TEST_ITEM_STATE")), "w");
    if (!g_item_state) {
      std::fprintf(stderr, "VH_TEST_ITEM_STATE: %s cannot be opened for writing\n", path);
      return 1;
    }
  }
  if (const char* v = std::getenv("VH_TEST_WORLD_RULES"); v && std::strcmp(v, "0") == 0) g_check_world_rules = false;
  game::set_tick_observer(after_tick);
  if (const char* times = std::getenv("VH_TEST_SHOT_TIMES"); times && *times) {
    std::vector<uint64_t> list;
    if (!parse_shot_times(times, list)) {
      std::fprintf(stderr, "VH_TEST_SHOT_TIMES: \"%s\" is not a list of milliseconds separated by commas\n", times);
      return 1;
    }
    display_set_shot_times(std::move(list));
  }
  return program_main(argc, argv);
}
