// Hurting monsters: knock-back, immunities and weaknesses, freezing, blood, the choice of a
// dying action; what the other monsters do when one dies; and the end of a death (dropped
// items, the corpse, the freed slot).
#include "game/actors/items.h"
#include "game/actors/monster_behaviour.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/render/shapes.h"
#include "game/world/map.h"
#include "game/world/objects.h"

namespace game {
namespace {
Ref<monster_definition> damage_definition_of(Ref<monster_data> m) { return get_monster_definition(m.get(monster_data::type)); }
Ref<map_object> damage_object_of(Ref<monster_data> m) { return get_object(m.get(monster_data::object)); }
bool is_active(Ref<monster_data> m) { return (m.get(monster_data::flags) & kMonsterActive) != 0; }
bool dying(int32_t action) {
  return action == kActionDyingHard || action == kActionDyingSoft || action == kActionDyingFlaming ||
         action == kActionHitType1 || action == kActionFrozenKilled;
}
constexpr int32_t kDamageFriendly = 1;
// A definition flag: a death by definition is soft even with a hard dying shape.
constexpr uint32_t kMonsterDiesSoftly = 0x00004000;

// Damage types with effects of their own.
constexpr int16_t kDamageBurst = 0, kDamageType1 = 1, kDamageFreezes = 2, kDamageAlongTheShot = 4, kDamageFlames = 6,
                  kDamageByDefinition = 9;
// A damage type's bit in an immunity or weakness mask: none for types of 32 or more.
uint32_t type_bit(int32_t type) { return uint32_t(type) < 32 ? 1u << type : 0u; }

uint32_t projectile_definition_address(int32_t type) { return get_projectile_definition(type).address; }
// The item kind of a type (item_definition: 68 bytes, kind at +48).
constexpr uint32_t kItemKind = 48;
constexpr int16_t kItemKindPlacedAtTheBody = 7;

// A point at the monster's object, raised by its height; the shrapnel starts there.
void body_point(Routine& self, uint32_t point, Ref<monster_data> m, Ref<map_object> o, int16_t t) {
  Ref<point3d> p{point};
  p.set(point3d::x, o.get(map_object::x));
  p.set(point3d::y, o.get(map_object::y));
  int32_t h = s16(self.call(get_monster_height, m.address, damage_definition_of(m).address, t));
  p.set(point3d::z, int16_t(o.get(map_object::z) + h));
}

// The monster's death projectiles: five in random directions from its body.
template <class F>
void death_shrapnel(Routine& self, F& frame, uint32_t point, Ref<monster_data> m, Ref<map_object> o, int16_t t) {
  body_point(self, point, m, o, t);
  frame.call(CreateShrapnel, damage_definition_of(m).get(monster_definition::death_projectile_type), int16_t(5), int16_t(-1),
             int16_t(-1), o.get(map_object::polygon), int16_t(-1), int16_t(-1), int16_t(256), point);
}
}  // namespace
}  // namespace game

// damage_monster(target, aggressor or -1, aggressor type, &epicentre, &damage, impulse):
// every hurt to a monster or a player's body.
VH_ROUTINE(damage_monster) {
  int16_t t = int16_t(ctx.r[3]), a = int16_t(ctx.r[4]), aggressor_type = int16_t(ctx.r[5]);
  uint32_t epicentre = ctx.r[6], damage = ctx.r[7];
  int32_t impulse = s16(ctx.r[8]);
  Frame<8, 9> frame(self);
  uint32_t point = frame.local(0);
  Ref<monster_data> m = get_monster(t);
  Ref<monster_definition> d = damage_definition_of(m);
  Ref<map_object> o = damage_object_of(m);
  Ref<damage_definition> dd{damage};
  auto aggressor = [&] { return get_monster(a); };
  auto aggressor_is_player = [&] { return a != -1 && aggressor().get(monster_data::type) == 0; };

  // The damage stays 32-bit throughout: the credit and the freeze points take it whole.
  int32_t amount = int32_t(self.call(calculate_damage, damage));
  if (impulse != 0) {
    Ref<point3d> e{epicentre};
    int16_t direction = int16_t(self.call(arctangent, int16_t(o.get(map_object::x) - e.get(point3d::x)),
                                          int16_t(o.get(map_object::y) - e.get(point3d::y))));
    int32_t magnitude = impulse + divw(2400 - o.get(map_object::mass), 16);
    self.call(CalcAccurateVelocityVector, direction, int16_t(dd.get(damage_definition::type) == kDamageBurst ? 15 : 0),
              int16_t(magnitude), o.address_of(map_object::velocity_x));
  }
  if (m.get(monster_data::type) != 0 && (m.get(monster_data::flags) & kMonsterAmbush) && aggressor_is_player())
    m.set(monster_data::flags, uint16_t((m.get(monster_data::flags) & ~kMonsterAmbush) | kMonsterBerserk));
  if (d.get(monster_definition::immunities) & type_bit(dd.get(damage_definition::type))) return;
  if (d.get(monster_definition::weaknesses) & type_bit(dd.get(damage_definition::type))) amount = wrap_mul(amount, 2);
  if (a != -1 && s16(self.call(get_monster_attitude, a, t)) == kDamageFriendly)
    self.call(play_object_sound, aggressor().get(monster_data::object),
              damage_definition_of(aggressor()).get(monster_definition::apology_sound));
  // A monster of the players' type that is no player's body has no player to hurt: it is
  // hurt as a monster.
  if (m.get(monster_data::type) == 0 && is_player_body(t)) {
    self.call(damage_player, t, a, aggressor_type, damage);
    return;
  }

  if (!is_active(m)) self.call(activate_monster, t);
  if (aggressor_is_player()) {
    int32_t p = s16(self.call(monster_index_to_player_index, a));
    int32_t vitality = m.get(monster_data::vitality);
    // An aggressor of the players' type that is no player's body (the answer is then the
    // player count) is credited nothing, as a monster.
    if (is_player_in_game(p)) {
      Ref<player_data> player = get_player(p);
      player.set(player_data::monster_damage_given,
                 wrap_add(player.get(player_data::monster_damage_given), vitality > amount ? vitality : amount));
    }
  }
  int32_t type = dd.get(damage_definition::type);
  if (type == kDamageFreezes && m.get(monster_data::action) != kActionFrozen) {
    m.set(monster_data::freeze, wrap_add(m.get(monster_data::freeze), wrap_mul(2, amount)));
    if (m.get(monster_data::freeze) >= m.get(monster_data::vitality)) {
      m.set(monster_data::freeze, 240);
      self.call(set_monster_action, t, int16_t(kActionFrozen));
    }
  }
  if (type == kDamageType1) self.call(set_monster_action, t, int16_t(kActionHitType1));
  int32_t old = m.get(monster_data::vitality);
  // The hit that froze a monster does it no harm; any other hit on a frozen monster kills.
  if (m.get(monster_data::action) == kActionFrozen) {
    if (type != kDamageFreezes) m.set(monster_data::vitality, 0);
  } else {
    m.set(monster_data::vitality, int16_t(wrap_sub(old, amount)));
  }

  int16_t blood = d.get(monster_definition::blood_projectile_type);
  if (blood != -1 && (type == kDamageAlongTheShot || type == kDamageBurst)) {
    int16_t count, direction = -1, elevation = -1;
    if (type == kDamageAlongTheShot) {
      count = 1;
      direction = int16_t(self.call(CalcDirection, epicentre, o.address));
      elevation = int16_t(self.call(CalcElevation, epicentre, o.address));
    } else {
      count = int16_t(5 | (self.call(random) & 0x0A));
    }
    body_point(self, point, m, o, t);
    frame.call(CreateShrapnel, d.get(monster_definition::blood_projectile_type), count, t, m.get(monster_data::type),
               o.get(map_object::polygon), direction, elevation, int16_t(-1), point);
  }

  if (m.get(monster_data::vitality) > 0) {
    if (m.get(monster_data::action) != kActionFrozen) {
      int32_t half = d.get(monster_definition::vitality) >> 1;
      int16_t event = int16_t(old > half && m.get(monster_data::vitality) < half ? 2 : 1);
      self.call(AffectMorale, t, m.address, d.address, event);
      self.call(set_monster_action, t, int16_t(kActionBeingHit));
      if (a != -1) self.call(switch_target_check, t, a, amount);
      if (aggressor_is_player() && s16(self.call(get_monster_attitude, t, a)) == kDamageFriendly)
        self.call(play_object_sound, m.get(monster_data::object), d.get(monster_definition::friendly_fire_sound));
    }
  } else if (!dying(m.get(monster_data::action))) {
    if (m.get(monster_data::action) == kActionFrozen) {
      self.call(set_monster_action, t, int16_t(kActionFrozenKilled));
      int16_t death = d.get(monster_definition::death_projectile_type);
      if (death != -1) {
        // The pieces of a frozen monster take its collection's last colour table.
        uint32_t pd = projectile_definition_address(death);
        uint32_t collection = self.call(get_collection_definition, int16_t(d.get(monster_definition::collection) & 0x3FF));
        int32_t tables = Ref<collection_definition>{collection}.get(collection_definition::clut_count);
        store<uint16_t>(pd, uint16_t((uint32_t(tables - 1) & 0x3F) << 10 | (load<uint16_t>(pd) & 0x3FF)));
        death_shrapnel(self, frame, point, m, o, t);
      }
    } else {
      auto by_definition = [&] {
        return (d.get(monster_definition::hard_dying_shape) == -1 || (d.get(monster_definition::flags) & kMonsterDiesSoftly))
                   ? kActionDyingSoft
                   : kActionDyingHard;
      };
      int16_t action;
      if (type == kDamageFlames) {
        action = kActionDyingFlaming;
        self.call(play_object_sound, m.get(monster_data::object), d.get(monster_definition::flaming_sound));
      } else if (type == kDamageBurst) {
        action = kActionDyingHard;
      } else if (type == kDamageByDefinition) {
        action = by_definition();
      } else if (!(d.get(monster_definition::weaknesses) & type_bit(type)) && d.get(monster_definition::soft_dying_shape) != -1) {
        action = kActionDyingSoft;
      } else {
        action = by_definition();
      }
      if (action == kActionDyingHard && d.get(monster_definition::death_projectile_type) != -1) {
        // The pieces of a hard death take the monster's colour table.
        uint32_t pd = projectile_definition_address(d.get(monster_definition::death_projectile_type));
        store<uint16_t>(pd, uint16_t((d.get(monster_definition::collection) & 0x3C00) | (load<uint16_t>(pd) & 0x3FF)));
        death_shrapnel(self, frame, point, m, o, t);
      }
      self.call(set_monster_action, t, action);
    }
    if (m.get(monster_data::action) != kActionFrozen) {
      self.call(monster_died, t);
      if (aggressor_is_player()) {
        int16_t p = int16_t(self.call(monster_index_to_player_index, a));
        if (is_player_in_game(p)) {  // not for a body of no player, as for a monster
          Ref<player_data> player = get_player(p);
          player.set(player_data::monster_kills_given, int16_t(player.get(player_data::monster_kills_given) + 1));
          if (game_is_networked.get() != 0) self.call(mark_access_display_as_dirty, p);
        }
      }
    }
  }
}

// monster_died(monster): its projectiles lose their owner and target, it stops fighting,
// and every monster locked on it looks for another target or gives up.
VH_ROUTINE(monster_died) {
  int16_t i = int16_t(ctx.r[3]);
  Ref<monster_data> m = get_monster(i);
  if (m.get(monster_data::type) != 0) self.call(orphan_projectiles, i);
  if (is_active(m)) self.call(set_monster_mode, i, int16_t(kMonsterUnlocked), int16_t(-1));
  for (int16_t j = 0; j < kMaximumMonsters; ++j, self.poll()) {
    Ref<monster_data> other = get_monster(j);
    uint16_t flags = other.get(monster_data::flags);
    if (!(flags & kMonsterUsed) || !(flags & kMonsterActive) || other.get(monster_data::target) != i) continue;
    int16_t k = int16_t(self.call(find_closest_appropriate_target, j, uint8_t(1)));
    other.set(monster_data::target, -1);
    self.call(monster_needs_path, j, int16_t(0));
    self.call(play_object_sound, other.get(monster_data::object), damage_definition_of(other).get(monster_definition::lost_target_sound));
    if (k == -1) {
      if (other.get(monster_data::action) == kActionWaitingToAttackAgain)
        self.call(set_monster_action, j, int16_t(kActionMoving));
      self.call(set_monster_mode, j, int16_t(kMonsterUnlocked), int16_t(-1));
    } else {
      self.call(change_monster_target, j, k);
    }
  }
}

// kill_monster(monster): the end of a dying animation. The monster drops what it carried,
// leaves its dead shape as debris (nothing in a network game, or when its death has no dead
// shape), and its slot is freed.
VH_ROUTINE(kill_monster) {
  int16_t i = int16_t(ctx.r[3]);
  Frame<16> frame(self);
  uint32_t location = frame.local(0);
  Ref<monster_data> m = get_monster(i);
  Ref<monster_definition> d = damage_definition_of(m);
  Ref<map_object> o = damage_object_of(m);
  uint32_t c = d.get(monster_definition::collection);
  uint32_t physics = physics_globals.get();
  uint32_t shape;
  switch (m.get(monster_data::action)) {
    case kActionHitType1: {
      int32_t s = d.get(monster_definition::type1_dead_shape);
      shape = s == -1 ? load<uint32_t>(physics + kPhysicsType1DeadShape) : (c << 10 | uint32_t(s));
      break;
    }
    case kActionDyingSoft: shape = c << 10 | uint32_t(d.get(monster_definition::soft_dead_shapes)); break;
    case kActionDyingHard: shape = c << 10 | uint32_t(d.get(monster_definition::hard_dead_shapes)); break;
    case kActionDyingFlaming: {
      int32_t s = d.get(monster_definition::flaming_dead_shape);
      shape = s == -1 ? load<uint32_t>(physics + kPhysicsFlamingDeadShape) : (c << 10 | uint32_t(s));
      break;
    }
    case kActionFrozenKilled: {
      int32_t s = d.get(monster_definition::hard_dead_shapes);
      if (s == -1) {
        shape = uint32_t(-1);
      } else {
        uint32_t collection = self.call(get_collection_definition, int16_t(c & 0x3FF));
        int32_t tables = Ref<collection_definition>{collection}.get(collection_definition::clut_count);
        shape = ((uint32_t(tables - 1) & 0x3F) << 10 | (c & 0x3FF)) << 10 | uint32_t(s);
      }
      break;
    }
    default:
      // A death whose dying shape was missing has no dead shape: the body goes.
      shape = uint32_t(-1);
      break;
  }

  for (int32_t s = 0; s < 5; ++s, self.poll()) {
    int16_t item = d.get(monster_definition::carried_item_types, uint32_t(s));
    if (item == -1) continue;
    if (s > 0 && int32_t(u16(self.call(random)) % 100) >= 100 - 16 * s) continue;
    item = d.get(monster_definition::carried_item_types, uint32_t(s));
    Ref<object_location> loc{location};
    int16_t kind = load<int16_t>(get_item_definition(item).address + kItemKind);
    if (kind == kItemKindPlacedAtTheBody) {
      loc.set(object_location::x, o.get(map_object::x));
      loc.set(object_location::y, o.get(map_object::y));
      loc.set(object_location::z, o.get(map_object::z));
      loc.set(object_location::polygon_index, o.get(map_object::polygon));
      loc.set(object_location::facing, 497);
      loc.set(object_location::flags, 0);
      self.call(new_item, location, item);
    } else {
      self.call(random_point_on_circle, o.address, o.get(map_object::polygon), d.get(monster_definition::radius), location,
                loc.address_of(object_location::polygon_index));
      int16_t polygon = loc.get(object_location::polygon_index);
      if (polygon == -1) continue;
      int16_t ptype = get_polygon(polygon).get(polygon_data::type);
      if (ptype == 1 || ptype == 2 || ptype == kPolygonPlatform || ptype == 10) continue;
      loc.set(object_location::z, 0);
      loc.set(object_location::facing, 0);
      loc.set(object_location::flags, 0);
      self.call(new_item, location, d.get(monster_definition::carried_item_types, uint32_t(s)));
    }
  }

  int16_t object = m.get(monster_data::object);
  if (shape == uint32_t(-1) || game_is_networked.get() != 0) {
    self.call(remove_map_object, object);
  } else {
    self.call(turn_object_to_shit, object);
    if (self.call(randomize_object_sequence, object, shape) == 0) {
      o.set(map_object::shape, shape);
      o.set(map_object::sequence, 1);
    }
  }
  if (m.get(monster_data::flags) & kMonsterTypeRaised) m.set(monster_data::type, int16_t(m.get(monster_data::type) - 1));
  if (m.get(monster_data::flags) & kMonsterTypeLowered) m.set(monster_data::type, int16_t(m.get(monster_data::type) + 1));
  self.call(object_was_just_destroyed, int16_t(kObjectOwnerMonster), m.get(monster_data::type));
  if (m.get(monster_data::path) != -1) {
    self.call(delete_path, m.get(monster_data::path));
    m.set(monster_data::path, -1);
  }
  m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) & ~kMonsterUsed));
}
