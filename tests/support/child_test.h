// For tests that run a second copy of the test program as a child process (POSIX hosts): a
// listener that repeats the child's failures on its standard error, which the parent shows,
// and whole reads and writes on the control link.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "support/local_link.h"

namespace child_test {

struct FailuresToStandardError : testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& r) override {
    if (r.failed()) std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
};

// Reads exactly `n` bytes, waiting up to 40 s for each piece; false when the link fails.
inline bool read_all(int fd, void* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (!local_link_wait(fd, 40000)) return false;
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

// Runs `body` in a forked child, which an alarm ends after `seconds` (a hung run ends), and
// answers the problems it reported ("" for none), with a first line saying how the child
// ended when it did not end by itself with exit code 0.
inline std::string run_in_forked_child(const std::function<std::string()>& body, unsigned seconds = 120) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe to the child\n";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child process\n";
  if (child == 0) {
    close(pipe_fds[0]);
    alarm(seconds);
    const std::string problems = body();
    if (write(pipe_fds[1], problems.data(), problems.size()) < 0) _exit(3);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string problems;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) problems.append(buffer, size_t(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    problems = std::string("the child ended with ") + (WIFSIGNALED(status) ? "signal " : "exit code ") +
               std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status)) + "\n" + problems;
  return problems;
}

}  // namespace child_test
