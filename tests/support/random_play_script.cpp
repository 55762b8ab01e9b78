#include "support/random_play_script.h"

#include <algorithm>
#include <map>
#include <random>

#include "support/dialog_resources.h"
#include "support/game_setup_resources.h"
#include "support/shell_dialog_resources.h"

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
      // the open dialog after the game folder's folder of extras, which is selected) and
      // play on from it.
      b.release_due(t, true);
      b.command_key(t + 100, "q");
      b.at(t + 1100, "key return");
      b.at(t + 3000, "click " + std::to_string(kButtonH) + " " + std::to_string(kContinueV));
      b.at(t + 4900, "key down");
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

// ---------------------------------------------------------------------------------------
// Random use.

namespace {

// Every key the input script knows, typed as a key event: the letters, digits and
// punctuation of the US layout, the named keys, the function keys and the keypad.
std::vector<std::string> all_typed_keys() {
  std::vector<std::string> out;
  for (char c = 'a'; c <= 'z'; ++c) out.push_back(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) out.push_back(std::string(1, c));
  for (const char* p : {"=", "-", "]", "[", "'", "\\", ",", "/", ".", "return", "esc", "space", "tab", "up", "down",
                        "left", "right", "delete"})
    out.push_back(p);
  for (int f = 1; f <= 12; ++f) out.push_back("f" + std::to_string(f));
  for (int k = 0; k <= 9; ++k) out.push_back("kp" + std::to_string(k));
  return out;
}
const std::vector<std::string> kModifierKeys = {"shift", "ctrl", "option", "cmd"};
// Command-key shortcuts: the menus' (New Game, Continue, Gather, Join, Preferences, Quit,
// Pause, Save) and the dialogs' Command-period, then any letter or digit.
const std::vector<std::string> kShortcutKeys = {".", "n", "o", "g", "j", "p", "s", "."};

// The main menu's button that quits, counted from 0.
constexpr int kMenuQuitButton = 6;

int16_t be16_at(const std::vector<uint8_t>& b, size_t at) {
  return at + 1 < b.size() ? int16_t(uint16_t(b[at] << 8 | b[at + 1])) : 0;
}

// The items of a 'DITL' placed at `origin` (a dialog's top left).
void add_items(const std::vector<uint8_t>& ditl, int16_t top, int16_t left, std::vector<Spot>& out) {
  const int count = be16_at(ditl, 0) + 1;
  size_t at = 2;
  for (int i = 0; i < count && at + 14 <= ditl.size(); ++i) {
    Spot s{int16_t(top + be16_at(ditl, at + 4)), int16_t(left + be16_at(ditl, at + 6)),
           int16_t(top + be16_at(ditl, at + 8)), int16_t(left + be16_at(ditl, at + 10))};
    if (s.bottom > s.top && s.right > s.left) out.push_back(s);
    const size_t length = ditl[at + 13];
    at += 14 + length + (length & 1);
  }
}

std::vector<Spot> collect_dialog_spots() {
  std::vector<ResourceEntry> all = synthetic::settings_dialog_resources();
  for (const auto& more : {synthetic::shell_dialog_resources(), synthetic::game_setup_resources()})
    all.insert(all.end(), more.begin(), more.end());
  // A dialog's or alert's bounds by its item list's id; the preferences panes' lists join
  // the preferences dialog's.
  std::map<int16_t, std::pair<int16_t, int16_t>> origin;
  for (const ResourceEntry& e : all)
    if (e.type == synthetic::kDlogType || e.type == synthetic::kAlrtType)
      origin[e.type == synthetic::kAlrtType ? be16_at(e.data, 8) : be16_at(e.data, 18)] = {be16_at(e.data, 0),
                                                                                             be16_at(e.data, 2)};
  std::vector<Spot> out;
  for (const ResourceEntry& e : all) {
    if (e.type != synthetic::kDitlType) continue;
    int16_t id = e.id;
    if (id > synthetic::kPreferencesId && id < synthetic::kFirstPaneDitl + 5) id = synthetic::kPreferencesId;
    const auto o = origin.find(id);
    if (o != origin.end()) add_items(e.data, o->second.first, o->second.second, out);
  }
  return out;
}

// The first two items of each dialog and alert: its confirm and cancel buttons.
std::vector<Spot> collect_answer_spots() {
  std::vector<ResourceEntry> all = synthetic::settings_dialog_resources();
  for (const auto& more : {synthetic::shell_dialog_resources(), synthetic::game_setup_resources()})
    all.insert(all.end(), more.begin(), more.end());
  std::vector<Spot> out;
  for (const ResourceEntry& d : all) {
    if (d.type != synthetic::kDlogType && d.type != synthetic::kAlrtType) continue;
    const int16_t items = d.type == synthetic::kAlrtType ? be16_at(d.data, 8) : be16_at(d.data, 18);
    for (const ResourceEntry& e : all) {
      if (e.type != synthetic::kDitlType || e.id != items) continue;
      std::vector<Spot> spots;
      add_items(e.data, be16_at(d.data, 0), be16_at(d.data, 2), spots);
      for (size_t i = 0; i < spots.size() && i < 2; ++i) out.push_back(spots[i]);
    }
  }
  return out;
}

const std::vector<Spot>& answer_spots() {
  static const std::vector<Spot> spots = collect_answer_spots();
  return spots;
}

// The keywords' texts, as the synthetic application's keyword table holds them.
const std::vector<std::string> kUseKeywords = {"vigor", "shield", "cloak", "owl",   "gills", "boost", "opts",
                                               "store", "acc",    "wpn",   "nil10", "nil11", "nil12", "nil13",
                                               "nil14", "nil15",  "nil16", "nil17", "nil18"};

struct UseBuilder : Builder {
  std::vector<std::string> typed = all_typed_keys();

  // Holds `key` from `now` until `until` at least (a key already held is held longer).
  void hold_until(uint32_t now, const std::string& key, uint32_t until) {
    auto it = held.find(key);
    if (it != held.end()) {
      it->second = std::max(it->second, until);
      return;
    }
    at(now, "hold " + key);
    held[key] = until;
  }
  std::string point_in(const Spot& s) {
    const int h = s.left + int(below(uint32_t(s.right - s.left))), v = s.top + int(below(uint32_t(s.bottom - s.top)));
    return std::to_string(h) + " " + std::to_string(v);
  }
  std::string anywhere() { return std::to_string(below(640)) + " " + std::to_string(below(480)); }
  // A main-menu button: Quit one time in a few hundred.
  const Spot& menu_button() {
    const std::vector<Spot>& menu = menu_spots();
    for (;;) {
      const Spot& s = menu[below(uint32_t(menu.size()))];
      if (!s.quit || below(40) == 0) return s;
    }
  }
  // Types `text` with Shift and Command held, from `now`; the time after it.
  uint32_t keyword(uint32_t now, const std::string& text) {
    const uint32_t end = now + 60 + 40 * uint32_t(text.size());
    hold_until(now, "shift", end);
    hold_until(now, "cmd", end);
    uint32_t t = now + 30;
    for (char c : text) {
      at(t, std::string("key ") + c);
      t += 40;
    }
    return end;
  }
};

}  // namespace

const std::vector<Spot>& menu_spots() {
  static const std::vector<Spot> spots = [] {
    std::vector<Spot> out;
    for (int n = 0; n < 7; ++n) {
      const synthetic::DitlRect r = synthetic::menu_button_rect(n);
      out.push_back({r.top, r.left, r.bottom, r.right, n == kMenuQuitButton});
    }
    return out;
  }();
  return spots;
}

const std::vector<Spot>& dialog_spots() {
  static const std::vector<Spot> spots = collect_dialog_spots();
  return spots;
}

const std::vector<std::string>& use_keywords() { return kUseKeywords; }

Script make_use_script(const UseOptions& o) {
  UseBuilder b;
  b.random.seed(o.seed);
  const uint32_t end = o.seconds * 1000;
  const std::vector<Spot>& dialogs = dialog_spots();
  // Nothing started here lasts past 1.3 s, but for the held keys, which end by the end.
  for (uint32_t t = 300; t + 1500 < end; t += 30 + b.below(500)) {
    b.release_due(t);
    const uint32_t roll = b.below(1000);
    if (roll < 170) {
      // A main-menu button, now and then with Command and Option held (New Game then asks
      // for a level) or Shift.
      const Spot& button = b.menu_button();
      const uint32_t held = b.below(8);
      if (held == 0) {
        b.hold_until(t, "cmd", t + 200);
        b.hold_until(t, "option", t + 200);
      } else if (held == 1) {
        b.hold_until(t, "shift", t + 200);
      }
      b.at(t + 50, "click " + b.point_in(button));
    } else if (roll < 370) {
      b.at(t, "click " + b.point_in(dialogs[b.below(uint32_t(dialogs.size()))]));
    } else if (roll < 420) {
      b.at(t, "click " + b.anywhere());
    } else if (roll < 460) {
      // Pressed on an item, followed elsewhere, let go: a pop-up menu's choice, a button
      // left before it is let go.
      b.at(t, "move " + b.point_in(dialogs[b.below(uint32_t(dialogs.size()))]));
      b.at(t, "down");
      const uint32_t steps = 1 + b.below(4);
      for (uint32_t k = 1; k <= steps; ++k)
        b.at(t + 60 * k, "move " + (b.below(2) ? b.point_in(dialogs[b.below(uint32_t(dialogs.size()))]) : b.anywhere()));
      b.at(t + 60 * steps + 40 + b.below(600), "up");
    } else if (roll < 600) {
      // The game's keys, held as in play.
      const uint32_t kind = b.below(10);
      const std::vector<std::string>& list = kind < 5 ? kMovementKeys : kind < 8 ? kOtherKeys : kWeaponKeys;
      b.hold(t, b.pick(list), 50 + b.below(2000));
    } else if (roll < 700) {
      b.at(t, "key " + b.pick(b.typed));
    } else if (roll < 750) {
      const std::string& key = b.below(3) == 0 ? b.pick(kModifierKeys) : b.pick(b.typed);
      b.hold(t, key, 50 + b.below(1500));
    } else if (roll < 800) {
      // A Command-key shortcut; Command-Q one time in sixty.
      std::string key = b.below(3) == 0 ? b.pick(b.typed) : b.pick(kShortcutKeys);
      if (key == "q" && b.below(20) != 0) key = ".";
      if (b.below(60) == 0) key = "q";
      b.hold_until(t, "cmd", t + 150);
      b.at(t + 50, "key " + key);
    } else if (roll < 840) {
      // A keyword, or the start of one.
      std::string text = b.pick(kUseKeywords);
      if (b.below(4) == 0) text = text.substr(0, 1 + b.below(uint32_t(text.size())));
      b.keyword(t, text);
    } else if (roll < 920) {
      if (b.below(2) == 0)
        b.at(t, "move " + b.anywhere());
      else
        b.at(t, "nudge " + std::to_string(int(b.below(601)) - 300) + " " + std::to_string(int(b.below(121)) - 60));
    } else if (roll < 970) {
      // A dialog's confirm or cancel: return, escape, Command-period or one of its buttons.
      const uint32_t how = b.below(5);
      if (how == 0) {
        b.at(t, "key return");
      } else if (how == 1) {
        b.at(t, "key esc");
      } else if (how == 2) {
        b.hold_until(t, "cmd", t + 150);
        b.at(t + 50, "key .");
      } else {
        const std::vector<Spot>& answers = answer_spots();
        b.at(t, "click " + b.point_in(answers[b.below(uint32_t(answers.size()))]));
      }
    } else {
      b.at(t, "down");
      b.at(t + 40 + b.below(1200), "up");
    }
  }
  b.release_due(end, true);
  std::stable_sort(b.script.steps.begin(), b.script.steps.end(),
                   [](const ScriptStep& x, const ScriptStep& y) { return x.ms < y.ms; });
  return b.script;
}

std::vector<std::string> used_key_names() {
  std::vector<std::string> out = all_typed_keys();
  out.insert(out.end(), kModifierKeys.begin(), kModifierKeys.end());
  for (const auto* list : {&kMovementKeys, &kOtherKeys, &kWeaponKeys, &kShortcutKeys})
    out.insert(out.end(), list->begin(), list->end());
  return out;
}

}  // namespace random_play
