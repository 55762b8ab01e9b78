// The texture mappers' shared parts: the records their callers fill, the working tables
// every mapper builds its line records in, the texture-size globals that carry a texture's
// size from a mapper to its line fillers, the rule that picks a shading table from light
// and depth, and the limits of the scan tables.
#pragma once
#include "game/kit.h"
#include "game/render/screen.h"
#include "game/render/shapes.h"

namespace game {

// A polygon handed to texture_horizontal_polygon or texture_vertical_polygon; the caller
// builds it in its own frame, with room for 12 screen vertices.
constexpr int32_t kTexturedPolygonMaxVertices = 12;
struct textured_polygon {
  VH_RECORD(textured_polygon, 32 + 4 * kTexturedPolygonMaxVertices);
  VH_FIELD(uint16_t, flags, 0);              // kShadeWithTableItself
  VH_FIELD(uint32_t, texture, 2);            // bitmap_definition
  VH_FIELD(int32_t, ambient_shade, 6);       // 16.16; -s: shade s at every depth
  VH_FIELD(uint32_t, shading_tables, 10);    // first of shading_level_count tables
  VH_FIELD(int16_t, mapper_mode, 14);        // kMapper* below
  VH_FIELD(int16_t, mapper_data, 16);
  VH_FIELD(int16_t, origin_x, 18);
  VH_FIELD(int16_t, origin_y, 20);
  VH_FIELD(int16_t, origin_z, 22);
  VH_FIELD(int16_t, vector_x, 24);
  VH_FIELD(int16_t, vector_y, 26);
  VH_FIELD(int16_t, vector_z, 28);
  VH_FIELD(int16_t, vertex_count, 30);
  // Vertex i: x at element 2i, y at element 2i + 1 (screen pixels, clockwise).
  VH_ARRAY_FIELD(int16_t, vertices, 32, 2 * kTexturedPolygonMaxVertices);
};

// A shape scaled onto a screen rectangle, for texture_rectangle.
struct textured_rectangle {
  VH_RECORD(textured_rectangle, 38);
  VH_FIELD(uint16_t, flags, 0);              // kShadeWithTableItself
  VH_FIELD(uint32_t, texture, 2);            // bitmap_definition stored by columns
  VH_FIELD(int16_t, x0, 6);                  // the screen rectangle the whole bitmap covers
  VH_FIELD(int16_t, y0, 8);
  VH_FIELD(int16_t, x1, 10);                 // exclusive
  VH_FIELD(int16_t, y1, 12);                 // exclusive
  VH_FIELD(int16_t, clip_left, 14);          // narrowed in place by texture_rectangle
  VH_FIELD(int16_t, clip_right, 16);         // exclusive
  VH_FIELD(int16_t, clip_top, 18);
  VH_FIELD(int16_t, clip_bottom, 20);        // exclusive
  VH_FIELD(int16_t, depth, 22);
  VH_FIELD(int32_t, ambient_shade, 24);      // 16.16, as textured_polygon
  VH_FIELD(uint32_t, shading_tables, 28);    // or the first tint table (tinted mode)
  VH_FIELD(int16_t, mapper_mode, 32);
  VH_FIELD(int16_t, mapper_data, 34);        // tint index or static threshold
  VH_FIELD(uint8_t, unused, 36);
  VH_FIELD(uint8_t, mirrored, 37);           // non-zero: drawn mirrored left to right
};

constexpr uint16_t kShadeWithTableItself = 0x8000;  // flags: no light or depth shading

// Mapper modes (textured_polygon +14, textured_rectangle +32).
constexpr int16_t kMapperTinted = 0;       // rectangles
constexpr int16_t kMapperLandscape = 2;    // polygons
constexpr int16_t kMapperTextured = 3;
constexpr int16_t kMapperStatic = 5;       // rectangles

// One screen line of a horizontal surface (the first for the polygon's top line).
struct horizontal_polygon_line {
  VH_RECORD(horizontal_polygon_line, 20);
  VH_FIELD(uint32_t, source_x, 0);      // texture x (landscape: angle, a turn is 2^32)
  VH_FIELD(uint32_t, source_y, 4);      // texture y (landscape: the panorama row's index)
  VH_FIELD(uint32_t, source_dx, 8);     // per pixel
  VH_FIELD(uint32_t, source_dy, 12);    // per pixel (landscape: not written)
  VH_FIELD(uint32_t, shading_table, 16);
};

// The vertical layout of polygon_line_table: this header, then one vertical_polygon_line
// per screen column from the first, left to right.
struct vertical_polygon_lines_header {
  VH_RECORD(vertical_polygon_lines_header, 8);
  VH_FIELD(int16_t, texel_shift, 0);    // texture y >> this is the texel's index in its column
  VH_FIELD(int16_t, x0, 2);             // first screen column
  VH_FIELD(int16_t, count, 4);          // columns
};
struct vertical_polygon_line {
  VH_RECORD(vertical_polygon_line, 16);
  VH_FIELD(uint32_t, shading_table, 0);  // of the tint table for the tinted mode
  VH_FIELD(uint32_t, texels, 4);         // texel 0 of the texture column drawn
  VH_FIELD(uint32_t, source_y, 8);       // texture y at the column's first pixel
  VH_FIELD(uint32_t, source_dy, 12);     // per screen row
};

// The working tables (allocate_texture_tables): guest addresses held in TOC variables.
VH_TOC_VAR(uint32_t, scan_start_table, 29072);    // 4,096 16-bit first x (or y) per line
VH_TOC_VAR(uint32_t, scan_end_table, 29076);      // 4,096 16-bit ends, exclusive
VH_TOC_VAR(uint32_t, polygon_line_table, 29080);  // line records
constexpr uint32_t kScanTableEntries = 4096;
constexpr uint32_t kScanTableBytes = 2 * kScanTableEntries;
constexpr uint32_t kPolygonLineTableBytes = 0x22000;

// Texture-size globals, set by each polygon mapper call for its set-up pass and fillers.
VH_TOC_VAR(uint32_t, vertical_coordinate_shift, 29048);
VH_TOC_VAR(uint32_t, vertical_texel_shift, 29052);
VH_TOC_VAR(uint32_t, horizontal_coordinate_shift, 29056);
VH_TOC_VAR(uint32_t, horizontal_column_shift, 29060);
VH_TOC_VAR(uint32_t, horizontal_row_shift, 29064);
VH_TOC_VAR(uint32_t, horizontal_row_mask, 29068);

// State of the static effect's generator; its start value comes with the data section.
VH_TOC_VAR(uint16_t, randomize_seed, 29082);

// The light level a line or column is shaded with: the brighter of the ambient shade and
// the view's light dimmed by depth counts fully, the dimmer by half; a negative ambient
// shade -s is s at every depth. 16.16.
int32_t shading_intensity(int32_t ambient_shade, int32_t depth, int32_t view_intensity);

// Picks shading tables: the globals it needs (shading_level_count, shading_level_bits,
// bit_depth) are read once by current(), for one mapper call.
struct ShadingRule {
  int32_t level_count;
  uint32_t level_bits;
  uint32_t table_bytes;  // 256, 512 or 1,024
  static ShadingRule current();
  // The table of a line or column: `tables` itself with kShadeWithTableItself in
  // `flags`, otherwise the table of the line's intensity, the last one past the top.
  // `depth` is taken as 16-bit.
  uint32_t table(uint16_t flags, int32_t ambient_shade, uint32_t tables, int32_t depth,
                 int32_t view_intensity) const;
};

// True when the destination fits the scan tables (at most 4,096 pixels across and down).
// A mapper given a larger one draws nothing; the first such call logs it under "gfx".
bool destination_fits_scan_tables(uint32_t destination, const char* mapper);

// True when every vertex of the textured polygon lies within the destination, its right
// and bottom edges included; the polygon mappers draw nothing otherwise.
bool polygon_within_destination(Ref<textured_polygon> polygon, uint32_t destination);

}  // namespace game
