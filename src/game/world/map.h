// The level's geometry: endpoints, lines, sides and polygons, each a fixed-size big-endian
// record that is also the byte layout of its map chunk ('EPNT', 'LINS', 'SIDS', 'POLY'),
// the globals that hold the arrays, the map-index buffer with its per-polygon lists, and the
// flood search's tables.
#pragma once
#include "game/kit.h"
#include "game/world/mathematics.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Records.

struct endpoint_data {
  VH_RECORD(endpoint_data, 16);
  VH_FIELD(uint16_t, flags, 0);
  VH_FIELD(int16_t, highest_adjacent_floor_height, 2);
  VH_FIELD(int16_t, lowest_adjacent_ceiling_height, 4);
  VH_RECORD_FIELD(point2d, vertex, 6);
  VH_FIELD(int16_t, vertex_x, 6);
  VH_FIELD(int16_t, vertex_y, 8);
  VH_RECORD_FIELD(point2d, transformed, 10);  // the vertex in view space, the renderer's
  VH_FIELD(int16_t, supporting_polygon_index, 14);
};
// endpoint_data::flags
constexpr uint16_t kEndpointSolid = 0x0001;
constexpr uint16_t kEndpointHasVariableElevation = 0x0002;
constexpr uint16_t kEndpointTransparent = 0x0004;  // every line at it is transparent

struct line_data {
  VH_RECORD(line_data, 32);
  VH_ARRAY_FIELD(int16_t, endpoint_indexes, 0, 2);
  VH_FIELD(int16_t, endpoint0, 0);
  VH_FIELD(int16_t, endpoint1, 2);
  VH_FIELD(uint16_t, flags, 4);
  VH_FIELD(int16_t, length, 6);
  VH_FIELD(int16_t, highest_adjacent_floor, 8);
  VH_FIELD(int16_t, lowest_adjacent_ceiling, 10);
  VH_FIELD(int16_t, clockwise_polygon_side_index, 12);
  VH_FIELD(int16_t, counterclockwise_polygon_side_index, 14);
  VH_FIELD(int16_t, clockwise_polygon_owner, 16);
  VH_FIELD(int16_t, counterclockwise_polygon_owner, 18);
  VH_FIELD(int16_t, texture_movie, 20);
  VH_FIELD(int16_t, shrapnel_projectile_type, 22);
  // +24..+31: kept from the file, unused.
};
// line_data::flags
constexpr uint16_t kLineSolid = 0x4000;
constexpr uint16_t kLineTransparent = 0x2000;
constexpr uint16_t kLineLandscaped = 0x1000;
constexpr uint16_t kLineVariableElevation = 0x0800;
constexpr uint16_t kLineElevation = 0x0400;  // borders a platform and is not solid
constexpr uint16_t kLineHasTransparentSide = 0x0200;
constexpr uint16_t kLineBroken = 0x0100;
constexpr uint16_t kLineBreakable = 0x0040;
constexpr uint16_t kLineMessage0 = 0x0020;
constexpr uint16_t kLineMessage1 = 0x0010;

// A side's texture: origin and shape descriptor.
struct side_texture_definition {
  VH_RECORD(side_texture_definition, 8);
  VH_FIELD(int16_t, x0, 0);
  VH_FIELD(int16_t, y0, 2);
  VH_FIELD(uint32_t, texture, 4);
};

struct side_data {
  VH_RECORD(side_data, 70);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(uint16_t, flags, 2);
  VH_RECORD_FIELD(side_texture_definition, primary_texture, 4);
  VH_RECORD_FIELD(side_texture_definition, secondary_texture, 12);
  VH_RECORD_FIELD(side_texture_definition, transparent_texture, 20);
  VH_FIELD(uint32_t, transparent_texture_descriptor, 24);  // -1 none
  // The exclusion zone: e2, e3 on the wall in the side's vertex order, e0, e1 pushed into
  // the side's polygon.
  VH_RECORD_FIELD(point2d, e0, 28);
  VH_RECORD_FIELD(point2d, e1, 32);
  VH_RECORD_FIELD(point2d, e2, 36);
  VH_RECORD_FIELD(point2d, e3, 40);
  VH_FIELD(int16_t, control_panel_type, 44);
  VH_FIELD(int16_t, control_panel_permutation, 46);
  VH_FIELD(int16_t, primary_transfer_mode, 48);
  VH_FIELD(int16_t, secondary_transfer_mode, 50);
  VH_FIELD(int16_t, transparent_transfer_mode, 52);
  VH_FIELD(int16_t, polygon_index, 54);
  VH_FIELD(int16_t, line_index, 56);
  VH_FIELD(int16_t, primary_lightsource_index, 58);
  VH_FIELD(int16_t, secondary_lightsource_index, 60);
  VH_FIELD(int16_t, transparent_lightsource_index, 62);
  VH_FIELD(int32_t, ambient_delta, 64);
  VH_FIELD(int16_t, first_stain, 68);
};
// side_data::type
constexpr int16_t kSideFull = 0, kSideHigh = 1, kSideLow = 2, kSideComposite = 3, kSideSplit = 4;
constexpr uint16_t kSideControlPanel = 0x0002;
constexpr int16_t kLandscapeTransferMode = 9;

struct polygon_data {
  VH_RECORD(polygon_data, 132);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(uint16_t, flags, 2);
  VH_FIELD(int16_t, permutation, 4);
  VH_FIELD(int16_t, vertex_count, 6);
  VH_ARRAY_FIELD(int16_t, endpoint_indexes, 8, 8);
  VH_ARRAY_FIELD(int16_t, line_indexes, 24, 8);
  VH_FIELD(uint32_t, floor_texture, 40);
  VH_FIELD(uint32_t, ceiling_texture, 44);
  VH_FIELD(int16_t, floor_height, 48);
  VH_FIELD(int16_t, ceiling_height, 50);
  VH_FIELD(int16_t, floor_lightsource_index, 52);
  VH_FIELD(int16_t, ceiling_lightsource_index, 54);
  VH_FIELD(int32_t, area, 56);
  VH_FIELD(int16_t, first_object, 60);
  VH_FIELD(int16_t, first_exclusion_zone_index, 62);
  VH_FIELD(int16_t, line_exclusion_zone_count, 64);
  VH_FIELD(int16_t, point_exclusion_zone_count, 66);
  VH_FIELD(int16_t, floor_transfer_mode, 68);
  VH_FIELD(int16_t, ceiling_transfer_mode, 70);
  VH_ARRAY_FIELD(int16_t, adjacent_polygon_indexes, 72, 8);
  VH_FIELD(int16_t, first_neighbor_index, 88);
  VH_FIELD(int16_t, neighbor_count, 90);
  VH_RECORD_FIELD(point2d, center, 92);
  VH_ARRAY_FIELD(int16_t, side_indexes, 96, 8);
  VH_RECORD_FIELD(point2d, floor_origin, 112);
  VH_RECORD_FIELD(point2d, ceiling_origin, 116);
  VH_FIELD(int16_t, media_index, 120);
  VH_FIELD(int16_t, media_lightsource_index, 122);
  VH_FIELD(int16_t, sound_source_indexes, 124);
  VH_FIELD(int16_t, ambient_sound_image_index, 126);
  VH_FIELD(int16_t, random_sound_image_index, 128);
  VH_FIELD(int16_t, first_stain, 130);
};
constexpr int16_t kPolygonPlatform = 5;
constexpr int16_t kPolygonSlippery = 25;  // loose objects on it keep sliding
// polygon_data::flags
constexpr uint16_t kPolygonDetached = 0x4000;
constexpr uint16_t kPolygonOpaque = 0x2000;
constexpr uint16_t kPolygonOverheadMark = 0x1000;
constexpr int32_t kMaximumVerticesPerPolygon = 8;
constexpr uint32_t kPolygonDataSize = polygon_data::kSize;
constexpr int16_t kPolygonMustBeVisited = 17;  // polygon type +0 of a polygon to be visited

// The level's fixed information; filled by the loader, read by the world.
struct map_information_data {
  VH_RECORD(map_information_data, 88);
  VH_FIELD(int16_t, environment_code, 0);
  VH_FIELD(int16_t, physics_model, 2);
  VH_FIELD(uint16_t, mission_flags, 6);
  VH_FIELD(uint16_t, environment_flags, 8);
};

// ---------------------------------------------------------------------------------------
// The map arrays. Each TOC word holds the address of a pointer variable that holds the
// array's address inside the map-structure buffer.
VH_TOC_SLOT(uint32_t, endpoints, 30968, 4);
VH_TOC_SLOT(uint32_t, lines, 31144, 4);
VH_TOC_SLOT(uint32_t, sides, 31148, 4);
VH_TOC_SLOT(uint32_t, polygons, 31132, 4);
VH_TOC_SLOT(uint32_t, map_indexes, 31108, 4);

// The level's records, held to the level's counts in the checked build (game/kit.h).
inline Ref<endpoint_data> get_endpoint(int32_t i) {
  return table_element<endpoint_data>("get_endpoint", endpoints.get(), i,
                                      [] { return world().get(world_state_data::endpoint_count); });
}
inline Ref<line_data> get_line(int32_t i) {
  return table_element<line_data>("get_line", lines.get(), i, [] { return world().get(world_state_data::line_count); });
}
inline Ref<side_data> get_side(int32_t i) {
  return table_element<side_data>("get_side", sides.get(), i, [] { return world().get(world_state_data::side_count); });
}
inline Ref<polygon_data> get_polygon(int32_t i) {
  return table_element<polygon_data>("get_polygon", polygons.get(), i,
                                     [] { return world().get(world_state_data::polygon_count); });
}
// Whether an index names a record of the level. A damaged map may hold -1 ("none") or an
// index past the table where play reads a record; the routines that meet one ask these.
inline bool polygon_in_level(int32_t i) { return i >= 0 && i < world().get(world_state_data::polygon_count); }
inline bool line_in_level(int32_t i) { return i >= 0 && i < world().get(world_state_data::line_count); }
inline bool side_in_level(int32_t i) { return i >= 0 && i < world().get(world_state_data::side_count); }
// One 16-bit entry of the map-index buffer, held to the buffer's capacity.
struct map_index_entry {
  VH_RECORD(map_index_entry, 2);
};
inline uint32_t map_index_address(int32_t i) {
  return table_element<map_index_entry>("map_index_address", map_indexes.get(), i,
                                        [] { return map_index_capacity.get(); })
      .address;
}


// ---------------------------------------------------------------------------------------
// The flood search. Its tables are allocated once; the four words are held in the TOC.
struct flood_node {
  VH_RECORD(flood_node, 16);
  VH_FIELD(uint16_t, flags, 0);  // 0x8000 expanded
  VH_FIELD(int16_t, parent_node_index, 2);
  VH_FIELD(int16_t, polygon_index, 4);
  VH_FIELD(int32_t, cost, 6);
  VH_FIELD(int16_t, depth, 10);
  VH_FIELD(int32_t, user_flags, 12);
};
constexpr uint16_t kFloodNodeExpanded = 0x8000;
constexpr int32_t kMaximumFloodNodes = 255;
constexpr int32_t kFloodPolygonTableEntries = 500;

VH_TOC_VAR(uint32_t, flood_nodes, 29484);
VH_TOC_VAR(uint32_t, flood_polygon_nodes, 29488);
VH_TOC_VAR(int16_t, flood_node_count, 29480);
VH_TOC_VAR(int16_t, flood_current_node, 29492);

// Flood modes.
constexpr int32_t kFloodBreadthFirst = 1;
constexpr int32_t kFloodFlaggedBreadthFirst = 2;
constexpr int32_t kFloodBestFirst = 3;
constexpr int32_t kFloodUnlimitedCost = 0x7FFFFFFF;

// The index search's cost function, called by the flood through this function word.
VH_TOC_FUNCTION(intersecting_flood_proc_vector, 30296, intersecting_flood_proc);

// Constants of the data section used by find_line_intersection: the bias of the integer to
// double conversion, and the rounding threshold and addend of its stores.
VH_TOC_VAR(double, line_intersection_bias, 29368);
VH_TOC_VAR(double, line_intersection_rounding, 29360);
VH_TOC_VAR(float, line_intersection_threshold, 29352);

// The exclusion zone's width: how far a moving centre stays from a wall.
constexpr int16_t kMinimumSeparationFromWall = 146;

// ---------------------------------------------------------------------------------------
// The saved-object placements the sound-source lists are built from.
struct saved_object {
  VH_RECORD(saved_object, 16);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(int16_t, index, 2);          // a sound source: its ambient sound number
  VH_FIELD(int16_t, facing, 4);         // a sound source: its volume, or minus a light index
  VH_FIELD(int16_t, polygon_index, 6);
  VH_RECORD_FIELD(point2d, location, 8);
  VH_FIELD(int16_t, z, 12);             // height above the reference the flags name
  VH_FIELD(uint16_t, flags, 14);
};
// saved_object::flags of a sound source.
constexpr uint16_t kSoundSourcePlatformSound = 0x0001;  // plays the moving sound of its platform
constexpr uint16_t kSoundSourceFromCeiling = 0x0002;
constexpr uint16_t kSoundSourceFromLiquid = 0x0010;
constexpr int16_t kSavedSoundSource = 5;
inline Ref<saved_object> get_saved_object(int32_t i) {
  return table_element<saved_object>("get_saved_object", saved_objects.get(), i,
                                     [] { return world().get(world_state_data::saved_object_count); });
}

}  // namespace game
