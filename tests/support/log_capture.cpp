#include "support/log_capture.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/log.h"

std::string capture_log(const std::function<void()>& fn, uint32_t mask) {
  char* text = nullptr;
  size_t size = 0;
  FILE* mem = open_memstream(&text, &size);
  FILE* old_stream = log_stream;
  uint32_t old_mask = log_mask;
  log_stream = mem;
  log_mask = mask;
  fn();
  log_stream = old_stream;
  log_mask = old_mask;
  std::fclose(mem);
  std::string out(text, size);
  std::free(text);
  return out;
}
