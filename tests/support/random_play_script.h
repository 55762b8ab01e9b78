// The scripts of random play: from a seed, a VH_INPUT script that starts a game on a chosen
// level and then plays it by random presses and holds of the game's keys (key setup 0), with
// mouse motion when mouse look is on, saves now and then and restores such a save.
// And the scripts of random use: from a seed, a VH_INPUT script that uses the whole program
// from its first screen with no fixed way in (clicks, keys, shortcuts, typed keywords, held
// keys, mouse motion), wherever its input takes it.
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

// Random use of the whole program. The script is weighted towards what a player can reach:
// clicks on the main menu's buttons and on the items of the synthetic application's dialogs
// (support/dialog_resources.h and its neighbours), clicks anywhere, drags (a pop-up menu
// followed to another place), every key typed or held, Command-key shortcuts, the game's
// keywords typed with Shift and Command held, mouse motion, and a dialog's confirm or
// cancel (return, escape, Command-period, its first two buttons). Quitting (the menu's Quit
// button, Command-Q) comes rarely, so that most runs last their time.
struct UseOptions {
  uint32_t seed = 1;
  uint32_t seconds = 40;  // the run's length; nothing is due after it
};
Script make_use_script(const UseOptions& options);

// The keywords the use scripts type (the synthetic application's keyword table).
const std::vector<std::string>& use_keywords();

// Every key name the use scripts type or hold.
std::vector<std::string> used_key_names();

// A global rectangle the use scripts click in: a main-menu button or a dialog's item.
struct Spot {
  int16_t top, left, bottom, right;
  bool quit = false;  // the main menu's Quit button
};
// The main menu's buttons, and every item of the synthetic application's dialogs and alerts
// placed at their dialogs' bounds (the preferences panes' items at the preferences dialog's).
const std::vector<Spot>& menu_spots();
const std::vector<Spot>& dialog_spots();

}  // namespace random_play
