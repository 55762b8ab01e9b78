/*
 * Turns polygon outlines and heights into linked map records, then into chunk bytes. The build
 * runs in passes that lean on one another: shared endpoints and lines first, then openings and
 * sides, then polygon links, then endpoint heights taken from the lines around them, and last the
 * bytes. The list builder needs a map made this way: it reads the records and definitions, walks
 * outward from one polygon at a time, and patches its results into the polygon chunk.
 */
#include "support/map_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

namespace map_builder {
namespace {

// Holds the chunk by reference with an offset, not a pointer, so a later resize of the vector
// doesn't leave it dangling. Values go out high byte first.
struct Writer {
  std::vector<uint8_t>& out;
  size_t base;
  void u16(size_t at, uint16_t v) {
    out[base + at] = uint8_t(v >> 8);
    out[base + at + 1] = uint8_t(v);
  }
  void i16(size_t at, int16_t v) { u16(at, uint16_t(v)); }
  void u32(size_t at, uint32_t v) {
    u16(at, uint16_t(v >> 16));
    u16(at + 2, uint16_t(v));
  }
  void point(size_t at, Vertex v) {
    i16(at, v.x);
    i16(at + 2, v.y);
  }
};

Writer record(std::vector<uint8_t>& chunk, size_t size) {
  size_t base = chunk.size();
  chunk.resize(base + size, 0);
  return Writer{chunk, base};
}

constexpr int16_t kSeparation = 146;

}  // namespace

Map build(const std::vector<PolygonDef>& defs) {
  Map m;
  m.defs = defs;
  std::map<std::pair<int, int>, int16_t> endpoint_at;
  std::map<std::pair<int16_t, int16_t>, int16_t> line_between;  // (low, high) endpoint pair

  // Endpoints, lines and their owners, in the order the polygons meet them.
  for (size_t p = 0; p < defs.size(); ++p) {
    const std::vector<Vertex>& v = defs[p].vertices;
    // The polygon record has eight slots for each of its lists, so a longer outline could not be
    // written.
    if (v.size() > 8) throw std::invalid_argument("a polygon has at most eight vertices");
    Polygon poly{};
    for (const Vertex& vertex : v) {
      // The index offered is the one the next push gives. A point seen before keeps its first
      // index, which is what joins neighbouring polygons.
      auto [it, added] = endpoint_at.try_emplace({vertex.x, vertex.y}, int16_t(m.endpoints.size()));
      if (added) m.endpoints.push_back({vertex.x, vertex.y, 0, 0, 0, -1});
      poly.endpoints.push_back(it->second);
    }
    for (size_t i = 0; i < v.size(); ++i) {
      int16_t a = poly.endpoints[i], b = poly.endpoints[(i + 1) % v.size()];
      // The pair is ordered low to high so that a neighbour running the edge backwards finds the
      // same line.
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto found = line_between.find(key);
      if (found == line_between.end()) {
        int16_t index = int16_t(m.lines.size());
        line_between[key] = index;
        Line line{};
        line.endpoint0 = a;
        line.endpoint1 = b;
        line.clockwise_owner = int16_t(p);
        line.counterclockwise_owner = -1;
        line.clockwise_side = line.counterclockwise_side = -1;
        m.lines.push_back(line);
        poly.lines.push_back(index);
      } else {
        Line& line = m.lines[found->second];
        if (line.endpoint0 != b || line.counterclockwise_owner != -1)
          throw std::invalid_argument("an edge is shared the wrong way round or by three polygons");
        line.counterclockwise_owner = int16_t(p);
        poly.lines.push_back(found->second);
      }
    }
    m.polygons.push_back(poly);
  }

  // Lines: length, opening, flags; sides where a wall or a step shows.
  for (size_t l = 0; l < m.lines.size(); ++l) {
    Line& line = m.lines[l];
    const Endpoint &a = m.endpoints[line.endpoint0], &b = m.endpoints[line.endpoint1];
    double len = std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y));
    line.length = int16_t(std::min<long>(std::lround(len), 32767));
    bool two = line.counterclockwise_owner != -1;
    const PolygonDef& cw = defs[line.clockwise_owner];
    if (two) {
      const PolygonDef& ccw = defs[line.counterclockwise_owner];
      line.highest_floor = std::max(cw.floor, ccw.floor);
      line.lowest_ceiling = std::min(cw.ceiling, ccw.ceiling);
      line.flags = 0x2000;
      if (cw.floor != ccw.floor) line.flags |= 0x0800;
      if (cw.type == 5 || ccw.type == 5) line.flags |= 0x0400;
    } else {
      line.highest_floor = cw.floor;
      line.lowest_ceiling = cw.ceiling;
      line.flags = 0x4000 | 0x0800;
    }
    for (int which = 0; which < 2; ++which) {
      int16_t owner = which == 0 ? line.clockwise_owner : line.counterclockwise_owner;
      if (owner == -1) continue;
      int16_t other = which == 0 ? line.counterclockwise_owner : line.clockwise_owner;
      int16_t type = -1;
      if (other == -1) {
        type = 0;
      } else {
        bool high = defs[other].ceiling < defs[owner].ceiling, low = defs[other].floor > defs[owner].floor;
        type = high && low ? 4 : high ? 1 : low ? 2 : -1;
      }
      if (type == -1) continue;
      Side side{};
      side.type = type;
      side.polygon = owner;
      side.line = int16_t(l);
      // The second owner runs the line backwards, so the ends swap to follow its own direction.
      const Endpoint& first = which == 0 ? a : b;
      const Endpoint& second = which == 0 ? b : a;
      side.e2 = {first.x, first.y};
      side.e3 = {second.x, second.y};
      // 146 units along the normal that points into the owner: its centre's side.
      double nx = -(second.y - first.y), ny = second.x - first.x;
      double cx = 0, cy = 0;
      for (Vertex v : defs[owner].vertices) cx += v.x, cy += v.y;
      cx /= double(defs[owner].vertices.size());
      cy /= double(defs[owner].vertices.size());
      // A negative dot product with the way to the centre means the normal points out, so it is
      // turned round. For the edge (0,0) to (1024,0) of a 1024 square the normal is (0, 1024), the
      // centre (512, 512), and the inset points land at y 146.
      if (nx * (cx - first.x) + ny * (cy - first.y) < 0) nx = -nx, ny = -ny;
      // A repeated vertex makes a line of no length, which gets no offset rather than a division
      // by zero.
      int16_t dx = len > 0 ? int16_t(std::trunc(kSeparation * nx / line.length)) : 0;
      int16_t dy = len > 0 ? int16_t(std::trunc(kSeparation * ny / line.length)) : 0;
      side.e0 = {int16_t(first.x + dx), int16_t(first.y + dy)};
      side.e1 = {int16_t(second.x + dx), int16_t(second.y + dy)};
      (which == 0 ? line.clockwise_side : line.counterclockwise_side) = int16_t(m.sides.size());
      m.sides.push_back(side);
    }
  }

  // Polygons: neighbours, facing sides, area, centre.
  for (size_t p = 0; p < m.polygons.size(); ++p) {
    Polygon& poly = m.polygons[p];
    long long twice = 0, sx = 0, sy = 0;
    size_t n = poly.endpoints.size();
    for (size_t i = 0; i < n; ++i) {
      const Line& line = m.lines[poly.lines[i]];
      bool clockwise = line.clockwise_owner == int16_t(p);
      poly.adjacent.push_back(clockwise ? line.counterclockwise_owner : line.clockwise_owner);
      poly.sides.push_back(clockwise ? line.clockwise_side : line.counterclockwise_side);
      const Endpoint &a = m.endpoints[poly.endpoints[i]], &b = m.endpoints[poly.endpoints[(i + 1) % n]];
      twice += (long long)a.x * b.y - (long long)b.x * a.y;
      sx += a.x;
      sy += a.y;
    }
    // The cross products add up to twice the signed area, and the absolute value drops the
    // winding. A 1024 square sums to 2097152 and gives 1048576.
    poly.area = n < 3 ? 0 : int32_t(std::llabs(twice) / 2);
    poly.center = n == 0 ? Vertex{0, 0} : Vertex{int16_t(sx / (long long)n), int16_t(sy / (long long)n)};
  }

  // Endpoints: from the lines at them, in line order.
  for (size_t e = 0; e < m.endpoints.size(); ++e) {
    Endpoint& ep = m.endpoints[e];
    bool solid = false, transparent = true, variable = false;
    // Starting from the extremes lets the owners' heights replace them. The comparisons are
    // strict, so among equal floors the first owner met stays the supporting polygon. Corridor
    // endpoint 1 ends with floor 128, ceiling 768 and supporting polygon 1.
    ep.highest_floor = -32768;
    ep.lowest_ceiling = 32767;
    ep.supporting_polygon = -1;
    for (const Line& line : m.lines) {
      if (line.endpoint0 != int16_t(e) && line.endpoint1 != int16_t(e)) continue;
      solid |= (line.flags & 0x4000) != 0;
      transparent &= (line.flags & 0x2000) != 0;
      variable |= (line.flags & 0x0800) != 0;
      for (int16_t owner : {line.clockwise_owner, line.counterclockwise_owner}) {
        if (owner == -1) continue;
        if (defs[owner].floor > ep.highest_floor) ep.highest_floor = defs[owner].floor, ep.supporting_polygon = owner;
        if (defs[owner].ceiling < ep.lowest_ceiling) ep.lowest_ceiling = defs[owner].ceiling;
      }
    }
    ep.flags = uint16_t((solid ? 1 : 0) | (variable ? 2 : 0) | (transparent ? 4 : 0));
  }

  // The chunks.
  for (const Endpoint& ep : m.endpoints) {
    Writer w = record(m.epnt, 16);
    w.u16(0, ep.flags);
    w.i16(2, ep.highest_floor);
    w.i16(4, ep.lowest_ceiling);
    w.point(6, {ep.x, ep.y});
    w.i16(14, ep.supporting_polygon);
  }
  for (const Line& line : m.lines) {
    Writer w = record(m.lins, 32);
    w.i16(0, line.endpoint0);
    w.i16(2, line.endpoint1);
    w.u16(4, line.flags);
    w.i16(6, line.length);
    w.i16(8, line.highest_floor);
    w.i16(10, line.lowest_ceiling);
    w.i16(12, line.clockwise_side);
    w.i16(14, line.counterclockwise_side);
    w.i16(16, line.clockwise_owner);
    w.i16(18, line.counterclockwise_owner);
    w.i16(20, 0);
    w.i16(22, -1);
  }
  for (const Side& side : m.sides) {
    Writer w = record(m.sids, 70);
    const PolygonDef& owner = defs[side.polygon];
    w.i16(0, side.type);
    w.u32(8, 0x00100000u | uint32_t(side.line));  // primary texture
    w.u32(16, 0x00100001u);                      // secondary texture
    w.u32(24, 0xFFFFFFFFu);                      // no transparent texture
    w.point(28, side.e0);
    w.point(32, side.e1);
    w.point(36, side.e2);
    w.point(40, side.e3);
    w.i16(44, -1);
    w.i16(54, side.polygon);
    w.i16(56, side.line);
    w.i16(58, owner.ceiling_light);
    w.i16(60, owner.ceiling_light);
    w.i16(62, owner.ceiling_light);
    w.i16(68, -1);
  }
  for (size_t p = 0; p < m.polygons.size(); ++p) {
    const Polygon& poly = m.polygons[p];
    const PolygonDef& def = defs[p];
    Writer w = record(m.poly, 132);
    w.i16(0, def.type);
    w.u16(2, def.flags);
    w.i16(4, def.permutation);
    w.i16(6, int16_t(poly.endpoints.size()));
    for (size_t i = 0; i < 8; ++i) {
      bool used = i < poly.endpoints.size();
      w.i16(8 + 2 * i, used ? poly.endpoints[i] : -1);
      w.i16(24 + 2 * i, used ? poly.lines[i] : -1);
      w.i16(72 + 2 * i, used ? poly.adjacent[i] : -1);
      w.i16(96 + 2 * i, used ? poly.sides[i] : -1);
    }
    w.u32(40, 0x00110000u);
    w.u32(44, 0x00110001u);
    w.i16(48, def.floor);
    w.i16(50, def.ceiling);
    w.i16(52, def.floor_light);
    w.i16(54, def.ceiling_light);
    w.u32(56, uint32_t(poly.area));
    w.i16(60, -1);
    w.point(92, poly.center);
    w.i16(120, def.media);
    w.i16(122, -1);
    w.i16(126, -1);
    w.i16(128, -1);
    w.i16(130, -1);
  }
  return m;
}

namespace {
// Projects the point on the line and clamps to the segment, so beyond an end the distance is to
// that end. For (13,4) and the segment (0,0) to (10,0), t is 1.3, clamped to 1, and the result is
// 9 + 16 = 25.
double segment_distance_squared(Vertex p, Vertex a, Vertex b) {
  double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  double t = length2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
  t = std::clamp(t, 0.0, 1.0);
  double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

struct Found {
  std::vector<int16_t> lines, endpoints, polygons;
};

// Collects what lies strictly closer than `distance` to polygon `home`, in the order the walk
// meets it. Each list stops growing at 64 entries.
Found search(const Map& m, int16_t home, int32_t distance) {
  Found f;
  const double limit = double(distance) * distance;
  const PolygonDef& o = m.defs[size_t(home)];
  const Polygon& op = m.polygons[size_t(home)];
  auto vertex = [&](int16_t e) { return Vertex{m.endpoints[size_t(e)].x, m.endpoints[size_t(e)].y}; };
  auto contains = [](const std::vector<int16_t>& v, int16_t x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  // Adds what polygon `d` contributes and tells whether the walk may go through it. A line or
  // endpoint already listed counts as well, since a neighbour sharing it is just as near.
  auto examine = [&](int16_t d) {
    const PolygonDef& dd = m.defs[size_t(d)];
    const Polygon& dp = m.polygons[size_t(d)];
    bool found = false;
    // Polygons wholly above or below the home polygon are left out; heights that just touch still
    // count.
    if (!(dd.floor > o.ceiling || dd.ceiling < o.floor)) {
      for (size_t i = 0; i < dp.lines.size(); ++i) {
        int16_t l = dp.lines[i];
        const Line& line = m.lines[size_t(l)];
        if (contains(f.lines, l) || contains(f.lines, int16_t(-l - 1))) {
          found = true;
        } else {
          bool variable = line.clockwise_owner != -1 &&
                          ((line.counterclockwise_owner != -1 && m.defs[size_t(line.counterclockwise_owner)].type == 5) ||
                           m.defs[size_t(line.clockwise_owner)].type == 5);
          bool spans = !(line.flags & 0x4000) && !variable && line.lowest_ceiling >= o.ceiling &&
                       o.floor >= line.highest_floor;
          if (!spans) {
            Vertex a = vertex(line.endpoint0), b = vertex(line.endpoint1);
            for (int16_t e : op.endpoints) {
              if (segment_distance_squared(vertex(e), a, b) < limit) {
                long cross = long(b.x - a.x) * (op.center.y - b.y) - long(b.y - a.y) * (op.center.x - b.x);
                if (f.lines.size() < 64) f.lines.push_back(cross > 0 ? l : int16_t(-l - 1));
                found = true;
                break;
              }
            }
          }
        }
        int16_t e = dp.endpoints[i];
        if (contains(f.endpoints, e)) {
          found = true;
        } else {
          for (int16_t ol : op.lines) {
            const Line& line = m.lines[size_t(ol)];
            if (segment_distance_squared(vertex(e), vertex(line.endpoint0), vertex(line.endpoint1)) < limit) {
              if (f.endpoints.size() < 64) f.endpoints.push_back(e);
              found = true;
              break;
            }
          }
        }
      }
    }
    if (found && !contains(f.polygons, d) && f.polygons.size() < 64) f.polygons.push_back(d);
    return found;
  };
  std::vector<int16_t> queue{home};
  std::vector<bool> entered(m.polygons.size(), false);
  entered[size_t(home)] = true;
  examine(home);
  // The queue grows while it is read, so the loop goes by index. A polygon that yields nothing
  // stays unmarked, and another neighbour may try it again.
  for (size_t next = 0; next < queue.size(); ++next) {
    for (int16_t q : m.polygons[size_t(queue[next])].adjacent) {
      if (q == -1 || entered[size_t(q)]) continue;
      if (examine(q)) {
        entered[size_t(q)] = true;
        queue.push_back(q);
      }
    }
  }
  return f;
}
}  // namespace

std::vector<int16_t> build_map_indexes(Map& m, const std::vector<std::pair<int16_t, Vertex>>& sound_sources) {
  std::vector<int16_t> out;
  auto field = [&](size_t p, size_t at, size_t value) {
    Writer w{m.poly, p * 132};
    w.i16(at, int16_t(value));
  };
  for (size_t p = 0; p < m.polygons.size(); ++p) {
    // These polygons keep the zeros from the build in their first five list fields, but still get
    // a sound list below.
    if (m.defs[p].flags & 0x4000) continue;
    Found near = search(m, int16_t(p), 146);
    // The start is noted before the entries go in. The endpoints need no start of their own, as
    // they follow the lines. Corridor polygon 0 finds 6 lines and 4 endpoints, so its fields read
    // 0, 6 and 4, and its polygon list of 2 starts at 10.
    field(p, 62, out.size());
    field(p, 64, near.lines.size());
    field(p, 66, near.endpoints.size());
    out.insert(out.end(), near.lines.begin(), near.lines.end());
    out.insert(out.end(), near.endpoints.begin(), near.endpoints.end());
    Found around = search(m, int16_t(p), 768);
    field(p, 88, out.size());
    field(p, 90, around.polygons.size());
    out.insert(out.end(), around.polygons.begin(), around.polygons.end());
  }
  for (size_t p = 0; p < m.polygons.size(); ++p) {
    field(p, 124, out.size());
    const Polygon& poly = m.polygons[p];
    for (const auto& [index, at] : sound_sources) {
      bool near = false;
      for (size_t k = 0; k < poly.endpoints.size() && !near; ++k) {
        const Endpoint& e = m.endpoints[size_t(poly.endpoints[k])];
        int dx = std::abs(at.x - e.x), dy = std::abs(at.y - e.y);
        // Estimates the distance without a square root: offsets of 300 and 400 give 400 + 150 =
        // 550. The cap is the largest signed 16-bit value.
        int guess = std::min(std::max(dx, dy) + std::min(dx, dy) / 2, 32767);
        const Line& line = m.lines[size_t(poly.lines[k])];
        Vertex a{m.endpoints[size_t(line.endpoint0)].x, m.endpoints[size_t(line.endpoint0)].y};
        Vertex b{m.endpoints[size_t(line.endpoint1)].x, m.endpoints[size_t(line.endpoint1)].y};
        near = guess < 10240 || segment_distance_squared(at, a, b) < 10240;
      }
      if (near) out.push_back(index);
    }
    // The closing -1 goes in even when no source is near, so each polygon has a list to point at.
    out.push_back(-1);
  }
  return out;
}

std::vector<PolygonDef> corridor() {
  auto rect = [](int16_t x0, int16_t x1, int16_t floor, int16_t ceiling) {
    PolygonDef s;
    s.vertices = {{x0, 0}, {x1, 0}, {x1, 1024}, {x0, 1024}};
    s.floor = floor;
    s.ceiling = ceiling;
    return s;
  };
  // Neighbours share the corners at x 1024 and 2048, so building these gives 8 endpoints and 10
  // lines.
  return {rect(0, 1024, 0, 1024), rect(1024, 2048, 128, 768), rect(2048, 3072, 0, 1024)};
}

std::vector<PolygonDef> grid_2x2() {
  std::vector<PolygonDef> g = grid(2, 1024);
  g[1].type = 5;
  g[1].floor = 256;
  g[1].permutation = 0;
  g[2].media = 0;
  g[2].ceiling = 512;
  return g;
}

std::vector<PolygonDef> grid(int n, int16_t size) {
  std::vector<PolygonDef> g;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      PolygonDef s;
      // Coordinates are signed 16-bit, so n times size must stay within 32767: at 1024 units, 31
      // squares a side at most.
      int16_t x0 = int16_t(c * size), x1 = int16_t((c + 1) * size);
      int16_t y0 = int16_t(r * size), y1 = int16_t((r + 1) * size);
      s.vertices = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      g.push_back(s);
    }
  return g;
}

}  // namespace map_builder
