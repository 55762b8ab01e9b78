// The tests' children judged hung by lack of progress: a lockstep run by its virtual clock
// (standing still, or running on past the run's end), any other child by its processor time;
// a hung child is ended with all it started, and what it said before that is kept. A
// runner's runs' bounds must add up below its CTest TIMEOUT.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/program_run.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.h"
#endif

#ifndef _WIN32
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

#include "support/guest.h"
#include "support/storage_fixtures.h"

#ifndef _WIN32
#include "support/cd_image_builder.h"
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
  HangRule ends_at_8 = HangRule::virtual_clock(seconds(120));
  ends_at_8.run_seconds = 8;
  HangRule importing = HangRule::virtual_clock(seconds(120));
  importing.progress_prefix = "setup: ";
  const Case cases[] = {
      {"a lockstep run whose clock runs on far past its end without presenting a frame", ends_at_8,
       {{1, "lockstep clock: 8 s", 0, ""}, {2, "lockstep clock: 76 s", 0, ""},
        {3, "lockstep clock: 77 s", 0, "its virtual clock ran on to 77 s without the run ending at 8 s: a wait "
                                        "that presents no frame"}}},
      {"a lockstep run whose clock runs on slowly past its end", ends_at_8,
       {{1, "lockstep clock: 8 s", 0, ""}, {10, "lockstep clock: 9 s", 0, ""}, {110, "lockstep clock: 10 s", 0, ""},
        {129, nullptr, 0, ""},
        {130, nullptr, 0, "its virtual clock ran on past the run's end at 8 s, to 10 s, for 120 s of wall time: a "
                          "wait that presents no frame"}}},
      {"work on the real clock that tells its progress in lines of its own", importing,
       {{100, "setup:   5% Copying", 0, ""}, {219, "setup:  10% Copying", 0, ""},
        {300, "setup:  10% Copying", 0, ""}, {338, nullptr, 0, ""},
        {339, nullptr, 0, "it told no virtual time and no new \"setup: \" line for 120 s of wall time"}}},
      {"the lines of progress and then the virtual clock", importing,
       {{100, "setup: 100% Done.", 0, ""}, {200, "lockstep clock: 1 s", 0, ""}, {319, nullptr, 0, ""},
        {320, nullptr, 0, "its virtual clock stood still at 1 s and no new \"setup: \" line for 120 s of wall time"}}},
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
TEST(ChildProcessHelper, DISABLED_TellsItsClockRunningOnThenSleeps) {
  for (int second = 1; second <= 200; ++second) std::fprintf(stderr, "lockstep clock: %d s\n", second);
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
#ifdef _WIN32
// Starts a copy of this program that sleeps holding this one's standard error, tells that
// copy's process number, and ends.
TEST(ChildProcessHelper, DISABLED_LeavesAProcessHoldingItsOutput) {
  std::wstring command = L"\"" + platform::widen_utf8(this_program_path()) +
                         L"\" --gtest_filter=ChildProcessHelper.DISABLED_Sleeps --gtest_also_run_disabled_tests";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) std::_Exit(4);
  std::fprintf(stderr, "left %lu\n", static_cast<unsigned long>(pi.dwProcessId));
  std::fflush(stderr);
  std::_Exit(0);
}
#endif

StreamedOutcome run_helper(const std::string& name, const HangRule& rule, std::vector<std::string>* lines = nullptr,
                           std::vector<std::string> env = passed_environment()) {
  return run_process_lines(this_program_path(),
                           {"--gtest_filter=ChildProcessHelper.DISABLED_" + name, "--gtest_also_run_disabled_tests"},
                           env, rule, [&](const std::string& line) {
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

  // A run whose clock runs on far past the end its environment gives (a modal wait that
  // presents no frame, so that VH_RUN_SECONDS never ends it) is ended long before its clock
  // would be found standing still.
  std::vector<std::string> env = passed_environment();
  env.push_back("VH_RUN_SECONDS=2");
  env.push_back("VH_RUN_SECONDS=1000");  // the child reads the first
  out = run_helper("TellsItsClockRunningOnThenSleeps", HangRule::virtual_clock(seconds(100000)), nullptr, env);
  EXPECT_TRUE(out.killed);
  EXPECT_EQ(out.exit_code, -1);
  EXPECT_EQ(out.hang.rfind("its virtual clock ran on to ", 0), 0u) << out.hang;
  EXPECT_NE(out.hang.find("without the run ending at 2 s"), std::string::npos) << out.hang;
}

// The run's end comes from the child's environment unless the rule gives one; other rules
// have none.
TEST(HangWatch, TakesTheRunsEndFromTheChildsEnvironment) {
  const std::vector<std::string> env = {"VH_RUN_SECONDS_X=3", "VH_RUN_SECONDS=8.5", "VH_RUN_SECONDS=99"};
  EXPECT_EQ(with_run_end(HangRule::virtual_clock(), env).run_seconds, 8.5);
  EXPECT_EQ(with_run_end(HangRule::virtual_clock(), {"VH_RUN_SECONDS=none"}).run_seconds, 0);
  HangRule given = HangRule::virtual_clock();
  given.run_seconds = 4;
  EXPECT_EQ(with_run_end(given, env).run_seconds, 4);
  EXPECT_EQ(with_run_end(HangRule::processor_time(seconds(1), seconds(2)), env).run_seconds, 0);
}

// A runner's runs, every one hung, must end before CTest ends the runner: the sum of their
// bounds (with the wait for the output after each kill) is held to the TIMEOUT, the runs
// shared out among the runner's threads, and a rule with no wall-clock bound is refused.
TEST(RunLimits, TheRunsBoundsMustAddUpBelowTheTimeout) {
  struct Case {
    const char* what;
    RunLimits limits;
    long long timeout;
    const char* refusal;  // the start of the refusal, or "" when the runs fit
  };
  auto runs = [](unsigned jobs, size_t alone, size_t count, const HangRule& rule) {
    RunLimits l{"runner", jobs, {}, alone};
    l.add("a run", rule, count);
    return l;
  };
  const HangRule lockstep = HangRule::virtual_clock(seconds(120));
  const Case cases[] = {
      {"54 lockstep runs one after another", runs(1, 0, 54, lockstep), 4800,
       "runner: 54 runs, each ended at most 130 s after its last progress when it hangs: 7020 s if every one hangs, "
       "against CTest's TIMEOUT of 4800 s: CTest would end the runner"},
      {"31 of them", runs(1, 0, 31, lockstep), 4800, ""},
      {"just at the limit", runs(1, 0, 10, lockstep), 1300, "runner: 10 runs"},
      {"a first start alone, then 18 runs on 2 threads", runs(2, 1, 19, lockstep), 1301, ""},
      {"the same with the first start shared", runs(2, 1, 19, lockstep), 1300, "runner: 19 runs on 2 threads"},
      {"a blocked child's wall-clock bound", runs(1, 0, 3, HangRule::processor_time(seconds(60), seconds(300))), 931,
       ""},
      {"no wall-clock bound", runs(1, 0, 1, HangRule::processor_time(seconds(60), seconds(0))), 100000,
       "runner: no bound on the wall clock for a run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string summary;
    const std::string refusal = limits_over_timeout(c.limits, c.timeout, &summary);
    EXPECT_EQ(refusal.substr(0, std::string(c.refusal).size()), c.refusal) << refusal;
    EXPECT_EQ(refusal.empty(), std::string(c.refusal).empty()) << refusal;
    EXPECT_EQ(summary.rfind("runner: " + std::to_string(c.limits.runs.size()) + " runs", 0), 0u) << summary;
  }
}

// hang_bound is the most a run can take, after its own work, before the rule ends it: each
// child below does its work and then goes on as slowly as its rule allows without ending it.
TEST(HangBound, CoversEveryRuleThatEndsARun) {
  struct Case {
    const char* what;
    HangRule rule;
    std::vector<const char*> work;   // the lines of the run's own work, one a second from the start
    const char* then;                // the line it then tells each `every` seconds, or null
    int every;
  };
  HangRule ends_at_8 = HangRule::virtual_clock(seconds(120));
  ends_at_8.run_seconds = 8;
  std::vector<const char*> to_8;
  static const std::vector<std::string> seconds_1_to_8 = [] {
    std::vector<std::string> lines;
    for (int s = 1; s <= 8; ++s) lines.push_back("lockstep clock: " + std::to_string(s) + " s");
    return lines;
  }();
  for (const std::string& line : seconds_1_to_8) to_8.push_back(line.c_str());
  // The clock's next seconds, each a second sooner than the rule's bound for a still clock.
  static const std::vector<std::string> past_8 = [] {
    std::vector<std::string> lines;
    for (int s = 9; s <= 200; ++s) lines.push_back("lockstep clock: " + std::to_string(s) + " s");
    return lines;
  }();
  const Case cases[] = {
      {"a lockstep run whose clock stops", ends_at_8, std::vector<const char*>(to_8.begin(), to_8.begin() + 5),
       nullptr, 0},
      {"a lockstep run whose clock runs on past its end as slowly as a moving clock may", ends_at_8, to_8, "", 119},
      {"a lockstep run whose clock runs on past its end a second each second", ends_at_8, to_8, "", 0},
      {"a blocked child", HangRule::processor_time(seconds(60), seconds(300)), {}, nullptr, 0},
      {"a wall-clock limit", HangRule(seconds(30)), {}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<seconds> bound = hang_bound(c.rule);
    ASSERT_TRUE(bound.has_value());
    const Time start{};
    Time now = start;
    HangWatch watch(c.rule, [&] { return now; });
    int at = 0;
    for (const char* line : c.work) {
      now = start + seconds(++at);
      watch.take_line(line);
    }
    const int work_done = at;
    size_t next = 0;
    std::string hung;
    for (int t = work_done; t < work_done + 100000 && hung.empty(); ++t) {
      now = start + seconds(t);
      if (c.then && next < past_8.size() && (c.every == 0 || (t - work_done) % c.every == 0))
        watch.take_line(past_8[next++]);
      hung = watch.hung();
      if (!hung.empty()) {
        EXPECT_LE(seconds(t - work_done) + kDrainAfterKill, *bound) << hung;
      }
    }
    EXPECT_FALSE(hung.empty());
  }
}

// Only xvfb-run's own word that its X server did not start is the machinery's failure; what
// the program says of the display is its own.
TEST(XvfbRun, OnlyItsOwnWordSaysTheServerFailed) {
  EXPECT_TRUE(xvfb_server_failed("a\nxvfb-run: error: Xvfb failed to start\n"));
  EXPECT_TRUE(xvfb_server_failed("xvfb-run: error: Xvfb failed to start\n"));
  EXPECT_FALSE(xvfb_server_failed("SDL_Init: x11 not available\n"));
  EXPECT_FALSE(xvfb_server_failed("Can't open display\n"));
  EXPECT_FALSE(xvfb_server_failed("the program: xvfb-run: error: Xvfb failed to start\n"));
}

// A run under xvfb-run is made again only while xvfb-run says its server did not start, up
// to the attempts given; a run in which the program itself names the display is judged as
// it is.
TEST(XvfbRun, OnlyTheServersFailureIsTriedAgain) {
  const std::string failed = "xvfb-run: error: Xvfb failed to start\n";
  struct Case {
    const char* what;
    std::vector<std::string> outputs;  // what each run would write
    int runs;                          // how many are made
  };
  const Case cases[] = {
      {"a run that passes", {"drawn\n", failed}, 1},
      {"the program cannot open its display", {"Can't open display\n", "drawn\n"}, 1},
      {"the program quotes xvfb-run's words", {"the program: Xvfb failed to start\n", "drawn\n"}, 1},
      {"the server failed once", {failed, "drawn\n", failed}, 2},
      {"the server never started", {failed, failed, failed, "drawn\n"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int runs = 0;
    const std::string last = run_retrying_failed_display_server(3, [&](int attempt) {
      EXPECT_EQ(attempt, runs + 1);
      return c.outputs[size_t(runs++)];
    });
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(last, c.outputs[size_t(c.runs - 1)]);
  }
}

// A runner makes the runs whose bounds it checked: a run its list lacks, or one more than
// the list holds, is refused, and runs it never made are named.
TEST(ListedRuns, HoldTheRunnerToItsList) {
  RunLimits limits{"runner", 1, {}, 0};
  limits.add("named", lockstep_hang_rule());
  limits.add("restart", lockstep_hang_rule(), 2);
  limits.add("about_level", lockstep_hang_rule());
  struct Case {
    const char* what;
    std::vector<std::string> started;
    std::vector<std::string> refused;  // the reasons, in order, of the starts refused
    const char* unstarted;
  };
  const Case cases[] = {
      {"each run of the list", {"named", "restart", "about_level", "restart"}, {}, ""},
      {"a run the list lacks", {"named", "restart", "restart", "about_level", "every_pane"},
       {"a run that the runner's list lacks, whose bound was not checked: \"every_pane\""}, ""},
      {"a run once more than the list holds", {"named", "restart", "restart", "restart", "about_level"},
       {"more runs than the runner's list holds, whose bounds were not checked: \"restart\" started again after 2 "
        "of 2"},
       ""},
      {"fewer runs", {"restart", "named"}, {},
       "fewer runs started than the runner's list holds: \"restart\" 1 of 2, \"about_level\" 0 of 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListedRuns listed(limits);
    std::vector<std::string> refused;
    for (const std::string& what : c.started) {
      std::string why;
      if (!listed.start(what, why)) refused.push_back(why);
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(listed.unstarted(), c.unstarted);
  }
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

#ifdef _WIN32
// A process started on the child's behalf may hold the child's standard error after the child
// has ended (the desktop's process that wine starts when a program needs one and none runs,
// which lives on): the run ends with the child, with all the child said.
TEST(ChildProcess, EndsWithTheChildThoughAnotherHoldsItsOutput) {
  std::vector<std::string> lines;
  const StreamedOutcome out = run_helper("LeavesAProcessHoldingItsOutput", HangRule(seconds(100000)), &lines);
  unsigned long left = 0;
  for (const std::string& line : lines)
    if (line.rfind("left ", 0) == 0) left = std::stoul(line.substr(5));
  if (HANDLE process = left ? OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(left)) : nullptr) {
    TerminateProcess(process, 1);
    CloseHandle(process);
  }
  EXPECT_NE(left, 0u) << "the child did not say which process it left";
  EXPECT_FALSE(out.killed) << out.hang;
  EXPECT_EQ(out.exit_code, 0);
}
#endif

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

// A tool run with a bound is ended at it, with what it started, and the output says so first,
// naming the tool and the bound; one that ends within it keeps its exit status and output.
TEST(RunTool, ATimeBoundEndsAToolThatHangs) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    HangRule bound;
    int status;
    const char* output;
  };
  const Case cases[] = {
      {"a tool that waits", {"sh", "-c", "echo waiting; exec sleep 100000"},
       HangRule::processor_time(seconds(100000), seconds(1)), kToolEndedAsHung,
       "still there after 1 s of wall time, the bound of a blocked child: the tool sh was ended as hung\nwaiting\n"},
      {"a tool that spins", {"sh", "-c", "while :; do :; done"}, HangRule::processor_time(seconds(1), seconds(100000)),
       kToolEndedAsHung, "it spent 1 s of processor time: the tool sh was ended as hung\n"},
      {"a tool that ends within its bound", {"sh", "-c", "pwd; echo \"$HOME\" >&2; exit 3"},
       HangRule::processor_time(seconds(100000), seconds(100000)), 3, nullptr},
      {"a tool that is not there", {"no-such-tool-here"}, HangRule::processor_time(seconds(100000), seconds(100000)),
       127, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    std::string output;
    EXPECT_EQ(run_tool(c.argv, home.path, &output, c.bound), c.status) << output;
    if (c.output) {
      EXPECT_EQ(output, c.output);
    }
    if (c.status == 3) {
      EXPECT_EQ(output, home.str() + "\n" + home.str() + "\n");
    }
  }
}

// The disc builder's tools are as many as it counts for a runner's sum of bounds: each start
// of a tool is counted by a stand-in placed before it on the search path.
TEST(RunTool, TheDiscBuilderStartsTheToolsItCounts) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy", "humount", "sox");
  TempDir dir;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::filesystem::path stand_ins = dir.path / "bin", starts = dir.path / "starts";
  std::filesystem::create_directories(stand_ins);
  for (const char* tool : {"hformat", "hmkdir", "hcopy", "humount", "sox"}) {
    const std::filesystem::path script = stand_ins / tool;
    write_file(script, "#!/bin/sh\necho " + std::string(tool) + " >> '" + starts.string() + "'\nPATH='" + path +
                           ":/sbin:/usr/sbin'; exec " + tool + " \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  Disc disc;
  disc.folders = {"Vexhold", "Vexhold:Extras"};
  disc.files = {{"Vexhold", mac_file("Map", "maps", "VXHD", 0, {1, 2, 3})},
                {"Vexhold:Extras", mac_file("Shapes", "shps", "VXHD", 0, {4})},
                {"", mac_file("Read Me", "TEXT", "ttxt", 0, {5, 6})}};
  setenv("PATH", (stand_ins.string() + ":" + path).c_str(), 1);
  std::string error;
  const std::vector<uint8_t> volume = make_hfs_volume(dir.path, disc, &error);
  const std::vector<uint8_t> tone = sox_tone(dir.path, 1, 440, &error);
  setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(volume.empty()) << error;
  ASSERT_FALSE(tone.empty()) << error;
  const std::string told = read_file(starts);
  EXPECT_EQ(size_t(std::count(told.begin(), told.end(), '\n')), hfs_volume_tool_runs(disc) + 1) << told;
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
