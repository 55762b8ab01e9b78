// The virtual file system: the Mac OS view of the game's files over host folders. Two
// volumes (-1 "Vexhold" over the game folder, -2 "Macintosh HD" over the user folder),
// directory ids and working-directory numbers handed out for the run, listings with Mac
// names, types and creators from the folders' Finder metadata, path resolution, and the
// host form of a Mac name. Everything that touches a host file for the game goes through
// here. Main thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Result codes of the file services.
constexpr int16_t kNoErr = 0;
constexpr int16_t kDskFulErr = -34;
constexpr int16_t kNsvErr = -35;
constexpr int16_t kIoErr = -36;
constexpr int16_t kEofErr = -39;
constexpr int16_t kPosErr = -40;
constexpr int16_t kFnfErr = -43;
constexpr int16_t kDupFNErr = -48;
constexpr int16_t kRfNumErr = -51;
constexpr int16_t kWrPermErr = -61;
constexpr int16_t kDirNFErr = -120;

constexpr int16_t kGameVRefNum = -1;
constexpr int16_t kUserVRefNum = -2;
constexpr int32_t kRootDirId = 2;
constexpr int32_t kRootParentId = 1;
constexpr uint32_t kUnknownType = 0x3F3F3F3F;  // "????"

// One virtual volume.
struct VfsVolume {
  int16_t vrefnum = 0;
  std::string name;            // Mac name (Mac OS Roman)
  std::filesystem::path root;  // absolute, lexically normal
  std::map<int32_t, std::filesystem::path> ids_to_paths;
  std::map<std::filesystem::path, int32_t> paths_to_ids;
  int32_t next_id = 16;
};

// One listed file or folder. Folders carry type, creator and flags 0; a file without
// metadata carries "????" and "????".
struct VfsEntry {
  std::string name;  // Mac name (Mac OS Roman)
  std::filesystem::path host_path;
  bool is_folder = false;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint16_t flags = 0;
};

// The host form of an FSSpec. The name may be of any length.
struct HostFSSpec {
  int16_t vrefnum = 0;
  int32_t parent_id = 0;
  std::string name;  // Mac name (Mac OS Roman)
};

// Sets up both volumes and the defaults from find_game_folder(), VH_USER_DIR and
// VH_APP_NAME (declared in runtime/services.h). Ends the process through the exception
// path when the user volume's folders cannot be created.
// vfs_init_at does the same for a given game folder, forgetting every volume, directory
// id, working directory and cached metadata first (tests start afresh with it).
void vfs_init_at(const std::string& game_folder);

// Appends a volume whose root gets directory id 2; its next new folder gets 16.
void vfs_add_volume(int16_t vrefnum, const std::string& mac_name, const std::filesystem::path& root);

int16_t vfs_default_vrefnum();
int32_t vfs_default_dir_id();
// vfs_application_name() is declared in runtime/services.h: Mac OS Roman bytes.

// The volume and directory a call means: a working-directory number stands for its
// entry (its directory used when `dir_id` is 0); vRefNum 0 is the default volume;
// directory id 0 is the default directory on the default volume and the root elsewhere.
// A working-directory number outside the table is left as it is (it names no volume).
struct VfsLocation {
  int16_t vrefnum;
  int32_t dir_id;
};
VfsLocation vfs_apply_defaults(int16_t vrefnum, int32_t dir_id);

// The volume of a vRefNum (0: the default one) or working-directory number; null when none.
const VfsVolume* vfs_find_volume(int16_t vrefnum);
// vRefNum of the index-th volume (1-based, in the order added); 0 when out of range.
int16_t vfs_volume_by_index(int32_t index);
// vRefNum of the volume with that Mac name (ASCII case ignored); 0 when none.
int16_t vfs_volume_by_name(const std::string& mac_name);
// The volume's Mac name and host root; false when there is no such volume.
bool vfs_volume_info(int16_t vrefnum, std::string* mac_name, std::filesystem::path* root);

// Host folder of a directory id (defaults applied); nullopt when the volume or the id is
// unknown (id 1, the parent of a root, has no folder).
std::optional<std::filesystem::path> vfs_host_path(int16_t vrefnum, int32_t dir_id);
// Directory id of a host folder on a volume, handed out on first sight; 0 when the
// volume is unknown.
int32_t vfs_dir_id_for_path(int16_t vrefnum, const std::filesystem::path& folder);
// Parent's directory id: 1 for a root (and for a folder whose parent lies outside every
// volume root); 0 when the volume or the folder is unknown.
int32_t vfs_parent_dir_id(int16_t vrefnum, int32_t dir_id);
// Mac name of a folder: the volume's name for a root; "" when unknown.
std::string vfs_dir_name(int16_t vrefnum, int32_t dir_id);
// Mac name of a host folder from its parent folder's metadata, else its host name.
std::string vfs_folder_mac_name(const std::filesystem::path& folder);
// Working-directory number of the pair (stored as given, without defaults): the existing
// one, or a new one (-32000 - index). Fatal past the 769 numbers that exist.
int16_t vfs_working_dir_refnum(int16_t vrefnum, int32_t dir_id);

// The folder's files and sub-folders, read from the host afresh, without the metadata
// files and resource side files, in vfs_name_less order; empty when the folder is
// unknown or its host folder is missing. A folder that exists but cannot be read ends the
// process through the exception path.
std::vector<VfsEntry> vfs_list_directory(int16_t vrefnum, int32_t dir_id);
// First listed entry whose Mac name equals `mac_name`; nullopt when none.
std::optional<VfsEntry> vfs_find_entry(int16_t vrefnum, int32_t dir_id, const std::string& mac_name);

// Mac name rule: same length and equal bytes after folding a-z to A-Z (nothing else).
bool vfs_name_equal(const std::string& a, const std::string& b);
bool vfs_entry_name_equals(const VfsEntry& entry, const std::string& mac_name);
// Listing order: folded names as unsigned bytes, a shorter prefix first.
bool vfs_name_less(const std::string& a, const std::string& b);

// Resolves a name or a Mac path (full "Volume:a:b", partial ":a:b", or a plain name)
// against a volume and directory. Results: 0; -35 unknown volume; -120 a directory
// without a folder, a path element that is no folder, or a path above a volume's root;
// -43 the last element is missing (the spec is filled all the same).
struct VfsResolution {
  HostFSSpec spec;
  int16_t result = kNoErr;
};
VfsResolution vfs_resolve_name(int16_t vrefnum, int32_t dir_id, const std::string& name);

// Host file name for a Mac name: UTF-8, with bytes below 32 and < > : " / \ | ? *
// replaced by "_". A result that would name something else than a plain file of its own
// ("", ".", "..", a metadata file name, or a name ending in ".rsrc") is escaped too, so
// it can never address a folder, its parent, the metadata or another file's side file;
// so is one Windows would read otherwise on any host: a device name such as "CON",
// "nul.txt" or "COM1" gets "_" in front, a name ending in a full stop or a space gets
// "_" appended.
std::string vfs_host_name(const std::string& mac_name);
// Host path where a file of the spec is created: the spec's folder joined with
// vfs_host_name. Nullopt when the folder is unknown or the path would lie outside every
// volume root; callers answer -120 then.
std::optional<std::filesystem::path> vfs_spec_host_path(const HostFSSpec& spec);
// Host path of a data fork's resource fork: ".rsrc" appended to the last element.
std::filesystem::path vfs_resource_fork_path(const std::filesystem::path& data_path);
// True for the names listings skip: the metadata files and "*.rsrc" side files, their
// letter case compared or ignored as `ignore_case` says. Listings ignore it where the
// host's file system does; the host-name rule always does.
bool vfs_hidden_host_name(const std::string& host_name, bool ignore_case);

// Absolute, lexically normal, without a trailing separator: the form in which host
// folders are compared and stored.
std::filesystem::path vfs_normal_path(const std::filesystem::path& p);
// True when the (normal) path is a volume's root or lies below one.
bool vfs_inside_volume_root(const std::filesystem::path& normal_path);

// FSSpec in guest memory: +0 vRefNum, +2 parID, +6 Str63. Reading takes any length byte;
// writing cuts the name to 63 bytes.
HostFSSpec read_fsspec(uint32_t addr);
void write_fsspec(uint32_t addr, const HostFSSpec& spec);
