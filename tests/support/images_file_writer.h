// Writes the resource files pictures come from, for tests and the synthetic game: pictures
// (version 2, one pixel image each) in their 8-, 16- and 32-bit variants with the 'clut'
// of their colours, small sampled sounds, the images file and a scenario fork (the
// resource fork of a map file). Laid out by the published picture, colour-table and sound
// resource formats; independent of the game's picture code.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/resource_fork.h"

namespace images_writer {

constexpr uint32_t kPict = 0x50494354, kClut = 0x636C7574, kSnd = 0x736E6420;

struct Rgb {
  uint16_t red = 0, green = 0, blue = 0;
};

// One picture: a width x height image whose pixel (x, y) is colour index_at(x, y) of
// `colours` (at most 256), framed at (top, left).
struct Picture {
  int16_t number = 0;  // the 8-bit form's id and the 'clut' id
  int16_t width = 0, height = 0;
  int16_t top = 0, left = 0;
  std::vector<Rgb> colours;
  std::function<uint8_t(int32_t x, int32_t y)> index_at;  // empty: every pixel is colour 0
  std::vector<int> depths = {8, 16, 32};                  // the variants written
};

// A version-2 picture of the image at 8 bits (an indexed PixMap holding the colours, rows
// packed), 16 bits (direct, 5 bits a component, rows packed in words) or 32 bits
// (direct, rows packed as component planes).
std::vector<uint8_t> picture(const Picture& p, int depth);
// A 'clut': seed 0, flags 0, size count - 1, then (value i, red, green, blue) per colour.
std::vector<uint8_t> clut(const std::vector<Rgb>& colours);
// A format-1 'snd ' with one sampled sound: `samples` 8-bit samples at 22,050 Hz.
std::vector<uint8_t> sound(uint32_t samples);

// The resources of pictures: 'PICT' number for 8 bits, number + offset16 for 16 bits,
// number + offset32 for 32 bits (each depth the picture lists), and 'clut' number.
std::vector<ResourceEntry> picture_resources(const std::vector<Picture>& pictures, int16_t offset16,
                                             int16_t offset32);
// The images file's resources (variants under N + 1000 and N + 2000).
std::vector<ResourceEntry> images_file(const std::vector<Picture>& pictures);
// A scenario fork's resources (variants under N + 10000 and N + 20000), and a 'snd ' of
// each listed id.
std::vector<ResourceEntry> scenario_file(const std::vector<Picture>& pictures, const std::vector<int16_t>& sounds);

// A picture of two colours: colour 1 in the left half, colour 0 in the right.
Picture two_colour_picture(int16_t number, int16_t width, int16_t height, Rgb left, Rgb right);

// The synthetic game's images file: 'PICT' 128 and a short introduction of `count`
// pictures from number `first`, each in its three depths with its 'clut'.
std::vector<ResourceEntry> short_introduction_images(int16_t first, int16_t count);
// A scenario fork with chapter picture 1500 (its three depths and 'clut') and 'snd ' 1500.
std::vector<ResourceEntry> chapter_scenario();

// Writes `entries` as the resource fork of the file `data_path`: an empty data fork when
// there is none and the ".rsrc" side file. False (with `why`) when the fork cannot be laid
// out or written.
bool write_resource_file(const std::filesystem::path& data_path, const std::vector<ResourceEntry>& entries,
                         std::string* why = nullptr);

}  // namespace images_writer
