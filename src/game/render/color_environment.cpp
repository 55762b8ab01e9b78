// The colour environment: the depth constants, the merged colour list, each loaded
// collection's shading tables and the global ones of flat-coloured rectangles.
#include "game/render/color_environment.h"

#include <cstring>

#include "game/shell/shell.h"  // interface_bit_depth
#include "runtime/log.h"

namespace game {
namespace {
Ref<color_entry> list_entry(uint32_t list, int32_t i) { return Ref<color_entry>{list}[i]; }

uint32_t brightness(Ref<color_entry> c) {
  return uint32_t(c.get(color_entry::red)) + c.get(color_entry::green) + c.get(color_entry::blue);
}

bool same_rgb(Ref<color_entry> a, Ref<color_entry> b) {
  return a.get(color_entry::red) == b.get(color_entry::red) && a.get(color_entry::green) == b.get(color_entry::green) &&
         a.get(color_entry::blue) == b.get(color_entry::blue);
}

// The listed colour (entry 0, white, excluded) nearest `c` by squared RGB distance; the
// lowest index wins a tie.
int32_t nearest_listed_color(uint32_t list, int32_t count, Ref<color_entry> c) {
  int32_t best = 1;
  uint64_t best_distance = UINT64_MAX;
  for (int32_t i = 1; i < count; ++i) {
    Ref<color_entry> e = list_entry(list, i);
    int64_t dr = int64_t(e.get(color_entry::red)) - c.get(color_entry::red);
    int64_t dg = int64_t(e.get(color_entry::green)) - c.get(color_entry::green);
    int64_t db = int64_t(e.get(color_entry::blue)) - c.get(color_entry::blue);
    uint64_t d = uint64_t(dr * dr + dg * dg + db * db);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

// The shading of one component at level c of l: c x x / (l - 1), 0 when l is 1.
int32_t shade(int32_t c, uint16_t x, int32_t levels) { return divw(wrap_mul(c, x), levels - 1); }

// One entry of a 16 or 32-bit shading table for the colour `source` at level j of l.
uint32_t direct_shading_entry(Ref<color_entry> source, int32_t j, int32_t levels, bool thirty_two) {
  int32_t c = (source.get(color_entry::flags) & kSelfLuminousColor) ? (levels >> 1) + (j >> 1) : j;
  uint32_t r = uint32_t(shade(c, source.get(color_entry::red), levels));
  uint32_t g = uint32_t(shade(c, source.get(color_entry::green), levels));
  uint32_t b = uint32_t(shade(c, source.get(color_entry::blue), levels));
  if (thirty_two) return ((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8);
  return ((r >> 11) << 10) | ((g >> 11) << 5) | (b >> 11);
}

// The run loop of build_shading_tables16 and 32: table j, entry start + i from the list
// entry the map names (or the entry itself).
void build_direct_shading_tables(Routine& self, bool thirty_two) {
  GuestContext& ctx = self.ctx;
  Frame<4> frame(self);
  const uint32_t list = ctx.r[3], tables = ctx.r[5], map = ctx.r[6];
  const int16_t count = int16_t(ctx.r[4]);
  const uint32_t entry_bytes = thirty_two ? 4 : 2, table_bytes = 256 * entry_bytes;
  const uint32_t start_at = frame.local(0), length_at = frame.local(2);
  store<int16_t>(start_at, 0);
  store<int16_t>(length_at, 0);
  self.call(memset, tables, int32_t(0), table_bytes);
  while (self.call(get_next_color_run, list, count, start_at, length_at) & 0xFF) {
    const int32_t start = load<int16_t>(start_at);
    for (int32_t i = 0; i < load<int16_t>(length_at); ++i) {
      const int32_t position = start + i;
      Ref<color_entry> source = list_entry(list, map != 0 ? int32_t(load<uint8_t>(map + uint32_t(position))) : position);
      for (int32_t j = 0; j < shading_level_count.get(); ++j) {
        uint32_t value = direct_shading_entry(source, j, shading_level_count.get(), thirty_two);
        uint32_t at = tables + uint32_t(j) * table_bytes + uint32_t(position) * entry_bytes;
        if (thirty_two) store<uint32_t>(at, value);
        else store<uint16_t>(at, uint16_t(value));
        self.poll();
      }
      self.poll();
    }
    self.poll();
  }
}

// A global table: `levels` x 3 channels x `values` entries of (v x l / (levels - 1)) shifted
// into its channel's place. A block the heap cannot give stays 0: the next request tries
// again, and the rectangle drawer gets no table meanwhile.
void build_global_shading_table(Routine& self, TocVar<uint32_t> global, bool thirty_two) {
  if (global.get() != 0) return;
  const int32_t values = thirty_two ? 256 : 32;
  const uint32_t entry_bytes = thirty_two ? 4 : 2;
  const uint32_t level_bytes = 3 * uint32_t(values) * entry_bytes;
  global.set(self.call_import(Import::NewPtr, wrap_mul(shading_level_count.get(), int32_t(level_bytes))));
  if (global.get() == 0) return;
  static constexpr uint32_t shifts16[3] = {10, 5, 0}, shifts32[3] = {16, 8, 0};
  for (int32_t l = 0; l < shading_level_count.get(); ++l) {
    for (uint32_t c = 0; c < 3; ++c) {
      for (int32_t v = 0; v < values; ++v) {
        uint32_t value = uint32_t(divw(wrap_mul(v, l), shading_level_count.get() - 1));
        uint32_t at = global.get() + uint32_t(l) * level_bytes + (c * uint32_t(values) + uint32_t(v)) * entry_bytes;
        if (thirty_two) store<uint32_t>(at, value << shifts32[c]);
        else store<uint16_t>(at, uint16_t(value << shifts16[c]));
        self.poll();
      }
      self.poll();
    }
    self.poll();
  }
}
}  // namespace
}  // namespace game

// precalculate_bit_depth_constants(): the level count, its bits and the bytes of one table
// for the world's depth; another depth leaves them.
VH_ROUTINE(precalculate_bit_depth_constants) {
  switch (bit_depth.get()) {
    case 8:
      shading_level_count.set(32);
      shading_level_bits.set(5);
      shading_table_bytes.set(256);
      break;
    case 16:
      shading_level_count.set(64);
      shading_level_bits.set(6);
      shading_table_bytes.set(512);
      break;
    case 32:
      shading_level_count.set(256);
      shading_level_bits.set(8);
      shading_table_bytes.set(1024);
      break;
    default:
      break;
  }
}

// get_shading_table_size(collection) -> the bytes of one set of shading tables (at another
// depth the argument comes back unchanged).
VH_ROUTINE(get_shading_table_size) {
  const int32_t depth = bit_depth.get();
  if (depth == 8 || depth == 16 || depth == 32)
    ctx.r[3] = uint32_t(wrap_mul(shading_level_count.get(), shading_table_bytes.get()));
}

// find_or_add_color(colour, list, count) -> the colour's index in the list: an entry after
// the first with the same red, green and blue takes the colour's flags; otherwise the
// colour is appended. A full list gives the nearest listed colour instead.
VH_ROUTINE(find_or_add_color) {
  const uint32_t color = ctx.r[3], list = ctx.r[4], count_at = ctx.r[5];
  Ref<color_entry> c{color};
  for (int32_t i = 1; i < load<int16_t>(count_at); ++i) {
    Ref<color_entry> e = list_entry(list, i);
    if (same_rgb(e, c)) {
      e.set(color_entry::flags, c.get(color_entry::flags));
      ctx.r[3] = uint32_t(i);
      return;
    }
    self.poll();
  }
  const int32_t count = load<int16_t>(count_at);
  if (count >= kMaximumListColors) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      log_print(LOG_GFX | LOG_UNIMPL,
                "colours: the loaded collections hold more than %d colours; further colours take the nearest one\n",
                int(kMaximumListColors));
    }
    ctx.r[3] = uint32_t(nearest_listed_color(list, count, c));
    return;
  }
  std::memmove(guest_span(list_entry(list, count).address, color_entry::kSize), guest_span(color, color_entry::kSize),
               color_entry::kSize);
  store<int16_t>(count_at, int16_t(count + 1));
  ctx.r[3] = uint32_t(count);
}

// get_next_color_run(list, count, start, length) -> whether a further run follows the one
// at start, length: a stretch in which no colour is brighter than the one before it.
VH_ROUTINE(get_next_color_run) {
  Frame<8> frame(self);
  const uint32_t list = ctx.r[3], start_at = ctx.r[5], length_at = ctx.r[6];
  const int32_t count = s16(ctx.r[4]);
  const uint32_t previous = frame.local(0);
  const int32_t start = s16(uint32_t(wrap_add(load<int16_t>(start_at), load<int16_t>(length_at))));
  store<int16_t>(start_at, int16_t(start));
  if (start >= count) {
    ctx.r[3] = 0;
    return;
  }
  store<int16_t>(length_at, 0);
  while (start + load<int16_t>(length_at) < count) {
    const int32_t length = load<int16_t>(length_at);
    const uint32_t entry = list_entry(list, start + length).address;
    if (length != 0 && (self.call(new_color_run, entry, previous) & 0xFF)) break;
    std::memmove(guest_span(previous, color_entry::kSize), guest_span(entry, color_entry::kSize), color_entry::kSize);
    store<int16_t>(length_at, int16_t(length + 1));
    self.poll();
  }
  ctx.r[3] = 1;
}

// new_color_run(colour, previous) -> the colour is brighter than the previous one.
VH_ROUTINE(new_color_run) {
  ctx.r[3] = brightness(Ref<color_entry>{ctx.r[4]}) < brightness(Ref<color_entry>{ctx.r[3]}) ? 1 : 0;
}

// _change_clut(procedure, list, count): hands the procedure a 256-entry colour table of the
// list's colours, black after them.
VH_ROUTINE(_change_clut) {
  Frame<color_table::kSize> frame(self);
  const uint32_t procedure = ctx.r[3], list = ctx.r[4];
  const int32_t count = s16(ctx.r[5]);
  Ref<color_table> table{frame.local(0)};
  table.set(color_table::color_count, int16_t(kColorTableEntries));
  for (int32_t i = 0; i < kColorTableEntries; ++i) {
    const bool listed = i < count;
    Ref<color_entry> e = list_entry(list, i);
    table.set(color_table::components, uint32_t(3 * i), listed ? e.get(color_entry::red) : 0);
    table.set(color_table::components, uint32_t(3 * i + 1), listed ? e.get(color_entry::green) : 0);
    table.set(color_table::components, uint32_t(3 * i + 2), listed ? e.get(color_entry::blue) : 0);
    self.poll();
  }
  self.call_pointer(procedure, table.address);
}

// build_shading_tables8(list, count, tables): palette indexes. The brightest table maps
// each colour to itself; darker ones move it down its run (half as far for a colour of
// flag 0x80), and past the run's end it becomes index 18.
VH_ROUTINE(build_shading_tables8) {
  Frame<4> frame(self);
  const uint32_t list = ctx.r[3], tables = ctx.r[5];
  const int16_t count = int16_t(ctx.r[4]);
  const uint32_t start_at = frame.local(0), length_at = frame.local(2);
  store<int16_t>(start_at, 0);
  store<int16_t>(length_at, 0);
  self.call(memset, tables, int32_t(kShadingPastRun), uint32_t(256));
  while (self.call(get_next_color_run, list, count, start_at, length_at) & 0xFF) {
    const int32_t start = load<int16_t>(start_at);
    const int32_t s = start != 0 ? 1 : 0;
    for (int32_t i = 0; i < load<int16_t>(length_at); ++i) {
      const bool half = (list_entry(list, start + i).get(color_entry::flags) & kSelfLuminousColor) != 0;
      for (int32_t j = 0; j < shading_level_count.get(); ++j) {
        const int32_t levels = shading_level_count.get(), length = load<int16_t>(length_at);
        const int32_t g = half ? j >> 1 : j;
        const int32_t step = i + divw(wrap_mul(g, length + s - i), levels - 1);
        const uint8_t value = step < length ? uint8_t(start + step) : kShadingPastRun;
        store<uint8_t>(tables + uint32_t(levels - 1 - j) * 256 + uint32_t(start + i), value);
        self.poll();
      }
      self.poll();
    }
    self.poll();
  }
}

// build_shading_tables16(list, count, tables, map or 0): 5-5-5 colours; level j scales a
// colour by j / (L - 1), or by (L/2 + j/2) / (L - 1) for a colour of flag 0x80.
VH_ROUTINE(build_shading_tables16) { build_direct_shading_tables(self, false); }

// build_shading_tables32(list, count, tables, map or 0): as at 16 bits, 0x00RRGGBB.
VH_ROUTINE(build_shading_tables32) { build_direct_shading_tables(self, true); }

VH_ROUTINE(build_global_shading_table16) { build_global_shading_table(self, global_shading_table16, false); }

VH_ROUTINE(build_global_shading_table32) { build_global_shading_table(self, global_shading_table32, true); }

// get_global_shading_table() -> the shading table of flat-coloured rectangles: the global
// table at 16 and 32 bits; at 8 bits the first set of the highest-numbered loaded
// collection with pictures; 0 when there is none.
VH_ROUTINE(get_global_shading_table) {
  switch (bit_depth.get()) {
    case 16:
      self.call(build_global_shading_table16);
      ctx.r[3] = global_shading_table16.get();
      return;
    case 32:
      self.call(build_global_shading_table32);
      ctx.r[3] = global_shading_table32.get();
      return;
    case 8: {
      for (int32_t collection = kCollectionCount - 1; collection >= 0; --collection) {
        uint32_t def = self.call(_get_collection_definition, int16_t(collection));
        if (def != 0 && load<int16_t>(def + collection_definition::bitmap_count.offset) != 0) {
          ctx.r[3] = self.call(get_collection_shading_tables, int16_t(collection), int16_t(0));
          return;
        }
        self.poll();
      }
      ctx.r[3] = 0;
      return;
    }
    default:
      ctx.r[3] = 0;
  }
}

// update_color_environment(): merges the colours of every loaded collection with pictures
// into the colour list (8 bits: one list for all; 16 and 32 bits: white and one
// collection's colours at a time), rewrites their pixels and value bytes to list indexes,
// fills each bitmap's row addresses, builds every shading and tinting table, and hands the
// list to the screen's palette procedure.
VH_ROUTINE(update_color_environment) {
  constexpr uint32_t kListAt = 8, kPixelMapAt = kListAt + kMaximumListColors * color_entry::kSize,
                     kIndexMapAt = kPixelMapAt + 256, kLocals = kIndexMapAt + 256;
  Frame<kLocals> frame(self);
  const uint32_t count_at = frame.local(0), list = frame.local(kListAt);
  const uint32_t pixel_map = frame.local(kPixelMapAt), index_map = frame.local(kIndexMapAt);
  auto count = [&] { return load<int16_t>(count_at); };
  auto color_count = [](uint32_t def) { return load<int16_t>(def + collection_definition::color_count.offset); };

  self.call(memset, pixel_map, int32_t(0), uint32_t(256));
  Ref<color_entry> white = list_entry(list, 0);
  white.set(color_entry::flags, 0);
  white.set(color_entry::value, 0);
  white.set(color_entry::red, 65535);
  white.set(color_entry::green, 65535);
  white.set(color_entry::blue, 65535);
  store<int16_t>(count_at, 1);

  for (int32_t collection = 0; collection < kCollectionCount; ++collection) {
    const int16_t index = int16_t(collection);
    const uint32_t def = self.call(_get_collection_definition, index);
    if (def != 0 && load<int16_t>(def + collection_definition::bitmap_count.offset) != 0) {
      // The primary colours: each takes its place in the list, and its value byte (which
      // the pixels hold) is mapped to that place.
      const uint32_t primary = self.call(get_collection_colors, index, int16_t(0)) + 3 * color_entry::kSize;
      for (int32_t i = 0; i < color_count(def) - 3; ++i) {
        const uint32_t color = primary + uint32_t(i) * color_entry::kSize;
        const uint8_t place = uint8_t(self.call(find_or_add_color, color, list, count_at));
        store<uint8_t>(pixel_map + load<uint8_t>(color + color_entry::value.offset), place);
        store<uint8_t>(color + color_entry::value.offset, place);
        self.poll();
      }
      for (int32_t b = 0; b < load<int16_t>(def + collection_definition::bitmap_count.offset); ++b) {
        const uint32_t bitmap = self.call(get_bitmap_definition, index, int16_t(b));
        const uint32_t origin = self.call(calculate_bitmap_origin, bitmap);
        store<uint32_t>(bitmap + kBitmapRowAddresses, origin);
        self.call(precalculate_bitmap_row_addresses, bitmap);
        self.call(remap_bitmap, bitmap, pixel_map);
        self.poll();
      }

      const uint32_t base = self.call(get_collection_shading_tables, index, int16_t(0));
      const int32_t depth = load<int16_t>(def + collection_definition::type.offset) == 3 ? 8 : bit_depth.get();
      for (int32_t t = 0; t < load<int16_t>(def + collection_definition::clut_count.offset); ++t) {
        if (t == 0) {
          if (depth == 8) self.call(build_shading_tables8, list, count(), base);
          else if (depth == 16) self.call(build_shading_tables16, list, count(), base, uint32_t(0));
          else if (depth == 32) self.call(build_shading_tables32, list, count(), base, uint32_t(0));
        } else {
          const uint32_t tables = self.call(get_collection_shading_tables, index, int16_t(t));
          const uint32_t alternate =
              self.call(get_collection_colors, index, int16_t(t)) + 3 * color_entry::kSize;
          for (uint32_t k = 0; k < 256; ++k) {
            store<uint8_t>(index_map + k, uint8_t(k));
            self.poll();
          }
          for (int32_t i = 0; i < color_count(def) - 3; ++i) {
            const uint32_t offset = uint32_t(i) * color_entry::kSize;
            const uint8_t a = uint8_t(self.call(find_or_add_color, alternate + offset, list, count_at));
            const uint8_t p = uint8_t(self.call(find_or_add_color, primary + offset, list, count_at));
            store<uint8_t>(index_map + p, a);
            self.poll();
          }
          if (depth == 8) {
            const uint32_t size = self.call(get_shading_table_size, index);
            self.call(memcpy, tables, base, size);
            self.call(map_bytes, tables, index_map, int32_t(self.call(get_shading_table_size, index)));
          } else if (depth == 16) {
            self.call(build_shading_tables16, list, count(), tables, index_map);
          } else if (depth == 32) {
            self.call(build_shading_tables32, list, count(), tables, index_map);
          }
        }
        self.poll();
      }
      self.call(build_collection_tinting_table, list, count(), index);
      if (collection == 0 && interface_bit_depth.get() == 8 && bit_depth.get() != 8)
        self.call(_change_clut, change_interface_clut_vector.vector(), list, count());
      if (bit_depth.get() != 8) store<int16_t>(count_at, 1);
    }
    self.poll();
  }
  self.call(_change_clut, change_screen_clut_vector.vector(), list, count());
}
