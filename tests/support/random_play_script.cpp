#include "support/random_play_script.h"

#include <algorithm>
#include <map>
#include <random>

namespace random_play {
namespace {

// Key setup 0, held as the keyboard controller samples them: walking and turning, the
// glances and looks, the modifiers that make the turn keys sidestep and the walk a run,
// the trigger, the action key, the overhead map.
const std::vector<std::string> kMovementKeys = {"up", "down", "left", "right", "z", "x"};
const std::vector<std::string> kOtherKeys = {"a", "s", "e", "d", "c", "option", "shift", "g",
                                             "space", "f", "tab", "m", "h"};
// The weapon number keys (held: the controller samples them too).
const std::vector<std::string> kWeaponKeys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
// Keys typed as events: the inventory (previous, next, the item's toggle), the map's zoom
// and the view size.
const std::vector<std::string> kTypedKeys = {"[", "]", "return", "=", "-", "f1", "f2"};

// The main menu's New Game and Continue Saved Game buttons.
constexpr int kButtonH = 320, kNewGameV = 165, kContinueV = 205;
constexpr uint32_t kPlayFrom = 8000;
// A quit within five seconds of a save does not ask; a restore waits longer so that the
// confirmation it answers is always there.
constexpr uint32_t kQuitAsksAfter = 6000;

struct Builder {
  std::mt19937 random;
  Script script;
  std::map<std::string, uint32_t> held;  // key -> release time

  uint32_t below(uint32_t n) { return n == 0 ? 0 : uint32_t(random() % n); }
  const std::string& pick(const std::vector<std::string>& list) { return list[below(uint32_t(list.size()))]; }
  void at(uint32_t ms, std::string command) { script.steps.push_back({ms, std::move(command)}); }

  // Releases the keys whose time has come by `now` (all of them with `all`).
  void release_due(uint32_t now, bool all = false) {
    for (auto it = held.begin(); it != held.end();) {
      if (all || it->second <= now) {
        at(all ? std::min(now, it->second) : it->second, "release " + it->first);
        it = held.erase(it);
      } else {
        ++it;
      }
    }
  }
  void hold(uint32_t now, const std::string& key, uint32_t length) {
    if (held.count(key)) return;
    at(now, "hold " + key);
    held[key] = now + length;
  }
  void command_key(uint32_t now, const std::string& key) {
    at(now, "hold cmd");
    at(now + 50, "key " + key);
    at(now + 100, "release cmd");
  }
};

}  // namespace

Script make_script(const ScriptOptions& o) {
  Builder b{std::mt19937(o.seed), {}, {}};
  const uint32_t end = o.seconds * 1000;
  const std::string new_game = "click " + std::to_string(kButtonH) + " " + std::to_string(kNewGameV);
  if (o.level == 0) {
    // A click while the introduction shows skips a picture; the first that finds the menu
    // starts the game, later ones land on the game.
    for (uint32_t t = 4000; t <= 7000; t += 1000) b.at(t, new_game);
  } else {
    // New Game with Command and Option held asks for the level to start at.
    b.at(3500, "hold cmd");
    b.at(3500, "hold option");
    b.at(4000, new_game);
    b.at(4100, "release option");
    b.at(4100, "release cmd");
    b.at(5000, "key " + std::to_string(o.level + 1));
    b.at(5500, "key return");
  }

  uint32_t next_save = kPlayFrom + 2000 + b.below(6000), restore_at = 0;
  char save_name = 'z';  // each save sorts before the ones made earlier
  for (uint32_t t = kPlayFrom; t + 500 < end; t += 30 + b.below(400)) {
    b.release_due(t);
    if (restore_at != 0 && t >= restore_at && t + 9000 < end) {
      // Quit to the main menu (confirming), continue the saved game (the newest is first in
      // the open dialog and selected) and play on from it.
      b.release_due(t, true);
      b.command_key(t + 100, "q");
      b.at(t + 1100, "key return");
      b.at(t + 3000, "click " + std::to_string(kButtonH) + " " + std::to_string(kContinueV));
      b.at(t + 5000, "key return");
      ++b.script.restores;
      restore_at = 0;
      t += 8000;
      next_save = std::max(next_save, t + 3000);
      continue;
    }
    if (t >= next_save && t + 3000 < end && save_name >= 'a') {
      b.release_due(t, true);
      b.command_key(t + 100, "s");
      b.at(t + 1200, std::string("key ") + save_name--);
      b.at(t + 1400, "key return");
      ++b.script.saves;
      t += 2500;
      if (b.below(2) == 0) restore_at = t + kQuitAsksAfter + b.below(4000);
      next_save = t + 12000 + b.below(14000);
      continue;
    }
    const uint32_t roll = b.below(100);
    if (roll < 40) {
      b.hold(t, b.pick(kMovementKeys), 80 + b.below(2400));
    } else if (roll < 65) {
      b.hold(t, b.pick(kOtherKeys), 50 + b.below(1200));
    } else if (roll < 72) {
      b.hold(t, b.pick(kWeaponKeys), 60 + b.below(120));
    } else if (roll < 78) {
      b.at(t, "key " + b.pick(kTypedKeys));
    } else if (o.mouse_look && roll < 95) {
      b.at(t, "nudge " + std::to_string(int(b.below(601)) - 300) + " " + std::to_string(int(b.below(121)) - 60));
    } else if (o.mouse_look) {
      b.at(t, "down");
      b.at(t + 40 + b.below(600), "up");
    }
  }
  b.release_due(end, true);
  std::stable_sort(b.script.steps.begin(), b.script.steps.end(),
                   [](const ScriptStep& x, const ScriptStep& y) { return x.ms < y.ms; });
  return b.script;
}

std::string input_text(const Script& script) {
  std::string out;
  for (const ScriptStep& s : script.steps) out += (out.empty() ? "" : "; ") + std::to_string(s.ms) + " " + s.command;
  return out;
}

std::vector<std::string> played_key_names() {
  std::vector<std::string> out = {"cmd", "option"};
  for (const auto* list : {&kMovementKeys, &kOtherKeys, &kWeaponKeys, &kTypedKeys})
    out.insert(out.end(), list->begin(), list->end());
  for (char c = 'a'; c <= 'z'; ++c) out.push_back(std::string(1, c));
  for (char c = '1'; c <= '9'; ++c) out.push_back(std::string(1, c));
  return out;
}

}  // namespace random_play
