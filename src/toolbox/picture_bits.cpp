// A picture's pixel images: the opcode's header and colour table, the rows (packed or
// not) decoded into a temporary image in the application heap, and the copy into the
// port.
#include <algorithm>
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "toolbox/copybits.h"
#include "toolbox/picture.h"
#include "toolbox/quickdraw.h"

namespace {

// What the opcode says about its image.
struct ImageHeader {
  uint16_t row_bytes = 0;  // the field, flag bits included
  bool pixmap = false;
  QdRect bounds;
  int16_t pack_type = 0;
  int16_t pixel_size = 1;
  int16_t cmp_count = 1;
  std::vector<QdRgb> colours;  // indexed PixMaps only
  QdRect src, dst;
  int16_t mode = 0;
};

bool valid_depth(int32_t d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32; }

ImageHeader read_header(PictReader& r, uint16_t op) {
  ImageHeader h;
  const bool direct = op == 0x9A || op == 0x9B;
  if (direct) pict_skip(r, 4);  // baseAddr
  h.row_bytes = pict_read16(r);
  h.pixmap = h.row_bytes & 0x8000;
  h.bounds = pict_read_rect(r);
  if (h.pixmap) {
    pict_skip(r, 2);  // pmVersion
    h.pack_type = int16_t(pict_read16(r));
    pict_skip(r, 4 + 4 + 4 + 2);  // packSize, hRes, vRes, pixelType
    h.pixel_size = int16_t(pict_read16(r));
    h.cmp_count = int16_t(pict_read16(r));
    pict_skip(r, 2 + 4 + 4 + 4);  // cmpSize, planeBytes, pmTable, pmReserved
    if (!direct) {
      pict_skip(r, 4);  // ctSeed
      const bool by_position = pict_read16(r) & 0x8000;
      const int16_t ct_size = int16_t(pict_read16(r));
      h.colours.assign(256, QdRgb{});
      for (int32_t j = 0; j <= ct_size; ++j) {
        uint16_t value = pict_read16(r);
        QdRgb c;
        c.red = pict_read16(r);
        c.green = pict_read16(r);
        c.blue = pict_read16(r);
        uint32_t index = by_position ? uint32_t(j) : value & 0xFFu;
        if (index < 256) h.colours[index] = c;
      }
      size_t n = h.pixel_size > 8 ? 256 : h.pixel_size > 0 ? size_t(1) << h.pixel_size : 1;
      h.colours.resize(n);
    }
  }
  h.src = pict_read_rect(r);
  h.dst = pict_read_rect(r);
  h.mode = int16_t(pict_read16(r));
  if (op & 1) pict_skip_region(r);  // the mask region of the Rgn opcodes
  return h;
}

bool packed_rows(uint16_t op, const ImageHeader& h) {
  return op >= 0x98 && (h.row_bytes & 0x3FF8) != 0 && h.pack_type != 1;
}

// Steps over the next row without decoding it, leaving the reader where read_row would.
void skip_row(PictReader& r, uint16_t op, const ImageHeader& h) {
  const uint32_t src_row_bytes = h.row_bytes & 0x3FFF;
  if (!packed_rows(op, h)) return pict_skip(r, src_row_bytes);
  pict_skip(r, src_row_bytes <= 250 ? pict_read8(r) : pict_read16(r));
}

// The next row of the image, in the temporary image's format: `row_bytes` bytes for
// indexed and 16-bit images, 4 bytes per pixel (0x00RRGGBB) for packed 32-bit ones.
std::vector<uint8_t> read_row(PictReader& r, uint16_t op, const ImageHeader& h, int32_t depth, int32_t width) {
  const uint32_t src_row_bytes = h.row_bytes & 0x3FFF;
  const bool packed = packed_rows(op, h);
  if (!packed) {
    // Unpacked rows (direct ones included) are the image's own bytes as they stand.
    std::vector<uint8_t> row(src_row_bytes);
    for (uint8_t& b : row) b = pict_read8(r);
    return row;
  }
  const uint32_t count = src_row_bytes <= 250 ? pict_read8(r) : pict_read16(r);
  if (depth == 16) return pict_unpack_words(r, count, src_row_bytes);
  if (depth != 32 || !h.pixmap) return pict_unpack_bits(r, count, src_row_bytes);
  const uint32_t w = uint32_t(width);
  std::vector<uint8_t> row(size_t(w) * 4, 0);
  if (h.pack_type == 2) {
    // Three bytes per pixel: red, green, blue.
    std::vector<uint8_t> rgb = pict_unpack_bits(r, count, src_row_bytes);
    for (uint32_t i = 0; i < w && 3 * i + 2 < rgb.size(); ++i) std::memcpy(&row[4 * i + 1], &rgb[3 * i], 3);
    return row;
  }
  // Component planes, each `width` bytes: alpha first when there are four.
  const uint32_t planes = uint32_t(std::clamp<int32_t>(h.cmp_count, 1, 4));
  std::vector<uint8_t> data = pict_unpack_bits(r, count, planes * w);
  const uint32_t first = planes == 4 ? w : 0;
  auto at = [&](uint64_t i) -> uint8_t { return i < data.size() ? data[i] : 0; };
  for (uint32_t i = 0; i < w; ++i) {
    row[4 * i + 1] = at(first + i);
    row[4 * i + 2] = at(first + uint64_t(w) + i);
    row[4 * i + 3] = at(first + 2 * uint64_t(w) + i);
  }
  return row;
}

// `edge` of the image's rectangle mapped from the frame's span onto the destination's.
int16_t map_edge(int32_t edge, int32_t frame_from, int32_t frame_size, int32_t dst_from, int32_t dst_size) {
  int64_t v = dst_from + (int64_t(edge) - frame_from) * dst_size / frame_size;
  return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

QdRect map_rect(const QdRect& r, const QdRect& f, const QdRect& d) {
  const int32_t fw = rect_width(f), fh = rect_height(f);
  if (fw <= 0 || fh <= 0) return r;
  return {map_edge(r.top, f.top, fh, d.top, rect_height(d)), map_edge(r.left, f.left, fw, d.left, rect_width(d)),
          map_edge(r.bottom, f.top, fh, d.top, rect_height(d)), map_edge(r.right, f.left, fw, d.left, rect_width(d))};
}

}  // namespace

void pict_draw_bits(PictReader& r, const PictContext& cx, uint16_t op) {
  const ImageHeader h = read_header(r, op);
  const int32_t width = rect_width(h.bounds), height = rect_height(h.bounds);
  if (width <= 0 || height <= 0) return;
  const int32_t depth = !h.pixmap ? 1 : h.pixel_size == 24 ? 32 : h.pixel_size;
  const uint64_t row_bytes = (uint64_t(std::max(depth, 0)) * uint64_t(width) + 31) / 32 * 4;
  const uint64_t total = row_bytes * uint64_t(height);

  // A depth no image can have, or an image larger than the heap, is stepped over: its
  // rows are skipped, not decoded (a few bytes a row may stand for a very wide one), so
  // the walk goes on after them.
  uint32_t pixels = 0;
  if (!valid_depth(depth))
    log_print(LOG_GFX, "  PICT op %02X: pixel size %d not drawn\n", op, h.pixel_size);
  else if (total <= kApplicationHeapSize)
    pixels = heap_alloc(uint32_t(total), true);
  if (!pixels) {
    for (int32_t y = 0; y < height && r.pos < r.end; ++y) skip_row(r, op, h);
    return;
  }
  for (int32_t y = 0; y < height && r.pos < r.end; ++y) {
    std::vector<uint8_t> row = read_row(r, op, h, depth, width);
    if (!row.empty())
      std::memcpy(guest_ptr(pixels + uint32_t(y) * uint32_t(row_bytes)), row.data(),
                  size_t(std::min<uint64_t>(row.size(), row_bytes)));
  }

  BitsView src;
  src.base = pixels;
  src.rowBytes = uint32_t(row_bytes);
  src.depth = depth;
  src.bounds = h.bounds;
  src.is_pixmap = h.pixmap ? 1 : 0;
  if (h.pixmap && depth <= 8) {
    std::vector<QdRgb> colours = h.colours;
    colours.resize(size_t(1) << depth);
    src.ctab = qd_make_ctab(colours, 0);
  }

  const uint32_t port = cx.port ? cx.port : qd_require_port();
  const BitsView dst = qd_bits_view(port);
  const QdRect clip = qd_port_clip_rect(port);
  const QdRect mapped = map_rect(h.dst, cx.frame, cx.dst);
  log_print(LOG_GFX,
            "  PICT op %02X depth %d pack %d [%d,%d,%d,%d]->[%d,%d,%d,%d] clip [%d,%d,%d,%d] dst base %08X depth %d\n",
            op, h.pixel_size, h.pack_type, h.src.left, h.src.top, h.src.right, h.src.bottom, mapped.left, mapped.top,
            mapped.right, mapped.bottom, clip.left, clip.top, clip.right, clip.bottom, dst.base, dst.depth);
  qd_copy_bits(src, dst, h.src, mapped, h.mode, clip);
  if (src.ctab) dispose_handle(src.ctab);
  heap_free(pixels);
}
