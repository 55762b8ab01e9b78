// A projectile's straight path within one tick: followed from polygon to polygon across the
// map's lines, stopped by a floor, ceiling, liquid surface or wall, then by the nearest (or,
// for a guided type, the least hunted) monster or scenery object on what is left of it.
#include "game/actors/monsters.h"
#include "game/actors/projectiles.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {

constexpr int32_t kMaximumPathObjects = 64;
constexpr int32_t kNearMissSquared = 32 * 32;

void paths_copy_point(uint32_t to, uint32_t from) {
  store<int16_t>(to, load<int16_t>(from));
  store<int16_t>(to + 2, load<int16_t>(from + 2));
  store<int16_t>(to + 4, load<int16_t>(from + 4));
}

bool stainable_mode(int32_t mode) { return mode == 0 || mode == 25 || mode == 26; }

}  // namespace
}  // namespace game

// translate_projectile(type, start, polygon, end, &polygon or 0, owner, &obstruction, object
// or 0; radius, &stain shape or 0, &stain site or 0) -> contact flags. The end point comes
// back clipped to the first contact.
VH_ROUTINE(translate_projectile) {
  const int16_t type = int16_t(s16(ctx.r[3]));
  const uint32_t start = ctx.r[4];
  int32_t polygon = s16(ctx.r[5]);
  const uint32_t end = ctx.r[6], polygon_out = ctx.r[7];
  const int32_t owner = s16(ctx.r[8]);
  const uint32_t obstruction_out = ctx.r[9], object_address = ctx.r[10];
  const uint32_t caller_sp = ctx.r[1];
  const int16_t radius = int16_t(load<uint16_t>(caller_sp + 58));
  const uint32_t stain_shape_out = load<uint32_t>(caller_sp + 60);
  const uint32_t stain_site_out = load<uint32_t>(caller_sp + 64);

  Frame<2 * kMaximumPathObjects + 2 + 2 + 6> frame(self);
  const uint32_t list = frame.local(0), count_address = frame.local(2 * kMaximumPathObjects);
  const uint32_t distance_address = frame.local(2 * kMaximumPathObjects + 2);
  const uint32_t point = frame.local(2 * kMaximumPathObjects + 4);

  store<int16_t>(obstruction_out, -1);
  if (stain_site_out != 0) store<int16_t>(stain_site_out, -1);
  if (stain_shape_out != 0) store<int32_t>(stain_shape_out, -1);
  uint32_t flags = 0;
  int32_t contact = kContactNothing;
  int32_t best = -1, best_distance = 0;
  // A guided type's choice compares homing counts; one that met scenery first compares
  // against the largest count, so the first monster is taken.
  int32_t best_homing = 32767;
  store<int16_t>(count_address, 0);
  if (polygon_out != 0) store<int16_t>(polygon_out, int16_t(polygon));

  // The polygon whose heights are tested: the current one, except that after a teleporting
  // polygon it stays that polygon while the walk goes on from the destination.
  int32_t heights = polygon;
  int32_t far = -1;  // the polygon beyond the last line crossed, -1 before any
  int32_t media_height = -32768;
  const auto surface = [&](int32_t z, bool at_crossing) {
    Ref<polygon_data> here = get_polygon(heights);
    if (z >= here.get(polygon_data::ceiling_height)) {
      contact = kContactCeiling;
      int32_t mode = here.get(polygon_data::ceiling_transfer_mode);
      if (mode == kLandscapeTransferMode)
        flags |= kProjectileHitLandscape;
      else if (stain_site_out != 0 && (!at_crossing || stainable_mode(mode)))
        store<int16_t>(stain_site_out, int16_t(polygon));
    } else if (z <= media_height) {
      if (object_address == 0 ||
          !(load<uint16_t>(object_address + 14) & (kObjectWeightless | kObjectSubmerged)))
        contact = kContactMedia;
    } else if (z <= get_polygon(heights).get(polygon_data::floor_height)) {
      contact = kContactFloor;
      int32_t mode = get_polygon(heights).get(polygon_data::floor_transfer_mode);
      if (mode == kLandscapeTransferMode)
        flags |= kProjectileHitLandscape;
      else if (stain_site_out != 0 && (!at_crossing || stainable_mode(mode)))
        store<int16_t>(stain_site_out, int16_t(polygon));
    }
  };

  // A straight path enters each convex polygon once: a walk longer than the level's polygons
  // goes round lines and polygons that disagree (a damaged map), and ends as at a wall, on
  // the last line crossed.
  for (int32_t steps = 0;; ++steps) {
    if (steps > world().get(world_state_data::polygon_count)) {
      contact = kContactWall;
      break;
    }
    {
      int32_t media = get_polygon(heights).get(polygon_data::media_index);
      media_height = (media == -1 || (get_projectile_definition(type).get(projectile_definition::flags) &
                                      kProjectileIgnoresMedia))
                         ? -32768
                         : get_media(media).get(media_data::height);
    }
    self.call(possible_intersecting_objects, list, count_address, int16_t(kMaximumPathObjects), int16_t(polygon),
              int16_t(6));
    int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(polygon), start, end));
    if (line == -1) {
      surface(load<int16_t>(end + 4), false);
      break;
    }

    self.call(find_line_intersection, get_endpoint(get_line(line).get(line_data::endpoint0)).address_of(endpoint_data::vertex_x),
              get_endpoint(get_line(line).get(line_data::endpoint1)).address_of(endpoint_data::vertex_x), start, end,
              point);
    int32_t adjacent = s16(self.call(find_adjacent_polygon, int16_t(polygon), int16_t(line)));
    far = adjacent;  // a line with nothing beyond it is a wall, whatever was crossed before
    const int32_t z = load<int16_t>(point + 4);
    const uint16_t line_flags = get_line(line).get(line_data::flags);
    if (!(line_flags & kLineSolid) || (line_flags & kLineBroken)) {
      surface(z, true);
      if (contact != kContactNothing) break;
      if (far != -1 && get_polygon(far).get(polygon_data::floor_height) <= z &&
          get_polygon(far).get(polygon_data::ceiling_height) >= z) {
        if (get_polygon(far).get(polygon_data::type) == kPolygonTeleporter) {
          const int32_t destination = get_polygon(far).get(polygon_data::permutation);
          Ref<polygon_data> d = get_polygon(destination);
          store<int16_t>(end, d.at(polygon_data::center).get(point2d::x));
          store<int16_t>(end + 2, get_polygon(destination).at(polygon_data::center).get(point2d::y));
          store<int16_t>(end + 4, int16_t(get_polygon(destination).get(polygon_data::floor_height) +
                                          (load<int16_t>(end + 4) - get_polygon(far).get(polygon_data::floor_height))));
          paths_copy_point(start, end);
          polygon = destination;
        } else {
          polygon = far;
        }
        heights = far;
        if (polygon_out != 0) store<int16_t>(polygon_out, int16_t(polygon));
        self.poll();
        continue;
      }
    }

    // A wall: the side facing the path is stained where its texture there allows it.
    if (self.call(line_is_landscaped, int16_t(polygon), int16_t(line), int16_t(z)) != 0) {
      flags |= kProjectileHitLandscape;
    } else if (stain_site_out != 0) {
      Ref<line_data> l = get_line(line);
      int32_t side = l.get(line_data::clockwise_polygon_owner) == polygon ? l.get(line_data::clockwise_polygon_side_index)
                                                                          : l.get(line_data::counterclockwise_polygon_side_index);
      // A wall with no side toward this polygon has no texture to stain.
      if (side == -1) {
        contact = kContactWall;
        break;
      }
      Ref<side_data> s = get_side(side);
      int32_t mode = -1;
      if (far == -1 || z >= get_polygon(far).get(polygon_data::floor_height)) {
        mode = s.get(side_data::primary_transfer_mode);
      } else if (s.get(side_data::type) == kSideLow) {
        mode = s.get(side_data::primary_transfer_mode);
      } else if (s.get(side_data::type) == kSideSplit) {
        mode = s.get(side_data::secondary_transfer_mode);
      }
      if (mode != -1 && stainable_mode(mode)) store<int16_t>(stain_site_out, int16_t(side));
    }
    contact = kContactWall;
    break;
  }

  if (contact == kContactFloor || contact == kContactMedia || contact == kContactCeiling) {
    Ref<polygon_data> here = get_polygon(heights);
    int32_t plane = contact == kContactFloor   ? here.get(polygon_data::floor_height)
                    : contact == kContactMedia ? media_height
                                               : here.get(polygon_data::ceiling_height);
    self.call(find_floor_or_ceiling_intersection, int16_t(plane), start, end, point);
    store<int16_t>(obstruction_out, int16_t(polygon));
  }
  if (contact != kContactNothing) paths_copy_point(end, point);
  const bool moved = load<int16_t>(end) != load<int16_t>(start) || load<int16_t>(end + 2) != load<int16_t>(start + 2);

  // The objects near every polygon visited, against the path as clipped so far.
  for (int32_t k = 0; k < load<int16_t>(count_address); ++k) {
    const int32_t candidate = load<int16_t>(list + 2 * uint32_t(k));
    const uint32_t d2 = self.call(point_to_line_segment_distance_squared, get_object(candidate).address, start, end);
    if (get_object(candidate).get(map_object::owner_index) != owner) {
      if (self.call(line_intersects_object, int16_t(candidate), radius, start, end, distance_address) == 0) {
        Ref<map_object> o = get_object(candidate);
        if ((o.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerMonster && d2 < uint32_t(kNearMissSquared)) {
          const int32_t monster = o.get(map_object::owner_index);
          if (get_monster(monster).get(monster_data::type) == 0 &&
              s16(self.call(monster_index_to_player_index, int16_t(monster))) == current_player_index.get())
            flags |= kProjectilePassedViewer;
        }
      } else {
        Ref<map_object> o = get_object(candidate);
        const bool is_monster = (o.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerMonster;
        if ((get_projectile_definition(type).get(projectile_definition::flags) & kProjectileGuided) && is_monster) {
          const int32_t homing = get_monster(o.get(map_object::owner_index)).get(monster_data::projectile_lock_count);
          if (best == -1 || homing < best_homing) {
            best = candidate;
            best_distance = load<int16_t>(distance_address);
            best_homing = homing;
            contact = kContactMonster;
          }
        } else if (best == -1 || load<int16_t>(distance_address) < best_distance) {
          best = candidate;
          best_distance = load<int16_t>(distance_address);
          contact = is_monster ? kContactMonster : kContactScenery;
        }
      }
    }
    self.poll();
  }
  if (best != -1) {
    store<int16_t>(obstruction_out, int16_t(best));
    if (moved) {
      if (polygon_out != 0) store<int16_t>(polygon_out, get_object(best).get(map_object::polygon));
    } else {
      paths_copy_point(end, start);
    }
  }

  if (object_address != 0 && stain_shape_out != 0) {
    uint32_t shape = get_projectile_definition(type).get(projectile_definition::stain_shape);
    if (shape != 0xFFFFFFFFu &&
        (get_projectile_definition(type).get(projectile_definition::flags) & kProjectileStainVariants)) {
      const int32_t r = int32_t(u16(self.call(random)));
      const int32_t variants = get_projectile_definition(type).get(projectile_definition::maximum_contrails);
      // A count of 0 leaves the whole number (the remainder of a division by 0).
      const int32_t variant = wrap_sub(r, wrap_mul(variants, divw(r, variants)));
      shape = (uint32_t(wrap_add(int32_t(shape), variant)) & 0x3FFu) | (shape & 0x00FFFC00u);
    }
    store<uint32_t>(stain_shape_out, shape);
  }

  if (contact > kContactScenery) {
    flags |= kProjectileContact;
  } else {
    const uint32_t target = kProjectileContactTable.entry(uint32_t(contact));
    switch (target) {
      case 0x010311D4: flags |= 0x006; break;
      case 0x010311DC: flags |= 0x00A; break;
      case 0x010311E4: flags |= 0x022; break;
      case 0x010311EC: flags |= 0x042; break;
      case 0x010311F4: flags |= 0x102; break;
      case 0x010311FC: flags |= 0x202; break;
      case 0x01031208: break;
      default: self.dispatch(target); return;
    }
  }
  ctx.r[3] = flags;
}

// preflight_projectile(origin, polygon, destination, -, type, owner, -, &monster) -> 1 when
// a shot of the type from the origin would hit a monster (written to the result), else 0.
// Only paths within 45 degrees of level from a point inside the polygon are tried.
VH_ROUTINE(preflight_projectile) {
  const uint32_t origin = ctx.r[3];
  const int16_t polygon = int16_t(s16(ctx.r[4]));
  const uint32_t destination = ctx.r[5];
  const int16_t type = int16_t(s16(ctx.r[7])), owner = int16_t(s16(ctx.r[8]));
  const uint32_t monster_out = ctx.r[10];
  if (polygon == -1) {
    ctx.r[3] = 0;
    return;
  }
  const int32_t dx = load<int16_t>(destination) - load<int16_t>(origin);
  const int32_t dy = load<int16_t>(destination + 2) - load<int16_t>(origin + 2);
  uint32_t d = self.call(isqrt, uint32_t(wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy))));
  if (d > 32767) d = 32767;
  const int32_t elevation = s16(self.call(arctangent, int16_t(d),
                                          int16_t(load<int16_t>(destination + 4) - load<int16_t>(origin + 4))));
  bool tried = elevation < 64 || elevation > 448;
  if (tried) {
    Ref<polygon_data> p = get_polygon(polygon);
    const int32_t z = load<int16_t>(origin + 4);
    tried = z > p.get(polygon_data::floor_height) && z < p.get(polygon_data::ceiling_height);
    if (tried) {
      const int32_t media = p.get(polygon_data::media_index);
      tried = media == -1 ||
              (get_projectile_definition(type).get(projectile_definition::flags) & kProjectileIgnoresMedia) ||
              get_media(media).get(media_data::height) < z;
    }
  }
  if (!tried) {
    ctx.r[3] = 0;
    return;
  }
  Frame<0, 11> frame(self);
  const uint32_t flags = frame.call(translate_projectile, type, origin, polygon, destination, uint32_t(0), owner,
                                    monster_out, uint32_t(0), int32_t(0), uint32_t(0), uint32_t(0));
  if (flags & kProjectileHitMonster) {
    store<int16_t>(monster_out, get_object(load<int16_t>(monster_out)).get(map_object::owner_index));
    ctx.r[3] = 1;
  } else {
    store<int16_t>(monster_out, -1);
    ctx.r[3] = 0;
  }
}
