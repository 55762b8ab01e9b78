// The CopyBits handler: the forms its image arguments take, the current port's clip and
// the mask region, the log line, and the frame presented after a large copy to the screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "presentation/display.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "toolbox/copybits.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

constexpr uint32_t kThePort = 0x01120000;
constexpr uint32_t kRects = 0x01120100;  // srcRect at +0, dstRect at +8

using handlers::run;

uint64_t g_now = 0;
uint64_t test_clock() { return g_now; }

struct CopyBitsHandlerTest : ::testing::Test {
  uint32_t screen = 0;
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    guest_write32(kThePort, 0);
    qd_init_graf(kThePort);
    screen = qd_screen_base();
  }
  // A depth-8 world of the given size filled with `value`; returns its port.
  static uint32_t filled_world(int16_t h, int16_t w, uint8_t value) {
    uint32_t port = 0;
    EXPECT_EQ(qd_new_gworld(port, 8, {0, 0, h, w}, 0), 0);
    BitsView v = qd_bits_view(port);
    std::memset(guest_ptr(v.base), value, v.rowBytes * uint32_t(h));
    return port;
  }
  void copy(uint32_t src_bits, uint32_t dst_bits, QdRect s, QdRect d, int16_t mode = 0, uint32_t mask = 0) {
    qd_write_rect(kRects, s);
    qd_write_rect(kRects + 8, d);
    run("CopyBits", {src_bits, dst_bits, kRects, kRects + 8, uint32_t(int32_t(mode)), mask});
  }
  uint8_t at(int32_t x, int32_t y) const { return guest_read8(screen + uint32_t(y) * 640 + uint32_t(x)); }
  // Number of screen pixels in the top-left 20 by 20 holding `value`.
  int count(uint8_t value) const {
    int n = 0;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 20; ++x) n += at(x, y) == value;
    return n;
  }
};

TEST_F(CopyBitsHandlerTest, DestinationOfTheCurrentPortIsClippedByIt) {
  uint32_t port = qd_default_port();
  qd_write_rect(qd_deref(guest_read32(port + kPortClipRgn)) + kRgnBBox, {0, 0, 5, 5});
  uint32_t world = filled_world(10, 10, 7);
  uint32_t port_pixmap = qd_port_pixmap(port);
  uint32_t device_pixmap = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));

  struct Case {
    const char* name;
    uint32_t dst_bits;
    int written;
  };
  const Case cases[] = {
      {"the port's portBits field", port + 2, 25},
      {"the port's PixMap record", port_pixmap, 25},
      {"another record of the same screen", device_pixmap, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(guest_ptr(screen), 0, 640 * 480);
    copy(world + 2, c.dst_bits, {0, 0, 10, 10}, {0, 0, 10, 10});
    EXPECT_EQ(count(7), c.written);
  }

  // Another current port leaves this destination unclipped.
  uint32_t other = filled_world(4, 4, 1);
  run("SetPort", {other});
  std::memset(guest_ptr(screen), 0, 640 * 480);
  copy(world + 2, port + 2, {0, 0, 10, 10}, {0, 0, 10, 10});
  EXPECT_EQ(count(7), 100);
}

TEST_F(CopyBitsHandlerTest, BasicPortsAndBitMapsAsArguments) {
  // A basic port drawing into a one-bit image of 16 by 8, clipped to 3 rows by 4 columns.
  uint32_t image = heap_alloc(16, true);
  uint32_t basic = heap_alloc(kPortRecordSize, true);
  guest_write32(basic + 2, image);
  guest_write16(basic + 6, 2);
  qd_write_rect(basic + 8, {0, 0, 8, 16});
  qd_write_rect(basic + kPortRect, {0, 0, 8, 16});
  guest_write32(basic + kPortVisRgn, qd_new_rect_region({0, 0, 8, 16}));
  guest_write32(basic + kPortClipRgn, qd_new_rect_region({0, 0, 3, 4}));
  run("SetPort", {basic});

  // A one-bit BitMap source whose rows are 0xF0.
  uint32_t bits = heap_alloc(16, true), bitmap = heap_alloc(16, true);
  std::memset(guest_ptr(bits), 0xF0, 8);
  guest_write32(bitmap, bits);
  guest_write16(bitmap + 4, 1);
  qd_write_rect(bitmap + 6, {0, 0, 8, 8});
  auto rows = [&] {
    std::string out;
    for (uint32_t r = 0; r < 8; ++r) out += std::to_string(guest_read8(image + 2 * r)) + " ";
    return out;
  };
  copy(bitmap, basic + 2, {0, 0, 8, 8}, {0, 0, 8, 8});
  EXPECT_EQ(rows(), "240 240 240 0 0 0 0 0 ") << "set bits within the clip";

  // Another BitMap record over the port's base address is the port's image too.
  std::memset(guest_ptr(image), 0, 16);
  uint32_t alias = heap_alloc(16, true);
  guest_write32(alias, image);
  guest_write16(alias + 4, 2);
  qd_write_rect(alias + 6, {0, 0, 8, 16});
  copy(bitmap, alias, {0, 0, 8, 8}, {0, 0, 8, 8});
  EXPECT_EQ(rows(), "240 240 240 0 0 0 0 0 ");

  // A one-bit source onto the 8-bit screen takes the current port's colours: a basic
  // port's white foreground and black background.
  guest_write32(basic + kPortFgColor, kWhiteColor);
  guest_write32(basic + kPortBkColor, kBlackColor);
  uint32_t device_pixmap = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));
  std::memset(guest_ptr(screen), 9, 640 * 480);
  copy(bitmap, device_pixmap, {0, 0, 1, 8}, {0, 0, 1, 8});
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(4, 0), 255);
  EXPECT_EQ(count(9), 400 - 8);
}

TEST_F(CopyBitsHandlerTest, MaskRegionActsAsItsBoundingBox) {
  uint32_t world = filled_world(10, 10, 7);
  uint32_t device_pixmap = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));
  uint32_t mask = qd_new_rect_region({2, 3, 4, 8});
  copy(world + 2, device_pixmap, {0, 0, 10, 10}, {0, 0, 10, 10}, 0, mask);
  EXPECT_EQ(count(7), 10);
  EXPECT_EQ(at(3, 2), 7);
  EXPECT_EQ(at(2, 2), 0);
}

TEST_F(CopyBitsHandlerTest, ModesArriveAsSignedSixteenBitsAndTheCopyIsLogged) {
  uint32_t world = filled_world(1, 4, 35);
  uint32_t device_pixmap = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));
  uint32_t saved = log_mask;
  log_mask = LOG_GFX;
  testing::internal::CaptureStderr();
  // 0x10020 keeps only its low 16 bits: mode 32 (blend), which copies.
  copy(world + 2, device_pixmap, {0, 0, 1, 4}, {0, 1, 1, 5}, 0, 0);
  qd_write_rect(kRects, {0, 0, 1, 4});
  qd_write_rect(kRects + 8, {1, 0, 2, 4});
  run("CopyBits", {world + 2, device_pixmap, kRects, kRects + 8, 0x10020, 0});
  std::string out = testing::internal::GetCapturedStderr();
  log_mask = saved;
  EXPECT_EQ(at(1, 0), 35);
  EXPECT_EQ(at(0, 1), 35);
  uint32_t pixels = qd_bits_view(world).base;
  char want[256];
  std::snprintf(want, sizeof want, "CopyBits %08X(8) -> %08X(8) [0,0,4,1]->[1,0,5,1] mode 0\n", pixels, screen);
  EXPECT_NE(out.find(want), std::string::npos) << out;
  EXPECT_NE(out.find("->[0,1,4,2] mode 32\n"), std::string::npos) << out;
}

// A large copy onto the screen is shown at once; the screenshot taken by that present
// holds the copied pixels.
TEST_F(CopyBitsHandlerTest, QuarterScreenCopiesPresentTheFrame) {
  TempDir dir;
  setenv("VH_SHOT_DIR", dir.str().c_str(), 1);
  setenv("VH_SHOT_MS", "0", 1);
  display_set_clock(test_clock);
  display_reset_for_tests();
  uint32_t world = filled_world(240, 320, 35);  // red
  uint32_t device_pixmap = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));

  g_now = 1000;
  copy(world + 2, device_pixmap, {0, 0, 240, 319}, {0, 0, 240, 319});
  EXPECT_FALSE(std::filesystem::exists(dir.path / "shot_000.bmp")) << "319 x 240 is not a frame";
  g_now = 2000;
  copy(world + 2, device_pixmap, {0, 0, 240, 320}, {0, 0, 240, 320});
  g_now = 2001;
  copy(world + 2, device_pixmap, {0, 0, 240, 320}, {0, 0, 240, 320});  // forced: not throttled

  SDL_Surface* shot = SDL_LoadBMP((dir.path / "shot_000.bmp").string().c_str());
  ASSERT_NE(shot, nullptr) << "320 x 240 presents";
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
  ASSERT_NE(argb, nullptr);
  auto pixel = [&](int x, int y) {
    return static_cast<uint32_t*>(argb->pixels)[size_t(y) * size_t(argb->pitch / 4) + size_t(x)];
  };
  EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(319, 239), 0xFFFF0000u);
  EXPECT_EQ(pixel(320, 0), 0xFFFFFFFFu) << "the rest of the screen is white";
  SDL_FreeSurface(argb);
  SDL_FreeSurface(shot);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "shot_001.bmp"));

  // Copies into an offscreen world present nothing.
  uint32_t target = filled_world(480, 640, 0);
  copy(world + 2, target + 2, {0, 0, 240, 320}, {0, 0, 480, 640});
  EXPECT_FALSE(std::filesystem::exists(dir.path / "shot_002.bmp"));

  unsetenv("VH_SHOT_DIR");
  unsetenv("VH_SHOT_MS");
  display_reset_for_tests();
  display_set_clock(nullptr);
}

}  // namespace

}  // namespace VH_TEST_UNIT
