// BitsView: reading a port's or bitmap's image, pixel addressing, and the colour of a
// pixel value in an image.
#include <algorithm>

#include "runtime/guest_memory.h"
#include "toolbox/copybits.h"
#include "toolbox/screen_owner.h"

namespace {

// The bounding box of a region; all 0 for a null handle or master pointer.
QdRect region_box_or_empty(uint32_t region) {
  uint32_t p = qd_deref(region);
  return p ? qd_read_rect(p + kRgnBBox) : QdRect{};
}

// Depth 32 is handled apart because shifting a 32-bit value by 32 is undefined, and its colour
// fills only 24 bits. Depth 4 gives 15.
uint32_t mask_for_depth(int32_t depth) { return depth == 32 ? 0xFFFFFFu : (1u << depth) - 1; }

}  // namespace

BitsView qd_bits_view(uint32_t record) {
  BitsView v;
  // Both top bits set mark a colour port. A plain port keeps its bitmap's rowBytes in this same
  // word, so one test tells the two layouts apart.
  if ((guest_read16(record + kPortVersion) & 0xC000) == 0xC000) {
    uint32_t pm = qd_deref(guest_read32(record + kPortPixMap));
    if (!pm) return v;  // no image: empty bounds, nothing is ever drawn
    v = qd_bitmap_view(pm, true);
  } else {
    uint32_t bits = record + kPortBits;
    uint16_t row_bytes = guest_read16(bits + kBmRowBytes);
    v.base = guest_read32(bits + kBmBaseAddr);
    // The top two bits are flags and must go before the value serves as a row stride: 0x8280 means
    // 640 bytes.
    v.rowBytes = row_bytes & kRowBytesMask;
    v.bounds = qd_read_rect(bits + kBmBounds);
    // Without the flag the view keeps its defaults, depth 1 and no colour table.
    if (row_bytes & kPixMapFlag) {
      v.depth = int16_t(guest_read16(bits + kPmPixelSize));
      v.ctab = guest_read32(bits + kPmTable);
      v.is_pixmap = 1;
    }
  }
  // Only an image that starts at the screen's base can carry ownership. The non-zero test keeps a
  // port without an image from matching a screen base that is still 0.
  if (v.base && v.base == qd_screen_base()) {
    if (std::optional<WindowOwnership> own = wm_window_owner_id(record)) {
      v.owner_map = own->map;
      v.owner_id = own->id;
    }
  }
  return v;
}

BitsView qd_bitmap_view(uint32_t record, bool pixmap) {
  BitsView v;
  uint16_t row_bytes = guest_read16(record + kPmRowBytes);
  v.base = guest_read32(record + kPmBaseAddr);
  v.rowBytes = row_bytes & kRowBytesMask;
  v.bounds = qd_read_rect(record + kPmBounds);
  if (pixmap || (row_bytes & kPixMapFlag)) {
    v.depth = int16_t(guest_read16(record + kPmPixelSize));
    v.ctab = guest_read32(record + kPmTable);
    v.is_pixmap = 1;
  }
  return v;
}

QdRect qd_port_clip_rect(uint32_t port) {
  QdRect r = qd_read_rect(port + kPortRect);
  r = rect_intersect(r, region_box_or_empty(guest_read32(port + kPortVisRgn)));
  return rect_intersect(r, region_box_or_empty(guest_read32(port + kPortClipRgn)));
}

bool qd_view_may_write(const BitsView& view, int32_t column, int32_t row) {
  // Points past the map return before the lookup, which keeps the index inside the array. Negative
  // coordinates are not tested, so callers must not pass them.
  if (!view.owner_map || column >= kOwnerMapWidth || row >= kOwnerMapHeight) return true;
  return view.owner_map[size_t(row) * kOwnerMapWidth + size_t(column)] == view.owner_id;
}

uint32_t qd_get_pixel(const BitsView& view, int32_t column, int32_t row) {
  uint32_t line = view.base + uint32_t(row) * view.rowBytes;
  uint32_t c = uint32_t(column);
  switch (view.depth) {
    // The leftmost pixel sits in the highest bits of a byte: at depth 1, column 10 is in byte 1,
    // shifted down by 5.
    case 1: return (guest_read8(line + c / 8) >> (7 - c % 8)) & 1;
    case 2: return (guest_read8(line + c / 4) >> (6 - 2 * (c % 4))) & 3;
    case 4: return (guest_read8(line + c / 2) >> (c % 2 ? 0 : 4)) & 15;
    case 8: return guest_read8(line + c);
    case 16: return guest_read16(line + 2 * c);
    default: return guest_read32(line + 4 * c) & 0xFFFFFF;
  }
}

void qd_put_pixel(const BitsView& view, int32_t column, int32_t row, uint32_t value) {
  uint32_t line = view.base + uint32_t(row) * view.rowBytes;
  uint32_t c = uint32_t(column);
  // Pixels below 8 bits share a byte, so it is read, changed and written back to keep the
  // neighbours. At depth 4, writing 0x1C to column 3 over the byte 0xA7 leaves 0xAC.
  auto put_bits = [&](uint32_t addr, uint32_t shift, uint32_t mask) {
    uint8_t b = guest_read8(addr);
    guest_write8(addr, uint8_t((b & ~(mask << shift)) | ((value & mask) << shift)));
  };
  switch (view.depth) {
    // The value becomes 0 or 1 first, since masking alone would turn 2 into 0.
    case 1: value = value != 0; put_bits(line + c / 8, 7 - c % 8, 1); break;
    case 2: put_bits(line + c / 4, 6 - 2 * (c % 4), 3); break;
    case 4: put_bits(line + c / 2, c % 2 ? 0 : 4, 15); break;
    case 8: guest_write8(line + c, uint8_t(value)); break;
    case 16: guest_write16(line + 2 * c, uint16_t(value)); break;
    default: guest_write32(line + 4 * c, value); break;
  }
}

uint32_t qd_rgb_to_pixel(const BitsView& view, const QdRgb& rgb) {
  switch (view.depth) {
    // The mean is unweighted, so pure green (0, 0xFFFF, 0) averages 21845 and counts as dark.
    case 1: return (uint32_t(rgb.red) + rgb.green + rgb.blue) / 3 < 0x8000 ? 1 : 0;
    case 2:
    case 4:
    case 8: return uint32_t(qd_closest_index(view.ctab, rgb)) & mask_for_depth(view.depth);
    // The top five bits of each component are kept and bit 15 stays clear, so white is 0x7FFF.
    case 16: return uint32_t(rgb.red >> 11) << 10 | uint32_t(rgb.green >> 11) << 5 | uint32_t(rgb.blue >> 11);
    default: return uint32_t(rgb.red >> 8) << 16 | uint32_t(rgb.green >> 8) << 8 | uint32_t(rgb.blue >> 8);
  }
}

QdRgb qd_pixel_to_rgb(const BitsView& view, uint32_t value) {
  switch (view.depth) {
    case 1: return value ? QdRgb{} : QdRgb{0xFFFF, 0xFFFF, 0xFFFF};
    case 2:
    case 4:
    case 8: {
      std::vector<QdRgb> colours = qd_read_ctab(view.ctab);
      return value < colours.size() ? colours[value] : QdRgb{};
    }
    case 16: {
      // Multiplying by 2114 takes 31 to 65534, and the OR of the top bit supplies the last 1, so
      // full intensity comes out as exactly 0xFFFF.
      auto widen = [](uint32_t c) { return uint16_t(c * 2114 | (c >> 4)); };
      return {widen((value >> 10) & 31), widen((value >> 5) & 31), widen(value & 31)};
    }
    default:
      // Multiplying by 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 0xFF becomes
      // 0xFFFF.
      return {uint16_t(((value >> 16) & 0xFF) * 257), uint16_t(((value >> 8) & 0xFF) * 257),
              uint16_t((value & 0xFF) * 257)};
  }
}

bool qd_same_colours(const BitsView& a, const BitsView& b) {
  if (a.depth != b.depth) return false;
  // Above 8 bits a pixel holds its own colour components, so no table needs comparing.
  if (a.depth > 8) return true;
  // The cheap tests come first, and both tables are read only when handle and seed differ. Two
  // BitMaps match here at once, as both have table 0.
  if (a.ctab == b.ctab || qd_ctab_seed(a.ctab) == qd_ctab_seed(b.ctab)) return true;
  return qd_read_ctab(a.ctab) == qd_read_ctab(b.ctab);
}
