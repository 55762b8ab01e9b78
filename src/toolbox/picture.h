// Picture playback: DrawPicture plays a picture (version 1 or 2 of the published format)
// held in a handle into the current port. Only the pixel images are drawn (BitsRect,
// BitsRgn, PackBitsRect, PackBitsRgn, DirectBitsRect, DirectBitsRgn); every other known
// opcode is stepped over by its length, and an unknown one ends the picture.
//
// A picture is outside input: every read is bounded by the handle's block (bytes past its
// end read as 0), sizes are computed in 64 bits, and each image is drawn through the
// port's clipping, so no picture can write outside the destination. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "toolbox/rect.h"

// A position within a picture's bytes in guest memory.
struct PictReader {
  uint32_t base = 0;  // guest address of the picture's first byte
  uint32_t pos = 0;   // offset of the next byte
  uint32_t end = 0;   // offset just past the last byte
};

// Bytes left before the end.
inline uint32_t pict_remaining(const PictReader& r) { return r.pos < r.end ? r.end - r.pos : 0; }
// Big-endian reads; a byte at or past the end reads as 0 and leaves the position there.
uint8_t pict_read8(PictReader& r);
uint16_t pict_read16(PictReader& r);
uint32_t pict_read_long(PictReader& r);
QdRect pict_read_rect(PictReader& r);
// Moves `count` bytes on, stopping at the end.
void pict_skip(PictReader& r, uint64_t count);
// Skips a region: a 16-bit size, then size - 2 further bytes (none below 2).
void pict_skip_region(PictReader& r);

// PackBits over at most `packed_length` input bytes (and never past the end): a flag n of
// 0..127 copies n + 1 bytes, -127..-1 repeats the next byte 1 - n times, -128 is skipped.
// No run starts once `output_length` bytes are out. The reader ends just past the packed
// bytes; the result is cut or padded with 0 to exactly `output_length` bytes.
std::vector<uint8_t> pict_unpack_bits(PictReader& r, uint32_t packed_length, uint32_t output_length);
// The same in 16-bit units: literal runs copy n + 1 byte pairs, repeats repeat one pair.
std::vector<uint8_t> pict_unpack_words(PictReader& r, uint32_t packed_length, uint32_t output_length);

// What one playing needs: the picture's frame, the rectangle it is drawn into, and the
// port that was current when playing began (0: none).
struct PictContext {
  QdRect frame;
  QdRect dst;
  uint32_t port = 0;
};

// Reads one pixel-image opcode (0x90, 0x91, 0x98, 0x99, 0x9A or 0x9B; the reader just past
// the opcode) and draws its image with qd_copy_bits, the image's rectangle mapped from
// the frame onto the destination. The reader ends past the opcode's data. Stops the
// program with "QuickDraw call with no current port" when the context has no port.
void pict_draw_bits(PictReader& r, const PictContext& context, uint16_t opcode);

// Plays the picture in `picture` (a handle) into the current port, its frame mapped onto
// `dst`. A null handle or master pointer draws nothing.
void pict_play(uint32_t picture, const QdRect& dst);
