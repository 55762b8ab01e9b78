// Writes the application resources of the interface drawing code for tests and the
// synthetic game: the interface rectangles ('nrct'), the interface colour table ('clut', in
// the Toolbox's ColorTable layout) and the interface font table ('finf'). Independent of
// the game's drawing code.
#pragma once
#include <cstdint>
#include <vector>

namespace interface_writer {

struct Rect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
};
struct Rgb {
  uint16_t red = 0, green = 0, blue = 0;
};
struct TextSpec {
  int16_t font = 0;
  uint8_t style = 0;
  int16_t size = 12;
};
struct Resource {
  uint32_t type = 0;
  int16_t id = 0;
  std::vector<uint8_t> data;
};

constexpr uint32_t kNrct = 0x6E726374, kClut = 0x636C7574, kFinf = 0x66696E66;

// A 16-bit count, then the Rects (top, left, bottom, right).
std::vector<uint8_t> nrct(const std::vector<Rect>& rects);
// Seed 0, flags 0, size count - 1, then one ColorSpec per colour (value i, red, green, blue).
std::vector<uint8_t> clut(const std::vector<Rgb>& colors);
// A 16-bit count, then per entry font, style byte, a pad byte and size.
std::vector<uint8_t> finf(const std::vector<TextSpec>& specs);

// The set the synthetic game carries: 'nrct' 128 (24 panel rectangles), 'clut' 130 (eight
// interface and player colours) and 'finf' 128 (seven interface fonts).
std::vector<Resource> synthetic_interface_resources();

}  // namespace interface_writer
