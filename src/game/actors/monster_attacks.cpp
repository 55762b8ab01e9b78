// How a monster sees and fights: whether it can see another monster, when it attacks, and
// the projectiles its attacks fire (directly or as a weapon's volley).
#include "game/actors/monster_behaviour.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/world/map.h"
#include "game/world/objects.h"

namespace game {
namespace {
Ref<monster_definition> attacks_definition_of(Ref<monster_data> m) { return get_monster_definition(m.get(monster_data::type)); }
Ref<map_object> attacks_object_of(Ref<monster_data> m) { return get_object(m.get(monster_data::object)); }
bool fighting(Ref<monster_data> m) {
  int32_t mode = m.get(monster_data::mode);
  return (m.get(monster_data::flags) & kMonsterActive) && (mode == kMonsterLocked || mode == kMonsterLosingLock);
}
int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

// The weapon definition (96 bytes) a weapon attack fires through.
constexpr uint32_t kWeaponFlags = 4, kWeaponRounds = 60, kWeaponFiringSound = 72, kWeaponProjectileType = 84,
                   kWeaponProjectilesPerShot = 94;
constexpr uint16_t kWeaponMultipliesRepetitions = 0x0001, kWeaponSpreads = 0x0008, kWeaponVolleyByRounds = 0x0800,
                   kWeaponSoundPerProjectile = 0x1000;
uint32_t attacks_weapon_of(int32_t type) {
  return get_weapon_definition(type)
      .address;
}

constexpr uint16_t kAttackThroughWeapon = 0x0001;
constexpr uint32_t kMeleeAttackOffset = 178, kRangedAttackOffset = 196;
constexpr uint32_t kPlayerFrozenTimer = 94;  // player_data +94 (s16)
constexpr int32_t kFriendly = 1, kAttacksHostile = 2;

// Room for a point3d (6 bytes) at each of these frame offsets.
constexpr uint32_t kOrigin = 0, kDestination = 8, kVector = 16, kObstruction = 24, kPointFrameBytes = 28;
}  // namespace
}  // namespace game

// clear_line_of_sight(viewer, target, full circle) -> 1 when the viewer sees the target:
// within its field of view (unless full circle), its visual range (the shorter dark range
// for a dim target), and with nothing but windows into clear polygons between them.
VH_ROUTINE(clear_line_of_sight) {
  int16_t v = int16_t(ctx.r[3]), t = int16_t(ctx.r[4]);
  bool full_circle = uint8_t(ctx.r[5]) != 0;
  Ref<monster_data> viewer = get_monster(v);
  Ref<map_object> ov = attacks_object_of(viewer), ot = attacks_object_of(get_monster(t));
  Ref<monster_definition> d = attacks_definition_of(viewer);
  int32_t dx = s16(uint32_t(ot.get(map_object::x) - ov.get(map_object::x)));
  int32_t dy = s16(uint32_t(ot.get(map_object::y) - ov.get(map_object::y)));
  int32_t dz = s16(uint32_t(ot.get(map_object::z) - ov.get(map_object::z)));
  int32_t ax = abs32(dx), ay = abs32(dy);
  int32_t distance = ax > ay ? ax + (ay >> 1) : ay + (ax >> 1);
  bool visible = true;
  if (!full_circle) {
    int32_t angle = s16(self.call(arctangent, int16_t(dx), int16_t(dy)));
    // The difference is not wrapped: an angle just past 0 against a facing just short of
    // 512 passes through the "512 - arc" side.
    int32_t difference = abs32(angle - ov.get(map_object::facing));
    int32_t arc = d.get(monster_definition::half_visual_arc);
    if (difference > arc && difference < kFullCircle - arc) visible = false;
    int32_t elevation = s16(self.call(arctangent, int16_t(distance), int16_t(abs32(dz))));
    int32_t vertical = d.get(monster_definition::half_vertical_visual_arc);
    if (elevation >= vertical && elevation < kFullCircle - vertical) visible = false;
  }
  int32_t mode = ot.get(map_object::transfer_mode);
  if ((mode == 2 || mode == 3) && distance > d.get(monster_definition::dark_visual_range)) visible = false;
  if (visible) {
    if (distance > d.get(monster_definition::visual_range)) {
      visible = false;
    } else {
      int32_t polygon = ov.get(map_object::polygon);
      // A straight line enters each convex polygon once: a longer walk, or a window with
      // nothing beyond it, means the target is not seen.
      for (int32_t steps = 0;; ++steps) {
        if (steps > world().get(world_state_data::polygon_count)) {
          visible = false;
          break;
        }
        int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(polygon), ov.at(map_object::location).address,
                                     ot.at(map_object::location).address));
        if (line == -1) {
          visible = polygon == ot.get(map_object::polygon);
          break;
        }
        if (get_line(line).get(line_data::flags) & kLineTransparent) {
          polygon = s16(self.call(find_adjacent_polygon, int16_t(polygon), int16_t(line)));
          if (polygon == -1 || (get_polygon(polygon).get(polygon_data::flags) & kPolygonOpaque)) visible = false;
        } else {
          visible = false;
        }
        if (!visible) break;
        self.poll();
      }
    }
  }
  ctx.r[3] = visible ? 1 : 0;
}

// try_monster_attack(monster) -> non-zero when it chose to attack (or to close in on a
// frozen target). A melee or ranged attack starts only when a test shot would hit a hostile;
// an ambusher springs only on a target that faces it from close by or has turned away.
VH_ROUTINE(try_monster_attack) {
  int16_t i = int16_t(ctx.r[3]);
  Frame<kPointFrameBytes> frame(self);
  uint32_t origin = frame.local(kOrigin), destination = frame.local(kDestination), vector = frame.local(kVector);
  uint32_t obstruction = frame.local(kObstruction);
  store<int16_t>(obstruction, -1);
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = attacks_object_of(m);
  Ref<monster_definition> d = attacks_definition_of(m);
  int32_t na = -1, r = -1, angle = 0;
  uint32_t attack = 0;
  if (fighting(m)) {
    int16_t target = m.get(monster_data::target);
    Ref<monster_data> tm = get_monster(target);
    Ref<map_object> ot = attacks_object_of(tm);
    for (uint32_t k = 0; k < 6; k += 2) store<int16_t>(origin + k, load<int16_t>(o.address + k));
    for (uint32_t k = 0; k < 6; k += 2) store<int16_t>(destination + k, load<int16_t>(ot.address + k));
    int32_t distance = s16(self.call(distance2d, o.address, ot.address));
    angle = s16(self.call(arctangent, int16_t(ot.get(map_object::x) - o.get(map_object::x)),
                          int16_t(ot.get(map_object::y) - o.get(map_object::y))));
    m.set(monster_data::shot_clear, 0);
    bool in_field = true;
    if (d.get(monster_definition::flags) & kMonsterAttacksOnlyInFront) {
      int32_t off = (angle - o.get(map_object::facing)) & (kFullCircle - 1);
      in_field = off < 192 || off > 320;
    }
    if (in_field) {
      int32_t action = m.get(monster_data::action);
      if (action == kActionMeleeAttack || action == kActionRangedAttack) {
        na = action;
      } else {
        if (d.get(monster_definition::ranged_attack_type) != -1 && distance < d.get(monster_definition::ranged_attack_range))
          na = kActionRangedAttack;
        if (d.get(monster_definition::melee_attack_type) != -1 && distance < d.get(monster_definition::melee_attack_range)) {
          na = kActionMeleeAttack;
          // A definition with no ranged attack (a damaged physics file) rolls all the same and
          // keeps to its melee attack: a ranged attack of type -1 has no projectile to aim.
          if ((d.get(monster_definition::flags) & kMonsterRangedInMelee) && (self.call(random) & 1) &&
              d.get(monster_definition::ranged_attack_type) != -1)
            na = kActionRangedAttack;
        }
      }
      // No shooting at a frozen target that can be struck close up.
      if (na == kActionRangedAttack && d.get(monster_definition::melee_attack_type) != -1) {
        int32_t p = -1;
        if (tm.get(monster_data::type) == 0) {
          p = s16(self.call(monster_index_to_player_index, target));
          // A target of the players' type that is no player's body (the answer is then the
          // player count) is frozen as a monster is.
          if (!is_player_in_game(p)) p = -1;
        }
        if (p == -1) {
          if (tm.get(monster_data::action) == kActionFrozen) na = kActionMoving;
        } else {
          if (load<int16_t>(get_player(p).address + kPlayerFrozenTimer) > 0) na = kActionMoving;
        }
      }
      if (na == kActionMoving) {
        self.call(set_monster_action, i, int16_t(kActionMoving));
      } else if (na == kActionMeleeAttack || na == kActionRangedAttack) {
        attack = d.address + (na == kActionMeleeAttack ? kMeleeAttackOffset : kRangedAttackOffset);
        Ref<attack_definition> a{attack};
        int16_t polygon = int16_t(self.call(position_monster_projectile, i, m.get(monster_data::target), attack, origin,
                                            destination, vector, int16_t(angle)));
        if (frame.call(preflight_projectile, origin, polygon, destination, a.get(attack_definition::error),
                       a.get(attack_definition::type), i, m.get(monster_data::type), obstruction) != 0 &&
            load<int16_t>(obstruction) != -1 &&
            s16(self.call(get_monster_attitude, i, load<int16_t>(obstruction))) == kAttacksHostile) {
          r = a.get(attack_definition::repetitions);
          m.set(monster_data::shot_clear, 1);
        }
      }
    }
    // An ambusher waits for a target that looks at it from close by, or that looks away.
    if ((m.get(monster_data::flags) & kMonsterAmbush) && r != -1) {
      int32_t o2 = s16(self.call(normalize_angle, int16_t(ot.get(map_object::facing) - o.get(map_object::facing))));
      if (o2 >= 129 && o2 <= 383) {
        if (o2 >= 241 && o2 <= 271 && s16(self.call(distance2d, o.address, ot.address)) < 2048) {
          m.set(monster_data::flags, uint16_t((m.get(monster_data::flags) & ~kMonsterAmbush) | kMonsterBerserk));
        } else {
          r = -1;
        }
      }
    }
  }
  if (r == -1) {
    m.set(monster_data::ticks_since_attack, 0);
    int16_t in_the_way = load<int16_t>(obstruction);
    if (in_the_way != -1 && s16(self.call(get_monster_attitude, i, in_the_way)) == kFriendly &&
        get_monster(in_the_way).get(monster_data::type) == 0)
      self.call(play_object_sound, m.get(monster_data::object), d.get(monster_definition::clear_sound));
  } else {
    o.set(map_object::facing, int16_t(angle));
    if (m.get(monster_data::action) != na) {
      self.call(set_monster_action, i, int16_t(na));
      Ref<attack_definition> a{attack};
      if ((a.get(attack_definition::flags) & kAttackThroughWeapon) &&
          (load<uint16_t>(attacks_weapon_of(a.get(attack_definition::type)) + kWeaponFlags) & kWeaponMultipliesRepetitions))
        r = wrap_mul(r, int32_t(u16(self.call(random)) % 5 + 5));
      m.set(monster_data::attack_repetitions, int16_t(r));
    }
  }
  ctx.r[3] = na != -1 ? 1 : 0;
}

// execute_monster_attack(monster): the key frame of an attack fires its shot at the target
// (a weapon attack fires the weapon's volley).
VH_ROUTINE(execute_monster_attack) {
  int16_t i = int16_t(ctx.r[3]);
  Ref<monster_data> m = get_monster(i);
  if (!fighting(m)) return;
  Ref<monster_definition> d = attacks_definition_of(m);
  uint32_t attack =
      d.address + (m.get(monster_data::action) == kActionMeleeAttack ? kMeleeAttackOffset : kRangedAttackOffset);
  Ref<attack_definition> a{attack};
  if (a.get(attack_definition::flags) & kAttackThroughWeapon) {
    self.call(fire_monster_weapon, i, attack);
    return;
  }
  Frame<kPointFrameBytes, 11> frame(self);
  uint32_t origin = frame.local(kOrigin), vector = frame.local(kVector);
  Ref<map_object> o = attacks_object_of(m);
  Ref<map_object> ot = attacks_object_of(get_monster(m.get(monster_data::target)));
  o.set(map_object::facing, int16_t(self.call(CalcDirection, o.address, ot.address)));
  int16_t polygon = int16_t(self.call(position_monster_projectile, i, m.get(monster_data::target), attack, origin,
                                      uint32_t(0), vector, o.get(map_object::facing)));
  if (polygon == -1) return;
  frame.call(new_projectile, origin, polygon, vector, a.get(attack_definition::error), a.get(attack_definition::type), i,
             m.get(monster_data::type), m.get(monster_data::target), int32_t(0x10000), int32_t(-1), int16_t(-1));
}

// fire_monster_weapon(monster, attack): the weapon's volley (its projectiles per shot, times
// its rounds for some weapons), fanned out around the facing for a spreading weapon.
VH_ROUTINE(fire_monster_weapon) {
  int16_t i = int16_t(ctx.r[3]);
  uint32_t attack = ctx.r[4];
  Frame<kPointFrameBytes, 11> frame(self);
  uint32_t origin = frame.local(kOrigin), vector = frame.local(kVector);
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = attacks_object_of(m);
  Ref<attack_definition> a{attack};
  uint32_t w = attacks_weapon_of(a.get(attack_definition::type));
  int32_t count = load<int16_t>(w + kWeaponProjectilesPerShot);
  if (load<uint16_t>(w + kWeaponFlags) & kWeaponVolleyByRounds) count = wrap_mul(count, load<int16_t>(w + kWeaponRounds));
  if (load<int16_t>(w + kWeaponProjectilesPerShot) == 0) count = 1;
  int16_t polygon = -1;
  if (!(load<uint16_t>(w + kWeaponFlags) & kWeaponSpreads)) {
    polygon = int16_t(self.call(position_monster_projectile, i, m.get(monster_data::target), attack, origin, uint32_t(0),
                                vector, o.get(map_object::facing)));
    if (polygon == -1) return;
  }
  while (count > 0) {
    int32_t n = count;
    count = n - 1;
    if (load<uint16_t>(w + kWeaponFlags) & kWeaponSpreads) {
      // Odd shots go out to one side, even ones to the other, the last straight ahead;
      // the facing is brought back into the circle before the tables are read.
      int32_t facing = o.get(map_object::facing) + ((n & 1) ? n - 1 : -n);
      facing = s16(self.call(normalize_angle, int16_t(facing)));
      polygon = int16_t(self.call(position_monster_projectile, i, m.get(monster_data::target), attack, origin, uint32_t(0),
                                  vector, int16_t(facing)));
      if (polygon == -1) return;
    }
    int32_t left = -1;
    if (load<uint16_t>(w + kWeaponFlags) & kWeaponSoundPerProjectile) {
      self.call(play_object_sound, m.get(monster_data::object), load<int16_t>(w + kWeaponFiringSound));
      left = count;
    }
    frame.call(new_projectile, origin, polygon, vector, a.get(attack_definition::error),
               load<int16_t>(w + kWeaponProjectileType), i, m.get(monster_data::type), m.get(monster_data::target),
               int32_t(0x10000), left, int16_t(-1));
    self.poll();
  }
  if (!(load<uint16_t>(w + kWeaponFlags) & kWeaponSoundPerProjectile))
    self.call(play_object_sound, m.get(monster_data::object), load<int16_t>(w + kWeaponFiringSound));
}

// position_monster_projectile(monster, target, attack, &origin, &destination or 0, &vector,
// facing) -> the muzzle's polygon, or -1 outside the map. Aimed (with a destination): at
// three quarters of the target's height, the slope kept in aim_slope for unaimed shots.
VH_ROUTINE(position_monster_projectile) {
  int16_t i = int16_t(ctx.r[3]), target = int16_t(ctx.r[4]);
  Ref<attack_definition> a{ctx.r[5]};
  Ref<point3d> origin{ctx.r[6]}, vector{ctx.r[8]};
  uint32_t destination_address = ctx.r[7];
  int32_t facing = s16(ctx.r[9]);
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = attacks_object_of(m);
  origin.set(point3d::x, o.get(map_object::x));
  origin.set(point3d::y, o.get(map_object::y));
  origin.set(point3d::z, int16_t(o.get(map_object::z) + a.get(attack_definition::muzzle_height)));
  if (destination_address == 0) {
    vector.set(point3d::x, int16_t(trig_entry(cosine_table.get(), facing)));
    vector.set(point3d::y, int16_t(trig_entry(sine_table.get(), facing)));
    vector.set(point3d::z, m.get(monster_data::aim_slope));
  } else {
    Ref<point3d> destination{destination_address};
    Frame<4> frame(self);
    self.call(get_monster_dimensions, target, frame.local(0), frame.local(2));
    int32_t h = load<int16_t>(frame.local(2));
    Ref<map_object> ot = attacks_object_of(get_monster(target));
    destination.set(point3d::x, ot.get(map_object::x));
    destination.set(point3d::y, ot.get(map_object::y));
    destination.set(point3d::z, int16_t(ot.get(map_object::z) + (h >> 1) + (h >> 2)));
    int32_t vx = s16(uint32_t(destination.get(point3d::x) - origin.get(point3d::x)));
    int32_t vy = s16(uint32_t(destination.get(point3d::y) - origin.get(point3d::y)));
    int32_t vz = s16(uint32_t(destination.get(point3d::z) - origin.get(point3d::z)));
    vector.set(point3d::x, int16_t(vx));
    vector.set(point3d::y, int16_t(vy));
    vector.set(point3d::z, int16_t(vz));
    int32_t flat = s16(self.call(isqrt, uint32_t(wrap_add(wrap_mul(vx, vx), wrap_mul(vy, vy)))));
    m.set(monster_data::aim_slope, int16_t(flat == 0 ? 0 : divw(vz << 10, flat)));
  }
  ctx.r[3] = uint32_t(s16(self.call(find_new_object_polygon, o.address, origin.address, o.get(map_object::polygon))));
}
