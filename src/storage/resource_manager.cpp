// The resource file chain, resource handles, the host lookups and the application's fork.
#include "storage/resource_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host_path.h"
#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "storage/file_manager.h"
#include "storage/finder_metadata.h"
#include "storage/mac_roman.h"
#include "storage/system_resources.h"

namespace fs = std::filesystem;

namespace {

// Created on first use: patches register during static initialisation.
std::vector<std::pair<uint32_t, ResourcePatch>>& resource_patches() {
  static std::vector<std::pair<uint32_t, ResourcePatch>> patches;
  return patches;
}
// Null until set_built_in_color_tables is called, so res_get_color_table tests it before the call.
BuiltInColorTables g_built_in_color_tables = nullptr;

// Inserting or erasing a file shifts the elements, so a pointer from find_file must not be kept
// across an open or a close.
std::vector<OpenResourceFile> g_files;  // newest first
// Holds a reference number rather than an index, so it stays right when files join or leave the
// chain. 0 stands for no current file.
int16_t g_current = 0;
bool g_load = true;
int16_t g_error = 0;

// A path as its elements, taking either slash as a separator; a leading separator is an
// element of its own so that a rooted path never equals a relative one.
std::vector<std::string> path_elements(const fs::path& path) {
  const std::string text = platform::host_path_utf8(path);
  std::vector<std::string> out;
  if (!text.empty() && (text[0] == '/' || text[0] == '\\')) out.push_back("/");
  std::string part;
  for (char c : text) {
    if (c == '/' || c == '\\') {
      // Empty parts are dropped, so doubled and trailing separators make no difference: "/a//b/"
      // and "\a\b" both give "/", "a", "b".
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

// Reads a whole file; false when it cannot be opened or read.
bool read_fork_file(const fs::path& path, std::vector<uint8_t>& out) {
  FILE* f = platform::open_host_file(path, "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    out.insert(out.end(), buf, buf + n);
    // A short read means the end of the file or an error, and ferror tells which. A file of
    // exactly 65,536 bytes takes a second read, which returns 0.
    if (n < sizeof buf) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  return ok;
}

// Writes `bytes` as the whole file at `target`: into a fresh file beside it first, moved
// over the target only once complete, so that a failed write never costs the old fork.
bool write_fork_file(const fs::path& target, const std::vector<uint8_t>& bytes) {
  fs::path temp;
  FILE* f = nullptr;
  for (int i = 0; i < 100 && !f; ++i) {
    temp = target;
    temp += ".new" + (i ? std::to_string(i) : std::string());
    // The "x" mode refuses a name that exists, so a leftover or foreign file is not overwritten.
    // The names tried are ".new", ".new1" and so on up to ".new99", and an error other than EEXIST
    // ends the search at once.
    f = platform::open_host_file(temp, "wbx");
    if (!f && errno != EEXIST) return false;
  }
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a failed write. Its result counts
  // too, since buffered bytes may reach the disk only then, and the rename must not move an
  // incomplete file.
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) fs::rename(temp, target, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

OpenResourceFile* find_file(int16_t refnum) {
  for (OpenResourceFile& f : g_files)
    if (f.refnum == refnum) return &f;
  return nullptr;
}

// Index of the current file in the chain; g_files.size() when no open file is current
// (the chain seen from it is then empty).
size_t current_index() {
  // A linear search for the current number. The result is a starting index for find_in_chain,
  // whose loop does not run when it equals the size.
  for (size_t i = 0; i < g_files.size(); ++i)
    if (g_files[i].refnum == g_current) return i;
  return g_files.size();
}

// When a file holds the same type and id twice, the earlier entry wins. The pointer goes into the
// file's entry list and is no longer good once an entry is added or erased.
ResourceEntry* find_entry(OpenResourceFile& file, uint32_t type, int16_t id) {
  for (ResourceEntry& e : file.entries)
    if (e.type == type && e.id == id) return &e;
  return nullptr;
}

// First match from the current file toward older ones.
ResourceEntry* find_in_chain(uint32_t type, int16_t id) {
  for (size_t i = current_index(); i < g_files.size(); ++i)
    if (ResourceEntry* e = find_entry(g_files[i], type, id)) return e;
  return nullptr;
}

std::string mac_type_text(uint32_t type) {
  std::string mac;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint8_t c = uint8_t(type >> shift);
    mac += c < 32 || c == 127 ? '?' : char(c);
  }
  return mac_roman_to_utf8(mac);
}

// Writes the bytes held in the entries, not the current contents of their guest handles. The
// function returns nothing, so res_close_file goes on and closes the file even when writing
// failed.
void write_back(const OpenResourceFile& file) {
  std::vector<uint8_t> image;
  std::string why;
  const fs::path side = vfs_resource_fork_path(file.host_path);
  if (res_write_fork(file.entries, image, &why) != kResForkOk) {
    // The old fork stays as it was: better the resources added this run are lost than
    // the file is left holding a fork that no longer parses.
    log_print(LOG_ALL, "res: cannot write %s: %s; its resources added this run are not kept\n",
              side.string().c_str(), why.c_str());
    return;
  }
  if (!write_fork_file(side, image))
    log_print(LOG_RES, "res: cannot write %s: %s\n", side.string().c_str(), std::strerror(errno));
}

}  // namespace

// ---- state ----

const std::vector<OpenResourceFile>& res_open_files() { return g_files; }
int16_t res_current_file() { return g_current; }
bool res_load_enabled() { return g_load; }
int16_t res_error() { return g_error; }

// Keeps the host copy and the guest's ResErr in step. Going through here rather than assigning
// g_error is what lets the game see the result.
void set_res_error(int16_t err) {
  g_error = err;
  guest_write16(kResErrAddress, uint16_t(err));
}

// Changes host state only: guest memory, ResErr included, is not written. Registered patches and
// the built-in colour tables stay in place.
void resource_manager_reset() {
  g_files.clear();
  g_current = 0;
  g_load = true;
  g_error = 0;
}

// ---- opening ----

int16_t res_open_file(const fs::path& data_path) {
  const std::vector<std::string> wanted = path_elements(data_path);
  for (const OpenResourceFile& f : g_files) {
    // System files are skipped because their host_path is a label and not a real path.
    if (!f.system && path_elements(f.host_path) == wanted) {
      g_current = f.refnum;
      return f.refnum;
    }
  }
  std::vector<uint8_t> image;
  // A missing side file and a read error look the same to the caller. This happens before a
  // reference number is taken.
  if (!read_fork_file(vfs_resource_fork_path(data_path), image)) return kEofErr;
  OpenResourceFile file;
  file.refnum = new_file_refnum();
  file.host_path = data_path;
  std::string why;
  if (!res_parse_fork(image, file.entries, &why)) {
    log_print(LOG_RES, "res: %s: %s\n", vfs_resource_fork_path(data_path).string().c_str(), why.c_str());
    return kMapReadErr;
  }
  // The port's own options join the game's dialogs and menus here, in memory only.
  for (ResourceEntry& e : file.entries)
    for (const auto& [type, patch] : resource_patches())
      if (e.type == type) patch(e.id, e.data);
  log_print(LOG_RES, "res: opened %s (%zu resources) as %d\n", data_path.string().c_str(), file.entries.size(),
            int(file.refnum));
  const int16_t refnum = file.refnum;
  g_files.insert(g_files.begin(), std::move(file));
  g_current = refnum;
  return refnum;
}

void res_append_system_file(int16_t refnum, const std::string& mac_name, std::vector<ResourceEntry> entries) {
  OpenResourceFile file;
  file.refnum = refnum;
  file.host_path = platform::host_path("<system>/" + mac_roman_to_utf8(mac_name));
  file.system = true;
  file.entries = std::move(entries);
  // Goes to the back, so files added here are searched in the order they were added and after
  // those the game opens. The caller picks the number, and nothing here checks that it is unused.
  g_files.push_back(std::move(file));
}

// ---- lookups ----

uint32_t resource_get_handle(ResourceEntry& entry) {
  // An entry's handle is reused only while its master pointer is set. If the block is gone, the
  // entry gets a new handle from its host bytes and forgets the old number.
  if (entry.handle != 0 && guest_read32(entry.handle) != 0) return entry.handle;
  uint32_t handle;
  if (g_load) {
    const uint32_t size = uint32_t(entry.data.size());
    handle = new_handle(size, false);
    if (handle == 0) {
      entry.handle = 0;
      return 0;
    }
    // The master pointer is read after new_handle returns, and the copy is skipped for an empty
    // resource, which has no bytes to move.
    if (size) std::memcpy(guest_ptr(guest_read32(handle)), entry.data.data(), size);
  } else {
    handle = handle_for_block(0);
  }
  entry.handle = handle;
  // Sets the whole state rather than adding a bit, since the handle is new. res_add_resource,
  // which takes over the game's own handle, keeps the other bits.
  set_handle_state(handle, kHandleResource);
  return handle;
}

uint32_t res_get_handle(uint32_t type, int16_t id) {
  ResourceEntry* e = find_in_chain(type, id);
  return e ? resource_get_handle(*e) : 0;
}

bool res_get_bytes(uint32_t type, int16_t id, std::vector<uint8_t>& out) {
  const ResourceEntry* found = find_in_chain(type, id);
  // The second pass also reaches files newer than the current one. With the chain 130, 100, 2 and
  // 100 current, a resource held only by 130 is missed by the first pass and found here.
  for (size_t i = 0; !found && i < g_files.size(); ++i) found = find_entry(g_files[i], type, id);
  if (!found) return false;
  out = found->data;
  return true;
}

std::vector<std::vector<uint8_t>> res_get_all_bytes(uint32_t type, int16_t id) {
  std::vector<std::vector<uint8_t>> out;
  // Ignores the current file. Duplicates within one file are all returned, where the other lookups
  // stop at the first.
  for (const OpenResourceFile& f : g_files)
    for (const ResourceEntry& e : f.entries)
      if (e.type == type && e.id == id) out.push_back(e.data);
  return out;
}

// ---- start-up ----

void res_open_application_fork() {
  const std::string name = vfs_application_name();
  std::optional<VfsEntry> app = vfs_find_entry(vfs_default_vrefnum(), vfs_default_dir_id(), name);
  if (!app || app->is_folder) fatal_error("application %s not found", mac_roman_to_utf8(name).c_str());
  const int16_t refnum = res_open_file(app->host_path);
  if (refnum < 0) fatal_error("cannot open application resource fork (%d)", int(refnum));
  guest_write16(kCurApRefNumAddress, uint16_t(refnum));
  guest_write16(kCurMapAddress, uint16_t(refnum));
  // Cut to 31 bytes because the guest field is a Str31. A longer string would run over the globals
  // behind it.
  write_str255(kCurApNameAddress, name.substr(0, 31));
}

void res_open_application() {
  res_load_system();
  res_open_application_fork();
}

// ---- handler semantics ----

int16_t res_close_file(int16_t refnum) {
  size_t index = 0;
  while (index < g_files.size() && g_files[index].refnum != refnum) ++index;
  if (index == g_files.size()) {
    set_res_error(kResFNotFound);
    return kResFNotFound;
  }
  OpenResourceFile& file = g_files[index];
  // The write comes before the handles are disposed and the entry list is erased. `file` is a
  // reference into the chain and must not be used after the erase.
  if (file.changed && !file.system) write_back(file);
  file.changed = false;
  for (const ResourceEntry& e : file.entries)
    if (e.handle) dispose_handle(e.handle);
  g_files.erase(g_files.begin() + std::ptrdiff_t(index));
  // Closing a file that is not current leaves the current one alone. If system files are all that
  // remain, the first of them becomes current.
  if (g_current == refnum) g_current = g_files.empty() ? 0 : g_files.front().refnum;
  set_res_error(kNoErr);
  return kNoErr;
}

int16_t res_use_file(int16_t refnum) {
  if (refnum != 0 && !find_file(refnum)) {
    set_res_error(kResFNotFound);
    return kResFNotFound;
  }
  // 0 is turned into the System file's number without checking that such a file is open. If none
  // is, current_index finds nothing and lookups through the chain come back empty.
  g_current = refnum == 0 ? kSystemResRefNum : refnum;
  set_res_error(kNoErr);
  return kNoErr;
}

// Takes the bytes as they are at the call, so later changes in the guest block do not reach the
// entry. The entry also keeps the handle itself, which res_close_file or res_release_resource
// later disposes.
int16_t res_add_resource(uint32_t handle, uint32_t type, int16_t id, const std::string& name) {
  OpenResourceFile* file = find_file(g_current);
  if (!file) {
    set_res_error(kResFNotFound);
    return kResFNotFound;
  }
  ResourceEntry entry;
  entry.type = type;
  entry.id = id;
  // Cut to what the fork's one-byte name length can hold. Otherwise res_write_fork would refuse
  // the whole file on close.
  entry.name = name.substr(0, 255);
  entry.handle = handle;
  if (handle) {
    const uint32_t size = handle_size(handle);
    const uint32_t block = guest_read32(handle);
    // A null handle, a size of 0 or a zero master pointer adds a resource with no bytes.
    if (size && block) entry.data.assign(guest_ptr(block), guest_ptr(block) + size);
    set_handle_state(handle, uint8_t(handle_state(handle) | kHandleResource));
  }
  for (auto it = file->entries.begin(); it != file->entries.end(); ++it) {
    if (it->type == type && it->id == id) {
      file->entries.erase(it);
      break;
    }
  }
  file->entries.push_back(std::move(entry));
  file->changed = true;
  set_res_error(kNoErr);
  return kNoErr;
}

uint32_t res_get_resource(uint32_t type, int16_t id, bool current_file_only) {
  ResourceEntry* e = nullptr;
  if (current_file_only) {
    if (OpenResourceFile* f = find_file(g_current)) e = find_entry(*f, type, id);
  } else {
    e = find_in_chain(type, id);
  }
  // A resource that exists but whose handle cannot be made also gives 0, and so the same result
  // code as one that was not found.
  const uint32_t handle = e ? resource_get_handle(*e) : 0;
  log_print(LOG_RES, "%s('%s', %d) -> %08X\n", current_file_only ? "Get1Resource" : "GetResource",
            mac_type_text(type).c_str(), int(id), handle);
  set_res_error(handle ? kNoErr : kResNotFound);
  return handle;
}

// A handle that no entry holds is left alone and still reports no error. The entry keeps its host
// bytes, so the next request makes a fresh handle from them.
void res_release_resource(uint32_t handle) {
  set_res_error(kNoErr);
  if (handle == 0) return;
  for (OpenResourceFile& f : g_files) {
    for (ResourceEntry& e : f.entries) {
      if (e.handle == handle) {
        dispose_handle(handle);
        e.handle = 0;
        return;
      }
    }
  }
}

void res_set_load(bool load) { g_load = load; }

void res_create_file(const HostFSSpec& spec, uint32_t creator, uint32_t file_type) {
  set_res_error(kNoErr);
  fs::path data_path;
  const ResolvedFile existing = resolve_file_spec(spec);
  if (existing.found) {
    // A folder of that name ends the call with the last result still 0, as do the failures further
    // down, which are at most logged.
    if (existing.is_folder) return;
    data_path = existing.host_path;
  } else {
    std::optional<fs::path> path = vfs_spec_host_path(spec);
    if (!path) return;
    // Never takes over a host file that is listed under another Mac name.
    FILE* f = platform::open_host_file(*path, "wbx");
    if (!f) {
      log_print(LOG_RES, "res: cannot create %s: %s\n", path->string().c_str(), std::strerror(errno));
      return;
    }
    std::fclose(f);
    // Set once the empty data fork exists, so a failed creation leaves no Finder information
    // behind. An existing file keeps its type and creator.
    vfs_set_finder_info(spec, file_type, creator, 0);
    data_path = *path;
  }
  const fs::path side = vfs_resource_fork_path(data_path);
  std::error_code ec;
  const fs::file_status status = fs::status(side, ec);
  // Leaves alone a side file that has content, is not a regular file or cannot be measured. An
  // empty one goes on and gets a proper empty fork.
  if (fs::exists(status) && (!fs::is_regular_file(status) || fs::file_size(side, ec) != 0 || ec)) return;
  std::vector<uint8_t> empty_fork;
  // Even without resources the image is not empty: 256 bytes of header and padding plus a 30-byte
  // map, 286 in all.
  res_write_fork({}, empty_fork);
  if (!write_fork_file(side, empty_fork))
    log_print(LOG_RES, "res: cannot write %s: %s\n", side.string().c_str(), std::strerror(errno));
}

int16_t res_open_spec(const HostFSSpec& spec) {
  const ResolvedFile f = resolve_file_spec(spec);
  const int16_t result = f.found && !f.is_folder ? res_open_file(f.host_path) : kFnfErr;
  // Reference numbers and error codes share one return value, and a negative one is an error.
  set_res_error(result < 0 ? result : kNoErr);
  return result;
}

std::string res_get_ind_string(int16_t list_id, int32_t index) {
  std::vector<uint8_t> list;
  if (index < 1 || !res_get_bytes(kResTypeStringList, list_id, list) || list.size() < 2) return {};
  const uint32_t count = uint32_t(list[0]) << 8 | list[1];
  if (uint32_t(index) > count) return {};
  // A string whose length runs past the list's end, or a list that ends before the
  // string asked for, gives the empty string: the bytes after the end are not the list's.
  size_t at = 2;
  // Strings have no index table, so the walk steps over one length byte and its text at a time. In
  // 00 02 02 'H' 'i' 03 'D' 'o' 'g', index 2 moves from 2 to 5, where the length 3 ends exactly at
  // the list's 9 bytes and "Dog" is returned.
  for (int32_t i = 1; i < index; ++i) {
    if (at >= list.size()) return {};
    at += 1 + size_t(list[at]);
  }
  if (at >= list.size() || at + 1 + list[at] > list.size()) return {};
  return std::string(list.begin() + std::ptrdiff_t(at) + 1, list.begin() + std::ptrdiff_t(at) + 1 + list[at]);
}


ResourcePatchRegistration::ResourcePatchRegistration(uint32_t type, ResourcePatch patch) {
  resource_patches().emplace_back(type, patch);
}

void set_built_in_color_tables(BuiltInColorTables tables) { g_built_in_color_tables = tables; }

uint32_t res_get_color_table(int16_t id) {
  std::vector<uint8_t> data;
  if (!res_get_bytes(kResTypeColorTable, id, data)) {
    // Without a System file the tables every Macintosh has still answer.
    if (!g_built_in_color_tables || !g_built_in_color_tables(id, data)) return 0;
    log_print(LOG_RES, "GetCTable(%d): no 'clut' %d in the open files; the built-in table answers\n", id, id);
  }
  // Each call makes a separate handle that no entry records, so closing a file or
  // res_release_resource does not dispose it. Disposing it is up to the caller.
  const uint32_t handle = new_handle(uint32_t(data.size()), false);
  if (handle == 0) return 0;
  if (!data.empty()) std::memcpy(guest_ptr(guest_read32(handle)), data.data(), data.size());
  return handle;
}
