/*
 * Presents host folders to the guest as Mac volumes, with directory ids, working-directory numbers
 * and colon-separated names. A request first has its zero values replaced by the defaults, then
 * its directory id is turned into a host path, and names are matched against a fresh listing of
 * that folder. Ids are handed out as folders are first met and stay tied to the path in a pair of
 * maps per volume. The volumes, working directories and defaults are globals without locking, and
 * vfs_init_at must fill them before anything is looked up.
 */
#include "storage/vfs.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/host_path.h"
#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/services.h"
#include "runtime/startup.h"
#include "storage/finder_metadata.h"
#include "storage/mac_roman.h"

namespace fs = std::filesystem;

namespace {
// The entry at index i is known to the guest as -32000 - i. Entries are not removed one by one, so
// a number keeps its meaning until vfs_init_at clears the table.
struct WorkingDir {
  int16_t vrefnum;
  int32_t dir_id;
};

// Numbers at or below this are read as working directories, so a volume's own number must lie
// above it.
constexpr int kWorkingDirBase = -32000;
constexpr size_t kMaxWorkingDirs = 769;  // -32000 down to -32768

// The order of adding is the order vfs_volume_by_index counts in. Adding a volume may move the
// others in memory, so a pointer from volume_of must not be kept across vfs_add_volume.
std::vector<VfsVolume> g_volumes;
std::vector<WorkingDir> g_working_dirs;
int16_t g_default_vrefnum = kGameVRefNum;
int32_t g_default_dir_id = 0;
std::string g_application_name = "Vexhold";

// Folds ASCII letters only; accented Mac Roman letters must match byte for byte.
char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The volume a vRefNum or working-directory number means; null when none.
VfsVolume* volume_of(int16_t vrefnum) {
  if (vrefnum <= kWorkingDirBase) {
    // For example, -32003 is index 3. The subtraction is done in int, so -32768 does not overflow.
    size_t index = size_t(kWorkingDirBase - vrefnum);
    if (index >= g_working_dirs.size()) return nullptr;
    vrefnum = g_working_dirs[index].vrefnum;
  }
  // Tested after the working-directory step, so a working directory stored with volume 0 also
  // follows the default volume.
  if (vrefnum == 0) vrefnum = g_default_vrefnum;
  for (VfsVolume& v : g_volumes)
    if (v.vrefnum == vrefnum) return &v;
  return nullptr;
}

// Compares whole path components, so "/games/user2" is not within "/games/user", while a root is
// within itself. Both paths must be in normal form, because ".." is not resolved here.
bool path_within(const fs::path& p, const fs::path& root) {
  auto [root_end, p_end] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  (void)p_end;
  return root_end == root.end();
}

}  // namespace

// ---- names ----

bool vfs_name_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool vfs_entry_name_equals(const VfsEntry& entry, const std::string& mac_name) {
  return vfs_name_equal(entry.name, mac_name);
}

// The sort order of listings: folded bytes compared as unsigned, so Mac Roman bytes from 128 up
// come after ASCII, and a name that is a prefix of another comes first.
bool vfs_name_less(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = uint8_t(fold(a[i])), y = uint8_t(fold(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool vfs_hidden_host_name(const std::string& host_name, bool ignore_case) {
  std::string name = host_name;
  if (ignore_case)
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (name == "finder.tsv" || name == "finder.json" || name == "folders.tsv") return true;
  // At least one character must precede the suffix: "notes.rsrc" is hidden, a file named just
  // ".rsrc" is not.
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".rsrc") == 0;
}

namespace {
// Whether the host's file system takes names that differ only in letter case for one name:
// there "NOTES.RSRC" is the side file of "notes", and "FINDER.TSV" the metadata file.
#ifdef _WIN32
constexpr bool kHostNamesIgnoreCase = true;
#else
constexpr bool kHostNamesIgnoreCase = false;
#endif

// Names Windows gives to devices in every folder, whatever follows them after a full stop.
bool windows_device_name(const std::string& host) {
  // Cuts at the first full stop, so "con.txt" is tested as "CON"; without one, the whole name is
  // kept.
  std::string base = host.substr(0, host.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = fold(c);
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view d : kDevices)
    if (base == d) return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view digit = std::string_view(base).substr(3);
  // Besides 0 to 9, Windows also takes the superscript digits one, two and three as port numbers;
  // these are their UTF-8 bytes.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}
}  // namespace

// Turns a Mac name into one that every supported host can store as a plain file: "a/b" becomes
// "a_b" and "AUX" becomes "_AUX". Different Mac names can give the same host name, so the result
// cannot be turned back into the original.
std::string vfs_host_name(const std::string& mac_name) {
  static constexpr std::string_view kReplaced = "<>:\"/\\|?*";
  std::string host = mac_roman_to_utf8(mac_name);
  for (char& c : host)
    if (uint8_t(c) < 32 || kReplaced.find(c) != std::string_view::npos) c = '_';
  // Names the host reads as something other than a plain file of their own.
  if (host.empty()) return "_";
  if (host == "." || host == "..") host = "_" + host;
  // Names Windows keeps for devices, or would shorten (it drops a trailing full stop or
  // space), are kept from the file system on every host, so that a game folder reads the
  // same wherever it is moved.
  if (windows_device_name(host)) host = "_" + host;
  // The empty name has already returned, so back() has a character to read. "Notes." becomes
  // "Notes._".
  if (host.back() == '.' || host.back() == ' ') host += '_';
  // A name that a host ignoring case would take for a side file or a metadata file is
  // never made, on any host.
  if (vfs_hidden_host_name(host, true)) host[host.rfind('.')] = '_';
  return host;
}

// ---- paths ----

fs::path vfs_normal_path(const fs::path& p) {
  // Gives each folder one spelling, since paths serve as map keys and are compared by component.
  // The work is on the text alone apart from making the path absolute: links are not followed and
  // the path need not exist.
  if (p.empty()) return p;
  fs::path n = fs::absolute(p).lexically_normal();
  // A trailing slash leaves an empty last component: "/games/vex/" becomes "/games/vex". A bare
  // "/" has no relative part and is kept.
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

bool vfs_inside_volume_root(const fs::path& normal_path) {
  for (const VfsVolume& v : g_volumes)
    if (path_within(normal_path, v.root)) return true;
  return false;
}

// Appends to the full name instead of replacing the extension: "notes.txt" gives "notes.txt.rsrc",
// a name that vfs_hidden_host_name keeps out of listings.
fs::path vfs_resource_fork_path(const fs::path& data_path) {
  fs::path p = data_path;
  p += ".rsrc";
  return p;
}

// ---- volumes and defaults ----

void vfs_add_volume(int16_t vrefnum, const std::string& mac_name, const fs::path& root) {
  VfsVolume v;
  v.vrefnum = vrefnum;
  v.name = mac_name;
  v.root = vfs_normal_path(root);
  // The root is entered in both maps under its fixed id. The two maps must mirror each other, so
  // an entry added to one belongs in the other as well.
  v.ids_to_paths[kRootDirId] = v.root;
  v.paths_to_ids[v.root] = kRootDirId;
  // The first folder other than the root gets id 16; lower numbers are not handed out, which keeps
  // them apart from the fixed ids.
  v.next_id = 16;
  g_volumes.push_back(std::move(v));
}

// Starts over from nothing: ids and working-directory numbers given out earlier lose their
// meaning. The volumes have to be added before the default directory is set, because its id comes
// from the game volume's maps.
void vfs_init_at(const std::string& game_folder) {
  g_volumes.clear();
  g_working_dirs.clear();
  finder_metadata_reset();

  fs::path game = vfs_normal_path(platform::host_path(game_folder));
  const fs::path user_dir = platform::env_path("VH_USER_DIR");
  fs::path user = !user_dir.empty() ? user_dir : game.parent_path() / "user";
  fs::path user_root = vfs_normal_path(user / "Macintosh HD");
  try {
    // Folders that are already there are accepted, so later starts pass through here unchanged.
    fs::create_directories(user_root / "System Folder" / "Preferences");
  } catch (const fs::filesystem_error& e) {
    log_print(LOG_ALL, "vfs: cannot create the user volume: %s\n", e.what());
    throw;
  }
  vfs_add_volume(kGameVRefNum, "Vexhold", game);
  vfs_add_volume(kUserVRefNum, "Macintosh HD", user_root);
  g_default_vrefnum = kGameVRefNum;
  // Assigns an id without checking that the folder exists; if it does not, listing it simply gives
  // nothing.
  g_default_dir_id = vfs_dir_id_for_path(kGameVRefNum, game / "Vexhold");
  const std::string app = platform::env_utf8("VH_APP_NAME");
  g_application_name = utf8_to_mac_roman(!app.empty() ? app : "Vexhold");
  log_print(LOG_FILE, "vfs: game volume %s, user volume %s\n", game.string().c_str(),
            user_root.string().c_str());
}

void vfs_init() { vfs_init_at(find_game_folder()); }

std::string vfs_application_name() { return g_application_name; }
std::string vfs_application_name_utf8() { return mac_roman_to_utf8(g_application_name); }

std::optional<std::string> vfs_find_application() {
  std::optional<VfsEntry> e = vfs_find_entry(vfs_default_vrefnum(), vfs_default_dir_id(), vfs_application_name());
  if (!e) return std::nullopt;
  return platform::host_path_utf8(e->host_path);
}

int16_t vfs_default_vrefnum() { return g_default_vrefnum; }
int32_t vfs_default_dir_id() { return g_default_dir_id; }

// Resolves the zeros and working-directory numbers in a request. A directory id given by the
// caller wins over the one stored in the working directory. An unknown working-directory number is
// passed through, and volume_of then finds no volume for it.
VfsLocation vfs_apply_defaults(int16_t vrefnum, int32_t dir_id) {
  if (vrefnum <= kWorkingDirBase) {
    size_t index = size_t(kWorkingDirBase - vrefnum);
    if (index < g_working_dirs.size()) {
      if (dir_id == 0) dir_id = g_working_dirs[index].dir_id;
      vrefnum = g_working_dirs[index].vrefnum;
    }
  }
  if (vrefnum == 0) vrefnum = g_default_vrefnum;
  // The default directory belongs to the default volume only; directory 0 on another volume means
  // that volume's root.
  if (dir_id == 0) dir_id = (vrefnum == g_default_vrefnum) ? g_default_dir_id : kRootDirId;
  return {vrefnum, dir_id};
}

const VfsVolume* vfs_find_volume(int16_t vrefnum) { return volume_of(vrefnum); }

// The index counts from 1; 0 is returned when it is out of range, so 0 must not be used as a
// volume's number.
int16_t vfs_volume_by_index(int32_t index) {
  if (index <= 0 || size_t(index) > g_volumes.size()) return 0;
  return g_volumes[size_t(index) - 1].vrefnum;
}

int16_t vfs_volume_by_name(const std::string& mac_name) {
  for (const VfsVolume& v : g_volumes)
    if (vfs_name_equal(v.name, mac_name)) return v.vrefnum;
  return 0;
}

// Either output pointer may be null when the caller does not want that value; on failure neither
// is written.
bool vfs_volume_info(int16_t vrefnum, std::string* mac_name, fs::path* root) {
  const VfsVolume* v = volume_of(vrefnum);
  if (!v) return false;
  if (mac_name) *mac_name = v->name;
  if (root) *root = v->root;
  return true;
}

// ---- directory ids ----

std::optional<fs::path> vfs_host_path(int16_t vrefnum, int32_t dir_id) {
  // Succeeds for an id that was handed out, whether or not the folder still exists on the host.
  // The root's parent has no entry in the map, so it gives no path.
  VfsLocation loc = vfs_apply_defaults(vrefnum, dir_id);
  const VfsVolume* v = volume_of(loc.vrefnum);
  if (!v) return std::nullopt;
  auto it = v->ids_to_paths.find(loc.dir_id);
  if (it == v->ids_to_paths.end()) return std::nullopt;
  return it->second;
}

// Returns the folder's id, assigning one on first sight; the same normal path gives the same id on
// later calls. It does not check that the path lies inside the volume. 0 means failure.
int32_t vfs_dir_id_for_path(int16_t vrefnum, const fs::path& folder) {
  VfsVolume* v = volume_of(vrefnum);
  if (!v) return 0;
  fs::path n = vfs_normal_path(folder);
  auto it = v->paths_to_ids.find(n);
  if (it != v->paths_to_ids.end()) return it->second;
  // Stopping here keeps the increment below from overflowing a signed integer.
  if (v->next_id == INT32_MAX) {
    log_print(LOG_FILE, "vfs: volume %d has no directory ids left for %s\n", v->vrefnum, n.string().c_str());
    return 0;
  }
  int32_t id = v->next_id++;
  v->ids_to_paths[id] = n;
  v->paths_to_ids[n] = id;
  return id;
}

int32_t vfs_parent_dir_id(int16_t vrefnum, int32_t dir_id) {
  VfsLocation loc = vfs_apply_defaults(vrefnum, dir_id);
  const VfsVolume* v = volume_of(loc.vrefnum);
  std::optional<fs::path> path = vfs_host_path(loc.vrefnum, loc.dir_id);
  if (!v || !path) return 0;
  if (*path == v->root) return kRootParentId;
  // A folder that is no volume's root still never leads above the volume roots.
  fs::path parent = path->parent_path();
  // The first test catches the top of the host's file system, whose parent is itself.
  if (parent == *path || !vfs_inside_volume_root(parent)) return kRootParentId;
  return vfs_dir_id_for_path(loc.vrefnum, parent);
}

std::string vfs_folder_mac_name(const fs::path& folder) {
  fs::path n = vfs_normal_path(folder);
  std::string host = platform::host_path_utf8(n.filename());
  // A folder's Mac name is recorded in the metadata of the folder that contains it, keyed by host
  // name.
  const FolderMetadata& md = get_folder_metadata(n.parent_path());
  auto it = md.folders.find(host);
  if (it != md.folders.end()) return it->second;
  return utf8_to_mac_roman(host);
}

std::string vfs_dir_name(int16_t vrefnum, int32_t dir_id) {
  VfsLocation loc = vfs_apply_defaults(vrefnum, dir_id);
  const VfsVolume* v = volume_of(loc.vrefnum);
  std::optional<fs::path> path = vfs_host_path(loc.vrefnum, loc.dir_id);
  if (!v || !path) return {};
  // The root goes by its volume's name, which may differ from the name of the host folder.
  if (*path == v->root) return v->name;
  return vfs_folder_mac_name(*path);
}

// Returns the existing number when the same pair was registered before, so repeated requests do
// not use up the limited range. The pair is stored as given, without applying defaults.
int16_t vfs_working_dir_refnum(int16_t vrefnum, int32_t dir_id) {
  for (size_t i = 0; i < g_working_dirs.size(); ++i)
    if (g_working_dirs[i].vrefnum == vrefnum && g_working_dirs[i].dir_id == dir_id)
      return int16_t(kWorkingDirBase - int(i));
  if (g_working_dirs.size() >= kMaxWorkingDirs)
    fatal_error("vfs: no working-directory numbers left (%zu in use)", g_working_dirs.size());
  g_working_dirs.push_back({vrefnum, dir_id});
  return int16_t(kWorkingDirBase - int(g_working_dirs.size() - 1));
}

// ---- listings ----

std::vector<VfsEntry> vfs_list_directory(int16_t vrefnum, int32_t dir_id) {
  std::vector<VfsEntry> out;
  std::optional<fs::path> folder = vfs_host_path(vrefnum, dir_id);
  if (!folder) return out;
  // A folder that is not there (or is no folder) has nothing in it; only a folder that
  // exists and cannot be read is a host error.
  std::error_code ec;
  // Decides between an empty result and an error before iterating: a status that fails for another
  // reason than absence goes on to the iterator, whose exception is logged and passed on.
  fs::file_status st = fs::status(*folder, ec);
  if (st.type() == fs::file_type::not_found || (!ec && !fs::is_directory(st))) return out;
  const FolderMetadata& md = get_folder_metadata(*folder);
  try {
    for (const fs::directory_entry& de : fs::directory_iterator(*folder)) {
      std::string host = platform::host_path_utf8(de.path().filename());
      if (vfs_hidden_host_name(host, kHostNamesIgnoreCase)) continue;
      // An entry whose type cannot be read counts as a file, so one bad entry does not end the
      // listing.
      std::error_code ec;
      VfsEntry e;
      e.host_path = de.path();
      e.is_folder = de.is_directory(ec);
      if (e.is_folder) {
        auto it = md.folders.find(host);
        e.name = it != md.folders.end() ? it->second : utf8_to_mac_roman(host);
      } else if (auto it = md.files.find(host); it != md.files.end()) {
        e.name = it->second.name;
        e.type = it->second.type;
        e.creator = it->second.creator;
        e.flags = it->second.flags;
      } else {
        e.name = utf8_to_mac_roman(host);
        e.type = e.creator = kUnknownType;
      }
      out.push_back(std::move(e));
    }
  } catch (const fs::filesystem_error& e) {
    log_print(LOG_ALL, "vfs: cannot list %s: %s\n", folder->string().c_str(), e.what());
    throw;
  }
  // Hosts return entries in no fixed order; sorting gives the guest a stable one.
  std::sort(out.begin(), out.end(), [](const VfsEntry& a, const VfsEntry& b) { return vfs_name_less(a.name, b.name); });
  return out;
}

// Lists the whole folder on each call, so changes on the host are seen at once, at the cost of a
// directory read per lookup.
std::optional<VfsEntry> vfs_find_entry(int16_t vrefnum, int32_t dir_id, const std::string& mac_name) {
  for (VfsEntry& e : vfs_list_directory(vrefnum, dir_id))
    if (vfs_name_equal(e.name, mac_name)) return std::move(e);
  return std::nullopt;
}

// ---- resolution ----

VfsResolution vfs_resolve_name(int16_t vrefnum, int32_t dir_id, const std::string& name) {
  VfsResolution r;
  VfsLocation loc = vfs_apply_defaults(vrefnum, dir_id);
  std::string rest = name;

  size_t colon = name.find(':');
  if (colon != std::string::npos && colon != 0) {  // "Volume:..."
    int16_t named = vfs_volume_by_name(name.substr(0, colon));
    const VfsVolume* v = named != 0 ? volume_of(named) : nullptr;
    if (!v) {
      r.result = kNsvErr;
      return r;
    }
    rest = name.substr(colon + 1);
    if (rest.empty()) {
      // "Vexhold:" means the volume itself, expressed as an entry of that name in the root's
      // parent.
      r.spec = {v->vrefnum, kRootParentId, v->name};
      return r;
    }
    loc = {v->vrefnum, kRootDirId};
  } else if (!rest.empty() && rest[0] == ':') {
    // Only a partial path drops its leading colon: after a volume name a colon climbs
    // above the root ("Vexhold::x" names "x" in the root's parent, where nothing is).
    rest.erase(0, 1);
  }

  const VfsVolume* volume = volume_of(loc.vrefnum);
  if (!volume) {
    r.result = kNsvErr;
    return r;
  }
  if (!vfs_host_path(volume->vrefnum, loc.dir_id)) {
    r.result = kDirNFErr;
    return r;
  }
  const int16_t vref = volume->vrefnum;

  std::vector<std::string> elements;
  size_t start = 0;
  for (;;) {
    size_t c = rest.find(':', start);
    // Empty elements are kept because they mean one folder up: "a::b" splits into "a", "" and "b".
    elements.push_back(rest.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) break;
    start = c + 1;
  }
  // A single trailing colon only marks a folder, so "Data:" is left with the one element "Data".
  if (elements.size() >= 2 && elements.back().empty()) elements.pop_back();

  int32_t current = loc.dir_id;
  for (size_t i = 0; i + 1 < elements.size(); ++i) {
    if (elements[i].empty()) {
      // The root's parent (id 1) holds nothing; nothing lies above it.
      if (current <= kRootParentId) {
        r.result = kDirNFErr;
        return r;
      }
      current = vfs_parent_dir_id(vref, current);
      continue;
    }
    std::optional<VfsEntry> e = vfs_find_entry(vref, current, elements[i]);
    // Each element before the last has to be a folder; a file in that place is reported as a
    // missing directory.
    if (!e || !e->is_folder) {
      r.result = kDirNFErr;
      return r;
    }
    current = vfs_dir_id_for_path(vref, e->host_path);
  }

  const std::string& last = elements.back();
  // Filled in before the lookup, so a caller that gets kFnfErr still has the place and name of the
  // absent file, for example to create it.
  r.spec = {vref, current, last};
  if (!last.empty()) {
    r.result = vfs_find_entry(vref, current, last) ? kNoErr : kFnfErr;
    return r;
  }
  if (current <= kRootParentId) {  // the root's parent is no folder to name
    r.spec = {};
    r.result = kDirNFErr;
    return r;
  }
  // No name was left, as with ":" or an empty string, so the result describes the current
  // directory itself through its name and parent.
  r.spec.name = vfs_dir_name(vref, current);
  r.spec.parent_id = vfs_parent_dir_id(vref, current);
  return r;
}

// Gives the path a spec stands for, whether or not a file is there. The name passes through
// vfs_host_name, so "a/b" leads to "a_b" in the parent folder.
std::optional<fs::path> vfs_spec_host_path(const HostFSSpec& spec) {
  std::optional<fs::path> folder = vfs_host_path(spec.vrefnum, spec.parent_id);
  if (!folder) return std::nullopt;
  fs::path p = vfs_normal_path(*folder / platform::host_path(vfs_host_name(spec.name)));
  // The result must be a direct child of the folder and lie under a volume root. Both sides are in
  // normal form, so the comparison is exact.
  if (!vfs_inside_volume_root(p) || p.parent_path() != *folder) return std::nullopt;
  return p;
}

// ---- FSSpec ----

HostFSSpec read_fsspec(uint32_t addr) {
  // Guest layout: volume number at offset 0, parent id at 2, and the name at 6 as a length byte
  // followed by its characters.
  HostFSSpec s;
  s.vrefnum = int16_t(guest_read16(addr));
  s.parent_id = int32_t(guest_read32(addr + 2));
  s.name = read_str255(addr + 6);
  return s;
}

void write_fsspec(uint32_t addr, const HostFSSpec& spec) {
  guest_write16(addr, uint16_t(spec.vrefnum));
  guest_write32(addr + 2, uint32_t(spec.parent_id));
  // The name field has 64 bytes, one for the length and 63 for text; a longer name would run past
  // the 70-byte record into other guest memory.
  write_str255(addr + 6, spec.name.substr(0, 63));
}
