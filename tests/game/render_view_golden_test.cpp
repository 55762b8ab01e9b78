// Whole frames of small synthetic rooms drawn by render_view: the game's own tree, sort,
// objects, rasteriser, clippers, transfer modes and mappers, with textures and sprites made
// here (the shape lookups and the viewer's weapons stood in). The same image at 8, 16 and 32
// bits, compared with tests/golden.
#include <cstring>

#include "game/render/render_objects.h"
#include "game/world/objects.h"
#include "runtime/memory_manager.h"
#include "support/golden_image.h"
#include "support/render_fixtures.h"
#include "view_fixture.h"

namespace {

using game::load;
using game::store;
using namespace render_test;

struct FrameGoldenTest : ViewTest {
  uint32_t destination = 0, tables_at = 0, floor_texture = 0, ceiling_texture = 0, wall_texture = 0, sprite = 0;
  uint32_t objects = 0, info = 0;

  void SetUp() override {
    ViewTest::SetUp();
    make_mapper_tables();
    place_transfer_mode_tables();
    place_screen_messages();
    std::vector<map_builder::PolygonDef> rooms = map_builder::grid(2, 1024);
    rooms[1].floor = 128;    // a step up into the room ahead
    rooms[3].ceiling = 640;  // a lower ceiling beyond the step
    start(rooms);
    view.set(game::view_data::transfer_mode_override, -1);
    objects = new_global(game::map_object::kSize * 4, 4);
    guest_write32(set_toc_slot(31044, 4), objects);
    for (int p = 0; p < 4; ++p) store<int16_t>(polygon(p) + 60, -1);
    info = new_global(game::shape_information_data::kSize, 4);
    store<int16_t>(info + 16, -96);
    store<int16_t>(info + 18, 96);
    store<int16_t>(info + 20, 384);
    stand_in(game::get_light_intensity, [](GuestContext& c) { c.r[3] = (c.r[3] & 1) ? 0xC000 : 0x10000; });
    stand_in(game::get_object_shape_and_transfer_mode, [](GuestContext& c) {
      std::memset(guest_ptr(c.r[5]), 0, 10);
      store<int16_t>(c.r[5], 0x0407);
    });
    stand_in(game::extended_get_shape_information, [this](GuestContext& c) { c.r[3] = info; });
    stand_in(game::extended_get_shape_bitmap_and_shading_table, [this](GuestContext& c) {
      const uint32_t code = c.r[3] & 0x3FF, shape = c.r[4] & 0x3FF;
      const uint32_t bitmap = code == 7 ? sprite : shape == 0 ? floor_texture : shape == 1 ? ceiling_texture : wall_texture;
      store<uint32_t>(c.r[5], bitmap);
      store<uint32_t>(c.r[6], tables_at);
    });
    stand_in(game::render_viewer_sprite_layer, [](GuestContext&) {});
  }
  void use_depth(int d) {
    set_pixel_depth(d);
    destination = make_destination(640, 480, d, golden::pixel_of(0, 0, d));
    std::vector<uint8_t> shading = golden::shading_tables(d);
    tables_at = heap_alloc(uint32_t(shading.size()), false);
    std::memcpy(guest_ptr(tables_at), shading.data(), shading.size());
    auto texture = [](int salt) {
      std::vector<uint8_t> t(64 * 64);
      for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) t[size_t(r * 64 + c)] = uint8_t(((c / 8) + 3 * (r / 8) + salt) % 7 + 1);
      return make_row_texture(64, 64, t);
    };
    floor_texture = texture(0);
    ceiling_texture = texture(2);
    wall_texture = texture(5);
    // A figure: a column of colour 3 with a head of colour 6, transparent around.
    std::vector<uint8_t> figure(32 * 64, 0);
    for (int x = 8; x < 24; ++x)
      for (int y = 0; y < 64; ++y) figure[size_t(x * 64 + y)] = y < 16 ? 6 : (x > 10 && x < 21 ? 3 : 0);
    sprite = make_column_shape(32, 64, figure);
  }
  void put(int i, int16_t x, int16_t y, int p, int16_t z = 0) {
    const uint32_t o = objects + game::map_object::kSize * uint32_t(i);
    store<int16_t>(o + 0, x);
    store<int16_t>(o + 2, y);
    store<int16_t>(o + 4, z);
    store<int16_t>(o + 6, int16_t(p));
    store<uint16_t>(o + 14, 5);
    store<int16_t>(o + 26, load<int16_t>(polygon(p) + 60));
    store<int16_t>(o + 28, -1);
    store<int16_t>(polygon(p) + 60, int16_t(i));
  }
  golden::Image at_every_depth() {
    golden::Image images[3];
    const int depths[3] = {8, 16, 32};
    for (int i = 0; i < 3; ++i) {
      use_depth(depths[i]);
      call(game::render_view, {view.address, destination});
      images[i] = golden::capture(destination, depths[i]);
    }
    EXPECT_EQ(images[0].rgb, images[1].rgb);
    EXPECT_EQ(images[0].rgb, images[2].rgb);
    return images[0];
  }
};

TEST_F(FrameGoldenTest, TwoRoomsAStepAndSprites) {
  put(0, 1700, 500, 1, 128);  // on the step
  put(1, 700, 700, 0);
  put(2, 1400, 1400, 3);
  place(150, 450, 256, 0, 32);
  EXPECT_TRUE(golden::matches_golden(at_every_depth(), "frame_rooms_step_sprites"));
}

}  // namespace
