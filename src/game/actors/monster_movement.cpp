// Moving a monster: the step along its facing, checked against the objects around and the
// terrain ahead (platforms, low ceilings, walls), with what it does about whatever is in
// the way; the sidestep; the player's version of the object test; and what a moving floor
// or ceiling does to the monsters standing in its polygon.
#include "game/actors/monster_behaviour.h"
#include "game/network/network.h"
#include "game/world/objects.h"
#include "game/world/platforms.h"

namespace game {
namespace {
Ref<monster_definition> movement_definition_of(Ref<monster_data> m) { return get_monster_definition(m.get(monster_data::type)); }
Ref<map_object> movement_object_of(Ref<monster_data> m) { return get_object(m.get(monster_data::object)); }
void set_flags(Ref<monster_data> m, uint16_t bits) { m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) | bits)); }
bool locked_on(Ref<monster_data> m, int32_t target) {
  int32_t mode = m.get(monster_data::mode);
  return (m.get(monster_data::flags) & kMonsterActive) && (mode == kMonsterLocked || mode == kMonsterLosingLock) &&
         m.get(monster_data::target) == target;
}
bool locked(Ref<monster_data> m) {
  int32_t mode = m.get(monster_data::mode);
  return (m.get(monster_data::flags) & kMonsterActive) && (mode == kMonsterLocked || mode == kMonsterLosingLock);
}
constexpr int16_t kMaximumObstacles = 16;
constexpr uint32_t kMonsterObstacleKinds = 0x06;  // scenery and monsters
constexpr uint32_t kPlayerObstacleKinds = 0x46;   // and loose scenery
constexpr uint16_t kSceneryUsable = 0x0008;
constexpr int16_t kFeelerReach = 128;
constexpr int16_t kSidestep = 512;
}  // namespace
}  // namespace game

// translate_monster(monster, distance) -> 1 when the monster stepped or turned to the next
// point of its path, 0 when it stood still this tick.
VH_ROUTINE(translate_monster) {
  int32_t i = s16(ctx.r[3]);
  int32_t distance = s16(ctx.r[4]);
  Frame<12> frame(self);
  Ref<point3d> P{frame.local(0)};
  uint32_t index = frame.local(6), relevant = frame.local(8);
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = movement_object_of(m);
  P.set(point3d::x, o.get(map_object::x));
  P.set(point3d::y, o.get(map_object::y));
  P.set(point3d::z, o.get(map_object::z));
  self.call(translate_point2d, P.address, int16_t(distance), o.get(map_object::facing));

  uint32_t result = 0;
  int32_t obstacle = s16(self.call(legal_monster_move, int16_t(i), o.get(map_object::facing), P.address));
  if (obstacle == -1) {
    result = 1;
    int32_t feature = s16(self.call(find_obstructing_terrain_feature, int16_t(i), index, relevant));
    Ref<monster_definition> d = movement_definition_of(m);
    switch (feature) {
      case kTerrainLeavingPlatform: {
        int16_t height = int16_t(self.call(get_monster_height, m.address, d.address, int16_t(i)));
        int32_t code = int32_t(self.call(monster_can_leave_platform, load<int16_t>(index), load<int16_t>(relevant),
                                         height, d.get(monster_definition::lowest_step_down),
                                         d.get(monster_definition::highest_step_up)));
        if (code == kMonsterMustWaitToLeavePlatform) {
          set_flags(m, kMonsterWaiting);
          result = 0;
        } else if (code == kMonsterCannotLeavePlatform) {
          self.call(monster_needs_path, int16_t(i), int16_t(1));
        }
        break;
      }
      case kTerrainPlatformAhead: {
        int16_t height = int16_t(self.call(get_monster_height, m.address, d.address, int16_t(i)));
        int32_t code = int32_t(self.call(monster_can_enter_platform, load<int16_t>(index), load<int16_t>(relevant),
                                         height, d.get(monster_definition::lowest_step_down),
                                         d.get(monster_definition::highest_step_up)));
        if (code == kMonsterMustWaitToEnterPlatform) {
          // It waits, asking the platform to come on the ticks its retry mask lets through.
          if ((world().get(world_state_data::tick_count) & d.get(monster_definition::platform_retry_mask)) == 0)
            self.call(try_and_change_platform_state, load<int16_t>(index), int16_t(1));
          set_flags(m, kMonsterWaiting);
          result = 0;
        } else if (code == kMonsterCannotEnterPlatform) {
          self.call(monster_needs_path, int16_t(i), int16_t(1));
        }
        break;
      }
      case kTerrainBlocked:
        result = 0;
        break;
      case kTerrainLowCeiling:
        if (wrap_abs(o.get(map_object::z) - m.get(monster_data::desired_height)) > 256) result = 0;
        break;
      default:
        break;
    }
    if (result == 1) {
      m.set(monster_data::path_segment_length, int16_t(m.get(monster_data::path_segment_length) - distance));
      if (m.get(monster_data::path_segment_length) > 0) {
        int16_t old = o.get(map_object::polygon);
        if (self.call(translate_map_object, m.get(monster_data::object), P.address, int16_t(-1)) != 0)
          self.call(monster_moved, int16_t(i), old);
      } else {
        // The leg is used up: turn to the next point instead of stepping.
        self.call(advance_monster_path, int16_t(i));
      }
    }
    ctx.r[3] = result;
    return;
  }

  Ref<map_object> x = get_object(obstacle);
  switch (x.get(map_object::flags) & kObjectOwnerMask) {
    case kObjectOwnerMonster: {
      int16_t b = x.get(map_object::owner_index);
      self.call(bump_monster, int16_t(i), b);
      Ref<monster_data> other = get_monster(b);
      if ((movement_definition_of(m).get(monster_definition::enemies) & movement_definition_of(other).get(monster_definition::monster_class)) ||
          (m.get(monster_data::flags) & kMonsterBerserk) || locked_on(m, b)) {
        self.call(change_monster_target, int16_t(i), b);
        break;
      }
      if (other.get(monster_data::type) != 0) {
        if (m.get(monster_data::mode) == kMonsterLocked) {
          self.call(attempt_evasive_manouvers, int16_t(i));
        } else if (!(locked(other) &&
                     self.call(switch_target_check, int16_t(i), other.get(monster_data::target), int16_t(0)) != 0)) {
          bool deactivate = false;
          if (m.get(monster_data::mode) == kMonsterUnlocked) {
            uint32_t r = self.call(random);
            int32_t goal = m.get(monster_data::goal_polygon);
            deactivate = (r & 7) == 0 && (goal == -1 || goal == o.get(map_object::polygon));
          }
          if (deactivate) {
            self.call(deactivate_monster, int16_t(i));
          } else {
            self.call(monster_needs_path, int16_t(i), int16_t(0));
            if (m.get(monster_data::mode) != kMonsterLocked)
              self.call(set_monster_mode, int16_t(i), int16_t(kMonsterUnlocked), int16_t(-1));
          }
        }
      }
      set_flags(m, kMonsterWaiting);
      break;
    }
    case kObjectOwnerScenery:
      if (self.call(try_to_move_scenery, int16_t(obstacle), o.get(map_object::facing), int16_t(-1)) == 0)
        self.call(attempt_evasive_manouvers, int16_t(i));
      break;
    default:
      self.call(attempt_evasive_manouvers, int16_t(i));
      break;
  }
  ctx.r[3] = 0;
}

// legal_monster_move(monster, facing, &point) -> the first scenery or monster object the
// monster would touch at the point, or -1. The point may be pulled back to the contact.
VH_ROUTINE(legal_monster_move) {
  int32_t i = s16(ctx.r[3]);
  uint32_t point = ctx.r[5];
  Frame<2 * kMaximumObstacles + 2> frame(self);
  uint32_t list = frame.local(0), count = frame.local(2 * kMaximumObstacles);
  store<int16_t>(count, 0);
  Ref<monster_data> m = get_monster(i);
  self.call(possible_intersecting_objects, list, count, kMaximumObstacles, movement_object_of(m).get(map_object::polygon),
            kMonsterObstacleKinds);
  int32_t result = -1;
  for (int32_t k = 0; k < load<int16_t>(count); ++k, self.poll()) {
    int16_t candidate = load<int16_t>(list + 2 * uint32_t(k));
    if (candidate == m.get(monster_data::object)) continue;
    if (self.call(object_intersects_object, candidate, m.get(monster_data::object), point, uint32_t(0), uint32_t(0)) != 0) {
      result = candidate;
      break;
    }
  }
  ctx.r[3] = uint32_t(result);
}

// legal_player_move(player's monster, &point, &floor) -> the first object the player would
// touch at the point, or -1. Usable scenery that is not a door is pushed (the point goes
// back to where it was asked when the push moved nothing or was stopped by a monster); an
// object the player is wholly above may raise the floor to its top.
VH_ROUTINE(legal_player_move) {
  int32_t i = s16(ctx.r[3]);
  uint32_t point = ctx.r[4], floor = ctx.r[5];
  Frame<2 * kMaximumObstacles + 2 + 6 + 2 + 4> frame(self);
  uint32_t list = frame.local(0), count = frame.local(2 * kMaximumObstacles);
  Ref<point3d> copy{frame.local(2 * kMaximumObstacles + 2)};
  uint32_t vertical = frame.local(2 * kMaximumObstacles + 8);
  uint32_t radius = frame.local(2 * kMaximumObstacles + 10), height = frame.local(2 * kMaximumObstacles + 12);
  Ref<point3d> P{point};
  store<int16_t>(count, 0);
  Ref<monster_data> m = get_monster(i);
  self.call(possible_intersecting_objects, list, count, kMaximumObstacles, movement_object_of(m).get(map_object::polygon),
            kPlayerObstacleKinds);
  int32_t result = -1;
  for (int32_t k = 0; k < load<int16_t>(count); ++k, self.poll()) {
    int16_t x_index = load<int16_t>(list + 2 * uint32_t(k));
    int16_t own = m.get(monster_data::object);
    if (x_index == own) continue;
    copy.set(point3d::x, P.get(point3d::x));
    copy.set(point3d::y, P.get(point3d::y));
    copy.set(point3d::z, P.get(point3d::z));
    uint32_t hit = self.call(object_intersects_object, x_index, own, point, uint32_t(0), vertical);
    Ref<map_object> x = get_object(x_index);
    if (hit != 0) {
      result = x_index;
      int32_t kind = x.get(map_object::flags) & kObjectOwnerMask;
      if (kind == kObjectOwnerScenery || kind == kObjectOwnerDestroyedScenery) {
        uint16_t flags = get_scenery_definition(x.get(map_object::owner_index)).get(scenery_definition::flags);
        if ((flags & kSceneryUsable) && !(flags & kSceneryDoor)) {
          Ref<map_object> self_object = get_object(own);
          x.set(map_object::velocity_x, int32_t(uint32_t(copy.get(point3d::x) - self_object.get(map_object::x)) << 6));
          x.set(map_object::velocity_y, int32_t(uint32_t(copy.get(point3d::y) - self_object.get(map_object::y)) << 6));
          uint32_t moved = self.call(move_object, x_index);
          if (moved == 0 || moved == 8) {
            P.set(point3d::x, copy.get(point3d::x));
            P.set(point3d::y, copy.get(point3d::y));
            P.set(point3d::z, copy.get(point3d::z));
          }
        }
      }
      break;
    }
    if (load<int16_t>(vertical) == 2) {
      self.call(get_object_dimensions, radius, height, x_index);
      int32_t top = get_object(x_index).get(map_object::z) + load<int16_t>(height);
      if (load<int16_t>(floor) < top) store<int16_t>(floor, int16_t(top));
    }
  }
  ctx.r[3] = uint32_t(result);
}

// legal_polygon_height_change(polygon, floor, ceiling, crushing damage or 0) -> 1 when no
// visible monster in the polygon is as tall as the new gap and the gap leaves room for a
// dead player lying there; each monster too tall is hurt (with damage) all the same.
VH_ROUTINE(legal_polygon_height_change) {
  int32_t polygon = s16(ctx.r[3]);
  int32_t floor = s16(ctx.r[4]), ceiling = s16(ctx.r[5]);
  uint32_t damage = ctx.r[6];
  Frame<4> frame(self);
  uint32_t radius = frame.local(0), height = frame.local(2);
  int32_t gap = s16(uint32_t(ceiling - floor));
  int32_t minimum = s16(self.call(dead_player_minimum_polygon_height, int16_t(polygon)));
  uint32_t legal = 1;
  int32_t steps = 0;
  for (int32_t k = get_polygon(polygon).get(polygon_data::first_object);
       k != -1 && !object_walk_looped(steps++, "legal_polygon_height_change");
       k = get_object(k).get(map_object::next_object), self.poll()) {
    Ref<map_object> x = get_object(k);
    if ((x.get(map_object::flags) & kObjectOwnerMask) != kObjectOwnerMonster || (x.get(map_object::flags) & kObjectHidden))
      continue;
    self.call(get_monster_dimensions, x.get(map_object::owner_index), radius, height);
    if (load<int16_t>(height) >= gap) {
      if (damage != 0) {
        self.call(damage_monster, get_object(k).get(map_object::owner_index), int16_t(-1), int16_t(-1), uint32_t(0),
                  damage, int16_t(0));
        self.call(play_object_sound, int16_t(k), int16_t(0));
      }
      legal = 0;
    }
  }
  ctx.r[3] = gap >= minimum ? legal : 0;
}

// adjust_monster_for_polygon_height_change(monster, polygon, floor, ceiling): a monster
// standing on the polygon's floor rides it to the new height; a player's body is the
// player code's.
VH_ROUTINE(adjust_monster_for_polygon_height_change) {
  int16_t i = int16_t(ctx.r[3]), polygon = int16_t(ctx.r[4]), floor = int16_t(ctx.r[5]), ceiling = int16_t(ctx.r[6]);
  Ref<monster_data> m = get_monster(i);
  if (m.get(monster_data::type) == 0) {
    self.call(adjust_player_for_polygon_height_change, i, polygon, floor, ceiling);
    return;
  }
  Ref<map_object> o = movement_object_of(m);
  if (o.get(map_object::z) == get_polygon(polygon).get(polygon_data::floor_height)) o.set(map_object::z, floor);
}

// find_obstructing_terrain_feature(monster, &feature index, &relevant polygon) -> what a
// feeler of the monster's radius + 128 along its facing meets first (a platform ahead or
// underfoot, a low ceiling, a wall), or -1 for nothing. A feeler that crosses more polygons
// than the map has is lost and counts as blocked.
VH_ROUTINE(find_obstructing_terrain_feature) {
  int32_t i = s16(ctx.r[3]);
  uint32_t index_out = ctx.r[4], relevant_out = ctx.r[5];
  Frame<4> frame(self);
  uint32_t end = frame.local(0);
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = movement_object_of(m);
  Ref<monster_definition> d = movement_definition_of(m);
  self.call(ray_to_line_segment, o.address, end, o.get(map_object::facing),
            int16_t(d.get(monster_definition::radius) + kFeelerReach));

  int32_t feature = kTerrainClear;
  store<int16_t>(relevant_out, o.get(map_object::polygon));
  int32_t current = o.get(map_object::polygon);
  bool stopped = false;
  for (int32_t steps = 0; steps <= world().get(world_state_data::polygon_count); ++steps, self.poll()) {
    int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(current), o.address, end));
    Ref<polygon_data> c = get_polygon(current);
    int32_t next = -1;
    if (c.get(polygon_data::type) == kPolygonPlatform) {
      if (current == o.get(map_object::polygon)) {
        // It stands on the platform: is it about to step off?
        next = line != -1 ? s16(self.call(find_adjacent_polygon, int16_t(current), int16_t(line))) : -1;
        if (next != -1) {
          store<int16_t>(relevant_out, int16_t(next));
          store<int16_t>(index_out, get_polygon(current).get(polygon_data::permutation));
          feature = kTerrainLeavingPlatform;
        }
      } else {
        store<int16_t>(index_out, c.get(polygon_data::permutation));
        feature = kTerrainPlatformAhead;
        next = current;
      }
    } else {
      // A monster's height is its definition's (a player's body never walks this way).
      if (o.get(map_object::z) + d.get(monster_definition::height) > c.get(polygon_data::ceiling_height)) {
        m.set(monster_data::desired_height, c.get(polygon_data::floor_height));
        store<int16_t>(index_out, 0);
        feature = kTerrainLowCeiling;
      }
      if ((d.get(monster_definition::flags) & kMonsterKeepsHeightWhileLocked) &&
          c.get(polygon_data::floor_height) + 512 < m.get(monster_data::desired_height) &&
          m.get(monster_data::mode) == kMonsterLocked)
        feature = kTerrainBlocked;
      next = line != -1 ? s16(self.call(find_adjacent_polygon, int16_t(current), int16_t(line))) : -1;
    }
    if (line != -1 && next == -1) {
      // A wall ahead: a short leg just ends here; a long one is blocked and re-planned.
      if (m.get(monster_data::path_segment_length) < kFeelerReach) {
        m.set(monster_data::path_segment_length, 0);
      } else {
        feature = kTerrainBlocked;
        self.call(monster_needs_path, int16_t(i), int16_t(1));
      }
    }
    if (next == -1 || (feature != kTerrainClear && feature != kTerrainLowCeiling)) {
      stopped = true;
      break;
    }
    current = next;
  }
  if (!stopped) feature = kTerrainBlocked;
  ctx.r[3] = uint32_t(feature);
}

// attempt_evasive_manouvers(monster) -> 1 when a quarter turn to a random side leaves 512
// units of level floor free of walls and of type-2 polygons: the monster then drops its
// path and walks that way. A walk through more polygons than the map has fails.
VH_ROUTINE(attempt_evasive_manouvers) {
  int32_t i = s16(ctx.r[3]);
  Frame<4> frame(self);
  Ref<point2d> q{frame.local(0)};
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = movement_object_of(m);
  q.set(point2d::x, o.get(map_object::x));
  q.set(point2d::y, o.get(map_object::y));
  int32_t turn = (self.call(random) & 1) ? kQuarterCircle : -kQuarterCircle;
  int16_t facing = int16_t((o.get(map_object::facing) + turn) & (kFullCircle - 1));
  self.call(translate_point2d, q.address, kSidestep, facing);
  int32_t floor = get_polygon(o.get(map_object::polygon)).get(polygon_data::floor_height);
  int32_t current = o.get(map_object::polygon);
  uint32_t ok = 0;
  for (int32_t steps = 0; steps <= world().get(world_state_data::polygon_count); ++steps, self.poll()) {
    int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(current), o.address, q.address));
    if (line == -1) {
      ok = 1;
      break;
    }
    if (get_line(line).get(line_data::flags) & kLineSolid) break;
    int32_t next = s16(self.call(find_adjacent_polygon, int16_t(current), int16_t(line)));
    if (next == -1) break;
    Ref<polygon_data> p = get_polygon(next);
    if (p.get(polygon_data::floor_height) != floor || p.get(polygon_data::type) == kPolygonAvoidedByMonsters) break;
    current = next;
  }
  if (ok) {
    o.set(map_object::facing, facing);
    if (m.get(monster_data::path) != -1) {
      self.call(delete_path, m.get(monster_data::path));
      m.set(monster_data::path, -1);
    }
    m.set(monster_data::path_segment_length, kSidestep);
  }
  ctx.r[3] = ok;
}
