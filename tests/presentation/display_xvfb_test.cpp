// The real window under an X server: xvfb-run starts one, this test binary opens the
// presenter's window in it as a child, and xdotool reads the window's title and size.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "presentation/display.h"
#include "runtime/config.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "support/storage_fixtures.h"
#include "support/guest.h"
#include "support/host.h"
#include "support/process.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

std::string self_path() {
#ifdef _WIN32
  return {};
#else
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
#endif
}

// In the child: open the window, wait until the parent's script has read it (the marker
// file appears; at most 300 s, a bound only a hang reaches), then present until
// VH_RUN_SECONDS ends the process.
[[noreturn]] void run_child(const char* marker) {
  ensure_guest_memory();
  mm_seed_free_ranges();
  qd_reset_for_tests();
  TempDir dir;
  config_use_path((dir.path / "vexhold.ini").string());
  init_display();
  for (int waited = 0; waited < 30000 && access(marker, F_OK) != 0; ++waited) {
    SDL_PumpEvents();
    platform::sleep_ms(10);
  }
  for (;;) {
    present_frame(false);
    platform::sleep_ms(10);
  }
}

TEST(DisplayXvfb, RealWindowIsTitledVexholdAndFollowsTheDesktopShape) {
  SKIP_ON_WINDOWS("drives the X11 window with xdotool from a shell script; the Windows window is checked under wine and Xvfb by the desktop tests");
  if (const char* marker = std::getenv("VH_XVFB_CHILD")) run_child(marker);
  REQUIRE_TOOLS("xvfb-run", "xdotool");
  TempDir dir;
  const std::string out = dir.str();
  // Before the child starts, the script makes sure the X server answers (xdotool asks it
  // for its screen's size every 0.1 s, for at most 100 s, a bound only a hang reaches): a
  // server that never answers is the test machinery's failure, told in "no_server.txt".
  // The server does not reset when that check leaves it (xvfb_server_arguments), so once it
  // has answered it stays reachable: the child's own failure to reach it is the program's.
  // xdotool then looks for the child's window every 0.1 s (at most 3,000 looks; a look can
  // also fail while SDL's short-lived helper windows come and go) and reads it; the marker
  // then lets the child present, and its first present ends the 1-second run. A child that
  // has ended has no window to find: the looking stops.
  write_file(dir.path / "run.sh",
             "cd '" + out + "'\n"
             "rm -f read.flag no_server.txt\n"
             "if ! timeout 100 sh -c 'until xdotool getdisplaygeometry > /dev/null 2>&1; do sleep 0.1; done'; then\n"
             "  echo \"the X server on $DISPLAY did not answer for 100 s\" > no_server.txt\n"
             "  exit 97\n"
             "fi\n"
             "VH_XVFB_CHILD='" + out + "/read.flag' VH_RUN_SECONDS=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \\\n"
             "  VH_NO_FULLSCREEN=1 '" + self_path() + "' --gtest_filter='DisplayXvfb.*' > child.txt 2>&1 &\n"
             "pid=$!\n"
             "i=0\n"
             "while [ $i -lt 3000 ] && kill -0 $pid 2>/dev/null; do\n"
             "  xdotool search --name '^Vexhold$' getwindowname > title.txt 2>/dev/null &&\n"
             "    xdotool search --name '^Vexhold$' getwindowgeometry > geometry.txt 2>/dev/null && break\n"
             "  i=$((i + 1)); sleep 0.1\n"
             "done\n"
             "touch read.flag\n"
             "wait $pid\n"
             "echo $? > rc.txt\n");
  int status = -1;
  // Concurrent xvfb-run calls can race for a display number: a server that did not come up
  // (by xvfb-run's word, or never answering the script) is the test machinery's failure and
  // is tried again from another number, saying so. Nothing the child says is a reason to try
  // again: once the server has answered, a child that cannot reach it fails the test. The
  // attempts fit below the test's TIMEOUT: two servers that never answered (100 s each) and
  // one whole run (900 s).
  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    std::string servernum = std::to_string(100 + (getpid() * 7 + attempt * 1009) % 20000);
    std::string cmd = "env -u SDL_VIDEODRIVER timeout 900 xvfb-run -a -n " + servernum +
                      " -s '" + xvfb_server_arguments("1920x1080x24") + "' sh '" + out + "/run.sh' > '" + out +
                      "/xvfb.txt' 2>&1";
    std::filesystem::remove(dir.path / "no_server.txt");
    status = std::system(cmd.c_str());
    const std::string log = read_file(dir.path / "xvfb.txt") + read_file(dir.path / "no_server.txt");
    if (!xvfb_server_failed(log) && !std::filesystem::exists(dir.path / "no_server.txt")) break;
    std::printf("the display server did not start (attempt %d of %d)%s:\n%s", attempt, kAttempts,
                attempt < kAttempts ? "; starting it again" : "", log.c_str());
  }
  EXPECT_EQ(status, 0) << read_file(dir.path / "xvfb.txt");
  EXPECT_EQ(read_file(dir.path / "title.txt"), "Vexhold\n") << read_file(dir.path / "child.txt");
  // "auto" on a 16:9 desktop: an 852 by 480 frame, twice that size at scale 2.
  EXPECT_NE(read_file(dir.path / "geometry.txt").find("Geometry: 1704x960"), std::string::npos)
      << read_file(dir.path / "geometry.txt");
  EXPECT_EQ(read_file(dir.path / "rc.txt"), "0\n") << "VH_RUN_SECONDS ends the run with exit code 0\n"
                                                   << read_file(dir.path / "child.txt");
}

}  // namespace

}  // namespace VH_TEST_UNIT
