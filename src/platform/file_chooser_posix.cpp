// The desktop file chooser through the "zenity" program, started with posix_spawn and
// an argument list; its answer is read from a pipe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/file_chooser.h"
#include "platform/setup_window.h"

extern char** environ;

namespace platform {

namespace {

// Full path of an executable regular file named `name` in a folder of PATH; "" when none.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;  // a relative PATH entry would depend on where we run
    const std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

constexpr const char* kChooserProgram = "zenity";

// "label | pattern pattern ...", with patterns also in upper case, as the chooser matches
// names with case.
std::string filter_argument(const FileChooserFilter& filter) {
  std::string label = filter.label;
  for (char& c : label)
    if (c == '|') c = '/';
  std::string text = "--file-filter=" + label + " |";
  for (const std::string& pattern : filter.patterns) {
    text += " " + pattern;
    std::string upper = pattern;
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    if (upper != pattern) text += " " + upper;
  }
  return text;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool file_chooser_available() { return desktop_display_available() && !find_on_path(kChooserProgram).empty(); }

std::string choose_existing_file(const std::string& title, const std::vector<FileChooserFilter>& filters) {
  if (!desktop_display_available()) return {};
  const std::string program = find_on_path(kChooserProgram);
  if (program.empty()) return {};
  std::vector<std::string> args = {program, "--file-selection", "--title=" + title};
  for (const FileChooserFilter& f : filters) args.push_back(filter_argument(f));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string answer;
  if (err == 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) answer.append(buf, size_t(n));
      else if (n == 0 || errno != EINTR) break;
    }
  }
  close(fds[0]);
  if (err != 0) return {};
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return is_regular_file(answer) ? answer : std::string();
}

}  // namespace platform
