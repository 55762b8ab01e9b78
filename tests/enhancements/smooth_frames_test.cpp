// The two drawing paths of smooth motion: the tick's own frame and the blended frames in
// the game's idle time, what they show, that guest memory is the game's own again after
// each, when the idle path draws nothing, and the frames' pacing as the frame log shows it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "enhancements/enhancement_hooks.h"
#include "enhancements/port_options.h"
#include "enhancements/smooth_fixture.h"
#include "game/render/frame.h"
#include "game/render/screen.h"
#include "game/routines.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

namespace {

using smooth_test::fake;

struct FramesTest : SmoothTest {
  // What the drawing routines saw.
  struct Seen {
    int16_t view_x = 0, player_x = 0, object_x = 0, floor = 0;
    uint32_t sine10 = 0;
  };
  std::vector<Seen> drawn_views, drawn_ticks;
  Recorded* find = nullptr;
  int64_t draw_ns = 3000000;  // each drawing takes 3 ms of the fake clock
  static FramesTest* self;

  void SetUp() override {
    SmoothTest::SetUp();
    self = this;
    find = &record(game::find_new_object_polygon, 1);
    stand_in(game::render_view, [this](GuestContext&) {
      drawn_views.push_back(seen());
      fake().now += draw_ns;
    });
    stand_in(game::update_screen, [](GuestContext&) { present(); });
    interp_set_bodies_for_tests([](GuestContext&) {
      self->drawn_ticks.push_back(self->seen());
      fake().now += self->draw_ns;
      present();
    }, nullptr, nullptr);
    interp_set_enabled(true);
  }
  static void present() {
    fake().present_before = fake().now;
    fake().present_after = fake().now + 100000;
  }
  Seen seen() const {
    return {int16_t(guest_read16(view + 24)), int16_t(guest_read16(player + 48)),
            int16_t(guest_read16(object_address(0))), int16_t(guest_read16(polygons + 48)),
            guest_read32(sine + 40)};
  }
  uint32_t idle() {
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;
    return interp_idle_hook(ctx);
  }
};
FramesTest* FramesTest::self = nullptr;

TEST_F(FramesTest, BlendedFramesLeaveGuestMemoryAsTheyFoundIt) {
  fake().vsync = false;
  set_object(0, 0, 0, 0, 2);
  EXPECT_EQ(capture(10, 0, 0, 0, 10, 0), 1u);
  guest_write16(polygons + 48, 64);
  set_object(0, 96, 0, 0, 2);
  set_camera(11, 96, 0, 0, 11, 0);
  fake().now = due_for(9.5);
  const uint64_t before_tick = memory_hash();
  EXPECT_EQ(render_hook(), 1u);
  // The tick frame showed the camera and the world 1.5 ticks behind, on the older tick.
  ASSERT_EQ(drawn_ticks.size(), 2u);
  EXPECT_EQ(drawn_ticks[1].player_x, 0);
  EXPECT_EQ(drawn_ticks[1].floor, 0);
  EXPECT_EQ(memory_hash(), before_tick);

  const uint64_t live = memory_hash();
  for (int i = 0; i < 6; ++i) {
    fake().now += 17000000;
    EXPECT_EQ(idle(), 0u);  // the game's body always runs
    EXPECT_EQ(memory_hash(), live) << i;
  }
  ASSERT_GE(drawn_views.size(), 2u);
  // Between the ticks the drawing saw values between the two ticks', not the live ones.
  for (int i = 0; i < 2; ++i) {
    const Seen& s = drawn_views[i];
    EXPECT_GT(s.view_x, 0);
    EXPECT_LT(s.view_x, 96);
    EXPECT_EQ(s.object_x, s.view_x);
    EXPECT_GT(s.floor, 0);
    EXPECT_LT(s.floor, 64);
  }
  EXPECT_GT(drawn_views[1].view_x, drawn_views[0].view_x);
  EXPECT_NE(drawn_views[0].sine10, guest_read32(sine + 40));  // yaw 10 and a fraction
  EXPECT_EQ(smooth_motion().undo.size(), 0u);
}

TEST_F(FramesTest, IdlePathDrawsNothingWhenItShouldNot) {
  fake().vsync = false;
  // No capture yet.
  EXPECT_EQ(idle(), 0u);
  capture(10, 0, 0);
  capture(11, 96, 0);
  // The game paused: no tick for more than 0.066 s.
  fake().now += 67000000;
  EXPECT_EQ(idle(), 0u);
  EXPECT_TRUE(drawn_views.empty());
  // Too soon after the last drawing.
  fake().now -= 60000000;
  EXPECT_EQ(idle(), 0u);
  EXPECT_TRUE(drawn_views.empty());
  fake().now += 12000000;
  // No world view, the Valkyrie path, smooth motion off.
  guest_write32(game::kWorldViewVariable, 0);
  idle();
  guest_write32(game::kWorldViewVariable, view);
  guest_write16(game::kScreenModeVariable + 2, 1);
  idle();
  guest_write16(game::kScreenModeVariable + 2, 0);
  interp_set_enabled(false);
  idle();
  EXPECT_TRUE(drawn_views.empty());
  interp_set_enabled(true);
  idle();
  EXPECT_EQ(drawn_views.size(), 1u);
  // Without a viewed player the frame is still drawn; only the phase is not shown.
  guest_write32(kCurrentPlayerVariable, 0);
  fake().now += 17000000;
  idle();
  EXPECT_EQ(drawn_views.size(), 2u);
}

// A screen change between two ticks makes the offscreen world anew (another size, its
// pixels elsewhere, the old ones given back): the world bitmap still names the old pixels
// until the next tick's frame sets it, and the idle path must not draw through it.
TEST_F(FramesTest, IdlePathDrawsNothingThroughABitmapOfAWorldMadeAnew) {
  fake().vsync = false;
  uint32_t tick = 10;
  capture(tick++, 0, 0);
  capture(tick++, 32, 0);
  fake().now += 17000000;
  idle();
  ASSERT_EQ(drawn_views.size(), 1u);

  struct Change {
    const char* what;
    int16_t width, height;
    uint32_t pixels;
  };
  for (const Change& c : {Change{"smaller, elsewhere", 240, 120, 0x01190000},
                          Change{"the same size, elsewhere", 640, 320, 0x011A0000},
                          Change{"smaller, in the same place", 320, 160, 0x011A0000}}) {
    SCOPED_TRACE(c.what);
    make_world(c.width, c.height, c.pixels);
    const size_t before = drawn_views.size();
    fake().now += 17000000;
    EXPECT_EQ(idle(), 0u);
    EXPECT_EQ(drawn_views.size(), before);
    // The next tick's frame describes the new world: blended frames are drawn again.
    describe_world();
    capture(tick, int16_t(32 * tick), 0);
    ++tick;
    fake().now += 17000000;
    idle();
    EXPECT_EQ(drawn_views.size(), before + 1);
  }
}

TEST_F(FramesTest, TheGamesBodyRunsOnceThroughEveryHookedEntry) {
  enhancement_hooks_install();
  static int view_bodies;
  view_bodies = 0;
  interp_set_bodies_for_tests(nullptr, [](GuestContext&) { ++view_bodies; }, nullptr);
  ctx.r[3] = view;
  game::update_view_data(ctx);
  EXPECT_EQ(view_bodies, 1);
  // A caller with the entry test inline.
  game::run_hooked_inline(ctx, game::Hooked::update_view_data, [](GuestContext&) { ++view_bodies; });
  EXPECT_EQ(view_bodies, 2);
  for (uint32_t i = 0; i < game::kHookedCount; ++i) game::set_routine_hook(game::Hooked(i), nullptr);
}

// The frame log's lines: kind, due time and the camera's x.
struct LogLine {
  char kind;
  double due;
  int x;
};
std::vector<LogLine> read_log(const std::string& path) {
  std::vector<LogLine> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    LogLine l{};
    double now = 0, yaw_exact = 0, avg = 0;
    int y = 0, yaw = 0, pitch = 0, phase = 0, offset = 0, refreshes = 0;
    unsigned tick = 0;
    const int n = std::sscanf(line.c_str(), "%c %lf %lf %d %d %d %d %u %d %d %lf %d %lf", &l.kind, &l.due, &now, &l.x,
                              &y, &yaw, &pitch, &tick, &phase, &offset, &yaw_exact, &refreshes, &avg);
    EXPECT_EQ(n, 13) << line;
    out.push_back(l);
  }
  return out;
}

TEST_F(FramesTest, PacedFramesFollowTheVerticalBlankAndTheCap) {
  struct Case {
    int32_t rate;
    const char* max_fps;
    int refreshes;
  };
  const Case cases[] = {{60, nullptr, 1}, {60, "30", 2}, {144, "60", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    interp_reset_for_tests();
    frame_pacing_reset_for_tests();
    interp_set_bodies_for_tests([](GuestContext&) {
      self->drawn_ticks.push_back(self->seen());
      fake().now += self->draw_ns;
      present();
    }, nullptr, nullptr);
    const std::string path = (dir.path / ("frames" + std::to_string(c.rate) + ".log")).string();
    setenv("VH_FRAMELOG", path.c_str(), 1);
    if (c.max_fps) setenv("VH_MAX_FPS", c.max_fps, 1);
    else unsetenv("VH_MAX_FPS");
    fake().rate = c.rate;
    fake().period = 1.0 / c.rate;
    fake().vblank0 = 123456;
    fake().vsync = true;

    // Thirty ticks with the camera moving 32 units a tick; the idle loop runs every
    // tenth of a millisecond in between.
    for (uint32_t t = 0; t < 30; ++t) {
      set_camera(100 + t, int16_t(32 * t), 0);
      const int64_t tick_at = 1000000000 + int64_t(t) * 33333333;
      if (fake().now < tick_at) fake().now = tick_at;
      ctx.r[1] = kInitialStackPointer;
      ctx.r[2] = kGameTocValue;
      ctx.r[3] = 1;
      interp_render_screen_hook(ctx);
      while (fake().now < tick_at + 33333333) {
        idle();
        fake().now += 100000;
      }
    }
    const std::vector<LogLine> lines = read_log(path);
    int ticks = 0, blended = 0;
    for (const LogLine& l : lines) (l.kind == 'R' ? ticks : blended)++;
    EXPECT_EQ(ticks, 30);
    // At the display's full rate there are about two frames a tick.
    if (c.refreshes == 1) {
      EXPECT_GT(blended + ticks, 55);
    }
    // After the first few frames every frame is due a whole number of refreshes after the
    // one before: the asked-for number.
    const double period = 1.0 / c.rate;
    for (size_t i = 5; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].due - lines[i - 1].due, c.refreshes * period, 2e-5) << i;
      EXPECT_GE(lines[i].x, lines[i - 1].x) << i;
    }
    EXPECT_EQ(frame_pacing().refreshes_per_frame, c.refreshes);
    unsetenv("VH_FRAMELOG");
    frame_pacing_reset_for_tests();
  }
}

TEST_F(FramesTest, StatisticsLineEveryThreeHundredBlendedFrames) {
  fake().vsync = false;
  capture(10, 0, 0);
  capture(11, 96, 0);
  smooth_motion().blended_frames = 298;
  std::string log = capture_log([&] {
    fake().now += 17000000;
    idle();
    fake().now += 17000000;
    idle();
  });
  EXPECT_NE(log.find("interp: 300 blended frames over 0 ticks; camera 96,0,0 poly 1 yaw 0 pitch 0; "), std::string::npos)
      << log;
  EXPECT_EQ(smooth_motion().undo_total, 0u);
}


// An item open on the screen (a graphic, or a movie's frame): the game's render_view draws it
// over the view, and the slide it advances from TickCount, with the movie's start and end,
// is game state that only the game's own frames may move.
namespace item_frames {
inline uint64_t clock_ms = 0;
inline uint64_t now_ms() { return clock_ms; }
}  // namespace item_frames

struct ItemFramesTest : FramesTest {
  static constexpr int16_t kItem = 3, kNextItem = 4;
  std::vector<int32_t> textured_tops;  // the top of each overlay textured
  std::vector<Recorded*> movie_calls;  // the movie's start and stop

  void SetUp() override {
    FramesTest::SetUp();
    item_frames::clock_ms = 1000000;
    platform::set_clocks(item_frames::now_ms, nullptr);
    const uint32_t items = new_global(68 * 8, 4);
    set_toc_word(16268, items);
    set_toc_half(16264, 8);  // eight item types
    guest_write16(items + 68 * kItem + 48, 3);
    guest_write32(items + 68 * kItem + 58, (7u << 10) | 2u);
    guest_write16(set_toc_slot(30944, 2), 0);
    const uint32_t weapons = new_global(8, 4);
    guest_write16(weapons, 0xFFFF);  // no weapon in hand
    guest_write16(weapons + 2, 0xFFFF);
    record(game::GetPlayerWeaponTable, weapons);
    record(game::get_shape_animation_data, new_global(64, 4));
    const uint32_t definition = new_global(34, 4);
    guest_write16(definition + 32, 1);
    record(game::get_collection_definition, definition);
    const uint32_t shape = new_global(24, 4);  // 200 x 120
    guest_write16(shape + 18, 200);
    guest_write16(shape + 20, 120);
    record(game::extended_get_shape_information, shape);
    record(game::extended_get_shape_bitmap_and_shading_table);
    record(game::get_light_intensity, 0x10000);
    record(game::set_item_graphic_status);
    record(game::set_item_movie_status);
    record(game::change_screen_mode);
    movie_calls = {&record(game::start_item_movie), &record(game::stop_item_movie)};
    record(game::is_done_item_movie, 1);  // the movie has played
    stand_in(game::texture_rectangle,
             [this](GuestContext& c) { textured_tops.push_back(int16_t(guest_read16(c.r[3] + 8))); });
    // A 640 x 320 view: the graphic (and the movie's frame, of the same size) rests with its
    // top at 201.
    guest_write32(view + 68, 640);
    guest_write32(view + 72, 320);
    guest_write32(view + 56, 0);
    guest_write16(player + 234, uint16_t(kItem));
    guest_write16(player + 2, 0x0080);
    stand_in(game::render_view, [this](GuestContext& c) {
      drawn_views.push_back(seen());
      if (guest_read32(view + 140) != 0) game::render_item_graphic(c);
      else if (guest_read32(view + 136) != 0) game::render_item_movie(c);
      fake().now += draw_ns;
    });
  }
  void TearDown() override {
    platform::set_clocks(nullptr, nullptr);
    FramesTest::TearDown();
  }
  // The top of the overlay the last drawing textured, or -1 when it textured nothing.
  int32_t drawn_top(size_t textured_before) const {
    return textured_tops.size() == textured_before ? -1 : textured_tops.back();
  }
};

TEST_F(ItemFramesTest, BlendedFramesDrawTheItemWhereTheGamesFrameLeftItAndMoveNothing) {
  fake().vsync = false;
  struct Case {
    bool movie;
    int16_t offset, next;
    int32_t status, top;  // the top drawn between the ticks; -1 nothing
  };
  const Case cases[] = {
      {false, -1, -1, 2, -1},             // just switched on: the game's frame starts the slide
      {false, 40, -1, 2, 241},            // sliding in
      {false, 0, -1, 2, 201},             // at rest
      {false, 0, kNextItem, 2, 201},      // at rest with a next item asked for
      {false, -50, -1, 1, 251},           // sliding out
      {false, -112, -1, 1, 313},          // the graphic's last rows in the view
      {false, -120, -1, 1, -1},           // past the view's bottom: the game's frame ends it
      {false, 0x7FFF, kNextItem, 1, -1},  // ended, the next item waits to be handed over
      {true, 40, -1, 2, 241},             // the movie's frame sliding in
      {true, -2, -1, 2, 201},             // arrived: the game's frame starts the movie
      {true, 0, -1, 2, 201},              // at rest, the movie played: the game's frame stops it
      {true, 0, kNextItem, 2, 201},       // at rest with a next item asked for
      {true, -50, -1, 1, 251},            // sliding out
      {true, -112, -1, 1, -1},            // 8 rows from the bottom: the game's frame ends it
      {true, 0x7FFF, kNextItem, 1, -1},   // ended, the next item waits to be handed over
  };
  uint32_t tick = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.movie ? "movie " : "graphic ") << c.offset);
    capture(tick, 0, 0);
    capture(tick + 1, 96, 0);
    tick += 10;
    guest_write16(player + 236, uint16_t(c.next));
    guest_write32(view + 140, c.movie ? 0 : uint32_t(c.status));
    guest_write32(view + 136, c.movie ? uint32_t(c.status) : 0);
    game::item_slide_offset.set(c.offset);
    game::item_slide_tick.set(int32_t(item_frames::clock_ms * 60 / 1000));
    const uint64_t live = memory_hash();
    const size_t frames = drawn_views.size();
    for (int i = 0; i < 3; ++i) {
      fake().now += 17000000;
      item_frames::clock_ms += 17;  // a TickCount on
      const size_t before = textured_tops.size();
      idle();
      EXPECT_EQ(drawn_top(before), c.top) << i;
      EXPECT_EQ(game::item_slide_offset.get(), c.offset) << i;
      EXPECT_EQ(memory_hash(), live) << i;
    }
    EXPECT_EQ(drawn_views.size(), frames + 3) << "three frames between the ticks";
    for (const Recorded* r : movie_calls) EXPECT_TRUE(r->calls.empty()) << "the movie started or stopped";
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
