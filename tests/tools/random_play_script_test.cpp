// The random-play scripts: what the program's input script reads from them, and what each
// run is sure to do.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "presentation/scripted_input.h"
#include "support/random_play_script.h"

namespace VH_TEST_UNIT {

namespace {

using random_play::make_script;
using random_play::Script;

TEST(RandomPlayScript, EveryStepIsInputTheProgramPlaysAndEveryHeldKeyIsReleased) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const uint32_t seconds = 20 + seed * 2;
    const Script script = make_script({seed, int(seed % 3), seconds, seed % 2 == 1});
    const std::vector<ScriptEntry> entries = parse_input_script(random_play::input_text(script));
    ASSERT_EQ(entries.size(), script.steps.size());
    std::map<std::string, int> held;
    uint64_t last = 0;
    for (const ScriptEntry& e : entries) {
      EXPECT_GE(e.due_ms, last) << e.command << " " << e.key_name;
      last = e.due_ms;
      EXPECT_LE(e.due_ms, uint64_t(seconds) * 1000);
      const std::set<std::string> known = {"key", "hold", "release", "click", "nudge", "down", "up"};
      EXPECT_TRUE(known.count(e.command)) << e.command;
      if (e.command == "key" || e.command == "hold" || e.command == "release") {
        EXPECT_GE(key_name_to_code(e.key_name), 0) << "unknown key \"" << e.key_name << "\"";
      }
      if (e.command == "hold") {
        EXPECT_EQ(++held[e.key_name], 1) << e.key_name << " held twice";
      }
      if (e.command == "release") {
        EXPECT_EQ(--held[e.key_name], 0) << e.key_name << " released while up";
      }
    }
    for (const auto& [key, count] : held) EXPECT_EQ(count, 0) << key << " is still held at the end";
  }
}

TEST(RandomPlayScript, TheSameSeedGivesTheSameScriptAndOthersDiffer) {
  const std::string one = random_play::input_text(make_script({7, 1, 40, true}));
  EXPECT_EQ(one, random_play::input_text(make_script({7, 1, 40, true})));
  EXPECT_NE(one, random_play::input_text(make_script({8, 1, 40, true})));
}

// How the game starts: New Game clicked on level 0; on level n, New Game with Command and
// Option held, then n + 1 typed into the level dialog.
TEST(RandomPlayScript, TheLevelIsChosenInTheLevelDialog) {
  struct Case {
    int level;
    bool typed;
    const char* digit;
  };
  for (const Case& c : {Case{0, false, ""}, Case{1, true, "key 2"}, Case{2, true, "key 3"}}) {
    std::string start;
    for (const random_play::ScriptStep& step : make_script({3, c.level, 30, false}).steps)
      if (step.ms < 8000) start += std::to_string(step.ms) + " " + step.command + "; ";
    EXPECT_NE(start.find("4000 click 320 165"), std::string::npos) << start;
    EXPECT_EQ(start.find("hold option") != std::string::npos, c.typed) << start;
    if (c.typed) {
      EXPECT_NE(start.find(std::string("5000 ") + c.digit + ";"), std::string::npos) << start;
    }
  }
}

// Long runs save and restore; mouse motion comes only with mouse look.
TEST(RandomPlayScript, LongRunsSaveAndRestoreAndOnlyMouseLookMovesTheMouse) {
  int saves = 0, restores = 0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const Script with = make_script({seed, 0, 60, true}), without = make_script({seed, 0, 60, false});
    EXPECT_GE(with.saves, 1);
    saves += with.saves;
    restores += with.restores;
    const std::string text = random_play::input_text(without);
    EXPECT_EQ(text.find("nudge"), std::string::npos);
    EXPECT_NE(random_play::input_text(with).find("nudge"), std::string::npos);
  }
  EXPECT_GE(restores, 2);
  EXPECT_GT(saves, restores);
}

}  // namespace

}  // namespace VH_TEST_UNIT
