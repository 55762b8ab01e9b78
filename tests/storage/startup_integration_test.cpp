// Runs the real program against a game folder without the application.
#include <cstdlib>
#include <string>
#include <vector>

#include "storage_fixture.h"
#include "support/process.h"

namespace VH_TEST_UNIT {

TEST(StartupIntegration, MissingApplicationStopsWithTheGameFilesMessage) {
  struct Case {
    const char* what;
    bool with_folder;       // the game's own folder exists (holding something else)
    const char* app_name;   // VH_APP_NAME, or null
  };
  const Case cases[] = {
      {"empty game folder", false, nullptr},
      {"game folder without the application", true, nullptr},
      {"another application name", true, "Other Game"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const fs::path game = tmp.path / "game";
    fs::create_directories(game);
    if (c.with_folder) {
      fs::create_directories(game / "Vexhold");
      write_file(game / "Vexhold" / "Map", "not the application");
    }
    std::vector<std::string> env = program_base_environment();
    env.push_back("VH_GAME_DIR=" + game.string());
    if (c.app_name) env.push_back(std::string("VH_APP_NAME=") + c.app_name);
    ProcessOutcome o = run_process(VH_PROGRAM_PATH, {}, env);
    EXPECT_EQ(o.exit_code, 1) << c.what << "\n" << o.stderr_text;
    const std::string message = "The game files were not found in " + game.string() + " (the application \"" +
                                (c.app_name ? c.app_name : "Vexhold") + "\" is missing).";
    EXPECT_NE(o.stderr_text.find(message), std::string::npos) << c.what << "\n" << o.stderr_text;
    // The user volume was laid out beside the game folder on the way.
    EXPECT_TRUE(fs::is_directory(tmp.path / "user" / "Macintosh HD" / "System Folder" / "Preferences")) << c.what;
  }
}

}  // namespace VH_TEST_UNIT
