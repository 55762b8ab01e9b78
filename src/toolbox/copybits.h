// Pixel images and the one transfer between them. A BitsView describes one image in guest
// memory (the screen, an offscreen world, a picture's temporary image, a bitmap the game
// built); qd_copy_bits moves a rectangle of one into another with clipping, nearest-pixel
// scaling, depth and colour-table conversion, the boolean transfer modes and the
// transparent mode. Every pixel QuickDraw writes goes through these functions.
//
// Coordinates: an image point (x, y) is buffer column x - bounds.left and buffer row
// y - bounds.top. Pixel functions take buffer coordinates and do no range test: callers
// stay inside the bounds. Main thread only.
#pragma once
#include <cstdint>

#include "toolbox/quickdraw.h"

struct BitsView {
  uint32_t base = 0;      // guest address of the pixel at the bounds' top-left corner
  uint32_t rowBytes = 0;  // bytes per row (the record's rowBytes without its top two bits)
  int32_t depth = 1;      // bits per pixel: 1, 2, 4, 8, 16 or 32; others address as 32
  QdRect bounds;          // the image's coordinate system
  uint32_t ctab = 0;      // colour table handle; 0 for a BitMap
  uint8_t is_pixmap = 0;  // 1 for a PixMap, 0 for a BitMap
  // For screen drawing through a window's port: the screen owner map (640 x 480) and the
  // window's id. Null when every pixel may be written.
  const uint8_t* owner_map = nullptr;
  uint8_t owner_id = 0;
};

// Transfer modes (the low six bits of a CopyBits mode).
constexpr int16_t kSrcCopy = 0, kSrcXor = 2, kSrcBic = 3, kNotSrcCopy = 4, kNotSrcOr = 5,
                  kNotSrcXor = 6, kNotSrcBic = 7, kBlend = 32, kTransparent = 36, kDitherCopy = 64;

// The image a port draws into. `record` is a GrafPort or CGrafPort (a window or dialog
// record starts with one) or anything laid out like one from +2 on: a colour port's
// PixMap, else the BitMap at +2 (read as a PixMap when its rowBytes has bit 15 set). When
// the image is the screen and the record is a listed window, the view carries the
// window's ownership.
BitsView qd_bits_view(uint32_t record);

// The view of a BitMap or PixMap record itself; `pixmap` (or bit 15 of its rowBytes)
// reads depth and colour table from the PixMap fields. Never carries ownership.
BitsView qd_bitmap_view(uint32_t record, bool pixmap);

// portRect intersected with the bounding boxes of visRgn and clipRgn. A null region
// handle or master pointer counts as an empty box, so the result is then empty (all 0).
QdRect qd_port_clip_rect(uint32_t port);

// True when the view's ownership lets a write land on buffer (column, row): no owner
// map, a point beyond the map's 640 x 480, or a map entry equal to the view's id.
bool qd_view_may_write(const BitsView& view, int32_t column, int32_t row);

// Pixel at buffer (column, row). Reads of a 32-bit pixel keep its low 24 bits.
uint32_t qd_get_pixel(const BitsView& view, int32_t column, int32_t row);
// Stores a pixel: depth 1 sets the bit for any non-zero value; depths 2 and 4 mask the
// value to their bits; depth 32 stores all 32 bits.
void qd_put_pixel(const BitsView& view, int32_t column, int32_t row, uint32_t value);

// The pixel value of a colour in this image: depth 1 is 1 for dark colours (mean below
// 0x8000); 16 and 32 pack 5-5-5 and 8-8-8 components; 2, 4 and 8 take the nearest entry
// of the view's colour table, masked to the depth.
uint32_t qd_rgb_to_pixel(const BitsView& view, const QdRgb& rgb);
// The colour of a pixel value: depth 1 is white for 0, else black; 16 and 32 widen their
// components; 2, 4 and 8 read the colour table (black past its end).
QdRgb qd_pixel_to_rgb(const BitsView& view, uint32_t value);

// True when pixels of `a` mean the same colours in `b` without translation: equal depths,
// and for depths up to 8 the same table handle or seed, or tables of equal entries.
bool qd_same_colours(const BitsView& a, const BitsView& b);

// Copies srcRect of `src` onto dstRect of `dst`, scaling to the nearest pixel, clipped to
// `clip` and to the destination's bounds. The mode's low six bits choose the transfer
// (0 to 7 the boolean source modes, 8 to 31 act as their source counterparts, 36
// transparent, every other value copies); fore- and background colours come from the
// current port (black and white without one). Source points outside the source's
// bounds, and destination pixels the view's ownership forbids, are left unchanged.
// Empty rectangles or clip draw nothing.
void qd_copy_bits(const BitsView& src, const BitsView& dst, const QdRect& srcRect, const QdRect& dstRect,
                  int16_t mode, const QdRect& clip);
