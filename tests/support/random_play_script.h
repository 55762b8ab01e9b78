// The scripts of random play: from a seed, a VH_INPUT script that starts a game on a chosen
// level and then plays it by random presses and holds of the game's keys (key setup 0), with
// mouse motion when mouse look is on, saves now and then and restores such a save.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace random_play {

struct ScriptStep {
  uint32_t ms;          // due time on the program's clock
  std::string command;  // a VH_INPUT command: "hold up", "key [", "nudge 40 -3", ...
};

struct ScriptOptions {
  uint32_t seed = 1;
  int level = 0;            // 0: New Game; n: the level typed into the level dialog (n + 1)
  uint32_t seconds = 30;    // the run's length; nothing is due after it
  bool mouse_look = false;  // mouse motion and the mouse button are played too
};

struct Script {
  std::vector<ScriptStep> steps;  // in time order
  int saves = 0;                  // save commands in it
  int restores = 0;               // restores of a save (a quit to the menu and Continue)
};

// The same options always give the same script.
Script make_script(const ScriptOptions& options);

// The script as VH_INPUT text ("<ms> <command>; ...").
std::string input_text(const Script& script);

// The key names the script holds or types (every one must be a name the input script knows).
std::vector<std::string> played_key_names();

}  // namespace random_play
