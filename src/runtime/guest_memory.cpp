/*
 * Reserves the whole 32-bit guest space at once, backs only the fixed regions with memory, and
 * hands out system blocks by moving system_region_top upward. reserve_guest_memory has to succeed
 * before strings are converted or system_alloc runs, since both reach memory through guest_base.
 */
#include "runtime/guest_memory.h"

#include "platform/platform.h"
#include "runtime/fatal.h"
#include "runtime/memory_manager.h"

uint32_t system_region_top = kSystemRegionStart;
GuestContext main_context{};

namespace {
GuestContext* g_current_context = nullptr;

// One page past the 4 GiB stays inaccessible, so a multi-byte access that starts at the
// very top of the guest space faults instead of running into whatever lies beyond.
constexpr uint64_t kGuardSize = 0x10000;

struct Region {
  uint32_t start, size;
};
constexpr Region kRegions[] = {
    {kLowMemoryStart, kLowMemorySize},         {kApplicationAreaStart, kApplicationAreaSize},
    {kApplicationHeapStart, kApplicationHeapSize}, {kSystemRegionStart, kSystemRegionSize},
    {kGuestStackStart, kGuestStackSize},
};

uint32_t bump(uint32_t size, uint32_t alignment) {
  // The sums are 64-bit, so neither the rounding nor a huge size can wrap round and slip under the
  // limit check. With the top at 0x0C000005 and alignment 4, the block starts at 0x0C000008.
  uint64_t start = (uint64_t(system_region_top) + alignment - 1) & ~uint64_t(alignment - 1);
  uint64_t end = start + size;
  if (end > kSystemRegionLimit) fatal_error("system region exhausted");
  system_region_top = uint32_t(end);
  return uint32_t(start);
}
}  // namespace

void reserve_guest_memory() {
  if (guest_base) return;
  uint8_t* base = platform::reserve_address_space((uint64_t(1) << 32) + kGuardSize);
  if (!base) fatal_error("cannot reserve 4 GB guest address space");
  for (const Region& r : kRegions) {
    if (!platform::commit_memory(base + r.start, r.size))
      fatal_error("cannot commit guest region %08X+%X", r.start, r.size);
  }
  // Published only after every region is committed, so a non-null guest_base means the regions are
  // usable.
  guest_base = base;
  mm_seed_free_ranges();
}

bool guest_range_committed(uint32_t addr, uint32_t size) {
  // The 64-bit sum keeps a large size from wrapping; a range that leaves its region fails even if
  // it ends in another one.
  for (const Region& r : kRegions)
    if (addr >= r.start && uint64_t(addr - r.start) + size <= r.size) return true;
  return false;
}

uint32_t system_alloc(uint32_t size, uint32_t alignment) {
  // Alignment 0 would make the mask in bump clear the whole address and give start 0.
  if (alignment == 0) alignment = 1;
  uint32_t start = bump(size, alignment);
  std::memset(guest_ptr(start), 0, size);
  return start;
}

uint32_t system_alloc_master_pointer() { return bump(4, 4); }

std::string read_str255(uint32_t addr) {
  if (addr == 0) return {};
  uint8_t len = guest_read8(addr);
  return std::string(reinterpret_cast<const char*>(guest_ptr(addr + 1)), len);
}

void write_str255(uint32_t addr, const std::string& text) {
  size_t len = text.size() > 255 ? 255 : text.size();
  guest_write8(addr, uint8_t(len));
  std::memcpy(guest_ptr(addr + 1), text.data(), len);
}

GuestContext* current_context() { return g_current_context; }
void set_current_context(GuestContext* ctx) { g_current_context = ctx; }
