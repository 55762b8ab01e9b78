// The game's C library: qsort, rand, atexit and exit, and the start routine.
#include <cstring>
#include <vector>

#include "game/kit.h"
#include "game/libc/libc.h"
#include "runtime/fatal.h"

namespace game {
namespace {
// The exit list: atexit fills it from the top slot down, exit runs it from the last
// procedure registered upwards. Slots hold transition-vector addresses.
uint32_t g_exit_list[kExitListSlots];
uint32_t g_exit_next = kExitListSlots;  // lowest slot in use; kExitListSlots when empty

// The state of rand's linear congruential sequence (the C standard's first seed, 1).
uint32_t g_rand_next = 1;
}  // namespace

void reset_libc_state() {
  g_exit_next = kExitListSlots;
  g_rand_next = 1;
}
}  // namespace game

// atexit(procedure) -> 0, or -1 when the exit list is full
VH_ROUTINE(atexit) {
  if (g_exit_next == 0) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  g_exit_list[--g_exit_next] = ctx.r[3];
  ctx.r[3] = 0;
}

// exit(status): runs the exit list, last registered first, then ends through ExitToShell.
// A procedure is taken off the list before it runs, so one that calls exit again goes on
// with the rest.
VH_ROUTINE(exit) {
  while (g_exit_next < kExitListSlots) {
    uint32_t vector = g_exit_list[g_exit_next++];
    self.call_pointer(vector);
    self.poll();
  }
  self.call_import(Import::ExitToShell);
  fatal_error("exit: ExitToShell returned");
}

// rand() -> 0..32767: next = next x 1103515245 + 12345, result bits 16..30.
VH_ROUTINE(rand) {
  g_rand_next = g_rand_next * 1103515245u + 12345u;
  ctx.r[3] = (g_rand_next >> 16) & 0x7FFF;
}

// qsort(base, count, size, comparison): sorts the array in place by the sign of the
// comparison routine (a transition vector, called with the addresses of two elements).
// Heap sort: every element address it hands out lies inside the array whatever the
// comparison answers; equal elements keep no particular order.
VH_ROUTINE(qsort) {
  uint32_t base = ctx.r[3], count = ctx.r[4], size = ctx.r[5], compare = ctx.r[6];
  if (count < 2 || size == 0) return;
  uint64_t bytes = uint64_t(count) * size;
  if (bytes > 0xFFFFFFFFull) guest_range_fault(base, 0xFFFFFFFFu);
  guest_span(base, uint32_t(bytes));
  std::vector<uint8_t> temp(size);
  auto element = [&](uint32_t i) { return base + i * size; };
  auto less = [&](uint32_t i, uint32_t j) {
    return int32_t(self.call_pointer(compare, element(i), element(j))) < 0;
  };
  auto swap = [&](uint32_t i, uint32_t j) {
    uint8_t* a = guest_base + element(i);
    uint8_t* b = guest_base + element(j);
    std::memcpy(temp.data(), a, size);
    std::memmove(a, b, size);
    std::memcpy(b, temp.data(), size);
  };
  auto sift_down = [&](uint32_t root, uint32_t end) {
    for (;;) {
      uint32_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && less(child, child + 1)) ++child;
      if (!less(root, child)) return;
      swap(root, child);
      root = child;
      self.poll();
    }
  };
  for (uint32_t i = count / 2; i-- > 0;) {
    sift_down(i, count);
    self.poll();
  }
  for (uint32_t end = count - 1; end > 0; --end) {
    swap(0, end);
    sift_down(0, end);
    self.poll();
  }
}

// The start routine of the game's C library: runs main.
VH_ROUTINE(start) { self.call(main); }
