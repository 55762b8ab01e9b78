// The tests' children judged hung by lack of progress: a lockstep run by its virtual clock,
// any other child by its processor time; a hung child is ended with all it started, and
// what it said before that is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/time.h>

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
        {600, nullptr, 1, "still there after 600 s of wall time, spending little processor time (blocked)"}}},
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

#ifndef _WIN32

StreamedOutcome run_shell(const std::string& script, const HangRule& rule, std::vector<std::string>* lines = nullptr) {
  return run_process_lines("/bin/sh", {"-c", script}, {"PATH=/usr/bin:/bin"}, rule, [&](const std::string& line) {
    if (lines) lines->push_back(line);
  });
}

// Whether the process `pid` still runs (a zombie waiting for its parent's wait does not).
bool running(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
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
    EXPECT_FALSE(running(grandchild)) << "the grandchild " << grandchild << " outlived the run";
  }
}

// The lines of the virtual clock are the process support's: judged, counted, never handed on.
// A child whose clock stops is ended as hung.
TEST(ChildProcess, ALockstepRunIsJudgedByItsVirtualClock) {
  std::vector<std::string> lines;
  StreamedOutcome out = run_shell("echo a >&2; echo 'lockstep clock: 1 s' >&2; echo 'lockstep clock: 2 s' >&2; "
                                  "echo b >&2",
                                  HangRule::virtual_clock(seconds(120)), &lines);
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_FALSE(out.killed);
  EXPECT_EQ(out.virtual_seconds, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));

  out = run_shell("echo 'lockstep clock: 3 s' >&2; exec sleep 100000", HangRule::virtual_clock(seconds(1)));
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.exit_code, -1);
  EXPECT_NE(out.hang.find("virtual"), std::string::npos) << out.hang;
}

// A child that is not a lockstep run is hung when it spends its processor time, however busy
// the machine, or when it waits far longer without spending it.
TEST(ChildProcess, AnotherChildIsJudgedByItsProcessorTime) {
  StreamedOutcome out = run_shell("while :; do :; done", HangRule::processor_time(seconds(1), seconds(100000)));
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.exit_code, -1);
  EXPECT_EQ(out.hang, "it spent 1 s of processor time");

  out = run_shell("exec sleep 100000", HangRule::processor_time(seconds(100000), seconds(1)));
  EXPECT_TRUE(out.killed);
  EXPECT_NE(out.hang.find("blocked"), std::string::npos) << out.hang;

  out = run_shell("exit 3", HangRule::processor_time(seconds(100000), seconds(100000)));
  EXPECT_FALSE(out.killed);
  EXPECT_EQ(out.exit_code, 3);
}

// The end of the child's standard error is not its end: a child that closed it and hangs is
// still ended by its rule.
TEST(ChildProcess, AChildThatClosedItsOutputIsStillBounded) {
  const StreamedOutcome out = run_shell("exec 2>&-; exec sleep 100000", HangRule(seconds(1)));
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.exit_code, -1);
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
