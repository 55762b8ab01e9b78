// Globals of the game's screen module that the rest of the renderer reads.
#pragma once
#include "game/kit.h"

namespace game {

// Bits per pixel of the world view: 8, 16 or 32.
VH_TOC_VAR(int16_t, bit_depth, 23464);

}  // namespace game
