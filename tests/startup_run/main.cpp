// The start-up run: starts the program built for the synthetic game on a fresh copy of the
// game folder, under SDL's dummy drivers, with the mark's time limit and input script and
// every routine watched; gathers where it stopped and which routines it entered, and judges
// that against the committed mark.
//
//   startup_run <program> <synthetic game folder> <mark file>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/startup_mark.h"

namespace fs = std::filesystem;

namespace {

// Runs `program` with `env`, feeding each line of its standard error to `run`; kills it
// when it outlives `limit`.
void run_program(const std::string& program, const std::vector<std::string>& env, std::chrono::seconds limit,
                 StartupRun& run) {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    run.take_line("startup_run: cannot start " + program);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string pending;
  bool killed = false;
  char buf[65536];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
      run.take_line("startup_run: killed after " + std::to_string(limit.count()) + " seconds");
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, killed ? 1000 : int(std::min<long long>(left.count(), 1000)));
    if (ready < 0) break;
    if (ready == 0) continue;
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, size_t(n));
    size_t start = 0, nl;
    while ((nl = pending.find('\n', start)) != std::string::npos) {
      run.take_line(pending.substr(start, nl - start));
      start = nl + 1;
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) run.take_line(pending);
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && !killed) run.exit_code = WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder> <mark file>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1], mark_path = argv[3];
  std::ifstream mark_file(mark_path);
  std::string text((std::istreambuf_iterator<char>(mark_file)), std::istreambuf_iterator<char>());
  std::string why;
  std::optional<StartupMark> mark = mark_file ? parse_startup_mark(text, &why) : std::nullopt;
  if (!mark) {
    std::fprintf(stderr, "startup_run: %s: %s\n", mark_path.c_str(), mark_file ? why.c_str() : "cannot read it");
    return 1;
  }

  // A fresh copy of the game folder and an empty user volume: nothing one run writes
  // (preferences, saved games) reaches the next.
  char scratch_template[] = "/tmp/vh_startup_run_XXXXXX";
  if (!mkdtemp(scratch_template)) {
    std::fprintf(stderr, "startup_run: cannot make a scratch folder\n");
    return 1;
  }
  const fs::path scratch = scratch_template;
  std::error_code ec;
  fs::copy(argv[2], scratch / "game", fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "startup_run: cannot copy %s: %s\n", argv[2], ec.message().c_str());
    fs::remove_all(scratch, ec);
    return 1;
  }

  std::vector<std::string> env = {
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VH_WATCH=*",
      "VH_RUN_SECONDS=" + std::to_string(mark->seconds), "VH_INPUT=" + mark->input,
      "VH_GAME_DIR=" + (scratch / "game").string(), "VH_USER_DIR=" + (scratch / "user").string(),
  };
  for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH", "HOME"})
    if (const char* v = std::getenv(pass)) env.push_back(std::string(pass) + "=" + v);
  // Alerts and ExitToShell are told under "unimpl", whatever else the caller logs.
  const char* log = std::getenv("VH_LOG");
  env.push_back(std::string("VH_LOG=") + (log && *log ? std::string(log) + "," : "") + "unimpl");

  StartupRun run;
  // The program ends itself after its run time once it presents frames; the margin covers
  // start-up on a loaded machine and a run that never presents.
  run_program(program, env, std::chrono::seconds(mark->seconds + 60), run);
  fs::remove_all(scratch, ec);

  StartupVerdict verdict = judge_startup_run(*mark, run, mark_path);
  std::printf("start-up run: stopped at \"%s\" after %zu distinct routines (mark: \"%s\" after %u)\n",
              startup_stop(run).c_str(), run.entered.size(), mark->stop.c_str(), mark->routines);
  std::string names;
  for (const std::string& n : run.entered) names += (names.empty() ? "" : ", ") + n;
  std::printf("routines entered: %s\n", names.c_str());
  if (!verdict.message.empty()) std::printf("%s\n", verdict.message.c_str());
  return verdict.pass ? 0 : 1;
}
