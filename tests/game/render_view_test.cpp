// Screen messages (set_message and their compaction and drawing) and one frame of the 3D
// view (render_view), through real guest calls with the frame's stages stood in.
#include <string>

#include "game/hooks.h"
#include "game/render/render_objects.h"
#include "platform/platform.h"
#include "support/game_fixture.h"
#include "support/render_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;

// The hook of update_view_data: it must see every frame, and may answer for the body.
std::vector<uint32_t> hooked_views;
// Guest arguments arrive in registers from r3 up, so r3 here is the view passed to
// update_view_data. A plain function cannot reach the fixture, so the record is kept at namespace
// scope.
uint32_t hook(GuestContext& c) {
  hooked_views.push_back(c.r[3]);
  return 1;
}

struct RenderViewTest : GameTest {
  std::vector<std::string> steps;
  uint32_t view = 0, destination = 0, preferences = 0, flags_block = 0;

  void SetUp() override {
    GameTest::SetUp();
    platform::set_clocks(tick_clock::test_clock, nullptr);
    // Time moves only through set_ticks. Starting at 1000, a message of duration 100 expires at
    // 1100.
    set_ticks(1000);
    render_test::place_screen_messages();
    view = new_global(game::view_data::kSize, 4);
    destination = new_global(64, 4);
    preferences = new_global(38, 4);
    guest_write32(set_toc_slot(30936, 4), preferences);
    flags_block = new_global(game::kRenderFlagsCount * 2, 4);
    guest_write32(set_toc_slot(30768, 4), flags_block);
    // The returned lambda copies `this` and the literal's pointer, so it stays valid after `step`
    // goes out of scope at the end of SetUp.
    auto step = [this](const char* name) { return [this, name](GuestContext&) { steps.push_back(name); }; };
    stand_in(game::build_render_tree, step("tree"));
    stand_in(game::render_overhead_map, step("overhead map"));
    stand_in(game::sort_render_tree, step("sort"));
    stand_in(game::build_render_object_list, step("objects"));
    stand_in(game::render_tree, step("raster"));
    stand_in(game::render_viewer_sprite_layer, step("sprites"));
    stand_in(game::render_item_graphic, step("item graphic"));
    stand_in(game::render_item_movie, step("item movie"));
    // The high half is set on purpose: a caller that used more than the low 16 bits of the height
    // would place the second line far off.
    stand_in(game::_get_font_line_height, [](GuestContext& c) { c.r[3] = 0x00010000 | (c.r[3] == 4 ? 12 : 9); });
    // Each row is top, left, bottom, right. Size 2 gives 360 - 120 = 240 high and 560 - 80 = 480
    // wide, the 0..240 w480 of the texts below. The mask only keeps the index inside the table.
    stand_in(game::calculate_destination_frame, [](GuestContext& c) {
      const int16_t frame[4][4] = {{0, 0, 480, 640}, {80, 0, 400, 640}, {120, 80, 360, 560}, {160, 160, 320, 480}};
      for (uint32_t k = 0; k < 4; ++k) store<int16_t>(c.r[5] + 2 * k, frame[c.r[3] & 3][k]);
    });
    stand_in(game::_set_port_to_gworld, step("port"));
    stand_in(game::_restore_port, step("restore"));
    // r3 is the text and r4 its rectangle, logged as top..bottom and, after the w, the right edge;
    // r5 to r7 are flags, font and colour.
    stand_in(game::_draw_screen_text, [this](GuestContext& c) {
      steps.push_back("text '" + std::string(reinterpret_cast<const char*>(guest_ptr(c.r[3]))) + "' at " +
                      std::to_string(load<int16_t>(c.r[4])) + ".." + std::to_string(load<int16_t>(c.r[4] + 4)) + " w" +
                      std::to_string(load<int16_t>(c.r[4] + 6)) + " flags " + std::to_string(int16_t(c.r[5])) + " font " +
                      std::to_string(int16_t(c.r[6])) + " colour " + std::to_string(int16_t(c.r[7])));
    });
    // The list outlives each fixture, so frames of an earlier test would otherwise be counted
    // here.
    hooked_views.clear();
    game::set_routine_hook(game::Hooked::update_view_data, hook);
  }
  // The hook and the clocks are global, so they are unset before the next test.
  void TearDown() override {
    game::set_routine_hook(game::Hooked::update_view_data, nullptr);
    platform::set_clocks(nullptr, nullptr);
    GameTest::TearDown();
  }
  void message(const std::string& text, uint32_t duration) { call(game::set_message, {put_cstring(text), duration}); }
  std::string text(int slot) const {
    const uint32_t at = slot == 1 ? game::message_text_1.address() : slot == 2 ? game::message_text_2.address() : game::message_text_3.address();
    return reinterpret_cast<const char*>(guest_ptr(at));
  }
  uint32_t expiry(int slot) const {
    return slot == 1 ? game::message_expiry_1.get() : slot == 2 ? game::message_expiry_2.get() : game::message_expiry_3.get();
  }
  // Clears the log first, so the result holds the steps of this frame alone.
  std::vector<std::string> frame() {
    steps.clear();
    call(game::render_view, {view, destination});
    return steps;
  }
};

TEST_F(RenderViewTest, AFrameDrawsTheWorldThenTheItemOverlayThenTheMessages) {
  store<uint16_t>(flags_block + 2 * 8191, 0xFFFF);
  store<int32_t>(view + 52, 7);
  store<int32_t>(view + 136, 1);
  // With no message held, the port is neither set nor restored.
  EXPECT_EQ(frame(), (std::vector<std::string>{"tree", "sort", "objects", "raster", "sprites", "item movie"}));
  EXPECT_EQ(hooked_views, (std::vector<uint32_t>{view}));
  EXPECT_EQ(load<uint16_t>(flags_block + 2 * 8191), 0);  // render_flags cleared, to the last word
  EXPECT_EQ(load<int32_t>(view + 52), 7);                                  // the caller's elapsed ticks
  // With the overhead map: the tree still, no world, the item graphic before the movie.
  store<uint8_t>(view + 144, 1);
  // The word at +136 is still 1 from the first frame, yet no item movie step is expected: the
  // graphic takes its place.
  store<int32_t>(view + 140, 1);
  message("Door locked", 30);
  EXPECT_EQ(frame(), (std::vector<std::string>{"tree", "overhead map", "item graphic", "port",
                                               "text 'Door locked' at 0..480 w640 flags 8 font 4 colour 10", "restore"}));
  EXPECT_EQ(hooked_views.size(), 2u);
}

TEST_F(RenderViewTest, MessagesTakeTheFirstFreeSlotAndTheOldestIsLost) {
  message("one", 100);
  message("two", 100);
  message("three", 100);
  // The clock has not moved, so all three slots are still live; the texts shift up one and the new
  // one takes slot 3.
  message("four", 100);
  EXPECT_EQ(text(1), "two");
  EXPECT_EQ(text(2), "three");
  EXPECT_EQ(text(3), "four");
  EXPECT_EQ(expiry(3), 1100u);
  // Long texts are cut to 63 characters.
  set_ticks(2000);
  // Tick 2000 is past every expiry of 1100, so slot 1 is free again.
  message(std::string(70, 'x'), 100);
  EXPECT_EQ(text(1), std::string(63, 'x'));
}

TEST_F(RenderViewTest, MessagesMoveUpAsSlotsAboveThemExpire) {
  store<int16_t>(preferences, 2);  // the frame 480 wide, font 5
  message("first", 10);
  message("second", 100);
  set_ticks(1005);
  EXPECT_EQ(frame(), (std::vector<std::string>{"tree", "sort", "objects", "raster", "sprites", "port",
                                               "text 'first' at 0..240 w480 flags 8 font 5 colour 10",
                                               "text 'second' at 9..249 w480 flags 8 font 5 colour 10", "restore"}));
  // At its expiry a message is neither drawn nor free; past it, the next moves up.
  set_ticks(1010);
  // Five steps are the world stages alone. The second message, live until 1100, is not drawn
  // either, because the first still holds slot 1 at tick 1010.
  EXPECT_EQ(frame().size(), 5u);
  set_ticks(1011);
  const std::vector<std::string> s = frame();
  // Index 6 follows the five world stages and the port step.
  EXPECT_EQ(s[6], "text 'second' at 0..240 w480 flags 8 font 5 colour 10");
  // The expiry moves up together with its text.
  EXPECT_EQ(expiry(1), 1100u);
  // A message of duration 0 is never drawn.
  set_ticks(2000);
  // It expires at 2000 + 0, the current tick, so it is already at its expiry in the first frame.
  message("gone", 0);
  EXPECT_EQ(frame().size(), 5u);
  set_ticks(2001);
  EXPECT_EQ(frame().size(), 5u);
}

TEST_F(RenderViewTest, AScreenSizeOutsideTheTableUsesSizeZero) {
  store<int16_t>(preferences, 7);
  message("odd", 10);
  const std::vector<std::string> s = frame();
  EXPECT_EQ(s[6], "text 'odd' at 0..480 w640 flags 8 font 4 colour 10");
}

}  // namespace

}  // namespace VH_TEST_UNIT
