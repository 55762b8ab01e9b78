// Guided projectiles: turning toward the quarry by a limited angle each tick, and finding a
// quarry near the path ahead, preferring monsters that fewer guided projectiles hunt.
#include "game/actors/monsters.h"
#include "game/actors/projectiles.h"
#include "game/world/map.h"
#include "game/world/objects.h"

namespace game {
namespace {

constexpr int32_t kMaximumSeekObjects = 64;
constexpr int16_t kSeekReach = 2048;
constexpr int16_t kHardestDifficulty = 4;

bool dying_or_dead(int32_t action) {
  return action == kActionDyingHard || action == kActionDyingSoft || action == kActionDyingFlaming ||
         action == kActionHitType1 || action == kActionFrozenKilled;
}

// An angle change brought into -256..256, then limited to +-limit.
int32_t limited_turn(int32_t change, int32_t limit) {
  int32_t c = s16(uint32_t(change));
  if (c > 256) c -= 512;
  if (c < -256) c += 512;
  if (c > limit) return limit;
  if (c < -limit) return -limit;
  return c;
}

void copy_point(uint32_t to, uint32_t from) {
  store<int16_t>(to, load<int16_t>(from));
  store<int16_t>(to + 2, load<int16_t>(from + 2));
  store<int16_t>(to + 4, load<int16_t>(from + 4));
}

}  // namespace
}  // namespace game

// update_guided_projectile(index): one tick's turn toward the middle of the quarry, which is
// dropped once it is dying or dead. An invisible quarry is steered at only at the hardest
// level.
VH_ROUTINE(update_guided_projectile) {
  const int16_t index = int16_t(s16(ctx.r[3]));
  Frame<10> frame(self);
  const uint32_t radius = frame.local(0), height = frame.local(2), aim = frame.local(4);
  Ref<projectile_data> p = get_projectile(index);
  const int16_t quarry = p.get(projectile_data::target);
  if (dying_or_dead(get_monster(quarry).get(monster_data::action))) {
    p.set(projectile_data::target, -1);
    return;
  }
  self.call(get_monster_dimensions, quarry, radius, height);
  Ref<map_object> qo = get_object(get_monster(quarry).get(monster_data::object));
  store<int16_t>(aim, qo.get(map_object::x));
  store<int16_t>(aim + 2, qo.get(map_object::y));
  store<int16_t>(aim + 4, int16_t(qo.get(map_object::z) + (load<int16_t>(height) >> 1)));
  const int32_t difficulty = world().get(world_state_data::difficulty_level);
  const int32_t mode = qo.get(map_object::transfer_mode);
  if ((mode == 2 || mode == 3) && difficulty != kHardestDifficulty) return;

  Ref<map_object> o = get_object(p.get(projectile_data::object));
  const int32_t limit =
      get_projectile_definition(p.get(projectile_data::type)).get(projectile_definition::turn_rate) + 2 - difficulty;
  const int32_t direction = s16(self.call(CalcDirection, o.address, aim));
  const int32_t elevation = s16(self.call(CalcElevation, get_object(p.get(projectile_data::object)).address, aim));
  o = get_object(get_projectile(index).get(projectile_data::object));
  const int32_t c = limited_turn(direction - o.get(map_object::facing), limit);
  const int32_t e = limited_turn(elevation - get_projectile(index).get(projectile_data::elevation), limit);
  o.set(map_object::facing, int16_t(s16(self.call(normalize_angle, wrap_add(o.get(map_object::facing), c)))));
  p.set(projectile_data::elevation,
        int16_t(s16(self.call(normalize_angle, wrap_add(get_projectile(index).get(projectile_data::elevation), e)))));
  o = get_object(get_projectile(index).get(projectile_data::object));
  self.call(CalcAccurateVelocityVector, o.get(map_object::facing), get_projectile(index).get(projectile_data::elevation),
            get_projectile_definition(get_projectile(index).get(projectile_data::type)).get(projectile_definition::speed),
            o.address_of(map_object::velocity_x));
}

// HeatSeekTarget(projectile, object, end): a monster near the tick's path becomes the quarry
// (its homing count raised), or the projectile has none.
VH_ROUTINE(HeatSeekTarget) {
  const uint32_t projectile = ctx.r[3], object = ctx.r[4], end = ctx.r[5];
  Frame<14> frame(self);
  const uint32_t start = frame.local(0), probe = frame.local(6), found = frame.local(12);
  Ref<projectile_data> p{projectile};
  Ref<map_object> o{object};
  copy_point(start, o.address);
  copy_point(probe, end);
  store<int16_t>(found, -1);
  const uint32_t flags = self.call(heat_seek_translate_projectile, p.get(projectile_data::type), start,
                                   o.get(map_object::polygon), probe, p.get(projectile_data::owner), found, kSeekReach);
  if (flags & kProjectileHitMonster) {
    const int16_t monster = get_object(load<int16_t>(found)).get(map_object::owner_index);
    p.set(projectile_data::target, monster);
    copy_point(end, probe);
    Ref<monster_data> m = get_monster(monster);
    m.set(monster_data::projectile_lock_count, int16_t(m.get(monster_data::projectile_lock_count) + 1));
  } else {
    p.set(projectile_data::target, -1);
  }
}

// heat_seek_translate_projectile(-, start, polygon, end, owner, &object, reach) -> 0x06 with
// the object of the least hunted monster of the polygon and its neighbours that lies within
// the reach of the path and in sight of the start, else 0.
VH_ROUTINE(heat_seek_translate_projectile) {
  const uint32_t start = ctx.r[4];
  const int16_t polygon = int16_t(s16(ctx.r[5]));
  const uint32_t end = ctx.r[6];
  const int32_t owner = s16(ctx.r[7]);
  const uint32_t result = ctx.r[8];
  const int32_t reach = s16(ctx.r[9]);
  Frame<2 * kMaximumSeekObjects + 2> frame(self);
  const uint32_t list = frame.local(0), count = frame.local(2 * kMaximumSeekObjects);
  store<int16_t>(result, -1);
  int32_t best = -1, best_homing = 0;
  store<int16_t>(count, 0);
  self.call(possible_intersecting_objects, list, count, int16_t(kMaximumSeekObjects), polygon, int16_t(4));
  for (int32_t k = 0; k < load<int16_t>(count); ++k) {
    const int32_t candidate = load<int16_t>(list + 2 * uint32_t(k));
    const uint32_t d2 = self.call(point_to_line_segment_distance_squared, get_object(candidate).address, start, end);
    if (get_object(candidate).get(map_object::owner_index) != owner && d2 < uint32_t(wrap_mul(reach, reach)) &&
        self.call(line_is_obstructed, polygon, start, get_object(candidate).get(map_object::polygon),
                  get_object(candidate).address) == 0) {
      const int32_t homing =
          get_monster(get_object(candidate).get(map_object::owner_index)).get(monster_data::projectile_lock_count);
      if (best == -1 || homing < best_homing) {
        best = candidate;
        best_homing = homing;
      }
    }
    self.poll();
  }
  if (best != -1) {
    store<int16_t>(result, int16_t(best));
    ctx.r[3] = kProjectileHitMonster | kProjectileContact;
  } else {
    ctx.r[3] = 0;
  }
}
