#include "game/world/world_invariants.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "game/actors/monsters.h"
#include "game/actors/paths.h"
#include "game/actors/placement.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/actors/player_shapes.h"
#include "game/actors/projectiles.h"
#include "game/actors/revisits.h"
#include "game/actors/weapons.h"
#include "game/files/levels.h"
#include "game/render/overhead_map.h"
#include "game/world/effects.h"
#include "game/world/elevators.h"
#include "game/world/map.h"
#include "game/world/media.h"
#include "game/world/objects.h"
#include "game/world/platforms.h"
#include "game/world/polygon_triggers.h"
#include "game/world/world.h"

namespace game {

namespace {

// ---------------------------------------------------------------------------------------
// Reading without trusting: which blocks exist, and the counts as far as they can be used.

template <class T>
uint32_t block_of(TocSlot<T> slot) {
  return slot.address() != 0 ? load<uint32_t>(slot.address()) : 0;
}
bool world_exists() { return block_of(world_state) != 0; }
bool geometry_exists() { return world_exists() && block_of(polygons) != 0 && block_of(lines) != 0; }
bool objects_exist() { return world_exists() && block_of(map_objects) != 0; }
bool object_lists_exist() {
  return objects_exist() && object_links.address() != 0 && object_list_heads.address() != 0 &&
         object_list_cursors.address() != 0;
}

// Each rule reads only what it finds sound first: a record through an index only once the
// index is within its array, an array only as far as it lies in its block or its capacity.
// What it cannot read it leaves to the rule that checks it, so that no rule relies on
// another and each can be judged alone.

int32_t endpoint_count() { return world().get(world_state_data::endpoint_count); }
int32_t line_count() { return world().get(world_state_data::line_count); }
int32_t side_count() { return world().get(world_state_data::side_count); }
int32_t polygon_count() { return world().get(world_state_data::polygon_count); }
int32_t platform_count() { return world().get(world_state_data::platform_count); }
int32_t player_count() { return world().get(world_state_data::player_count); }

// A count of a fixed array's records as far as the array can be read: the count when it lies
// within the capacity, else 0 (the count itself is the capacities' rule's to judge).
int32_t readable(int32_t count, int32_t capacity) { return count >= 0 && count <= capacity ? count : 0; }
int32_t readable_players() { return readable(player_count(), kMaximumPlayers); }
int32_t readable_platforms() { return readable(platform_count(), kMaximumPlatforms); }
int32_t readable_placements() { return readable(world().get(world_state_data::saved_object_count), kMaximumObjects); }
int32_t readable_annotations() {
  return readable(world().get(world_state_data::annotation_count), kMaximumAnnotations);
}
// A polygon's vertices as far as its record holds them (the polygon lines' rule judges more).
int32_t readable_vertices(Ref<polygon_data> polygon) {
  return readable(polygon.get(polygon_data::vertex_count), kMaximumVerticesPerPolygon);
}

bool fail(std::string& detail, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool fail(std::string& detail, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  detail = text;
  return false;
}

// An index that may be -1 (none) or name a record of an array of `count`.
bool optional_index(int32_t i, int32_t count) { return i == -1 || (i >= 0 && i < count); }
bool index_in(int32_t i, int32_t count) { return i >= 0 && i < count; }

bool object_used(int32_t i) { return (get_object(i).get(map_object::flags) & kObjectSlotUsed) != 0; }
int32_t object_kind(int32_t i) { return get_object(i).get(map_object::flags) & kObjectOwnerMask; }

// ---------------------------------------------------------------------------------------
// Counts.

bool counts_within_capacities(std::string& d) {
  if (!world_exists()) return true;
  struct Count {
    const char* what;
    int32_t value;
    int32_t capacity;
  };
  const Ref<world_state_data> w = world();
  const Count counts[] = {
      {"objects", w.get(world_state_data::object_count), kMaximumObjects},
      {"monsters", w.get(world_state_data::monster_count), kMaximumMonsters},
      {"projectiles", w.get(world_state_data::projectile_count), kMaximumProjectiles},
      {"effects", w.get(world_state_data::effect_count), kMaximumEffects},
      {"lights", w.get(world_state_data::light_count), kMaximumLights},
      {"platforms", w.get(world_state_data::platform_count), kMaximumPlatforms},
      {"players", w.get(world_state_data::player_count), kMaximumPlayers},
      {"annotations", w.get(world_state_data::annotation_count), kMaximumAnnotations},
      {"object placements", w.get(world_state_data::saved_object_count), kMaximumObjects},
      {"ambient sound images", w.get(world_state_data::ambient_sound_image_count), 64},
      {"random sound images", w.get(world_state_data::random_sound_image_count), 64},
  };
  for (const Count& c : counts)
    if (c.value < 0 || c.value > c.capacity)
      return fail(d, "the world counts %d %s, outside 0..%d", c.value, c.what, c.capacity);
  if (map_index_capacity.get() != 0 &&
      (w.get(world_state_data::map_index_count) < 0 ||
       uint32_t(w.get(world_state_data::map_index_count)) > map_index_capacity.get()))
    return fail(d, "the world counts %d map index entries, outside 0..%u", w.get(world_state_data::map_index_count),
                map_index_capacity.get());
  return true;
}

// Every geometry array lies inside the map-structure buffer, where the loader puts them.
bool geometry_within_buffer(std::string& d) {
  if (!world_exists()) return true;
  struct Array {
    const char* what;
    int32_t count;
    uint32_t address;
    uint32_t size;
  };
  const Array arrays[] = {
      {"endpoints", endpoint_count(), block_of(endpoints), endpoint_data::kSize},
      {"lines", line_count(), block_of(lines), line_data::kSize},
      {"sides", side_count(), block_of(sides), side_data::kSize},
      {"polygons", polygon_count(), block_of(polygons), polygon_data::kSize},
  };
  for (const Array& a : arrays) {
    if (a.count < 0) return fail(d, "the world counts %d %s", a.count, a.what);
    if (a.count == 0 || map_structure.get() == 0) continue;
    const uint64_t start = map_structure.get(), end = start + uint32_t(map_structure_size.get());
    const uint64_t first = a.address, last = first + uint64_t(a.count) * a.size;
    if (first < start || last > end)
      return fail(d, "the %d %s at %08X..%08llX lie outside the map structure %08llX..%08llX", a.count, a.what,
                  a.address, static_cast<unsigned long long>(last), static_cast<unsigned long long>(start),
                  static_cast<unsigned long long>(end));
  }
  return true;
}

// The geometry's arrays can be walked: they exist and lie where the rule above wants them.
bool geometry_readable() {
  std::string unused;
  return geometry_exists() && geometry_within_buffer(unused);
}

// ---------------------------------------------------------------------------------------
// Geometry indexes.

bool line_indexes(std::string& d) {
  if (!geometry_readable()) return true;
  const int32_t endpoints_n = endpoint_count(), sides_n = side_count(), polygons_n = polygon_count();
  for (int32_t l = 0; l < line_count(); ++l) {
    const Ref<line_data> line = get_line(l);
    for (int32_t e = 0; e < 2; ++e) {
      const int32_t i = line.get(line_data::endpoint_indexes, e);
      if (!index_in(i, endpoints_n)) return fail(d, "line %d's endpoint %d is %d, past the %d endpoints", l, e, i, endpoints_n);
    }
    const int32_t owners[2] = {line.get(line_data::clockwise_polygon_owner),
                               line.get(line_data::counterclockwise_polygon_owner)};
    const int32_t line_sides[2] = {line.get(line_data::clockwise_polygon_side_index),
                                   line.get(line_data::counterclockwise_polygon_side_index)};
    for (int32_t k = 0; k < 2; ++k) {
      const char* which = k == 0 ? "clockwise" : "counter-clockwise";
      if (!optional_index(owners[k], polygons_n))
        return fail(d, "line %d's %s polygon is %d, past the %d polygons", l, which, owners[k], polygons_n);
      if (!optional_index(line_sides[k], sides_n))
        return fail(d, "line %d's %s side is %d, past the %d sides", l, which, line_sides[k], sides_n);
    }
  }
  return true;
}

bool side_indexes(std::string& d) {
  if (!geometry_readable() || block_of(sides) == 0) return true;
  for (int32_t s = 0; s < side_count(); ++s) {
    const Ref<side_data> side = get_side(s);
    const int32_t p = side.get(side_data::polygon_index), l = side.get(side_data::line_index);
    if (!optional_index(p, polygon_count()))
      return fail(d, "side %d's polygon is %d, past the %d polygons", s, p, polygon_count());
    if (!optional_index(l, line_count())) return fail(d, "side %d's line is %d, past the %d lines", s, l, line_count());
  }
  return true;
}

// A line's side names the line back and the line's polygon on its side (-1 where the line
// has none): the loading derives both from the lines, and a map that carries its own map
// indexes gives them as they stand. A wall that is hit or heard reaches its line and its
// polygon through the side.
bool sides_name_their_lines(std::string& d) {
  if (!geometry_readable() || block_of(sides) == 0) return true;
  for (int32_t l = 0; l < line_count(); ++l) {
    const Ref<line_data> line = get_line(l);
    const int32_t line_sides[2] = {line.get(line_data::clockwise_polygon_side_index),
                                   line.get(line_data::counterclockwise_polygon_side_index)};
    const int32_t owners[2] = {line.get(line_data::clockwise_polygon_owner),
                               line.get(line_data::counterclockwise_polygon_owner)};
    for (int32_t k = 0; k < 2; ++k) {
      if (!index_in(line_sides[k], side_count())) continue;  // none, or the line indexes' rule names it
      const char* which = k == 0 ? "clockwise" : "counter-clockwise";
      const Ref<side_data> side = get_side(line_sides[k]);
      const int32_t named_line = side.get(side_data::line_index), named_polygon = side.get(side_data::polygon_index);
      if (named_line != l)
        return fail(d, "line %d's %s side %d names line %d", l, which, line_sides[k], named_line);
      if (named_polygon != owners[k])
        return fail(d, "line %d's %s side %d names polygon %d, but the line's %s polygon is %d", l, which,
                    line_sides[k], named_polygon, which, owners[k]);
    }
  }
  return true;
}

// A level has ground to stand on: polygons, their lines and the lines' endpoints.
bool geometry_present(std::string& d) {
  if (!geometry_exists()) return true;
  if (polygon_count() == 0) return fail(d, "the level has no polygons");
  if (line_count() == 0) return fail(d, "the level has no lines");
  if (endpoint_count() == 0) return fail(d, "the level has no endpoints");
  return true;
}

bool polygon_lines(std::string& d) {
  if (!geometry_readable()) return true;
  for (int32_t p = 0; p < polygon_count(); ++p) {
    const Ref<polygon_data> polygon = get_polygon(p);
    const int32_t vertices = polygon.get(polygon_data::vertex_count);
    if (vertices < 0 || vertices > kMaximumVerticesPerPolygon)
      return fail(d, "polygon %d has %d vertices, outside 0..%d", p, vertices, kMaximumVerticesPerPolygon);
    for (int32_t i = 0; i < vertices; ++i) {
      const int32_t l = polygon.get(polygon_data::line_indexes, i);
      if (!index_in(l, line_count())) return fail(d, "polygon %d's line %d is %d, past the %d lines", p, i, l, line_count());
    }
  }
  return true;
}

// The object placements of the map (scenery, starting points, sound sources and the rest).
bool placement_polygons(std::string& d) {
  if (!geometry_readable() || block_of(saved_objects) == 0) return true;
  const uint32_t array = block_of(saved_objects);
  for (int32_t i = 0; i < readable_placements(); ++i) {
    const int32_t p = Ref<saved_object>{array}[i].get(saved_object::polygon_index);
    if (!optional_index(p, polygon_count()))
      return fail(d, "object placement %d's polygon is %d, past the %d polygons", i, p, polygon_count());
  }
  return true;
}

// A player's starting point names a polygon: the player starts in the polygon its point
// names, and one in none would stand outside the world.
bool player_starting_points(std::string& d) {
  if (!geometry_readable() || block_of(saved_objects) == 0) return true;
  const Ref<saved_object> placements{block_of(saved_objects)};
  for (int32_t i = 0; i < readable_placements(); ++i) {
    const Ref<saved_object> placement = placements[i];
    const int32_t p = placement.get(saved_object::polygon_index);
    if (placement.get(saved_object::type) == kSavedPlayerStart && !index_in(p, polygon_count()))
      return fail(d, "object placement %d is a player's starting point in polygon %d", i, p);
  }
  return true;
}

// A scenery placement's type is not before the first scenery definition: the loading
// places the map's scenery before the level's other records are checked, and the scenery's
// creation answers a type past the definitions with no object but reads a negative one
// before the table.
bool scenery_placement_types(std::string& d) {
  if (block_of(saved_objects) == 0) return true;
  const Ref<saved_object> placements{block_of(saved_objects)};
  for (int32_t i = 0; i < readable_placements(); ++i) {
    const Ref<saved_object> placement = placements[i];
    if (placement.get(saved_object::type) == kSavedScenery && placement.get(saved_object::index) < 0)
      return fail(d, "object placement %d's scenery type is %d, before the first scenery type", i,
                  placement.get(saved_object::index));
  }
  return true;
}

// The polygons' other indexes, which the loading derives from the lines or takes from the
// file, and the endpoints' supporting polygons.
bool polygon_indexes(std::string& d) {
  if (!geometry_readable()) return true;
  const int32_t polygons_n = polygon_count();
  for (int32_t p = 0; p < polygons_n; ++p) {
    const Ref<polygon_data> polygon = get_polygon(p);
    const int32_t vertices = readable_vertices(polygon);
    for (int32_t i = 0; i < vertices; ++i) {
      const int32_t e = polygon.get(polygon_data::endpoint_indexes, i);
      const int32_t a = polygon.get(polygon_data::adjacent_polygon_indexes, i);
      const int32_t s = polygon.get(polygon_data::side_indexes, i);
      if (!index_in(e, endpoint_count()))
        return fail(d, "polygon %d's endpoint %d is %d, past the %d endpoints", p, i, e, endpoint_count());
      if (!optional_index(a, polygons_n))
        return fail(d, "polygon %d's neighbour %d is %d, past the %d polygons", p, i, a, polygons_n);
      if (!optional_index(s, side_count())) return fail(d, "polygon %d's side %d is %d, past the %d sides", p, i, s, side_count());
    }
    const int32_t media = polygon.get(polygon_data::media_index);
    if (!optional_index(media, kMaximumMedias))
      return fail(d, "polygon %d's liquid is %d, past the %d liquids", p, media, kMaximumMedias);
    const int32_t first = polygon.get(polygon_data::first_object);
    if (!optional_index(first, kMaximumObjects))
      return fail(d, "polygon %d's first object is %d, past the %d objects", p, first, kMaximumObjects);
  }
  if (block_of(endpoints) != 0) {
    for (int32_t e = 0; e < endpoint_count(); ++e) {
      const int32_t p = get_endpoint(e).get(endpoint_data::supporting_polygon_index);
      if (!optional_index(p, polygons_n))
        return fail(d, "endpoint %d's supporting polygon is %d, past the %d polygons", e, p, polygons_n);
    }
  }
  return true;
}

// A polygon and its i-th line: the polygon owns the line; its neighbour i is the line's other
// owner, its side i the line's side that faces it, and its endpoint i the line's first
// endpoint in the polygon's clockwise order. Detached polygons keep what their file says.
bool polygons_agree_with_lines(std::string& d) {
  if (!geometry_readable()) return true;
  for (int32_t p = 0; p < polygon_count(); ++p) {
    const Ref<polygon_data> polygon = get_polygon(p);
    if (polygon.get(polygon_data::flags) & kPolygonDetached) continue;
    for (int32_t i = 0; i < readable_vertices(polygon); ++i) {
      const int32_t l = polygon.get(polygon_data::line_indexes, i);
      if (!index_in(l, line_count())) continue;  // the polygon lines' rule names it
      const Ref<line_data> line = get_line(l);
      const int32_t cw = line.get(line_data::clockwise_polygon_owner);
      const int32_t ccw = line.get(line_data::counterclockwise_polygon_owner);
      if (cw != p && ccw != p)
        return fail(d, "polygon %d's line %d is line %d, whose polygons are %d and %d", p, i, l, cw, ccw);
      const bool clockwise = cw == p;
      const int32_t other = clockwise ? ccw : cw;
      const int32_t side = clockwise ? line.get(line_data::clockwise_polygon_side_index)
                                     : line.get(line_data::counterclockwise_polygon_side_index);
      const int32_t endpoint = clockwise ? line.get(line_data::endpoint0) : line.get(line_data::endpoint1);
      if (polygon.get(polygon_data::adjacent_polygon_indexes, i) != other)
        return fail(d, "polygon %d's neighbour %d is %d, but its line %d leads to polygon %d", p, i,
                    polygon.get(polygon_data::adjacent_polygon_indexes, i), l, other);
      if (polygon.get(polygon_data::side_indexes, i) != side)
        return fail(d, "polygon %d's side %d is %d, but the side of line %d facing it is %d", p, i,
                    polygon.get(polygon_data::side_indexes, i), l, side);
      if (polygon.get(polygon_data::endpoint_indexes, i) != endpoint)
        return fail(d, "polygon %d's endpoint %d is %d, but its line %d starts at endpoint %d", p, i,
                    polygon.get(polygon_data::endpoint_indexes, i), l, endpoint);
    }
  }
  return true;
}

bool platform_indexes(std::string& d) {
  if (!geometry_readable() || block_of(platforms) == 0) return true;
  for (int32_t i = 0; i < readable_platforms(); ++i) {
    const int32_t p = get_platform(i).get(platform_data::polygon_index);
    if (!index_in(p, polygon_count())) return fail(d, "platform %d's polygon is %d, past the %d polygons", i, p, polygon_count());
  }
  return true;
}

// The map-index entries there are, 0 before the buffer exists; false when their count lies
// past the buffer's capacity (the capacities' rule names that), and nothing of them is read.
bool map_index_entries(int32_t& entries) {
  entries = 0;
  if (map_indexes.address() == 0 || block_of(map_indexes) == 0) return true;
  entries = world().get(world_state_data::map_index_count);
  return map_index_capacity.get() == 0 || (entries >= 0 && uint32_t(entries) <= map_index_capacity.get());
}

// A definition table of the physics, and its count, once the physics gave them.
bool definitions_known(uint32_t table_slot, uint32_t count_slot) {
  return table_slot != 0 && count_slot != 0 && load<uint32_t>(table_slot) != 0;
}

// A breakable line's shrapnel type: breaking the line throws shrapnel of that projectile
// type, whose definition is read unchecked. A line that cannot break never reads it.
bool line_shrapnel_types(std::string& d) {
  if (!geometry_readable()) return true;
  if (!definitions_known(projectile_definitions.address(), number_of_projectile_definitions.address())) return true;
  const int32_t types = number_of_projectile_definitions.get();
  for (int32_t l = 0; l < line_count(); ++l) {
    const Ref<line_data> line = get_line(l);
    const int32_t type = line.get(line_data::shrapnel_projectile_type);
    if ((line.get(line_data::flags) & kLineBreakable) && !index_in(type, types))
      return fail(d, "breakable line %d's shrapnel type is %d, past the %d projectile types", l, type, types);
  }
  return true;
}

// The platforms' own indexes: a type whose definition lies whole in the game's data, where
// the definitions table starts at type 0 (the types past the one definition read on into the
// data, as the game does and valid maps use; a negative type reads before the table, and a
// type from kPlatformTypesInData up past the data, far enough out of the guest's memory), the
// parent within the platforms, and the lists of polygons and lines around each vertex within
// the map-index entries, naming polygons and lines of the level. The motion walks those lists
// unchecked.
bool platform_records(std::string& d) {
  if (!geometry_readable() || block_of(platforms) == 0) return true;
  int32_t entries = 0;
  const bool lists_readable = map_index_entries(entries);
  for (int32_t i = 0; i < readable_platforms(); ++i) {
    const Ref<platform_data> platform = get_platform(i);
    const int32_t type = platform.get(platform_data::type), parent = platform.get(platform_data::parent_index);
    if (type < 0) return fail(d, "platform %d's type is %d, before the first platform type", i, type);
    if (type >= kPlatformTypesInData)
      return fail(d, "platform %d's type is %d, past the %d platform types the game's data holds", i, type,
                  kPlatformTypesInData);
    if (!optional_index(parent, platform_count()))
      return fail(d, "platform %d's parent is %d, past the %d platforms", i, parent, platform_count());
    const int32_t polygon = platform.get(platform_data::polygon_index);
    if (!index_in(polygon, polygon_count()) || !lists_readable) continue;  // other rules name these
    const int32_t vertices = readable_vertices(get_polygon(polygon));
    for (int32_t v = 0; v < vertices; ++v) {
      const Ref<vertex_owner_data> owner = get_vertex_owner(platform, v);
      struct List {
        const char* what;
        int32_t first, count, bound;
      };
      const List lists[] = {{"polygons", owner.get(vertex_owner_data::first_polygon_entry),
                             owner.get(vertex_owner_data::polygon_entry_count), polygon_count()},
                            {"lines", owner.get(vertex_owner_data::first_line_entry),
                             owner.get(vertex_owner_data::line_entry_count), line_count()}};
      for (const List& l : lists) {
        if (l.count == 0) continue;
        if (l.count < 0 || l.first < 0 || l.first + l.count > entries)
          return fail(d, "platform %d's vertex %d lists %d %s from map index %d, past the %d map index entries", i, v,
                      l.count, l.what, l.first, entries);
        for (int32_t j = 0; j < l.count; ++j) {
          const int32_t x = load<int16_t>(map_index_address(l.first + j));
          if (!index_in(x, l.bound))
            return fail(d, "platform %d's vertex %d names %s %d, past the %d %s", i, v, l.what, x, l.bound, l.what);
        }
      }
    }
  }
  return true;
}

// A polygon's lists in the map indexes that moving things and area damage walk unchecked:
// the lines and the endpoints of its exclusion zones and its neighbouring polygons, each
// within the entries and naming records of the level (an exclusion zone's line i may be
// entered as -i - 1).
bool polygon_map_indexes(std::string& d) {
  int32_t entries = 0;
  if (!geometry_readable() || !map_index_entries(entries)) return true;
  for (int32_t p = 0; p < polygon_count(); ++p) {
    const Ref<polygon_data> polygon = get_polygon(p);
    const int32_t zones = polygon.get(polygon_data::first_exclusion_zone_index);
    const int32_t zone_lines = polygon.get(polygon_data::line_exclusion_zone_count);
    struct List {
      const char* what;
      int32_t first, count, bound;
      bool negated_too;  // -i - 1 names record i as well
    };
    const List lists[] = {
        {"exclusion zone lines", zones, zone_lines, line_count(), true},
        {"exclusion zone endpoints", zones + std::max(zone_lines, 0), polygon.get(polygon_data::point_exclusion_zone_count),
         endpoint_count(), false},
        {"neighbours", polygon.get(polygon_data::first_neighbor_index), polygon.get(polygon_data::neighbor_count),
         polygon_count(), false}};
    for (const List& l : lists) {
      if (l.count == 0) continue;
      if (l.count < 0 || l.first < 0 || l.first + l.count > entries)
        return fail(d, "polygon %d lists %d %s from map index %d, past the %d map index entries", p, l.count, l.what,
                    l.first, entries);
      for (int32_t j = 0; j < l.count; ++j) {
        const int32_t x = load<int16_t>(map_index_address(l.first + j));
        if (!index_in(l.negated_too && x < 0 ? -x - 1 : x, l.bound))
          return fail(d, "polygon %d's %s name %d, past the %d records", p, l.what, x, l.bound);
      }
    }
  }
  return true;
}

// A polygon's sound sources: a list in the map indexes ended by -1, which the ambient sounds
// walk to its end every tick, each entry a placement of the level whose polygon they read.
bool polygon_sound_sources(std::string& d) {
  int32_t entries = 0;
  if (!geometry_readable() || block_of(saved_objects) == 0 || !map_index_entries(entries)) return true;
  if (entries == 0) return true;  // not made yet
  const int32_t placements = world().get(world_state_data::saved_object_count);
  if (readable_placements() != placements) return true;  // past the capacity: the counts' rule names it
  const Ref<saved_object> placement{block_of(saved_objects)};
  for (int32_t p = 0; p < polygon_count(); ++p) {
    const int32_t first = get_polygon(p).get(polygon_data::sound_source_indexes);
    for (int32_t at = first;; ++at) {
      if (at < 0 || at >= entries)
        return fail(d, "polygon %d's sound sources from map index %d run past the %d map index entries", p, first,
                    entries);
      const int32_t o = load<int16_t>(map_index_address(at));
      if (o == -1) break;
      if (!index_in(o, placements))
        return fail(d, "polygon %d's sound source is placement %d, past the %d placements", p, o, placements);
      const int32_t q = placement[o].get(saved_object::polygon_index);
      if (!index_in(q, polygon_count()))
        return fail(d, "polygon %d's sound source, placement %d, is in polygon %d, past the %d polygons", p, o, q,
                    polygon_count());
    }
  }
  return true;
}

// An elevator's highest floor: the upward search asks for floors up to it by a bit of the
// requests word, and past floor 64 the bit comes round to a low floor's, so that the car
// would stop at a floor far past its four and read its polygon and door that far past the
// record.
bool elevator_floors(std::string& d) {
  if (elevators.get() == 0) return true;
  for (int32_t i = 0; i < elevator_count.get(); ++i) {
    const int32_t limit = get_elevator(i).get(elevator_data::floor_limit);
    if (limit > kElevatorFloorLimitBound)
      return fail(d, "elevator %d's highest floor is %d, past floor %d", i, limit, kElevatorFloorLimitBound);
  }
  return true;
}

// A platform switch (`what`, for the failure) naming `polygon` works a platform of the
// level: the polygon is one of the level's and its index one of the level's platforms.
bool switch_works_a_platform(std::string& d, const std::string& what, int32_t polygon, int32_t platforms_n) {
  if (!index_in(polygon, polygon_count()))
    return fail(d, "%s names polygon %d, past the %d polygons", what.c_str(), polygon, polygon_count());
  const int32_t platform = get_polygon(polygon).get(polygon_data::permutation);
  if (!index_in(platform, platforms_n))
    return fail(d, "%s works polygon %d's platform %d, past the %d platforms", what.c_str(), polygon, platform,
                platforms_n);
  return true;
}

// What a polygon's type makes of its type-specific index: a platform polygon's platform,
// a teleporter's destination polygon, the polygon whose platform a platform switch works
// (as the game's table of polygon triggers says), and the monster type a spawning polygon
// makes. The routines that act on the polygon index with it unchecked.
bool polygon_permutations(std::string& d) {
  if (!geometry_readable()) return true;
  const int32_t polygons_n = polygon_count(), platforms_n = block_of(platforms) != 0 ? platform_count() : 0;
  for (int32_t p = 0; p < polygons_n; ++p) {
    const Ref<polygon_data> polygon = get_polygon(p);
    const int32_t type = polygon.get(polygon_data::type), index = polygon.get(polygon_data::permutation);
    if (type == kPolygonPlatform && !index_in(index, platforms_n))
      return fail(d, "platform polygon %d's platform is %d, past the %d platforms", p, index, platforms_n);
    if (type == kPolygonTeleporter && !index_in(index, polygons_n))
      return fail(d, "teleporter polygon %d's destination is %d, past the %d polygons", p, index, polygons_n);
    if (type == kPolygonMonsterSpawn && !index_in(index, kPlacementTypes))
      return fail(d, "spawning polygon %d's monster type is %d, past the %d monster types", p, index, kPlacementTypes);
    if (type >= kFirstTriggerPolygonType && type <= kLastTriggerPolygonType &&
        kPolygonTriggerTable.entry(uint32_t(type - kFirstTriggerPolygonType)) == kPlatformSwitchTriggerCase) {
      if (!switch_works_a_platform(d, "platform switch polygon " + std::to_string(p), index, platforms_n)) return false;
    }
  }
  return true;
}

// A platform switch on a wall (a control panel side of the platform-switch class) names the
// polygon whose platform it shows and works: a polygon of the level whose index is one of
// the level's platforms. The panels' set-up and the action key read both unchecked.
bool platform_switch_panels(std::string& d) {
  if (!geometry_readable() || block_of(sides) == 0) return true;
  if (!definitions_known(control_panel_definitions.address(), number_of_control_panel_definitions.address()))
    return true;
  const int32_t platforms_n = block_of(platforms) != 0 ? platform_count() : 0;
  for (int32_t s = 0; s < side_count(); ++s) {
    const Ref<side_data> side = get_side(s);
    const int32_t type = side.get(side_data::control_panel_type);
    if (!(side.get(side_data::flags) & kSideControlPanel) || !index_in(type, number_of_control_panel_definitions.get()))
      continue;
    const Ref<control_panel_definition> definition =
        Ref<control_panel_definition>{control_panel_definitions.get()}[type];
    if (definition.get(control_panel_definition::panel_class) != kPanelPlatformSwitch) continue;
    if (!switch_works_a_platform(d, "side " + std::to_string(s) + "'s platform switch",
                                 side.get(side_data::control_panel_permutation), platforms_n))
      return false;
  }
  return true;
}

// The map's notes: each in a polygon of the level (the overhead map reads that polygon's
// flags) and of a type of the overhead map's note definitions (it reads the type's font,
// face, sizes and colour).
bool annotation_indexes(std::string& d) {
  if (!geometry_readable() || block_of(map_annotations) == 0) return true;
  const uint32_t array = block_of(map_annotations);
  for (int32_t i = 0; i < readable_annotations(); ++i) {
    const uint32_t note = array + uint32_t(i) * kAnnotationSize;
    const int32_t type = load<int16_t>(note + kAnnotationType), polygon = load<int16_t>(note + kAnnotationPolygon);
    if (!index_in(type, kOverheadMapAnnotationTypes))
      return fail(d, "note %d's type is %d, past the %d note types", i, type, kOverheadMapAnnotationTypes);
    if (!index_in(polygon, polygon_count()))
      return fail(d, "note %d's polygon is %d, past the %d polygons", i, polygon, polygon_count());
  }
  return true;
}

// The lights of polygons, sides and liquids: -1 or one of the slots of the light block
// (the light routines answer "dark and off" for any other index, so an unused slot only
// shows as dark).
bool light_indexes(std::string& d) {
  if (!geometry_readable()) return true;
  struct Light {
    const char* what;
    int32_t index;
  };
  for (int32_t p = 0; p < polygon_count(); ++p) {
    const Ref<polygon_data> polygon = get_polygon(p);
    const Light lights[] = {{"floor", polygon.get(polygon_data::floor_lightsource_index)},
                            {"ceiling", polygon.get(polygon_data::ceiling_lightsource_index)},
                            {"liquid", polygon.get(polygon_data::media_lightsource_index)}};
    for (const Light& l : lights)
      if (!optional_index(l.index, kMaximumLights))
        return fail(d, "polygon %d's %s light is %d, past the %d lights", p, l.what, l.index, kMaximumLights);
  }
  if (block_of(sides) != 0) {
    for (int32_t s = 0; s < side_count(); ++s) {
      const Ref<side_data> side = get_side(s);
      const Light lights[] = {{"primary", side.get(side_data::primary_lightsource_index)},
                              {"secondary", side.get(side_data::secondary_lightsource_index)},
                              {"transparent", side.get(side_data::transparent_lightsource_index)}};
      for (const Light& l : lights)
        if (!optional_index(l.index, kMaximumLights))
          return fail(d, "side %d's %s light is %d, past the %d lights", s, l.what, l.index, kMaximumLights);
    }
  }
  return true;
}

// The liquids in use: a type within the liquid definitions of the physics (every lookup of
// the liquid reads its definition unchecked) and a light of the light block.
bool liquid_indexes(std::string& d) {
  if (!world_exists() || medias.address() == 0 || block_of(medias) == 0) return true;
  const bool types_known = definitions_known(media_definitions.address(), number_of_media_definitions.address());
  for (int32_t i = 0; i < kMaximumMedias; ++i) {
    const Ref<media_data> media = get_media(i);
    if (!(media.get(media_data::flags) & kMediaSlotUsed)) continue;
    const int32_t type = media.get(media_data::type), light = media.get(media_data::light_index);
    if (types_known && !index_in(type, number_of_media_definitions.get()))
      return fail(d, "liquid %d's type is %d, past the %d liquid types", i, type, number_of_media_definitions.get());
    if (!optional_index(light, kMaximumLights))
      return fail(d, "liquid %d's light is %d, past the %d lights", i, light, kMaximumLights);
  }
  return true;
}

// A polygon's liquid is one the level has: the slot of a liquid in use (an unused slot
// would show and sound as a liquid of the first type at height 0). A map's level is held to
// it as read: the objects placed while it loads read their polygon's liquid.
bool polygon_liquids(std::string& d) {
  if (!geometry_readable() || medias.address() == 0 || block_of(medias) == 0) return true;
  for (int32_t p = 0; p < polygon_count(); ++p) {
    const int32_t media = get_polygon(p).get(polygon_data::media_index);
    if (media == -1) continue;
    if (!index_in(media, kMaximumMedias) || !(get_media(media).get(media_data::flags) & kMediaSlotUsed))
      return fail(d, "polygon %d's liquid is %d, not one of the level's liquids", p, media);
  }
  return true;
}

// A polygon's ambient sound image: -1 or one of the level's images (the ambient sounds
// read it unchecked; the slots past the count hold an earlier level's images).
bool polygon_sound_images(std::string& d) {
  if (!geometry_readable()) return true;
  const int32_t images = world().get(world_state_data::ambient_sound_image_count);
  for (int32_t p = 0; p < polygon_count(); ++p) {
    const int32_t image = get_polygon(p).get(polygon_data::ambient_sound_image_index);
    if (!optional_index(image, images))
      return fail(d, "polygon %d's ambient sound image is %d, past the %d ambient sound images", p, image, images);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Objects and their lists.

bool object_polygons(std::string& d) {
  if (!objects_exist() || !geometry_readable()) return true;
  for (int32_t o = 0; o < kMaximumObjects; ++o) {
    if (!object_used(o)) continue;
    const int32_t p = get_object(o).get(map_object::polygon);
    if (!optional_index(p, polygon_count()))
      return fail(d, "object %d's polygon is %d, past the %d polygons", o, p, polygon_count());
  }
  return true;
}

// The riders: every object that a chain of riders from an object in use names. Each such
// chain is finite and holds only objects in use. A freed host's second rider stays in use,
// of no owner kind and unlisted, with its host's last polygon: the chains that slots freed
// since left behind are followed too, for objects of no owner kind only.
bool rider_chains(std::string& d, std::vector<bool>* riders) {
  if (!objects_exist()) return true;
  std::vector<int32_t> seen_in_walk(kMaximumObjects, -1);
  for (int32_t h = 0; h < kMaximumObjects; ++h) {
    // A free slot's chain is what its last use left: followed only to find riders.
    const bool host_used = object_used(h);
    for (int32_t r = get_object(h).get(map_object::parasitic_object); r != -1;
         r = get_object(r).get(map_object::parasitic_object)) {
      if (!index_in(r, kMaximumObjects)) {
        if (!host_used) break;
        return fail(d, "object %d's chain of riders names object %d, past the %d objects", h, r, kMaximumObjects);
      }
      if (seen_in_walk[r] == h || r == h) {
        if (!host_used) break;
        return fail(d, "object %d's chain of riders loops at object %d", h, r);
      }
      seen_in_walk[r] = h;
      if (!object_used(r)) {
        if (!host_used) continue;
        return fail(d, "object %d's chain of riders holds free slot %d", h, r);
      }
      if (riders && (host_used || object_kind(r) == kObjectOwnerNone)) (*riders)[r] = true;
    }
  }
  return true;
}
bool rider_chains_hold(std::string& d) { return rider_chains(d, nullptr); }

// The polygon whose list holds each object (-1 for none), as far as the lists can be
// walked: a walk ends at an index past the objects or after as many steps as there are
// objects (the lists' rule names a list that does either).
std::vector<int32_t> listing_polygons() {
  std::vector<int32_t> listed_in(kMaximumObjects, -1);
  if (!objects_exist() || !geometry_readable()) return listed_in;
  for (int32_t p = 0; p < polygon_count(); ++p) {
    int32_t o = get_polygon(p).get(polygon_data::first_object);
    for (int32_t steps = 0; index_in(o, kMaximumObjects) && steps < kMaximumObjects; ++steps) {
      if (listed_in[o] == -1) listed_in[o] = p;
      o = get_object(o).get(map_object::next_object);
    }
  }
  return listed_in;
}

// A first rider of an object in use is what attach_parasitic_object makes: an object of no
// owner kind, in no polygon's list, that no other object in use carries. A host's move sets
// its riders' polygon and touches no list, so a listed rider leaves its list naming an
// object of another polygon; an owner of its own (a monster, an item, a projectile) moves
// or frees it apart from its host; a second host moves it too, and frees it with itself
// while the other still carries it.
bool riders_carried_alone(std::string& d) {
  if (!objects_exist()) return true;
  const std::vector<int32_t> listed_in = listing_polygons();
  std::vector<int32_t> carrier(kMaximumObjects, -1);
  for (int32_t h = 0; h < kMaximumObjects; ++h) {
    if (!object_used(h)) continue;
    const int32_t r = get_object(h).get(map_object::parasitic_object);
    if (r == h || !index_in(r, kMaximumObjects) || !object_used(r)) continue;  // the chains' rule names these
    if (carrier[r] != -1) return fail(d, "object %d rides both object %d and object %d", r, carrier[r], h);
    carrier[r] = h;
    if (listed_in[r] != -1)
      return fail(d, "object %d rides object %d but is in polygon %d's list", r, h, listed_in[r]);
    if (object_kind(r) != kObjectOwnerNone)
      return fail(d, "object %d rides object %d but is of owner kind %d", r, h, object_kind(r));
  }
  return true;
}

// Each polygon's list is finite, names objects in use whose polygon it is, and no object is
// in two lists; every placed object in use that is not a rider is in its polygon's list.
bool polygon_object_lists(std::string& d, bool placed_objects_too) {
  if (!objects_exist() || !geometry_readable()) return true;
  std::vector<int32_t> listed_in(kMaximumObjects, -1);
  for (int32_t p = 0; p < polygon_count(); ++p) {
    for (int32_t o = get_polygon(p).get(polygon_data::first_object); o != -1;
         o = get_object(o).get(map_object::next_object)) {
      if (!index_in(o, kMaximumObjects))
        return fail(d, "polygon %d's object list names object %d, past the %d objects", p, o, kMaximumObjects);
      if (listed_in[o] == p) return fail(d, "polygon %d's object list loops at object %d", p, o);
      if (listed_in[o] != -1) return fail(d, "object %d is in the lists of polygons %d and %d", o, listed_in[o], p);
      listed_in[o] = p;
      if (!object_used(o)) return fail(d, "polygon %d's object list holds free slot %d", p, o);
      const int32_t own = get_object(o).get(map_object::polygon);
      if (own != p) return fail(d, "object %d is in polygon %d's list, but its polygon is %d", o, p, own);
    }
  }
  if (!placed_objects_too) return true;
  std::vector<bool> riders(kMaximumObjects, false);
  if (!rider_chains(d, &riders)) return false;
  for (int32_t o = 0; o < kMaximumObjects; ++o) {
    if (!object_used(o) || riders[o]) continue;
    const int32_t p = get_object(o).get(map_object::polygon);
    if (p != -1 && listed_in[o] == -1)
      return fail(d, "object %d (owner kind %d) stands in polygon %d but is in no polygon's list", o, object_kind(o), p);
  }
  return true;
}
bool polygon_lists_hold(std::string& d) { return polygon_object_lists(d, false); }
bool placed_objects_listed(std::string& d) { return polygon_object_lists(d, true); }

int32_t list_head(int32_t list) { return load<int32_t>(object_list_head_address(list)); }

// The eight owner lists and the free list: each finite and linked both ways (the free
// list forwards only), each object in use in its kind's list and each free slot in the
// free list, every slot in exactly one list.
bool owner_lists(std::string& d) {
  if (!object_lists_exist()) return true;
  std::vector<int32_t> in_list(kMaximumObjects, -1);
  for (int32_t list = 0; list <= kFreeObjectList; ++list) {
    int32_t previous = -1;
    for (int32_t o = list_head(list); o != -1; o = get_object_link(o).get(object_link::next)) {
      if (!index_in(o, kMaximumObjects))
        return fail(d, "owner list %d names object %d, past the %d objects", list, o, kMaximumObjects);
      if (in_list[o] == list) return fail(d, "owner list %d loops at object %d", list, o);
      if (in_list[o] != -1) return fail(d, "object %d is in owner lists %d and %d", o, in_list[o], list);
      in_list[o] = list;
      const uint16_t flags = get_object(o).get(map_object::flags);
      if (list == kFreeObjectList) {
        if (flags & kObjectSlotUsed) return fail(d, "object %d is in use but in the free list", o);
      } else {
        if (!(flags & kObjectSlotUsed)) return fail(d, "free slot %d is in owner list %d", o, list);
        if ((flags & kObjectOwnerMask) != list)
          return fail(d, "object %d of owner kind %d is in owner list %d", o, flags & kObjectOwnerMask, list);
        const int32_t back = get_object_link(o).get(object_link::previous);
        if (back != previous)
          return fail(d, "object %d of owner list %d links back to %d, not to %d", o, list, back, previous);
      }
      previous = o;
    }
  }
  for (int32_t o = 0; o < kMaximumObjects; ++o)
    if (in_list[o] == -1)
      return fail(d, "object %d (%s) is in no owner list", o, object_used(o) ? "in use" : "free");
  return true;
}

// The lists' walk cursors name an object only while a walk is under way, within a tick.
bool cursors_idle(std::string& d) {
  if (!object_lists_exist()) return true;
  for (int32_t list = 0; list <= kFreeObjectList; ++list) {
    const int32_t c = load<int32_t>(object_list_cursor_address(list));
    if (c != -1) return fail(d, "owner list %d's walk cursor is %d between ticks", list, c);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Owners and their objects.

// The object of an owner in use: within the array, in use, of the owner's kind, naming the
// owner back.
bool owned_object(std::string& d, const char* owner, int32_t index, int32_t o, bool kind_ok) {
  if (!index_in(o, kMaximumObjects))
    return fail(d, "%s %d's object is %d, past the %d objects", owner, index, o, kMaximumObjects);
  if (!object_used(o)) return fail(d, "%s %d's object %d is a free slot", owner, index, o);
  if (!kind_ok) return fail(d, "%s %d's object %d is of owner kind %d", owner, index, o, object_kind(o));
  const int32_t back = get_object(o).get(map_object::owner_index);
  if (back != index) return fail(d, "%s %d's object %d names %s %d as its owner", owner, index, o, owner, back);
  return true;
}

bool monster_objects(std::string& d) {
  if (!objects_exist() || block_of(monsters) == 0) return true;
  const uint32_t array = block_of(monsters);
  for (int32_t m = 0; m < kMaximumMonsters; ++m) {
    const Ref<monster_data> monster = Ref<monster_data>{array}[m];
    if (!(monster.get(monster_data::flags) & kMonsterUsed)) continue;
    const int32_t o = monster.get(monster_data::object);
    // A dead player's body keeps its monster; its object is then of no owner kind.
    const bool kind_ok = index_in(o, kMaximumObjects) &&
                         (object_kind(o) == kObjectOwnerMonster ||
                          (monster.get(monster_data::type) == 0 && object_kind(o) == kObjectOwnerNone));
    if (!owned_object(d, "monster", m, o, kind_ok)) return false;
  }
  return true;
}

bool projectile_objects(std::string& d) {
  if (!objects_exist() || block_of(projectiles) == 0) return true;
  const uint32_t array = block_of(projectiles);
  for (int32_t i = 0; i < kMaximumProjectiles; ++i) {
    const Ref<projectile_data> projectile = Ref<projectile_data>{array}[i];
    if (!(projectile.get(projectile_data::flags) & kProjectileUsed)) continue;
    const int32_t o = projectile.get(projectile_data::object);
    if (!owned_object(d, "projectile", i, o, index_in(o, kMaximumObjects) && object_kind(o) == kObjectOwnerProjectile))
      return false;
  }
  return true;
}

bool effect_objects(std::string& d) {
  if (!objects_exist() || effects.get() == 0) return true;
  for (int32_t i = 0; i < kMaximumEffects; ++i) {
    const Ref<effect_data> effect = get_effect(i);
    if (!(effect.get(effect_data::flags) & kEffectSlotUsed)) continue;
    const int32_t o = effect.get(effect_data::object_index);
    if (!owned_object(d, "effect", i, o, index_in(o, kMaximumObjects) && object_kind(o) == kObjectOwnerEffect))
      return false;
  }
  return true;
}

// The other way: an object in use of the monster, projectile or effect kind names an owner
// in use whose object it is.
bool objects_name_their_owners(std::string& d) {
  if (!objects_exist()) return true;
  for (int32_t o = 0; o < kMaximumObjects; ++o) {
    if (!object_used(o)) continue;
    const int32_t kind = object_kind(o), owner = get_object(o).get(map_object::owner_index);
    const char* what = nullptr;
    int32_t capacity = 0;
    bool used = false;
    int32_t owners_object = -1;
    if (kind == kObjectOwnerMonster && block_of(monsters) != 0) {
      what = "monster", capacity = kMaximumMonsters;
      if (index_in(owner, capacity)) {
        const Ref<monster_data> m = Ref<monster_data>{block_of(monsters)}[owner];
        used = (m.get(monster_data::flags) & kMonsterUsed) != 0, owners_object = m.get(monster_data::object);
      }
    } else if (kind == kObjectOwnerProjectile && block_of(projectiles) != 0) {
      what = "projectile", capacity = kMaximumProjectiles;
      if (index_in(owner, capacity)) {
        const Ref<projectile_data> p = Ref<projectile_data>{block_of(projectiles)}[owner];
        used = (p.get(projectile_data::flags) & kProjectileUsed) != 0, owners_object = p.get(projectile_data::object);
      }
    } else if (kind == kObjectOwnerEffect && effects.get() != 0) {
      what = "effect", capacity = kMaximumEffects;
      if (index_in(owner, capacity)) {
        const Ref<effect_data> e = get_effect(owner);
        used = (e.get(effect_data::flags) & kEffectSlotUsed) != 0, owners_object = e.get(effect_data::object_index);
      }
    }
    if (!what) continue;
    if (!index_in(owner, capacity))
      return fail(d, "object %d's %s is %d, past the %d %ss", o, what, owner, capacity, what);
    if (!used) return fail(d, "object %d names %s %d, a free slot, as its owner", o, what, owner);
    if (owners_object != o) return fail(d, "object %d names %s %d, whose object is %d", o, what, owner, owners_object);
  }
  return true;
}

// The indexes an owner record holds besides its object: its type within the definitions
// the physics gave, and the monsters, polygons and paths it names within their arrays.
// The routines that walk the owners index with these unchecked.

bool monster_indexes(std::string& d) {
  if (!world_exists() || block_of(monsters) == 0) return true;
  const uint32_t array = block_of(monsters);
  const bool types_known = definitions_known(monster_definitions.address(), number_of_monster_definitions.address());
  const int32_t types = types_known ? number_of_monster_definitions.get() : 0;
  const bool polygons_known = geometry_readable();
  for (int32_t m = 0; m < kMaximumMonsters; ++m) {
    const Ref<monster_data> monster = Ref<monster_data>{array}[m];
    if (!(monster.get(monster_data::flags) & kMonsterUsed)) continue;
    const int32_t type = monster.get(monster_data::type);
    if (types_known && !index_in(type, types))
      return fail(d, "monster %d's type is %d, past the %d monster types", m, type, types);
    // kill_monster counts the death under the type as its flags 0x0001 and 0x0002 adjust
    // it (no routine sets them): one step off the definitions would count a type that
    // does not exist.
    const uint16_t flags = monster.get(monster_data::flags);
    const int32_t counted = type - ((flags & kMonsterTypeRaised) ? 1 : 0) + ((flags & kMonsterTypeLowered) ? 1 : 0);
    if (types_known && !index_in(counted, types))
      return fail(d, "monster %d's death counts as type %d (type %d, flags %04X), past the %d monster types", m, counted,
                  type, flags, types);
    const int32_t path = monster.get(monster_data::path), target = monster.get(monster_data::target);
    if (!optional_index(path, kMaximumPaths)) return fail(d, "monster %d's path is %d, past the %d paths", m, path, kMaximumPaths);
    if (!optional_index(target, kMaximumMonsters))
      return fail(d, "monster %d's target is %d, past the %d monsters", m, target, kMaximumMonsters);
    if (!polygons_known) continue;
    const int32_t goal = monster.get(monster_data::goal_polygon), heard = monster.get(monster_data::sound_polygon);
    if (!optional_index(goal, polygon_count()))
      return fail(d, "monster %d's goal polygon is %d, past the %d polygons", m, goal, polygon_count());
    // Where a monster is heard from (for a player's body, where the player listens from) is
    // always a polygon: the game sets it from the object's polygon or the camera's, and the
    // sounds walk the map from it.
    if (!index_in(heard, polygon_count()))
      return fail(d, "monster %d's sound polygon is %d, not one of the %d polygons", m, heard, polygon_count());
  }
  return true;
}

bool projectile_indexes(std::string& d) {
  if (!world_exists() || block_of(projectiles) == 0) return true;
  const uint32_t array = block_of(projectiles);
  const bool types_known =
      definitions_known(projectile_definitions.address(), number_of_projectile_definitions.address());
  const bool items_known = definitions_known(item_definitions.address, number_of_item_definitions.address);
  for (int32_t i = 0; i < kMaximumProjectiles; ++i) {
    const Ref<projectile_data> projectile = Ref<projectile_data>{array}[i];
    if (!(projectile.get(projectile_data::flags) & kProjectileUsed)) continue;
    const int32_t type = projectile.get(projectile_data::type);
    if (types_known && !index_in(type, number_of_projectile_definitions.get()))
      return fail(d, "projectile %d's type is %d, past the %d projectile types", i, type,
                  number_of_projectile_definitions.get());
    const int32_t owner = projectile.get(projectile_data::owner), target = projectile.get(projectile_data::target);
    if (!optional_index(owner, kMaximumMonsters))
      return fail(d, "projectile %d's owner is %d, past the %d monsters", i, owner, kMaximumMonsters);
    if (!optional_index(target, kMaximumMonsters))
      return fail(d, "projectile %d's target is %d, past the %d monsters", i, target, kMaximumMonsters);
    // A type that drops an item drops the item type its permutation holds. (Its owner
    // type is only handed on, to routines that do not read it: any value is harmless.)
    if (!types_known || !items_known ||
        !(get_projectile_definition(type).get(projectile_definition::flags) & kProjectileDropsItem))
      continue;
    const int32_t item = projectile.get(projectile_data::permutation);
    if (!index_in(item, number_of_item_definitions.get()))
      return fail(d, "projectile %d drops item type %d, past the %d item types", i, item,
                  number_of_item_definitions.get());
  }
  return true;
}

bool effect_indexes(std::string& d) {
  if (!world_exists() || effects.get() == 0) return true;
  const bool types_known = definitions_known(effect_definitions.address, number_of_effect_definitions.address);
  for (int32_t i = 0; i < kMaximumEffects; ++i) {
    const Ref<effect_data> effect = get_effect(i);
    if (!(effect.get(effect_data::flags) & kEffectSlotUsed)) continue;
    const int32_t type = effect.get(effect_data::type);
    if (types_known && !index_in(type, number_of_effect_definitions.get()))
      return fail(d, "effect %d's type is %d, past the %d effect types", i, type, number_of_effect_definitions.get());
    // The object a revealing type shows when it ends (0 from new_effect, which nothing
    // changes): its flags are written.
    const int32_t revealed = effect.get(effect_data::data);
    if (!index_in(revealed, kMaximumObjects))
      return fail(d, "effect %d's object to reveal is %d, past the %d objects", i, revealed, kMaximumObjects);
  }
  return true;
}

// The types of the scenery and the items in use. Every reader of a scenery object's type
// reads its definition unchecked; an item's type names its definition and the player's
// count of it when it is picked up.
bool object_types(std::string& d) {
  if (!objects_exist()) return true;
  const bool scenery_known =
      definitions_known(scenery_definitions.address(), number_of_scenery_definitions.address());
  const int32_t scenery_types = scenery_known ? number_of_scenery_definitions.get() : 0;
  const bool items_known = definitions_known(item_definitions.address, number_of_item_definitions.address);
  const int32_t item_types = items_known ? std::min<int32_t>(number_of_item_definitions.get(), kPlayerItemTypes) : 0;
  for (int32_t o = 0; o < kMaximumObjects; ++o) {
    if (!object_used(o)) continue;
    const int32_t kind = object_kind(o), type = get_object(o).get(map_object::owner_index);
    if (kind == kObjectOwnerScenery && scenery_known && !index_in(type, scenery_types))
      return fail(d, "scenery object %d's type is %d, past the %d scenery types", o, type, scenery_types);
    if (kind == kObjectOwnerItem && items_known && !index_in(type, item_types))
      return fail(d, "item object %d's type is %d, past the %d item types", o, type, item_types);
  }
  return true;
}

// A saved game is made only in a local game, of one player, and it loads as one: the world
// waits for every player's input and only player 0 is given any, so a saved world of more
// players would never move, and one of none runs no tick at all. (The restore has held a
// negative count to 0 by now.)
bool saved_game_players(std::string& d) {
  if (!world_exists()) return true;
  if (player_count() < 1) return fail(d, "the saved game has no player, where a local game has one");
  if (player_count() > 1)
    return fail(d, "the saved game has %d players, more than the one of a local game", player_count());
  return true;
}

// Every player has a body: a monster of the players' type in use and its object; and every
// monster of the players' type in use is a player's body. Only the players' code makes a
// monster of that type (the placements never make type 0, and a level left keeps none in its
// revisit record), and a player keeps his body through death and revival, so no valid game
// holds one that no player owns: the routines that take the player from such a body would
// find none.
bool player_bodies(std::string& d) {
  if (!objects_exist() || block_of(monsters) == 0 || block_of(players) == 0) return true;
  for (int32_t i = 0; i < readable_players(); ++i) {
    const Ref<player_data> player = get_player(i);
    const int32_t m = player.get(player_data::monster_index), o = player.get(player_data::object_index);
    if (!index_in(m, kMaximumMonsters))
      return fail(d, "player %d's monster is %d, past the %d monsters", i, m, kMaximumMonsters);
    const Ref<monster_data> monster = Ref<monster_data>{block_of(monsters)}[m];
    if (!(monster.get(monster_data::flags) & kMonsterUsed)) return fail(d, "player %d's monster %d is a free slot", i, m);
    if (monster.get(monster_data::type) != 0)
      return fail(d, "player %d's monster %d is of type %d, not a player's", i, m, monster.get(monster_data::type));
    if (o != monster.get(monster_data::object))
      return fail(d, "player %d's object is %d, but its monster %d's object is %d", i, o, m, monster.get(monster_data::object));
    if (!index_in(o, kMaximumObjects) || !object_used(o)) return fail(d, "player %d's object %d is not in use", i, o);
  }
  if (readable_players() != player_count()) return true;  // the capacities' rule names the count
  for (int32_t m = 0; m < kMaximumMonsters; ++m) {
    const Ref<monster_data> monster = Ref<monster_data>{block_of(monsters)}[m];
    if (!(monster.get(monster_data::flags) & kMonsterUsed) || monster.get(monster_data::type) != 0) continue;
    bool owned = false;
    for (int32_t i = 0; i < readable_players() && !owned; ++i) owned = get_player(i).get(player_data::monster_index) == m;
    if (!owned) return fail(d, "monster %d is of the players' type, but no player's body", m);
  }
  return true;
}

// The polygons a player stands in, last stood in, and sees from.
bool player_polygons(std::string& d) {
  if (!geometry_readable() || block_of(players) == 0) return true;
  for (int32_t i = 0; i < readable_players(); ++i) {
    const Ref<player_data> player = get_player(i);
    const int32_t standing = player.get(player_data::polygon), camera = player.get(player_data::camera_polygon);
    const int32_t previous = player.get(player_data::previous_polygon);
    if (!index_in(standing, polygon_count()))
      return fail(d, "player %d's polygon is %d, past the %d polygons", i, standing, polygon_count());
    if (!optional_index(previous, polygon_count()))
      return fail(d, "player %d's previous polygon is %d, past the %d polygons", i, previous, polygon_count());
    if (!index_in(camera, polygon_count()))
      return fail(d, "player %d's camera polygon is %d, past the %d polygons", i, camera, polygon_count());
  }
  return true;
}

// The indexes a player record holds for its looks and the interface: its colour (the
// overhead map's arrow shapes, by colour), its motion state (the legs' shapes, by state),
// and its screen item and the next one (item definitions, -1 none; the inventory's cursor
// walks the item counts from it).
bool player_indexes(std::string& d) {
  if (!world_exists() || block_of(players) == 0) return true;
  int32_t item_types = kPlayerItemTypes;
  if (definitions_known(item_definitions.address, number_of_item_definitions.address) &&
      number_of_item_definitions.get() < item_types)
    item_types = number_of_item_definitions.get();
  for (int32_t i = 0; i < readable_players(); ++i) {
    const Ref<player_data> player = get_player(i);
    const int32_t colour = player.get(player_data::color);
    if (!index_in(colour, kOverheadMapPlayerColors))
      return fail(d, "player %d's colour is %d, past the %d player colours", i, colour, kOverheadMapPlayerColors);
    const int32_t motion = player.get(player_data::motion_state);
    constexpr int32_t kLegShapes = int32_t(player_shape_table::legs.count);
    if (!index_in(motion, kLegShapes))
      return fail(d, "player %d's motion state is %d, past the %d leg shapes", i, motion, kLegShapes);
    const int32_t shown = player.get(player_data::screen_item), next = player.get(player_data::next_screen_item);
    if (!optional_index(shown, item_types))
      return fail(d, "player %d's screen item is %d, past the %d item types", i, shown, item_types);
    if (!optional_index(next, item_types))
      return fail(d, "player %d's next screen item is %d, past the %d item types", i, next, item_types);
  }
  return true;
}

// A player's weapons: the weapon in hand and the one wanted (-1 none) name a slot and a
// weapon definition, each slot of a defined weapon holds a weapon type (the weapon drawn
// and fired from the slot in hand: a new game's reset gives slot t type t, and nothing
// else writes a slot's type), and a shell casing in flight names its definition.
bool player_weapon_indexes(std::string& d) {
  if (!world_exists() || player_weapons.get() == 0) return true;
  int32_t weapon_types = kMaximumWeaponsPerPlayer;
  if (definitions_known(weapon_definitions.address(), number_of_weapon_definitions.address()) &&
      number_of_weapon_definitions.get() < weapon_types)
    weapon_types = number_of_weapon_definitions.get();
  const bool casings_known =
      definitions_known(shell_casing_definitions.address(), number_of_shell_casing_definitions.address());
  for (int32_t i = 0; i < readable_players() && i < kWeaponPlayers; ++i) {
    const Ref<player_weapon_data> weapons = weapons_of(i);
    const int32_t current = weapons.get(player_weapon_data::current_weapon);
    const int32_t desired = weapons.get(player_weapon_data::desired_weapon);
    if (!optional_index(current, weapon_types))
      return fail(d, "player %d's weapon in hand is %d, past the %d weapons", i, current, weapon_types);
    if (!optional_index(desired, weapon_types))
      return fail(d, "player %d's wanted weapon is %d, past the %d weapons", i, desired, weapon_types);
    for (int32_t s = 0; s < weapon_types; ++s) {
      const int32_t type = weapon_slot_of(weapons, s).get(weapon_slot::type);
      if (!index_in(type, weapon_types))
        return fail(d, "player %d's weapon slot %d is of weapon type %d, past the %d weapons", i, s, type,
                    weapon_types);
    }
    if (!casings_known) continue;
    for (int32_t c = 0; c < kShellCasingsPerPlayer; ++c) {
      const Ref<shell_casing_slot> casing = shell_casing_of(weapons, c);
      if (!(casing.get(shell_casing_slot::flags) & kShellCasingInUse)) continue;
      const int32_t type = casing.get(shell_casing_slot::type);
      if (!index_in(type, number_of_shell_casing_definitions.get()))
        return fail(d, "player %d's shell casing %d is of type %d, past the %d shell casing types", i, c, type,
                    number_of_shell_casing_definitions.get());
    }
  }
  return true;
}

// The revisit records of the levels left: an item or a monster of an entry is made from its
// type's definition when the level is entered again, and the creation reads a type past
// the definitions (or before them) unchecked. No entry is of the players' type.
bool revisit_record_types(std::string& d) {
  const bool items_known = definitions_known(item_definitions.address, number_of_item_definitions.address);
  const bool monsters_known = definitions_known(monster_definitions.address(), number_of_monster_definitions.address());
  for (int32_t level = 0; level < int32_t(kRevisitRecordCount); ++level) {
    const uint32_t record = revisit_records.address + uint32_t(level) * kRevisitRecordSize;
    const Ref<revisit_record> r{record};
    if (r.get(revisit_record::valid) == 0) continue;
    const int32_t entries = std::clamp<int32_t>(r.get(revisit_record::object_count), 0, kRevisitMaximumEntries);
    for (int32_t i = 0; i < entries; ++i) {
      const Ref<revisit_entry> entry = revisit_entry_at(record, i);
      const int32_t kind = entry.get(revisit_entry::owner_kind), type = entry.get(revisit_entry::type);
      if (kind == kObjectOwnerItem && items_known && !index_in(type, number_of_item_definitions.get()))
        return fail(d, "level %d's revisit entry %d is item type %d, past the %d item types", level, i, type,
                    number_of_item_definitions.get());
      if (kind == kObjectOwnerMonster && monsters_known && !index_in(type, number_of_monster_definitions.get()))
        return fail(d, "level %d's revisit entry %d is monster type %d, past the %d monster types", level, i, type,
                    number_of_monster_definitions.get());
      // A level left keeps every monster but the players' bodies: an entry of the players' type
      // would come back as a body that no player owns.
      if (kind == kObjectOwnerMonster && type == 0)
        return fail(d, "level %d's revisit entry %d is a monster of the players' type", level, i);
    }
  }
  return true;
}

constexpr uint32_t kTick = kRuleAfterTick, kMap = kRuleMapLevel, kNew = kRuleNewLevel, kSaved = kRuleSavedLevel,
                   kGeometry = kRuleMapGeometry;

const WorldRule kRules[] = {
    {"counts within capacities", kTick | kMap | kNew | kSaved | kGeometry, counts_within_capacities},
    {"geometry within the map structure", kTick | kMap | kNew | kSaved | kGeometry, geometry_within_buffer},
    {"level geometry present", kTick | kMap | kNew | kSaved | kGeometry, geometry_present},
    {"line indexes", kTick | kMap | kNew | kSaved | kGeometry, line_indexes},
    {"polygon lines", kTick | kMap | kNew | kSaved | kGeometry, polygon_lines},
    {"placement polygons", kTick | kMap | kNew | kSaved, placement_polygons},
    {"player starting points", kTick | kMap | kNew | kSaved, player_starting_points},
    {"scenery placement types", kTick | kMap | kNew | kSaved, scenery_placement_types},
    {"line shrapnel types", kMap | kSaved, line_shrapnel_types},
    {"side indexes", kTick | kNew | kSaved, side_indexes},
    {"sides name their lines", kNew | kSaved | kGeometry, sides_name_their_lines},
    {"polygon indexes", kTick | kNew | kSaved | kGeometry, polygon_indexes},
    {"polygons agree with their lines", kTick, polygons_agree_with_lines},
    {"platform polygons", kTick | kNew | kSaved, platform_indexes},
    {"platform records", kTick | kNew | kSaved, platform_records},
    {"polygon map indexes", kTick | kNew | kSaved | kGeometry, polygon_map_indexes},
    {"polygon sound sources", kTick | kNew | kSaved, polygon_sound_sources},
    {"elevator floors", kTick | kNew | kSaved, elevator_floors},
    {"polygon permutations", kTick | kNew | kSaved, polygon_permutations},
    {"platform switch panels", kTick | kNew | kSaved, platform_switch_panels},
    {"light indexes", kTick | kNew | kSaved, light_indexes},
    {"liquid indexes", kTick | kNew | kSaved, liquid_indexes},
    {"polygon liquids", kMap | kNew | kSaved, polygon_liquids},
    {"polygon sound images", kTick | kMap | kNew | kSaved, polygon_sound_images},
    {"note indexes", kTick | kMap | kNew | kSaved, annotation_indexes},
    {"object polygons", kTick | kNew | kSaved, object_polygons},
    {"rider chains", kTick | kNew | kSaved, rider_chains_hold},
    {"riders carried alone", kTick | kNew | kSaved, riders_carried_alone},
    {"polygon object lists", kTick | kNew | kSaved, polygon_lists_hold},
    {"placed objects in their polygon's list", kTick | kNew | kSaved, placed_objects_listed},
    {"owner lists", kTick, owner_lists},
    {"owner list cursors idle", kTick, cursors_idle},
    {"monster objects", kTick | kNew | kSaved, monster_objects},
    {"projectile objects", kTick | kNew | kSaved, projectile_objects},
    {"effect objects", kTick | kNew | kSaved, effect_objects},
    {"objects name their owners", kTick | kNew | kSaved, objects_name_their_owners},
    {"monster indexes", kTick | kNew | kSaved, monster_indexes},
    {"projectile indexes", kTick | kNew | kSaved, projectile_indexes},
    {"effect indexes", kTick | kNew | kSaved, effect_indexes},
    {"object types", kSaved, object_types},
    {"saved game players", kSaved, saved_game_players},
    {"player bodies", kTick | kSaved, player_bodies},
    {"player polygons", kTick | kSaved, player_polygons},
    {"player indexes", kTick | kSaved, player_indexes},
    {"player weapons", kTick | kSaved, player_weapon_indexes},
    {"revisit record types", kSaved, revisit_record_types},
};

}  // namespace

const WorldRule* world_rules(uint32_t& count) {
  count = uint32_t(sizeof kRules / sizeof kRules[0]);
  return kRules;
}

static_assert(sizeof kRules / sizeof kRules[0] <= 64, "a WorldRuleSet holds a bit for each rule");

WorldRuleSet broken_world_rules(WorldRuleStage stage) {
  WorldRuleSet broken = 0;
  std::string detail;
  for (size_t i = 0; i < sizeof kRules / sizeof kRules[0]; ++i)
    if ((kRules[i].stages & stage) && !kRules[i].holds(detail)) broken |= WorldRuleSet(1) << i;
  return broken;
}

const char* first_broken_world_rule(WorldRuleStage stage, std::string& detail, WorldRuleSet excused) {
  for (size_t i = 0; i < sizeof kRules / sizeof kRules[0]; ++i) {
    const WorldRule& rule = kRules[i];
    if (!(rule.stages & stage) || (excused >> i & 1)) continue;
    if (!rule.holds(detail)) return rule.name;
  }
  detail.clear();
  return nullptr;
}

std::string WorldRulesJudge::note_level() {
  broken_as_loaded = broken_world_rules(kRuleAfterTick);
  std::string lines, detail;
  for (size_t i = 0; i < sizeof kRules / sizeof kRules[0]; ++i) {
    if (!(broken_as_loaded >> i & 1)) continue;
    kRules[i].holds(detail);
    lines += "the level as loaded breaks world rule \"" + std::string(kRules[i].name) + "\": " + detail + "\n";
  }
  return lines;
}

const char* WorldRulesJudge::after_tick(std::string& detail) const {
  return first_broken_world_rule(kRuleAfterTick, detail, broken_as_loaded);
}

}  // namespace game
