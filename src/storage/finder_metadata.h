// Finder metadata kept beside the files of every host folder: "finder.tsv" (one line per
// file: host name, Mac name as hex, type, creator, flags) and "folders.tsv" (one line per
// sub-folder: host name, Mac name as hex). Each folder's files are read once per run
// into a cached record; recording a file's Finder information rewrites "finder.tsv".
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "storage/vfs.h"

struct FinderEntry {
  std::string name;  // Mac name (Mac OS Roman)
  uint32_t type = 0;
  uint32_t creator = 0;
  uint16_t flags = 0;
};

struct FolderMetadata {
  std::map<std::string, FinderEntry> files;   // by host name (UTF-8 bytes)
  std::map<std::string, std::string> folders;  // host sub-folder name -> Mac name
};

// The folder's cached record, read from its two files on first use. Missing or
// unreadable files count as empty; a line with a malformed hex field is skipped (and
// logged under "file"); the rest of the file is kept.
FolderMetadata& get_folder_metadata(const std::filesystem::path& folder);

// Rewrites the folder's "finder.tsv" from its cached record (host names ascending, LF
// line ends). The new text replaces the old file only once it is written whole; a
// failure leaves the old file and is logged, never reported. Host names holding a TAB or
// a line feed cannot be written in the format and get no line.
void write_finder_tsv(const std::filesystem::path& folder);

// Records one file's Mac name (as the spec writes it), type, creator and flags and
// rewrites its folder's "finder.tsv". The file is the entry found under the spec's name,
// else the host path the spec's name maps to. Returns 0, or -120 when the spec's folder
// is unknown (nothing is recorded then).
int16_t vfs_set_finder_info(const HostFSSpec& spec, uint32_t type, uint32_t creator, uint16_t flags);

// Two lower-case hex digits per byte, high half first.
std::string hex_encode(const std::string& bytes);
// Pairs of characters from the start, each read as a base-16 number (leading blanks
// and a sign allowed, as a number reader takes them) giving its low 8 bits; a last
// single character is ignored. Nullopt when a pair holds no hex digit where one must be.
std::optional<std::string> hex_decode(const std::string& text);
// The first four bytes, the first in the top byte; blanks (0x20) fill a shorter field.
uint32_t ostype_from_bytes(const std::string& bytes);

// Forgets every cached record (the virtual file system's fresh start).
void finder_metadata_reset();
