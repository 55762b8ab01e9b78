#include "support/process.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

HangRule HangRule::virtual_clock(std::chrono::seconds still) {
  HangRule r;
  r.kind = Kind::virtual_clock;
  r.seconds = still;
  return r;
}

HangRule HangRule::processor_time(std::chrono::seconds processor, std::chrono::seconds blocked) {
  HangRule r;
  r.kind = Kind::processor_time;
  r.seconds = processor;
  r.blocked = blocked;
  return r;
}

HangRule with_run_end(HangRule rule, const std::vector<std::string>& env) {
  if (rule.kind != HangRule::Kind::virtual_clock || rule.run_seconds > 0) return rule;
  const std::string_view name = "VH_RUN_SECONDS=";
  for (const std::string& e : env) {
    if (e.compare(0, name.size(), name) != 0) continue;
    const double seconds = std::strtod(e.c_str() + name.size(), nullptr);
    if (seconds > 0) rule.run_seconds = seconds;
    break;
  }
  return rule;
}

std::optional<std::chrono::seconds> hang_bound(const HangRule& rule) {
  switch (rule.kind) {
    case HangRule::Kind::wall:
      if (rule.seconds.count() <= 0) return std::nullopt;
      return rule.seconds + kDrainAfterKill;
    case HangRule::Kind::virtual_clock:
      // Two rules end a lockstep run, and each takes at most `seconds` of wall time after the
      // run's own work: a clock that stands still that long, and a clock that runs on past
      // the run's end. The latter stands for `seconds` of wall time from the moment the clock
      // passes the end (120 s for the lockstep rule); its margin of virtual time (as many
      // seconds as the run has, and 60 more) ends a fast runaway sooner, never later.
      if (rule.seconds.count() <= 0) return std::nullopt;
      return rule.seconds + kDrainAfterKill;
    case HangRule::Kind::processor_time:
      if (rule.blocked.count() <= 0) return std::nullopt;
      return rule.blocked + kDrainAfterKill;
  }
  return std::nullopt;
}

std::string xvfb_server_arguments(const std::string& screen) { return "-noreset -screen 0 " + screen; }

bool xvfb_server_failed(const std::string& output) {
  const std::string line = "xvfb-run: error: Xvfb failed to start";
  for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
    if (at == 0 || output[at - 1] == '\n') return true;
  return false;
}

std::string run_retrying_failed_display_server(int attempts, const std::function<std::string(int)>& attempt) {
  std::string output;
  for (int n = 1; n <= attempts; ++n) {
    output = attempt(n);
    if (!xvfb_server_failed(output)) break;
    std::printf("the display server did not start (attempt %d of %d)%s:\n%s", n, attempts,
                n < attempts ? "; starting it again" : "", output.c_str());
    std::fflush(stdout);
  }
  return output;
}

HangWatch::HangWatch(const HangRule& rule, Clock now)
    : rule_(rule), now_(std::move(now)), start_(now_()), progress_(start_) {}

bool HangWatch::take_line(const std::string& line) {
  const std::string& progress = rule_.progress_prefix;
  if (rule_.kind == HangRule::Kind::virtual_clock && !progress.empty() &&
      line.compare(0, progress.size(), progress) == 0) {
    if (line != last_progress_line_) {
      last_progress_line_ = line;
      progress_ = now_();
    }
    return false;
  }
  const std::string_view prefix = kVirtualClockLine;
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  long long seconds = -1;
  const char* first = line.data() + prefix.size();
  std::from_chars(first, line.data() + line.size(), seconds);
  // Only a clock that moves on is progress: a program telling one second over and over
  // stands still.
  if (seconds > virtual_seconds_) {
    virtual_seconds_ = seconds;
    progress_ = now_();
    if (!past_end_ && rule_.run_seconds > 0 && double(seconds) > rule_.run_seconds) past_end_ = progress_;
  }
  return true;
}

std::string HangWatch::hung(double processor_seconds) const {
  const auto now = now_();
  const auto since = [&](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - t);
  };
  const std::string limit = std::to_string(rule_.seconds.count()) + " s";
  switch (rule_.kind) {
    case HangRule::Kind::wall:
      if (rule_.seconds.count() > 0 && since(start_) >= rule_.seconds) return "still running after " + limit;
      break;
    case HangRule::Kind::virtual_clock: {
      if (rule_.run_seconds > 0 && double(virtual_seconds_) > rule_.run_seconds + rule_.runaway_margin()) {
        char end[32];
        std::snprintf(end, sizeof end, "%g", rule_.run_seconds);
        return "its virtual clock ran on to " + std::to_string(virtual_seconds_) + " s without the run ending at " +
               end + " s: a wait that presents no frame";
      }
      if (past_end_ && rule_.seconds.count() > 0 && since(*past_end_) >= rule_.seconds) {
        char end[32];
        std::snprintf(end, sizeof end, "%g", rule_.run_seconds);
        return "its virtual clock ran on past the run's end at " + std::string(end) + " s, to " +
               std::to_string(virtual_seconds_) + " s, for " + limit + " of wall time: a wait that presents no frame";
      }
      if (rule_.seconds.count() <= 0 || since(progress_) < rule_.seconds) break;
      const std::string lines =
          rule_.progress_prefix.empty() ? "" : " and no new \"" + rule_.progress_prefix + "\" line";
      return virtual_seconds_ < 0 ? "it told no virtual time" + lines + " for " + limit + " of wall time"
                                  : "its virtual clock stood still at " + std::to_string(virtual_seconds_) + " s" +
                                        lines + " for " + limit + " of wall time";
    }
    case HangRule::Kind::processor_time:
      if (rule_.seconds.count() > 0 && processor_seconds >= double(rule_.seconds.count()))
        return "it spent " + limit + " of processor time";
      if (rule_.blocked.count() > 0 && since(start_) >= rule_.blocked)
        return "still there after " + std::to_string(rule_.blocked.count()) +
               " s of wall time, the bound of a blocked child";
      break;
  }
  return "";
}

bool take_clock_line(HangWatch& watch, const std::string& line, const std::function<void(long long)>& on_clock) {
  const long long before = watch.virtual_seconds();
  if (!watch.take_line(line)) return false;
  if (on_clock && watch.virtual_seconds() > before) on_clock(watch.virtual_seconds());
  return true;
}

// Both hosts: the child runs to its end, every line handed on.
StreamedOutcome run_process_lines(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env, HangRule rule,
                                  const std::function<void(const std::string&)>& on_line,
                                  const std::function<void()>& on_started,
                                  const std::function<void(long long)>& on_clock) {
  return run_process_lines_until(
      program, args, env, rule,
      [&](const std::string& line) {
        on_line(line);
        return false;
      },
      on_started, on_clock);
}

#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

std::string this_program_path() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

namespace {

// Starts the child in a process group of its own, with the processor-time limit of its
// rule (inherited by every process it starts). Between fork and exec only calls safe in a
// child of a threaded process are made. The child's pid, or -1 when it did not start.
pid_t start_child(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const HangRule& rule, int stderr_fd) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The exec's failure comes back through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const bool processor = rule.kind == HangRule::Kind::processor_time && rule.seconds.count() > 0;
  const rlim_t cpu = processor ? rlim_t(rule.seconds.count()) : 0;
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (processor) {
      // SIGXCPU at the limit, SIGKILL a second later for a child that ignores it.
      const rlimit limit{cpu, cpu + 1};
      setrlimit(RLIMIT_CPU, &limit);
    }
    const int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(stderr_fd, 2) < 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    const int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  setpgid(pid, pid);  // also here, so that a kill of the group cannot come before the child's own call
  int err = 0;
  ssize_t n;
  while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n > 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

void sleep_ms(int ms) {
  timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

StreamedOutcome run_process_lines_until(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env, HangRule rule,
                                        const std::function<bool(const std::string&)>& on_line,
                                        const std::function<void()>& on_started,
                                        const std::function<void(long long)>& on_clock) {
  StreamedOutcome out;
  rule = with_run_end(rule, env);
  // Close-on-exec: a child started meanwhile by another thread must not hold this pipe open.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return out;
  const pid_t pid = start_child(program, args, env, rule, pipe_fds[1]);
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return out;
  }
  out.started = true;
  if (on_started) on_started();
  HangWatch watch(rule);
  // Ends the child and everything it started (the group outlives its reaped leader while any
  // of them runs, and its number is not reused before).
  auto end_group = [&] { kill(-pid, SIGKILL); };
  std::chrono::steady_clock::time_point ended_at;  // when the group was ended, as hung or as asked
  auto end_as_hung = [&](const std::string& why) {
    end_group();
    out.killed = true;
    out.hang = why;
    ended_at = std::chrono::steady_clock::now();
  };
  int status = 0;
  bool reaped = false, have_status = false;
  // Reaps the child if it has ended. Each process of the group ends at its own processor-time
  // limit: the child's end by that signal is its hang, and what it started goes with it.
  auto reap = [&] {
    pid_t waited;
    while ((waited = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (waited != 0) reaped = true;  // ended, or (an error) not ours to wait for any more
    have_status = waited == pid;
    if (waited == pid && !out.killed && !out.stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
      end_as_hung("it spent " + std::to_string(rule.seconds.count()) + " s of processor time");
  };
  std::string pending;
  char buf[65536];
  while (true) {
    if (!reaped) reap();
    if (!out.killed && !out.stopped) {
      const std::string why = watch.hung();
      if (!why.empty()) end_as_hung(why);
    }
    if ((out.killed || out.stopped) && std::chrono::steady_clock::now() - ended_at >= kDrainAfterKill) break;
    pollfd p{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, size_t(n));
    size_t start = 0, nl;
    while ((nl = pending.find('\n', start)) != std::string::npos) {
      const std::string line = pending.substr(start, nl - start);
      start = nl + 1;
      if (take_clock_line(watch, line, on_clock)) continue;
      if (on_line(line) && !out.killed && !out.stopped) {
        end_group();
        out.stopped = true;
        ended_at = std::chrono::steady_clock::now();
      }
    }
    pending.erase(0, start);
  }
  if (!pending.empty() && !take_clock_line(watch, pending, on_clock)) on_line(pending);
  close(pipe_fds[0]);
  out.virtual_seconds = watch.virtual_seconds();
  // The pipe's end is not the child's (it may have closed its standard error): the wait goes
  // on under the same rule.
  while (!reaped) {
    reap();
    if (reaped) break;
    if (!out.killed) {
      const std::string why = watch.hung();
      if (!why.empty()) end_as_hung(why);
    }
    sleep_ms(out.killed ? 1 : 10);
  }
  if (have_status && WIFEXITED(status) && !out.killed && !out.stopped) out.exit_code = WEXITSTATUS(status);
  return out;
}

ProcessOutcome run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, HangRule rule) {
  ProcessOutcome out;
  StreamedOutcome run = run_process_lines(program, args, env, rule,
                                          [&](const std::string& line) { out.stderr_text += line + "\n"; });
  out.exit_code = run.exit_code;
  out.hang = run.hang;
  return out;
}

namespace {
// Copies the records of this process's program runs into the folder of the whole test run.
void copy_run_records() {
  const char* own = std::getenv("VH_TEST_RUN_ENTERED_DIR");
  const char* all = std::getenv("VH_TEST_ENTERED_DIR");
  if (!own || !all) return;
  std::error_code ec;
  std::filesystem::create_directories(all, ec);
  for (const auto& e : std::filesystem::directory_iterator(own, ec)) {
    std::error_code copy_ec;
    std::filesystem::copy_file(e.path(), std::filesystem::path(all) / e.path().filename(),
                               std::filesystem::copy_options::overwrite_existing, copy_ec);
  }
}

// The folder the children leave their records of entered routines in: the program runs'
// own (VH_TEST_RUN_ENTERED_DIR, emptied once, its records copied at exit into the folder of
// the whole test run when one is set), else the whole test run's, else none.
std::string child_entered_dir() {
  static const std::string dir = [] {
    const char* own = std::getenv("VH_TEST_RUN_ENTERED_DIR");
    const char* all = std::getenv("VH_TEST_ENTERED_DIR");
    if (!own || !*own) return std::string(all ? all : "");
    std::error_code ec;
    std::filesystem::remove_all(own, ec);
    std::filesystem::create_directories(own, ec);
    if (all && *all) std::atexit(copy_run_records);
    return std::string(own);
  }();
  return dir;
}
}  // namespace

std::vector<std::string> passed_environment() {
  std::vector<std::string> env;
  for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH", "HOME"})
    if (const char* v = std::getenv(pass)) env.push_back(std::string(pass) + "=" + v);
  const std::string entered = child_entered_dir();
  if (!entered.empty()) env.push_back("VH_TEST_ENTERED_DIR=" + entered);
  return env;
}

std::vector<std::string> program_base_environment() {
  std::vector<std::string> env = {"VH_RUN_SECONDS=1", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (const std::string& e : passed_environment()) env.push_back(e);
  return env;
}

#endif  // !_WIN32
