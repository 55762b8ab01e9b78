// The import itself: the disc's checks, the copy of the game's folders with their Finder
// metadata, the soundtrack, and the staging folders renamed into place. Runs on the
// setup's worker thread.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <set>
#include <string_view>

#include "runtime/log.h"
#include "runtime/sha1.h"
#include "platform/host_names.h"
#include "platform/host_path.h"
#include "storage/cd_image.h"
#include "storage/finder_metadata.h"
#include "storage/mac_roman.h"
#include "storage/setup.h"
#include "storage/vfs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameFolder = "game";
constexpr const char* kSoundtrackFolder = "cdaudio";
constexpr const char* kPartialSuffix = ".partial";
// The progress bar, in thousandths: reading the data track fills it to 200; one walk of
// the catalog (which can take seconds on a huge one) moves it on to kCopyStart, and the
// copy to kCopyEnd.
constexpr int32_t kListingStart = 200;
constexpr int32_t kCopyStart = 220;
constexpr int32_t kCopyEnd = 600;

// Mac names as the catalog's lookup compares them: ASCII letters without regard to case,
// every other byte exactly. Of two names in a folder equal so, only the first can be found.
std::string ascii_fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

void note_copy_damage(const HfsVolume& volume, const std::string& text) {
  if (volume.damage.empty()) volume.damage = text;
}

std::string damaged_text(const HfsVolume& volume) { return "the image is damaged: " + volume.damage; }

// Whether the folder `id`, named `name`, may be followed from `depth`; notes the damage
// when it may not.
bool may_enter(const HfsVolume& volume, uint32_t id, const std::string& name, const std::set<uint32_t>& seen,
               uint32_t depth) {
  if (seen.count(id)) {
    note_copy_damage(volume,
                     "the catalog leads back into a folder met before (at \"" + mac_roman_to_utf8(name) + "\")");
    return false;
  }
  if (depth > kSetupMaxFolderDepth) {
    note_copy_damage(volume, "folders nest more than " + std::to_string(kSetupMaxFolderDepth) + " deep (at \"" +
                                 mac_roman_to_utf8(name) + "\")");
    return false;
  }
  return true;
}

void add_file(SetupTreeSize& size, const HfsFileRecord& record) {
  ++size.files;
  size.fork_bytes += uint64_t(record.data_length()) + record.resource_length();
}

// The records of folder `folder_id` that a lookup by name finds: of the records whose names
// the catalog's lookup takes for one, the first, in leaf order. References, not copies: a
// walk down a deep tree holds one such list per level.
std::vector<HfsCatalogRef> findable_refs(const HfsVolume& volume, const HfsCatalogListing& listing,
                                         uint32_t folder_id) {
  std::vector<HfsCatalogRef> refs;
  std::set<std::string> names_seen;
  for (const HfsCatalogRef& ref : listing.folder(folder_id))
    if (names_seen.insert(ascii_fold(hfs_catalog_name(volume, ref))).second) refs.push_back(ref);
  return refs;
}

// Whether the folder record `folder` holds as many folder and file records as its valence
// counts; notes the damage when not. A folder that holds fewer has lost records that a
// copy would leave out without a word, though its leaf chain agrees with itself.
bool valence_agrees(const HfsVolume& volume, const HfsCatalogListing& listing, const HfsCatalogItem& folder) {
  const size_t held = listing.folder(folder.record.folder_id()).size();
  if (held == folder.record.valence()) return true;
  note_copy_damage(volume, "the folder \"" + mac_roman_to_utf8(folder.name) + "\" holds " + std::to_string(held) +
                               " folders and files, but its valence counts " + std::to_string(folder.record.valence()));
  return false;
}

// `depth` is the folder's own level, as the copy counts it. Every folder entered below it
// must hold what its valence counts.
void measure_tree(const HfsVolume& volume, const HfsCatalogListing& listing, uint32_t folder_id,
                  std::set<uint32_t>& seen, uint32_t depth, SetupTreeSize& size) {
  seen.insert(folder_id);
  for (const HfsCatalogRef& ref : findable_refs(volume, listing, folder_id)) {
    const HfsCatalogItem item = hfs_catalog_item(volume, ref);
    const HfsFileRecord& record = item.record;
    if (record.is_folder()) {
      if (may_enter(volume, record.folder_id(), item.name, seen, depth + 1) && valence_agrees(volume, listing, item))
        measure_tree(volume, listing, record.folder_id(), seen, depth + 1, size);
    } else if (record.record_type() == kHfsFileRecord) {
      add_file(size, record);
    }
  }
}

// The number of the first host name not yet taken in its folder: 1 for `wanted` itself, n
// for `wanted` with "~n" appended; takes that name and its ".rsrc" side-file name.
uint32_t take_unique_name(const std::string& wanted, std::set<std::string>& taken) {
  using platform::host_name_key;
  std::string name = wanted;
  uint32_t n = 1;
  while (taken.count(host_name_key(name)) || taken.count(host_name_key(name + ".rsrc")))
    name = wanted + "~" + std::to_string(++n);
  taken.insert(host_name_key(name));
  taken.insert(host_name_key(name + ".rsrc"));
  return n;
}

std::string numbered_name(const std::string& wanted, uint32_t n) {
  return n == 1 ? wanted : wanted + "~" + std::to_string(n);
}

bool fail(SetupCopyContext& context, const std::string& text) {
  context.error = text;
  return false;
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

std::string cannot_create_text(const fs::path& root, const fs::path& folder, const std::error_code& ec) {
  return "cannot create a folder (" + error_text(ec) + "): " + setup_shown_path(root, folder);
}

bool cannot_create(SetupCopyContext& context, const fs::path& folder, const std::error_code& ec) {
  return fail(context, cannot_create_text(context.root, folder, ec));
}

// A host name the host cannot hold would fail to be written with no reason the user could
// act on; it is refused with its length instead.
bool name_fits(SetupCopyContext& context, const fs::path& path) {
  const platform::HostNameLength n = platform::host_name_length(platform::host_path_utf8(path.filename()));
  if (n.length <= n.limit) return true;
  return fail(context, "a name is too long for this system (" + std::to_string(n.length) + " " + n.unit +
                           ", at most " + std::to_string(n.limit) + "): " + setup_shown_path(context.root, path));
}

bool write_copied_text(SetupCopyContext& context, const fs::path& path, std::string_view bytes) {
  std::string error;
  return write_whole_file(path, bytes, error, context.root) || fail(context, error);
}

bool write_copied_file(SetupCopyContext& context, const fs::path& path, const std::vector<uint8_t>& bytes) {
  return write_copied_text(context, path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool copy_file_record(SetupCopyContext& context, const HfsFileRecord& record, const std::string& mac_name,
                      const std::string& host_name, const fs::path& host_folder) {
  const HfsVolume& volume = *context.volume;
  const uint64_t total = std::max<uint64_t>(context.files_total, 1);
  constexpr uint64_t kCopyShare = kCopyEnd - kCopyStart;
  setup_set_status("Copying " + mac_roman_to_utf8(mac_name) + "...",
                   int32_t(std::min<uint64_t>(context.files_copied * kCopyShare / total, kCopyShare)) + kCopyStart);
  {
    // Each fork is let go once written: two at once could hold twice what a fork can.
    const std::vector<uint8_t> data = hfs_read_data_fork(volume, record);
    if (!volume.damage.empty()) return fail(context, damaged_text(volume));
    const fs::path data_path = host_folder / platform::host_path(host_name);
    if (!name_fits(context, data_path) || !write_copied_file(context, data_path, data)) return false;
  }
  const std::vector<uint8_t> rsrc = hfs_read_resource_fork(volume, record);
  if (!volume.damage.empty()) return fail(context, damaged_text(volume));
  const fs::path rsrc_path = host_folder / platform::host_path(host_name + ".rsrc");
  if (!rsrc.empty() && (!name_fits(context, rsrc_path) || !write_copied_file(context, rsrc_path, rsrc)))
    return false;
  ++context.files_copied;
  return true;
}

std::string finder_line(const HfsFileRecord& record, const std::string& mac_name, const std::string& host_name) {
  char flags[8];
  std::snprintf(flags, sizeof flags, "%04x", record.finder_flags());
  return host_name + "\t" + hex_encode(mac_name) + "\t" + hex_ostype(record.file_type()) + "\t" +
         hex_ostype(record.creator()) + "\t" + flags + "\n";
}

std::string folder_line(const std::string& mac_name, const std::string& host_name) {
  return host_name + "\t" + hex_encode(mac_name) + "\n";
}

// The entries of one folder that the copy goes through, in order: at the top, the names
// the caller listed, each with the record a lookup by that name finds (if any); below it,
// a folder's records as the catalog's listing holds them, each its own record.
struct CopyList {
  std::span<const std::string> names;                 // the top: the caller's names
  std::vector<std::optional<HfsCatalogRef>> found;    // the top: the record of each name
  std::span<const HfsCatalogRef> refs;                // below: references into the catalog

  size_t size() const { return names.empty() ? refs.size() : names.size(); }
  std::string name(const HfsVolume& volume, size_t i) const {
    return names.empty() ? hfs_catalog_name(volume, refs[i]) : names[i];
  }
  std::optional<HfsCatalogRef> ref(size_t i) const {
    if (names.empty()) return refs[i];
    return found[i];
  }
};

// What the copy does with one entry of a folder's list, decided before anything in the
// folder is copied, so that no name of it is held while the folders below are copied.
struct PlannedEntry {
  static constexpr uint32_t kPassOver = 0;    // no record, or one neither folder nor file
  static constexpr uint32_t kTwin = ~0u;      // the same name as entry `twin_of` but for case
  uint32_t number = kPassOver;                // else copied under its host name numbered so
  uint32_t twin_of = 0;
};

// The plan of a folder's list: of the names the catalog's lookup takes for one, the first
// is copied and the others are twins of it; each copied entry gets the first host name
// not yet taken in the folder, in list order. The metadata files' names can never be made
// from a Mac name; they are kept taken anyway.
std::vector<PlannedEntry> plan_folder(const HfsVolume& volume, const CopyList& list) {
  std::vector<PlannedEntry> plan(list.size());
  std::map<std::string, uint32_t> first_of;  // folded name -> the entry met first
  std::set<std::string> taken;
  for (const char* metadata : {"finder.tsv", "folders.tsv", "finder.json"})
    taken.insert(platform::host_name_key(metadata));
  for (size_t i = 0; i < plan.size(); ++i) {
    const std::string name = list.name(volume, i);
    const auto [first, is_first] = first_of.emplace(ascii_fold(name), uint32_t(i));
    if (!is_first) {
      plan[i] = {PlannedEntry::kTwin, first->second};
      continue;
    }
    const std::optional<HfsCatalogRef> ref = list.ref(i);
    if (!ref) continue;
    const HfsFileRecord record = hfs_catalog_item(volume, *ref).record;
    if (!record.is_folder() && record.record_type() != kHfsFileRecord) continue;
    plan[i].number = take_unique_name(setup_host_name(name), taken);
  }
  return plan;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace

std::string setup_host_name(const std::string& mac_name) {
  std::string trimmed = mac_name;
  while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.pop_back();
  return vfs_host_name(trimmed);
}

std::string hex_ostype(uint32_t code) {
  const std::string bytes = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  return hex_encode(bytes);
}

SetupTreeSize setup_measure_tree(const HfsVolume& volume, const HfsCatalogListing& listing, uint32_t folder_id) {
  // The copy enters its first level from the root, which it has met by then.
  std::set<uint32_t> seen = {kHfsRootFolderId};
  SetupTreeSize size;
  measure_tree(volume, listing, folder_id, seen, 1, size);
  return size;
}

SetupTreeSize setup_measure_tree(const HfsVolume& volume, uint32_t folder_id) {
  return setup_measure_tree(volume, hfs_list_catalog(volume), folder_id);
}

uint64_t setup_count_files(const HfsVolume& volume, uint32_t folder_id) {
  return setup_measure_tree(volume, folder_id).files;
}

namespace {

// Copies the entries of `list`, those of folder `parent_id`, into `host_folder`. What it
// holds while the folders below are copied is the plan of the list and references into
// the catalog; names, records and metadata lines are read again from the catalog when
// they are needed.
bool copy_folder(SetupCopyContext& context, uint32_t parent_id, const CopyList& list, const fs::path& host_folder) {
  const HfsVolume& volume = *context.volume;
  context.folders_seen.insert(parent_id);
  std::error_code ec;
  if (context.depth == 0) {
    if (context.root.empty()) context.root = host_folder.parent_path();
    fs::create_directories(host_folder.parent_path(), ec);
  }
  // A folder that is there already would merge two trees.
  if (!fs::create_directory(host_folder, ec))
    return cannot_create(context, host_folder, ec ? ec : std::make_error_code(std::errc::file_exists));

  const std::vector<PlannedEntry> plan = plan_folder(volume, list);
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].number == PlannedEntry::kPassOver) continue;
    const std::string name = list.name(volume, i);
    if (plan[i].number == PlannedEntry::kTwin) {
      log_print(LOG_UNIMPL,
                "setup: \"%s\" is not copied: it has the same name as \"%s\" before it but for letter case (in %s)\n",
                mac_roman_to_utf8(name).c_str(), mac_roman_to_utf8(list.name(volume, plan[i].twin_of)).c_str(),
                setup_shown_path(context.root, host_folder).c_str());
      continue;
    }
    const HfsCatalogItem item = hfs_catalog_item(volume, *list.ref(i));
    const HfsFileRecord& record = item.record;
    const std::string host_name = numbered_name(setup_host_name(name), plan[i].number);
    if (record.is_folder()) {
      const uint32_t id = record.folder_id();
      if (!may_enter(volume, id, name, context.folders_seen, context.depth + 1) ||
          !valence_agrees(volume, context.listing, item))
        return fail(context, damaged_text(volume));
      const fs::path folder = host_folder / platform::host_path(host_name);
      if (!name_fits(context, folder)) return false;
      CopyList inner;
      inner.refs = context.listing.folder(id);
      ++context.depth;
      const bool copied = copy_folder(context, id, inner, folder);
      --context.depth;
      if (!copied) return false;
    } else if (!copy_file_record(context, record, name, host_name, host_folder)) {
      return false;
    }
  }
  // A listing or lookup cut short by damage would leave the copy incomplete.
  if (!volume.damage.empty()) return fail(context, damaged_text(volume));

  std::string finder_lines, folder_lines;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].number == PlannedEntry::kPassOver || plan[i].number == PlannedEntry::kTwin) continue;
    const std::string name = list.name(volume, i);
    const HfsFileRecord record = hfs_catalog_item(volume, *list.ref(i)).record;
    const std::string host_name = numbered_name(setup_host_name(name), plan[i].number);
    if (record.is_folder())
      folder_lines += folder_line(name, host_name);
    else
      finder_lines += finder_line(record, name, host_name);
  }
  return write_copied_text(context, host_folder / "finder.tsv", finder_lines) &&
         write_copied_text(context, host_folder / "folders.tsv", folder_lines);
}

}  // namespace

bool setup_copy_tree(SetupCopyContext& context, uint32_t parent_id, const std::vector<std::string>& names,
                     const fs::path& host_folder) {
  const HfsVolume& volume = *context.volume;
  if (!context.listed) {
    context.listing = hfs_list_catalog(volume);
    context.listed = true;
  }
  // The record a lookup by each name finds: the first of the folder's records whose name
  // the lookup takes for it.
  CopyList list;
  list.names = names;
  list.found.resize(names.size());
  std::map<std::string, size_t> wanted;  // folded name -> the first entry of the list
  for (size_t i = 0; i < names.size(); ++i) wanted.emplace(ascii_fold(names[i]), i);
  std::set<std::string> met;
  for (const HfsCatalogRef& ref : context.listing.folder(parent_id)) {
    std::string folded = ascii_fold(hfs_catalog_name(volume, ref));
    const auto w = wanted.find(folded);
    if (w != wanted.end() && met.insert(std::move(folded)).second) list.found[w->second] = ref;
  }
  return copy_folder(context, parent_id, list, host_folder);
}

std::string setup_import(const fs::path& image_path, const fs::path& program_folder,
                         const std::string& expected_digest) {
  DiscImage disc;
  std::string error;
  const bool cue = ascii_fold(image_path.extension().string()) == ".cue";
  if (!(cue ? setup_parse_cue(image_path, disc, error, program_folder)
            : setup_open_raw_image(image_path, disc, error, program_folder)))
    return error;
  std::vector<uint8_t> track;
  if (!setup_read_data_track(disc, track, error, program_folder)) return error;
  HfsVolume volume;
  if (!hfs_mount(volume, std::move(track))) return "this image has no Mac (HFS) volume; it is not the Vexhold CD";

  // A damaged catalog explains a missing folder or a wrong digest better than they do.
  HfsFileRecord game_folder;
  if (!hfs_find_record(volume, kHfsRootFolderId, "Vexhold", game_folder) || !game_folder.is_folder()) {
    if (!volume.damage.empty()) return damaged_text(volume);
    return "there is no \"Vexhold\" folder on this disc; it is not the Vexhold CD";
  }
  HfsFileRecord application;
  if (!hfs_find_record(volume, game_folder.folder_id(), "Vexhold", application) ||
      application.record_type() != kHfsFileRecord) {
    if (!volume.damage.empty()) return damaged_text(volume);
    return "the disc's Vexhold folder has no \"Vexhold\" application";
  }
  std::string digest;
  {
    // Let go once its digest is taken: the copy reads it again as one of the files.
    const std::vector<uint8_t> code = hfs_read_data_fork(volume, application);
    if (!volume.damage.empty()) return damaged_text(volume);
    digest = sha1_hex(code.data(), code.size());
  }
  if (digest != expected_digest)
    return "this disc's copy of Vexhold is a different version from the one this port was built from (v1.2, the "
           "retail CD). SHA-1 " + digest + ", expected " + expected_digest + ".";

  // The two top-level folders keep these spellings on the host, whatever the disc's.
  std::vector<std::string> copy_list;
  SetupCopyContext context;
  context.volume = &volume;
  context.root = program_folder;
  // One walk of the catalog serves the measure and the copy: looking every name up again
  // from the first leaf would cost a walk per file.
  context.listing = hfs_list_catalog(volume, [](uint64_t met, uint64_t counted) {
    constexpr uint64_t kShare = kCopyStart - kListingStart;
    const uint64_t share = counted == 0 ? kShare : std::min(met * kShare / counted, kShare);
    setup_set_status("Reading the disc image...", kListingStart + int32_t(share));
  });
  context.listed = true;
  SetupTreeSize size;
  for (const char* name : {"Vexhold", "Movies"}) {
    HfsFileRecord record;
    if (!hfs_find_record(volume, kHfsRootFolderId, name, record)) continue;
    copy_list.push_back(name);
    if (record.is_folder()) {
      if (!valence_agrees(volume, context.listing, HfsCatalogItem{name, record})) break;
      const SetupTreeSize tree = setup_measure_tree(volume, context.listing, record.folder_id());
      size.files += tree.files;
      size.fork_bytes += tree.fork_bytes;
    } else if (record.record_type() == kHfsFileRecord) {
      add_file(size, record);
    }
  }
  if (!volume.damage.empty()) return damaged_text(volume);
  context.files_total = size.files;

  // Forks that name the same blocks, or a sheet that names one track file again and
  // again, can make a small image ask for far more than any disc holds; a CD's sectors
  // bound what a sound image writes.
  uint64_t sectors = (size.fork_bytes + kCdUserDataSize - 1) / kCdUserDataSize;
  for (const DiscTrack& t : disc.tracks)
    if (t.audio) sectors += t.length;
  if (sectors > kCdMaxSectors)
    return "the image is damaged: its files and soundtrack would take " + std::to_string(sectors) +
           " sectors, more than a CD holds (" + std::to_string(kCdMaxSectors) + ")";

  // A sound volume's files, its B-trees among them, take no more than its blocks: forks
  // that name the same blocks again would have the copy hold and write more than the image
  // holds, though less than a CD.
  const uint64_t tree_bytes = uint64_t(volume.catalog.size()) + volume.extents.size();
  const uint64_t file_room = hfs_volume_bytes(volume) > tree_bytes ? hfs_volume_bytes(volume) - tree_bytes : 0;
  if (size.fork_bytes > file_room)
    return "the image is damaged: its files take " + std::to_string(size.fork_bytes) +
           " bytes, more than its volume holds beside its B-trees (" + std::to_string(file_room) + ")";

  // Only now is the host touched.
  const fs::path game = program_folder / kGameFolder;
  const fs::path soundtrack = program_folder / kSoundtrackFolder;
  const fs::path game_partial = program_folder / (std::string(kGameFolder) + kPartialSuffix);
  const fs::path soundtrack_partial = program_folder / (std::string(kSoundtrackFolder) + kPartialSuffix);
  remove_quietly(game_partial);
  remove_quietly(soundtrack_partial);
  auto failed = [&](const std::string& text) {
    remove_quietly(game_partial);
    remove_quietly(soundtrack_partial);
    return text;
  };

  if (!setup_copy_tree(context, kHfsRootFolderId, copy_list, game_partial)) return failed(context.error);
  const bool has_audio =
      std::any_of(disc.tracks.begin(), disc.tracks.end(), [](const DiscTrack& t) { return t.audio != 0; });
  if (has_audio && !setup_extract_soundtrack(disc, soundtrack_partial, error, program_folder)) return failed(error);

  // "game" is what later starts look for, so it is put in place last: an import stopped
  // before that leaves no game, and the next start imports again.
  std::error_code ec;
  auto cannot_put = [&](const fs::path& folder, const std::error_code& why) {
    return failed(cannot_create_text(program_folder, folder, why));
  };
  if (fs::exists(fs::symlink_status(game, ec))) return cannot_put(game, std::make_error_code(std::errc::file_exists));
  if (has_audio) {
    fs::remove_all(soundtrack, ec);
    if (!ec) fs::rename(soundtrack_partial, soundtrack, ec);
    if (ec) return cannot_put(soundtrack, ec);
  }
  fs::rename(game_partial, game, ec);
  if (ec) return cannot_put(game, ec);
  setup_set_status("Done.", 1000);
  return {};
}
