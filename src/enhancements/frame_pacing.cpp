// Frame pacing and the frame log (see frame_pacing.h).
#include "enhancements/frame_pacing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "enhancements/smooth_motion.h"
#include "platform/display_timing.h"
#include "platform/platform.h"
#include "presentation/display.h"
#include "runtime/config.h"

namespace {

// Chooses when a smooth-motion frame should reach the display and learns from how long drawing
// takes. frame_pacing_due picks a target blank from the vertical blank timing and the last due
// time. The caller records start, due and pending in the shared record, draws, and then calls
// frame_pacing_done, which reads the present times and adjusts the average and refresh count that
// later targets rest on. Clock, sleep, blank timing and refresh rate go through the replaceable
// g_host, and the settings are read once and cached.
constexpr double kNs = 1e9;

int64_t host_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
void host_sleep_1ms() { std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(1)); }
void host_yield() { std::this_thread::yield(); }
bool host_composition(double& period, double& age) {
  platform::CompositionTiming t;
  if (!platform::composition_timing(t)) return false;
  // A zero period or blank time counts as no answer, which sends frame_pacing_due to its fallback.
  if (t.refresh_period_us <= 0 || t.last_vblank_us == 0) return false;
  period = t.refresh_period_us / 1e6;
  age = (double(platform::monotonic_us()) - double(t.last_vblank_us)) / 1e6;
  return true;
}
void host_present_times(int64_t& before, int64_t& after) {
  std::chrono::steady_clock::time_point b, a;
  last_present_times(b, a);
  before = std::chrono::duration_cast<std::chrono::nanoseconds>(b.time_since_epoch()).count();
  after = std::chrono::duration_cast<std::chrono::nanoseconds>(a.time_since_epoch()).count();
}

const PacingHost kRealHost{host_now_ns,      host_sleep_1ms,       host_yield,    host_composition,
                           host_present_times, display_refresh_rate, vsync_enabled};
PacingHost g_host = kRealHost;

FramePacing g_pacing;

struct Settings {
  bool have_refreshes = false;
  int32_t refreshes = 1;
  bool have_interval = false;
  double interval = 1.0 / 60.0;
  bool log_opened = false;
  std::FILE* log = nullptr;
};
Settings g_settings;

// VH_MAX_FPS as a whole number; 0 when unset or not a number.
long max_fps_setting() {
  const char* v = cfg_get("VH_MAX_FPS");
  if (!v) return 0;
  // strtol stops at the first non-digit, so "60fps" gives 60. Negative numbers pass through, and
  // both callers treat them as no cap.
  return std::strtol(v, nullptr, 10);
}

// The floor of 30 Hz also keeps a reported rate of 0 from dividing by zero.
double refresh_period_of_display() { return 1.0 / double(std::max(g_host.refresh_rate(), 30)); }

int64_t to_ns(double seconds_from, int64_t origin) { return origin + int64_t(std::llround(seconds_from * kNs)); }

}  // namespace

FramePacing& frame_pacing() { return g_pacing; }

const PacingHost& pacing_host() { return g_host; }
void pacing_set_host(const PacingHost* host) { g_host = host ? *host : kRealHost; }

// The margin makes a frame start a little early: an average of 4 ms gives 4 x 1.15 + 0.8 = 5.4 ms.
double frame_pacing_expected(const FramePacing& pacing) { return pacing.draw_average * 1.15 + 0.0008; }

bool query_vblank_timing(int64_t& vblank_ns, double& period) {
  double p = 0, age = 0;
  if (!g_host.composition(p, age)) return false;
  const int64_t now = g_host.now_ns();
  period = p;
  // Accepts 20 to 500 Hz. Both range tests are written negated so that a NaN fails them too.
  // `period` has been written by now even on failure, so callers must go by the return value.
  if (!(p >= 0.002 && p <= 0.05)) return false;
  if (!(age >= -p && age <= 1)) return false;
  vblank_ns = now - int64_t(std::llround(age * kNs));
  return true;
}

int32_t max_fps_refreshes() {
  if (!g_settings.have_refreshes) {
    g_settings.have_refreshes = true;
    g_settings.refreshes = 1;
    const long a = max_fps_setting();
    if (a > 0) {
      const double r = double(std::max(g_host.refresh_rate(), 30));
      // Rounds up so that the cap is not exceeded: 144 Hz with a cap of 60 gives ceil(2.4 - 0.05)
      // = 3 refreshes, or 48 frames a second. The 0.05 forgives near matches, so a cap of 59 at 60
      // Hz stays at 1.
      const double n = std::ceil((1.0 / double(a)) / (1.0 / r) - 0.05);
      g_settings.refreshes = n < 2 ? 1 : int32_t(std::min(n, 1e6));
    }
  }
  return g_settings.refreshes;
}

double idle_frame_interval() {
  if (!g_settings.have_interval) {
    g_settings.have_interval = true;
    long l = max_fps_setting();
    if (l <= 0) l = g_host.refresh_rate();
    if (l <= 30) l = 60;
    g_settings.interval = 1.0 / double(l);
  }
  return g_settings.interval;
}

PacingDue frame_pacing_due(FramePacing& pacing, int64_t now, int32_t refreshes) {
  int64_t vblank = 0;
  double period = 0;
  if (!query_vblank_timing(vblank, period)) {
    period = refresh_period_of_display();
    int64_t before = 0, after = 0;
    g_host.present_times(before, after);
    // With no blank timing, the end of the last present stands in for the blank, and the grid of
    // refreshes is counted from there.
    vblank = after;
  }
  pacing.period = period;
  const double e = frame_pacing_expected(pacing);
  // Times in seconds from the vertical blank.
  const double t_now = double(now - vblank) / kNs;
  // The first blank that drawing begun now can meet. At 60 Hz with 5.4 ms expected, 5 ms after the
  // blank gives n = 1, but 12 ms after gives 17.4 / 16.67, so n = 2.
  const double n = std::ceil((t_now + e) / period - 0.02);
  const int64_t earliest = to_ns(n * period, vblank);

  PacingDue out;
  // A last due time 8 or more refreshes old no longer sets the rhythm, and the cadence restarts
  // from the earliest blank.
  if (pacing.have_last_due && period * 8 > double(now - pacing.last_due) / kNs) {
    const double t_last = double(pacing.last_due - vblank) / kNs;
    // Aiming half a refresh short and rounding up lands on the intended blank even if last_due is
    // slightly off the grid: with refreshes = 2, offsets of -0.1 and +0.1 period both give k = 2.
    const double k = std::ceil((t_last + (double(refreshes) - 0.5) * period) / period - 0.02);
    const int64_t candidate = to_ns(k * period, vblank);
    if (candidate >= earliest) {
      out.due = candidate;
      // Waiting is asked for only while there is time left before drawing has to begin. A missed
      // candidate falls through to `earliest` with no wait.
      out.wait = double(now) < double(candidate) - e * kNs;
      return out;
    }
  }
  out.due = earliest;
  return out;
}

void frame_pacing_done(FramePacing& pacing) {
  if (!pacing.pending) return;
  pacing.pending = false;
  int64_t before = 0, after = 0;
  g_host.present_times(before, after);
  if (before < pacing.start) return;  // nothing presented since the drawing began
  pacing.last_due = pacing.due;
  pacing.have_last_due = true;
  const double b = double(before - pacing.start) / kNs;
  // A time above 200 ms is left out of the average, so one long stall cannot push the rate down.
  // last_due has already moved on by then.
  if (b <= 0 || b > 0.2) return;
  // Each frame moves the average a tenth of the way: 4 ms followed by a 9 ms frame gives 4.5 ms.
  pacing.draw_average += (b - pacing.draw_average) * 0.1;
  const double e = frame_pacing_expected(pacing);
  // Without vertical sync no due time was computed: the display's own period stands in.
  const double period = pacing.period > 0 ? pacing.period : refresh_period_of_display();
  const double need_d = std::ceil(e / period - 0.02);
  const int32_t need = need_d > 1e6 ? 1000000 : int32_t(need_d);
  const int32_t d = std::max(max_fps_refreshes(), need);
  // Slowing down happens at once, to at most 4 refreshes. Speeding up needs the expected time to
  // fit in 85% of one refresh fewer, so going from 2 to 1 at 60 Hz takes less than about 14.2 ms.
  // The gap keeps the rate from flipping back and forth.
  if (pacing.refreshes_per_frame < d) {
    pacing.refreshes_per_frame = std::min(d, 4);
  } else if (d < pacing.refreshes_per_frame && e < double(pacing.refreshes_per_frame - 1) * period * 0.85) {
    pacing.refreshes_per_frame = d;
  }
}

int64_t frame_pacing_wait_until(int64_t deadline) {
  constexpr int64_t kSpin = 1500000;  // the last 1.5 ms are spun, not slept
  while (g_host.now_ns() + kSpin < deadline) g_host.sleep_1ms();
  int64_t now = g_host.now_ns();
  while (now < deadline) {
    g_host.yield();
    now = g_host.now_ns();
  }
  return now;
}

void frame_log_line(char kind, int64_t due, const CameraSample& s) {
  if (!g_settings.log_opened) {
    // Set before the open, so a missing or failing path is not tried again on each frame.
    g_settings.log_opened = true;
    // The process environment only: the log is a developer's tool, not a setting.
    const char* path = std::getenv("VH_FRAMELOG");
    if (path && *path) g_settings.log = std::fopen(path, "w");
  }
  if (!g_settings.log) return;
  const SmoothMotion& sm = smooth_motion();
  std::fprintf(g_settings.log, "%c %.5f %.5f %d %d %d %d %u %d %d %.3f %d %.2f\n", kind, double(due) / kNs,
               double(g_host.now_ns()) / kNs, int(s.x), int(s.y), int(s.yaw), int(s.pitch), sm.latest.tick,
               int(s.phase), int(sm.view_pitch_offset), s.yaw_exact, int(g_pacing.refreshes_per_frame),
               g_pacing.draw_average * 1000.0);
  // Each line is flushed, so a fatal exit keeps the frames up to it.
  std::fflush(g_settings.log);
}

void frame_pacing_reset_for_tests() {
  g_pacing = FramePacing{};
  // The file has to be closed before the settings are cleared, which would lose its handle. The
  // host set by pacing_set_host stays in place.
  if (g_settings.log) std::fclose(g_settings.log);
  g_settings = Settings{};
}
