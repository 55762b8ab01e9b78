// The Memory Manager over the application heap: blocks, handles with master pointers and
// state bytes, and the last result (MemErr).
#pragma once
#include <cstdint>

// Resets the heap's free ranges to one range covering the whole application heap.
void mm_seed_free_ranges();

// A block of at least `size` bytes (16-byte multiple, first fit), zeroed when `clear`;
// 0 when none is large enough.
uint32_t heap_alloc(uint32_t size, bool clear);
// Frees a live block; an unknown block is logged and ignored.
void heap_free(uint32_t block);
// Sum of all free ranges.
uint32_t heap_free_total();
// True when the block now has the new size in place.
bool heap_resize(uint32_t block, uint32_t new_size);

// A handle to a new block of `size` bytes, or 0.
uint32_t new_handle(uint32_t size, bool clear);
// A new handle whose master pointer holds `block` (0: an empty handle).
uint32_t handle_for_block(uint32_t block);
// Frees a handle's block and forgets the handle; no MemErr update.
void dispose_handle(uint32_t handle);
// Logical size of the handle's block.
uint32_t handle_size(uint32_t handle);
bool set_handle_size(uint32_t handle, uint32_t new_size);
// State byte: 0x80 locked, 0x40 purgeable, 0x20 resource; 0 for an unknown handle.
uint8_t handle_state(uint32_t handle);
void set_handle_state(uint32_t handle, uint8_t state);

constexpr uint8_t kHandleLocked = 0x80, kHandlePurgeable = 0x40, kHandleResource = 0x20;

// The last Memory Manager result; setting it also writes MemErr (guest 0x0220).
int16_t mem_error();
void set_mem_error(int16_t err);
