#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/numerics.h"
#include "runtime/registry.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kForm = 0x6000, kDec = 0x6010, kText = 0x6100;

void call(const char* name, GuestContext& ctx) { handler_registry().at(name)(ctx); }

struct NumericsTest : ::testing::Test {
  void SetUp() override { ensure_guest_memory(); }
};

TEST(Numerics, FixMulRoundsHalvesUp) {
  struct Case {
    uint32_t a, b, product;
  };
  const Case cases[] = {
      {0x00018000, 0x00018000, 0x00024000},  // 1.5 x 1.5
      {0xFFFE8000, 0x00018000, 0xFFFDC000},  // -1.5 x 1.5
      {0xFFFFFFFF, 0x00008000, 0},           // -half a step rounds up to 0
      {0xFFFFFFFD, 0x00008000, 0xFFFFFFFF},  // -1.5 steps round up to -1
      {0x00000001, 0x00008000, 1},           // half a step rounds up
      {0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF0000},  // low 32 bits of the shifted product
      {0x80000000, 0x80000000, 0},
      {0x00010000, 0x12345678, 0x12345678},
  };
  for (const Case& c : cases) {
    GuestContext ctx{};
    ctx.r[3] = c.a;
    ctx.r[4] = c.b;
    call("FixMul", ctx);
    EXPECT_EQ(ctx.r[3], c.product) << std::hex << c.a << " x " << c.b;
  }
}

TEST(Numerics, ElementaryFunctionsUseF1AndF2) {
  GuestContext ctx{};
  ctx.f[1] = 2;
  ctx.f[2] = 10;
  call("pow", ctx);
  EXPECT_EQ(ctx.f[1], 1024.0);
  struct Case {
    const char* name;
    double (*fn)(double);
  };
  const Case cases[] = {{"sin", std::sin}, {"cos", std::cos}, {"tan", std::tan},
                        {"asin", std::asin}, {"atan", std::atan}};
  for (const Case& c : cases) {
    ctx.f[1] = 0.375;
    call(c.name, ctx);
    EXPECT_EQ(ctx.f[1], c.fn(0.375)) << c.name;
  }
  ctx.f[1] = 1;
  call("atan", ctx);
  EXPECT_DOUBLE_EQ(ctx.f[1] * 4, M_PI);
}

TEST(Numerics, NumToDecimal) {
  struct Case {
    uint8_t style;
    int16_t digits;
    double x;
    uint8_t sgn;
    const char* sig;
    int16_t exp;
  };
  const Case cases[] = {
      {1, 2, 3.14159, 0, "314", -2},
      {1, 2, 0.001, 0, "0", -2},
      {1, 2, -0.0, 1, "0", 0},
      {1, 0, 2.5, 0, "2", 0},  // correctly rounded: the tie goes to even
      {1, -4, 7.75, 0, "8", 0},
      {1, 40, 1.0 / 3, 0, "333333333333333314829616256247", -30},  // at most 30 places
      {1, 5, 1e35, 0, "999999999999999968633661079179755520", -5},  // cut to 36, exp kept
      {0, 4, 123.45, 0, "1235", -1},  // the binary value lies just above 123.45
      {0, 0, 123.45, 0, "1", 2},
      {2, -3, 123.45, 0, "1", 2},
      {0, 3, 9.9996, 0, "100", -1},
      {0, 40, 0.1, 0, "100000000000000005551115123125782702", -36},
      {0, 6, -1e-300, 1, "100000", -305},
      {0, 6, kNaN, 0, "N", 0},
      {1, 6, -kNaN, 1, "N", 0},
      {1, 6, -kInf, 1, "I", 0},
      {0, 6, 0.0, 0, "0", 0},
  };
  for (const Case& c : cases) {
    Decimal d = num_to_decimal(DecForm{c.style, c.digits}, c.x);
    EXPECT_EQ(d.sgn, c.sgn) << c.x;
    EXPECT_EQ(d.sig, c.sig) << c.x;
    EXPECT_EQ(d.exp, c.exp) << c.x;
  }
}

TEST(Numerics, DecimalToText) {
  struct Case {
    uint8_t style;
    int16_t digits;
    uint8_t sgn;
    const char* sig;
    int16_t exp;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0, "12345", -2, "1.2345e+2"},
      {1, 1, 0, "12345", -2, "123.4"},  // cut, not rounded
      {1, 0, 0, "12345", -2, "123"},
      {0, 9, 0, "5", -3, "5e-3"},
      {1, 3, 0, "5", -3, "0.005"},
      {1, 2, 0, "5", -3, "0.00"},
      {1, 1, 0, "123", 2, "12300.0"},
      {1, 4, 1, "25", -1, "-2.5000"},
      {0, 0, 0, "0", 0, "0e+0"},
      {1, 2, 0, "0", 0, "0.00"},
      {0, 0, 1, "I", 0, "-INF"},
      {1, 2, 0, "N", 0, "NAN"},
      {0, 0, 1, "N", 5, "-NAN"},
      {0, 0, 0, "", 3, "0e+3"},  // a record without digits reads as 0
  };
  for (const Case& c : cases) {
    Decimal d{c.sgn, c.exp, c.sig};
    EXPECT_EQ(decimal_to_text(DecForm{c.style, c.digits}, d), c.text) << c.sig << " " << c.exp;
  }
}

TEST_F(NumericsTest, HandlersUseTheGuestRecords) {
  // num2dec: decform at r3, the double in f1, the decimal at r6 (r4 and r5 are the double's).
  guest_write8(kForm, 0);
  guest_write16(kForm + 2, 4);
  std::memset(guest_ptr(kDec), 0xEE, 42);
  GuestContext ctx{};
  ctx.r[3] = kForm;
  ctx.r[4] = 0x11111111;
  ctx.r[5] = 0x22222222;
  ctx.r[6] = kDec;
  ctx.f[1] = -123.45;
  call("num2dec", ctx);
  const uint8_t expected[] = {1, 0, 0xFF, 0xFF, 4, '1', '2', '3', '5', 0xEE};
  EXPECT_EQ(std::memcmp(guest_ptr(kDec), expected, sizeof expected), 0);
  EXPECT_EQ(guest_read8(kDec + 41), 0xEE);

  // dec2str reads it back through the fixed style.
  guest_write8(kForm, 1);
  guest_write16(kForm + 2, 2);
  ctx.r[3] = kForm;
  ctx.r[4] = kDec;
  ctx.r[5] = kText;
  call("dec2str", ctx);
  EXPECT_STREQ(reinterpret_cast<char*>(guest_ptr(kText)), "-123.50");

  // A text past 255 characters is cut, and a bad length never reads past the record.
  guest_write8(kDec, 0);
  guest_write16(kDec + 2, 400);
  guest_write8(kDec + 4, 200);
  std::memset(guest_ptr(kText), 'x', 300);
  call("dec2str", ctx);
  std::string text(reinterpret_cast<char*>(guest_ptr(kText)));
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, 5), "1235\xEE");
}

}  // namespace

}  // namespace VH_TEST_UNIT
