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
std::vector<uint8_t> be_float(float v) {
  uint32_t bits = std::bit_cast<uint32_t>(v);
  return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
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
      {"momentum_transfer_factor", be_float(1.0f), "synthetic: a whole quarter handed on where a mass ratio is not below 1"},
  };
  return values;
}

const std::vector<JumpTableCases>& jump_table_cases() {
  static const std::vector<JumpTableCases> tables = {
      // translate_object's stop reports by hit code: entry 0 is never used (synthetic: the
      // case that adds nothing); then floor, liquid, ceiling, wall, monster, scenery, resting.
      {"kTranslateObjectTable",
       {0x01021F34, 0x01021F00, 0x01021F08, 0x01021F18, 0x01021EF8, 0x01021F10, 0x01021F20, 0x01021F28}},
  };
  return tables;
}

}  // namespace synthetic
