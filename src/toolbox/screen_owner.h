// Which window owns each pixel of the 640 by 480 screen. Drawing through a window's port
// onto the screen writes only the pixels the map gives to that window, so a window behind
// another cannot damage the front one.
//
// The Window Manager rebuilds the map after every change of its window list (see
// toolbox/window.h); nothing else writes it. Each byte holds the id of the front-most
// visible window whose structure rectangle covers the pixel, 0 for the desk.
#pragma once
#include <cstdint>
#include <optional>

#include "toolbox/rect.h"

constexpr int32_t kOwnerMapWidth = 640, kOwnerMapHeight = 480;
// The owner of pixels no window covers.
constexpr uint8_t kDeskOwnerId = 0;

// A window's share of the screen: the map (kOwnerMapWidth x kOwnerMapHeight bytes,
// row-major, one window id per pixel) and the id that marks the window's own pixels.
struct WindowOwnership {
  const uint8_t* map = nullptr;
  uint8_t id = 0;
};

// The screen owner map; never null. Index y * kOwnerMapWidth + x.
const uint8_t* screen_owner_map();
// The owner of screen pixel (x, y); the desk's for a point off the screen.
uint8_t screen_owner_at(int32_t x, int32_t y);

// Sets every byte of the map to the desk's id.
void screen_owner_clear();
// Gives the pixels of `r` that lie on the screen to `id`.
void screen_owner_fill(const QdRect& r, uint8_t id);

// The map and id of `window` when it is a window on the Window Manager's list; nullopt
// for any other record. While the Window Manager draws a window's frame through its own
// port, that port answers with the framed window's ownership, so frame pixels and the
// title never land on another window.
std::optional<WindowOwnership> wm_window_owner_id(uint32_t window);
