/*
 * Computes a SHA-1 digest in one call, keeping nothing between calls. sha1_hex feeds the whole
 * 64-byte blocks to compress, then one or two padded blocks built in a local buffer, and prints
 * the five state words. Bytes are combined by shifts, so the host's byte order does not matter.
 */
#include "runtime/sha1.h"

#include <cstdio>
#include <cstring>

namespace {
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// One 64-byte block into the state. The message schedule is kept as a 16-word ring so
// the working set stays in registers and the first level cache.
void compress(uint32_t state[5], const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  auto schedule = [&w](int t) {
    // Modulo 16 these slots hold words t-3, t-8, t-14 and t-16; for t = 16 they are 13, 8, 2 and
    // 0. The new word replaces t-16, so the calls must come in ascending t.
    uint32_t v = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
  };
  auto step = [&](uint32_t f, uint32_t k, uint32_t wt) {
    uint32_t temp = rol(a, 5) + f + e + k + wt;
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = temp;
  };

  for (int t = 0; t < 16; ++t) step((b & c) | (~b & d), 0x5A827999u, w[t]);
  for (int t = 16; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999u, schedule(t));
  for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1u, schedule(t));
  for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, schedule(t));
  for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6u, schedule(t));

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}
}  // namespace

std::string sha1_hex(const uint8_t* data, size_t length) {
  uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

  // Whole blocks straight from the input; only the tail is copied for padding.
  size_t whole = length - length % 64;
  for (size_t off = 0; off < whole; off += 64) compress(state, data + off);

  uint8_t tail[128] = {};
  size_t rest = length - whole;
  if (rest) std::memcpy(tail, data + whole, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte bit count must follow the rest: 55 + 1 + 8 fills one block
  // exactly, while a rest of 56 needs a second.
  size_t tail_len = rest < 56 ? 64 : 128;
  uint64_t bits = uint64_t(length) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = uint8_t(bits >> (8 * i));
  compress(state, tail);
  if (tail_len == 128) compress(state, tail + 64);

  char text[41];
  // Each terminator is overwritten by the next word's digits; the last one lands in text[40].
  for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", state[i]);
  return std::string(text, 40);
}
