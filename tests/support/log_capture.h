// Captures what the log says while a piece of code runs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// While it lives, the log writes to a scratch file of its own with `mask` as the enabled
// categories; the log's stream and categories come back when it ends. The scratch file is
// made afresh for each capture (on Windows in the temporary folder, under a name no other
// process can take) and is gone once closed; a capture that cannot make one throws, which
// fails the test with the reason.
class LogCapture {
 public:
  explicit LogCapture(uint32_t mask = 0xFFFFFFFF);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written since the capture began.
  std::string text();

 private:
  FILE* file_;
  FILE* old_stream_;
  uint32_t old_mask_;
};

// Log lines written while `fn` runs, with `mask` as the enabled categories.
std::string capture_log(const std::function<void()>& fn, uint32_t mask = 0xFFFFFFFF);
