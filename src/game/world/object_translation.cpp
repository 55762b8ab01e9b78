// One tick's step of a physics-driven object through the map: the move followed across
// polygon boundaries and stopped at a floor, ceiling, liquid surface, wall or object; and
// what a floor or ceiling contact does to the vertical velocity, and a landing's damage.
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {
// The liquid surface of a polygon; a polygon without liquid counts as one at -32768.
int32_t media_height(Ref<polygon_data> polygon) {
  int32_t media = polygon.get(polygon_data::media_index);
  return media == -1 ? -32768 : get_media(media).get(media_data::height);
}

void copy_point(Ref<point3d> to, Ref<point3d> from) {
  to.set(point3d::x, from.get(point3d::x));
  to.set(point3d::y, from.get(point3d::y));
  to.set(point3d::z, from.get(point3d::z));
}
}  // namespace
}  // namespace game

// translate_object(p0, polygon, p1, &new polygon or 0, object, &obstruction) -> result
// flags: 0x0002 when the move was stopped, with one bit for what stopped it, and 0x0020
// when that was the sky. p1 becomes the point reached; the obstruction is the polygon whose
// floor, ceiling or liquid was met, or the object met, else -1.
VH_ROUTINE(translate_object) {
  uint32_t p0_address = ctx.r[3];
  int32_t polygon = s16(ctx.r[4]);
  uint32_t p1_address = ctx.r[5], new_polygon_out = ctx.r[6];
  int32_t mover = s16(ctx.r[7]);
  uint32_t obstruction_out = ctx.r[8];
  Frame<8 + 2 * kMaximumTranslationCandidates + 2 + 6> frame(self);
  uint32_t radius_address = frame.local(0), height_address = frame.local(2);
  uint32_t other_radius = frame.local(4), other_height = frame.local(6);
  uint32_t list = frame.local(8), count_address = frame.local(8 + 2 * kMaximumTranslationCandidates);
  Ref<point3d> reached{frame.local(10 + 2 * kMaximumTranslationCandidates)};
  Ref<point3d> p0{p0_address}, p1{p1_address};

  store<int16_t>(obstruction_out, -1);
  int32_t code = kHitNothing;
  uint32_t flags = 0;
  store<int16_t>(count_address, 0);
  self.call(get_object_dimensions, radius_address, height_address, int16_t(mover));
  if (new_polygon_out != 0) store<int16_t>(new_polygon_out, int16_t(polygon));

  // A straight move meets each polygon once: a longer walk ends at a wall.
  int32_t steps = 0;
  for (;;) {
    if (steps++ > world().get(world_state_data::polygon_count)) {
      code = kHitWall;
      break;
    }
    int32_t surface = media_height(get_polygon(polygon));
    self.call(possible_intersecting_objects, list, count_address, kMaximumTranslationCandidates, int16_t(polygon),
              int16_t(6));
    int32_t line = -1;
    if (p0.get(point3d::x) != p1.get(point3d::x) || p0.get(point3d::y) != p1.get(point3d::y))
      line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(polygon), p0_address, p1_address));
    Ref<polygon_data> here = get_polygon(polygon);
    bool may_meet_media = !(get_object(mover).get(map_object::flags) & (kObjectSubmerged | kObjectWeightless));
    if (line == -1) {
      int32_t z = p1.get(point3d::z);
      if (z >= here.get(polygon_data::ceiling_height)) {
        code = kHitCeiling;
        if (here.get(polygon_data::ceiling_transfer_mode) == kLandscapeTransferMode) flags |= kTranslateLandscaped;
      } else if (z > here.get(polygon_data::floor_height)) {
        if (z <= surface && may_meet_media) code = kHitMedia;
      } else if (p0.get(point3d::z) == here.get(polygon_data::floor_height)) {
        code = kHitRestingOnFloor;
        reached.set(point3d::x, p1.get(point3d::x));
        reached.set(point3d::y, p1.get(point3d::y));
        reached.set(point3d::z, here.get(polygon_data::floor_height));
      } else {
        code = kHitFloor;
        if (here.get(polygon_data::floor_transfer_mode) == kLandscapeTransferMode) flags |= kTranslateLandscaped;
      }
      break;
    }

    Ref<line_data> crossed = get_line(line);
    self.call(find_line_intersection, get_endpoint(crossed.get(line_data::endpoint0)).address_of(endpoint_data::vertex_x),
              get_endpoint(get_line(line).get(line_data::endpoint1)).address_of(endpoint_data::vertex_x), p0_address,
              p1_address, reached.address);
    here = get_polygon(polygon);
    int32_t z = reached.get(point3d::z);
    if (z >= here.get(polygon_data::ceiling_height)) {
      code = kHitCeiling;
      if (here.get(polygon_data::ceiling_transfer_mode) == kLandscapeTransferMode) flags |= kTranslateLandscaped;
    } else if (z > here.get(polygon_data::floor_height)) {
      if (z <= surface && may_meet_media) code = kHitMedia;
    } else if (p0.get(point3d::z) == here.get(polygon_data::floor_height)) {
      code = kHitRestingOnFloor;
      copy_point(reached, p1);
    } else {
      code = kHitFloor;
      if (here.get(polygon_data::floor_transfer_mode) == kLandscapeTransferMode) flags |= kTranslateLandscaped;
    }
    if (code != kHitNothing) break;

    // The move reaches the line inside the polygon's opening.
    uint16_t line_flags = get_line(line).get(line_data::flags);
    int32_t next = -1;
    if (!(line_flags & kLineSolid) || (line_flags & kLineHasTransparentSide)) {
      // A passable line with nothing beyond it (a map error) stops the move like a wall.
      next = s16(self.call(find_adjacent_polygon, int16_t(polygon), int16_t(line)));
      if (next != -1) {
        Ref<polygon_data> beyond = get_polygon(next);
        if (!(beyond.get(polygon_data::floor_height) <= z && z <= beyond.get(polygon_data::ceiling_height))) next = -1;
      }
    }
    if (next == -1) {
      code = kHitWall;
      if (self.call(line_is_landscaped, int16_t(polygon), int16_t(line), int16_t(z)) != 0)
        flags |= kTranslateLandscaped;
      break;
    }
    Ref<polygon_data> beyond = get_polygon(next);
    if (beyond.get(polygon_data::type) == kPolygonTeleporter) {
      // Carried to the destination's centre at the same height above its floor.
      int32_t destination = beyond.get(polygon_data::permutation);
      Ref<polygon_data> d = get_polygon(destination);
      p1.set(point3d::x, d.at(polygon_data::center).get(point2d::x));
      p1.set(point3d::y, d.at(polygon_data::center).get(point2d::y));
      p1.set(point3d::z, int16_t(p1.get(point3d::z) + d.get(polygon_data::floor_height) -
                                 get_polygon(next).get(polygon_data::floor_height)));
      copy_point(p0, p1);
      next = destination;
    }
    if (new_polygon_out != 0) store<int16_t>(new_polygon_out, int16_t(next));
    polygon = next;
    self.poll();
  }

  if (code == kHitFloor || code == kHitMedia || code == kHitCeiling) {
    Ref<polygon_data> here = get_polygon(polygon);
    int32_t plane = code == kHitFloor   ? here.get(polygon_data::floor_height)
                    : code == kHitMedia ? media_height(here)
                                        : here.get(polygon_data::ceiling_height);
    self.call(find_floor_or_ceiling_intersection, int16_t(plane), p0_address, p1_address, reached.address);
    store<int16_t>(obstruction_out, int16_t(polygon));
  }
  if (code != kHitNothing) copy_point(p1, reached);

  // The objects along the way: a later one overrides an earlier one and the map.
  for (int32_t k = 0; k < load<int16_t>(count_address); ++k) {
    int32_t candidate = load<int16_t>(list + 2 * uint32_t(k));
    if (candidate != mover) {
      Ref<map_object> c = get_object(candidate);
      uint32_t d2 = self.call(point_to_line_segment_distance_squared, c.address, p0_address, p1_address);
      self.call(get_object_dimensions, other_radius, other_height, int16_t(candidate));
      int32_t reach = load<int16_t>(other_radius) + load<int16_t>(radius_address);
      if (d2 < uint32_t(wrap_mul(reach, reach))) {
        if (self.call(object_intersects_object, int16_t(candidate), int16_t(mover), p1_address, uint32_t(0), uint32_t(0)) !=
            0) {
          switch (get_object(candidate).get(map_object::flags) & kObjectOwnerMask) {
            case kObjectOwnerMonster:
              code = kHitMonster;
              store<int16_t>(obstruction_out, int16_t(candidate));
              break;
            case kObjectOwnerScenery:
              code = kHitScenery;
              store<int16_t>(obstruction_out, int16_t(candidate));
              break;
            default:
              break;
          }
        }
        if (new_polygon_out != 0) {
          c = get_object(candidate);
          store<int16_t>(new_polygon_out, int16_t(self.call(find_new_object_polygon, c.address, p1_address,
                                                             c.get(map_object::polygon))));
        }
      }
    }
    self.poll();
  }

  if (code != kHitNothing) {
    uint32_t target = kTranslateObjectTable.entry(uint32_t(code));
    switch (target) {
      case 0x01021EF8: flags |= 0x0006; break;
      case 0x01021F00: flags |= 0x000A; break;
      case 0x01021F08: flags |= 0x0012; break;
      case 0x01021F10: flags |= 0x0042; break;
      case 0x01021F18: flags |= 0x0082; break;
      case 0x01021F20: flags |= 0x0102; break;
      case 0x01021F28: flags |= 0x0202; break;
      case 0x01021F34: break;
      default: self.dispatch(target); return;
    }
  }
  ctx.r[3] = flags;
}

// DeflectObject(object record, mode, unused): the vertical velocity after a floor or
// ceiling contact: mode 1 bounces it back losing a sixteenth, mode 0 stops it.
VH_ROUTINE(DeflectObject) {
  uint32_t velocity = ctx.r[3] + 42;
  switch (s16(ctx.r[4])) {
    case 1: {
      int32_t v = wrap_neg(load<int32_t>(velocity));
      store<int32_t>(velocity, wrap_sub(v, v >> 4));
      break;
    }
    case 0:
      store<int32_t>(velocity, 0);
      break;
    default:
      break;
  }
}

// CalcObjectImpactDamage(object record, damage) -> 1 when a landing at the record's
// vertical velocity hurts: for damage type 14 only, by how many ticks of gravity it fell
// (a fall at terminal speed counts 5000), less 85.
VH_ROUTINE(CalcObjectImpactDamage) {
  uint32_t object = ctx.r[3];
  Ref<damage_definition> damage{ctx.r[4]};
  uint32_t constants = self.call(get_physics_constants_for_model,
                                 Ref<map_information_data>{map_information.get()}.get(map_information_data::physics_model),
                                 int16_t(0));
  Ref<physics_constants> c{constants};
  damage.set(damage_definition::flags, 0);
  damage.set(damage_definition::scale, 0x10000);
  uint32_t result = 0;
  if (damage.get(damage_definition::type) == 14) {
    int32_t v = load<int32_t>(object + 42);
    int32_t base = v == wrap_neg(c.get(physics_constants::terminal_speed))
                       ? 5000
                       : wrap_mul(divw(wrap_neg(v), c.get(physics_constants::gravity)), 4);
    damage.set(damage_definition::base, int16_t(base));
    damage.set(damage_definition::random_range, 5);
    if (damage.get(damage_definition::base) > 85) {
      damage.set(damage_definition::base, int16_t(damage.get(damage_definition::base) - 85));
      result = 1;
    }
  }
  ctx.r[3] = result;
}
