// The presenter's pixel work, free of SDL: the guest screen to ARGB through the screen
// palette or the direct ramps, the side margins, the Mac cursor overlay, the hires frame,
// the frame's shape, and the figures printed with each 8-bit screenshot.
#pragma once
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
