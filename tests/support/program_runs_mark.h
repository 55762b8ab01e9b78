// The mark of the program runs: how many routines of the routine table the runs of the whole
// program (start-up, scenario, determinism, damaged files, random play and use, setup, movie,
// preferences) must enter together, and the routines they cannot enter on this system, each
// with its reason. The CTest test "program_runs_mark" judges the runs' records by them.
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/entered_report.h"

namespace coverage {

// The mark file's text: "entered: <count>", blank lines and "#" comments. Nullopt with the
// reason in `why` when a line is malformed or the count is missing.
std::optional<size_t> parse_runs_mark(const std::string& text, std::string* why);

// The list of the routines the runs cannot enter: "<routine>: <reason>" lines, blank lines
// and "#" comments. Nullopt with the reason in `why` when a line has no reason or names a
// routine twice.
std::optional<std::map<std::string, std::string>> parse_unreachable(const std::string& text, std::string* why);

struct RunsVerdict {
  bool pass = false;
  size_t entered = 0;                // routines of the table that the runs entered
  std::vector<std::string> failures;
  std::vector<std::string> notes;    // the line to set, the routines still open
};
// Fails when the runs entered fewer routines of `listed` than `mark`, when a routine of
// `unreachable` was entered after all or is no routine of `listed`, or when there are no
// records. `mark_path` and `list_path` are named in the messages that say what to change.
RunsVerdict judge_program_runs(const std::vector<ListedRoutine>& listed,
                               const std::map<std::string, std::string>& modules, const EnteredRecords& records,
                               size_t mark, const std::map<std::string, std::string>& unreachable,
                               const std::string& mark_path, const std::string& list_path);

}  // namespace coverage
