// The rectangle painters, the pen, rectangles, the port's colours, coordinate conversion
// and the origin.
#include <algorithm>
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/registry.h"
#include "toolbox/drawing.h"
#include "toolbox/drawing_painter.h"
#include "toolbox/region.h"

namespace {

// The bits a pixel of this depth uses, for inverting it: depth 1 gives 1, depth 8 gives 0xFF,
// depth 16 gives 0xFFFF. Depth 32 gives 0xFFFFFF, so the top byte is left alone; testing it first
// also avoids shifting a 32-bit value by 32, which is undefined.
uint32_t depth_mask(int32_t depth) {
  return depth >= 32 ? 0xFFFFFFu : depth <= 0 ? 0u : (1u << depth) - 1;
}

// Where a port's pen or background pattern lives: the 8 bytes in a basic port, or the
// pat1Data of a colour port's PixPat (0 when its handle or master pointer is 0).
uint32_t pattern_address(uint32_t port, uint32_t offset) {
  if (!qd_is_colour_port(port)) return port + offset;
  // In a colour port the field at the same offset holds a PixPat handle instead of the pattern
  // bytes.
  uint32_t pixpat = qd_deref(guest_read32(port + offset));
  return pixpat ? pixpat + kPpPat1Data : 0;
}

// Without a PixPat the pattern reads as all ones, which in patCopy paints plain foreground colour.
QdPattern port_pattern(uint32_t port, uint32_t offset) {
  uint32_t addr = pattern_address(port, offset);
  return addr ? qd_read_pattern(addr) : kAllOnesPattern;
}

// Overwrites the pattern bytes in place and allocates nothing: a colour port without a PixPat
// ignores the change.
void set_pen_pattern(uint32_t port, const QdPattern& pattern) {
  uint32_t addr = pattern_address(port, kPortPnPat);
  if (addr) std::memcpy(guest_ptr(addr), pattern.data(), 8);
}

}  // namespace

// ---- Patterns and the painter ----------------------------------------------------------

QdPattern qd_read_pattern(uint32_t addr) {
  QdPattern p;
  std::memcpy(p.data(), guest_ptr(addr), 8);
  return p;
}

QdPattern qd_port_pen_pattern(uint32_t port) { return port_pattern(port, kPortPnPat); }
QdPattern qd_port_back_pattern(uint32_t port) { return port_pattern(port, kPortBkPat); }

// Takes a snapshot of the pen fields; later writes to the port do not reach it. Points are stored
// vertical first, so h sits 2 bytes after v.
Pen pen_of(uint32_t port) {
  Pen p;
  p.loc_v = int16_t(guest_read16(port + kPortPnLoc));
  p.loc_h = int16_t(guest_read16(port + kPortPnLoc + 2));
  p.size_v = int16_t(guest_read16(port + kPortPnSize));
  p.size_h = int16_t(guest_read16(port + kPortPnSize + 2));
  p.vis = int16_t(guest_read16(port + kPortPnVis));
  p.mode = int16_t(guest_read16(port + kPortPnMode));
  return p;
}

// Takes h first, though memory holds v first.
void pen_set_loc(uint32_t port, int16_t h, int16_t v) {
  guest_write16(port + kPortPnLoc, uint16_t(v));
  guest_write16(port + kPortPnLoc + 2, uint16_t(h));
}

// Gathers what painter_fill needs, so that clip, colours and mode are worked out once per shape
// and not per pixel. It must be built again after the port's colours, clip or origin change.
Painter painter_for(uint32_t port, const QdPattern& pattern, int16_t mode) {
  Painter p;
  p.view = qd_bits_view(port);
  // Intersecting with the image's bounds is what keeps the row and column numbers in painter_fill
  // inside the pixel memory.
  p.clip = rect_intersect(qd_port_clip_rect(port), p.view.bounds);
  p.fg = qd_rgb_to_pixel(p.view, qd_port_fore_rgb(port));
  p.bg = qd_rgb_to_pixel(p.view, qd_port_back_rgb(port));
  p.mask = depth_mask(p.view.depth);
  p.pattern = pattern;
  // Both mode ranges fold onto 0 to 7: 10 (patXor) and 2 both give op 2, and 12 (notPatCopy) gives
  // op 4. A mode outside 0 to 15 acts as a copy.
  p.op = mode >= 8 && mode <= 15 ? mode - 8 : mode >= 0 && mode <= 7 ? mode : 0;
  // An all-ones pattern in copy mode gives the foreground everywhere, so painter_fill can skip the
  // pattern work.
  p.solid = p.op == 0 && pattern == kAllOnesPattern;
  return p;
}

// Paints a half-open rectangle in port coordinates: bottom and right are excluded. The arguments
// are 32-bit so that callers can add pen sizes to 16-bit edges without wrapping, and an inverted
// or fully clipped rectangle paints nothing.
void painter_fill(const Painter& p, int32_t top, int32_t left, int32_t bottom, int32_t right) {
  const BitsView& v = p.view;
  top = std::max<int32_t>(top, p.clip.top);
  left = std::max<int32_t>(left, p.clip.left);
  bottom = std::min<int32_t>(bottom, p.clip.bottom);
  right = std::min<int32_t>(right, p.clip.right);
  if (top >= bottom || left >= right) return;
  // From here on columns and rows count from the image's top-left corner: with bounds.left = -100,
  // port column 5 becomes image column 105.
  const int32_t c0 = left - v.bounds.left, c1 = right - v.bounds.left;
  for (int32_t y = top; y < bottom; ++y) {
    const int32_t row = y - v.bounds.top;
    if (p.solid) {
      if (v.depth == 8) {
        uint8_t* line = guest_ptr(v.base + uint32_t(row) * v.rowBytes);
        // At depth 8 a pixel is one byte, so a view without an owner map takes the whole run in
        // one memset. With a map, each pixel needs its own ownership check.
        if (!v.owner_map) {
          std::memset(line + c0, int(p.fg), size_t(c1 - c0));
        } else {
          for (int32_t c = c0; c < c1; ++c)
            if (qd_view_may_write(v, c, row)) line[c] = uint8_t(p.fg);
        }
        continue;
      }
      for (int32_t c = c0; c < c1; ++c)
        if (qd_view_may_write(v, c, row)) qd_put_pixel(v, c, row, p.fg);
      continue;
    }
    // The pattern is indexed by image position, not by the rectangle's corner, so neighbouring
    // fills join without a seam. Row 9 uses byte 1, and column 10 uses bit 7 - 2 = 5, the leftmost
    // pixel being the high bit.
    const uint8_t bits = p.pattern[size_t(row % 8)];
    for (int32_t c = c0; c < c1; ++c) {
      const bool x = (bits >> (7 - c % 8)) & 1;
      uint32_t value;
      // Ops 4 to 7 do what 0 to 3 do with the pattern bit inverted. The continue statements go on
      // to the next column and leave the pixel as it was. Xor flips the bits under the mask: at
      // depth 8, 0x0F becomes 0xF0, and painting again brings 0x0F back.
      switch (p.op) {
        case 0: value = x ? p.fg : p.bg; break;
        case 4: value = x ? p.bg : p.fg; break;
        case 1: if (!x) continue; value = p.fg; break;
        case 3: if (!x) continue; value = p.bg; break;
        case 5: if (x) continue; value = p.fg; break;
        case 7: if (x) continue; value = p.bg; break;
        case 2: if (!x) continue; value = qd_get_pixel(v, c, row) ^ p.mask; break;
        default: if (x) continue; value = qd_get_pixel(v, c, row) ^ p.mask; break;  // 6
      }
      if (qd_view_may_write(v, c, row)) qd_put_pixel(v, c, row, value);
    }
  }
}

void qd_fill_rect_pattern(uint32_t port, const QdRect& r, const QdPattern& pattern, int16_t mode) {
  if (rect_empty(r)) return;
  painter_fill(painter_for(port, pattern, mode), r.top, r.left, r.bottom, r.right);
}

// Uses neither the port's colours nor its pattern and mode, so it does not go through a Painter;
// clipping and the ownership check are repeated here for that reason.
void qd_fill_rect_rgb(uint32_t port, const QdRect& r, const QdRgb& rgb) {
  BitsView v = qd_bits_view(port);
  QdRect c = rect_intersect(rect_intersect(r, qd_port_clip_rect(port)), v.bounds);
  if (rect_empty(c)) return;
  uint32_t value = qd_rgb_to_pixel(v, rgb);
  for (int32_t row = c.top - v.bounds.top; row < c.bottom - v.bounds.top; ++row)
    for (int32_t col = c.left - v.bounds.left; col < c.right - v.bounds.left; ++col)
      if (qd_view_may_write(v, col, row)) qd_put_pixel(v, col, row, value);
}

void qd_frame_rect(uint32_t port, const QdRect& r) {
  if (rect_empty(r)) return;
  Pen pen = pen_of(port);
  Painter p = painter_for(port, qd_port_pen_pattern(port), pen.mode);
  const int32_t pv = pen.size_v, ph = pen.size_h;
  const int32_t t = r.top, l = r.left, b = r.bottom, rt = r.right;
  // The top and bottom bands take the full width and the side bands only the rows between them, so
  // in a rectangle at least two pens high and wide no corner is painted twice, which in xor mode
  // would undo it. A 10 by 20 rectangle at 0, 0 with a 1 by 1 pen gets rows 0 and 9 whole, then
  // columns 0 and 19 in rows 1 to 8.
  painter_fill(p, t, l, t + pv, rt);
  painter_fill(p, b - pv, l, b, rt);
  painter_fill(p, t + pv, l, b - pv, l + ph);
  painter_fill(p, t + pv, rt - ph, b - pv, rt);
}

// ---- Colours ---------------------------------------------------------------------------

void qd_set_port_rgb(uint32_t port, PortColour which, const QdRgb& rgb) {
  if (!qd_is_colour_port(port)) return;
  bool fore = which == PortColour::Fore;
  qd_write_rgb(port + (fore ? kPortRgbFgColor : kPortRgbBkColor), rgb);
  // The pixel value depends on the depth and colours of the port's current image, so it is worked
  // out from that view.
  guest_write32(port + (fore ? kPortFgColor : kPortBkColor), qd_rgb_to_pixel(qd_bits_view(port), rgb));
}

namespace {

// The RGB of one of the eight classic colour numbers; black for any other value.
QdRgb classic_colour(uint32_t value) {
  // Seven numbers have a case; the eighth colour, black, comes from the default.
  switch (value) {
    case 30: return {0xFFFF, 0xFFFF, 0xFFFF};
    case 69: return {0xFC00, 0xF37D, 0x052F};
    case 137: return {0xF2D7, 0x0856, 0x84EC};
    case 205: return {0xDD6B, 0x08C2, 0x06A2};
    case 273: return {0x0241, 0xAB54, 0xEAFF};
    case 341: return {0, 0x8000, 0x11B0};
    case 409: return {0, 0, 0xD400};
    default: return {0, 0, 0};
  }
}

// ---- Pen -------------------------------------------------------------------------------

void h_pen_mode(GuestContext& ctx) { guest_write16(qd_require_port() + kPortPnMode, uint16_t(ctx.r[3])); }

// Resets size, mode and pattern only; the pen's location and visibility stay as they are.
void h_pen_normal(GuestContext&) {
  uint32_t port = qd_require_port();
  guest_write16(port + kPortPnSize, 1);
  guest_write16(port + kPortPnSize + 2, 1);
  guest_write16(port + kPortPnMode, uint16_t(kPatCopy));
  set_pen_pattern(port, kAllOnesPattern);
}

void h_pen_pat(GuestContext& ctx) { set_pen_pattern(qd_require_port(), qd_read_pattern(ctx.r[3])); }

void h_pen_size(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  // The call passes width in r3 and height in r4, while the port stores height first.
  guest_write16(port + kPortPnSize, uint16_t(ctx.r[4]));
  guest_write16(port + kPortPnSize + 2, uint16_t(ctx.r[3]));
}

VH_REGISTER_HANDLER("PenMode", h_pen_mode);
VH_REGISTER_HANDLER("PenNormal", h_pen_normal);
VH_REGISTER_HANDLER("PenPat", h_pen_pat);
VH_REGISTER_HANDLER("PenSize", h_pen_size);

// ---- Rectangles ------------------------------------------------------------------------

void h_paint_rect(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  qd_fill_rect_pattern(port, qd_read_rect(ctx.r[3]), qd_port_pen_pattern(port), pen_of(port).mode);
}

void h_erase_rect(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  QdRect r = qd_read_rect(ctx.r[3]);
  QdPattern back = qd_port_back_pattern(port);
  // In patCopy an all-zero pattern would give the background colour at every pixel, so that case
  // goes straight to the one-colour fill.
  if (back != QdPattern{}) qd_fill_rect_pattern(port, r, back, kPatCopy);
  else qd_fill_rect_rgb(port, r, qd_port_back_rgb(port));
}

void h_frame_rect(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  QdRect r = qd_read_rect(ctx.r[3]);
  // The region gets the rectangle as the caller gave it; clipping happens only later, in the
  // painter.
  qd_region_grow(r);
  qd_frame_rect(port, r);
}

VH_REGISTER_HANDLER("PaintRect", h_paint_rect);
VH_REGISTER_HANDLER("EraseRect", h_erase_rect);
VH_REGISTER_HANDLER("FrameRect", h_frame_rect);

// ---- Colours ---------------------------------------------------------------------------

void h_fore_color(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  guest_write32(port + kPortFgColor, ctx.r[3]);
  // A basic port keeps just the colour number. A colour port also needs the RGB: 409, for example,
  // becomes {0, 0, 0xD400}.
  if (qd_is_colour_port(port)) qd_write_rgb(port + kPortRgbFgColor, classic_colour(ctx.r[3]));
}

void h_rgb_fore_color(GuestContext& ctx) {
  qd_set_port_rgb(qd_require_port(), PortColour::Fore, qd_read_rgb(ctx.r[3]));
}

void h_rgb_back_color(GuestContext& ctx) {
  qd_set_port_rgb(qd_require_port(), PortColour::Back, qd_read_rgb(ctx.r[3]));
}

void h_get_fore_color(GuestContext& ctx) { qd_write_rgb(ctx.r[3], qd_port_fore_rgb(qd_require_port())); }
void h_get_back_color(GuestContext& ctx) { qd_write_rgb(ctx.r[3], qd_port_back_rgb(qd_require_port())); }

VH_REGISTER_HANDLER("ForeColor", h_fore_color);
VH_REGISTER_HANDLER("RGBForeColor", h_rgb_fore_color);
VH_REGISTER_HANDLER("RGBBackColor", h_rgb_back_color);
VH_REGISTER_HANDLER("GetForeColor", h_get_fore_color);
VH_REGISTER_HANDLER("GetBackColor", h_get_back_color);

// ---- Coordinates and the origin --------------------------------------------------------

// Moves the Point at `addr` by `sign` times the top-left corner of the port's image.
void shift_point(uint32_t addr, int32_t sign) {
  // The bounds give the image's top-left corner in local coordinates. For a port whose image has
  // bounds.left = -100, global h 150 becomes local 50 with sign 1, and sign -1 turns 50 back into
  // 150.
  QdRect b = qd_bits_view(qd_require_port()).bounds;
  guest_write16(addr, uint16_t(int16_t(guest_read16(addr)) + sign * b.top));
  guest_write16(addr + 2, uint16_t(int16_t(guest_read16(addr + 2)) + sign * b.left));
}

void h_global_to_local(GuestContext& ctx) { shift_point(ctx.r[3], 1); }
void h_local_to_global(GuestContext& ctx) { shift_point(ctx.r[3], -1); }

void h_set_origin(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  int16_t h = arg16(ctx, 3), v = arg16(ctx, 4);
  QdRect rect = qd_read_rect(port + kPortRect);
  // Measured against the old portRect, so it must come before the write below. The same shift is
  // then given to the image bounds and visRgn.
  int32_t dv = int32_t(v) - rect.top, dh = int32_t(h) - rect.left;
  qd_write_rect(port + kPortRect, rect_offset(rect, dh, dv));
  // The image's coordinate system moves with the port: its pixels stay where they are.
  uint32_t bounds = 0;
  if (qd_is_colour_port(port)) {
    uint32_t pm = qd_port_pixmap(port);
    if (pm) bounds = pm + kPmBounds;
  } else {
    bounds = port + kPortBits + kBmBounds;
  }
  // Column numbers are x - bounds.left, so shifting both sides keeps each pixel in place: with dh
  // = 10, left edge 0 over bounds.left -100 becomes 10 over -90, still column 100.
  if (bounds) qd_write_rect(bounds, rect_offset(qd_read_rect(bounds), dh, dv));
  uint32_t vis = guest_read32(port + kPortVisRgn);
  // visRgn is rewritten as its shifted bounding box. The clip region is not shifted, so it keeps
  // its coordinate numbers under the new origin.
  if (vis) qd_set_region_rect(vis, rect_offset(qd_region_box(vis), dh, dv));
}

VH_REGISTER_HANDLER("GlobalToLocal", h_global_to_local);
VH_REGISTER_HANDLER("LocalToGlobal", h_local_to_global);
VH_REGISTER_HANDLER("SetOrigin", h_set_origin);

}  // namespace
