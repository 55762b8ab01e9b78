#include "presentation/display_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/guest_memory.h"

namespace {

// Widest row the converter reads: 640 pixels of 32 bits.
constexpr uint32_t kMaxRowBytes = 640 * 4;
const uint8_t kZeroRow[kMaxRowBytes] = {};

// The bytes of screen row y, or a row of zeros when any of it lies outside the screen
// buffer (the game can set any depth and rowBytes through the PixMap).
const uint8_t* row_source(const ScreenInfo& info, int32_t y, uint32_t extent) {
  uint64_t offset = uint64_t(uint32_t(y)) * uint32_t(info.rowBytes);
  if (info.base == 0 || offset + extent > kScreenBufferSize) return kZeroRow;
  return guest_ptr(info.base + uint32_t(offset));
}

// True when the `bits`-bit field at bit `offset` of `row` (most significant bit first) is
// not zero.
bool field_set(const uint8_t* row, uint32_t offset, int32_t bits) {
  if (8 % bits == 0) {
    uint32_t shift = 8 - uint32_t(bits) - (offset & 7);
    return ((row[offset >> 3] >> shift) & ((1u << bits) - 1)) != 0;
  }
  for (int32_t b = 0; b < bits; ++b) {
    uint32_t bit = offset + uint32_t(b);
    if ((row[bit >> 3] >> (7 - (bit & 7))) & 1) return true;
  }
  return false;
}

}  // namespace

void palette_argb_table(const std::vector<QdRgb>& palette, uint32_t table[256]) {
  for (size_t i = 0; i < 256; ++i) table[i] = i < palette.size() ? rgb_to_argb(palette[i]) : kOpaqueBlack;
}

void convert_screen(const ScreenInfo& info, const std::vector<QdRgb>& palette, const DirectRamps& ramps16,
                    const DirectRamps& ramps32, uint32_t* frame, int32_t stride, int32_t margin) {
  const int32_t depth = info.depth;
  const bool known = depth >= 1 && depth <= 32;
  const uint32_t extent = known ? (uint32_t(kScreenWidth) * uint32_t(depth) + 7) / 8 : kMaxRowBytes;
  uint32_t table[256];
  if (depth == 8) palette_argb_table(palette, table);
  for (int32_t y = 0; y < kScreenHeight; ++y) {
    const uint8_t* src = known ? row_source(info, y, extent) : kZeroRow;
    uint32_t* dst = frame + size_t(y) * size_t(stride) + size_t(margin);
    if (depth == 8) {
      for (int32_t x = 0; x < kScreenWidth; ++x) dst[x] = table[src[x]];
    } else if (depth == 16) {
      for (int32_t x = 0; x < kScreenWidth; ++x) {
        uint32_t p = uint32_t(src[2 * x]) << 8 | src[2 * x + 1];
        dst[x] = kOpaqueBlack | uint32_t(ramps16.red[(p >> 10) & 31]) << 16 |
                 uint32_t(ramps16.green[(p >> 5) & 31]) << 8 | ramps16.blue[p & 31];
      }
    } else if (depth == 32) {
      for (int32_t x = 0; x < kScreenWidth; ++x) {
        const uint8_t* p = src + 4 * x;
        dst[x] = kOpaqueBlack | uint32_t(ramps32.red[p[1]]) << 16 | uint32_t(ramps32.green[p[2]]) << 8 |
                 ramps32.blue[p[3]];
      }
    } else if (known) {
      for (int32_t x = 0; x < kScreenWidth; ++x)
        dst[x] = field_set(src, uint32_t(x) * uint32_t(depth), depth) ? kOpaqueBlack : kOpaqueWhite;
    } else {
      std::fill(dst, dst + kScreenWidth, kOpaqueWhite);
    }
  }
}

void fill_margins(uint32_t* frame, int32_t width, int32_t margin, const uint32_t* side_panel, uint32_t background) {
  if (margin <= 0) return;
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    uint32_t* left = frame + size_t(y) * size_t(width);
    uint32_t* right = left + kScreenWidth + margin;
    if (!side_panel) {
      std::fill(left, left + margin, background);
      std::fill(right, right + margin, background);
      continue;
    }
    const uint32_t* row = side_panel + size_t(y) * kSidePanelWords;
    for (int32_t i = 0; i < margin; ++i) {
      left[i] = row[i] ? row[i] : background;
      right[i] = row[margin + i] ? row[margin + i] : background;
    }
  }
}

void overlay_cursor(uint32_t* frame, int32_t stride, int32_t margin, const uint8_t* cursor, int32_t h, int32_t v) {
  auto word = [cursor](int32_t offset) { return uint16_t(cursor[offset] << 8 | cursor[offset + 1]); };
  const int32_t hot_v = int16_t(word(64)), hot_h = int16_t(word(66));
  for (int32_t r = 0; r < 16; ++r) {
    const int32_t y = v - hot_v + r;
    if (y < 0 || y >= kScreenHeight) continue;
    const uint16_t data = word(2 * r), mask = word(32 + 2 * r);
    for (int32_t i = 0; i < 16; ++i) {
      const int32_t x = h - hot_h + i;
      if (x < 0 || x >= kScreenWidth) continue;
      const bool d = (data >> (15 - i)) & 1, m = (mask >> (15 - i)) & 1;
      uint32_t& px = frame[size_t(y) * size_t(stride) + size_t(margin + x)];
      if (m) px = d ? kOpaqueBlack : kOpaqueWhite;
      else if (d) px ^= 0x00FFFFFFu;
    }
  }
}

void hires_pixels_to_argb(const uint8_t* pixels, size_t bytes, int32_t width, int32_t height, int32_t depth,
                          const std::vector<QdRgb>& palette, const DirectRamps& ramps16, const DirectRamps& ramps32,
                          uint32_t* out) {
  if (width <= 0 || height <= 0) return;
  const size_t n = size_t(width) * size_t(height);
  if (depth == 8) {
    uint32_t table[256];
    palette_argb_table(palette, table);
    const size_t count = std::min(n, bytes);
    for (size_t i = 0; i < count; ++i) out[i] = table[pixels[i]];
  } else if (depth == 16) {
    static std::vector<uint32_t> table(32768);
    for (uint32_t i = 0; i < 32768; ++i) {
      table[i] = kOpaqueBlack | uint32_t(ramps16.red[(i >> 10) & 31]) << 16 |
                 uint32_t(ramps16.green[(i >> 5) & 31]) << 8 | ramps16.blue[i & 31];
    }
    const size_t count = std::min(n, bytes / 2);
    for (size_t i = 0; i < count; ++i) out[i] = table[(uint32_t(pixels[2 * i]) << 8 | pixels[2 * i + 1]) & 0x7FFF];
  } else {
    const size_t count = std::min(n, bytes / 4);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = pixels + 4 * i;
      out[i] = kOpaqueBlack | uint32_t(ramps32.red[p[1]]) << 16 | uint32_t(ramps32.green[p[2]]) << 8 |
               ramps32.blue[p[3]];
    }
  }
}

FrameShape frame_shape(const std::string& setting, bool desktop_ok, int32_t desktop_w, int32_t desktop_h) {
  FrameShape shape;
  if (setting == "0" || setting == "off") return shape;
  double aspect = 0;
  bool use_desktop = true;
  if (size_t colon = setting.find(':'); colon != std::string::npos) {
    double a = std::strtod(setting.substr(0, colon).c_str(), nullptr);
    double b = std::strtod(setting.substr(colon + 1).c_str(), nullptr);
    if (a > 0 && b > 0) {
      aspect = a / b;
      use_desktop = false;
    }
  } else if (setting != "auto" && setting != "1") {
    aspect = std::strtod(setting.c_str(), nullptr);
    use_desktop = !(aspect > 0);
  }
  if (use_desktop) {
    if (!desktop_ok || desktop_h <= 0) return shape;
    aspect = double(desktop_w) / double(desktop_h);
  }
  // Clamped before the conversion so that a huge shape cannot overflow it.
  double d = std::floor(std::clamp(aspect * 480 + 0.5, double(kMinFrameWidth), double(kMaxFrameWidth)));
  int32_t margin = (int32_t(d) - kMinFrameWidth) / 2;
  shape.width = 2 * margin + kMinFrameWidth;
  shape.aspect = aspect;
  return shape;
}

ShotFigures shot_figures(const ScreenInfo& info, const std::vector<QdRgb>& palette) {
  uint32_t counts[256] = {};
  for (int32_t y = 0; y < kScreenHeight; ++y) {
    const uint8_t* src = row_source(info, y, kScreenWidth);
    for (int32_t x = 0; x < kScreenWidth; ++x) ++counts[src[x]];
  }
  ShotFigures f;
  for (int32_t i = 0; i < 256; ++i) {
    if (counts[i] > f.common_count) {
      f.common_count = counts[i];
      f.common_index = i;
    }
  }
  if (size_t(f.common_index) < palette.size()) f.common_rgb = palette[size_t(f.common_index)];
  for (const QdRgb& c : palette) f.non_black += (c.red | c.green | c.blue) != 0;
  return f;
}
