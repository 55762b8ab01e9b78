// The preferences file: opening or creating it at start-up, handing out its records as
// pointers into the wad kept in memory, writing the whole wad back, reloading it, and the
// preferences command.
#include <cstring>
#include <filesystem>
#include <string>

#include "game/files/preferences.h"
#include "runtime/memory_manager.h"
#include "runtime/log.h"
#include "storage/vfs.h"

namespace game {
namespace {
constexpr int16_t kPreferencesFnfErr = -43;
constexpr int16_t kDirFulErr = -33;

Ref<preferences_info_data> info() { return Ref<preferences_info_data>{preferences_info.get()}; }

// A copy of a preferences file that could not be read, kept beside it under a name that no
// entry of the folder has, before the file is replaced by a fresh one: the user's settings
// may still be recovered from it. The copy and the failure are logged.
void keep_damaged_preferences(uint32_t spec) {
  namespace fs = std::filesystem;
  HostFSSpec original = read_fsspec(spec);
  std::optional<VfsEntry> entry = vfs_find_entry(original.vrefnum, original.parent_id, original.name);
  if (!entry || entry->is_folder) return;
  for (int n = 0; n < 100; ++n) {
    std::string suffix = n == 0 ? std::string(" damaged") : " damaged " + std::to_string(n);
    std::string candidate = original.name.substr(0, 31 - suffix.size()) + suffix;
    HostFSSpec probe{original.vrefnum, original.parent_id, candidate};
    std::optional<fs::path> host = vfs_spec_host_path(probe);
    std::error_code ec;
    if (!host || vfs_find_entry(probe.vrefnum, probe.parent_id, candidate) || fs::exists(*host, ec)) continue;
    bool copied = fs::copy_file(entry->host_path, *host, ec);
    fs::path fork = vfs_resource_fork_path(entry->host_path);
    if (copied && fs::exists(fork, ec)) fs::copy_file(fork, vfs_resource_fork_path(*host), ec);
    if (copied) {
      log_print(LOG_START | LOG_FILE, "preferences: \"%s\" cannot be read; kept as \"%s\" before it is made anew\n",
                entry->host_path.string().c_str(), host->string().c_str());
    } else {
      log_print(LOG_START | LOG_FILE, "preferences: \"%s\" cannot be read, and no copy could be kept as \"%s\"\n",
                entry->host_path.string().c_str(), host->string().c_str());
    }
    return;
  }
  log_print(LOG_START | LOG_FILE, "preferences: \"%s\" cannot be read, and no free name is left for a copy\n",
            entry->host_path.string().c_str());
}

// After a good reload the records handed out keep their blocks: every tag of the old wad
// takes the reloaded bytes into its own block, which then moves into the new wad; a tag the
// file no longer holds at that length keeps its old bytes. The old wad then goes.
void transplant_records(Routine& self, uint32_t old_wad, uint32_t new_wad) {
  Ref<wad_data> old_w{old_wad}, new_w{new_wad};
  for (int32_t i = 0; i < old_w.get(wad_data::tag_count); ++i) {
    Ref<tag_data> old_t = Ref<tag_data>{old_w.get(wad_data::tag_array)}[i];
    uint32_t tag = old_t.get(tag_data::tag);
    int32_t length = old_t.get(tag_data::length);
    int32_t j = -1;
    for (int32_t k = 0; k < new_w.get(wad_data::tag_count); ++k) {
      if (Ref<tag_data>{new_w.get(wad_data::tag_array)}[k].get(tag_data::tag) == tag) {
        j = k;
        break;
      }
    }
    if (j < 0 || Ref<tag_data>{new_w.get(wad_data::tag_array)}[j].get(tag_data::length) != length) {
      self.call(append_data_to_wad, new_wad, tag, old_t.get(tag_data::data), length, old_t.get(tag_data::offset));
      j = -1;
      for (int32_t k = 0; k < new_w.get(wad_data::tag_count); ++k) {
        if (Ref<tag_data>{new_w.get(wad_data::tag_array)}[k].get(tag_data::tag) == tag) j = k;
      }
      if (j < 0) continue;
    }
    Ref<tag_data> new_t = Ref<tag_data>{new_w.get(wad_data::tag_array)}[j];
    uint32_t kept = old_t.get(tag_data::data), fresh = new_t.get(tag_data::data);
    if (kept == 0 || fresh == 0) continue;
    guest_move_bytes(fresh, kept, uint32_t(length));
    new_t.set(tag_data::data, kept);
    old_t.set(tag_data::data, fresh);
    self.poll();
  }
  self.call(free_wad, old_wad);
}

// The header of a preferences file as w_write_preferences_file writes it: the current wad
// version, data version 0, one wad, the version's own entry and directory sizes and no
// application data in the directory.
bool written_by_the_game(Ref<wad_header> h) {
  return h.get(wad_header::version) == kCurrentWadVersion && h.get(wad_header::data_version) == 0 &&
         h.get(wad_header::wad_count) == 1 && h.get(wad_header::application_directory_data_size) == 0 &&
         h.get(wad_header::entry_header_size) == kEntryHeaderLength &&
         h.get(wad_header::directory_entry_base_size) == kDirectoryBaseLength;
}

void report_pending_error(Routine& self) {
  Frame<4> frame(self);
  uint32_t type_out = frame.local(0);
  int16_t code = int16_t(s16(self.call(get_game_error, type_out)));
  int16_t type = load<int16_t>(type_out);
  self.call(dprintf, preferences_error_format.address, int32_t(code), int32_t(type));
  self.call(set_game_error, int16_t(0), int16_t(0));
}
}  // namespace
}  // namespace game

// initialize_preferences(): opens the preferences file and fetches the six records into
// their globals; a file that cannot be held at all is the fatal out-of-memory alert.
VH_ROUTINE(initialize_preferences) {
  uint32_t name = temporary_string.address();
  self.call(getpstr, name, kFileNameStrings, kPreferencesFileNameIndex);
  if (uint8_t(self.call(w_open_preferences_file, name, kPreferencesFileType)) == 0) {
    int16_t error = int16_t(s16(self.call(memory_error)));
    self.call(alert_user, int16_t(0), kAlertStrings, kOutOfMemoryMessage, error);
  }
  if (uint8_t(self.call(error_pending)) != 0) report_pending_error(self);
  graphics_preferences.set(self.call(get_graphics_pref_data));
  player_preferences.set(self.call(get_player_pref_data));
  input_preferences.set(self.call(get_input_pref_data));
  sound_preferences.set(self.call(get_sound_pref_data));
  network_preferences.set(self.call(w_get_data_from_preferences, kNetworkTag, int16_t(network_preferences_data::kSize),
                                    default_network_preferences_vector.vector(),
                                    validate_network_preferences_vector.vector()));
  environment_preferences.set(self.call(get_environment_pref_data));
}

// handle_preferences(): the preferences command; a confirmed dialog is written and its sound
// and environment settings applied.
VH_ROUTINE(handle_preferences) {
  self.call(write_preferences);
  uint32_t confirmed = self.call(set_preferences, preferences_pane_table.address, kPreferencesPaneCount,
                                 preferences_cancel_vector.vector());
  if (uint8_t(confirmed) != 0) {
    self.call(write_preferences);
    self.call(set_sound_manager_parameters, sound_preferences.get());
    self.call(load_environment_from_preferences);
  }
}

// write_preferences(): writes the file; a failure is reported and cleared.
VH_ROUTINE(write_preferences) {
  self.call(w_write_preferences_file);
  if (uint8_t(self.call(error_pending)) != 0) report_pending_error(self);
}

// w_open_preferences_file(name, type) -> Boolean: makes the preferences record, loads the
// file or makes it anew; true when a wad is held. A file that exists but cannot be read is
// first copied aside.
VH_ROUTINE(w_open_preferences_file) {
  uint32_t name = ctx.r[3], type = ctx.r[4];
  uint32_t record = self.call_import(Import::NewPtr, preferences_info_data::kSize);
  preferences_info.set(record);
  if (record == 0) {
    self.call(set_game_error, int16_t(0), int16_t(s16(self.call(memory_error))));
  } else {
    std::memset(guest_span(record, preferences_info_data::kSize), 0, preferences_info_data::kSize);
    uint32_t spec = info().at(preferences_info_data::spec).address;
    uint8_t length = load<uint8_t>(name);
    if (length > 63) length = 63;  // the name field holds a Str63
    guest_move_bytes(name, spec + 6, uint32_t(length) + 1);
    store<uint8_t>(spec + 6, length);
    self.call(find_preferences_location, spec);
    self.call(load_preferences);
    if (uint8_t(self.call(error_pending)) != 0) {
      Frame<4> frame(self);
      uint32_t type_out = frame.local(0);
      int16_t code = int16_t(s16(self.call(get_game_error, type_out)));
      int16_t error_type = load<int16_t>(type_out);
      int16_t kept;
      if (!(error_type == 0 && code == kPreferencesFnfErr)) keep_damaged_preferences(spec);
      if (error_type != 0) {
        kept = int16_t(s16(self.call(delete_file, spec)));
        if (kept == 0) {
          kept = int16_t(s16(self.call(create_file, spec, type)));
          if (kept == 0) {
            info().set(preferences_info_data::wad, self.call(create_empty_wad));
            self.call(set_game_error, int16_t(0), int16_t(0));
            self.call(w_write_preferences_file);
          }
        }
        self.call(set_game_error, int16_t(0), int16_t(0));
      } else if (code == kPreferencesFnfErr) {
        kept = int16_t(s16(self.call(create_file, spec, type)));
        if (kept == 0) {
          info().set(preferences_info_data::wad, self.call(create_empty_wad));
          self.call(set_game_error, int16_t(0), int16_t(0));
          self.call(w_write_preferences_file);
        }
        self.call(set_game_error, int16_t(0), kept);
      } else {
        self.call(set_game_error, error_type, code);
        kept = code;
      }
      if (kept != 0 && info().get(preferences_info_data::wad) == 0) {
        info().set(preferences_info_data::wad, self.call(create_empty_wad));
      }
    }
  }
  ctx.r[3] = preferences_info.get() != 0 && info().get(preferences_info_data::wad) != 0 ? 1 : 0;
}

// w_get_data_from_preferences(tag, size, default procedure, correction procedure) -> the
// record's data in the wad: made from defaults when missing or of another size (the new
// block cleared first), then corrected in place. No memory for the record is the fatal
// out-of-memory alert.
VH_ROUTINE(w_get_data_from_preferences) {
  uint32_t tag = ctx.r[3];
  int16_t size = int16_t(s16(ctx.r[4]));
  uint32_t default_proc = ctx.r[5], correction_proc = ctx.r[6];
  Frame<4> frame(self);
  uint32_t length = frame.local(0);
  uint32_t data = self.call(extract_type_from_wad, info().get(preferences_info_data::wad), tag, length);
  if (data == 0 || load<int32_t>(length) != int32_t(size)) {
    uint32_t block = self.call_import(Import::NewPtr, int32_t(size));
    if (block == 0) {
      int16_t error = int16_t(s16(self.call(memory_error)));
      self.call(alert_user, int16_t(0), kAlertStrings, kOutOfMemoryMessage, error);
      ctx.r[3] = 0;
      return;
    }
    std::memset(guest_span(block, uint32_t(size)), 0, uint32_t(size));
    self.call_pointer(default_proc, block);
    self.call(append_data_to_wad, info().get(preferences_info_data::wad), tag, block, int32_t(size), int32_t(0));
    self.call_import(Import::DisposePtr, block);
    data = self.call(extract_type_from_wad, info().get(preferences_info_data::wad), tag, length);
  }
  if (data != 0 && correction_proc != 0) self.call_pointer(correction_proc, data);
  ctx.r[3] = data;
}

// w_write_preferences_file(): the in-memory wad as a whole new version-2 file, written under
// a temporary name and put in place of the old file only when every write succeeded; a
// failure is left pending and the old file stays as it was.
VH_ROUTINE(w_write_preferences_file) {
  if (uint8_t(self.call(error_pending)) != 0) self.call(set_game_error, int16_t(0), int16_t(0));
  Frame<fs_spec::kSize + wad_header::kSize + directory_entry::kSize + 2> frame(self);
  uint32_t temporary = frame.local(0);
  uint32_t header = temporary + fs_spec::kSize;
  uint32_t directory = header + wad_header::kSize;
  uint32_t spec = info().at(preferences_info_data::spec).address;
  if (!temporary_file_spec(spec, temporary)) {
    self.call(set_game_error, int16_t(0), kDirFulErr);
    return;
  }
  int16_t created = int16_t(s16(self.call(create_file, temporary, kPreferencesFileType)));
  if (created != 0) {
    self.call(set_game_error, int16_t(0), created);
    return;
  }
  int16_t id = int16_t(s16(self.call(open_wad_file_for_writing, temporary)));
  if (uint8_t(self.call(error_pending)) != 0) {
    self.call(delete_file, temporary);
    return;
  }
  self.call(fill_default_wad_header, spec, kCurrentWadVersion, int16_t(0), int16_t(1), int16_t(0), header);
  bool written = false;
  if (uint8_t(self.call(write_wad_header, id, header)) != 0) {
    int32_t length = int32_t(self.call(calculate_wad_length, header, info().get(preferences_info_data::wad)));
    self.call(set_indexed_directory_offset_and_length, header, directory, int16_t(0), int32_t(wad_header::kSize),
              length, int16_t(0));
    if (uint8_t(self.call(write_wad, id, header, info().get(preferences_info_data::wad), int32_t(wad_header::kSize))) !=
        0) {
      Ref<wad_header>{header}.set(wad_header::directory_offset, int32_t(wad_header::kSize) + length);
      if (uint8_t(self.call(write_wad_header, id, header)) != 0) {
        written = uint8_t(self.call(write_directorys, id, header, directory)) != 0;
      }
    }
  }
  self.call(close_wad_file, id);
  int16_t replaced = finish_temporary_file(self, temporary, spec, written && uint8_t(self.call(error_pending)) == 0);
  if (replaced != 0) self.call(set_game_error, int16_t(0), replaced);
}

// load_preferences(): reads the file's wad. A failed read keeps the wad held and leaves its
// error pending; a good one replaces it, the records handed out keeping their blocks.
VH_ROUTINE(load_preferences) {
  Frame<wad_header::kSize> frame(self);
  uint32_t header = frame.local(0);
  uint32_t spec = info().at(preferences_info_data::spec).address;
  int16_t id = int16_t(s16(self.call(open_wad_file_for_reading, spec)));
  if (uint8_t(self.call(error_pending)) != 0) return;
  uint32_t wad = 0;
  if (uint8_t(self.call(read_wad_header, id, header)) != 0) {
    if (written_by_the_game(Ref<wad_header>{header})) {
      wad = self.call(read_indexed_wad_from_file, id, header, int16_t(0), false);
    } else {
      // Older wad versions and other layouts hold records the game would take at the wrong
      // sizes and places: such a file is damaged, and is kept aside and made anew.
      log_print(LOG_START | LOG_FILE,
                "preferences: the file is of wad version %d, data version %d, %d wads, sizes %d/%d/%d, which the game "
                "does not write\n",
                Ref<wad_header>{header}.get(wad_header::version), Ref<wad_header>{header}.get(wad_header::data_version),
                Ref<wad_header>{header}.get(wad_header::wad_count),
                Ref<wad_header>{header}.get(wad_header::application_directory_data_size),
                Ref<wad_header>{header}.get(wad_header::entry_header_size),
                Ref<wad_header>{header}.get(wad_header::directory_entry_base_size));
      self.call(set_game_error, error_type_game, error_unknown_wad_version);
    }
  }
  self.call(close_wad_file, id);
  if (wad == 0) return;
  uint32_t old_wad = info().get(preferences_info_data::wad);
  if (old_wad != 0) transplant_records(self, old_wad, wad);
  info().set(preferences_info_data::wad, wad);
}
