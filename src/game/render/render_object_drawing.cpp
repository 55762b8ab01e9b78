// One render object drawn: a sprite through each window of its chain, cut at the liquid's
// surface; a box or a door slab as real faces (sides and, below the eye, a top), each face
// clipped per window.
#include <algorithm>

#include "game/render/render_objects.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {

using RO = render_object;
using CW = clipping_window;

// A face's texture origin and length, by side k.
struct SideEntry {
  int16_t x, y, length;
};
constexpr SideEntry kBoxSides[4] = {{0, 256, 512}, {0, 0, 256}, {256, 0, 512}, {768, 0, 256}};
constexpr SideEntry kDoorSides[4] = {{512, 0, 512}, {496, 0, 32}, {0, 0, 512}, {496, 0, 32}};

// Room for a top's corners as clipped against four edges.
constexpr uint32_t kTopPoints = 8;
constexpr uint32_t kWallPiece = 0, kSideTexture = wall_piece::kSize, kSurface = kSideTexture + side_texture_definition::kSize,
                   kCorners = kSurface + flat_surface::kSize,
                   kLocals = kCorners + kTopPoints * flagged_world_point2d::kSize;

uint32_t corner(Ref<RO> r, int32_t k) { return r.address + kRenderObjectCorners + 6 * uint32_t(k & 3); }

// The parts of a 3D object's faces that do not change from face to face.
void fill_faces(Ref<RO> r, uint32_t view, uint32_t frame_locals, Ref<scenery_definition>& def, Ref<polygon_data>& p) {
  const Ref<map_object> o = get_object(r.get(RO::map_object_index));
  p = get_polygon(o.get(map_object::polygon));
  def = get_scenery_definition(o.get(map_object::owner_index));
  const int32_t vz = load<int16_t>(view + 28), floor = p.get(polygon_data::floor_height);
  const Ref<wall_piece> w{frame_locals + kWallPiece};
  const Ref<side_texture_definition> t{frame_locals + kSideTexture};
  w.set(wall_piece::lightsource_index, p.get(polygon_data::floor_lightsource_index));
  w.set(wall_piece::light_delta, 0);
  w.set(wall_piece::bottom, int16_t(floor - vz + 1));
  w.set(wall_piece::top, int16_t(floor + def.get(scenery_definition::height) - vz));
  w.set(wall_piece::ceiling, int16_t(floor + def.get(scenery_definition::height) - vz));
  t.set(side_texture_definition::texture, def.get(scenery_definition::shape));
  w.set(wall_piece::texture_definition, t.address);
  w.set(wall_piece::transfer_mode, 0);
}

// One face between corners `from` and `to`, in every window of the chain.
void draw_face(Routine& self, uint32_t view, uint32_t destination, Ref<RO> r, uint32_t locals, uint32_t from, uint32_t to,
               const SideEntry& entry) {
  const Ref<wall_piece> w{locals + kWallPiece};
  const Ref<side_texture_definition> t{locals + kSideTexture};
  w.set(wall_piece::x0, load<int16_t>(from));
  w.set(wall_piece::y0, load<int16_t>(from + 2));
  w.set(wall_piece::x1, load<int16_t>(to));
  w.set(wall_piece::y1, load<int16_t>(to + 2));
  t.set(side_texture_definition::x0, entry.x);
  t.set(side_texture_definition::y0, entry.y);
  w.set(wall_piece::length, entry.length);
  for (uint32_t window = r.get(RO::clipping_windows); window != 0; window = Ref<CW>{window}.get(CW::next_window)) {
    self.call(render_object_side, view, destination, window, w.address);
    self.poll();
  }
}

// The top, when it lies below the eye: in every window, from a fresh copy of the corners.
void draw_top(Routine& self, uint32_t view, uint32_t destination, Ref<RO> r, uint32_t locals) {
  const Ref<flat_surface> f{locals + kSurface};
  if (f.get(flat_surface::height) >= load<int16_t>(view + 28)) return;
  for (uint32_t window = r.get(RO::clipping_windows); window != 0; window = Ref<CW>{window}.get(CW::next_window)) {
    for (int32_t k = 0; k < 4; ++k) {
      const uint32_t to = locals + kCorners + flagged_world_point2d::kSize * uint32_t(k);
      store<uint32_t>(to, load<uint32_t>(corner(r, k)));
      store<uint16_t>(to + 4, load<uint16_t>(corner(r, k) + 4));
    }
    self.call(render_object_top_or_bottom, view, destination, window, locals + kCorners, f.address);
    self.poll();
  }
}

int32_t cross(uint32_t p, uint32_t c) {
  return wrap_sub(wrap_mul(load<int16_t>(p), load<int16_t>(c + 2)), wrap_mul(load<int16_t>(p + 2), load<int16_t>(c)));
}

}  // namespace
}  // namespace game

using namespace game;

// r3 view, r4 destination, r5 render object.
VH_ROUTINE(render_node_object) {
  const uint32_t view = ctx.r[3], destination = ctx.r[4];
  const Ref<RO> r{ctx.r[5]};
  const Ref<map_object> o = get_object(r.get(RO::map_object_index));
  if ((o.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerScenery) {
    const uint16_t flags = get_scenery_definition(o.get(map_object::owner_index)).get(scenery_definition::flags);
    if ((flags & kSceneryDoor) != 0) {
      self.call(render_object_door, view, destination, r.address);
      return;
    }
    if ((flags & kSceneryFixedPanel) != 0) {
      self.call(render_object_3d, view, destination, r.address);
      return;
    }
  }
  for (uint32_t window = r.get(RO::clipping_windows); window != 0; window = Ref<CW>{window}.get(CW::next_window)) {
    const Ref<CW> w{window};
    r.set(RO::clip_left, int16_t(w.get(CW::x0)));
    r.set(RO::clip_right, int16_t(w.get(CW::x1)));
    r.set(RO::clip_top, int16_t(w.get(CW::y0)));
    r.set(RO::clip_bottom, int16_t(w.get(CW::y1)));
    // The liquid's surface: from above when the viewer is at or below it, else from below.
    const int32_t boundary = r.get(RO::media_boundary);
    if (load<uint8_t>(view + 146) != 0) r.set(RO::clip_top, int16_t(std::max<int32_t>(r.get(RO::clip_top), boundary)));
    else r.set(RO::clip_bottom, int16_t(std::min<int32_t>(r.get(RO::clip_bottom), boundary)));
    self.call(texture_rectangle, r.address + kRenderObjectRectangle, destination, view);
    self.poll();
  }
}

// r3 view, r4 destination, r5 render object of a box: the far faces' insides, the near
// faces, then the top.
VH_ROUTINE(render_object_3d) {
  Frame<kLocals> frame(self);
  const uint32_t view = ctx.r[3], destination = ctx.r[4], locals = frame.local(0);
  const Ref<RO> r{ctx.r[5]};
  Ref<scenery_definition> def{0};
  Ref<polygon_data> p{0};
  fill_faces(r, view, locals, def, p);
  for (int32_t k = 0; k < 4; ++k) {
    if (cross(corner(r, k - 1), corner(r, k)) > 0) draw_face(self, view, destination, r, locals, corner(r, k - 1), corner(r, k), kBoxSides[k]);
    self.poll();
  }
  for (int32_t k = 0; k < 4; ++k) {
    if (cross(corner(r, k - 1), corner(r, k)) < 0) draw_face(self, view, destination, r, locals, corner(r, k), corner(r, k - 1), kBoxSides[k]);
    self.poll();
  }
  const Ref<map_object> o = get_object(r.get(RO::map_object_index));
  const Ref<flat_surface> f{locals + kSurface};
  f.set(flat_surface::height, int16_t(p.get(polygon_data::floor_height) + def.get(scenery_definition::height)));
  f.set(flat_surface::lightsource_index, p.get(polygon_data::floor_lightsource_index));
  f.set(flat_surface::texture, def.get(scenery_definition::shape));
  f.set(flat_surface::transfer_mode, 0);
  f.set(flat_surface::unused, 0);
  const int32_t facing = o.get(map_object::facing), x = o.get(map_object::x) & 1023, y = o.get(map_object::y) & 1023;
  int32_t ox = 1536 - x, oy = 1792 - y;
  if (facing >= 65 && facing <= 191) ox = 1792 - x, oy = 1024 - y;
  else if (facing >= 193 && facing <= 319) ox = 2048 - x, oy = 1792 - y;
  else if (facing >= 321 && facing <= 447) ox = 1792 - x, oy = 1536 - y;
  f.set(flat_surface::origin_x, int16_t(ox));
  f.set(flat_surface::origin_y, int16_t(oy));
  draw_top(self, view, destination, r, locals);
}

// r3 view, r4 destination, r5 render object of a door slab: its four faces without a facing
// test, then the top.
VH_ROUTINE(render_object_door) {
  Frame<kLocals> frame(self);
  const uint32_t view = ctx.r[3], destination = ctx.r[4], locals = frame.local(0);
  const Ref<RO> r{ctx.r[5]};
  Ref<scenery_definition> def{0};
  Ref<polygon_data> p{0};
  fill_faces(r, view, locals, def, p);
  for (int32_t k = 0; k < 4; ++k) {
    draw_face(self, view, destination, r, locals, corner(r, k), corner(r, k - 1), kDoorSides[k]);
    self.poll();
  }
  const Ref<map_object> o = get_object(r.get(RO::map_object_index));
  const Ref<flat_surface> f{locals + kSurface};
  f.set(flat_surface::height, int16_t(p.get(polygon_data::floor_height) + def.get(scenery_definition::height)));
  f.set(flat_surface::lightsource_index, 0);
  f.set(flat_surface::texture, def.get(scenery_definition::shape));
  f.set(flat_surface::transfer_mode, 0);
  f.set(flat_surface::unused, 0);
  f.set(flat_surface::origin_x, int16_t(1024 - (o.get(map_object::x) & 1023)));
  f.set(flat_surface::origin_y, int16_t(1024 - (o.get(map_object::y) & 1023)));
  draw_top(self, view, destination, r, locals);
}
