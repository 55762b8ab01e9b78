// The first start on a desktop: the program imports the game from a CD image while its
// setup window shows the progress, then starts the game it imported. On Linux the program
// runs on an X server of its own under xvfb-run; on Windows the test runs in the suite's
// desktop pass (VH_TEST_DESKTOP=1: wine under Xvfb).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "runtime/sha1.h"
#include "storage/resource_fork.h"
#include "support/fake_game_app.h"
#include "support/guest.h"
#include "support/host.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/storage_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;

bool run_ok(const fs::path& home, const std::vector<std::string>& args) {
  std::string out;
  const int rc = run_tool(args, home, &out);
  if (rc != 0) ADD_FAILURE() << args[0] << " exited with " << rc << ": " << out;
  return rc == 0;
}

TEST(SetupDesktop, ImportsTheDiscWithItsWindowShownThenStartsTheGame) {
#ifdef _WIN32
  // Wine's window system needs its X server before the test starts.
  if (!std::getenv("VH_TEST_DESKTOP")) GTEST_SKIP() << "runs in the desktop pass (VH_TEST_DESKTOP=1 under Xvfb)";
#else
  REQUIRE_TOOLS("xvfb-run", "Xvfb");
#endif
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  TempDir tmp;
  const fs::path program = tmp.path / "program", cd = tmp.path / "cd";
  fs::create_directories(program);
  fs::create_directories(cd);

  // The disc: the fake game's application (with its resources) in the folder "Vexhold".
  MacFile app;
  app.name = "Vexhold";
  app.type = ostype("APPL");
  app.creator = ostype("VXHD");
  app.data = fake_game_application();
  ASSERT_EQ(res_write_fork(fake_game_resources(), app.rsrc), kResForkOk);
  const std::string digest = sha1_hex(app.data.data(), app.data.size());
  const fs::path image = cd / "disc.iso";
  write_bytes(image, {});
  fs::resize_file(image, 2 << 20);
  ASSERT_TRUE(run_ok(cd, {"hformat", "-l", "Vexhold", image.string()}));
  ASSERT_TRUE(run_ok(cd, {"hmkdir", ":Vexhold"}));
  write_bytes(cd / "app.bin", macbinary_encode(app));
  ASSERT_TRUE(run_ok(cd, {"hcopy", "-m", (cd / "app.bin").string(), ":Vexhold:Vexhold"}));
  run_ok(cd, {"humount"});

  // A copy of the program, so that its own folder is `program`.
  const fs::path exe = program / (std::string("vexhold") + kProgramSuffix);
  fs::copy_file(VH_FAKE_GAME_PATH, exe);
#ifdef _WIN32
  fs::copy_file(fs::path(VH_FAKE_GAME_PATH).parent_path() / "SDL2.dll", program / "SDL2.dll");
#endif
  // The game ends itself (ExitToShell) however long the import took. The run time is of
  // the virtual clock (tools/lockstep.h), which the import does not advance: only a game
  // that never ends meets it. The run is judged hung by that clock: when it stands still for
  // the lockstep bound, or runs on far past the run time.
  std::vector<std::string> env;
  for (const std::string& e : program_base_environment())
    if (e.rfind("SDL_VIDEODRIVER=", 0) != 0 && e.rfind("VH_RUN_SECONDS=", 0) != 0) env.push_back(e);
  env.push_back("VH_FAKE_DIGEST=" + digest);
  env.push_back("VH_TEST_LOCKSTEP=1");
  env.push_back("VH_RUN_SECONDS=30");
  env.push_back("VH_LOG=unimpl,hle");
#ifdef _WIN32
  const ProcessOutcome o = run_process(exe.string(), {image.string()}, env, lockstep_hang_rule());
#else
  // Concurrent xvfb-run calls can race for a display number: only a server that failed to
  // start, by xvfb-run's own word (the test's machinery, not the program), is tried again,
  // and the log says so.
  ProcessOutcome o;
  run_retrying_failed_display_server(3, [&](int attempt) {
    const std::string servernum = std::to_string(500 + (getpid() * 17 + attempt * 991) % 20000);
    o = run_process("/usr/bin/xvfb-run",
                    {"-a", "-n", servernum, "-s", xvfb_server_arguments("1280x1024x24"), exe.string(), image.string()},
                    env, lockstep_hang_rule());
    return o.stderr_text;
  });
#endif
  ASSERT_TRUE(o.hang.empty()) << "ended as hung: " << o.hang << "\n" << o.stderr_text;
  ASSERT_EQ(o.exit_code, 0) << o.stderr_text;
  EXPECT_NE(o.stderr_text.find("setup: importing " + image.string() + "\n"), std::string::npos) << o.stderr_text;
  // A window showed the progress: nothing was printed in its place.
  EXPECT_EQ(o.stderr_text.find("setup: 100%"), std::string::npos) << o.stderr_text;
  const size_t started = o.stderr_text.find("game data: ");
  EXPECT_NE(started, std::string::npos) << "the game started\n" << o.stderr_text;
  EXPECT_NE(o.stderr_text.find("ExitToShell", started == std::string::npos ? 0 : started), std::string::npos)
      << "the game ran to its own end\n" << o.stderr_text;
  EXPECT_EQ(read_bytes(program / "game" / "Vexhold" / "Vexhold"), app.data);
  EXPECT_EQ(read_bytes(program / "game" / "Vexhold" / "Vexhold.rsrc"), app.rsrc);
  EXPECT_FALSE(fs::exists(program / "game.partial"));
}

}  // namespace

}  // namespace VH_TEST_UNIT
