// Runs a program of ours as a child process, without a shell, and collects what it says.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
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
  // virtual_clock: the run's own end on its virtual clock, in seconds (VH_RUN_SECONDS, which
  // the program enforces only when it presents a frame); 0: taken from the child's
  // environment when run_process_lines starts it, and no end when it has none there. A
  // clock that runs on past that end without the program ending is a hang as well: a wait
  // that presents no frame (a modal loop whose condition never holds). It is ended when its
  // clock has run `runaway_margin()` past the end, or when `seconds` of wall time have gone
  // by since its clock passed the end, whichever comes first: however slowly such a clock
  // runs, the run then takes no longer past its end than a clock standing still would.
  double run_seconds = 0;
  // virtual_clock: lines beginning with this (when not empty) are progress too, each one
  // that differs from the last: the progress lines of work the program does on the real
  // clock, which the virtual clock does not see (the first-time setup's import). They are
  // handed on like any other line.
  std::string progress_prefix;

  HangRule() = default;
  HangRule(std::chrono::seconds wall) : seconds(wall) {}  // NOLINT: plain seconds are a wall limit
  // A lockstep run (tools/lockstep.h), whose program tells each whole second of its virtual
  // clock: hung when that clock stands still for `still` of wall time, however long the whole
  // run takes on a busy machine.
  static HangRule virtual_clock(std::chrono::seconds still = std::chrono::seconds(120));
  // How far past its run's end a virtual clock may run before the run counts as hung: as many
  // virtual seconds as the run has, and a minute more, so that the end's own work (the last
  // frame, saving the record of entered routines) is never taken for a hang.
  double runaway_margin() const { return run_seconds + 60; }
  // Any other child: hung when it has spent `processor` seconds of processor time (each of
  // its processes, counted on its own), or is still there after `blocked` of wall time
  // without having spent them. (Under wine, which tells no processor time of another
  // process, only the second applies.)
  static HangRule processor_time(std::chrono::seconds processor, std::chrono::seconds blocked);
};

// After a hung child is ended with what it started, how long the reading still waits for
// the end of its output: a process that left its group (a daemon) may hold it open for ever.
constexpr std::chrono::seconds kDrainAfterKill{10};

// `rule` with its run's end taken from VH_RUN_SECONDS in `env` (the first setting, as the
// child reads it) when it is a virtual_clock rule that does not give one.
HangRule with_run_end(HangRule rule, const std::vector<std::string>& env);

// The longest a child judged by `rule` can go on, after the last progress of its own work
// in a run that then hangs, before run_process_lines returns: the rule's bound and the wait
// for the output's end after the kill. It covers every way the rule ends a run: for a
// lockstep run, a clock standing still and a clock running on past the run's end (whose
// progress is not the run's work). A runner's bounds add up to the time its runs can take
// beyond their own work when every one hangs. Nullopt when the rule has no bound on the
// wall clock (a processor-time limit without a bound for a blocked child, or no limit at
// all).
std::optional<std::chrono::seconds> hang_bound(const HangRule& rule);

// The arguments xvfb-run gives the X server of a test's run (its -s): one screen of
// `screen` (WIDTHxHEIGHTxDEPTH), and -noreset. Without it the server resets each time its
// last client leaves (a script's check that the server answers, the setup's window closed
// before the game's opens), and a client that connects during the reset is refused: the
// program would fail to reach a server that was up and stays up.
std::string xvfb_server_arguments(const std::string& screen);

// Whether `output` (what a run under xvfb-run wrote) holds xvfb-run's own word that the X
// server it started did not come up: the one failure of such a run that is the test
// machinery's, never the program's, and so the only one a test starts again (saying so and
// counting the attempts).
bool xvfb_server_failed(const std::string& output);

// Makes a run under xvfb-run by `attempt` (given its number, from 1; it answers what the
// run wrote), and makes it again, up to `attempts` runs in all, only while the output holds
// xvfb_server_failed: each retry is said on standard output with the output that caused
// it. Answers the last run's output.
std::string run_retrying_failed_display_server(int attempts, const std::function<std::string(int)>& attempt);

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
  std::optional<std::chrono::steady_clock::time_point> past_end_;  // when the clock passed the run's end
  long long virtual_seconds_ = -1;
  std::string last_progress_line_;
};

// Hands `line` to `watch`: true when it is a virtual clock line, which is then told to
// `on_clock` (when given) if its second is a new one. Both hosts' process support read each
// line through it.
bool take_clock_line(HangWatch& watch, const std::string& line, const std::function<void(long long)>& on_clock);

struct ProcessOutcome {
  // -1: did not start, or ended by a signal. On Windows a fault that no handler took ends the
  // process with the fault's code (0xC0000005 for an access violation, negative here).
  int exit_code = -1;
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
// `on_started`, when given, is called once the child runs, before any line is read: the
// caller may then close its copies of what the child inherited (a link's other end), so that
// the child's end closes the link. `on_clock`, when given, is called with each new whole
// second of the child's virtual clock, in its place among the lines (whose clock lines are
// never handed to `on_line`).
StreamedOutcome run_process_lines(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env, HangRule rule,
                                  const std::function<void(const std::string&)>& on_line,
                                  const std::function<void()>& on_started = {},
                                  const std::function<void(long long)>& on_clock = {});

// As run_process_lines, but `on_line` answers whether the run has shown what the caller
// waits for: the program is then ended at once, and the lines it still wrote are read.
StreamedOutcome run_process_lines_until(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env, HangRule rule,
                                        const std::function<bool(const std::string&)>& on_line,
                                        const std::function<void()>& on_started = {},
                                        const std::function<void(long long)>& on_clock = {});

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
