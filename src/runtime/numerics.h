// The numerics the game imports: FixMul, the elementary functions and the conversions
// between binary floating point and the numerics library's decimal record. The handlers
// are registered under their routine names; the semantics below serve them and tests.
#pragma once
#include <cstdint>
#include <string>

// A decform record: style 1 is fixed (digits after the point), any other value floating
// (significant digits).
struct DecForm {
  uint8_t style = 0;
  int16_t digits = 0;
};
constexpr uint8_t kFixedDecimal = 1;

// A decimal record: the value is sig x 10^exp; sig holds ASCII digits (at most 36), or
// "N" for a NaN, "I" for an infinity.
struct Decimal {
  uint8_t sgn = 0;
  int16_t exp = 0;
  std::string sig;
};
constexpr size_t kDecimalSigMax = 36;

// 16.16 product rounded to nearest, halves up; the low 32 bits of the result.
int32_t fix_mul(int32_t a, int32_t b);

// The decimal record of `x` under `form`, correctly rounded.
Decimal num_to_decimal(const DecForm& form, double x);
// The text of `d` under `form` (not cut; the handler cuts it to 255 characters).
std::string decimal_to_text(const DecForm& form, const Decimal& d);

// Guest records (big-endian): decform is 4 bytes, decimal 42 bytes.
DecForm read_decform(uint32_t addr);
// A length above 36 is read as 36.
Decimal read_decimal(uint32_t addr);
// Writes sgn, the unused byte, exp, the length and the characters; the rest of the
// characters and the last byte are left as they were.
void write_decimal(uint32_t addr, const Decimal& d);
