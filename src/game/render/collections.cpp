// Collection marks and load_collections, which brings memory into line with them, and
// the accessors that turn a collection index, collection code or shape descriptor into
// pointers inside a loaded collection.
#include "game/render/shapes.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "toolbox/dialog.h"  // alert_name_file

namespace game {
namespace {
// The warning of a game file the game cannot use (message 17 of the alert strings).
constexpr int16_t kDamagedShapesFileMessage = 17;

uint32_t header_address(int32_t index) { return collection_header_of(index).address; }

// Entry n of the offset table whose offset the definition holds at `table_field`, of the
// count at `count_field`. The check at load keeps every listed entry inside the collection,
// but the indexes asked for come from other files, and an index past the table reads on into
// whatever follows it. Where that read, or the item it names, would leave the collection
// (a damaged shapes file lacks a shape the game draws), the first entry stands in, or nil
// with none; collection `index` and the table are logged once.
enum OffsetTable { kHighLevelShapes, kLowLevelShapes, kBitmaps };
template <class F, class C>
uint32_t offset_table_item(uint32_t def, F table_field, C count_field, int32_t n, int32_t index, OffsetTable which) {
  const int32_t table = load<int32_t>(def + table_field.offset);
  const int32_t count = load<int16_t>(def + count_field.offset);
  if (n >= 0 && n < count) return def + uint32_t(load<int32_t>(def + uint32_t(table) + 4 * uint32_t(n)));
  uint64_t length = 0;
  if (index >= 0 && index < kCollectionCount) {
    const uint32_t handle = collection_header_of(index).get(collection_header::collection_handle);
    if (handle != 0 && load<uint32_t>(handle) == def) length = handle_size(handle);
  }
  const int64_t entry = int64_t(table) + 4 * int64_t(n);
  if (length != 0 && entry >= 0 && uint64_t(entry) + 4 <= length) {
    const int64_t item = load<int32_t>(def + uint32_t(entry));
    if (item >= 0 && uint64_t(item) < length) return def + uint32_t(item);
  }
  static uint32_t logged[kCollectionCount] = {};
  static const char* const kNames[] = {"high-level shape", "low-level shape", "bitmap"};
  const uint32_t bit = 1u << which;
  if (index >= 0 && index < kCollectionCount && !(logged[index] & bit)) {
    logged[index] |= bit;
    log_print(LOG_GFX, "shapes: collection %d has no %s %d (it has %d); %s\n", int(index), kNames[which], int(n), int(count),
              count > 0 ? "the first is drawn instead" : "nothing is drawn");
  }
  if (count <= 0) return 0;
  return def + uint32_t(load<int32_t>(def + uint32_t(table)));
}
}  // namespace

void warn_of_refused_collection(Routine& self, int16_t collection) {
  if (!last_collection_load_refused()) return;
  alert_name_file(shapes_file_name());
  self.call(alert_user, int16_t(1), int16_t(128), kDamagedShapesFileMessage, collection);
}
}  // namespace game

// mark_collection(code, load): ORs the load (or unload) mark into the collection's status.
VH_ROUTINE(mark_collection) {
  const int32_t code = s16(ctx.r[3]);
  if (code == -1) return;
  Ref<collection_header> header = collection_header_of(code & 0x3FF);
  int16_t mark = (ctx.r[4] & 0xFF) != 0 ? kCollectionLoad : kCollectionUnload;
  header.set(collection_header::status, int16_t(header.get(collection_header::status) | mark));
}

// strip_collection(code): ORs the strip mark into the collection's status.
VH_ROUTINE(strip_collection) {
  const int32_t code = s16(ctx.r[3]);
  if (code == -1) return;
  Ref<collection_header> header = collection_header_of(code & 0x3FF);
  header.set(collection_header::status, int16_t(header.get(collection_header::status) | kCollectionStrip));
}

// load_collections(): unloads what is marked only for unloading, unlocks the rest, loads
// what is marked for loading and locks what stays, clears every mark, then rebuilds the
// colour environment. A collection that cannot be loaded is fatal.
VH_ROUTINE(load_collections) {
  self.call(precalculate_bit_depth_constants);
  self.call(free_and_unlock_memory);
  for (int32_t i = 0; i < kCollectionCount; ++i) {
    Ref<collection_header> header = collection_header_of(i);
    int16_t status = header.get(collection_header::status);
    if ((status & kCollectionUnload) && !(status & kCollectionLoad)) {
      if (self.call(collection_loaded, header_address(i)) & 0xFF) self.call(unload_collection, header_address(i));
    } else if (self.call(collection_loaded, header_address(i)) & 0xFF) {
      self.call(unlock_collection, header_address(i));
    }
    self.poll();
  }
  for (int32_t i = 0; i < kCollectionCount; ++i) {
    Ref<collection_header> header = collection_header_of(i);
    if (!(self.call(collection_loaded, header_address(i)) & 0xFF)) {
      int16_t status = header.get(collection_header::status);
      if (status & kCollectionLoad) {
        bool strip = (status & kCollectionStrip) != 0;
        if (!(self.call(load_collection, int16_t(i), strip) & 0xFF)) {
          // The player is told which file is damaged first, then the level's own alert
          // ends the game.
          warn_of_refused_collection(self, int16_t(i));
          self.call(alert_user, int16_t(0), int16_t(128), int16_t(14), int16_t(-1));
        }
      }
    } else {
      self.call(lock_collection, header_address(i));
    }
    header.set(collection_header::status, 0);
    header.set(collection_header::flags, 0);
    self.poll();
  }
  self.call(update_color_environment);
}

// unload_all_collections(): unloads every loaded collection; marks stay.
VH_ROUTINE(unload_all_collections) {
  for (int32_t i = 0; i < kCollectionCount; ++i) {
    if (self.call(collection_loaded, header_address(i)) & 0xFF) self.call(unload_collection, header_address(i));
    self.poll();
  }
}

// collection_exists(index): the variant the current depth would use is in the file (no
// fall-back to the 8-bit variant at 16 and 32 bits).
VH_ROUTINE(collection_exists) {
  Ref<collection_header> header = collection_header_of(s16(ctx.r[3]));
  int32_t offset = bit_depth.get() == 8 ? header.get(collection_header::offset8) : header.get(collection_header::offset16);
  ctx.r[3] = offset != -1 ? 1 : 0;
}

VH_ROUTINE(get_collection_header) { ctx.r[3] = header_address(s16(ctx.r[3])); }

VH_ROUTINE(collection_offset) { ctx.r[3] = ctx.r[3] + ctx.r[4]; }

// get_collection_colors(index, colour table): the table's first colour.
VH_ROUTINE(get_collection_colors) {
  const int32_t index = s16(ctx.r[3]), asked = s16(ctx.r[4]);
  uint32_t def = self.call(get_collection_definition, int16_t(index));
  // The collection holds its own colour tables only.
  const int32_t table = colour_table_of_collection(index, asked);
  int32_t colors = load<int16_t>(def + collection_definition::color_count.offset);
  int32_t offset = load<int32_t>(def + collection_definition::color_table_offset.offset);
  ctx.r[3] = def + uint32_t(wrap_add(offset, wrap_mul(table, 8 * colors)));
}

VH_ROUTINE(get_high_level_shape_definition) {
  const int32_t collection = s16(ctx.r[3]), n = s16(ctx.r[4]);
  uint32_t def = self.call(get_collection_definition, int16_t(collection));
  ctx.r[3] = offset_table_item(def, collection_definition::high_level_shape_offset_table_offset,
                               collection_definition::high_level_shape_count, n, collection, kHighLevelShapes);
}

VH_ROUTINE(get_low_level_shape_definition) {
  const int32_t collection = s16(ctx.r[3]), n = s16(ctx.r[4]);
  uint32_t def = self.call(get_collection_definition, int16_t(collection));
  ctx.r[3] = offset_table_item(def, collection_definition::low_level_shape_offset_table_offset,
                               collection_definition::low_level_shape_count, n, collection, kLowLevelShapes);
}

VH_ROUTINE(get_bitmap_definition) {
  const int32_t collection = s16(ctx.r[3]), n = s16(ctx.r[4]);
  uint32_t def = self.call(get_collection_definition, int16_t(collection));
  ctx.r[3] = offset_table_item(def, collection_definition::bitmap_offset_table_offset,
                               collection_definition::bitmap_count, n, collection, kBitmaps);
}

// extended_get_shape_information(code, n): low-level shape n of the code's collection.
VH_ROUTINE(extended_get_shape_information) {
  const int32_t code = s16(ctx.r[3]), n = s16(ctx.r[4]);
  self.call(get_low_level_shape_definition, int16_t(code & 0x3FF), int16_t(n));
}

// extended_get_shape_bitmap_and_shading_table(code, n, bitmap out, tables out, mode):
// the shape's bitmap, and for mode 0 the colour table's shading tables, for mode 1 the
// tinting table.
VH_ROUTINE(extended_get_shape_bitmap_and_shading_table) {
  const int32_t code = s16(ctx.r[3]), n = s16(ctx.r[4]);
  const uint32_t bitmap_out = ctx.r[5], tables_out = ctx.r[6];
  const int32_t mode = s16(ctx.r[7]);
  const int16_t collection = int16_t(code & 0x3FF), table = int16_t((code >> 10) & 0xF);
  uint32_t low = self.call(get_low_level_shape_definition, collection, int16_t(n));
  if (bitmap_out != 0) {
    int16_t index = load<int16_t>(low + low_level_shape_definition::bitmap_index.offset);
    store<uint32_t>(bitmap_out, self.call(get_bitmap_definition, collection, index));
  }
  if (tables_out != 0) {
    if (mode == 0) store<uint32_t>(tables_out, self.call(get_collection_shading_tables, collection, table));
    else if (mode == 1) store<uint32_t>(tables_out, self.call(get_collection_tint_tables, collection, int16_t(0)));
  }
}

// get_shape_animation_data(descriptor): the high-level shape's animation data.
VH_ROUTINE(get_shape_animation_data) {
  const uint32_t descriptor = ctx.r[3];
  uint32_t high = self.call(get_high_level_shape_definition, int16_t((descriptor >> 10) & 0x3FF),
                            int16_t(descriptor & 0x3FF));
  ctx.r[3] = high + kShapeAnimationDataOffset;
}

// process_collection_sounds(code, procedure): calls the procedure with the first-frame,
// key-frame and last-frame sounds of every high-level shape, -1 included.
VH_ROUTINE(process_collection_sounds) {
  const int16_t collection = int16_t(s16(ctx.r[3]) & 0x3FF);
  const uint32_t procedure = ctx.r[4];
  uint32_t def = self.call(get_collection_definition, collection);
  for (int32_t i = 0; i < load<int16_t>(def + collection_definition::high_level_shape_count.offset); ++i) {
    uint32_t high = self.call(get_high_level_shape_definition, collection, int16_t(i));
    self.call_pointer(procedure, load<int16_t>(high + high_level_shape_definition::first_frame_sound.offset));
    self.call_pointer(procedure, load<int16_t>(high + high_level_shape_definition::key_frame_sound.offset));
    self.call_pointer(procedure, load<int16_t>(high + high_level_shape_definition::last_frame_sound.offset));
    self.poll();
  }
}
