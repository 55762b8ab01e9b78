// The overhead map through guest calls into a real 32-bit port: the drawing primitives as
// pixels, and the whole map of a small level as a golden image, with the rules for what
// shows (notes by scale, the clamped origin, polygons by any on-screen vertex, blinking
// things, monsters out of sight).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/actors/paths.h"
#include "game/render/frame.h"
#include "game/actors/players.h"
#include "game/render/overhead_map.h"
#include "game/render/view.h"
#include "game/world/world.h"
#include "runtime/memory_manager.h"
#include "support/golden_image.h"
#include "support/object_fixture.h"
#include "support/overhead_map_tables.h"
#include "toolbox/copybits.h"
#include "toolbox/drawing.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

using game::load;
using game::overhead_map_data;
using game::store;
namespace mb = map_builder;
namespace tables = overhead_map_tables;

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kWhite = 0xFFFFFF;
uint32_t rgb32(tables::Rgb c) { return uint32_t(c.r >> 8) << 16 | uint32_t(c.g >> 8) << 8 | uint32_t(c.b >> 8); }

class OverheadMapTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    system_top = system_region_top;
    qd_reset_for_tests();
    qd_drawing_reset_for_tests();
    qd_globals = set_toc_slot(31060, 206);
    qd_init_graf(qd_globals + 202);
    port = make_port(kWidth, kHeight);
    set_toc_slot(31076, 6);  // the default foreground: black
    tables::place();
    build_trig_tables();

    flags_array = new_global(2 * 8192, 4);
    guest_write32(set_toc_slot(30768, 4), flags_array);
    bits = new_global(64, 4);
    guest_write32(set_toc_slot(30976, 4), bits);
    monster_array = new_global(220 * 64, 4);
    guest_write32(set_toc_slot(30996, 4), monster_array);
    player_array = new_global(8 * 436, 4);
    guest_write32(set_toc_slot(31140, 4), player_array);
    guest_write32(set_toc_slot(30948, 4), player_array);
    annotations = new_global(20 * 72, 4);
    guest_write32(set_toc_slot(30984, 4), annotations);
    path_table = new_global(game::kPathTableSize, 4);
    set_toc_word(29312, path_table);
    for (int i = 0; i < 20; ++i) store<int16_t>(path_table + 256u * uint32_t(i) + 2, -1);
    request = new_global(overhead_map_data::kSize, 4);
    load_map(mb::build(mb::grid(3, 1024)));
    game::world().set(game::world_state_data::annotation_count, 0);
    // Flat floors unless a test gives one a texture.
    for (int p = 0; p < 9; ++p) game::get_polygon(p).set(game::polygon_data::floor_texture, 0xFFFFFFFFu);
  }
  void TearDown() override {
    qd_reset_for_tests();
    qd_drawing_reset_for_tests();
    system_region_top = system_top;
    ObjectTest::TearDown();
  }

  // A 32-bit colour port over a white image, made current.
  uint32_t make_port(int w, int h) {
    const QdRect bounds{0, 0, int16_t(h), int16_t(w)};
    uint32_t base = heap_alloc(uint32_t(w * h * 4), true);
    uint32_t pm = qd_new_pixmap(base, 32, bounds, 0);
    uint32_t p = heap_alloc(kPortRecordSize, true);
    qd_open_port(p, pm);
    qd_set_port(p);
    BitsView v = qd_bits_view(p);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) qd_put_pixel(v, x, y, kWhite);
    return p;
  }
  uint32_t pixel(int x, int y) const { return qd_get_pixel(qd_bits_view(port), x, y) & 0xFFFFFF; }
  // Pixels of a row: '#' the colour, '.' white, '?' anything else.
  std::string row(int y, int x0, int x1, uint32_t color) const {
    std::string s;
    for (int x = x0; x < x1; ++x) s += pixel(x, y) == color ? '#' : pixel(x, y) == kWhite ? '.' : '?';
    return s;
  }
  int count(uint32_t color) const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += pixel(x, y) == color;
    return n;
  }
  uint32_t point(int16_t x, int16_t y) {
    uint32_t p = new_global(4, 4);
    store<int16_t>(p, x);
    store<int16_t>(p + 2, y);
    return p;
  }
  // A 32-bit PixMap of w x h whose pixels are f(x, y); its master pointer.
  uint32_t texture(int w, int h, uint32_t (*f)(int, int)) {
    uint32_t base = heap_alloc(uint32_t(std::max(w, 1) * std::max(h, 1) * 4), true);
    uint32_t handle = qd_new_pixmap(base, 32, {0, 0, int16_t(h), int16_t(w)}, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) guest_write32(base + uint32_t((y * w + x) * 4), f(x, y));
    return handle;
  }

  uint16_t flags_of(int i) const { return load<uint16_t>(flags_array + 2 * uint32_t(i)); }
  void set_flags(int i, uint16_t f) { store<uint16_t>(flags_array + 2 * uint32_t(i), f); }
  void see(std::initializer_list<int> polygons) {
    for (int p : polygons) store<uint8_t>(bits + uint32_t(p >> 3), uint8_t(load<uint8_t>(bits + uint32_t(p >> 3)) | 1 << (p & 7)));
  }
  void set_options(uint16_t options) { game::world().set(game::world_state_data::game_options, options); }

  // The request render_overhead_map makes, then the map drawn.
  void render(int16_t scale, int16_t ox, int16_t oy, int w = kWidth, int h = kHeight) {
    game::Ref<overhead_map_data> d{request};
    d.set(overhead_map_data::origin_x, ox);
    d.set(overhead_map_data::origin_y, oy);
    d.set(overhead_map_data::mode, 2);
    d.set(overhead_map_data::scale, scale);
    d.set(overhead_map_data::half_width, int16_t(w / 2));
    d.set(overhead_map_data::half_height, int16_t(h / 2));
    d.set(overhead_map_data::width, int16_t(w));
    d.set(overhead_map_data::height, int16_t(h));
    d.set(overhead_map_data::top_left_x, 32767);
    d.set(overhead_map_data::top_left_y, 32767);
    d.set(overhead_map_data::bottom_right_x, -32767);
    d.set(overhead_map_data::bottom_right_y, -32767);
    call(game::_render_overhead_map, {request});
  }

  // An object of a kind at (x, y) in a polygon with an owner index.
  int32_t thing(int16_t kind, int16_t polygon, int16_t x, int16_t y, int16_t owner = 0, int16_t facing = 0) {
    int32_t o = place(kind, polygon, x, y);
    object(o).set(game::map_object::owner_index, owner);
    object(o).set(game::map_object::facing, facing);
    return o;
  }
  void set_monster_type(int m, int16_t type) { store<int16_t>(monster_array + 64u * uint32_t(m), type); }
  void add_note(int16_t x, int16_t y, int16_t polygon, const char* text) {
    int16_t n = game::world().get(game::world_state_data::annotation_count);
    uint32_t a = annotations + 72u * uint32_t(n);
    store<int16_t>(a, 0);
    store<int16_t>(a + 2, x);
    store<int16_t>(a + 4, y);
    store<int16_t>(a + 6, polygon);
    std::strncpy(reinterpret_cast<char*>(guest_ptr(a + 8)), text, 63);
    game::world().set(game::world_state_data::annotation_count, int16_t(n + 1));
  }

  uint32_t system_top = 0, qd_globals = 0, port = 0;
  uint32_t flags_array = 0, bits = 0, monster_array = 0, player_array = 0, annotations = 0, path_table = 0,
           request = 0;
};

// ---------------------------------------------------------------------------------------
// The primitives.

TEST_F(OverheadMapTest, RingsAndSinglePixelThings) {
  const uint32_t marker = rgb32(tables::things()[5].color);
  call(game::draw_overhead_thing, {point(50, 50), 0u, 5u, 3u});  // rings, radius 8
  EXPECT_EQ(row(50, 42, 59, marker), ".#.#.#.###.#.#.#.") << "frames 15, 11 and 7 wide, then a filled oval 3 wide";
  EXPECT_EQ(row(42, 42, 59, marker), ".................");
  EXPECT_EQ(pixel(50, 43), marker);
  EXPECT_EQ(pixel(50, 57), marker);
  EXPECT_EQ(pixel(50, 58), kWhite);

  const uint32_t square = rgb32(tables::things()[0].color);
  call(game::draw_overhead_thing, {point(100, 20), 0u, 0u, 1u});  // radius 1 at scale 1
  EXPECT_EQ(count(square), 1);
  EXPECT_EQ(pixel(100, 20), square);
}

TEST_F(OverheadMapTest, APlayerArrowAtScale1WithItsRearOnItsTipGoesToTheOtherRear) {
  // Front 4 (0 at scale 1), rear 16 (2 at scale 1) at 128 units from the facing.
  game::Ref<game::overhead_map_player_shape> shape{game::overhead_map_player_shapes.address + 6 * 7};
  shape.set(game::overhead_map_player_shape::front, 4);
  shape.set(game::overhead_map_player_shape::rear, 16);
  shape.set(game::overhead_map_player_shape::rear_theta, 128);
  // Moves only along the facing (0) and at 384: B (at 128) stays on the point.
  stand_in(game::translate_point2d, [](GuestContext& c) {
    int16_t d = int16_t(c.r[4]), angle = int16_t(c.r[5]);
    if (angle == 0) store<int16_t>(c.r[3], int16_t(load<int16_t>(c.r[3]) + d));
    if (angle == 384) store<int16_t>(c.r[3] + 2, int16_t(load<int16_t>(c.r[3] + 2) - d));
  });
  record(game::_get_player_color);
  call(game::draw_overhead_player, {point(30, 30), 0u, 7u, 1u});
  EXPECT_EQ(row(28, 29, 32, 0), ".#.");
  EXPECT_EQ(row(29, 29, 32, 0), ".#.");
  EXPECT_EQ(row(30, 29, 32, 0), ".#.");
  EXPECT_EQ(count(0), 3) << "a line from the tip to C, in the default foreground";
}

TEST_F(OverheadMapTest, TilesSitOnTheWorldGridAndStayInTheRegion) {
  // A 20 x 16 rectangle of screen endpoints, a 4 x 8 tile whose (0, 0) is red.
  const int16_t corners[4][2] = {{10, 10}, {30, 10}, {30, 26}, {10, 26}};
  uint32_t indexes = new_global(8, 4);
  for (int k = 0; k < 4; ++k) {
    store<int16_t>(endpoint(k) + 10, corners[k][0]);
    store<int16_t>(endpoint(k) + 12, corners[k][1]);
    store<int16_t>(indexes + 2 * uint32_t(k), int16_t(k));
  }
  uint32_t handle = texture(4, 8, [](int x, int y) -> uint32_t { return x == 0 && y == 0 ? 0xFF0000 : 0x0000FF; });
  call(game::draw_overhead_polygon, {4u, indexes, load<uint32_t>(handle), point(3, 5), 0u});
  // The region's own extent decides its edge pixels: within the outline every pixel is the
  // tile's, on the grid; outside the outline's box nothing changes.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint32_t tile = ((x + 3) % 4 == 0 && (y + 5) % 8 == 0) ? 0xFF0000 : 0x0000FF;
      if (x >= 10 && x < 30 && y >= 10 && y < 26) ASSERT_EQ(pixel(x, y), tile) << x << "," << y;
      else if (x < 10 || x > 30 || y < 10 || y > 26) ASSERT_EQ(pixel(x, y), kWhite) << x << "," << y;
      else ASSERT_TRUE(pixel(x, y) == tile || pixel(x, y) == kWhite) << x << "," << y;
    }
  // A tile of no width fills nothing (and ends).
  uint32_t empty = texture(0, 8, [](int, int) -> uint32_t { return 0x00FF00; });
  call(game::draw_overhead_polygon, {4u, indexes, load<uint32_t>(empty), point(3, 5), 0u});
  EXPECT_EQ(count(0x00FF00), 0);
}

// ---------------------------------------------------------------------------------------
// The map.

// A small level at scale 3: seen floors (one textured, one in a player's colour), the walls
// of the unseen ones, a note, a path, the player's arrow, a monster, an item and a piece of
// scenery, and the level's name.
TEST_F(OverheadMapTest, ASmallLevelAtScale3) {
  see({0, 1, 2, 3, 4, 6});
  for (int p : {0, 1, 2, 3, 4, 6}) set_flags(p, game::kPolygonIsVisible);
  game::Ref<game::polygon_data> centre = game::get_polygon(4);
  centre.set(game::polygon_data::floor_texture, 0x00001405);
  uint32_t handle = texture(8, 8, [](int x, int y) -> uint32_t { return ((x / 4 + y / 4) & 1) ? 0x806040 : 0x604020; });
  stand_in(game::get_shape_pixmap, [handle](GuestContext& c) { c.r[3] = handle; });
  game::get_polygon(3).set(game::polygon_data::type, 4);
  game::get_polygon(3).set(game::polygon_data::permutation, 2);
  stand_in(game::_get_player_color, [](GuestContext& c) {
    store<uint16_t>(c.r[4], 0x8000);
    store<uint16_t>(c.r[4] + 2, 0);
    store<uint16_t>(c.r[4] + 4, 0x8000);
  });
  stand_in(game::monster_index_to_player_index, [](GuestContext& c) { c.r[3] = 0; });
  game::world().set(game::world_state_data::player_count, 1);
  game::get_player(0).set(game::player_data::color, int16_t(3));

  set_options(game::kOverheadMapShowsPaths | game::kOverheadMapShowsItems | game::kOverheadMapShowsMonsters);
  thing(2, 4, 1536, 1536, 0, 64);        // the player's body (monster 0, type 0)
  set_monster_type(1, 5);
  thing(2, 1, 1536, 400, 1);             // a monster
  set_monster_type(2, 5);
  thing(2, 8, 2560, 2560, 2);            // a monster out of sight
  thing(5, 0, 512, 512, 1);              // an item
  thing(1, 2, 2560, 512, 0);             // scenery
  game::world().set(game::world_state_data::tick_count, 8);
  add_note(200, 2300, 6, "Hall");
  const int16_t waypoints[3][2] = {{512, 2560}, {1536, 2560}, {2560, 2048}};
  store<int16_t>(path_table, 1);
  store<int16_t>(path_table + 2, 3);
  for (int k = 0; k < 3; ++k) {
    store<int16_t>(path_table + 4 + 4u * uint32_t(k), waypoints[k][0]);
    store<int16_t>(path_table + 6 + 4u * uint32_t(k), waypoints[k][1]);
  }
  std::strcpy(reinterpret_cast<char*>(guest_ptr(map_info + 18)), "Test Level");

  // The map's caller paints the window black first.
  BitsView v = qd_bits_view(port);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) qd_put_pixel(v, x, y, 0);
  render(3, 1536, 1536);
  golden::Image image{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth * kHeight * 3))};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t v = pixel(x, y);
      uint8_t* p = &image.rgb[size_t((y * kWidth + x) * 3)];
      p[0] = uint8_t(v >> 16);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v);
    }
  // The note and the level name come from the host's outline fonts, whose glyphs differ
  // between the two platforms' rasterisers: each platform has its own image.
#ifdef _WIN32
  EXPECT_TRUE(golden::matches_golden(image, "overhead_map_scale_3_windows"));
#else
  EXPECT_TRUE(golden::matches_golden(image, "overhead_map_scale_3"));
#endif
  // The monster out of sight shows nowhere: its square would be at (112, 92).
  EXPECT_NE(pixel(112, 92), rgb32(tables::things()[1].color));
}

TEST_F(OverheadMapTest, NotesOnlyFromScale2AndTheOriginClamped) {
  std::vector<std::pair<int, int>> notes;
  stand_in(game::draw_overhead_annotation,
           [&notes](GuestContext& c) { notes.emplace_back(load<int16_t>(c.r[3]), load<int16_t>(c.r[3] + 2)); });
  add_note(512, 512, 0, "a");
  render(1, 1536, 1536);
  EXPECT_TRUE(notes.empty());
  render(2, -5000, 9000);
  game::Ref<overhead_map_data> d{request};
  EXPECT_EQ(d.get(overhead_map_data::origin_x), 0);
  EXPECT_EQ(d.get(overhead_map_data::origin_y), 3072);
  // At scale 2 a pixel is 64 units: (512 - 0) / 64 + 80, (512 - 3072) / 64 + 60.
  EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{88, 20}}));
}

TEST_F(OverheadMapTest, APolygonWithOnlyAVertexOnScreenIsFilled) {
  see({0});
  Recorded& fills = record(game::draw_overhead_polygon);
  render(3, 1300, 1300, 40, 40);  // polygon 0's centre at (-5, -5), its vertex (1024, 1024) at (11, 11)
  EXPECT_TRUE(flags_of(0) & game::kPolygonOnOverheadMap);
  ASSERT_EQ(fills.calls.size(), 1u);
  EXPECT_EQ(fills.calls[0].r[4], game::get_polygon(0).address + 8);
  EXPECT_FALSE(flags_of(8) & game::kPolygonOnOverheadMap);
}

TEST_F(OverheadMapTest, ThingsBlinkInTheirOwnPhaseAndMonstersNeedSight) {
  set_options(game::kOverheadMapShowsItems | game::kOverheadMapShowsMonsters);
  set_flags(0, game::kPolygonIsVisible);
  const int32_t a = thing(5, 0, 400, 400), b = thing(5, 0, 600, 600);
  set_monster_type(1, 5);
  thing(2, 8, 2560, 2560, 1);  // not in this frame's render tree
  Recorded& drawn = record(game::draw_overhead_thing);
  for (int32_t tick = 0; tick < 32; ++tick) {
    game::world().set(game::world_state_data::tick_count, tick);
    drawn.calls.clear();
    render(3, 1536, 1536);
    std::vector<int> types;
    for (const GuestContext& c : drawn.calls) types.push_back(int16_t(c.r[5]));
    const size_t want = size_t(((tick + a) & 8) != 0) + size_t(((tick + b) & 8) != 0);
    ASSERT_EQ(drawn.calls.size(), want) << "tick " << tick;
    for (int t : types) ASSERT_EQ(t, 0) << "tick " << tick;
  }
}

// A level of more endpoints and polygons than the flag table has words (8,192): those past
// it are copies of ones on the map's screen, polygon 0's one vertex on the screen is such a
// copy, and a note and a piece of scenery lie in polygons the table has no word for. The
// table's neighbours read as "visible, on the map" and stay as they were: nothing past the
// table is marked, nor drawn by what is read there.
TEST_F(OverheadMapTest, IndexesPastTheFlagTableAreOffTheMap) {
  constexpr int32_t kCount = 8200, kGuardWords = 1024;
  const map_builder::Map grid = mb::build(mb::grid(3, 1024));
  int corner = -1, vertex = -1;  // the endpoint at (1024, 1024), and polygon 0's vertex there
  for (size_t e = 0; e < grid.endpoints.size(); ++e)
    if (grid.endpoints[e].x == 1024 && grid.endpoints[e].y == 1024) corner = int(e);
  for (size_t k = 0; k < grid.polygons[0].endpoints.size(); ++k)
    if (grid.polygons[0].endpoints[k] == corner) vertex = int(k);
  ASSERT_TRUE(corner >= 0 && vertex >= 0);

  const uint32_t endpoints = new_global(kCount * game::endpoint_data::kSize, 4);
  for (int32_t e = 0; e < kCount; ++e)
    std::memcpy(guest_ptr(endpoints + uint32_t(e) * game::endpoint_data::kSize),
                &grid.epnt[size_t(e < int32_t(grid.endpoints.size()) ? e : corner) * game::endpoint_data::kSize],
                game::endpoint_data::kSize);
  const uint32_t polygons = heap_alloc(kCount * game::polygon_data::kSize, true);
  ASSERT_NE(polygons, 0u);
  for (int32_t p = 0; p < kCount; ++p)
    std::memcpy(guest_ptr(polygons + uint32_t(p) * game::polygon_data::kSize),
                guest_ptr(game::get_polygon(p < 9 ? p : 0).address), game::polygon_data::kSize);
  game::endpoints.set(endpoints);
  game::polygons.set(polygons);
  game::world().set(game::world_state_data::endpoint_count, kCount);
  game::world().set(game::world_state_data::polygon_count, kCount);
  constexpr int32_t kCornerCopy = 8197, kPolygonCopy = 8195;
  game::get_polygon(0).set(game::polygon_data::endpoint_indexes, uint32_t(vertex), kCornerCopy);
  bits = new_global(kCount / 8 + 1, 4);
  game::overhead_map_polygon_bits.set(bits);
  see({0, 9, kPolygonCopy});

  // The table with guard words on both sides.
  const uint32_t block = new_global(2 * (2 + game::kRenderFlagsCount + kGuardWords), 4);
  flags_array = block + 4;
  game::render_flags.set(flags_array);
  for (int32_t w = -2; w < 0; ++w) set_flags(w, 0x8001);
  for (int32_t w = game::kRenderFlagsCount; w < int32_t(game::kRenderFlagsCount) + kGuardWords; ++w) set_flags(w, 0x8001);
  const std::vector<uint8_t> before_table(guest_ptr(block), guest_ptr(flags_array));
  const uint32_t past = flags_array + 2 * game::kRenderFlagsCount;
  const std::vector<uint8_t> past_table(guest_ptr(past), guest_ptr(past) + 2 * kGuardWords);

  for (const int16_t polygon : {int16_t(9), int16_t(-1), int16_t(8192), int16_t(9000)}) add_note(400, 400, polygon, "n");
  set_options(game::kOverheadMapShowsItems);
  const int32_t kept = thing(1, 1, 1024, 1024), lost = thing(1, 1, 1040, 1040);
  object(kept).set(game::map_object::polygon, 9);
  object(lost).set(game::map_object::polygon, 9000);

  Recorded& fills = record(game::draw_overhead_polygon);
  Recorded& notes = record(game::draw_overhead_annotation);
  Recorded& things = record(game::draw_overhead_thing);
  render(3, 1300, 1300, 40, 40);  // polygon 0's centre off the screen, its vertex (1024, 1024) on it

  EXPECT_TRUE(std::equal(before_table.begin(), before_table.end(), guest_ptr(block))) << "written before the table";
  EXPECT_TRUE(std::equal(past_table.begin(), past_table.end(), guest_ptr(past))) << "written past the table";
  EXPECT_TRUE(flags_of(corner) & game::kEndpointOnOverheadMap);
  EXPECT_TRUE(flags_of(9) & game::kPolygonOnOverheadMap);
  EXPECT_FALSE(flags_of(0) & game::kPolygonOnOverheadMap) << "shown by a vertex with no flag word";
  std::vector<uint32_t> filled, types;
  for (const GuestContext& c : fills.calls) filled.push_back(c.r[4]);
  for (const GuestContext& c : things.calls) types.push_back(uint32_t(int16_t(c.r[5])));
  EXPECT_EQ(filled, std::vector<uint32_t>{game::get_polygon(9).address + 8});
  EXPECT_EQ(notes.calls.size(), 1u) << "only the note in polygon 9";
  EXPECT_EQ(types, std::vector<uint32_t>{uint32_t(game::kThingType4)}) << "only the scenery in polygon 9";
}

}  // namespace

}  // namespace VH_TEST_UNIT
