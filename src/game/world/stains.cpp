// Stains: decals that projectiles leave on floors, ceilings and walls. The level keeps at
// most 64 in a ring; a new stain takes the next slot, taking the oldest stain off its
// surface when the slot is still in use. Each floor or ceiling (by polygon) and each side
// keeps its stains in creation order in a list through the records, for the renderer. A
// hit on a breakable line breaks it instead: its glass vanishes, shrapnel flies into the
// polygon behind, and the level's revisit record remembers the line.
#include "game/actors/revisits.h"
#include "game/render/render_objects.h"
#include "game/render/shapes.h"
#include "game/world/map.h"
#include "game/world/mathematics.h"
#include "game/world/world.h"

namespace game {
namespace {

constexpr uint32_t kNoTexture = 0xFFFFFFFF;
constexpr int16_t kShrapnelDistance = 256;
// The shrapnel count: four pieces per 102 units of the opening's height.
constexpr int32_t kShrapnelHeightPerFourPieces = 102;

bool stain_index_valid(int32_t i) { return i >= 0 && i < kMaximumStains; }

// The address of the list head of the surface a stain lies on: a polygon's floor and
// ceiling for an owner of 0 and up, side -(owner) - 1 for a negative one.
uint32_t owner_list_head(int32_t owner) {
  return owner >= 0 ? get_polygon(owner).address_of(polygon_data::first_stain)
                    : get_side(-owner - 1).address_of(side_data::first_stain);
}

// Takes the ring's next slot and returns its index. A slot still in use holds the oldest
// stain of the ring, the head of its owner's list: the list starts at its next stain.
int32_t take_ring_slot() {
  const int32_t index = next_stain_index.get();
  Ref<stain_data> old = get_stain(index);
  if (old.get(stain_data::shape) != 0)
    store<int16_t>(owner_list_head(old.get(stain_data::owner)), old.get(stain_data::next_stain));
  return index;
}

// Appends the stain to the end of the list at `head` and advances the ring. The walk is
// bounded by the ring's size: a list that does not end within it, or that leads outside the
// ring or back to the new slot (a head a map left at 0 rather than -1), starts again with the
// new stain alone.
void link_stain(Routine& self, uint32_t head, int32_t index) {
  get_stain(index).set(stain_data::next_stain, -1);
  int32_t last = load<int16_t>(head);
  if (last == -1) {
    store<int16_t>(head, int16_t(index));
  } else {
    bool ended = false;
    for (int32_t step = 0; step < kMaximumStains; ++step) {
      if (!stain_index_valid(last) || last == index) break;
      const int32_t next = get_stain(last).get(stain_data::next_stain);
      if (next == -1) {
        ended = true;
        break;
      }
      last = next;
      self.poll();
    }
    if (ended)
      get_stain(last).set(stain_data::next_stain, int16_t(index));
    else
      store<int16_t>(head, int16_t(index));
  }
  const int32_t next = next_stain_index.get() + 1;
  next_stain_index.set(int16_t(next == kMaximumStains ? 0 : next));
}

// Both corners at the hit point.
void place_at_hit(Ref<stain_data> stain, Ref<point3d> hit) {
  stain.set(stain_data::x1, hit.get(point3d::x));
  stain.set(stain_data::y1, hit.get(point3d::y));
  stain.set(stain_data::bottom, hit.get(point3d::z));
  stain.set(stain_data::x0, hit.get(point3d::x));
  stain.set(stain_data::y0, hit.get(point3d::y));
  stain.set(stain_data::top, hit.get(point3d::z));
}

// Half the shape's width and height, each truncated toward zero.
struct HalfExtents {
  int32_t width, height;
};
// Whether the shape's collection code (bits 10 and up, as the extents are asked for) names an
// entry of the collection headers. A damaged physics file's stain shape may name none, and its
// extents would be read from outside the table: such a shape makes no stain.
bool stain_shape_has_collection(uint32_t shape) { return code_names_a_collection(int16_t(shape >> 10)); }

HalfExtents half_extents(Routine& self, uint32_t shape) {
  Ref<low_level_shape_definition> def{
      self.call(get_low_level_shape_definition, int16_t(shape >> 10), int16_t(shape & 0x3FF))};
  return {divw(def.get(low_level_shape_definition::world_right) - def.get(low_level_shape_definition::world_left), 2),
          divw(def.get(low_level_shape_definition::world_top) - def.get(low_level_shape_definition::world_bottom), 2)};
}

// Clears the side's glass: its transparent texture, or its primary one when it has none.
void clear_glass(int32_t side_index) {
  Ref<side_data> side = get_side(side_index);
  if (side.get(side_data::transparent_texture_descriptor) != kNoTexture)
    side.set(side_data::transparent_texture_descriptor, kNoTexture);
  else if (side.at(side_data::primary_texture).get(side_texture_definition::texture) != kNoTexture)
    side.at(side_data::primary_texture).set(side_texture_definition::texture, kNoTexture);
}

// Sets one corner's x and y (the first corner at +4, the second at +10) to the vertex.
void copy_vertex(Ref<stain_data> stain, bool first_corner, Ref<endpoint_data> endpoint) {
  const uint32_t corner = first_corner ? stain.address_of(stain_data::x0) : stain.address_of(stain_data::x1);
  store<int16_t>(corner, endpoint.get(endpoint_data::vertex_x));
  store<int16_t>(corner + 2, endpoint.get(endpoint_data::vertex_y));
}

}  // namespace
}  // namespace game

using namespace game;

// stain_the_floor_or_ceiling(polygon, shape, &hit): a stain of the shape's size centred on
// the hit, at the hit's height (which tells the floor from the ceiling).
VH_ROUTINE(stain_the_floor_or_ceiling) {
  const int16_t polygon = int16_t(s16(ctx.r[3]));
  const uint32_t shape = ctx.r[4];
  Ref<point3d> hit{ctx.r[5]};
  // Shape 0 marks a free slot: such a stain could never be taken off its list again.
  if (shape == 0 || !stain_shape_has_collection(shape)) return;
  const int32_t index = take_ring_slot();
  Ref<stain_data> stain = get_stain(index);
  stain.set(stain_data::shape, shape);
  stain.set(stain_data::owner, polygon);
  place_at_hit(stain, hit);
  const HalfExtents half = half_extents(self, shape);
  stain.set(stain_data::x0, int16_t(stain.get(stain_data::x0) - half.width));
  stain.set(stain_data::y0, int16_t(stain.get(stain_data::y0) + half.height));
  stain.set(stain_data::x1, int16_t(stain.get(stain_data::x1) + half.width));
  stain.set(stain_data::y1, int16_t(stain.get(stain_data::y1) - half.height));
  link_stain(self, get_polygon(polygon).address_of(polygon_data::first_stain), index);
}

// stain_the_wall(side, shape, &hit): breaks a breakable line hit within its opening;
// otherwise a decal of the shape's size along the wall, centred on the hit and pinned to
// the wall's end when the hit is closer to an end than half its width.
VH_ROUTINE(stain_the_wall) {
  const int16_t side = int16_t(s16(ctx.r[3]));
  const uint32_t shape = ctx.r[4];
  Ref<point3d> hit{ctx.r[5]};
  // A side of a damaged map that names no line or polygon of the level has no wall to stain
  // or break.
  if (!side_in_level(side)) return;
  const int16_t line_index = get_side(side).get(side_data::line_index);
  if (!line_in_level(line_index) || !polygon_in_level(get_side(side).get(side_data::polygon_index))) return;
  Ref<line_data> line = get_line(line_index);

  if ((line.get(line_data::flags) & kLineBreakable) &&
      hit.get(point3d::z) >= line.get(line_data::highest_adjacent_floor) &&
      hit.get(point3d::z) <= line.get(line_data::lowest_adjacent_ceiling)) {
    line.set(line_data::flags, uint16_t((line.get(line_data::flags) & ~kLineSolid) | kLineTransparent |
                                        kLineHasTransparentSide | kLineBroken));
    line.set(line_data::flags, uint16_t(line.get(line_data::flags) & ~kLineBreakable));
    if (line.get(line_data::texture_movie) > 0) {
      line.set(line_data::texture_movie, 0);
      self.call(stop_texture_movie);
    }
    // A breakable line should have both sides; a missing one is passed over.
    const int32_t clockwise = line.get(line_data::clockwise_polygon_side_index);
    if (clockwise != -1) clear_glass(clockwise);
    const int32_t counterclockwise = line.get(line_data::counterclockwise_polygon_side_index);
    if (counterclockwise != -1) clear_glass(counterclockwise);

    const int32_t opening =
        line.get(line_data::lowest_adjacent_ceiling) - line.get(line_data::highest_adjacent_floor);
    const int16_t far_polygon = line.get(line_data::clockwise_polygon_side_index) == side
                                    ? line.get(line_data::counterclockwise_polygon_owner)
                                    : line.get(line_data::clockwise_polygon_owner);
    // A breakable line with nothing beyond it (one owner, as a map made by hand may hold)
    // breaks without shrapnel: there is no polygon for it to fly into.
    if (polygon_in_level(far_polygon)) {
      Frame<0, 9> frame(self);
      frame.call(CreateShrapnel, line.get(line_data::shrapnel_projectile_type),
                 int16_t(divw(4 * opening, kShrapnelHeightPerFourPieces)), int16_t(-1), int16_t(-1), far_polygon,
                 int16_t(-1), int16_t(-1), kShrapnelDistance, hit.address);
    }

    // The level's revisit record remembers the line, while the level has a record and the
    // record has room.
    const int32_t level = world().get(world_state_data::level_number);
    if (level >= 0 && level < int32_t(kRevisitRecordCount)) {
      Ref<revisit_record> record{revisit_records.address + uint32_t(level) * kRevisitRecordSize};
      const int32_t count = record.get(revisit_record::broken_line_count);
      if (count >= 0 && count < kRevisitMaximumBrokenLines) {
        record.set(revisit_record::broken_lines, count, line_index);
        record.set(revisit_record::broken_line_count, count + 1);
      }
    }
    return;
  }

  // As on floors: shape 0 marks a free slot, and a shape of no collection has no extents.
  if (shape == 0 || !stain_shape_has_collection(shape)) return;
  const int32_t index = take_ring_slot();
  Ref<stain_data> stain = get_stain(index);
  stain.set(stain_data::shape, shape);
  stain.set(stain_data::owner, int16_t(-side - 1));

  // The wall's ends in the side's order, and its direction from the first to the second.
  const bool clockwise_side = line.get(line_data::clockwise_polygon_side_index) == side;
  Ref<endpoint_data> first = get_endpoint(clockwise_side ? line.get(line_data::endpoint0) : line.get(line_data::endpoint1));
  Ref<endpoint_data> second = get_endpoint(clockwise_side ? line.get(line_data::endpoint1) : line.get(line_data::endpoint0));
  const int16_t wall_angle = int16_t(s16(self.call(arctangent,
      int16_t(second.get(endpoint_data::vertex_x) - first.get(endpoint_data::vertex_x)),
      int16_t(second.get(endpoint_data::vertex_y) - first.get(endpoint_data::vertex_y)))));
  const HalfExtents half = half_extents(self, shape);
  place_at_hit(stain, hit);

  const int32_t to_first = int32_t(self.call(distance2d, hit.address, first.address_of(endpoint_data::vertex_x)));
  const int32_t to_second = int32_t(self.call(distance2d, hit.address, second.address_of(endpoint_data::vertex_x)));
  if (to_first < half.width) {
    copy_vertex(stain, true, first);
    copy_vertex(stain, false, first);
    self.call(translate_point2d, stain.address_of(stain_data::x1), int16_t(half.width), wall_angle);
  } else if (to_second < half.width) {
    copy_vertex(stain, false, second);
    copy_vertex(stain, true, second);
    self.call(translate_point2d, stain.address_of(stain_data::x0), int16_t(-half.width), wall_angle);
  } else {
    self.call(translate_point2d, stain.address_of(stain_data::x0), int16_t(-half.width), wall_angle);
    self.call(translate_point2d, stain.address_of(stain_data::x1), int16_t(half.width), wall_angle);
  }
  stain.set(stain_data::top, int16_t(stain.get(stain_data::top) + half.height));
  stain.set(stain_data::bottom, int16_t(stain.get(stain_data::bottom) - half.height));
  link_stain(self, get_side(side).address_of(side_data::first_stain), index);
}
