// Surfaces of the 3D view on their way to the texture mappers: the points the clippers cut
// in view space, the descriptors of a floor, ceiling or wall piece the rasteriser hands on,
// the transfer modes' jump tables, and the debug texts of the projection.
#pragma once
#include "game/kit.h"
#include "game/render/texture_mappers.h"
#include "game/render/view.h"

namespace game {

// A point of a horizontal surface in view space: x the depth ahead of the viewer, y the
// lateral offset. flags: the clip edges (kClipLeft ...) the point was made on.
struct flagged_world_point2d {
  VH_RECORD(flagged_world_point2d, 6);
  VH_FIELD(int16_t, x, 0);
  VH_FIELD(int16_t, y, 2);
  VH_FIELD(uint16_t, flags, 4);
};

// A point of a vertical surface in view space; z is the height relative to the viewer.
struct flagged_world_point3d {
  VH_RECORD(flagged_world_point3d, 8);
  VH_FIELD(int16_t, x, 0);
  VH_FIELD(int16_t, y, 2);
  VH_FIELD(int16_t, z, 4);
  VH_FIELD(uint16_t, flags, 6);
};

// A clip leaves at most this many points; more (or fewer than 3) give an empty polygon.
constexpr int32_t kMaximumClippedPoints = 12;

// A floor, ceiling or liquid surface as the rasteriser describes it (in its frame).
struct flat_surface {
  VH_RECORD(flat_surface, 16);
  VH_FIELD(int16_t, height, 0);
  VH_FIELD(int16_t, lightsource_index, 2);
  VH_FIELD(uint32_t, texture, 4);  // shape descriptor; kNoSurfaceTexture: nothing drawn
  VH_FIELD(int16_t, transfer_mode, 8);
  VH_FIELD(int16_t, unused, 10);
  VH_FIELD(int16_t, origin_x, 12);
  VH_FIELD(int16_t, origin_y, 14);
};

// One piece of a side (or a decal on it), heights relative to the viewer.
struct wall_piece {
  VH_RECORD(wall_piece, 32);
  VH_FIELD(int32_t, lightsource_index, 0);
  VH_FIELD(int32_t, light_delta, 4);  // 16.16, added to the light's intensity
  VH_FIELD(int16_t, length, 8);       // the texture's horizontal span in world units
  VH_FIELD(int16_t, bottom, 10);
  VH_FIELD(int16_t, top, 12);          // the texture is anchored here
  VH_FIELD(int16_t, ceiling, 14);      // the piece is cut off above this
  VH_FIELD(int16_t, x0, 16);
  VH_FIELD(int16_t, y0, 18);
  VH_FIELD(int16_t, x1, 20);
  VH_FIELD(int16_t, y1, 22);
  VH_FIELD(uint32_t, texture_definition, 24);  // side_texture_definition
  VH_FIELD(int32_t, transfer_mode, 28);
};

constexpr uint32_t kNoSurfaceTexture = 0xFFFFFFFF;

// Transfer modes whose texture alternates between two frames on tick bits.
constexpr int32_t kTransferAlternateSlow = 25;  // frame t + 1 while tick bit 0x8 is set
constexpr int32_t kTransferAlternateFast = 26;  // ... bit 0x4

// The transfer modes' case bodies, by mode: polygon modes 0..26, the timed polygon modes
// 15..24 (index mode - 15), rectangle modes 0..14. The entries are code addresses.
VH_JUMP_TABLE(polygon_transfer_mode_table, 23572, 27);
VH_JUMP_TABLE(timed_transfer_mode_table, 23612, 10);
VH_JUMP_TABLE(rectangle_transfer_mode_table, 23672, 15);
constexpr int32_t kPolygonTransferModeCount = 27;
constexpr int32_t kFirstTimedTransferMode = 15;
constexpr int32_t kTimedTransferModeCount = 10;
constexpr int32_t kRectangleTransferModeCount = 15;

// The case bodies' code addresses.
namespace transfer_body {
// Polygons.
constexpr uint32_t kTimed = 0x010384BC;
constexpr uint32_t kFastSlideX = 0x010384E8;
constexpr uint32_t kSlideX = 0x010384EC;
constexpr uint32_t kFastSlideY = 0x010384F4;
constexpr uint32_t kSlideY = 0x010384F8;
constexpr uint32_t kFastReverseSlideX = 0x01038500;
constexpr uint32_t kReverseSlideX = 0x01038504;
constexpr uint32_t kFastReverseSlideY = 0x01038514;
constexpr uint32_t kReverseSlideY = 0x01038518;
constexpr uint32_t kFastWander = 0x01038524;
constexpr uint32_t kWander = 0x01038528;
constexpr uint32_t kPulse = 0x0103863C;
constexpr uint32_t kHidden = 0x01038700;
constexpr uint32_t kStatic = 0x0103870C;
constexpr uint32_t kLandscape = 0x01038720;
constexpr uint32_t kPlain = 0x01038728;
// Rectangles.
constexpr uint32_t kTint = 0x01038334;
constexpr uint32_t kTextured = 0x01038374;
constexpr uint32_t kStaticFixed = 0x01038380;
constexpr uint32_t kStaticByPhase = 0x010383A8;
constexpr uint32_t kStaticPulsing = 0x010383B8;
constexpr uint32_t kFoldOut = 0x010383F4;
constexpr uint32_t kFoldIn = 0x010383FC;
constexpr uint32_t kNothing = 0x01038444;
}  // namespace transfer_body

// Debug texts (formats of three integers: the window's two edges and the vertex number)
// reported when a projected vertex lies on both opposite edges of a window.
VH_TOC_BLOCK(both_horizontal_edges_format, 23840, 64);
VH_TOC_BLOCK(both_vertical_edges_format, 23776, 60);  // up to the objects' text

}  // namespace game
