// The random-play scripts: what the program's input script reads from them, and what each
// run is sure to do.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "presentation/scripted_input.h"
#include "support/random_play_script.h"
#include "support/synthetic_values.h"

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

// Random use: every step is input the program plays, in time order within the run, every
// held key let go, across many seeds.
TEST(RandomUseScript, EveryStepIsInputTheProgramPlaysAndEveryHeldKeyIsReleased) {
  const std::set<std::string> known = {"key", "hold", "release", "click", "move", "nudge", "down", "up"};
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const uint32_t seconds = 10 + seed;
    const Script script = random_play::make_use_script({seed, seconds});
    EXPECT_EQ(random_play::input_text(script), random_play::input_text(random_play::make_use_script({seed, seconds})));
    const std::vector<ScriptEntry> entries = parse_input_script(random_play::input_text(script));
    ASSERT_EQ(entries.size(), script.steps.size());
    std::map<std::string, int> held;
    uint64_t last = 0;
    for (const ScriptEntry& e : entries) {
      EXPECT_GE(e.due_ms, last) << e.command << " " << e.key_name;
      last = e.due_ms;
      EXPECT_LE(e.due_ms, uint64_t(seconds) * 1000);
      EXPECT_TRUE(known.count(e.command)) << e.command;
      if (e.command == "key" || e.command == "hold" || e.command == "release") {
        EXPECT_GE(key_name_to_code(e.key_name), 0) << "unknown key \"" << e.key_name << "\"";
      }
      if (e.command == "click" || e.command == "move") {
        EXPECT_TRUE(e.a >= 0 && e.a < 640 && e.b >= 0 && e.b < 480) << e.command << " " << e.a << " " << e.b;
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
  for (const std::string& name : random_play::used_key_names()) EXPECT_GE(key_name_to_code(name), 0) << name;
}

// What the use scripts reach over a few dozen runs of a minute: each main-menu button and
// many dialog items, every kind of key (the function keys, escape, tab, the arrows), a
// keyword typed whole with Shift and Command held, Command-period; and most runs ask for no
// quit (Command-Q, the Quit button) before their time.
TEST(RandomUseScript, TheScriptsReachEveryKindOfInputAndMostRunsDoNotQuit) {
  const std::vector<random_play::Spot>& menu = random_play::menu_spots();
  const std::vector<random_play::Spot>& dialogs = random_play::dialog_spots();
  ASSERT_EQ(menu.size(), 7u);
  ASSERT_GE(dialogs.size(), 40u);
  auto inside = [](const random_play::Spot& s, const ScriptEntry& e) {
    return e.a >= s.left && e.a < s.right && e.b >= s.top && e.b < s.bottom;
  };
  std::set<size_t> buttons, items;
  std::set<std::string> typed, keywords;
  int quitting = 0, cancels = 0;
  const uint32_t runs = 40;
  for (uint32_t seed = 1; seed <= runs; ++seed) {
    const std::vector<ScriptEntry> entries =
        parse_input_script(random_play::input_text(random_play::make_use_script({seed, 60})));
    bool quits = false;
    std::set<std::string> down;
    std::string word;
    for (const ScriptEntry& e : entries) {
      if (e.command == "hold") down.insert(e.key_name);
      if (e.command == "release") down.erase(e.key_name);
      if (e.command == "click") {
        bool on_item = false;
        for (size_t i = 0; i < dialogs.size(); ++i)
          if (inside(dialogs[i], e)) {
            items.insert(i);
            on_item = true;
          }
        // A click on the Quit button that is also on a dialog's item is that item's while
        // the dialog shows: only the others are counted as quitting.
        for (size_t b = 0; b < menu.size(); ++b)
          if (inside(menu[b], e)) {
            buttons.insert(b);
            quits = quits || (menu[b].quit && !on_item);
          }
      }
      if (e.command != "key") continue;
      typed.insert(e.key_name);
      const bool command = down.count("cmd") > 0;
      if (command && e.key_name == "q") quits = true;
      if (command && e.key_name == ".") ++cancels;
      if (command && down.count("shift")) {
        word += e.key_name;
        for (const std::string& k : random_play::use_keywords())
          if (word.size() >= k.size() && word.compare(word.size() - k.size(), k.size(), k) == 0) keywords.insert(k);
      } else {
        word.clear();
      }
    }
    quitting += quits ? 1 : 0;
  }
  EXPECT_EQ(buttons.size(), menu.size());
  EXPECT_GE(items.size(), dialogs.size() / 2);
  for (const char* k : {"f1", "f5", "f12", "esc", "tab", "return", "up", "left", "kp5", "space"})
    EXPECT_TRUE(typed.count(k)) << k;
  EXPECT_GE(keywords.size(), 10u);
  EXPECT_GE(cancels, 10);
  EXPECT_LT(quitting, int(runs) / 2);
}

// The keywords typed are the synthetic application's: its keyword table's texts.
TEST(RandomUseScript, TheKeywordsAreTheSyntheticApplications) {
  std::vector<std::string> table;
  for (const synthetic::InitialValue& v : synthetic::initial_values())
    if (std::string(v.name) == "keyword_table")
      for (const synthetic::DataPointer& text : v.blocks) table.emplace_back(reinterpret_cast<const char*>(text.bytes.data()));
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table, random_play::use_keywords());
}

}  // namespace

}  // namespace VH_TEST_UNIT
