#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/platform.h"
#include "runtime/registry.h"
#include "runtime/timer.h"
#include "runtime/translated.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

uint64_t g_now_us = 0;
uint64_t fake_us() { return g_now_us; }
uint64_t fake_ms() { return g_now_us / 1000; }

constexpr uint32_t kTask = 0x9000, kTaskVector = 0x9100;
constexpr uint32_t kVbl = 0x9200, kVblVector = 0x9300;
constexpr uint32_t kLoopVector = 0x9400;

std::vector<uint64_t> g_fired_at;
std::vector<double> g_deadline_in_call;
bool g_rearm = true;
int g_vbl_runs = 0;
bool g_vbl_reset = false;
int g_poll_nested_runs = 0;

void call(ToolboxHandler h, uint32_t r3, uint32_t r4 = 0) {
  GuestContext ctx{};
  ctx.r[1] = 0x0F0FFC00;
  ctx.r[3] = r3;
  ctx.r[4] = r4;
  h(ctx);
}
ToolboxHandler handler(const char* name) { return handler_registry().at(name); }

void task_routine(GuestContext& ctx) {
  vh_enter(ctx, 0x01000000);
  g_fired_at.push_back(g_now_us);
  g_deadline_in_call.push_back(earliest_task_deadline_us());
  EXPECT_EQ(ctx.r[3], kTask);
  if (g_rearm) call(handler("PrimeTime"), kTask, 33);
}
void vbl_routine(GuestContext& ctx) {
  vh_enter(ctx, 0x01000010);
  ++g_vbl_runs;
  if (g_vbl_reset) guest_write16(kVbl + 10, 1);
}
// A task whose routine loops and so reaches the poll routine from inside it.
void looping_routine(GuestContext& ctx) {
  vh_enter(ctx, 0x01000020);
  ++g_poll_nested_runs;
  poll_flag.store(1);
  vh_poll(ctx);
  EXPECT_EQ(poll_flag.load(), 0u);
}

const RoutineEntry kTable[] = {
    {0x01000000, task_routine, "task"}, {0x01000010, vbl_routine, "vbl"}, {0x01000020, looping_routine, "loop"}};

struct TimerTest : ::testing::Test {
  GuestContext ctx{};
  void SetUp() override {
    ensure_guest_memory();
    set_routine_table(kTable, 3);
    build_code_map();
    platform::set_clocks(fake_ms, fake_us);
    g_now_us = 1000000;
    timer_reset();
    monotonic_us_now();  // the clock counts from here
    g_fired_at.clear();
    g_deadline_in_call.clear();
    g_rearm = true;
    g_vbl_runs = 0;
    g_vbl_reset = false;
    for (uint32_t a = 0x9000; a < 0x9500; a += 4) guest_write32(a, 0);
    guest_write32(kTaskVector, 0x01000000);
    guest_write32(kVblVector, 0x01000010);
    guest_write32(kLoopVector, 0x01000020);
    guest_write32(kTask + 6, kTaskVector);
    guest_write32(kVbl + 6, kVblVector);
    ctx.r[1] = 0x0F0FFC00;
  }
  void TearDown() override {
    timer_reset();
    platform::set_clocks(nullptr, nullptr);
  }
  void run_at(uint64_t us) {
    g_now_us = us;
    run_time_manager_tasks(ctx);
  }
};

}  // namespace

TEST_F(TimerTest, PrimeTimeDelaysInMillisecondsOrMicroseconds) {
  g_rearm = false;
  call(handler("InsTime"), kTask);
  call(handler("InsTime"), kTask);  // installed once
  call(handler("PrimeTime"), kTask, 33);
  EXPECT_EQ(guest_read16(kTask + 4) & 0x8000, 0x8000);
  run_at(1032999);
  EXPECT_TRUE(g_fired_at.empty());
  run_at(1033000);
  ASSERT_EQ(g_fired_at.size(), 1u);
  EXPECT_EQ(guest_read16(kTask + 4) & 0x8000, 0);

  call(handler("PrimeTime"), kTask, uint32_t(-500));
  run_at(1033499);
  EXPECT_EQ(g_fired_at.size(), 1u);
  run_at(1033500);
  EXPECT_EQ(g_fired_at.size(), 2u);

  call(handler("PrimeTime"), kTask, 0);
  run_at(1033500);
  EXPECT_EQ(g_fired_at.size(), 3u);
}

TEST_F(TimerTest, PeriodicTaskStaysOnItsGridAndRestartsAfterAStall) {
  call(handler("InsXTime"), kTask);
  call(handler("PrimeTime"), kTask, 33);  // first deadline 1,033,000
  // Late runs: each fires once and the next deadline follows 33 ms after the last one.
  for (uint64_t t : {1040000u, 1070000u, 1100000u, 1133000u}) run_at(t);
  ASSERT_EQ(g_fired_at.size(), 4u);
  // After the fourth fire at 1,133,000 the deadline is 1,033,000 + 4 * 33,000 = 1,165,000.
  run_at(1164999);
  EXPECT_EQ(g_fired_at.size(), 4u);
  run_at(1165000);
  EXPECT_EQ(g_fired_at.size(), 5u);
  // A stall of more than 100 ms: the task re-arms from now, not in a burst.
  run_at(1400000);
  EXPECT_EQ(g_fired_at.size(), 6u);
  run_at(1432999);
  EXPECT_EQ(g_fired_at.size(), 6u);
  run_at(1433000);
  EXPECT_EQ(g_fired_at.size(), 7u);
}

// A run on a virtual clock holds its input back to the earliest deadline: a task that is
// armed counts with its deadline, one that is running with the deadline it was called for
// (even once it has re-armed itself), and nothing is held back without tasks.
TEST_F(TimerTest, EarliestDeadlineCountsArmedAndRunningTasks) {
  EXPECT_EQ(earliest_task_deadline_us(), std::numeric_limits<double>::infinity());
  call(handler("InsTime"), kTask);
  EXPECT_EQ(earliest_task_deadline_us(), std::numeric_limits<double>::infinity());  // not armed
  call(handler("PrimeTime"), kTask, 33);
  EXPECT_EQ(earliest_task_deadline_us(), 1033000.0);
  run_at(1040000);  // late: runs for 1,033,000 and re-arms for 1,066,000 from inside
  ASSERT_EQ(g_deadline_in_call.size(), 1u);
  EXPECT_EQ(g_deadline_in_call[0], 1033000.0);
  EXPECT_EQ(earliest_task_deadline_us(), 1066000.0);
}

TEST_F(TimerTest, RemovedOrUninstalledTasksNeverFire) {
  g_rearm = false;
  call(handler("PrimeTime"), kTask, 0);  // never installed: nothing
  run_at(1100000);
  EXPECT_TRUE(g_fired_at.empty());
  guest_write32(kTask + 10, 1234);
  call(handler("InsTime"), kTask);
  call(handler("PrimeTime"), kTask, 10);
  call(handler("RmvTime"), kTask);
  EXPECT_EQ(guest_read32(kTask + 10), 0u);
  EXPECT_EQ(guest_read16(kTask + 4) & 0x8000, 0x8000);  // qType keeps its value
  run_at(1200000);
  EXPECT_TRUE(g_fired_at.empty());
}

TEST_F(TimerTest, RetraceTasksCountDownRunAndLeave) {
  guest_write16(kVbl + 10, 1);
  call(handler("SlotVInstall"), kVbl);
  run_at(1000000);
  EXPECT_EQ(g_vbl_runs, 1);
  run_at(1020000);  // count stayed 0: removed
  EXPECT_EQ(g_vbl_runs, 1);

  g_vbl_reset = true;
  guest_write16(kVbl + 10, 1);
  call(handler("SlotVInstall"), kVbl);
  run_at(1040000);
  run_at(1050000);  // within the same sixtieth: no step
  run_at(1056667);
  EXPECT_EQ(g_vbl_runs, 3);

  // Installed twice: counts down twice per step.
  call(handler("SlotVRemove"), kVbl);
  guest_write16(kVbl + 10, 4);
  call(handler("SlotVInstall"), kVbl);
  call(handler("SlotVInstall"), kVbl);
  run_at(1080000);
  EXPECT_EQ(guest_read16(kVbl + 10), 2);
}

TEST_F(TimerTest, RetraceTaskWithCountZeroNeverRuns) {
  guest_write16(kVbl + 10, 0);
  call(handler("SlotVInstall"), kVbl);
  run_at(1000000);
  run_at(1100000);
  EXPECT_EQ(g_vbl_runs, 0);
}

TEST_F(TimerTest, PollRoutineNeverReentersItself) {
  constexpr uint32_t kLoopTask = 0x9040;
  guest_write32(kLoopTask + 6, kLoopVector);
  call(handler("InsTime"), kLoopTask);
  call(handler("PrimeTime"), kLoopTask, 0);
  g_poll_nested_runs = 0;
  poll_flag.store(1);
  vh_poll(ctx);
  EXPECT_EQ(g_poll_nested_runs, 1);
  EXPECT_EQ(poll_flag.load(), 0u);
}

TEST_F(TimerTest, CallUniversalProcPassesArgumentsAndReturnsR3) {
  static uint32_t seen_r3;
  static const RoutineEntry table[] = {{0x01000000, [](GuestContext& c) {
                                          seen_r3 = c.r[3];
                                          c.r[3] = c.r[3] * 2;
                                          c.r[20] = 0;
                                        }, "proc"}};
  set_routine_table(table, 1);
  build_code_map();
  GuestContext c{};
  c.r[1] = 0x0F0FFC00;
  c.r[3] = kTaskVector;
  c.r[5] = 7;
  c.r[20] = 55;
  handler("CallUniversalProc")(c);
  EXPECT_EQ(seen_r3, 7u);
  EXPECT_EQ(c.r[3], 14u);
  EXPECT_EQ(c.r[20], 55u);
}

}  // namespace VH_TEST_UNIT
