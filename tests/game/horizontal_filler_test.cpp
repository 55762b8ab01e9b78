// The horizontal line fillers at 8, 16 and 32 bits per pixel, through real guest calls.
#include <random>

#include "game/render/texture_mappers.h"
#include "support/game_fixture.h"
#include "support/render_fixtures.h"

namespace {

using game::load;
using game::store;
using namespace render_test;

// The values index the rows of the table in filler, so their order has to match it.
enum Kind { kTextured, kTransparent, kLandscape };

// Depth 8 picks column 0, 16 picks column 1, and any other value falls to the 32-bit routine.
HostRoutine filler(Kind kind, int depth) {
  static const HostRoutine table[3][3] = {
      {game::_texture_horizontal_polygon_lines8, game::_texture_horizontal_polygon_lines16,
       game::_texture_horizontal_polygon_lines32},
      {game::_transparent_texture_horizontal_polygon_lines8, game::_transparent_texture_horizontal_polygon_lines16,
       game::_transparent_texture_horizontal_polygon_lines32},
      {game::_landscape_horizontal_polygon_lines8, game::_landscape_horizontal_polygon_lines16,
       game::_landscape_horizontal_polygon_lines32},
  };
  return table[kind][depth == 8 ? 0 : depth == 16 ? 1 : 2];
}

// A pixel for every texel, different at every depth and from the background.
uint32_t shade_of(uint32_t texel, int depth, uint32_t salt = 0) {
  // Texel 1 with salt 0 gives v = 0x01130507, hence 0x07 at 8 bits, 0x8507 at 16 and 0x01130507 at
  // 32. The bit ORed in last keeps every pixel nonzero, so a drawn pixel can't be mistaken for
  // kBackground.
  uint32_t v = (texel + salt) * 0x01030507u + 0x00100000u;
  return depth == 8 ? (v & 0xFF) | 1 : depth == 16 ? (v & 0x7FFF) | 0x8000 : (v & 0x00FFFFFF) | 0x01000000;
}

constexpr uint32_t kBackground = 0;
constexpr int kWidth = 64, kHeight = 16;

// A test describes each line with line(), which fills entry k of the shared guest tables, then
// fill() runs the routine for the current depth over the first entries and pixel() reads the
// result. Entries and destination pixels stay as they are between fills, so a test that fills
// twice sees the earlier pixels wherever the second fill writes nothing.
struct HorizontalFillerTest : GameTest, ::testing::WithParamInterface<int> {
  int depth = 0;
  MapperTables tables{};
  uint32_t destination = 0;

  void SetUp() override {
    GameTest::SetUp();
    // The depth comes first because the destination and, later, the shading tables are laid out by
    // it.
    depth = GetParam();
    set_pixel_depth(depth);
    tables = make_mapper_tables();
    destination = make_destination(kWidth, kHeight, depth, kBackground);
    set_texture_width_128();
  }
  // The texture-size globals for a texture 128 wide.
  void set_texture_width_128() {
    // The top seven bits of u are the column. v >> 18 leaves the row already multiplied by 128
    // once the mask drops the low seven bits: for v = 5 << 25 it is 640, the start of row 5.
    game::horizontal_column_shift.set(25);
    game::horizontal_row_shift.set(18);
    game::horizontal_row_mask.set(0x3F80);
  }
  uint32_t shading_table(uint32_t salt = 0) {
    // An entry is as wide as a pixel, so a table takes 256, 512 or 1024 bytes.
    uint32_t bytes = pixel_bytes(depth);
    uint32_t t = new_global(256 * bytes, 4);
    for (uint32_t texel = 0; texel < 256; ++texel) {
      uint32_t v = shade_of(texel, depth, salt);
      if (bytes == 1) store<uint8_t>(t + texel, uint8_t(v));
      else if (bytes == 2) store<uint16_t>(t + 2 * texel, uint16_t(v));
      else store<uint32_t>(t + 4 * texel, v);
    }
    return t;
  }
  // xs is the first pixel drawn and xe the one after the last. k is the index in the tables, not a
  // row of the destination: the line lands on row y0 + k of the fill. A record is 20 bytes: u, v,
  // their steps, then the shading table.
  void line(int k, int xs, int xe, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t table) {
    store<int16_t>(tables.scan_start + 2 * uint32_t(k), int16_t(xs));
    store<int16_t>(tables.scan_end + 2 * uint32_t(k), int16_t(xe));
    uint32_t r = tables.lines + 20 * uint32_t(k);
    store<uint32_t>(r, u);
    store<uint32_t>(r + 4, v);
    store<uint32_t>(r + 8, du);
    store<uint32_t>(r + 12, dv);
    store<uint32_t>(r + 16, table);
  }
  void fill(Kind kind, uint32_t texture, int y0, int lines) {
    call(filler(kind, depth), {texture, destination, tables.lines, uint32_t(y0), tables.scan_start, tables.scan_end,
                               uint32_t(lines)});
  }
  uint32_t pixel(int x, int y) { return read_pixel(destination, x, y, depth); }
};

// texel(x, y) of a 128 x 128 texture: distinct along a row and down a column.
uint8_t pattern(int x, int y) { return uint8_t((x * 3 + y * 7 + 1) & 0xFF); }

// with_zeros clears the texels where x + y divides by 3, which gives the transparent filler
// scattered holes, such as (0, 0), (1, 2) and (3, 0).
uint32_t pattern_texture(int width = 128, int height = 128, bool with_zeros = false) {
  std::vector<uint8_t> texels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t t = pattern(x, y);
      texels[size_t(y * width + x)] = with_zeros && (x + y) % 3 == 0 ? 0 : t;
    }
  return make_row_texture(width, height, texels);
}

TEST_P(HorizontalFillerTest, TextureWrapsFromColumn127ToColumn0) {
  uint32_t texture = pattern_texture(), table = shading_table();
  // u starts in column 127 and steps one column a pixel; v stays in row 5 (a row is 2^25 of v).
  line(0, 10, 14, (127u << 25) + 0x1000, 5u << 25, 1u << 25, 0, table);
  fill(kTextured, texture, 3, 1);
  // One step past column 127 overflows the 32 bits of u and leaves 0x1000, which is column 0
  // again.
  const int columns[] = {127, 0, 1, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(10 + i, 3), shade_of(pattern(columns[i], 5), depth)) << i;
  // The pixels on both sides stay untouched: the start is included and the end, 14, is not.
  EXPECT_EQ(pixel(9, 3), kBackground);
  EXPECT_EQ(pixel(14, 3), kBackground);
}

TEST_P(HorizontalFillerTest, AnEmptyLineStillConsumesItsRecord) {
  // The two salts tell the tables apart. A filler that skipped the empty line without stepping
  // past its record would draw the third line from record 1, with texture row 0 and the first
  // table.
  uint32_t texture = pattern_texture(), first = shading_table(0), second = shading_table(40);
  line(0, 0, 4, 0, 0, 1u << 25, 0, first);
  line(1, 7, 7, 0, 0, 1u << 25, 0, first);  // nothing to draw
  line(2, 0, 4, 0, 1u << 25, 1u << 25, 0, second);
  fill(kTextured, texture, 5, 3);
  for (int x = 0; x < kWidth; ++x) EXPECT_EQ(pixel(x, 6), kBackground) << x;
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(pixel(x, 5), shade_of(pattern(x, 0), depth, 0));
    EXPECT_EQ(pixel(x, 7), shade_of(pattern(x, 1), depth, 40));
  }
}

TEST_P(HorizontalFillerTest, TransparentTexelsKeepTheDestination) {
  std::vector<uint8_t> texels(128 * 128, 0);
  // Over the 64 columns drawn, row 9 runs from 64 to 253 in steps of 3. Column 64 would wrap to
  // texel 0 and turn transparent, so a wider line would break the expectation below.
  for (int x = 0; x < 128; ++x) texels[size_t(9 * 128 + x)] = pattern(x, 9);  // row 9 opaque
  uint32_t texture = make_row_texture(128, 128, texels), table = shading_table();
  line(0, 0, kWidth, 0, 0, 1u << 25, 0, table);        // row 0: all texels 0
  line(1, 0, kWidth, 0, 9u << 25, 1u << 25, 0, table);  // row 9
  fill(kTransparent, texture, 0, 2);
  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(pixel(x, 0), kBackground) << x;
    EXPECT_EQ(pixel(x, 1), shade_of(pattern(x, 9), depth)) << x;
  }
  // Opaque, the same all-zero line writes texel 0's pixel.
  fill(kTextured, texture, 0, 1);
  for (int x = 0; x < kWidth; ++x) EXPECT_EQ(pixel(x, 0), shade_of(0, depth)) << x;
}

TEST_P(HorizontalFillerTest, PixelsAreTheTableEntriesBytesAsTheyStand) {
  uint32_t texture = pattern_texture(), table = shading_table();
  // These bytes replace the entry of the one texel drawn. At 16 bits they have the top bit clear,
  // unlike any value from shade_of, so a filler that forced or swapped bits would show.
  const uint8_t entry[4] = {0x7C, 0x00, 0x12, 0x34};
  uint32_t bytes = pixel_bytes(depth), texel = pattern(0, 0);
  for (uint32_t i = 0; i < bytes; ++i) store<uint8_t>(table + bytes * texel + i, entry[i]);
  line(0, 6, 7, 0, 0, 0, 0, table);
  fill(kTextured, texture, 2, 1);
  // Read byte by byte from the row's address, so the check doesn't depend on how a pixel value is
  // assembled.
  uint32_t at = bitmap_entry(destination, 2) + 6 * bytes;
  for (uint32_t i = 0; i < bytes; ++i) EXPECT_EQ(load<uint8_t>(at + i), entry[i]) << i;
}

// The Part's textured walk, read through the accessors: an independent model.
uint32_t model_textured_texel(uint32_t texture, uint32_t u, uint32_t v, uint32_t cs, uint32_t rs, uint32_t mask) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so those counts are answered with
  // 0. The masked row is already a byte offset, and adding it to the address of row 0 relies on
  // the rows lying one after another.
  uint32_t col = cs >= 32 ? 0 : u >> cs, row = rs >= 32 ? 0 : v >> rs;
  return load<uint8_t>(bitmap_entry(texture, 0) + col + (row & mask));
}

TEST_P(HorizontalFillerTest, RandomLinesMatchTheModelAtEveryTextureWidth) {
  struct Width {
    int w;
    uint32_t cs, rs, mask;
  };
  // The mask is 127 * w in each entry. Widths 4 and 32 have fewer row bits than that, so the shift
  // alone bounds the row; at 256 the mask drops the top bit of v, so only rows 0 to 127 are read.
  const Width widths[] = {{4, 30, 28, 0x01FC}, {32, 27, 22, 0x0FE0}, {128, 25, 18, 0x3F80}, {256, 24, 16, 0x7F00}};
  // Seeding with the depth makes a failure repeat with the same lines.
  std::mt19937 rng{uint32_t(depth)};
  for (const Width& w : widths) {
    SCOPED_TRACE(w.w);
    std::vector<uint8_t> texels(size_t(w.w) * size_t(w.w));
    // At least about a quarter of the texels are 0, so the transparent filler has something to
    // skip.
    for (auto& t : texels) t = uint8_t(rng() % 4 == 0 ? 0 : rng());
    uint32_t texture = make_row_texture(w.w, w.w, texels), table = shading_table(uint32_t(w.w));
    game::horizontal_column_shift.set(w.cs);
    game::horizontal_row_shift.set(w.rs);
    game::horizontal_row_mask.set(w.mask);
    for (Kind kind : {kTextured, kTransparent}) {
      // Both kinds draw into the same destination, and pixels left by the first would show through
      // the holes of the second.
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) write_pixel(destination, x, y, depth, kBackground);
      struct Line {
        int xs, xe;
        uint32_t u, v, du, dv;
      };
      std::vector<Line> lines;
      for (int k = 0; k < kHeight; ++k) {
        // The modulus is kWidth + 1, so a line can end at 64, just past the last column. Equal
        // values give an empty line.
        int a = int(rng() % (kWidth + 1)), b = int(rng() % (kWidth + 1));
        // Braced initialisers are evaluated left to right, so the random sequence is fixed. The
        // shift keeps each step under 2^28, a sixteenth of the texture's width or of the 32-bit
        // range of v.
        Line l{std::min(a, b), std::max(a, b), uint32_t(rng()), uint32_t(rng()), uint32_t(rng()) >> 4,
               uint32_t(rng()) >> 4};
        lines.push_back(l);
        line(k, l.xs, l.xe, l.u, l.v, l.du, l.dv, table);
      }
      fill(kind, texture, 0, kHeight);
      for (int k = 0; k < kHeight; ++k) {
        const Line& l = lines[size_t(k)];
        uint32_t u = l.u, v = l.v;
        for (int x = 0; x < kWidth; ++x) {
          uint32_t expected = kBackground;
          if (x >= l.xs && x < l.xe) {
            uint32_t texel = model_textured_texel(texture, u, v, w.cs, w.rs, w.mask);
            // A transparent zero leaves the background, yet u and v still advance below; a filler
            // that stalled on a hole would shift the rest of the line.
            if (kind == kTextured || texel != 0) expected = shade_of(texel, depth, uint32_t(w.w));
            u += l.du;
            v += l.dv;
          }
          ASSERT_EQ(pixel(x, k), expected) << "line " << k << " x " << x << " kind " << kind;
        }
      }
    }
  }
}

TEST_P(HorizontalFillerTest, LandscapeReadsItsPanoramaRowByTheTurnsTexels) {
  for (int across : {1024, 512}) {
    SCOPED_TRACE(across);
    // Eight panorama rows of `across` texels; the bitmap's +2 holds the texels of a turn.
    std::vector<uint8_t> texels(size_t(across) * 8);
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < across; ++i) texels[size_t(r * across + i)] = uint8_t((i * 5 + r * 31) & 0xFF);
    uint32_t texture = make_row_texture(across, 8, texels);
    store<int16_t>(texture + 2, int16_t(across));
    uint32_t table = shading_table(7);
    // The second pixel lands exactly on 0: 0xFFA00000 + 0x00600000 overflows. At 1024 texels the
    // columns begin 1022, 0, 1; at 512 they begin 511, 0, 0.
    const uint32_t g0 = 0xFFA00000u, dg = 0x00600000u;  // crosses the turn's seam
    // For this kind the second field is the panorama row itself, 6, not a fixed-point coordinate.
    // The fourth is junk that must have no effect.
    line(0, 0, kWidth, g0, 6, dg, 0xDEADBEEF, table);
    fill(kLandscape, texture, 4, 1);
    // The shift leaves as many bits as the turn needs: 32 - 10 for 1024 texels, 32 - 9 for 512.
    int shift = across == 1024 ? 22 : 23;
    uint32_t g = g0;
    for (int x = 0; x < kWidth; ++x) {
      uint32_t texel = texels[size_t(6 * across) + (g >> shift)];
      ASSERT_EQ(pixel(x, 4), shade_of(texel, depth, 7)) << x;
      g += dg;
    }
  }
}

// Lines and scan entries that reach past the destination on every side: the pixels inside
// are those of the same lines drawn where they fit whole (a destination larger by the margin
// on every side, the lines moved by it), and nothing outside is written.
TEST_P(HorizontalFillerTest, NothingIsWrittenOutsideTheDestination) {
  // Each case has to fit inside the margin, or the reference drawing would reach past its own
  // destination. The widest, "every side at once", ends at 82 + 6 = 88, which is kWidth + 24
  // exactly.
  constexpr int kMargin = 24;
  // No shaded pixel can equal the guard: shade_of sets the low bit at 8 bits, the top bit at 16,
  // and a top byte of 0x01 at 32. Any stray write of one therefore changes it.
  const uint32_t guard = depth == 8 ? 0xEE : depth == 16 ? 0x7EEE : 0xEEEEEEEE;
  struct Case {
    const char* name;
    int y0, lines, xs, xe;  // line k: xs - (k % 3), xe + 2 (k % 4)
  };
  const Case cases[] = {
      {"lines above the top", -12, 20, 5, 40},
      {"lines below the bottom", 6, 22, 3, 50},
      {"pixels left of it", 2, 10, -20, 30},
      {"pixels right of it", 0, 16, 40, 80},
      {"every side at once", -20, 56, -18, 82},
      {"entirely below", 16, 5, 0, 64},
  };
  std::vector<uint8_t> sky(size_t(1024) * 8);
  for (size_t i = 0; i < sky.size(); ++i) sky[i] = uint8_t(i * 13 + 5);
  const uint32_t panorama = make_row_texture(1024, 8, sky);
  store<int16_t>(panorama + 2, 1024);
  // The zeros in the floor make the transparent filler skip texels in the clipped lines too.
  const uint32_t floor = pattern_texture(128, 128, true), table = shading_table(3);
  std::mt19937 rng{uint32_t(depth) + 7};
  for (Kind kind : {kTextured, kTransparent, kLandscape}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << ", " << c.name);
      struct Line {
        int xs, xe;
        uint32_t u, v, du, dv;
      };
      std::vector<Line> lines;
      // The ends vary from line to line, so neighbouring lines are cut at different pixels. For
      // the landscape v is a row number, kept within the eight rows of the panorama.
      for (int k = 0; k < c.lines; ++k)
        lines.push_back({c.xs - k % 3, c.xe + 2 * (k % 4), uint32_t(rng()),
                         kind == kLandscape ? uint32_t(k % 8) : uint32_t(rng()), uint32_t(rng()) >> 4,
                         uint32_t(rng()) >> 4});
      const uint32_t texture = kind == kLandscape ? panorama : floor;
      // Each call rewrites the shared tables with the moved ends, so the drawing that uses them
      // has to follow at once. A negative first row travels as its two's complement.
      auto draw = [&](uint32_t into, int shift_by) {
        for (int k = 0; k < c.lines; ++k) {
          const Line& l = lines[size_t(k)];
          line(k, l.xs + shift_by, l.xe + shift_by, l.u, l.v, l.du, l.dv, table);
        }
        call(filler(kind, depth), {texture, into, tables.lines, uint32_t(c.y0 + shift_by), tables.scan_start,
                                   tables.scan_end, uint32_t(c.lines)});
      };
      // Both destinations are new for each case, so no pixel of an earlier case can pass for one
      // of this.
      const FramedDestination framed = make_framed_destination(kWidth, kHeight, depth, kMargin, guard, kBackground);
      const uint32_t whole = make_destination(kWidth + 2 * kMargin, kHeight + 2 * kMargin, depth, kBackground);
      draw(framed.bitmap, 0);
      draw(whole, kMargin);
      EXPECT_EQ(framed.changed_guard(guard), "");
      int drawn = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const uint32_t expected = read_pixel(whole, x + kMargin, y + kMargin, depth);
          drawn += expected != kBackground;
          ASSERT_EQ(read_pixel(framed.bitmap, x, y, depth), expected) << x << "," << y;
        }
      // The last case starts at row 16 and should leave nothing. The others must draw something,
      // or the comparison would hold between two blank pictures.
      if (c.y0 < kHeight) {
        EXPECT_GT(drawn, 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, HorizontalFillerTest, ::testing::Values(8, 16, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return "Bits" + std::to_string(i.param); });

}  // namespace
