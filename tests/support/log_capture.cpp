#include "support/log_capture.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/log.h"

std::string capture_log(const std::function<void()>& fn, uint32_t mask) {
  FILE* mem = std::tmpfile();
  FILE* old_stream = log_stream;
  uint32_t old_mask = log_mask;
  log_stream = mem;
  log_mask = mask;
  fn();
  log_stream = old_stream;
  log_mask = old_mask;
  std::string out;
  std::rewind(mem);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, mem)) > 0) out.append(buf, n);
  std::fclose(mem);
  return out;
}
