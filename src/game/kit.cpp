// The kit's slow paths: every way a game routine stops the program.
#include "game/kit.h"

#include "runtime/fatal.h"

namespace game {

void not_built_yet(const char* name) { fatal_error("not built yet: %s", name); }

void guest_range_fault(uint32_t addr, uint32_t size) {
  fatal_error("guest range of %u bytes at %08X runs past the top of guest memory", size, addr);
}

uint32_t guest_strlen(uint32_t addr) {
  uint64_t limit = 0x100000000ull - addr;
  const void* end = std::memchr(guest_base + addr, 0, size_t(limit));
  if (!end) fatal_error("string at %08X runs past the top of guest memory", addr);
  return uint32_t(static_cast<const uint8_t*>(end) - (guest_base + addr));
}

void jump_table_fault(uint32_t table, uint32_t index, uint32_t count) {
  fatal_error("jump table at %08X: index %u outside its %u entries", table, index, count);
}

void stack_fault(uint32_t entry, uint32_t sp) {
  fatal_error("guest stack overflow in %s (stack pointer %08X)", guest_function_name(entry), sp);
}

void frame_local_fault(uint32_t entry, uint32_t offset, uint32_t size) {
  fatal_error("%s: local byte %u outside its %u-byte frame", guest_function_name(entry), offset, size);
}

}  // namespace game
