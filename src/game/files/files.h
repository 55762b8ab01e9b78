// The game's file layer: file access and internal file ids, the folder-tree file search,
// and the wad container (its file format, wads in memory, writing, patching and the flat
// blocks that carry one wad over the network). Records and globals of these routines.
//
// Everything is big-endian, in files and in guest memory alike.
#pragma once
#include <cstdint>

#include "game/kit.h"
#include "game/shell/utilities.h"

namespace game {

// ---------------------------------------------------------------------------------------
// File access. A file id is a File Manager reference number (0 and above; -1 for a failed
// open) or an internal file id below 0, which names slot -id-1 of the internal file table.

constexpr uint32_t kGameCreator = 0x56486170;  // 'VHap'

// A set of files behind an internal file id: the base file first, then its patch files.
struct internal_file_data {
  VH_RECORD(internal_file_data, 2 + 70);  // one FSSpec shown; `count` of them follow
  VH_FIELD(int16_t, count, 0);
  VH_RECORD_FIELD(fs_spec, first_file, 2);
};
constexpr uint32_t kInternalFileSpecs = 2;

// The table of internal_file_data pointers (its length comes with the game's data).
VH_TOC_SLOT(uint32_t, internal_file_table, 30636, 32);
// The diagnostic shown when an open fails (a C format: name, volume, directory, result).
VH_TOC_BLOCK(open_failure_format, 26540, 32);  // the saved-game tag table follows

// Replacing a file whole. The game's wad writers (saved games, preferences) write the new
// file under a temporary name beside the target, in their usual order, and only when every
// write succeeded put it in place of the target in one step (data and resource forks,
// type and creator), so a failed or interrupted save never leaves a cut-off file behind.
// This step is the port's own: the game wrote over its files in place.

// Writes into `temporary` (a guest FSSpec) a spec beside the guest FSSpec `target` under
// a name that no entry of the folder has; false (nothing written) when no such name is
// left, and the writer must not start.
bool temporary_file_spec(uint32_t target, uint32_t temporary);
// Ends a write on the temporary file: when `succeeded`, the temporary file replaces the
// target; otherwise, or when the replacement fails, it is deleted (delete_file). Returns 0
// or the OSErr of the replacement.
int16_t finish_temporary_file(Routine& self, uint32_t temporary, uint32_t target, bool succeeded);

// ---------------------------------------------------------------------------------------
// The wad file format.

// The file's header, 128 bytes at offset 0.
struct wad_header {
  VH_RECORD(wad_header, 128);
  VH_FIELD(int16_t, version, 0);
  VH_FIELD(int16_t, data_version, 2);
  VH_ARRAY_FIELD(uint8_t, file_name, 4, 64);
  VH_FIELD(uint32_t, checksum, 68);
  VH_FIELD(int32_t, directory_offset, 72);
  VH_FIELD(int16_t, wad_count, 76);
  VH_FIELD(int16_t, application_directory_data_size, 78);
  VH_FIELD(int16_t, entry_header_size, 80);
  VH_FIELD(int16_t, directory_entry_base_size, 82);
  VH_FIELD(uint32_t, parent_checksum, 84);
  VH_ARRAY_FIELD(uint8_t, reserved, 88, 40);
};
constexpr int16_t kCurrentWadVersion = 2;
// Lengths of versions 0 and 1, and what the system writes into version-2 headers.
constexpr int16_t kOldEntryHeaderLength = 12, kOldDirectoryBaseLength = 8;
constexpr int16_t kEntryHeaderLength = 16, kDirectoryBaseLength = 10;

// The base part of a directory entry (8 bytes in versions 0 and 1, 10 from version 2).
struct directory_entry {
  VH_RECORD(directory_entry, 10);
  VH_FIELD(int32_t, offset_to_start, 0);
  VH_FIELD(int32_t, length, 4);
  VH_FIELD(int16_t, index, 8);
};

// The header of one entry of a raw wad (12 bytes in versions 0 and 1, 16 from version 2);
// its data follow at once.
struct entry_header {
  VH_RECORD(entry_header, 16);
  VH_FIELD(uint32_t, tag, 0);
  VH_FIELD(int32_t, next_offset, 4);  // from the wad's first byte; 0 in the last entry
  VH_FIELD(int32_t, length, 8);
  VH_FIELD(int32_t, offset, 12);      // where a patch entry's data go inside its tag
};

// ---------------------------------------------------------------------------------------
// Wads in memory.

// A wad: read-only (every tag points into the raw buffer, released whole) or modifiable
// (raw buffer nil, a block per tag).
struct wad_data {
  VH_RECORD(wad_data, 12);
  VH_FIELD(int16_t, tag_count, 0);
  VH_FIELD(int16_t, reserved, 2);
  VH_FIELD(uint32_t, raw_buffer, 4);
  VH_FIELD(uint32_t, tag_array, 8);
};

struct tag_data {
  VH_RECORD(tag_data, 16);
  VH_FIELD(uint32_t, tag, 0);
  VH_FIELD(uint32_t, data, 4);
  VH_FIELD(int32_t, length, 8);
  VH_FIELD(int32_t, offset, 12);
};

// One wad of a file in one block: the magic, the block's total length, the file's header,
// then the raw wad as it lies in the file.
struct flat_wad {
  VH_RECORD(flat_wad, 136);
  VH_FIELD(uint32_t, magic, 0);
  VH_FIELD(int32_t, total_length, 4);
  VH_RECORD_FIELD(wad_header, header, 8);
};
constexpr uint32_t kFlatWadMagic = 0xDEADDEAD;
constexpr uint32_t kFlatWadHeaderSize = flat_wad::kSize;

// Diagnostics of the wad code (C formats of the game's data): a patch file that cannot be
// opened (its name), a patch entry that does not fit any tag.
VH_TOC_BLOCK(patch_file_open_format, 22168, 32);
VH_TOC_BLOCK(patch_tag_missing_format, 22136, 28);

// The fatal out-of-memory alert: message 14 of 'STR#' 128.
constexpr int16_t kAlertStrings = 128, kOutOfMemoryMessage = 14;

// The raw chains of wads come from files and from other players, so the port gives the
// routines that walk one (count_raw_tags, calculate_raw_wad_length, patch_wad_from_raw)
// the raw length their caller knows, as one more argument after the game's own: a chain
// whose next offset does not move forward, or whose entry would end past that length, is
// refused (see each routine). The conversions and inflate_flat_data pass it on.

// Host check of a whole raw chain of `raw_length` bytes with entries of `entry_header_length`:
// the number of entries, or -1 when the chain is refused (an entry header or its data
// ending past the raw length, a negative data length, a next offset that does not move
// forward, an entry header shorter than tag, next offset and length, more entries than a
// wad's 16-bit tag count holds). `chain_length`, when given, receives the sum of the
// entries' header and data lengths.
int32_t check_raw_chain(uint32_t raw, uint32_t raw_length, int32_t entry_header_length,
                        uint32_t* chain_length = nullptr);

// ---------------------------------------------------------------------------------------
// The folder-tree file search.

struct file_search_record {
  VH_RECORD(file_search_record, 32);
  VH_FIELD(int16_t, version, 0);
  VH_FIELD(uint16_t, flags, 2);
  VH_FIELD(int16_t, search_type, 4);  // 0 collect, 1 report to the callback
  VH_FIELD(int16_t, vrefnum, 6);
  VH_FIELD(int32_t, directory_id, 8);
  VH_FIELD(uint32_t, type_to_find, 12);  // '****' matches everything
  VH_FIELD(uint32_t, buffer, 16);        // FSSpec[capacity]
  VH_FIELD(int16_t, max_matches, 20);
  VH_FIELD(int16_t, count, 22);
  VH_FIELD(uint32_t, callback, 24);
  VH_FIELD(uint32_t, user_data, 28);
};
constexpr uint16_t kSearchAllocateBuffer = 0x0001, kSearchSortByName = 0x0002, kSearchRecurse = 0x0004,
                   kSearchCallbackGetsCatalog = 0x0008;
constexpr int16_t kSearchCollect = 0, kSearchReportOnly = 1;
constexpr uint32_t kAnyFileType = 0x2A2A2A2A;  // '****'

// Fields of the Toolbox's CInfoPBRec (108 bytes) that the search uses.
constexpr uint32_t kCatalogBlockSize = 108;
constexpr uint32_t kCatNamePtr = 18, kCatVRefNum = 22, kCatDirIndex = 28, kCatAttributes = 30,
                   kCatFinderType = 32, kCatDirId = 48, kCatModificationDate = 76;
constexpr uint8_t kCatIsFolder = 0x10;

// The walk's shared state: the current entry's FSSpec, the catalog block, the last
// catalog result, and the date the date search looks for.
VH_TOC_BLOCK(search_file_spec, 16856, 70);
VH_TOC_BLOCK(search_catalog_block, 16784, 108);
VH_TOC_VAR(int16_t, search_error, 29494);
VH_TOC_VAR(uint32_t, wanted_modification_date, 28940);
// The resource name of the application-name resource of a document (a Str255 in the data).
VH_TOC_BLOCK(application_name_resource_name, 29496, 2);
constexpr uint32_t kApplicationNameType = 0x53545220;  // 'STR '
constexpr int16_t kApplicationNameId = -16396;
// The machine owner's name: 'STR ' -16096 of the System file.
constexpr int16_t kOwnerNameString = -16096;
// The diagnostic of a failed search (a C format: the result).
VH_TOC_BLOCK(search_failure_format, 22108, 32);

// The search's callbacks, through the data's function words.
VH_TOC_FUNCTION(alphabetical_names_vector, 30432, alphabetical_names);
VH_TOC_FUNCTION(match_wad_checksum_callback_vector, 30000, match_wad_checksum_callback);
VH_TOC_FUNCTION(match_modification_date_callback_vector, 30008, match_modification_date_callback);

// Folders below the search's start that the walk enters at most: a host folder link that
// leads back up the tree would otherwise be walked without end.
constexpr int32_t kMaxSearchDepth = 16;

}  // namespace game
