/*
 * Turns a comma-separated list of category names into a bit mask and writes only those messages
 * whose bits meet it. The mask is read from the environment once, in log_init.
 */
#include "runtime/log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

uint32_t log_mask = LOG_UNIMPL;
FILE* log_stream = stderr;

namespace {
struct Category {
  const char* name;
  uint32_t bits;
};
constexpr Category kCategories[] = {
    {"hle", LOG_HLE}, {"unimpl", LOG_UNIMPL}, {"mem", LOG_MEM}, {"file", LOG_FILE}, {"res", LOG_RES},
    {"gfx", LOG_GFX}, {"snd", LOG_SND},       {"evt", LOG_EVT}, {"all", LOG_ALL},
};
}  // namespace

uint32_t log_parse_mask(const char* value) {
  // Null and empty both mean the default. "hle,mem" gives 0x1 | 0x4 = 0x5; an unknown or empty
  // piece adds no bits, so a list of unknown names turns logging off.
  std::string_view v = (value && *value) ? value : "unimpl";
  uint32_t mask = 0;
  while (true) {
    size_t comma = v.find(',');
    std::string_view piece = v.substr(0, comma);
    for (const Category& c : kCategories)
      if (piece == c.name) mask |= c.bits;
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return mask;
}

void log_init() { log_mask = log_parse_mask(std::getenv("VH_LOG")); }

void log_print(uint32_t mask, const char* fmt, ...) {
  if (!(mask & log_mask)) return;
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (size_t(n) < sizeof buf) {
    std::fwrite(buf, 1, size_t(n), log_stream);
  } else {
    // The text needs n + 1 bytes with its terminator. The first vsnprintf used up the argument
    // list, so it is started afresh.
    std::string big(size_t(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    std::fwrite(big.data(), 1, size_t(n), log_stream);
  }
  std::fflush(log_stream);
}
