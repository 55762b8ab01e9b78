// The viewer sprite layer as pixels: the weapon in hand (through the real weapon display)
// at two phases of the step, a shape drawn mirrored, the camera mode that hides the weapon,
// and sixteen inventory icons in rows along the bottom with the frame around the cursor's
// item; the real ScaleRect and texture_rectangle draw them. Shapes, bitmaps, the light and
// the transfer mode are stand-ins the test controls.
#include <cstring>
#include <map>

#include "game/render/texture_mappers.h"
#include "game/render/view.h"
#include "held_weapons_fixture.h"
#include "runtime/memory_manager.h"
#include "support/golden_image.h"
#include "support/render_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using namespace render_test;
using R = game::textured_rectangle;

constexpr int16_t kWeaponLowLevelShape = 20;  // frame 0 of the weapon's idle shape 2
constexpr int16_t kItemLowLevelShape = 50;

weapon_writer::Weapon pistol() {
  weapon_writer::Weapon w = weapon_writer::rifle();
  w.flags = 0;
  w.idle_height = 0x8000;
  w.bob_amplitude = 0x1000;
  w.idle_width = 0x8000;
  w.horizontal_amplitude = 0x1000;
  w.idle_shape = 2;
  return w;
}

class ViewerSpriteTest : public HeldWeaponsTest {
 protected:
  void SetUp() override {
    HeldWeaponsTest::SetUp();
    install_weapons({pistol()});
    set_pixel_depth(8);
    make_mapper_tables();
    std::vector<uint8_t> shading = golden::shading_tables(8);
    shading_tables = heap_alloc(uint32_t(shading.size()), false);
    std::memcpy(guest_ptr(shading_tables), shading.data(), shading.size());
    store<float>(toc_address(28952), 1.0f);  // ScaleRect's ratio limit

    player_preferences = new_global(48);
    guest_write32(set_toc_slot(30840, 4), player_preferences);
    graphics_preferences = new_global(38);
    guest_write32(set_toc_slot(30936, 4), graphics_preferences);
    uint32_t polygons = new_global(132);
    guest_write32(set_toc_slot(31132, 4), polygons);
    game::world().set(game::world_state_data::polygon_count, 1);
    store<int16_t>(polygons + 52, 4);  // the floor's light

    view_player(0);
    stand_in(game::get_shape_animation_data, [this](GuestContext& c) {
      int16_t shape = int16_t(c.r[3] & 0x3FF);
      uint32_t& a = cached[{-1, shape}];
      if (!a) a = new_global(50 + 16);
      store<int16_t>(a + 2, 1);
      store<int16_t>(a + 50, int16_t(10 * shape));
      c.r[3] = a;
    });
    stand_in(game::get_object_shape_and_transfer_mode, [](GuestContext& c) {
      store<int16_t>(c.r[5] + 4, 0);
      store<int32_t>(c.r[5] + 6, 0);
    });
    stand_in(game::get_light_intensity, [this](GuestContext& c) {
      light_asked = int16_t(c.r[3]);
      c.r[3] = uint32_t(light);
    });
    stand_in(game::instantiate_rectangle_transfer_mode, [this](GuestContext& c) {
      game::Ref<R> rect{c.r[4]};
      rect.set(R::mapper_mode, game::kMapperTextured);
      rect.set(R::mapper_data, 0);
      snapshots.push_back({rect.get(R::x0), rect.get(R::y0), rect.get(R::x1), rect.get(R::y1),
                           rect.get(R::ambient_shade), rect.get(R::mirrored), rect.get(R::flags),
                           rect.get(R::clip_right), rect.get(R::clip_bottom)});
    });
    stand_in(game::extended_get_shape_information, [this](GuestContext& c) {
      c.r[3] = shape_definition(int16_t(c.r[3]), int16_t(c.r[4]));
    });
    stand_in(game::extended_get_shape_bitmap_and_shading_table, [this](GuestContext& c) {
      if (c.r[5]) store<uint32_t>(c.r[5], bitmap(int16_t(c.r[3]), int16_t(c.r[4])));
      if (c.r[6]) store<uint32_t>(c.r[6], shading_tables);
    });
    stand_in(game::get_item_display_information, [this](GuestContext& c) {
      const uint32_t slot = c.r[3];
      int16_t index = load<int16_t>(slot);
      c.r[3] = 0;
      if (index >= items) return;
      store<int16_t>(c.r[5] + 0, 9);
      store<int16_t>(c.r[5] + 2, kItemLowLevelShape);
      store<int16_t>(c.r[5] + 4, game::kMapperTextured);
      store<int32_t>(c.r[5] + 6, 0);
      store<int16_t>(c.r[5] + 10, index == cursor ? 1 : 0);
      store<int16_t>(slot, int16_t(index + 1));
      c.r[3] = 1;
    });
  }

  void make_view(int width, int height) {
    view = new_global(game::view_data::kSize, 4);
    store<int32_t>(view + 34, 0x10000);
    store<int32_t>(view + 68, width);
    store<int32_t>(view + 72, height);
    destination = make_destination(width, height, 8, golden::pixel_of(0, 2, 8));
  }
  void hold_weapon() {
    set_current(0, 0);
    set_desired(0, 0);
    set_state(0, 0, 0, 1000);
  }
  // The weapon: left -256..256 about its origin, hanging 400 units below it; items 16 units
  // square; the inventory frame (collection 1, shape 0) likewise.
  uint32_t shape_definition(int16_t collection, int16_t shape) {
    uint32_t& s = cached[{int32_t(collection), int32_t(shape) + 0x10000}];
    if (!s) s = new_global(24);
    bool weapon = shape == kWeaponLowLevelShape && collection != 1;
    store<uint16_t>(s + 0, weapon ? weapon_flags : 0);
    store<int32_t>(s + 2, weapon ? minimum_light : 0);
    store<int16_t>(s + 16, int16_t(weapon ? -256 : -8));
    store<int16_t>(s + 18, int16_t(weapon ? 256 : 8));
    store<int16_t>(s + 20, int16_t(weapon ? 0 : 16));
    store<int16_t>(s + 22, int16_t(weapon ? -400 : 0));
    return s;
  }
  uint32_t bitmap(int16_t collection, int16_t shape) {
    uint32_t& b = cached[{int32_t(collection), int32_t(shape) + 0x20000}];
    if (b) return b;
    const int n = 16;
    std::vector<uint8_t> texels(n * n, 0);
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y) {
        uint8_t t;
        if (collection == 1) t = (x < 2 || x >= n - 2 || y < 2 || y >= n - 2) ? 6 : 0;  // a hollow frame
        else if (shape == kWeaponLowLevelShape) t = (x < 4 && y < 4) ? 0 : (x < 8 ? 1 : 2);  // notched, two halves
        else t = uint8_t(3 + (x + y) % 3);
        texels[size_t(x * n + y)] = t;
      }
    return b = make_column_shape(n, n, texels);
  }
  void draw() { call(game::render_viewer_sprite_layer, {view, destination}); }
  golden::Rgb at(int x, int y) { return golden::capture(destination, 8).at(x, y); }

  struct Snapshot {
    int16_t x0, y0, x1, y1;
    int32_t ambient;
    uint8_t mirrored;
    uint16_t flags;
    int16_t clip_right, clip_bottom;
  };
  std::vector<Snapshot> snapshots;
  std::map<std::pair<int32_t, int32_t>, uint32_t> cached;  // guest records made once
  uint32_t player_preferences = 0, graphics_preferences = 0, shading_tables = 0, view = 0, destination = 0;
  int32_t light = 0x10000, minimum_light = 0;
  int16_t light_asked = -1;
  uint16_t weapon_flags = 0;
  int16_t items = 0, cursor = -1;
};

TEST_F(ViewerSpriteTest, TheWeaponBobsWithTheStep) {
  make_view(160, 120);
  hold_weapon();
  draw();
  ASSERT_EQ(snapshots.size(), 1u);
  // 0.5 + the bob 1/16 down: row 67; centred on column 80, 30 pixels either side.
  const Snapshot& s = snapshots[0];
  EXPECT_EQ(s.x0, 50);
  EXPECT_EQ(s.x1, 110);
  EXPECT_EQ(s.y0, 67);
  EXPECT_EQ(s.y1, 113);  // 400 x 120 / 1024
  EXPECT_EQ(s.clip_right, 160);
  EXPECT_EQ(s.clip_bottom, 120);
  EXPECT_EQ(s.ambient, 0x10000);
  EXPECT_EQ(light_asked, 4);
  EXPECT_EQ(s.mirrored, 0);
  EXPECT_EQ(at(49, 90), golden::shaded(0, 2));
  EXPECT_NE(at(60, 90), golden::shaded(0, 2));
  EXPECT_TRUE(golden::matches_golden(golden::capture(destination, 8), "viewer_weapon_step_0"));

  // A quarter into the step: the bob at its top, the sway at its right.
  make_view(160, 120);
  guest_write32(player_of(0) + 324, 0x4000);
  draw();
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[1].x0, 60);
  EXPECT_EQ(snapshots[1].y0, 52);
  EXPECT_TRUE(golden::matches_golden(golden::capture(destination, 8), "viewer_weapon_step_quarter"));
}

TEST_F(ViewerSpriteTest, AMirroredShapeAndTheShapesMinimumLight) {
  make_view(160, 120);
  hold_weapon();
  draw();
  EXPECT_NE(at(70, 100), at(100, 100));
  EXPECT_EQ(at(52, 68), golden::shaded(0, 2)) << "the notch at the top left";

  make_view(160, 120);
  weapon_flags = 0x8000;
  light = 0x2000;
  minimum_light = 0x8000;
  draw();
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[1].mirrored, 1);
  EXPECT_EQ(snapshots[1].ambient, 0x8000);  // no darker than the shape allows
  EXPECT_NE(at(52, 68), golden::shaded(0, 2));
  EXPECT_EQ(at(107, 68), golden::shaded(0, 2)) << "the notch moves to the right";

  // The light above the minimum wins; the view's own shading flags the rectangle.
  make_view(160, 120);
  light = 0xC000;
  store<int32_t>(view + 104, 1);
  draw();
  ASSERT_EQ(snapshots.size(), 3u);
  EXPECT_EQ(snapshots[2].ambient, 0xC000);
  EXPECT_EQ(snapshots[2].flags, 0x8000u);
}

TEST_F(ViewerSpriteTest, SixteenItemsInRowsOfFifteenWithTheCursorFramed) {
  make_view(640, 160);
  items = 16;
  cursor = 15;
  hold_weapon();
  store<int16_t>(player_preferences + 44, 1);  // an outside camera: no weapon
  draw();
  EXPECT_TRUE(snapshots.empty());
  const golden::Rgb background = golden::shaded(0, 2);
  // Row one from 110 (one row step up from the bottom), slots 40 apart from column 5.
  EXPECT_NE(at(5, 110), background);
  EXPECT_NE(at(565, 139), background);
  EXPECT_EQ(at(4, 110), background);
  EXPECT_EQ(at(605, 110), background) << "a sixteenth slot in the first row";
  // The sixteenth item starts the second row 50 rows higher, framed 2 pixels out.
  EXPECT_NE(at(5, 60), background);
  EXPECT_NE(at(3, 58), background);
  EXPECT_EQ(at(3, 108), background) << "no frame off the cursor";
  golden::Image image = golden::capture(destination, 8);
  EXPECT_TRUE(golden::matches_golden(image, "viewer_inventory_sixteen"));

  // A screen size the geometry table does not know takes size 0's slots.
  make_view(640, 160);
  store<int16_t>(graphics_preferences, 7);
  draw();
  EXPECT_EQ(golden::capture(destination, 8).rgb, image.rgb);
  // Size 3: 20 apart from column 3, 25 up.
  make_view(640, 160);
  store<int16_t>(graphics_preferences, 3);
  draw();
  EXPECT_NE(at(3, 135), background);
  EXPECT_EQ(at(2, 135), background);
  EXPECT_NE(at(23, 135), background);
}

TEST_F(ViewerSpriteTest, PositionSpriteAxisByMode) {
  struct Case {
    int16_t mode;
    int32_t position;
    uint8_t mirror;
    int16_t a, b;
    int16_t low, high;
  };
  // scale 120, extent 160.
  const std::vector<Case> cases = {
      {1, 0x8000, 0, -256, 256, 50, 110},
      {1, 0x8000, 1, -256, 128, 65, 110},  // mirrored: -128..256
      {0, 0x10000, 0, -256, 256, 0, 60},
      {0, 0x8000, 0, -256, 256, -30, 30},
      {2, 0x8000, 0, -256, 256, 130, 190},
      {2, 0, 0, 0, 512, 160, 220},
  };
  uint32_t edges = new_global(4);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " position " << k.position << " mirror " << int(k.mirror));
    store<int32_t>(kInitialStackPointer + 56, k.b);  // the ninth argument word
    call(game::position_sprite_axis, {edges, edges + 2, 120, 160, uint32_t(k.mode), uint32_t(k.position), k.mirror,
                                      uint32_t(int32_t(k.a))});
    EXPECT_EQ(load<int16_t>(edges), k.low);
    EXPECT_EQ(load<int16_t>(edges + 2), k.high);
  }
  store<int32_t>(edges, 0x12345678);
  call(game::position_sprite_axis, {edges, edges + 2, 120, 160, 3, 0, 0, 0});
  EXPECT_EQ(load<uint32_t>(edges), 0x12345678u) << "another mode writes nothing";
}

}  // namespace

}  // namespace VH_TEST_UNIT
