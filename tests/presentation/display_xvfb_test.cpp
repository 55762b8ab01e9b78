// The real window under an X server: xvfb-run starts one, this test binary opens the
// presenter's window in it as a child, and xdotool reads the window's title and size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "presentation/display.h"
#include "runtime/config.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "support/guest.h"
#include "toolbox/quickdraw.h"

namespace {

bool have_tool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string self_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// In the child: open the window and present until VH_RUN_SECONDS ends the process.
[[noreturn]] void run_child() {
  ensure_guest_memory();
  mm_seed_free_ranges();
  qd_reset_for_tests();
  TempDir dir;
  config_use_path((dir.path / "vexhold.ini").string());
  init_display();
  for (;;) {
    present_frame(false);
    platform::sleep_ms(10);
  }
}

TEST(DisplayXvfb, RealWindowIsTitledVexholdAndFollowsTheDesktopShape) {
  if (std::getenv("VH_XVFB_CHILD")) run_child();
  for (const char* tool : {"xvfb-run", "xdotool"}) {
    if (!have_tool(tool)) {
      if (std::getenv("CI")) FAIL() << tool << " is required";
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  TempDir dir;
  const std::string out = dir.str();
  // The child runs 4 seconds; xdotool waits for its window (at most 20 s), then reads it.
  std::string script =
      "VH_XVFB_CHILD=1 VH_RUN_SECONDS=4 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy VH_NO_FULLSCREEN=1 '" +
      self_path() + "' --gtest_filter=DisplayXvfb.* > '" + out + "/child.txt' 2>&1 & pid=$!; " +
      "timeout 20 xdotool search --sync --name '^Vexhold$' getwindowname > '" + out + "/title.txt'; " +
      "xdotool search --name '^Vexhold$' getwindowgeometry > '" + out + "/geometry.txt'; " +
      "wait $pid; echo $? > '" + out + "/rc.txt'";
  std::string cmd = "env -u SDL_VIDEODRIVER timeout 60 xvfb-run -a -s '-screen 0 1920x1080x24' sh -c \"" + script +
                    "\" > '" + out + "/xvfb.txt' 2>&1";
  int status = std::system(cmd.c_str());
  EXPECT_EQ(status, 0) << read_file(dir.path / "xvfb.txt");
  EXPECT_EQ(read_file(dir.path / "title.txt"), "Vexhold\n") << read_file(dir.path / "child.txt");
  // "auto" on a 16:9 desktop: an 852 by 480 frame, twice that size at scale 2.
  EXPECT_NE(read_file(dir.path / "geometry.txt").find("Geometry: 1704x960"), std::string::npos)
      << read_file(dir.path / "geometry.txt");
  EXPECT_EQ(read_file(dir.path / "rc.txt"), "0\n") << "VH_RUN_SECONDS ends the run with exit code 0\n"
                                                   << read_file(dir.path / "child.txt");
}

}  // namespace
