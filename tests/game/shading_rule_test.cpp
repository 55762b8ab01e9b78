// The shading rule's choice of table, darkest first: no light picks the first table, full
// light and any light past it whose 16-bit index does not wrap the last, and a light far
// past full (a level's light may give any intensity) picks the table its index wraps to, held
// to the first when the index wraps below 0, at every colour depth's number of levels.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/render/texture_mappers.h"

namespace VH_TEST_UNIT {

namespace {

struct Light {
  const char* what;
  int32_t ambient_shade, depth, view_intensity;
  int32_t table[3];  // the table chosen of 32, 64 and 256 levels
};

TEST(ShadingRule, EveryLightPicksItsTable) {
  const Light lights[] = {
      // The dark end: no light at all, and a self-lit shade whose negation wraps to 0x80000000.
      {"dark", 0, 0, 0, {0, 0, 0}},
      {"shade of the smallest value", INT32_MIN, 0, 0, {0, 0, 0}},
      // The bright end: full light from both, and far past full without wrapping the index.
      {"full", 0x10000, 0, 0x10000, {31, 63, 255}},
      {"intensity 0x00400000", 0x00400000, 0, 0x10000, {31, 63, 255}},
      {"shade -0x00400000 (lit by itself)", -0x00400000, 0, 0, {31, 63, 255}},
      // Half light: table 16 of 32; a self-lit shade picks it whatever the view's light.
      {"shade 0x8000, no view light", 0x8000, 0, 0, {16, 32, 128}},
      {"shade -0x8000, full view light", -0x8000, 0, 0x10000, {16, 32, 128}},
      {"far away", 0x8000, 0x7FFF, 0x10000, {16, 32, 128}},
      {"view intensity 0x7FFFFFFF (wraps below 0 with the depth)", 0x4000, -0x8000, 0x7FFFFFFF, {8, 16, 64}},
      // Far past full: the 16-bit index wraps.
      {"intensity 0x04000000", 0x04000000, 0, 0x10000, {0, 32, 128}},
      {"intensity 0x04000000, no view light", 0x04000000, 0, 0, {0, 0, 0}},
      {"intensity 0x7FFFFFFF", 0x7FFFFFFF, 0, 0x10000, {15, 31, 127}},
      {"intensity 0x00FFFFFF", 0x00FFFFFF, 100, 0x10000, {31, 63, 126}},
      {"shade -0x04000000 (lit by itself)", -0x04000000, 0, 0, {0, 0, 0}},
      {"shade -0x7FFFFFFF", -0x7FFFFFFF, 0, 0, {0, 0, 0}},
  };
  constexpr uint32_t kTables = 0x01000000;
  // 8 bits: 32 levels of 256 bytes; 16 bits: 64 of 512; 32 bits: 256 of 1,024.
  const game::ShadingRule rules[] = {{32, 5, 256}, {64, 6, 512}, {256, 8, 1024}};
  for (int r = 0; r < 3; ++r) {
    const game::ShadingRule& rule = rules[r];
    for (const Light& l : lights) {
      const uint32_t expected = kTables + uint32_t(l.table[r]) * rule.table_bytes;
      EXPECT_EQ(rule.table(0, l.ambient_shade, kTables, l.depth, l.view_intensity), expected)
          << l.what << ", " << rule.level_count << " levels: table " << l.table[r] << " expected";
    }
    // A record that brings its one table keeps it, whatever the light.
    EXPECT_EQ(rule.table(0x8000, 0x7FFFFFFF, kTables, 0, 0x10000), kTables);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
