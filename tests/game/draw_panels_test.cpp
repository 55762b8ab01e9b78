// draw_panels with the real screen window and world GWorld: what the panels draw into the
// GWorld (at the panel area's screen coordinates) reaches the panel area of the screen.
#include "game/shell/panels.h"
#include "screen_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

struct DrawPanelsTest : ScreenTest {};

TEST_F(DrawPanelsTest, TheGWorldsPanelAreaIsCopiedToRectangleA) {
  set_up_screen();
  // Rectangle A: the bottom 160 rows of the screen; rectangle B: the GWorld's first 160.
  for (auto [at, t, b] : {std::tuple{game::panel_screen_rectangle.address, 320, 480},
                          std::tuple{game::panel_world_rectangle.address, 0, 160}}) {
    guest_write16(at, uint16_t(t));
    guest_write16(at + 2, 0);
    guest_write16(at + 4, uint16_t(b));
    guest_write16(at + 6, 640);
  }
  trace_routine(game::change_screen_mode, "change_screen_mode");
  trace_routine(game::get_picture_resource_from_images, "get_picture_resource_from_images", new_global(16, 4));
  for (const char* name : {"HLock", "HUnlock", "DrawPicture", "ReleaseResource"})
    replace_handler(name, [](GuestContext&) {});
  // The panels paint the GWorld's rows at screen rows 320 to 479, its first 160 rows.
  uint32_t origin_v = 0;
  stand_in(game::update_everything, [&origin_v](GuestContext& c) {
    note("update_everything", c);
    const uint32_t port = game::world_gworld.get();
    origin_v = guest_read16(port + kPortRect);  // the port's top after SetOrigin
    const uint32_t pixmap = guest_read32(guest_read32(port + 2));
    const uint32_t base = guest_read32(pixmap), row_bytes = guest_read16(pixmap + 4) & 0x3FFF;
    for (uint32_t y = 0; y < 160; ++y)
      for (uint32_t x = 0; x < 640; ++x) guest_write8(base + y * row_bytes + x, uint8_t(0x20 + y % 7));
  });
  fill_screen(0x05);
  call(game::draw_panels);
  EXPECT_EQ(origin_v, 320u);
  for (int32_t y : {320, 400, 479})
    for (int32_t x : {0, 321, 639}) EXPECT_EQ(pixel(x, y), 0x20 + (y - 320) % 7) << x << "," << y;
  EXPECT_EQ(pixel(10, 319), 0x05);
  // The panels' own mode, then the preferences' mode back.
  ASSERT_EQ(count_calls("change_screen_mode"), 2u);
  EXPECT_EQ(trace.back().name, "change_screen_mode");
  EXPECT_EQ(trace.back().r[0], prefs);
  const uint32_t mode = first_call("change_screen_mode").r[0];
  EXPECT_NE(mode, prefs);
  EXPECT_EQ(guest_read16(mode), 1);
  EXPECT_EQ(guest_read16(mode + 2), 0);
  EXPECT_EQ(guest_read8(mode + 4), 1);
  EXPECT_EQ(guest_read16(mode + 8), 8);  // the rest copied
}

}  // namespace

}  // namespace VH_TEST_UNIT
