// One frame: the view taken from the viewed player, the field of view and the effects that
// lead to it, the overhead map and screen items kept in step (the hand-over to a waiting
// item), the bitmap over the world's locked pixels, and the drawing by video path.
#include <string>
#include <vector>

#include "game/hooks.h"
#include "game/render/frame.h"
#include "screen_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using namespace screen_test;

namespace {

// Indexes into the item table that SetUp builds, both below its count of 8. The records differ in
// the halfword at +48, 3 for the graphic and 1 for the movie, and the map and item test expects a
// different status routine to be called for each.
constexpr int16_t kGraphicItem = 3, kMovieItem = 4;

// Runs render_screen on a small hand-written player, world record, item table and weapon block,
// with the routines it calls recorded in `trace`. A test writes guest memory, clears the trace,
// calls render_screen, then checks both the fields left behind and the order of the recorded
// calls.
struct RenderScreenTest : ScreenTest {
  uint32_t world_record = 0, items = 0, weapons = 0;

  void SetUp() override {
    ScreenTest::SetUp();
    set_up_screen();
    guest_write32(set_toc_slot(31124, 4), player);
    world_record = new_global(604, 4);
    guest_write32(set_toc_slot(31136, 4), world_record);
    // This 2 is the value that mark_inventory_display_as_dirty and GetPlayerWeaponTable are later
    // expected to receive as their first argument.
    guest_write16(set_toc_slot(30944, 2), 2);
    items = new_global(68 * 8, 4);
    set_toc_word(16268, items);
    // The count must agree with the eight 68-byte records allocated above.
    set_toc_half(16264, 8);
    guest_write16(items + 68 * kGraphicItem + 48, 3);
    guest_write32(items + 68 * kGraphicItem + 58, 0x1C02);
    guest_write16(items + 68 * kMovieItem + 48, 1);
    guest_write32(items + 68 * kMovieItem + 58, 2);
    weapons = new_global(312, 4);
    // From here 0xFFFF means none: no current item at +234, no waiting item at +236, no kept
    // weapon in the halfword 29040, and likewise no effect running at view + 108. A test that
    // leaves these alone starts with nothing to switch or hand over.
    guest_write16(player + 234, 0xFFFF);
    guest_write16(player + 236, 0xFFFF);
    set_toc_half(29040, 0xFFFF);
    guest_write32(view() + 108, uint32_t(-1));
    for (auto [routine, name] : std::initializer_list<std::pair<HostRoutine, const char*>>{
             {game::set_overhead_map_status, "set_overhead_map_status"},
             {game::set_item_graphic_status, "set_item_graphic_status"},
             {game::set_item_movie_status, "set_item_movie_status"},
             {game::toggle_player_item, "toggle_player_item"},
             {game::mark_inventory_display_as_dirty, "mark_inventory_display_as_dirty"},
             {game::initialize_view_data, "initialize_view_data"},
             {game::myLockPixels, "myLockPixels"},
             {game::myUnlockPixels, "myUnlockPixels"},
             {game::render_view, "render_view"},
             {game::DrawItemValkyrie, "DrawItemValkyrie"},
             {game::DrawMovieValkyrie, "DrawMovieValkyrie"},
             {game::valkyrie_initialize_invisible_video_buffer, "valkyrie_initialize_invisible_video_buffer"},
             {game::valkyrie_switch_to_invisible_video_buffer, "valkyrie_switch_to_invisible_video_buffer"}})
      trace_routine(routine, name);
    // Traced apart from the others because it needs an answer: it gives back the `weapons` block,
    // so a test can read at weapons + 2 which weapon was restored.
    trace_routine(game::GetPlayerWeaponTable, "GetPlayerWeaponTable", weapons);
    // update_screen is caught through a routine hook instead, but noted in the same trace, so its
    // place among the other calls can still be compared.
    game::set_routine_hook(game::Hooked::update_screen, [](GuestContext& c) -> uint32_t {
      note("update_screen", c);
      return 1;
    });
    // Must stay last, so that calls recorded during the set-up are not counted as part of a frame.
    trace.clear();
  }
  void TearDown() override {
    // The hook is set outside the fixture's own members, so it is taken off here before the base
    // class tears down; otherwise it would stay set for whatever runs next.
    game::set_routine_hook(game::Hooked::update_screen, nullptr);
    ScreenTest::TearDown();
  }
  Ref<game::view_data> v() const { return Ref<game::view_data>{view()}; }
  // Reads the pointer anew at each call, so it follows the variable if the bitmap is replaced.
  uint32_t bitmap() const { return guest_read32(game::kWorldBitmapVariable); }
  void set_acceleration(int16_t a) { guest_write16(game::kScreenModeVariable + 2, uint16_t(a)); }
  // Keeps the order and the repeats of the calls that remain, so a routine called twice appears
  // twice.
  std::vector<std::string> names_except(std::initializer_list<const char*> left_out) const {
    std::vector<std::string> names;
    for (const Call& c : trace) {
      bool keep = true;
      for (const char* n : left_out) keep = keep && c.name != n;
      if (keep) names.push_back(c.name);
    }
    return names;
  }
};

TEST_F(RenderScreenTest, TheViewFollowsThePlayerAndIsDrawnOverTheLockedPixels) {
  using V = game::view_data;
  guest_write32(world_record, 12345);
  // This flag and the nonzero halfword at +90 are set together here and cleared together for the
  // second frame: shading mode 1 and override 20 become 0 and -1.
  guest_write16(player + 2, 0x0100);
  guest_write16(player + 48, 1000);
  guest_write16(player + 50, uint16_t(-2000));
  guest_write16(player + 52, 300);
  // Chosen for its top bit: 0x8001 is 32769 unsigned but -32767 as a signed halfword, so a copy
  // without sign extension would show.
  guest_write16(player + 54, 0x8001);
  guest_write16(player + 60, 128);
  guest_write16(player + 62, uint16_t(-20));
  guest_write32(player + 82, 0x00018000);
  guest_write16(player + 90, 7);
  // 80 is already right for a player without extravision, so initialize_view_data is not called
  // and the exact list of calls below holds.
  guest_write32(view() + 60, 80);
  // The tick count is taken as a signed halfword: 0xFFFF arrives in the view as -1, not 65535.
  call(game::render_screen, {0xFFFF});

  EXPECT_EQ(v().get(V::ticks_elapsed), -1);
  EXPECT_EQ(v().get(V::tick_count), 12345);
  EXPECT_EQ(v().get(V::yaw), 128);
  EXPECT_EQ(v().get(V::pitch), -20);
  EXPECT_EQ(v().get(V::maximum_depth_intensity), 0x00018000);
  EXPECT_EQ(v().get(V::shading_mode), 1);
  EXPECT_EQ(v().get(V::transfer_mode_override), 20);
  EXPECT_EQ(v().get(V::origin_x), 1000);
  EXPECT_EQ(v().get(V::origin_y), -2000);
  EXPECT_EQ(v().get(V::origin_z), 300);
  EXPECT_EQ(v().get(V::origin_polygon_index), -32767) << "sign-extended";

  // Drawing and copying must both fall between the lock and the unlock, because the bitmap's row
  // addresses point straight into the locked pixels.
  EXPECT_EQ(trace_names(),
            (std::vector<std::string>{"myLockPixels", "render_view", "update_screen", "myUnlockPixels"}));
  EXPECT_EQ(first_call("myLockPixels").r[0], game::world_gworld.get());
  EXPECT_EQ(first_call("render_view").r[0], view());
  EXPECT_EQ(first_call("render_view").r[1], bitmap());
  EXPECT_EQ(first_call("myUnlockPixels").r[0], game::world_gworld.get());

  // The bitmap: the view's size over the world's pixels, one row address a row.
  uint32_t pm = guest_read32(guest_read32(game::world_gworld.get() + 2));
  // The top two bits of a pixel map's row bytes are flags, not length, so they are masked off.
  uint32_t row_bytes = guest_read16(pm + 4) & 0x3FFF;
  Ref<game::bitmap_definition> b{bitmap()};
  EXPECT_EQ(b.get(game::bitmap_definition::width), v().get(V::screen_width));
  EXPECT_EQ(b.get(game::bitmap_definition::height), v().get(V::screen_height));
  EXPECT_EQ(uint32_t(b.get(game::bitmap_definition::bytes_per_row)), row_bytes);
  EXPECT_EQ(b.get(game::bitmap_definition::flags), 0);
  // Row 0 starts at the pixel map's base address, and row 5 lies five full strides further,
  // padding included.
  EXPECT_EQ(game::bitmap_row(bitmap(), 0), guest_read32(pm));
  EXPECT_EQ(game::bitmap_row(bitmap(), 5), guest_read32(pm) + 5 * row_bytes);

  // The screen's colour table takes the world's seed.
  uint32_t screen_pm = guest_read32(guest_read32(window() + 2));
  // The pixel map holds a handle to its colour table, hence the two reads to reach the table,
  // whose first long is the seed.
  uint32_t world_table = guest_read32(guest_read32(pm + 42));
  // QuickDraw takes tables with equal seeds as the same colours, so a copy between the two needs
  // no colour translation.
  EXPECT_EQ(guest_read32(guest_read32(guest_read32(screen_pm + 42))), guest_read32(world_table));

  // Without the flags the view is neither tinted nor overridden.
  guest_write16(player + 2, 0);
  guest_write16(player + 90, 0);
  call(game::render_screen, {2});
  EXPECT_EQ(v().get(V::ticks_elapsed), 2);
  EXPECT_EQ(v().get(V::shading_mode), 0);
  EXPECT_EQ(v().get(V::transfer_mode_override), -1);
}

TEST_F(RenderScreenTest, TheFieldOfViewWaitsForTheEffectThatLeadsToIt) {
  struct Case {
    const char* what;
    int16_t extravision;
    int32_t effect, before, after;
  };
  // The target is 130 with extravision and 80 without. A different value is replaced at once
  // unless the running effect leads to that same target: effect 2 leads to 130, effect 3 to 80. So
  // 90 with extravision stays under effect 2, while 130 without it drops to 80 under the same
  // effect.
  const Case cases[] = {
      {"extravision widens it", 30, -1, 80, 130},
      {"while the closing effect runs it is left", 0, 3, 100, 100},
      {"the first frame without the effect sets it", 0, -1, 100, 80},
      {"while the opening effect runs it is left", 30, 2, 90, 90},
      {"the opening effect does not lead to 80", 0, 2, 130, 80},
      {"already right", 0, -1, 80, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guest_write16(player + 92, uint16_t(c.extravision));
    guest_write32(view() + 108, uint32_t(c.effect));
    guest_write32(view() + 60, uint32_t(c.before));
    trace.clear();
    call(game::render_screen, {1});
    EXPECT_EQ(int32_t(guest_read32(view() + 60)), c.after);
    // The view's derived data is rebuilt exactly when the field of view changes, and left alone
    // when it was already right or is still being animated.
    EXPECT_EQ(count_calls("initialize_view_data"), c.after != c.before ? 1u : 0u);
    if (c.after != c.before) {
      EXPECT_EQ(first_call("initialize_view_data").r[0], view());
    }
  }
}

TEST_F(RenderScreenTest, OtherVideoPathsDrawNothingButLockAndUnlock) {
  for (int16_t acceleration : {2, -1}) {
    SCOPED_TRACE(acceleration);
    set_acceleration(acceleration);
    // A marker over the start of the bitmap record: if these paths filled in its size or row
    // addresses, the bytes would change.
    for (uint32_t i = 0; i < 40; ++i) guest_write8(bitmap() + i, 0xAB);
    guest_write32(world_record, 777);
    trace.clear();
    call(game::render_screen, {1});
    EXPECT_EQ(trace_names(), (std::vector<std::string>{"myLockPixels", "myUnlockPixels"}));
    EXPECT_EQ(guest_read32(view() + 38), 777u) << "the view is still updated";
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(guest_read8(bitmap() + i), 0xAB) << i;
  }
}

TEST_F(RenderScreenTest, TheValkyriePathDrawsByWhatIsShown) {
  set_acceleration(1);
  struct Case {
    const char* what;
    uint16_t flags;
    uint8_t map;
    int32_t graphic, movie;
    std::vector<std::string> drawing;
    // Whether the path fills in the bitmap record. The view drawn into the invisible buffer leaves
    // it as it was.
    bool bitmap_set;
  };
  const Case cases[] = {
      {"the view into the invisible buffer", 0, 0, 0, 0,
       {"valkyrie_initialize_invisible_video_buffer", "render_view", "valkyrie_switch_to_invisible_video_buffer"},
       false},
      {"the map drawn twice and copied", 0x0004, 1, 0, 0, {"render_view", "render_view", "update_screen"}, true},
      {"an item graphic", 0x0080, 0, 2, 0, {"DrawItemValkyrie"}, true},
      {"an item movie", 0x0080, 0, 0, 2, {"DrawMovieValkyrie"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guest_write16(player + 2, c.flags);
    guest_write8(view() + 144, c.map);
    guest_write32(view() + 140, uint32_t(c.graphic));
    guest_write32(view() + 136, uint32_t(c.movie));
    // A set-up bitmap has 0 in this halfword, so a surviving 0x1234 shows that the record was not
    // touched.
    guest_write16(bitmap() + 6, 0x1234);
    trace.clear();
    call(game::render_screen, {1});
    std::vector<std::string> want{"myLockPixels"};
    want.insert(want.end(), c.drawing.begin(), c.drawing.end());
    want.push_back("myUnlockPixels");
    // The item switching calls are left out because the next test covers them; here the drawing
    // between lock and unlock is what counts.
    EXPECT_EQ(names_except({"set_item_graphic_status", "set_item_movie_status", "GetPlayerWeaponTable"}), want);
    EXPECT_EQ(guest_read16(bitmap() + 6), c.bitmap_set ? 0 : 0x1234);
  }
}

TEST_F(RenderScreenTest, TheMapAndTheItemsFollowThePlayersRequests) {
  struct Case {
    const char* what;
    uint16_t flags;
    uint8_t map;
    int16_t item, next;
    // Goes to the halfword 29042. With 0x7FFF the current item counts as closed and a waiting one
    // may take over; with -8 it is still sliding and the next has to wait.
    int16_t offset;
    int32_t graphic, movie;
    int16_t saved_weapon;
    std::vector<std::string> calls;
    int16_t item_after;
  };
  const Case cases[] = {
      {"the map asked for", 0x0004, 0, -1, -1, 0, 0, 0, -1, {"set_overhead_map_status"}, -1},
      {"the map no longer asked for", 0, 1, -1, -1, 0, 0, 0, -1, {"set_overhead_map_status"}, -1},
      {"the map shown as asked", 0x0004, 1, -1, -1, 0, 0, 0, -1, {}, -1},
      {"an open graphic item is switched on", 0x0080, 0, kGraphicItem, -1, -1, 0, 0, -1, {"set_item_graphic_status"},
       kGraphicItem},
      {"a graphic already on", 0x0080, 0, kGraphicItem, -1, 0, 2, 0, -1, {}, kGraphicItem},
      {"an open movie item is switched on", 0x0080, 0, kMovieItem, -1, -1, 0, 0, -1, {"set_item_movie_status"},
       kMovieItem},
      {"a closed item hands over to the next", 0x0080, 0, kGraphicItem, kMovieItem, 0x7FFF, 1, 0, 6,
       {"set_item_graphic_status", "mark_inventory_display_as_dirty", "GetPlayerWeaponTable", "set_item_movie_status"},
       kMovieItem},
      {"no item yet: the next is switched on at once", 0x0080, 0, -1, kGraphicItem, 0, 0, 0, -1,
       {"mark_inventory_display_as_dirty", "set_item_graphic_status"}, kGraphicItem},
      {"closed with nothing waiting", 0x0080, 0, kGraphicItem, -1, 0x7FFF, 1, 0, -1, {}, kGraphicItem},
      {"a next item waits while the open one slides", 0x0080, 0, kGraphicItem, kMovieItem, -8, 1, 0, -1, {},
       kGraphicItem},
      {"the flag cleared under an open graphic", 0, 0, kGraphicItem, -1, 0, 2, 0, -1, {"toggle_player_item"},
       kGraphicItem},
      {"and under both", 0, 0, kGraphicItem, -1, 0, 2, 2, -1, {"toggle_player_item", "toggle_player_item"},
       kGraphicItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so every input is written again each time and nothing is
    // carried over from the case before.
    guest_write16(player + 2, c.flags);
    guest_write8(view() + 144, c.map);
    guest_write16(player + 234, uint16_t(c.item));
    guest_write16(player + 236, uint16_t(c.next));
    set_toc_half(29042, uint16_t(c.offset));
    guest_write32(view() + 140, uint32_t(c.graphic));
    guest_write32(view() + 136, uint32_t(c.movie));
    set_toc_half(29040, uint16_t(c.saved_weapon));
    // Reset to -1 so that a weapon restored in an earlier case cannot pass for one restored in
    // this one.
    guest_write16(weapons + 2, 0xFFFF);
    trace.clear();
    call(game::render_screen, {1});
    EXPECT_EQ(names_except({"myLockPixels", "myUnlockPixels", "render_view", "update_screen"}), c.calls);
    EXPECT_EQ(int16_t(guest_read16(player + 234)), c.item_after);
    for (const Call& k : trace) {
      if (k.name == "set_overhead_map_status") {
        // The argument is the new state, the opposite of what the view showed: 1 when the map was
        // off, 0 when it was on.
        EXPECT_EQ(k.r[0], c.map ? 0u : 1u);
      } else if (k.name == "toggle_player_item") {
        EXPECT_EQ(k.r[0], player);
      } else if (k.name == "mark_inventory_display_as_dirty" || k.name == "GetPlayerWeaponTable") {
        EXPECT_EQ(k.r[0], 2u);
      }
    }
    // True for the cases where the waiting item became the current one; the waiting slot must then
    // be empty, or the hand-over would repeat on the next frame.
    if (c.next != -1 && c.item_after == c.next) {
      EXPECT_EQ(int16_t(guest_read16(player + 236)), -1);
      // Switched off for the old item (when there was one), on for the new one.
      std::vector<uint32_t> switches;
      for (const Call& k : trace)
        if (k.name.starts_with("set_item_")) switches.push_back(k.r[0]);
      // The old item goes off before the new one comes on. From graphic to movie this gives 0 then
      // 1; with no old item, just 1.
      EXPECT_EQ(switches, (c.item == -1 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{0, 1}));
      // With 6 kept, the weapon block must hold 6 again. With -1 kept the weapon table is not even
      // fetched, and the -1 written before the call remains.
      EXPECT_EQ(int16_t(guest_read16(weapons + 2)), c.saved_weapon) << "the kept weapon is given back";
    }
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
