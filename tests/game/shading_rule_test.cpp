// The shading rule's choice of table: a light or an ambient shade far past full light (a
// level's light may give any intensity) wraps the 16-bit table index, and the table chosen
// must still be one of the tables, at every colour depth's number of levels.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/render/texture_mappers.h"

namespace VH_TEST_UNIT {

namespace {

struct Light {
  const char* what;
  int32_t ambient_shade, depth, view_intensity;
};

TEST(ShadingRule, EveryLightPicksOneOfTheTables) {
  const Light lights[] = {
      {"dark", 0, 0, 0},
      {"full", 0x10000, 0, 0x10000},
      {"far away", 0x8000, 0x7FFF, 0x10000},
      {"intensity 0x04000000", 0x04000000, 0, 0x10000},
      {"intensity 0x04000000, no view light", 0x04000000, 0, 0},
      {"intensity 0x7FFFFFFF", 0x7FFFFFFF, 0, 0x10000},
      {"intensity 0x00FFFFFF", 0x00FFFFFF, 100, 0x10000},
      {"shade -0x04000000 (lit by itself)", -0x04000000, 0, 0},
      {"shade -0x7FFFFFFF", -0x7FFFFFFF, 0, 0},
      {"shade of the smallest value", INT32_MIN, 0, 0},
      {"view intensity 0x7FFFFFFF", 0x4000, -0x8000, 0x7FFFFFFF},
  };
  constexpr uint32_t kTables = 0x01000000;
  // 8 bits: 32 levels of 256 bytes; 16 bits: 64 of 512; 32 bits: 256 of 1,024.
  const game::ShadingRule rules[] = {{32, 5, 256}, {64, 6, 512}, {256, 8, 1024}};
  for (const game::ShadingRule& rule : rules) {
    const uint32_t last = kTables + uint32_t(rule.level_count - 1) * rule.table_bytes;
    for (const Light& l : lights) {
      const uint32_t table = rule.table(0, l.ambient_shade, kTables, l.depth, l.view_intensity);
      EXPECT_GE(table, kTables) << l.what << ", " << rule.level_count << " levels";
      EXPECT_LE(table, last) << l.what << ", " << rule.level_count << " levels";
      EXPECT_EQ((table - kTables) % rule.table_bytes, 0u) << l.what << ", " << rule.level_count << " levels";
    }
    // Light within its bounds keeps its table: none for darkness, the last for full light.
    EXPECT_EQ(rule.table(0, 0, kTables, 0, 0), kTables);
    EXPECT_EQ(rule.table(0, 0x10000, kTables, 0, 0x10000), last);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
