// A crash fails the run it happens in: the game program's, started as the program runners
// start it, and on Windows a test of the suite that crashes (GoogleTest built with mingw
// catches no processor fault) and a program with no handler of its own (in the suite's wine
// prefix no debugger starts, whose end would be the program's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fake_game/layout.h"
#include "runtime/guest_memory.h"
#include "runtime/sha1.h"
#include "support/fake_game_app.h"
#include "support/guest.h"
#include "support/process.h"
#include "support/storage_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

// The game program installs its fault handler at its start. Its application here has its
// table of contents where no guest memory is, so that the start routine's first import call
// reads unmapped guest memory: the run ends with the fault's report and exit code 2.
TEST(GameProgramCrash, FailsItsRunWithTheFaultsReport) {
  TempDir tmp;
  FakeGameFolder folder = write_fake_game_folder(tmp.path);
  std::vector<uint8_t> app = fake_game_application();
  // The main transition vector: the start routine's address, then the table of contents.
  const uint8_t vector[8] = {uint8_t(fake_game::kStartRoutine >> 24), uint8_t(fake_game::kStartRoutine >> 16),
                             uint8_t(fake_game::kStartRoutine >> 8),  uint8_t(fake_game::kStartRoutine),
                             uint8_t(kGameTocValue >> 24),            uint8_t(kGameTocValue >> 16),
                             uint8_t(kGameTocValue >> 8),             uint8_t(kGameTocValue)};
  const auto at = std::search(app.begin(), app.end(), std::begin(vector), std::end(vector));
  ASSERT_NE(at, app.end());
  constexpr uint32_t kUnmappedToc = 0xF0000000;
  for (int i = 0; i < 4; ++i) at[4 + i] = uint8_t(kUnmappedToc >> (24 - 8 * i));
  write_bytes(folder.game / "Vexhold" / "Vexhold", app);

  std::vector<std::string> env = program_base_environment();
  env.push_back("VH_GAME_DIR=" + folder.game.string());
  env.push_back("VH_FAKE_DIGEST=" + sha1_hex(app.data(), app.size()));
  const ProcessOutcome o = run_process(VH_FAKE_GAME_PATH, {}, env);
  EXPECT_EQ(o.exit_code, 2) << o.hang << "\n" << o.stderr_text;
  // The first slot the start routine reads, glue 0's.
  EXPECT_NE(o.stderr_text.find("FATAL: guest read of unmapped address F0000100\n"), std::string::npos)
      << o.stderr_text;
}

#ifdef _WIN32
// Exists only to crash, in a child of the test below; never run on its own.
TEST(CrashingChild, DISABLED_WritesToAddressZero) {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

TEST(WindowsCrash, FailsItsRun) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    int exit_code;
    const char* said;  // what its standard error holds, or nullptr
  };
  const Case cases[] = {
      // The test program's own fault handler, installed before its first test.
      {"a test of the suite that writes to address 0", this_program_path(),
       {"--gtest_filter=CrashingChild.DISABLED_WritesToAddressZero", "--gtest_also_run_disabled_tests"}, 2,
       "FATAL: host access violation at "},
      // No handler: the process ends with the fault's code.
      {"a program that writes to address 0", VH_CRASH_STAND_IN_PATH, {"write"}, int(0xC0000005u), nullptr},
      {"a program that aborts", VH_CRASH_STAND_IN_PATH, {"abort"}, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessOutcome o = run_process(c.program, c.args, passed_environment());
    EXPECT_EQ(o.exit_code, c.exit_code) << o.hang << "\n" << o.stderr_text;
    if (c.said) {
      EXPECT_NE(o.stderr_text.find(c.said), std::string::npos) << o.stderr_text;
    }
  }
}
#endif

}  // namespace

}  // namespace VH_TEST_UNIT
