// The host services behind the platform interface, as every caller relies on them on
// either host: the committed guest regions take writes on every page, the clocks move
// forward together, and the compositor's timing, when the host offers it, is sane.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/display_timing.h"
#include "platform/host_path.h"
#include "platform/platform.h"
#include "runtime/guest_memory.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

TEST(HostServices, EveryPageOfTheGuestRegionsIsCommitted) {
  ensure_guest_memory();
  struct Region {
    uint32_t start, size;
  };
  // Application area, the whole application heap, the system region and the stack.
  for (const Region r : {Region{0x01000000, 0x500000}, Region{0x02000000, 0x8000000}, Region{0x0C000000, 0x2000000},
                         Region{0x0F000000, 0x100000}}) {
    for (uint32_t a = r.start; a < r.start + r.size; a += 4096) guest_write32(a, a);
    guest_write8(r.start + r.size - 1, 0x5A);
    uint32_t wrong = 0;
    for (uint32_t a = r.start; a < r.start + r.size; a += 4096) wrong += guest_read32(a) != a;
    EXPECT_EQ(wrong, 0u) << std::hex << r.start;
    EXPECT_EQ(guest_read8(r.start + r.size - 1), 0x5A);
    for (uint32_t a = r.start; a < r.start + r.size; a += 4096) guest_write32(a, 0);
    guest_write8(r.start + r.size - 1, 0);
  }
}

TEST(HostServices, ClocksMoveForwardTogether) {
  // Both clocks must cover a sleep and agree on its length within a coarse tick count's
  // granularity. A loaded machine can stall the process between two readings, so a
  // measurement is taken up to three times and one clean window suffices.
  std::string last;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint64_t ms0 = platform::tick_ms(), us0 = platform::monotonic_us();
    platform::sleep_ms(30);
    const uint64_t ms1 = platform::tick_ms(), us1 = platform::monotonic_us();
    const int64_t ms = int64_t(ms1 - ms0), us = int64_t(us1 - us0);
    if (ms >= 25 && us >= 25000 && std::llabs(us / 1000 - ms) <= 20) {
      platform::raise_timer_resolution();  // never fails, whatever the host
      return;
    }
    last = "tick_ms moved " + std::to_string(ms) + ", monotonic_us moved " + std::to_string(us);
  }
  ADD_FAILURE() << last;
}

TEST(HostServices, CompositionTimingIsSaneWhenOffered) {
  platform::CompositionTiming t;
  const uint64_t before = platform::monotonic_us();
  if (!platform::composition_timing(t)) {
#ifdef _WIN32
    GTEST_SKIP() << "the Desktop Window Manager gives no composition timing here";
#else
    return;  // Linux desktops offer no compositor clock; frame pacing uses its own
#endif
  }
  EXPECT_GT(t.refresh_period_us, 1000.0);    // below 1,000 Hz
  EXPECT_LT(t.refresh_period_us, 100000.0);  // above 10 Hz
  EXPECT_LE(t.last_vblank_us, platform::monotonic_us());
  EXPECT_GE(t.last_vblank_us + 1000000, before);
}

TEST(HostServices, ExecutableFolderHoldsTheTestProgram) {
  const std::string dir = platform::executable_dir();
  ASSERT_FALSE(dir.empty());
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_directory(platform::host_path(dir), ec)) << dir;
  EXPECT_NE(dir.back(), '/');
}

}  // namespace

}  // namespace VH_TEST_UNIT
