// Render effects: the squeezes, the field-of-view changes and the shake, one per view.
#include "view_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::view_data;

// Runs single render effects on a one-room map and checks the view fields after each frame. A test
// starts an effect through the game's routine, or writes the effect and its phase straight into
// the view, then steps frames by a chosen number of ticks. The phase builds up in the view from
// frame to frame, so the order and the tick counts of the calls decide every expected value.
class RenderEffectTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    start(map_builder::grid(1, 1024));
    place(512, 512, 0, 0);
  }
  void start_effect(int32_t effect) { call(game::start_render_effect, {view.address, uint32_t(effect)}); }
  void frame_after(int32_t ticks) {
    view.set(view_data::ticks_elapsed, ticks);
    update();
  }
};

TEST_F(RenderEffectTest, WideningFieldOfViewEndsAtItsLastApplication) {
  static int hook_calls = 0;
  // A static keeps its value when the test is repeated in one process, so the count is reset here.
  // The hook's lambda captures nothing and can reach only a static.
  hook_calls = 0;
  // The effect reaches initialize_view_data through its whole entry: the hook sees it.
  game::set_routine_hook(game::Hooked::initialize_view_data, [](GuestContext&) -> uint32_t {
    ++hook_calls;
    return 0;
  });
  start_effect(2);
  // Phase -1 means not yet begun: the first frame lands on phase 0 whatever its ticks, so four
  // frames of 10 ticks give 0, 10, 20 and 30.
  EXPECT_EQ(view.get(view_data::effect_phase), -1);
  std::vector<int32_t> fields;
  int32_t rest_scale = view.get(view_data::real_world_to_screen_x);
  for (int i = 0; i < 4; ++i) {
    frame_after(10);
    fields.push_back(view.get(view_data::field_of_view));
    EXPECT_EQ(view.get(view_data::effect), 2) << "put back after the projection cleared it";
  }
  EXPECT_EQ(fields, (std::vector<int32_t>{80, 96, 113, 130})) << "phases 0, 10, 20, 30";
  EXPECT_EQ(hook_calls, 4);
  EXPECT_LT(view.get(view_data::real_world_to_screen_x), rest_scale) << "the projection follows";
  // Phase 40 is past the duration of 30, so the effect ends and the field of view keeps its last
  // value.
  frame_after(10);
  EXPECT_EQ(view.get(view_data::effect), -1);
  EXPECT_EQ(view.get(view_data::field_of_view), 130);
  EXPECT_EQ(hook_calls, 4) << "an ending effect applies nothing";
}

TEST_F(RenderEffectTest, PhasePastTheDurationEndsWithoutTheLastStep) {
  view.set(view_data::effect, 2);
  view.set(view_data::effect_phase, 18);
  frame_after(10);
  // 80 + 50 * 28 / 30 = 126, with the fraction dropped.
  EXPECT_EQ(view.get(view_data::field_of_view), 126) << "phase 28";
  frame_after(3);
  EXPECT_EQ(view.get(view_data::effect_phase), 31);
  EXPECT_EQ(view.get(view_data::effect), -1);
  EXPECT_EQ(view.get(view_data::field_of_view), 126);

  // Narrowing runs the other way.
  start_effect(3);
  // The phase starts again at -1, so these 5 ticks are not counted and the effect applies at phase
  // 0.
  frame_after(5);
  EXPECT_EQ(view.get(view_data::field_of_view), 130);
  frame_after(15);
  // Phase 15 is halfway: 130 - 50 * 15 / 30 = 105.
  EXPECT_EQ(view.get(view_data::field_of_view), 105);
}

TEST_F(RenderEffectTest, SqueezeAndRestScalesReturningAFrameLater) {
  view.set(view_data::real_world_to_screen_x, 277);
  view.set(view_data::real_world_to_screen_y, 277);
  view.set(view_data::effect, 1);
  view.set(view_data::effect_phase, 5);
  frame_after(10);
  // Phase 5 + 10 = 15 is the last that applies: x is 277 * 5 = 1385, y is 277 - 277 * 15 / 18 =
  // 47.
  EXPECT_EQ(view.get(view_data::world_to_screen_x), 1385);
  EXPECT_EQ(view.get(view_data::world_to_screen_y), 47);
  EXPECT_EQ(view.get(view_data::left_edge_x), 1385);
  frame_after(1);  // phase 16 ends the effect: nothing applied, nothing restored
  EXPECT_EQ(view.get(view_data::effect), -1);
  EXPECT_EQ(view.get(view_data::world_to_screen_x), 1385);
  frame_after(1);
  EXPECT_EQ(view.get(view_data::world_to_screen_x), 277);
  EXPECT_EQ(view.get(view_data::world_to_screen_y), 277);

  // Effect 0 starts at the far end: five times and one fifth (by 18ths) at phase 0.
  start_effect(0);
  frame_after(4);
  EXPECT_EQ(view.get(view_data::world_to_screen_x), 1385);
  EXPECT_EQ(view.get(view_data::world_to_screen_y), 47);
  frame_after(15);
  EXPECT_EQ(view.get(view_data::world_to_screen_x), 277);
  EXPECT_EQ(view.get(view_data::world_to_screen_y), 277);
}

TEST_F(RenderEffectTest, ShakeMovesTheViewerOnlyWithinItsPolygon) {
  // A result of -1 means that no line is crossed, so the first move is accepted.
  Recorded& crossing = record(game::find_line_crossed_leaving_polygon, uint32_t(-1));
  start_effect(4);
  view.set(view_data::tick_count, 1234);
  frame_after(1);  // phase 0: amplitude 85, sine entry 0 is 0, so each axis moves by 42
  ASSERT_EQ(crossing.calls.size(), 1u);
  EXPECT_EQ(int16_t(crossing.calls[0].r[3]), 0);
  EXPECT_EQ(crossing.calls[0].r[4], view.address + 24);
  // 512 + 85 / 2 = 554 in whole numbers.
  EXPECT_EQ(view.get(view_data::origin_x), 554);
  EXPECT_EQ(view.get(view_data::origin_y), 554);
  EXPECT_EQ(view.get(view_data::origin_z), 42);

  crossing.result = 3;  // the moved point leaves the polygon by line 3
  frame_after(15);      // amplitude 85 - 630 / 30 = 64
  ASSERT_EQ(crossing.calls.size(), 2u);
  uint32_t moved = crossing.calls[1].r[5];
  // The new offset of 64 / 2 = 32 is added to the already shaken position, not to the starting
  // 512.
  EXPECT_EQ(game::load<int16_t>(moved), 554 + 32);
  EXPECT_EQ(view.get(view_data::origin_x), 554) << "the viewer stays";
  EXPECT_EQ(view.get(view_data::origin_z), 42);
}

}  // namespace

}  // namespace VH_TEST_UNIT
