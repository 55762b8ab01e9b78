// The small window that shows the first-time setup's progress: one line of status text
// above a progress bar, in a fixed 460 x 96 client area centred on the screen. The user
// cannot close it; the setup closes it when the import has ended. Plain functions and
// structs; nothing of the window system shows here. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int32_t kSetupWindowWidth = 460;
constexpr int32_t kSetupWindowHeight = 96;

// Colours of the window, 0xRRGGBB.
constexpr uint32_t kSetupBackground = 0xF0F0F0;  // the desktop's button face
constexpr uint32_t kSetupInk = 0x000000;         // text and the bar's frame
constexpr uint32_t kSetupBarFill = 0x005AAA;

// True when there is a desktop display to show windows on: SDL_VIDEODRIVER is not
// "dummy" or "offscreen", and (on Linux) DISPLAY or WAYLAND_DISPLAY is set.
bool desktop_display_available();

// Paints the client area into `pixels` (width x height, 0xRRGGBB, rows top to bottom):
// the background; `status` (UTF-8) on one line, left-aligned and clipped to the
// rectangle (16, 16) to (width - 16, 48), ended by an ellipsis when it does not fit; a
// one-pixel frame from (16, 56) to (width - 16, 76) (right and bottom exclusive); inside
// it, 2 pixels in from the frame's outer edge, the part progress / 1000 of the inner
// width filled with the bar colour. `progress` is clamped to 0 to 1000. Text is drawn
// only when a host font can be found.
void setup_window_render(const std::string& status, int32_t progress, int32_t width, int32_t height,
                         std::vector<uint32_t>& pixels);

struct SetupWindow;

// Opens the window titled `title` (UTF-8), visible at once with the background painted.
// Null when no window can be shown.
SetupWindow* setup_window_open(const std::string& title);
// Repaints the window with this status and progress.
void setup_window_show(SetupWindow* window, const std::string& status, int32_t progress);
// Handles the window's events for `ms` milliseconds; close requests are ignored.
void setup_window_wait(SetupWindow* window, uint32_t ms);
// Closes the window and releases everything it held. Null is allowed.
void setup_window_close(SetupWindow* window);

}  // namespace platform
