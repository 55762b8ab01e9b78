// The game's C library: vsprintf and sprintf, formatting from a PowerPC parameter area.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/kit.h"
#include "game/libc/libc.h"

namespace game {
namespace {

// Widths and precisions past this are cut to it, so no format can make the host build an
// unbounded string.
constexpr int32_t kMaxFieldWidth = 4096;

// Formats one value through the host's snprintf and appends the result to out. T must be the type
// the conversion in spec expects, since a variadic call can't check it. If snprintf fails, nothing
// is appended.
template <class T>
void append_formatted(std::string& out, const std::string& spec, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    out.append(small, size_t(n));
    return;
  }
  // n leaves out the terminator, so a result of exactly 128 characters no longer fits small and is
  // formatted again into n + 1 bytes.
  std::vector<char> big(size_t(n) + 1);
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), size_t(n));
}

// Only the upper end is cut; a negative value passes through, which keeps a negative precision
// from * meaning none.
int32_t clamp_field(int32_t v) { return v > kMaxFieldWidth ? kMaxFieldWidth : v; }

}  // namespace

// Rebuilds each conversion as a host spec. Argument words are taken strictly in order: a * width,
// a * precision, then the value.
std::string format_guest(uint32_t format, uint32_t args) {
  VaList ap{args};
  std::string out;
  uint32_t p = format;
  for (;;) {
    uint8_t c = load<uint8_t>(p++);
    if (c == 0) break;
    if (c != '%') {
      out.push_back(char(c));
      continue;
    }
    uint32_t start = p - 1;
    std::string flags;
    // The zero test must come first: strchr also finds the terminator of its set, so a zero byte
    // would count as a flag.
    while ((c = load<uint8_t>(p)) != 0 && std::strchr("-+ #0", c)) {
      flags.push_back(char(c));
      ++p;
    }
    int32_t width = -1;
    if (c == '*') {
      int32_t w = int32_t(ap.word());
      ++p;
      if (w < 0) {
        flags.push_back('-');
        // INT32_MIN has no positive counterpart, so negating it would overflow.
        w = w == INT32_MIN ? kMaxFieldWidth : -w;
      }
      width = clamp_field(w);
    } else {
      while ((c = load<uint8_t>(p)) >= '0' && c <= '9') {
        // Cutting after each digit keeps the next product small: at most 4096 * 10 + 9 = 40969.
        width = clamp_field((width < 0 ? 0 : width) * 10 + (c - '0'));
        ++p;
      }
    }
    int32_t precision = -1;
    if (load<uint8_t>(p) == '.') {
      ++p;
      precision = 0;
      if (load<uint8_t>(p) == '*') {
        precision = int32_t(ap.word());  // negative: as if no precision were given
        ++p;
      } else {
        while ((c = load<uint8_t>(p)) >= '0' && c <= '9') {
          precision = clamp_field(precision * 10 + (c - '0'));
          ++p;
        }
      }
      precision = clamp_field(precision);
    }
    char length = 0;
    c = load<uint8_t>(p);
    // Only h changes how a value is read; l and L are just skipped.
    if (c == 'h' || c == 'l' || c == 'L') {
      length = char(c);
      ++p;
    }
    uint8_t conv = load<uint8_t>(p);
    // p stays on the format's terminating zero, so the default case doesn't copy it.
    if (conv != 0) ++p;

    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    std::string spec_no_precision = spec;
    if (precision >= 0) spec += "." + std::to_string(precision);

    switch (conv) {
      case 'd':
      case 'i': {
        int32_t v = int32_t(ap.word());
        if (length == 'h') v = int16_t(v);
        append_formatted(out, spec + "d", int(v));
        break;
      }
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = ap.word();
        if (length == 'h') v = uint16_t(v);
        append_formatted(out, spec + char(conv), unsigned(v));
        break;
      }
      case 'c':
        append_formatted(out, spec_no_precision + "c", int(uint8_t(ap.word())));
        break;
      case 's': {
        uint32_t s = ap.word();
        std::string text;
        // The precision bounds the reads themselves: "%.3s" loads at most three bytes, so that
        // string needs no terminator. The text is then already cut, and only flags and width go to
        // the host.
        for (uint32_t i = 0; precision < 0 || i < uint32_t(precision); ++i) {
          uint8_t ch = load<uint8_t>(s + i);
          if (ch == 0) break;
          text.push_back(char(ch));
        }
        append_formatted(out, spec_no_precision + "s", text.c_str());
        break;
      }
      case 'p':
        // substr(1) drops the leading % so that # can go in front: "%-8p" becomes "%#-8x".
        append_formatted(out, "%#" + spec.substr(1) + "x", unsigned(ap.word()));
        break;
      case 'n': {
        uint32_t dst = ap.word();
        if (length == 'h') store<int16_t>(dst, int16_t(out.size()));
        else store<int32_t>(dst, int32_t(out.size()));
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        append_formatted(out, spec + char(conv), ap.real());
        break;
      case '%':
        out.push_back('%');
        break;
      default:
        // Not a conversion: the text stands as written.
        for (uint32_t q = start; q < p; ++q) out.push_back(char(load<uint8_t>(q)));
        // The format ended inside a conversion: "50%" yields "50%".
        if (conv == 0) return out;
        break;
    }
  }
  return out;
}

}  // namespace game

// vsprintf(buffer, format, argument list) -> characters written (without the terminator)
VH_ROUTINE(vsprintf) {
  uint32_t dst = ctx.r[3];
  // The whole text is built before the buffer is written, so a %s argument may point into the
  // destination.
  std::string text = format_guest(ctx.r[4], ctx.r[5]);
  uint32_t n = uint32_t(text.size());
  uint8_t* d = guest_span(dst, n + 1);
  std::memcpy(d, text.data(), n);
  d[n] = 0;
  self.poll();
  ctx.r[3] = n;
}

// sprintf(buffer, format, ...) -> characters written; the arguments after the format are
// read from the caller's parameter area, the first six of them homed there from r5..r10.
VH_ROUTINE(sprintf) {
  // Two named arguments, buffer and format, precede the variable ones.
  uint32_t args = self.variadic_start(2);
  self.call(vsprintf, ctx.r[3], ctx.r[4], args);
}
