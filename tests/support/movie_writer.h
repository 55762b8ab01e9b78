// A tiny movie file written by hand: one video track of Cinepak key frames made of
// horizontal bands of solid colour, and one uncompressed sound track holding a sine tone,
// in the atoms of the published movie file format ('mdat' first, then 'moov'). The
// encoder is the smallest one the format allows: one strip per frame, one full V1 codebook
// holding a colour per entry and every 4 x 4 block coded by a single V1 index.
#pragma once
#include <cstdint>
#include <vector>

namespace movie_writer {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// One frame: bands of equal height from top to bottom (at most 256 distinct colours; band
// edges fall on 4-row block boundaries when the height divided by the band count is a
// multiple of 4).
struct Frame {
  std::vector<Rgb> bands;
};

struct Movie {
  int width = 64, height = 48;   // multiples of 4
  std::vector<Frame> frames;     // each shown for frame_seconds
  double frame_seconds = 1.0;    // a multiple of 1/600 s
  int sound_rate = 22050;        // Hz; 0: no sound track
  double tone_hz = 440;          // 16-bit big-endian signed mono
  int16_t tone_amplitude = 8000;
};

// The colour a Cinepak decoder shows for `want` as this encoder codes it (luminance and
// two colour differences of limited range cannot hold every colour exactly).
Rgb coded_colour(Rgb want);

// One key frame of `width` x `height` pixels: `bands` as described for Frame.
std::vector<uint8_t> cinepak_key_frame(int width, int height, const std::vector<Rgb>& bands);

// The whole movie file (data fork only).
std::vector<uint8_t> write_movie(const Movie& movie);

}  // namespace movie_writer
