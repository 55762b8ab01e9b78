// A floor, ceiling or wall piece seen through one clipping window, made into a screen
// polygon for the texture mappers: cut in view space against the window's four edges,
// projected (points the cuts made land exactly on the window's screen edges), and given its
// texture, light, texture origin and transfer mode.
#include <algorithm>

#include "game/render/render_objects.h"
#include "game/render/surfaces.h"
#include "game/world/lights.h"
#include "game/world/map.h"

namespace game {
namespace {

constexpr uint32_t kViewOriginX = 24;  // view_data fields
constexpr uint32_t kViewOriginY = 26;
constexpr uint32_t kViewOriginZ = 28;
constexpr uint32_t kViewTick = 38;
constexpr uint32_t kViewWidth = 68;
constexpr uint32_t kViewHeight = 72;
constexpr uint32_t kPolygonsViewHalfWidth = 84;
constexpr uint32_t kPolygonsViewHalfHeight = 88;
constexpr uint32_t kViewScaleX = 92;
constexpr uint32_t kPolygonsViewScaleY = 96;
constexpr uint32_t kPolygonsViewPitchOffset = 100;
constexpr uint32_t kViewShadingMode = 104;

using P = textured_polygon;
using W = clipping_window;

// Projects point `point` (depth x, lateral y, flags at `flags_at`) as vertex i of the
// polygon; `numerator` is the height times the vertical scale. An object's face reports a
// point on two opposite edges with a text of its own.
void project(Routine& self, uint32_t view, uint32_t window, Ref<P> poly, int32_t i, uint32_t point,
             uint32_t flags_at, int32_t numerator, bool object) {
  const Ref<W> w{window};
  const int32_t px = load<int16_t>(point + 0);
  const uint16_t flags = load<uint16_t>(point + flags_at);
  int32_t x, y;
  switch (flags & (kClipLeft | kClipRight)) {
    case kClipLeft: x = w.get(W::x0); break;
    case kClipRight: x = w.get(W::x1); break;
    case kClipLeft | kClipRight:
      if (wrap_sub(w.get(W::x1), w.get(W::x0)) > 1) {
        if (object) self.call(dprintf, kObjectEdgesFormat, w.get(W::x0), w.get(W::x1));
        else self.call(dprintf, both_horizontal_edges_format.address, w.get(W::x0), w.get(W::x1), i);
      }
      x = w.get(W::x0);
      break;
    default: {
      x = s16(uint32_t(wrap_add(load<int32_t>(view + kPolygonsViewHalfWidth),
                                divw(wrap_mul(load<int16_t>(point + 2), load<int32_t>(view + kViewScaleX)), px))));
      const int32_t width = load<int32_t>(view + kViewWidth);
      if (x < 0) x = 0;
      else if (x > width) x = width;
    }
  }
  switch (flags & (kClipTop | kClipBottom)) {
    case kClipTop: y = w.get(W::y0); break;
    case kClipBottom: y = w.get(W::y1); break;
    case kClipTop | kClipBottom:
      if (wrap_sub(w.get(W::y1), w.get(W::y0)) > 1) {
        if (object) self.call(dprintf, kObjectEdgesFormat, w.get(W::y0), w.get(W::y1));
        else self.call(dprintf, both_vertical_edges_format.address, w.get(W::y0), w.get(W::y1), i);
      }
      y = w.get(W::y0);
      break;
    default: {
      y = s16(uint32_t(wrap_sub(wrap_add(load<int32_t>(view + kPolygonsViewPitchOffset), load<int32_t>(view + kPolygonsViewHalfHeight)),
                                divw(numerator, px))));
      const int32_t height = load<int32_t>(view + kViewHeight);
      if (y < 0) y = 0;
      else if (y > height) y = height;
    }
  }
  poly.set(P::vertices, uint32_t(2 * i), int16_t(x));
  poly.set(P::vertices, uint32_t(2 * i + 1), int16_t(y));
}

// The texture's bitmap and shading tables into the polygon; on the map's surfaces modes 25
// and 26 show the frame after t on their tick bit (an object's faces keep t).
void texture_frame(Routine& self, uint32_t view, Ref<P> poly, uint32_t t, int32_t mode, bool alternate) {
  const int32_t tick = load<int32_t>(view + kViewTick);
  if (alternate && ((mode == kTransferAlternateSlow && (tick & 0x8)) || (mode == kTransferAlternateFast && (tick & 0x4)))) t += 1;
  self.call(extended_get_shape_bitmap_and_shading_table, int16_t((t >> 10) & 0x3FFF), int16_t(t & 0x3FF),
            poly.address_of(P::texture), poly.address_of(P::shading_tables),
            load<int32_t>(view + kViewShadingMode));
}

// A floor or ceiling of map polygon `polygon` (its vertices copied into the frame), or,
// with `given` not 0, an object's top or a decal: the four points at `given`, clipped in place.
void draw_flat(Routine& self, uint32_t view, uint32_t destination, uint32_t window, uint32_t polygon, uint32_t given,
               Ref<flat_surface> surface) {
  const bool object = given != 0;
  if (surface.get(flat_surface::texture) == kNoSurfaceTexture) return;

  Frame<flagged_world_point2d::kSize * kMaximumClippedPoints + P::kSize> frame(self);
  const uint32_t points = object ? given : frame.local(0);
  const Ref<P> poly{frame.local(flagged_world_point2d::kSize * kMaximumClippedPoints)};

  const int32_t h = s16(uint32_t(wrap_sub(surface.get(flat_surface::height), load<int16_t>(view + kViewOriginZ))));
  const int32_t numerator = wrap_mul(h, load<int32_t>(view + kPolygonsViewScaleY));

  int32_t n = 4;
  if (object) {
    for (int32_t i = 0; i < n; ++i) store<uint16_t>(points + flagged_world_point2d::kSize * uint32_t(i) + 4, 0);
  } else {
    const Ref<polygon_data> pd{polygon};
    n = pd.get(polygon_data::vertex_count);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t endpoint = get_endpoint(pd.get(polygon_data::endpoint_indexes, uint32_t(i))).address;
      const uint32_t point = points + flagged_world_point2d::kSize * uint32_t(i);
      store<uint32_t>(point, load<uint32_t>(endpoint + 10));
      store<uint16_t>(point + 4, 0);
      self.poll();
    }
  }

  n = int32_t(self.call(xy_clip_horizontal_polygon, points, n, window + 0, uint16_t(kClipLeft)));
  n = int32_t(self.call(xy_clip_horizontal_polygon, points, n, window + 4, uint16_t(kClipRight)));
  n = int32_t(self.call(z_clip_horizontal_polygon, points, n, window + 8, int16_t(h), uint16_t(kClipTop)));
  n = int32_t(self.call(z_clip_horizontal_polygon, points, n, window + 12, int16_t(h), uint16_t(kClipBottom)));
  if (n == 0) return;

  // A ceiling seen from below is handed over in reverse, so both wind the same way on
  // the screen.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t from = h > 0 ? n - 1 - i : i;
    project(self, view, window, poly, i, points + flagged_world_point2d::kSize * uint32_t(from), 4, numerator, object);
    self.poll();
  }

  poly.set(P::flags, uint16_t(0));
  poly.set(P::origin_x, int16_t(load<int16_t>(view + kViewOriginX) + surface.get(flat_surface::origin_x)));
  poly.set(P::origin_y, int16_t(load<int16_t>(view + kViewOriginY) + surface.get(flat_surface::origin_y)));
  poly.set(P::origin_z, int16_t(h));
  const int32_t mode = surface.get(flat_surface::transfer_mode);
  texture_frame(self, view, poly, surface.get(flat_surface::texture), mode, !object);
  poly.set(P::ambient_shade, int32_t(self.call(get_light_intensity, surface.get(flat_surface::lightsource_index))));
  poly.set(P::vertex_count, int16_t(n));
  int32_t phase = load<int32_t>(view + kViewTick);
  if (!object) phase = wrap_add(phase, wrap_mul(16, divw(int32_t(polygon - polygons.get()), int32_t(polygon_data::kSize))));
  self.call(instantiate_polygon_transfer_mode, view, poly.address, int16_t(mode), phase, uint8_t(1));
  if (load<int32_t>(view + kViewShadingMode) == 1) poly.set(P::flags, uint16_t(poly.get(P::flags) | kShadeWithTableItself));
  self.call(texture_horizontal_polygon, poly.address, destination, view);
}

// One piece of a side (object: a face of a 3D object) in one window.
void draw_side(Routine& self, uint32_t view, uint32_t destination, uint32_t window, Ref<wall_piece> piece, bool object) {
  const int32_t top = std::min<int32_t>(piece.get(wall_piece::top), piece.get(wall_piece::ceiling));
  if (piece.get(wall_piece::bottom) >= top) return;
  const Ref<side_texture_definition> texture{piece.get(wall_piece::texture_definition)};
  if (load<uint32_t>(texture.address + 4) == kNoSurfaceTexture) return;

  Frame<2 * flagged_world_point2d::kSize + 4 + flagged_world_point3d::kSize * kMaximumClippedPoints + P::kSize> frame(self);
  const uint32_t ends = frame.local(0);
  const uint32_t quad = frame.local(2 * flagged_world_point2d::kSize + 4);
  const Ref<P> poly{frame.local(2 * flagged_world_point2d::kSize + 4 + flagged_world_point3d::kSize * kMaximumClippedPoints)};

  const Ref<flagged_world_point2d> a{ends}, b{ends + flagged_world_point2d::kSize};
  a.set(flagged_world_point2d::x, piece.get(wall_piece::x0));
  a.set(flagged_world_point2d::y, piece.get(wall_piece::y0));
  a.set(flagged_world_point2d::flags, uint16_t(0));
  b.set(flagged_world_point2d::x, piece.get(wall_piece::x1));
  b.set(flagged_world_point2d::y, piece.get(wall_piece::y1));
  b.set(flagged_world_point2d::flags, uint16_t(0));
  int32_t n = int32_t(self.call(xy_clip_line, ends, 2, window + 0, uint16_t(kClipLeft)));
  n = int32_t(self.call(xy_clip_line, ends, n, window + 4, uint16_t(kClipRight)));
  if (n == 0) return;

  const int32_t bottom = piece.get(wall_piece::bottom);
  const struct {
    const Ref<flagged_world_point2d>& end;
    int32_t z;
  } corners[4] = {{a, top}, {b, top}, {b, bottom}, {a, bottom}};
  for (int32_t i = 0; i < 4; ++i) {
    const Ref<flagged_world_point3d> q{quad + flagged_world_point3d::kSize * uint32_t(i)};
    q.set(flagged_world_point3d::x, corners[i].end.get(flagged_world_point2d::x));
    q.set(flagged_world_point3d::y, corners[i].end.get(flagged_world_point2d::y));
    q.set(flagged_world_point3d::z, int16_t(corners[i].z));
    q.set(flagged_world_point3d::flags, corners[i].end.get(flagged_world_point2d::flags));
  }
  n = int32_t(self.call(xz_clip_vertical_polygon, quad, 4, window + 8, uint16_t(kClipTop)));
  n = int32_t(self.call(xz_clip_vertical_polygon, quad, n, window + 12, uint16_t(kClipBottom)));
  if (n == 0) return;

  // The texture's frame on the wall, from the piece's unclipped ends: its direction scaled
  // to one texture width (1,024) and straight down, and the point of column 0 and row 0.
  const int32_t x0 = piece.get(wall_piece::x0), y0 = piece.get(wall_piece::y0);
  const int32_t dx = s16(uint32_t(piece.get(wall_piece::x1) - x0)), dy = s16(uint32_t(piece.get(wall_piece::y1) - y0));
  const int32_t length = piece.get(wall_piece::length);
  const int32_t xo = load<int16_t>(texture.address + 0) & 0x3FF, yo = load<int16_t>(texture.address + 2) & 0x3FF;
  poly.set(P::vector_x, int16_t(divw(int32_t(uint32_t(dx) << 10), length)));
  poly.set(P::vector_y, int16_t(divw(int32_t(uint32_t(dy) << 10), length)));
  poly.set(P::vector_z, int16_t(-1024));
  poly.set(P::origin_x, int16_t(x0 - divw(wrap_mul(dx, xo), length)));
  poly.set(P::origin_y, int16_t(y0 - divw(wrap_mul(dy, xo), length)));
  poly.set(P::origin_z, int16_t(piece.get(wall_piece::top) + yo));

  const int32_t scale = load<int32_t>(view + kPolygonsViewScaleY);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t point = quad + flagged_world_point3d::kSize * uint32_t(i);
    project(self, view, window, poly, i, point, 6, wrap_mul(load<int16_t>(point + 4), scale), object);
    self.poll();
  }

  poly.set(P::flags, uint16_t(0));
  const int32_t mode = piece.get(wall_piece::transfer_mode);
  texture_frame(self, view, poly, load<uint32_t>(texture.address + 4), mode, !object);
  int32_t light = wrap_add(int32_t(self.call(get_light_intensity, uint32_t(piece.get(wall_piece::lightsource_index)))),
                           piece.get(wall_piece::light_delta));
  if (light < 0) light = 0;
  else if (light > 0x10000) light = 0x10000;
  poly.set(P::ambient_shade, light);
  poly.set(P::vertex_count, int16_t(n));
  self.call(instantiate_polygon_transfer_mode, view, poly.address, mode,
            wrap_add(load<int32_t>(view + kViewTick), int32_t(window)), uint8_t(0));
  if (load<int32_t>(view + kViewShadingMode) == 1) poly.set(P::flags, uint16_t(poly.get(P::flags) | kShadeWithTableItself));
  self.call(texture_vertical_polygon, poly.address, destination, view);
}

}  // namespace
}  // namespace game

using namespace game;

// r3 view, r4 destination, r5 clipping window, r6 polygon_data, r7 flat_surface.
VH_ROUTINE(render_node_floor_or_ceiling) {
  draw_flat(self, ctx.r[3], ctx.r[4], ctx.r[5], ctx.r[6], 0, Ref<flat_surface>{ctx.r[7]});
}

// r3 view, r4 destination, r5 clipping window, r6 wall_piece.
VH_ROUTINE(render_node_side) { draw_side(self, ctx.r[3], ctx.r[4], ctx.r[5], Ref<wall_piece>{ctx.r[6]}, false); }

// r3 view, r4 destination, r5 clipping window, r6 four points in view space (room for
// eight; clipped in place), r7 flat_surface: a 3D object's top or a decal.
VH_ROUTINE(render_object_top_or_bottom) {
  draw_flat(self, ctx.r[3], ctx.r[4], ctx.r[5], 0, ctx.r[6], Ref<flat_surface>{ctx.r[7]});
}

// r3 view, r4 destination, r5 clipping window, r6 wall_piece: a 3D object's face or a decal.
VH_ROUTINE(render_object_side) { draw_side(self, ctx.r[3], ctx.r[4], ctx.r[5], Ref<wall_piece>{ctx.r[6]}, true); }
