// What the screen module's tests share: the shell's Toolbox with the QuickDraw globals laid
// out, the game's window templates, the screen's globals (the four the port's hooks read at
// the guest addresses the game's data gives them), graphics preferences asking for the one
// screen, and stand-ins for the routines of later modules that the set-up calls.
#pragma once
#include <bit>
#include <vector>

#include "game/render/screen.h"
#include "game/render/shapes.h"
#include "game/render/view.h"
#include "game/shell/fades.h"
#include "game/shell/utilities.h"
#include "runtime/memory_manager.h"
#include "shell_fixture.h"
#include "support/screen_resources.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/rect.h"
#include "toolbox/window.h"

namespace screen_test {
constexpr uint32_t kScreenModeSlot = 30068, kWorldBitmapSlot = 30692, kWorldGWorldSlot = 30940,
                   kWorldViewSlot = 30684;
struct Rgb {
  uint16_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "{" << c.r << "," << c.g << "," << c.b << "}"; }
}  // namespace screen_test
inline std::ostream& operator<<(std::ostream& o, const QdRect& r) {
  return o << "{t" << r.top << " l" << r.left << " b" << r.bottom << " r" << r.right << "}";
}

struct ScreenTest : ShellTest {
  uint32_t prefs = 0;        // graphics preferences: the mode at +0, the GDSpec at +28
  uint32_t main_device = 0;
  uint32_t player = 0;       // the local player's record

  void SetUp() override {
    ShellTest::SetUp();
    run_handler("InitGraf", {qd_globals + 202});
    main_device = qd_main_device();
    // Where the game's data puts the variables of these four slots.
    set_toc_word(screen_test::kScreenModeSlot, game::kScreenModeVariable);
    set_toc_word(screen_test::kWorldBitmapSlot, game::kWorldBitmapVariable);
    set_toc_word(screen_test::kWorldGWorldSlot, game::kWorldGWorldVariable);
    set_toc_word(screen_test::kWorldViewSlot, game::kWorldViewVariable);
    for (uint32_t below : {30688u, 31008u, 30932u, 31160u, 30680u, 31012u, 31016u}) set_toc_slot(below, 4);
    set_toc_slot(30076, 10);
    prefs = new_global(64, 4);
    guest_write32(set_toc_slot(30936, 4), prefs);
    player = new_global(436, 4);
    guest_write32(set_toc_slot(30948, 4), player);
    set_toc_slot(31076, 6);
    set_mode(0, 0, 1, 8);
    set_spec(prefs + 28, 0, 1, 8);
    add_resources(synthetic::screen_window_resources());
    call(game::initialize_my_32bqd);
    // Gamma: the conversion constants, and level 0 keeping every colour.
    set_toc_double(29512, std::bit_cast<double>(0x4330000000000000ull));
    set_toc_double(29504, 65535.0);
    game::store<float>(toc_address(26572), 1.0f);
    // Memory allows every depth unless a test says otherwise.
    guest_write8(toc_address(29038), 1);  // measured
    set_allowed(true, true);
  }

  void set_mode(int16_t size, int16_t acceleration, uint8_t high_resolution, int16_t depth, uint32_t mode = 0) {
    if (mode == 0) mode = prefs;
    guest_write16(mode, uint16_t(size));
    guest_write16(mode + 2, uint16_t(acceleration));
    guest_write8(mode + 4, high_resolution);
    guest_write16(mode + 8, uint16_t(depth));
  }
  void set_spec(uint32_t spec, int16_t slot, uint16_t flags, int16_t depth) {
    guest_write16(spec, uint16_t(slot));
    guest_write16(spec + 2, flags);
    guest_write16(spec + 4, uint16_t(depth));
  }
  void set_allowed(bool sixteen, bool thirty_two) {
    guest_write8(toc_address(29035), sixteen);
    guest_write8(toc_address(29036), thirty_two);
  }
  // The world device's rectangle (global coordinates).
  void set_device_rect(QdRect r) { qd_write_rect(guest_read32(main_device) + kGdRect, r); }

  // Stand-ins for the routines of later modules that the set-up and mode switch reach.
  void stand_in_later_modules() {
    trace_routine(game::unload_all_collections, "unload_all_collections");
    trace_routine(game::free_and_unlock_memory, "free_and_unlock_memory");
  }
  // The first set-up, as the application's start makes it.
  void set_up_screen() {
    stand_in_later_modules();
    call(game::initialize_screen, {prefs});
  }

  uint32_t view() const { return guest_read32(game::kWorldViewVariable); }
  uint32_t window() const { return game::screen_window.get(); }
  QdRect port_rect(uint32_t port) const { return qd_read_rect(port + kPortRect); }
  uint8_t pixel(int32_t x, int32_t y) const {
    ScreenInfo s = qd_screen_info();
    return guest_read8(s.base + uint32_t(y) * uint32_t(s.rowBytes) + uint32_t(x));
  }
  void fill_screen(uint8_t index) {
    ScreenInfo s = qd_screen_info();
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) guest_write8(s.base + uint32_t(y) * uint32_t(s.rowBytes) + uint32_t(x), index);
  }

  // Colour tables of the game's form.
  uint32_t new_table() { return new_global(1538, 4); }
  void set_entries(uint32_t table, const std::vector<screen_test::Rgb>& entries) {
    guest_write16(table, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      uint32_t e = table + 2 + 6 * uint32_t(i);
      guest_write16(e, entries[i].r);
      guest_write16(e + 2, entries[i].g);
      guest_write16(e + 4, entries[i].b);
    }
  }
  screen_test::Rgb entry(uint32_t table, uint32_t i) const {
    uint32_t e = table + 2 + 6 * i;
    return {guest_read16(e), guest_read16(e + 2), guest_read16(e + 4)};
  }
  bool same_bytes(uint32_t a, uint32_t b, uint32_t n = 1538) const {
    for (uint32_t i = 0; i < n; ++i)
      if (guest_read8(a + i) != guest_read8(b + i)) return false;
    return true;
  }
};
