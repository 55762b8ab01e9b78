#include "support/process.h"

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

std::string this_program_path() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

StreamedOutcome run_process_lines_until(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env, std::chrono::seconds limit,
                                        const std::function<bool(const std::string&)>& on_line) {
  StreamedOutcome out;
  // Close-on-exec: a child started meanwhile by another thread must not hold this pipe open.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (err != 0) {
    close(pipe_fds[0]);
    return out;
  }
  out.started = true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string pending;
  char buf[65536];
  while (true) {
    int wait_ms = -1;
    if (limit.count() > 0 && !out.killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill(pid, SIGKILL);
        out.killed = true;
      }
      wait_ms = int(std::clamp<long long>(left.count(), 0, 1000));
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    int ready = poll(&p, 1, out.killed ? 1000 : wait_ms);
    if (ready < 0) break;
    if (ready == 0) continue;
    ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, size_t(n));
    size_t start = 0, nl;
    while ((nl = pending.find('\n', start)) != std::string::npos) {
      if (on_line(pending.substr(start, nl - start)) && !out.killed && !out.stopped) {
        kill(pid, SIGKILL);
        out.stopped = true;
      }
      start = nl + 1;
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) on_line(pending);
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && !out.killed && !out.stopped)
    out.exit_code = WEXITSTATUS(status);
  return out;
}

StreamedOutcome run_process_lines(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env, std::chrono::seconds limit,
                                  const std::function<void(const std::string&)>& on_line) {
  return run_process_lines_until(program, args, env, limit, [&](const std::string& line) {
    on_line(line);
    return false;
  });
}

ProcessOutcome run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, std::chrono::seconds limit) {
  ProcessOutcome out;
  StreamedOutcome run = run_process_lines(program, args, env, limit,
                                          [&](const std::string& line) { out.stderr_text += line + "\n"; });
  out.exit_code = run.exit_code;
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
