// Open forks, reference numbers and the host side of reading and writing.
#include "storage/file_manager.h"

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/host_os.h"
#include "platform/host_path.h"
#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "storage/finder_metadata.h"

namespace fs = std::filesystem;

namespace {
// Held in 32 bits although reference numbers have 16, so that one past 32767 can be stored and
// recognised as used up instead of wrapping to a negative number.
int32_t g_next_file_refnum = 3;
std::map<int16_t, OpenFile> g_open_files;
// Numbers stay here after their fork is closed, so a stale number finds nothing open instead of
// another file's fork.
std::set<int16_t> g_handed_out;

constexpr uint64_t kGuestSpaceEnd = uint64_t(1) << 32;
// Bytes move between host files and guest memory through a host buffer, a piece at a
// time, so a buffer in unmapped guest memory faults as a guest access.
constexpr size_t kPiece = 0x10000;

// read_fork and write_fork share this one buffer, which holds good only while both run on a single
// thread.
std::vector<uint8_t>& piece_buffer() {
  static std::vector<uint8_t> buf(kPiece);
  return buf;
}

// A piece of guest memory must lie inside the guest space: one running past its end
// would reach host memory.
void check_guest_span(uint32_t buffer, uint32_t done, size_t n, const char* what) {
  // Summed in 64 bits, because a 32-bit sum would wrap and pass. A piece may end exactly at the
  // limit: FFFF0000 plus 10000 hex bytes gives 2^32, which is not above it.
  if (uint64_t(buffer) + done + n > kGuestSpaceEnd)
    fatal_format("file %s at guest %08X runs past the end of guest memory", what, buffer);
}

FILE* open_host(const fs::path& p, const char* mode) {
  std::error_code ec;
  // On some hosts fopen succeeds on a folder when reading, so folders are turned away first.
  if (fs::is_directory(p, ec)) return nullptr;
  return platform::open_host_file(p, mode);
}
}  // namespace

int16_t new_file_refnum() {
  int32_t n = g_next_file_refnum;
  while (n <= INT16_MAX && (g_open_files.count(int16_t(n)) || g_handed_out.count(int16_t(n)))) ++n;
  if (n > INT16_MAX) fatal_error("file reference numbers used up");
  g_handed_out.insert(int16_t(n));
  g_next_file_refnum = n + 1;
  return int16_t(n);
}

// The pointer survives the opening and closing of other forks, since map nodes do not move;
// closing this number or a reset ends it.
OpenFile* find_open_file(int16_t refnum) {
  auto it = g_open_files.find(refnum);
  return it == g_open_files.end() ? nullptr : &it->second;
}

int16_t close_file_refnum(int16_t refnum) {
  auto it = g_open_files.find(refnum);
  if (it == g_open_files.end()) return kRfNumErr;
  if (it->second.stream) std::fclose(it->second.stream);
  g_open_files.erase(it);
  return kNoErr;
}

int16_t open_fork(const fs::path& data_path, int fork, uint8_t permission) {
  const bool resource = fork == 1;
  const fs::path fork_path = resource ? vfs_resource_fork_path(data_path) : data_path;
  std::error_code ec;
  // Tested on the data fork even when the resource fork is wanted: a side file without its data
  // file does not open.
  if (!fs::exists(data_path, ec)) return kFnfErr;

  FILE* stream = nullptr;
  bool writable = false;
  if (permission == 0 || permission == 2 || permission == 3) {
    if (!fs::exists(fork_path, ec)) {
      // The data fork was found above, so normally only a resource side file can be missing here.
      // The "x" mode refuses an existing file, so none is truncated.
      if (FILE* created = platform::open_host_file(fork_path, "wbx")) std::fclose(created);
    }
    stream = open_host(fork_path, "r+b");
    writable = stream != nullptr;
    // Permission 0 falls through to a read-only open when writing is refused; 2 and 3 insist on
    // it.
    if (!stream && permission != 0) return kWrPermErr;
  }
  if (!stream) {
    stream = open_host(fork_path, "rb");
    // A missing side file reads as an empty resource fork.
    if (!stream && !resource) return kFnfErr;
  }

  // Taken only once the open has succeeded, so a failed open uses up no number.
  int16_t refnum = new_file_refnum();
  g_open_files[refnum] = OpenFile{stream, data_path, fork_path, resource, writable, 0};
  log_print(LOG_FILE, "open %s%s perm %d -> ref %d\n", data_path.string().c_str(), resource ? " [rsrc]" : "",
            int(permission), int(refnum));
  return refnum;
}

uint32_t fork_length(const OpenFile& file) {
  if (!file.stream) return 0;
  // This moves the stream's own place but not the mark: reads and writes seek to `position` before
  // they start.
  if (std::fseek(file.stream, 0, SEEK_END) != 0) return 0;
  long len = std::ftell(file.stream);
  if (len < 0) return 0;
  return uint64_t(len) > UINT32_MAX ? UINT32_MAX : uint32_t(len);
}

int16_t read_fork(int16_t refnum, uint32_t buffer, uint32_t* count) {
  OpenFile* f = find_open_file(refnum);
  if (!f) {
    *count = 0;
    return kRfNumErr;
  }
  const uint32_t want = *count;
  uint32_t done = 0;
  // The seek also meets the C rule that a stream open for update needs one between a write and a
  // read. Without a stream nothing is read, so any request above 0 bytes ends in kEofErr.
  if (f->stream && std::fseek(f->stream, long(f->position), SEEK_SET) == 0) {
    std::vector<uint8_t>& buf = piece_buffer();
    while (done < want) {
      // With 100,000 bytes wanted and 70,000 left, the pieces ask for 65,536 and 34,464; the
      // second gets 4,464, which ends the loop with 70,000 done and kEofErr.
      size_t n = std::min<size_t>(kPiece, want - done);
      size_t got = std::fread(buf.data(), 1, n, f->stream);
      // Checks the bytes obtained, not those asked for, so an oversized request near the end of
      // the fork is no fault.
      check_guest_span(buffer, done, got, "read");
      std::memcpy(guest_ptr(buffer + done), buf.data(), got);
      done += uint32_t(got);
      if (got < n) break;
    }
  }
  log_print(LOG_FILE, "read ref %d: %u of %u bytes at %u\n", int(refnum), done, want, f->position);
  f->position += done;
  *count = done;
  return done < want ? kEofErr : kNoErr;
}

int16_t write_fork(int16_t refnum, uint32_t buffer, uint32_t* count) {
  OpenFile* f = find_open_file(refnum);
  // A writable fork has a stream, as open_fork sets the flag only then, so the stream needs no
  // test below.
  if (!f || !f->writable) {
    *count = 0;
    return f ? kWrPermErr : kRfNumErr;
  }
  const uint32_t want = *count;
  uint32_t done = 0;
  if (std::fseek(f->stream, long(f->position), SEEK_SET) == 0) {
    std::vector<uint8_t>& buf = piece_buffer();
    while (done < want) {
      size_t n = std::min<size_t>(kPiece, want - done);
      check_guest_span(buffer, done, n, "write");
      std::memcpy(buf.data(), guest_ptr(buffer + done), n);
      size_t put = std::fwrite(buf.data(), 1, n, f->stream);
      done += uint32_t(put);
      if (put < n) break;
    }
    // A full disk may show only when buffered bytes are flushed; the call then reports 0 bytes and
    // the mark stays. Flushing also lets size queries by path see the new length.
    if (std::fflush(f->stream) != 0) done = 0;
  }
  f->position += done;
  *count = done;
  return done < want ? kDskFulErr : kNoErr;
}

int16_t set_fork_position(int16_t refnum, uint16_t mode, int32_t offset) {
  OpenFile* f = find_open_file(refnum);
  if (!f) return kRfNumErr;
  // Signed 64-bit arithmetic keeps a negative target visible. In a fork of 1000 bytes, mode 2 with
  // offset -100 gives 900, while mode 1 with 1200 puts the mark at 1000 and answers kEofErr.
  const int64_t length = fork_length(*f);
  int64_t target = 0;
  switch (mode & 3) {
    case 0: return kNoErr;
    case 1: target = offset; break;
    case 2: target = length + offset; break;
    default: target = int64_t(f->position) + offset; break;
  }
  if (target < 0) return kPosErr;
  if (target > length) {
    f->position = uint32_t(length);
    return kEofErr;
  }
  f->position = uint32_t(target);
  return kNoErr;
}

uint32_t host_time_to_mac(const fs::path& path) {
  std::error_code ec;
  fs::file_time_type t = fs::last_write_time(path, ec);
  if (ec) return 0;
  int64_t unix_seconds =
      std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(t)).time_since_epoch().count();
  // The constant is the number of seconds from 1904 to 1970; the cast keeps the low 32 bits.
  return uint32_t(uint64_t(unix_seconds) + 2082844800u);
}

int16_t fm_replace_file(const HostFSSpec& replacement, const HostFSSpec& target) {
  constexpr int16_t kParamErr = -50;
  std::optional<VfsEntry> from = vfs_find_entry(replacement.vrefnum, replacement.parent_id, replacement.name);
  if (!from || from->is_folder) return kFnfErr;
  std::optional<VfsEntry> to_entry = vfs_find_entry(target.vrefnum, target.parent_id, target.name);
  if (to_entry && to_entry->is_folder) return kParamErr;
  std::optional<fs::path> to = to_entry ? std::optional<fs::path>(to_entry->host_path) : vfs_spec_host_path(target);
  if (!to) return kDirNFErr;
  const fs::path folder = vfs_normal_path(from->host_path.parent_path());
  if (vfs_normal_path(to->parent_path()) != folder) return kParamErr;
  if (vfs_normal_path(from->host_path) == vfs_normal_path(*to)) return kNoErr;

  std::string why;
  std::error_code ec;
  const fs::path from_fork = vfs_resource_fork_path(from->host_path), to_fork = vfs_resource_fork_path(*to);
  if (fs::exists(from_fork, ec)) {
    if (!platform::replace_file(from_fork, to_fork, &why)) {
      log_print(LOG_FILE, "vfs: cannot move %s over %s: %s\n", from_fork.string().c_str(), to_fork.string().c_str(),
                why.c_str());
      return kIoErr;
    }
  } else {
    // A replacement without a resource fork must not inherit the target's old one.
    fs::remove(to_fork, ec);
  }
  if (!platform::replace_file(from->host_path, *to, &why)) {
    log_print(LOG_FILE, "vfs: cannot move %s over %s: %s\n", from->host_path.string().c_str(), to->string().c_str(),
              why.c_str());
    return kIoErr;
  }
  // The target keeps its own Mac name; the replacement's line goes.
  FolderMetadata& md = get_folder_metadata(folder);
  // Reached only after both host moves, so a refused move leaves the Finder information as it was.
  // `from` is a copy and keeps its type, creator and flags after the erase.
  md.files.erase(from->host_path.filename().string());
  md.files[to->filename().string()] =
      FinderEntry{to_entry ? to_entry->name : target.name, from->type, from->creator, from->flags};
  write_finder_tsv(folder);
  log_print(LOG_FILE, "replaced %s with %s\n", to->string().c_str(), from->host_path.string().c_str());
  return kNoErr;
}

// Pointers from find_open_file are dead after this, and old numbers will be handed out again.
void file_manager_reset() {
  for (auto& [ref, f] : g_open_files)
    if (f.stream) std::fclose(f.stream);
  g_open_files.clear();
  g_handed_out.clear();
  g_next_file_refnum = 3;
}
