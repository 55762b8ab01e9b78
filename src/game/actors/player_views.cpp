// How a player is seen: the body's shapes, colour tables, transfer modes and animation, the
// flicker of powerups running out, the collections the players need, the two outside
// cameras, and the choice of the player whose view is shown.
#include "game/actors/monsters.h"
#include "game/actors/player_shapes.h"
#include "game/world/map.h"
#include "game/world/objects.h"

namespace game {
namespace {
// The transfer mode of a running invisibility: the tint while it runs out.
int16_t invisibility_mode(Ref<player_data> p) {
  return p.get(player_data::invisibility_duration) > kInvisibilityTicks ? kPlayerDrawnInvisible : kPlayerDrawnTinted;
}

// The body's two map objects: the legs are the monster's object, the torso rides it.
int16_t legs_index(Ref<player_data> p) { return get_monster(p.get(player_data::monster_index)).get(monster_data::object); }
Ref<map_object> legs_of(Ref<player_data> p) { return get_object(legs_index(p)); }
Ref<map_object> torso_of(Ref<player_data> p) { return get_object(legs_of(p).get(map_object::parasitic_object)); }

void set_transfer_mode(Ref<map_object> o, int16_t mode, int16_t period) {
  if (o.get(map_object::transfer_mode) == mode) return;
  o.set(map_object::transfer_mode, mode);
  o.set(map_object::transfer_period, period);
  o.set(map_object::transfer_phase, 0);
}
void set_shape(Ref<map_object> o, uint32_t descriptor) {
  if (o.get(map_object::shape) == descriptor) return;
  o.set(map_object::shape, descriptor);
  o.set(map_object::sequence, 0);  // the animation restarts
}
}  // namespace
}  // namespace game

// get_player_transfer_mode(player, &mode, &period): how the player is drawn. The display
// modes of flags 0x0002 and 0x0001 come first, then invincibility, then invisibility; in
// a timer's last 235 ticks the flicker table decides, 5 ticks an entry, whether the
// effect shows.
VH_ROUTINE(get_player_transfer_mode) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  const uint32_t mode_out = ctx.r[4], period_out = ctx.r[5];
  Ref<player_data> p = get_player(i);
  store<int16_t>(period_out, 1);
  store<int16_t>(mode_out, kPlayerDrawnNormally);
  const uint16_t flags = p.get(player_data::flags);
  if (flags & (kPlayerDisplayModeB | kPlayerDisplayModeA)) {
    int16_t counter = (flags & kPlayerDisplayModeB) ? p.get(player_data::display_counter_b)
                                                    : p.get(player_data::display_counter_a);
    store<int16_t>(mode_out, counter < 2 ? kPlayerDrawnDisplayModeStart : kPlayerDrawnDisplayMode);
    store<int16_t>(period_out, 3);
    return;
  }
  int32_t r;
  if (p.get(player_data::invincibility_duration) != 0) {
    store<int16_t>(mode_out, kPlayerDrawnInvincible);
    r = p.get(player_data::invincibility_duration);
  } else if (p.get(player_data::invisibility_duration) != 0) {
    store<int16_t>(mode_out, invisibility_mode(p));
    r = p.get(player_data::invisibility_duration);
  } else {
    return;
  }
  if (r >= kFlickerTicks) return;
  const uint32_t s = uint32_t(divw(r, kFlickerStep));
  if (s > kPlayerFlickerTable.count - 1) return;  // a negative timer never flickers
  const uint32_t target = kPlayerFlickerTable.entry(s);
  switch (target) {
    case kFlickerKeepsMode:
      break;
    case kFlickerReplacesMode:
      // The effect blinks off: an invisibility under invincibility shows through.
      if (p.get(player_data::invincibility_duration) != 0 && p.get(player_data::invisibility_duration) != 0) {
        store<int16_t>(mode_out, invisibility_mode(p));
      } else {
        store<int16_t>(mode_out, kPlayerDrawnNormally);
      }
      break;
    default:
      self.dispatch(target);
      return;
  }
}

// set_player_shapes(player, animate): the legs' and torso's shapes and transfer modes, the
// animation of a tick, and the moment a dying player's animation ends.
VH_ROUTINE(set_player_shapes) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  const bool animate = uint8_t(ctx.r[4]) != 0;
  Frame<8> frame(self);
  const uint32_t mode_at = frame.local(0), period_at = frame.local(2);
  const uint32_t type_at = frame.local(4), weapon_mode_at = frame.local(6);
  self.call(get_player_transfer_mode, i, mode_at, period_at);
  Ref<player_data> p = get_player(i);
  if (!(p.get(player_data::flags) & kPlayerIsDead)) {
    self.call(get_player_weapon_mode_and_type, i, type_at, weapon_mode_at);
    Ref<player_shape_table> shapes = get_player_shapes();
    const uint32_t type = uint32_t(int32_t(load<int16_t>(type_at)));
    // A weapon mode the weapons do not know (a state they cannot place) shows as idle.
    int16_t torso;
    switch (load<int16_t>(weapon_mode_at)) {
      case 1: torso = shapes.get(player_shape_table::torso_charging, type); break;
      case 2: torso = shapes.get(player_shape_table::torso_firing, type); break;
      default: torso = shapes.get(player_shape_table::torso_idle, type); break;
    }
    const int16_t legs = shapes.get(player_shape_table::legs, uint32_t(int32_t(p.get(player_data::motion_state))));
    const int32_t collection = shapes.get(player_shape_table::collection);
    uint32_t legs_shape, torso_shape;
    if (p.get(player_data::stun_ticks) > 0) {
      legs_shape = player_shape_descriptor(kStunnedColorTable, collection, legs);
      torso_shape = player_shape_descriptor(kStunnedColorTable, collection, torso);
    } else {
      legs_shape = player_shape_descriptor(p.get(player_data::team) & 0x3F, collection, legs);
      torso_shape = player_shape_descriptor(p.get(player_data::color) & 0x3F, collection, torso);
    }
    const int16_t mode = load<int16_t>(mode_at), period = load<int16_t>(period_at);
    set_transfer_mode(legs_of(p), mode, period);
    set_transfer_mode(torso_of(p), mode, period);
    set_shape(legs_of(p), legs_shape);
    set_shape(torso_of(p), torso_shape);
  }
  if (!animate) return;
  // Airborne (motion state 4) the body holds its frame, unless a display mode runs.
  uint16_t flags = p.get(player_data::flags);
  if ((p.get(player_data::motion_state) != 4 || (flags & (kPlayerDisplayModeB | kPlayerDisplayModeA))) &&
      !(flags & kPlayerDeathSequenceDone)) {
    self.call(animate_object, legs_index(p));
  }
  flags = p.get(player_data::flags);
  if ((flags & kPlayerIsDead) && !(flags & kPlayerDisplayModeB) &&
      (legs_of(p).get(map_object::flags) & kObjectLastFrame) && !(flags & kPlayerDeathSequenceDone)) {
    p.set(player_data::flags, uint16_t(p.get(player_data::flags) | kPlayerDeathSequenceDone));
    self.call(set_player_dead_shape, i, uint8_t(0));
    self.call(remove_dead_player_items, i);
  }
}

// set_player_dead_shape(player, dying): the body's dying animation (dying true) or its
// still dead shape, by the monster's dying action: the special deaths 8, 11 and 9 take
// the physics file's descriptors, the others the players' table in the team's colours.
VH_ROUTINE(set_player_dead_shape) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  const bool dying = uint8_t(ctx.r[4]) != 0;
  Ref<player_data> p = get_player(i);
  Ref<monster_data> m = get_monster(p.get(player_data::monster_index));
  const int16_t action = m.get(monster_data::action);
  const uint32_t physics = physics_globals.get();
  uint32_t descriptor;
  switch (action) {
    case kPlayerDyingAction8:
      descriptor = load<uint32_t>(physics + (dying ? kPhysicsAction8DyingShape : kPhysicsAction8DeadShape));
      break;
    case kPlayerDyingAction11:
      descriptor = load<uint32_t>(physics + (dying ? kPhysicsAction11DyingShape : kPhysicsAction11DeadShape));
      break;
    case kPlayerDyingAction9:
      descriptor = load<uint32_t>(physics + (dying ? kPhysicsAction9DyingShape : kPhysicsAction9DeadShape));
      break;
    default: {
      Ref<player_shape_table> shapes = get_player_shapes();
      int16_t shape;
      if (dying) {
        shape = action == kPlayerDyingHard ? shapes.get(player_shape_table::hard_dying_shape)
                                           : shapes.get(player_shape_table::dying_shape);
      } else {
        shape = action == kPlayerDyingHard ? shapes.get(player_shape_table::hard_dead_shape)
                                           : shapes.get(player_shape_table::dead_shape);
      }
      descriptor = player_shape_descriptor(p.get(player_data::team) & 0x3F, shapes.get(player_shape_table::collection), shape);
      break;
    }
  }
  const int16_t object = m.get(monster_data::object);
  if (dying) {
    self.call(set_object_shape_and_transfer_mode, object, descriptor, int16_t(-1));
  } else {
    self.call(randomize_object_sequence, object, descriptor);
  }
}

// mark_player_collections(load): the players' collection (stripped of what a game for one
// never shows), then the weapons', items' and interface's collections.
VH_ROUTINE(mark_player_collections) {
  const uint8_t load_them = uint8_t(ctx.r[3]);
  self.call(mark_collection, get_player_shapes().get(player_shape_table::collection), load_them);
  if (world().get(world_state_data::player_count) == 1 && load_them != 0) {
    self.call(strip_collection, get_player_shapes().get(player_shape_table::collection));
  }
  self.call(mark_weapon_collections, load_them);
  self.call(mark_item_collections, load_them);
  self.call(mark_interface_collections, load_them);
}

// walk_player_list(): the view passes to the next player, wrapping round, of the local
// player's team unless the game lets anyone watch any team. The walk ends at the latest on
// the local player; one round of the players that meets no such player (a local player
// outside the count, as a damaged saved game may give) leaves the view where it is.
VH_ROUTINE(walk_player_list) {
  int32_t i = current_player_index.get();
  bool found = false;
  for (int32_t steps = 0; steps < world().get(world_state_data::player_count); ++steps) {
    i = i + 1;
    if (i >= world().get(world_state_data::player_count)) i = 0;
    if (world().get(world_state_data::game_options) & kGameOptionWatchAnyTeam) {
      found = true;
      break;
    }
    if (get_player(i).get(player_data::team) == Ref<player_data>{local_player.get()}.get(player_data::team)) {
      found = true;
      break;
    }
    self.poll();
  }
  if (!found) i = current_player_index.get();
  if (i != current_player_index.get()) {
    self.call(set_current_player_index, int16_t(i));
    self.call(update_interface, int16_t(-1));
  }
}

// SetTrailerCamera(player): the camera 2,048 units behind the player and 408 above its eye,
// looking down, pulled in along the way back wherever the map stops it.
VH_ROUTINE(SetTrailerCamera) {
  Ref<player_data> p{ctx.r[3]};
  Frame<24> frame(self);
  Ref<point3d> start{frame.local(0)}, end{frame.local(8)}, crossing{frame.local(16)};
  const int16_t behind = int16_t(self.call(normalize_angle, int16_t(p.get(player_data::facing) + 256)));
  start.set(point3d::x, p.get(player_data::camera_x));
  start.set(point3d::y, p.get(player_data::camera_y));
  start.set(point3d::z, p.get(player_data::camera_z));
  end.set(point3d::x, start.get(point3d::x));
  end.set(point3d::y, start.get(point3d::y));
  end.set(point3d::z, start.get(point3d::z));
  self.call(translate_point2d, end.address, kTrailerCameraDistance, behind);
  end.set(point3d::z, int16_t(end.get(point3d::z) + kTrailerCameraRise));
  const int16_t first = p.get(player_data::camera_polygon);
  if (end.get(point3d::z) >= get_polygon(first).get(polygon_data::ceiling_height)) {
    end.set(point3d::z, int16_t(get_polygon(first).get(polygon_data::ceiling_height) - kTrailerCameraHeadroom));
  }
  p.set(player_data::camera_elevation_copy, kTrailerCameraElevation);
  // Stops the walk where it crosses the line: the camera stays on the near side.
  auto stop_at_crossing = [&] {
    end.set(point3d::x, crossing.get(point3d::x));
    end.set(point3d::y, crossing.get(point3d::y));
  };
  int16_t polygon = first;
  // A straight line enters each convex polygon once: past as many polygons as the level has,
  // the walk goes round lines and polygons that disagree (a damaged map) and stops as at a
  // solid line. (A height clamped at an opening leaves it inside the opening, so the next
  // pass goes through or stops.)
  int32_t entered = 0;
  for (;;) {
    const int16_t line = int16_t(self.call(find_line_crossed_leaving_polygon, polygon, start.address, end.address));
    if (line == -1) break;
    Ref<line_data> l = get_line(line);
    self.call(find_line_intersection, get_endpoint(l.get(line_data::endpoint0)).address_of(endpoint_data::vertex_x),
              get_endpoint(l.get(line_data::endpoint1)).address_of(endpoint_data::vertex_x), start.address,
              end.address, crossing.address);
    if (get_line(line).get(line_data::flags) & kLineSolid) {
      stop_at_crossing();
      break;
    }
    const int16_t next = int16_t(self.call(find_adjacent_polygon, polygon, line));
    if (next == -1) {
      // A passable line with nothing beyond it (a damaged map) stops the camera as a solid
      // one does.
      stop_at_crossing();
      break;
    }
    Ref<polygon_data> beyond = get_polygon(next);
    const int32_t z = end.get(point3d::z);
    const int32_t floor = beyond.get(polygon_data::floor_height);
    const int32_t ceiling = beyond.get(polygon_data::ceiling_height);
    if ((z >= ceiling || z <= floor) && ceiling - floor <= kTrailerCameraHeadroom) {
      // An opening too low to keep the headroom from both its floor and its ceiling (a
      // closed door): neither clamp can place the camera in it, so the walk ends here as
      // at a solid line.
      stop_at_crossing();
      break;
    }
    if (z >= ceiling) {
      end.set(point3d::z, int16_t(ceiling - kTrailerCameraHeadroom));
    } else if (z <= floor) {
      end.set(point3d::z, int16_t(floor + kTrailerCameraHeadroom));
    } else {
      const int32_t crossing_z = crossing.get(point3d::z);
      if (get_polygon(first).get(polygon_data::floor_height) < crossing_z &&
          crossing_z < get_polygon(first).get(polygon_data::ceiling_height)) {
        if (++entered > world().get(world_state_data::polygon_count)) {
          stop_at_crossing();
          break;
        }
        polygon = next;
      } else {
        stop_at_crossing();
        break;
      }
    }
    self.poll();
  }
  p.set(player_data::camera_x, end.get(point3d::x));
  p.set(player_data::camera_y, end.get(point3d::y));
  p.set(player_data::camera_z, end.get(point3d::z));
  p.set(player_data::camera_polygon, polygon);
}

// SetMonsterCamera(player): the camera at the first monster hunting the player, at the
// player's eye height above the monster's feet, looking at the player. With none hunting
// it the player's own camera stays.
VH_ROUTINE(SetMonsterCamera) {
  Ref<player_data> p{ctx.r[3]};
  int32_t hunter = -1;
  for (int32_t m = 0; m < kMaximumMonsters; ++m) {
    Ref<monster_data> monster = get_monster(m);
    const int16_t mode = monster.get(monster_data::mode);
    if ((monster.get(monster_data::flags) & kMonsterUsed) && monster.get(monster_data::type) != 0 &&
        (mode == 1 || mode == 2) && monster.get(monster_data::target) == p.get(player_data::monster_index)) {
      hunter = m;
      break;
    }
    self.poll();
  }
  if (hunter == -1) return;
  Ref<map_object> o = get_object(get_monster(hunter).get(monster_data::object));
  const int32_t eye = p.get(player_data::camera_z) - p.get(player_data::z);
  p.set(player_data::camera_x, o.get(map_object::x));
  p.set(player_data::camera_y, o.get(map_object::y));
  p.set(player_data::camera_z, int16_t(o.get(map_object::z) + eye));
  p.set(player_data::camera_polygon, o.get(map_object::polygon));
  p.set(player_data::camera_elevation_copy, 0);
  const int16_t facing = int16_t(self.call(CalcDirection, o.address, p.address_of(player_data::x)));
  p.set(player_data::camera_facing_copy, facing);
}
