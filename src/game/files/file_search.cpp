// The game's folder-tree file search (a walk through the catalog driven by a search
// record), the searches by wad checksum and by modification date over the application's
// folder tree and a list of further folders, and three helpers of the file module: the
// application-name resource of a document, the application's own file and the Memory
// Manager's last error.
#include "game/files/files.h"

namespace game {
namespace {
constexpr int16_t kSearchFnfErr = -43;
constexpr int16_t kSearchSystemScript = -1;
constexpr uint8_t kSearchWritePermission = 2;

int16_t search_result16(uint32_t r) { return int16_t(s16(r)); }

// Folders entered below the search's start, for the depth limit (searches are not
// re-entrant, so one count serves).
int32_t g_search_depth = 0;
struct DepthGuard {
  DepthGuard() { ++g_search_depth; }
  ~DepthGuard() { --g_search_depth; }
};

// One search over the folder tree at (volume, directory) with the given flags, callback
// and callback data; the answer FSSpec is the result buffer of capacity 1.
bool search_tree(Routine& self, uint32_t answer, int16_t volume, int32_t directory, uint32_t type, uint16_t flags,
                 uint32_t callback, uint32_t data) {
  Frame<file_search_record::kSize> frame(self);
  Ref<file_search_record> record{frame.local(0)};
  std::memset(guest_span(record.address, file_search_record::kSize), 0, file_search_record::kSize);
  record.set(file_search_record::version, 0);
  record.set(file_search_record::flags, flags);
  record.set(file_search_record::search_type, kSearchCollect);
  record.set(file_search_record::vrefnum, volume);
  record.set(file_search_record::directory_id, directory);
  record.set(file_search_record::type_to_find, type);
  record.set(file_search_record::buffer, answer);
  record.set(file_search_record::max_matches, 1);
  record.set(file_search_record::callback, callback);
  record.set(file_search_record::user_data, data);
  int16_t r = search_result16(self.call(find_files, record.address));
  if (r != 0) {
    self.call(dprintf, search_failure_format.address, int32_t(r));
    return false;
  }
  return record.get(file_search_record::count) != 0;
}

// The search over the application's folder tree, then over each folder of the 'STR#'
// list (partial paths from the application's folder), until something is found.
bool search_application_folders(Routine& self, uint32_t answer, uint32_t type, int16_t list, uint32_t wanted,
                                HostRoutine in_directory) {
  Frame<2 * fs_spec::kSize + 4> frame(self);
  Ref<fs_spec> application{frame.local(0)}, folder{frame.local(fs_spec::kSize)};
  uint32_t folder_id = frame.local(2 * fs_spec::kSize);
  if (search_result16(self.call(get_my_fsspec, application.address)) != 0) return false;
  bool found = u8(self.call(in_directory, answer, application.get(fs_spec::vrefnum),
                            application.get(fs_spec::parent_id), type, wanted)) != 0;
  if (!found) {
    int16_t count = int16_t(s16(self.call(countstr, list)));
    for (int16_t i = 0; i < count && !found; ++i) {
      self.call(getpstr, temporary_string.address(), list, i);
      int16_t r = search_result16(self.call_import(Import::FSMakeFSSpec, application.get(fs_spec::vrefnum),
                                            application.get(fs_spec::parent_id), temporary_string.address(),
                                            folder.address));
      if (r == 0) {
        r = search_result16(self.call(get_directories_parID, folder.address, folder_id));
        if (r == 0) {
          found = u8(self.call(in_directory, answer, folder.get(fs_spec::vrefnum), load<int32_t>(folder_id), type,
                               wanted)) != 0;
        }
      }
      self.poll();
    }
  }
  return found;
}
}  // namespace
}  // namespace game

// find_files(record) -> OSErr: one search; the buffer is made and fitted under flag 1 and
// the matches sorted by name under flag 2. A buffer that cannot be made ends the search
// before the walk with the Memory Manager's error.
VH_ROUTINE(find_files) {
  Ref<file_search_record> record{ctx.r[3]};
  if (record.get(file_search_record::flags) & kSearchAllocateBuffer) {
    uint32_t buffer = self.call_import(Import::NewPtr, uint32_t(int32_t(record.get(file_search_record::max_matches))) *
                                                           fs_spec::kSize);
    record.set(file_search_record::buffer, buffer);
    if (buffer == 0) {
      record.set(file_search_record::count, 0);
      ctx.r[3] = uint32_t(int32_t(search_result16(self.call(memory_error))));
      return;
    }
  }
  record.set(file_search_record::count, 0);
  int16_t r = search_result16(self.call(enumerate_files, record.address, record.get(file_search_record::directory_id)));
  if (record.get(file_search_record::flags) & kSearchSortByName) {
    self.call(qsort, record.get(file_search_record::buffer), uint32_t(int32_t(record.get(file_search_record::count))),
              fs_spec::kSize, alphabetical_names_vector.vector());
  }
  if (record.get(file_search_record::flags) & kSearchAllocateBuffer) {
    self.call_import(Import::SetPtrSize, record.get(file_search_record::buffer),
                     uint32_t(int32_t(record.get(file_search_record::count))) * fs_spec::kSize);
  }
  ctx.r[3] = uint32_t(int32_t(r));
}

// enumerate_files(record, directory) -> OSErr: walks one folder in catalog order,
// entering sub-folders under flag 4 (at most kMaxSearchDepth deep), until the count
// reaches the capacity or a catalog call fails; the end of the folder (-43) answers 0.
VH_ROUTINE(enumerate_files) {
  DepthGuard depth;
  Ref<file_search_record> record{ctx.r[3]};
  int32_t directory = int32_t(ctx.r[4]);
  const uint32_t block = search_catalog_block.address, spec = search_file_spec.address;
  std::memset(guest_span(block, kCatalogBlockSize), 0, kCatalogBlockSize);
  store<int16_t>(spec, record.get(file_search_record::vrefnum));
  store<int16_t>(block + kCatVRefNum, record.get(file_search_record::vrefnum));
  store<uint32_t>(block + kCatNamePtr, spec + 6);
  search_error.set(0);
  int16_t index = 1;
  while (record.get(file_search_record::count) < record.get(file_search_record::max_matches) &&
         search_error.get() == 0) {
    store<int32_t>(block + kCatDirId, directory);
    store<int16_t>(block + kCatDirIndex, index);
    search_error.set(search_result16(self.call_import(Import::PBGetCatInfoSync, block)));
    if (search_error.get() == 0) {
      uint16_t flags = record.get(file_search_record::flags);
      if ((load<uint8_t>(block + kCatAttributes) & kCatIsFolder) && (flags & kSearchRecurse)) {
        if (g_search_depth < kMaxSearchDepth) {
          search_error.set(search_result16(self.call(enumerate_files, record.address, load<int32_t>(block + kCatDirId))));
        }
      } else {
        uint32_t type = record.get(file_search_record::type_to_find);
        if (type == kAnyFileType || type == load<uint32_t>(block + kCatFinderType)) {
          store<int16_t>(spec, load<int16_t>(block + kCatVRefNum));
          store<int32_t>(spec + 2, directory);
          uint32_t callback = record.get(file_search_record::callback);
          uint32_t second = (flags & kSearchCallbackGetsCatalog) ? block : record.get(file_search_record::user_data);
          int16_t mode = record.get(file_search_record::search_type);
          if (mode == kSearchReportOnly) {
            self.call_pointer(callback, spec, second);
          } else if (mode == kSearchCollect) {
            bool collect = callback == 0 || u8(self.call_pointer(callback, spec, second)) != 0;
            if (collect) {
              int16_t count = record.get(file_search_record::count);
              self.call_import(Import::BlockMove, spec,
                               record.get(file_search_record::buffer) + uint32_t(int32_t(count)) * fs_spec::kSize,
                               int32_t(fs_spec::kSize));
              record.set(file_search_record::count, int16_t(record.get(file_search_record::count) + 1));
            }
          }
        }
      }
    }
    ++index;
    self.poll();
  }
  int16_t r = search_error.get();
  ctx.r[3] = uint32_t(int32_t(r == kSearchFnfErr ? 0 : r));
}

// alphabetical_names(a, b) -> the order of the two FSSpecs' names, case ignored.
VH_ROUTINE(alphabetical_names) {
  ctx.r[3] = uint32_t(s16(self.call_import(Import::IUCompString, ctx.r[3] + 6, ctx.r[4] + 6)));
}

// find_wad_file_that_has_checksum(answer, type, list, checksum) -> Boolean.
VH_ROUTINE(find_wad_file_that_has_checksum) {
  uint32_t answer = ctx.r[3], type = ctx.r[4], checksum = ctx.r[6];
  int16_t list = int16_t(s16(ctx.r[5]));
  ctx.r[3] = search_application_folders(self, answer, type, list, checksum, find_wad_file_with_checksum_in_directory);
}

// find_file_with_modification_date(answer, type, list, date) -> Boolean.
VH_ROUTINE(find_file_with_modification_date) {
  uint32_t answer = ctx.r[3], type = ctx.r[4], date = ctx.r[6];
  int16_t list = int16_t(s16(ctx.r[5]));
  ctx.r[3] = search_application_folders(self, answer, type, list, date, find_file_with_modification_date_in_directory);
}

// find_wad_file_with_checksum_in_directory(answer, volume, directory, type, checksum)
// -> Boolean: the first wad file of the type in the tree whose header carries the checksum.
VH_ROUTINE(find_wad_file_with_checksum_in_directory) {
  Frame<4> frame(self);
  uint32_t checksum = frame.local(0);
  uint32_t answer = ctx.r[3], type = ctx.r[6];
  int16_t volume = int16_t(s16(ctx.r[4]));
  int32_t directory = int32_t(ctx.r[5]);
  store<uint32_t>(checksum, ctx.r[7]);
  ctx.r[3] = search_tree(self, answer, volume, directory, type, kSearchRecurse,
                         match_wad_checksum_callback_vector.vector(), checksum);
}

// find_file_with_modification_date_in_directory(answer, volume, directory, type, date)
// -> Boolean: the first file of the type in the tree with that modification date.
VH_ROUTINE(find_file_with_modification_date_in_directory) {
  uint32_t answer = ctx.r[3], type = ctx.r[6];
  int16_t volume = int16_t(s16(ctx.r[4]));
  int32_t directory = int32_t(ctx.r[5]);
  wanted_modification_date.set(ctx.r[7]);
  ctx.r[3] = search_tree(self, answer, volume, directory, type, kSearchRecurse | kSearchCallbackGetsCatalog,
                         match_modification_date_callback_vector.vector(), 0);
}

// match_wad_checksum_callback(spec, checksum pointer) -> Boolean.
VH_ROUTINE(match_wad_checksum_callback) {
  ctx.r[3] = u8(self.call(wad_file_has_checksum, ctx.r[3], load<uint32_t>(ctx.r[4])));
}

// match_modification_date_callback(spec, catalog block) -> Boolean.
VH_ROUTINE(match_modification_date_callback) {
  ctx.r[3] = load<uint32_t>(ctx.r[4] + kCatModificationDate) == wanted_modification_date.get() ? 1 : 0;
}

// get_directories_parID(folder spec, directory out) -> OSErr: the folder's own directory
// id, stored whatever the catalog answers.
VH_ROUTINE(get_directories_parID) {
  Frame<kCatalogBlockSize> frame(self);
  uint32_t block = frame.local(0);
  Ref<fs_spec> spec{ctx.r[3]};
  uint32_t directory = ctx.r[4];
  std::memset(guest_span(block, kCatalogBlockSize), 0, kCatalogBlockSize);
  store<uint32_t>(block + kCatNamePtr, spec.address + 6);
  store<int16_t>(block + kCatVRefNum, spec.get(fs_spec::vrefnum));
  store<int32_t>(block + kCatDirId, spec.get(fs_spec::parent_id));
  store<int16_t>(block + kCatDirIndex, 0);
  int16_t r = search_result16(self.call_import(Import::PBGetCatInfoSync, block));
  store<int32_t>(directory, load<int32_t>(block + kCatDirId));
  ctx.r[3] = uint32_t(int32_t(r));
}

// add_application_name_to_fsspec(spec, name) -> OSErr: the application's name as 'STR '
// -16396 in the document's resource fork (made when it has none).
VH_ROUTINE(add_application_name_to_fsspec) {
  Frame<16 + 4> frame(self);
  uint32_t info = frame.local(0), handle = frame.local(16);
  uint32_t spec = ctx.r[3], name = ctx.r[4];
  int16_t r = search_result16(self.call_import(Import::FSpGetFInfo, spec, info));
  if (r != 0) {
    ctx.r[3] = uint32_t(int32_t(r));
    return;
  }
  int16_t refnum = int16_t(s16(self.call_import(Import::FSpOpenResFile, spec, kSearchWritePermission)));
  r = search_result16(self.call_import(Import::ResError));
  if (r == kSearchFnfErr) {
    self.call_import(Import::FSpCreateResFile, spec, load<uint32_t>(info + 4), load<uint32_t>(info), kSearchSystemScript);
    r = search_result16(self.call_import(Import::ResError));
    if (r == 0) {
      refnum = int16_t(s16(self.call_import(Import::FSpOpenResFile, spec, kSearchWritePermission)));
      r = search_result16(self.call_import(Import::ResError));
    }
  }
  if (r == 0) {
    self.call_import(Import::PtrToHand, name, handle, int32_t(load<uint8_t>(name)) + 1);
    self.call_import(Import::AddResource, load<uint32_t>(handle), kApplicationNameType, kApplicationNameId,
                     application_name_resource_name.address);
    self.call_import(Import::ReleaseResource, load<uint32_t>(handle));
    self.call_import(Import::CloseResFile, refnum);
  }
  ctx.r[3] = uint32_t(int32_t(r));
}

// get_application_filedesc(spec) -> OSErr: the running application's FSSpec.
VH_ROUTINE(get_application_filedesc) { ctx.r[3] = uint32_t(int32_t(search_result16(self.call(get_my_fsspec, ctx.r[3])))); }

// memory_error() -> the Memory Manager's last result.
VH_ROUTINE(memory_error) { ctx.r[3] = uint32_t(int32_t(search_result16(self.call_import(Import::MemError)))); }
