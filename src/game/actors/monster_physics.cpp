// A monster's physics: the vertical model that keeps it at its desired height (falling,
// stepping up, liquids and their currents, splashes, the sound position) and the horizontal
// model that moves it by its velocity (knock-back, pushes, currents) with friction.
#include "game/actors/monster_behaviour.h"
#include "game/world/objects.h"

namespace game {
namespace {
Ref<monster_definition> physics_definition_of(Ref<monster_data> m) { return get_monster_definition(m.get(monster_data::type)); }
Ref<map_object> physics_object_of(Ref<monster_data> m) { return get_object(m.get(monster_data::object)); }
void clear_object_flags(Ref<map_object> o, uint16_t bits) {
  o.set(map_object::flags, uint16_t(o.get(map_object::flags) & ~bits));
}
// A monster in one of these actions loses its desired height in the vertical model and sinks to
// the floor, so a flier does not die hanging in the air.
bool physics_dying(int32_t action) {
  return action == kActionDyingHard || action == kActionDyingSoft || action == kActionDyingFlaming ||
         action == kActionHitType1 || action == kActionFrozenKilled;
}
constexpr int32_t kSplashUnder = 2, kSplashOut = 3;
constexpr int16_t kFrictionSlippery = 1, kFrictionGround = 3;
}  // namespace
}  // namespace game

// update_monster_vertical_physics_model(monster): one tick toward the desired height (a
// fall at most at the terminal speed, a step up at once), inside the polygon's floor and
// ceiling; liquid damage and current; splashes; and the sound position.
VH_ROUTINE(update_monster_vertical_physics_model) {
  int16_t i = int16_t(ctx.r[3]);
  Frame<8> frame(self);
  // The frame's eight bytes hold a two-byte effect index at 0 and the three two-byte coordinates
  // of the splash point from 2.
  uint32_t effect = frame.local(0);
  Ref<point3d> splash{frame.local(2)};
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = physics_object_of(m);
  Ref<monster_definition> d = physics_definition_of(m);
  int16_t c_index = o.get(map_object::polygon);
  Ref<polygon_data> c = get_polygon(c_index);
  int16_t media = c.get(polygon_data::media_index);
  int32_t g = s16(self.call(DetermineObjectGravity, o.address));
  int32_t floor0 = c.get(polygon_data::floor_height);
  // Kept from before any movement, because the splash test at the end compares this height with
  // the final one.
  int32_t z0 = o.get(map_object::z);

  // Liquid: damage, and the current carries a monster under the surface.
  if (media == -1) clear_object_flags(o, kObjectSubmerged);
  if (media != -1) {
    if (get_media(media).get(media_data::height) > o.get(map_object::z)) {
      uint32_t damage = self.call(get_media_damage, media, int32_t(0x10000));
      if (damage != 0)
        self.call(damage_monster, i, int16_t(-1), int16_t(-1), uint32_t(0), damage, int16_t(0));
      if (o.get(map_object::z) <= get_media(media).get(media_data::height)) {
        // The old horizontal velocity is dropped before the current is applied, so neither a
        // knock-back nor the last tick's push carries over under the surface.
        o.set(map_object::velocity_x, 0);
        o.set(map_object::velocity_y, 0);
        Ref<media_data> liquid = get_media(media);
        // The push goes half a circle from the stored direction. The mask wraps a negative
        // difference, so direction 0 becomes kFullCircle / 2; this needs kFullCircle to be a power
        // of two.
        self.call(accelerate_object, m.get(monster_data::object), int16_t(0),
                  int16_t((liquid.get(media_data::current_direction) - kFullCircle / 2) & (kFullCircle - 1)),
                  liquid.get(media_data::current_magnitude));
        // The horizontal model reads this flag to leave out floor friction.
        o.set(map_object::flags, uint16_t(o.get(map_object::flags) | kObjectSubmerged));
      } else {
        clear_object_flags(o, kObjectSubmerged);
      }
    } else {
      clear_object_flags(o, kObjectSubmerged);
    }
  }

  int32_t target = m.get(monster_data::desired_height);
  if (target == -1 || physics_dying(m.get(monster_data::action))) target = c.get(polygon_data::floor_height);
  // Both tests are taken before the height changes. At exactly the target neither holds, and the
  // velocity stays as it was.
  bool above = o.get(map_object::z) > target;
  bool below = o.get(map_object::z) < target;
  if (above) {
    int32_t vz = wrap_sub(o.get(map_object::velocity_z), g);
    int32_t terminal = d.get(monster_definition::terminal_falling_speed);
    // Only the downward speed is limited: with a terminal speed of 100, a velocity of -95 under
    // gravity 15 becomes -110 and is held at -100.
    if (vz < -terminal) vz = -terminal;
    o.set(map_object::velocity_z, vz);
  }
  if (below) {
    o.set(map_object::velocity_z, 0);
    o.set(map_object::z, int16_t(target));
  }
  int32_t height = s16(self.call(get_monster_height, m.address, d.address, i));
  int32_t z1 = wrap_add(o.get(map_object::z), o.get(map_object::velocity_z));
  // The sum is checked against floor and ceiling at full width, and narrowed to 16 bits only once
  // it lies between them. The ceiling limit leaves room for the monster's height.
  if (z1 < c.get(polygon_data::floor_height)) {
    o.set(map_object::z, c.get(polygon_data::floor_height));
  } else if (z1 > c.get(polygon_data::ceiling_height) - height) {
    o.set(map_object::z, int16_t(c.get(polygon_data::ceiling_height) - height));
  } else {
    o.set(map_object::z, int16_t(z1));
  }
  // Landing exactly on the target height.
  if (o.get(map_object::z) <= target && o.get(map_object::velocity_z) < 0) {
    o.set(map_object::velocity_z, 0);
    o.set(map_object::z, int16_t(target));
  }
  if (o.get(map_object::z) >= target && o.get(map_object::velocity_z) > 0 && below) {
    o.set(map_object::velocity_z, 0);
    o.set(map_object::z, int16_t(target));
  }
  // The desired height lasts one tick: unless it is set again before the next call, the monster
  // heads for this floor.
  m.set(monster_data::desired_height, int16_t(floor0));

  m.set(monster_data::sound_x, o.get(map_object::x));
  m.set(monster_data::sound_y, o.get(map_object::y));
  // The sound comes from the middle of the body, rounded up: a height of 5 adds 3.
  m.set(monster_data::sound_z, int16_t(o.get(map_object::z) + height - (height >> 1)));
  m.set(monster_data::sound_polygon, o.get(map_object::polygon));

  if (media != -1) {
    int32_t surface = get_media(media).get(media_data::height);
    int32_t kind = -1;
    // Both heights are compared with the same surface, so a liquid rising past a still monster
    // makes no splash. Being exactly level counts as out: with the surface at 0, 5 to -3 goes
    // under and -3 to 0 comes out.
    if (z0 >= surface && o.get(map_object::z) < surface) kind = kSplashUnder;
    if (z0 < surface && o.get(map_object::z) >= surface) kind = kSplashOut;
    if (kind == kSplashUnder || kind == kSplashOut) {
      // Preset so that a call that stores nothing reads as no effect.
      store<int16_t>(effect, -1);
      self.call(get_media_detonation_effect, media, int16_t(kind), effect);
      if (load<int16_t>(effect) != -1) {
        splash.set(point3d::x, o.get(map_object::x));
        splash.set(point3d::y, o.get(map_object::y));
        splash.set(point3d::z, get_media(media).get(media_data::height));
        self.call(new_effect, splash.address, o.get(map_object::polygon), load<int16_t>(effect),
                  o.get(map_object::facing));
      }
    }
  }
}

// update_monster_physics_model(monster): gravity off the floor, then one tick of the
// object's velocity, kept out of walls and stopped by objects, and friction on the floor.
VH_ROUTINE(update_monster_physics_model) {
  int16_t i = int16_t(ctx.r[3]);
  Frame<12> frame(self);
  Ref<point3d> P{frame.local(0)};
  uint32_t floor_out = frame.local(6), ceiling_out = frame.local(8), supporting_out = frame.local(10);
  Ref<monster_data> m = get_monster(i);
  Ref<map_object> o = physics_object_of(m);
  Ref<monster_definition> d = physics_definition_of(m);

  // Gravity comes before the test for rest below, so a motionless monster off the floor still
  // starts to fall.
  if (!(o.get(map_object::flags) & kObjectWeightless) &&
      o.get(map_object::z) > get_polygon(o.get(map_object::polygon)).get(polygon_data::floor_height)) {
    int32_t g = s16(self.call(DetermineObjectGravity, o.address));
    if (g != 0) self.call(accelerate_object, m.get(monster_data::object), int16_t(-g), int16_t(0), int16_t(0));
  }
  if (o.get(map_object::velocity_x) == 0 && o.get(map_object::velocity_y) == 0 && o.get(map_object::velocity_z) == 0)
    return;

  // Velocities are in 64ths of a unit per tick: 640 moves 10 units. The shift rounds down, so 63
  // moves nothing while -1 moves one unit back.
  P.set(point3d::x, int16_t(o.get(map_object::x) + (o.get(map_object::velocity_x) >> 6)));
  P.set(point3d::y, int16_t(o.get(map_object::y) + (o.get(map_object::velocity_y) >> 6)));
  P.set(point3d::z, int16_t(o.get(map_object::z) + (o.get(map_object::velocity_z) >> 6)));
  int16_t height = int16_t(self.call(get_monster_height, m.address, d.address, i));
  // The destination is passed by address and must go through here before the move test, which then
  // judges the point the monster would really take.
  self.call(keep_line_segment_out_of_walls, o.get(map_object::polygon), o.address, P.address, int16_t(0), height,
            floor_out, ceiling_out, supporting_out);
  int16_t away = int16_t((o.get(map_object::facing) + kFullCircle / 2) & (kFullCircle - 1));
  // Here -1 means nothing is in the way. Otherwise the monster stays put but keeps its velocity,
  // which still meets friction below.
  if (s16(self.call(legal_monster_move, i, away, P.address)) == -1) {
    // Read before the move, since monster_moved needs the polygon the monster came from.
    int16_t old = o.get(map_object::polygon);
    if (self.call(translate_map_object, m.get(monster_data::object), P.address, int16_t(-1)) != 0)
      self.call(monster_moved, i, old);
  }

  // Fetched after the move, so the floor height and surface type are those of the polygon where
  // the monster ended up.
  Ref<polygon_data> p = get_polygon(o.get(map_object::polygon));
  if (o.get(map_object::z) <= p.get(polygon_data::floor_height) && !(o.get(map_object::flags) & kObjectSubmerged))
    self.call(DecelerateObject, o.address_of(map_object::velocity_x), o.get(map_object::mass),
              p.get(polygon_data::type) == kPolygonSlippery ? kFrictionSlippery : kFrictionGround);
}
