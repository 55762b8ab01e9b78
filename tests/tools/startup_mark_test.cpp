// The start-up run's ratchet: reading the mark, reading a run's standard error, and the
// verdict that compares them.
#include <gtest/gtest.h>

#include "support/guest.h"
#include "support/startup_mark.h"

namespace VH_TEST_UNIT {

namespace {

// The lines go through take_line in order, as a run's output would, so the verdict cases cover the
// reading of the trace as well as the judging. The exit code is set directly because no line
// carries it.
StartupRun run_of(int exit_code, const std::vector<std::string>& lines) {
  StartupRun run;
  for (const std::string& l : lines) run.take_line(l);
  run.exit_code = exit_code;
  return run;
}

// Builds one trace line for each routine entry. The arguments and LR are zeros since the cases
// differ just in the names and their number.
std::vector<std::string> entered(std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const char* n : names) out.push_back(std::string("-> ") + n + "(00000000, 00000000, 00000000, 00000000) LR=00000000");
  return out;
}

// Takes the first list by value so it can be extended and returned. Order matters: the entries
// come first and the closing lines after them, as in a real trace.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StartupMark, TheCommittedMarkReadsAndBadMarksAreRefused) {
  std::string why;
  // Reads the real mark from the source tree, so a malformed one fails here. Its values are left
  // open apart from a nonzero count, which lets the mark move without a change to this test.
  std::optional<StartupMark> mark = parse_startup_mark(read_file(VH_SOURCE_DIR "/tests/startup_run.mark"), &why);
  ASSERT_TRUE(mark) << why;
  EXPECT_GT(mark->routines, 0u);

  // The input stays one unsplit string, semicolons included, while the alerts become a list of
  // signed numbers.
  mark = parse_startup_mark("# c\nstop: exit 0\nroutines: 7\nseconds: 5\ninput: 10 key q; 20 key w\nalerts: 128 -4\n", &why);
  ASSERT_TRUE(mark) << why;
  EXPECT_EQ(mark->stop, "exit 0");
  EXPECT_EQ(mark->routines, 7u);
  EXPECT_EQ(mark->seconds, 5u);
  EXPECT_EQ(mark->input, "10 key q; 20 key w");
  EXPECT_EQ(mark->alerts, (std::vector<int>{128, -4}));

  // Both stop and routines are required. Also refused are an unknown kind of stop, a stub stop
  // with no routine name, a count or alert that is not a number, an unknown key and a line without
  // its colon.
  for (const char* bad : {"stop: exit 0\n", "routines: 3\n", "stop: somewhere\nroutines: 3\n",
                          "stop: not built yet: \nroutines: 3\n", "stop: exit 0\nroutines: many\n",
                          "stop: exit 0\nroutines: 3\nspeed: 2\n", "stop: exit 0\nroutines: 3\nalerts: x\n",
                          "stop exit 0\nroutines: 3\n"}) {
    EXPECT_FALSE(parse_startup_mark(bad, &why)) << bad;
  }
}

TEST(StartupMark, TheVerdictHoldsTheRunToItsMark) {
  // The text after "FATAL: " is what a mark gives as its stop; the register line that follows must
  // not disturb it.
  const std::vector<std::string> stub_main = {"FATAL: not built yet: main", "registers (as last stored):"};
  const std::vector<std::string> stub_heap = {"FATAL: not built yet: initialize_application_heap"};
  struct Case {
    const char* what;
    const char* mark_stop;
    uint32_t mark_routines;
    std::vector<int> expected_alerts;
    int exit_code;
    std::vector<std::string> lines;
    bool pass;
    const char* message;  // a piece of the message ("" for none)
  };
  // Routines are counted once however often they are entered: __start, main, main makes 2. The
  // kind of stop outweighs the count, so a stub after 4 routines still fails a mark of "time
  // limit" after 3. Exit code 0 reads as "time limit" unless an ExitToShell line makes it "exit
  // 0". Guest faults, bad branches and a returning start routine fail even where the count reaches
  // the mark, and so does an alert whose number is not expected.
  const Case cases[] = {
      {"at the mark", "not built yet: main", 2, {}, 1, entered({"__start", "main", "main"}) + stub_main, true, ""},
      {"one more routine built on the path", "not built yet: main", 2, {}, 1,
       entered({"__start", "main", "initialize_application_heap"}) + stub_heap, true,
       "got further than the mark: move the mark in the same commit (m.mark):\n"
       "  stop: not built yet: initialize_application_heap\n  routines: 3"},
      {"fewer routines", "not built yet: initialize_application_heap", 3, {}, 1, entered({"__start", "main"}) + stub_main,
       false, "stopped at \"not built yet: main\" after 2 distinct routines; its mark (m.mark) says "
              "\"not built yet: initialize_application_heap\" after 3"},
      {"a stub after running to the time limit before", "time limit", 3, {}, 1,
       entered({"__start", "main", "a", "b"}) + stub_main, false, "stops earlier than the mark"},
      {"the time limit where the script quit before", "exit 0", 3, {}, 0, entered({"__start", "main", "exit"}), false,
       "stopped at \"time limit\""},
      {"a clean quit", "time limit", 3, {}, 0, entered({"__start", "main", "exit"}) + std::vector<std::string>{"ExitToShell"},
       true, "stop: exit 0"},
      {"a guest fault", "not built yet: main", 1, {}, 2,
       entered({"__start", "main"}) + std::vector<std::string>{"FATAL: guest read of unmapped address 00000010",
                                                                "recent function entries (oldest first):"},
       false,
       "failed after 2 distinct routines: FATAL: guest read of unmapped address 00000010\n\n"
       "FATAL: guest read of unmapped address 00000010\nrecent function entries (oldest first):"},
      {"a bad indirect branch", "not built yet: main", 1, {}, 1,
       entered({"__start"}) + std::vector<std::string>{"FATAL: indirect branch to unmapped address 00000000 (LR 01011DD8)"},
       false, "FATAL: indirect branch to unmapped address 00000000"},
      {"the start routine returning", "not built yet: main", 1, {}, 0,
       entered({"__start"}) + std::vector<std::string>{"__start returned"}, false, "the start routine returned"},
      {"an alert the script does not expect", "not built yet: main", 2, {128}, 1,
       entered({"__start", "main"}) + std::vector<std::string>{"Alert 129: a | b"} + stub_main, false,
       "showed alert 129, which its script does not expect"},
      {"an alert the script expects", "not built yet: main", 2, {128}, 1,
       entered({"__start", "main"}) + std::vector<std::string>{"Alert 128: a | b"} + stub_main, true, ""},
  };
  for (const Case& c : cases) {
    // A new mark for each case keeps expected alerts from carrying over; the seconds and input
    // stay at their defaults.
    StartupMark mark;
    mark.stop = c.mark_stop;
    mark.routines = c.mark_routines;
    mark.alerts = c.expected_alerts;
    StartupVerdict v = judge_startup_run(mark, run_of(c.exit_code, c.lines), "m.mark");
    EXPECT_EQ(v.pass, c.pass) << c.what << "\n" << v.message;
    // An empty expectation needs its own exact check, because find("") succeeds on any string and
    // would let an unwanted message through.
    if (*c.message == 0) EXPECT_EQ(v.message, "") << c.what;
    else EXPECT_NE(v.message.find(c.message), std::string::npos) << c.what << "\n" << v.message;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
