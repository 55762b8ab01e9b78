// Starts the program on the synthetic application: every start-up step runs, the start
// routine calls real imports through the game's glue, and ExitToShell ends the run.
#include <gtest/gtest.h>

#include "support/fake_game_app.h"
#include "support/guest.h"
#include "support/process.h"

TEST(FakeGame, StartsCallsImportsAndExitsThroughExitToShell) {
  TempDir tmp;
  FakeGameFolder folder = write_fake_game_folder(tmp.path);
  std::vector<std::string> env = program_base_environment();
  env.push_back("VH_GAME_DIR=" + folder.game.string());
  env.push_back("VH_FAKE_DIGEST=" + folder.digest);
  env.push_back("VH_LOG=hle");
  ProcessOutcome o = run_process(VH_FAKE_GAME_PATH, {}, env);
  ASSERT_EQ(o.exit_code, 0) << o.stderr_text;
  const std::string& log = o.stderr_text;
  size_t at = 0;
  for (const char* line : {"game data: ", "HLE: ", "NewPtr                   r3=00000040",
                           "BlockMove ", "DisposePtr ", "TickCount ", "Gestalt                  r3=73797376",
                           "FixMul                   r3=00030000 r4=00028000", "ExitToShell"}) {
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(log.find("__start returned"), std::string::npos);
}

TEST(FakeGame, AnotherBuildStopsWithTheMismatchText) {
  TempDir tmp;
  FakeGameFolder folder = write_fake_game_folder(tmp.path);
  std::vector<std::string> env = program_base_environment();
  env.push_back("VH_GAME_DIR=" + folder.game.string());
  env.push_back("VH_FAKE_DIGEST=0123456789abcdef0123456789abcdef01234567");
  ProcessOutcome o = run_process(VH_FAKE_GAME_PATH, {}, env);
  EXPECT_EQ(o.exit_code, 1) << o.stderr_text;
  EXPECT_NE(o.stderr_text.find((folder.game / "Vexhold" / "Vexhold").string() + ": "), std::string::npos)
      << o.stderr_text;
  EXPECT_NE(o.stderr_text.find(folder.digest), std::string::npos) << o.stderr_text;
}
