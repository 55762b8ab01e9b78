// A small writer of pictures for tests: version 1 and 2 opcode streams, PackBits, and the
// pixel-image opcodes with their headers and rows laid out by the published rules.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "toolbox/quickdraw.h"

struct PictWriter {
  std::vector<uint8_t> b;
  bool v2 = true;

  void u8(uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void rect(const QdRect& r) {
    u16(uint16_t(r.top));
    u16(uint16_t(r.left));
    u16(uint16_t(r.bottom));
    u16(uint16_t(r.right));
  }
  void bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }

  // picSize, picFrame and the version opcode; version 2 adds its header opcode.
  static PictWriter version1(const QdRect& frame) {
    PictWriter w;
    w.v2 = false;
    w.u16(0);
    w.rect(frame);
    w.u8(0x11);
    w.u8(0x01);
    return w;
  }
  static PictWriter version2(const QdRect& frame) {
    PictWriter w;
    w.u16(0);
    w.rect(frame);
    w.u16(0x0011);
    w.u16(0x02FF);
    w.u16(0x0C00);
    w.zeros(24);
    return w;
  }
  // An opcode: one byte in version 1; in version 2 16 bits at an even offset.
  void op(uint32_t code) {
    if (!v2) return u8(code);
    if (b.size() % 2) u8(0);
    u16(code);
  }
  void end() { op(0xFF); }
};

// PackBits: runs of three or more equal bytes repeat, everything else is literal.
inline std::vector<uint8_t> packbits(const std::vector<uint8_t>& in, size_t unit = 1) {
  std::vector<uint8_t> out;
  const size_t n = in.size() / unit;
  auto item_eq = [&](size_t a, size_t c) {
    for (size_t k = 0; k < unit; ++k)
      if (in[a * unit + k] != in[c * unit + k]) return false;
    return true;
  };
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && item_eq(i, i + run)) ++run;
    if (run >= 3) {
      out.push_back(uint8_t(1 - int(run)));
      out.insert(out.end(), in.begin() + long(i * unit), in.begin() + long((i + 1) * unit));
      i += run;
      continue;
    }
    size_t start = i, len = 0;
    while (i < n && len < 128) {
      size_t r = 1;
      while (i + r < n && r < 3 && item_eq(i, i + r)) ++r;
      if (r >= 3) break;
      ++i;
      ++len;
    }
    out.push_back(uint8_t(len - 1));
    out.insert(out.end(), in.begin() + long(start * unit), in.begin() + long((start + len) * unit));
  }
  return out;
}

// One pixel-image opcode. `rows` hold each row's bytes before packing: srcRowBytes bytes
// for indexed and 16-bit images; for direct 32-bit ones the component planes
// (packType 4 or 0), red-green-blue triples (packType 2), or xRGB words (unpacked).
struct PictImage {
  uint16_t opcode = 0x98;
  uint16_t row_bytes = 0;  // without the PixMap flag
  bool pixmap = true;
  QdRect bounds;
  int16_t pack_type = 0, pixel_size = 8, cmp_count = 1;
  std::vector<QdRgb> colours;  // the colour table of an indexed PixMap
  bool by_position = false;    // ctFlags bit 15
  QdRect src, dst;
  int16_t mode = 0;
  std::vector<std::vector<uint8_t>> rows;
};

inline void write_bits(PictWriter& w, const PictImage& im) {
  w.op(im.opcode);
  const bool direct = im.opcode == 0x9A || im.opcode == 0x9B;
  if (direct) w.u32(0xFF);
  w.u16(im.row_bytes | (im.pixmap ? 0x8000 : 0));
  w.rect(im.bounds);
  if (im.pixmap) {
    w.u16(0);
    w.u16(uint16_t(im.pack_type));
    w.u32(0);
    w.u32(0x00480000);
    w.u32(0x00480000);
    w.u16(im.pixel_size > 8 ? 16 : 0);
    w.u16(uint16_t(im.pixel_size));
    w.u16(uint16_t(im.cmp_count));
    w.u16(im.pixel_size > 8 ? 8 : uint16_t(im.pixel_size));
    w.u32(0);
    w.u32(0);
    w.u32(0);
    if (!direct) {
      w.u32(0);
      w.u16(im.by_position ? 0x8000 : 0);
      w.u16(uint16_t(im.colours.size() - 1));
      for (size_t i = 0; i < im.colours.size(); ++i) {
        // Placed by value: list them backwards so that position and value differ.
        size_t value = im.by_position ? 0x1234 : im.colours.size() - 1 - i;
        const QdRgb& c = im.by_position ? im.colours[i] : im.colours[value];
        w.u16(uint16_t(value));
        w.u16(c.red);
        w.u16(c.green);
        w.u16(c.blue);
      }
    }
  }
  w.rect(im.src);
  w.rect(im.dst);
  w.u16(uint16_t(im.mode));
  if (im.opcode & 1) {  // a mask region, stepped over
    w.u16(10);
    w.rect(im.dst);
  }
  const bool packed = im.opcode >= 0x98 && im.row_bytes >= 8 && im.pack_type != 1;
  for (const auto& row : im.rows) {
    if (!packed) {
      w.bytes(row);
      continue;
    }
    std::vector<uint8_t> data = packbits(row, im.pixel_size == 16 ? 2 : 1);
    if (im.row_bytes > 250) w.u16(uint16_t(data.size()));
    else w.u8(uint8_t(data.size()));
    w.bytes(data);
  }
}

// A handle holding the picture's bytes.
inline uint32_t picture_handle(const std::vector<uint8_t>& bytes) {
  uint32_t h = new_handle(uint32_t(bytes.size()), false);
  if (!bytes.empty()) std::memcpy(guest_ptr(qd_deref(h)), bytes.data(), bytes.size());
  return h;
}
