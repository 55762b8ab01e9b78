// Picture playback: the bounded reader, PackBits, the opcode walk and DrawPicture.
#include "toolbox/picture.h"

#include <algorithm>

#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/quickdraw.h"

// ---- Reader ----------------------------------------------------------------------------

uint8_t pict_read8(PictReader& r) {
  if (r.pos >= r.end) {
    r.pos = r.end;
    return 0;
  }
  return guest_read8(r.base + r.pos++);
}

uint16_t pict_read16(PictReader& r) {
  // The high byte gets its own statement because C++ leaves the evaluation order of the operands
  // of | open; two reads in one expression could swap the bytes.
  uint16_t hi = pict_read8(r);
  return uint16_t(hi << 8 | pict_read8(r));
}

uint32_t pict_read_long(PictReader& r) {
  // Held in 32 bits so the shift by 16 is unsigned; a uint16_t would promote to int and overflow
  // from 0x8000 up.
  uint32_t hi = pict_read16(r);
  return hi << 16 | pict_read16(r);
}

QdRect pict_read_rect(PictReader& r) {
  QdRect q;
  // The record's order is top, left, bottom, right. The int16_t casts keep negative coordinates:
  // 0xFFF6 becomes -10.
  q.top = int16_t(pict_read16(r));
  q.left = int16_t(pict_read16(r));
  q.bottom = int16_t(pict_read16(r));
  q.right = int16_t(pict_read16(r));
  return q;
}

// Added in 64 bits because position 10 plus 0xFFFFFFFF would wrap to 9 in 32 bits and send the
// walk backwards.
void pict_skip(PictReader& r, uint64_t count) { r.pos = uint32_t(std::min<uint64_t>(uint64_t(r.pos) + count, r.end)); }

void pict_skip_region(PictReader& r) {
  uint16_t size = pict_read16(r);
  if (size > 2) pict_skip(r, size - 2u);
}

// ---- PackBits --------------------------------------------------------------------------

namespace {

// Unpacks runs of `unit`-byte items (1 or 2).
std::vector<uint8_t> unpack(PictReader& r, uint32_t packed_length, uint32_t output_length, uint32_t unit) {
  const uint32_t packed_end = uint32_t(std::min<uint64_t>(uint64_t(r.pos) + packed_length, r.end));
  std::vector<uint8_t> out;
  // Output length is tested only between runs, so the last one can overshoot by up to 128 items;
  // the extra room avoids a reallocation and the final resize cuts the surplus.
  out.reserve(output_length + 128 * unit);
  // Returns int so that -1, the packed end, stays distinct from a data byte of 0xFF.
  auto next = [&]() -> int { return r.pos < packed_end ? guest_read8(r.base + r.pos++) : -1; };
  while (r.pos < packed_end && out.size() < output_length) {
    const int8_t n = int8_t(guest_read8(r.base + r.pos++));
    if (n >= 0) {
      for (uint32_t i = 0; i < uint32_t(n + 1) * unit; ++i) {
        int b = next();
        // Leaves only the copy loop; the outer loop then stops too, as the position has reached
        // packed_end.
        if (b < 0) break;
        out.push_back(uint8_t(b));
      }
    } else if (n != -128) {
      uint8_t item[2] = {};
      uint32_t got = 0;
      for (; got < unit; ++got) {
        int b = next();
        if (b < 0) break;
        item[got] = uint8_t(b);
      }
      if (got < unit) break;  // the repeated item is cut off by the packed end
      // Flag 0xFD is n = -3 and writes the item 1 + 3 = 4 times.
      for (int k = 0; k < 1 - n; ++k) out.insert(out.end(), item, item + unit);
    }
  }
  // The output can fill before the packed bytes run out; moving on regardless puts the reader at
  // the next row's count.
  r.pos = packed_end;
  out.resize(output_length, 0);
  return out;
}

}  // namespace

std::vector<uint8_t> pict_unpack_bits(PictReader& r, uint32_t packed_length, uint32_t output_length) {
  return unpack(r, packed_length, output_length, 1);
}

std::vector<uint8_t> pict_unpack_words(PictReader& r, uint32_t packed_length, uint32_t output_length) {
  return unpack(r, packed_length, output_length, 2);
}

// ---- The opcode walk -------------------------------------------------------------------

namespace {

// How the data after an opcode is laid out.
enum class Data {
  Fixed,       // `bytes` bytes
  Sized,       // a 16-bit size, then size - 2 bytes (regions, polygons)
  SizedWhole,  // a 16-bit size, then size bytes
  Text,        // `bytes` bytes, then a count byte and that many bytes
  Comment,     // a 16-bit kind, a 16-bit size, then size bytes
  Long,        // a 32-bit length, then that many bytes
  Bits,        // a pixel image
  End,
  Unknown,
};

// `bytes` matters only for Fixed and Text; the other layouts take their length from the picture
// itself or have none.
struct Step {
  Data data;
  uint32_t bytes = 0;
};

bool in(uint32_t op, uint32_t lo, uint32_t hi) { return op >= lo && op <= hi; }

Step step_for(uint32_t op, bool version2) {
  if (op == 0x00 || op == 0x1C || op == 0x1E || in(op, 0x38, 0x3C) || in(op, 0x48, 0x4C) || in(op, 0x58, 0x5C) ||
      in(op, 0x8000, 0x80FF))
    return {Data::Fixed, 0};
  if (op == 0x01 || in(op, 0x70, 0x74) || in(op, 0x80, 0x84)) return {Data::Sized};
  switch (op) {
    case 0x03: case 0x05: case 0x08: case 0x0D: case 0x15: case 0x16: case 0x23: case 0xA0:
      return {Data::Fixed, 2};
    case 0x04: return {Data::Fixed, 1};
    case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: case 0x21:
      return {Data::Fixed, 4};
    case 0x1A: case 0x1B: case 0x1D: case 0x1F: case 0x22: return {Data::Fixed, 6};
    case 0x02: case 0x09: case 0x0A: case 0x10: case 0x20: return {Data::Fixed, 8};
    // The range rule further down gives the same answer: 2 * 0x0C = 24.
    case 0x0C00: return {Data::Fixed, 24};
    // Concerns a version opcode met during the walk; pict_play steps over the leading one itself.
    case 0x11: return {Data::Fixed, version2 ? 2u : 1u};
    case 0x28: return {Data::Text, 4};
    case 0x29: case 0x2A: return {Data::Text, 1};
    case 0x2B: return {Data::Text, 2};
    case 0x2C: case 0x2D: case 0x2E: return {Data::SizedWhole};
    case 0xA1: return {Data::Comment};
    case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B: return {Data::Bits};
    case 0xFF: return {Data::End};
    default: break;
  }
  if (in(op, 0x68, 0x6C)) return {Data::Fixed, 4};
  if (in(op, 0x30, 0x34) || in(op, 0x40, 0x44) || in(op, 0x50, 0x54)) return {Data::Fixed, 8};
  if (in(op, 0x60, 0x64)) return {Data::Fixed, 12};
  // The high byte counts 16-bit words of data: 0x02FF carries 2 * 2 = 4 bytes.
  if (in(op, 0x0100, 0x7FFF)) return {Data::Fixed, 2 * (op >> 8)};
  if (in(op, 0x8100, 0xFFFF)) return {Data::Long};
  // With no length known, the next opcode cannot be found, so the walk has to end.
  return {Data::Unknown};
}

// Steps over the opcode's data; false when the picture ends here (its data runs past the
// end, the end opcode, or an opcode not known).
bool play_opcode(PictReader& r, const PictContext& cx, uint32_t op, bool version2) {
  const Step step = step_for(op, version2);
  auto take = [&](uint64_t n) {
    // Tested before moving, since pict_skip alone would stop at the end without reporting that
    // data was cut short.
    if (pict_remaining(r) < n) return false;
    pict_skip(r, n);
    return true;
  };
  switch (step.data) {
    case Data::Fixed: return take(step.bytes);
    case Data::Sized: {
      // Without this test a missing size would read as 0 and pass for an opcode with no data.
      if (pict_remaining(r) < 2) return false;
      uint16_t size = pict_read16(r);
      // The size counts its own two bytes: 10 leaves 8 to skip, and anything below 3 leaves none
      // instead of wrapping.
      return take(size > 2 ? size - 2u : 0u);
    }
    case Data::SizedWhole: {
      if (pict_remaining(r) < 2) return false;
      return take(pict_read16(r));
    }
    case Data::Text: {
      if (!take(step.bytes) || pict_remaining(r) < 1) return false;
      return take(pict_read8(r));
    }
    case Data::Comment: {
      if (pict_remaining(r) < 4) return false;
      // The kind is unused, but must be consumed first to reach the size.
      pict_read16(r);
      return take(pict_read16(r));
    }
    case Data::Long: {
      if (pict_remaining(r) < 4) return false;
      return take(pict_read_long(r));
    }
    case Data::Bits:
      // Consumes its own data and reports no status; if the rows are cut short the reader is left
      // at the end, which stops pict_play's loop.
      pict_draw_bits(r, cx, uint16_t(op));
      return true;
    case Data::End: return false;
    case Data::Unknown: break;
  }
  log_print(LOG_UNIMPL, "DrawPicture: unhandled opcode %04X\n", op);
  return false;
}

}  // namespace

void pict_play(uint32_t picture, const QdRect& dst) {
  uint32_t block = qd_deref(picture);
  if (!block) return;
  PictReader r{block, 0, handle_size(picture)};
  pict_skip(r, 2);  // picSize: the handle's size bounds the walk instead
  PictContext cx;
  cx.frame = pict_read_rect(r);
  cx.dst = dst;
  cx.port = qd_current_port();
  if (pict_remaining(r) < 2) return;
  bool version2 = false;
  // Peeks without moving, so a picture with neither version mark is played as version 1 from this
  // very byte.
  uint8_t b0 = guest_read8(r.base + r.pos), b1 = guest_read8(r.base + r.pos + 1);
  if (b0 == 0x11 && b1 == 0x01) {
    pict_skip(r, 2);
  } else if (b0 == 0x00 && b1 == 0x11) {
    // Covers the opcode word 0x0011 and its two-byte operand, whose value is not checked.
    pict_skip(r, 4);
    version2 = true;
  }
  while (r.pos < r.end) {
    uint32_t op;
    if (version2) {
      // Version 2 opcodes start at even offsets: a comment at 14 with 5 bytes of text ends at 14 +
      // 2 + 4 + 5 = 25, so the next opcode is at 26. If the pad was the last byte, the read gives
      // opcode 0, which has no data, and the loop ends.
      if (r.pos % 2) pict_skip(r, 1);
      op = pict_read16(r);
    } else {
      op = pict_read8(r);
    }
    if (!play_opcode(r, cx, op, version2)) break;
  }
}

namespace {

void h_draw_picture(GuestContext& ctx) {
  // r3 holds the picture handle and r4 the guest address of the destination rectangle.
  QdRect d = qd_read_rect(ctx.r[4]);
  log_print(LOG_GFX, "DrawPicture %08X into [%d,%d,%d,%d]\n", ctx.r[3], d.left, d.top, d.right, d.bottom);
  pict_play(ctx.r[3], d);
}

VH_REGISTER_HANDLER("DrawPicture", h_draw_picture);

}  // namespace
