// Test fixture shared by the drawing, region and picture tests: QuickDraw started with
// InitGraf, ports over small images in the application heap, and readers of their pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "toolbox/copybits.h"
#include "toolbox/drawing.h"
#include "toolbox/quickdraw.h"

namespace drawing_test {

constexpr uint32_t kThePort = 0x01120000;  // the application's thePort variable
constexpr uint32_t kScratch = 0x01130000;  // room for the handlers' arguments
// Pixel values of black and white in the default 8-bit table.
constexpr uint8_t kBlack = 255, kWhite = 0;

using handlers::run;

inline void set_rect(uint32_t addr, const QdRect& r) { qd_write_rect(addr, r); }

// A colour port over its own image, and what its pixels hold.
struct ImagePort {
  uint32_t port = 0, base = 0, rowBytes = 0, ctab = 0;
  int32_t depth = 8, width = 0, height = 0;

  BitsView view() const { return qd_bits_view(port); }
  uint32_t value(int x, int y) const { return qd_get_pixel(view(), x, y); }
  uint8_t pixel(int x, int y) const { return uint8_t(value(x, y)); }
  void set(int x, int y, uint32_t v) const { qd_put_pixel(view(), x, y, v); }
  uint32_t end() const { return base + rowBytes * uint32_t(height); }
  void fill(uint32_t v) const {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) set(x, y, v);
  }
  void clear() const { fill(depth == 8 ? kWhite : depth == 16 ? 0x7FFF : depth == 32 ? 0xFFFFFF : 0); }
  std::vector<uint8_t> bytes() const { return {guest_ptr(base), guest_ptr(end())}; }
  int count(uint32_t v) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += value(x, y) == v;
    return n;
  }
  // Rows y0..y1-1, columns x0..x1-1, one character a pixel: '#' black, '.' white, '?'
  // anything else unless `names` gives it a character.
  std::string rows(int y0, int y1, int x0, int x1, std::map<uint32_t, char> names = {}) const {
    names.emplace(kBlack, '#');
    names.emplace(kWhite, '.');
    std::string out;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        auto it = names.find(value(x, y));
        out += it == names.end() ? '?' : it->second;
      }
      out += '\n';
    }
    return out;
  }
  // pnLoc as (h, v).
  std::pair<int, int> pen_loc() const {
    return {int16_t(guest_read16(port + kPortPnLoc + 2)), int16_t(guest_read16(port + kPortPnLoc))};
  }
};

struct DrawingFixture : ::testing::Test {
  // The system region is handed back after each test (the screen alone takes 1.2 MB), so
  // that a run of many tests in one process fits; QuickDraw is reset in SetUp.
  uint32_t system_top = 0;
  void SetUp() override {
    ensure_guest_memory();
    system_top = system_region_top;
    mm_seed_free_ranges();
    qd_reset_for_tests();
    qd_drawing_reset_for_tests();
    guest_write32(kThePort, 0);
    guest_write32(kCurrentPortGlobal, 0);
    qd_init_graf(kThePort);
  }
  void TearDown() override {
    qd_reset_for_tests();
    qd_drawing_reset_for_tests();
    system_region_top = system_top;
  }

  // A colour port over a cleared `depth`-bit image with `bounds`, made current. The image
  // sits 64 bytes into a block with 64 spare bytes after it, so tests can watch both sides.
  // 8-bit images use a copy of the default table (0 white, 255 black).
  ImagePort make_image_port(int32_t depth, const QdRect& bounds) {
    ImagePort img;
    img.depth = depth;
    img.width = rect_width(bounds);
    img.height = rect_height(bounds);
    img.rowBytes = uint32_t((img.width * depth + 31) / 32 * 4);
    uint32_t block = heap_alloc(img.rowBytes * uint32_t(img.height) + 128, true);
    img.base = block + 64;
    if (depth <= 8) img.ctab = qd_make_ctab(depth == 8 ? qd_default_clut() : std::vector<QdRgb>{}, 0);
    uint32_t pm = qd_new_pixmap(img.base, depth, bounds, img.ctab);
    img.port = heap_alloc(kPortRecordSize, true);
    qd_open_port(img.port, pm);
    qd_set_port(img.port);
    img.clear();
    return img;
  }

  // A basic GrafPort over a cleared one-bit BitMap with `bounds`, made current: black pen
  // (all-ones pnPat), white background pattern, the classic colour numbers.
  uint32_t make_basic_port(const QdRect& bounds) {
    uint32_t row_bytes = uint32_t((rect_width(bounds) + 15) / 16 * 2);
    uint32_t pixels = heap_alloc(row_bytes * uint32_t(rect_height(bounds)), true);
    uint32_t port = heap_alloc(kPortRecordSize, true);
    guest_write32(port + kPortBits + kBmBaseAddr, pixels);
    guest_write16(port + kPortBits + kBmRowBytes, uint16_t(row_bytes));
    qd_write_rect(port + kPortBits + kBmBounds, bounds);
    qd_write_rect(port + kPortRect, bounds);
    guest_write32(port + kPortVisRgn, qd_new_rect_region(bounds));
    guest_write32(port + kPortClipRgn, qd_new_rect_region({-32768, -32768, 32767, 32767}));
    guest_write16(port + kPortPnSize, 1);
    guest_write16(port + kPortPnSize + 2, 1);
    guest_write16(port + kPortPnMode, uint16_t(kPatCopy));
    for (uint32_t i = 0; i < 8; ++i) guest_write8(port + kPortPnPat + i, 0xFF);
    guest_write32(port + kPortFgColor, kBlackColor);
    guest_write32(port + kPortBkColor, kWhiteColor);
    qd_set_port(port);
    return port;
  }
};

}  // namespace drawing_test
