#include "support/log_capture.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "runtime/log.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.h"
#endif

namespace {

// The C library's tmpfile is no scratch file on Windows: it picks its name from a clock
// shared by every process and opens it in a second step, so processes that capture at the
// same time take each other's names and it returns null. The name here holds this
// process's id and a count of its own, and the file is deleted when it is closed.
FILE* open_scratch_file() {
#ifdef _WIN32
  static std::atomic<unsigned> counter{0};
  wchar_t dir[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, dir);
  if (length == 0 || length > MAX_PATH)
    throw std::runtime_error("log capture: the temporary folder has no usable path");
  const std::wstring path = std::wstring(dir) + L"vh-log-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L".tmp";
  FILE* file = _wfopen(path.c_str(), L"w+bD");  // "D": deleted when closed
  if (!file)
    throw std::runtime_error("log capture: cannot make the scratch file " + platform::narrow_utf8(path) + ": " +
                             std::strerror(errno));
  return file;
#else
  FILE* file = std::tmpfile();
  if (!file) throw std::runtime_error(std::string("log capture: cannot make a scratch file: ") + std::strerror(errno));
  return file;
#endif
}

}  // namespace

LogCapture::LogCapture(uint32_t mask) : file_(open_scratch_file()), old_stream_(log_stream), old_mask_(log_mask) {
  log_stream = file_;
  log_mask = mask;
}

LogCapture::~LogCapture() {
  log_stream = old_stream_;
  log_mask = old_mask_;
  std::fclose(file_);
}

std::string LogCapture::text() {
  std::fflush(file_);
  std::rewind(file_);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
  std::fseek(file_, 0, SEEK_END);  // what is written next follows what was read
  return out;
}

std::string capture_log(const std::function<void()>& fn, uint32_t mask) {
  LogCapture capture(mask);
  fn();
  return capture.text();
}
