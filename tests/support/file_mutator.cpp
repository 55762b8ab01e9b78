#include "support/file_mutator.h"

#include <algorithm>

namespace file_mutator {
namespace {

// A small generator of its own (xorshift32): the standard library's distributions differ
// between library versions, and the copies must not.
struct Random {
  uint32_t state;
  explicit Random(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {
    if (state == 0) state = 1;
  }
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Uniform enough in [0, n) for n > 0.
  size_t below(size_t n) { return n == 0 ? 0 : size_t(next()) % n; }
};

void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes && at + size_t(i) < b.size(); ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

}  // namespace

std::vector<uint8_t> damaged_copy(const std::vector<uint8_t>& bytes, uint32_t seed, std::string* what) {
  std::vector<uint8_t> b = bytes;
  Random r(seed);
  std::string said;
  const int damages = 1 + int(r.below(4));
  for (int d = 0; d < damages && !b.empty(); ++d) {
    const size_t at = r.below(b.size());
    const size_t span = 1 + r.below(std::min<size_t>(b.size() - at, 256));
    switch (r.below(6)) {
      case 0: {  // bytes changed at random
        const size_t n = 1 + r.below(8);
        for (size_t i = 0; i < n; ++i) b[r.below(b.size())] = uint8_t(r.next());
        said += " " + std::to_string(n) + " random bytes;";
        break;
      }
      case 1: {  // a boundary value in a 16- or 32-bit field
        static const uint32_t values16[] = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF};
        static const uint32_t values32[] = {0x00000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x00010000};
        const bool wide = r.below(2) != 0;
        const size_t field = at & ~size_t(1);
        if (wide) put(b, field, values32[r.below(5)], 4);
        else put(b, field, values16[r.below(5)], 2);
        said += std::string(" a ") + (wide ? "32" : "16") + "-bit boundary value at " + std::to_string(field) + ";";
        break;
      }
      case 2:  // cut short
        b.resize(at);
        said += " cut to " + std::to_string(at) + " bytes;";
        break;
      case 3:  // a block zeroed
        std::fill(b.begin() + long(at), b.begin() + long(at + span), uint8_t(0));
        said += " " + std::to_string(span) + " bytes zeroed at " + std::to_string(at) + ";";
        break;
      case 4: {  // a block copied over another
        const size_t to = r.below(b.size());
        const size_t n = std::min(span, b.size() - to);
        std::copy(bytes.begin() + long(std::min(at, bytes.size() - 1)),
                  bytes.begin() + long(std::min(at + n, bytes.size())), b.begin() + long(to));
        said += " " + std::to_string(n) + " bytes from " + std::to_string(at) + " copied to " + std::to_string(to) + ";";
        break;
      }
      default:  // a block removed
        b.erase(b.begin() + long(at), b.begin() + long(at + span));
        said += " " + std::to_string(span) + " bytes removed at " + std::to_string(at) + ";";
        break;
    }
  }
  if (what) *what = said;
  return b;
}

}  // namespace file_mutator
