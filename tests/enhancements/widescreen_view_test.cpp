// The view of a widescreen frame: more is seen at the sides at the scale of the 640-wide view.
#include <cstring>
#include <vector>

#include "enhancements/hires.h"
#include "game/hooks.h"
#include "game/view_fixture.h"
#include "runtime/log.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

namespace {

// Compares what initialize() writes into the guest's view record before and after the hires hooks
// are installed. A test first takes its baseline from the unhooked routine, then calls
// hires_install_hooks() and initializes again, so that order matters. set_size() changes the
// record's dimensions, which take effect at the next initialize().
class WidescreenViewTest : public ViewTest {
 protected:
  void TearDown() override {
    // Routine hooks outlive the test that set them. One left in place would make the next test's
    // baseline come from the hooked routine.
    for (game::Hooked h : {game::Hooked::calculate_destination_frame, game::Hooked::initialize_view_data,
                           game::Hooked::darken_world_window, game::Hooked::blackout_world_window,
                           game::Hooked::update_screen})
      game::set_routine_hook(h, nullptr);
    hires_reset_for_tests();
    ViewTest::TearDown();
  }
  std::vector<uint8_t> bytes() const {
    const uint8_t* p = guest_ptr(view.address);
    return std::vector<uint8_t>(p, p + view_data::kSize);
  }
  // Keeps the doubled height in step with the height: 480 is stored with 960.
  void set_size(int32_t width, int32_t height) {
    view.set(view_data::screen_width, width);
    view.set(view_data::screen_height, height);
    view.set(view_data::double_screen_height, 2 * height);
  }
};

TEST_F(WidescreenViewTest, A640ViewIsLeftAsTheGameMadeIt) {
  initialize();
  const std::vector<uint8_t> game_view = bytes();
  hires_install_hooks();
  std::string log = capture_log([&] { initialize(); }, LOG_GFX);
  EXPECT_EQ(bytes(), game_view);
  EXPECT_EQ(log, "");
}

TEST_F(WidescreenViewTest, AWideViewKeepsTheScaleAndWidensTheCone) {
  initialize();
  const int32_t scale_640 = view.get(view_data::world_to_screen_x);
  const int32_t y_scale_640 = view.get(view_data::world_to_screen_y);
  const int32_t cone_640 = view.get(view_data::half_cone);
  hires_install_hooks();
  set_size(852, 480);
  std::string log = capture_log(
      [&] {
        initialize();
        initialize();  // the same width is logged once
      },
      LOG_GFX);
  // Later checks use r, not scale_640, because the two may differ by one while the edges and the
  // log must match r exactly.
  const int32_t r = view.get(view_data::world_to_screen_x);
  EXPECT_NEAR(r, scale_640, 1);
  EXPECT_NEAR(view.get(view_data::world_to_screen_y), y_scale_640, 1);
  EXPECT_EQ(view.get(view_data::real_world_to_screen_x), r);
  EXPECT_EQ(view.get(view_data::real_world_to_screen_y), view.get(view_data::world_to_screen_y));
  // The expected cone counts 512 units to a full circle: an r of 426 would give 45 degrees, 64
  // units, plus 1.
  const int32_t cone = view.get(view_data::half_cone);
  EXPECT_GT(cone, cone_640);
  // The half cone sees the wider half width at that scale.
  EXPECT_NEAR(cone, std::atan(426.0 / r) * 256.0 / M_PI + 1, 1.0);
  // Both edges have minus half the width as y, 852 / 2 = 426, and differ only in the sign of x.
  EXPECT_EQ(view.get(view_data::left_edge_x), r);
  EXPECT_EQ(view.get(view_data::left_edge_y), -426);
  EXPECT_EQ(view.get(view_data::right_edge_x), -r);
  EXPECT_EQ(view.get(view_data::right_edge_y), -426);
  EXPECT_EQ(log, "widescreen: view 852x480, half cone " + std::to_string(cone) + " (scale " + std::to_string(r) +
                     " as at 640)\n");

  // A tall wide view (hires at 1,080 lines) keeps the tall 640 view's scale too.
  set_size(1440, 1080);
  // The 1440x1080 baseline, the same 4:3 shape as 640x480, has to come from the unhooked routine.
  game::set_routine_hook(game::Hooked::initialize_view_data, nullptr);
  initialize();
  const int32_t tall_scale = view.get(view_data::world_to_screen_x);
  hires_install_hooks();
  set_size(2250, 1080);
  initialize();
  EXPECT_NEAR(view.get(view_data::world_to_screen_x), tall_scale, 1);
}

}  // namespace

}  // namespace VH_TEST_UNIT
