// The texture mappers' working tables and the two edge scan-converters, through real
// guest calls.
#include <algorithm>
#include <cstring>
#include <random>

#include "game/render/texture_mappers.h"
#include "runtime/memory_manager.h"
#include "support/game_fixture.h"
#include "support/render_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;

constexpr int16_t kSentinel = 0x7777;

struct TextureMapperTest : GameTest {
  // A table of `entries` 16-bit words with a guard word on each side, all kSentinel;
  // returns the address of entry 0.
  uint32_t guarded_table(int entries) {
    uint32_t t = new_global(2 * uint32_t(entries + 2), 2);
    for (int i = 0; i < entries + 2; ++i) game::store<int16_t>(t + 2 * uint32_t(i), kSentinel);
    return t + 2;
  }
  std::vector<int16_t> read(uint32_t t, int entries) {
    std::vector<int16_t> v;
    for (int i = 0; i < entries; ++i) v.push_back(load<int16_t>(t + 2 * uint32_t(i)));
    return v;
  }
  uint32_t edge(HostRoutine r, uint32_t table, int x0, int y0, int x1, int y1) {
    return call(r, {table, uint32_t(x0), uint32_t(y0), uint32_t(x1), uint32_t(y1)});
  }
};

TEST_F(TextureMapperTest, AllocateTextureTablesTakesThreeBlocksInOrder) {
  uint32_t free_before = heap_free_total();
  call(game::allocate_texture_tables);
  uint32_t start = game::scan_start_table.get(), end = game::scan_end_table.get(),
           lines = game::polygon_line_table.get();
  // First fit on an empty heap hands the blocks out in the order they were asked for.
  EXPECT_NE(start, 0u);
  EXPECT_GE(end, start + 8192);
  EXPECT_GE(lines, end + 8192);
  EXPECT_LE(free_before - heap_free_total(), 8192u + 8192u + 0x22000u + 3 * 32u);
  EXPECT_GE(free_before - heap_free_total(), 8192u + 8192u + 0x22000u);
}

TEST_F(TextureMapperTest, AllocateTextureTablesStopsWhenTheHeapHasNoRoom) {
  // Room for the two scan tables, not for the line table.
  ASSERT_NE(heap_alloc(heap_free_total() - 60000, false), 0u);
  EXPECT_EXIT(call(game::allocate_texture_tables), ::testing::ExitedWithCode(1),
              "FATAL: allocate_texture_tables: no room for the 139264 bytes of polygon_line_table");
}

struct EdgeCase {
  int x0, y0, x1, y1;
  bool refused;
  std::vector<int16_t> entries;  // in table order
};

TEST_F(TextureMapperTest, BuildXTableExamples) {
  const EdgeCase cases[] = {
      {0, 0, 4, 2, false, {1, 3}},      {0, 0, 2, 2, false, {1, 2}},   {0, 0, 2, 4, false, {0, 1, 1, 2}},
      {0, 0, 3, 1, false, {2}},         {0, 0, -4, 2, false, {-1, -3}}, {0, 5, 0, 3, true, {}},
      {7, 3, 7, 3, false, {}},          {-3, 1, -3, 4, false, {-3, -3, -3}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
    uint32_t t = guarded_table(8);
    EXPECT_EQ(edge(game::build_x_table, t, c.x0, c.y0, c.x1, c.y1), c.refused ? 0u : t);
    std::vector<int16_t> expected = c.entries;
    expected.resize(8, kSentinel);
    EXPECT_EQ(load<int16_t>(t - 2), kSentinel);
    EXPECT_EQ(read(t, 8), expected);
  }
}

TEST_F(TextureMapperTest, BuildYTableExamples) {
  const EdgeCase cases[] = {
      {0, 0, 4, 2, false, {0, 1, 1, 2}},
      {0, 0, 4, -2, false, {0, -1, -1, -2}},  // walked from column 3, the upper end
      {0, 0, 2, 4, false, {1, 3}},
      {0, 0, 0, 5, false, {}},
      {4, 0, 2, 0, true, {}},
      {2, 9, 5, 9, false, {9, 9, 9}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
    uint32_t t = guarded_table(8);
    EXPECT_EQ(edge(game::build_y_table, t, c.x0, c.y0, c.x1, c.y1), c.refused ? 0u : t);
    std::vector<int16_t> expected = c.entries;
    expected.resize(8, kSentinel);
    EXPECT_EQ(load<int16_t>(t - 2), kSentinel);
    EXPECT_EQ(read(t, 8), expected);
  }
}

// Independent models of the two walks, in closed form. An edge gives `n` entries while its
// other coordinate moves by `other` in all; entry m lies at the start plus
//  - ceil((other (2m + 1) - n) / 2n) when the walk steps the other coordinate as it goes,
//  - floor((other (2m + 1) - n) / 2n) + 1 when it writes while the other coordinate runs.
// The x walk steps while dx < dy, the y walk while dy <= dx: the two differ on a 45-degree
// edge.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

std::vector<int16_t> model_walk(int start, int step, int64_t n, int64_t other, bool stepping) {
  std::vector<int16_t> out;
  for (int64_t m = 0; m < n; ++m) {
    int64_t a = other * (2 * m + 1) - n;
    out.push_back(int16_t(start + step * (stepping ? ceil_div(a, 2 * n) : floor_div(a, 2 * n) + 1)));
  }
  return out;
}

std::vector<int16_t> model_x_table(int x0, int y0, int x1, int y1) {
  int dy = y1 - y0, dx = std::abs(x1 - x0), s = x1 > x0 ? 1 : x1 < x0 ? -1 : 0;
  return model_walk(x0, s, dy, dx, dx < dy);
}

// In column order, x0 first; the walk runs from the upper end.
std::vector<int16_t> model_y_table(int x0, int y0, int x1, int y1) {
  int dx = x1 - x0, dy = std::abs(y1 - y0);
  std::vector<int16_t> walk = model_walk(std::min(y0, y1), 1, dx, dy, dy <= dx);
  if (y1 < y0) std::reverse(walk.begin(), walk.end());
  return walk;
}

TEST_F(TextureMapperTest, ScanConvertersMatchAModelOverRandomEdges) {
  std::mt19937 rng(43);
  std::uniform_int_distribution<int> coord(-300, 300);
  const int kMax = 601;
  uint32_t t = guarded_table(kMax);
  for (int trial = 0; trial < 400; ++trial) {
    int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    SCOPED_TRACE(::testing::Message() << x0 << "," << y0 << " -> " << x1 << "," << y1);
    for (int kind = 0; kind < 2; ++kind) {
      for (int i = -1; i <= kMax; ++i) game::store<int16_t>(t + 2 * uint32_t(i), kSentinel);
      bool x_table = kind == 0;
      uint32_t r = edge(x_table ? game::build_x_table : game::build_y_table, t, x0, y0, x1, y1);
      bool refused = x_table ? y1 < y0 : x1 < x0;
      EXPECT_EQ(r, refused ? 0u : t);
      std::vector<int16_t> expected;
      if (!refused) expected = x_table ? model_x_table(x0, y0, x1, y1) : model_y_table(x0, y0, x1, y1);
      // Exactly dy (dx) entries, nothing written around them.
      EXPECT_EQ(expected.size(), refused ? 0u : size_t(x_table ? y1 - y0 : x1 - x0));
      std::vector<int16_t> got = read(t, int(expected.size()));
      ASSERT_EQ(got, expected);
      EXPECT_EQ(load<int16_t>(t - 2), kSentinel);
      EXPECT_EQ(load<int16_t>(t + 2 * uint32_t(expected.size())), kSentinel);
      // Along the shorter axis the edge moves by at most one per entry.
      bool minor_steps = x_table ? std::abs(x1 - x0) < y1 - y0 : std::abs(y1 - y0) <= x1 - x0;
      for (size_t i = 1; minor_steps && i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - got[i - 1]), 1);
      // The ends of the edge bound every entry.
      for (int16_t v : got) {
        EXPECT_GE(v, std::min(x_table ? x0 : y0, x_table ? x1 : y1));
        EXPECT_LE(v, std::max(x_table ? x0 : y0, x_table ? x1 : y1));
      }
    }
  }
}

// The synthetic data section's start value lands where the game's global is.
TEST_F(TextureMapperTest, RandomizeSeedStartValueIsPlacedAtItsGlobal) {
  std::vector<uint8_t> section;
  render_test::place_randomize_seed_start(section, 0xBEEF);
  std::memcpy(guest_ptr(kDataSectionAddress), section.data(), section.size());
  EXPECT_EQ(game::randomize_seed.get(), 0xBEEF);
  render_test::place_randomize_seed_start();
  EXPECT_EQ(game::randomize_seed.get(), render_test::kSyntheticRandomizeSeed);
}

}  // namespace

}  // namespace VH_TEST_UNIT
