// A monster's morale (lowered or raised by what happens to it, tested at intervals against
// its definition's thresholds), its special ability, and the two searches for monsters
// around a point that the projectiles use.
#include "game/actors/monster_behaviour.h"
#include "game/world/map.h"
#include "game/world/objects.h"

namespace game {
namespace {
constexpr int16_t kMoraleMaximum = 1000;
constexpr int16_t kReactionFlee = 1, kReactionBerserk = 2, kReactionSpecialAction = 3;
constexpr int16_t kAbilityTeleport = 0, kAbilityRally = 1;
constexpr int16_t kPolygonOrdinary = 0;
// A flee draws polygons at random until one is ordinary; a map with few or none must not
// keep it drawing for ever.
constexpr int32_t kFleeDraws = 1024;
// test_for_monsters_in_radius: with this flag the monster left out may be found too.
constexpr uint32_t kRadiusIncludesExcluded = 0x0002;
constexpr int32_t kRadiusCandidates = 16;

bool morale_dying(int32_t action) {
  return action == kActionDyingHard || action == kActionDyingSoft || action == kActionDyingFlaming ||
         action == kActionHitType1 || action == kActionFrozenKilled;
}
}  // namespace
}  // namespace game

// AffectMorale(monster, record, definition, event): the event's change to the morale, kept
// within 0..1000, then a forced check.
VH_ROUTINE(AffectMorale) {
  int16_t i = int16_t(ctx.r[3]);
  Ref<monster_data> m{ctx.r[4]};
  Ref<monster_definition> d{ctx.r[5]};
  int32_t event = s16(ctx.r[6]);
  int32_t delta = d.get(monster_definition::morale_changes, uint32_t(event));
  if (delta == 0) return;
  int32_t morale = s16(uint32_t(m.get(monster_data::morale) + delta));
  if (morale < 0) morale = 0;
  if (morale > kMoraleMaximum) morale = kMoraleMaximum;
  m.set(monster_data::morale, int16_t(morale));
  self.call(MoraleCheck, i, m.address, d.address, uint8_t(1));
}

// MoraleCheck(monster, record, definition, force) -> 1 when the morale failed. Every
// period-th check compares the morale with the thresholds; the first one it is below
// decides, by a roll, whether the monster reacts.
VH_ROUTINE(MoraleCheck) {
  int16_t i = int16_t(ctx.r[3]);
  Ref<monster_data> m{ctx.r[4]};
  Ref<monster_definition> d{ctx.r[5]};
  bool force = uint8_t(ctx.r[6]) != 0;
  if (!force && (morale_dying(m.get(monster_data::action)) || m.get(monster_data::morale_countdown) == -1)) {
    ctx.r[3] = 0;
    return;
  }
  m.set(monster_data::morale_countdown, int16_t(m.get(monster_data::morale_countdown) - 1));
  if (m.get(monster_data::morale_countdown) > 0) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t failed = 0;
  for (uint32_t k = 0; k < 3; ++k, self.poll()) {
    int32_t threshold = d.get(monster_definition::morale_thresholds, k);
    if (threshold <= 0) break;
    if (m.get(monster_data::morale) >= threshold) continue;
    int32_t roll = int32_t(u16(self.call(random)) % 1000);
    if (roll > d.get(monster_definition::morale_thresholds, k)) {
      failed = 1;
      int16_t sound = d.get(monster_definition::morale_sounds, k);
      if (sound != -1) self.call(play_object_sound, m.get(monster_data::object), sound);
      self.call(FailMorale, i, m.address, d.get(monster_definition::morale_reactions, k));
    }
    break;
  }
  m.set(monster_data::morale_countdown, d.get(monster_definition::morale_check_period));
  ctx.r[3] = failed;
}

// FailMorale(monster, record, reaction): flee to a random ordinary polygon, turn berserk, or
// start the special action; the morale is then full again.
VH_ROUTINE(FailMorale) {
  int16_t i = int16_t(ctx.r[3]);
  Ref<monster_data> m{ctx.r[4]};
  int32_t reaction = s16(ctx.r[5]);
  if (reaction == kReactionBerserk) {
    m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) | kMonsterBerserk));
  } else if (reaction == kReactionFlee) {
    if (!(m.get(monster_data::flags) & kMonsterActive)) self.call(activate_monster, i);
    for (int32_t draw = 0; draw < kFleeDraws; ++draw, self.poll()) {
      uint32_t r = u16(self.call(random));
      int32_t count = world().get(world_state_data::polygon_count);
      int32_t candidate = count == 0 ? int32_t(r) : int32_t(r % uint32_t(count));
      // With no ordinary polygon found the monster keeps its goal.
      if (candidate < count && get_polygon(candidate).get(polygon_data::type) == kPolygonOrdinary) {
        m.set(monster_data::goal_polygon, int16_t(candidate));
        break;
      }
    }
    self.call(generate_new_path_for_monster, i);
  } else if (reaction == kReactionSpecialAction) {
    m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) & ~kMonsterNeedsPath));
    self.call(set_monster_action, i, int16_t(kActionMorale));
  }
  m.set(monster_data::morale, kMoraleMaximum);
}

// ExecuteSpecialAbility(monster, record, definition): rally (full morale, waiting to attack)
// or teleport away (to a random ordinary polygon, asleep and fully healed).
VH_ROUTINE(ExecuteSpecialAbility) {
  int16_t i = int16_t(ctx.r[3]);
  Ref<monster_data> m{ctx.r[4]};
  Ref<monster_definition> d{ctx.r[5]};
  if (d.get(monster_definition::special_ability_sound) != -1)
    self.call(play_object_sound, m.get(monster_data::object), d.get(monster_definition::special_ability_sound));
  int32_t kind = d.get(monster_definition::special_ability_kind);
  if (kind == kAbilityRally) {
    self.call(set_monster_action, i, int16_t(kActionWaitingToAttackAgain));
    m.set(monster_data::morale, kMoraleMaximum);
  } else if (kind == kAbilityTeleport) {
    Ref<map_object> o = get_object(m.get(monster_data::object));
    o.set(map_object::velocity_x, 0);
    o.set(map_object::velocity_y, 0);
    o.set(map_object::velocity_z, 0);
    self.call(monster_died, i);
    self.call(RandomizeMonsterLocation, m.address);
    self.call(deactivate_monster, i);
    self.call(set_monster_mode, i, int16_t(kMonsterUnlocked), int16_t(-1));
    m.set(monster_data::vitality, d.get(monster_definition::vitality));
    self.call(set_monster_action, i, int16_t(kActionStationary));
  }
}

// MonstersInRadius(&list, maximum, polygon, &point, radius) -> how many map objects of
// monsters (and players' bodies) stand within the radius, inclusive, with a free line to
// the point; their object indexes are written to the list.
VH_ROUTINE(MonstersInRadius) {
  uint32_t list = ctx.r[3];
  int32_t maximum = s16(ctx.r[4]);
  int16_t polygon = int16_t(ctx.r[5]);
  Ref<point2d> p{ctx.r[6]};
  int32_t radius = s16(ctx.r[7]);
  int32_t count = 0;
  int32_t k = s16(self.call(get_first_object_link, int16_t(kObjectOwnerMonster)));
  while (k != -1 && count < maximum) {
    Ref<map_object> x = get_object(k);
    int32_t dx = s16(uint32_t(x.get(map_object::x) - p.get(point2d::x)));
    int32_t dy = s16(uint32_t(x.get(map_object::y) - p.get(point2d::y)));
    if (wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy)) <= wrap_mul(radius, radius) &&
        self.call(line_is_obstructed, polygon, p.address, x.get(map_object::polygon), x.address) == 0) {
      store<int16_t>(list + 2 * uint32_t(count), int16_t(k));
      ++count;
    }
    k = s16(uint32_t(Ref<object_link>{self.call(get_link, int16_t(k))}.get(object_link::next)));
    self.poll();
  }
  ctx.r[3] = uint32_t(count);
}

// test_for_monsters_in_radius(monster left out, unused, &point, polygon, radius, flags) ->
// the first monster near the polygon that a sphere of the radius around the point touches
// with a free line to it, or -1.
VH_ROUTINE(test_for_monsters_in_radius) {
  int16_t excluded = int16_t(ctx.r[3]);
  uint32_t point = ctx.r[5];
  int16_t polygon = int16_t(ctx.r[6]);
  int32_t radius = s16(ctx.r[7]);
  uint32_t flags = ctx.r[8];
  Frame<2 * kRadiusCandidates + 8> frame(self);
  uint32_t list = frame.local(0), count = frame.local(2 * kRadiusCandidates);
  uint32_t r_out = frame.local(2 * kRadiusCandidates + 2), h_out = frame.local(2 * kRadiusCandidates + 4);
  store<int16_t>(count, 0);
  self.call(possible_intersecting_objects, list, count, int16_t(kRadiusCandidates), polygon,
            uint32_t(1u << kObjectOwnerMonster));
  int32_t found = -1;
  for (int32_t k = 0; k < load<int16_t>(count) && found == -1; ++k, self.poll()) {
    Ref<map_object> x = get_object(load<int16_t>(list + 2 * uint32_t(k)));
    int32_t d = s16(self.call(distance2d, point, x.address));
    int16_t owner = x.get(map_object::owner_index);
    self.call(get_monster_dimensions, owner, r_out, h_out);
    int32_t r = load<int16_t>(r_out), h = load<int16_t>(h_out);
    int32_t pz = Ref<point3d>{point}.get(point3d::z);
    bool hit = d < radius + r && pz + radius - d > x.get(map_object::z) && pz - radius + d < x.get(map_object::z) + h &&
               self.call(line_is_obstructed, polygon, point, x.get(map_object::polygon), x.address) == 0;
    if (hit && (owner != excluded || (flags & kRadiusIncludesExcluded))) found = owner;
  }
  ctx.r[3] = uint32_t(found);
}
