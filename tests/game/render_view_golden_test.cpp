// Whole frames of small synthetic rooms drawn by render_view: the game's own tree, sort,
// objects, rasteriser, clippers, transfer modes and mappers, with textures and sprites made
// here (the shape lookups and the viewer's weapons stood in). The same image at 8, 16 and 32
// bits, compared with tests/golden.
#include <cstring>
#include <map>

#include "game/render/render_objects.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"
#include "runtime/memory_manager.h"
#include "storage/resource_manager.h"
#include "support/golden_image.h"
#include "support/interface_resources_writer.h"
#include "support/overhead_map_tables.h"
#include "support/render_fixtures.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"
#include "toolbox/text_fixture.h"
#include "view_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using namespace render_test;

// A texture descriptor of the scenes' own collection (the rooms' floors, ceilings and walls
// use the map builder's).
constexpr uint32_t kSceneCollection = 100;
constexpr uint32_t scene_texture(uint32_t shape) { return kSceneCollection << 10 | shape; }
// The collection code the objects' shape lookup answers with.
constexpr uint32_t kSpriteCode = 0x0407;

// Textures whose texel shows its place: base colour by 8-texel squares.
std::vector<uint8_t> checks(int w, int h, int salt) {
  std::vector<uint8_t> t(size_t(w * h));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) t[size_t(r * w + c)] = uint8_t(((c / 8) + 3 * (r / 8) + salt) % 7 + 1);
  return t;
}

struct FrameGoldenTest : ViewTest {
  uint32_t destination = 0, tables_at = 0, floor_texture = 0, ceiling_texture = 0, wall_texture = 0, sprite = 0;
  uint32_t objects = 0, info = 0, scenery = 0;
  // Textures and shape information of the scenes: by descriptor (code << 10 | shape).
  std::map<uint32_t, uint32_t> textures, shape_infos;
  std::map<int, uint16_t> object_shapes;  // map object -> shape index in kSpriteCode

  void SetUp() override {
    ViewTest::SetUp();
    make_mapper_tables();
    place_transfer_mode_tables();
    place_screen_messages();
    objects = new_global(game::map_object::kSize * 16, 4);
    guest_write32(set_toc_slot(31044, 4), objects);
    scenery = new_global(game::scenery_definition::kSize * 4, 4);
    guest_write32(set_toc_slot(30888, 4), scenery);
    store<int16_t>(set_toc_slot(30892, 2), 4);
    info = new_global(game::shape_information_data::kSize, 4);
    store<int16_t>(info + 16, -96);
    store<int16_t>(info + 18, 96);
    store<int16_t>(info + 20, 384);
    stand_in(game::get_light_intensity, [](GuestContext& c) { c.r[3] = (c.r[3] & 1) ? 0xC000 : 0x10000; });
    stand_in(game::get_object_shape_and_transfer_mode, [this](GuestContext& c) {
      std::memset(guest_ptr(c.r[5]), 0, 10);
      store<int16_t>(c.r[5], int16_t(kSpriteCode));
      auto it = object_shapes.find(int16_t(c.r[4]));
      store<int16_t>(c.r[5] + 2, int16_t(it == object_shapes.end() ? 0 : it->second));
    });
    stand_in(game::extended_get_shape_information, [this](GuestContext& c) {
      auto it = shape_infos.find(descriptor(c.r[3], c.r[4]));
      c.r[3] = it == shape_infos.end() ? info : it->second;
    });
    stand_in(game::extended_get_shape_bitmap_and_shading_table, [this](GuestContext& c) {
      const uint32_t code = c.r[3] & 0x3FF, shape = c.r[4] & 0x3FF;
      auto it = textures.find(descriptor(c.r[3], c.r[4]));
      const uint32_t bitmap = it != textures.end() ? it->second
                              : code == 7         ? sprite
                              : shape == 0        ? floor_texture
                              : shape == 1        ? ceiling_texture
                                                  : wall_texture;
      store<uint32_t>(c.r[5], bitmap);
      store<uint32_t>(c.r[6], tables_at);
    });
    stand_in(game::render_viewer_sprite_layer, [](GuestContext&) {});
  }
  static uint32_t descriptor(uint32_t code, uint32_t shape) { return (code & 0x3FFF) << 10 | (shape & 0x3FF); }

  // The rooms, with no objects in them yet.
  void rooms(const std::vector<map_builder::PolygonDef>& polygons) {
    start(polygons);
    view.set(game::view_data::transfer_mode_override, -1);
    for (size_t p = 0; p < polygons.size(); ++p) store<int16_t>(polygon(int(p)) + 60, -1);
  }
  // The destination of a frame at depth d.
  virtual uint32_t make_frame(int d) { return make_destination(640, 480, d, golden::pixel_of(0, 0, d)); }
  void use_depth(int d) {
    set_pixel_depth(d);
    destination = make_frame(d);
    std::vector<uint8_t> shading = golden::shading_tables(d);
    tables_at = heap_alloc(uint32_t(shading.size()), false);
    std::memcpy(guest_ptr(tables_at), shading.data(), shading.size());
    floor_texture = make_row_texture(64, 64, checks(64, 64, 0));
    ceiling_texture = make_row_texture(64, 64, checks(64, 64, 2));
    wall_texture = make_row_texture(64, 64, checks(64, 64, 5));
    // A figure: a column of colour 3 with a head of colour 6, transparent around.
    std::vector<uint8_t> figure(32 * 64, 0);
    for (int x = 8; x < 24; ++x)
      for (int y = 0; y < 64; ++y) figure[size_t(x * 64 + y)] = y < 16 ? 6 : (x > 10 && x < 21 ? 3 : 0);
    sprite = make_column_shape(32, 64, figure);
  }
  // Object i at (x, y, z) in polygon p, first in its polygon's list (p < 0: in none, as a
  // parasite is); of owner kind `kind` (5 an item, 1 scenery of type `owner`).
  Ref<game::map_object> put(int i, int16_t x, int16_t y, int p, int16_t z = 0, uint16_t kind = 5, int16_t owner = 0,
                            int16_t facing = 0) {
    const Ref<game::map_object> o{objects + game::map_object::kSize * uint32_t(i)};
    o.set(game::map_object::x, x);
    o.set(game::map_object::y, y);
    o.set(game::map_object::z, z);
    o.set(game::map_object::polygon, int16_t(p < 0 ? 0 : p));
    o.set(game::map_object::facing, facing);
    o.set(game::map_object::flags, kind);
    o.set(game::map_object::owner_index, owner);
    o.set(game::map_object::parasitic_object, -1);
    o.set(game::map_object::next_object, -1);
    if (p >= 0) {
      o.set(game::map_object::next_object, load<int16_t>(polygon(p) + 60));
      store<int16_t>(polygon(p) + 60, int16_t(i));
    }
    return o;
  }
  // Shape information for shape `shape` of the sprites' collection.
  Ref<game::shape_information_data> shape_info(uint16_t shape, uint16_t flags, int16_t left, int16_t right, int16_t top,
                                               int16_t key_x = 0, int16_t key_y = 0) {
    using SI = game::shape_information_data;
    const Ref<SI> s{new_global(SI::kSize, 4)};
    s.set(SI::flags, flags);
    s.set(SI::world_left, left);
    s.set(SI::world_right, right);
    s.set(SI::world_top, top);
    s.set(SI::world_bottom, 0);
    s.set(SI::world_x0, key_x);
    s.set(SI::world_y0, key_y);
    shape_infos[descriptor(kSpriteCode, shape)] = s.address;
    return s;
  }
  // The side of polygon p facing polygon q.
  int side_between(int p, int q) const {
    for (uint32_t i = 0; i < 8; ++i)
      if (load<int16_t>(polygon(p) + 72 + 2 * i) == q) return load<int16_t>(polygon(p) + 96 + 2 * i);
    return -1;
  }
  // The wall side of polygon p whose line runs along x = at (or y = at when `along_x` is false).
  int wall_at(int p, int16_t at, bool along_x) const {
    for (uint32_t i = 0; i < 8; ++i) {
      const int16_t s = load<int16_t>(polygon(p) + 96 + 2 * i);
      if (s < 0) continue;
      const uint32_t l = line(load<int16_t>(polygon(p) + 24 + 2 * i));
      const uint32_t e0 = endpoint(load<int16_t>(l + 0)), e1 = endpoint(load<int16_t>(l + 2));
      const uint32_t offset = along_x ? 6 : 8;
      if (load<int16_t>(e0 + offset) == at && load<int16_t>(e1 + offset) == at) return s;
    }
    return -1;
  }
  golden::Image at_depth(int d) {
    use_depth(d);
    call(game::render_view, {view.address, destination});
    return golden::capture(destination, d);
  }
  golden::Image at_every_depth() {
    const golden::Image images[3] = {at_depth(8), at_depth(16), at_depth(32)};
    EXPECT_EQ(images[0].rgb, images[1].rgb);
    EXPECT_EQ(images[0].rgb, images[2].rgb);
    return images[0];
  }
};

TEST_F(FrameGoldenTest, TwoRoomsAStepAndSprites) {
  std::vector<map_builder::PolygonDef> polygons = map_builder::grid(2, 1024);
  polygons[1].floor = 128;    // a step up into the room ahead
  polygons[3].ceiling = 640;  // a lower ceiling beyond the step
  rooms(polygons);
  put(0, 1700, 500, 1, 128);  // on the step
  put(1, 700, 700, 0);
  put(2, 1400, 1400, 3);
  place(150, 450, 256, 0, 32);
  EXPECT_TRUE(golden::matches_golden(at_every_depth(), "frame_rooms_step_sprites"));
}

// Bars of colour 5 and 2 with holes between them (texel 0, not drawn), on a bitmap flagged
// transparent.
uint32_t grille() {
  std::vector<uint8_t> t(64 * 64, 0);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c)
      if (r % 16 < 4) t[size_t(r * 64 + c)] = 5;
      else if (c % 16 < 3) t[size_t(r * 64 + c)] = 2;
  return make_row_texture(64, 64, t, game::kBitmapTransparent);
}

// A grille over the step between the two rooms: the far room and its figure are seen through
// its holes, its bars drawn over them.
TEST_F(FrameGoldenTest, ASeeThroughSide) {
  std::vector<map_builder::PolygonDef> polygons = map_builder::grid(2, 1024);
  polygons[1].floor = 64;
  polygons[3].floor = 64;
  rooms(polygons);
  const int s = side_between(0, 1);
  ASSERT_GE(s, 0);
  const Ref<game::side_data> side{this->side(s)};
  side.set(game::side_data::transparent_texture_descriptor, scene_texture(1));
  textures[scene_texture(1)] = grille();
  put(0, 1500, 600, 1, 64);
  place(300, 600, 300, 0, 0);
  EXPECT_TRUE(golden::matches_golden(at_every_depth(), "frame_see_through_side"));
}

// A pool in the far half of two rooms, a figure standing in it and one on the dry floor:
// from above, the surface in place of the pool's floor and the figure cut at it from below;
// from inside (every room flooded), the surface in place of the ceiling and both figures cut
// at it from above.
TEST_F(FrameGoldenTest, ALiquidFromAboveAndFromInside) {
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside);
    std::vector<map_builder::PolygonDef> polygons = map_builder::grid(2, 1024);
    for (int p : {1, 3}) {
      polygons[size_t(p)].media = 0;
      if (!inside) polygons[size_t(p)].floor = -256;
    }
    if (inside) polygons[0].media = polygons[2].media = 0;
    rooms(polygons);
    const Ref<game::media_data> media = game::get_media(0);
    media.set(game::media_data::height, int16_t(inside ? 300 : -64));
    media.set(game::media_data::texture, int32_t(scene_texture(2)));
    media.set(game::media_data::transfer_mode, 0);
    media.set(game::media_data::origin_x, 0);
    media.set(game::media_data::origin_y, 0);
    std::vector<uint8_t> water(64 * 64);
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) water[size_t(r * 64 + c)] = uint8_t((r / 4 + c / 16) % 3 == 0 ? 4 : 3);
    textures[scene_texture(2)] = make_row_texture(64, 64, water);
    put(0, 1500, 750, 1, int16_t(inside ? 0 : -256));
    put(1, 800, 480, 0);
    place(150, 600, inside ? 150 : 200, 0, 0);
    EXPECT_TRUE(golden::matches_golden(at_every_depth(), inside ? "frame_liquid_from_inside" : "frame_liquid_from_above"));
  }
}

// The sky: a panorama of 512 columns, 64 rows (bands of blue and cyan, yellow posts every 32
// columns), across the ceiling of every room.
TEST_F(FrameGoldenTest, ALandscapeCeiling) {
  std::vector<map_builder::PolygonDef> polygons = map_builder::grid(2, 1024);
  polygons[3].ceiling = 768;
  rooms(polygons);
  for (int p = 0; p < 4; ++p) {
    store<uint32_t>(polygon(p) + 44, scene_texture(3));
    store<int16_t>(polygon(p) + 70, 9);  // the landscape
  }
  std::vector<uint8_t> sky(512 * 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 512; ++c) sky[size_t(r * 512 + c)] = uint8_t(c % 32 < 3 ? 4 : (r / 4) % 2 ? 3 : 6);
  const uint32_t panorama = make_row_texture(512, 64, sky);
  store<int16_t>(panorama + 0, 64);   // width: the rows
  store<int16_t>(panorama + 2, 512);  // height: across the turn
  textures[scene_texture(3)] = panorama;
  place(150, 450, 256, 0, 40);
  EXPECT_TRUE(golden::matches_golden(at_every_depth(), "frame_landscape_ceiling"));
}

// Flags: a pole with a banner to its right. The second flag's shape is mirrored (its banner
// on the left). Two figures carry a ball at their heads: the first draws it over the head,
// the second behind it.
TEST_F(FrameGoldenTest, MirroredSpritesAndParasites) {
  rooms(map_builder::grid(2, 1024));
  std::vector<uint8_t> flag(32 * 64, 0);
  for (int x = 4; x < 8; ++x)
    for (int y = 0; y < 64; ++y) flag[size_t(x * 64 + y)] = 5;
  for (int x = 8; x < 30; ++x)
    for (int y = 2; y < 20; ++y) flag[size_t(x * 64 + y)] = (x + y) % 8 < 4 ? 2 : 1;
  std::vector<uint8_t> ball(16 * 16, 0);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y)
      if ((x - 8) * (x - 8) + (y - 8) * (y - 8) < 56) ball[size_t(x * 16 + y)] = x < 8 ? 4 : 7;
  textures[descriptor(kSpriteCode, 1)] = textures[descriptor(kSpriteCode, 2)] = make_column_shape(32, 64, flag);
  textures[descriptor(kSpriteCode, 5)] = make_column_shape(16, 16, ball);
  shape_info(1, 0, -64, 64, 256);
  shape_info(2, game::kShapeMirrored, -64, 64, 256);
  shape_info(3, game::kShapeParasitesOverHost, -96, 96, 384, 0, 330);
  shape_info(4, 0, -96, 96, 384, 0, 330);
  shape_info(5, 0, -48, 48, 96);
  object_shapes = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 5}};
  put(0, 1700, 120, 1);
  put(1, 1700, 900, 1);
  put(2, 1200, 420, 1).set(game::map_object::parasitic_object, 4);
  put(3, 1200, 620, 1).set(game::map_object::parasitic_object, 5);
  put(4, 0, 0, -1);
  put(5, 0, 0, -1);
  place(150, 512, 256, 0, 0);
  EXPECT_TRUE(golden::matches_golden(at_every_depth(), "frame_sprites_mirrored_parasites"));
}

// A box (256 by 512, 192 high) and a door slab (32 by 512, 512 high) in one hall, seen from
// one end of it and from the other: near faces over far ones, the box's top below the eye,
// the door's top above it.
TEST_F(FrameGoldenTest, ABoxAndADoorSlabFromTwoSides) {
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind);
    rooms(map_builder::grid(1, 3072));
    using SD = game::scenery_definition;
    const Ref<SD> box{scenery}, door{scenery + SD::kSize};
    box.set(SD::flags, 0x0100);
    box.set(SD::height, 192);
    box.set(SD::shape, scene_texture(4));
    door.set(SD::flags, 0x0010);
    door.set(SD::height, 512);
    door.set(SD::shape, scene_texture(5));
    std::vector<uint8_t> crate(64 * 64), slab(64 * 64);
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) {
        crate[size_t(r * 64 + c)] = uint8_t(r % 32 < 4 || c % 32 < 4 ? 6 : (r + c) % 16 < 8 ? 3 : 7);
        slab[size_t(r * 64 + c)] = uint8_t(c % 16 < 8 ? 4 : 1);
      }
    textures[scene_texture(4)] = make_row_texture(64, 64, crate);
    textures[scene_texture(5)] = make_row_texture(64, 64, slab);
    put(0, 1300, 1200, 0, 0, game::kObjectOwnerScenery, 0, 32);
    put(1, 1400, 1800, 0, 0, game::kObjectOwnerScenery, 1, 16);
    if (behind) place(2950, 1536, 300, 0, 256);
    else place(150, 1536, 300, 0, 0);
    EXPECT_TRUE(golden::matches_golden(at_every_depth(), behind ? "frame_box_door_behind" : "frame_box_door_front"));
  }
}

// A splash on the far wall and a pool of colour on the floor, each a stain of its surface; a
// floor stain left at another height (the floor moved) is not drawn.
TEST_F(FrameGoldenTest, WallAndFloorStains) {
  rooms(map_builder::grid(1, 2048));
  const uint32_t table = new_global(game::stain_data::kSize * game::kMaximumStains, 4);
  guest_write32(game::stains.address(), table);
  using SD = game::stain_data;
  const int wall = wall_at(0, 2048, true);
  ASSERT_GE(wall, 0);
  auto stain = [&](int i, uint32_t texture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t top, int16_t bottom,
                   int16_t owner, int16_t next) {
    const Ref<SD> s{table + SD::kSize * uint32_t(i)};
    s.set(SD::shape, texture);
    s.set(SD::x0, x0);
    s.set(SD::y0, y0);
    s.set(SD::x1, x1);
    s.set(SD::y1, y1);
    s.set(SD::top, top);
    s.set(SD::bottom, bottom);
    s.set(SD::owner, owner);
    s.set(SD::next_stain, next);
  };
  // A floor stain's first corner is (x - hw, y + hh), its second (x + hw, y - hh).
  stain(0, scene_texture(6), 1000, 1224, 1400, 824, 0, 0, 0, 1);
  stain(1, scene_texture(6), 1500, 1600, 1800, 1300, 64, 64, 0, -1);  // the floor was 64 high
  stain(2, scene_texture(7), 2048, 800, 2048, 1312, 762, 250, int16_t(-wall - 1), -1);
  store<int16_t>(polygon(0) + 130, 0);
  store<int16_t>(side(wall) + 68, 2);
  std::vector<uint8_t> pool(64 * 64), splash(64 * 64, 0);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      pool[size_t(r * 64 + c)] = uint8_t((r / 16 + c / 16) % 2 ? 2 : 6);
      const int d = (r - 32) * (r - 32) + (c - 32) * (c - 32);
      splash[size_t(r * 64 + c)] = d < 400 ? 2 : d < 900 && (r + c) % 6 < 3 ? 4 : 0;
    }
  textures[scene_texture(6)] = make_row_texture(64, 64, pool);
  textures[scene_texture(7)] = make_row_texture(64, 64, splash, game::kBitmapTransparent);
  place(200, 1024, 250, 0, 0);
  EXPECT_TRUE(golden::matches_golden(at_every_depth(), "frame_wall_and_floor_stains"));
}

// ---------------------------------------------------------------------------------------
// Frames with the screen messages: the world window's offscreen world is the destination,
// its 8-bit colour table the test palette, and the texts are drawn by the Toolbox in the
// host's fonts, whose glyphs differ between platforms: each platform has its own images.

namespace iw = interface_writer;

struct ScreenGoldenTest : FrameGoldenTest {
  uint32_t world_port = 0, preferences = 0;
  golden::Rgb ink{};

  void SetUp() override {
    FrameGoldenTest::SetUp();
    qd_reset_for_tests();
    resource_manager_reset();
    text_reset_for_tests();
    qd_init_graf(set_toc_slot(31060, 206) + 202);
    qd_init_screen();
    set_toc_slot(30064, 70);
    guest_write32(set_toc_slot(31008, 4), 0);
    world_slot = set_toc_slot(30940, 4);
    preferences = new_global(38, 4);
    guest_write32(set_toc_slot(30936, 4), preferences);  // screen size 0
    // Interface colour 10, the messages' ink: the palette's grey, which no texture uses.
    ink = golden::shaded(0, 31);
    std::vector<iw::Rgb> colours(12, iw::Rgb{0, 0, 0});
    colours[10] = iw::Rgb{uint16_t(ink.r * 257), uint16_t(ink.g * 257), uint16_t(ink.b * 257)};
    std::vector<iw::TextSpec> fonts(7, iw::TextSpec{3, 1, 12});
    std::vector<ResourceEntry> entries;
    for (const iw::Resource& r : iw::synthetic_interface_resources())
      if (r.type == iw::kNrct) entries.push_back(text_test::resource(r.type, r.id, r.data));
    entries.push_back(text_test::resource(iw::kClut, 130, iw::clut(colours)));
    entries.push_back(text_test::resource(iw::kFinf, 128, iw::finf(fonts)));
    res_append_system_file(kSystemResRefNum, "System", std::move(entries));
    res_use_file(kSystemResRefNum);
    call(game::initialize_screen_drawing);
  }
  void TearDown() override {
    resource_manager_reset();
    qd_reset_for_tests();
    FrameGoldenTest::TearDown();
  }
  // The world window's offscreen world at depth d, and a destination over its pixels.
  uint32_t make_frame(int d) override {
    std::vector<QdRgb> palette;
    for (const golden::Rgb& c : golden::test_palette())
      palette.push_back(QdRgb{uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)});
    EXPECT_EQ(qd_new_gworld(world_port, d, {0, 0, 480, 640}, d == 8 ? qd_make_ctab(palette, 0) : 0), 0);
    guest_write32(world_slot, world_port);
    const BitsView v = qd_bits_view(world_port);
    const uint32_t bitmap = make_destination(640, 480, d, golden::pixel_of(0, 0, d));
    for (uint32_t y = 0; y < 480; ++y) {
      const uint32_t row = v.base + v.rowBytes * y;
      std::memcpy(guest_ptr(row), guest_ptr(bitmap_entry(bitmap, int(y))), 640 * uint32_t(d / 8));
      guest_write32(bitmap + 26 + 4 * y, row);
    }
    store<int16_t>(bitmap + 4, int16_t(v.rowBytes));
    return bitmap;
  }
  void message(const char* text) { call(game::set_message, {put_cstring(text), 36000}); }
  uint32_t world_slot = 0;
};

// Three messages over the rooms: the first of four set is lost, the rest drawn one under
// the other at the top left.
TEST_F(ScreenGoldenTest, MessagesOverTheView) {
  std::vector<map_builder::PolygonDef> polygons = map_builder::grid(2, 1024);
  polygons[1].floor = 128;
  rooms(polygons);
  put(0, 1700, 500, 1, 128);
  place(150, 450, 256, 0, 32);
  message("You can't carry any more of those.");
  message("Door locked");
  message("Picked up a key card");
  message("The switch is stuck");
  const golden::Image image = at_every_depth();
  int inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 320; ++x) inked += image.at(x, y) == ink;
  EXPECT_GT(inked, 100) << "the texts in interface colour 10";
#ifdef _WIN32
  EXPECT_TRUE(golden::matches_golden(image, "frame_messages_over_view_windows"));
#else
  EXPECT_TRUE(golden::matches_golden(image, "frame_messages_over_view"));
#endif
}

// With the overhead map shown: the map of the rooms seen this frame, no world, and the
// messages over the map.
TEST_F(ScreenGoldenTest, TheOverheadMapWithMessages) {
  rooms(map_builder::grid(2, 1024));
  overhead_map_tables::place();
  guest_write32(set_toc_slot(30996, 4), new_global(220 * 64, 4));
  const uint32_t players = new_global(8 * 436, 4);
  guest_write32(set_toc_slot(31140, 4), players);
  guest_write32(set_toc_slot(30948, 4), players);
  guest_write32(set_toc_slot(30984, 4), new_global(20 * 72, 4));
  const uint32_t paths = new_global(20 * 256, 4);
  for (uint32_t i = 0; i < 20; ++i) store<int16_t>(paths + 256 * i + 2, -1);
  set_toc_word(29312, paths);
  set_toc_slot(31076, 6);  // the default foreground: black
  game::world().set(game::world_state_data::annotation_count, 0);
  put(0, 1700, 500, 1);  // an item: not drawn in the world, not shown on the map by default
  place(300, 450, 256, 0, 32);
  view.set(game::view_data::overhead_map_active, 1);
  view.set(game::view_data::overhead_map_follows, 1);
  view.set(game::view_data::overhead_map_scale, 4);
  message("Door locked");
  message("Picked up a key card");
  // The map's colours are its own, which the test palette does not hold: one depth.
  const golden::Image image = at_depth(32);
#ifdef _WIN32
  EXPECT_TRUE(golden::matches_golden(image, "frame_overhead_map_messages_windows"));
#else
  EXPECT_TRUE(golden::matches_golden(image, "frame_overhead_map_messages"));
#endif
}

}  // namespace

}  // namespace VH_TEST_UNIT
