// The screen owner map's storage. The Window Manager decides its contents.
#include "toolbox/screen_owner.h"

#include <algorithm>
#include <array>

namespace {

// Holds one owner byte per screen pixel in a single static array; fills overwrite each other, so
// where rectangles overlap the last one filled owns the pixels.
std::array<uint8_t, size_t(kOwnerMapWidth) * kOwnerMapHeight>& owner_map() {
  static std::array<uint8_t, size_t(kOwnerMapWidth) * kOwnerMapHeight> map{};
  return map;
}

}  // namespace

const uint8_t* screen_owner_map() { return owner_map().data(); }

uint8_t screen_owner_at(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= kOwnerMapWidth || y >= kOwnerMapHeight) return kDeskOwnerId;
  return owner_map()[size_t(y) * kOwnerMapWidth + size_t(x)];
}

void screen_owner_clear() { owner_map().fill(kDeskOwnerId); }

void screen_owner_fill(const QdRect& r, uint8_t id) {
  // Clipping keeps the writes inside the array: left -10 and right 700 become 0 and 640, which
  // fills columns 0 to 639.
  int32_t top = std::max<int32_t>(r.top, 0), bottom = std::min<int32_t>(r.bottom, kOwnerMapHeight);
  int32_t left = std::max<int32_t>(r.left, 0), right = std::min<int32_t>(r.right, kOwnerMapWidth);
  // A rectangle wholly off the screen has equal or crossed edges after clipping.
  if (top >= bottom || left >= right) return;
  uint8_t* map = owner_map().data();
  for (int32_t y = top; y < bottom; ++y)
    std::fill(map + size_t(y) * kOwnerMapWidth + size_t(left), map + size_t(y) * kOwnerMapWidth + size_t(right), id);
}
