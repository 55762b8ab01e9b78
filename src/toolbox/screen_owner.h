// Which window owns each pixel of the 640 by 480 screen. Drawing through a window's port
// onto the screen writes only the pixels the map gives to that window, so a window behind
// another cannot damage the front one.
//
// The Window Manager will keep the real map and window list. Until it lands, this module
// answers with a stand-in: every record counts as a window and every window owns every
// pixel (a map holding kEveryWindowOwnerId everywhere), so drawing behaves as if each
// window were alone on the screen.
#pragma once
#include <cstdint>
#include <optional>

constexpr int32_t kOwnerMapWidth = 640, kOwnerMapHeight = 480;

// A window's share of the screen: the map (kOwnerMapWidth x kOwnerMapHeight bytes,
// row-major, one window id per pixel) and the id that marks the window's own pixels.
struct WindowOwnership {
  const uint8_t* map = nullptr;
  uint8_t id = 0;
};

// The id every window has while the stand-in is in place.
constexpr uint8_t kEveryWindowOwnerId = 1;

// The screen owner map; never null.
const uint8_t* screen_owner_map();

// The map and id of `window` when it is a window on the screen's window list; nullopt
// for any other record. The stand-in answers {screen_owner_map(), kEveryWindowOwnerId}
// for every record.
std::optional<WindowOwnership> wm_window_owner_id(uint32_t window);
