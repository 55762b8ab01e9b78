/*
 * Encodes rectangle, colour and font tables as big-endian bytes and puts together one fixed sample
 * set. Each encoder fills a buffer of its own through put16, which writes the high byte first
 * whatever the host's byte order, and synthetic_interface_resources joins the three buffers with
 * their types and ids.
 */
#include "support/interface_resources_writer.h"

#include <cstddef>

namespace interface_writer {
namespace {
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
}  // namespace

std::vector<uint8_t> nrct(const std::vector<Rect>& rects) {
  std::vector<uint8_t> out;
  put16(out, uint16_t(rects.size()));
  for (const Rect& r : rects) {
    put16(out, uint16_t(r.top));
    put16(out, uint16_t(r.left));
    put16(out, uint16_t(r.bottom));
    put16(out, uint16_t(r.right));
  }
  return out;
}

std::vector<uint8_t> clut(const std::vector<Rgb>& colors) {
  std::vector<uint8_t> out(6, 0);  // seed, flags
  // Eight colours store 7, the last index; the list must not be empty, as 0 - 1 would be stored as
  // 0xFFFF.
  put16(out, uint16_t(colors.size() - 1));
  for (std::size_t i = 0; i < colors.size(); ++i) {
    put16(out, uint16_t(i));
    put16(out, colors[i].red);
    put16(out, colors[i].green);
    put16(out, colors[i].blue);
  }
  return out;
}

std::vector<uint8_t> finf(const std::vector<TextSpec>& specs) {
  std::vector<uint8_t> out;
  put16(out, uint16_t(specs.size()));
  for (const TextSpec& s : specs) {
    put16(out, uint16_t(s.font));
    out.push_back(s.style);
    out.push_back(0);
    put16(out, uint16_t(s.size));
  }
  return out;
}

std::vector<Resource> synthetic_interface_resources() {
  std::vector<Rect> rects;
  for (int i = 0; i < 24; ++i) {
    // Four rows of six: i = 7 is row 1, column 1, so top is 328 and left 116. Columns have a gap
    // of 10 between them, rows have none.
    int16_t top = int16_t(320 + 8 * (i / 6)), left = int16_t(16 + 100 * (i % 6));
    rects.push_back({top, left, int16_t(top + 8), int16_t(left + 90)});
  }
  std::vector<Rgb> colors = {{0, 0, 0},          {65535, 65535, 65535}, {65535, 0, 0},     {0, 65535, 0},
                             {0, 0, 65535},      {65535, 65535, 0},     {0, 65535, 65535}, {32768, 32768, 32768}};
  // A monospaced family (4), a proportional one (3) and the system font (0) at panel sizes.
  std::vector<TextSpec> fonts = {{4, 0, 9}, {3, 1, 9}, {0, 0, 12}, {3, 0, 10}, {4, 1, 9}, {3, 0, 9}, {0, 1, 12}};
  return {{kNrct, 128, nrct(rects)}, {kClut, 130, clut(colors)}, {kFinf, 128, finf(fonts)}};
}

}  // namespace interface_writer
