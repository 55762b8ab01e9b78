/*
 * Checks what the program prints and which exit code it gives when it stops on an error. Most
 * tests use EXPECT_EXIT, which runs its block in a child process, so globals set inside the block
 * don't reach later tests. The report is built from global state: the routine table, crash_context
 * for the registers, and recent_entries with entry_count for the last functions entered. The fatal
 * calls tested here end with code 1, an uncaught exception with code 2.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "runtime/fatal.h"
#include "runtime/translated.h"
#include "support/guest.h"
#include "support/text_in_order.h"

namespace VH_TEST_UNIT {

namespace {
void routine_a(GuestContext&) {}
void routine_b(GuestContext&) {}
const RoutineEntry kTable[] = {
    {0x01000000, routine_a, "update_world"},
    {0x01000100, routine_b, "render_screen"},
};

struct FatalTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    setenv("VH_RUN_SECONDS", "1", 1);
  }
  void TearDown() override { unsetenv("VH_RUN_SECONDS"); }
};
}  // namespace

TEST_F(FatalTest, FatalErrorPrintsRegistersAndRecentEntries) {
  EXPECT_EXIT(
      {
        set_routine_table(kTable, 2);
        static GuestContext ctx{};
        for (int i = 0; i < 32; ++i) ctx.r[i] = 0x100 + i;
        ctx.lr = 0x01000104;
        crash_context = &ctx;
        std::memset(recent_entries, 0, sizeof recent_entries);
        entry_count = 0;
        vh_enter(ctx, 0x01000000);
        vh_enter(ctx, 0x01000100);
        fatal_error("QuickDraw call with no current port");
      },
      ::testing::ExitedWithCode(1),
      TextInOrder({"FATAL: QuickDraw call with no current port\n"
                   "registers (as last stored):\n"
                   "  r0=00000100 r1=00000101 r2=00000102 r3=00000103 r4=00000104 r5=00000105 r6=00000106 r7=00000107\n"
                   "  r8=00000108 ",
                   "r31=0000011F\n"
                   "  lr=01000104\n"
                   "recent function entries (oldest first):\n"
                   "  01000000 update_world\n"
                   "  01000100 render_screen\n"}));
}

TEST_F(FatalTest, CrashReportNamesStandInsAndDataAddresses) {
  const RoutineEntry with_stand_in[] = {kTable[0], kTable[1], {0x01080000, routine_a, "isqrt"}};
  set_routine_table(with_stand_in, 3);
  // Without a context the register block is left out, so the expected text starts at the entry
  // heading.
  crash_context = nullptr;
  std::memset(recent_entries, 0, sizeof recent_entries);
  entry_count = 0;
  // The last address is 0110135C, above all three table entries. The nearest entry below it is
  // isqrt at 01080000, but the report must name render_screen, so a plain search for the closest
  // lower start is not enough.
  for (uint32_t address : {0x01000000u, 0x01080000u, kDataSectionAddress + 0x135C}) {
    // The cast keeps the low 8 bits of the count, so slot 0 follows slot 255.
    recent_entries[uint8_t(entry_count)] = address;
    ++entry_count;
  }
  testing::internal::CaptureStderr();
  crash_report();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "recent function entries (oldest first):\n"
            "  01000000 update_world\n"
            "  01080000 isqrt\n"
            "  0110135C render_screen\n");
  // The array with_stand_in lives only as long as this test body, so kTable takes its place before
  // that ends.
  set_routine_table(kTable, 2);
}

TEST_F(FatalTest, BeforeTheGameOnlyTheEntryHeadingIsPrinted) {
  EXPECT_EXIT(
      {
        crash_context = nullptr;
        fatal_format("indirect branch to unmapped address %08X (LR %08X)", 0x12345678u, 0u);
      },
      ::testing::ExitedWithCode(1),
      "^FATAL: indirect branch to unmapped address 12345678 \\(LR 00000000\\)\n"
      "recent function entries \\(oldest first\\):\n");
}

// A message far longer than any fixed buffer keeps its end: what comes after a long path,
// often the reason, is never cut off. Both entries format it.
TEST_F(FatalTest, LongMessagesArePrintedWhole) {
  const std::string path(5000, 'p');
  EXPECT_EXIT(fatal_input_error("Could not set up Vexhold from %s:\n\n%s", path.c_str(), "the reason"),
              ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: Could not set up Vexhold from " + path + ":\n\nthe reason\n"}));
  EXPECT_EXIT(fatal_format("%s %s", path.c_str(), "the reason"), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: " + path + " the reason\n"}));
}

// The throw out of a noexcept function is the point of the test: the warning is silenced for
// this test alone, not for the sources compiled after it in its batch.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wexceptions"
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
#endif
TEST_F(FatalTest, UncaughtExceptionEndsWithCode2) {
  // An exception that left the statement would be caught by the death test and counted as a
  // failure. Thrown inside a noexcept lambda, it makes the language call std::terminate instead,
  // which is the path under test.
  EXPECT_EXIT({ []() noexcept { throw std::runtime_error("boom"); }(); }, ::testing::ExitedWithCode(2), "FATAL: exception E06D7363");
}
#if defined(__clang__)
#pragma clang diagnostic pop
#else
#pragma GCC diagnostic pop
#endif

}  // namespace VH_TEST_UNIT
