// The monster side of paths: dropping a useless path, choosing where a monster should go
// (its target, away from it, its goal or anywhere) and asking for the way, walking the
// path point by point, the cost of a step from polygon to polygon for a monster, and the
// nearest goal polygon.
#include "game/actors/monster_behaviour.h"
#include "game/network/network.h"
#include "game/world/objects.h"
#include "game/world/platforms.h"

namespace game {
namespace {
Ref<monster_definition> paths_definition_of(Ref<monster_data> m) { return get_monster_definition(m.get(monster_data::type)); }
Ref<map_object> paths_object_of(Ref<monster_data> m) { return get_object(m.get(monster_data::object)); }
Ref<map_object> target_object_of(Ref<monster_data> m) { return paths_object_of(get_monster(m.get(monster_data::target))); }
constexpr int32_t kCostPerMonster = 0x200000;
constexpr int32_t kCostOfPlatform = 0x400000;
constexpr int32_t kSmallestUsableArea = 1024;
}  // namespace
}  // namespace game

// monster_needs_path(monster, at once): drops its path and asks for a new one; at once, a
// moving monster stops until it has one.
VH_ROUTINE(monster_needs_path) {
  int16_t i = int16_t(ctx.r[3]);
  bool at_once = (ctx.r[4] & 0xFF) != 0;
  Ref<monster_data> m = get_monster(i);
  if (m.get(monster_data::path) != -1) {
    self.call(delete_path, m.get(monster_data::path));
    m.set(monster_data::path, -1);
  }
  if (m.get(monster_data::action) == kActionMoving && at_once)
    self.call(set_monster_action, i, int16_t(kActionStationary));
  m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) | kMonsterNeedsPath));
}

// generate_new_path_for_monster(monster): a new path toward its target (or away from it,
// for a monster that flees), its goal polygon, or anywhere; an ambusher only turns to its
// target. Without a path the monster stops and unlocks (a monster being hit that is locked
// waits to attack again instead).
VH_ROUTINE(generate_new_path_for_monster) {
  int16_t i = int16_t(ctx.r[3]);
  Frame<monster_path_cost_data::kSize + 4> frame(self);
  Ref<monster_path_cost_data> cost{frame.local(0)};
  Ref<point2d> away{frame.local(monster_path_cost_data::kSize)};
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = paths_object_of(m);
  Ref<monster_definition> d = paths_definition_of(m);

  if (m.get(monster_data::path) != -1) {
    self.call(delete_path, m.get(monster_data::path));
    m.set(monster_data::path, -1);
  }
  m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) & ~kMonsterNeedsPath));

  if (m.get(monster_data::flags) & kMonsterAmbush) {
    if (m.get(monster_data::mode) == kMonsterLocked)
      o.set(map_object::facing, int16_t(self.call(CalcDirection, o.address, target_object_of(m).address)));
    return;
  }

  uint32_t destination = 0;
  int32_t goal = -1;
  int32_t mode = m.get(monster_data::mode);
  if (mode == kMonsterLostLock) {
    self.call(set_monster_mode, i, int16_t(kMonsterUnlocked), int16_t(-1));
    mode = kMonsterUnlocked;
  }
  if (mode == kMonsterUnlocked) {
    goal = m.get(monster_data::goal_polygon);
    if (goal != -1) destination = get_polygon(goal).at(polygon_data::center).address;
  } else if (mode == kMonsterLocked || mode == kMonsterLosingLock) {
    int32_t mask = d.get(monster_definition::random_sound_mask);
    if (mask != 0 && (self.call(random) & uint32_t(mask)) == 0)
      self.call(play_object_sound, m.get(monster_data::object), d.get(monster_definition::random_sound));
    Ref<map_object> to = target_object_of(m);
    if (d.get(monster_definition::flags) & kMonsterFlees) {
      self.call(dprintf, fleeing_monster_format.address(), m.address);
      to = target_object_of(m);
      away.set(point2d::x, int16_t(o.get(map_object::x) - to.get(map_object::x)));
      away.set(point2d::y, int16_t(o.get(map_object::y) - to.get(map_object::y)));
      destination = away.address;
      goal = -1;
    } else {
      destination = to.address;
      if (get_monster(m.get(monster_data::target)).get(monster_data::type) != 0)
        goal = to.get(map_object::polygon);
      else
        goal = s16(self.call(get_polygon_index_supporting_player, m.get(monster_data::target)));
    }
  }
  // No other mode is ever set: such a monster would get a path to anywhere.

  cost.set(monster_path_cost_data::definition, d.address);
  cost.set(monster_path_cost_data::monster, m.address);
  cost.set(monster_path_cost_data::has_goal, uint8_t(goal != -1 ? 1 : 0));
  int16_t path = int16_t(self.call(new_path, o.address, o.get(map_object::polygon), destination, int16_t(goal),
                                   int16_t(3 * d.get(monster_definition::radius)),
                                   monster_pathfinding_cost_vector.vector(), cost.address));
  m.set(monster_data::path, path);
  if (path == -1) {
    if (m.get(monster_data::action) == kActionBeingHit) {
      int32_t now = m.get(monster_data::mode);
      if ((m.get(monster_data::flags) & kMonsterActive) && (now == kMonsterLocked || now == kMonsterLosingLock))
        self.call(set_monster_action, i, int16_t(kActionWaitingToAttackAgain));
      else
        self.call(set_monster_mode, i, int16_t(kMonsterUnlocked), int16_t(-1));
    } else {
      self.call(set_monster_action, i, int16_t(kActionStationary));
      self.call(set_monster_mode, i, int16_t(kMonsterUnlocked), int16_t(-1));
    }
  } else {
    self.call(advance_monster_path, i);
  }
}

// advance_monster_path(monster): turns the monster to the next point of its path (or
// straight at a target in its polygon) with the leg's length; at its path's end it waits
// in range of its target, or asks for a new path (an unlocked monster has reached its goal).
VH_ROUTINE(advance_monster_path) {
  int16_t i = int16_t(ctx.r[3]);
  Frame<4> frame(self);
  Ref<point2d> q{frame.local(0)};
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = paths_object_of(m);
  Ref<monster_definition> d = paths_definition_of(m);
  auto target_here = [&] {
    return m.get(monster_data::mode) == kMonsterLocked &&
           target_object_of(m).get(map_object::polygon) == o.get(map_object::polygon);
  };

  bool finished = true;
  if (m.get(monster_data::path) == -1) {
    if (!target_here()) {
      self.call(monster_needs_path, i, int16_t(1));
      return;
    }
  } else if (self.call(move_along_path, m.get(monster_data::path), q.address) != 0) {
    m.set(monster_data::path, -1);  // the path module freed it
  } else {
    finished = false;
  }

  if (finished && target_here()) {
    Ref<map_object> to = target_object_of(m);
    int32_t distance = s16(self.call(distance2d, o.address, to.address));
    if (d.get(monster_definition::melee_attack_type) == -1 && distance <= d.get(monster_definition::ranged_attack_range)) {
      self.call(set_monster_action, i, int16_t(kActionWaitingToAttackAgain));
      return;
    }
    to = target_object_of(m);
    q.set(point2d::x, to.get(map_object::x));
    q.set(point2d::y, to.get(map_object::y));
    finished = false;
  }

  if (finished) {
    self.call(monster_needs_path, i, int16_t(0));
    if (m.get(monster_data::mode) == kMonsterUnlocked) m.set(monster_data::goal_polygon, -1);
  } else {
    o.set(map_object::facing, int16_t(self.call(arctangent, int16_t(q.get(point2d::x) - o.get(map_object::x)),
                                               int16_t(q.get(point2d::y) - o.get(map_object::y)))));
    m.set(monster_data::path_segment_length, int16_t(self.call(distance2d, q.address, o.address)));
  }
}

// monster_pathfinding_cost_function(source, line, destination, &cost data) -> the cost of
// the step for the data's monster type, -1 where it cannot pass: walls, crowds, tiny
// polygons, platforms it can never use, steps and gaps beyond it, narrow lines, avoided
// polygons and borders (unless the path has a goal); liquid doubles the price.
VH_ROUTINE(monster_pathfinding_cost_function) {
  int16_t source = int16_t(ctx.r[3]), line = int16_t(ctx.r[4]), destination = int16_t(ctx.r[5]);
  uint32_t data = ctx.r[6];
  Ref<monster_path_cost_data> cost_data{data};
  Ref<polygon_data> s = get_polygon(source), t = get_polygon(destination);
  Ref<line_data> l = get_line(line);
  Ref<monster_definition> d{cost_data.get(monster_path_cost_data::definition)};

  int32_t cost = s.get(polygon_data::area);
  if ((l.get(line_data::flags) & kLineSolid) && !(l.get(line_data::flags) & kLineElevation)) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  if (cost <= 0) {
    ctx.r[3] = uint32_t(cost);
    return;
  }
  int32_t steps = 0;
  for (int32_t k = t.get(polygon_data::first_object); k != -1 && !object_walk_looped(steps++, "monster_pathfinding_cost_function");
       k = get_object(k).get(map_object::next_object), self.poll())
    if ((get_object(k).get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerMonster)
      cost = wrap_add(cost, kCostPerMonster);

  bool respect_heights = true;
  if (s.get(polygon_data::area) < kSmallestUsableArea) {
    cost = -1;
  } else if (cost > 0) {
    if (t.get(polygon_data::type) == kPolygonPlatform) {
      Ref<monster_definition> dd{cost_data.get(monster_path_cost_data::definition)};
      int32_t code = int32_t(self.call(monster_can_enter_platform, t.get(polygon_data::permutation), source,
                                       dd.get(monster_definition::height), dd.get(monster_definition::lowest_step_down),
                                       dd.get(monster_definition::highest_step_up)));
      if (code == kMonsterCannotEnterPlatform) cost = -1;
      else cost = wrap_add(cost, kCostOfPlatform);
      respect_heights = false;
    }
    if (get_polygon(source).get(polygon_data::type) == kPolygonPlatform) {
      Ref<monster_definition> dd{cost_data.get(monster_path_cost_data::definition)};
      int32_t code = int32_t(self.call(monster_can_leave_platform, get_polygon(source).get(polygon_data::permutation),
                                       destination, dd.get(monster_definition::height),
                                       dd.get(monster_definition::lowest_step_down),
                                       dd.get(monster_definition::highest_step_up)));
      if (code == kMonsterCannotLeavePlatform) cost = -1;
      respect_heights = false;
    }
  }
  d = Ref<monster_definition>{cost_data.get(monster_path_cost_data::definition)};
  if (respect_heights) {
    int32_t delta = s16(uint32_t(t.get(polygon_data::floor_height) - s.get(polygon_data::floor_height)));
    if (delta < d.get(monster_definition::lowest_step_down) || delta > d.get(monster_definition::highest_step_up))
      cost = -1;
    if (l.get(line_data::lowest_adjacent_ceiling) - l.get(line_data::highest_adjacent_floor) < d.get(monster_definition::height))
      cost = -1;
    else if (cost > 0)
      cost = wrap_add(cost, wrap_mul(delta, delta));
  }
  if (l.get(line_data::length) < 2 * d.get(monster_definition::radius)) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  if (cost > 0) {
    int32_t type = t.get(polygon_data::type);
    if (type == kPolygonTeleporter || type == kPolygonAvoidedByMonsters) cost = -1;
    else if (type == kPolygonBorder && cost_data.get(monster_path_cost_data::has_goal) == 0) cost = -1;
  }
  if (cost > 0 && t.get(polygon_data::media_index) != -1 &&
      get_media(t.get(polygon_data::media_index)).get(media_data::height) > t.get(polygon_data::floor_height))
    cost = wrap_add(cost, wrap_mul(2, t.get(polygon_data::area)));
  ctx.r[3] = uint32_t(cost);
}

// nearest_goal_polygon_index(polygon) -> the first goal polygon (type 12) the flood meets
// from the polygon without crossing a border, or -1.
VH_ROUTINE(nearest_goal_polygon_index) {
  int16_t start = int16_t(ctx.r[3]);
  int32_t q = s16(self.call(flood_map, start, int32_t(kFloodUnlimitedCost), nearest_goal_cost_vector.vector(),
                            int16_t(kFloodBreadthFirst), uint32_t(0)));
  while (q != -1) {
    if (get_polygon(q).get(polygon_data::type) == kPolygonGoal) {
      ctx.r[3] = uint32_t(q);
      return;
    }
    q = s16(self.call(flood_map, int16_t(-1), int32_t(kFloodUnlimitedCost), nearest_goal_cost_vector.vector(),
                      int16_t(kFloodBreadthFirst), uint32_t(0)));
    self.poll();
  }
  ctx.r[3] = uint32_t(-1);
}

// nearest_goal_cost_function(source, line, destination, data) -> 1, or -1 into a border.
VH_ROUTINE(nearest_goal_cost_function) {
  int16_t destination = int16_t(ctx.r[5]);
  ctx.r[3] = get_polygon(destination).get(polygon_data::type) == kPolygonBorder ? uint32_t(-1) : 1u;
}
