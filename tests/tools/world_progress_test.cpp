// A run's world judged stopped by what the program tells of it each virtual second: a world
// whose tick count stands still while it plays has stopped; one that the run paused, that
// waits in a dialog or that is not being played has not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace

}  // namespace VH_TEST_UNIT
