// The 3D view's per-frame set-up: the world view record, the render tables made once at
// start-up, the render tree found by casting rays through the map, the clip records that
// the rays leave behind, and the sorted nodes with their clipping windows.
#pragma once
#include "game/kit.h"
#include "game/world/map.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The world view record (one, behind the screen module's `world_view`). Angles are 512ths
// of a circle; the vectors are (x, y) pairs of 16-bit values.
struct view_data {
  VH_RECORD(view_data, 148);
  VH_FIELD(int16_t, left_edge_x, 0);  // left screen edge: (x scale, -half width)
  VH_FIELD(int16_t, left_edge_y, 2);
  VH_FIELD(int16_t, right_edge_x, 4);  // right screen edge: (-x scale, -half width)
  VH_FIELD(int16_t, right_edge_y, 6);
  VH_FIELD(uint32_t, left_edge, 0);   // each edge vector as one word, for whole copies
  VH_FIELD(uint32_t, right_edge, 4);
  VH_RECORD_FIELD(point2d, left_cone_edge, 8);   // (cosine, sine) of yaw - half cone
  VH_FIELD(int16_t, left_cone_x, 8);
  VH_FIELD(int16_t, left_cone_y, 10);
  VH_RECORD_FIELD(point2d, right_cone_edge, 12);  // (cosine, sine) of yaw + half cone
  VH_FIELD(int16_t, right_cone_x, 12);
  VH_FIELD(int16_t, right_cone_y, 14);
  VH_FIELD(int16_t, top_edge_x, 16);  // (-y scale, -(half height + pitch offset))
  VH_FIELD(int16_t, top_edge_y, 18);
  VH_FIELD(int16_t, bottom_edge_x, 20);  // (y scale, pitch offset - half height)
  VH_FIELD(int16_t, bottom_edge_y, 22);
  VH_FIELD(uint32_t, top_edge, 16);
  VH_FIELD(uint32_t, bottom_edge, 20);
  VH_RECORD_FIELD(point3d, origin, 24);
  VH_FIELD(int16_t, origin_x, 24);
  VH_FIELD(int16_t, origin_y, 26);
  VH_FIELD(int16_t, origin_z, 28);
  VH_FIELD(int16_t, overhead_map_origin_x, 30);
  VH_FIELD(int16_t, overhead_map_origin_y, 32);
  VH_FIELD(int32_t, maximum_depth_intensity, 34);
  VH_FIELD(int32_t, tick_count, 38);
  VH_FIELD(int16_t, yaw, 42);
  VH_FIELD(int16_t, pitch, 44);
  VH_FIELD(int16_t, half_cone, 48);
  VH_FIELD(int16_t, half_vertical_cone, 50);
  VH_FIELD(int32_t, ticks_elapsed, 52);
  VH_FIELD(int32_t, origin_polygon_index, 56);
  VH_FIELD(int32_t, field_of_view, 60);
  VH_FIELD(int32_t, double_screen_height, 64);  // twice the view's height in pixels
  VH_FIELD(int32_t, screen_width, 68);
  VH_FIELD(int32_t, screen_height, 72);
  VH_FIELD(int32_t, horizontal_scale, 76);  // divisors of the x and y scales (1)
  VH_FIELD(int32_t, vertical_scale, 80);
  VH_FIELD(int32_t, half_screen_width, 84);
  VH_FIELD(int32_t, half_screen_height, 88);
  VH_FIELD(int32_t, world_to_screen_x, 92);
  VH_FIELD(int32_t, world_to_screen_y, 96);
  VH_FIELD(int32_t, dtanpitch, 100);  // rows the horizon moves by the pitch
  VH_FIELD(int32_t, shading_mode, 104);
  VH_FIELD(int32_t, effect, 108);        // render effect, -1 none
  VH_FIELD(int32_t, effect_phase, 112);  // -1: started, not advanced yet
  VH_FIELD(int32_t, real_world_to_screen_x, 116);  // the scales at rest
  VH_FIELD(int32_t, real_world_to_screen_y, 120);
  VH_FIELD(int32_t, transfer_mode_override, 124);
  VH_FIELD(int32_t, overhead_map_scale, 128);
  VH_FIELD(int32_t, media_index, 132);
  VH_FIELD(int32_t, item_movie_status, 136);
  VH_FIELD(int32_t, item_graphic_status, 140);
  VH_FIELD(uint8_t, overhead_map_active, 144);
  VH_FIELD(uint8_t, overhead_map_follows, 145);
  VH_FIELD(uint8_t, under_media_boundary, 146);
  VH_FIELD(uint8_t, screen_item_shown, 147);  // an item graphic or movie is switched on
};
constexpr int32_t kNoRenderEffect = -1;

// ---------------------------------------------------------------------------------------
// Clip flags shared by the rays, the clip records and the windows.
constexpr uint16_t kClipLeft = 0x0001;
constexpr uint16_t kClipRight = 0x0002;
constexpr uint16_t kClipTop = 0x0004;
constexpr uint16_t kClipBottom = 0x0008;
constexpr uint16_t kClipSplit = 0x8000;  // a ray met a vertex with no bias: it must split

// A vertex a ray grazes: it bounds the visible columns on one side.
struct endpoint_clip {
  VH_RECORD(endpoint_clip, 12);
  VH_FIELD(uint16_t, flags, 0);
  VH_FIELD(int32_t, x, 4);  // screen column, 0 to the view width
  VH_RECORD_FIELD(point2d, vector, 8);
  VH_FIELD(uint32_t, vector_word, 8);
};

// A see-through line with a floor or ceiling step: it bounds the visible rows over the
// columns it spans.
struct line_clip {
  VH_RECORD(line_clip, 28);
  VH_FIELD(uint16_t, flags, 0);
  VH_FIELD(int32_t, x0, 4);
  VH_FIELD(int32_t, x1, 8);  // the column where the coverage ends (not covered)
  VH_RECORD_FIELD(point2d, top_vector, 12);
  VH_FIELD(int16_t, top_vector_x, 12);
  VH_FIELD(int16_t, top_vector_y, 14);
  VH_FIELD(uint32_t, top_vector_word, 12);
  VH_RECORD_FIELD(point2d, bottom_vector, 16);
  VH_FIELD(int16_t, bottom_vector_x, 16);
  VH_FIELD(int16_t, bottom_vector_y, 18);
  VH_FIELD(uint32_t, bottom_vector_word, 16);
  VH_FIELD(int32_t, top_y, 20);
  VH_FIELD(int32_t, bottom_y, 24);
};

// One polygon reached along one path of rays; children lie beyond their parent.
constexpr int32_t kMaximumEndpointClipsPerNode = 4;  // the list has room for 6
constexpr int32_t kMaximumLineClipsPerNode = 6;
struct render_node {
  VH_RECORD(render_node, 80);
  VH_FIELD(uint16_t, flags, 0);
  VH_FIELD(int32_t, polygon_index, 4);
  VH_FIELD(int32_t, clipping_endpoint_count, 8);
  VH_ARRAY_FIELD(int32_t, clipping_endpoints, 12, 6);
  VH_FIELD(int32_t, clipping_line_count, 36);
  VH_ARRAY_FIELD(int32_t, clipping_lines, 40, 6);
  VH_FIELD(uint32_t, parent, 64);
  VH_FIELD(uint32_t, reference, 68);  // the link that points at this node
  VH_FIELD(uint32_t, siblings, 72);
  VH_FIELD(uint32_t, children, 76);
};

struct sorted_node {
  VH_RECORD(sorted_node, 16);
  VH_FIELD(int32_t, polygon_index, 0);
  VH_FIELD(uint32_t, interior_objects, 4);
  VH_FIELD(uint32_t, exterior_objects, 8);
  VH_FIELD(uint32_t, clipping_windows, 12);
};

// A screen rectangle with four exact clip vectors through which a polygon may be drawn.
struct clipping_window {
  VH_RECORD(clipping_window, 36);
  VH_RECORD_FIELD(point2d, left, 0);
  VH_FIELD(uint32_t, left_word, 0);
  VH_RECORD_FIELD(point2d, right, 4);
  VH_FIELD(uint32_t, right_word, 4);
  VH_RECORD_FIELD(point2d, top, 8);
  VH_FIELD(uint32_t, top_word, 8);
  VH_RECORD_FIELD(point2d, bottom, 12);
  VH_FIELD(uint32_t, bottom_word, 12);
  VH_FIELD(int32_t, x0, 16);
  VH_FIELD(int32_t, x1, 20);
  VH_FIELD(int32_t, y0, 24);
  VH_FIELD(int32_t, y1, 28);
  VH_FIELD(uint32_t, next_window, 32);
};

// ---------------------------------------------------------------------------------------
// The render tables: made once by allocate_render_memory, never freed, handed out in
// order each frame.
constexpr uint32_t kRenderFlagsCount = 8192;
constexpr uint32_t kMaximumRenderNodes = 512;
constexpr uint32_t kMaximumQueuedPolygons = 256;
constexpr uint32_t kMaximumSortedNodes = 128;
constexpr uint32_t kMaximumRenderObjects = 72;
constexpr uint32_t kRenderObjectSize = 92;
constexpr uint32_t kMaximumEndpointClips = 64;
constexpr uint32_t kMaximumLineClips = 256;
constexpr uint32_t kLineClipByLineCount = 2000;
constexpr uint32_t kMaximumClippingWindows = 128;
constexpr uint32_t kEndpointScreenColumnCount = 4000;
constexpr uint32_t kSortedNodeByPolygonCount = 500;
// Entries of build_clipping_windows' two lists, and aliases of one polygon in a sort.
constexpr uint32_t kMaximumClipListEntries = 64;
constexpr uint32_t kMaximumNodeAliases = 20;

static_assert(render_node::kSize == 80 && sorted_node::kSize == 16 && endpoint_clip::kSize == 12 &&
              line_clip::kSize == 28 && clipping_window::kSize == 36 && view_data::kSize == 148);

// 16-bit flag words by polygon, endpoint, side and line index; one array, each kind with
// bits of its own. The slot's variable holds the block's address.
VH_TOC_SLOT(uint32_t, render_flags, 30768, 4);
constexpr uint16_t kPolygonIsVisible = 0x0001;       // polygon: queued this frame
constexpr uint16_t kEndpointHasBeenVisited = 0x0002;  // endpoint: transformed, ray cast
constexpr uint16_t kSideIsVisible = 0x0008;           // side: a ray crossed its edge
constexpr uint16_t kLineHasClipData = 0x0010;         // line: its clip exists this frame
constexpr uint16_t kEndpointHasClipColumn = 0x0040;   // endpoint: its screen column is set

VH_TOC_VAR(uint32_t, render_nodes, 29184);
VH_TOC_VAR(uint32_t, next_render_node, 29188);
VH_TOC_VAR(uint32_t, polygon_queue, 29208);
VH_TOC_VAR(int32_t, polygon_queue_count, 29204);
VH_TOC_VAR(uint32_t, sorted_nodes, 29196);
VH_TOC_VAR(uint32_t, next_sorted_node, 29200);
VH_TOC_VAR(int32_t, sorted_node_count, 29192);
VH_TOC_VAR(uint32_t, render_objects, 29216);
VH_TOC_VAR(uint32_t, endpoint_clips, 29144);
VH_TOC_VAR(uint32_t, next_endpoint_clip, 29148);
VH_TOC_VAR(int32_t, endpoint_clip_count, 29140);
VH_TOC_VAR(uint32_t, line_clips, 29156);
VH_TOC_VAR(uint32_t, next_line_clip, 29160);
VH_TOC_VAR(int32_t, line_clip_count, 29152);
VH_TOC_VAR(uint32_t, line_clip_by_line, 29164);  // 16-bit line-clip index by line
VH_TOC_VAR(uint32_t, clipping_windows, 29172);
VH_TOC_VAR(uint32_t, next_clipping_window, 29176);
VH_TOC_VAR(int32_t, clipping_window_count, 29168);
VH_TOC_VAR(uint32_t, endpoint_screen_columns, 29224);  // 16-bit column by endpoint
VH_TOC_VAR(uint32_t, sorted_node_by_polygon, 29228);   // sorted node address by polygon

// The per-index tables have fixed lengths, and a level may number more endpoints, lines,
// sides or polygons than they have entries: a caller asks whether an index has one before
// it reads or writes there. The accessors hold the index to the table in the checked build.
struct render_flag_word {
  VH_RECORD(render_flag_word, 2);
  VH_FIELD(uint16_t, bits, 0);
};
inline bool has_render_flags(int32_t i) { return uint32_t(i) < kRenderFlagsCount; }
inline Ref<render_flag_word> render_flags_entry(int32_t i) {
  return table_element<render_flag_word>("render_flags_entry", render_flags.get(), i, [] { return kRenderFlagsCount; });
}
inline uint16_t render_flags_at(int32_t i) { return render_flags_entry(i).get(render_flag_word::bits); }
inline void raise_render_flags(int32_t i, uint16_t bits) {
  const Ref<render_flag_word> word = render_flags_entry(i);
  word.set(render_flag_word::bits, uint16_t(word.get(render_flag_word::bits) | bits));
}

struct sorted_node_link {
  VH_RECORD(sorted_node_link, 4);
  VH_FIELD(uint32_t, node, 0);
};
inline bool has_sorted_node_link(int32_t polygon) { return uint32_t(polygon) < kSortedNodeByPolygonCount; }
inline Ref<sorted_node_link> sorted_node_link_of(int32_t polygon) {
  return table_element<sorted_node_link>("sorted_node_link_of", sorted_node_by_polygon.get(), polygon,
                                         [] { return kSortedNodeByPolygonCount; });
}

// Constants of the projection, read from the data section on each use, and the bias of
// the integer-to-double conversion beside them.
VH_TOC_VAR(double, view_k1, 29104);
VH_TOC_VAR(double, view_k2, 29096);
VH_TOC_VAR(double, view_k3, 29112);
VH_TOC_VAR(double, view_k4, 29120);
VH_TOC_VAR(double, view_k5, 29128);
VH_TOC_VAR(double, view_integer_bias, 29136);

// The debug text shown when one polygon has too many aliases in a sort (a format taking
// the limit).
VH_TOC_BLOCK(too_many_aliases_format, 23908, 24);

// The liquid's surface height (media_data +18) read by the view; the liquid record belongs
// to the world's liquids, which have no header yet.
constexpr uint32_t kMediaDataSize = 42;
constexpr uint32_t kMediaHeightOffset = 18;

// Logs under "gfx", once per level for each kind, that a render table or pool had no room
// for something this frame (`what` names it).
void note_render_limit(const char* what);

}  // namespace game
