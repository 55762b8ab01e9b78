/*
 * Passes pixel buffers to and from PNG files through libpng's simplified API. In both directions a
 * zeroed png_image carries the version, size and format into the calls and brings the error
 * message back out.
 */
#include "support/png_file.h"

#include <png.h>

#include <cstring>

namespace png_file {

bool write_rgb(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgb,
               std::string& why) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  png.format = PNG_FORMAT_RGB;
  // The zero stride means tightly packed rows, so rgb must hold width * height * 3 bytes.
  if (png_image_write_to_file(&png, path.string().c_str(), 0, rgb.data(), 0, nullptr)) return true;
  why = "cannot write " + path.string() + ": " + png.message;
  return false;
}

bool read_rgb(const std::filesystem::path& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string& why) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.string().c_str())) {
    // Set before the size is taken, since PNG_IMAGE_SIZE depends on the format: 640 x 480 gives
    // 921600 bytes.
    png.format = PNG_FORMAT_RGB;
    width = int(png.width);
    height = int(png.height);
    rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return true;
  }
  why = "cannot read " + path.string() + ": " + png.message;
  return false;
}

}  // namespace png_file
