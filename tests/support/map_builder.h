// Builds level geometry for tests from polygons given as vertex lists and heights: the
// endpoint, line, side and polygon records with owners, adjacency, facing sides and every
// derived field worked out here (independently of the game's precalculation), written as
// the bytes of the map chunks 'EPNT', 'LINS', 'SIDS' and 'POLY'.
//
// Vertices run clockwise with y growing downward (the map's orientation): the square
// (0,0), (10,0), (10,10), (0,10) is clockwise. Shared vertices and edges are found by
// their coordinates; two polygons sharing an edge run it in opposite directions.
#pragma once
#include <cstdint>
#include <vector>

namespace map_builder {

struct Vertex {
  int16_t x, y;
};

struct PolygonDef {
  std::vector<Vertex> vertices;
  int16_t floor = 0;
  int16_t ceiling = 1024;
  int16_t type = 0;
  int16_t permutation = 0;
  uint16_t flags = 0;
  int16_t media = -1;
  int16_t floor_light = 0;
  int16_t ceiling_light = 1;
};

// The builder's own view of the map, beside the chunk bytes.
struct Endpoint {
  int16_t x, y;
  uint16_t flags;
  int16_t highest_floor, lowest_ceiling, supporting_polygon;
};
struct Line {
  int16_t endpoint0, endpoint1;
  uint16_t flags;
  int16_t length, highest_floor, lowest_ceiling;
  int16_t clockwise_side, counterclockwise_side;
  int16_t clockwise_owner, counterclockwise_owner;
};
struct Side {
  int16_t type;
  int16_t polygon, line;
  Vertex e0, e1, e2, e3;
};
struct Polygon {
  std::vector<int16_t> endpoints, lines, adjacent, sides;
  int32_t area;
  Vertex center;
};

struct Map {
  std::vector<Endpoint> endpoints;
  std::vector<Line> lines;
  std::vector<Side> sides;
  std::vector<Polygon> polygons;
  std::vector<PolygonDef> defs;
  // The chunks: 16, 32, 70 and 132 bytes a record, big-endian.
  std::vector<uint8_t> epnt, lins, sids, poly;
};

// Every derived field is filled in; the per-polygon list fields of the map-index buffer
// (+62, +64, +66, +88, +90, +124) are 0.
Map build(const std::vector<PolygonDef>& polygons);

// The map-index buffer as a map's 'iidx' chunk carries it ready-made, with the polygons'
// list fields (+62, +64, +66, +88, +90, +124) in `m.poly` pointing into it. Per polygon, in
// index order: the lines (as entries signed by the side its centre is on) and endpoints of
// the polygons around it within 146 units of it, the polygons within 768 units (itself
// first), found by a breadth-first walk that enters only polygons it found something in
// and skips openings spanning the polygon's whole height; then per polygon the sound
// sources (saved-object index, point) near it, ended by -1.
std::vector<int16_t> build_map_indexes(Map& m, const std::vector<std::pair<int16_t, Vertex>>& sound_sources);

// Three rectangles in a row, 1024 apart: the middle one has a lower ceiling and a higher
// floor than its neighbours.
std::vector<PolygonDef> corridor();
// Four 1024-unit squares: polygon 0 ordinary, 1 a platform (type 5) raised 256, 2 a liquid
// (media 0) with a lower ceiling, 3 ordinary.
std::vector<PolygonDef> grid_2x2();
// n x n squares of `size` units, all at one height, row by row.
std::vector<PolygonDef> grid(int n, int16_t size);

}  // namespace map_builder
