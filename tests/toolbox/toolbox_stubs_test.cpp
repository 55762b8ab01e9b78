// The fixed answers of AppleTalk and the Slot Manager, GetToolTrapAddress, NewGDevice and
// PlotIcon.
#include "runtime/memory_manager.h"
#include "toolbox/toolbox_stubs.h"
#include "window_fixture.h"

namespace VH_TEST_UNIT {

using namespace window_test;

namespace {

TEST(ToolboxStubs, NetworkAndSlotCallsAnswerWithoutATransport) {
  ensure_guest_memory();
  struct Case {
    const char* name;
    int16_t result;
  } cases[] = {{"GetNodeAddress", -97}, {"PKillNBP", -97},   {"PLookupName", -97}, {"PRegisterName", -97},
               {"PRemoveName", -97},    {"PCloseSkt", -91},  {"POpenSkt", -91},    {"PWriteDDP", -91},
               {"NBPExtract", -1024},   {"SGetCString", -344}, {"SNextTypeSRsrc", -344}};
  for (const Case& c : cases) EXPECT_EQ(int32_t(run(c.name, {0x01120000, 0x01120100})), c.result) << c.name;

  uint32_t a = run("GetToolTrapAddress", {0xA9F4}), b = run("GetToolTrapAddress", {0x1234A9FF});
  EXPECT_EQ(a, 0x4000A9F4u);
  EXPECT_EQ(b, 0x4000A9FFu) << "only the low half names the trap";
}

using ToolboxStubsOnScreen = WindowTest;

TEST_F(ToolboxStubsOnScreen, NewGDeviceIsAClearedDeviceRecord) {
  uint32_t h = run("NewGDevice", {0, 0, 0});
  ASSERT_NE(h, 0u);
  EXPECT_EQ(handle_size(h), kGDeviceSize);
  for (uint32_t i = 0; i < kGDeviceSize; ++i) ASSERT_EQ(guest_read8(qd_deref(h) + i), 0) << i;
}

TEST_F(ToolboxStubsOnScreen, PlotIconScalesByNearestSourceBit) {
  // Even rows 0xAA (even columns set), odd rows clear.
  uint32_t icon = new_handle(128, true);
  for (uint32_t row = 0; row < 32; row += 2)
    for (uint32_t byte = 0; byte < 4; ++byte) guest_write8(qd_deref(icon) + row * 4 + byte, 0xAA);
  qd_set_port(qd_default_port());
  uint8_t black = pixel_of(kBlack), before = screen_at(200, 200);

  // 16 by 16 takes every second source row and column: all set.
  run("PlotIcon", {rect_in_guest({100, 100, 116, 116}), icon});
  for (int32_t v = 100; v < 116; ++v)
    for (int32_t h = 100; h < 116; ++h) ASSERT_EQ(screen_at(v, h), black) << v << "," << h;
  EXPECT_EQ(screen_at(116, 100), before);
  // 32 by 32 is the image itself; clear bits leave the screen alone.
  run("PlotIcon", {rect_in_guest({200, 200, 232, 232}), icon});
  EXPECT_EQ(screen_at(200, 200), black);
  EXPECT_EQ(screen_at(200, 201), before);
  EXPECT_EQ(screen_at(201, 200), before);
  EXPECT_EQ(screen_at(230, 230), black);
  // No handle, or no block: nothing.
  run("PlotIcon", {rect_in_guest({300, 300, 332, 332}), 0});
  EXPECT_EQ(screen_at(300, 300), before);
}

}  // namespace

}  // namespace VH_TEST_UNIT
