// The tests' children judged hung by lack of progress: a lockstep run by its virtual clock,
// any other child by its processor time; a hung child is ended with all it started, and
// what it said before that is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef _WIN32
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/storage_fixtures.h"
#endif

namespace VH_TEST_UNIT {

namespace {

using std::chrono::seconds;
using Time = std::chrono::steady_clock::time_point;

// The watch's judgement as the wall clock and the child's lines and processor time go on.
TEST(HangWatch, JudgesEachRuleByItsOwnProgress) {
  struct Step {
    int at;                 // wall-clock seconds since the start
    const char* line;       // a line the child writes then, or null
    double processor;       // the processor seconds it has spent by then
    const char* hung;       // what the watch answers then ("" while it does not hang)
  };
  struct Case {
    const char* what;
    HangRule rule;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a lockstep run slowed down, its clock still moving",
       HangRule::virtual_clock(seconds(120)),
       {{100, "lockstep clock: 1 s", 0, ""}, {219, "lockstep clock: 2 s", 0, ""}, {338, nullptr, 0, ""},
        {339, nullptr, 0, "its virtual clock stood still at 2 s for 120 s of wall time"}}},
      {"a lockstep run telling one second over and over stands still",
       HangRule::virtual_clock(seconds(120)),
       {{10, "lockstep clock: 5 s", 0, ""}, {100, "lockstep clock: 5 s", 0, ""},
        {130, nullptr, 0, "its virtual clock stood still at 5 s for 120 s of wall time"}}},
      {"a lockstep run that never tells its clock",
       HangRule::virtual_clock(seconds(120)),
       {{119, "other output", 0, ""}, {120, nullptr, 0, "it told no virtual time for 120 s of wall time"}}},
      {"a busy child that spent its processor time",
       HangRule::processor_time(seconds(60), seconds(600)),
       {{500, nullptr, 59.9, ""}, {501, nullptr, 60, "it spent 60 s of processor time"}}},
      {"a blocked child that spends none",
       HangRule::processor_time(seconds(60), seconds(600)),
       {{599, nullptr, 1, ""},
        {600, nullptr, 1, "still there after 600 s of wall time, the bound of a blocked child"}}},
      {"a wall-clock limit", HangRule(seconds(30)), {{29, "lockstep clock: 1 s", 0, ""}, {30, nullptr, 0,
                                                                                          "still running after 30 s"}}},
      {"no limit", HangRule(seconds(0)), {{100000, nullptr, 1e9, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Time start{};
    Time now = start;
    HangWatch watch(c.rule, [&] { return now; });
    for (const Step& s : c.steps) {
      now = start + seconds(s.at);
      if (s.line) {
        EXPECT_EQ(watch.take_line(s.line), std::string(s.line).rfind("lockstep clock: ", 0) == 0);
      }
      EXPECT_EQ(watch.hung(s.processor), s.hung) << "at " << s.at << " s";
    }
  }
}

// The children of the tests below: this test program run with one of these.
TEST(ChildProcessHelper, DISABLED_TellsItsClockThenEnds) {
  std::fputs("a\nlockstep clock: 1 s\nlockstep clock: 2 s\nb\n", stderr);
  std::fflush(stderr);
}
TEST(ChildProcessHelper, DISABLED_TellsItsClockThenSleeps) {
  std::fputs("lockstep clock: 3 s\n", stderr);
  std::fflush(stderr);
  std::this_thread::sleep_for(std::chrono::hours(100));
}
TEST(ChildProcessHelper, DISABLED_Spins) {
  volatile uint64_t turns = 0;
  while (true) turns = uint64_t(turns) + 1;
}
TEST(ChildProcessHelper, DISABLED_Sleeps) { std::this_thread::sleep_for(std::chrono::hours(100)); }
TEST(ChildProcessHelper, DISABLED_ClosesItsOutputThenSleeps) {
#ifdef _WIN32
  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
#else
  close(2);
#endif
  std::this_thread::sleep_for(std::chrono::hours(100));
}
TEST(ChildProcessHelper, DISABLED_ExitsWithThree) { std::_Exit(3); }

StreamedOutcome run_helper(const std::string& name, const HangRule& rule, std::vector<std::string>* lines = nullptr) {
  return run_process_lines(this_program_path(),
                           {"--gtest_filter=ChildProcessHelper.DISABLED_" + name, "--gtest_also_run_disabled_tests"},
                           passed_environment(), rule, [&](const std::string& line) {
                             if (lines) lines->push_back(line);
                           });
}

// The lines of the virtual clock are the process support's: judged, counted, never handed on.
// A child whose clock stops is ended as hung.
TEST(ChildProcess, ALockstepRunIsJudgedByItsVirtualClock) {
  std::vector<std::string> lines;
  StreamedOutcome out = run_helper("TellsItsClockThenEnds", HangRule::virtual_clock(seconds(120)), &lines);
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_FALSE(out.killed);
  EXPECT_EQ(out.virtual_seconds, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));

  out = run_helper("TellsItsClockThenSleeps", HangRule::virtual_clock(seconds(1)));
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.exit_code, -1);
  EXPECT_NE(out.hang.find("virtual"), std::string::npos) << out.hang;
}

// A child that is not a lockstep run is hung when it spends its processor time, however busy
// the machine, or when it waits far longer without spending it; one that ends by itself is
// not.
TEST(ChildProcess, AnotherChildIsJudgedByItsProcessorTime) {
#ifdef _WIN32
  // Wine tells no processor time of another process: there the spinning child meets the
  // wall-clock bound instead.
  StreamedOutcome out = run_helper("Spins", HangRule::processor_time(seconds(1), seconds(2)));
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.exit_code, -1);
  EXPECT_FALSE(out.hang.empty());
#else
  StreamedOutcome out = run_helper("Spins", HangRule::processor_time(seconds(1), seconds(100000)));
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.exit_code, -1);
  EXPECT_EQ(out.hang, "it spent 1 s of processor time");
#endif

  out = run_helper("Sleeps", HangRule::processor_time(seconds(100000), seconds(1)));
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.hang, "still there after 1 s of wall time, the bound of a blocked child");

  out = run_helper("ExitsWithThree", HangRule::processor_time(seconds(100000), seconds(100000)));
  EXPECT_FALSE(out.killed);
  EXPECT_EQ(out.exit_code, 3);
}

// The end of the child's standard error is not its end: a child that closed it and hangs is
// still ended by its rule.
TEST(ChildProcess, AChildThatClosedItsOutputIsStillBounded) {
  const StreamedOutcome out = run_helper("ClosesItsOutputThenSleeps", HangRule(seconds(1)));
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.exit_code, -1);
}

#ifndef _WIN32

StreamedOutcome run_shell(const std::string& script, const HangRule& rule, std::vector<std::string>* lines) {
  return run_process_lines("/bin/sh", {"-c", script}, {"PATH=/usr/bin:/bin"}, rule, [&](const std::string& line) {
    if (lines) lines->push_back(line);
  });
}

// Whether the grandchild `pid` (a sleep) still runs: a zombie waiting for its parent's wait
// does not, nor a process that took its number afterwards.
bool sleep_running(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return text.find(" (sleep) ") != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// Waits for the grandchild's end: a signal sent to it takes effect a moment later, and the
// pipe it held closes before it is gone. The bound only catches a grandchild left running.
bool sleep_ends(const std::string& pid) {
  for (int waited_ms = 0; waited_ms < 60000; waited_ms += 10) {
    if (!sleep_running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A hung child, or one the caller stops, is ended with everything it started: a grandchild
// that holds the pipe open (the program under xvfb-run) cannot keep the caller waiting. The
// grandchild's number is written before the child hangs or says what stops it.
TEST(ChildProcess, AnEndedChildTakesWhatItStartedWithIt) {
  struct Case {
    const char* what;
    const char* after_start;  // what the child does once the grandchild runs
    HangRule rule;
    bool stop_at_started;
    const char* hang;
  };
  const Case cases[] = {
      {"hung, spending its processor time", "while :; do :; done",
       HangRule::processor_time(seconds(1), seconds(100000)), false, "it spent 1 s of processor time"},
      {"stopped by the caller", "echo started >&2; wait", HangRule(seconds(100000)), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string pid_file = (tmp.path / "grandchild").string();
    const StreamedOutcome out = run_process_lines_until(
        "/bin/sh", {"-c", "sleep 100000 & echo $! > '" + pid_file + "'; " + c.after_start}, {"PATH=/usr/bin:/bin"},
        c.rule, [&](const std::string& line) { return c.stop_at_started && line == "started"; });
    EXPECT_EQ(out.killed, !c.stop_at_started);
    EXPECT_EQ(out.stopped, c.stop_at_started);
    EXPECT_EQ(out.hang, c.hang);
    EXPECT_EQ(out.exit_code, -1);
    std::ifstream in(pid_file);
    std::string grandchild;
    ASSERT_TRUE(std::getline(in, grandchild)) << "the child started no grandchild";
    EXPECT_TRUE(sleep_ends(grandchild)) << "the grandchild " << grandchild << " outlived the run";
  }
}

volatile sig_atomic_t g_interruptions = 0;
void count_interruption(int) { g_interruptions = g_interruptions + 1; }

// Signals that interrupt the wait for the child's output (a profiler's, a timer's) lose none
// of it: the fatal error the child tells after them is read, and its exit code too.
TEST(ChildProcess, InterruptedWaitsLoseNoOutput) {
  struct sigaction action {}, before{};
  action.sa_handler = count_interruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: each signal interrupts the call it lands in
  ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
  itimerval every_ms{{0, 1000}, {0, 1000}}, off{};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
  std::vector<std::string> lines;
  const StreamedOutcome out =
      run_shell("echo early >&2; sleep 1; echo 'FATAL: late' >&2; exit 4", HangRule(seconds(600)), &lines);
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_GT(g_interruptions, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"early", "FATAL: late"}));
  EXPECT_EQ(out.exit_code, 4);
  EXPECT_FALSE(out.killed);
}

#endif  // !_WIN32

}  // namespace

}  // namespace VH_TEST_UNIT
