// The world view's projection and its per-frame update.
#include "game/render/view.h"
#include "runtime/registry.h"
#include "view_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::view_data;

// Replaces a Toolbox handler for the rest of one test.
struct ScopedHandler {
  // The handler must already be registered under n, because at() looks up the entry that the
  // destructor puts back. The registry write comes before bind_imports() here and in the
  // destructor, so each binding is made from the changed table.
  ScopedHandler(const char* n, ToolboxHandler h) : name(n), old(handler_registry().at(n)) {
    handler_registry()[name] = h;
    bind_imports();
  }
  ~ScopedHandler() {
    handler_registry()[name] = old;
    bind_imports();
  }
  // Holds the caller's pointer without copying the text, so the string must outlive this object; a
  // literal does.
  const char* name;
  ToolboxHandler old;
};

class ViewDataTest : public ViewTest {};

TEST_F(ViewDataTest, ProjectionFromTheFieldOfView) {
  // Nonzero starting values let the checks below tell a reset effect (-1) from a phase that was
  // not written.
  view.set(view_data::effect_phase, 7);
  view.set(view_data::effect, 3);
  initialize();
  EXPECT_EQ(view.get(view_data::half_screen_width), 320);
  EXPECT_EQ(view.get(view_data::half_screen_height), 240);
  int32_t sx = view.get(view_data::world_to_screen_x), sy = view.get(view_data::world_to_screen_y);
  EXPECT_GT(sx, 320);  // a half cone narrower than 45 degrees
  EXPECT_EQ(sy, sx) << "equal divisors give equal scales";
  EXPECT_EQ(view.get(view_data::real_world_to_screen_x), sx);
  EXPECT_EQ(view.get(view_data::real_world_to_screen_y), sy);
  // The half cone is the angle whose tangent is half the width over the scale (to within
  // the rounding of 512ths of a circle).
  int32_t half_cone = view.get(view_data::half_cone);
  // Turns radians into 512ths of a circle: 45 degrees is pi/4, and pi/4 * 256 / pi = 64. The 1.01
  // tolerance allows one whole unit of rounding.
  double expected = std::atan(320.0 / sx) * 256.0 / M_PI;
  EXPECT_NEAR(half_cone, expected, 1.01);
  double vertical = std::atan(240.0 / sy) * 256.0 / M_PI;
  EXPECT_NEAR(view.get(view_data::half_vertical_cone), vertical, 1.01);
  EXPECT_LT(view.get(view_data::half_vertical_cone), half_cone);
  EXPECT_EQ(view.get(view_data::left_edge_x), sx);
  EXPECT_EQ(view.get(view_data::left_edge_y), -320);
  EXPECT_EQ(view.get(view_data::right_edge_x), -sx);
  EXPECT_EQ(view.get(view_data::right_edge_y), -320);
  EXPECT_EQ(view.get(view_data::effect), -1);
  EXPECT_EQ(view.get(view_data::effect_phase), 7) << "the phase is left alone";

  // A wider field of view gives smaller scales and a wider cone.
  view.set(view_data::field_of_view, 130);
  // Runs again on the same record, while sx and half_cone still hold the results for the field of
  // view of 80.
  initialize();
  EXPECT_LT(view.get(view_data::world_to_screen_x), sx);
  EXPECT_GT(view.get(view_data::half_cone), half_cone);
}

TEST_F(ViewDataTest, ScalesKeepTheirLowSixteenBits) {
  // With this tangent the scale is 320 / (320 / 70000) = 70000, which does not fit in sixteen
  // bits; 70000 - 65536 leaves the 4464 expected below. The answer ignores the angle, so both axes
  // get it.
  static auto tan_for_70000 = [](GuestContext& c) { c.f[1] = 320.0 / 70000.0; };
  // The object needs a name: a temporary would restore the old handler before initialize() ran.
  ScopedHandler tan("tan", +tan_for_70000);
  initialize();
  EXPECT_EQ(view.get(view_data::world_to_screen_x), 4464);
  EXPECT_EQ(view.get(view_data::real_world_to_screen_y), 4464);
  EXPECT_EQ(view.get(view_data::left_edge_x), 4464);
  EXPECT_EQ(view.get(view_data::right_edge_x), -4464);
}

TEST_F(ViewDataTest, ViewHookCanTakeOverTheProjection) {
  // Being static, the counter can be reached by a lambda without captures; it is reset so that a
  // repeated run in the same process starts from zero.
  static int hooked = 0;
  hooked = 0;
  game::set_routine_hook(game::Hooked::initialize_view_data, [](GuestContext&) -> uint32_t {
    ++hooked;
    return 1;
  });
  initialize();
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(view.get(view_data::half_screen_width), 0) << "the hook answered for the body";
}

TEST_F(ViewDataTest, FrameUpdateFromYawAndPitch) {
  start(map_builder::grid(1, 1024));
  place(512, 512, 0, 0, /*yaw*/ 100, /*pitch*/ 0);
  view.set(view_data::world_to_screen_x, 1);  // left by an effect that has ended
  update();
  int32_t sx = view.get(view_data::real_world_to_screen_x), sy = view.get(view_data::real_world_to_screen_y);
  int32_t half_cone = view.get(view_data::half_cone);
  EXPECT_EQ(view.get(view_data::world_to_screen_x), sx) << "rest scales restored";
  EXPECT_EQ(view.get(view_data::left_edge_x), sx);
  EXPECT_EQ(view.get(view_data::right_edge_x), -sx);
  EXPECT_EQ(view.get(view_data::dtanpitch), 0);
  EXPECT_EQ(view.get(view_data::top_edge_x), -sy);
  EXPECT_EQ(view.get(view_data::top_edge_y), -240) << "the horizon on the middle row";
  EXPECT_EQ(view.get(view_data::bottom_edge_x), sy);
  EXPECT_EQ(view.get(view_data::bottom_edge_y), -240);
  // Rebuilds the fixture's trig table entries, rounded to 1024ths. The mask wraps negative angles
  // too: 2 - 50 = -48 becomes 464.
  auto cosine = [](int a) { return int16_t(std::lround(1024 * std::cos(2 * M_PI * (a & 511) / 512))); };
  auto sine = [](int a) { return int16_t(std::lround(1024 * std::sin(2 * M_PI * (a & 511) / 512))); };
  EXPECT_EQ(view.get(view_data::left_cone_x), cosine(100 - half_cone));
  EXPECT_EQ(view.get(view_data::left_cone_y), sine(100 - half_cone));
  EXPECT_EQ(view.get(view_data::right_cone_x), cosine(100 + half_cone));
  EXPECT_EQ(view.get(view_data::right_cone_y), sine(100 + half_cone));

  // Looking up by 32 units (22.5 degrees): the horizon moves down by y scale x tan.
  view.set(view_data::pitch, 32);
  update();
  // Uses the rounded table values, not std::tan, so the integer division matches exactly: sine(32)
  // is 392 and cosine(32) is 946, so a scale of 400 would give 156800 / 946 = 165 after
  // truncation.
  int32_t offset = int32_t(int64_t(sy) * sine(32) / cosine(32));
  EXPECT_EQ(view.get(view_data::dtanpitch), offset);
  EXPECT_EQ(view.get(view_data::top_edge_y), -(240 + offset));
  EXPECT_EQ(view.get(view_data::bottom_edge_y), offset - 240);
  // Yaw near zero wraps the cone's angles round the circle.
  view.set(view_data::yaw, 2);
  update();
  EXPECT_EQ(view.get(view_data::left_cone_x), cosine(2 - half_cone));
  EXPECT_EQ(view.get(view_data::left_cone_y), sine(2 - half_cone));
}

TEST_F(ViewDataTest, ViewerOnAVertexIsNudgedInside) {
  start(map_builder::grid(2, 1024));  // polygon 3 is the square (1024..2048, 1024..2048)
  // The first four cases are the square's corners, each moved one unit inwards on both axes. The
  // last two stay put: one is inside, the other on an edge but not at a vertex.
  struct Case {
    int16_t x, y, want_x, want_y;
  } cases[] = {
      {1024, 1024, 1025, 1025}, {2048, 1024, 2047, 1025}, {2048, 2048, 2047, 2047},
      {1024, 2048, 1025, 2047}, {1500, 1500, 1500, 1500}, {1024, 1500, 1024, 1500},
  };
  for (const Case& c : cases) {
    // The update writes the nudged position back into the origin, so each case has to place the
    // viewer afresh.
    place(c.x, c.y, 0, 3);
    update();
    EXPECT_EQ(view.get(view_data::origin_x), c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(view.get(view_data::origin_y), c.want_y) << c.x << "," << c.y;
  }
}

TEST_F(ViewDataTest, ViewerUnderALiquidsSurface) {
  std::vector<map_builder::PolygonDef> g = map_builder::grid(2, 1024);
  // Must be set before start(), which builds the map from these definitions.
  g[1].media = 2;
  start(g);
  // Sets the surface height, at offset 18 of the 42-byte record 2, to 100. A viewer at exactly 100
  // counts as under it.
  game::store<int16_t>(media_array + 2 * 42 + 18, 100);
  struct Case {
    int16_t z;
    int32_t polygon;
    uint8_t under;
    int32_t media;
  } cases[] = {{99, 1, 1, 2}, {100, 1, 1, 2}, {101, 1, 0, 2}, {-500, 0, 0, 9}};
  for (const Case& c : cases) {
    // A marker value: polygon 0 has no liquid and must leave the 9 alone, while polygon 1 reports
    // 2 even from above the surface.
    view.set(view_data::media_index, 9);
    place(1536, 512, c.z, c.polygon);
    update();
    EXPECT_EQ(view.get(view_data::under_media_boundary), c.under) << c.z;
    EXPECT_EQ(view.get(view_data::media_index), c.media) << c.z;
  }
}

TEST_F(ViewDataTest, RenderTablesComeFromTheHeap) {
  allocate();
  // Listed in allocation order, which the loop below checks through rising addresses; a new table
  // belongs at its matching place.
  const uint32_t blocks[] = {game::render_flags.get(), game::render_nodes.get(), game::polygon_queue.get(),
                             game::sorted_nodes.get(), game::render_objects.get(), game::endpoint_clips.get(),
                             game::line_clips.get(), game::line_clip_by_line.get(), game::clipping_windows.get(),
                             game::endpoint_screen_columns.get(), game::sorted_node_by_polygon.get()};
  for (uint32_t b : blocks) EXPECT_GE(b, kApplicationHeapStart);
  for (size_t i = 1; i < std::size(blocks); ++i) EXPECT_GT(blocks[i], blocks[i - 1]) << "made in order";
  EXPECT_GE(game::render_nodes.get() - game::render_flags.get(), 16384u);
  EXPECT_GE(game::sorted_node_by_polygon.get() - game::endpoint_screen_columns.get(), 8000u);
}

TEST_F(ViewDataTest, ARenderTableTheHeapCannotGiveIsFatal) {
  // The statement runs in a child process, so the replaced handler needs no restoring for later
  // tests.
  EXPECT_EXIT(
      {
        static int calls = 0;
        handler_registry()["NewPtr"] = [](GuestContext& c) {
          // The third request gets a null pointer in r3, and polygon_queue is the third table,
          // hence its name in the message. The first two get 0x02010000 and 0x02020000.
          if (++calls == 3) {
            c.r[3] = 0;
            return;
          }
          c.r[3] = 0x02000000u + 0x10000u * uint32_t(calls);
        };
        bind_imports();
        allocate();
      },
      ::testing::ExitedWithCode(1), "FATAL: allocate_render_memory: no memory for polygon_queue");
}

}  // namespace

}  // namespace VH_TEST_UNIT
