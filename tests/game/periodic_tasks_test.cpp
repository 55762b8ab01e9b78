// The game's periodic tasks on the system's Time Manager under a test clock: the record,
// the shared descriptor, re-arming on the procedure's Boolean, reset and removal.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/shell/input.h"
#include "runtime/timer.h"
#include "shell_fixture.h"

namespace VH_TEST_UNIT {

namespace {

// The test procedure: counts its calls (with the clock) and answers `answer`.
std::vector<uint64_t> proc_calls;
uint32_t answer = 1;
void counting_proc(GuestContext& c) {
  proc_calls.push_back(shell_test::clock_ms);
  c.r[3] = answer;
}
constexpr uint32_t kProcCode = GameTest::kTestCode;
// Microseconds come from the same millisecond counter, so the two clocks cannot drift apart:
// 100033 ms reads as 100033000 us.
uint64_t test_clock_us() { return shell_test::clock_ms * 1000; }

// The import names are arrays with static storage because trace_import takes them as template
// arguments, which a string literal cannot be.
constexpr char kInsTime[] = "InsTime";
constexpr char kInsXTime[] = "InsXTime";
constexpr char kPrimeTime[] = "PrimeTime";
constexpr char kRmvTime[] = "RmvTime";
constexpr char kDisposePtr[] = "DisposePtr";
constexpr char kNewRoutineDescriptor[] = "NewRoutineDescriptor";

struct PeriodicTasksTest : ShellTest {
  uint32_t proc = 0;
  void SetUp() override {
    ShellTest::SetUp();
    platform::set_clocks(shell_test::test_clock, test_clock_us);
    timer_reset();
    // The call log and the answer are globals that outlive a fixture, so each test starts by
    // clearing what the previous one left.
    proc_calls.clear();
    answer = 1;
    add_routine(kProcCode, counting_proc, "counting_proc");
    proc = new_vector(kProcCode);
  }
  void TearDown() override {
    timer_reset();
    ShellTest::TearDown();
  }
  // Moves the clock `ms` milliseconds, one at a time, running due tasks at each step.
  void run_for(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      // Single steps let the procedure log the exact millisecond a task fell due; one large jump
      // would log the final time instead.
      ++shell_test::clock_ms;
      run_time_manager_tasks(ctx);
    }
  }
  uint32_t setup(int32_t period, bool extended) { return call(game::myTimeManagerSetup, {uint32_t(period), proc, extended}); }
};

TEST_F(PeriodicTasksTest, SetupFillsTheRecordAndSharesOneDescriptor) {
  trace_import<kNewRoutineDescriptor>();
  trace_import<kInsTime>();
  trace_import<kInsXTime>();
  trace_import<kPrimeTime>();
  uint32_t a = setup(33, false);
  uint32_t b = setup(40, true);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // The second setup has to reuse the descriptor stored by the first, so two tasks cause one call.
  EXPECT_EQ(shell_test::count_calls("NewRoutineDescriptor"), 1u);
  shell_test::Call made = shell_test::first_call("NewRoutineDescriptor");
  EXPECT_EQ(made.r[0], game::tm_task_proc_vector.vector());
  EXPECT_EQ(made.r[1], 0x0000B802u);
  EXPECT_EQ(made.r[2], 1u);
  const uint32_t descriptor = game::tm_task_descriptor.get();
  EXPECT_EQ(descriptor, game::tm_task_proc_vector.vector()) << "this system's descriptor is the vector itself";

  for (auto [task, period, extended] : {std::tuple{a, 33, 0}, std::tuple{b, 40, 1}}) {
    Ref<game::myTMTask> t{task};
    EXPECT_EQ(t.get(game::myTMTask::tmAddr), descriptor);
    EXPECT_EQ(t.get(game::myTMTask::period), period);
    EXPECT_EQ(t.get(game::myTMTask::procedure), proc);
    EXPECT_EQ(t.get(game::myTMTask::extended), extended);
    EXPECT_EQ(t.get(game::myTMTask::unused), 0);
  }
  // Each record is inserted before it is primed, and the descriptor exists before either. Entries
  // 2 and 4 are the PrimeTime calls, whose positive counts mean milliseconds, so the periods pass
  // through unchanged.
  EXPECT_EQ(shell_test::trace_names(),
            (std::vector<std::string>{"NewRoutineDescriptor", "InsTime", "PrimeTime", "InsXTime", "PrimeTime"}));
  EXPECT_EQ(shell_test::trace[2].r[1], 33u);
  EXPECT_EQ(shell_test::trace[4].r[1], 40u);
}

TEST_F(PeriodicTasksTest, AFailedAllocationGivesNilAndInstallsNothing) {
  replace_handler("NewPtrClear", [](GuestContext& c) { c.r[3] = 0; });
  trace_import<kInsTime>();
  EXPECT_EQ(setup(33, false), 0u);
  EXPECT_EQ(shell_test::count_calls("InsTime"), 0u);
}

TEST_F(PeriodicTasksTest, ATaskKeepsItsCadenceWhileItsProcedureAnswersTrue) {
  setup(33, false);
  run_for(200);
  // The clock's reading before run_for. Six periods of 33 fit in 200 ms, the last at 198; a
  // seventh would need 231.
  const uint64_t t0 = 100000;
  EXPECT_EQ(proc_calls, (std::vector<uint64_t>{t0 + 33, t0 + 66, t0 + 99, t0 + 132, t0 + 165, t0 + 198}));
}

TEST_F(PeriodicTasksTest, AProcedureAnsweringFalseIdlesUntilReset) {
  // The register is non-zero but its low byte is 0, so this answer reads as false.
  answer = 0x100;  // only the low byte counts
  uint32_t task = setup(10, false);
  run_for(100);
  EXPECT_EQ(proc_calls.size(), 1u);

  // A reset while a period is pending starts a full one from now.
  answer = 1;
  // The task ran once at 100010 and was not primed again; this reset at 100100 makes it due at
  // 100110.
  call(game::myTMReset, {task});
  run_for(5);
  // At 100105 the due time moves from 100110 to 100115. The next 9 ms end at 100114, past the old
  // due time, without a call.
  call(game::myTMReset, {task});
  run_for(9);
  EXPECT_EQ(proc_calls.size(), 1u);
  run_for(1);
  EXPECT_EQ(proc_calls.size(), 2u);
  EXPECT_EQ(proc_calls.back(), 100000u + 100 + 5 + 10);
}

TEST_F(PeriodicTasksTest, RemoveStopsAndFreesATaskAndIgnoresNil) {
  trace_import<kRmvTime>();
  trace_import<kDisposePtr>();
  EXPECT_EQ(call(game::myTMRemove, {0}), 0u);
  EXPECT_TRUE(shell_test::trace.empty());

  uint32_t task = setup(10, false);
  run_for(10);
  ASSERT_EQ(proc_calls.size(), 1u);
  EXPECT_EQ(call(game::myTMRemove, {task}), 0u);
  // The record leaves the Time Manager's queue before its memory is freed; in the other order the
  // queue would still link to a disposed block.
  EXPECT_EQ(shell_test::trace_names(), (std::vector<std::string>{"RmvTime", "DisposePtr"}));
  EXPECT_EQ(shell_test::trace[0].r[0], task);
  EXPECT_EQ(shell_test::trace[1].r[0], task);
  run_for(100);
  EXPECT_EQ(proc_calls.size(), 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
