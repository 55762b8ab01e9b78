// What the input, Event Manager and scripted-input tests share: the presenter's window
// under SDL's dummy drivers, a fresh input state and queue, a test-driven tick clock,
// synthetic SDL events and a log capture.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "presentation/cursor.h"
#include "display_once.h"
#include "presentation/display.h"
#include "presentation/input.h"
#include "presentation/presenter_hooks.h"
#include "presentation/scripted_input.h"
#include "runtime/config.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "support/log_capture.h"
#include "support/guest.h"
#include "toolbox/quickdraw.h"

namespace input_test {

// The host millisecond clock the tick count follows; tests move it by hand.
inline uint64_t g_ms = 100000;
inline uint64_t test_ms() { return g_ms; }
inline uint32_t test_ticks() { return uint32_t(g_ms * 60 / 1000); }

// The input script's clock in the tests that play one (InputTest::script): 1 ms more at
// each reading, that is at each pass of a loop that pumps events.
inline uint64_t g_script_ms = 0;
inline uint64_t stepping_script_ms() { return ++g_script_ms; }


struct InputTest : ::testing::Test {
  TempDir dir;
  // The system region is handed back after each test (the screen alone takes 1.2 MB), so
  // that a whole run of this binary fits; every module using it is reset in SetUp.
  uint32_t system_top = 0;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    unsetenv("VH_INPUT");
    ensure_guest_memory();
    system_top = system_region_top;
    mm_seed_free_ranges();
    qd_reset_for_tests();
    qd_init_screen();
    config_use_path((dir.path / "vexhold.ini").string());
    g_ms = 100000;
    platform::set_clocks(test_ms, nullptr);
    ensure_display();
    display_reset_for_tests();
    input_reset_for_tests();
    input_script_reset_for_tests();
    cursor_reset_for_tests();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    guest_write8(kCrsrNewGlobal, 0);
  }
  void TearDown() override {
    platform::set_clocks(nullptr, nullptr);
    display_set_clock(nullptr);
    set_input_script_clock(nullptr);
    unsetenv("VH_INPUT");
    if (side_margin_width() != 0) {
      setenv("VH_WIDESCREEN", "off", 1);
      apply_widescreen();
      unsetenv("VH_WIDESCREEN");
    }
    config_use_path("");
    qd_reset_for_tests();
    cursor_reset_for_tests();
    system_region_top = system_top;
  }
  // Plays `steps` (due milliseconds, command) as the input script on a clock that moves one
  // millisecond at each pass of the event pump: each step comes in a pass of its own (steps
  // due together in one), whatever else the machine is doing.
  static void script(const std::vector<std::pair<int, std::string>>& steps) {
    std::string text;
    for (const auto& [ms, command] : steps) text += std::to_string(ms) + " " + command + ";";
    setenv("VH_INPUT", text.c_str(), 1);
    input_script_reset_for_tests();
    g_script_ms = 0;
    set_input_script_clock(stepping_script_ms);
  }
};

inline SDL_Event key_sdl_event(int32_t scancode, int32_t sym, bool down, bool repeat = false, uint16_t mod = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = SDL_Scancode(scancode);
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

inline void press_key(int32_t scancode, int32_t sym, bool down) { handle_host_event(key_sdl_event(scancode, sym, down)); }

inline SDL_Event button_sdl_event(bool down, int32_t x, int32_t y, uint8_t button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

inline SDL_Event motion_sdl_event(int32_t x, int32_t y, int32_t xrel, int32_t yrel) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  return e;
}

inline SDL_Event window_sdl_event(uint8_t which) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = which;
  return e;
}

// Every queued event, oldest first, removed.
inline std::vector<EventRecord> drain_events() {
  std::vector<EventRecord> out;
  EventRecord e;
  while (take_event(0xFFFF, e, true)) out.push_back(e);
  return out;
}

inline EventRecord mac_event(uint16_t what, uint32_t message, int16_t v, int16_t h, uint16_t modifiers) {
  EventRecord e;
  e.what = what;
  e.message = message;
  e.when = test_ticks();
  e.where_v = v;
  e.where_h = h;
  e.modifiers = modifiers;
  return e;
}

// Runs `fn` with the log going to a string, with `mask` enabled.
template <typename Fn>
std::string captured_log(uint32_t mask, Fn fn) {
  return capture_log(fn, mask);
}

}  // namespace input_test

// gtest looks PrintTo up in the argument's namespace.
inline void PrintTo(const EventRecord& e, std::ostream* os) {
  char text[96];
  std::snprintf(text, sizeof text, "{what %u msg %08X when %u at v %d h %d mods %04X}", e.what, e.message, e.when,
                e.where_v, e.where_h, e.modifiers);
  *os << text;
}

