// Golden images for renderer tests: a frame of guest pixels is turned into RGB through a
// test palette and compared with tests/golden/<name>.png.
//
// The test palette has components that are multiples of 8, so a frame drawn at 8, 16 or 32
// bits per pixel through the matching shading tables below maps to the same image. Its 256
// entries are 8 base colours at 32 shades: entry 8 * shade + base, shade 31 the brightest.
// The shading tables map texel t to base t % 8 at the table's shade, darker level by level,
// so a wrong table choice shows as a wrong shade.
//
// Set VH_UPDATE_GOLDEN=1 to (re)write the expected images on purpose. On a mismatch the
// actual image and a difference image (differing pixels red, the rest dimmed) are kept in
// golden_failures/ under the working directory, and the failure names them.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace golden {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // row after row, 3 bytes a pixel
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

constexpr int kBaseColours = 8;
constexpr int kShades = 32;
const std::array<Rgb, 256>& test_palette();
// The colour of base `base` (0..7) at shade `shade` (0 darkest .. 31 full).
Rgb shaded(int base, int shade);

// The pixel of base `base` at shade `shade` at `depth` bits (8: its palette index).
uint32_t pixel_of(int base, int shade, int depth);

// shading_level_count consecutive tables at `depth` (32, 64 or 256 levels of 256, 512 or
// 1,024 bytes, darkest first), as the shapes code hands them to the mappers: level i shows
// shade i * 32 / levels.
std::vector<uint8_t> shading_tables(int depth);

// The destination bitmap in guest memory (rows through its row table) as RGB: 8-bit pixels
// through the test palette, 16-bit as 5-5-5, 32-bit as 8-8-8.
Image capture(uint32_t bitmap, int depth);

// PNG files of 8-bit RGB.
void write_png(const std::filesystem::path& path, const Image& image);
Image read_png(const std::filesystem::path& path);

// Compares with tests/golden/<name>.png (written instead when VH_UPDATE_GOLDEN is set).
::testing::AssertionResult matches_golden(const Image& image, const std::string& name);

}  // namespace golden
