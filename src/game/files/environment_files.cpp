// The environment files: opening the map, physics, shapes and sounds files that the
// environment record names (finding them again by checksum or date, else the defaults),
// the default map and physics files, and the list of candidate files that the environment
// pane offers in its pop-ups.
#include <cstring>

#include "game/files/preferences.h"
#include "runtime/memory_manager.h"

namespace game {
namespace {
constexpr int16_t kFnfErr = -43;

int16_t result16(uint32_t r) { return int16_t(s16(r)); }

// A record's FSSpec names one file of one folder: a name that is empty, longer than a Mac
// file name, or a partial path (a colon) did not come from the game and is not followed.
bool plain_file_name(uint32_t spec) {
  uint8_t length = load<uint8_t>(spec + 6);
  if (length == 0 || length > 31) return false;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t c = load<uint8_t>(spec + 7 + i);
    if (c == ':' || c == 0) return false;
  }
  return true;
}

// FSMakeFSSpec from the record's spec into `local`: the File Manager's result, fnfErr
// without a call when the record's name is not a plain file name.
int16_t make_spec(Routine& self, uint32_t record_spec, uint32_t local) {
  if (!plain_file_name(record_spec)) return kFnfErr;
  Ref<fs_spec> s{record_spec};
  return result16(self.call_import(Import::FSMakeFSSpec, s.get(fs_spec::vrefnum), s.get(fs_spec::parent_id),
                                   s.address + 6, local));
}

// The shapes or sounds step: the record's file, else the file of that date in the game's
// folders, else the default file written into the record. The spec to open.
uint32_t dated_file(Routine& self, uint32_t record_spec, uint32_t local, uint32_t type, uint32_t date,
                    int16_t default_index) {
  if (make_spec(self, record_spec, local) == 0) return local;
  if (uint8_t(self.call(find_file_with_modification_date, local, type, kFolderListStrings, date)) != 0) return local;
  self.call(get_file_spec, record_spec, kFileNameStrings, default_index, kFolderListStrings);
  return record_spec;
}

Ref<extension_data> extension(int32_t index) { return Ref<extension_data>{extensions.get()}[uint32_t(index)]; }
}  // namespace
}  // namespace game

// load_environment_from_preferences(): opens the map, shapes, physics and sounds files of
// the environment record, in that order.
VH_ROUTINE(load_environment_from_preferences) {
  Frame<fs_spec::kSize> frame(self);
  uint32_t local = frame.local(0);
  Ref<environment_preferences_data> e{environment_preferences.get()};

  if (make_spec(self, e.at(environment_preferences_data::map_file).address, local) == 0) {
    self.call(set_map_file, local);
  } else if (uint8_t(self.call(find_wad_file_that_has_checksum, local, kMapFileType, kFolderListStrings,
                               e.get(environment_preferences_data::map_checksum))) != 0) {
    self.call(set_map_file, local);
  } else {
    self.call(set_to_default_map);
  }

  uint32_t shapes = dated_file(self, e.at(environment_preferences_data::shapes_file).address, local, kShapesFileType,
                               e.get(environment_preferences_data::shapes_modification_date), kShapesFileNameIndex);
  self.call(open_shapes_file, shapes);

  // A physics file found neither way: the default physics file becomes the current one, as
  // the map's default does, but nothing is imported here, so the physics model in use stays
  // until the next import reads the file now named.
  if (make_spec(self, e.at(environment_preferences_data::physics_file).address, local) == 0 ||
      uint8_t(self.call(find_wad_file_that_has_checksum, local, kPhysicsFileType, kFolderListStrings,
                        e.get(environment_preferences_data::physics_checksum))) != 0) {
    self.call(set_physics_file, local);
    self.call(import_definition_structures);
  } else {
    self.call(set_to_default_physics_file);
  }

  uint32_t sounds = dated_file(self, e.at(environment_preferences_data::sounds_file).address, local, kSoundsFileType,
                               e.get(environment_preferences_data::sounds_modification_date), kSoundsFileNameIndex);
  self.call(open_sound_file, sounds);
}

// get_file_modification_date(spec) -> the file's modification date, 0 when the catalog
// call fails.
VH_ROUTINE(get_file_modification_date) {
  Ref<fs_spec> spec{ctx.r[3]};
  Frame<kCatalogBlockSize> frame(self);
  uint32_t pb = frame.local(0);
  std::memset(guest_span(pb, kCatalogBlockSize), 0, kCatalogBlockSize);
  store<uint32_t>(pb + kCatNamePtr, spec.address + 6);
  store<int16_t>(pb + kCatVRefNum, spec.get(fs_spec::vrefnum));
  store<int32_t>(pb + kCatDirId, spec.get(fs_spec::parent_id));
  store<int16_t>(pb + kCatDirIndex, 0);
  int16_t r = result16(self.call_import(Import::PBGetCatInfoSync, pb));
  ctx.r[3] = r == 0 ? load<uint32_t>(pb + kCatModificationDate) : 0;
}

// allocate_extensions_memory() -> Boolean: the empty file list; false when memory is short.
VH_ROUTINE(allocate_extensions_memory) {
  extension_count.set(0);
  extension_file_specs.set(self.call_import(Import::NewPtr, uint32_t(kMaximumExtensions) * fs_spec::kSize));
  extensions.set(self.call_import(Import::NewPtr, uint32_t(kMaximumExtensions) * extension_data::kSize));
  if (extension_file_specs.get() != 0 && extensions.get() != 0) {
    ctx.r[3] = 1;
    return;
  }
  if (extension_file_specs.get() != 0) self.call_import(Import::DisposePtr, extension_file_specs.get());
  if (extensions.get() != 0) self.call_import(Import::DisposePtr, extensions.get());
  extension_file_specs.set(0);
  extensions.set(0);
  ctx.r[3] = 0;
}

// free_extensions_memory(): releases the file list.
VH_ROUTINE(free_extensions_memory) {
  self.call_import(Import::DisposePtr, extensions.get());
  self.call_import(Import::DisposePtr, extension_file_specs.get());
  extensions.set(0);
  extension_file_specs.set(0);
  extension_count.set(0);
}

// file_is_extension_and_add_callback(spec, catalog block) -> false: lists a map, physics,
// parent-checksum, shapes or sounds file, up to 32 of them.
VH_ROUTINE(file_is_extension_and_add_callback) {
  uint32_t spec = ctx.r[3], pb = ctx.r[4];
  ctx.r[3] = 0;
  if (extension_count.get() == kMaximumExtensions || extensions.get() == 0 || extension_file_specs.get() == 0) return;
  uint32_t type = load<uint32_t>(pb + kCatFinderType);
  uint32_t checksum = 0, parent = 0;
  switch (type) {
    case kParentChecksumFileType:
      checksum = self.call(read_wad_file_checksum, spec);
      if (checksum == 0xFFFFFFFF) return;
      parent = self.call(read_wad_file_parent_checksum, spec);
      break;
    case kMapFileType:
    case kPhysicsFileType:
      checksum = self.call(read_wad_file_checksum, spec);
      if (checksum == 0xFFFFFFFF) return;
      break;
    case kShapesFileType:
    case kSoundsFileType:
      checksum = load<uint32_t>(pb + kCatModificationDate);
      break;
    default:
      return;
  }
  int16_t index = extension_count.get();
  guest_move_bytes(spec, extension_file_specs.get() + uint32_t(index) * fs_spec::kSize, fs_spec::kSize);
  Ref<extension_data> entry = extension(index);
  entry.set(extension_data::type, type);
  entry.set(extension_data::checksum, checksum);
  entry.set(extension_data::parent_checksum, parent);
  extension_count.set(int16_t(index + 1));
  ctx.r[3] = 0;
}

// build_extensions_list(): searches every folder of the folder list.
VH_ROUTINE(build_extensions_list) {
  Frame<2 * fs_spec::kSize + 4> frame(self);
  uint32_t application = frame.local(0), folder = application + fs_spec::kSize, directory = folder + fs_spec::kSize;
  self.call(get_my_fsspec, application);
  int16_t count = result16(self.call(countstr, kFolderListStrings));
  for (int16_t i = 0; i < count; ++i) {
    uint32_t path = temporary_string.address();
    self.call(getpstr, path, kFolderListStrings, i);
    Ref<fs_spec> app{application};
    int16_t r = result16(self.call_import(Import::FSMakeFSSpec, app.get(fs_spec::vrefnum), app.get(fs_spec::parent_id),
                                          path, folder));
    if (r == 0) {
      int16_t e = result16(self.call(get_directories_parID, folder, directory));
      if (e != 0) {
        self.call(dprintf, extension_folder_format.address, int32_t(e));
      } else {
        Ref<fs_spec>{folder}.set(fs_spec::parent_id, load<int32_t>(directory));
        self.call(search_from_directory, folder);
      }
    }
    self.poll();
  }
}

// search_from_directory(folder): every file of the folder and its sub-folders goes to the
// list's callback.
VH_ROUTINE(search_from_directory) {
  Ref<fs_spec> folder{ctx.r[3]};
  Frame<file_search_record::kSize> frame(self);
  Ref<file_search_record> search{frame.local(0)};
  std::memset(guest_span(search.address, file_search_record::kSize), 0, file_search_record::kSize);
  search.set(file_search_record::version, 0);
  search.set(file_search_record::flags, uint16_t(kSearchRecurse | kSearchCallbackGetsCatalog));
  search.set(file_search_record::search_type, kSearchReportOnly);
  search.set(file_search_record::vrefnum, folder.get(fs_spec::vrefnum));
  search.set(file_search_record::directory_id, folder.get(fs_spec::parent_id));
  search.set(file_search_record::type_to_find, kAnyFileType);
  search.set(file_search_record::buffer, 0);
  search.set(file_search_record::max_matches, kMaximumExtensions);
  search.set(file_search_record::count, 0);
  search.set(file_search_record::callback, file_is_extension_and_add_callback_vector.vector());
  search.set(file_search_record::user_data, 0);
  self.call(find_files, search.address);
}

// fill_in_popup_with_filetype(dialog, item, type, value): the listed files of the type,
// the last one whose checksum or date is the value selected; an empty physics pop-up
// offers the default physics file, which becomes the current one.
VH_ROUTINE(fill_in_popup_with_filetype) {
  uint32_t dialog = ctx.r[3];
  int16_t item = int16_t(s16(ctx.r[4]));
  uint32_t type = ctx.r[5], value = ctx.r[6];
  uint32_t menu = self.call(get_popup_menu_handle, dialog, item);
  while (result16(self.call_import(Import::CountMItems, menu)) != 0) {
    self.call_import(Import::DeleteMenuItem, menu, int16_t(1));
    self.poll();
  }
  int16_t selection = -1;
  for (int16_t i = 0; i < extension_count.get(); ++i) {
    if (extension(i).get(extension_data::type) == type) {
      self.call_import(Import::AppendMenu, menu, popup_placeholder_text.address);
      int16_t last = result16(self.call_import(Import::CountMItems, menu));
      self.call_import(Import::SetMenuItemText, menu, last, extension_file_specs.get() + uint32_t(i) * fs_spec::kSize + 6);
      if (extension(i).get(extension_data::checksum) == value) selection = last;
    }
    self.poll();
  }
  if (result16(self.call_import(Import::CountMItems, menu)) == 0 && type == kPhysicsFileType) {
    self.call(set_to_default_physics_file);
    uint32_t text = temporary_string.address();
    self.call(getpstr, text, kEnvironmentPopupStrings, kDefaultPhysicsItemIndex);
    self.call_import(Import::AppendMenu, menu, text);
    selection = 1;
  }
  Frame<16> frame(self);
  uint32_t kind = frame.local(0), handle = frame.local(4), box = frame.local(8);
  self.call_import(Import::GetDialogItem, dialog, item, kind, handle, box);
  uint32_t control = load<uint32_t>(handle);
  self.call_import(Import::SetControlMaximum, control, result16(self.call_import(Import::CountMItems, menu)));
  self.call_import(Import::SetControlValue, control, int16_t(selection == -1 ? 1 : selection));
}

// find_checksum_and_file_spec_from_dialog(dialog, item, type, spec out) -> the checksum or
// date of the file chosen in the pop-up; 0, the spec untouched, when no listed file is it.
VH_ROUTINE(find_checksum_and_file_spec_from_dialog) {
  uint32_t dialog = ctx.r[3];
  int16_t item = int16_t(s16(ctx.r[4]));
  uint32_t type = ctx.r[5], out = ctx.r[6];
  Frame<16> frame(self);
  uint32_t kind = frame.local(0), handle = frame.local(4), box = frame.local(8);
  self.call_import(Import::GetDialogItem, dialog, item, kind, handle, box);
  int16_t n = result16(self.call_import(Import::GetControlValue, load<uint32_t>(handle)));
  uint32_t result = 0;
  for (int16_t i = 0; i < extension_count.get(); ++i) {
    if (extension(i).get(extension_data::type) == type) {
      --n;
      if (n == 0) {
        guest_move_bytes(extension_file_specs.get() + uint32_t(i) * fs_spec::kSize, out, fs_spec::kSize);
        result = extension(i).get(extension_data::checksum);
        break;
      }
    }
    self.poll();
  }
  ctx.r[3] = result;
}

// get_default_map_spec(spec out): the default map file, looked up once; none is fatal.
VH_ROUTINE(get_default_map_spec) {
  uint32_t out = ctx.r[3];
  if (default_map_spec_pending.get() != 0) {
    int16_t r = result16(
        self.call(get_file_spec, default_map_spec.address(), kFileNameStrings, kMapFileNameIndex, kFolderListStrings));
    if (r != 0) self.call(alert_user, int16_t(0), kAlertStrings, kNoDefaultMapMessage, r);
    default_map_spec_pending.set(0);
  }
  guest_move_bytes(default_map_spec.address(), out, fs_spec::kSize);
}

// get_default_physics_spec(spec out): the default physics file, looked up once; when it
// is nowhere, the name beside the application.
VH_ROUTINE(get_default_physics_spec) {
  uint32_t out = ctx.r[3];
  if (default_physics_spec_pending.get() != 0) {
    uint32_t spec = default_physics_spec.address();
    int16_t r = result16(self.call(get_file_spec, spec, kFileNameStrings, kPhysicsFileNameIndex, kFolderListStrings));
    if (r != 0) {
      self.call(get_my_fsspec, spec);
      self.call(getpstr, spec + 6, kFileNameStrings, kPhysicsFileNameIndex);
    }
    default_physics_spec_pending.set(0);
  }
  guest_move_bytes(default_physics_spec.address(), out, fs_spec::kSize);
}
