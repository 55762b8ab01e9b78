// The shapes file: its header table of 1,024 collections, reading one collection's block
// in the variant that suits the world's depth, stripping, the collection's shading-tables
// block, and the accessors that reach a loaded collection's blocks.
#include "game/files/files.h"        // fs_spec
#include "game/files/preferences.h"  // the file-name and folder string lists
#include "game/render/shapes.h"
#include "game/shell/utilities.h"  // fs_spec_name
#include "runtime/log.h"
#include "runtime/translated.h"      // routine_vector

namespace game {
namespace {
constexpr int8_t kReadPermission = 1;
constexpr int16_t kFsFromStart = 1;
// A File Manager parameter block (ioParam) and the fields a read fills in.
constexpr uint32_t kParamBlockBytes = 80;
constexpr uint32_t kIoCompletion = 12, kIoRefNum = 24, kIoBuffer = 32, kIoReqCount = 36, kIoPosMode = 44,
                   kIoPosOffset = 46;
// The result a load gives when the block could not be read or failed its check while the
// Memory Manager reports no error.
constexpr int16_t kCollectionUnreadable = -1;
// The fatal alert when there is no shapes file: message 5 of the alert strings.
constexpr int16_t kNoShapesFileMessage = 5;

uint32_t block_of(uint32_t handle) { return load<uint32_t>(handle); }

// For the alert that names a damaged shapes file: the Mac name of the file open, and
// whether the last load_collection refused its block as damaged (rather than lacking memory).
std::string open_shapes_file_name;
bool last_collection_refused = false;
}  // namespace

std::string shapes_file_name() { return open_shapes_file_name; }
bool last_collection_load_refused() { return last_collection_refused; }

int32_t colour_table_of_collection(int32_t collection, int32_t table) {
  if (collection < 0 || collection >= kCollectionCount) return table;
  const uint32_t handle = collection_header_of(collection).get(collection_header::collection_handle);
  if (handle == 0) return table;
  const int32_t count = load<int16_t>(block_of(handle) + collection_definition::clut_count.offset);
  if (table >= 0 && table < count) return table;
  static bool logged[kCollectionCount] = {};
  if (!logged[collection]) {
    logged[collection] = true;
    log_print(LOG_GFX, "shapes: collection %d has no colour table %d (it has %d); colour table 0 is drawn instead\n",
              int(collection), int(table), int(count));
  }
  return 0;
}
}  // namespace game

// initialize_shape_handler(): opens the shapes file named first in the file-name list
// (beside the application, then in the data folders) or ends the program with its alert;
// closes it at exit (shutdown_shape_handler is reached only through the exit list, so it
// goes there by its own transition vector); makes the 8-bit PixMap that get_shape_pixmap
// reuses.
VH_ROUTINE(initialize_shape_handler) {
  Frame<fs_spec::kSize> frame(self);
  const uint32_t spec = frame.local(0);
  const int16_t error = s16(self.call(get_file_spec, spec, kFileNameStrings, kShapesFileNameIndex, kFolderListStrings));
  if (error == 0) self.call(open_shapes_file, spec);
  if (error != 0 || shapes_file_refnum.get() == -1)
    self.call(alert_user, int16_t(0), kAlertStrings, kNoShapesFileMessage, error);
  self.call(atexit, routine_vector(shutdown_shape_handler));
  shape_pixmap.set(self.call_import(Import::NewPixMap));
  Ref<PixMap> pixmap{load<uint32_t>(shape_pixmap.get())};
  pixmap.set(PixMap::pixelType, int16_t(0));
  pixmap.set(PixMap::pixelSize, int16_t(8));
  pixmap.set(PixMap::cmpCount, int16_t(1));
  pixmap.set(PixMap::cmpSize, int16_t(8));
  pixmap.set(PixMap::pmReserved, uint32_t(0));
}

// open_shapes_file(FSSpec *): opens the file and reads its header table; the file open
// before is closed only after the new table was read. A table that cannot be read closes
// the new file as well, and no file is current.
VH_ROUTINE(open_shapes_file) {
  Frame<8> frame(self);
  uint32_t refnum_at = frame.local(0);
  uint32_t count_at = frame.local(4);
  const uint32_t spec = ctx.r[3];
  if (s16(self.call_import(Import::FSpOpenDF, spec, kReadPermission, refnum_at)) != 0) return;
  int16_t refnum = load<int16_t>(refnum_at);
  const std::string name = fs_spec_name(spec);
  self.call(memset, collection_headers.address(), 0, kCollectionHeaderTableBytes);
  store<int32_t>(count_at, int32_t(kCollectionHeaderTableBytes));
  if (s16(self.call_import(Import::FSRead, refnum, count_at, collection_headers.address())) != 0) {
    self.call_import(Import::FSClose, refnum);
    refnum = -1;
  }
  // The marks and the two handles are the run's own: whatever a damaged (or cut short)
  // file holds there would count as collections loaded at those handles, and as loads and
  // unloads nobody asked for. A sound file carries zeros there.
  for (int32_t i = 0; i < kCollectionCount; ++i) {
    Ref<collection_header> header = collection_header_of(i);
    header.set(collection_header::status, 0);
    header.set(collection_header::flags, 0);
    header.set(collection_header::collection_handle, 0);
    header.set(collection_header::shading_tables_handle, 0);
  }
  self.call(close_shapes_file);
  shapes_file_refnum.set(refnum);
  open_shapes_file_name = refnum != -1 ? name : std::string();
}

// close_shapes_file(): closes the current shapes file, if any.
VH_ROUTINE(close_shapes_file) {
  int16_t refnum = shapes_file_refnum.get();
  if (refnum != -1) self.call_import(Import::FSClose, refnum);
}

// shutdown_shape_handler(): the exit routine; closes the shapes file.
VH_ROUTINE(shutdown_shape_handler) { self.call(close_shapes_file); }

// load_collection(index, strip) -> true when the collection was read and its shading
// tables allocated. The 8-bit variant is read at 8 bits or when there is no 16-bit one.
// A block that cannot be read, or that fails its check, is a failed load.
VH_ROUTINE(load_collection) {
  const int32_t index = s16(ctx.r[3]);
  const bool strip = (ctx.r[4] & 0xFF) != 0;
  Ref<collection_header> header = collection_header_of(index);
  int32_t offset, length;
  if (bit_depth.get() == 8 || header.get(collection_header::offset16) == -1) {
    offset = header.get(collection_header::offset8);
    length = header.get(collection_header::length8);
  } else {
    offset = header.get(collection_header::offset16);
    length = header.get(collection_header::length16);
  }
  last_collection_refused = false;
  uint32_t block = self.call(read_handle_from_file, shapes_file_refnum.get(), offset, length);
  uint32_t shading = 0;
  int16_t error;
  if (block != 0) {
    // Stripping cuts the block at its low-level offset table: that offset must lie past the
    // definition and inside the block, and what is left must pass the check.
    int32_t cut = load<int32_t>(block_of(block) + collection_definition::low_level_shape_offset_table_offset.offset);
    bool sound = length >= int32_t(collection_definition::kSize) &&
                 (!strip || (cut >= int32_t(collection_definition::kSize) && cut <= length));
    if (sound && strip) self.call(strip_collection_handle, block);
    if (sound) {
      uint32_t kept = strip ? uint32_t(cut) : uint32_t(length);
      sound = collection_block_is_sound(block_of(block), kept);
    }
    if (!sound) {
      last_collection_refused = true;
      log_print(LOG_START | LOG_GFX, "shapes file \"%s\" is damaged: collection %d fails its check; it is not loaded\n",
                open_shapes_file_name.c_str(), int(index));
      self.call_import(Import::DisposeHandle, block);
      header.set(collection_header::collection_handle, 0);
      header.set(collection_header::shading_tables_handle, 0);
      ctx.r[3] = 0;
      return;
    }
    self.call_import(Import::MoveHHi, block);
    self.call_import(Import::HLock, block);
    header.set(collection_header::collection_handle, block);
    if (!strip) {
      int32_t tables = load<int16_t>(block_of(block) + collection_definition::clut_count.offset);
      int32_t set_size = int32_t(self.call(get_shading_table_size, int16_t(index)));
      int64_t size = int64_t(tables) * set_size + shading_table_bytes.get();
      if (size < 0 || size > INT32_MAX) {
        error = kCollectionUnreadable;
      } else {
        shading = self.call_import(Import::NewHandle, int32_t(size));
        error = s16(self.call_import(Import::MemError));
        if (error == 0) {
          self.call_import(Import::MoveHHi, shading);
          self.call_import(Import::HLock, shading);
        }
      }
    } else {
      shading = self.call_import(Import::NewHandle, 0);
      error = 0;
    }
    header.set(collection_header::shading_tables_handle, shading);
  } else {
    error = s16(self.call_import(Import::MemError));
    if (error == 0) {
      // The read failed, not the allocation: the header names bytes the open file does not
      // hold (past its end), which is the file's damage.
      error = kCollectionUnreadable;
      if (shapes_file_refnum.get() != -1) {
        last_collection_refused = true;
        log_print(LOG_START | LOG_GFX,
                  "shapes file \"%s\" is damaged: collection %d's header names %d bytes at %d, which cannot be read; "
                  "it is not loaded\n",
                  open_shapes_file_name.c_str(), int(index), int(length), int(offset));
      }
    }
  }
  if (error != 0) {
    if (block != 0) self.call_import(Import::DisposeHandle, block);
    if (shading != 0) self.call_import(Import::DisposeHandle, shading);
    header.set(collection_header::collection_handle, 0);
    header.set(collection_header::shading_tables_handle, 0);
  }
  ctx.r[3] = error == 0 ? 1 : 0;
}

// read_handle_from_file(refnum, offset, length) -> a new handle holding those bytes of the
// file, or 0 (no file, no memory, or a failed read, whose block is released).
VH_ROUTINE(read_handle_from_file) {
  const int16_t refnum = int16_t(ctx.r[3]);
  const int32_t offset = int32_t(ctx.r[4]), length = int32_t(ctx.r[5]);
  if (refnum == -1) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t block = self.call_import(Import::NewHandle, length);
  if (block == 0) {
    ctx.r[3] = 0;
    return;
  }
  self.call_import(Import::HLock, block);
  Frame<kParamBlockBytes> frame(self);
  uint32_t pb = frame.local(0);
  store<uint32_t>(pb + kIoCompletion, 0);
  store<int16_t>(pb + kIoRefNum, refnum);
  store<uint32_t>(pb + kIoBuffer, block_of(block));
  store<int32_t>(pb + kIoReqCount, length);
  store<int16_t>(pb + kIoPosMode, kFsFromStart);
  store<int32_t>(pb + kIoPosOffset, offset);
  if (s16(self.call_import(Import::PBReadSync, pb)) != 0) {
    self.call_import(Import::DisposeHandle, block);
    ctx.r[3] = 0;
    return;
  }
  self.call_import(Import::HUnlock, block);
  ctx.r[3] = block;
}

// strip_collection_handle(block): keeps the bytes before the low-level offset table; the
// low-level shape and bitmap counts become 0.
VH_ROUTINE(strip_collection_handle) {
  const uint32_t block = ctx.r[3];
  int32_t cut = load<int32_t>(block_of(block) + collection_definition::low_level_shape_offset_table_offset.offset);
  self.call_import(Import::SetHandleSize, block, cut);
  Ref<collection_definition> def{block_of(block)};
  def.set(collection_definition::low_level_shape_count, 0);
  def.set(collection_definition::bitmap_count, 0);
}

// unload_collection(header): releases both blocks; the collection is no longer loaded.
VH_ROUTINE(unload_collection) {
  Ref<collection_header> header{ctx.r[3]};
  self.call_import(Import::DisposeHandle, header.get(collection_header::collection_handle));
  self.call_import(Import::DisposeHandle, header.get(collection_header::shading_tables_handle));
  header.set(collection_header::collection_handle, 0);
}

VH_ROUTINE(lock_collection) {
  Ref<collection_header> header{ctx.r[3]};
  self.call_import(Import::MoveHHi, header.get(collection_header::collection_handle));
  self.call_import(Import::HLock, header.get(collection_header::collection_handle));
  self.call_import(Import::MoveHHi, header.get(collection_header::shading_tables_handle));
  self.call_import(Import::HLock, header.get(collection_header::shading_tables_handle));
}

VH_ROUTINE(unlock_collection) {
  Ref<collection_header> header{ctx.r[3]};
  self.call_import(Import::HUnlock, header.get(collection_header::collection_handle));
  self.call_import(Import::HUnlock, header.get(collection_header::shading_tables_handle));
}

VH_ROUTINE(collection_loaded) {
  Ref<collection_header> header{ctx.r[3]};
  ctx.r[3] = header.get(collection_header::collection_handle) != 0 ? 1 : 0;
}

// get_collection_definition(index): the loaded collection's definition (no test).
VH_ROUTINE(get_collection_definition) {
  ctx.r[3] = block_of(collection_header_of(s16(ctx.r[3])).get(collection_header::collection_handle));
}

// _get_collection_definition(index): the same, or 0 when the collection is not loaded.
VH_ROUTINE(_get_collection_definition) {
  uint32_t handle = collection_header_of(s16(ctx.r[3])).get(collection_header::collection_handle);
  ctx.r[3] = handle != 0 ? block_of(handle) : 0;
}

// get_collection_shading_tables(index, colour table): that colour table's set of tables.
VH_ROUTINE(get_collection_shading_tables) {
  const int32_t index = s16(ctx.r[3]);
  // The block holds a set for each of the collection's colour tables only.
  const int32_t table = colour_table_of_collection(index, s16(ctx.r[4]));
  int32_t set_size = int32_t(self.call(get_shading_table_size, int16_t(index)));
  uint32_t base = block_of(collection_header_of(index).get(collection_header::shading_tables_handle));
  ctx.r[3] = base + uint32_t(wrap_mul(table, set_size));
}

// get_collection_tint_tables(index, tint): tinting table `tint`, after the shading sets.
VH_ROUTINE(get_collection_tint_tables) {
  const int32_t index = s16(ctx.r[3]), tint = s16(ctx.r[4]);
  uint32_t def = self.call(get_collection_definition, int16_t(index));
  int32_t set_size = int32_t(self.call(get_shading_table_size, int16_t(index)));
  int32_t tables = load<int16_t>(def + collection_definition::clut_count.offset);
  uint32_t base = block_of(collection_header_of(index).get(collection_header::shading_tables_handle));
  ctx.r[3] = base + uint32_t(wrap_add(wrap_mul(tables, set_size), wrap_mul(tint, shading_table_bytes.get())));
}
