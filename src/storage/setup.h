// The first-time setup: imports the game from the user's CD image into host folders
// beside the program. The disc's root folders "Vexhold" and "Movies" become the host
// folder "game" (data forks, ".rsrc" side files, "finder.tsv" and "folders.tsv" in every
// folder); its audio tracks become "cdaudio" ("toc.tsv" and "track%02d.wav").
//
// The image is outside input. Nothing on the host is touched until the disc has proved
// to hold the expected build of the application. Everything is written into
// "game.partial" and "cdaudio.partial" first and only renamed into place once whole, so
// a failed or abandoned import never leaves a half-made "game" or "cdaudio". Names from
// the disc always give plain host names inside their own folder, unique in it.
//
// setup_run (declared in runtime/services.h) is the start-up's entry: it picks the image,
// shows progress while a worker thread imports, and ends the program with a fatal error
// naming the image when the import fails.
#pragma once
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "storage/hfs.h"

// One import's copying state.
struct SetupCopyContext {
  const HfsVolume* volume = nullptr;  // borrowed
  std::string error;                  // empty until the copy fails
  // The folder the setup writes into: messages name host paths relative to it. The copy
  // takes its first host folder's parent when it is left empty.
  std::filesystem::path root;
  // The catalog's folder and file records, read in one walk when the copy starts (left
  // empty, it is read then): references into the volume's catalog.
  HfsCatalogListing listing;
  bool listed = false;
  uint64_t files_copied = 0;
  uint64_t files_total = 0;
  // Folder ids already copied: a catalog that leads back into a folder met before is
  // damaged, and copying it would recurse without end or merge two folders.
  std::set<uint32_t> folders_seen;
  uint32_t depth = 0;
};

// Deepest folder nesting the setup follows; a deeper catalog counts as damaged.
constexpr uint32_t kSetupMaxFolderDepth = 64;

// Chooses the CD image: `argument` (the first command-line argument) when it names an
// existing regular file (links followed); else the first regular file in
// `program_folder`, in listing order, whose extension in lower case is ".cue", then the
// same for ".iso", ".toast", ".img" and ".bin"; else, when `offer_chooser` is set, what
// the user picks in the desktop's file chooser (an existing regular file). Empty when
// none.
std::filesystem::path setup_choose_image(const std::filesystem::path& program_folder, const std::string& argument,
                                         bool offer_chooser);

// Host file name of a Mac name: the virtual file system's host form of the name with
// full stops and spaces first removed from its end. Never empty, ".", "..", a metadata
// file name or a ".rsrc" side-file name, and never holds a separator.
std::string setup_host_name(const std::string& mac_name);

// Two lower-case hex digits per byte of the code, most significant byte first.
std::string hex_ostype(uint32_t code);

// What the copy of one folder's tree will write: its file records, and the logical
// lengths of their data and resource forks added up.
struct SetupTreeSize {
  uint64_t files = 0;
  uint64_t fork_bytes = 0;
};

// The size of the tree of folder `folder_id`, a folder the copy enters as its first level
// from the root (as it does the disc's root folders). A folder met twice (the root among
// them), nested deeper than kSetupMaxFolderDepth counting that folder as the first, or
// holding more or fewer folder and file records than its valence counts, is not followed
// and is recorded as the volume's damage, exactly where the copy would refuse it.
SetupTreeSize setup_measure_tree(const HfsVolume& volume, uint32_t folder_id);
// The same from the catalog's records as hfs_list_catalog gives them.
SetupTreeSize setup_measure_tree(const HfsVolume& volume, const HfsCatalogListing& listing, uint32_t folder_id);
// Number of file records in that tree (setup_measure_tree's files).
uint64_t setup_count_files(const HfsVolume& volume, uint32_t folder_id);

// Copies the catalog entries `names` of folder `parent_id` (each looked up by name, in the
// context's listing of the catalog; a name not found, or met before in the list, is
// skipped) into `host_folder`, which must
// not exist yet: folders as host folders, recursively; files as their data fork, a
// ".rsrc" side file when the resource fork is not empty, and a "finder.tsv" line; a
// "folders.tsv" line per folder; both metadata files written last, empty ones included.
// A name that differs from an earlier one of the list only in the case of ASCII letters
// cannot be looked up apart from it: it is skipped, and the log names it. Host names
// that the host's file system would take for one (see platform::host_name_key) get "~2",
// "~3"... appended. Progress goes to the shared status from 220 to 600. False with
// `context.error` set when a write fails, a host name is too long for the host, a host
// folder cannot be made, or the image turns out damaged (a folder among them that holds
// more or fewer records than its valence counts). Each such text gives its reason
// first, then the host path concerned, relative to `context.root` and shortened in the
// middle when long.
bool setup_copy_tree(SetupCopyContext& context, uint32_t parent_id, const std::vector<std::string>& names,
                     const std::filesystem::path& host_folder);

// Imports the image into `program_folder`; `expected_digest` is the SHA-1 (lower-case
// hex) the disc's application must have. Returns the empty text on success, else what
// went wrong (paths in UTF-8). Checks everything it can on the disc before touching the
// host, among it that the forks and audio tracks it would write fit on a CD
// (kCdMaxSectors); on failure removes its ".partial" folders and leaves "game" and
// "cdaudio" as they were. An existing "cdaudio" is replaced only when the disc has an
// audio track.
std::string setup_import(const std::filesystem::path& image_path, const std::filesystem::path& program_folder,
                         const std::string& expected_digest);

// What one setup did.
struct SetupOutcome {
  bool chosen = false;              // an image was chosen (else nothing else happened)
  bool chooser_shown = false;       // no image was given and the user declined in the chooser
  std::filesystem::path image;      // the image chosen
  std::string error;                // setup_import's result
};

// Chooses the image (offering the file chooser only when a desktop display is there, the
// run is not timed by VH_RUN_SECONDS and a chooser can be shown),
// logs "setup: importing <image>", then imports on a worker thread while the main thread
// shows progress: in the setup window, repainted every 100 ms, when a display is
// available, else as lines on standard error. Returns once the worker has ended. Never
// stops the program.
SetupOutcome setup_perform(const std::filesystem::path& program_folder, const std::string& argument,
                           const std::string& expected_digest);
