// Waking a monster and putting it back to sleep, and the alert: a flood from the alerting
// monster's polygon that wakes, or hands a target to, at most three monsters on its way.
#include "game/actors/monster_behaviour.h"
#include "game/world/objects.h"

namespace game {
namespace {
Ref<monster_definition> definition_of(Ref<monster_data> m) { return get_monster_definition(m.get(monster_data::type)); }
Ref<map_object> object_of(Ref<monster_data> m) { return get_object(m.get(monster_data::object)); }
constexpr int32_t kAlertInterval = 30;      // ticks between two alerts of one caller
constexpr int32_t kAlertBudget = 3;         // monsters one alert deals with
constexpr int32_t kMaximumRetargeted = 32;  // monsters woken to pick their own targets
constexpr int16_t kFullMorale = 1000;
constexpr int32_t kHostile = 2;
}  // namespace
}  // namespace game

// activate_monster(monster): wakes it with fresh targeting, timing and morale (and, the
// first time, its vitality for the difficulty). A hidden monster under a liquid it may not
// appear in stays asleep.
VH_ROUTINE(activate_monster) {
  int16_t i = int16_t(ctx.r[3]);
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = object_of(m);
  Ref<monster_definition> d = definition_of(m);
  bool hidden = (o.get(map_object::flags) & kObjectHidden) != 0;
  if (hidden) {
    int16_t media = get_polygon(o.get(map_object::polygon)).get(polygon_data::media_index);
    if (media != -1) {
      int32_t surface = get_media(media).get(media_data::height);
      int32_t top = o.get(map_object::z) + s16(self.call(get_monster_height, m.address, d.address, i));
      if (surface > top && !(d.get(monster_definition::flags) & kMonsterActivatesInMedia)) return;
    }
  }

  uint16_t flags = m.get(monster_data::flags);
  flags &= uint16_t(~kMonsterFlag2000);
  flags &= uint16_t(~kMonsterWaiting);
  flags |= kMonsterActive;
  flags &= uint16_t(~kMonsterBerserk);
  flags &= uint16_t(~kMonsterIdle);
  flags &= uint16_t(~(kMonsterDeaf | kMonsterBlind));
  m.set(monster_data::flags, flags);
  m.set(monster_data::path, -1);
  m.set(monster_data::mode, kMonsterUnlocked);
  m.set(monster_data::target, -1);

  if (d.get(monster_definition::flags) & kMonsterFixedFirstAttackDelay) {
    m.set(monster_data::ticks_since_attack, d.get(monster_definition::attack_frequency));
  } else {
    int32_t r = int32_t(u16(self.call(random)));
    int32_t frequency = definition_of(m).get(monster_definition::attack_frequency);
    m.set(monster_data::ticks_since_attack,
          int16_t(frequency == 0 ? r : wrap_sub(r, wrap_mul(divw(r, frequency), frequency))));
  }
  m.set(monster_data::desired_height, o.get(map_object::z));
  m.set(monster_data::random_desired_height, 32767);
  m.set(monster_data::last_alert_tick, 0);
  d = definition_of(m);
  if (d.get(monster_definition::morale_check_period) != 0) {
    m.set(monster_data::morale_countdown, d.get(monster_definition::morale_check_period));
    m.set(monster_data::morale, kFullMorale);
  }
  if (m.get(monster_data::vitality) == -1) {
    int32_t v = d.get(monster_definition::vitality);
    if (d.get(monster_definition::flags) & kMonsterIsAlien) {
      switch (world().get(world_state_data::difficulty_level)) {
        case 0: v = v - (v >> 1); break;
        case 1: v = v - (v >> 2); break;
        case 3: v = v + (v >> 2); break;
        case 4: v = v + (v >> 1); break;
        default: break;
      }
    }
    m.set(monster_data::vitality, int16_t(v));
  }
  self.call(set_monster_action, i, int16_t(kActionStationary));
  self.call(monster_needs_path, i, int16_t(1));
  if (hidden) self.call(teleport_object_in, m.get(monster_data::object));
  int16_t polygon = object_of(m).get(map_object::polygon);
  self.call(changed_polygon, polygon, polygon, int16_t(-1));
}

// deactivate_monster(monster): puts a motionless monster back to sleep, without its path;
// one that is being moved (knocked back, carried) stays awake.
VH_ROUTINE(deactivate_monster) {
  int16_t i = int16_t(ctx.r[3]);
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = object_of(m);
  if (o.get(map_object::velocity_x) != 0 || o.get(map_object::velocity_y) != 0 || o.get(map_object::velocity_z) != 0)
    return;
  self.call(set_monster_action, i, int16_t(kActionStationary));
  if (m.get(monster_data::path) != -1) {
    self.call(delete_path, m.get(monster_data::path));
    m.set(monster_data::path, -1);
  }
  m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) & ~kMonsterActive));
}

// activate_nearby_monsters(target, caller, alert flags): unless the caller alerted within
// the last 30 ticks (and the flags do not insist), floods out from the caller's polygon and
// deals with the first three monsters it may: each is woken and set on the target (or on
// the caller), or left to find its own target, or, deaf, perhaps only turned to look.
VH_ROUTINE(activate_nearby_monsters) {
  int16_t t = int16_t(ctx.r[3]);
  int16_t c = int16_t(ctx.r[4]);
  int32_t alert = s16(ctx.r[5]);
  Frame<4> frame(self);
  uint32_t flags_word = frame.local(0);
  Ref<monster_data> caller = get_monster(c);
  if (!(wrap_sub(world().get(world_state_data::tick_count), caller.get(monster_data::last_alert_tick)) > kAlertInterval ||
        (alert & kAlertIgnoresRateLimit)))
    return;

  store<int32_t>(flags_word, alert);
  int32_t budget = kAlertBudget;
  int16_t retarget[kMaximumRetargeted];
  int32_t retarget_count = 0;
  int32_t p = s16(self.call(flood_map, object_of(caller).get(map_object::polygon), int32_t(kFloodUnlimitedCost),
                            monster_activation_flood_vector.vector(), int16_t(kFloodFlaggedBreadthFirst), flags_word));
  while (p != -1 && budget > 0) {
    int32_t steps = 0;
    for (int32_t k = get_polygon(p).get(polygon_data::first_object);
         k != -1 && budget > 0 && !object_walk_looped(steps++, "activate_nearby_monsters");
         k = get_object(k).get(map_object::next_object), self.poll()) {
      Ref<map_object> x = get_object(k);
      uint16_t object_flags = x.get(map_object::flags);
      if ((object_flags & kObjectOwnerMask) != kObjectOwnerMonster) continue;
      if ((object_flags & kObjectHidden) && !(alert & kAlertHiddenMonsters)) continue;
      int16_t n = x.get(map_object::owner_index);
      Ref<monster_data> mk = get_monster(n);
      if (mk.get(monster_data::type) == 0 || n == c || n == t) continue;

      bool woken;
      if ((load<int32_t>(flags_word) & kAlertCrossedBorder) && (mk.get(monster_data::flags) & kMonsterIdle)) {
        woken = false;
      } else if (mk.get(monster_data::mode) == kMonsterLocked) {
        woken = false;
      } else if (mk.get(monster_data::flags) & kMonsterDeaf) {
        woken = (alert & kAlertDeafMonsters) != 0;
        if (!woken && (mk.get(monster_data::flags) & kMonsterFacesAlerts)) {
          Ref<map_object> seen = object_of(mk);
          seen.set(map_object::facing, int16_t(self.call(CalcDirection, seen.address, object_of(caller).address)));
        }
      } else {
        woken = true;
      }
      if (!woken) continue;

      if (!(mk.get(monster_data::flags) & kMonsterActive)) {
        self.call(activate_monster, n);
        int32_t bias = mk.get(monster_data::activation_bias);
        if ((alert & kAlertBiasedGetNoTarget) && (bias == 2 || bias == 3)) {
          --budget;
          continue;
        }
        if (bias == 1) {
          if (retarget_count < kMaximumRetargeted) retarget[retarget_count++] = n;
          --budget;
          continue;
        }
      }
      if (s16(self.call(get_monster_attitude, n, t)) == kHostile)
        self.call(switch_target_check, n, t, int16_t(0));
      else if (s16(self.call(get_monster_attitude, n, c)) == kHostile)
        self.call(switch_target_check, n, c, int16_t(0));
      --budget;
    }
    p = s16(self.call(flood_map, int16_t(-1), int32_t(kFloodUnlimitedCost), monster_activation_flood_vector.vector(),
                      int16_t(kFloodFlaggedBreadthFirst), flags_word));
    self.poll();
  }
  // Those woken to choose for themselves do so now, the last woken first.
  while (retarget_count > 0) {
    int16_t n = retarget[--retarget_count];
    int16_t found = int16_t(self.call(find_closest_appropriate_target, n, int16_t(1)));
    self.call(change_monster_target, n, found);
    self.poll();
  }
  get_monster(c).set(monster_data::last_alert_tick, world().get(world_state_data::tick_count));
}

// monster_activation_flood_proc(source, line, destination, &flags) -> 1, or -1 where the
// alert or search may not go: through a solid line (unless the flags let it), or into a
// border polygon past the one it may cross.
VH_ROUTINE(monster_activation_flood_proc) {
  int16_t destination = int16_t(ctx.r[5]);
  int16_t line = int16_t(ctx.r[4]);
  uint32_t flags = ctx.r[6];
  int32_t cost = 1;
  if (get_polygon(destination).get(polygon_data::type) == kPolygonBorder) {
    int32_t f = load<int32_t>(flags);
    if ((f & kAlertMayCrossBorder) && !(f & kAlertCrossedBorder))
      store<int32_t>(flags, int32_t(f | kAlertCrossedBorder));
    else
      cost = -1;
  }
  if (load<int32_t>(flags) & kAlertPassesSolidLines) {
    ctx.r[3] = uint32_t(cost);
    return;
  }
  if (get_line(line).get(line_data::flags) & kLineSolid) cost = -1;
  ctx.r[3] = uint32_t(cost);
}
