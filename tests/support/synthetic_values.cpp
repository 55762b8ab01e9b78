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
// Eight single-precision exponents, one per gamma level.
std::vector<uint8_t> gamma_exponents() {
  std::vector<uint8_t> out;
  for (int level = 0; level < 8; ++level) {
    uint32_t bits = std::bit_cast<uint32_t>(1.3f - 0.1f * float(level));
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(bits >> (8 * i)));
  }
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
      // Gamma correction turns a component into a double as the image 0x43300000'xxxxxxxx
      // minus this bias, and scales it by the largest component.
      {"gamma_conversion_bias", be_double(4503599627370496.0), "synthetic: 2^52, the image of 0"},
      {"gamma_component_scale", be_double(65535.0), "synthetic: the largest component"},
      {"gamma_exponents", gamma_exponents(), "synthetic: 1.3 down to 0.6 for the levels 0 to 7"},
      {"fades_random_seed", {0x00, 0x01}, "synthetic: any seed other than 0"},
  };
  return values;
}

const std::vector<JumpTableCases>& jump_table_cases() {
  static const std::vector<JumpTableCases> tables = {};
  return tables;
}

}  // namespace synthetic
