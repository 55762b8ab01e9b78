/*
 * Runs the guest's heap with all bookkeeping in host-side maps, so guest memory holds only block
 * contents and master pointers. Blocks come from the free ranges of the application heap; a handle
 * is a system-region slot that holds its block's address, which lets set_handle_size move the
 * block while the handle stays the same. The handlers at the end take arguments from the guest
 * registers, call these functions and store a result or an error code. mm_seed_free_ranges sets up
 * the maps before the first allocation.
 */
#include "runtime/memory_manager.h"

#include <cstring>
#include <map>
#include <unordered_map>

#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/registry.h"

namespace {
// Free ranges of the application heap: start -> size, adjacent ranges always merged.
std::map<uint32_t, uint32_t> g_free_ranges;
// Live blocks: start -> allocated (rounded) size.
std::unordered_map<uint32_t, uint32_t> g_live_blocks;
// Known handles: handle -> state byte.
std::unordered_map<uint32_t, uint8_t> g_handle_states;
// Block -> the handle whose master pointer holds it.
std::unordered_map<uint32_t, uint32_t> g_block_handles;
// Block -> logical size asked for a handle's block.
std::unordered_map<uint32_t, uint32_t> g_block_sizes;
// set_mem_error writes both this and the guest's own word, but mem_error reads only this one, so a
// guest store to that word does not change what MemError returns.
int16_t g_mem_error = 0;

constexpr uint32_t kApplicationZone = 0x300;
constexpr uint32_t kApplicationLimit = kApplicationHeapStart + kApplicationHeapSize;

// Request rounded up to a multiple of 16, at least 16; 0 when it cannot fit in 32 bits.
uint32_t round_block_size(uint32_t size) {
  if (size == 0) return 16;
  // From 0xFFFFFFF1 up, adding 15 would wrap and yield a tiny size.
  if (size > 0xFFFFFFF0u) return 0;
  return (size + 15) & ~15u;
}

// Drops only the handle-side records; the block itself stays live until heap_free, which in turn
// does not touch these maps. Callers that retire a handle's block need both.
void forget_block(uint32_t block) {
  g_block_handles.erase(block);
  g_block_sizes.erase(block);
}

// The slot is not zero-filled when handed out, so the block address is written at once. Entering
// the handle in g_handle_states is what makes dispose_handle and set_handle_state accept it.
uint32_t carve_master_pointer(uint32_t block) {
  uint32_t handle = system_alloc_master_pointer();
  guest_write32(handle, block);
  g_handle_states[handle] = 0;
  return handle;
}

}  // namespace

void mm_seed_free_ranges() {
  g_free_ranges.clear();
  g_free_ranges[kApplicationHeapStart] = kApplicationHeapSize;
  g_live_blocks.clear();
  g_handle_states.clear();
  g_block_handles.clear();
  g_block_sizes.clear();
  g_mem_error = 0;
}

// First fit: the map is ordered by address, so the lowest range that is large enough is split and
// its tail stays free. On a fresh heap a request for 20 bytes takes 32 at 0x02000000 and leaves a
// free range starting at 0x02000020. Returns 0 when no range fits.
uint32_t heap_alloc(uint32_t size, bool clear) {
  uint32_t n = round_block_size(size);
  if (n != 0) {
    for (auto it = g_free_ranges.begin(); it != g_free_ranges.end(); ++it) {
      if (it->second < n) continue;
      uint32_t start = it->first, left = it->second - n;
      g_free_ranges.erase(it);
      if (left) g_free_ranges[start + n] = left;
      g_live_blocks[start] = n;
      if (clear) std::memset(guest_ptr(start), 0, n);
      log_print(LOG_MEM, "alloc %u -> %08X\n", size, start);
      return start;
    }
  }
  log_print(LOG_MEM, "alloc %u FAILED\n", size);
  return 0;
}

void heap_free(uint32_t block) {
  auto live = g_live_blocks.find(block);
  if (live == g_live_blocks.end()) {
    log_print(LOG_MEM, "free of unknown block %08X ignored\n", block);
    return;
  }
  // The size is copied out before the erase, which invalidates the iterator.
  uint32_t size = live->second;
  g_live_blocks.erase(live);
  // Merge with the range that follows first, then with the one before, so that freeing a block
  // between two free ranges leaves a single range.
  auto next = g_free_ranges.find(block + size);
  if (next != g_free_ranges.end()) {
    size += next->second;
    g_free_ranges.erase(next);
  }
  auto after = g_free_ranges.lower_bound(block);
  if (after != g_free_ranges.begin()) {
    auto prev = std::prev(after);
    if (prev->first + prev->second == block) {
      // The preceding range absorbs the block, so no entry of its own may be added.
      prev->second += size;
      return;
    }
  }
  g_free_ranges[block] = size;
}

uint32_t heap_free_total() {
  uint32_t total = 0;
  for (const auto& [start, size] : g_free_ranges) total += size;
  return total;
}

// Resizes without moving the block, and changes nothing when it returns false. Growth needs a free
// range directly behind the block.
bool heap_resize(uint32_t block, uint32_t new_size) {
  auto live = g_live_blocks.find(block);
  uint32_t n = round_block_size(new_size);
  if (live == g_live_blocks.end() || n == 0) return false;
  uint32_t c = live->second;
  if (n <= c) {
    if (n < c) {
      live->second = n;
      // The cut-off tail is entered as a live block of its own so that heap_free accepts it and
      // merges it with a free neighbour.
      g_live_blocks[block + n] = c - n;
      heap_free(block + n);
    }
    return true;
  }
  auto next = g_free_ranges.find(block + c);
  if (next == g_free_ranges.end() || uint64_t(c) + next->second < n) return false;
  // A 32-byte block followed by 64 free bytes and resized to 40 takes 48, leaving 32 + 64 - 48 =
  // 48 free bytes at block + 48.
  uint32_t left = c + next->second - n;
  g_free_ranges.erase(next);
  if (left) g_free_ranges[block + n] = left;
  live->second = n;
  return true;
}

uint32_t new_handle(uint32_t size, bool clear) {
  uint32_t block = heap_alloc(size ? size : 1, clear);
  if (block == 0) return 0;
  uint32_t handle = carve_master_pointer(block);
  g_block_handles[block] = handle;
  // The size asked for is kept, even 0, because the live block records only the rounded one: a
  // 20-byte handle must report 20, not 32.
  g_block_sizes[block] = size;
  log_print(LOG_MEM, "NewHandle %u -> %08X (block %08X)\n", size, handle, block);
  return handle;
}

// Records no logical size, so handle_size falls back to the rounded size of the live block. Block
// 0 gives a handle with a nil master pointer.
uint32_t handle_for_block(uint32_t block) {
  uint32_t handle = carve_master_pointer(block);
  if (block) g_block_handles[block] = handle;
  return handle;
}

void dispose_handle(uint32_t handle) {
  auto known = g_handle_states.find(handle);
  // An unknown or already disposed handle is ignored before its slot is read.
  if (known == g_handle_states.end()) return;
  uint32_t block = guest_read32(handle);
  if (block) {
    forget_block(block);
    heap_free(block);
  }
  guest_write32(handle, 0);
  g_handle_states.erase(known);
}

uint32_t handle_size(uint32_t handle) {
  if (handle == 0) return 0;
  uint32_t block = guest_read32(handle);
  if (block == 0) return 0;
  if (auto it = g_block_sizes.find(block); it != g_block_sizes.end()) return it->second;
  if (auto it = g_live_blocks.find(block); it != g_live_blocks.end()) return it->second;
  return 0;
}

// Tries to resize in place, else allocates a new block, copies and frees the old one. When no
// memory is left the handle keeps its old block and contents. Bytes gained by growing are not
// cleared.
bool set_handle_size(uint32_t handle, uint32_t new_size) {
  // A nil handle has no master pointer to update; writing one would land in low memory.
  if (handle == 0) return false;
  uint32_t old_block = guest_read32(handle);
  if (old_block && heap_resize(old_block, new_size)) {
    g_block_sizes[old_block] = new_size;
    return true;
  }
  uint32_t block = heap_alloc(new_size ? new_size : 1, false);
  if (block == 0) return false;
  if (old_block) {
    // The old size must be read before forget_block and before the master pointer changes, since
    // handle_size looks it up through both.
    uint32_t keep = handle_size(handle);
    if (keep > new_size) keep = new_size;
    std::memcpy(guest_ptr(block), guest_ptr(old_block), keep);
    forget_block(old_block);
    heap_free(old_block);
  }
  guest_write32(handle, block);
  g_block_handles[block] = handle;
  g_block_sizes[block] = new_size;
  return true;
}

uint8_t handle_state(uint32_t handle) {
  auto it = g_handle_states.find(handle);
  return it == g_handle_states.end() ? 0 : it->second;
}

void set_handle_state(uint32_t handle, uint8_t state) {
  auto it = g_handle_states.find(handle);
  if (it != g_handle_states.end()) it->second = state;
}

int16_t mem_error() { return g_mem_error; }

void set_mem_error(int16_t err) {
  g_mem_error = err;
  guest_write16(kMemErrAddress, uint16_t(err));
}

void guest_move_bytes(uint32_t src, uint32_t dst, uint32_t count) {
  constexpr uint64_t kTop = uint64_t(1) << 32;
  // A range may end exactly at the top of the 4 GiB, but not beyond. The copy is a memmove, so
  // source and destination may overlap.
  if (uint64_t(src) + count > kTop || uint64_t(dst) + count > kTop)
    fatal_error("guest copy of %u bytes from %08X to %08X runs past the top of guest memory",
                count, src, dst);
  std::memmove(guest_ptr(dst), guest_ptr(src), count);
}

namespace {

// Handlers. Arguments in r3 onwards; results in r3.

void h_ApplicationZone(GuestContext& ctx) { ctx.r[3] = kApplicationZone; }

// Size is signed: a count of 0 or below copies nothing.
void h_BlockMove(GuestContext& ctx) {
  if (int32_t(ctx.r[5]) > 0) guest_move_bytes(ctx.r[3], ctx.r[4], ctx.r[5]);
}

void h_DisposeHandle(GuestContext& ctx) {
  dispose_handle(ctx.r[3]);
  set_mem_error(0);
}

void h_DisposePtr(GuestContext& ctx) {
  heap_free(ctx.r[3]);
  set_mem_error(0);
}

void h_FreeMem(GuestContext& ctx) { ctx.r[3] = heap_free_total(); }

void h_GetApplLimit(GuestContext& ctx) { ctx.r[3] = kApplicationLimit; }

void h_GetHandleSize(GuestContext& ctx) {
  ctx.r[3] = handle_size(ctx.r[3]);
  set_mem_error(0);
}

void h_HGetState(GuestContext& ctx) {
  // The state byte is sign-extended: 0x80 becomes 0xFFFFFF80 in r3.
  ctx.r[3] = uint32_t(int32_t(int8_t(handle_state(ctx.r[3]))));
  set_mem_error(0);
}

void change_state(GuestContext& ctx, uint8_t set, uint8_t clear) {
  uint32_t handle = ctx.r[3];
  // For an unknown handle this reads 0 and stores nothing, yet the error is still set to 0.
  set_handle_state(handle, uint8_t((handle_state(handle) | set) & ~clear));
  set_mem_error(0);
}

void h_HLock(GuestContext& ctx) { change_state(ctx, kHandleLocked, 0); }
void h_HUnlock(GuestContext& ctx) { change_state(ctx, 0, kHandleLocked); }
void h_HNoPurge(GuestContext& ctx) { change_state(ctx, 0, kHandlePurgeable); }

void h_HSetState(GuestContext& ctx) {
  set_handle_state(ctx.r[3], uint8_t(ctx.r[4]));
  set_mem_error(0);
}

// Blocks stay where they are; only the error is reset.
void h_MoveHHi(GuestContext&) { set_mem_error(0); }

void h_MemError(GuestContext& ctx) { ctx.r[3] = result_code(mem_error()); }

void h_NewHandle(GuestContext& ctx) {
  ctx.r[3] = new_handle(ctx.r[3], false);
  set_mem_error(ctx.r[3] ? 0 : kMemFullErr);
}

void h_NewPtr(GuestContext& ctx) {
  ctx.r[3] = heap_alloc(ctx.r[3], false);
  set_mem_error(ctx.r[3] ? 0 : kMemFullErr);
}

void h_NewPtrClear(GuestContext& ctx) {
  ctx.r[3] = heap_alloc(ctx.r[3], true);
  set_mem_error(ctx.r[3] ? 0 : kMemFullErr);
}

// The result is in r3 only; MemErr keeps its value.
void h_HandToHand(GuestContext& ctx) {
  uint32_t var = ctx.r[3];
  uint32_t old_handle = guest_read32(var);
  // A nil handle has size 0, so its copy is a new empty handle and no bytes are moved. If
  // allocation fails, the guest's variable keeps the old handle.
  uint32_t size = handle_size(old_handle);
  uint32_t handle = new_handle(size, false);
  if (handle == 0) {
    ctx.r[3] = result_code(kMemFullErr);
    return;
  }
  if (size) guest_move_bytes(guest_read32(old_handle), guest_read32(handle), size);
  guest_write32(var, handle);
  ctx.r[3] = 0;
}

void h_PtrToHand(GuestContext& ctx) {
  uint32_t src = ctx.r[3], var = ctx.r[4], size = ctx.r[5];
  uint32_t handle = new_handle(size, false);
  if (handle == 0) {
    ctx.r[3] = result_code(kMemFullErr);
    return;
  }
  if (size) guest_move_bytes(src, guest_read32(handle), size);
  // The variable is written only after the copy is complete, and not at all on failure.
  guest_write32(var, handle);
  ctx.r[3] = 0;
}

void h_SetHandleSize(GuestContext& ctx) {
  set_mem_error(set_handle_size(ctx.r[3], ctx.r[4]) ? 0 : kMemFullErr);
}

void h_SetPtrSize(GuestContext& ctx) {
  // A pointer's block cannot move, because the guest holds its address directly; without room
  // behind it, growth reports kMemFullErr.
  set_mem_error(heap_resize(ctx.r[3], ctx.r[4]) ? 0 : kMemFullErr);
}

VH_REGISTER_HANDLER("ApplicationZone", h_ApplicationZone);
VH_REGISTER_HANDLER("BlockMove", h_BlockMove);
VH_REGISTER_HANDLER("BlockMoveData", h_BlockMove);
VH_REGISTER_HANDLER("DisposeHandle", h_DisposeHandle);
VH_REGISTER_HANDLER("DisposePtr", h_DisposePtr);
VH_REGISTER_HANDLER("FreeMem", h_FreeMem);
VH_REGISTER_HANDLER("GetApplLimit", h_GetApplLimit);
VH_REGISTER_HANDLER("GetHandleSize", h_GetHandleSize);
VH_REGISTER_HANDLER("HandToHand", h_HandToHand);
VH_REGISTER_HANDLER("HGetState", h_HGetState);
VH_REGISTER_HANDLER("HLock", h_HLock);
VH_REGISTER_HANDLER("HLockHi", h_HLock);
VH_REGISTER_HANDLER("HNoPurge", h_HNoPurge);
VH_REGISTER_HANDLER("HSetState", h_HSetState);
VH_REGISTER_HANDLER("HUnlock", h_HUnlock);
VH_REGISTER_HANDLER("MemError", h_MemError);
VH_REGISTER_HANDLER("MoveHHi", h_MoveHHi);
VH_REGISTER_HANDLER("NewHandle", h_NewHandle);
VH_REGISTER_HANDLER("NewPtr", h_NewPtr);
VH_REGISTER_HANDLER("NewPtrClear", h_NewPtrClear);
// Served from the application heap like NewPtrClear, not from the system region.
VH_REGISTER_HANDLER("NewPtrSysClear", h_NewPtrClear);
VH_REGISTER_HANDLER("PtrToHand", h_PtrToHand);
VH_REGISTER_HANDLER("SetHandleSize", h_SetHandleSize);
VH_REGISTER_HANDLER("SetPtrSize", h_SetPtrSize);

}  // namespace
