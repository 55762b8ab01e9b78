// The host services behind the platform interface, as every caller relies on them on
// either host: the committed guest regions take writes on every page, the clocks move
// forward together, and the compositor's timing, when the host offers it, is sane and
// carried over to the monotonic clock as it stamps it; text outside UTF-8 is read in the
// system's code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/code_page.h"
#include "platform/display_timing.h"
#include "platform/host_path.h"
#include "platform/platform.h"
#include "runtime/guest_memory.h"
#include "support/guest.h"
#ifdef _WIN32
#include <dwmapi.h>

#include "platform/windows_system_library.h"
#endif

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
  // granularity (20 ms). Each tick count is read between two readings of the microsecond
  // clock: however long the process stalls between readings on a loaded machine, the tick
  // count's interval must lie within the microsecond clock's widest and narrowest intervals.
  const uint64_t us0 = platform::monotonic_us(), ms0 = platform::tick_ms(), us0_after = platform::monotonic_us();
  platform::sleep_ms(30);
  const uint64_t us1 = platform::monotonic_us(), ms1 = platform::tick_ms(), us1_after = platform::monotonic_us();
  const int64_t ms = int64_t(ms1 - ms0);
  const int64_t narrowest_us = int64_t(us1 - us0_after), widest_us = int64_t(us1_after - us0);
  EXPECT_GE(narrowest_us, 25000) << "the sleep lasts";
  EXPECT_GT(ms, 0) << "the tick count moves";
  EXPECT_GE(ms, narrowest_us / 1000 - 20) << "narrowest " << narrowest_us << " us";
  EXPECT_LE(ms, widest_us / 1000 + 20) << "widest " << widest_us << " us";
  platform::raise_timer_resolution();  // never fails, whatever the host
}

#ifdef _WIN32
// The libraries loaded at first use: a function of one the program does not link, and null
// for a function or a library that is not there.
TEST(HostServices, SystemFunctionsAreFoundAtFirstUse) {
  EXPECT_NE(platform::system_function<decltype(&DwmIsCompositionEnabled)>(L"dwmapi.dll", "DwmIsCompositionEnabled"),
            nullptr);
  EXPECT_EQ(platform::system_function<decltype(&DwmIsCompositionEnabled)>(L"dwmapi.dll", "NoSuchFunction"), nullptr);
  EXPECT_EQ(platform::system_function<decltype(&DwmIsCompositionEnabled)>(L"no_such_library.dll", "DllMain"), nullptr);
}
#endif

TEST(HostServices, CompositionTimingIsSaneWhenOffered) {
  platform::CompositionTiming t;
  const uint64_t before = platform::monotonic_us();
  if (!platform::composition_timing(t)) {
#ifdef _WIN32
    GTEST_SKIP() << "the Desktop Window Manager gives no composition timing here";
#else
    GTEST_SKIP() << "Linux desktops offer no compositor clock; frame pacing uses its own";
#endif
  }
  EXPECT_GT(t.refresh_period_us, 1000.0);    // below 1,000 Hz
  EXPECT_LT(t.refresh_period_us, 100000.0);  // above 10 Hz
  // The compositor may stamp the coming blank: up to a period ahead, at most 1 s behind.
  EXPECT_LE(double(t.last_vblank_us), double(platform::monotonic_us()) + t.refresh_period_us);
  EXPECT_GE(t.last_vblank_us + 1000000, before);
}

// The compositor's blank stamp on the monotonic clock: a blank a little ahead of now is
// kept where it is, one a little behind too; beyond one period ahead or one second behind,
// or without a counter frequency, there is no answer.
TEST(HostServices, BlankStampsCarryOverToTheMonotonicClock) {
  constexpr int64_t kFrequency = 10000000;  // counts a second: 10 a microsecond
  constexpr double kPeriod = 16667;         // a 60 Hz refresh, in microseconds
  constexpr uint64_t kNowUs = 5000000000;
  constexpr int64_t kNowCounts = 123456789012;
  struct Case {
    const char* what;
    int64_t blank_counts;  // the stamp, on the counter
    int64_t frequency;
    bool answered;
    uint64_t vblank_us;  // when answered
  } cases[] = {
      {"4 ms ahead", kNowCounts + 40000, kFrequency, true, kNowUs + 4000},
      {"one period ahead", kNowCounts + 166670, kFrequency, true, kNowUs + 16667},
      {"now", kNowCounts, kFrequency, true, kNowUs},
      {"5 ms behind", kNowCounts - 50000, kFrequency, true, kNowUs - 5000},
      {"1 s behind", kNowCounts - kFrequency, kFrequency, true, kNowUs - 1000000},
      {"just over a period ahead", kNowCounts + 166680, kFrequency, false, 0},
      {"a second ahead", kNowCounts + kFrequency, kFrequency, false, 0},
      {"just over 1 s behind", kNowCounts - kFrequency - 10, kFrequency, false, 0},
      {"no stamp yet", 0, kFrequency, false, 0},
      {"no frequency", kNowCounts, 0, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t vblank = 7;
    EXPECT_EQ(platform::vblank_time_us(kNowCounts, c.blank_counts, c.frequency, kPeriod, kNowUs, vblank), c.answered)
        << c.what;
    EXPECT_EQ(vblank, c.answered ? c.vblank_us : 7u) << c.what;
  }
  // A monotonic clock too young to hold a blank a second old.
  uint64_t vblank = 7;
  EXPECT_FALSE(platform::vblank_time_us(kNowCounts, kNowCounts - kFrequency / 2, kFrequency, kPeriod, 400000, vblank));
  EXPECT_EQ(vblank, 7u);
}

TEST(HostServices, ExecutableFolderHoldsTheTestProgram) {
  const std::string dir = platform::executable_dir();
  ASSERT_FALSE(dir.empty());
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_directory(platform::host_path(dir), ec)) << dir;
  EXPECT_NE(dir.back(), '/');
}

// Bytes of the legacy 8-bit code page, as older tools write file names into CUE sheets:
// on Windows the page the system is set to (wine takes it from the locale, and the Windows
// run repeats this test under a Cyrillic one); elsewhere the Windows Western page, whose
// five unassigned bytes keep their own value.
TEST(HostServices, LegacyTextFollowsTheSystemCodePage) {
  const std::string bytes = "M\xFAsica \x80\x81\x9F";
  std::string expected = "M\xC3\xBAsica \xE2\x82\xAC\xC2\x81\xC5\xB8";  // Western: ú, €, U+0081, Ÿ
#ifdef _WIN32
  if (GetACP() == 1251) expected = "M\xD1\x8Asica \xD0\x82\xD0\x83\xD1\x9F";  // Cyrillic: ъ, Ђ, Ѓ, џ
  else if (GetACP() != 1252) GTEST_SKIP() << "no expectation for code page " << GetACP();
#endif
  EXPECT_EQ(platform::ansi_to_utf8(bytes), expected);
  EXPECT_EQ(platform::ansi_to_utf8(""), "");
}

}  // namespace

}  // namespace VH_TEST_UNIT
