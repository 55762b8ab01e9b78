// What the runs of the whole program on the synthetic game share: a scratch folder of each
// run's own, the log setting that makes the program tell its alerts, the hang rule of a
// lockstep run and what marks a sanitizer's report.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/process.h"

// Makes a new empty folder named `prefix` and a random number in the temporary folder;
// an empty path with the reason in `ec` when it cannot.
std::filesystem::path make_scratch_folder(const std::string& prefix, std::error_code& ec);

// The scratch folder of the runner `name` ("vh_<name>_<number>"); an empty path, with the
// reason told on standard error, when it cannot be made.
std::filesystem::path runner_scratch_folder(const std::string& name);

// Copies `program` into `folder` (made if missing) as `name` (empty: its own file name; the
// extension stays), with the libraries beside it (the .dll files on Windows), so that the
// configuration file it reads and writes beside itself is this run's own. A hard link
// stands for the copy where the file system allows one. The copy's path, or an empty path
// with the reason in `ec`.
std::filesystem::path place_program(const std::filesystem::path& program, const std::filesystem::path& folder,
                                    std::error_code& ec, const std::string& name = "");

// "VH_LOG=..." for a run whose alerts and ExitToShell must show on standard error (they are
// told under "unimpl"), keeping whatever this process's own VH_LOG asks for.
std::string alert_log_setting();

// How a lockstep run is judged hung: its virtual clock stands still for two minutes of wall
// time, or runs on past its run's end (VH_RUN_SECONDS) without the program ending, far on
// the virtual clock or for two minutes of wall time. A run that a busy machine slows still
// moves its clock on, however long it takes as a whole.
inline HangRule lockstep_hang_rule() { return HangRule::virtual_clock(std::chrono::seconds(120)); }

// The runs a runner makes, each with the rule that judges it hung, listed before the first
// starts: their bounds (hang_bound) must add up below the CTest TIMEOUT the runner is given
// (VH_TEST_TIMEOUT, which tests/CMakeLists.txt sets from each program run's TIMEOUT), so
// that the runner, not CTest, names every run that hung.
struct RunLimits {
  std::string runner;
  unsigned jobs = 1;  // the runs are shared out among this many threads
  std::vector<std::pair<std::string, HangRule>> runs;  // what each is, and its rule
  size_t alone = 0;  // how many of the first runs are made one by one before the threads start
  void add(const std::string& what, const HangRule& rule, size_t count = 1) {
    for (size_t i = 0; i < count; ++i) runs.emplace_back(what, rule);
  }
};

// Holds a runner to the list of its runs as it starts them, so that the bounds checked are
// those of the runs made: neither more runs nor fewer.
class ListedRuns {
 public:
  explicit ListedRuns(const RunLimits& limits) : limits_(limits) {}
  // Counts a run the runner starts as `what`: false, with the reason in `why`, when the list
  // holds no more runs of that name; the runner then fails without starting it.
  bool start(const std::string& what, std::string& why);
  // Why the runs started are fewer than the list (naming the runs not started), or empty
  // when every listed run was started.
  std::string unstarted() const;

 private:
  const RunLimits& limits_;
  std::vector<std::pair<std::string, size_t>> started_;  // by name, in the order first started
};

// Why the runs' bounds do not fit below `timeout_seconds` (naming the numbers), or empty when
// they do; `summary`, when given, gets the figures either way. With several jobs the runs'
// bounds add up on each thread, as the threads take the runs in turn: the longest thread's
// share counts.
std::string limits_over_timeout(const RunLimits& limits, long long timeout_seconds, std::string* summary = nullptr);

// Checks `limits` against VH_TEST_TIMEOUT, telling the figures on standard output: false
// (with the refusal on standard error) when they do not fit or VH_TEST_TIMEOUT is not a
// number. Without VH_TEST_TIMEOUT (a run by hand) nothing is checked.
bool limits_fit_timeout(const RunLimits& limits);

// What a line of a program's output says a sanitizer found, or empty.
std::string sanitizer_report_line(const std::string& line);
