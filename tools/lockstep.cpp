#include "lockstep.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "enhancements/frame_pacing.h"
#include "platform/host_os.h"
#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/display.h"
#include "presentation/scripted_input.h"
#include "runtime/timer.h"
#include "runtime/translated.h"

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
namespace {

constexpr uint64_t kStepUs = 10;                  // one clock reading
constexpr int64_t kStartDate = 1767225600;        // 2026-01-01 00:00 UTC
uint64_t g_now_us = 0;
uint64_t g_frames_pulled = 0;
int64_t g_last_present_ns = 0;
MillisecondObserver g_ms_observer = nullptr;

// Each whole second the clock passes is told on standard error, so that a runner tells a run
// whose clock stands still (a hang) from one that a busy machine slows. One write per line.
void tell_second(uint64_t second) {
  char line[48];
  const int n = std::snprintf(line, sizeof line, "lockstep clock: %llu s\n", static_cast<unsigned long long>(second));
  if (n > 0) std::fwrite(line, 1, size_t(n), stderr);
}

void advance(uint64_t us) {
  const uint64_t before_ms = g_now_us / 1000;
  g_now_us += us;
  if (g_now_us / 1000 != before_ms) poll_flag.store(1, std::memory_order_relaxed);
  if (g_now_us / 1000000 != before_ms / 1000) tell_second(g_now_us / 1000000);
  if (g_ms_observer && g_now_us / 1000 != before_ms) g_ms_observer(g_now_us / 1000);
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

}  // namespace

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

void set_millisecond_observer(MillisecondObserver observer) { g_ms_observer = observer; }

void install_if_asked() {
  if (const char* v = std::getenv("VH_TEST_LOCKSTEP"); v && std::strcmp(v, "1") == 0) install();
}

}  // namespace lockstep
