// Cinepak decoding. A frame is a list of horizontal strips; each strip carries codebook
// chunks (2 by 2 colour blocks, converted to final pixels as they load) and a vector chunk
// that paints the strip's 4 by 4 blocks from those codebooks.
#include "presentation/cinepak.h"

#include <algorithm>

#include "runtime/byte_reading.h"

namespace {

// Chunk ids.
constexpr uint8_t kCodebookFirst = 0x20;  // 0x20..0x27: bit 1 V1, bit 0 selective, bit 2 luma only
constexpr uint8_t kCodebookLast = 0x27;
constexpr uint8_t kVectorsKey = 0x30;
constexpr uint8_t kVectorsInter = 0x31;
constexpr uint8_t kVectorsAllV1 = 0x32;

constexpr size_t kFrameHeader = 10;
constexpr size_t kStripHeader = 12;
constexpr size_t kChunkHeader = 4;

// A big-endian 16-bit value, widened to 32 bits.
uint32_t be16_wide(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

uint32_t clamp_byte(int v) { return uint32_t(std::clamp(v, 0, 255)); }

uint32_t yuv_pixel(int y, int u, int v) {
  return clamp_byte(y + 2 * v) << 16 | clamp_byte(y - u / 2 - v) << 8 | clamp_byte(y + 2 * u);
}

// Bits taken most significant first from 32-bit big-endian words that sit in the byte
// stream itself; a new word is read only when a bit is needed.
struct FlagBits {
  uint32_t word = 0;
  int left = 0;
  // 1 or 0, or -1 when fewer than 4 bytes remain for the next word.
  int next(const uint8_t*& p, const uint8_t* end) {
    if (left == 0) {
      if (end - p < 4) return -1;
      word = be32(p);
      p += 4;
      left = 32;
    }
    int bit = int(word >> 31);
    word <<= 1;
    --left;
    return bit;
  }
};

void load_codebook(CinepakStrip& strip, uint8_t id, const uint8_t* p, const uint8_t* end) {
  CinepakEntry* book = (id & 0x02) ? strip.v1 : strip.v4;
  const bool selective = (id & 0x01) != 0;
  const ptrdiff_t entry_size = (id & 0x04) ? 4 : 6;
  FlagBits flags;
  for (int i = 0; i < 256; ++i) {
    if (selective) {
      int bit = flags.next(p, end);
      if (bit < 0) return;
      if (bit == 0) continue;
    }
    if (end - p < entry_size) return;
    int u = 0, v = 0;
    if (entry_size == 6) {
      u = int8_t(p[4]);
      v = int8_t(p[5]);
    }
    for (int k = 0; k < 4; ++k) book[i][k] = yuv_pixel(p[k], u, v);
    p += entry_size;
  }
}

// Writes one 4 by 4 block whose top-left pixel is (x, y); pixels outside the frame are
// dropped.
void put_block(CinepakDecoder& dec, int x, int y, const uint32_t (&block)[4][4]) {
  uint32_t* base = dec.pixels.data();
  if (x + 4 <= dec.width && y + 4 <= dec.height) {
    for (int r = 0; r < 4; ++r) std::copy(block[r], block[r] + 4, base + size_t(y + r) * dec.width + x);
    return;
  }
  for (int r = 0; r < 4 && y + r < dec.height; ++r)
    for (int c = 0; c < 4 && x + c < dec.width; ++c) base[size_t(y + r) * dec.width + x + c] = block[r][c];
}

void paint_v1(CinepakDecoder& dec, int x, int y, const CinepakEntry& e) {
  uint32_t block[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) block[r][c] = e[(r / 2) * 2 + c / 2];
  put_block(dec, x, y, block);
}

void paint_v4(CinepakDecoder& dec, int x, int y, const CinepakStrip& strip, const uint8_t* idx) {
  uint32_t block[4][4];
  for (int q = 0; q < 4; ++q) {
    const CinepakEntry& e = strip.v4[idx[q]];
    const int r0 = (q / 2) * 2, c0 = (q % 2) * 2;
    block[r0][c0] = e[0];
    block[r0][c0 + 1] = e[1];
    block[r0 + 1][c0] = e[2];
    block[r0 + 1][c0 + 1] = e[3];
  }
  put_block(dec, x, y, block);
}

void decode_vectors(CinepakDecoder& dec, const CinepakStrip& strip, uint8_t id, const uint8_t* p,
                    const uint8_t* end) {
  FlagBits flags;
  for (int y = strip.y1; y < strip.y2; y += 4) {
    for (int x = strip.x1; x < strip.x2; x += 4) {
      if (id == kVectorsInter) {
        int update = flags.next(p, end);
        if (update < 0) return;
        if (update == 0) continue;
      }
      bool v4 = false;
      if (id != kVectorsAllV1) {
        int bit = flags.next(p, end);
        if (bit < 0) return;
        v4 = bit != 0;
      }
      if (v4) {
        if (end - p < 4) return;
        paint_v4(dec, x, y, strip, p);
        p += 4;
      } else {
        if (p >= end) return;
        paint_v1(dec, x, y, strip.v1[*p]);
        p += 1;
      }
    }
  }
}

}  // namespace

bool cinepak_set_frame_size(CinepakDecoder& dec, int32_t width, int32_t height) {
  dec.strips.clear();
  const bool ok = width >= 0 && height >= 0 && width <= kCinepakMaxDimension && height <= kCinepakMaxDimension;
  dec.width = ok ? width : 0;
  dec.height = ok ? height : 0;
  dec.pixels.assign(size_t(dec.width) * size_t(dec.height), 0);
  return ok;
}

bool cinepak_decode_frame(CinepakDecoder& dec, const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < kFrameHeader) return false;
  size_t frame_len = be24(bytes + 1);
  if (frame_len == 0 || frame_len >= length) frame_len = length;
  const uint8_t flags = bytes[0];
  const uint8_t* const end = bytes + frame_len;

  // Only strips whose headers fit in the frame can ever be read.
  size_t count = be16_wide(bytes + 8);
  const size_t room = frame_len > kFrameHeader ? (frame_len - kFrameHeader) / kStripHeader : 0;
  count = std::min({count, room, kCinepakMaxStrips});
  if (dec.strips.size() < count) dec.strips.resize(count);

  const uint8_t* p = bytes + kFrameHeader;
  int32_t prev_y2 = 0;
  for (size_t s = 0; s < count && end - p >= ptrdiff_t(kStripHeader); ++s) {
    CinepakStrip& strip = dec.strips[s];
    const size_t strip_len = be24(p + 1);
    const int32_t hdr_y1 = int32_t(be16_wide(p + 4)), hdr_y2 = int32_t(be16_wide(p + 8));
    strip.x1 = 0;
    strip.x2 = dec.width;
    if (hdr_y1 == 0) {
      strip.y1 = prev_y2;
      strip.y2 = hdr_y2 + prev_y2;  // the field is a height here
    } else {
      strip.y1 = hdr_y1;
      strip.y2 = hdr_y2;
    }
    strip.y2 = std::min(strip.y2, dec.height);

    const uint8_t* strip_end = end;
    if (strip_len >= kStripHeader && strip_len <= size_t(end - p)) strip_end = p + strip_len;

    if (s > 0 && (flags & 0x01) == 0) {
      const CinepakStrip& prev = dec.strips[s - 1];
      std::copy(&prev.v4[0][0], &prev.v4[0][0] + 256 * 4, &strip.v4[0][0]);
      std::copy(&prev.v1[0][0], &prev.v1[0][0] + 256 * 4, &strip.v1[0][0]);
    }

    const uint8_t* q = p + kStripHeader;
    while (strip_end - q >= ptrdiff_t(kChunkHeader)) {
      const uint8_t id = q[0];
      const size_t chunk_len = be24(q + 1);
      if (chunk_len < kChunkHeader || chunk_len > size_t(strip_end - q)) break;
      const uint8_t* data = q + kChunkHeader;
      const uint8_t* data_end = q + chunk_len;
      if (id >= kCodebookFirst && id <= kCodebookLast)
        load_codebook(strip, id, data, data_end);
      else if (id == kVectorsKey || id == kVectorsInter || id == kVectorsAllV1)
        decode_vectors(dec, strip, id, data, data_end);
      q = data_end;
    }

    prev_y2 = strip.y2;
    p = strip_end;
  }
  return true;
}
