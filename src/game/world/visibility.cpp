// Whether a straight path between two points is blocked, whether a monster is near a place
// or a player could see it, and a random spot on a circle around a point.
#include "game/network/network.h"
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {
constexpr int32_t kFarAway = 0x7FFFFFFF;
constexpr int16_t kMonsterListSize = 16;
// The mover a random point is clipped as: this tall, and it cannot step up at all.
constexpr int16_t kRandomPointHeight = 85;
}  // namespace
}  // namespace game

// line_is_obstructed(polygon a, pa, polygon b, pb) -> 1 when the straight path from pa in
// a to pb in b meets a solid line, an opaque polygon or the edge of the map, or does not end
// in b; else 0.
VH_ROUTINE(line_is_obstructed) {
  int32_t current = s16(ctx.r[3]);
  uint32_t pa = ctx.r[4];
  int32_t b = s16(ctx.r[5]);
  uint32_t pb = ctx.r[6];
  Frame<4> frame(self);
  uint32_t on_line_address = frame.local(0);
  bool blocked = false;
  // A straight path crosses each polygon once: a longer walk is blocked.
  for (int32_t steps = 0;; ++steps) {
    if (steps > world().get(world_state_data::polygon_count)) {
      blocked = true;
      break;
    }
    int32_t line = s16(self.call(_find_line_crossed_leaving_polygon, int16_t(current), pa, pb, on_line_address));
    if (line == -1) {
      blocked = current != b;
      break;
    }
    bool on_line = load<uint8_t>(on_line_address) == 1;
    if (on_line && current == b) break;
    if (get_line(line).get(line_data::flags) & kLineSolid) {
      blocked = true;
    } else {
      int32_t next = s16(self.call(find_adjacent_polygon, int16_t(current), int16_t(line)));
      // Nothing beyond a passable line (a map error) blocks like a wall.
      if (next == -1 || (get_polygon(next).get(polygon_data::flags) & kPolygonOpaque)) blocked = true;
      else current = next;
    }
    if (on_line) {
      if (current != b) blocked = true;
      break;
    }
    if (blocked) break;
    self.poll();
  }
  ctx.r[3] = blocked ? 1 : 0;
}

// point_is_monster_visible(polygon, p, &distance) -> 1 when a monster stands in the polygon
// or a neighbour; the distance becomes the nearest one's rough distance (0x7FFFFFFF for
// none). No line of sight is tested.
VH_ROUTINE(point_is_monster_visible) {
  int32_t polygon = s16(ctx.r[3]);
  uint32_t p = ctx.r[4], distance_address = ctx.r[5];
  Frame<2 * kMonsterListSize + 2> frame(self);
  uint32_t list = frame.local(0), count_address = frame.local(2 * kMonsterListSize);
  store<int32_t>(distance_address, kFarAway);
  store<int16_t>(count_address, 0);
  self.call(possible_intersecting_objects, list, count_address, kMonsterListSize, int16_t(polygon), int16_t(4));
  for (int32_t k = 0; k < load<int16_t>(count_address); ++k) {
    int32_t d = int32_t(self.call(guess_distance2d, get_object(load<int16_t>(list + 2 * uint32_t(k))).address, p));
    if (d < load<int32_t>(distance_address)) store<int32_t>(distance_address, d);
    self.poll();
  }
  ctx.r[3] = load<int32_t>(distance_address) != kFarAway ? 1 : 0;
}

// point_is_player_visible(player count, polygon, p, &distance) -> 1 when some player's
// body has an unobstructed path to p; the distance becomes the nearest such player's rough
// distance (0x7FFFFFFF for none).
VH_ROUTINE(point_is_player_visible) {
  int32_t count = s16(ctx.r[3]);
  int32_t polygon = s16(ctx.r[4]);
  uint32_t p = ctx.r[5], distance_address = ctx.r[6];
  store<int32_t>(distance_address, kFarAway);
  uint32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    Ref<monster_data> monster = get_monster(get_player(i).get(player_data::monster_index));
    Ref<map_object> body = get_object(monster.get(monster_data::object));
    if (self.call(line_is_obstructed, body.get(map_object::polygon), body.address, int16_t(polygon), p) == 0) {
      int32_t d = int32_t(self.call(guess_distance2d, body.address, p));
      if (d < load<int32_t>(distance_address)) store<int32_t>(distance_address, d);
      result = 1;
    }
    self.poll();
  }
  ctx.r[3] = result;
}

// random_point_on_circle(centre, polygon, radius, out, &polygon out): a point at a random
// angle on the circle, kept out of walls; its polygon, or -1 when it left the map or stands
// on another floor height than the centre's polygon.
VH_ROUTINE(random_point_on_circle) {
  uint32_t centre = ctx.r[3];
  int32_t polygon = s16(ctx.r[4]);
  int32_t radius = s16(ctx.r[5]);
  uint32_t out = ctx.r[6], polygon_out = ctx.r[7];
  Frame<6> frame(self);
  Ref<point3d> c{centre}, o{out};
  o.set(point3d::x, c.get(point3d::x));
  o.set(point3d::y, c.get(point3d::y));
  o.set(point3d::z, c.get(point3d::z));
  int16_t angle = int16_t(self.call(random) & 0x1FF);
  self.call(translate_point2d, out, int16_t(radius), angle);
  self.call(keep_line_segment_out_of_walls, int16_t(polygon), centre, out, int16_t(0), kRandomPointHeight,
            frame.local(0), frame.local(2), frame.local(4));
  int32_t found = s16(self.call(find_new_object_polygon, centre, out, int16_t(polygon)));
  store<int16_t>(polygon_out, int16_t(found));
  if (found != -1 &&
      get_polygon(found).get(polygon_data::floor_height) != get_polygon(polygon).get(polygon_data::floor_height))
    store<int16_t>(polygon_out, -1);
}
