#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

namespace {

constexpr uint32_t kHeap = kApplicationHeapStart;
constexpr uint32_t kMemFull = 0xFFFFFF94;  // -108 as r3

using handlers::run;

int16_t last_error() { return int16_t(run("MemError")); }

struct MemoryManagerTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
  }
};

TEST_F(MemoryManagerTest, PointersAreRoundedTo16AndTakenFirstFit) {
  struct Case {
    uint32_t size, address;
  };
  // On a fresh heap each block follows the last: 0 and 1 take 16 bytes, 17 takes 32.
  const Case cases[] = {{1, kHeap}, {1, kHeap + 0x10}, {0, kHeap + 0x20}, {17, kHeap + 0x30},
                        {16, kHeap + 0x50}, {100, kHeap + 0x60}, {1, kHeap + 0xD0}};
  for (const Case& c : cases) {
    EXPECT_EQ(run("NewPtr", {c.size}), c.address) << c.size;
    EXPECT_EQ(last_error(), 0);
  }
  EXPECT_EQ(run("FreeMem"), kApplicationHeapSize - 0xE0);

  // A 112-byte hole at +0x60: a request that fits takes its start, a larger one goes past.
  run("DisposePtr", {kHeap + 0x60});
  EXPECT_EQ(run("NewPtr", {200}), kHeap + 0xE0);
  EXPECT_EQ(run("NewPtr", {40}), kHeap + 0x60);
  EXPECT_EQ(run("NewPtr", {64}), kHeap + 0x90);  // exactly the rest of the hole
  EXPECT_EQ(run("NewPtr", {1}), kHeap + 0x1B0);
}

TEST_F(MemoryManagerTest, FreedNeighboursMergeInAnyOrder) {
  const int orders[][3] = {{0, 2, 1}, {0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    mm_seed_free_ranges();
    uint32_t blocks[3] = {heap_alloc(32, false), heap_alloc(16, false), heap_alloc(48, false)};
    for (int i : order) heap_free(blocks[i]);
    EXPECT_EQ(heap_free_total(), kApplicationHeapSize);
    // Only a single range covering the whole heap can meet this request.
    EXPECT_EQ(heap_alloc(kApplicationHeapSize, false), kHeap) << order[0] << order[1] << order[2];
  }
}

TEST_F(MemoryManagerTest, FreeingUnknownBlocksIsIgnoredAndLogged) {
  uint32_t a = heap_alloc(16, false);
  heap_alloc(16, false);
  heap_free(a);
  uint32_t free_before = heap_free_total();

  const std::string log = capture_log(
      [&] {
        heap_free(a);             // twice
        run("DisposePtr", {0});   // nil
        heap_free(kHeap + 0x18);  // inside a block
      },
      LOG_MEM);
  EXPECT_EQ(log,
            "free of unknown block 02000000 ignored\n"
            "free of unknown block 00000000 ignored\n"
            "free of unknown block 02000018 ignored\n");
  EXPECT_EQ(heap_free_total(), free_before);
  EXPECT_EQ(heap_alloc(16, false), a);  // still one 16-byte hole, not two
  EXPECT_EQ(heap_alloc(16, false), kHeap + 0x20);
}

TEST_F(MemoryManagerTest, ClearedAllocationsAreZero) {
  uint32_t a = heap_alloc(40, false);
  std::memset(guest_ptr(a), 0xAA, 48);
  heap_free(a);
  EXPECT_EQ(run("NewPtrClear", {40}), a);
  EXPECT_TRUE(std::all_of(guest_ptr(a), guest_ptr(a + 48), [](uint8_t b) { return b == 0; }));
  heap_free(a);
  std::memset(guest_ptr(a), 0xAA, 48);
  EXPECT_EQ(run("NewPtrSysClear", {33}), a);  // from the application heap too
  EXPECT_EQ(guest_read32(a + 44), 0u);
}

TEST_F(MemoryManagerTest, ExhaustionReportsMemFullInMemErr) {
  // Requests that cannot be met, including sizes whose rounding would wrap to a small block.
  for (uint32_t size : {kApplicationHeapSize + 1, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
    guest_write16(kMemErrAddress, 0);
    EXPECT_EQ(run("NewPtr", {size}), 0u) << size;
    EXPECT_EQ(last_error(), -108);
    EXPECT_EQ(guest_read16(kMemErrAddress), 0xFF94);
    run("HLock", {0});
    EXPECT_EQ(last_error(), 0);
    uint32_t top = system_region_top;
    EXPECT_EQ(run("NewHandle", {size}), 0u);
    EXPECT_EQ(system_region_top, top);  // no master pointer for a failed handle
    EXPECT_EQ(guest_read16(kMemErrAddress), 0xFF94);
  }
  EXPECT_EQ(heap_free_total(), kApplicationHeapSize);
  EXPECT_EQ(run("NewPtr", {kApplicationHeapSize}), kHeap);  // the whole heap is fine
}

TEST_F(MemoryManagerTest, HandlesHoldTheirBlockInASystemMasterPointer) {
  uint32_t h = run("NewHandle", {0});
  ASSERT_NE(h, 0u);
  EXPECT_EQ(last_error(), 0);
  EXPECT_GE(h, kSystemRegionStart);
  EXPECT_EQ(h % 4, 0u);
  EXPECT_EQ(guest_read32(h), kHeap);
  EXPECT_EQ(run("GetHandleSize", {h}), 0u);
  EXPECT_EQ(run("NewPtr", {1}), kHeap + 0x10);  // the empty handle still owns 16 bytes

  uint32_t h2 = new_handle(20, false);
  EXPECT_EQ(h2, h + 4);
  EXPECT_EQ(handle_size(h2), 20u);
  EXPECT_EQ(run("GetHandleSize", {0}), 0u);

  // Wrapping a pointer block: its rounded size; the empty handle: 0.
  uint32_t wrapped = handle_for_block(heap_alloc(20, false));
  EXPECT_EQ(handle_size(wrapped), 32u);
  uint32_t empty = handle_for_block(0);
  EXPECT_EQ(guest_read32(empty), 0u);
  EXPECT_EQ(handle_size(empty), 0u);
  EXPECT_EQ(handle_state(empty), 0);
  EXPECT_TRUE(set_handle_size(empty, 10));  // an empty handle gets its first block
  EXPECT_EQ(handle_size(empty), 10u);
}

TEST_F(MemoryManagerTest, SetHandleSizeGrowsInPlaceOrMovesTheData) {
  uint32_t h = new_handle(20, false);
  uint32_t block = guest_read32(h);
  for (uint32_t i = 0; i < 20; ++i) guest_write8(block + i, uint8_t(i + 1));

  // Followed by free space: grows where it stands.
  run("SetHandleSize", {h, 40});
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(guest_read32(h), block);
  EXPECT_EQ(handle_size(h), 40u);

  // Shrinking keeps the address and frees the rounded tail.
  run("SetHandleSize", {h, 10});
  EXPECT_EQ(guest_read32(h), block);
  EXPECT_EQ(handle_size(h), 10u);
  uint32_t after = heap_alloc(16, false);
  EXPECT_EQ(after, block + 16);

  // Now blocked by a neighbour: the first min(10, 100) bytes move to a new block.
  run("SetHandleSize", {h, 100});
  EXPECT_EQ(last_error(), 0);
  uint32_t moved = guest_read32(h);
  EXPECT_EQ(moved, after + 16);
  EXPECT_EQ(handle_size(h), 100u);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(guest_read8(moved + i), i + 1) << i;
  EXPECT_EQ(heap_alloc(16, false), block);  // the old block was freed

  // No room anywhere: the handle keeps its block, size and data.
  run("SetHandleSize", {h, 0xFFFFFFF0u});
  EXPECT_EQ(last_error(), -108);
  EXPECT_EQ(guest_read32(h), moved);
  EXPECT_EQ(handle_size(h), 100u);
  EXPECT_EQ(guest_read8(moved + 9), 10);

  // A nil handle fails without touching low memory.
  guest_write32(0, 0x12345678);
  run("SetHandleSize", {0, 8});
  EXPECT_EQ(last_error(), -108);
  EXPECT_EQ(guest_read32(0), 0x12345678u);
  guest_write32(0, 0);
}

TEST_F(MemoryManagerTest, SetPtrSizeResizesOnlyInPlace) {
  uint32_t a = heap_alloc(16, false);
  uint32_t r3 = run("SetPtrSize", {a, 64});
  EXPECT_EQ(r3, a);  // r3 unchanged
  EXPECT_EQ(last_error(), 0);
  uint32_t b = heap_alloc(16, false);
  EXPECT_EQ(b, a + 64);
  run("SetPtrSize", {a, 65});
  EXPECT_EQ(last_error(), -108);
  run("SetPtrSize", {a, 16});
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(heap_alloc(48, false), a + 16);  // the freed tail
  run("SetPtrSize", {a + 8, 16});            // not a block
  EXPECT_EQ(last_error(), -108);
  EXPECT_FALSE(heap_resize(a, 0xFFFFFFF1u));
}

TEST_F(MemoryManagerTest, StateBytesAreStoredAndSignExtended) {
  uint32_t h = new_handle(8, false);
  struct Step {
    const char* routine;
    uint32_t arg;
    uint32_t state;  // HGetState afterwards
  };
  const Step steps[] = {
      {"HLock", 0, 0xFFFFFF80},      {"HLockHi", 0, 0xFFFFFF80}, {"HSetState", 0x1E0, 0xFFFFFFE0},
      {"HNoPurge", 0, 0xFFFFFFA0},   {"HUnlock", 0, 0x20},       {"HSetState", 0x40, 0x40},
  };
  for (const Step& s : steps) {
    set_mem_error(-1);
    run(s.routine, {h, s.arg});
    EXPECT_EQ(last_error(), 0) << s.routine;
    EXPECT_EQ(run("HGetState", {h}), s.state) << s.routine;
  }
  // Handles never made: state 0, changes ignored.
  run("HLock", {0x0C100000});
  EXPECT_EQ(run("HGetState", {0x0C100000}), 0u);
  EXPECT_EQ(last_error(), 0);
}

TEST_F(MemoryManagerTest, DisposeHandleTwiceChangesNothingMore) {
  uint32_t h = new_handle(24, false);
  uint32_t block = guest_read32(h);
  run("HLock", {h});
  run("DisposeHandle", {h});
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(guest_read32(h), 0u);
  EXPECT_EQ(handle_state(h), 0);
  EXPECT_EQ(heap_free_total(), kApplicationHeapSize);
  uint32_t reuse = new_handle(24, false);  // the block is free again, the master pointer is not reused
  EXPECT_EQ(guest_read32(reuse), block);
  EXPECT_NE(reuse, h);
  run("DisposeHandle", {h});
  EXPECT_EQ(guest_read32(h), 0u);
  EXPECT_EQ(guest_read32(reuse), block);
  EXPECT_EQ(handle_size(reuse), 24u);
  run("DisposeHandle", {0});  // ignored
  EXPECT_EQ(last_error(), 0);
}

TEST_F(MemoryManagerTest, HandToHandAndPtrToHandCopy) {
  constexpr uint32_t var = 0x3000;
  uint32_t h = new_handle(5, false);
  std::memcpy(guest_ptr(guest_read32(h)), "hello", 5);
  guest_write32(var, h);
  set_mem_error(-1);
  EXPECT_EQ(run("HandToHand", {var}), 0u);
  uint32_t copy = guest_read32(var);
  EXPECT_NE(copy, h);
  EXPECT_EQ(handle_size(copy), 5u);
  EXPECT_EQ(std::memcmp(guest_ptr(guest_read32(copy)), "hello", 5), 0);
  EXPECT_EQ(last_error(), -1);  // MemErr untouched

  uint32_t src = heap_alloc(3, false);
  std::memcpy(guest_ptr(src), "abc", 3);
  EXPECT_EQ(run("PtrToHand", {src, var, 3}), 0u);
  uint32_t made = guest_read32(var);
  EXPECT_EQ(handle_size(made), 3u);
  EXPECT_EQ(std::memcmp(guest_ptr(guest_read32(made)), "abc", 3), 0);

  // A full heap: -108 in r3, the variable and MemErr as they were.
  heap_alloc(heap_free_total(), false);
  guest_write32(var, h);
  EXPECT_EQ(run("HandToHand", {var}), kMemFull);
  EXPECT_EQ(guest_read32(var), h);
  EXPECT_EQ(run("PtrToHand", {src, var, 3}), kMemFull);
  EXPECT_EQ(guest_read32(var), h);
  EXPECT_EQ(last_error(), -1);
}

TEST_F(MemoryManagerTest, BlockMoveHandlesOverlapAndFixedAnswers) {
  constexpr uint32_t buf = 0x4000;
  std::memcpy(guest_ptr(buf), "0123456789", 10);
  run("BlockMove", {buf, buf + 2, 6});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(buf)), 10), "0101234589");
  run("BlockMoveData", {buf + 2, buf, 6});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(buf)), 10), "0123454589");
  run("BlockMove", {buf, buf + 5, 0xFFFFFFFF});  // a negative count copies nothing
  EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(buf)), 10), "0123454589");

  EXPECT_EQ(run("ApplicationZone"), 0x300u);
  EXPECT_EQ(run("GetApplLimit"), 0x0A000000u);
  heap_alloc(100, false);
  EXPECT_EQ(run("FreeMem"), kApplicationHeapSize - 112);
  set_mem_error(-1);
  run("MoveHHi", {new_handle(4, false)});
  EXPECT_EQ(last_error(), 0);
}

TEST_F(MemoryManagerTest, CopyPastTheGuestTopIsFatal) {
  EXPECT_EXIT(run("BlockMove", {0x4000, 0xFFFFFF00, 0x200}), ::testing::ExitedWithCode(1),
              "FATAL: guest copy of 512 bytes from 00004000 to FFFFFF00 runs past the top");
}

}  // namespace

}  // namespace VH_TEST_UNIT
