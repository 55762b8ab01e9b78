// Painting of the setup window's client area, independent of the window system.
#include "platform/setup_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/font_rasteriser.h"
#include "storage/mac_roman.h"

namespace platform {

namespace {

// The desktop's default dialog face at its usual size.
constexpr int32_t kStatusFontFamily = 3;
constexpr int32_t kStatusFontSize = 11;
constexpr uint8_t kMacEllipsis = 0xC9;

// The font is looked up once and the outcome is kept, including a failure; null tells the caller
// to leave the text out.
const FontStrike* status_font() {
  static std::once_flag once;
  static FontStrike strike;
  std::call_once(once, [] {
    if (!windows_font_strike(kStatusFontFamily, kStatusFontSize, false, false, strike)) strike.valid = false;
  });
  return strike.valid ? &strike : nullptr;
}

// Index into the strike's tables of a character, the missing glyph for one it lacks.
size_t glyph_index(const FontStrike& f, uint8_t c) {
  // The missing glyph sits one place after the last character: with characters 32 to 126 it has
  // index 95.
  const size_t missing = size_t(f.lastChar - f.firstChar + 1);
  if (c < f.firstChar || c > f.lastChar) return missing;
  const size_t i = size_t(c - f.firstChar);
  // 0xFFFF marks a character inside the range that has no glyph of its own.
  return f.owTable[i] == 0xFFFF ? missing : i;
}

// The low byte of an owTable entry is the pen advance; draw_text takes the horizontal offset from
// the high byte.
int32_t advance(const FontStrike& f, uint8_t c) { return f.owTable[glyph_index(f, c)] & 0xFF; }

int32_t text_width(const FontStrike& f, const std::string& text) {
  int32_t w = 0;
  for (char c : text) w += advance(f, uint8_t(c));
  return w;
}

struct Canvas {
  std::vector<uint32_t>& pixels;
  int32_t width, height;
  void put(int32_t x, int32_t y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
  }
  void fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    for (int32_t y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (int32_t x = std::max(left, 0); x < std::min(right, width); ++x) put(x, y, colour);
  }
};

// Draws `text` (Mac OS Roman) with its top at `top`, clipped to [left, right).
void draw_text(Canvas& canvas, const FontStrike& f, const std::string& text, int32_t left, int32_t top,
               int32_t right, int32_t bottom) {
  int32_t pen = left;
  for (char ch : text) {
    const size_t g = glyph_index(f, uint8_t(ch));
    // A glyph's columns run from its own locTable entry to the next one, so the table needs one
    // entry beyond the missing glyph.
    const int32_t first_col = f.locTable[g];
    const int32_t cols = f.locTable[g + 1] - first_col;
    // An entry of 0x0207 with a kernMax of -1 starts the image 1 pixel right of the pen and then
    // advances it by 7.
    const int32_t offset = (f.owTable[g] >> 8) + f.kernMax;
    for (int32_t row = 0; row < f.height && top + row < bottom; ++row) {
      const uint8_t* line = f.bitImage.data() + size_t(row) * size_t(f.rowBytes);
      for (int32_t col = 0; col < cols; ++col) {
        const int32_t bit = first_col + col;
        // The leftmost pixel is the highest bit of a byte: bit 10 is tested in byte 1 with mask
        // 0x20.
        if (!(line[bit / 8] & (0x80 >> (bit % 8)))) continue;
        const int32_t x = pen + offset + col;
        if (x >= left && x < right) canvas.put(x, top + row, kSetupInk);
      }
    }
    pen += f.owTable[g] & 0xFF;
  }
}

}  // namespace

void setup_window_render(const std::string& status, int32_t progress, int32_t width, int32_t height,
                         std::vector<uint32_t>& pixels) {
  // A negative size would turn into a huge count once cast to size_t below.
  width = std::max(width, 0);
  height = std::max(height, 0);
  pixels.assign(size_t(width) * size_t(height), kSetupBackground);
  Canvas canvas{pixels, width, height};

  if (const FontStrike* font = status_font()) {
    std::string text = utf8_to_mac_roman(status);
    const int32_t room = width - 32;
    if (text_width(*font, text) > room) {
      // Mac Roman holds one byte per character, so pop_back removes whole characters. The ellipsis
      // is added even when no text is left, and draw_text clips whatever still sticks out.
      const int32_t ellipsis = advance(*font, kMacEllipsis);
      while (!text.empty() && text_width(*font, text) + ellipsis > room) text.pop_back();
      text += char(kMacEllipsis);
    }
    draw_text(canvas, *font, text, 16, 16, width - 16, 48);
  }

  const int32_t left = 16, top = 56, right = width - 16, bottom = 76;
  canvas.fill(left, top, right, top + 1, kSetupInk);
  canvas.fill(left, bottom - 1, right, bottom, kSetupInk);
  canvas.fill(left, top, left + 1, bottom, kSetupInk);
  canvas.fill(right - 1, top, right, bottom, kSetupInk);
  // At width 460 the inner part runs from 18 to 442, which is 424 pixels; progress 500 fills 212
  // of them, up to 230.
  const int64_t inner_left = left + 2, inner_right = right - 2;
  const int64_t done = std::clamp<int32_t>(progress, 0, 1000);
  if (inner_right > inner_left)
    canvas.fill(int32_t(inner_left), top + 2, int32_t(inner_left + done * (inner_right - inner_left) / 1000),
                bottom - 2, kSetupBarFill);
}

}  // namespace platform
