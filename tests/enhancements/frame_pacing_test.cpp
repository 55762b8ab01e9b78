// Frame pacing: the refreshes a frame asks for, the display periods it trusts, how the
// refreshes per frame follow the drawing time, and the interval without vertical sync.
#include <cstdlib>

#include "enhancements/smooth_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using smooth_test::fake;

struct PacingTest : SmoothTest {
  void with_max_fps(const char* v) {
    frame_pacing_reset_for_tests();
    if (v) setenv("VH_MAX_FPS", v, 1);
    else unsetenv("VH_MAX_FPS");
  }
};

TEST_F(PacingTest, RefreshesTheCapAsksFor) {
  struct Case {
    int32_t rate;
    const char* max_fps;
    int32_t refreshes;
  };
  const Case cases[] = {{60, "30", 2}, {60, "60", 1}, {60, "0", 1},   {60, nullptr, 1},
                        {144, "60", 3}, {20, "15", 2}, {60, "-5", 1}, {60, "abc", 1}};
  for (const Case& c : cases) {
    with_max_fps(c.max_fps);
    fake().rate = c.rate;
    EXPECT_EQ(max_fps_refreshes(), c.refreshes) << c.rate << " " << (c.max_fps ? c.max_fps : "(unset)");
  }
}

TEST_F(PacingTest, IntervalWithoutVerticalSync) {
  struct Case {
    int32_t rate;
    const char* max_fps;
    double interval;
  };
  const Case cases[] = {{60, "25", 1.0 / 60}, {144, nullptr, 1.0 / 144}, {144, "100", 1.0 / 100}, {30, nullptr, 1.0 / 60}};
  for (const Case& c : cases) {
    with_max_fps(c.max_fps);
    fake().rate = c.rate;
    EXPECT_DOUBLE_EQ(idle_frame_interval(), c.interval) << c.rate;
  }
}

TEST_F(PacingTest, ImplausiblePeriodsAreNotUsed) {
  struct Case {
    double period;
    double age;
    bool used;
  };
  const Case cases[] = {{0.001, 0.0, false}, {0.06, 0.0, false}, {1.0 / 144, 0.001, true},
                        {1.0 / 60, 1.5, false}, {1.0 / 60, -0.02, false}, {1.0 / 60, -0.01, true}};
  fake().rate = 75;
  fake().now = 5000000000;
  fake().age_modulo = false;
  for (const Case& c : cases) {
    fake().period = c.period;
    // A vertical blank `age` seconds ago.
    fake().vblank0 = fake().now - int64_t(c.age * 1e9);
    FramePacing p;
    int64_t vblank = 0;
    double period = 0;
    EXPECT_EQ(query_vblank_timing(vblank, period), c.used) << c.period << " " << c.age;
    frame_pacing_due(p, fake().now, 1);
    EXPECT_DOUBLE_EQ(p.period, c.used ? c.period : 1.0 / 75) << c.period << " " << c.age;
  }
}

TEST_F(PacingTest, RefreshesFollowTheDrawingTimeWithMargin) {
  FramePacing p;
  p.period = 1.0 / 60;
  p.draw_average = 0.020;
  // One frame drawn in `ms` milliseconds and presented.
  auto frame = [&](double ms) {
    p.start = fake().now;
    p.pending = true;
    fake().now += int64_t(ms * 1e6);
    fake().present_before = fake().now;
    frame_pacing_done(p);
    fake().now += 1000000;
  };
  frame(20);
  EXPECT_EQ(p.refreshes_per_frame, 2);  // E = 23.8 ms
  EXPECT_TRUE(p.have_last_due);
  bool dropped = false;
  for (int i = 0; i < 40; ++i) {
    const double e_before = frame_pacing_expected(p);
    frame(5);
    const double e = frame_pacing_expected(p);
    if (p.refreshes_per_frame == 1 && !dropped) {
      dropped = true;
      EXPECT_LT(e, 0.85 / 60);
      EXPECT_GE(e_before, 0.85 / 60);  // the first frame that fits with 15% to spare
    }
    if (e >= 0.85 / 60) {
      EXPECT_EQ(p.refreshes_per_frame, 2) << e;
    }
  }
  EXPECT_TRUE(dropped);
  // Slower again: up at once.
  frame(150);
  EXPECT_EQ(p.refreshes_per_frame, 2);
  // A drawing time above 0.2 s, or no present since the drawing began, is not measured.
  const double avg = p.draw_average;
  frame(250);
  EXPECT_EQ(p.draw_average, avg);
  p.pending = true;
  p.start = fake().now;
  fake().present_before = fake().now - 1;
  p.have_last_due = false;
  frame_pacing_done(p);
  EXPECT_FALSE(p.have_last_due);
  EXPECT_FALSE(p.pending);
}

TEST_F(PacingTest, TickFrameWaitSleepsThenYields) {
  fake().now = 1000000000;
  const int64_t after = frame_pacing_wait_until(1000000000 + 5300000);
  EXPECT_GE(after, 1000000000 + 5300000);
  EXPECT_LT(after, 1000000000 + 5300000 + 100000);
}

}  // namespace

}  // namespace VH_TEST_UNIT
