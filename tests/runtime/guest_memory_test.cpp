/*
 * Checks guest memory through its accessors: byte order, Pascal strings, the system region's
 * allocator and the report for an unmapped address. The fixture makes sure the memory exists
 * first. The tests share that memory and system_region_top, so those that move the top in this
 * process put it back; the fatal cases run in a child process and need not.
 */
#include <gtest/gtest.h>

#include "runtime/fatal.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {
struct GuestMemoryTest : ::testing::Test {
  void SetUp() override { ensure_guest_memory(); }
};
}  // namespace

TEST_F(GuestMemoryTest, AccessorsAreBigEndian) {
  guest_write32(0x1000, 0x11223344);
  EXPECT_EQ(guest_ptr(0x1000)[0], 0x11);
  EXPECT_EQ(guest_ptr(0x1000)[3], 0x44);
  EXPECT_EQ(guest_read16(0x1001), 0x2233);
  // The write puts AB at 1003 and CD at 1004, so the word at 1000 changes only in its last byte.
  guest_write16(0x1003, 0xABCD);  // unaligned
  EXPECT_EQ(guest_read32(0x1000), 0x112233ABu);
  EXPECT_EQ(guest_read8(0x1004), 0xCD);
}

TEST_F(GuestMemoryTest, CommittedRegionsStartAsZero) {
  for (uint32_t a : {0x0000FFFCu, 0x014FFFFCu, 0x09FFFFFCu, 0x0DFFFFFCu, 0x0F0FFFFCu})
    EXPECT_EQ(guest_read32(a), 0u) << std::hex << a;
}

TEST_F(GuestMemoryTest, Str255RoundTripsAndCutsAt255) {
  EXPECT_EQ(read_str255(0), "");
  guest_write8(0x2000, 0);
  EXPECT_EQ(read_str255(0x2000), "");
  std::string long_text(300, 'x');
  // Marks the last character that fits, so a cut one too early would be noticed. With the length
  // byte the string fills 2000 to 20FF, and the guard byte stands at 2100.
  long_text[254] = 'y';
  guest_write8(0x2000 + 256, 0x5A);
  write_str255(0x2000, long_text);
  EXPECT_EQ(guest_read8(0x2000), 255);
  EXPECT_EQ(read_str255(0x2000), long_text.substr(0, 255));
  EXPECT_EQ(guest_read8(0x2000 + 256), 0x5A);  // nothing written past the last byte
}

TEST_F(GuestMemoryTest, SystemAllocAlignsAndZeroFills) {
  uint32_t saved = system_region_top;
  // From 0C000004 the start is rounded up to 0C000010, and 10 bytes more give the new top
  // 0C00001A: the size itself is not rounded. The EE byte proves that the block is cleared.
  system_region_top = 0x0C000004;
  guest_write8(0x0C000010, 0xEE);
  EXPECT_EQ(system_alloc(10, 16), 0x0C000010u);
  EXPECT_EQ(system_region_top, 0x0C00001Au);
  EXPECT_EQ(guest_read8(0x0C000010), 0);
  system_region_top = saved;
}

TEST_F(GuestMemoryTest, SystemAllocMayEndExactlyAtTheLimit) {
  uint32_t saved = system_region_top;
  system_region_top = 0x0DFFFF00;
  // The limit 0E000000 is itself a valid top; one byte more is fatal, as the next test shows.
  EXPECT_EQ(system_alloc(0x100, 4), 0x0DFFFF00u);
  EXPECT_EQ(system_region_top, 0x0E000000u);
  system_region_top = saved;
}

TEST_F(GuestMemoryTest, SystemAllocPastTheLimitIsFatal) {
  EXPECT_EXIT(
      {
        system_region_top = 0x0DFFFF00;
        system_alloc(0x101, 4);
      },
      ::testing::ExitedWithCode(1), "FATAL: system region exhausted");
}

TEST_F(GuestMemoryTest, UnmappedGuestAccessReportsGuestAddress) {
  // The volatile variable keeps the compiler from dropping a read whose result is unused.
  EXPECT_EXIT({ volatile uint32_t v = guest_read32(0x0A000000); (void)v; }, ::testing::ExitedWithCode(2),
              "FATAL: guest read of unmapped address 0A000000\n"
              "recent function entries \\(oldest first\\):");
  EXPECT_EXIT({ guest_write32(0x0B000010, 1); }, ::testing::ExitedWithCode(2),
              "FATAL: guest write of unmapped address 0B000010");
}

TEST_F(GuestMemoryTest, AccessAtTheVeryTopFaultsInsideTheReservation) {
  // Four bytes from FFFFFFFD reach one byte past the 32-bit range, and the report must still give
  // the guest address where the access began.
  EXPECT_EXIT({ volatile uint32_t v = guest_read32(0xFFFFFFFD); (void)v; }, ::testing::ExitedWithCode(2),
              "FATAL: guest read of unmapped address FFFFFFFD");
}

}  // namespace VH_TEST_UNIT
