// Runs the real program against a game folder without the application.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace {
struct Outcome {
  int exit_code = -1;
  std::string stderr_text;
};

// Starts the program with exactly `env` as its environment; collects its standard error.
Outcome run_program(const std::vector<std::string>& env) {
  Outcome out;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return out;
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
  char* argv[] = {const_cast<char*>(VH_PROGRAM_PATH), nullptr};
  pid_t pid = 0;
  int err = posix_spawn(&pid, VH_PROGRAM_PATH, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (err == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) out.stderr_text.append(buf, size_t(n));
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  }
  close(pipe_fds[0]);
  return out;
}

std::vector<std::string> base_environment() {
  std::vector<std::string> env = {"VH_RUN_SECONDS=1"};
  for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})  // sanitizer builds of the program
    if (const char* v = std::getenv(pass)) env.push_back(std::string(pass) + "=" + v);
  return env;
}
}  // namespace

TEST(StartupIntegration, MissingApplicationStopsWithTheGameFilesMessage) {
  struct Case {
    const char* what;
    bool with_folder;       // the game's own folder exists (holding something else)
    const char* app_name;   // VH_APP_NAME, or null
  };
  const Case cases[] = {
      {"empty game folder", false, nullptr},
      {"game folder without the application", true, nullptr},
      {"another application name", true, "Other Game"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const fs::path game = tmp.path / "game";
    fs::create_directories(game);
    if (c.with_folder) {
      fs::create_directories(game / "Vexhold");
      write_file(game / "Vexhold" / "Map", "not the application");
    }
    std::vector<std::string> env = base_environment();
    env.push_back("VH_GAME_DIR=" + game.string());
    if (c.app_name) env.push_back(std::string("VH_APP_NAME=") + c.app_name);
    Outcome o = run_program(env);
    EXPECT_EQ(o.exit_code, 1) << c.what << "\n" << o.stderr_text;
    const std::string message = "The game files were not found in " + game.string() + " (the application \"" +
                                (c.app_name ? c.app_name : "Vexhold") + "\" is missing).";
    EXPECT_NE(o.stderr_text.find(message), std::string::npos) << c.what << "\n" << o.stderr_text;
    // The user volume was laid out beside the game folder on the way.
    EXPECT_TRUE(fs::is_directory(tmp.path / "user" / "Macintosh HD" / "System Folder" / "Preferences")) << c.what;
  }
}
