#include "platform/host_os.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {
int64_t host_wall_clock_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec);
}
WallClockFn g_wall_clock = host_wall_clock_seconds;
}  // namespace

int64_t wall_clock_seconds() { return g_wall_clock(); }
void set_wall_clock(WallClockFn clock) { g_wall_clock = clock ? clock : host_wall_clock_seconds; }

// The bell of the controlling terminal; a process without one stays silent. Standard
// error is left alone, since it carries the log.
void beep() {
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t written = write(fd, "\a", 1);
  (void)written;
  close(fd);
}

// rename(2) replaces the target atomically within one file system.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (error) *error = std::strerror(errno);
  return false;
}

}  // namespace platform
