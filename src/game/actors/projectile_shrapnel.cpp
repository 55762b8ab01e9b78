// What detonations use: bursts of shrapnel from a point, spawning projectiles that seek the
// monsters around a victim, the test that sets off an area-effect projectile when another
// kind comes near, and freezing a polygon's liquid.
#include "game/actors/monsters.h"
#include "game/actors/projectiles.h"
#include "game/world/map.h"
#include "game/world/media.h"
#include "game/world/objects.h"

namespace game {
namespace {

constexpr int32_t kManyShrapnelPieces = 10;
constexpr int32_t kMaximumSpawnCandidates = 64;
constexpr int16_t kSpawnRadius = 4096;
constexpr int16_t kFrozenPolygonType = 25;
// The frozen surface of a liquid's definition (media_definition, declared by the liquids'
// module): its collection code and shape index, -1 when the liquid does not freeze.

void shrapnel_copy_point(uint32_t to, uint32_t from) {
  store<int16_t>(to, load<int16_t>(from));
  store<int16_t>(to + 2, load<int16_t>(from + 2));
  store<int16_t>(to + 4, load<int16_t>(from + 4));
}

// The vector from `from` to `to`, in place of `to`.
void to_vector(uint32_t to, uint32_t from) {
  for (uint32_t k = 0; k < 6; k += 2) store<int16_t>(to + k, int16_t(load<int16_t>(to + k) - load<int16_t>(from + k)));
}

}  // namespace
}  // namespace game

// CreateShrapnel(type, pieces, owner, owner type, polygon, facing or -1, elevation or -1,
// speed or -1; &origin): a burst of projectiles from the origin, with the burst's sound even
// when no piece is thrown. A given facing gives the facing or 16 units more. A burst in none
// of the level's polygons is neither heard nor thrown: the sound is placed in the polygon,
// and a piece could be placed nowhere.
VH_ROUTINE(CreateShrapnel) {
  const int16_t type = int16_t(s16(ctx.r[3]));
  const int32_t pieces = s16(ctx.r[4]);
  const int16_t owner = int16_t(s16(ctx.r[5])), owner_type = int16_t(s16(ctx.r[6]));
  const int16_t polygon = int16_t(s16(ctx.r[7]));
  if (!polygon_in_level(polygon)) return;
  const int32_t facing = s16(ctx.r[8]), elevation = s16(ctx.r[9]);
  int32_t speed = s16(ctx.r[10]);
  const uint32_t origin = load<uint32_t>(ctx.r[1] + 56);
  Frame<12, 11> frame(self);
  const uint32_t point = frame.local(0), vector = frame.local(6);

  const int16_t sound = pieces < kManyShrapnelPieces
                            ? get_projectile_definition(type).get(projectile_definition::few_shrapnel_sound)
                            : get_projectile_definition(type).get(projectile_definition::many_shrapnel_sound);
  if (sound != -1) self.call(play_polygon_sound, polygon, sound);
  if (speed == -1) speed = get_projectile_definition(type).get(projectile_definition::speed);

  // A count of 0 or less throws nothing.
  for (int32_t n = 0; n < pieces; ++n) {
    int32_t f, e;
    if (facing == -1)
      f = int32_t(self.call(random)) & 511;
    else
      f = s16(self.call(normalize_angle, wrap_add(facing, int32_t(self.call(random)) & 0x10)));
    if (elevation == -1)
      e = int32_t(self.call(random)) & 511;
    else
      e = s16(self.call(normalize_angle, wrap_add(elevation, int32_t(self.call(random)) & 5)));
    shrapnel_copy_point(point, origin);
    self.call(translate_point3d, point, int16_t(speed), int16_t(f), int16_t(e));
    shrapnel_copy_point(vector, point);
    to_vector(vector, origin);
    frame.call(new_projectile, origin, polygon, vector, int16_t(0), type, owner, owner_type, int16_t(-1),
               int32_t(0x10000), int32_t(-1), int16_t(speed));
    self.poll();
  }
}

// SpawnProjectiles(monster, definition, projectile): the spawning projectile that damaged
// the monster sends new ones, each with one spawn fewer, at the monsters around it that no
// guided projectile hunts yet, while it has spawns left. Its own count is not changed.
VH_ROUTINE(SpawnProjectiles) {
  const int16_t monster = int16_t(s16(ctx.r[3]));
  const uint32_t definition = ctx.r[4], projectile = ctx.r[5];
  Frame<2 * kMaximumSpawnCandidates + 12, 11> frame(self);
  const uint32_t list = frame.local(0);
  const uint32_t origin = frame.local(2 * kMaximumSpawnCandidates), vector = frame.local(2 * kMaximumSpawnCandidates + 6);
  Ref<projectile_definition> d{definition};
  Ref<projectile_data> p{projectile};

  const int16_t body = get_monster(monster).get(monster_data::object);
  const int32_t offset = get_object(p.get(projectile_data::object)).get(map_object::z) - get_object(body).get(map_object::z);
  int32_t spawns = p.get(projectile_data::permutation);
  const int32_t n = s16(self.call(MonstersInRadius, list, int16_t(kMaximumSpawnCandidates),
                                  get_object(body).get(map_object::polygon), get_object(body).address, kSpawnRadius));
  for (int32_t i = 0; spawns != 0 && i < n; ++i) {
    const int16_t candidate = load<int16_t>(list + 2 * uint32_t(i));
    const int16_t target = get_object(candidate).get(map_object::owner_index);
    if (candidate != body && target != p.get(projectile_data::owner) &&
        get_monster(target).get(monster_data::projectile_lock_count) == 0) {
      const uint32_t mo = get_object(body).address;
      const int16_t direction = int16_t(s16(self.call(CalcDirection, mo, get_object(candidate).address)));
      const int16_t elevation = int16_t(s16(self.call(CalcElevation, mo, get_object(candidate).address)));
      shrapnel_copy_point(origin, get_object(body).address);
      store<int16_t>(origin + 4, int16_t(load<int16_t>(origin + 4) + offset));
      shrapnel_copy_point(vector, origin);
      self.call(translate_point3d, vector, d.get(projectile_definition::speed), direction, elevation);
      to_vector(vector, origin);
      const int32_t index = s16(frame.call(new_projectile, origin, get_object(body).get(map_object::polygon), vector,
                                           int16_t(0), p.get(projectile_data::type), p.get(projectile_data::owner),
                                           p.get(projectile_data::owner_type), target, int32_t(0x10000), int32_t(-1),
                                           d.get(projectile_definition::speed)));
      if (index != -1) {
        Ref<monster_data> m = get_monster(target);
        m.set(monster_data::projectile_lock_count, int16_t(m.get(monster_data::projectile_lock_count) + 1));
        get_projectile(index).set(projectile_data::permutation, int16_t(p.get(projectile_data::permutation) - 1));
        --spawns;
      }
    }
    self.poll();
  }
}

// test_for_projectiles_in_radius(type, -, -, &centre, polygon, radius) -> 1 when a projectile
// of another type lies within the sphere and in sight of the centre, else 0.
VH_ROUTINE(test_for_projectiles_in_radius) {
  const int16_t type = int16_t(s16(ctx.r[3]));
  const uint32_t centre = ctx.r[6];
  const int16_t polygon = int16_t(s16(ctx.r[7]));
  const int32_t r = s16(ctx.r[8]);
  for (int32_t i = 0; i < kMaximumProjectiles; ++i) {
    Ref<projectile_data> p = get_projectile(i);
    if ((p.get(projectile_data::flags) & kProjectileUsed) && p.get(projectile_data::type) != type) {
      Ref<map_object> o = get_object(p.get(projectile_data::object));
      const int32_t d = s16(self.call(distance2d, centre, o.address));
      o = get_object(get_projectile(i).get(projectile_data::object));
      const int32_t own = get_projectile_definition(type).get(projectile_definition::radius);
      const int32_t z = load<int16_t>(centre + 4), oz = o.get(map_object::z);
      if (d < r + own && oz < z + r - d && z - r + d < oz + 2 * own &&
          self.call(line_is_obstructed, polygon, centre, o.get(map_object::polygon), o.address) == 0) {
        ctx.r[3] = 1;
        return;
      }
    }
    self.poll();
  }
  ctx.r[3] = 0;
}

// FreezeMedia(polygon, media, media definition): the liquid becomes a slippery floor at its
// surface, with the liquid's frozen texture; the floor's light and transfer mode stay.
VH_ROUTINE(FreezeMedia) {
  Ref<polygon_data> p = get_polygon(s16(ctx.r[3]));
  const uint32_t media = ctx.r[4];
  const Ref<media_definition> definition{ctx.r[5]};
  p.set(polygon_data::media_index, -1);
  p.set(polygon_data::floor_height, Ref<media_data>{media}.get(media_data::height));
  p.set(polygon_data::floor_texture,
        uint32_t((int32_t(definition.get(media_definition::collection)) << 10) |
                 int32_t(definition.get(media_definition::frozen_shape))));
  p.set(polygon_data::type, kFrozenPolygonType);
}
