// Who a monster fights: its attitude to another, the nearest visible enemy, switching to a
// new target, and whether a monster that was hit or bumped turns on the one who did it.
#include "game/actors/monster_behaviour.h"
#include "game/network/network.h"
#include "game/world/objects.h"

namespace game {
namespace {
Ref<monster_definition> targeting_definition_of(Ref<monster_data> m) { return get_monster_definition(m.get(monster_data::type)); }
uint32_t class_of(int32_t monster) { return targeting_definition_of(get_monster(monster)).get(monster_definition::monster_class); }
bool targeting_is_active(Ref<monster_data> m) { return (m.get(monster_data::flags) & kMonsterActive) != 0; }
bool targeting_locked(Ref<monster_data> m) {
  int32_t mode = m.get(monster_data::mode);
  return targeting_is_active(m) && (mode == kMonsterLocked || mode == kMonsterLosingLock);
}
// Dying, dead or frozen to death: never a target, never made to switch.
bool out_of_the_fight(int32_t action) {
  return action == kActionDyingHard || action == kActionDyingSoft || action == kActionDyingFlaming ||
         action == kActionHitType1 || action == kActionFrozenKilled;
}
constexpr int32_t kNeutral = 0, kTargetingFriendly = 1, kTargetingHostile = 2;
}  // namespace
}  // namespace game

// get_monster_attitude(monster, other) -> 2 hostile (an enemy class, berserk, or its own
// target), 1 friendly (a friend class), else 0 neutral.
VH_ROUTINE(get_monster_attitude) {
  int32_t a = s16(ctx.r[3]), b = s16(ctx.r[4]);
  Ref<monster_data> m = get_monster(a);
  Ref<monster_definition> da = targeting_definition_of(m);
  uint32_t other_class = class_of(b);
  int32_t attitude;
  if (da.get(monster_definition::enemies) & other_class) attitude = kTargetingHostile;
  else if (m.get(monster_data::flags) & kMonsterBerserk) attitude = kTargetingHostile;
  else if (targeting_locked(m) && m.get(monster_data::target) == b) attitude = kTargetingHostile;
  else attitude = (da.get(monster_definition::friends) & other_class) ? kTargetingFriendly : kNeutral;
  ctx.r[3] = uint32_t(attitude);
}

// find_closest_appropriate_target(monster, full circle) -> the first hostile monster or
// player the monster can see, or -1. An active monster floods outward from its polygon (at
// most one border crossed, no solid line passed); an inactive one only looks at players.
VH_ROUTINE(find_closest_appropriate_target) {
  int16_t i = int16_t(ctx.r[3]);
  int16_t full_circle = int16_t(ctx.r[4]);
  Frame<4> frame(self);
  uint32_t flags = frame.local(0);
  store<int32_t>(flags, int32_t(kAlertMayCrossBorder));
  Ref<monster_data> m = get_monster(i);
  int32_t result = -1;
  if (targeting_is_active(m)) {
    int16_t start = get_object(m.get(monster_data::object)).get(map_object::polygon);
    int32_t p = s16(self.call(flood_map, start, int32_t(kFloodUnlimitedCost), monster_activation_flood_vector.vector(),
                              int16_t(kFloodFlaggedBreadthFirst), flags));
    while (p != -1 && result == -1) {
      int32_t steps = 0;
      for (int32_t k = get_polygon(p).get(polygon_data::first_object);
           k != -1 && result == -1 && !object_walk_looped(steps++, "find_closest_appropriate_target");
           k = get_object(k).get(map_object::next_object), self.poll()) {
        Ref<map_object> x = get_object(k);
        if ((x.get(map_object::flags) & kObjectOwnerMask) != kObjectOwnerMonster || (x.get(map_object::flags) & kObjectHidden))
          continue;
        int16_t c = x.get(map_object::owner_index);
        if (out_of_the_fight(get_monster(c).get(monster_data::action)) || c == i) continue;
        if (s16(self.call(get_monster_attitude, i, c)) != kTargetingHostile) continue;
        if (!(targeting_definition_of(m).get(monster_definition::flags) & kMonsterSeesWithoutLineOfSight) &&
            self.call(clear_line_of_sight, i, c, full_circle) == 0)
          continue;
        if (targeting_is_active(get_monster(c)) || get_monster(c).get(monster_data::type) == 0) result = c;
      }
      if (result == -1)
        p = s16(self.call(flood_map, int16_t(-1), int32_t(kFloodUnlimitedCost), monster_activation_flood_vector.vector(),
                          int16_t(kFloodFlaggedBreadthFirst), flags));
      self.poll();
    }
  } else {
    for (int32_t k = 0; k < world().get(world_state_data::player_count); ++k, self.poll()) {
      int16_t c = get_player(k).get(player_data::monster_index);
      if (s16(self.call(get_monster_attitude, i, c)) == kTargetingHostile && self.call(clear_line_of_sight, i, c, full_circle) != 0) {
        result = c;
        break;
      }
    }
  }
  ctx.r[3] = uint32_t(result);
}

// change_monster_target(monster, target or -1): locks on the target (waking the monster,
// with its new-target or friend-targeting sound); -1 unlocks it.
VH_ROUTINE(change_monster_target) {
  int16_t i = int16_t(ctx.r[3]);
  int16_t t = int16_t(ctx.r[4]);
  if (t == i) return;
  Ref<monster_data> m = get_monster(i);
  if (t == -1) {
    if (targeting_is_active(m) && m.get(monster_data::mode) != kMonsterUnlocked)
      self.call(set_monster_mode, i, int16_t(kMonsterUnlocked), int16_t(-1));
    return;
  }
  if (!targeting_is_active(m)) self.call(activate_monster, i);
  Ref<monster_definition> d = targeting_definition_of(m);
  if (t != m.get(monster_data::target) && (d.get(monster_definition::friends) & class_of(t)))
    self.call(play_object_sound, m.get(monster_data::object), d.get(monster_definition::friendly_activation_sound));
  else if (m.get(monster_data::mode) == kMonsterUnlocked)
    self.call(play_object_sound, m.get(monster_data::object), d.get(monster_definition::activation_sound));
  if (targeting_locked(m) && m.get(monster_data::target) != t)
    m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) & ~kMonsterHitByTarget));
  self.call(monster_needs_path, i, int16_t(0));
  self.call(set_monster_mode, i, int16_t(kMonsterLocked), t);
}

// switch_target_check(monster, attacker, damage) -> 1 when the monster now has the attacker
// as its target: an enemy always, a neutral only when it did harm, anyone while berserk;
// never a friend that did no harm, and never for a monster that flees.
VH_ROUTINE(switch_target_check) {
  int16_t i = int16_t(ctx.r[3]);
  int16_t a = int16_t(ctx.r[4]);
  int32_t damage = s16(ctx.r[5]);
  Ref<monster_data> m = get_monster(i);
  if (m.get(monster_data::type) == 0 || out_of_the_fight(m.get(monster_data::action))) {
    ctx.r[3] = 0;
    return;
  }
  if (targeting_locked(m) && m.get(monster_data::target) == a) {
    if (m.get(monster_data::mode) == kMonsterLosingLock) {
      self.call(set_monster_mode, i, int16_t(kMonsterLocked), a);
      self.call(monster_needs_path, i, int16_t(0));
    }
  } else {
    m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) & ~kMonsterHitByTarget));
    Ref<monster_definition> d = targeting_definition_of(m);
    if (out_of_the_fight(get_monster(a).get(monster_data::action)) || (d.get(monster_definition::flags) & kMonsterFlees)) {
      ctx.r[3] = 0;
      return;
    }
    uint32_t attacker_class = class_of(a);
    bool enemy = (d.get(monster_definition::enemies) & attacker_class) != 0;
    bool neutral = !enemy && !(d.get(monster_definition::friends) & attacker_class);
    if (!(enemy || (neutral && damage != 0) || (m.get(monster_data::flags) & kMonsterBerserk))) {
      ctx.r[3] = 0;
      return;
    }
    self.call(change_monster_target, i, a);
  }
  if (damage != 0) m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) | kMonsterHitByTarget));
  ctx.r[3] = 1;
}
