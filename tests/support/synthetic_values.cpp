#include "support/synthetic_values.h"

#include <bit>

namespace synthetic {
namespace {
std::vector<uint8_t> be_double(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  std::vector<uint8_t> out;
  for (int i = 7; i >= 0; --i) out.push_back(uint8_t(bits >> (8 * i)));
  return out;
}
}  // namespace

const std::vector<InitialValue>& initial_values() {
  // The trigonometric tables' constants: step = C2 x atan(C1) is 2 pi / 512, and
  // C4 x cos(i x step x C3) + C5 rounds to the table's magnitude of 1024.
  static const std::vector<InitialValue> values = {
      {"kTrigC1", be_double(1.0), "synthetic: atan(1) = pi / 4"},
      {"kTrigC2", be_double(1.0 / 64.0), "synthetic: pi / 4 / 64 = 2 pi / 512"},
      {"kTrigC3", be_double(1.0), "synthetic"},
      {"kTrigC4", be_double(1024.0), "synthetic: the tables' magnitude"},
      {"kTrigC5", be_double(0.5), "synthetic: rounds the truncating conversion"},
      // Tint colours (red, green, blue) and their 8-bit palette ranges (first, count).
      {"tinting_colors",
       {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
       "synthetic: red, green, blue, yellow"},
      {"tinting_color_ranges", {0, 32, 0, 16, 0, 48, 0, 16, 0, 64, 0, 16, 0, 80, 0, 16}, "synthetic"},
      // The background colour of shape copies: white.
      {"rgb_copy_background", {0xFF, 0xFF}, "synthetic"},
      {"rgb_copy_background_green", {0xFF, 0xFF}, "synthetic"},
      {"rgb_copy_background_blue", {0xFF, 0xFF}, "synthetic"},
  };
  return values;
}

const std::vector<JumpTableCases>& jump_table_cases() {
  static const std::vector<JumpTableCases> tables = {};
  return tables;
}

}  // namespace synthetic
