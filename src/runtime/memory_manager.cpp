#include "runtime/memory_manager.h"

#include <map>

#include "runtime/guest_memory.h"

namespace {
// Free ranges of the application heap: start -> size.
std::map<uint32_t, uint32_t> g_free_ranges;
}  // namespace

void mm_seed_free_ranges() {
  g_free_ranges.clear();
  g_free_ranges[kApplicationHeapStart] = kApplicationHeapSize;
}
