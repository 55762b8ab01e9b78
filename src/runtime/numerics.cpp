/*
 * Serves guest calls for fixed-point multiplication, elementary functions and number formatting,
 * with results computed by the host C library. Formatting takes two steps: num_to_decimal turns a
 * double into digits and an exponent, and decimal_to_text lays those out as text. Between the two
 * guest calls the record lives in guest memory, so write_decimal and read_decimal must agree on
 * its layout. No state is kept here between calls.
 */
#include "runtime/numerics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/registry.h"

int32_t fix_mul(int32_t a, int32_t b) {
  // The 64-bit product cannot overflow, and adding 0x8000, half of the last place kept, before the
  // shift does the rounding. 0x18000 (1.5) times 0x28000 (2.5) gives 0x3C000 (3.75).
  int64_t product = int64_t(a) * int64_t(b) + 0x8000;
  return int32_t(uint32_t(uint64_t(product >> 16)));
}

Decimal num_to_decimal(const DecForm& form, double x) {
  Decimal d;
  // Taken before fabs drops it, so negative zero and negative infinity keep their sign.
  d.sgn = std::signbit(x) ? 1 : 0;
  x = std::fabs(x);
  if (std::isnan(x)) {
    d.sig = "N";
    return d;
  }
  if (std::isinf(x)) {
    d.sig = "I";
    return d;
  }
  if (x == 0) {
    d.sig = "0";
    return d;
  }
  if (form.style == kFixedDecimal) {
    int n = form.digits < 0 ? 0 : form.digits > 30 ? 30 : form.digits;
    char text[400];  // the largest double has 309 integer digits
    std::snprintf(text, sizeof text, "%.*f", n, x);
    std::string digits;
    for (const char* p = text; *p; ++p)
      if (*p != '.') digits += *p;
    // Leading zeros go but exp stays: with two digits 0.05 prints as 0.05, becomes 005, then sig 5
    // and exp -2. A value that rounds to nothing leaves only zeros and gets sig 0.
    size_t first = digits.find_first_not_of('0');
    d.sig = first == std::string::npos ? "0" : digits.substr(first);
    d.exp = int16_t(-n);
  } else {
    int n = form.digits < 1 ? 1 : form.digits > 36 ? 36 : form.digits;
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", n - 1, x);
    const char* e = std::strchr(text, 'e');
    for (const char* p = text; p != e; ++p)
      if (*p != '.') d.sig += *p;
    // The point moves from after the first digit to after the last: 1234 with three digits prints
    // as 1.23e+03, giving sig 123 and exp 3 - 3 + 1 = 1.
    d.exp = int16_t(std::atoi(e + 1) - n + 1);
  }
  if (d.sig.size() > kDecimalSigMax) d.sig.resize(kDecimalSigMax);
  return d;
}

std::string decimal_to_text(const DecForm& form, const Decimal& d) {
  std::string text;
  if (d.sig == "N") {
    text = "NAN";
  } else if (d.sig == "I") {
    text = "INF";
  } else if (form.style != kFixedDecimal) {
    // A record with no digits reads as 0 rather than as an empty mantissa.
    std::string sig = d.sig.empty() ? "0" : d.sig;
    int e = int(sig.size()) + d.exp - 1;
    text = sig.substr(0, 1);
    if (sig.size() >= 2) text += "." + sig.substr(1);
    text += e >= 0 ? "e+" + std::to_string(e) : "e-" + std::to_string(-e);
  } else {
    std::string sig = d.sig;
    // k counts the digits before the point. Sig 5 with exp -2 gives k = -1, so two zeros go in
    // front (005), k becomes 1, and two fraction digits give 0.05.
    int k = int(sig.size()) + d.exp;
    if (k < 1) {
      sig.insert(0, size_t(1 - k), '0');
      k = 1;
    }
    if (sig.size() < size_t(k)) sig.append(size_t(k) - sig.size(), '0');
    text = sig.substr(0, size_t(k));
    if (form.digits >= 1) {
      std::string fraction = sig.substr(size_t(k));
      // Fills a short fraction with zeros and cuts a long one without rounding.
      fraction.resize(size_t(form.digits), '0');
      text += "." + fraction;
    }
  }
  if (d.sgn) text.insert(0, "-");
  return text;
}

DecForm read_decform(uint32_t addr) {
  DecForm f;
  f.style = guest_read8(addr);
  f.digits = int16_t(guest_read16(addr + 2));
  return f;
}

Decimal read_decimal(uint32_t addr) {
  Decimal d;
  d.sgn = guest_read8(addr);
  d.exp = int16_t(guest_read16(addr + 2));
  size_t len = guest_read8(addr + 4);
  if (len > kDecimalSigMax) len = kDecimalSigMax;  // never read past the record
  d.sig.assign(reinterpret_cast<const char*>(guest_ptr(addr + 5)), len);
  return d;
}

void write_decimal(uint32_t addr, const Decimal& d) {
  size_t len = d.sig.size() > kDecimalSigMax ? kDecimalSigMax : d.sig.size();
  guest_write8(addr, d.sgn);
  guest_write8(addr + 1, 0);
  guest_write16(addr + 2, uint16_t(d.exp));
  guest_write8(addr + 4, uint8_t(len));
  std::memcpy(guest_ptr(addr + 5), d.sig.data(), len);
}

namespace {

// Handlers. Integer arguments in r3 onwards, doubles in f1 and f2 (each double also
// takes two integer argument places); results in r3 or f1.

void h_FixMul(GuestContext& ctx) { ctx.r[3] = uint32_t(fix_mul(int32_t(ctx.r[3]), int32_t(ctx.r[4]))); }

void h_sin(GuestContext& ctx) { ctx.f[1] = std::sin(ctx.f[1]); }
void h_cos(GuestContext& ctx) { ctx.f[1] = std::cos(ctx.f[1]); }
void h_tan(GuestContext& ctx) { ctx.f[1] = std::tan(ctx.f[1]); }
void h_asin(GuestContext& ctx) { ctx.f[1] = std::asin(ctx.f[1]); }
void h_atan(GuestContext& ctx) { ctx.f[1] = std::atan(ctx.f[1]); }
void h_pow(GuestContext& ctx) { ctx.f[1] = std::pow(ctx.f[1], ctx.f[2]); }

// num2dec(decform*, double, decimal*): the double takes the places of r4 and r5.
void h_num2dec(GuestContext& ctx) {
  write_decimal(ctx.r[6], num_to_decimal(read_decform(ctx.r[3]), ctx.f[1]));
}

// dec2str(decform*, decimal*, char*): a zero-terminated string of at most 255 characters.
void h_dec2str(GuestContext& ctx) {
  std::string text = decimal_to_text(read_decform(ctx.r[3]), read_decimal(ctx.r[4]));
  // Cut before the copy, so at most 256 bytes reach the guest buffer, terminator included.
  if (text.size() > 255) text.resize(255);
  std::memcpy(guest_ptr(ctx.r[5]), text.c_str(), text.size() + 1);
}

VH_REGISTER_HANDLER("FixMul", h_FixMul);
VH_REGISTER_HANDLER("sin", h_sin);
VH_REGISTER_HANDLER("cos", h_cos);
VH_REGISTER_HANDLER("tan", h_tan);
VH_REGISTER_HANDLER("asin", h_asin);
VH_REGISTER_HANDLER("atan", h_atan);
VH_REGISTER_HANDLER("pow", h_pow);
VH_REGISTER_HANDLER("num2dec", h_num2dec);
VH_REGISTER_HANDLER("dec2str", h_dec2str);

}  // namespace
