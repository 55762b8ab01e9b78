// texture_rectangle and the shading-table rule, through real guest calls; the fillers are
// stood in where a test looks at the column records, and run for the golden image.
#include <cstring>

#include "game/render/texture_mappers.h"
#include "runtime/memory_manager.h"
#include "support/game_fixture.h"
#include "support/golden_image.h"
#include "support/log_capture.h"
#include "support/render_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using namespace render_test;
using R = game::textured_rectangle;

struct Rect {
  int x0, y0, x1, y1;
  int clip_left = -1000, clip_right = 1000, clip_top = -1000, clip_bottom = 1000;
  int mode = 3;
  uint16_t flags = 0x8000;
  int32_t ambient = 0x10000;
  int depth = 0;
  uint32_t tables = 0x02F00000;
  int16_t data = 0;
  bool mirrored = false;
};

constexpr int kDestWidth = 160, kDestHeight = 40;

struct RectangleTest : GameTest {
  MapperTables tables{};
  uint32_t destination = 0, view = 0;
  int depth = 8;

  void SetUp() override {
    GameTest::SetUp();
    use_depth(8);
    tables = make_mapper_tables();
    view = new_global(148, 4);
    store<int32_t>(view + 34, 0x10000);
  }
  void use_depth(int d) {
    depth = d;
    set_pixel_depth(d);
    destination = make_destination(kDestWidth, kDestHeight, d);
  }
  // An all-opaque shape of w x h texels (texel = 1 + column).
  uint32_t solid_shape(int w, int h) {
    std::vector<uint8_t> texels(size_t(w) * size_t(h));
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) texels[size_t(x * h + y)] = uint8_t(1 + x);
    return make_column_shape(w, h, texels);
  }
  uint32_t rectangle(uint32_t shape, const Rect& r) {
    uint32_t a = new_global(R::kSize, 4);
    Ref rect{a};
    rect.set(R::flags, r.flags);
    rect.set(R::texture, shape);
    rect.set(R::x0, int16_t(r.x0));
    rect.set(R::y0, int16_t(r.y0));
    rect.set(R::x1, int16_t(r.x1));
    rect.set(R::y1, int16_t(r.y1));
    rect.set(R::clip_left, int16_t(r.clip_left));
    rect.set(R::clip_right, int16_t(r.clip_right));
    rect.set(R::clip_top, int16_t(r.clip_top));
    rect.set(R::clip_bottom, int16_t(r.clip_bottom));
    rect.set(R::depth, int16_t(r.depth));
    rect.set(R::ambient_shade, r.ambient);
    rect.set(R::shading_tables, r.tables);
    rect.set(R::mapper_mode, int16_t(r.mode));
    rect.set(R::mapper_data, r.data);
    rect.set(R::mirrored, r.mirrored ? 1 : 0);
    return a;
  }
  void draw(uint32_t rect) { call(game::texture_rectangle, {rect, destination, view}); }
  using Ref = game::Ref<R>;

  int16_t header(int offset) { return load<int16_t>(tables.lines + uint32_t(offset)); }
  uint32_t line_record(int k, int offset) { return load<uint32_t>(tables.lines + 8 + 16 * uint32_t(k) + uint32_t(offset)); }
  int top(int k) { return load<int16_t>(tables.scan_start + 2 * uint32_t(k)); }
  int bottom(int k) { return load<int16_t>(tables.scan_end + 2 * uint32_t(k)); }
  // Stands in for every filler texture_rectangle may call; returns the calls of each.
  std::vector<Recorded*> record_fillers() {
    std::vector<Recorded*> all;
    for (HostRoutine f : {game::_transparent_texture_vertical_polygon_lines8,
                          game::_transparent_texture_vertical_polygon_lines16,
                          game::_transparent_texture_vertical_polygon_lines32, game::_tint_vertical_polygon_lines8,
                          game::_tint_vertical_polygon_lines16, game::_tint_vertical_polygon_lines32,
                          game::_randomize_vertical_polygon_lines8, game::_randomize_vertical_polygon_lines16,
                          game::_randomize_vertical_polygon_lines32})
      all.push_back(&record(f));
    return all;
  }
  size_t calls(const std::vector<Recorded*>& all) {
    size_t n = 0;
    for (Recorded* r : all) n += r->calls.size();
    return n;
  }
};

TEST_F(RectangleTest, SixtyFourColumnsScaledOntoOneHundredTwentyEight) {
  uint32_t shape = solid_shape(64, 8);
  Recorded& filler = record(game::_transparent_texture_vertical_polygon_lines8);
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored);
    Rect r{0, 4, 128, 12};
    r.mirrored = mirrored;
    draw(rectangle(shape, r));
    EXPECT_EQ(header(0), 16);
    EXPECT_EQ(header(2), 0);
    EXPECT_EQ(header(4), 128);
    for (int k = 0; k < 128; ++k) {
      int column = mirrored ? 63 - k / 2 : k / 2;  // 2k and 2k + 1 show column k
      ASSERT_EQ(line_record(k, 4), bitmap_entry(shape, column) + 4) << k;
      EXPECT_EQ(line_record(k, 0), 0x02F00000u);
      EXPECT_EQ(line_record(k, 8), 0u);
      EXPECT_EQ(line_record(k, 12), 0x10000u);
      EXPECT_EQ(top(k), 4);
      EXPECT_EQ(bottom(k), 12);
    }
  }
  ASSERT_EQ(filler.calls.size(), 2u);
  const GuestContext& c = filler.calls[0];
  EXPECT_EQ(c.r[3], destination);
  EXPECT_EQ(c.r[4], tables.lines);
  EXPECT_EQ(c.r[5], tables.scan_start);
  EXPECT_EQ(c.r[6], tables.scan_end);
}

TEST_F(RectangleTest, ARectangleFromMinusTenStartsAtTheClipLeft) {
  uint32_t shape = solid_shape(32, 8);
  record(game::_transparent_texture_vertical_polygon_lines8);
  Rect r{-10, 0, 54, 8};  // dx = 0x8000
  r.clip_left = 0;
  uint32_t rect = rectangle(shape, r);
  draw(rect);
  EXPECT_EQ(header(2), 0);
  EXPECT_EQ(header(4), 54);
  // x = dx / 2 + 10 dx = 0x54000: bitmap column 5.
  EXPECT_EQ(line_record(0, 4), bitmap_entry(shape, 5) + 4);
  EXPECT_EQ(line_record(53, 4), bitmap_entry(shape, 31) + 4);
}

TEST_F(RectangleTest, ClipIsNarrowedInPlaceToTheDestinationAndTheRectangle) {
  record(game::_transparent_texture_vertical_polygon_lines8);
  uint32_t shape = solid_shape(8, 8);
  struct Case {
    Rect r;
    int left, right, top, bottom;
  };
  Case cases[] = {
      {{-20, -10, 200, 60}, 0, kDestWidth, 0, kDestHeight},                  // wider than the destination
      {{10, 5, 100, 30}, 10, 100, 5, 30},                                   // the rectangle is stricter
      {{10, 5, 100, 30, 20, 50, 8, 12}, 20, 50, 8, 12},                      // the clip is stricter: unchanged
      {{-5, 2, 300, 20, -100, 150, -3, 400}, 0, 150, 2, 20},                 // some of each
  };
  for (const Case& c : cases) {
    uint32_t rect = rectangle(shape, c.r);
    draw(rect);
    Ref ref{rect};
    EXPECT_EQ(ref.get(R::clip_left), c.left);
    EXPECT_EQ(ref.get(R::clip_right), c.right);
    EXPECT_EQ(ref.get(R::clip_top), c.top);
    EXPECT_EQ(ref.get(R::clip_bottom), c.bottom);
    EXPECT_EQ(header(2), c.left);
    EXPECT_EQ(header(4), c.right - c.left);
  }
}

TEST_F(RectangleTest, OpaqueRunsCutTheFirstAndLastRowsOneMoreThanTheQuotient) {
  record(game::_transparent_texture_vertical_polygon_lines8);
  // Five rows on ten screen rows (dy = 0x8000); column 0's run starts at row 1.
  std::vector<uint8_t> texels(2 * 5, 3);
  texels[0] = 0;
  uint32_t shape = make_column_shape(2, 5, texels);
  draw(rectangle(shape, Rect{0, 0, 2, 10}));
  EXPECT_EQ(top(0), 3);  // s = 0x10000 / 0x8000 + 1
  EXPECT_EQ(line_record(0, 8), 0x8000u);
  EXPECT_EQ(top(1), 0);
  EXPECT_EQ(bottom(1), 10);
  // Ten rows at dy = 0x10000; column 1's run ends before row 6.
  std::vector<uint8_t> tall(2 * 10, 4);
  for (int y = 6; y < 10; ++y) tall[size_t(10 + y)] = 0;
  uint32_t tall_shape = make_column_shape(2, 10, tall);
  draw(rectangle(tall_shape, Rect{0, 0, 2, 10}));
  EXPECT_EQ(bottom(0), 10);
  EXPECT_EQ(bottom(1), 5);  // u = 4 + 1: the last row drawn is 4
  // A column with no opaque rows draws nothing.
  std::vector<uint8_t> holes(2 * 10, 4);
  for (int y = 0; y < 10; ++y) holes[size_t(y)] = 0;
  draw(rectangle(make_column_shape(2, 10, holes), Rect{0, 0, 2, 10}));
  EXPECT_EQ(top(0), bottom(0));
}

TEST_F(RectangleTest, FillerByDepthAndMode) {
  uint32_t shape = solid_shape(8, 8);
  struct Case {
    int depth, mode;
    size_t filler;  // index in record_fillers()
    bool has_r7;
  };
  const Case cases[] = {{8, 3, 0, false}, {16, 3, 1, false}, {32, 3, 2, false}, {8, 0, 3, true},
                        {16, 0, 4, true}, {32, 0, 5, true},  {8, 5, 6, true},   {16, 5, 7, true},
                        {32, 5, 8, true}};
  std::vector<Recorded*> fillers = record_fillers();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.depth << " bits, mode " << c.mode);
    use_depth(c.depth);
    for (Recorded* r : fillers) r->calls.clear();
    Rect r{0, 0, 16, 16};
    r.mode = c.mode;
    r.data = int16_t(0xFF80);
    r.tables = 0x02E00000;
    draw(rectangle(shape, r));
    ASSERT_EQ(calls(fillers), 1u);
    ASSERT_EQ(fillers[c.filler]->calls.size(), 1u);
    const GuestContext& g = fillers[c.filler]->calls[0];
    EXPECT_EQ(g.r[3], destination);
    if (c.has_r7) {
      EXPECT_EQ(g.r[7], 0xFFFFFF80u);  // +34 taken as 16-bit
    }
    EXPECT_EQ(line_record(0, 0), 0x02E00000u);
  }
}

TEST_F(RectangleTest, ModesOneTwoAndFourDrawNothing) {
  uint32_t shape = solid_shape(8, 8);
  std::vector<uint8_t> before = pixel_bytes_of(destination, 8);
  std::vector<Recorded*> fillers = record_fillers();
  for (int mode : {1, 2, 4, 6, -1}) {
    Rect r{0, 0, 16, 16};
    r.mode = mode;
    draw(rectangle(shape, r));
  }
  EXPECT_EQ(calls(fillers), 0u);
  EXPECT_EQ(pixel_bytes_of(destination, 8), before);
}

TEST_F(RectangleTest, NothingIsDrawnForAnEmptyRectangleOrClipOrAZeroStep) {
  std::vector<Recorded*> fillers = record_fillers();
  uint32_t shape = solid_shape(8, 8);
  draw(rectangle(shape, Rect{5, 0, 5, 10}));                    // no columns
  draw(rectangle(shape, Rect{0, 9, 10, 3}));                    // inverted
  draw(rectangle(shape, Rect{0, 0, 10, 10, 12, 20}));           // clip right of the rectangle
  draw(rectangle(shape, Rect{200, 0, 260, 10}));                // right of the destination
  draw(rectangle(solid_shape(8, 8), Rect{0, 0, 100, 10}));      // fine: 8 columns onto 100
  draw(rectangle(make_column_shape(0, 8, {}), Rect{0, 0, 10, 10}));  // width 0: dx = 0
  EXPECT_EQ(calls(fillers), 1u);
}

// The shading-table rule: 32 levels of 256 bytes at 8 bits unless a case says otherwise.
TEST_F(RectangleTest, ShadingTableFromLightAndDepth) {
  uint32_t shape = solid_shape(4, 4);
  record_fillers();
  struct Case {
    uint16_t flags;
    int32_t ambient;
    int depth;
    int32_t view;
    int pixel_depth;
    int levels;
    int expected_level;
  };
  const Case cases[] = {
      {0, -0x4000, 0, 0x10000, 8, 32, 8},       // -A whatever the light and depth: 0x4000
      {0, -0x4000, 700, 0, 8, 32, 8},
      {0x8000, -0x4000, 0, 0x10000, 8, 32, 0},  // the table itself
      {0x8000, 0x8000, 3, 0x10000, 8, 32, 0},
      {0, 0, 0, 0x10000, 8, 32, 31},            // 0x10000 and above: the last table
      {0, 0x8000, 0, 0x10000, 8, 32, 31},
      {0, 0, 0x800, 0x10000, 8, 32, 24},        // depth dims the view's light: 0xC000
      {0, 0x8000, 0, 0x4000, 8, 32, 20},        // the brighter counts fully: 0x8000 + 0x2000
      {0, 0x2000, 0x400, 0x1000, 8, 32, 4},     // the view's light cut at 0
      {0, 0x1000, 0, 0x30000, 8, 32, 31},       // and at 0x10000
      {0, 0x1000, -0x200, 0x8000, 8, 32, 19},   // a negative depth brightens: 0x9000 + 0x800
      {0, 0, 0x800, 0x10000, 16, 64, 48},       // 0xC000 at 6 bits, tables of 512 bytes
      {0, 0, 0x800, 0x10000, 32, 256, 192},     // at 8 bits, tables of 1,024
      {0, 0x8000, 0, 0x10000, 8, -2, 5},        // 2 bits, 8 levels: 0x10000 + 0x4000 is level 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "A " << c.ambient << " d " << c.depth << " V " << c.view);
    use_depth(c.pixel_depth);
    if (c.levels < 0) {  // a rule of 2 bits and 8 levels, to see the intensity itself
      set_toc_word(30704, new_global(2, 2));
      set_toc_word(30700, new_global(2, 2));
      store<int16_t>(guest_read32(toc_address(30704)), 8);
      store<int16_t>(guest_read32(toc_address(30700)), 2);
    }
    store<int32_t>(view + 34, c.view);
    Rect r{0, 0, 8, 8};
    r.flags = c.flags;
    r.ambient = c.ambient;
    r.depth = c.depth;
    draw(rectangle(shape, r));
    EXPECT_EQ(line_record(0, 0), 0x02F00000u + uint32_t(c.expected_level) * 256u * uint32_t(c.pixel_depth / 8));
  }
}

TEST_F(RectangleTest, ADestinationLargerThanTheScanTablesDrawsNothingAndSaysSoOnce) {
  std::vector<Recorded*> fillers = record_fillers();
  uint32_t wide = make_destination(4097, 2, 8);
  uint32_t shape = solid_shape(8, 8);
  Rect r{0, 0, 16, 2};
  uint32_t rect = rectangle(shape, r);
  std::string log = capture_log([&] {
    call(game::texture_rectangle, {rect, wide, view});
    call(game::texture_rectangle, {rect, wide, view});
  });
  EXPECT_EQ(calls(fillers), 0u);
  EXPECT_EQ(Ref{rect}.get(R::clip_right), 1000);  // left as it was
  // Once per process: this test may not be the first to meet one.
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_EQ(log.find("texture_rectangle"), log.empty() ? std::string::npos : 0u);
}

// Shapes and rectangles that ask for rows and columns far outside the clip window: a shape
// stored as plain columns (no run bounds to read: it draws nothing), run bounds past what
// 16-bit cuts hold, and a rectangle starting 32,768 columns left of the clip. Nothing is
// written outside the clip window or the destination.
TEST_F(RectangleTest, NothingIsWrittenOutsideTheClipWindowWhateverTheShapeSays) {
  constexpr int kMargin = 32;
  const uint32_t guard = 0xEE, fill = 0x11;
  const uint32_t table = new_global(256, 4);
  for (uint32_t t = 0; t < 256; ++t) store<uint8_t>(table + t, uint8_t(0x80 | t));
  // 64 columns of 64 bytes 0x2E: the bounds of every column read 0x2E2E.
  const uint32_t plain = make_row_texture(64, 64, std::vector<uint8_t>(64 * 64, 0x2E), 0x8000);
  // Columns whose run bounds lie far past the shape's 64 rows, each with 64 texels behind.
  auto bounded = [&](const std::vector<std::pair<int16_t, int16_t>>& bounds) {
    const uint32_t b = make_row_texture(int(bounds.size()), 68, std::vector<uint8_t>(bounds.size() * 68, 7), 0x8000);
    store<int16_t>(b + 2, 64);
    store<int16_t>(b + 4, -1);  // runs, as a sprite's columns are
    for (size_t k = 0; k < bounds.size(); ++k) {
      const uint32_t column = bitmap_entry(b, int(k));
      store<int16_t>(column, bounds[k].first);
      store<int16_t>(column + 2, bounds[k].second);
    }
    return b;
  };
  const uint32_t far_runs = bounded({{30000, 32000}, {-30000, 20}, {0, -30000}, {32767, -32768}, {5, 60}, {-1, 32767}});
  struct Case {
    const char* name;
    uint32_t shape;
    Rect r;
    bool draws;  // something inside the clip window
  };
  const Case cases[] = {
      {"plain columns scaled up", plain, {-30, 0, 190, 220, 10, 150, 5, 35}, false},
      {"plain columns scaled down", plain, {20, 8, 52, 30, 10, 150, 5, 35}, false},
      {"run bounds past the cuts", far_runs, {-40, -600, 200, 600, 10, 150, 5, 35}, false},
      {"run bounds past the cuts, small", far_runs, {30, 10, 36, 12, 10, 150, 5, 35}, false},
      {"32,768 columns left of the clip", solid_shape(8, 8), {-32768, 0, 100, 40, 10, 150, 5, 35}, false},
      {"a whole shape", solid_shape(8, 8), {-20, -20, 200, 80, 10, 150, 5, 35}, true},
  };
  for (int mode : {3, 0, 5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << c.name);
      const FramedDestination framed = make_framed_destination(kDestWidth, kDestHeight, 8, kMargin, guard, fill);
      destination = framed.bitmap;
      Rect r = c.r;
      r.mode = mode;
      r.tables = table;
      draw(rectangle(c.shape, r));
      EXPECT_EQ(framed.changed_guard(guard), "");
      int drawn = 0;
      for (int y = 0; y < kDestHeight; ++y)
        for (int x = 0; x < kDestWidth; ++x) {
          const bool in_clip = x >= r.clip_left && x < r.clip_right && y >= r.clip_top && y < r.clip_bottom;
          const uint32_t p = read_pixel(destination, x, y, 8);
          if (!in_clip) {
            ASSERT_EQ(p, fill) << x << "," << y;
          }
          drawn += p != fill;
        }
      if (c.draws) {
        EXPECT_GT(drawn, 0);
      }
    }
  }
}

// Every texel a column's record leads the filler to lies within the column's run, however
// tall the rectangle and however far above the clip its top lies (its height taken as
// 16-bit makes the step negative past 32,767 rows).
TEST_F(RectangleTest, EveryRowReadsATexelOfItsColumnsRun) {
  const uint32_t shape = solid_shape(8, 8);
  const Rect cases[] = {
      {10, -20, 30, 60, 10, 150, 5, 35},          // cut above and below
      {10, -32000, 30, 400, 10, 150, 5, 35},      // 32,005 rows above the clip
      {10, -32768, 30, 400, 10, 150, 5, 35},      // 33,168 rows tall, 32,773 above the clip
      {10, -32768, 30, 32767, 10, 150, 5, 35},    // 65,535 rows tall
  };
  record_fillers();
  int drawn = 0;
  for (const Rect& r : cases) {
    SCOPED_TRACE(::testing::Message() << r.y0 << ".." << r.y1);
    draw(rectangle(shape, r));
    for (int k = 0; k < header(4); ++k) {
      const uint32_t y = line_record(k, 8), dy = line_record(k, 12);
      for (int row = 0; row < bottom(k) - top(k); ++row, ++drawn)
        ASSERT_LT((y + uint32_t(row) * dy) >> 16, 8u) << "column " << k << ", row " << top(k) + row;
    }
  }
  EXPECT_GT(drawn, 0);
}

// A sprite with an asymmetric outline, holes and ragged runs, scaled up four times,
// mirrored and clipped on three sides, shaded by its light and depth.
TEST_F(RectangleTest, GoldenSpriteScaledUpMirroredAndClipped) {
  const int w = 16, h = 20;
  std::vector<uint8_t> texels(size_t(w * h), 0);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      bool stem = x >= 2 && x < 6 && y >= 2;            // an upright on the left
      bool arm = y >= 2 && y < 6 && x >= 2 && x < 14;   // a top arm to the right
      bool bar = y >= 9 && y < 12 && x >= 2 && x < 10;  // a middle bar
      bool hole = x == 4 && y % 5 == 0;
      if ((stem || arm || bar) && !hole) texels[size_t(x * h + y)] = uint8_t(1 + (x / 3 + y / 4) % 7);
    }
  golden::Image images[3];
  const int depths[3] = {8, 16, 32};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(depths[i]);
    use_depth(depths[i]);
    destination = make_destination(64, 64, depths[i], golden::pixel_of(3, 4, depths[i]));
    std::vector<uint8_t> shading = golden::shading_tables(depths[i]);
    uint32_t tables_at = heap_alloc(uint32_t(shading.size()), false);
    std::memcpy(guest_ptr(tables_at), shading.data(), shading.size());
    store<int32_t>(view + 34, 0xC000);
    Rect r{-12, 6, 52, 86};  // 64 x 80: four screen pixels a texel
    r.clip_left = -100;
    r.clip_right = 50;
    r.clip_top = 10;
    r.clip_bottom = 200;
    r.flags = 0;
    r.ambient = 0x6000;
    r.depth = 0x400;  // the view's 0xC000 dims to 0xA000, plus half of 0x6000: shade 26
    r.tables = tables_at;
    r.mirrored = true;
    draw(rectangle(make_column_shape(w, h, texels), r));
    images[i] = golden::capture(destination, depths[i]);
  }
  EXPECT_EQ(images[0].rgb, images[1].rgb);
  EXPECT_EQ(images[0].rgb, images[2].rgb);
  // Screen column 36 shows bitmap column 3 (mirrored), row 30 bitmap row 6: texel 3.
  EXPECT_EQ(images[0].at(36, 30), golden::shaded(3, 26));
  for (int y = 0; y < 64; ++y) EXPECT_EQ(images[0].at(50, y), golden::shaded(3, 4)) << "clipped at 50";
  for (int x = 0; x < 64; ++x) EXPECT_EQ(images[0].at(x, 9), golden::shaded(3, 4)) << "clipped above 10";
  EXPECT_TRUE(golden::matches_golden(images[0], "sprite_scaled_mirrored_clipped"));
}

}  // namespace

}  // namespace VH_TEST_UNIT
