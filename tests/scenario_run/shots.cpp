/*
 * Turns BMP screenshots into plain RGB pictures and checks pictures against golden PNG files. The
 * BMP reader unpacks 24 and 32 bit pixels into rows running top to bottom, three bytes per pixel,
 * the same layout that goes to and from the PNG helpers. The comparison goes pixel by pixel with
 * no tolerance and answers with an empty string for a match or a message for a person to read. On
 * a mismatch it also leaves pictures in a failures directory. The readers and the writer report
 * failure through their return value and put the reason in `why`.
 */
#include "scenario_run/shots.h"

#include "support/png_file.h"
#include "support/whole_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace scenario_shots {
namespace {

// Reads four bytes, lowest first, without a bounds check, so the caller must know that at + 3 lies
// inside d. Widening each byte before the shift keeps a high top byte from landing in the sign bit
// of an int.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }

// The 8-bit component that `mask` selects from `pixel`.
uint8_t component(uint32_t pixel, uint32_t mask) {
  // An absent channel reads as 0; without this the loop below would never find a set bit.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  const uint32_t max = mask >> shift;
  // Scales any mask width to 0..255: for mask 0x3FF00000 shift is 20 and max is 1023, so a raw 512
  // gives 512 * 255 / 1023 = 127.
  return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

std::optional<Picture> read_bmp(const std::filesystem::path& path, std::string& why) {
  const std::optional<std::vector<uint8_t>> read = read_whole_file(path);
  if (!read) {
    why = "cannot read " + path.string();
    return std::nullopt;
  }
  const std::vector<uint8_t>& d = *read;
  // 54 bytes are the 14 byte file header plus a 40 byte info header, which covers every fixed
  // field read below.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') {
    why = path.string() + " is no BMP file";
    return std::nullopt;
  }
  const uint32_t offset = le32(d, 10), header = le32(d, 14);
  const int32_t width = int32_t(le32(d, 18)), height = int32_t(le32(d, 22));
  const uint16_t bits = le16(d, 28);
  const uint32_t compression = le32(d, 30);
  uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
  if (compression == 3 || compression == 6) {  // bit fields, in the header or after it
    // A 40 byte header puts the masks right behind it, at 14 + 40 = 54, the same place where
    // longer headers hold them inside.
    const size_t at = header >= 52 ? 54 : 14 + header;
    if (d.size() < at + 12) {
      why = path.string() + ": its colour masks are cut off";
      return std::nullopt;
    }
    for (int i = 0; i < 3; ++i) masks[i] = le32(d, at + 4 * size_t(i));
  } else if (compression != 0) {
    why = path.string() + ": compression " + std::to_string(compression) + " is not read here";
    return std::nullopt;
  }
  // A negative height marks rows stored top to bottom; a positive one means the bottom row comes
  // first.
  const int rows = height < 0 ? -height : height;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, so the stride
  // is 16.
  const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);
  // The loops below index d unchecked and rely on this test, which also demands the padding of the
  // last row.
  if ((bits != 24 && bits != 32) || width <= 0 || rows == 0 || width > 8192 || rows > 8192 ||
      d.size() < offset + stride * size_t(rows)) {
    why = path.string() + ": " + std::to_string(width) + " x " + std::to_string(height) + " at " +
          std::to_string(bits) + " bits is not a whole picture this reads";
    return std::nullopt;
  }
  Picture p;
  p.width = width;
  p.height = rows;
  p.rgb.resize(size_t(width) * size_t(rows) * 3);
  for (int y = 0; y < rows; ++y) {
    // With height 3, y = 0 reads stored row 2, so the result starts at the top either way.
    const size_t row = offset + stride * size_t(height < 0 ? y : rows - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &p.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      if (bits == 24) {
        const uint8_t* in24 = &d[row + 3 * size_t(x)];
        // The file stores blue, green, red; the picture wants red first.
        out[0] = in24[2], out[1] = in24[1], out[2] = in24[0];
      } else {
        const uint32_t pixel = le32(d, row + 4 * size_t(x));
        for (int i = 0; i < 3; ++i) out[i] = component(pixel, masks[i]);
      }
    }
  }
  return p;
}

bool write_png(const std::filesystem::path& path, const Picture& picture, std::string& why) {
  return png_file::write_rgb(path, picture.width, picture.height, picture.rgb, why);
}

std::optional<Picture> read_png(const std::filesystem::path& path, std::string& why) {
  Picture p;
  if (!png_file::read_rgb(path, p.width, p.height, p.rgb, why)) return std::nullopt;
  return p;
}

std::string compare(const Picture& actual, const std::filesystem::path& golden, const std::filesystem::path& failures,
                    const std::string& name) {
  std::string why;
  std::optional<Picture> expected;
  if (std::filesystem::exists(golden)) expected = read_png(golden, why);
  else why = "there is no golden picture " + golden.string();
  size_t differing = 0;
  Picture diff = actual;
  // Pixels are compared only at equal sizes, since one index serves both buffers.
  if (expected && expected->width == actual.width && expected->height == actual.height) {
    for (size_t i = 0; i < actual.rgb.size(); i += 3) {
      const bool same = std::memcmp(&actual.rgb[i], &expected->rgb[i], 3) == 0;
      differing += !same;
      // Matching pixels are dimmed to a quarter, 200 to 50, so the pure red of differing ones
      // stands out.
      diff.rgb[i] = same ? uint8_t(actual.rgb[i] / 4) : 255;
      diff.rgb[i + 1] = same ? uint8_t(actual.rgb[i + 1] / 4) : 0;
      diff.rgb[i + 2] = same ? uint8_t(actual.rgb[i + 2] / 4) : 0;
    }
    // A match returns before any directory or file is created.
    if (differing == 0) return "";
  } else if (expected) {
    why = "it is " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + ", " + golden.string() +
          " is " + std::to_string(expected->width) + " x " + std::to_string(expected->height);
  }
  std::error_code ec;
  std::filesystem::create_directories(failures, ec);
  const std::filesystem::path actual_path = failures / (name + ".actual.png"), diff_path = failures / (name + ".diff.png");
  std::string message;
  // A count of zero here means the golden picture was missing, unreadable or of another size; why
  // holds which, and no diff picture is written.
  if (differing) {
    message = std::to_string(differing) + " pixels differ from " + golden.string() + "; look at " +
              actual_path.string() + " and " + diff_path.string();
    if (!write_png(diff_path, diff, why)) message += " (" + why + ")";
  } else {
    message = why + "; look at " + actual_path.string();
  }
  std::string written;
  if (!write_png(actual_path, actual, written)) message += " (" + written + ")";
  return message;
}

}  // namespace scenario_shots
