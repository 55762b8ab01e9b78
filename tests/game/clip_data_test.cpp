// Clip data: the screen's preset clips and the clips of lines and vertices.
#include "view_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::endpoint_clip;
using game::line_clip;
using game::view_data;

class ClipDataTest : public ViewTest {
 protected:
  // The corridor: the middle room (x 1024..2048) has floor 128 and ceiling 768; the
  // viewer stands in the first room with a hand-made projection: scales 256, half sizes
  // 320 and 240, looking along +x, so a point's depth is its x distance.
  void SetUp() override {
    ViewTest::SetUp();
    start(map_builder::corridor());
    place(512, 512, 640, 0);
    update();
    view.set(view_data::world_to_screen_x, 256);
    view.set(view_data::world_to_screen_y, 256);
    view.set(view_data::dtanpitch, 0);
    call(game::initialize_clip_data, {view.address});
  }
  // Line 1 runs from (1024, 0) to (1024, 1024): the step into the middle room.
  static constexpr int16_t kStepLine = 1;
  Ref<line_clip> make_line_clip(int16_t line, uint16_t flags) {
    int32_t index = game::line_clip_count.get();
    call(game::calculate_line_clipping_information, {view.address, uint32_t(line), flags});
    return Ref<line_clip>{game::line_clips.get()}[index];
  }
};

TEST_F(ClipDataTest, ScreenEdgesArePreset) {
  EXPECT_EQ(game::endpoint_clip_count.get(), 2);
  EXPECT_EQ(game::next_endpoint_clip.get(), game::endpoint_clips.get() + 24);
  Ref<endpoint_clip> left{game::endpoint_clips.get()}, right = left[1];
  EXPECT_EQ(left.get(endpoint_clip::flags), 0x0001);
  EXPECT_EQ(left.get(endpoint_clip::x), 0);
  EXPECT_EQ(left.get(endpoint_clip::vector_word), view.get(view_data::left_edge));
  EXPECT_EQ(right.get(endpoint_clip::flags), 0x0002);
  EXPECT_EQ(right.get(endpoint_clip::x), 640);
  EXPECT_EQ(right.get(endpoint_clip::vector_word), view.get(view_data::right_edge));
  EXPECT_EQ(game::line_clip_count.get(), 1);
  EXPECT_EQ(game::next_line_clip.get(), game::line_clips.get() + 28);
  Ref<line_clip> screen{game::line_clips.get()};
  EXPECT_EQ(screen.get(line_clip::flags), 0x000C);
  EXPECT_EQ(screen.get(line_clip::x0), 0);
  EXPECT_EQ(screen.get(line_clip::x1), 640);
  EXPECT_EQ(screen.get(line_clip::top_vector_word), view.get(view_data::top_edge));
  EXPECT_EQ(screen.get(line_clip::bottom_vector_word), view.get(view_data::bottom_edge));
  EXPECT_EQ(screen.get(line_clip::top_y), 0);
  EXPECT_EQ(screen.get(line_clip::bottom_y), 480);
  EXPECT_EQ(game::clipping_window_count.get(), 0);
  EXPECT_EQ(game::next_clipping_window.get(), game::clipping_windows.get());
}

TEST_F(ClipDataTest, StepLineClipsTheRowsItHides) {
  struct Case {
    int16_t z;
    uint16_t flags;
    int32_t top_y, bottom_y;
    int16_t vector_y;  // of the kept clip
  } cases[] = {
      // Eye at 640: the ceiling step (768) is 128 above at depth 512, row 240 - 64; the
      // floor step (128) falls below the screen's bottom and is dropped.
      {640, 0x0004, 176, -1, -128},
      // Eye at 256: the ceiling step lies above the screen's top (dropped); the floor step
      // is 128 below, row 240 + 64.
      {256, 0x0008, -1, 304, -128},
      // Eye at 448: both.
      {448, 0x000C, 240 - 160, 240 + 160, 0},
  };
  for (const Case& c : cases) {
    view.set(view_data::origin_z, c.z);
    call(game::initialize_clip_data, {view.address});
    std::memset(guest_ptr(game::render_flags.get()), 0, 16384);
    Ref<line_clip> clip = make_line_clip(kStepLine, 0x800C);
    EXPECT_EQ(clip.get(line_clip::flags), c.flags) << c.z;
    EXPECT_EQ(clip.get(line_clip::x0), 64) << c.z;   // 320 - 512 x 256 / 512
    EXPECT_EQ(clip.get(line_clip::x1), 576) << c.z;  // 320 + 512 x 256 / 512
    if (c.top_y >= 0) {
      EXPECT_EQ(clip.get(line_clip::top_y), c.top_y) << c.z;
      EXPECT_EQ(clip.get(line_clip::top_vector_x), -512) << "the second endpoint's depth";
      if (c.vector_y) {
        EXPECT_EQ(clip.get(line_clip::top_vector_y), c.z - 768);
      }
    }
    if (c.bottom_y >= 0) {
      EXPECT_EQ(clip.get(line_clip::bottom_y), c.bottom_y) << c.z;
      EXPECT_EQ(clip.get(line_clip::bottom_vector_x), 512);
      EXPECT_EQ(clip.get(line_clip::bottom_vector_y), 128 - c.z);
    }
    EXPECT_TRUE(render_flag(kStepLine) & 0x0010);
    EXPECT_EQ(game::load<int16_t>(game::line_clip_by_line.get() + 2 * kStepLine), 1);
    EXPECT_EQ(game::line_clip_count.get(), 2);
  }
}

TEST_F(ClipDataTest, LinesThatClipNothingStillGetARecord) {
  // Behind the viewer: the viewer stands past the line.
  place(1500, 512, 448, 1);
  update();
  Ref<line_clip> behind = make_line_clip(kStepLine, 0x000C);
  EXPECT_EQ(behind.get(line_clip::flags), 0);
  EXPECT_EQ(game::load<int16_t>(game::line_clip_by_line.get() + 2 * kStepLine), 1);
  // End-on: looking along the line from below its first end, both ends in one column.
  place(1024, -300, 448, 0, /*yaw*/ 128);
  update();
  Ref<line_clip> end_on = make_line_clip(kStepLine, 0x000C);
  EXPECT_EQ(end_on.get(line_clip::flags), 0);
  EXPECT_EQ(game::line_clip_count.get(), 3);
}

TEST_F(ClipDataTest, EndpointClipsTakeTheVertexVector) {
  Ref<game::endpoint_data> e = game::get_endpoint(2);
  game::store<int16_t>(e.address + 10, 700);
  game::store<int16_t>(e.address + 12, -90);
  struct Case {
    uint16_t flags;
    int16_t column;
    int32_t want_x;
    int16_t vx, vy;
  } cases[] = {{0x0001, 100, 100, 700, -90}, {0x0002, -5, 0, -700, 90}, {0x8002, 900, 640, -700, 90}};
  for (const Case& c : cases) {
    game::store<int16_t>(game::endpoint_screen_columns.get() + 4, c.column);
    int32_t index = int32_t(call(game::calculate_endpoint_clipping_information, {view.address, 2, c.flags}));
    Ref<endpoint_clip> clip = Ref<endpoint_clip>{game::endpoint_clips.get()}[index];
    EXPECT_EQ(clip.get(endpoint_clip::flags), c.flags & 3);
    EXPECT_EQ(clip.get(endpoint_clip::x), c.want_x);
    EXPECT_EQ(game::load<int16_t>(clip.address + 8), c.vx);
    EXPECT_EQ(game::load<int16_t>(clip.address + 10), c.vy);
  }
  EXPECT_EQ(game::endpoint_clip_count.get(), 5) << "a new record for every call";
}

}  // namespace

}  // namespace VH_TEST_UNIT
