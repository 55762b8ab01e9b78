// Stand-in for the Window Manager's screen ownership until it keeps a window list: one
// window id everywhere, and every record is that window.
#include "toolbox/screen_owner.h"

#include <array>

namespace {

const std::array<uint8_t, size_t(kOwnerMapWidth) * kOwnerMapHeight>& every_pixel_owned_map() {
  static const auto map = [] {
    std::array<uint8_t, size_t(kOwnerMapWidth) * kOwnerMapHeight> m;
    m.fill(kEveryWindowOwnerId);
    return m;
  }();
  return map;
}

}  // namespace

const uint8_t* screen_owner_map() { return every_pixel_owned_map().data(); }

std::optional<WindowOwnership> wm_window_owner_id(uint32_t) {
  return WindowOwnership{screen_owner_map(), kEveryWindowOwnerId};
}
