// Bitmap helpers: where a bitmap's pixels begin, its row-address table, and remapping its
// pixels through a 256-byte map. A bitmap has n address entries of m bytes each: in column
// order n is the width and m the height, otherwise n is the height and m the width.
#include "game/render/shapes.h"

namespace game {
namespace {
struct Shape {
  int32_t n, m;
};
Shape entries_of(uint32_t bitmap) {
  Ref<bitmap_definition> b{bitmap};
  int32_t width = b.get(bitmap_definition::width), height = b.get(bitmap_definition::height);
  if (b.get(bitmap_definition::flags) & kBitmapColumnOrder) return {width, height};
  return {height, width};
}
uint32_t run_length(uint32_t run) { return uint32_t(wrap_sub(load<int16_t>(run + 2), load<int16_t>(run))); }
}  // namespace

bool bitmap_is_column_runs(uint32_t bitmap) {
  Ref<bitmap_definition> b{bitmap};
  return (b.get(bitmap_definition::flags) & kBitmapColumnOrder) != 0 && b.get(bitmap_definition::bytes_per_row) == -1;
}

bool plain_bitmap_holds(uint32_t bitmap, int32_t entries, int64_t bytes) {
  const Shape s = entries_of(bitmap);
  const int64_t stride = Ref<bitmap_definition>{bitmap}.get(bitmap_definition::bytes_per_row);
  if (stride < 0 || s.n <= 0 || s.m < 0 || entries <= 0 || entries > s.n || bytes < 0) return false;
  // The pixels run from entry 0 to the end of the last entry's m bytes.
  return int64_t(entries - 1) * stride + bytes <= int64_t(s.n - 1) * stride + s.m;
}
}  // namespace game

// calculate_bitmap_origin(bitmap) -> bitmap + 30 + 4n, where the pixel data begin.
VH_ROUTINE(calculate_bitmap_origin) {
  const uint32_t bitmap = ctx.r[3];
  ctx.r[3] = bitmap + 30 + 4 * uint32_t(entries_of(bitmap).n);
}

// precalculate_bitmap_row_addresses(bitmap): entries 1 .. n-1 from entry 0, a row apart,
// or for runs each after the run before it.
VH_ROUTINE(precalculate_bitmap_row_addresses) {
  const uint32_t bitmap = ctx.r[3];
  Ref<bitmap_definition> b{bitmap};
  const int32_t n = entries_of(bitmap).n;
  if (n <= 0) return;
  if (b.get(bitmap_definition::bytes_per_row) != -1) {
    for (int32_t k = 1; k < n; ++k) {
      uint32_t first = b.get(bitmap_definition::row_addresses, 0);
      b.set(bitmap_definition::row_addresses, uint32_t(k),
            first + uint32_t(wrap_mul(k, b.get(bitmap_definition::bytes_per_row))));
      self.poll();
    }
  } else {
    for (int32_t k = 1; k < n; ++k) {
      uint32_t run = b.get(bitmap_definition::row_addresses, uint32_t(k - 1));
      b.set(bitmap_definition::row_addresses, uint32_t(k), run + 4 + run_length(run));
      self.poll();
    }
  }
}

// remap_bitmap(bitmap, map): every pixel through the map; for runs the walk follows the
// runs themselves from entry 0; otherwise only m bytes of each entry are rewritten.
VH_ROUTINE(remap_bitmap) {
  const uint32_t bitmap = ctx.r[3], map = ctx.r[4];
  Ref<bitmap_definition> b{bitmap};
  const int32_t n = entries_of(bitmap).n;
  if (n <= 0) return;
  if (b.get(bitmap_definition::bytes_per_row) == -1) {
    uint32_t run = b.get(bitmap_definition::row_addresses, 0);
    for (int32_t k = 0; k < n; ++k) {
      self.call(map_bytes, run + 4, map, int32_t(run_length(run)));
      run = run + 4 + run_length(run);
      self.poll();
    }
  } else {
    for (int32_t k = 0; k < n; ++k) {
      self.call(map_bytes, b.get(bitmap_definition::row_addresses, uint32_t(k)), map, entries_of(bitmap).m);
      self.poll();
    }
  }
}

// map_bytes(bytes, map, count): byte = map[byte] for each of the count bytes.
VH_ROUTINE(map_bytes) {
  const uint32_t bytes = ctx.r[3], map = ctx.r[4];
  const int32_t count = int32_t(ctx.r[5]);
  if (count <= 0) return;
  uint8_t* p = guest_span(bytes, uint32_t(count));
  const uint8_t* table = guest_span(map, 256);
  for (int32_t i = 0; i < count; ++i) {
    p[i] = table[p[i]];
    self.poll();
  }
}
