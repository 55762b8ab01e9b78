// A run's world judged stopped by what the program tells of it each virtual second: a world
// whose tick count stands still while it plays has stopped; one that the run paused, that
// waits in a dialog or that is not being played has not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/random_runs.h"
#include "support/world_progress.h"

namespace VH_TEST_UNIT {

namespace {

using world_progress::StoppedWorld;
constexpr int kBound = int(world_progress::kStillSeconds);

// The lines of seconds `first` to `last`, each with `tick` and `status`.
void add_seconds(std::vector<std::string>& lines, int first, int last, long tick, const std::string& status) {
  for (int s = first; s <= last; ++s)
    lines.push_back("world at " + std::to_string(s) + " s: tick " + std::to_string(tick) + ", " + status);
}

// The lines of seconds `first` to `last` of a world playing on from `tick`, thirty ticks a
// second.
void add_play(std::vector<std::string>& lines, int first, int last, long tick) {
  for (int s = first; s <= last; ++s, tick += 30)
    lines.push_back("world at " + std::to_string(s) + " s: tick " + std::to_string(tick) + ", playing");
}

std::string stood_still(long tick, int from, int to) {
  return "the world stood still at tick " + std::to_string(tick) + " while playing, from " + std::to_string(from) +
         " s to " + std::to_string(to) + " s of the virtual clock";
}

TEST(StoppedWorld, IsAPlayingWorldWhoseTickStandsStillThroughTheBound) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string stopped;  // "" for none
  };
  std::vector<Case> cases;
  // Each world plays from second 2, ticking, to second 12, where its tick is 330.
  auto played = [](const char* what, std::string stopped) {
    Case c{what, {}, std::move(stopped)};
    add_play(c.lines, 2, 12, 30);
    return c;
  };
  {
    // The planted fault: a world that never ticks again while the run plays on (a player
    // whose action queue is never filled).
    Case c = played("a world that stops while playing", stood_still(330, 12, 30));
    add_seconds(c.lines, 13, 30, 330, "playing");
    cases.push_back(c);
  }
  {
    Case c = played("a world that stands still one second less than the bound", "");
    add_seconds(c.lines, 13, 12 + kBound - 1, 330, "playing");
    add_play(c.lines, 12 + kBound, 30, 331);
    cases.push_back(c);
  }
  {
    Case c = played("a world that stands still just through the bound", stood_still(330, 12, 12 + kBound));
    add_seconds(c.lines, 13, 12 + kBound, 330, "playing");
    add_play(c.lines, 13 + kBound, 30, 331);
    cases.push_back(c);
  }
  {
    Case c = played("a world the run paused", "");
    add_seconds(c.lines, 13, 40, 330, "paused");
    cases.push_back(c);
  }
  {
    Case c = played("a world waiting in a dialog", "");
    add_seconds(c.lines, 13, 40, 330, "in a dialog");
    add_play(c.lines, 41, 45, 331);
    cases.push_back(c);
  }
  {
    Case c = played("a game ended to the main menu", "");
    add_seconds(c.lines, 13, 40, 330, "not playing (state 8)");
    cases.push_back(c);
  }
  {
    // A pause in each stretch: no stretch of play stands still through the bound.
    Case c = played("a world paused now and then", "");
    for (int s = 13; s < 40; s += kBound) {
      add_seconds(c.lines, s, s + kBound - 2, 330, "playing");
      add_seconds(c.lines, s + kBound - 1, s + kBound - 1, 330, "paused");
    }
    cases.push_back(c);
  }
  {
    Case c = played("a world that stops after a pause", stood_still(330, 20, 30));
    add_seconds(c.lines, 13, 20, 330, "paused");
    add_seconds(c.lines, 21, 30, 330, "playing");
    cases.push_back(c);
  }
  {
    // The first stop is told, through its end, though a later one lasts longer.
    Case c = played("a world that stops twice", stood_still(330, 12, 19));
    add_seconds(c.lines, 13, 19, 330, "playing");
    add_play(c.lines, 20, 21, 331);
    add_seconds(c.lines, 22, 40, 361, "playing");
    cases.push_back(c);
  }
  {
    // The clock's lines, the program's own, a line told on Windows with its return, and a
    // line that is not a second's are read as the run tells them.
    Case c{"a stop among other lines", {}, stood_still(4, 3, 9)};
    c.lines = {"lockstep clock: 1 s", "world at 1 s: tick 0, not playing (state 13)", "-> goto_level(0, 0)",
               "world at 2 s: tick 2, playing", "world at 3 s: tick 4, playing\r", "lockstep clock: 4 s"};
    add_seconds(c.lines, 4, 9, 4, "playing");
    c.lines.push_back("world at 10 s: tick, playing");
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoppedWorld judge;
    for (const std::string& line : c.lines) judge.take_line(line);
    EXPECT_TRUE(judge.told());
    EXPECT_EQ(judge.stopped(), c.stopped);
  }
  StoppedWorld none;
  none.take_line("lockstep clock: 30 s");
  EXPECT_FALSE(none.told());
  EXPECT_EQ(none.stopped(), "");
}

// The child of the test below: this test program telling the lines it is given, as the
// program built for the synthetic game would, separated by ";".
TEST(WorldLinesChild, DISABLED_TellsItsLines) {
  const char* lines = std::getenv("VH_TEST_CHILD_LINES");
  ASSERT_NE(lines, nullptr);
  for (const char* at = lines; *at;) {
    const char* end = at;
    while (*end && *end != ';') ++end;
    std::fprintf(stderr, "%.*s\n", int(end - at), at);
    at = *end ? end + 1 : end;
  }
  std::fflush(stderr);
}

// The lines of a lockstep run whose virtual clock tells seconds 1 to `last`, entering play
// during second `play` (0: never), and telling at each second from `told` (0: never) on the
// world's line of the second before: its tick that of `tick_at`.
std::string run_lines(int last, int play, int told, const std::function<long(int)>& tick_at) {
  std::string lines;
  for (int s = 1; s <= last; ++s) {
    lines += "lockstep clock: " + std::to_string(s) + " s;";
    if (told > 0 && s > told)
      lines += "world at " + std::to_string(s - 1) + " s: tick " + std::to_string(tick_at(s - 1)) + ", playing;";
    if (s == play) lines += "-> start_game(00000000, 00000000, 00000000, 00000000) LR=00000000;";
  }
  return lines;
}

// A run judged as the runners of random play and use judge it, its program a child that
// tells what each case plants: a world that stops while it plays, and a program that
// reaches play and tells nothing of its world, fail the run; a world that goes on, a run
// that reaches play too late in its time to tell a second, and one that never plays, pass.
TEST(WorldJudge, FailsARunWhoseWorldStoppedOrWentUntold) {
  const auto ticking = [](int s) { return long(s) * 30; };
  const auto frozen = [](int s) { return long(std::min(s, 6)) * 30; };  // no tick after second 6
  struct Case {
    const char* what;
    std::string lines;
    std::string failure;
  };
  const Case cases[] = {
      {"a world that stops while it plays", run_lines(12, 3, 4, frozen),
       "world: the world stood still at tick 180 while playing, from 6 s to 11 s of the virtual clock"},
      {"a program that reaches play and tells nothing", run_lines(12, 3, 0, ticking),
       "world: no \"world at\" line told, so its world went unjudged: the run reached play (start_game entered at "
       "3 s of the virtual clock) and its clock ran on to 12 s"},
      {"a world that goes on", run_lines(12, 3, 4, ticking), ""},
      {"a run that reaches play in its last seconds", run_lines(12, 8, 0, ticking), ""},
      {"a run that never plays", run_lines(12, 0, 0, ticking), ""},
  };
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vh_world_judge_test";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> settings = {"GTEST_FILTER=WorldLinesChild.DISABLED_TellsItsLines",
                                               "GTEST_ALSO_RUN_DISABLED_TESTS=1", "VH_TEST_CHILD_LINES=" + c.lines};
    std::vector<std::string> handed_on;
    const random_runs::Run r = random_runs::run_script(this_program_path(), folder, settings, "", 120,
                                                       [&](const std::string& line) { handed_on.push_back(line); });
    EXPECT_EQ(r.run.exit_code, 0) << r.run.transcript;
    EXPECT_EQ(r.failure, c.failure) << r.run.transcript;
    for (const std::string& line : handed_on) EXPECT_NE(line.rfind(kVirtualClockLine, 0), 0u) << line;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
