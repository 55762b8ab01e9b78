// Textures from a shapes file that its collection check lets through but that are stored
// the wrong way round for the reader that draws them (rows where columns are read, width
// and height swapped, runs where plain texels are read, or the reverse): the sprite, wall,
// floor and sky mappers draw nothing of them, and still draw the same texture stored right.
// The bitmaps are written by the independent shapes writer and their tables filled in as
// loading fills them.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/shapes.h"
#include "game/render/surfaces.h"
#include "game/render/texture_mappers.h"
#include "support/game_fixture.h"
#include "support/render_fixtures.h"
#include "support/shapes_file_writer.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using namespace render_test;
using P = game::textured_polygon;
using R = game::textured_rectangle;

enum class Reader { sprite, wall, floor, sky };

constexpr int kSize = 16;  // the destination, kSize x kSize pixels at 8 bits

struct BitmapOrientationTest : GameTest {
  uint32_t view = 0, destination = 0, shading = 0;

  void SetUp() override {
    GameTest::SetUp();
    set_pixel_depth(8);
    make_mapper_tables();
    uint32_t sine = new_global(512 * 4), cosine = new_global(512 * 4);
    for (int i = 0; i < 512; ++i) {
      const double angle = 2.0 * M_PI * i / 512.0;
      store<int32_t>(sine + 4 * uint32_t(i), int32_t(std::lround(1024.0 * std::sin(angle))));
      store<int32_t>(cosine + 4 * uint32_t(i), int32_t(std::lround(1024.0 * std::cos(angle))));
    }
    guest_write32(set_toc_slot(30800, 4), sine);
    guest_write32(set_toc_slot(30812, 4), cosine);
    view = new_global(game::view_data::kSize, 4);
    store<int32_t>(view + 34, 0x10000);  // light
    store<int16_t>(view + 42, 500);      // yaw: the sky's angle reaches far along its rows
    store<int16_t>(view + 48, 64);       // half the view cone
    store<int32_t>(view + 64, 32);       // the sky's vertical extent
    store<int32_t>(view + 84, 8);        // half width and height
    store<int32_t>(view + 88, 8);
    store<int32_t>(view + 92, 8);  // scales
    store<int32_t>(view + 96, 8);
    // One table: texel t shows as t + 10 (never 0), used itself under flag 0x8000.
    shading = new_global(256, 4);
    for (int t = 0; t < 256; ++t) guest_write8(shading + uint32_t(t), uint8_t(t + 10));
  }

  // The bitmap as a loaded collection holds it: written into a collection block, the block
  // passing the collection check, its table filled in from its pixels' origin.
  uint32_t load_bitmap(const shapes_writer::Bitmap& bitmap) {
    const shapes_writer::Block block =
        shapes_writer::collection_block(shapes_writer::simple_collection(8, 1, {bitmap}));
    const uint32_t at = new_global(uint32_t(block.bytes.size()), 4);
    std::memcpy(guest_ptr(at), block.bytes.data(), block.bytes.size());
    EXPECT_TRUE(game::collection_block_is_sound(at, uint32_t(block.bytes.size())));
    const uint32_t b = at + block.bitmap_offsets.at(0);
    store<uint32_t>(b + game::kBitmapRowAddresses, call(game::calculate_bitmap_origin, {b}));
    call(game::precalculate_bitmap_row_addresses, {b});
    return b;
  }

  // A 10 x 10 square at the top left, drawn by the reader with `texture`.
  void draw(Reader reader, uint32_t texture) {
    destination = make_destination(kSize, kSize, 8);
    if (reader == Reader::sprite) {
      const game::Ref<R> r{new_global(R::kSize, 4)};
      r.set(R::flags, game::kShadeWithTableItself);
      r.set(R::texture, texture);
      r.set(R::x1, 10);
      r.set(R::y1, 10);
      r.set(R::clip_right, kSize);
      r.set(R::clip_bottom, kSize);
      r.set(R::shading_tables, shading);
      r.set(R::mapper_mode, int16_t(game::kMapperTextured));
      call(game::texture_rectangle, {r.address, destination, view});
      return;
    }
    const game::Ref<P> poly{new_global(P::kSize, 4)};
    poly.set(P::flags, game::kShadeWithTableItself);
    poly.set(P::texture, texture);
    poly.set(P::shading_tables, shading);
    poly.set(P::ambient_shade, 0x10000);
    poly.set(P::mapper_mode, int16_t(reader == Reader::sky ? game::kMapperLandscape : game::kMapperTextured));
    // A wall across the view, its columns reaching texture columns 0 to 120 or so; a floor
    // below the eye.
    poly.set(P::origin_x, 512);
    poly.set(P::origin_y, -512);
    poly.set(P::origin_z, -512);
    poly.set(P::vector_y, 1024);
    poly.set(P::vector_z, -1024);
    const int16_t corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    poly.set(P::vertex_count, 4);
    for (uint32_t i = 0; i < 4; ++i) {
      poly.set(P::vertices, 2 * i, corners[i][0]);
      poly.set(P::vertices, 2 * i + 1, corners[i][1]);
    }
    call(reader == Reader::wall ? game::texture_vertical_polygon : game::texture_horizontal_polygon,
         {poly.address, destination, view});
  }
  int drawn_pixels() const {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) n += read_pixel(destination, x, y, 8) != 0;
    return n;
  }
};

std::vector<std::pair<int16_t, int16_t>> whole(int entries, int16_t length) {
  return std::vector<std::pair<int16_t, int16_t>>(size_t(entries), {int16_t(0), length});
}

TEST_F(BitmapOrientationTest, TexturesStoredTheWrongWayRoundDrawNothing) {
  using shapes_writer::plain_bitmap;
  using shapes_writer::run_bitmap;
  struct Case {
    const char* name;
    Reader reader;
    shapes_writer::Bitmap bitmap;
    bool draws;
  };
  const Case cases[] = {
      {"sprite of column runs", Reader::sprite, run_bitmap(64, 16, true, whole(64, 16), 1), true},
      {"sprite of row runs, 64 wide and 16 tall", Reader::sprite, run_bitmap(64, 16, false, whole(16, 64), 1), false},
      {"sprite of plain columns", Reader::sprite, plain_bitmap(64, 16, true, 16, 1), false},
      {"wall of plain columns", Reader::wall, plain_bitmap(128, 128, true, 128, 1), true},
      {"wall stored by rows, 256 wide and 32 tall", Reader::wall, plain_bitmap(256, 32, false, 256, 1), false},
      {"wall of columns 256 wide and 32 tall", Reader::wall, plain_bitmap(256, 32, true, 32, 1), false},
      {"wall of column runs", Reader::wall, run_bitmap(128, 128, true, whole(128, 128), 1), false},
      {"floor of plain columns", Reader::floor, plain_bitmap(128, 128, true, 128, 1), true},
      {"floor of columns 128 wide and 32 tall", Reader::floor, plain_bitmap(128, 32, true, 32, 1), false},
      {"floor of rows with no rows", Reader::floor, plain_bitmap(128, 0, false, 128, 1), false},
      {"floor of column runs", Reader::floor, run_bitmap(64, 64, true, whole(64, 64), 1), false},
      {"sky of 128 columns of 512 texels", Reader::sky, plain_bitmap(128, 512, true, 512, 1), true},
      {"sky stored by rows, 512 wide and 128 tall", Reader::sky, plain_bitmap(512, 128, false, 512, 1), false},
      {"sky of 512 columns of 128 texels", Reader::sky, plain_bitmap(512, 128, true, 128, 1), false},
      {"sky of column runs", Reader::sky, run_bitmap(128, 512, true, whole(128, 512), 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draw(c.reader, load_bitmap(c.bitmap));
    if (c.draws) EXPECT_GT(drawn_pixels(), 50);
    else EXPECT_EQ(drawn_pixels(), 0);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
