// For tests that run a second copy of the test program as a child process (POSIX hosts): a
// listener that repeats the child's failures on its standard error, which the parent shows,
// whole reads and writes on the control link, and a run in a forked child. The tests that
// fork are built for POSIX hosts only; Windows has no fork, and its runs of other programs
// are bounded by run_process.
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "support/local_link.h"

namespace child_test {

struct FailuresToStandardError : testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& r) override {
    if (r.failed()) std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
};

// Reads exactly `n` bytes, waiting for each piece up to a bound that only a hang reaches (the
// other process may be slowed by a busy machine); false when the link fails.
inline bool read_all(int fd, void* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (!local_link_wait(fd, 300000)) return false;
    long r = local_link_read(fd, static_cast<uint8_t*>(data) + done, n - done);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}
// Writes all `n` bytes, or stops when the link fails.
inline void write_all(int fd, const void* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    long r = local_link_write(fd, static_cast<const uint8_t*>(data) + done, n - done);
    if (r <= 0) return;
    done += size_t(r);
  }
}

// A forked child hangs when it spends `cpu_seconds` of processor time: counted in processor
// time, not on the wall clock, so that a machine busy with other work slows a child without
// failing it. A child blocked without spending any is ended by the wall clock, far later.
constexpr unsigned kChildCpuSeconds = 120;
constexpr unsigned kChildBlockedSeconds = 600;

// Runs `body` in a forked child, ended by the limits above when it hangs, and answers the
// problems it reported ("" for none), with a first line saying how the child ended when it
// did not end by itself with exit code 0.
inline std::string run_in_forked_child(const std::function<std::string()>& body,
                                       unsigned cpu_seconds = kChildCpuSeconds) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe to the child\n";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child process\n";
  if (child == 0) {
    close(pipe_fds[0]);
    signal(SIGALRM, SIG_DFL);
    signal(SIGXCPU, SIG_DFL);
    alarm(std::max(kChildBlockedSeconds, 5 * cpu_seconds));
    const rlimit cpu{cpu_seconds, cpu_seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const std::string problems = body();
    if (write(pipe_fds[1], problems.data(), problems.size()) < 0) _exit(3);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string problems;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) problems.append(buffer, size_t(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    problems = std::string("the child ended with ") + (sig ? "signal " : "exit code ") +
               std::to_string(sig ? sig : WEXITSTATUS(status)) +
               (sig == SIGXCPU   ? " (a hang: it spent its processor time)"
                : sig == SIGALRM ? " (a hang: blocked past its wall-clock limit)"
                                 : "") +
               "\n" + problems;
  }
  return problems;
}

// Runs `body` in a forked child as above, given a scratch folder of its own under the system's
// temporary folder (named `name` and this process's id), empty when it starts and removed after.
inline std::string run_in_scratch_child(const std::string& name,
                                        const std::function<std::string(const std::filesystem::path&)>& body) {
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  const std::string problems = run_in_forked_child([&] { return body(scratch); });
  std::filesystem::remove_all(scratch, ec);
  return problems;
}

}  // namespace child_test
