// Blended frames: the camera and the world between two ticks, what is written into guest
// memory for one drawing and put back after it, and the two view hooks.
#include <cmath>

#include "enhancements/mouse_look.h"
#include "enhancements/smooth_fixture.h"
#include "game/routines.h"
#include "game/shell/input.h"
#include "platform/platform.h"
#include "presentation/input.h"

namespace VH_TEST_UNIT {

namespace {

struct BlendTest : SmoothTest {
  Recorded* find = nullptr;
  void SetUp() override {
    SmoothTest::SetUp();
    find = &record(game::find_new_object_polygon, 7);
  }
};

TEST_F(BlendTest, CameraMovesSteadilyBetweenTwoTicks) {
  capture(10, 0, 0);
  capture(11, 96, 0);
  int16_t last = 0;
  for (int i = 1; i < 8; ++i) {
    const CameraSample c = interp_camera_blend(ctx, due_for(10 + i / 8.0));
    EXPECT_GT(c.x, last) << i;
    EXPECT_LT(c.x, 96) << i;
    EXPECT_EQ(c.polygon, 7);  // found from the newer sample's polygon
    last = c.x;
  }
  ASSERT_FALSE(find->calls.empty());
  const GuestContext& call = find->calls.back();
  EXPECT_EQ(guest_read16(call.r[3]), 96u);                       // from the newer point
  EXPECT_EQ(int16_t(guest_read16(call.r[4])), last);             // to the blended one
  EXPECT_EQ(call.r[5], 1u);                                      // in the newer polygon
  // Before the older tick and after the newer one the ends are shown.
  EXPECT_EQ(interp_camera_blend(ctx, due_for(9)).x, 0);
  EXPECT_EQ(interp_camera_blend(ctx, due_for(12)).x, 96);
  EXPECT_EQ(interp_camera_blend(ctx, due_for(10.5)).x, 48);
}

TEST_F(BlendTest, AnglesTakeTheShortWayAndPitchIsSigned) {
  capture(10, 0, 0, 0, 510, 500);
  capture(11, 0, 0, 0, 2, 10);
  const CameraSample c = interp_camera_blend(ctx, due_for(10.5));
  EXPECT_EQ(c.yaw, 0);
  EXPECT_NEAR(c.yaw_exact, 0.0, 1e-3);
  EXPECT_EQ(c.pitch, 511);  // -1
  EXPECT_NEAR(c.pitch_exact, -1.0, 1e-3);
  const CameraSample q = interp_camera_blend(ctx, due_for(10.25));
  EXPECT_EQ(q.yaw, 511);
  EXPECT_NEAR(q.yaw_exact, 511.0, 1e-3);
}

TEST_F(BlendTest, PhaseWrapsAndJumpsAreNotBlended) {
  struct Case {
    uint32_t older, newer, shown;
  };
  const Case cases[] = {{0xF000, 0x1000, 0x0000}, {0x1000, 0x3000, 0x2000}, {0x1000, 0x7000, 0x7000},
                        {0x10000, 0x0000, 0x0000}, {0x20000, 0x1000, 0x1000}};
  for (const Case& c : cases) {
    interp_reset_for_tests();
    guest_write32(player + 324, c.older);
    capture(10, 0, 0);
    guest_write32(player + 324, c.newer);
    capture(11, 0, 0);
    EXPECT_EQ(interp_camera_blend(ctx, due_for(10.5)).phase, c.shown) << std::hex << c.older << " " << c.newer;
  }
}

TEST_F(BlendTest, ALookNotYetAppliedShowsAtOnce) {
  static uint64_t ms;
  ms = 100000;
  platform::set_clocks([] { return ms; }, nullptr);
  game::mouse_mode.set(1);
  const uint32_t flags = new_global(4, 4);
  auto look = [&](int32_t dx, int32_t dy) {
    ms += 17;
    host_input().motion_x = dx;
    host_input().motion_y = dy;
    ctx.r[3] = flags;
    mouse_look_hook(ctx);
  };
  look(0, 0);
  capture(10, 0, 0, 0, 500, 0);
  capture(11, 0, 0, 0, 500, 0);
  look(20, -400);  // 20 units right; far up (7 units a reading at most)
  look(0, 0);
  const CameraSample c = interp_camera_blend(ctx, due_for(10.5));
  EXPECT_EQ(c.yaw, 8);  // 500 + 20, through 0
  EXPECT_NEAR(c.pitch_exact, 35.0, 1e-3);  // 7 + 7 sent, 21 kept
  mouse_look_reset_for_tests();
  platform::set_clocks(nullptr, nullptr);
}

TEST_F(BlendTest, APointOffTheMapKeepsTheNewerSample) {
  find->result = 0x8000;
  capture(10, 0, 0, 10);
  capture(11, 96, 32, 20);
  const CameraSample c = interp_camera_blend(ctx, due_for(10.5));
  EXPECT_EQ(c.x, 96);
  EXPECT_EQ(c.y, 32);
  EXPECT_EQ(c.z, 20);
  EXPECT_EQ(c.polygon, 1);
}

TEST_F(BlendTest, OneSampleIsShownAsItIs) {
  capture(10, 40, 50);
  guest_write16(polygons + 48, 99);
  const CameraSample c = interp_camera_blend(ctx, due_for(10.5));
  EXPECT_EQ(c.x, 40);
  EXPECT_EQ(c.y, 50);
  interp_world_blend(due_for(10.5));
  EXPECT_TRUE(smooth_motion().undo.empty());
  EXPECT_EQ(guest_read16(polygons + 48), 99u);
  EXPECT_TRUE(find->calls.empty());
}

TEST_F(BlendTest, WorldValuesAreBlendedAndPutBack) {
  // A floor rising from 0 to 100; a monster that moved 60 units, one that moved 600
  // (a teleport: shown where it is), and a projectile that moved 600.
  set_object(0, 0, 0, 0, 2);
  set_object(1, 0, 0, 0, 2);
  set_object(2, 0, 0, 0, 3);
  capture(10, 0, 0);
  guest_write16(polygons + 132 + 48, 100);
  set_object(0, 60, 0, 0, 2);
  set_object(1, 600, 0, 0, 2);
  set_object(2, 600, 0, 0, 3);
  capture(11, 0, 0);
  const uint64_t live = memory_hash();

  interp_world_blend(due_for(10.5));
  EXPECT_EQ(guest_read16(polygons + 132 + 48), 50u);
  EXPECT_EQ(guest_read16(object_address(0)), 30u);
  EXPECT_EQ(guest_read16(object_address(1)), 600u);
  EXPECT_EQ(guest_read16(object_address(2)), 300u);
  EXPECT_EQ(smooth_motion().undo.size(), 3u);
  interp_undo_restore();
  EXPECT_EQ(memory_hash(), live);
  EXPECT_EQ(smooth_motion().undo_total, 3u);

  // A projectile now further than 3,072 units from the newer sample is shown where it is.
  set_object(2, 3673, 0, 0, 3);
  capture(12, 0, 0);
  interp_world_blend(due_for(10.5));
  EXPECT_EQ(guest_read16(object_address(2)), 3673u);
  interp_undo_restore();
  set_object(2, 3672, 0, 0, 3);
  capture(13, 0, 0);
  interp_world_blend(due_for(10.5));
  EXPECT_EQ(guest_read16(object_address(2)), 300u);
  interp_undo_restore();

  // Snapshots of different sizes (a level change inside the history) are not blended.
  smooth_motion().snapshots[0].polygons.pop_back();
  interp_world_blend(due_for(10.5));
  EXPECT_EQ(guest_read16(polygons + 132 + 48), 100u);
  interp_undo_restore();
}

TEST_F(BlendTest, UndoPutsBackTheFirstValueOfAnAddressWrittenTwice) {
  const uint32_t a = polygons + 48;
  guest_write16(a, 5);
  interp_undo_write(a, 6);
  interp_undo_write(a, 7);
  EXPECT_EQ(guest_read16(a), 7u);
  interp_undo_restore();
  EXPECT_EQ(guest_read16(a), 5u);
}

TEST_F(BlendTest, TrigPatchAndTheLandscapeShift) {
  const uint32_t s100 = guest_read32(sine + 400), s101 = guest_read32(sine + 404);
  const uint32_t c100 = guest_read32(cosine + 400), c101 = guest_read32(cosine + 404);
  CameraSample cam;
  cam.yaw = 100;
  cam.yaw_exact = 100.5;
  interp_enter_blending(cam);
  EXPECT_EQ(int32_t(guest_read32(sine + 400)), int32_t(std::lround((int32_t(s100) + int32_t(s101)) / 2.0)));
  EXPECT_EQ(int32_t(guest_read32(cosine + 400)), int32_t(std::lround((int32_t(c100) + int32_t(c101)) / 2.0)));
  EXPECT_NE(guest_read32(cosine + 400), c100);
  EXPECT_EQ(guest_read32(sine + 404), s101);

  // 5,000 line records: the first 4,096 turn by half a yaw unit.
  const uint32_t records = new_global(20 * 5000, 4);
  ctx.r[4] = view;
  ctx.r[5] = records;
  ctx.r[8] = 5000;
  int body_runs = 0;
  static int* runs;
  runs = &body_runs;
  interp_set_bodies_for_tests(nullptr, nullptr, [](GuestContext&) { ++*runs; });
  EXPECT_EQ(interp_landscape_hook(ctx), 1u);
  EXPECT_EQ(body_runs, 1);
  EXPECT_EQ(guest_read32(records), 0x400000u);
  EXPECT_EQ(guest_read32(records + 20 * 4095), 0x400000u);
  EXPECT_EQ(guest_read32(records + 20 * 4096), 0u);
  // Another view (the overhead map's, say) is left alone.
  ctx.r[4] = view + 4;
  interp_landscape_hook(ctx);
  EXPECT_EQ(guest_read32(records + 20), 0x400000u);

  interp_leave_blending();
  EXPECT_EQ(guest_read32(sine + 400), s100);
  EXPECT_EQ(guest_read32(cosine + 400), c100);
}

TEST_F(BlendTest, ViewHookShowsTheFractionalPitch) {
  // update_view_data's own body, as far as these fields go: the pitch offset of the whole
  // pitch, s x tan(pitch), and the two edges made from it.
  static uint32_t sine_table, cosine_table;
  sine_table = sine;
  cosine_table = cosine;
  auto offset = [](int32_t s, int32_t k) {
    return int32_t(s * int32_t(guest_read32(sine_table + 4 * k))) / int32_t(guest_read32(cosine_table + 4 * k));
  };
  interp_set_bodies_for_tests(nullptr, [](GuestContext& c) {
    const uint32_t v = c.r[3];
    const int32_t s = int32_t(guest_read32(v + 96));
    const int32_t pitch = int16_t(guest_read16(v + 44));
    const int32_t l = int32_t(s * int32_t(guest_read32(sine_table + 4 * pitch))) /
                      int32_t(guest_read32(cosine_table + 4 * pitch));
    guest_write32(v + 100, uint32_t(l));
  }, nullptr);
  guest_write32(view + 96, 600);
  guest_write32(view + 88, 160);
  guest_write16(view + 44, 20);
  CameraSample cam;
  cam.pitch = 20;
  cam.pitch_exact = 20.5;
  interp_enter_blending(cam);
  ctx.r[3] = view;
  EXPECT_EQ(interp_view_data_hook(ctx), 1u);
  const int32_t o0 = offset(600, 20), o1 = offset(600, 21);
  const int32_t l = int32_t(guest_read32(view + 100));
  EXPECT_GT(l, o0);
  EXPECT_LT(l, o1);
  EXPECT_EQ(smooth_motion().view_pitch_offset, l);
  EXPECT_EQ(int16_t(guest_read16(view + 18)), -(160 + l));
  EXPECT_EQ(int16_t(guest_read16(view + 22)), l - 160);
  interp_leave_blending();
  // Outside a blended drawing the game's values stand.
  interp_view_data_hook(ctx);
  EXPECT_EQ(int32_t(guest_read32(view + 100)), o0);
}

TEST_F(BlendTest, NearestRoundsHalvesAwayFromZero) {
  const std::pair<double, int32_t> cases[] = {{0.5, 1}, {-0.5, -1}, {1.49, 1}, {-2.5, -3}, {NAN, 0}, {1e20, INT32_MAX}};
  for (auto [v, n] : cases) EXPECT_EQ(interp_nearest(v), n) << v;
}

}  // namespace

}  // namespace VH_TEST_UNIT
