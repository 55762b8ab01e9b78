// The game's two window templates as the synthetic application carries them: 'WIND' 128,
// the game window, and 'WIND' 129, the backdrop spread over the desktop behind it. Both are
// plain boxes, hidden until the game shows them, at the 640 x 480 game area (the game moves
// and sizes them itself). Header-only: the synthetic game's builder links no other support
// file for it.
#pragma once
#include <string>
#include <vector>

#include "storage/resource_fork.h"

namespace synthetic {

constexpr uint32_t kWindResourceType = 0x57494E44;  // 'WIND'

// A 'WIND' resource's bytes: bounds, definition procedure, visible, close box, reference
// constant, title.
inline std::vector<uint8_t> wind_bytes(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t proc_id,
                                       bool visible, bool go_away, uint32_t ref_con, const std::string& title) {
  std::vector<uint8_t> b;
  for (int16_t v : {top, left, bottom, right, proc_id}) put_be16(b, uint16_t(v));
  put_be16(b, visible ? 0x0100 : 0);
  put_be16(b, go_away ? 0x0100 : 0);
  put_be32(b, ref_con);
  b.push_back(uint8_t(title.size()));
  b.insert(b.end(), title.begin(), title.end());
  return b;
}

inline std::vector<ResourceEntry> screen_window_resources() {
  constexpr int16_t kPlainBox = 2;
  ResourceEntry game{kWindResourceType, 128, "", 0, wind_bytes(0, 0, 480, 640, kPlainBox, false, false, 0, "Vexhold"), 0};
  ResourceEntry backdrop{kWindResourceType, 129, "", 0, wind_bytes(0, 0, 480, 640, kPlainBox, false, false, 0, ""), 0};
  return {game, backdrop};
}

}  // namespace synthetic
