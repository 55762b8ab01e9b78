// Runs a program of ours as a child process, without a shell, and collects what it says.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct ProcessOutcome {
  int exit_code = -1;  // -1: did not start, or ended by a signal
  std::string stderr_text;
};

// Starts `program` with `args` and exactly `env` as its environment (standard input and
// output on /dev/null); returns its exit code and standard error. A program that outlives
// `limit` (0: no limit) is killed, and its exit code is -1.
ProcessOutcome run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, std::chrono::seconds limit = std::chrono::seconds(0));

// As run_process, but hands each line of standard error (without its newline) to `on_line`
// as it arrives, and kills the program when it outlives `limit` (0: no limit).
struct StreamedOutcome {
  bool started = false;
  bool killed = false;  // outlived its limit
  int exit_code = -1;   // -1: did not start, killed, stopped, or ended by a signal
  bool stopped = false;  // ended at the caller's request (run_process_lines_until)
};
StreamedOutcome run_process_lines(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env, std::chrono::seconds limit,
                                  const std::function<void(const std::string&)>& on_line);

// As run_process_lines, but `on_line` answers whether the run has shown what the caller
// waits for: the program is then ended at once, and the lines it still wrote are read.
StreamedOutcome run_process_lines_until(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env, std::chrono::seconds limit,
                                        const std::function<bool(const std::string&)>& on_line);

// The path of the program this process runs, for a test that starts copies of its own
// program.
std::string this_program_path();

#ifdef _WIN32
// Starts a child through `start`, which answers 0 or the system's error. Wine now and then
// loses a new process before it has told wine's server that it started, more often on a busy
// machine, and the start then fails with ERROR_INTERNAL_ERROR: a fault of the start, not of
// the program. Such a start is tried again, three times in all, each retry said on standard
// error; any other error is answered at once. Answers the last start's error.
unsigned long start_child_retrying_lost_starts(const std::string& program,
                                               const std::function<unsigned long()>& start);
#endif

// What a child of the tests takes from this process's environment: what the host needs
// to start a program at all, the sanitizer options of the test run, and the folder of the
// record of entered routines (runtime/entered_routines.h). A runner of program runs that
// CTest gives VH_TEST_RUN_ENTERED_DIR has its children record there (the folder emptied at
// the first call), for the mark of the program runs; at its exit the records are also
// copied into the VH_TEST_ENTERED_DIR of the whole test run, when there is one.
std::vector<std::string> passed_environment();

// The environment the program's integration runs start from: a run-time limit, SDL's
// dummy drivers and the passed environment.
std::vector<std::string> program_base_environment();
