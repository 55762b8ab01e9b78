// The vertical line fillers at 8, 16 and 32 bits per pixel, through real guest calls.
#include <random>

#include "game/render/texture_mappers.h"
#include "support/game_fixture.h"
#include "support/render_fixtures.h"

namespace {

using game::load;
using game::store;
using namespace render_test;

// Each kind picks a row of the table in filler, so the order here has to match that table. The
// tests write columns with layout, run the guest routine with fill, and compare the pixels with
// values worked out on the host: shade_of for textured columns, marker entries for tint,
// step_generator for static. The layout has to come first, because fill passes only the addresses
// of the tables it wrote.
enum Kind { kOpaque, kTransparent, kTint, kStatic };

HostRoutine filler(Kind kind, int depth) {
  static const HostRoutine table[4][3] = {
      {game::_texture_vertical_polygon_lines8, game::_texture_vertical_polygon_lines16,
       game::_texture_vertical_polygon_lines32},
      {game::_transparent_texture_vertical_polygon_lines8, game::_transparent_texture_vertical_polygon_lines16,
       game::_transparent_texture_vertical_polygon_lines32},
      {game::_tint_vertical_polygon_lines8, game::_tint_vertical_polygon_lines16, game::_tint_vertical_polygon_lines32},
      {game::_randomize_vertical_polygon_lines8, game::_randomize_vertical_polygon_lines16,
       game::_randomize_vertical_polygon_lines32},
  };
  // A depth other than 8 or 16 falls to the 32-bit column.
  return table[kind][depth == 8 ? 0 : depth == 16 ? 1 : 2];
}

// The result is nonzero at every depth, so a drawn pixel always differs from kBackground, even for
// texel 0: it gives 1 at 8 bits, 0x8000 at 16 and 0x01100000 at 32. At 8 bits shades can coincide;
// texels 0 and 183 both give 1.
uint32_t shade_of(uint32_t texel, int depth) {
  uint32_t v = texel * 0x01030507u + 0x00100000u;
  return depth == 8 ? (v & 0xFF) | 1 : depth == 16 ? (v & 0x7FFF) | 0x8000 : (v & 0x00FFFFFF) | 0x01000000;
}

constexpr uint32_t kBackground = 0;
constexpr int kWidth = 24, kHeight = 40;

// One column covers rows top up to but not including bottom. y is the fixed-point texture position
// at row top and dy is added per row. table is the address of a shading table, or of the tint
// levels for kTint.
struct Col {
  int top, bottom;
  uint32_t texels, y, dy, table;
};

struct VerticalFillerBase : GameTest {
  int depth = 0;
  MapperTables tables{};
  uint32_t destination = 0;

  // Kept apart from SetUp so that each derived fixture can choose its depth, by parameter or
  // fixed. The tables and the destination are made anew for every test.
  void set_up(int pixel_depth) {
    GameTest::SetUp();
    depth = pixel_depth;
    set_pixel_depth(depth);
    tables = make_mapper_tables();
    destination = make_destination(kWidth, kHeight, depth, kBackground);
  }
  // Entries are one pixel wide and indexed by texel, so the filler's output can be predicted with
  // shade_of alone.
  uint32_t shading_table() {
    uint32_t bytes = pixel_bytes(depth);
    uint32_t t = new_global(256 * bytes, 4);
    for (uint32_t texel = 0; texel < 256; ++texel) {
      uint32_t v = shade_of(texel, depth), a = t + bytes * texel;
      if (bytes == 1) store<uint8_t>(a, uint8_t(v));
      else if (bytes == 2) store<uint16_t>(a, uint16_t(v));
      else store<uint32_t>(a, v);
    }
    return t;
  }
  // A texture column of `n` texels; zero where `zero(i)`.
  uint32_t texture_column(int n, uint32_t seed, bool with_zeros) {
    // With zeros asked for, every fourth texel is 0, at a place that moves with the seed: seed 1
    // clears 3, 7, 11 and so on. The byte arithmetic can also wrap to 0 by itself, as for seed 0
    // at texel 93 (1023 + 1 = 1024), so tests read the stored texel back instead of assuming it.
    uint32_t c = new_global(uint32_t(n), 4);
    for (int i = 0; i < n; ++i)
      store<uint8_t>(c + uint32_t(i), with_zeros && (i + int(seed)) % 4 == 0 ? 0 : uint8_t(i * 11 + seed * 29 + 1));
    return c;
  }
  // Writes a header (shift, first x, column count) and then 16-byte records from offset 8, so
  // column 2's record starts at offset 40. Column k is drawn at x0 + k, and its row range goes
  // into the two separate scan tables, two bytes per entry.
  void layout(int shift, int x0, const std::vector<Col>& cols) {
    store<int16_t>(tables.lines, int16_t(shift));
    store<int16_t>(tables.lines + 2, int16_t(x0));
    store<int16_t>(tables.lines + 4, int16_t(cols.size()));
    for (size_t k = 0; k < cols.size(); ++k) {
      uint32_t r = tables.lines + 8 + 16 * uint32_t(k);
      store<uint32_t>(r, cols[k].table);
      store<uint32_t>(r + 4, cols[k].texels);
      store<uint32_t>(r + 8, cols[k].y);
      store<uint32_t>(r + 12, cols[k].dy);
      store<int16_t>(tables.scan_start + 2 * uint32_t(k), int16_t(cols[k].top));
      store<int16_t>(tables.scan_end + 2 * uint32_t(k), int16_t(cols[k].bottom));
    }
  }
  // r7 is read according to the kind: the tint level in its low byte, or the static threshold in
  // its low 16 bits.
  void fill(Kind kind, uint32_t r7 = 0) {
    call(filler(kind, depth), {destination, tables.lines, tables.scan_start, tables.scan_end, r7});
  }
  uint32_t pixel(int x, int y) { return read_pixel(destination, x, y, depth); }
  void clear(uint32_t value = kBackground) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) write_pixel(destination, x, y, depth, value);
  }
};

struct VerticalFillerTest : VerticalFillerBase, ::testing::WithParamInterface<int> {
  void SetUp() override { set_up(GetParam()); }
};
struct VerticalFiller8Test : VerticalFillerBase {
  void SetUp() override { set_up(8); }
};
struct VerticalFiller32Test : VerticalFillerBase {
  void SetUp() override { set_up(32); }
};

// A textured column drawn alone, as the Part states it, through the accessors.
void model_column(uint32_t destination, int depth, int x, const Col& c, int shift, bool transparent) {
  // The position is unsigned and wraps at 32 bits. With shift 25 the index keeps 7 bits, 0 to 127,
  // which is why the columns used with that shift have 128 texels.
  uint32_t y = c.y;
  for (int row = c.top; row < c.bottom; ++row) {
    uint32_t texel = load<uint8_t>(c.texels + (y >> shift));
    if (!transparent || texel != 0) write_pixel(destination, x, row, depth, shade_of(texel, depth));
    y += c.dy;
  }
}

TEST_P(VerticalFillerTest, GroupedColumnsGiveTheColumnByColumnPixels) {
  // Columns 5..12: 5, 6 and 7 alone, 8..11 a group, 12 alone (fewer than four remain).
  struct Shape {
    const char* name;
    int tops[8], bottoms[8];
  };
  // The group is entries 3 to 6 of each list. In the first shape their rows 7 to 19 are shared
  // (largest top 7, smallest bottom 20). In the second the largest top, 15, lies below the
  // smallest bottom, 14. In the third, entry 4 runs from 5 to 5 and draws nothing.
  const Shape shapes[] = {
      {"shared rows", {2, 4, 6, 3, 5, 1, 7, 9}, {30, 28, 33, 20, 25, 36, 22, 31}},
      {"no shared row", {2, 4, 6, 3, 15, 1, 7, 9}, {30, 28, 33, 20, 25, 14, 22, 31}},  // column 10 ends above column 9's top
      {"empty column", {2, 4, 6, 3, 5, 8, 7, 9}, {30, 28, 33, 20, 5, 36, 22, 31}},
  };
  uint32_t table = shading_table();
  for (Kind kind : {kOpaque, kTransparent}) {
    for (const Shape& s : shapes) {
      SCOPED_TRACE(s.name);
      std::vector<Col> cols;
      // Start and step differ from column to column, so a filler that mixed up the positions
      // within a group would give other pixels.
      for (int k = 0; k < 8; ++k)
        cols.push_back({s.tops[k], s.bottoms[k], texture_column(128, uint32_t(k), true), uint32_t(k) * 0x01234567u,
                        0x00C00000u + uint32_t(k) * 0x00050000u, table});
      clear();
      layout(25, 5, cols);
      fill(kind);
      // The pixels are copied out here because the model then draws into the same destination.
      std::vector<uint8_t> filled = pixel_bytes_of(destination, depth);
      clear();
      for (int k = 0; k < 8; ++k) model_column(destination, depth, 5 + k, cols[size_t(k)], 25, kind == kTransparent);
      EXPECT_EQ(filled, pixel_bytes_of(destination, depth)) << "kind " << kind;
    }
  }
}

// Where the destination's rows are one byte apart, a column's next row is its neighbour's
// pixel: the pixel written last shows the order of the writes.
TEST_F(VerticalFiller8Test, GroupedColumnsWriteInTheGroupsOrder) {
  destination = make_destination(kWidth, kHeight, 8, kBackground, 1);
  uint32_t table = shading_table();
  std::vector<Col> cols;
  // Among the four grouped columns the largest top is 4 and the smallest bottom is 8, which gives
  // T and end below.
  const int tops[5] = {3, 1, 4, 2, 3}, bottoms[5] = {9, 10, 8, 11, 7};
  for (int k = 0; k < 5; ++k)
    cols.push_back({tops[k], bottoms[k], texture_column(64, uint32_t(k), false), 0, 0x02000000u, table});
  layout(26, 4, cols);  // columns 4..7 a group, 8 alone
  fill(kOpaque);
  // The order the Part gives: each column down to row T - 1, the shared rows across the
  // four, each column from T + E on; then column 8.
  std::vector<uint8_t> expected(64, 0);
  // With rows one byte apart, a pixel lies at byte row + x, and later calls overwrite earlier
  // ones. Byte 9 is hit by column 4 at row 5, column 5 at row 4 and column 7 at row 2. The group's
  // order leaves column 4's value there, while drawing column by column would leave column 7's.
  auto put = [&](int k, int row) {
    const Col& c = cols[size_t(k)];
    uint32_t y = c.y + uint32_t(row - c.top) * c.dy;
    expected[size_t(row + 4 + k)] = uint8_t(shade_of(load<uint8_t>(c.texels + (y >> 26)), 8));
  };
  const int T = 4, end = 8;
  for (int k = 0; k < 4; ++k)
    for (int row = tops[k]; row < T; ++row) put(k, row);
  for (int row = T; row < end; ++row)
    for (int k = 0; k < 4; ++k) put(k, row);
  for (int k = 0; k < 4; ++k)
    for (int row = end; row < bottoms[k]; ++row) put(k, row);
  for (int row = tops[4]; row < bottoms[4]; ++row) put(4, row);
  uint32_t base = bitmap_entry(destination, 0);
  // Written bytes run from 6 (column 5, row 1) to 17 (column 7, row 10), so 20 bytes also cover
  // untouched ones on both sides.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(load<uint8_t>(base + uint32_t(i)), expected[size_t(i)]) << i;
}

TEST_P(VerticalFillerTest, OpaqueAndTransparentDifferOnlyWhereTheTexelIs0) {
  uint32_t table = shading_table();
  std::vector<Col> cols;
  for (int k = 0; k < kWidth; ++k)
    cols.push_back({k % 5, kHeight - k % 3, texture_column(128, uint32_t(k), true), 0, 0x02000000u, table});
  layout(25, 0, cols);
  // A nonzero backdrop, so a skipped pixel can be told from one that was written as 0.
  const uint32_t background = shade_of(200, depth);
  clear(background);
  fill(kOpaque);
  std::vector<uint32_t> opaque;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) opaque.push_back(pixel(x, y));
  clear(background);
  fill(kTransparent);
  int zeros = 0;
  for (int x = 0; x < kWidth; ++x)
    for (int y = 0; y < kHeight; ++y) {
      const Col& c = cols[size_t(x)];
      bool covered = y >= c.top && y < c.bottom;
      uint32_t texel = covered ? load<uint8_t>(c.texels + ((uint32_t(y - c.top) * c.dy) >> 25)) : 1;
      zeros += texel == 0;
      EXPECT_EQ(pixel(x, y), texel == 0 ? background : opaque[size_t(y * kWidth + x)]) << x << "," << y;
    }
  // Without any zero texel the two fillers would agree everywhere and the test would prove
  // nothing.
  EXPECT_GT(zeros, 0);
}

// The tint tables' level 2 (r7 = 0x0102: only the low byte counts) with every entry a
// marker of its own offset; pixel p at each depth reads the entries the Part names.
TEST_P(VerticalFillerTest, TintRecoloursThroughTheComponentTables) {
  const uint32_t level_bytes = depth == 8 ? 256 : depth == 16 ? 384 : 24576;
  const uint32_t entry_bytes = pixel_bytes(depth);
  uint32_t tint = new_global(3 * level_bytes + 4096, 4);
  uint32_t q = tint + 2 * level_bytes;
  // At 16 and 32 bits each marker is a single bit, so the three entries read for a pixel stay
  // visible in the combined result. For 0x7FFF the offsets 62, 126 and 190 give bits 2, 6 and 10,
  // that is 0x444.
  for (uint32_t off = 0; off + entry_bytes <= level_bytes; off += entry_bytes) {
    if (entry_bytes == 1) store<uint8_t>(q + off, uint8_t(off ^ 0x5A));
    else if (entry_bytes == 2) store<uint16_t>(q + off, uint16_t(1u << (off % 15)));
    else store<uint32_t>(q + off, 1u << (off % 31));
  }
  struct Case {
    uint32_t pixel, expected;
  };
  // The 32-bit offsets are one 1024-byte table per component with 4-byte entries: 0xFF x 4 = 1020,
  // 1024 + 0x80 x 4 = 1536 and 2048 + 0x40 x 4 = 2304.
  Case c;
  if (depth == 8) c = {0x93, 0x93 ^ 0x5A};
  else if (depth == 16) c = {0x7FFF, (1u << (62 % 15)) | (1u << (126 % 15)) | (1u << (190 % 15))};
  else c = {0x00FF8040, (1u << (1020 % 31)) | (1u << (1536 % 31)) | (1u << (2304 % 31))};
  // A column whose texel index runs from -1 (an arithmetic shift of the 16.16 position):
  // the byte before the column is not 0, the column's own bytes 0 and 2 are.
  uint32_t column = new_global(8, 4) + 4;
  store<uint8_t>(column - 1, 9);
  store<uint8_t>(column + 0, 5);
  store<uint8_t>(column + 1, 0);
  store<uint8_t>(column + 2, 7);
  // Tinting reads the pixel already there, so the destination first has to hold the case's input
  // value.
  clear(c.pixel);
  // The header's shift of 25 must not be used for tint: it would keep row 4 on texel 0 and
  // recolour it, whereas the 16.16 position reaches texel 1, which is 0. Rows 1 and 6 lie just
  // outside the column.
  layout(25, 3, {{2, 6, column, 0xFFFF0000u, 0x10000, tint}});
  fill(kTint, 0x0102);
  EXPECT_EQ(pixel(3, 1), c.pixel);
  EXPECT_EQ(pixel(3, 2), c.expected);  // texel at -1
  EXPECT_EQ(pixel(3, 3), c.expected);  // texel 0
  EXPECT_EQ(pixel(3, 4), c.pixel);     // texel 1 is 0: unchanged
  EXPECT_EQ(pixel(3, 5), c.expected);
  EXPECT_EQ(pixel(3, 6), c.pixel);
}

// A 16-bit shift register with feedback: 3 becomes 1 ^ 0xB400 = 0xB401. Zero stays zero for good,
// which the seed 0 case relies on.
uint16_t step_generator(uint16_t v) { return uint16_t((v & 1) ? (v >> 1) ^ 0xB400 : v >> 1); }

uint32_t static_pixel(uint16_t v, int depth) {
  return depth == 8 ? (v & 0xFF) : depth == 16 ? v : uint32_t(v) ^ (uint32_t(v) << 8);
}

TEST_P(VerticalFillerTest, StaticWritesTheGeneratorAboveTheThreshold) {
  uint32_t column = new_global(16, 4);
  for (int i = 0; i < 16; ++i) store<uint8_t>(column + uint32_t(i), i % 4 == 1 ? 0 : 3);  // rows 1, 5, .. texel 0
  const uint32_t marker = shade_of(77, depth);
  struct Case {
    uint16_t seed, threshold;
  };
  // Seed 0xFFFF with threshold 0xFFFF shows that a value equal to the threshold is written, and
  // that the comparison is unsigned.
  for (Case t : {Case{0xACE1, 0}, Case{0xFFFF, 0xFFFF}, Case{0, 0}, Case{0x1234, 0x8000}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << t.seed << " " << t.threshold);
    clear(marker);
    game::randomize_seed.set(t.seed);
    layout(25, 0, {{0, 12, column, 0, 0x10000, 0}, {5, 5, column, 0, 0x10000, 0}, {3, 8, column, 0, 0x10000, 0}});
    fill(kStatic, 0xFFFF0000u | t.threshold);  // only the low 16 bits count
    uint16_t v = t.seed;
    int written = 0;
    const int tops[3] = {0, 5, 3}, bottoms[3] = {12, 5, 8};
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < kHeight; ++y) {
        uint32_t expected = marker;
        // A zero texel neither writes nor steps the generator. A value below the threshold writes
        // nothing but still steps it, and the sequence carries on from one column to the next.
        if (y >= tops[x] && y < bottoms[x] && (y - tops[x]) % 4 != 1) {
          if (v >= t.threshold) {
            expected = static_pixel(v, depth);
            ++written;
          }
          v = step_generator(v);
        }
        ASSERT_EQ(pixel(x, y), expected) << x << "," << y;
      }
    EXPECT_EQ(game::randomize_seed.get(), v);
    if (t.threshold == 0) {
      // Column 0 has 12 rows less texels 1, 5 and 9, column 1 is empty, and column 2 has 5 rows
      // less one: 9 + 0 + 4 = 13.
      EXPECT_EQ(written, 13);
    }
    if (t.seed == 0) {
      EXPECT_EQ(v, 0);
    }
  }
}

TEST_F(VerticalFiller32Test, StaticSpreadsTheValueOverThreeBytes) {
  uint32_t column = new_global(4, 4);
  store<uint8_t>(column, 1);
  // The first pixel uses the seed itself, before any step: 0xA5 ^ 0xC3 = 0x66 is the middle byte.
  game::randomize_seed.set(0xA5C3);
  layout(16, 0, {{0, 1, column, 0, 0, 0}});
  fill(kStatic, 0);
  uint32_t at = bitmap_entry(destination, 0);
  EXPECT_EQ(load<uint32_t>(at), 0x00A566C3u);  // 0, high, high ^ low, low
}

// Scan entries and a header that reach past the destination on every side: the pixels
// inside are those of the same columns drawn where they fit whole (a destination larger by
// the margin on every side, the columns moved by it), and nothing outside is written.
TEST_P(VerticalFillerTest, NothingIsWrittenOutsideTheDestination) {
  // Large enough for every case to fit whole once moved: the furthest row reached is 69 below and
  // -28 above. Being a multiple of 4, it also keeps each column's place within a group of four.
  constexpr int kMargin = 40;
  const uint32_t guard = depth == 8 ? 0xEE : depth == 16 ? 0x7EEE : 0xEEEEEEEE, inside = shade_of(200, depth);
  struct Case {
    const char* name;
    int x0, columns, top, bottom;  // column k: top - 2 (k % 3), bottom + 3 (k % 4)
  };
  const Case cases[] = {
      {"rows above the top", 4, 12, -20, 15},
      {"rows below the bottom", 2, 13, 6, 50},
      {"columns left of it", -9, 17, 3, 30},
      {"columns right of it", 15, 20, 3, 30},
      {"every side at once", -8, 40, -24, 60},
      {"entirely above", 0, 8, -30, -2},
  };
  const uint32_t table = shading_table();
  // One level of tint entries at every depth (the 32-bit level is the largest).
  const uint32_t tint = new_global(24576, 4);
  for (uint32_t i = 0; i < 24576; ++i) store<uint8_t>(tint + i, uint8_t(i * 7 + 3));
  for (Kind kind : {kOpaque, kTransparent, kTint, kStatic}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << ", " << c.name);
      std::vector<Col> cols;
      // Tint and static read the position as 16.16, so they get half a texel per row. At most 97
      // rows then use 49 texels, within the 128 of the column.
      for (int k = 0; k < c.columns; ++k)
        cols.push_back({c.top - 2 * (k % 3), c.bottom + 3 * (k % 4), texture_column(128, uint32_t(k), true), 0,
                        kind == kTint || kind == kStatic ? 0x8000u : 0x00C00000u + uint32_t(k) * 0x00050000u,
                        kind == kTint ? tint : table});
      const uint32_t r7 = kind == kStatic ? 0x4000 : 0;
      // The seed is reset before each drawing and returned after it, so both drawings start alike
      // and their generators can be compared.
      auto draw = [&](uint32_t into, int shift_by, const std::vector<Col>& columns) {
        std::vector<Col> moved = columns;
        for (Col& m : moved) m.top += shift_by, m.bottom += shift_by;
        layout(25, c.x0 + shift_by, moved);
        game::randomize_seed.set(0xACE1);
        call(filler(kind, depth), {into, tables.lines, tables.scan_start, tables.scan_end, r7});
        return game::randomize_seed.get();
      };
      const FramedDestination framed = make_framed_destination(kWidth, kHeight, depth, kMargin, guard, inside);
      const uint32_t whole = make_destination(kWidth + 2 * kMargin, kHeight + 2 * kMargin, depth, inside);
      const uint16_t seed_framed = draw(framed.bitmap, 0, cols);
      const uint16_t seed_whole = draw(whole, kMargin, cols);
      EXPECT_EQ(framed.changed_guard(guard), "");
      // Static pixels that fall outside the destination must still step the generator, or the
      // pixels inside would differ from the whole drawing.
      EXPECT_EQ(seed_framed, seed_whole);
      int drawn = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const uint32_t expected = read_pixel(whole, x + kMargin, y + kMargin, depth);
          drawn += expected != inside;
          ASSERT_EQ(read_pixel(framed.bitmap, x, y, depth), expected) << x << "," << y;
        }
      // Only a case with a positive base bottom is required to draw something; the pixel
      // comparison above applies to all of them.
      if (c.bottom > 0) {
        EXPECT_GT(drawn, 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, VerticalFillerTest, ::testing::Values(8, 16, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return "Bits" + std::to_string(i.param); });

}  // namespace
