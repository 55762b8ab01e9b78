// The frame's render objects: the things standing in the visible polygons (sprites, door
// slabs and boxes) in viewer space, with the sorted nodes they are drawn with; the stains
// the rasteriser draws on floors, ceilings and sides; and the screen messages drawn over
// the view.
#pragma once
#include "game/kit.h"
#include "game/render/surfaces.h"
#include "game/render/texture_mappers.h"
#include "game/render/view.h"

namespace game {

// ---------------------------------------------------------------------------------------
// One render object (92 bytes, 72 in the block `render_objects`, taken in address order).
struct render_object {
  VH_RECORD(render_object, 92);
  VH_FIELD(uint32_t, node, 0);              // the sorted node it is drawn with
  VH_FIELD(uint32_t, clipping_windows, 4);  // first window of its chain
  VH_FIELD(uint32_t, next_object, 8);       // next in the node's list and in its chain; 0 none
  VH_RECORD_FIELD(textured_rectangle, rectangle, 12);
  VH_FIELD(uint16_t, rectangle_flags, 12);
  VH_FIELD(uint32_t, texture, 14);
  VH_FIELD(int16_t, x0, 18);  // screen rectangle
  VH_FIELD(int16_t, y0, 20);
  VH_FIELD(int16_t, x1, 22);
  VH_FIELD(int16_t, y1, 24);
  VH_FIELD(int16_t, clip_left, 26);
  VH_FIELD(int16_t, clip_right, 28);
  VH_FIELD(int16_t, clip_top, 30);
  VH_FIELD(int16_t, clip_bottom, 32);
  VH_FIELD(int16_t, depth, 34);  // distance from the viewer (3D objects: to the nearest corner)
  VH_FIELD(int32_t, ambient_shade, 36);
  VH_FIELD(uint32_t, shading_tables, 40);
  VH_FIELD(uint8_t, unused_byte, 48);
  VH_FIELD(uint8_t, mirrored, 49);
  VH_FIELD(int32_t, media_boundary, 52);  // screen y of the liquid's surface; kNoMediaBoundary
  VH_FIELD(int32_t, map_object_index, 56);
  VH_FIELD(int16_t, location_x, 60);  // sprites: depth and lateral position
  VH_FIELD(int16_t, location_y, 62);
  VH_ARRAY_FIELD(uint8_t, corners, 60, 24);  // 3D objects: four flagged_world_point2d
  VH_FIELD(int32_t, nearest_corner, 84);     // 3D objects: 0..3; sprites -1
  VH_FIELD(int32_t, farthest_corner, 88);
};
static_assert(render_object::kSize == kRenderObjectSize);
constexpr uint32_t kRenderObjectRectangle = 12;
constexpr uint32_t kRenderObjectCorners = 60;
constexpr int32_t kNoMediaBoundary = 32767;

VH_TOC_VAR(uint32_t, next_render_object, 29220);
VH_TOC_VAR(int32_t, render_object_count, 29212);

// The extents of a shape as the render objects read them (the head of a
// low_level_shape_definition, and the 28-byte buffer rescale_shape_information fills).
struct shape_information_data {
  VH_RECORD(shape_information_data, 28);
  VH_FIELD(uint16_t, flags, 0);
  VH_FIELD(int32_t, minimum_light_intensity, 2);
  VH_FIELD(int16_t, world_left, 16);
  VH_FIELD(int16_t, world_right, 18);
  VH_FIELD(int16_t, world_top, 20);
  VH_FIELD(int16_t, world_bottom, 22);
  VH_FIELD(int16_t, world_x0, 24);  // where a parasite is drawn: lateral, height
  VH_FIELD(int16_t, world_y0, 26);
};
constexpr uint16_t kShapeMirrored = 0x8000;
constexpr uint16_t kShapeParasitesOverHost = 0x2000;

// map_object flags read by the render objects.
constexpr uint16_t kObjectNotClippedByMedia = 0x0080;
constexpr uint16_t kObjectSizeMask = 0x0300;
constexpr uint16_t kObjectHalfSize = 0x0100;
constexpr uint16_t kObjectFiveQuarterSize = 0x0200;

// scenery_definition flags: a door slab (kSceneryDoor) whose own point is its corner 0
// rather than corner 1. A box is kSceneryFixedPanel without kSceneryDoor.
constexpr uint16_t kSceneryDoorSlabAtOwnPoint = 0x0050;

// A stain on a floor, ceiling or side (20 bytes, 64 in the block behind `stains`); the
// world's effects make them and have no header of their own yet.
struct stain_data {
  VH_RECORD(stain_data, 20);
  VH_FIELD(uint32_t, shape, 0);  // 0: the slot is free
  VH_FIELD(int16_t, x0, 4);
  VH_FIELD(int16_t, y0, 6);
  VH_FIELD(int16_t, top, 8);  // height (floors, ceilings), top (sides)
  VH_FIELD(int16_t, x1, 10);
  VH_FIELD(int16_t, y1, 12);
  VH_FIELD(int16_t, bottom, 14);
  VH_FIELD(int16_t, owner, 16);  // polygon index, or -(side) - 1
  VH_FIELD(int16_t, next_stain, 18);
};
constexpr int16_t kMaximumStains = 64;
inline Ref<stain_data> get_stain(int32_t i) {
  return table_element<stain_data>("get_stain", stains.get(), i, [] { return kMaximumStains; });
}

// The debug text of the object faces' projection (two edge coordinates); the 3D objects'
// sides and tops report with it where the map's surfaces use their own. The text starts at
// r2-23715, one byte into the block (a TOC block starts on a word).
VH_TOC_BLOCK(object_edges_format_block, 23716, 44);
inline constexpr uint32_t kObjectEdgesFormat = object_edges_format_block.address + 1;

// ---------------------------------------------------------------------------------------
// Screen messages: three slots, 1 to 3 from the top line, each a 64-byte text and a
// TickCount expiry.
constexpr int32_t kMessageSlots = 3;
constexpr uint32_t kMessageTextBytes = 64;
constexpr uint32_t kMessageTextLength = 63;
VH_TOC_SLOT(uint8_t, message_text_1, 30084, kMessageTextBytes);
VH_TOC_SLOT(uint8_t, message_text_2, 30088, kMessageTextBytes);
VH_TOC_SLOT(uint8_t, message_text_3, 30092, kMessageTextBytes);
VH_TOC_VAR(uint32_t, message_expiry_1, 29232);
VH_TOC_VAR(uint32_t, message_expiry_2, 29236);
VH_TOC_VAR(uint32_t, message_expiry_3, 29240);

// Compacts the message slots (live messages move up into free slots, one step) and draws
// the live ones over the world window's offscreen world; the end of every render_view.
void update_and_draw_screen_messages(Routine& self);

}  // namespace game
