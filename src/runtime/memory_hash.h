// A cheap fingerprint of guest memory: FNV-1a over its bytes. Tests compare the state a
// run left behind with it; chain several stretches by passing one's result to the next.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

constexpr uint64_t kMemoryHashStart = 1469598103934665603ull;

inline uint64_t guest_memory_hash(uint32_t address, uint32_t size, uint64_t h = kMemoryHashStart) {
  const uint8_t* p = guest_ptr(address);
  for (uint32_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}
