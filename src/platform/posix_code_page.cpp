#include "platform/code_page.h"

#include <cstdint>

namespace platform {

namespace {

// Code points of bytes 0x80 to 0x9F in the Windows Western code page; the five bytes it
// leaves undefined keep their own value, as the Windows conversion does.
constexpr uint16_t kWesternHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string ansi_to_utf8(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const uint8_t c = uint8_t(ch);
    append_utf8(out, (c >= 0x80 && c < 0xA0) ? kWesternHigh[c - 0x80] : c);
  }
  return out;
}

}  // namespace platform
