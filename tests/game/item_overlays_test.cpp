// Screen items: opening and closing for the local and a remote player with the mode each
// needs, the test before a weapon is readied, the immediate close, and the two overlays'
// slides with TickCount stepped by the test, their ends, the hand-over and the drawing.
#include <cstring>
#include <string>
#include <vector>

#include "game/render/frame.h"
#include "game/world/world.h"
#include "screen_fixture.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using namespace screen_test;

namespace {

// Items 3 and 4 get their kind and display number in SetUp. The record of item 5 is left unwritten
// there, so it stands for an item with nothing to show.
constexpr int16_t kGraphicItem = 3, kMovieItem = 4, kNoDisplayItem = 5;
// 7 * 1024 + 2 = 7170. The tests expect the 7 back as the collection, but not the 2 as the shape:
// the frame's own shape, 9, is looked up through the animation data.
constexpr uint32_t kDescriptor = (7u << 10) | 2u;  // collection 7, high-level shape 2

// Lays out by hand the guest memory the item code reads and replaces its callees with recorders.
// State can then be set directly, such as an offset halfway through a slide, and one frame run
// from there.
struct ItemOverlayTest : ScreenTest {
  uint32_t items = 0, weapons = 0, animation = 0, definition = 0, shape = 0, corner = 0, polygons = 0;
  uint32_t destination = 0;
  // Copied as bytes at the moment of the call, so a record can still be examined after the routine
  // that built it has returned.
  std::vector<std::vector<uint8_t>> drawn;  // each texture_rectangle's record

  void SetUp() override {
    ScreenTest::SetUp();
    // The flags of interest reach up to +147, the last byte of this block. It is installed before
    // set_view, which writes through view().
    guest_write32(game::kWorldViewVariable, new_global(148, 4));
    set_view(640, 480);
    // Makes this player the local one. A player record at another address counts as remote, and
    // toggling it only flips its flag.
    guest_write32(set_toc_slot(31124, 4), player);
    guest_write16(set_toc_slot(30944, 2), 1);
    items = new_global(68 * 8, 4);
    set_toc_word(16268, items);
    set_toc_half(16264, 8);
    // The item table has 68 bytes an item: the kind at +48 (3 for a graphic, 1 for a movie) and at
    // +58 the word that says what to show.
    guest_write16(items + 68 * kGraphicItem + 48, 3);
    guest_write32(items + 68 * kGraphicItem + 58, kDescriptor);
    guest_write16(items + 68 * kMovieItem + 48, 1);
    guest_write32(items + 68 * kMovieItem + 58, 2);
    // +234 holds the item in view and +236 the next one asked for, with -1 for none. A next item
    // left set would make the overlay at rest close itself.
    guest_write16(player + 234, uint16_t(kGraphicItem));
    guest_write16(player + 236, 0xFFFF);
    // The weapon kept until the item has closed, -1 when none is waiting.
    set_toc_half(29040, 0xFFFF);
    weapons = new_global(312, 4);
    // Both halves start at -1. The first is the weapon in hand, which hides the graphic when set;
    // the second receives the kept weapon when the item closes.
    guest_write16(weapons, 0xFFFF);
    guest_write16(weapons + 2, 0xFFFF);
    trace_routine(game::GetPlayerWeaponTable, "GetPlayerWeaponTable", weapons);

    // The shapes: a 200 x 120 item graphic, the movie's 400 x 300 frame and its 40 x 30 corner.
    animation = new_global(64, 4);
    // The shape of the animation's first frame. Later checks look for this 9 where the
    // descriptor's 2 went in.
    guest_write16(animation + 50, 9);
    trace_routine(game::get_shape_animation_data, "get_shape_animation_data", animation);
    definition = new_global(34, 4);
    guest_write16(definition + 32, 1);
    trace_routine(game::get_collection_definition, "get_collection_definition", definition);
    // The minimum intensity 0x8000 is above the 0x6000 that get_light_intensity returns, so the
    // larger of the two can be told apart in the drawn record.
    shape = new_shape(0, 200, 0, 120, 0x8000);
    uint32_t frame_shape = new_shape(0, 400, 0, 300, 0x4000);
    corner = new_shape(0, 40, 0, 30, 0);
    // Collection 5 is the movie's frame, with shape 0 the frame itself and any other shape its
    // corner; other collections give the item graphic. The call is noted first because r3 carries
    // both the first argument and the result.
    stand_in(game::extended_get_shape_information, [this, frame_shape](GuestContext& c) {
      note("extended_get_shape_information", c);
      c.r[3] = c.r[3] == 5 ? (c.r[4] == 0 ? frame_shape : corner) : shape;
    });
    stand_in(game::extended_get_shape_bitmap_and_shading_table, [](GuestContext& c) {
      note("extended_get_shape_bitmap_and_shading_table", c);
      // The two results go out through pointers in r5 and r6. The values are markers to be found
      // again at +2 and +28 of the drawn record.
      guest_write32(c.r[5], 0xB17B17);
      guest_write32(c.r[6], 0x5AD5);
    });
    polygons = new_global(132 * 4, 4);
    guest_write32(set_toc_slot(31132, 4), polygons);
    // The view stands in polygon 2, whose half at +52 names light 6, so the light look-up must be
    // asked for 6.
    guest_write32(view() + 56, 2);
    guest_write16(polygons + 132 * 2 + 52, 6);
    trace_routine(game::get_light_intensity, "get_light_intensity", 0x6000);
    stand_in(game::texture_rectangle, [this](GuestContext& c) {
      note("texture_rectangle", c);
      drawn.emplace_back(guest_ptr(c.r[3]), guest_ptr(c.r[3]) + 38);
    });
    destination = new_global(32, 4);
    // These are traced and do nothing else. A mode read back after change_screen_mode is therefore
    // what the item code itself wrote, and a status routine leaves the view's status word as it
    // was.
    for (auto [routine, name] : std::initializer_list<std::pair<HostRoutine, const char*>>{
             {game::change_screen_mode, "change_screen_mode"},
             {game::stop_item_movie, "stop_item_movie"},
             {game::start_item_movie, "start_item_movie"},
             {game::blackout_world_window, "blackout_world_window"},
             {game::set_item_graphic_status, "set_item_graphic_status"},
             {game::set_item_movie_status, "set_item_movie_status"}})
      trace_routine(routine, name);
    set_ticks(1000);
    // The world record, last so that everything above keeps its place, with the count of
    // the polygons installed above.
    const uint32_t world = new_global(game::world_state_data::kSize, 4);
    guest_write32(set_toc_slot(31136, 4), world);
    game::world().set(game::world_state_data::polygon_count, 4);
  }

  uint32_t new_shape(int16_t left, int16_t right, int16_t top, int16_t bottom, int32_t minimum_intensity) {
    uint32_t s = new_global(24, 4);
    guest_write32(s + 2, uint32_t(minimum_intensity));
    guest_write16(s + 16, uint16_t(left));
    guest_write16(s + 18, uint16_t(right));
    guest_write16(s + 20, uint16_t(bottom));  // the overlay's bottom comes from +20, its top from +22
    guest_write16(s + 22, uint16_t(top));
    return s;
  }
  void set_view(int32_t width, int32_t height) {
    guest_write32(view() + 68, uint32_t(width));
    guest_write32(view() + 72, uint32_t(height));
  }
  // The slide's whole state is in this signed half: -1 asks for a slide in to begin, a positive
  // value is the pixels still to go, 0 is at rest, and -8 or lower is sliding out by that many
  // pixels. The movie also passes through -2 on arrival, and 0x7FFF marks a closed graphic waiting
  // for the next item.
  int16_t offset() const { return int16_t(guest_read16(toc_address(29042))); }
  void set_offset(int16_t o) { set_toc_half(29042, uint16_t(o)); }
  // The tick up to which the slide has been moved. The next step is 8 pixels for each tick since
  // then, so tests reset it after writing an offset by hand.
  uint32_t slide_tick() const { return guest_read32(toc_address(29032)); }
  void set_slide_tick(uint32_t t) { guest_write32(toc_address(29032), t); }
  uint16_t flags() const { return guest_read16(player + 2); }
  // 2 is open, 1 is closing and 0 is not shown; the movie's word below works the same way.
  int32_t graphic() const { return int32_t(guest_read32(view() + 140)); }
  int32_t movie() const { return int32_t(guest_read32(view() + 136)); }
  // Top of the last drawn overlay, or a sentinel when nothing was drawn this frame.
  int32_t frame_graphic(uint32_t advance_ticks) {
    set_ticks(ticks() + advance_ticks);
    // The list keeps growing over a test, so only a change in its size tells whether this frame
    // drew; back() alone could be an earlier frame's record.
    size_t before = drawn.size();
    call(game::render_item_graphic, {view(), destination});
    // The top is the big-endian half at +8: bytes 0x01 0x69 give 361. The cast to int16_t keeps a
    // top above the view negative.
    return drawn.size() == before ? kNotDrawn : int16_t(drawn.back()[8] << 8 | drawn.back()[9]);
  }
  int32_t frame_movie(uint32_t advance_ticks) {
    set_ticks(ticks() + advance_ticks);
    size_t before = drawn.size();
    call(game::render_item_movie, {view(), destination});
    return drawn.size() == before ? kNotDrawn : int16_t(drawn.back()[8] << 8 | drawn.back()[9]);
  }
  // Outside the range of int16_t, so no top read from a record can equal it.
  static constexpr int32_t kNotDrawn = 99999;
  // The traced calls but the shape look-ups and the drawing.
  std::vector<std::string> names_of_interest() const {
    std::vector<std::string> names;
    for (const Call& c : trace)
      if (c.name != "get_shape_animation_data" && c.name != "get_collection_definition" &&
          !c.name.starts_with("extended_get_shape") && c.name != "get_light_intensity" && c.name != "texture_rectangle")
        names.push_back(c.name);
    return names;
  }
  // The order differs from set_mode, which takes the acceleration second. The default of 0 selects
  // the sliding overlays and not the Valkyrie path.
  void set_mode_in_use(int16_t size, uint8_t high_resolution, int16_t acceleration = 0) {
    set_mode(size, acceleration, high_resolution, 8, game::kScreenModeVariable);
  }
  int16_t size_in_use() const { return int16_t(guest_read16(game::kScreenModeVariable)); }
  uint8_t high_resolution_in_use() const { return guest_read8(game::kScreenModeVariable + 4); }
};

// An item needs high resolution and size 0 or 1. Any other size becomes 1, and the mode is changed
// only when the size or the resolution really differs.
TEST_F(ItemOverlayTest, OpeningSetsTheModeAndClosingStartsTheSlide) {
  struct Case {
    const char* what;
    int16_t size;
    uint8_t high_resolution;
    int16_t size_open;
    bool mode_changed;
  };
  const Case cases[] = {
      {"size 0 stays 0", 0, 1, 0, false},
      {"size 0 at low resolution", 0, 0, 0, true},
      {"size 3 at low resolution", 3, 0, 1, true},
      {"size 2 at high resolution", 2, 1, 1, true},
      {"size 1 at high resolution", 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_mode_in_use(c.size, c.high_resolution);
    // Clears the open flag left by the case before, or the toggle would close instead of open.
    guest_write16(player + 2, 0);
    trace.clear();
    call(game::toggle_player_item, {player});
    EXPECT_EQ(flags(), game::kPlayerScreenItemOpen);
    EXPECT_EQ(size_in_use(), c.size_open);
    EXPECT_EQ(high_resolution_in_use(), 1);
    // The size and resolution from before the opening are kept here, even when nothing had to
    // change, because the close restores the mode from them.
    EXPECT_EQ(int16_t(guest_read16(toc_address(29028))), c.size);
    EXPECT_EQ(guest_read8(toc_address(29044)), c.high_resolution);
    ASSERT_EQ(count_calls("change_screen_mode"), c.mode_changed ? 1u : 0u);
    if (c.mode_changed) {
      EXPECT_EQ(first_call("change_screen_mode").r[0], game::kScreenModeVariable);
      EXPECT_EQ(first_call("change_screen_mode").r[1], 0u);
    }
  }

  // Closing: only at rest or sliding in; the graphic and the movie start closing.
  guest_write32(view() + 140, 2);
  guest_write32(view() + 136, 2);
  // A negative offset means the close has already begun, so a second toggle must not restart it.
  set_offset(-8);
  trace.clear();
  call(game::toggle_player_item, {player});
  EXPECT_TRUE(trace.empty()) << "already sliding out";
  // Interrupted while still 30 pixels from rest, the slide out nevertheless starts from -8, with
  // its tick taken from the present.
  set_offset(30);
  set_ticks(2000);
  call(game::toggle_player_item, {player});
  EXPECT_EQ(graphic(), 1);
  EXPECT_EQ(movie(), 1);
  EXPECT_EQ(trace_names(), std::vector<std::string>{"stop_item_movie"});
  EXPECT_EQ(offset(), -8);
  EXPECT_EQ(slide_tick(), 2000u);
  EXPECT_EQ(flags(), game::kPlayerScreenItemOpen) << "the flag stays until the slide ends";
}

TEST_F(ItemOverlayTest, WhenTogglingDoesNothingOrOnlyFlipsTheFlag) {
  // Size 3 at low resolution would have to change if the item opened, so an untouched size shows
  // that the toggle stopped early.
  set_mode_in_use(3, 0);
  struct Case {
    const char* what;
    uint16_t flags;
    int16_t item;
    uint8_t map;
  };
  for (const Case& c : {Case{"the map shown", 0, kGraphicItem, 1}, Case{"a dead player", 0x0020, kGraphicItem, 0},
                        Case{"no item", 0, -1, 0}, Case{"an item without a display", 0, kNoDisplayItem, 0}}) {
    SCOPED_TRACE(c.what);
    guest_write16(player + 2, c.flags);
    guest_write16(player + 234, uint16_t(c.item));
    guest_write8(view() + 144, c.map);
    trace.clear();
    call(game::toggle_player_item, {player});
    EXPECT_EQ(flags(), c.flags);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(size_in_use(), 3);
  }
  guest_write8(view() + 144, 0);
  uint32_t remote = new_global(436, 4);
  guest_write16(remote + 234, uint16_t(kGraphicItem));
  // Two toggles in a row, on and then off. Neither may touch the local screen, its mode or the
  // saved size.
  for (uint16_t expected : {0x0080, 0x0000}) {
    call(game::toggle_player_item, {remote});
    EXPECT_EQ(guest_read16(remote + 2), expected);
  }
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(size_in_use(), 3);
  EXPECT_EQ(guest_read16(toc_address(29028)), 0u);

  // The Valkyrie path blacks the window out and keeps its resolution.
  set_mode_in_use(2, 0, 1);
  guest_write16(player + 2, 0);
  guest_write16(player + 234, uint16_t(kGraphicItem));
  trace.clear();
  call(game::toggle_player_item, {player});
  // The window is blacked out before the mode changes, and the order is part of the check.
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"blackout_world_window", "change_screen_mode"}));
  EXPECT_EQ(high_resolution_in_use(), 0);
}

TEST_F(ItemOverlayTest, AWeaponWaitsForTheItemToClose) {
  // With the toggle only traced, the statuses stay as each case sets them, and the kept weapon is
  // seen to be written by item_is_not_open itself.
  trace_routine(game::toggle_player_item, "toggle_player_item");
  struct Case {
    int16_t next;
    int32_t graphic, movie;
    uint32_t result;
    bool toggled;
  };
  // Only an open item (status 2) with no next item is toggled shut, and weapon 6 is then kept for
  // later. One already closing (status 1) is just waited for, and a pending next item refuses the
  // weapon without keeping it. The answer is 1 only when neither display is up.
  const Case cases[] = {{5, 2, 0, 0, false}, {-1, 2, 0, 0, true},  {-1, 0, 2, 0, true},
                        {-1, 1, 0, 0, false}, {-1, 0, 1, 0, false}, {-1, 0, 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.next << " " << c.graphic << " " << c.movie);
    guest_write16(player + 236, uint16_t(c.next));
    guest_write32(view() + 140, uint32_t(c.graphic));
    guest_write32(view() + 136, uint32_t(c.movie));
    set_toc_half(29040, 0xFFFF);
    trace.clear();
    EXPECT_EQ(call(game::item_is_not_open, {6}), c.result);
    EXPECT_EQ(count_calls("toggle_player_item"), c.toggled ? 1u : 0u);
    EXPECT_EQ(int16_t(guest_read16(toc_address(29040))), c.toggled ? 6 : -1);
  }
}

TEST_F(ItemOverlayTest, CloseOpenScreenItemEndsAtOnce) {
  struct Case {
    int32_t graphic, movie;
    std::vector<std::string> calls;
  };
  for (const Case& c : {Case{2, 0, {"set_item_graphic_status"}}, Case{0, 1, {"set_item_movie_status"}},
                        Case{1, 2, {"set_item_graphic_status", "set_item_movie_status"}}, Case{0, 0, {}}}) {
    guest_write32(view() + 140, uint32_t(c.graphic));
    guest_write32(view() + 136, uint32_t(c.movie));
    // The low bit rides along to show that closing clears 0x0080 alone. With nothing on display
    // even that bit stays set.
    guest_write16(player + 2, 0x0081);
    set_offset(40);
    trace.clear();
    call(game::CloseOpenScreenItem);
    EXPECT_EQ(trace_names(), c.calls);
    for (const Call& k : trace) EXPECT_EQ(k.r[0], 0u);
    EXPECT_EQ(flags(), c.calls.empty() ? 0x0081 : 0x0001);
    EXPECT_EQ(offset(), 40) << "no slide";
  }
}

TEST_F(ItemOverlayTest, TheGraphicSlidesInEightPixelsATickAndOutAgain) {
  set_mode_in_use(1, 1);
  set_toc_half(29028, 3);      // opened from size 3
  guest_write8(toc_address(29044), 0);  // at low resolution
  guest_write16(player + 2, 0x0080);
  guest_write32(view() + 140, 2);
  // Set by hand so that the end of the slide out can be seen to clear it.
  guest_write8(view() + 147, 1);
  set_toc_half(29040, 4);
  set_offset(-1);
  set_slide_tick(ticks());
  // At rest the 200 x 120 shape lies at the left edge, its bottom one row below the view.
  EXPECT_EQ(frame_graphic(0), 480) << "starts just below the view";
  EXPECT_EQ(offset(), 119);
  // Sliding in, the step comes before the drawing: 119 - 80 = 39 and 361 + 39 = 400. The next 80
  // pixels would overshoot and are cut off at 0.
  EXPECT_EQ(frame_graphic(10), 400) << "ten ticks move it 80 pixels";
  EXPECT_EQ(offset(), 39);
  EXPECT_EQ(frame_graphic(10), 361) << "and it never goes past its rest";
  EXPECT_EQ(offset(), 0);
  EXPECT_EQ(frame_graphic(30), 361);

  // The record handed to the texturer.
  const std::vector<uint8_t>& r = drawn.back();
  auto half = [&](int at) { return int16_t(wad_file::get_u16(r, size_t(at))); };
  auto word = [&](int at) { return wad_file::get_u32(r, size_t(at)); };
  EXPECT_EQ(half(0), 0) << "flags";
  EXPECT_EQ(word(2), 0xB17B17u);
  // The rectangle runs left, top, right, bottom, while the extents checked next run in pairs, 0 to
  // 640 across and 0 to 480 down.
  EXPECT_EQ((std::vector<int16_t>{half(6), half(8), half(10), half(12)}), (std::vector<int16_t>{0, 361, 200, 481}));
  EXPECT_EQ((std::vector<int16_t>{half(14), half(16), half(18), half(20), half(22)}),
            (std::vector<int16_t>{0, 640, 0, 480, 0}));
  EXPECT_EQ(word(24), 0x8000u) << "the shape's minimum over the polygon's light";
  EXPECT_EQ(word(28), 0x5AD5u);
  EXPECT_EQ(half(32), 3);
  EXPECT_EQ(half(34), 0);
  EXPECT_EQ(r[36], 0);
  EXPECT_EQ(r[37], 0);
  EXPECT_EQ(first_call("get_light_intensity").r[0], 6u);
  EXPECT_EQ(first_call("get_collection_definition").r[0], 7u);
  EXPECT_EQ(first_call("extended_get_shape_information").r[0], 7u);
  EXPECT_EQ(first_call("extended_get_shape_information").r[1], 9u);
  EXPECT_EQ(first_call("extended_get_shape_bitmap_and_shading_table").r[4], 0u);

  // Closing: the slide out, and the end once the top passes the view's bottom.
  call(game::toggle_player_item, {player});
  EXPECT_EQ(graphic(), 1);
  EXPECT_EQ(frame_graphic(0), 369);
  // Sliding out, the frame is drawn at the old offset of -8 and only then moved by 5 * 8 = 40. The
  // new offset of -48 shows in the next frame, at 409.
  EXPECT_EQ(frame_graphic(5), 369) << "the move comes before the step";
  EXPECT_EQ(frame_graphic(0), 361 + 48);
  set_offset(-119);
  set_slide_tick(ticks());
  EXPECT_EQ(frame_graphic(0), 480) << "a top at the view's bottom is still drawn";
  // One pixel further puts the top at 481, past the view's 480, and the display ends without
  // drawing.
  set_offset(-120);
  trace.clear();
  EXPECT_EQ(frame_graphic(0), kNotDrawn);
  EXPECT_EQ(flags(), 0) << "closed";
  EXPECT_EQ(guest_read8(view() + 147), 0);
  // The weapon table is read twice: first to see whether a weapon in hand hides the graphic, and
  // last to hand back the kept one once the mode is restored.
  EXPECT_EQ(names_of_interest(), (std::vector<std::string>{"GetPlayerWeaponTable", "set_item_graphic_status",
                                                            "change_screen_mode", "GetPlayerWeaponTable"}));
  EXPECT_EQ(first_call("change_screen_mode").r[1], 1u) << "back from size 3: a repaint";
  EXPECT_EQ(size_in_use(), 3);
  EXPECT_EQ(high_resolution_in_use(), 0);
  EXPECT_EQ(guest_read16(weapons + 2), 4u) << "the kept weapon is given back";
}

TEST_F(ItemOverlayTest, AClosedGraphicWaitsForTheNextItemAndAWeaponInHandHidesIt) {
  guest_write16(player + 2, 0x0080);
  guest_write32(view() + 140, 2);
  set_offset(0);
  guest_write16(player + 236, uint16_t(kMovieItem));
  EXPECT_EQ(frame_graphic(0), 369) << "a next item closes the one at rest";
  EXPECT_EQ(graphic(), 1);
  // Well past the end at -120. With a next item pending, the flag, the status and the mode are all
  // left alone, so the screen stays ready for that item.
  set_offset(-200);
  trace.clear();
  EXPECT_EQ(frame_graphic(0), kNotDrawn);
  EXPECT_EQ(offset(), 0x7FFF);
  EXPECT_EQ(flags(), 0x0080);
  EXPECT_EQ(names_of_interest(), std::vector<std::string>{"GetPlayerWeaponTable"}) << "nothing closes yet";

  guest_write16(weapons, 2);
  // Needed because the offset was left at 0x7FFF above.
  set_offset(0);
  set_ticks(5000);
  EXPECT_EQ(frame_graphic(0), kNotDrawn);
  // The tick is kept up to date while the graphic is hidden, so the hidden time does not count as
  // movement when it shows again.
  EXPECT_EQ(slide_tick(), uint32_t(ticks()));
  guest_write16(weapons, 0xFFFF);
  guest_write8(view() + 144, 1);
  EXPECT_EQ(frame_graphic(0), kNotDrawn) << "nor under the map";
}

TEST_F(ItemOverlayTest, TheMovieFrameArrivesStartsTheMovieAndLeavesWhenItEnds) {
  set_mode_in_use(0, 1);
  set_toc_half(29028, 0);
  guest_write8(toc_address(29044), 1);
  guest_write16(player + 234, uint16_t(kMovieItem));
  guest_write16(player + 2, 0x0080);
  guest_write32(view() + 136, 2);
  guest_write32(view() + 104, 1);
  set_offset(-1);
  set_slide_tick(ticks());
  Recorded& done = record(game::is_done_item_movie, 0);
  // The 400 x 300 frame rests at left 0, top 181.
  EXPECT_EQ(frame_movie(0), 480);
  EXPECT_EQ(offset(), 299);
  // 37 ticks are 296 pixels, which leaves 299 - 296 = 3. One more tick would overshoot, so the
  // frame stops at its rest of 181.
  EXPECT_EQ(frame_movie(37), 480 - 296);
  EXPECT_EQ(frame_movie(1), 181) << "arrived: at rest";
  // Arrival takes a frame of its own: -2 is left behind, and the next frame, with the overlay
  // already drawn at rest, turns it into 0 and starts the movie.
  EXPECT_EQ(offset(), -2);
  trace.clear();
  EXPECT_EQ(frame_movie(1), 181);
  EXPECT_EQ(offset(), 0);
  ASSERT_EQ(count_calls("start_item_movie"), 1u);
  uint32_t box = first_call("start_item_movie").r[0];
  // The box is the frame's rectangle drawn in by the 40 x 30 corner on each side: 181 + 30 = 211,
  // 0 + 40 = 40, 481 - 30 = 451 and 400 - 40 = 360.
  EXPECT_EQ(qd_read_rect(box), (QdRect{211, 40, 451, 360})) << "inside by the corner, 320 x 240";
  // The end of the movie is not asked about in the frame that starts it, only from the next one
  // on.
  EXPECT_TRUE(done.calls.empty());

  const std::vector<uint8_t>& r = drawn.back();
  EXPECT_EQ(r[0], 0x80) << "flag 0x8000 with the tinted view";
  EXPECT_EQ(first_call("extended_get_shape_bitmap_and_shading_table").r[0], 5u);
  EXPECT_EQ(first_call("extended_get_shape_bitmap_and_shading_table").r[1], 0u);
  EXPECT_EQ(first_call("extended_get_shape_bitmap_and_shading_table").r[4], 1u);

  EXPECT_EQ(frame_movie(1), 181);
  EXPECT_EQ(done.calls.size(), 1u) << "playing";
  done.result = 1;
  trace.clear();
  // The frame is still drawn at rest when the movie turns out to have ended; the stop comes after,
  // and the slide out begins from -8.
  EXPECT_EQ(frame_movie(1), 181);
  EXPECT_EQ(trace_names().back(), "stop_item_movie");
  EXPECT_EQ(offset(), -8);

  // The frame's slide out ends 8 pixels earlier than the graphic's.
  set_offset(-291);
  set_slide_tick(ticks());
  // 181 + 291 = 472 is the last top drawn, 8 short of the view's 480. At -292 the top would be 473
  // and the display ends.
  EXPECT_EQ(frame_movie(0), 472);
  set_offset(-292);
  trace.clear();
  EXPECT_EQ(frame_movie(0), kNotDrawn);
  EXPECT_EQ(names_of_interest(), (std::vector<std::string>{"set_item_movie_status", "change_screen_mode"}));
  EXPECT_EQ(first_call("change_screen_mode").r[1], 0u) << "back to size 0: no repaint";
  EXPECT_EQ(size_in_use(), 0);
  EXPECT_EQ(flags(), 0);
}

TEST_F(ItemOverlayTest, AnOpenItemClosesForASteppedScreenSize) {
  // The screen module's size keys close an open item through toggle_player_item.
  set_mode_in_use(1, 1);
  set_toc_half(29028, 2);
  guest_write16(player + 2, 0x0080);
  guest_write32(view() + 140, 2);
  set_offset(0);
  EXPECT_EQ(call(game::set_old_screen_mode, {1}), 1u);
  EXPECT_EQ(graphic(), 1);
  EXPECT_EQ(offset(), -8);
  // The closing status alone holds the weapon back here, without a second toggle.
  EXPECT_EQ(call(game::item_is_not_open, {3}), 0u) << "still closing";
}

// ---------------------------------------------------------------------------------------
// The same displays on the Valkyrie path: drawn straight onto the screen, without a slide.

struct ValkyrieItemTest : ItemOverlayTest {
  std::vector<std::pair<uint32_t, QdRect>> shapes;  // descriptor and rectangle of each shape drawn
  void SetUp() override {
    ItemOverlayTest::SetUp();
    trace_routine(game::_set_port_to_screen_window, "_set_port_to_screen_window");
    trace_routine(game::_restore_port, "_restore_port");
    trace_routine(game::render_screen, "render_screen");
    stand_in(game::_draw_screen_shape_scaled, [this](GuestContext& c) {
      note("_draw_screen_shape_scaled", c);
      // The rectangle is read during the call, as the guest memory behind r4 may be used again
      // afterwards.
      shapes.push_back({c.r[3], qd_read_rect(c.r[4])});
    });
    set_mode_in_use(1, 0, game::kValkyrieAcceleration);
    set_toc_half(29028, 3);  // the size before the item opened
    guest_write16(player + 2, 0x0080);
    guest_write8(view() + 147, 1);
    set_offset(-1);
  }
  // Leaves out the port switching and the shape drawing as well, so what remains is the order of
  // the calls that stop, close or redraw.
  std::vector<std::string> drawing_calls() const {
    std::vector<std::string> names;
    for (const std::string& n : names_of_interest())
      if (n != "_set_port_to_screen_window" && n != "_draw_screen_shape_scaled" && n != "_restore_port")
        names.push_back(n);
    return names;
  }
  // Checks shared by the graphic and the movie. The caller has to clear the trace just before the
  // closing draw, because first_call looks at the earliest match.
  void expect_closed(const char* status_routine) {
    EXPECT_EQ(first_call(status_routine).r[0], 0u);
    EXPECT_EQ(int32_t(first_call("render_screen").r[0]), -1);
    EXPECT_EQ(first_call("change_screen_mode").r[1], 1u);
    EXPECT_EQ(size_in_use(), 3) << "the size before the item opened";
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(guest_read8(view() + 147), 0);
  }
};

TEST_F(ValkyrieItemTest, TheGraphicIsDrawnCentredInTheWindowAndClosesForTheNextItem) {
  guest_write32(view() + 140, 2);
  call(game::DrawItemValkyrie);
  // There is no slide here: a single draw takes the offset from -1 straight to 0.
  EXPECT_EQ(offset(), 0);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].first, (7u << 10) | 9u) << "the first frame's shape of the item's collection";
  // (320 - 120) / 2 = 100 from the top and (640 - 200) / 2 = 220 from the left.
  EXPECT_EQ(shapes[0].second, (QdRect{100, 220, 220, 420})) << "200 x 120 centred in the 640 x 320 window";
  EXPECT_EQ(trace_names()[trace_names().size() - 3], "_set_port_to_screen_window");
  EXPECT_EQ(trace_names().back(), "_restore_port");

  // The overhead map: only the tick is kept.
  guest_write8(view() + 144, 1);
  set_ticks(1234);
  call(game::DrawItemValkyrie);
  EXPECT_EQ(shapes.size(), 1u);
  EXPECT_EQ(slide_tick(), ticks());
  guest_write8(view() + 144, 0);

  // A next item asked for: black, then the display ends and the frame is drawn again.
  guest_write16(player + 236, uint16_t(kMovieItem));
  trace.clear();
  call(game::DrawItemValkyrie);
  EXPECT_EQ(drawing_calls(), (std::vector<std::string>{"blackout_world_window", "set_item_graphic_status",
                                                        "change_screen_mode", "render_screen"}));
  EXPECT_EQ(shapes.size(), 1u);
  expect_closed("set_item_graphic_status");
}

TEST_F(ValkyrieItemTest, TheMovieStartsInsideItsFrameAndTheDisplayEndsWhenItHasPlayed) {
  guest_write16(player + 234, uint16_t(kMovieItem));
  guest_write32(view() + 136, 2);
  Recorded& done = record(game::is_done_item_movie, 0);
  call(game::DrawMovieValkyrie);
  EXPECT_EQ(offset(), 0);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].first, 5u << 10);
  EXPECT_EQ(shapes[0].second, (QdRect{10, 120, 310, 520}));
  ASSERT_EQ(count_calls("start_item_movie"), 1u);
  // Again the frame drawn in by its corner: 10 + 30, 120 + 40, 310 - 30 and 520 - 40.
  EXPECT_EQ(qd_read_rect(first_call("start_item_movie").r[0]), (QdRect{40, 160, 280, 480}));
  call(game::DrawMovieValkyrie);
  EXPECT_EQ(count_calls("start_item_movie"), 1u) << "started once";
  EXPECT_EQ(done.calls.size(), 2u);

  done.result = 1;
  trace.clear();
  call(game::DrawMovieValkyrie);
  EXPECT_EQ(drawing_calls(), (std::vector<std::string>{"stop_item_movie"}));
  // Closing takes two draws. This one stops the movie and marks the close with -8; the next finds
  // the mark, ends the display and restores the mode.
  EXPECT_EQ(offset(), -8);
  trace.clear();
  call(game::DrawMovieValkyrie);
  // The movie still reports that it is done, so the stop is called a second time before the
  // display ends.
  EXPECT_EQ(drawing_calls(), (std::vector<std::string>{"stop_item_movie", "set_item_movie_status", "change_screen_mode",
                                                        "render_screen"}));
  expect_closed("set_item_movie_status");
}


// A slide-out stalled for thousands of ticks (a pause or a dialog within the half-second
// slide) ends at its next frame as any slide-out does, however far past the view's bottom
// the stall would carry it: never coming round to an overlay sliding in while it closes.
TEST_F(ItemOverlayTest, AStalledSlideOutEndsInsteadOfComingRound) {
  set_mode_in_use(1, 1);
  set_toc_half(29028, 1);
  guest_write8(toc_address(29044), 1);
  // Each stall strains 16 bits differently. 4090 ticks give an offset of -32728, which fits, but a
  // top of 361 + 32728 = 33089, which does not. 5000 give -40008, which would wrap to 25528 and
  // look like a slide in. 8191 give -65536, which would wrap to 0 and look like rest.
  for (uint32_t stall : {4090u, 5000u, 8191u}) {
    for (bool is_movie : {false, true}) {
      SCOPED_TRACE(testing::Message() << stall << (is_movie ? " movie" : " graphic"));
      guest_write16(player + 2, 0x0080);
      guest_write32(view() + 140, is_movie ? 0 : 1);
      guest_write32(view() + 136, is_movie ? 1 : 0);
      set_offset(-8);
      set_slide_tick(ticks());
      trace.clear();
      const int32_t rest = is_movie ? 181 : 361;  // the frame and the graphic at rest
      // The stalled frame itself still shows the old offset of -8, since a slide out is drawn
      // before it is moved.
      EXPECT_EQ(is_movie ? frame_movie(stall) : frame_graphic(stall), rest + 8);
      EXPECT_LT(offset(), 0) << "still sliding out";
      // No ticks pass here, so the end comes from the offset the stalled frame left behind.
      EXPECT_EQ(is_movie ? frame_movie(0) : frame_graphic(0), kNotDrawn);
      EXPECT_EQ(flags(), 0) << "closed";
      EXPECT_EQ(count_calls(is_movie ? "set_item_movie_status" : "set_item_graphic_status"), 1u);
    }
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
