// Switching the item displays and the overhead map on and off, the item's collection and
// the movie's square, the map's controls and its frame, and the screen given back at the
// program's end (also before the world exists).
#include <string>
#include <vector>

#include "game/render/frame.h"
#include "screen_fixture.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using namespace screen_test;

namespace {

// Drives the switches for the item picture, the item movie and the overhead map, then the routine
// that gives the screen back. The fixture builds a view, an item table and a weapon record by hand
// and replaces or traces the routines the switches call, so a test sets fields, makes one call and
// reads the trace and the guest memory. The player's record names the current item, whose entry
// leads to a collection or a movie, and the view holds what is on display. Tests that need the
// real world and windows run the screen's set-up themselves.
constexpr int16_t kGraphicItem = 3, kMovieItem = 4;
constexpr char k_PaintRect[] = "PaintRect", k_CloseWindow[] = "CloseWindow", k_SetGWorld[] = "SetGWorld",
               k_RGBForeColor[] = "RGBForeColor", k_TextSize[] = "TextSize";

// Holds guest records at the offsets the game reads. Several tests change the view's width, height
// or flags, so they write such values again before each pass of a loop.
struct ScreenItemStatusTest : ScreenTest {
  uint32_t items = 0, weapons = 0;

  void SetUp() override {
    ScreenTest::SetUp();
    guest_write32(game::kWorldViewVariable, new_global(148, 4));
    // The view's width is at +68 and its height at +72, and the movie's square is centred by these
    // two.
    guest_write32(view() + 68, 640);
    guest_write32(view() + 72, 480);
    guest_write32(set_toc_slot(31124, 4), player);
    guest_write16(set_toc_slot(30944, 2), 1);
    set_toc_slot(30080, 28);
    set_toc_slot(30048, 32 * 1024);  // the collection headers
    // Eight records of 68 bytes, found as items + 68 * index. In each, the 16-bit value at +48
    // tells a picture from a movie, and the 32-bit value at +58 holds the shape descriptor or the
    // movie's number.
    items = new_global(68 * 8, 4);
    set_toc_word(16268, items);
    set_toc_half(16264, 8);  // eight item types
    guest_write16(items + 68 * kGraphicItem + 48, 3);
    guest_write16(items + 68 * kMovieItem + 48, 1);
    guest_write32(items + 68 * kMovieItem + 58, 3);
    // The low ten bits of a descriptor are the shape and the next ten the collection, so this is
    // shape 2 of collection 7.
    set_descriptor((7u << 10) | 2u);
    weapons = new_global(312, 4);
    // The current weapon is the 16-bit value at +2. Five is a value that the tests can find again
    // once it has been saved elsewhere.
    guest_write16(weapons + 2, 5);
    trace_routine(game::GetPlayerWeaponTable, "GetPlayerWeaponTable", weapons);
    for (auto [routine, name] : std::initializer_list<std::pair<HostRoutine, const char*>>{
             {game::precalculate_bit_depth_constants, "precalculate_bit_depth_constants"},
             {game::update_color_environment, "update_color_environment"},
             {game::unload_collection, "unload_collection"},
             {game::change_screen_mode, "change_screen_mode"},
             {game::toggle_player_item, "toggle_player_item"},
             {game::show_item_movie, "show_item_movie"},
             {game::_set_port_to_gworld, "_set_port_to_gworld"},
             {game::_set_port_to_screen_window, "_set_port_to_screen_window"},
             {game::_restore_port, "_restore_port"},
             {game::alert_user, "alert_user"}})
      trace_routine(routine, name);
    stand_in(game::load_collection, [this](GuestContext& c) {
      note("load_collection", c);
      c.r[3] = load_succeeds ? 1 : 0;
    });
    set_ticks(700);
  }
  bool load_succeeds = true;
  void set_descriptor(uint32_t d) { guest_write32(items + 68 * kGraphicItem + 58, d); }
  // A collection's header is 32 bytes long, and the value at +20 is nonzero once the collection is
  // loaded.
  uint32_t header(uint32_t collection) const { return game::collection_headers.address() + 32 * collection; }
  // Read as a signed value, since switching a display on or off resets it to -1.
  int16_t offset() const { return int16_t(guest_read16(toc_address(29042))); }
};

TEST_F(ScreenItemStatusTest, TheGraphicsCollectionIsLoadedOnceAndTheWeaponPutAway) {
  // Colour-table bits above the collection's ten do not reach past the headers.
  set_descriptor((3u << 20) | (7u << 10) | 2u);
  // The player's current item is the 16-bit index at +234, and 0xFFFF means none.
  guest_write16(player + 234, uint16_t(kGraphicItem));
  // Starts with a mark already set, so the zero expected below shows that the marks were really
  // cleared.
  guest_write16(header(7), 0x0004);
  call(game::set_item_graphic_status, {1});
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"precalculate_bit_depth_constants", "load_collection",
                                                     "update_color_environment", "GetPlayerWeaponTable"}));
  // The descriptor shifted right by ten is 3 * 1024 + 7 = 3079. Only its low ten bits, 7, may
  // select a header, as the room for headers ends after 1024 of them.
  EXPECT_EQ(first_call("load_collection").r[0], 7u);
  EXPECT_EQ(first_call("load_collection").r[1], 0u);
  EXPECT_EQ(guest_read16(header(7)), 0u) << "marked for loading, then the marks cleared";
  EXPECT_EQ(guest_read16(header(7) + 2), 0u);
  EXPECT_EQ(guest_read32(view() + 140), 2u);
  EXPECT_EQ(guest_read8(view() + 147), 1);
  // The weapon number is saved before -1 takes its place in the record, so that it can be given
  // back later.
  EXPECT_EQ(int16_t(guest_read16(toc_address(29040))), 5);
  EXPECT_EQ(int16_t(guest_read16(weapons + 2)), -1);
  EXPECT_EQ(guest_read32(toc_address(29032)), uint32_t(ticks()));
  EXPECT_EQ(offset(), -1);

  // Loaded already: nothing is loaded again.
  guest_write32(header(7) + 20, 0x1234);
  trace.clear();
  call(game::set_item_graphic_status, {1});
  EXPECT_EQ(trace_names(), std::vector<std::string>{"GetPlayerWeaponTable"});

  // Off: the collection unloaded.
  trace.clear();
  call(game::set_item_graphic_status, {0});
  // Switching off unloads by the header's address, whereas loading went by the collection's
  // number.
  EXPECT_EQ(trace_names(), std::vector<std::string>{"unload_collection"});
  EXPECT_EQ(first_call("unload_collection").r[0], header(7));
  EXPECT_EQ(guest_read32(view() + 140), 0u);
  EXPECT_EQ(guest_read8(view() + 147), 0);

  // No item: only the display variables.
  guest_write16(player + 234, 0xFFFF);
  guest_write32(view() + 140, 2);
  guest_write16(weapons + 2, 5);
  // Leaves a value other than -1, so the last check of this test shows a real reset. The new tick
  // count below serves the same purpose for the time stamp.
  set_toc_half(29042, 40);
  set_ticks(900);
  trace.clear();
  call(game::set_item_graphic_status, {1});
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(guest_read32(view() + 140), 2u);
  // Without an item the weapon stays in hand and the shape at +140 is kept, but the display flag,
  // the time stamp and the offset are still set.
  EXPECT_EQ(guest_read16(weapons + 2), 5u);
  EXPECT_EQ(guest_read8(view() + 147), 1);
  EXPECT_EQ(guest_read32(toc_address(29032)), 900u);
  EXPECT_EQ(offset(), -1);
}

TEST_F(ScreenItemStatusTest, ACollectionThatCannotBeLoadedIsFatal) {
  guest_write16(player + 234, uint16_t(kGraphicItem));
  load_succeeds = false;
  call(game::set_item_graphic_status, {1});
  ASSERT_EQ(count_calls("alert_user"), 1u);
  Call alert = first_call("alert_user");
  // The last argument is a 16-bit error code. Sign-extended, -1 becomes 0xFFFFFFFF, which lets it
  // stand in a list with the unsigned values.
  EXPECT_EQ((std::vector<uint32_t>{alert.r[0], alert.r[1], alert.r[2], uint32_t(int16_t(alert.r[3]))}),
            (std::vector<uint32_t>{0, 128, 14, 0xFFFFFFFFu}));
}

TEST_F(ScreenItemStatusTest, TheMovieSquareIsCentredInTheView) {
  guest_write16(player + 234, uint16_t(kMovieItem));
  struct Case {
    int16_t acceleration;
    int32_t width, height;
    QdRect box;
    const char* port;
  };
  // The square has sides of 200, centred by (size - 200) / 2 and rounded down. For 321 by 161,
  // left is 60 and top is -39 / 2, which gives -20 and not -19, so the square may start above the
  // view. With acceleration 1 the port is the window and the rectangle is a fixed {-1, -1, 0, 0}.
  const Case cases[] = {
      {0, 640, 480, {140, 220, 340, 420}, "_set_port_to_gworld"},
      {0, 321, 161, {-20, 60, 180, 260}, "_set_port_to_gworld"},
      {1, 640, 480, {-1, -1, 0, 0}, "_set_port_to_screen_window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    guest_write16(game::kScreenModeVariable + 2, uint16_t(c.acceleration));
    guest_write32(view() + 68, uint32_t(c.width));
    guest_write32(view() + 72, uint32_t(c.height));
    // Marks collection 5 as loaded, so that no load appears in the trace of this pass.
    guest_write32(header(5) + 20, 0x1234);
    trace.clear();
    call(game::set_item_movie_status, {1});
    EXPECT_EQ(trace_names(),
              (std::vector<std::string>{c.port, "show_item_movie", "_restore_port", "GetPlayerWeaponTable"}));
    Call show = first_call("show_item_movie");
    EXPECT_EQ(qd_read_rect(show.r[0]), c.box);
    EXPECT_EQ(show.r[1], 2u) << "the movie's index counts from 0";
    EXPECT_EQ(guest_read32(view() + 136), 2u);
    EXPECT_EQ(guest_read8(view() + 147), 1);
  }
  // The frame's collection is loaded first when it is not.
  guest_write32(header(5) + 20, 0);
  trace.clear();
  call(game::set_item_movie_status, {1});
  // The load is second in the trace, as the bit-depth constants are computed before it.
  EXPECT_EQ(trace_names()[1], "load_collection");
  EXPECT_EQ(first_call("load_collection").r[0], 5u);
  trace.clear();
  call(game::set_item_movie_status, {0});
  // Unlike the picture, the movie leaves its collection loaded when it is switched off, so no
  // traced routine runs.
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(guest_read32(view() + 136), 0u);
  EXPECT_EQ(guest_read8(view() + 147), 0);
  EXPECT_EQ(offset(), -1);
}

TEST_F(ScreenItemStatusTest, TheMapTakesItsModeAndGivesTheWholeModeBack) {
  uint32_t mode = game::kScreenModeVariable;
  // Gives all 28 bytes of the mode different values, so the comparison at the end catches a field
  // that was not saved or put back, including those that set_mode does not touch.
  for (uint32_t i = 0; i < 28; ++i) guest_write8(mode + i, uint8_t(0x40 + i));
  set_mode(3, 0, 0, 16, mode);
  std::vector<uint8_t> before(guest_ptr(mode), guest_ptr(mode) + 28);
  // The mode switch turns the map off, as change_screen_mode does.
  stand_in(game::change_screen_mode, [this](GuestContext& c) {
    note("change_screen_mode", c);
    guest_write8(view() + 144, 0);
  });
  // A nonzero movie number in the view means that a movie is open.
  guest_write32(view() + 136, 2);
  call(game::set_overhead_map_status, {1});
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"toggle_player_item", "change_screen_mode"}))
      << "an item movie closes first";
  EXPECT_EQ(first_call("toggle_player_item").r[0], player);
  EXPECT_EQ(first_call("change_screen_mode").r[0], mode);
  EXPECT_EQ(first_call("change_screen_mode").r[1], 1u);
  // Size 3 becomes 1 and high resolution is turned on while the map shows. Both go back to 3 and 0
  // when it closes.
  EXPECT_EQ(guest_read16(mode), 1u);
  EXPECT_EQ(guest_read8(mode + 4), 1);
  EXPECT_EQ(guest_read8(view() + 144), 1) << "set again after the mode switch";

  // toggle_player_item is only traced here and does not close the movie, so the test clears the
  // number itself.
  guest_write32(view() + 136, 0);
  trace.clear();
  call(game::set_overhead_map_status, {0});
  EXPECT_EQ(trace_names(), std::vector<std::string>{"change_screen_mode"});
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(mode), guest_ptr(mode) + 28), before);
  EXPECT_EQ(guest_read8(view() + 144), 0);

  for (int16_t size : {0, 1, 2, 7}) {
    guest_write16(mode, uint16_t(size));
    call(game::set_overhead_map_status, {1});
    // Size 2 is replaced by 1, as size 3 was above, while 0, 1 and the unknown 7 stay as they are.
    EXPECT_EQ(int16_t(guest_read16(mode)), size == 2 ? 1 : size);
    // Closes the map again, so the next size is saved afresh and not taken as part of a map that
    // is still open.
    call(game::set_overhead_map_status, {0});
  }
}

TEST_F(ScreenItemStatusTest, TheMapsOriginScaleAndFollowMode) {
  struct Move {
    int16_t at, by, to;
  };
  // The sum is limited to the range of 16 bits and does not wrap: -32700 - 100 would be -32800 and
  // becomes -32768, while -32600 - 100 = -32700 still fits.
  for (const Move& m : {Move{-32700, -100, -32768}, Move{-32600, -100, -32700}, Move{32700, 100, 32767},
                        Move{32600, 100, 32700}, Move{5, 0, 5}, Move{-32768, -1, -32768}, Move{32767, 1, 32767}}) {
    SCOPED_TRACE(testing::Message() << m.at << " by " << m.by);
    guest_write16(view() + 30, uint16_t(m.at));
    guest_write16(view() + 32, uint16_t(m.at));
    call(game::move_overhead_map_origin, {uint32_t(int32_t(m.by)), 0});
    EXPECT_EQ(int16_t(guest_read16(view() + 30)), m.to);
    // Moving along one axis must leave the other alone: +30 has changed and +32 still has its old
    // value.
    EXPECT_EQ(int16_t(guest_read16(view() + 32)), m.at);
    call(game::move_overhead_map_origin, {0, uint32_t(int32_t(m.by))});
    EXPECT_EQ(int16_t(guest_read16(view() + 32)), m.to);
  }
  guest_write32(view() + 128, 3);
  // The scale stops at 4, so the second step in changes nothing. On the way out it stops at 1 in
  // the same way.
  for (int32_t want : {4, 4}) {
    call(game::zoom_overhead_map_in);
    EXPECT_EQ(int32_t(guest_read32(view() + 128)), want);
  }
  for (int32_t want : {3, 2, 1, 1}) {
    call(game::zoom_overhead_map_out);
    EXPECT_EQ(int32_t(guest_read32(view() + 128)), want);
  }
  guest_write8(view() + 144, 1);
  guest_write8(view() + 145, 1);
  EXPECT_EQ(call(game::get_overhead_map_active), 1u);
  EXPECT_EQ(call(game::get_overhead_map_follow_mode), 1u);
  call(game::toggle_overhead_map_follow_mode);
  EXPECT_EQ(call(game::get_overhead_map_follow_mode), 0u);
  call(game::toggle_overhead_map_follow_mode);
  EXPECT_EQ(call(game::get_overhead_map_follow_mode), 1u);
}

TEST_F(ScreenItemStatusTest, TheMapIsDrawnOverItsBackgroundInTheWorld) {
  set_up_screen();
  trace_import<k_PaintRect>();
  trace_import<k_SetGWorld>();
  trace_import<k_RGBForeColor>();
  trace_import<k_TextSize>();
  std::vector<std::vector<uint8_t>> requests;
  stand_in(game::_render_overhead_map, [&](GuestContext& c) {
    note("_render_overhead_map", c);
    // Copies the 26 bytes of the request before changing them, because the test wants what the
    // drawer was given, while the lines below imitate what it leaves behind.
    requests.emplace_back(guest_ptr(c.r[3]), guest_ptr(c.r[3]) + 26);
    guest_write16(c.r[3], 1111);  // the drawer moves the origin
    guest_write16(c.r[3] + 2, 2222);
  });
  // The position at +24 and +26 is the viewer's and the one at +30 and +32 is the map's own
  // origin. The four values differ, so the request shows which pair was used.
  guest_write16(view() + 24, 500);
  guest_write16(view() + 26, uint16_t(-600));
  guest_write16(view() + 30, 10);
  guest_write16(view() + 32, 20);
  guest_write32(view() + 128, 2);
  guest_write32(view() + 84, 160);
  guest_write32(view() + 88, 120);
  guest_write32(view() + 68, 320);
  guest_write32(view() + 72, 240);
  uint32_t port = new_global(4, 4);
  run_handler("GetPort", {port});
  uint32_t before = guest_read32(port);

  for (uint8_t follow : {1, 0}) {
    SCOPED_TRACE(int(follow));
    guest_write8(view() + 145, follow);
    trace.clear();
    requests.clear();
    call(game::render_overhead_map, {view()});
    // The background is painted before the map, and colour and text size are set again afterwards,
    // all between the two SetGWorld calls that enter and leave the offscreen world.
    EXPECT_EQ(trace_names(), (std::vector<std::string>{"SetGWorld", "PaintRect", "_render_overhead_map",
                                                       "RGBForeColor", "TextSize", "SetGWorld"}));
    EXPECT_EQ(first_call("SetGWorld").r[0], game::world_gworld.get());
    // The port's rectangle lies 16 bytes into the port, so the whole offscreen world is painted.
    EXPECT_EQ(first_call("PaintRect").r[0], game::world_gworld.get() + 16);
    ASSERT_EQ(requests.size(), 1u);
    auto half = [&](int at) { return int16_t(wad_file::get_u16(requests[0], size_t(at))); };
    std::vector<int16_t> want_origin = follow ? std::vector<int16_t>{500, -600} : std::vector<int16_t>{10, 20};
    EXPECT_EQ((std::vector<int16_t>{half(0), half(2)}), want_origin);
    // From +10 on, the request repeats the view's half width, half height, width and height.
    EXPECT_EQ((std::vector<int16_t>{half(4), half(6), half(10), half(12), half(14), half(16)}),
              (std::vector<int16_t>{2, 2, 160, 120, 320, 240}));
    EXPECT_EQ((std::vector<int16_t>{half(18), half(20), half(22), half(24)}),
              (std::vector<int16_t>{32767, 32767, -32767, -32767}));
    // Following, the origin is the viewer's; otherwise it is where the drawer left it.
    EXPECT_EQ(int16_t(guest_read16(view() + 30)), follow ? 500 : 1111);
    EXPECT_EQ(int16_t(guest_read16(view() + 32)), follow ? -600 : 2222);
    run_handler("GetPort", {port});
    EXPECT_EQ(guest_read32(port), before) << "the port is given back";
    // The following pass overwrote the map's origin with the viewer's, so it must be put back
    // before the pass that expects 10 and 20.
    guest_write16(view() + 30, 10);
    guest_write16(view() + 32, 20);
  }
}

TEST_F(ScreenItemStatusTest, TheScreenIsGivenBackBeforeTheWorldExists) {
  trace_routine(game::ShowMenuBar, "ShowMenuBar");
  trace_routine(game::SetDepthGDSpec, "SetDepthGDSpec");
  trace_routine(game::myDisposeGWorld, "myDisposeGWorld");
  trace_routine(game::valkyrie_restore, "valkyrie_restore");
  trace_import<k_PaintRect>();
  trace_import<k_CloseWindow>();
  // The first set-up fails at the world: the fatal alert's exit runs the procedure, with
  // the windows made and no world yet.
  stand_in(game::myNewGWorld, [](GuestContext& c) { c.r[3] = uint32_t(-108); });
  // Here the fatal alert runs the exit procedure and then returns, so initialize_screen goes on
  // after a point where the game would have ended.
  stand_in(game::alert_user, [](GuestContext& c) {
    note("alert_user", c);
    game::restore_world_device(c);
  });
  stand_in_later_modules();
  // Keeps the real mode switch from running without a world once the set-up continues past the
  // alert.
  trace_routine(game::change_screen_mode, "change_screen_mode");
  call(game::initialize_screen, {prefs});
  ASSERT_EQ(game::world_gworld.get(), 0u);
  uint32_t screen = window(), backdrop = game::backdrop_window.get();
  ASSERT_NE(screen, 0u);
  std::vector<Call> at_exit;
  bool after_alert = false;
  for (const Call& k : trace) {
    // Calls are collected from the one after the alert, since the flag is updated only after the
    // test. The mode switch is left out because it belongs to the continuing set-up and not to the
    // exit procedure.
    if (after_alert && k.name != "change_screen_mode") at_exit.push_back(k);
    after_alert = after_alert || k.name == "alert_user";
  }
  std::vector<std::string> names;
  for (const Call& k : at_exit) names.push_back(k.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"PaintRect", "ShowMenuBar", "SetDepthGDSpec", "CloseWindow", "CloseWindow"}));
  // The checks below index this list, so a wrong length has to end the test here.
  ASSERT_EQ(at_exit.size(), 5u);
  EXPECT_EQ(at_exit[0].r[0], screen + 16);
  EXPECT_EQ(at_exit[2].r[0], game::saved_device_spec.address());
  EXPECT_EQ(at_exit[3].r[0], screen);
  EXPECT_EQ(at_exit[4].r[0], backdrop);

  // Nothing made yet at all: only the menu bar and the depth.
  game::world_gworld.set(0);
  game::screen_window.set(0);
  game::backdrop_window.set(0);
  // With acceleration 0, valkyrie_restore is not called either, which leaves just the two steps
  // that need no world or window.
  guest_write16(game::kScreenModeVariable + 2, 0);
  trace.clear();
  call(game::restore_world_device);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"ShowMenuBar", "SetDepthGDSpec"}));
}

TEST_F(ScreenItemStatusTest, TheScreenIsGivenBackAtTheEnd) {
  set_up_screen();
  trace_routine(game::ShowMenuBar, "ShowMenuBar");
  trace_routine(game::SetDepthGDSpec, "SetDepthGDSpec");
  trace_routine(game::myDisposeGWorld, "myDisposeGWorld");
  trace_routine(game::valkyrie_restore, "valkyrie_restore");
  trace_import<k_PaintRect>();
  trace_import<k_CloseWindow>();
  uint32_t world = game::world_gworld.get(), screen = window(), backdrop = game::backdrop_window.get();
  // With acceleration 1, valkyrie_restore must come first, before the window is painted and the
  // depth set back.
  guest_write16(game::kScreenModeVariable + 2, 1);
  trace.clear();
  call(game::restore_world_device);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"valkyrie_restore", "PaintRect", "ShowMenuBar", "SetDepthGDSpec",
                                                     "myDisposeGWorld", "CloseWindow", "CloseWindow"}));
  EXPECT_EQ(first_call("myDisposeGWorld").r[0], world);
  // CloseWindow appears twice and first_call finds just the first, so both are reached by
  // position: the screen window, then the backdrop.
  EXPECT_EQ(trace[5].r[0], screen);
  EXPECT_EQ(trace[6].r[0], backdrop);
}

}  // namespace

}  // namespace VH_TEST_UNIT
