// Globals of the game's screen module that the rest of the renderer reads.
#pragma once
#include "game/kit.h"

namespace game {

// Bits per pixel of the world view: 8, 16 or 32.
VH_TOC_VAR(int16_t, bit_depth, 23464);

// The offscreen world the 3D view is drawn into (a GWorldPtr; 0 until made).
VH_TOC_SLOT(uint32_t, world_gworld, 30940, 4);

}  // namespace game
