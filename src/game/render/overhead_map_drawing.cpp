// The overhead map's drawing primitives: a filled or textured polygon, a wall line, a
// thing's marker, a player's arrow, a note and the level name, each drawn with QuickDraw
// into the current port from the definition tables of the game's data. Colour, pen and
// text settings are left as the last call set them; draw_overhead_line relies on that for
// consecutive lines of one style.
#include "game/render/frame.h"
#include "game/render/overhead_map.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"
#include "game/world/map.h"

namespace game {
namespace {
uint32_t the_port() { return load<uint32_t>(qd.address() + kQdThePort); }
uint32_t black_pattern() { return qd.address() + kQdBlackPattern; }

// MoveTo or LineTo an endpoint's screen position.
void pen_to_endpoint(Routine& self, Import how, int32_t endpoint) {
  Ref<point2d> screen = get_endpoint(endpoint).at(endpoint_data::transformed);
  self.call_import(how, screen.get(point2d::x), screen.get(point2d::y));
}

// Copies the C string at `text` into `buffer` (at most `bytes` characters, then a zero) and
// makes it a Pascal string there. The buffer has bytes + 1 room.
void pascal_copy(Routine& self, uint32_t buffer, uint32_t text, uint32_t bytes) {
  self.call(strncpy, buffer, text, bytes);
  store<uint8_t>(buffer + bytes, 0);
  self.call_import(Import::c2pstr, buffer);
}

struct Rect16 {
  int32_t top, left, bottom, right;
};
Rect16 read_rect(uint32_t at) {
  return {load<int16_t>(at), load<int16_t>(at + 2), load<int16_t>(at + 4), load<int16_t>(at + 6)};
}
constexpr uint32_t kPixMapBounds = 6;  // PixMap +6: its bounds rectangle
constexpr uint32_t kRegionBox = 2;     // a region's bounding box
}  // namespace
}  // namespace game

// draw_overhead_polygon(vertex count, endpoint indexes, PixMap or 0, texture anchor, colour):
// the polygon's outline as a region, filled with the texture tiled on a grid fixed to the
// world, or with the colour.
VH_ROUTINE(draw_overhead_polygon) {
  const int32_t count = s16(ctx.r[3]);
  const uint32_t vertices = ctx.r[4], pixmap = ctx.r[5], anchor = ctx.r[6], color = ctx.r[7];
  Frame<8> frame(self);
  const uint32_t tile = frame.local(0);

  self.call_import(Import::PenSize, int16_t(1), int16_t(1));
  const uint32_t rgn = self.call_import(Import::NewRgn);
  self.call_import(Import::OpenRgn);
  pen_to_endpoint(self, Import::MoveTo, load<int16_t>(vertices + 2 * uint32_t(count - 1)));
  for (int32_t i = 0; i < count; ++i) {
    pen_to_endpoint(self, Import::LineTo, load<int16_t>(vertices + 2 * uint32_t(i)));
    self.poll();
  }
  self.call_import(Import::CloseRgn, rgn);

  if (pixmap != 0) {
    const uint32_t bounds = pixmap + kPixMapBounds;
    for (uint32_t k = 0; k < 8; k += 2) store<int16_t>(tile + k, load<int16_t>(bounds + k));
    const Rect16 b = read_rect(bounds);
    const int32_t w = b.right - b.left, h = b.bottom - b.top;
    // A tile of no width or height would never cover the region: nothing is filled.
    if (w > 0 && h > 0) {
      const Rect16 box = read_rect(load<uint32_t>(rgn) + kRegionBox);
      const int32_t start_x = box.left - ((load<int16_t>(anchor) + box.left) & (w - 1));
      const int32_t start_y = box.top - ((load<int16_t>(anchor + 2) + box.top) & (h - 1));
      self.call_import(Import::OffsetRect, tile, int16_t(start_x - load<int16_t>(tile + 2)),
                       int16_t(start_y - load<int16_t>(tile)));
      for (;;) {
        self.call_import(Import::CopyBits, pixmap, the_port() + kPortBitsOffset, bounds, tile, int16_t(0), rgn);
        self.call_import(Import::OffsetRect, tile, int16_t(w), int16_t(0));
        if (load<int16_t>(tile + 2) >= box.right) {
          self.call_import(Import::OffsetRect, tile, int16_t(start_x - load<int16_t>(tile + 2)), int16_t(h));
          if (load<int16_t>(tile) >= box.bottom) break;
        }
        self.poll();
      }
    }
  } else {
    self.call_import(Import::RGBForeColor, color);
    self.call_import(Import::FillRgn, rgn, black_pattern());
    self.call_import(Import::RGBForeColor, default_foreground_color.address());
  }
  self.call_import(Import::DisposeRgn, rgn);
}

// draw_overhead_line(line, style, previous style, scale): colour and pen set only when the
// style changes.
VH_ROUTINE(draw_overhead_line) {
  const int32_t line = s16(ctx.r[3]), style = s16(ctx.r[4]), previous = s16(ctx.r[5]), scale = s16(ctx.r[6]);
  if (style != previous) {
    Ref<overhead_map_line_definition> def =
        Ref<overhead_map_line_definition>{overhead_map_line_definitions.address}[style];
    self.call_import(Import::RGBForeColor, def.address);
    const int16_t pen = def.get(overhead_map_line_definition::pen_sizes, uint32_t(scale - 1));
    self.call_import(Import::PenSize, pen, pen);
  }
  pen_to_endpoint(self, Import::MoveTo, get_line(line).get(line_data::endpoint0));
  pen_to_endpoint(self, Import::LineTo, get_line(line).get(line_data::endpoint1));
}

// draw_overhead_thing(point, facing, thing type, scale): a square, a circle or rings around
// a circle, 2r - 1 pixels across, centred on the point.
VH_ROUTINE(draw_overhead_thing) {
  const uint32_t point = ctx.r[3];
  const int32_t type = s16(ctx.r[5]), scale = s16(ctx.r[6]);
  Frame<8> frame(self);
  const uint32_t rect = frame.local(0);
  Ref<overhead_map_thing_definition> def = Ref<overhead_map_thing_definition>{overhead_map_thing_definitions.address}[type];
  const int32_t r = def.get(overhead_map_thing_definition::radii, uint32_t(scale - 1));
  self.call_import(Import::RGBForeColor, def.address);
  const int32_t x = load<int16_t>(point), y = load<int16_t>(point + 2);
  self.call_import(Import::SetRect, rect, int16_t(x - r + 1), int16_t(y - r + 1), int16_t(x + r), int16_t(y + r));
  switch (def.get(overhead_map_thing_definition::shape)) {
    case kThingSquare:
      self.call_import(Import::PaintRect, rect);
      break;
    case kThingCircle:
      self.call_import(Import::PaintOval, rect);
      break;
    case kThingRings:
      while (load<int16_t>(rect + 6) - load<int16_t>(rect + 2) > 6) {
        self.call_import(Import::FrameOval, rect);
        self.call_import(Import::InsetRect, rect, int16_t(2), int16_t(2));
        self.poll();
      }
      self.call_import(Import::PaintOval, rect);
      break;
    default:
      break;
  }
}

// draw_overhead_player(point, facing, colour, scale): an arrow from the player's shape of
// the colour, its lengths halved for each scale below 4; at scale 1 a single line.
VH_ROUTINE(draw_overhead_player) {
  const uint32_t point = ctx.r[3];
  const int32_t facing = s16(ctx.r[4]), color = s16(ctx.r[5]), scale = s16(ctx.r[6]);
  Frame<20> frame(self);
  const uint32_t rgb = frame.local(0), a = frame.local(8), b = frame.local(12), c = frame.local(16);
  Ref<overhead_map_player_shape> shape = Ref<overhead_map_player_shape>{overhead_map_player_shapes.address}[color];
  self.call(_get_player_color, int16_t(color), rgb);
  const uint32_t shift = uint32_t(4 - scale);
  const uint32_t where = load<uint32_t>(point);
  store<uint32_t>(a, where);
  store<uint32_t>(b, where);
  store<uint32_t>(c, where);
  self.call(translate_point2d, a, int16_t(sraw(shape.get(overhead_map_player_shape::front), shift)), int16_t(facing));
  const int32_t rear = sraw(shape.get(overhead_map_player_shape::rear), shift);
  int32_t angle = int32_t(self.call(normalize_angle, int16_t(facing + shape.get(overhead_map_player_shape::rear_theta))));
  self.call(translate_point2d, b, int16_t(rear), int16_t(angle));
  angle = int32_t(self.call(normalize_angle, int16_t(facing - shape.get(overhead_map_player_shape::rear_theta))));
  self.call(translate_point2d, c, int16_t(rear), int16_t(angle));

  auto pen = [&](Import how, uint32_t p) { self.call_import(how, load<int16_t>(p), load<int16_t>(p + 2)); };
  if (scale == 1) {
    self.call_import(Import::RGBForeColor, default_foreground_color.address());
    pen(Import::MoveTo, a);
    pen(Import::LineTo, load<uint32_t>(b) == load<uint32_t>(a) ? c : b);
    return;
  }
  const uint32_t poly = self.call_import(Import::OpenPoly);
  pen(Import::MoveTo, c);
  pen(Import::LineTo, a);
  pen(Import::LineTo, b);
  pen(Import::LineTo, c);
  self.call_import(Import::ClosePoly);
  self.call_import(Import::PenSize, int16_t(1), int16_t(1));
  self.call_import(Import::RGBForeColor, rgb);
  self.call_import(Import::FillPoly, poly, black_pattern());
  self.call_import(Import::RGBForeColor, default_foreground_color.address());
  self.call_import(Import::FramePoly, poly);
  self.call_import(Import::KillPoly, poly);
}

// draw_overhead_annotation(point, annotation type, text, scale): the note with its baseline
// starting at the point.
VH_ROUTINE(draw_overhead_annotation) {
  const uint32_t point = ctx.r[3], text = ctx.r[5];
  const int32_t type = s16(ctx.r[4]), scale = s16(ctx.r[6]);
  Frame<kAnnotationTextBytes + 8> frame(self);
  const uint32_t buffer = frame.local(0);
  pascal_copy(self, buffer, text, kAnnotationTextBytes);
  self.call_import(Import::MoveTo, load<int16_t>(point), load<int16_t>(point + 2));
  Ref<overhead_map_annotation_definition> def =
      Ref<overhead_map_annotation_definition>{overhead_map_annotation_definitions.address}[type];
  self.call_import(Import::TextFont, def.get(overhead_map_annotation_definition::font));
  self.call_import(Import::TextFace, def.get(overhead_map_annotation_definition::face));
  self.call_import(Import::TextSize, def.get(overhead_map_annotation_definition::sizes, uint32_t(scale - 1)));
  self.call_import(Import::RGBForeColor, def.address);
  self.call_import(Import::DrawString, buffer);
}

// draw_map_name(request, name): the level name centred at the top of the window.
VH_ROUTINE(draw_map_name) {
  const uint32_t data = ctx.r[3], name = ctx.r[4];
  Frame<kMapNameBytes + 6> frame(self);
  const uint32_t buffer = frame.local(0);
  pascal_copy(self, buffer, name, kMapNameBytes);
  self.call_import(Import::TextFont, kMapNameFont);
  self.call_import(Import::TextFace, kMapNameFace);
  self.call_import(Import::TextSize, kMapNameSize);
  self.call_import(Import::RGBForeColor, overhead_map_name_color.address);
  const int32_t w = s16(self.call_import(Import::StringWidth, buffer));
  const int32_t half_width = Ref<overhead_map_data>{data}.get(overhead_map_data::half_width);
  self.call_import(Import::MoveTo, int16_t(half_width - (w >> 1)), kMapNameBaseline);
  self.call_import(Import::DrawString, buffer);
}
