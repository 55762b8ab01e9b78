// The game's C library: memory and string routines, on guest memory. memcpy and memmove
// copy through the Toolbox's BlockMoveData, as the game's library does. Loops that walk
// guest bytes one by one poll at their back edges; a block done by one host operation has
// no back edge.
#include <cstring>

#include "game/kit.h"

// memset(destination, byte value, count) -> destination
VH_ROUTINE(memset) {
  uint32_t dst = ctx.r[3], n = ctx.r[5];
  std::memset(guest_span(dst, n), int(u8(ctx.r[4])), n);
}

// memcpy(destination, source, count) -> destination
VH_ROUTINE(memcpy) {
  uint32_t dst = ctx.r[3], src = ctx.r[4], n = ctx.r[5];
  self.call_import(Import::BlockMoveData, src, dst, n);
  ctx.r[3] = dst;
}

// memmove(destination, source, count) -> destination; overlapping ranges allowed
VH_ROUTINE(memmove) {
  uint32_t dst = ctx.r[3], src = ctx.r[4], n = ctx.r[5];
  self.call_import(Import::BlockMoveData, src, dst, n);
  ctx.r[3] = dst;
}

// memcmp(a, b, count) -> difference of the first differing bytes (unsigned), or 0
VH_ROUTINE(memcmp) {
  uint32_t a = ctx.r[3], b = ctx.r[4], n = ctx.r[5];
  const uint8_t* pa = guest_span(a, n);
  const uint8_t* pb = guest_span(b, n);
  int32_t result = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (pa[i] != pb[i]) {
      result = int32_t(pa[i]) - int32_t(pb[i]);
      break;
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(result);
}

// strcmp(a, b) -> difference of the first differing characters (unsigned), or 0
VH_ROUTINE(strcmp) {
  uint32_t a = ctx.r[3], b = ctx.r[4];
  int32_t result = 0;
  for (uint32_t i = 0;; ++i) {
    uint8_t ca = load<uint8_t>(a + i), cb = load<uint8_t>(b + i);
    if (ca != cb) {
      result = int32_t(ca) - int32_t(cb);
      break;
    }
    if (ca == 0) break;
    self.poll();
  }
  ctx.r[3] = uint32_t(result);
}

// strcpy(destination, source) -> destination
VH_ROUTINE(strcpy) {
  uint32_t dst = ctx.r[3], src = ctx.r[4];
  uint32_t n = guest_strlen(src) + 1;
  std::memmove(guest_span(dst, n), guest_base + src, n);
}

// strncpy(destination, source, count) -> destination: at most count characters, the rest
// of the count filled with zeros (no terminator when the source is count long or longer)
VH_ROUTINE(strncpy) {
  uint32_t dst = ctx.r[3], src = ctx.r[4], n = ctx.r[5];
  uint8_t* d = guest_span(dst, n);
  uint32_t i = 0;
  for (; i < n; ++i) {
    uint8_t c = load<uint8_t>(src + i);
    if (c == 0) break;
    d[i] = c;
    self.poll();
  }
  std::memset(d + i, 0, n - i);
}

// strlen(string) -> length
VH_ROUTINE(strlen) { ctx.r[3] = guest_strlen(ctx.r[3]); }
