// The texture mappers' working tables, the shading-table rule and the two edge
// scan-converters.
#include "game/render/texture_mappers.h"

#include "runtime/fatal.h"
#include "runtime/log.h"

namespace game {

int32_t shading_intensity(int32_t ambient_shade, int32_t depth, int32_t view_intensity) {
  if (ambient_shade < 0) return wrap_neg(ambient_shade);
  int32_t n = wrap_sub(view_intensity, wrap_mul(8, s16(uint32_t(depth))));
  if (n < 0) n = 0;
  else if (n > 0x10000) n = 0x10000;
  return n < ambient_shade ? wrap_add(ambient_shade, n >> 1) : wrap_add(n, ambient_shade >> 1);
}

ShadingRule ShadingRule::current() {
  ShadingRule rule;
  rule.level_count = shading_level_count.get();
  rule.level_bits = uint32_t(shading_level_bits.get());
  // One entry per texel, as wide as a pixel.
  rule.table_bytes = 256 * uint32_t(bit_depth.get() / 8);
  return rule;
}

uint32_t ShadingRule::table(uint16_t flags, int32_t ambient_shade, uint32_t tables, int32_t depth,
                            int32_t view_intensity) const {
  if (flags & kShadeWithTableItself) return tables;
  int32_t light = shading_intensity(ambient_shade, depth, view_intensity);
  // A light far past full (its intensity is the level's to give) wraps the 16-bit index
  // below 0: it is held to the first table, as one past the top is held to the last.
  int32_t index = s16(uint32_t(sraw(light, 16 - level_bits)));
  if (index >= level_count) index = level_count - 1;
  if (index < 0) index = 0;
  return tables + uint32_t(wrap_mul(index, int32_t(table_bytes)));
}

bool destination_fits_scan_tables(uint32_t destination, const char* mapper) {
  Ref<bitmap_definition> d{destination};
  int32_t width = d.get(bitmap_definition::width), height = d.get(bitmap_definition::height);
  if (width <= int32_t(kScanTableEntries) && height <= int32_t(kScanTableEntries)) return true;
  static bool logged = false;
  if (!logged) {
    logged = true;
    log_print(LOG_GFX, "%s: a destination of %d x %d pixels is larger than the scan tables' %u; not drawn\n",
              mapper, width, height, kScanTableEntries);
  }
  return false;
}

bool polygon_within_destination(Ref<textured_polygon> polygon, uint32_t destination) {
  const Ref<bitmap_definition> d{destination};
  const int32_t width = d.get(bitmap_definition::width), height = d.get(bitmap_definition::height);
  for (int32_t k = 0; k < polygon.get(textured_polygon::vertex_count); ++k) {
    const int32_t x = polygon.get(textured_polygon::vertices, uint32_t(2 * k));
    const int32_t y = polygon.get(textured_polygon::vertices, uint32_t(2 * k + 1));
    if (x < 0 || x > width || y < 0 || y > height) return false;
  }
  return true;
}

}  // namespace game

using namespace game;

// Three blocks kept for the life of the process. A block the heap cannot give is fatal
// here rather than a null table written through on the first frame.
VH_ROUTINE(allocate_texture_tables) {
  struct Table {
    TocVar<uint32_t> global;
    uint32_t size;
    const char* name;
  };
  const Table tables[] = {{scan_start_table, kScanTableBytes, "scan_start_table"},
                          {scan_end_table, kScanTableBytes, "scan_end_table"},
                          {polygon_line_table, kPolygonLineTableBytes, "polygon_line_table"}};
  for (const Table& t : tables) {
    uint32_t block = self.call_import(Import::NewPtr, t.size);
    if (block == 0) fatal_error("allocate_texture_tables: no room for the %u bytes of %s", t.size, t.name);
    t.global.set(block);
  }
}

// The x of each screen line y0 .. y1 - 1 of one polygon edge, written one after another
// from r3; 0 for an edge that runs upward. Exactly y1 - y0 entries.
VH_ROUTINE(build_x_table) {
  uint32_t table = ctx.r[3];
  int32_t x0 = s16(ctx.r[4]), y0 = s16(ctx.r[5]), x1 = s16(ctx.r[6]), y1 = s16(ctx.r[7]);
  if (y1 < y0) {
    ctx.r[3] = 0;
    return;
  }
  if (y1 == y0) {
    ctx.r[3] = table;
    return;
  }
  int32_t dx = x1 - x0, dy = y1 - y0;
  int32_t step = dx < 0 ? -1 : dx > 0 ? 1 : 0;
  if (dx < 0) dx = -dx;
  int32_t x = x0;
  uint32_t out = table;
  auto write = [&](int32_t v) {
    store<int16_t>(out, int16_t(v));
    out += 2;
  };
  if (dx < dy) {
    int32_t e = dy - dx;
    for (int32_t i = 0; i < dy; ++i) {
      if (e < 0) {
        x += step;
        e += 2 * dy;
      }
      write(x);
      e -= 2 * dx;
      self.poll();
    }
  } else {
    int32_t e = dx - dy, remaining = dy;
    for (int32_t i = 0; i < dx; ++i) {
      if (e < 0) {
        write(x);
        --remaining;
        e += 2 * dx;
      }
      x += step;
      e -= 2 * dy;
      self.poll();
    }
    if (remaining == 1) write(x);
  }
  ctx.r[3] = table;
}

// The y of each screen column x0 .. x1 - 1 of one polygon edge; r3 is the entry of column
// x0. The walk starts at the edge's upper end: for an edge rising to the right, at column
// x1 - 1 going left. 0 for an edge that runs leftward. Exactly x1 - x0 entries.
VH_ROUTINE(build_y_table) {
  uint32_t table = ctx.r[3];
  int32_t x0 = s16(ctx.r[4]), y0 = s16(ctx.r[5]), x1 = s16(ctx.r[6]), y1 = s16(ctx.r[7]);
  if (x1 < x0) {
    ctx.r[3] = 0;
    return;
  }
  int32_t dx = x1 - x0, dy = y1 - y0;
  if (dy < 0) dy = -dy;
  int32_t y;
  uint32_t out;
  int32_t advance;
  if (y1 < y0) {
    y = y1;
    out = table + 2 * uint32_t(dx - 1);
    advance = -2;
  } else {
    y = y0;
    out = table;
    advance = 2;
  }
  auto write = [&](int32_t v) {
    store<int16_t>(out, int16_t(v));
    out += uint32_t(advance);
  };
  if (dx < dy) {
    int32_t e = dy - dx, remaining = dx;
    for (int32_t i = 0; i < dy; ++i) {
      if (e < 0) {
        --remaining;
        e += 2 * dy;
        write(y);
      }
      ++y;
      e -= 2 * dx;
      self.poll();
    }
    if (remaining == 1) write(y);
  } else {
    int32_t e = dx - dy;
    for (int32_t i = 0; i < dx; ++i) {
      if (e < 0) {
        ++y;
        e += 2 * dx;
      }
      write(y);
      e -= 2 * dy;
      self.poll();
    }
  }
  ctx.r[3] = table;
}
