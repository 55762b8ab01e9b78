/*
 * Calls the OS utility handlers by name and checks the value they return, the bytes they leave in
 * guest memory and the lines they log. Records and strings go through two scratch buffers, which
 * tests often fill with a marker first so that a missing or stray store shows. The timing test
 * swaps the host's clock and sleep for fakes through the platform layer, and the fixture takes
 * them out again after the test. Date and string conversion are also tested directly through their
 * C++ functions, without a handler.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>
#include <vector>

#include "platform/host_os.h"
#include "platform/platform.h"
#include "runtime/log.h"
#include "runtime/os_utilities.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

namespace {

// The buffers lie 0x200 bytes apart, so a full 256-byte Str255, or the 301 bytes copied in
// StringsConvertInPlace, fits in kBuf without reaching kBuf2.
constexpr uint32_t kBuf = 0x5000, kBuf2 = 0x5200;

using handlers::run;

// Packs the first character into the top byte, so "sysv" gives 0x73797376. It reads exactly four
// characters, which is why short selectors are padded with spaces; the uint8_t casts keep a
// character above 0x7F from sign-extending over the others.
uint32_t fourcc(const char* s) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint8_t(s[3]);
}

// The test thread's sleeps; another thread (a timer) still sleeps for real.
std::vector<uint32_t> g_slept;
// Set in SetUp, before a test can install record_sleep, which compares against it.
std::thread::id g_test_thread;
void record_sleep(uint32_t ms) {
  // Only the test thread appends, so g_slept needs no lock.
  if (std::this_thread::get_id() == g_test_thread) g_slept.push_back(ms);
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct OsUtilitiesTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    g_test_thread = std::this_thread::get_id();
  }
  // Runs after a failed assertion too, so fake_ms and record_sleep don't stay installed for the
  // next test.
  void TearDown() override {
    platform::set_clocks(nullptr, nullptr);
    platform::set_sleep(nullptr);
  }
};

TEST_F(OsUtilitiesTest, GestaltAnswersTheFixedMachine) {
  struct Case {
    const char* selector;
    bool defined;
    uint32_t response;
  };
  // "fpu " is defined with response 0, so only the returned code tells it from an undefined
  // selector. "SYSV" shows that selectors are matched with their case.
  const Case cases[] = {
      {"sysv", true, 0x0761},    {"fs  ", true, 0x1E},     {"qtim", true, 0x02508000},
      {"smvr", true, 0x03208000}, {"ram ", true, 0x04000000}, {"mach", true, 68},
      {"fpu ", true, 0},         {"snd ", true, 0x0F3F},   {"atlk", false, 0},
      {"appr", false, 0},        {"dict", false, 0},       {"SYSV", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t sel = fourcc(c.selector);
    guest_write32(kBuf, 0xDEADBEEF);
    uint32_t r3 = run("Gestalt", {sel, kBuf});
    EXPECT_EQ(r3, c.defined ? 0u : 0xFFFFEA51u) << c.selector;  // -5551
    EXPECT_EQ(guest_read32(kBuf), c.defined ? c.response : 0xDEADBEEF) << c.selector;
  }
  EXPECT_EQ(run("Gestalt", {fourcc("sysv"), 0}), 0u);  // no response address, still defined

  // Capturing starts after the loop, so the text holds just the two calls below.
  LogCapture log(LOG_HLE);
  run("Gestalt", {fourcc("qd  "), kBuf});
  run("Gestalt", {fourcc("drag"), kBuf});
  EXPECT_EQ(log.text(), "  Gestalt('qd  ') = 00000230\n  Gestalt('drag') undefined\n");
}

TEST_F(OsUtilitiesTest, SysEnvironsWritesTheVersion2Record) {
  std::memset(guest_ptr(kBuf), 0xEE, 20);
  EXPECT_EQ(run("SysEnvirons", {1, kBuf}), 0u);
  // The request was for version 1, yet the record starts with 2. The closing 0xEE is the fill,
  // showing that the record ends after 16 bytes.
  const uint8_t expected[] = {0, 2, 0, 21, 0x07, 0x61, 0, 3, 1, 1, 0, 5, 0, 0, 0xFF, 0xFF, 0xEE};
  EXPECT_EQ(std::memcmp(guest_ptr(kBuf), expected, sizeof expected), 0);
}

uint64_t g_fake_ms = 0;
// Two readings lie 5000 ms, or 300 ticks, apart. A Delay that took its final ticks from a second
// reading would therefore miss the expected sum by at least 300.
uint64_t fake_ms() {
  uint64_t now = g_fake_ms;
  g_fake_ms += 5000;  // time races on between readings
  return now;
}

TEST_F(OsUtilitiesTest, DelaySleepsAndReportsStartPlusTicks) {
  platform::set_clocks(fake_ms, nullptr);
  g_fake_ms = 10000;
  EXPECT_EQ(run("TickCount"), 600u);

  struct Case {
    uint32_t ticks;
    uint32_t min_ms;  // (ticks * 1000 mod 2^32) / 60
  };
  // For 4294968 ticks the product 4294968000 wraps to 704, and 704 / 60 is 11 ms.
  const Case cases[] = {{6, 100}, {0, 0}, {4294968, 11}};
  // The sleep is the host's: it is recorded, not waited for, so the check is exact.
  platform::set_sleep(record_sleep);
  for (const Case& c : cases) {
    g_fake_ms = 10000;
    g_slept.clear();
    guest_write32(kBuf, 0);
    run("Delay", {c.ticks, kBuf});
    // A wait of 0 ms must not call the sleep function at all, hence the empty list.
    EXPECT_EQ(g_slept, c.min_ms ? std::vector<uint32_t>{c.min_ms} : std::vector<uint32_t>{}) << c.ticks;
    // The reported ticks use the full request even where the sleep was shortened by the wrap; 600
    // is 10000 ms at 60 ticks a second.
    EXPECT_EQ(guest_read32(kBuf), 600 + c.ticks) << c.ticks;
  }
  run("Delay", {0, 0});  // no final-ticks address: nothing stored
  platform::set_sleep(nullptr);
}

TEST_F(OsUtilitiesTest, DatesCountFrom1904) {
  EXPECT_EQ(mac_date_from_unix(0), 2082844800u);
  EXPECT_EQ(mac_date_from_unix(946684800), 3029529600u);  // 2000-01-01
  // 2212122496 + 2082844800 is exactly 2^32, so the 32-bit date starts again at 0.
  EXPECT_EQ(mac_date_from_unix(2212122496), 0u);          // wraps in 2040

  // Bounds from the clock the handler reads: the C library's time() may use a coarser
  // clock that reads a second behind it just after a second begins.
  uint32_t before = mac_date_from_unix(platform::wall_clock_seconds());
  // A second may begin during the call, so the stored date is checked against readings on both
  // sides of it.
  run("GetDateTime", {kBuf});
  uint32_t after = mac_date_from_unix(platform::wall_clock_seconds());
  EXPECT_GE(guest_read32(kBuf), before);
  EXPECT_LE(guest_read32(kBuf), after);
  run("GetDateTime", {0});
}

TEST_F(OsUtilitiesTest, MacStringsCompareByUnsignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int insensitive, sensitive;
  };
  // The '[' row fixes the direction of folding: 'a' becomes 'A' (0x41), below '[' (0x5B). Folding
  // to small letters would give -1 there.
  const Case cases[] = {
      {"abc", "ABC", 0, 1},         {"ab", "abc", -1, -1},       {"b", "A", 1, 1},
      {"caf\x8E", "cafe", 1, 1},    {"\x8E", "\x83", 1, 1},      // accents count, keep their case
      {"", "", 0, 0},               {"a", "\x80", -1, -1},       {"Zed", "zed", 0, -1},
      {"[", "a", 1, -1},            // '[' lies between the capitals and the small letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_mac_strings(c.a, c.b, false), c.insensitive) << c.a << " " << c.b;
    EXPECT_EQ(compare_mac_strings(c.a, c.b, true), c.sensitive) << c.a << " " << c.b;
  }

  write_str255(kBuf, "abc");
  write_str255(kBuf2, "ABC");
  EXPECT_EQ(run("EqualString", {kBuf, kBuf2, 0, 1}), 1u);
  EXPECT_EQ(run("EqualString", {kBuf, kBuf2, 1, 0}), 0u);
  EXPECT_EQ(run("EqualString", {kBuf, kBuf2, 0x100, 0}), 1u);  // only the low byte counts
  write_str255(kBuf2, "abc\x8E");
  EXPECT_EQ(run("IUCompString", {kBuf, kBuf2}), 0xFFFFFFFFu);
  EXPECT_EQ(run("IUCompString", {kBuf2, kBuf}), 1u);
}

TEST_F(OsUtilitiesTest, NumbersConvertToAndFromText) {
  const std::pair<int32_t, const char*> to_text[] = {
      {INT32_MIN, "-2147483648"}, {0, "0"}, {42, "42"}, {-7, "-7"}, {INT32_MAX, "2147483647"}};
  for (const auto& [value, text] : to_text) {
    run("NumToString", {uint32_t(value), kBuf});
    EXPECT_EQ(read_str255(kBuf), text);
  }

  // Leading blanks, tabs and newlines are skipped, one sign is taken, and reading stops at the
  // first character that is no digit. Values out of range are clamped, and a text without digits
  // gives 0.
  const std::pair<const char*, int32_t> from_text[] = {
      {"  -12x", -12},          {"12345678901", INT32_MAX}, {"-99999999999", INT32_MIN},
      {"-2147483648", INT32_MIN}, {"", 0},                    {"abc", 0},
      {"+5", 5},                {"\t\n7", 7},               {"-", 0},
      {"0042", 42},             {"1 2", 1},
  };
  for (const auto& [text, value] : from_text) {
    write_str255(kBuf, text);
    // The marker proves that 0 is really stored for an empty or non-numeric text.
    guest_write32(kBuf2, 0xDEADBEEF);
    run("StringToNum", {kBuf, kBuf2});
    EXPECT_EQ(int32_t(guest_read32(kBuf2)), value) << text;
  }
}

TEST_F(OsUtilitiesTest, StringsConvertInPlace) {
  std::string long_text(300, 'q');
  long_text[0] = 'A';
  // Index 254 is the last character that fits in a Str255, so a cut one place too early loses the
  // 'Z'.
  long_text[254] = 'Z';
  std::memcpy(guest_ptr(kBuf), long_text.c_str(), 301);
  EXPECT_EQ(run("c2pstr", {kBuf}), kBuf);
  EXPECT_EQ(guest_read8(kBuf), 255);
  EXPECT_EQ(read_str255(kBuf), long_text.substr(0, 255));

  std::memcpy(guest_ptr(kBuf), "hi\0x", 4);
  run("c2pstr", {kBuf});
  // The characters move up one byte, over the terminator, to make room for the length; the 'x'
  // behind them must stay.
  EXPECT_EQ(std::memcmp(guest_ptr(kBuf), "\x02hix", 4), 0);
  EXPECT_EQ(run("p2cstr", {kBuf}), kBuf);
  EXPECT_EQ(std::memcmp(guest_ptr(kBuf), "hi\0x", 4), 0);

  guest_write8(kBuf, 0);
  run("p2cstr", {kBuf});
  EXPECT_EQ(guest_read8(kBuf), 0);
  write_str255(kBuf, std::string(255, 'w'));
  run("p2cstr", {kBuf});
  // With 255 characters the terminator lands in the last of the string's 256 bytes. The bound of
  // 300 stops the scan if it is missing.
  EXPECT_EQ(strnlen(reinterpret_cast<char*>(guest_ptr(kBuf)), 300), 255u);
}

TEST_F(OsUtilitiesTest, LowMemoryAccessorsAndDebugStr) {
  run("LMSetMBarHeight", {0x12345});
  EXPECT_EQ(guest_read16(0x0BAA), 0x2345);
  EXPECT_EQ(run("GetMBarHeight"), 0x2345u);
  EXPECT_EQ(run("LMGetMBarHeight"), 0x2345u);
  run("LMSetTEScrpLength", {0xFFFF8001});
  EXPECT_EQ(run("LMGetTEScrpLength"), 0x8001u);  // zero-extended
  guest_write32(0x0398, 0xFFFF8000);
  EXPECT_EQ(run("LMGetCurDirStore"), 0xFFFF8000u);
  guest_write32(0x09EE, 0x0C001234);
  EXPECT_EQ(run("LMGetGrayRgn"), 0x0C001234u);
  // The name is returned as its address in low memory, not as its contents.
  EXPECT_EQ(run("LMGetCurApName"), 0x0910u);
  // Replaces the 0x2345 stored above, so that value doesn't stay in guest memory.
  guest_write16(0x0BAA, 20);

  write_str255(kBuf, "bad \x8E");
  LogCapture log(LOG_UNIMPL);
  run("DebugStr", {kBuf});
  EXPECT_EQ(log.text(), "DebugStr: bad \x8E\n");
}

}  // namespace

}  // namespace VH_TEST_UNIT
