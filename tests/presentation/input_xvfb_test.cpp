// Real input through a real window: xvfb-run starts an X server, this test binary opens
// the presenter's window in it as a child that pumps host events and writes every Mac
// event it takes, and xdotool types, clicks and finally ends the child with two quit
// requests (SIGTERM, which SDL turns into quit events like a window close).
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "presentation/input.h"
#include "runtime/config.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "support/storage_fixtures.h"
#include "support/guest.h"
#include "support/host.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

constexpr const char* kChildFlag = "VH_INPUT_XVFB_EVENTS";

std::string self_path() {
#ifdef _WIN32
  return {};
#else
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
#endif
}

// In the child: open the window, say when it has the keyboard focus and where the pointer
// is in it whenever that changes, and write each event as one line until a second quit
// request ends the process.
[[noreturn]] void run_child(const char* events_path) {
  FILE* out = std::fopen(events_path, "w");
  if (!out) std::_Exit(4);
  ensure_guest_memory();
  mm_seed_free_ranges();
  qd_reset_for_tests();
  qd_init_screen();
  TempDir dir;
  config_use_path((dir.path / "vexhold.ini").string());
  init_display();
  bool focused = false;
  int pointer_x = -1, pointer_y = -1;
  for (;;) {
    pump_host_events();
    if (!focused && SDL_GetKeyboardFocus()) {
      focused = true;
      std::fprintf(out, "focus\n");
      std::fflush(out);
    }
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (SDL_GetMouseFocus() && (x != pointer_x || y != pointer_y)) {
      pointer_x = x, pointer_y = y;
      std::fprintf(out, "pointer %d,%d\n", x, y);
      std::fflush(out);
    }
    EventRecord e;
    while (take_event(0xFFFF, e, true)) {
      std::fprintf(out, "what %u msg %08X mods %04X at %d,%d\n", e.what, e.message, e.modifiers, e.where_h,
                   e.where_v);
      std::fflush(out);
    }
    platform::sleep_ms(5);
  }
}

// The driver, run by sh under xvfb-run: $1 this binary, $2 the events file, $3 the folder.
constexpr const char* kDriver = R"SH(
self=$1; events=$2; out=$3
wait_for() {
  i=0
  while ! grep -q "$1" "$events" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 3000 ] && { echo "timed out waiting for: $1"; return 1; }
    sleep 0.1
  done
}
VH_INPUT_XVFB_EVENTS="$events" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy VH_WIDESCREEN=off VH_SCALE=2 \
  VH_MOUSE_GRAB=0 VH_NO_FULLSCREEN=1 "$self" --gtest_filter=InputXvfb.* > "$out/child.txt" 2>&1 &
pid=$!
# Polled: a search can fail with BadWindow when SDL drops a helper window meanwhile, and
# SDL may replace its first window as the renderer comes up: look again before each use.
find_window() {
  wid=
  i=0
  while [ -z "$wid" ] && [ $i -lt 3000 ]; do
    wid=$(xdotool search --onlyvisible --name '^Vexhold$' 2>/dev/null | tail -n 1)
    i=$((i + 1)); [ -n "$wid" ] || sleep 0.1
  done
  [ -n "$wid" ] || { echo "no window"; kill -KILL $pid; exit 3; }
}
find_window
xdotool windowfocus "$wid"
wait_for '^focus' || { kill -KILL $pid; exit 5; }
xdotool key --delay 60 a shift+2
wait_for 'msg 00001340' || { kill -KILL $pid; exit 5; }
find_window
n=0
until xdotool mousemove --sync --window "$wid" 200 100 2>/dev/null; do
  n=$((n + 1)); [ $n -gt 300 ] && { echo "cannot move the pointer"; kill -KILL $pid; exit 6; }
  sleep 0.1; find_window
done
wait_for '^pointer 200,100$' || { kill -KILL $pid; exit 5; }
xdotool click 1
wait_for '^what 2 ' || { kill -KILL $pid; exit 5; }
kill -TERM $pid
wait_for 'msg 00000C71' || { kill -KILL $pid; exit 5; }
kill -TERM $pid
wait $pid
echo $? > "$out/rc.txt"
)SH";

TEST(InputXvfb, RealKeysClicksAndQuitRequestsBecomeMacEvents) {
  SKIP_ON_WINDOWS("sends X11 key and mouse events with xdotool from a shell script; the Windows window is checked under wine and Xvfb by the desktop tests");
  if (const char* events = std::getenv(kChildFlag)) run_child(events);
  REQUIRE_TOOLS("xvfb-run", "xdotool");
  TempDir dir;
  write_file(dir.path / "driver.sh", kDriver);
  const std::string out = dir.str();
  // Each run starts its search for a free display number at its own place, so that two
  // X servers started at once do not race for the same one.
  std::string cmd = "env -u SDL_VIDEODRIVER timeout 900 xvfb-run -a -n " + std::to_string(100 + getpid() % 20000) +
                    " -s '" + xvfb_server_arguments("1920x1080x24") + "' sh '" + out +
                    "/driver.sh' '" + self_path() + "' '" + out + "/events.txt' '" + out + "' > '" + out +
                    "/xvfb.txt' 2>&1";
  int status = std::system(cmd.c_str());
  std::string events = read_file(dir.path / "events.txt");
  std::string context = "driver:\n" + read_file(dir.path / "xvfb.txt") + "child:\n" +
                        read_file(dir.path / "child.txt") + "events:\n" + events;
  ASSERT_EQ(status, 0) << context;

  // Keys: where is wherever the pointer was. xdotool lets go of Shift before the 2, so
  // the key-up of 2 carries its plain character. The click lands at window (200, 100),
  // which is guest (100, 50) at scale 2.
  std::vector<std::string> got;
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line);) {
    if (line == "focus" || line.rfind("pointer ", 0) == 0) continue;
    bool mouse = line.rfind("what 1 ", 0) == 0 || line.rfind("what 2 ", 0) == 0;
    got.push_back(mouse ? line : line.substr(0, line.find(" at ")));
  }
  const std::vector<std::string> expect = {
      "what 3 msg 00000061 mods 0080",          "what 4 msg 00000061 mods 0080",
      "what 3 msg 00001340 mods 0280",          "what 4 msg 00001332 mods 0080",
      "what 1 msg 00000000 mods 0000 at 100,50", "what 2 msg 00000000 mods 0080 at 100,50",
      "what 3 msg 00000C71 mods 0180",
  };
  EXPECT_EQ(got, expect) << context;
  EXPECT_EQ(read_file(dir.path / "rc.txt"), "0\n") << "the second quit request ends the run with exit code 0\n"
                                                   << context;
}

}  // namespace

}  // namespace VH_TEST_UNIT
