// The SDL2 window and presenter: the one window titled "Vexhold", its renderer and
// streaming textures, and the frame that shows the guest screen (with widescreen side
// margins, the Mac cursor drawn over it, or the enhancements' taller hires frame).
// Also the periodic screenshots (VH_SHOT_DIR, VH_SHOT_MS) and the timed run
// (VH_RUN_SECONDS). Main thread only.
//
// init_display is declared in runtime/services.h; apply_widescreen, side_margin_width and
// the two presenter queries in presentation/presenter_hooks.h.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

// Sets the frame's width and margins from the "widescreen" setting and logs them.
void widescreen_setup();
// Width of the host frame: 640 plus both margins (even, 640 to 1000).
int32_t screen_width();
// Host pixels per guest pixel for relative mouse motion: the desktop's height / 480 when
// the desktop is taller than 480 lines, else 1.0.
double mouse_scale();

// Converts the guest screen and presents it. An unforced call within 15 ms of the last
// present, or within 100 ms of the last forced one, does nothing. May end the process
// (exit code 0) once VH_RUN_SECONDS have passed.
void present_frame(bool force);

// The enhancements' hires pixel buffer of width x height x depth/8 bytes: resized (all 0;
// its ARGB companion all opaque black) when any of the three changed, else returned as is.
uint8_t* hires_resize_buffer(int32_t width, int32_t height, int32_t depth);
// Row r (0..479) of the side panels: the left margin's words, then the right margin's
// (362 words of room). Null for any other row.
uint32_t* side_panel_row(int32_t row);

// Switches desktop full screen on or off (only remembered while VH_NO_FULLSCREEN is set).
void set_fullscreen(bool on);
// Whether full screen is on: the remembered state while VH_NO_FULLSCREEN is set, else the
// window's own (false without a window).
bool fullscreen_on();
// Refresh rate in Hz of the display holding the window; 60 when it cannot be read.
int32_t display_refresh_rate();
// False only when the "vsync" setting begins with "0".
bool vsync_enabled();
// Steady-clock readings taken just before and just after the last render present.
void last_present_times(std::chrono::steady_clock::time_point& before, std::chrono::steady_clock::time_point& after);

// The Mac cursor drawn over the frame: a 68-byte Cursor record in guest byte order (data
// rows, mask rows, hotSpot v and h).
void set_cursor_image(const uint8_t* record);
// 0 shows the cursor, below 0 hides it.
int32_t cursor_level();
void set_cursor_level(int32_t level);
void cursor_reset();

// The clock present_frame reads, in milliseconds (SDL's ticks unless a test replaces it;
// null restores them).
using DisplayClock = uint64_t (*)();
void display_set_clock(DisplayClock clock);
// Screenshots (still only with VH_SHOT_DIR set) at the first present at or after each of
// these times of that clock, in milliseconds, in place of one every VH_SHOT_MS; shot n is
// the n-th time's in ascending order. An empty list restores the interval.
void display_set_shot_times(std::vector<uint64_t> times_ms);
// Forgets what the presenter keeps between presents (times, screenshot count, the
// environment values, hires buffers, cursor), keeping the window (tests only).
void display_reset_for_tests();
