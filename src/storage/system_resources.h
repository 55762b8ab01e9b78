// System resources: the forks of a Mac OS System file and its fonts, looked for once at
// start-up and placed at the back of the resource chain, so that lookups the game's own
// files cannot answer fall back to them. Two kinds of source: a folder of extracted
// forks listed in "files.tsv", or an HFS disk image holding a "System Folder". Without
// either the program runs on its built-in fonts and cursor. Main thread only.
#pragma once
#include <filesystem>
#include <vector>

#include "storage/hfs.h"

// The system folder: VH_SYSTEM_DIR when set and not empty, else "system" in the parent
// folder of the game folder.
std::filesystem::path res_system_folder(const std::filesystem::path& game_folder);

// The forks listed in the folder's "files.tsv", in its order. Each line: a host path (UTF-8,
// absolute, or relative to the folder), a tab, the Mac name as two hex digits per byte.
// Lines are read in pieces of at most 1,023 bytes; empty lines and lines without a tab
// are skipped, and so is a line whose name field is not hexadecimal (logged with the
// file's name). A listed file that is missing or empty, or is no regular file (links
// followed), adds nothing. Empty when the list is missing.
std::vector<SystemResourceFork> res_read_files_tsv(const std::filesystem::path& system_folder);

// The disk images tried for a System Folder, in order: VH_SYSTEM_HFV (when set and not
// empty); the regular files ending in ".hfv" or ".dsk" (any case) in the parent folder of
// the game folder, in listing order; "Vexhold/Vex/macos7.hfv" two levels above the game
// folder. Only the listing is filtered to regular files; the other two are given as
// they are, and a missing image simply yields nothing.
std::vector<std::filesystem::path> res_system_image_candidates(const std::filesystem::path& game_folder);

// Appends the forks of the first source that yields any ("files.tsv", else the images in
// order) to the back of the resource chain: "System" under reference number 2, every
// other under a new file reference number; a fork that does not parse is dropped. Sets
// SysMap to 2 and returns true when a source was found; otherwise logs that built-in
// substitutes are used and returns false. Call before any other resource file is open.
bool res_load_system_for(const std::filesystem::path& game_folder);
// The same for the program's game folder.
void res_load_system();
