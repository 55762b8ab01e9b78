// One collection block from the input: the check a block passes before it is loaded, then,
// on a block that passes, every accessor and bitmap helper and the shape PixMap over all of
// its shapes and bitmaps. The block ends at the end of the application heap, so any read
// past it faults. The first input byte picks the world's depth (8, 16 or 32).
#include "fuzz_support.h"
#include "game/render/shapes.h"
#include "game/stand_ins.h"
#include "runtime/registry.h"

namespace {

uint32_t run(HostRoutine routine, std::initializer_list<uint32_t> args) {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  uint32_t r = 3;
  for (uint32_t a : args) ctx.r[r++] = a;
  routine(ctx);
  return ctx.r[3];
}

uint32_t zeroed_handle(uint32_t size) { return new_handle(size, true); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_fresh_guest_heap();
  static bool ready = false;
  if (!ready) {
    bind_imports();
    game::set_stand_in(game::entry::get_shading_table_size, [](GuestContext& c) { c.r[3] = 256; });
    ready = true;
  }
  if (size < 1) return 0;
  const int16_t depth = int16_t(8 << (data[0] % 3));
  const uint32_t length = uint32_t(size - 1);
  const uint32_t handle = handle_at_heap_end(data + 1, size - 1);
  const uint32_t block = guest_read32(handle);
  if (!game::collection_block_is_sound(block, length)) return 0;

  // The globals: the header table with the block as collection 0, its shading tables (one
  // 256-byte table per set), the depth and the shape PixMap.
  const uint32_t table = system_alloc(game::kCollectionHeaderTableBytes, 8);
  guest_write32(kGameTocValue - 30048, table);
  const uint32_t table_bytes = system_alloc(2, 2);
  guest_write16(table_bytes, 256);
  guest_write32(kGameTocValue - 30668, table_bytes);
  guest_write16(kGameTocValue - 23464, uint16_t(depth));
  guest_write32(kGameTocValue - 28996, zeroed_handle(50));
  guest_write32(kGameTocValue - 29000, 0);
  guest_write32(kGameTocValue - 28992, 0);
  // An 8-bit screen device whose PixMap holds a colour table.
  const uint32_t device_table = zeroed_handle(2056), device_pixmap = zeroed_handle(50), device = zeroed_handle(62);
  guest_write32(guest_read32(device_pixmap) + 42, device_table);
  guest_write32(guest_read32(device) + 22, device_pixmap);
  const uint32_t device_slot = system_alloc(4, 4);
  guest_write32(device_slot, device);
  guest_write32(kGameTocValue - 30932, device_slot);

  game::Ref<game::collection_definition> def{block};
  const int32_t tables = def.get(game::collection_definition::clut_count);
  guest_write32(table + 20, handle);
  guest_write32(table + 24, zeroed_handle(uint32_t(tables) * 256 + 256));

  const uint32_t map = system_alloc(256, 4);
  for (int v = 0; v < 256; ++v) guest_write8(map + uint32_t(v), uint8_t(255 - v));
  const int32_t bitmaps = def.get(game::collection_definition::bitmap_count);
  for (int32_t i = 0; i < bitmaps; ++i) {
    const uint32_t bitmap = run(game::get_bitmap_definition, {0, uint32_t(i)});
    guest_write32(bitmap + 26, run(game::calculate_bitmap_origin, {bitmap}));
    run(game::precalculate_bitmap_row_addresses, {bitmap});
    run(game::remap_bitmap, {bitmap, map});
  }
  const uint32_t out = system_alloc(8, 4);
  for (int32_t t = 0; t < tables; ++t) run(game::get_collection_colors, {0, uint32_t(t)});
  const int32_t high = def.get(game::collection_definition::high_level_shape_count);
  for (int32_t i = 0; i < high; ++i) run(game::get_shape_animation_data, {uint32_t(i)});
  const int32_t low = def.get(game::collection_definition::low_level_shape_count);
  for (int32_t i = 0; i < low; ++i) {
    const uint32_t code = uint32_t(i % (tables > 0 ? tables : 1)) << 10;
    run(game::extended_get_shape_bitmap_and_shading_table, {code, uint32_t(i), out, out + 4, uint32_t(i & 1)});
    if (tables > 0) {
      run(game::get_shape_pixmap, {(code << 10) | uint32_t(i), 0});
      run(game::release_shape_pixmap, {});
    }
  }
  return 0;
}
