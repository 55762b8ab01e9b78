// The kit's exact fused multiply-add: rounded once to nearest or to odd, from the exact
// result, on every host (the Windows build's fast path uses it in place of the run-time's).
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <random>

#include "game/kit.h"
#include "support/host.h"

namespace VH_TEST_UNIT {

namespace {

using game::detail::exact_fma;

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

TEST(ExactFma, RoundsTheExactResultOnce) {
  const double max = std::numeric_limits<double>::max(), inf = std::numeric_limits<double>::infinity();
  const double min_sub = std::ldexp(1.0, -1074), midway = 1 + std::ldexp(1.0, -24);
  struct Case {
    const char* what;
    double a, b, c, nearest, odd;
  };
  const Case cases[] = {
      {"a tiny addend below half an ulp", midway, 1.0, std::ldexp(1.0, -80), midway, midway + std::ldexp(1.0, -52)},
      {"one rounding where two would lose the result", 1 + std::ldexp(1.0, -30), 1 - std::ldexp(1.0, -30), -1.0,
       -std::ldexp(1.0, -60), -std::ldexp(1.0, -60)},
      {"a product past the largest double brought back", max, 2.0, -max, max, max},
      {"exact cancellation is +0", -2.0, 3.0, 6.0, 0.0, 0.0},
      {"the smallest subnormal, exact", std::ldexp(1.0, -1000), std::ldexp(1.0, -74), 0.0, min_sub, min_sub},
      {"half the smallest subnormal: a tie to even zero", std::ldexp(1.0, -1000), std::ldexp(1.0, -75), 0.0, 0.0,
       min_sub},
      {"three quarters of it", std::ldexp(1.0, -1000), std::ldexp(1.5, -75), 0.0, min_sub, min_sub},
      {"a subnormal sum", std::ldexp(3.0, -1040), std::ldexp(1.0, -30), std::ldexp(-1.0, -1060),
       std::ldexp(3.0, -1070) - std::ldexp(1.0, -1060), std::ldexp(3.0, -1070) - std::ldexp(1.0, -1060)},
      {"an overflow", max, 2.0, 0.0, inf, max},
      {"an infinite addend against a finite product past the range", max, max, -inf, -inf, -inf},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(bits(exact_fma(k.a, k.b, k.c, false)), bits(k.nearest));
    EXPECT_EQ(bits(exact_fma(k.a, k.b, k.c, true)), bits(k.odd));
  }
  // A negative result too small for a subnormal keeps its sign.
  EXPECT_EQ(bits(exact_fma(-std::ldexp(1.0, -1000), std::ldexp(1.0, -100), 0.0, false)), bits(-0.0));
  EXPECT_TRUE(std::isnan(exact_fma(inf, 0.0, 1.0, false)));
  EXPECT_TRUE(std::isnan(exact_fma(inf, 1.0, -inf, true)));
}

// Where the C library's fma is rounded once (glibc's), it is the reference on random
// operands of every magnitude; toward zero with the inexact flag gives rounding to odd.
TEST(ExactFma, AgreesWithAnExactLibraryFma) {
  SKIP_ON_WINDOWS("the run-time's fma is the one that is not rounded once");
  std::mt19937_64 rng(1801);
  auto operand = [&](int low, int span) {
    return std::bit_cast<double>((rng() & 0x800FFFFFFFFFFFFFull) | uint64_t(low + int(rng() % uint64_t(span))) << 52);
  };
  int mismatches = 0;
  for (int i = 0; i < 200000 && mismatches < 5; ++i) {
    double a = operand(1, 2045), b = operand(1, 2045), c = operand(0, 2047);
    if (i % 4 == 0) {  // products and addends of like size: cancellation
      a = operand(1000, 46);
      b = operand(1000, 46);
      c = -a * b * (1 + std::ldexp(double(int(rng() % 64) - 32), -50));
    }
    volatile double va = a, vb = b, vc = c;
    const double nearest = std::fma(va, vb, vc);
    std::feclearexcept(FE_INEXACT);
    std::fesetround(FE_TOWARDZERO);
    double odd = std::fma(va, vb, vc);
    const bool inexact = std::fetestexcept(FE_INEXACT) != 0;
    std::fesetround(FE_TONEAREST);
    if (inexact && !std::isnan(odd)) odd = std::bit_cast<double>(bits(odd) | 1);
    const bool both_nan = std::isnan(nearest) && std::isnan(exact_fma(a, b, c, false));
    if (!both_nan && (bits(exact_fma(a, b, c, false)) != bits(nearest) || bits(exact_fma(a, b, c, true)) != bits(odd))) {
      ++mismatches;
      ADD_FAILURE() << std::hexfloat << a << " x " << b << " + " << c << ": nearest " << exact_fma(a, b, c, false)
                    << " (library " << nearest << "), odd " << exact_fma(a, b, c, true) << " (library " << odd << ")";
    }
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
