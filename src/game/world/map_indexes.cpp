// The per-polygon lists of the map-index buffer, built once per level: the exclusion zones
// (lines and endpoints an object standing in the polygon could touch), the neighbours
// within reach (the polygon itself first) and the sound sources near it; and the owner
// lists of single endpoints that the platforms ask for.
#include <algorithm>

#include "game/world/map.h"

namespace game {
namespace {
// The search record handed through the flood to intersecting_flood_proc.
struct intersection_search {
  VH_RECORD(intersection_search, 28);
  VH_FIELD(uint32_t, line_indexes, 0);
  VH_FIELD(int16_t, line_count, 4);
  VH_FIELD(uint32_t, endpoint_indexes, 6);  // not 4-aligned in the game's layout
  VH_FIELD(int16_t, endpoint_count, 10);
  VH_FIELD(uint32_t, polygon_indexes, 12);
  VH_FIELD(int16_t, polygon_count, 16);
  VH_FIELD(int16_t, original_polygon_index, 18);
  VH_RECORD_FIELD(point2d, center, 20);
  VH_FIELD(int32_t, minimum_separation_squared, 24);
};
constexpr int32_t kMaximumIntersectingEntries = 64;
constexpr int16_t kExclusionSearchDistance = kMinimumSeparationFromWall;
constexpr int16_t kNeighborSearchDistance = 768;
constexpr int32_t kSoundSourceNearness = 10240;

bool list_holds(uint32_t array, int32_t count, int32_t value) {
  for (int32_t i = 0; i < count; ++i)
    if (load<int16_t>(array + 2 * uint32_t(i)) == value) return true;
  return false;
}

uint32_t vertex_address(int32_t endpoint) { return get_endpoint(endpoint).at(endpoint_data::vertex).address; }

// The entries the buffer may hold: its capacity, but never more than the 16-bit count of
// entries (world +42) can count. A level of 993 polygons or more sizes a larger buffer, and
// a count come round to -32,768 would name an entry 64 KB before it.
int32_t usable_map_index_capacity() { return int32_t(std::min<uint32_t>(map_index_capacity.get(), 0x7FFF)); }

// Appends through add_map_index while the buffer keeps `reserve` entries free: the closing
// -1 of every polygon's sound-source list must still fit once the buffer is otherwise full.
void add_index_keeping_room(Routine& self, int16_t value, uint32_t count_address, int32_t reserve) {
  if (world().get(world_state_data::map_index_count) >= wrap_sub(usable_map_index_capacity(), reserve)) return;
  self.call(add_map_index, value, count_address);
}
}  // namespace
}  // namespace game

// add_map_index(value, address of an i16 count): appends the value to the map-index buffer
// and counts it there, or drops it silently when the buffer is full.
VH_ROUTINE(add_map_index) {
  int16_t value = int16_t(s16(ctx.r[3]));
  uint32_t count = ctx.r[4];
  Ref<world_state_data> w = world();
  int32_t used = w.get(world_state_data::map_index_count);
  if (used < usable_map_index_capacity()) {
    store<int16_t>(map_index_address(used), value);
    w.set(world_state_data::map_index_count, int16_t(used + 1));
    store<int16_t>(count, int16_t(load<int16_t>(count) + 1));
  }
}

// precalculate_map_indexes(): the exclusion and neighbour lists of every polygon that is
// not detached, then the sound-source lists.
VH_ROUTINE(precalculate_map_indexes) {
  Frame<3 * 2 * kMaximumIntersectingEntries + 8> frame(self);
  uint32_t line_array = frame.local(0);
  uint32_t endpoint_array = frame.local(128);
  uint32_t polygon_array = frame.local(256);
  uint32_t line_count = frame.local(384), endpoint_count = frame.local(386), polygon_count = frame.local(388);
  for (int32_t i = 0; i < world().get(world_state_data::polygon_count); ++i) {
    if (!(get_polygon(i).get(polygon_data::flags) & kPolygonDetached)) {
      // Room for the closing entry of every polygon's sound-source list.
      int32_t reserve = world().get(world_state_data::polygon_count);
      Ref<polygon_data> polygon = get_polygon(i);
      polygon.set(polygon_data::first_exclusion_zone_index, world().get(world_state_data::map_index_count));
      polygon.set(polygon_data::line_exclusion_zone_count, 0);
      polygon.set(polygon_data::point_exclusion_zone_count, 0);
      self.call(find_intersecting_endpoints_and_lines, int16_t(i), kExclusionSearchDistance, line_array, line_count,
                endpoint_array, endpoint_count, polygon_array, polygon_count);
      for (int32_t k = 0; k < load<int16_t>(line_count); ++k) {
        add_index_keeping_room(self, load<int16_t>(line_array + 2 * k),
                               get_polygon(i).address_of(polygon_data::line_exclusion_zone_count), reserve);
        self.poll();
      }
      for (int32_t k = 0; k < load<int16_t>(endpoint_count); ++k) {
        add_index_keeping_room(self, load<int16_t>(endpoint_array + 2 * k),
                               get_polygon(i).address_of(polygon_data::point_exclusion_zone_count), reserve);
        self.poll();
      }
      polygon = get_polygon(i);
      polygon.set(polygon_data::first_neighbor_index, world().get(world_state_data::map_index_count));
      polygon.set(polygon_data::neighbor_count, 0);
      self.call(find_intersecting_endpoints_and_lines, int16_t(i), kNeighborSearchDistance, line_array, line_count,
                endpoint_array, endpoint_count, polygon_array, polygon_count);
      for (int32_t k = 0; k < load<int16_t>(polygon_count); ++k) {
        add_index_keeping_room(self, load<int16_t>(polygon_array + 2 * k),
                               get_polygon(i).address_of(polygon_data::neighbor_count), reserve);
        self.poll();
      }
    }
    self.poll();
  }
  self.call(precalculate_polygon_sound_sources);
}

// find_intersecting_endpoints_and_lines(polygon, distance, lines, &line count, endpoints,
// &endpoint count, polygons, &polygon count): floods out from the polygon and gathers the
// lines and endpoints within `distance` of it and the polygons holding them, 64 of each at
// most.
VH_ROUTINE(find_intersecting_endpoints_and_lines) {
  int16_t polygon = int16_t(s16(ctx.r[3]));
  int32_t distance = s16(ctx.r[4]);
  uint32_t line_array = ctx.r[5], line_count_out = ctx.r[6];
  uint32_t endpoint_array = ctx.r[7], endpoint_count_out = ctx.r[8];
  uint32_t polygon_array = ctx.r[9], polygon_count_out = ctx.r[10];
  Frame<intersection_search::kSize> frame(self);
  Ref<intersection_search> search{frame.local(0)};
  search.set(intersection_search::line_indexes, line_array);
  search.set(intersection_search::line_count, 0);
  search.set(intersection_search::endpoint_indexes, endpoint_array);
  search.set(intersection_search::endpoint_count, 0);
  search.set(intersection_search::polygon_indexes, polygon_array);
  search.set(intersection_search::polygon_count, 0);
  search.set(intersection_search::original_polygon_index, polygon);
  self.call(find_center_of_polygon, polygon, search.at(intersection_search::center).address);
  search.set(intersection_search::minimum_separation_squared, wrap_mul(distance, distance));

  uint32_t proc = intersecting_flood_proc_vector.vector();
  int32_t expanded = s16(self.call(flood_map, polygon, kFloodUnlimitedCost, proc, int16_t(kFloodBreadthFirst),
                                   search.address));
  while (expanded != -1) {
    expanded = s16(self.call(flood_map, int16_t(-1), kFloodUnlimitedCost, intersecting_flood_proc_vector.vector(),
                             int16_t(kFloodBreadthFirst), search.address));
    self.poll();
  }
  store<int16_t>(line_count_out, search.get(intersection_search::line_count));
  store<int16_t>(endpoint_count_out, search.get(intersection_search::endpoint_count));
  store<int16_t>(polygon_count_out, search.get(intersection_search::polygon_count));
}

// intersecting_flood_proc(source, line, destination, search) -> 1 when the destination holds
// a line or endpoint within reach of the home polygon (the flood goes on through it), else
// -1. Lines and endpoints found are appended to the search's arrays, and the destination to
// its polygons.
VH_ROUTINE(intersecting_flood_proc) {
  int32_t destination = s16(ctx.r[5]);
  Ref<intersection_search> search{ctx.r[6]};
  int32_t home = search.get(intersection_search::original_polygon_index);
  bool found = false;

  Ref<polygon_data> d = get_polygon(destination), o = get_polygon(home);
  bool out_of_reach = d.get(polygon_data::floor_height) > o.get(polygon_data::ceiling_height) ||
                      d.get(polygon_data::ceiling_height) < o.get(polygon_data::floor_height);
  for (int32_t i = 0; !out_of_reach && i < get_polygon(destination).get(polygon_data::vertex_count); ++i) {
    // The line part.
    int16_t line_index = get_polygon(destination).get(polygon_data::line_indexes, i);
    uint32_t lines_found = search.get(intersection_search::line_indexes);
    int32_t line_count = search.get(intersection_search::line_count);
    if (list_holds(lines_found, line_count, line_index) || list_holds(lines_found, line_count, -line_index - 1)) {
      found = true;
    } else {
      Ref<line_data> line = get_line(line_index);
      bool spans_whole_height = false;
      if (!(line.get(line_data::flags) & kLineSolid) && self.call(line_has_variable_height, line_index) == 0) {
        Ref<polygon_data> o = get_polygon(home);
        line = get_line(line_index);
        spans_whole_height = line.get(line_data::lowest_adjacent_ceiling) >= o.get(polygon_data::ceiling_height) &&
                             o.get(polygon_data::floor_height) >= line.get(line_data::highest_adjacent_floor);
      }
      if (!spans_whole_height) {
        for (int32_t v = 0; v < get_polygon(home).get(polygon_data::vertex_count); ++v) {
          line = get_line(line_index);
          int32_t e0 = line.get(line_data::endpoint0), e1 = line.get(line_data::endpoint1);
          uint32_t vertex = vertex_address(get_polygon(home).get(polygon_data::endpoint_indexes, v));
          int32_t d2 = int32_t(self.call(point_to_line_segment_distance_squared, vertex, vertex_address(e0),
                                         vertex_address(e1)));
          if (d2 < search.get(intersection_search::minimum_separation_squared)) {
            line = get_line(line_index);
            Ref<endpoint_data> a = get_endpoint(line.get(line_data::endpoint0));
            Ref<endpoint_data> b = get_endpoint(line.get(line_data::endpoint1));
            int32_t x0 = a.get(endpoint_data::vertex_x), y0 = a.get(endpoint_data::vertex_y);
            int32_t x1 = b.get(endpoint_data::vertex_x), y1 = b.get(endpoint_data::vertex_y);
            Ref<point2d> c = search.at(intersection_search::center);
            int32_t cross = wrap_sub(wrap_mul(x1 - x0, c.get(point2d::y) - y1), wrap_mul(y1 - y0, c.get(point2d::x) - x1));
            int16_t entry = cross > 0 ? line_index : int16_t(-line_index - 1);
            int32_t count = search.get(intersection_search::line_count);
            if (count < kMaximumIntersectingEntries) {
              store<int16_t>(search.get(intersection_search::line_indexes) + 2 * uint32_t(count), entry);
              search.set(intersection_search::line_count, int16_t(count + 1));
            }
            found = true;
            break;
          }
          self.poll();
        }
      }
    }

    // The endpoint part.
    int16_t endpoint = get_polygon(destination).get(polygon_data::endpoint_indexes, i);
    if (list_holds(search.get(intersection_search::endpoint_indexes), search.get(intersection_search::endpoint_count),
                   endpoint)) {
      found = true;
    } else {
      for (int32_t l = 0; l < get_polygon(home).get(polygon_data::vertex_count); ++l) {
        Ref<line_data> line = get_line(get_polygon(home).get(polygon_data::line_indexes, l));
        int32_t d2 = int32_t(self.call(point_to_line_segment_distance_squared, vertex_address(endpoint),
                                       vertex_address(line.get(line_data::endpoint0)),
                                       vertex_address(line.get(line_data::endpoint1))));
        if (d2 < search.get(intersection_search::minimum_separation_squared)) {
          int32_t count = search.get(intersection_search::endpoint_count);
          if (count < kMaximumIntersectingEntries) {
            store<int16_t>(search.get(intersection_search::endpoint_indexes) + 2 * uint32_t(count), endpoint);
            search.set(intersection_search::endpoint_count, int16_t(count + 1));
          }
          found = true;
          break;
        }
        self.poll();
      }
    }
    self.poll();
  }

  if (found) {
    int32_t count = search.get(intersection_search::polygon_count);
    uint32_t polygons_found = search.get(intersection_search::polygon_indexes);
    if (!list_holds(polygons_found, count, destination) && count < kMaximumIntersectingEntries) {
      store<int16_t>(polygons_found + 2 * uint32_t(count), int16_t(destination));
      search.set(intersection_search::polygon_count, int16_t(count + 1));
    }
  }
  ctx.r[3] = found ? 1 : uint32_t(-1);
}

// precalculate_polygon_sound_sources(): for every polygon, the sound-source placements near
// it, ended by -1.
VH_ROUTINE(precalculate_polygon_sound_sources) {
  Frame<8> frame(self);
  uint32_t local_count = frame.local(0);
  for (int32_t i = 0; i < world().get(world_state_data::polygon_count); ++i) {
    // Every later polygon's closing entry, and this one's, must still fit.
    int32_t reserve = world().get(world_state_data::polygon_count) - i;
    get_polygon(i).set(polygon_data::sound_source_indexes, world().get(world_state_data::map_index_count));
    store<int16_t>(local_count, 0);
    for (int32_t j = 0; j < world().get(world_state_data::saved_object_count); ++j) {
      if (get_saved_object(j).get(saved_object::type) == kSavedSoundSource) {
        bool near = false;
        for (int32_t k = 0; k < get_polygon(i).get(polygon_data::vertex_count); ++k) {
          Ref<polygon_data> polygon = get_polygon(i);
          uint32_t location = get_saved_object(j).at(saved_object::location).address;
          uint32_t vertex = vertex_address(polygon.get(polygon_data::endpoint_indexes, k));
          if (s16(self.call(guess_distance2d, location, vertex)) < kSoundSourceNearness) {
            near = true;
            break;
          }
          Ref<line_data> line = get_line(get_polygon(i).get(polygon_data::line_indexes, k));
          location = get_saved_object(j).at(saved_object::location).address;
          int32_t d2 = int32_t(self.call(point_to_line_segment_distance_squared, location,
                                         vertex_address(line.get(line_data::endpoint0)),
                                         vertex_address(line.get(line_data::endpoint1))));
          if (d2 < kSoundSourceNearness) {
            near = true;
            break;
          }
          self.poll();
        }
        if (near) add_index_keeping_room(self, int16_t(j), local_count, reserve);
      }
      self.poll();
    }
    self.call(add_map_index, int16_t(-1), local_count);
    self.poll();
  }
}

// calculate_endpoint_polygon_owners(endpoint, &first, &count): appends every polygon that
// has the endpoint among its vertices (once per vertex).
VH_ROUTINE(calculate_endpoint_polygon_owners) {
  int16_t endpoint = int16_t(s16(ctx.r[3]));
  uint32_t first = ctx.r[4], count = ctx.r[5];
  store<int16_t>(first, world().get(world_state_data::map_index_count));
  store<int16_t>(count, 0);
  for (int32_t i = 0; i < world().get(world_state_data::polygon_count); ++i) {
    for (int32_t j = 0; j < get_polygon(i).get(polygon_data::vertex_count); ++j) {
      if (get_polygon(i).get(polygon_data::endpoint_indexes, j) == endpoint)
        self.call(add_map_index, int16_t(i), count);
      self.poll();
    }
    self.poll();
  }
}

// calculate_endpoint_line_owners(endpoint, &first, &count): appends every line that ends
// at the endpoint.
VH_ROUTINE(calculate_endpoint_line_owners) {
  int16_t endpoint = int16_t(s16(ctx.r[3]));
  uint32_t first = ctx.r[4], count = ctx.r[5];
  store<int16_t>(first, world().get(world_state_data::map_index_count));
  store<int16_t>(count, 0);
  for (int32_t i = 0; i < world().get(world_state_data::line_count); ++i) {
    Ref<line_data> line = get_line(i);
    if (line.get(line_data::endpoint0) == endpoint || line.get(line_data::endpoint1) == endpoint)
      self.call(add_map_index, int16_t(i), count);
    self.poll();
  }
}
