// The start-up run's ratchet: the committed mark (where the run of the program on the
// synthetic game is expected to stop, and how many distinct game routines it enters), what
// one run showed, and the verdict that compares them.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"

struct StartupMark {
  std::string stop;        // "not built yet: <routine>", "time limit" or "exit 0"
  uint32_t routines = 0;   // distinct routines entered
  uint32_t seconds = 20;   // VH_RUN_SECONDS of the run
  std::string input;       // VH_INPUT of the run
  std::vector<int> alerts;  // ids of the alerts the script expects and answers
};

// Reads the mark file's text: "key: value" lines ("stop", "routines", "seconds", "input",
// "alerts"), blank lines and "#" comments. Nullopt with the reason in `why` when a line or
// value is malformed or "stop" or "routines" is missing.
std::optional<StartupMark> parse_startup_mark(const std::string& text, std::string* why);

// What one run showed, gathered line by line from its standard error.
struct StartupRun {
  int exit_code = -1;  // -1: ended by a signal, or killed as hung
  std::string hang;    // why it was killed as hung, or empty
  std::string fatal;   // the text after "FATAL: " (the first such line)
  bool exit_to_shell = false;
  bool start_returned = false;
  std::vector<int> alerts;       // ids of the alerts shown, in order
  std::set<std::string> entered;  // names of the routines entered (watch lines)
  std::string transcript;        // every other line, the last 256 KiB of them

  // Takes one line of standard error (without its line end).
  void take_line(const std::string& line);
};

// Runs `program` with `args` and exactly `env`, handing each line of its standard error to
// `run` (and then to `also`, when given), and each new second of its virtual clock to
// `on_clock` (when given), and kills it when it hangs by `rule`. Sets the run's exit code; a
// program that cannot start or is killed leaves a line saying so in the transcript.
void run_watched_program(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const HangRule& rule, StartupRun& run,
                         const std::function<void(const std::string&)>& also = {},
                         const std::function<void(long long)>& on_clock = {});

// "not built yet: X", "exit 0" or "time limit"; empty when the run ended any other way
// (a fatal error, an exception, the start routine returning, a signal).
std::string startup_stop(const StartupRun& run);

struct StartupVerdict {
  bool pass = false;
  std::string message;  // why it failed, or a note when the run went further than the mark
};
// The run passes when it stops the way the mark does or later ("not built yet" before
// "time limit" before "exit 0"), enters at least as many routines, and shows no alert the
// mark does not expect. `mark_path` is named in the messages that say how to move the mark.
StartupVerdict judge_startup_run(const StartupMark& mark, const StartupRun& run, const std::string& mark_path);
