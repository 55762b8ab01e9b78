// The Memory Manager over the application heap.
#pragma once
#include <cstdint>

// Resets the heap's free ranges to one range covering the whole application heap.
void mm_seed_free_ranges();
// Frees a handle's block and its master pointer slot; no MemErr update.
void dispose_handle(uint32_t handle);
