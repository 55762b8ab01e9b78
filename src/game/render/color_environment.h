// The colour environment: the depth constants that size the shading tables, the colour list
// that merges the loaded collections' colours, the shading tables of each collection and
// the global ones of flat-coloured rectangles, the tinting tables, and the two palette
// procedures the environment hands its colours to.
#pragma once
#include "game/render/shapes.h"
#include "game/shell/fades.h"  // color_table: what the palette procedures take

namespace game {


// The colour list holds at most this many entries, white at 0 included: it becomes a
// 256-colour palette and its indexes are stored in 8-bit pixels.
constexpr int32_t kMaximumListColors = 256;
// The palette index a colour darkens to past the end of its run.
constexpr uint8_t kShadingPastRun = 18;
constexpr uint8_t kSelfLuminousColor = 0x80;  // flags bit: keeps at least half its light

// Shading tables of flat-coloured rectangles, made at the first request (0 until then):
// per level, three channels (red, green, blue) of 32 u16 (16 bits) or 256 u32 (32 bits).
VH_TOC_VAR(uint32_t, global_shading_table16, 28984);
VH_TOC_VAR(uint32_t, global_shading_table32, 28988);

// The palette procedures (each takes a color_table pointer).
VH_TOC_FUNCTION(change_screen_clut_vector, 30676, change_screen_clut);
VH_TOC_FUNCTION(change_interface_clut_vector, 30672, change_interface_clut);

// The four tint colours: red, green, blue (16 and 32 bits), and the palette ranges
// {first index, number of indexes} that stand for them at 8 bits.
struct tint_color {
  VH_RECORD(tint_color, 6);
  VH_FIELD(uint16_t, red, 0);
  VH_FIELD(uint16_t, green, 2);
  VH_FIELD(uint16_t, blue, 4);
};
struct tint_color_range {
  VH_RECORD(tint_color_range, 4);
  VH_FIELD(int16_t, first, 0);
  VH_FIELD(int16_t, count, 2);
};
VH_TOC_BLOCK(tinting_colors, 23460, 24);
VH_TOC_BLOCK(tinting_color_ranges, 23436, 16);
constexpr int32_t kTintCount = 4;

// The physics file's two ranges of collections that take tint 3 (bounds included).
constexpr uint32_t kPhysicsTintRangeA = 36, kPhysicsTintRangeB = 40;

}  // namespace game
