// The tests' start of a child on Windows: a start that wine lost while the new process was
// starting is tried again; any other failure, and a start that keeps failing, is answered.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/process.h"

namespace VH_TEST_UNIT {

namespace {

TEST(ProcessStart, RetriesOnlyAStartLostWhileStarting) {
  struct Case {
    const char* what;
    std::vector<unsigned long> errors;  // what each start answers, in turn
    size_t starts;                      // how many starts are made
    unsigned long answer;
  };
  const Case cases[] = {
      {"started at once", {0}, 1, 0},
      {"lost once, then started", {ERROR_INTERNAL_ERROR, 0}, 2, 0},
      {"lost twice, then started", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, 0}, 3, 0},
      {"lost three times", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, 0}, 3,
       ERROR_INTERNAL_ERROR},
      {"no such program", {ERROR_FILE_NOT_FOUND, 0}, 1, ERROR_FILE_NOT_FOUND},
      {"lost, then no such program", {ERROR_INTERNAL_ERROR, ERROR_FILE_NOT_FOUND, 0}, 2, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    size_t starts = 0;
    const unsigned long answer =
        start_child_retrying_lost_starts("child.exe", [&] { return c.errors.at(starts++); });
    EXPECT_EQ(starts, c.starts) << c.what;
    EXPECT_EQ(answer, c.answer) << c.what;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
#endif  // _WIN32
