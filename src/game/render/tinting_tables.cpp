// Tinting tables: one 256-entry table per loaded collection that draws its pictures in
// shades of one of four tint colours, chosen by the collection's type, the physics file's
// two ranges of collections, and collection 2.
#include "game/render/color_environment.h"
#include "game/world/world.h"  // physics_globals

namespace game {
namespace {
Ref<color_entry> tables_list_entry(uint32_t list, int32_t i) { return Ref<color_entry>{list}[i]; }

bool within(int32_t collection, uint32_t bounds) {
  return collection >= load<int16_t>(bounds) && collection <= load<int16_t>(bounds + 2);
}

// Every list entry at its grey level, times the tint. The products stay below 2^32, so
// they are formed unsigned and never wrap.
void build_direct_tinting_table(Routine& self, bool thirty_two) {
  GuestContext& ctx = self.ctx;
  const uint32_t list = ctx.r[3], table = ctx.r[5], tint = ctx.r[6];
  const int32_t count = s16(ctx.r[4]);
  Ref<tint_color> t{tint};
  for (int32_t i = 0; i < count; ++i) {
    Ref<color_entry> e = tables_list_entry(list, i);
    const uint32_t grey = (uint32_t(e.get(color_entry::red)) + e.get(color_entry::green) + e.get(color_entry::blue)) / 3;
    const uint32_t r = grey * t.get(tint_color::red) / 65535;
    const uint32_t g = grey * t.get(tint_color::green) / 65535;
    const uint32_t b = grey * t.get(tint_color::blue) / 65535;
    if (thirty_two) store<uint32_t>(table + 4 * uint32_t(i), ((r >> 8) << 16) | (g & 0xFF00) | (b >> 8));
    else store<uint16_t>(table + 2 * uint32_t(i), uint16_t(((r >> 11) << 10) | ((g >> 11) << 5) | (b >> 11)));
    self.poll();
  }
}
}  // namespace
}  // namespace game

// build_collection_tinting_table(list, count, collection): the collection's tint by its
// type (1: tint 2, 2: tint 0, 4: tint 1), overruled by the physics file's ranges (tint 3)
// or, outside them, by being collection 2 (tint 1); built at the world's depth.
VH_ROUTINE(build_collection_tinting_table) {
  const uint32_t list = ctx.r[3];
  const int16_t count = int16_t(ctx.r[4]);
  const int32_t collection = s16(ctx.r[5]);
  const uint32_t def = self.call(get_collection_definition, int16_t(collection));
  const uint32_t table = self.call(get_collection_tint_tables, int16_t(collection), int16_t(0));
  int32_t tint;
  switch (load<int16_t>(def + collection_definition::type.offset)) {
    case 1: tint = 2; break;
    case 2: tint = 0; break;
    case 4: tint = 1; break;
    default: tint = -1; break;
  }
  const uint32_t physics = physics_globals.get();
  if (within(collection, physics + kPhysicsTintRangeA) || within(collection, physics + kPhysicsTintRangeB)) tint = 3;
  else if (collection == 2) tint = 1;
  if (tint < 0) return;
  switch (bit_depth.get()) {
    case 8: {
      Ref<tint_color_range> range = Ref<tint_color_range>{tinting_color_ranges.address}[tint];
      self.call(build_tinting_table8, list, count, table, range.get(tint_color_range::first),
                range.get(tint_color_range::count));
      break;
    }
    case 16:
      self.call(build_tinting_table16, list, count, table, tinting_colors.address + uint32_t(tint) * tint_color::kSize);
      break;
    case 32:
      self.call(build_tinting_table32, list, count, table, tinting_colors.address + uint32_t(tint) * tint_color::kSize);
      break;
    default:
      break;
  }
}

// build_tinting_table8(list, count, table, first, number): each run spread over the
// palette range first .. first + number - 1 (the run from entry 0 over one step more);
// what falls past the range is index 18.
VH_ROUTINE(build_tinting_table8) {
  Frame<4> frame(self);
  const uint32_t list = ctx.r[3], table = ctx.r[5];
  const int16_t count = int16_t(ctx.r[4]);
  const int32_t first = s16(ctx.r[6]), number = s16(ctx.r[7]);
  const uint32_t start_at = frame.local(0), length_at = frame.local(2);
  store<int16_t>(start_at, 0);
  store<int16_t>(length_at, 0);
  while (self.call(get_next_color_run, list, count, start_at, length_at) & 0xFF) {
    const int32_t start = load<int16_t>(start_at);
    const int32_t s = start == 0 ? 1 : 0;
    for (int32_t i = 0; i < load<int16_t>(length_at); ++i) {
      const int32_t k = divw(wrap_mul(i, number + s), load<int16_t>(length_at));
      store<uint8_t>(table + uint32_t(start + i), k < number ? uint8_t(first + k) : kShadingPastRun);
      self.poll();
    }
    self.poll();
  }
}

// build_tinting_table16(list, count, table, tint): 5-5-5 entries of the tint scaled by each
// colour's grey level.
VH_ROUTINE(build_tinting_table16) { build_direct_tinting_table(self, false); }

// build_tinting_table32(list, count, table, tint): the same as 0x00RRGGBB.
VH_ROUTINE(build_tinting_table32) { build_direct_tinting_table(self, true); }
