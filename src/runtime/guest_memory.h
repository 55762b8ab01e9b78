// The guest address space: a 4 GiB reservation holding the game's big-endian memory,
// its fixed regions, the byte-swapping accessors, the system region's bump allocator,
// Str255 conversion and the PowerPC register file.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

// Host address of guest address 0. Set once by reserve_guest_memory.
inline uint8_t* guest_base = nullptr;

// Fixed regions (start, size).
constexpr uint32_t kLowMemoryStart = 0x00000000, kLowMemorySize = 0x10000;
constexpr uint32_t kApplicationAreaStart = 0x01000000, kApplicationAreaSize = 0x500000;
constexpr uint32_t kApplicationHeapStart = 0x02000000, kApplicationHeapSize = 0x8000000;
constexpr uint32_t kSystemRegionStart = 0x0C000000, kSystemRegionSize = 0x2000000;
constexpr uint32_t kGuestStackStart = 0x0F000000, kGuestStackSize = 0x100000;
constexpr uint32_t kSystemRegionLimit = kSystemRegionStart + kSystemRegionSize;
constexpr uint32_t kInitialStackPointer = 0x0F0FFC00;

// Layout of the application area.
constexpr uint32_t kCodeSectionAddress = 0x01000000;
constexpr uint32_t kCodeSectionSize = 395164;
constexpr uint32_t kDataSectionAddress = 0x01100000;
constexpr uint32_t kDataSectionSize = 320532;
constexpr uint32_t kGameTocValue = 0x01108000;
constexpr uint32_t kMainVectorAddress = 0x0110135C;
constexpr uint32_t kImportVectorArea = 0x01200000;  // + 8 * i
constexpr uint32_t kImportTrapArea = 0x01300000;    // + 4 * i
constexpr uint32_t kImportDataArea = 0x01400000;    // + 256 * i

// Reserves the address space, commits the regions and seeds the heap's free ranges.
// Fatal on failure. Calling it again after success does nothing.
void reserve_guest_memory();

inline uint8_t* guest_ptr(uint32_t addr) { return guest_base + addr; }

// Whether the `size` bytes from `addr` all lie in one region of the guest space that holds
// memory (low memory, the application area, the heap, the system region, the stack): only
// those may be read without a fault.
bool guest_range_committed(uint32_t addr, uint32_t size);

inline uint8_t guest_read8(uint32_t addr) { return guest_base[addr]; }
inline uint16_t guest_read16(uint32_t addr) {
  uint16_t v;
  std::memcpy(&v, guest_base + addr, 2);
  return __builtin_bswap16(v);
}
inline uint32_t guest_read32(uint32_t addr) {
  uint32_t v;
  std::memcpy(&v, guest_base + addr, 4);
  return __builtin_bswap32(v);
}
inline void guest_write8(uint32_t addr, uint8_t v) { guest_base[addr] = v; }
inline void guest_write16(uint32_t addr, uint16_t v) {
  v = __builtin_bswap16(v);
  std::memcpy(guest_base + addr, &v, 2);
}
inline void guest_write32(uint32_t addr, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(guest_base + addr, &v, 4);
}

// Next free address of the system region; starts at its beginning.
extern uint32_t system_region_top;

// A zero-filled block of `size` bytes aligned to `alignment` (a power of two) from the
// system region; never freed. Fatal "system region exhausted" past the region's end.
uint32_t system_alloc(uint32_t size, uint32_t alignment);
// A 4-byte, 4-aligned slot for a handle's master pointer, not zero-filled.
uint32_t system_alloc_master_pointer();

// The Str255 at `addr` (length byte, then bytes); address 0 gives "".
std::string read_str255(uint32_t addr);
// Stores `text` as a Str255, cut at 255 bytes; nothing is written past its last byte.
void write_str255(uint32_t addr, const std::string& text);

// The register file of the game's one thread, in host byte order.
struct GuestContext {
  uint32_t r[32];
  double f[32];
  uint8_t cr[32];  // byte 4*n+k: bit k (lt, gt, eq, so) of field n
  uint32_t lr;
  uint32_t ctr;
  uint8_t xer_so;
  uint32_t xer_ca;
};

// The game thread's context, current while guest code or a handler runs.
extern GuestContext main_context;
// Context of the import call in progress; null before the first import call.
GuestContext* current_context();
void set_current_context(GuestContext* ctx);
