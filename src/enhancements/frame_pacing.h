// Frame pacing for smooth motion: with vertical sync each frame is aimed at a vertical
// blank a whole number of refreshes after the previous one, the number following the
// measured drawing time and the frame cap; without it, blended frames are spaced by a
// minimum interval. Also the frame log of VH_FRAMELOG. Main thread only.
#pragma once
#include <cstdint>

struct CameraSample;

struct FramePacing {
  double draw_average = 0.004;  // seconds
  int32_t refreshes_per_frame = 1;
  int64_t start = 0;     // ns: when the pending frame's drawing began
  int64_t due = 0;       // ns: the pending frame's due time
  int64_t last_due = 0;  // ns: due time of the last frame whose present was seen
  bool pending = false;
  bool have_last_due = false;
  double period = 0;  // seconds, from the last due-time computation
};
FramePacing& frame_pacing();

// The expected drawing time in seconds: average x 1.15 + 0.8 ms.
double frame_pacing_expected(const FramePacing& pacing);

struct PacingDue {
  int64_t due = 0;  // ns
  bool wait = false;
};
PacingDue frame_pacing_due(FramePacing& pacing, int64_t now_ns, int32_t refreshes);
// Measures the frame drawn since `pending` was set and adapts the refreshes per frame.
void frame_pacing_done(FramePacing& pacing);
// Refreshes per frame that VH_MAX_FPS asks for (1 when there is no cap); read once.
int32_t max_fps_refreshes();
// Seconds between blended frames without vertical sync; computed once.
double idle_frame_interval();
// The display's last vertical blank (steady-clock ns) and refresh period (seconds) when
// the platform can tell them and they look sane.
bool query_vblank_timing(int64_t& vblank_ns, double& period);

// The tick frame's wait: sleeps in 1 ms steps until 1.5 ms before `deadline_ns`, then
// yields until it. Returns the clock read after the wait.
int64_t frame_pacing_wait_until(int64_t deadline_ns);

// One line of the frame log ("B" blended, "R" tick frame); nothing when VH_FRAMELOG is
// unset or cannot be opened.
void frame_log_line(char kind, int64_t due_ns, const CameraSample& sample);

// What the pacing asks of the host. Tests replace it to drive time and the display.
struct PacingHost {
  int64_t (*now_ns)();  // the steady clock
  void (*sleep_1ms)();
  void (*yield)();
  // Refresh period and the age of the last vertical blank, both in seconds, as the
  // compositor tells them; false when there is none to ask.
  bool (*composition)(double& period, double& age);
  void (*present_times)(int64_t& before_ns, int64_t& after_ns);
  int32_t (*refresh_rate)();
  bool (*vsync)();
};
const PacingHost& pacing_host();
// Null restores the real host.
void pacing_set_host(const PacingHost* host);
inline int64_t steady_now_ns() { return pacing_host().now_ns(); }

// Forgets the pacing record, the cached settings and the frame log (tests only).
void frame_pacing_reset_for_tests();
