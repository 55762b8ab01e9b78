/*
 * Checks how a category list becomes a bit mask, and that log_print writes only what the mask lets
 * through.
 */
#include <gtest/gtest.h>

#include "runtime/log.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

TEST(LogMask, ParsesCategoryLists) {
  struct Case {
    const char* value;
    uint32_t mask;
  };
  // Null and empty text give the default 0x2, but a list with no known name gives 0. Names must
  // match exactly, and unknown or empty items are skipped: "hle,,bogus,evt" is 0x1 plus 0x80.
  const Case cases[] = {
      {nullptr, 0x2},         {"", 0x2},       {"unimpl", 0x2},       {"hle,snd", 0x41},
      {"all", 0xFFFFFFFF},    {"HLE", 0},      {" hle", 0},           {"hle,,bogus,evt", 0x81},
      {"mem,file,res,gfx", 0x3C}, {"nothing", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(log_parse_mask(c.value), c.mask) << (c.value ? c.value : "(unset)");
}

TEST(LogPrint, WritesOnlyEnabledCategories) {
  const std::string log = capture_log(
      [] {
        log_print(LOG_FILE, "hidden %d\n", 1);
        log_print(LOG_SND, "shown %d\n", 2);
        log_print(LOG_START, "start %s\n", "line");
      },
      LOG_SND | LOG_UNIMPL);
  // The LOG_START line appears although the mask names only LOG_SND and LOG_UNIMPL.
  EXPECT_EQ(log, "shown 2\nstart line\n");
}

}  // namespace VH_TEST_UNIT
