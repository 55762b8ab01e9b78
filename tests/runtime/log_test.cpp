#include <gtest/gtest.h>

#include "runtime/log.h"

namespace VH_TEST_UNIT {

TEST(LogMask, ParsesCategoryLists) {
  struct Case {
    const char* value;
    uint32_t mask;
  };
  const Case cases[] = {
      {nullptr, 0x2},         {"", 0x2},       {"unimpl", 0x2},       {"hle,snd", 0x41},
      {"all", 0xFFFFFFFF},    {"HLE", 0},      {" hle", 0},           {"hle,,bogus,evt", 0x81},
      {"mem,file,res,gfx", 0x3C}, {"nothing", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(log_parse_mask(c.value), c.mask) << (c.value ? c.value : "(unset)");
}

TEST(LogPrint, WritesOnlyEnabledCategories) {
  FILE* mem = tmpfile();
  ASSERT_NE(mem, nullptr);
  FILE* old_stream = log_stream;
  uint32_t old_mask = log_mask;
  log_stream = mem;
  log_mask = LOG_SND | LOG_UNIMPL;
  log_print(LOG_FILE, "hidden %d\n", 1);
  log_print(LOG_SND, "shown %d\n", 2);
  log_print(LOG_START, "start %s\n", "line");
  log_stream = old_stream;
  log_mask = old_mask;
  rewind(mem);
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, mem);
  fclose(mem);
  EXPECT_EQ(std::string(buf, n), "shown 2\nstart line\n");
}

}  // namespace VH_TEST_UNIT
