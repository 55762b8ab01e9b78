// The history of smooth motion: what a tick records, when the history starts afresh, the
// time base, and the snapshots' layout and storage.
#include <cmath>
#include <set>

#include "enhancements/smooth_fixture.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

namespace {

TEST_F(SmoothTest, NothingIsRecordedWithoutAWorldAdvanceOrAPlayer) {
  set_camera(5, 0, 0);
  ctx.r[3] = 0;
  EXPECT_EQ(interp_render_screen_hook(ctx), 0u);
  ctx.r[3] = 0xFFFF;  // -1 as a signed 16-bit count
  EXPECT_EQ(interp_render_screen_hook(ctx), 0u);
  guest_write32(kCurrentPlayerVariable, 0);
  ctx.r[3] = 1;
  EXPECT_EQ(interp_render_screen_hook(ctx), 0u);
  EXPECT_FALSE(smooth_motion().have_latest);
  EXPECT_EQ(smooth_motion().history_count, 0);
}

TEST_F(SmoothTest, RestartRule) {
  struct Case {
    int32_t ticks;  // from the first capture's 100
    int16_t dx, dy, dz;
    bool kept;
  };
  const Case cases[] = {
      {1, 512, 0, 0, true},   {1, 300, 212, 0, true},  {1, 300, 213, 0, false}, {1, 0, 0, 513, false},
      {4, 2048, 0, 0, true},  {5, 0, 0, 0, false},     {0, 0, 0, 0, true},      {0, 1, 0, 0, false},
      {-1, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    interp_reset_for_tests();
    EXPECT_EQ(capture(100, 1000, 1000, 0), 0u);  // smooth motion off: the game draws
    capture(uint32_t(100 + c.ticks), int16_t(1000 + c.dx), int16_t(1000 + c.dy), c.dz);
    EXPECT_EQ(smooth_motion().history_count, c.kept ? 2 : 1) << c.ticks << " " << c.dx << "," << c.dy << "," << c.dz;
  }
}

TEST_F(SmoothTest, TimeBaseIsSmoothedOnlyWithinTwoTicks) {
  // A capture of `tick` whose candidate base lies `late` seconds after the current base.
  auto capture_late = [&](uint32_t tick, double late) {
    set_camera(tick, 0, 0);
    smooth_test::fake().now = int64_t(std::llround((smooth_motion().time_base + late + tick * 0.033) * 1e9));
    ctx.r[3] = 1;
    interp_render_screen_hook(ctx);
  };
  capture(10, 0, 0);
  const double base = smooth_motion().time_base;
  capture_late(11, 0.05);
  EXPECT_NEAR(smooth_motion().time_base, base + 0.001, 1e-9);
  const double base2 = smooth_motion().time_base;
  capture_late(12, 0.07);
  EXPECT_NEAR(smooth_motion().time_base, base2 + 0.07, 1e-9);
  const double base3 = smooth_motion().time_base;
  capture_late(13, -0.02);  // early: moved back at once
  EXPECT_NEAR(smooth_motion().time_base, base3 - 0.02, 1e-9);
  EXPECT_EQ(smooth_motion().history_count, 4);
}

TEST_F(SmoothTest, SnapshotLayoutAndTheRestartLine) {
  guest_write16(polygons + 132 + 48, 256);  // polygon 1's floor
  guest_write16(polygons + 132 + 50, 1024);
  guest_write16(lines + 3 * 32 + 10, 777);
  guest_write16(sides + 70 + 6, 0xFFFF);
  set_object(0, 1, 2, 3, 0);
  set_object(5, 4, 5, 6, 3);
  guest_write16(object_address(6) + 14, 0x0010);  // not in use
  const std::string log = capture_log([&] { capture(1, 0, 0); });
  EXPECT_NE(log.find("interp: world 3 polygons, 4 lines, 2 sides, 2 of 384 objects in use\n"), std::string::npos)
      << log;
  const WorldSnapshot& s = smooth_motion().snapshots[0];
  EXPECT_EQ(s.polygons, (std::vector<int16_t>{0, 0, 256, 1024, 0, 0}));
  EXPECT_EQ(s.lines[7], 777);
  EXPECT_EQ(s.sides, (std::vector<int16_t>{0, -1}));
  ASSERT_EQ(s.objects.size(), 1536u);
  EXPECT_EQ((std::vector<int16_t>(s.objects.begin() + 20, s.objects.begin() + 24)),
            (std::vector<int16_t>{4, 5, 6, int16_t(0x8003)}));

  // A level without polygons (or a count read as negative) gives an empty array.
  guest_write16(world + 38, 0);
  guest_write16(world + 34, 0x8000);
  capture(2, 0, 0);
  EXPECT_TRUE(smooth_motion().snapshots[1].polygons.empty());
  EXPECT_TRUE(smooth_motion().snapshots[1].lines.empty());
  EXPECT_EQ(smooth_motion().snapshots[1].objects.size(), 1536u);
}

TEST_F(SmoothTest, HistorySlidesAndKeepsItsStorage) {
  for (uint32_t t = 1; t <= 4; ++t) capture(t, int16_t(t), 0);
  std::set<const int16_t*> storage;
  for (const WorldSnapshot& s : smooth_motion().snapshots) storage.insert(s.objects.data());
  for (uint32_t t = 5; t <= 7; ++t) capture(t, int16_t(t), 0);
  EXPECT_EQ(smooth_motion().history_count, 4);
  std::set<const int16_t*> after;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(smooth_motion().samples[i].tick, uint32_t(4 + i));
    after.insert(smooth_motion().snapshots[i].objects.data());
  }
  EXPECT_EQ(after, storage);
}

}  // namespace

}  // namespace VH_TEST_UNIT
