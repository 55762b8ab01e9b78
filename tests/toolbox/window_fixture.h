// What the Window Manager and Standard File tests share: a fresh screen, QuickDraw
// globals, an empty window list, a menu bar 20 pixels high, and screen pixel helpers.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "presentation/input.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/resource_manager.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "toolbox/copybits.h"
#include "toolbox/drawing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/screen_owner.h"
#include "toolbox/window.h"

namespace window_test {

constexpr uint32_t kThePort = 0x01120000;  // the application's thePort variable
constexpr QdRgb kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr QdRgb kRed{0xFFFF, 0, 0}, kBlue{0, 0, 0xFFFF};

using handlers::run;

// The 8-bit screen pixel at global (v, h), and the pixel value of a colour there.
inline uint8_t screen_at(int32_t v, int32_t h) { return guest_read8(qd_screen_base() + uint32_t(v) * 640 + uint32_t(h)); }
inline uint8_t pixel_of(const QdRgb& rgb) { return uint8_t(qd_rgb_to_pixel(qd_bits_view(qd_default_port()), rgb)); }
inline uint8_t owner_at(int32_t v, int32_t h) { return screen_owner_at(h, v); }

// Guest scratch memory of the system region.
inline uint32_t scratch(uint32_t size) { return system_alloc(size, 4); }
inline uint32_t rect_in_guest(const QdRect& r) {
  uint32_t a = scratch(8);
  qd_write_rect(a, r);
  return a;
}
inline uint32_t str_in_guest(const std::string& s) {
  uint32_t a = scratch(256);
  write_str255(a, s);
  return a;
}

// A window through the NewWindow handler (behind -1 unless given).
inline uint32_t new_window(const QdRect& bounds, int16_t proc_id, bool visible = true, uint32_t behind = 0xFFFFFFFF,
                           const std::string& title = "", bool go_away = false) {
  return run("NewWindow", {0, rect_in_guest(bounds), str_in_guest(title), visible ? 1u : 0u, uint32_t(uint16_t(proc_id)),
                           behind, go_away ? 1u : 0u, 0});
}

// Fills the window's whole portRect with `rgb` through its own port, as any drawing
// primitive would.
inline void paint_window(uint32_t window, const QdRgb& rgb) { qd_fill_rect_rgb(window, qd_read_rect(window + kPortRect), rgb); }

struct WindowTest : ::testing::Test {
  uint32_t system_top = 0;
  void SetUp() override {
    ensure_guest_memory();
    system_top = system_region_top;
    mm_seed_free_ranges();
    qd_reset_for_tests();
    wm_reset_for_tests();
    resource_manager_reset();
    input_reset_for_tests();
    guest_write32(kThePort, 0);
    guest_write32(kCurrentPortGlobal, 0);
    qd_init_graf(kThePort);
    guest_write16(kMBarHeightGlobal, 20);
  }
  void TearDown() override {
    wm_reset_for_tests();
    qd_reset_for_tests();
    resource_manager_reset();
    system_region_top = system_top;
  }
};

}  // namespace window_test
