// Reading big-endian fields back from image bytes the fixtures built.
#pragma once
#include <cstdint>

inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
