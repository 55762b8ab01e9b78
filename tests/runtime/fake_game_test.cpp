// Starts the program on the synthetic application: every start-up step runs, the start
// routine calls real imports through the game's glue, and ExitToShell ends the run.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "fake_game/layout.h"
#include "presentation/display_convert.h"
#include "runtime/config.h"
#include "toolbox/quickdraw.h"

#include <unistd.h>

#include "support/fake_game_app.h"
#include "support/guest.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/storage_fixtures.h"

namespace VH_TEST_UNIT {

// Each run ends by itself; these only catch one that hangs. A run on the real clock is hung
// when it has spent far more processor time than it needs, a run on the virtual clock when
// that clock stands still.
const HangRule kRealClockHang = HangRule::processor_time(std::chrono::seconds(120), std::chrono::seconds(300));

// The environment of a run on the virtual clock (tools/lockstep.h): VH_RUN_SECONDS and the
// input script's times are then of that clock, so that a loaded machine gets the same run.
std::vector<std::string> lockstep_environment(std::vector<std::string> env, int run_seconds) {
  std::erase_if(env, [](const std::string& e) { return e.rfind("VH_RUN_SECONDS=", 0) == 0; });
  env.push_back("VH_RUN_SECONDS=" + std::to_string(run_seconds));
  env.push_back("VH_TEST_LOCKSTEP=1");
  return env;
}

TEST(FakeGame, StartsCallsImportsAndExitsThroughExitToShell) {
  TempDir tmp;
  FakeGameFolder folder = write_fake_game_folder(tmp.path);
  // The game ends itself; a run-time limit could end it first on a loaded machine.
  std::vector<std::string> env = program_base_environment();
  std::erase_if(env, [](const std::string& e) { return e.rfind("VH_RUN_SECONDS=", 0) == 0; });
  env.push_back("VH_GAME_DIR=" + folder.game.string());
  env.push_back("VH_FAKE_DIGEST=" + folder.digest);
  env.push_back("VH_LOG=hle");
  ProcessOutcome o = run_process(VH_FAKE_GAME_PATH, {}, env, kRealClockHang);
  ASSERT_EQ(o.exit_code, 0) << o.hang << "\n" << o.stderr_text;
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
  ProcessOutcome o = run_process(VH_FAKE_GAME_PATH, {}, env, kRealClockHang);
  EXPECT_EQ(o.exit_code, 1) << o.stderr_text;
  EXPECT_NE(o.stderr_text.find((folder.game / "Vexhold" / "Vexhold").string() + ": "), std::string::npos)
      << o.stderr_text;
  EXPECT_NE(o.stderr_text.find(folder.digest), std::string::npos) << o.stderr_text;
}

namespace {
// Runs the synthetic application in its drawing mode, on the virtual clock for three seconds
// with a screenshot every 200 ms of it, and returns the newest screenshot's pixels that
// differ from the pattern shown through the default colour table (-1: none).
int run_drawing_and_count_wrong_pixels(const std::string& program, std::vector<std::string> args,
                                       std::vector<std::string> env, ProcessOutcome& o) {
  TempDir tmp;
  FakeGameFolder folder = write_fake_game_folder(tmp.path);
  std::filesystem::path shots = tmp.path / "shots";
  std::filesystem::create_directories(shots);
  env = lockstep_environment(std::move(env), 3);
  env.push_back("VH_GAME_DIR=" + folder.game.string());
  env.push_back("VH_FAKE_DIGEST=" + folder.digest);
  env.push_back("VH_FAKE_DRAW=1");
  env.push_back("VH_WIDESCREEN=0");
  env.push_back("VH_SHOT_DIR=" + shots.string());
  env.push_back("VH_SHOT_MS=200");
  o = run_process(program, args, env, lockstep_hang_rule());
  std::filesystem::path last;  // the last shot certainly shows the finished pattern
  for (const auto& e : std::filesystem::directory_iterator(shots)) last = std::max(last, e.path());
  if (last.empty()) return -1;
  SDL_Surface* loaded = SDL_LoadBMP(last.string().c_str());
  if (!loaded) return -1;
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!shot || shot->w != 640 || shot->h != 480) return -1;
  const std::vector<QdRgb>& clut = qd_default_clut();
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t got = static_cast<const uint32_t*>(shot->pixels)[y * (shot->pitch / 4) + x];
      if (got != rgb_to_argb(clut[fake_game::pattern_index(uint32_t(x), uint32_t(y))])) ++wrong;
    }
  SDL_FreeSurface(shot);
  return wrong;
}
}  // namespace

// The synthetic application draws through the screen device and waits for events; the
// presenter writes screenshots and ends the run after VH_RUN_SECONDS with exit code 0.
TEST(FakeGame, ScreenshotShowsThePatternThroughTheColourTable) {
  ProcessOutcome o;
  int wrong = run_drawing_and_count_wrong_pixels(VH_FAKE_GAME_PATH, {}, program_base_environment(), o);
  ASSERT_EQ(o.exit_code, 0) << o.hang << "\n" << o.stderr_text;
  EXPECT_EQ(o.stderr_text.find("ExitToShell"), std::string::npos) << "the run time ends it, not the game";
  EXPECT_EQ(wrong, 0) << o.stderr_text;
}

// The same run in a real window on an X server.
TEST(FakeGame, RunsInARealWindowUnderXvfb) {
  std::vector<std::string> env;
  for (const std::string& e : program_base_environment())
    if (e.rfind("SDL_VIDEODRIVER=", 0) != 0) env.push_back(e);
  ProcessOutcome o;
  int wrong = -1;
#ifdef _WIN32
  // Wine's window system needs its X server before the test starts: the suite's desktop
  // pass runs under Xvfb and says so with VH_TEST_DESKTOP.
  if (!std::getenv("VH_TEST_DESKTOP")) GTEST_SKIP() << "runs in the desktop pass (VH_TEST_DESKTOP=1 under Xvfb)";
  // One run, judged as it ends: the run is on the virtual clock, so a wrong pixel or a crash
  // is the program's, never the machine's.
  wrong = run_drawing_and_count_wrong_pixels(VH_FAKE_GAME_PATH, {}, env, o);
  ASSERT_EQ(o.exit_code, 0) << o.hang << "\n" << o.stderr_text;
  EXPECT_EQ(wrong, 0) << o.stderr_text;
  return;
#endif
  REQUIRE_TOOLS("xvfb-run", "Xvfb");
  // Concurrent xvfb-run calls can race for a display number: a server that failed to start,
  // by xvfb-run's own word, is the test machinery's failure, and only it is tried again,
  // saying so; what the program says of the display is judged. However long the window
  // takes to come up, the run time is of the virtual clock, which does not count it.
  run_retrying_failed_display_server(3, [&](int attempt) {
    std::string servernum = std::to_string(300 + (getpid() * 13 + attempt * 997) % 20000);
    wrong = run_drawing_and_count_wrong_pixels(
        "/usr/bin/xvfb-run", {"-a", "-n", servernum, "-s", xvfb_server_arguments("1280x1024x24"), VH_FAKE_GAME_PATH},
        env, o);
    return o.stderr_text;
  });
  ASSERT_EQ(o.exit_code, 0) << o.hang << "\n" << o.stderr_text;
  EXPECT_EQ(wrong, 0) << o.stderr_text;
}

// The game's preferences dialog under scripted input: a click on the port's own "Smooth
// Motion" box, then Return (OK) writes the choice to vexhold.ini; Esc, which the game's
// filter procedure answers as Cancel, leaves the file as the program first wrote it.
TEST(FakeGame, ModalDialogWithAFilterSettlesThePortOptions) {
  struct Case {
    const char* input;
    const char* item_hit;  // as DisposeDialog's r4 shows it in the log
    bool written;
  } cases[] = {
      {"300 click 350 255; 600 key return", "r4=00000001", true},
      {"300 click 350 255; 600 key esc", "r4=00000002", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir tmp;
    FakeGameFolder folder = write_fake_game_folder(tmp.path);
    // A copy of the program of its own, so that its vexhold.ini is this run's.
    const std::filesystem::path program = tmp.path / "vexhold_fake_game";
    std::error_code ec;
    std::filesystem::create_hard_link(VH_FAKE_GAME_PATH, program, ec);
    if (ec) std::filesystem::copy_file(VH_FAKE_GAME_PATH, program);
    // On the virtual clock the click and the key come at those times of the dialog's own
    // run, however slow its start; only a dialog that never ends meets the run time.
    std::vector<std::string> env = lockstep_environment(program_base_environment(), 30);
    env.push_back("VH_GAME_DIR=" + folder.game.string());
    env.push_back("VH_FAKE_DIGEST=" + folder.digest);
    env.push_back("VH_FAKE_DIALOG=1");
    env.push_back("VH_INPUT=" + std::string(c.input));
    env.push_back("VH_LOG=hle");
    ProcessOutcome o = run_process(program.string(), {}, env, lockstep_hang_rule());
    ASSERT_EQ(o.exit_code, 0) << o.hang << "\n" << o.stderr_text;
    const std::string& log = o.stderr_text;
    size_t dispose = log.find("DisposeDialog ");
    ASSERT_NE(dispose, std::string::npos) << log;
    const std::string dispose_line = log.substr(dispose, log.find('\n', dispose) - dispose);
    EXPECT_NE(dispose_line.find(c.item_hit), std::string::npos) << dispose_line;
    EXPECT_NE(log.find("ExitToShell", dispose), std::string::npos) << "the game ends the run itself\n" << log;
    const std::string ini = read_file(tmp.path / "vexhold.ini");
    EXPECT_EQ(ini.find("\ninterpolate = 0") != std::string::npos, c.written) << ini;
    if (!c.written) {
      EXPECT_EQ(ini, config_template());
    }
  }
}

}  // namespace VH_TEST_UNIT
