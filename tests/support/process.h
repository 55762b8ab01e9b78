// Runs a program of ours as a child process, without a shell, and collects what it says.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// When a child counts as hung. A hung child is ended with every process it started (on
// POSIX its process group: a program under xvfb-run cannot keep the pipe open), and its
// outcome says why.
struct HangRule {
  enum class Kind { wall, virtual_clock, processor_time };
  Kind kind = Kind::wall;
  // wall: the whole run (0: no limit); virtual_clock: how long on the wall clock the child's
  // virtual clock may stand still; processor_time: the processor time the child may spend.
  std::chrono::seconds seconds{0};
  // processor_time: the wall-clock bound of a child blocked without spending any.
  std::chrono::seconds blocked{0};

  HangRule() = default;
  HangRule(std::chrono::seconds wall) : seconds(wall) {}  // NOLINT: plain seconds are a wall limit
  // A lockstep run (tools/lockstep.h), whose program tells each whole second of its virtual
  // clock: hung when that clock stands still for `still` of wall time, however long the whole
  // run takes on a busy machine.
  static HangRule virtual_clock(std::chrono::seconds still = std::chrono::seconds(120));
  // Any other child: hung when it has spent `processor` seconds of processor time (each of
  // its processes, counted on its own), or is still there after `blocked` of wall time
  // without having spent them. (Under wine, which tells no processor time of another
  // process, only the second applies.)
  static HangRule processor_time(std::chrono::seconds processor, std::chrono::seconds blocked);
};

// The line a lockstep program writes on standard error at each whole second of its virtual
// clock; the process support takes these lines itself and hands none of them on.
constexpr const char* kVirtualClockLine = "lockstep clock: ";

// Judges one child's run by its rule as the lines arrive and the wall clock goes on; both
// hosts' process support end a child when it answers that the child hangs.
class HangWatch {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit HangWatch(const HangRule& rule, Clock now = std::chrono::steady_clock::now);
  // Takes a line of the child's standard error: true when it is a virtual clock line, which
  // is not handed on.
  bool take_line(const std::string& line);
  // Why the child hangs now, having spent `processor_seconds`; empty while it does not.
  std::string hung(double processor_seconds = 0) const;
  long long virtual_seconds() const { return virtual_seconds_; }

 private:
  HangRule rule_;
  Clock now_;
  std::chrono::steady_clock::time_point start_, progress_;
  long long virtual_seconds_ = -1;
};

struct ProcessOutcome {
  int exit_code = -1;  // -1: did not start, or ended by a signal
  std::string stderr_text;
  std::string hang;  // empty, or why the child was ended as hung
};

// Starts `program` with `args` and exactly `env` as its environment (standard input and
// output on /dev/null); returns its exit code and standard error. A child that hangs by
// `rule` is ended, and its exit code is -1. The default bound is one that only a hung
// start of a program reaches.
ProcessOutcome run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env,
                           HangRule rule = HangRule::processor_time(std::chrono::seconds(120),
                                                                     std::chrono::seconds(300)));

// As run_process, but hands each line of standard error (without its newline) to `on_line`
// as it arrives, and ends the program when it hangs by `rule`.
struct StreamedOutcome {
  bool started = false;
  bool killed = false;  // hung by its rule
  int exit_code = -1;   // -1: did not start, killed, stopped, or ended by a signal
  bool stopped = false;  // ended at the caller's request (run_process_lines_until)
  std::string hang;      // when killed: why, as "its virtual clock stood still at 12 s for 120 s"
  long long virtual_seconds = -1;  // the last whole second of its virtual clock it told, -1: none
};
StreamedOutcome run_process_lines(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env, HangRule rule,
                                  const std::function<void(const std::string&)>& on_line);

// As run_process_lines, but `on_line` answers whether the run has shown what the caller
// waits for: the program is then ended at once, and the lines it still wrote are read.
StreamedOutcome run_process_lines_until(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env, HangRule rule,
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
