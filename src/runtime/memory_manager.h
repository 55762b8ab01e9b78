// The Memory Manager over the application heap: blocks, handles with master pointers and
// state bytes, and the last result (MemErr).
//
// Blocks are 16-byte multiples taken first fit from an address-ordered free list; freed
// blocks merge with free neighbours. A handle is the guest address of a 4-byte master
// pointer in the system region that holds its block's address (0 for an empty handle);
// the handle never changes, only its block may move when it grows. Nothing is purged or
// compacted; state bits are stored and reported but change nothing. Main thread only.
#pragma once
#include <cstdint>

// Resets the heap to empty: one free range covering the whole application heap, no live
// blocks, no known handles (master pointers already carved stay carved), mem_error 0
// (MemErr in guest memory is left alone).
void mm_seed_free_ranges();

// A block of at least `size` bytes (16-byte multiple, at least 16, first fit), zeroed
// when `clear`; 0 when no free range is large enough (logged under "mem").
uint32_t heap_alloc(uint32_t size, bool clear);
// Frees a live block, merging it with free neighbours; an unknown block (0 included) is
// logged and ignored.
void heap_free(uint32_t block);
// Sum of all free ranges.
uint32_t heap_free_total();
// Resizes a live block where it stands: shrinking always succeeds and frees the rounded
// tail; growing succeeds only into a free range that starts right after the block. True
// when the block now has the new size; false leaves it unchanged.
bool heap_resize(uint32_t block, uint32_t new_size);

// A handle to a new block of `size` bytes (a 0-byte handle still owns a 16-byte block and
// reports size 0), or 0 with no master pointer made when the heap is full.
uint32_t new_handle(uint32_t size, bool clear);
// A new handle whose master pointer holds `block` (0: an empty handle). Its size is the
// block's allocated size when it is a heap block, else 0.
uint32_t handle_for_block(uint32_t block);
// Frees a handle's block, clears its master pointer and forgets the handle; a handle not
// known is ignored. No MemErr update.
void dispose_handle(uint32_t handle);
// Logical size of the handle's block; 0 for a nil or empty handle.
uint32_t handle_size(uint32_t handle);
// Gives the handle's block `new_size` bytes, in place when possible, otherwise in a new
// block holding the first min(old size, new size) bytes (the old block is freed). False
// when no room (the handle is unchanged) or the handle is nil.
bool set_handle_size(uint32_t handle, uint32_t new_size);
// State byte: 0x80 locked, 0x40 purgeable, 0x20 resource; 0 for an unknown handle.
uint8_t handle_state(uint32_t handle);
// Changes the state byte of a known handle; any other handle is ignored.
void set_handle_state(uint32_t handle, uint8_t state);

constexpr uint8_t kHandleLocked = 0x80, kHandlePurgeable = 0x40, kHandleResource = 0x20;

constexpr int16_t kMemFullErr = -108;
constexpr uint32_t kMemErrAddress = 0x0220;

// The last Memory Manager result; setting it also writes MemErr (guest 0x0220).
int16_t mem_error();
void set_mem_error(int16_t err);

// Copies `count` bytes inside guest memory, overlapping ranges included. A range that
// would run past the top of the 4 GiB guest space stops the program.
void guest_move_bytes(uint32_t src, uint32_t dst, uint32_t count);
