// The fused multiply-add computed exactly in integers, for hosts whose C library's fma is
// not rounded once (the mingw-w64 run-time's goes through extended precision and is off
// in the last bit now and then). Rounds the exact a x b + c to nearest (ties to even) or
// to odd, with no use of the floating-point environment.
#include <bit>
#include <cmath>
#include <cstdint>

#include "game/kit.h"

namespace game::detail {
namespace {

using u128 = unsigned __int128;

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;

// A finite non-zero double as m x 2^e with m an integer of at most 53 bits.
void split(double x, uint64_t& m, int& e) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const int field = int((bits >> 52) & 0x7FF);
  m = bits & kFractionMask;
  if (field == 0) {
    e = -1074;  // subnormal
  } else {
    m |= uint64_t(1) << 52;
    e = field - 1075;
  }
}

int top_bit(u128 v) {
  const uint64_t high = uint64_t(v >> 64);
  return high ? 127 - std::countl_zero(high) : 63 - std::countl_zero(uint64_t(v));
}

// Shifts right by n, keeping whether anything non-zero was shifted out in bit 0.
u128 shift_right_jam(u128 v, int n) {
  if (n <= 0) return v;
  if (n >= 128) return v != 0;
  const u128 lost = v & ((u128(1) << n) - 1);
  return (v >> n) | (lost != 0);
}

// Places `m` (non-zero) so that its top bit is bit 125, adjusting the exponent.
void place(u128& m, int& e) {
  const int shift = 125 - top_bit(m);
  m <<= shift;
  e -= shift;
}

}  // namespace

double exact_fma(double a, double b, double c, bool to_odd) {
  const bool finite = (std::bit_cast<uint64_t>(a) & ~kSignBit) < 0x7FF0000000000000ull &&
                      (std::bit_cast<uint64_t>(b) & ~kSignBit) < 0x7FF0000000000000ull;
  if (!finite || a == 0 || b == 0) return a * b + c;  // the product is exact, infinite or not a number
  const uint64_t c_magnitude = std::bit_cast<uint64_t>(c) & ~kSignBit;
  if (c_magnitude >= 0x7FF0000000000000ull) return c;  // an infinite or NaN addend decides alone

  const bool product_negative = std::signbit(a) != std::signbit(b);
  uint64_t ma, mb;
  int ea, eb;
  split(a, ma, ea);
  split(b, mb, eb);
  u128 p = u128(ma) * mb;  // exact: at most 106 bits
  int ep = ea + eb;
  place(p, ep);

  bool negative = product_negative;
  u128 sum = p;
  int e = ep;
  if (c != 0) {
    const bool c_negative = std::signbit(c);
    uint64_t mc64;
    int ec;
    split(c, mc64, ec);
    u128 mc = mc64;
    place(mc, ec);
    // Align the smaller to the larger; bits shifted out stay as a sticky bit 0, far
    // below the 53 bits that are kept.
    if (ep >= ec) {
      mc = shift_right_jam(mc, ep - ec);
    } else {
      p = shift_right_jam(p, ec - ep);
      e = ec;
    }
    if (product_negative == c_negative) {
      sum = p + mc;  // at most bit 126
    } else if (p >= mc) {
      sum = p - mc;
    } else {
      sum = mc - p;
      negative = c_negative;
    }
    if (sum == 0) return 0.0;  // exact cancellation: +0 when rounding to nearest or toward zero
  }

  // Round the value sum x 2^e to a double: 53 bits, fewer below the normal range.
  const int top = top_bit(sum);
  int exponent = top + e;  // of the leading bit
  int keep = 53;
  if (exponent < -1022) keep -= -1022 - exponent;
  uint64_t mantissa;
  if (keep <= 0) {
    // Below half the smallest subnormal or near it: all bits are rounding bits.
    const int shift = top + 1 - keep;  // >= top + 1
    const bool above_half = keep == 0 && (sum > (u128(1) << top));
    const bool exactly_half = keep == 0 && sum == (u128(1) << top);
    if (to_odd) {
      mantissa = 1;
    } else {
      mantissa = above_half ? 1 : 0;
      (void)exactly_half;  // a tie rounds to the even zero
    }
    (void)shift;
  } else {
    const int shift = top + 1 - keep;
    if (shift > 0) {
      const u128 rest = sum & ((u128(1) << shift) - 1);
      mantissa = uint64_t(sum >> shift);
      if (to_odd) {
        if (rest != 0) mantissa |= 1;
      } else {
        const u128 half = u128(1) << (shift - 1);
        if (rest > half || (rest == half && (mantissa & 1))) ++mantissa;
      }
    } else {
      mantissa = uint64_t(sum << -shift);
    }
  }
  // A carry out of the kept bits raises the exponent (and turns the largest subnormal
  // into the smallest normal, which the bit layout below does by itself).
  if (keep == 53 && mantissa == (uint64_t(1) << 53)) {
    mantissa >>= 1;
    ++exponent;
  }
  uint64_t bits;
  if (exponent > 1023) {
    bits = to_odd ? 0x7FEFFFFFFFFFFFFFull : 0x7FF0000000000000ull;  // the largest finite, or infinity
  } else if (keep < 53) {
    bits = mantissa;  // subnormal (or the smallest normal after a carry)
  } else {
    bits = uint64_t(exponent + 1023) << 52 | (mantissa & kFractionMask);
  }
  return std::bit_cast<double>(bits | (negative ? kSignBit : 0));
}

}  // namespace game::detail
