/*
 * Turns a guest bitmap into a plain RGB image and compares it with a stored PNG. The palette, the
 * pixel values and the shading tables all derive from the same few base colours and shades, so a
 * picture drawn with them reads back to the same colours at each depth. A comparison either
 * rewrites the stored image, when the environment asks for it, or counts the differing pixels and
 * leaves pictures of the failure in the working directory.
 */
#include "support/golden_image.h"


#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "runtime/guest_memory.h"
#include "support/png_file.h"

namespace golden {
namespace {

// The components are multiples of 8, so five bits hold them without loss.
constexpr Rgb kBase[kBaseColours] = {
    {96, 96, 96}, {248, 56, 56}, {56, 248, 56}, {56, 56, 248},
    {248, 248, 56}, {248, 56, 248}, {56, 248, 248}, {248, 160, 64},
};

// Scales in steps of 8 so that the result also fits five bits. The last shade, kShades - 1, gives
// the component back unchanged: 248 becomes 31 steps and 248 again.
uint8_t dim(uint8_t component, int shade) { return uint8_t(8 * ((component / 8) * (shade + 1) / kShades)); }

std::filesystem::path golden_dir() { return std::filesystem::path(VH_SOURCE_DIR) / "tests" / "golden"; }

}  // namespace

Rgb shaded(int base, int shade) {
  const Rgb& c = kBase[base];
  return {dim(c.r, shade), dim(c.g, shade), dim(c.b, shade)};
}

const std::array<Rgb, 256>& test_palette() {
  // Built once, at the first call. The index is the same shade * kBaseColours + base that pixel_of
  // answers at depth 8, and the two must stay alike for capture to find the right colour.
  static const std::array<Rgb, 256> palette = [] {
    std::array<Rgb, 256> p{};
    for (int shade = 0; shade < kShades; ++shade)
      for (int base = 0; base < kBaseColours; ++base) p[size_t(shade * kBaseColours + base)] = shaded(base, shade);
    return p;
  }();
  return palette;
}

uint32_t pixel_of(int base, int shade, int depth) {
  const Rgb c = shaded(base, shade);
  if (depth == 8) return uint32_t(shade * kBaseColours + base);
  // Five bits each for red, green and blue: {248, 56, 56} at the last shade becomes 31, 7, 7,
  // which is 0x7CE7.
  if (depth == 16) return uint32_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

std::vector<uint8_t> shading_tables(int depth) {
  const int levels = depth == 8 ? 32 : depth == 16 ? 64 : 256;
  const int bytes = depth / 8;
  std::vector<uint8_t> out;
  out.reserve(size_t(levels) * 256 * size_t(bytes));
  for (int level = 0; level < levels; ++level) {
    // Spreads the levels evenly over the shades, level 0 being the darkest. Texture values repeat
    // the base colours, as t is taken modulo kBaseColours.
    const int shade = level * kShades / levels;
    for (int t = 0; t < 256; ++t) {
      const uint32_t p = pixel_of(t % kBaseColours, shade, depth);
      // Writes the highest byte first, the guest's byte order: 0x7CE7 goes out as 7C, E7.
      for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(p >> (8 * i)));
    }
  }
  return out;
}

Image capture(uint32_t bitmap, int depth) {
  Image image;
  image.width = int16_t(guest_read16(bitmap));
  image.height = int16_t(guest_read16(bitmap + 2));
  image.rgb.reserve(size_t(image.width) * size_t(image.height) * 3);
  const auto& palette = test_palette();
  for (int y = 0; y < image.height; ++y) {
    // The bitmap's row addresses start at +26, four bytes each, so that of row 3 is at +38.
    // Reading through them makes no assumption about the distance between rows.
    const uint32_t row = guest_read32(bitmap + 26 + 4 * uint32_t(y));
    for (int x = 0; x < image.width; ++x) {
      Rgb c;
      if (depth == 8) {
        c = palette[guest_read8(row + uint32_t(x))];
      } else if (depth == 16) {
        const uint16_t p = guest_read16(row + 2 * uint32_t(x));
        c = {uint8_t(((p >> 10) & 31) << 3), uint8_t(((p >> 5) & 31) << 3), uint8_t((p & 31) << 3)};
      } else {
        const uint32_t p = guest_read32(row + 4 * uint32_t(x));
        c = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      }
      image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    }
  }
  return image;
}

void write_png(const std::filesystem::path& path, const Image& image) {
  std::string why;
  if (!png_file::write_rgb(path, image.width, image.height, image.rgb, why)) throw std::runtime_error(why);
}

Image read_png(const std::filesystem::path& path) {
  Image image;
  std::string why;
  if (!png_file::read_rgb(path, image.width, image.height, image.rgb, why)) throw std::runtime_error(why);
  return image;
}

::testing::AssertionResult matches_golden(const Image& image, const std::string& name) {
  const std::filesystem::path expected_path = golden_dir() / (name + ".png");
  const char* update = std::getenv("VH_UPDATE_GOLDEN");
  // Unset, empty and "0" all mean compare; another value overwrites the stored image and reports
  // success without comparing.
  if (update != nullptr && *update != '\0' && std::string(update) != "0") {
    std::filesystem::create_directories(golden_dir());
    write_png(expected_path, image);
    return ::testing::AssertionSuccess() << "rewrote " << expected_path;
  }
  if (!std::filesystem::exists(expected_path))
    return ::testing::AssertionFailure() << "no golden image " << expected_path
                                         << " (run with VH_UPDATE_GOLDEN=1 to write it)";
  const Image expected = read_png(expected_path);
  size_t differing = 0;
  // Starts as a copy so it has the right size; matching pixels are then dimmed to a quarter (248
  // becomes 62) and differing ones turn pure red.
  Image diff = image;
  if (expected.width == image.width && expected.height == image.height) {
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
      const bool same = std::memcmp(&image.rgb[i], &expected.rgb[i], 3) == 0;
      if (!same) ++differing;
      diff.rgb[i] = same ? uint8_t(image.rgb[i] / 4) : 255;
      diff.rgb[i + 1] = same ? uint8_t(image.rgb[i + 1] / 4) : 0;
      diff.rgb[i + 2] = same ? uint8_t(image.rgb[i + 2] / 4) : 0;
    }
    if (differing == 0) return ::testing::AssertionSuccess();
  }
  const std::filesystem::path out = std::filesystem::current_path() / "golden_failures";
  std::filesystem::create_directories(out);
  write_png(out / (name + ".actual.png"), image);
  auto failure = ::testing::AssertionFailure();
  // Equal images have already returned, so a count of zero here means the sizes differ, and there
  // is no pixel difference to draw.
  if (differing != 0) {
    write_png(out / (name + ".diff.png"), diff);
    failure << differing << " pixels differ from " << expected_path << "; see " << (out / (name + ".actual.png"))
            << " and " << (out / (name + ".diff.png"));
  } else {
    failure << "the image is " << image.width << " x " << image.height << ", " << expected_path << " is "
            << expected.width << " x " << expected.height << "; see " << (out / (name + ".actual.png"));
  }
  return failure;
}

}  // namespace golden
