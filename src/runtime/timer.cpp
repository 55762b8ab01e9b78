/*
 * Runs the guest's Time Manager and vertical blanking tasks, with other periodic work, on the
 * thread that executes guest code. The timer thread only raises poll_flag about once a
 * millisecond; poll_routine and import_trap look for due tasks and call their guest routines.
 * Those routines can change the task lists or reach this code again, so busy flags keep passes
 * from nesting. Deadlines are microseconds since the first clock read.
 */
#include "runtime/timer.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/translated.h"

std::atomic<uint32_t> poll_flag{0};

namespace {

// TMTask fields.
constexpr uint32_t kQType = 4, kTmAddr = 6, kTmCount = 10;
// VBLTask fields.
constexpr uint32_t kVblAddr = 6, kVblCount = 10;

struct TimerEntry {
  uint32_t task;
  bool armed;
  double deadline;
  bool in_call;
  double last_deadline;
};

std::vector<TimerEntry> g_tm_tasks;
std::vector<uint32_t> g_vbl_tasks;
double g_next_vbl_us = 0;
bool g_poll_busy = false;
bool g_tm_busy = false;
bool g_clock_started = false;
uint64_t g_clock_base = 0;

TimerEntry* find_task(uint32_t task) {
  for (TimerEntry& e : g_tm_tasks)
    if (e.task == task) return &e;
  return nullptr;
}

void timer_thread_entry() {
  for (;;) {
    platform::sleep_ms(1);
    poll_flag.store(1, std::memory_order_relaxed);
  }
}

void h_InsTime(GuestContext& ctx) {
  uint32_t task = ctx.r[3];
  // Installing a task a second time keeps its existing entry and deadline.
  if (!find_task(task)) g_tm_tasks.push_back({task, false, 0, false, 0});
}

void h_PrimeTime(GuestContext& ctx) {
  TimerEntry* e = find_task(ctx.r[3]);
  if (!e) return;
  int32_t count = int32_t(ctx.r[4]);
  // Positive counts are milliseconds, negative ones microseconds: 5 gives 5000 us and -500 gives
  // 500 us. Negating as a double also covers the smallest int32_t.
  double delay = count >= 0 ? double(count) * 1000.0 : -double(count);
  double now = monotonic_us_now();
  double base = now;
  // Re-armed from its own routine: keep the period steady, unless it fell far behind.
  if (e->in_call && e->last_deadline + delay > now - 100000.0) base = e->last_deadline;
  e->deadline = base + delay;
  e->armed = true;
  guest_write16(e->task + kQType, guest_read16(e->task + kQType) | 0x8000);
}

void h_RmvTime(GuestContext& ctx) {
  uint32_t task = ctx.r[3];
  for (size_t i = 0; i < g_tm_tasks.size(); ++i)
    if (g_tm_tasks[i].task == task) {
      guest_write32(task + kTmCount, 0);
      g_tm_tasks.erase(g_tm_tasks.begin() + long(i));
      return;
    }
}

void remove_vbl(uint32_t task) {
  auto it = std::find(g_vbl_tasks.begin(), g_vbl_tasks.end(), task);
  if (it != g_vbl_tasks.end()) g_vbl_tasks.erase(it);
}

void h_SlotVInstall(GuestContext& ctx) {
  g_vbl_tasks.push_back(ctx.r[3]);
  ctx.r[3] = 0;
}

void h_SlotVRemove(GuestContext& ctx) {
  remove_vbl(ctx.r[3]);
  ctx.r[3] = 0;
}

void h_CallUniversalProc(GuestContext& ctx) {
  // r3 holds the routine and r4 is not passed on; the values from r5 onwards become the routine's
  // first arguments.
  uint32_t args[6] = {ctx.r[5], ctx.r[6], ctx.r[7], ctx.r[8], ctx.r[9], ctx.r[10]};
  uint32_t result = call_guest(ctx, ctx.r[3], args, 6);
  ctx.r[3] = result;
}

VH_REGISTER_HANDLER("InsTime", h_InsTime);
VH_REGISTER_HANDLER("InsXTime", h_InsTime);
VH_REGISTER_HANDLER("PrimeTime", h_PrimeTime);
VH_REGISTER_HANDLER("RmvTime", h_RmvTime);
VH_REGISTER_HANDLER("SlotVInstall", h_SlotVInstall);
VH_REGISTER_HANDLER("SlotVRemove", h_SlotVRemove);
VH_REGISTER_HANDLER("CallUniversalProc", h_CallUniversalProc);

}  // namespace

double monotonic_us_now() {
  uint64_t now = platform::monotonic_us();
  if (!g_clock_started) {
    g_clock_started = true;
    g_clock_base = now;
  }
  return double(now - g_clock_base);
}

static bool g_timer_thread_enabled = true;

void set_timer_thread_enabled(bool enabled) { g_timer_thread_enabled = enabled; }

void start_timer_thread() {
  if (!g_timer_thread_enabled) return;
  platform::raise_timer_resolution();
  std::thread(timer_thread_entry).detach();
}

// A task whose routine is running counts with the deadline it was called for, even when already
// re-armed. The result is on the scale of platform::monotonic_us, or infinity when nothing is
// pending.
double earliest_task_deadline_us() {
  double earliest = std::numeric_limits<double>::infinity();
  for (const TimerEntry& e : g_tm_tasks) {
    if (e.in_call) earliest = std::min(earliest, e.last_deadline);
    else if (e.armed) earliest = std::min(earliest, e.deadline);
  }
  return earliest == std::numeric_limits<double>::infinity() ? earliest : earliest + double(g_clock_base);
}

uint64_t last_pump_ms = 0;

void pump_host_events_when_due() {
  uint64_t now = platform::tick_ms();
  if (now - last_pump_ms >= 2) {
    last_pump_ms = now;
    pump_host_events();
  }
}

static PollWork g_poll_work = nullptr;

void set_poll_work(PollWork work) { g_poll_work = work; }

void run_poll_work(GuestContext& ctx) {
  if (g_poll_work) g_poll_work(ctx);
}

void poll_routine(GuestContext& ctx) {
  // Cleared before the work, so that a tick raised while it runs is not lost.
  poll_flag.store(0, std::memory_order_relaxed);
  if (g_poll_busy) return;
  g_poll_busy = true;
  run_time_manager_tasks(ctx);
  run_poll_work(ctx);
  snd_run_callbacks(ctx);
  pump_host_events_when_due();
  g_poll_busy = false;
}

void run_vbl_tasks(GuestContext& ctx, double now) {
  if (g_vbl_tasks.empty() || now < g_next_vbl_us) return;
  // Counted from now, so missed blanking periods are not made up.
  g_next_vbl_us = now + 1000000.0 / 60.0;
  // The loop walks a copy because a routine may install or remove tasks.
  std::vector<uint32_t> copy = g_vbl_tasks;
  for (uint32_t task : copy) {
    int16_t count = int16_t(guest_read16(task + kVblCount));
    if (count <= 0) continue;
    guest_write16(task + kVblCount, uint16_t(count - 1));
    if (count != 1) continue;
    uint32_t arg = task;
    call_guest(ctx, guest_read32(task + kVblAddr), &arg, 1);
    // A count of 3 fires on the third pass. The routine must write a new count to stay installed;
    // a task left at 0 is taken off the list.
    if (guest_read16(task + kVblCount) == 0) remove_vbl(task);
  }
}

void run_time_manager_tasks(GuestContext& ctx) {
  if (g_tm_busy) return;
  if (g_tm_tasks.empty() && g_vbl_tasks.empty()) return;  // the common case: no clock read
  g_tm_busy = true;
  double now = monotonic_us_now();
  run_vbl_tasks(ctx, now);
  for (size_t i = 0; i < g_tm_tasks.size(); ++i) {
    TimerEntry& e = g_tm_tasks[i];
    if (!e.armed || e.deadline > now) continue;
    // The entry is fully updated before the call, because the guest routine may insert or remove
    // tasks and so invalidate e; afterwards it is looked up again by task address. in_call tells
    // h_PrimeTime that the task is being re-armed during its own call.
    e.armed = false;
    e.in_call = true;
    e.last_deadline = e.deadline;
    uint32_t task = e.task;
    guest_write16(task + kQType, guest_read16(task + kQType) & 0x7FFF);
    uint32_t routine = guest_read32(task + kTmAddr);
    if (routine != 0) call_guest(ctx, routine, &task, 1);
    if (TimerEntry* again = find_task(task)) again->in_call = false;
  }
  g_tm_busy = false;
}

// Restarting the clock makes times begin at zero again, so the old deadlines and the next blanking
// time have to go with it.
void timer_reset() {
  g_tm_tasks.clear();
  g_vbl_tasks.clear();
  g_next_vbl_us = 0;
  g_poll_busy = g_tm_busy = false;
  g_clock_started = false;
}
