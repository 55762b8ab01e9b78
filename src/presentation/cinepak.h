// Cinepak ('cvid') video decoding: one frame at a time into a 32-bit frame buffer that
// keeps its pixels, and the strips keep their codebooks, from frame to frame, so inter
// frames update only the blocks they carry.
//
// Frames come from movie files, which are outside input: every length and count in a
// frame is bounded by the bytes actually given, and nothing is ever written outside the
// frame buffer, whatever the bytes say.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One 2 by 2 block of final pixels: top-left, top-right, bottom-left, bottom-right.
using CinepakEntry = uint32_t[4];

struct CinepakStrip {
  CinepakEntry v4[256] = {};  // detail codebook: four entries make one 4 by 4 block
  CinepakEntry v1[256] = {};  // smooth codebook: one entry, each pixel doubled, makes a block
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct CinepakDecoder {
  int32_t width = 0, height = 0;
  // width x height pixels, row-major, each 0x00RRGGBB.
  std::vector<uint32_t> pixels;
  // Grows to the largest number of strips a frame has carried; emptied only by
  // cinepak_set_frame_size. New strips have all-black codebooks.
  std::vector<CinepakStrip> strips;
};

// Strips of a frame beyond this many are not decoded: real movies use a handful, and each
// strip holds 8 KiB of codebooks that a damaged strip count must not make us allocate.
constexpr size_t kCinepakMaxStrips = 1024;

// Largest width or height a decoder accepts (movies of this system are far smaller).
constexpr int32_t kCinepakMaxDimension = 4096;

// Sets the frame size, clears the frame buffer to 0 and forgets all strips (used when a
// movie is loaded and when it is rewound). Returns false, leaving a 0 by 0 decoder that
// draws nothing, when either dimension is negative or above kCinepakMaxDimension.
bool cinepak_set_frame_size(CinepakDecoder& dec, int32_t width, int32_t height);

// Decodes one frame over the previous one. Returns false only when fewer than 10 bytes are
// given (nothing changes); otherwise true, also when the data is damaged or ends early:
// everything decoded up to that point stays, the rest of the frame buffer keeps the
// previous frame's pixels.
bool cinepak_decode_frame(CinepakDecoder& dec, const uint8_t* bytes, size_t length);
