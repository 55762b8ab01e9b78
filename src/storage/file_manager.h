// The File Manager: open forks over host files with their own 32-bit marks, the one
// counter of file reference numbers (shared with the Resource Manager), and the Toolbox
// handlers for FSSpec records, catalog information, creating, deleting, opening,
// reading, writing, positioning and sizing files, and volume information.
// Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "storage/vfs.h"

// One open fork. A resource fork whose side file is missing and was opened read-only
// has no stream and reads as empty.
struct OpenFile {
  FILE* stream = nullptr;
  std::filesystem::path data_path;  // the data fork's path, also for a resource fork
  std::filesystem::path fork_path;  // the file actually open
  bool resource = false;
  bool writable = false;
  uint32_t position = 0;
};

// The next reference number: 3 first, rising, never one that is open or was handed out
// before in the run (by the File Manager or the Resource Manager). Fatal once 32767 is
// used up.
int16_t new_file_refnum();
// The open fork of a reference number; null when none is open under it.
OpenFile* find_open_file(int16_t refnum);
// Closes the fork: 0, or -51 when none is open under the number (which stays used).
int16_t close_file_refnum(int16_t refnum);

// Opens the data fork (fork 0) or resource fork (fork 1) of the file at `data_path` with
// a permission (0 current, 1 read, 2 write, 3 read/write, above 3 read). Returns the new
// reference number (> 0), or -43 when the data fork is missing (or a data fork cannot be
// opened at all), or -61 when write access was asked for and cannot be had. Writable
// permissions create a missing resource side file empty.
int16_t open_fork(const std::filesystem::path& data_path, int fork, uint8_t permission);
// Reads up to *count bytes at the mark into guest memory; *count becomes the bytes read.
// 0; -39 when fewer than asked were there; -51 not open (*count 0).
int16_t read_fork(int16_t refnum, uint32_t buffer, uint32_t* count);
// Writes *count bytes from guest memory at the mark and flushes; *count becomes the bytes
// written. 0; -34 short write; -51 not open; -61 not writable (*count 0 for both).
int16_t write_fork(int16_t refnum, uint32_t buffer, uint32_t* count);
// Moves the mark (mode's low two bits: 0 at mark, 1 from start, 2 from end, 3 from mark).
// 0; -40 before the start (mark unchanged); -39 beyond the end (mark at the end); -51.
int16_t set_fork_position(int16_t refnum, uint16_t mode, int32_t offset);
// Current length of the open fork's file (0 for an empty stand-in).
uint32_t fork_length(const OpenFile& file);

// The file's last-write time as a Mac date (seconds since 1904, modulo 2^32); 0 when it
// cannot be read.
uint32_t host_time_to_mac(const std::filesystem::path& path);

// What an FSSpec names, looked up through the listing.
struct ResolvedFile {
  bool found = false;
  std::filesystem::path host_path;
  bool is_folder = false;
};
ResolvedFile resolve_file_spec(const HostFSSpec& spec);
// vfs_resolve_name of a parameter block's ioVRefNum (+22), the directory id at
// `dir_id_offset` and the name at ioNamePtr (+18; "" when nil).
VfsResolution resolve_pb_spec(uint32_t pb, uint32_t dir_id_offset);
// Writes a catalog record (CInfoPBRec) for the entry, as seen from the parent folder.
void fill_catalog_info(uint32_t pb, int16_t vrefnum, int32_t parent_id, const VfsEntry& entry);

// Handler semantics, callable without a guest context. Each returns the result code.
int16_t fm_get_cat_info(uint32_t pb);
int16_t fm_get_volume_info(uint32_t pb);
int16_t fm_get_fcb_info(uint32_t pb);

// Puts the file `replacement` in place of the file `target` of the same folder: its data
// fork, its resource fork (or none), its Finder type, creator and flags, under the
// target's name; the replacement's name names nothing afterwards. Each fork moves by one
// host rename over the old fork, the resource fork first and the data fork last, so the
// target's data fork is at every moment the old one or the new one whole; the Finder
// information follows the data fork. A missing target is simply created by the move.
// Forks of either file should not be open. Returns 0; -43 when the replacement is no file;
// -50 when the two lie in different folders or the target is a folder; -120 when the
// folder is unknown; -36 when the host refused a move (the data fork is then unchanged).
int16_t fm_replace_file(const HostFSSpec& replacement, const HostFSSpec& target);

// Closes every open fork and starts the reference numbers at 3 again (tests).
void file_manager_reset();
