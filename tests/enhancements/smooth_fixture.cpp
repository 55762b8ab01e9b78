/*
 * Gives the smooth-motion tests a small world in guest memory and a clock that moves only when a
 * test or a waiting call advances it. SetUp lays out the records and points the game's variables
 * at them; a test then sets a tick and camera and runs the render hook over that memory. The host
 * callbacks share one state object, so a test steers pacing by writing to it. TearDown restores
 * process-wide settings, which would otherwise outlive the test.
 */
#include "enhancements/smooth_fixture.h"

#include <cmath>
#include <cstdlib>

#include "enhancements/mouse_look.h"
#include "enhancements/port_options.h"
#include "game/render/screen.h"
#include "game/world/mathematics.h"
#include "game/world/world.h"
#include "runtime/config.h"
#include "runtime/memory_hash.h"

namespace smooth_test {
namespace {
FakeHost g_fake;
int64_t now_ns() { return g_fake.now; }
// Sleeping advances the clock itself, so a loop that waits for a due time can end.
void sleep_1ms() { g_fake.now += 1000000; }
void yield() { g_fake.now += 100000; }
bool composition(double& period, double& age) {
  if (g_fake.period <= 0) return false;
  period = g_fake.period;
  const double since = double(g_fake.now - g_fake.vblank0) / 1e9;
  // Taking off whole periods leaves the time since the latest blank: 40 ms at a 16 ms period is
  // 2.5 periods, so the age is 8 ms. Because floor rounds down, a clock 4 ms before vblank0 gives
  // 12 ms, not a negative age.
  age = g_fake.age_modulo ? since - std::floor(since / period) * period : since;
  return true;
}
void present_times(int64_t& before, int64_t& after) {
  before = g_fake.present_before;
  after = g_fake.present_after;
}
int32_t rate() { return g_fake.rate; }
bool vsync() { return g_fake.vsync; }
const PacingHost kFake{now_ns, sleep_1ms, yield, composition, present_times, rate, vsync};
}  // namespace
FakeHost& fake() { return g_fake; }
void install_fake_host() { pacing_set_host(&kFake); }
}  // namespace smooth_test

namespace {
constexpr int64_t kBaseNs = 1000000000;  // clock time of tick 0
constexpr uint32_t kScratchEnd = 0x01200000;
}  // namespace

void SmoothTest::SetUp() {
  GameTest::SetUp();
  config_use_path((dir.path / "vexhold.ini").string());
  unsetenv("VH_FRAMELOG");
  unsetenv("VH_MAX_FPS");
  smooth_test::fake() = smooth_test::FakeHost{};
  smooth_test::install_fake_host();
  interp_reset_for_tests();
  frame_pacing_reset_for_tests();
  mouse_look_reset_for_tests();
  // With smooth motion off the hook still records history but answers 0; the drawing tests switch
  // it on after this.
  interp_set_enabled(false);

  // The sizes are the strides the tests index with: polygon 1 starts 132 bytes in, object 5 at
  // 250. The counts written below must not exceed these allocations.
  world = new_global(64, 4);
  polygons = new_global(132 * kPolygons, 4);
  lines = new_global(32 * kLines, 4);
  sides = new_global(70 * kSides, 4);
  objects = new_global(50 * 384, 4);
  player = new_global(436, 4);
  view = new_global(148, 4);
  bitmap = new_global(64, 4);
  guest_write16(world + 34, kLines);
  guest_write16(world + 36, kSides);
  guest_write16(world + 38, kPolygons);
  guest_write32(kWorldStateVariable, world);
  guest_write32(kMapPolygonsVariable, polygons);
  guest_write32(kMapLinesVariable, lines);
  guest_write32(kMapSidesVariable, sides);
  guest_write32(kMapObjectsVariable, objects);
  guest_write32(kCurrentPlayerVariable, player);
  guest_write32(game::kWorldViewVariable, view);
  guest_write32(game::kWorldBitmapVariable, bitmap);
  // The game's own routines reach the view and the viewed player through their TOC words,
  // which lead to the same storage the port reads, as in the game's data section.
  guest_write32(game::world_view.slot, game::kWorldViewVariable);
  guest_write32(game::current_player.slot, kCurrentPlayerVariable);
  guest_write32(game::world_state.slot, kWorldStateVariable);
  guest_write16(game::kScreenModeVariable, 1);  // 640 x 320, no acceleration
  // This needs the view allocated above, and describe_world reads back what it writes, so the
  // order matters.
  make_world(640, 320, 0x01180000);
  describe_world();
  build_trig_tables();
  sine = game::sine_table.get();
  cosine = game::cosine_table.get();
  guest_write32(kSineTableVariable, sine);
  guest_write32(kCosineTableVariable, cosine);
}

// Leaves the world bitmap alone, so after a second call it still names the old pixels until
// describe_world runs.
uint32_t SmoothTest::make_world(int16_t width, int16_t height, uint32_t pixels) {
  const uint32_t port = new_global(16, 4), handle = new_global(4, 4), pixmap = new_global(50, 4);
  guest_write32(port + 2, handle);
  guest_write32(handle, pixmap);
  guest_write32(pixmap + 0, pixels);
  // Row bytes equal the width, with the top bit set as a flag: 640 is stored as 0x8280, and
  // describe_world's 0x3FFF mask gives 640 back.
  guest_write16(pixmap + 4, uint16_t(0x8000 | width));
  guest_write32(game::kWorldGWorldVariable, port);
  guest_write32(view + 68, uint32_t(int32_t(width)));
  guest_write32(view + 72, uint32_t(int32_t(height)));
  return port;
}

void SmoothTest::describe_world() {
  const uint32_t pixmap = guest_read32(guest_read32(guest_read32(game::kWorldGWorldVariable) + 2));
  guest_write16(bitmap + 0, uint16_t(guest_read32(view + 68)));
  guest_write16(bitmap + 2, uint16_t(guest_read32(view + 72)));
  guest_write16(bitmap + 4, uint16_t(guest_read16(pixmap + 4) & 0x3FFF));
  guest_write32(bitmap + 26, guest_read32(pixmap + 0));
}

void SmoothTest::TearDown() {
  interp_reset_for_tests();
  frame_pacing_reset_for_tests();
  mouse_look_reset_for_tests();
  pacing_set_host(nullptr);
  unsetenv("VH_FRAMELOG");
  unsetenv("VH_MAX_FPS");
  interp_set_enabled(true);
  config_use_path("");
  GameTest::TearDown();
}

// Leaves the clock alone, so a test can choose the capture time separately.
void SmoothTest::set_camera(uint32_t tick, int16_t x, int16_t y, int16_t z, int16_t yaw, int16_t pitch,
                            int16_t polygon) {
  guest_write32(world, tick);
  guest_write16(player + 48, uint16_t(x));
  guest_write16(player + 50, uint16_t(y));
  guest_write16(player + 52, uint16_t(z));
  guest_write16(player + 54, uint16_t(polygon));
  guest_write16(player + 60, uint16_t(yaw));
  guest_write16(player + 62, uint16_t(pitch));
}

uint32_t SmoothTest::capture(uint32_t tick, int16_t x, int16_t y, int16_t z, int16_t yaw, int16_t pitch) {
  set_camera(tick, x, y, z, yaw, pitch);
  // Sets the clock outright, discarding earlier advances: tick 10 is always 1.33 s.
  smooth_test::fake().now = kBaseNs + int64_t(tick) * 33000000;
  return render_hook();
}

// The registers are loaded afresh on each call, so nothing left by an earlier call carries over.
uint32_t SmoothTest::render_hook() {
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  ctx.r[3] = 1;
  return interp_render_screen_hook(ctx);
}

// A microsecond late, so that the fraction is not a rounding error below the one asked for.
int64_t SmoothTest::due_for(double p) { return kBaseNs + int64_t(std::llround((p + 1.5) * 0.033 * 1e9)) + 1000; }

void SmoothTest::set_object(int k, int16_t x, int16_t y, int16_t z, uint16_t owner) {
  const uint32_t o = object_address(k);
  guest_write16(o + 0, uint16_t(x));
  guest_write16(o + 2, uint16_t(y));
  guest_write16(o + 4, uint16_t(z));
  // The top bit marks the slot as in use: owner 3 is stored as 0x8003.
  guest_write16(o + 14, uint16_t(0x8000 | owner));
}

uint64_t SmoothTest::memory_hash() { return guest_memory_hash(kDataSectionAddress, kScratchEnd - kDataSectionAddress); }
