// Cinepak frames: a frame size from the first four bytes (at most 320 x 240), then the
// frame stream: the first frame runs to the length its header gives and the rest is the
// second frame, decoded over the first with the codebooks it left (the first frame again
// when nothing follows it). Each frame is copied to a buffer of its own length, so a read
// past what the decoder was given is caught. Whatever the bytes, the decoder keeps its
// size, its frame buffer and its strip limit, and every pixel stays 0x00RRGGBB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "presentation/cinepak.h"

namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

void decode(CinepakDecoder& dec, const uint8_t* data, size_t size, int32_t w, int32_t h) {
  const std::vector<uint8_t> frame(data, data + size);
  const bool ok = cinepak_decode_frame(dec, frame.empty() ? nullptr : frame.data(), frame.size());
  if (ok != (size >= 10)) std::abort();
  if (dec.width != w || dec.height != h || dec.pixels.size() != size_t(w) * size_t(h)) std::abort();
  if (dec.strips.size() > kCinepakMaxStrips) std::abort();
  for (uint32_t px : dec.pixels)
    if (px >> 24) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t w = int32_t(be16(data) % 321), h = int32_t(be16(data + 2) % 241);
  data += 4;
  size -= 4;
  CinepakDecoder dec;
  if (!cinepak_set_frame_size(dec, w, h)) std::abort();
  size_t first = size;
  if (size >= 10) {
    const size_t len = be24(data + 1);
    if (len >= 10 && len < size) first = len;
  }
  decode(dec, data, first, w, h);
  if (first < size)
    decode(dec, data + first, size - first, w, h);
  else
    decode(dec, data, size, w, h);
  return 0;
}
