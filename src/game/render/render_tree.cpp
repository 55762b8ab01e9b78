// The sorted nodes drawn back to front: for each window of a node its ceiling, sides and
// floor (liquids in place of a ceiling or floor, stains over them), then the node's objects.
#include <algorithm>
#include <cstring>

#include "game/render/render_objects.h"
#include "game/world/map.h"
#include "game/world/mathematics.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {

using FS = flat_surface;
using WP = wall_piece;
using SD = stain_data;

// Walks the sorted nodes and hands each window's surfaces to the render_node routines, using one
// set of locals for the whole frame: a ceiling surface, a floor surface, a wall piece, points for
// a stain's outline and a texture definition for wall stains. These locals are refilled as the
// walk goes on, and the stain routines write over them, so the surfaces are set again for each
// window and the piece for each side. Heights reach a wall piece relative to the viewer, while the
// flat surfaces keep world heights. The view is read by offset: the viewer's point at 24, height
// at 28, angle at 42 and the under-liquid flag at 146.
constexpr uint32_t kCeiling = 0, kFloor = FS::kSize, kPiece = 2 * FS::kSize, kDecalPoints = kPiece + WP::kSize,
                   kDecalTexture = kDecalPoints + 8 * flagged_world_point2d::kSize,
                   kTreeLocals = kDecalTexture + side_texture_definition::kSize;

void set_surface(Ref<FS> s, int32_t height, int32_t light, uint32_t texture, int32_t mode, int32_t ox, int32_t oy) {
  s.set(FS::height, int16_t(height));
  s.set(FS::lightsource_index, int16_t(light));
  s.set(FS::texture, texture);
  s.set(FS::transfer_mode, int16_t(mode));
  s.set(FS::unused, 0);
  s.set(FS::origin_x, int16_t(ox));
  s.set(FS::origin_y, int16_t(oy));
}

Ref<SD> stain(int32_t i) { return get_stain(i); }

// The stains of a floor or ceiling whose height is still `height`, drawn with `surface`.
void draw_flat_decals(Routine& self, uint32_t view, uint32_t destination, uint32_t window, Ref<polygon_data> p,
                      int32_t polygon_index, int32_t height, Ref<FS> surface, uint32_t points) {
  // An index outside 0 to 63 means no stains and is left as it is.
  const int32_t link = p.get(polygon_data::first_stain);
  if (link < 0 || link >= kMaximumStains) return;
  // A stain slot can be freed or given to another owner while the polygon still links to it. The
  // head of the list shows this, and the link is then cut to -1 so that later frames stop at the
  // test above.
  if (stain(link).get(SD::shape) == 0 || stain(link).get(SD::owner) != polygon_index) {
    p.set(polygon_data::first_stain, -1);
    return;
  }
  for (int32_t i = link; i != -1; i = stain(i).get(SD::next_stain)) {
    const Ref<SD> st = stain(i);
    // Floor and ceiling stains share the polygon's one list, and the height tells them apart. With
    // the floor at 0 and the ceiling at 1024, a stain at 0 is drawn by the floor's call only. If
    // the floor moves to 200 the stain is skipped but stays in the list.
    if (st.get(SD::top) == height) {
      // Only the texture and origin are replaced. The height must stay, because the sides drawn
      // after the ceiling's stains still read it from the same surface.
      surface.set(FS::texture, st.get(SD::shape));
      // Brings the corner plus the origin to a multiple of 1024: x0 of 1500 leaves 476, the origin
      // becomes 548, and the sum is 2048. A negative x0 works too: -100 leaves 924 and gives 100.
      surface.set(FS::origin_x, int16_t(1024 - (st.get(SD::x0) & 0x3FF)));
      surface.set(FS::origin_y, int16_t(1024 - (st.get(SD::y0) & 0x3FF)));
      // The corners go round the rectangle, from (x0, y0) by way of (x0, y1) and (x1, y1) to (x1,
      // y0); the order has to make an outline, not a crossing.
      const int16_t xs[4] = {st.get(SD::x0), st.get(SD::x0), st.get(SD::x1), st.get(SD::x1)};
      const int16_t ys[4] = {st.get(SD::y0), st.get(SD::y1), st.get(SD::y1), st.get(SD::y0)};
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t point = points + flagged_world_point2d::kSize * k;
        store<int16_t>(point, xs[k]);
        store<int16_t>(point + 2, ys[k]);
        // The point is transformed in place, so the world corners are stored afresh for each
        // stain.
        self.call(transform_point2d, point, view + 24, load<int16_t>(view + 42));
      }
      self.call(render_object_top_or_bottom, view, destination, window, points, surface.address);
    }
    self.poll();
  }
}

// The stains of side s, each a piece of its own.
void draw_side_decals(Routine& self, uint32_t view, uint32_t destination, uint32_t window, int32_t s, Ref<WP> piece,
                      uint32_t texture, int32_t ceiling) {
  const Ref<side_data> side = get_side(s);
  const int32_t link = side.get(side_data::first_stain);
  if (link < 0 || link >= kMaximumStains) return;
  // A side's stains carry -(side) - 1 as owner: side 0 gives -1 and side 5 gives -6, so a side
  // never matches a polygon index, not even 0.
  if (stain(link).get(SD::shape) == 0 || stain(link).get(SD::owner) != -s - 1) {
    side.set(side_data::first_stain, -1);
    return;
  }
  const int32_t vz = load<int16_t>(view + 28);
  for (int32_t i = link; i != -1; i = stain(i).get(SD::next_stain)) {
    const Ref<SD> st = stain(i);
    // The length comes from the stain's height, not from its end points: top 700 and bottom 572
    // give 128. The light source and light delta are not set here, so the stain takes those left
    // in the piece by the side's last drawn part.
    piece.set(WP::length, int16_t(st.get(SD::top) - st.get(SD::bottom)));
    piece.set(WP::x0, st.get(SD::x0));
    piece.set(WP::y0, st.get(SD::y0));
    // Stains keep world points, unlike the side's own ends, which arrive already transformed.
    self.call(transform_point2d, piece.address_of(WP::x0), view + 24, load<int16_t>(view + 42));
    piece.set(WP::x1, st.get(SD::x1));
    piece.set(WP::y1, st.get(SD::y1));
    self.call(transform_point2d, piece.address_of(WP::x1), view + 24, load<int16_t>(view + 42));
    const Ref<side_texture_definition> t{texture};
    t.set(side_texture_definition::x0, 0);
    t.set(side_texture_definition::y0, 0);
    t.set(side_texture_definition::texture, st.get(SD::shape));
    piece.set(WP::bottom, int16_t(st.get(SD::bottom) - vz));
    piece.set(WP::top, int16_t(st.get(SD::top) - vz));
    // The ceiling is the one in force for this window, which may be a liquid's surface.
    piece.set(WP::ceiling, int16_t(ceiling - vz));
    piece.set(WP::texture_definition, texture);
    piece.set(WP::transfer_mode, 0);
    self.call(render_node_side, view, destination, window, piece.address);
    self.poll();
  }
}

// One piece of a side.
void draw_piece(Routine& self, uint32_t view, uint32_t destination, uint32_t window, Ref<WP> piece, int32_t light,
                int32_t bottom, int32_t top, int32_t ceiling, uint32_t texture, int32_t mode) {
  // The caller has to set the length, both ends and the light delta first. With the viewer at 600,
  // a piece from 0 to 1024 becomes -600 to 424.
  const int32_t vz = load<int16_t>(view + 28);
  piece.set(WP::lightsource_index, light);
  piece.set(WP::bottom, int16_t(bottom - vz));
  piece.set(WP::top, int16_t(top - vz));
  piece.set(WP::ceiling, int16_t(ceiling - vz));
  piece.set(WP::texture_definition, texture);
  piece.set(WP::transfer_mode, mode);
  self.call(render_node_side, view, destination, window, piece.address);
}

}  // namespace
}  // namespace game

using namespace game;

// r3 view, r4 destination bitmap.
VH_ROUTINE(render_tree) {
  Frame<kTreeLocals> frame(self);
  const uint32_t view = ctx.r[3], destination = ctx.r[4];
  const Ref<FS> c{frame.local(kCeiling)}, f{frame.local(kFloor)};
  const Ref<WP> piece{frame.local(kPiece)};
  const uint32_t points = frame.local(kDecalPoints), decal_texture = frame.local(kDecalTexture);
  // A wall decal before any piece of the frame takes light source 0, not stale stack.
  std::memset(guest_span(piece.address, WP::kSize), 0, WP::kSize);

  for (uint32_t node = sorted_nodes.get(); node < next_sorted_node.get(); node += sorted_node::kSize) {
    const Ref<sorted_node> sn{node};
    const int32_t index = sn.get(sorted_node::polygon_index);
    const Ref<polygon_data> p = get_polygon(index);
    for (uint32_t window = sn.get(sorted_node::clipping_windows); window != 0;
         window = Ref<clipping_window>{window}.get(clipping_window::next_window)) {
      self.poll();
      const Ref<point2d> co = p.at(polygon_data::ceiling_origin), fo = p.at(polygon_data::floor_origin);
      // Both surfaces start again from the polygon for each window, since a liquid or a stain may
      // have changed them in the window before.
      set_surface(c, p.get(polygon_data::ceiling_height), p.get(polygon_data::ceiling_lightsource_index),
                  p.get(polygon_data::ceiling_texture), p.get(polygon_data::ceiling_transfer_mode), co.get(point2d::x),
                  co.get(point2d::y));
      set_surface(f, p.get(polygon_data::floor_height), p.get(polygon_data::floor_lightsource_index),
                  p.get(polygon_data::floor_texture), p.get(polygon_data::floor_transfer_mode), fo.get(point2d::x),
                  fo.get(point2d::y));
      const bool under = load<uint8_t>(view + 146) != 0;
      const int32_t m = p.get(polygon_data::media_index);
      if (m == -1) {
        // From under a liquid, a polygon without one draws no surfaces; the node's objects are
        // still drawn below.
        if (under) continue;
      } else {
        const Ref<media_data> media = get_media(m);
        const int32_t h = media.get(media_data::height);
        // The surface takes the place of the floor (or, from under a liquid, the ceiling) only
        // where the viewer sees it from its own side. A surface seen from the wrong side is not
        // drawn, and had it replaced the floor or ceiling, the walls would stop at it and
        // nothing would cover the rest of the window: those pixels would keep whatever the
        // offscreen world held before (earlier frames, or nothing after a restore). The
        // polygon is then drawn with its own floor and ceiling, which changes only pixels
        // that would otherwise not be drawn at all.
        const int32_t vz = load<int16_t>(view + 28);
        Ref<FS> replaced{0};
        // Floor 0, liquid 300, viewer 600: the floor is drawn at 300. From below, with ceiling
        // 1024 and viewer 100, the ceiling is drawn at 300. A viewer exactly at 300 replaces
        // neither.
        if (under ? h < p.get(polygon_data::ceiling_height) && vz < h : p.get(polygon_data::floor_height) < h && h < vz)
          replaced = under ? c : f;
        if (replaced.address != 0)
          set_surface(replaced, h, p.get(polygon_data::media_lightsource_index), uint32_t(media.get(media_data::texture)),
                      media.get(media_data::transfer_mode), media.get(media_data::origin_x), media.get(media_data::origin_y));
      }
      // A polygon with no room between floor and ceiling, such as a shut door, has nothing to show
      // in this window.
      if (c.get(FS::height) <= f.get(FS::height)) continue;
      const int32_t vz = load<int16_t>(view + 28);

      // A ceiling at or below the viewer's height shows no underside.
      if (vz < c.get(FS::height)) {
        self.call(render_node_floor_or_ceiling, view, destination, window, p.address, c.address);
        draw_flat_decals(self, view, destination, window, p, index, p.get(polygon_data::ceiling_height), c, points);
      }

      const int32_t n = p.get(polygon_data::vertex_count);
      for (int32_t i = 0; i < n; ++i) {
        const int32_t s = p.get(polygon_data::side_indexes, uint32_t(i));
        // The visibility flag is looked up by side index, not by the polygon's edge number.
        if (s == -1 || (render_flags_at(s) & kSideIsVisible) == 0) continue;
        const Ref<line_data> line = get_line(p.get(polygon_data::line_indexes, uint32_t(i)));
        const Ref<side_data> side = get_side(s);
        auto transformed = [&](int32_t k) {
          // The 32-bit load takes the x and y of the endpoint's viewer-space point at once.
          return load<uint32_t>(
              get_endpoint(p.get(polygon_data::endpoint_indexes, uint32_t(k))).at(endpoint_data::transformed).address);
        };
        piece.set(WP::length, line.get(line_data::length));
        store<uint32_t>(piece.address_of(WP::x0), transformed(i));
        // Edge i runs from endpoint i to the next, and the last wraps round: with four vertices,
        // edge 3 ends at endpoint 0.
        store<uint32_t>(piece.address_of(WP::x1), transformed(i + 1 < n ? i + 1 : 0));
        piece.set(WP::light_delta, side.get(side_data::ambient_delta));

        const int32_t ch = c.get(FS::height), fh = f.get(FS::height);
        const int32_t ceiling = p.get(polygon_data::ceiling_height);
        const int32_t highest_floor = line.get(line_data::highest_adjacent_floor);
        const int32_t lowest_ceiling = line.get(line_data::lowest_adjacent_ceiling);
        const uint32_t primary = side.address + 4, secondary = side.address + 12, transparent = side.address + 20;
        // The part above a lower neighbour: own ceiling 1024 and neighbour's 768 give 768 to 1024.
        // If a liquid's surface at 500 stands in as the ceiling, the bottom drops to 500 and the
        // piece's ceiling is 500 too, which keeps the bottom from lying above it.
        auto upper = [&] {
          draw_piece(self, view, destination, window, piece, side.get(side_data::primary_lightsource_index),
                     std::min(ch, lowest_ceiling), ceiling, ch, primary, side.get(side_data::primary_transfer_mode));
        };
        switch (side.get(side_data::type)) {
          case kSideFull:
            draw_piece(self, view, destination, window, piece, side.get(side_data::primary_lightsource_index), fh, ceiling, ch,
                       primary, side.get(side_data::primary_transfer_mode));
            break;
          case kSideHigh: upper(); break;
          case kSideLow:
            // The step up to a higher neighbour: floor 0 and neighbour's 256 give 0 to 256. With a
            // liquid's surface at 300 as the floor, the maximum makes both ends 300, so the piece
            // has no height instead of a negative one.
            draw_piece(self, view, destination, window, piece, side.get(side_data::primary_lightsource_index), fh,
                       std::max(fh, highest_floor), ch, primary, side.get(side_data::primary_transfer_mode));
            break;
          case kSideSplit:
            // In a split side the lower part takes the secondary texture, light and mode, and the
            // upper part the primary ones.
            draw_piece(self, view, destination, window, piece, side.get(side_data::secondary_lightsource_index), fh,
                       std::max(fh, highest_floor), ch, secondary, side.get(side_data::secondary_transfer_mode));
            upper();
            break;
          default: break;
        }
        // The transparent texture fills the opening between the higher floor and the lower
        // ceiling. It comes after the solid parts and does not depend on the side's type.
        if (side.get(side_data::transparent_texture_descriptor) != kNoSurfaceTexture)
          draw_piece(self, view, destination, window, piece, side.get(side_data::transparent_lightsource_index),
                     std::max(fh, int32_t(line.get(line_data::highest_adjacent_floor))),
                     line.get(line_data::lowest_adjacent_ceiling), c.get(FS::height), transparent,
                     side.get(side_data::transparent_transfer_mode));
        // Stains come last so that they lie over the side, and because they rewrite the piece's
        // ends, length and texture.
        draw_side_decals(self, view, destination, window, s, piece, decal_texture, c.get(FS::height));
        self.poll();
      }

      // A floor is drawn only when strictly below the viewer.
      if (f.get(FS::height) < load<int16_t>(view + 28)) {
        self.call(render_node_floor_or_ceiling, view, destination, window, p.address, f.address);
        draw_flat_decals(self, view, destination, window, p, index, p.get(polygon_data::floor_height), f, points);
      }
    }
    // Objects belong to the node, not to one window, so each is drawn once after all the windows,
    // even if every window was skipped.
    for (uint32_t object = sn.get(sorted_node::exterior_objects); object != 0;
         object = Ref<render_object>{object}.get(render_object::next_object)) {
      self.call(render_node_object, view, destination, object);
      self.poll();
    }
  }
}
