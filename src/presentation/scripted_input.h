// Scripted input for unattended runs: VH_INPUT holds timed mouse and keyboard actions,
// separated by ";", such as "1000 click 320 240; 1500 key return; 2000 hold shift".
// The event pump runs the due entries before SDL's own events, so they reach the game
// exactly as real input would. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScriptEntry {
  uint64_t due_ms = 0;  // milliseconds on SDL's tick clock
  std::string command;  // at most 31 characters
  int32_t a = 0, b = 0;
  std::string key_name;  // "key", "hold" and "release" only; at most 31 characters
};

// The entries of a script text, in the order written; pieces without a due time and a
// command are dropped. Never fails.
std::vector<ScriptEntry> parse_input_script(const std::string& text);

// (Mac key code << 8) | character of a key name ("return", "kp5", "f1", "shift", "a"...),
// or -1 for a name that is not known.
int32_t key_name_to_code(const std::string& name);

// Reads VH_INPUT (the environment only) into the script and starts it from its first
// entry; an unset variable leaves an empty script.
void load_input_script();
// On the first call loads the script; then runs every entry whose due time has come on
// SDL's tick clock (or the clock set below), in order, stopping at the first that is not due.
void play_input_script();
// The clock play_input_script reads, in milliseconds (a run on a virtual clock replaces
// it); null restores SDL's tick clock.
using InputScriptClock = uint64_t (*)();
void set_input_script_clock(InputScriptClock clock);
// The same with the clock reading given.
void run_input_script(uint64_t now_ms);

// round(delta x scale), halves away from zero, held within the int32 range: the host
// pixels of a scripted motion.
int32_t scripted_motion(int64_t delta, double scale);

// Forgets the script, so the next play loads VH_INPUT again (tests only).
void input_script_reset_for_tests();
