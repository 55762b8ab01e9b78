// The tests' capture of the log: each capture holds what was said while it lived, and
// processes that capture at the same moment each get a scratch file of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/log.h"
#include "support/log_capture.h"
#include "support/process.h"

namespace VH_TEST_UNIT {

namespace {

TEST(LogCapture, HoldsWhatWasSaidWhileItLivedAndGivesTheLogBack) {
  FILE* const stream_before = log_stream;
  const uint32_t mask_before = log_mask;
  {
    LogCapture outer(LOG_FILE);
    log_print(LOG_FILE, "outer %d\n", 1);
    log_print(LOG_SND, "not enabled\n");
    EXPECT_EQ(capture_log([] { log_print(LOG_SND, "inner\n"); }, LOG_SND), "inner\n");
    log_print(LOG_FILE, "outer %d\n", 2);
    EXPECT_EQ(outer.text(), "outer 1\nouter 2\n");
    log_print(LOG_FILE, "outer %d\n", 3);
    EXPECT_EQ(outer.text(), "outer 1\nouter 2\nouter 3\n");  // a read leaves the capture going on
  }
  EXPECT_EQ(log_stream, stream_before);
  EXPECT_EQ(log_mask, mask_before);
}

// Also run as a child by the test below.
TEST(LogCapture, ManyInARowEachHoldOnlyTheirOwnLine) {
  for (int i = 0; i < 300; ++i) {
    const std::string line = "capture " + std::to_string(i) + "\n";
    ASSERT_EQ(capture_log([&] { log_print(LOG_START, "%s", line.c_str()); }), line);
  }
}

TEST(LogCapture, ProcessesCapturingAtOnceDoNotTakeEachOthersFiles) {
  std::vector<ProcessOutcome> copies(8);
  std::vector<std::thread> threads;
  for (ProcessOutcome& copy : copies)
    threads.emplace_back([&copy] {
      copy = run_process(this_program_path(), {"--gtest_filter=LogCapture.ManyInARowEachHoldOnlyTheirOwnLine"},
                         passed_environment(), std::chrono::seconds(600));
    });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < copies.size(); ++i)
    EXPECT_EQ(copies[i].exit_code, 0) << "copy " << i << " of the test in a row failed\n" << copies[i].stderr_text;
}

}  // namespace

}  // namespace VH_TEST_UNIT
