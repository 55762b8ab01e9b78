// For tests that run a second copy of the test program as a child process (POSIX hosts):
// the program's own path, a listener that repeats the child's failures on its standard
// error, which the parent shows, and whole reads and writes on the control link.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/local_link.h"

namespace child_test {

struct FailuresToStandardError : testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& r) override {
    if (r.failed()) std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
};

inline std::string this_program() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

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

}  // namespace child_test
