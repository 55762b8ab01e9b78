// The presenter's pixel work, free of SDL: the guest screen to ARGB through the screen
// palette or the direct ramps, the side margins, the Mac cursor overlay, the hires frame,
// the frame's shape, and the figures printed with each 8-bit screenshot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/quickdraw.h"

constexpr int32_t kMinFrameWidth = 640, kMaxFrameWidth = 1000, kFrameHeight = 480;
constexpr int32_t kSidePanelWords = 362;  // two margins of at most 181 words each
constexpr uint32_t kOpaqueBlack = 0xFF000000u, kOpaqueWhite = 0xFFFFFFFFu;

// 0xFF000000 | R >> 8 << 16 | G >> 8 << 8 | B >> 8 of a 16-bit-per-component colour.
inline uint32_t rgb_to_argb(const QdRgb& c) {
  return kOpaqueBlack | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

// The 256 ARGB words 8-bit pixels show: palette entry i, opaque black past its end.
void palette_argb_table(const std::vector<QdRgb>& palette, uint32_t table[256]);

// The guest screen's rows as ARGB, one at a time: the colour table or the ramps are taken
// once, at construction, and every row is converted through them.
class ScreenRows {
 public:
  ScreenRows(const ScreenInfo& info, const std::vector<QdRgb>& palette, const DirectRamps& ramps16,
             const DirectRamps& ramps32);
  // Converts the 640 pixels of screen row y (0..479) into dst[0..639], as convert_screen.
  void convert(int32_t y, uint32_t* dst) const;

 private:
  ScreenInfo info_;
  uint32_t table_[256];
  DirectRamps ramps16_, ramps32_;
  uint32_t extent_ = 0;  // bytes of one row at the depth
  bool known_ = false;   // a depth of 1 to 32
};

// Converts the 640 by 480 guest pixels that `info` describes into `frame` (rows of
// `stride` words, the screen starting at column `margin`): 8 bits through `palette`,
// 16 and 32 through `ramps16`/`ramps32`, 1 to 31 other bits as black (non-zero) or white.
// A row lying partly outside the screen buffer, and any depth outside 1 to 32, reads as
// zero pixels, so nothing outside the buffer is ever read.
void convert_screen(const ScreenInfo& info, const std::vector<QdRgb>& palette, const DirectRamps& ramps16,
                    const DirectRamps& ramps32, uint32_t* frame, int32_t stride, int32_t margin);

// Fills both margins of a frame `width` words wide: from `side_panel` (480 rows of
// kSidePanelWords words: the left margin's words, then the right margin's) with words of
// exactly 0 replaced by `background`, or all `background` when `side_panel` is null.
void fill_margins(uint32_t* frame, int32_t width, int32_t margin, const uint32_t* side_panel, uint32_t background);

// Draws a 68-byte Cursor record (guest byte order) at mouse (h, v) over the 640 by 480
// screen area of the frame; nothing lands in the margins or outside the screen.
void overlay_cursor(uint32_t* frame, int32_t stride, int32_t margin, const uint8_t* cursor, int32_t h, int32_t v);

// What lies over the converted screen in the host frame: the side margins (from the side
// panels, or all `background` when `side_panel` is null) and the Mac cursor (when not null).
struct FrameLayers {
  int32_t width = kMinFrameWidth;  // the frame's width, 640 plus both margins
  int32_t margin = 0;
  const uint32_t* side_panel = nullptr;
  uint32_t background = kOpaqueBlack;
  const uint8_t* cursor = nullptr;  // a 68-byte Cursor record in guest byte order
  int32_t mouse_h = 0, mouse_v = 0;
};
// Row y (0..479) of the host frame into row[0..width-1]: the screen row, then the margins
// and the cursor as fill_margins and overlay_cursor draw them.
void compose_frame_row(const ScreenRows& screen, const FrameLayers& layers, int32_t y, uint32_t* row);

// Gives row y of a source frame: either writes it into `room` (room for the source width)
// and returns room, or returns where the row already lies.
using RowSource = const uint32_t* (*)(const void* context, int32_t y, uint32_t* room);
// Scales a source frame of src_w x src_h, asked for a row at a time, into `out` (out_w x
// out_h words, rows `out_stride` words apart) by nearest neighbour, each source pixel
// sampled at the centre of the output pixel: at a whole factor every pixel becomes its
// block. Each source row used is asked for once; at 1:1 the room given is the output row
// itself, so the row is written there with no copy. `room` must hold src_w words.
// With `rows` given, only output rows first_row .. first_row + rows - 1 are written, and
// `out` points at the first of them.
void scale_frame(int32_t src_w, int32_t src_h, RowSource source, const void* context, uint32_t* room, uint32_t* out,
                 int32_t out_stride, int32_t out_w, int32_t out_h, int32_t first_row = 0, int32_t rows = -1);

// Where a frame of logical_w x logical_h is shown in an output of out_w x out_h pixels:
// scaled to fill it with its shape kept and centred, with bars on two sides.
struct ShownRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};
ShownRect letterbox(int32_t out_w, int32_t out_h, int32_t logical_w, int32_t logical_h);

// The hires frame's rows as ARGB, one at a time, as hires_pixels_to_argb converts them.
class HiresRows {
 public:
  HiresRows(const uint8_t* pixels, size_t bytes, int32_t width, int32_t depth,
            const std::vector<QdRgb>& palette, const DirectRamps& ramps16, const DirectRamps& ramps32);
  // Converts row y into dst[0..width-1]; pixels whose bytes lie outside the buffer are left.
  void convert(int32_t y, uint32_t* dst) const;

 private:
  const uint8_t* pixels_;
  size_t bytes_;
  int32_t width_, depth_;
  uint32_t table8_[256];
  const uint32_t* table16_ = nullptr;
  DirectRamps ramps32_;
};

// Converts a hires frame of `width` x `height` pixels at `depth` (8 through the palette,
// 16 through 32-entry ramps, anything else as 4-byte x, r, g, b) into `out`. Only the
// pixels whose bytes lie inside the `bytes` available are converted; the rest are left.
void hires_pixels_to_argb(const uint8_t* pixels, size_t bytes, int32_t width, int32_t height, int32_t depth,
                          const std::vector<QdRgb>& palette, const DirectRamps& ramps16, const DirectRamps& ramps32,
                          uint32_t* out);

// The host frame's width and aspect for a "widescreen" setting, given the desktop's
// mode (desktop_ok false when it could not be read). Width is even, 640 to 1000.
struct FrameShape {
  int32_t width = 640;
  double aspect = 4.0 / 3.0;
};
FrameShape frame_shape(const std::string& setting, bool desktop_ok, int32_t desktop_w, int32_t desktop_h);

// The figures of an 8-bit screenshot line.
struct ShotFigures {
  int32_t common_index = 0;  // the most frequent pixel value (lowest on ties)
  uint32_t common_count = 0;
  QdRgb common_rgb;           // its palette colour (0 when the palette is shorter)
  uint32_t non_black = 0;     // palette entries not all 0
};
ShotFigures shot_figures(const ScreenInfo& info, const std::vector<QdRgb>& palette);
