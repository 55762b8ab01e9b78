// The File Manager's Toolbox handlers: FSSpec records, catalog and volume
// information, creating and deleting, opening, reading, writing and positioning.
#include <cerrno>
#include <cstdio>

#include "runtime/guest_memory.h"
#include "platform/host_path.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "storage/file_manager.h"
#include "storage/finder_metadata.h"
#include "storage/mac_roman.h"

namespace fs = std::filesystem;

namespace {
// Parameter block fields used here.
constexpr uint32_t kIoResult = 16, kIoNamePtr = 18, kIoVRefNum = 22, kIoRefNum = 24, kIoPermssn = 27,
                   kIoMisc = 28, kIoBuffer = 32, kIoReqCount = 36, kIoActCount = 40, kIoPosMode = 44,
                   kIoPosOffset = 46, kIoDirID = 48;

// Parameter-block calls report twice, in the block's ioResult and as the call's own result, so
// their handlers finish through here.
void set_pb_result(GuestContext& ctx, uint32_t pb, int16_t result) {
  guest_write16(pb + kIoResult, uint16_t(result));
  set_result(ctx, result);
}

void zero_guest(uint32_t addr, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) guest_write8(addr + i, 0);
}

// Rounds up to whole 512-byte blocks: 0 stays 0, 1 becomes 512 and 513 becomes 1024.
uint32_t round_to_block(uint64_t size) { return uint32_t((size + 511) / 512 * 512); }

// Creates an empty file for a spec that names nothing yet and records its Finder
// information. Never replaces an existing host file: when the spec's host name is taken
// by a file listed under another Mac name the answer is -48.
int16_t create_file(const HostFSSpec& spec, uint32_t type, uint32_t creator, fs::path* created = nullptr) {
  std::optional<fs::path> path = vfs_spec_host_path(spec);
  if (!path) return kDirNFErr;
  // The "x" mode tests and creates in one step, so a host file that exists is never emptied. errno
  // must be read before another call can change it.
  FILE* f = platform::open_host_file(*path, "wbx");
  if (!f) return errno == EEXIST ? kDupFNErr : kIoErr;
  std::fclose(f);
  vfs_set_finder_info(spec, type, creator, 0);
  if (created) *created = *path;
  return kNoErr;
}

// The resource fork is a file of its own and must go too, or a later file of the same name would
// pick it up. A missing side file is no error to fs::remove.
void remove_host_entry(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);  // a folder goes only when empty
  fs::remove(vfs_resource_fork_path(path), ec);
}

// Counts the folder's direct host entries, without going into subfolders. A failure is logged and
// thrown on, so it passes through fill_catalog_info to whoever called that.
size_t count_host_entries(const fs::path& folder) {
  try {
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
    return n;
  } catch (const fs::filesystem_error& e) {
    log_print(LOG_ALL, "vfs: cannot list %s: %s\n", folder.string().c_str(), e.what());
    throw;
  }
}

// ---- FSSpec calls ----

void h_FSClose(GuestContext& ctx) { set_result(ctx, close_file_refnum(int16_t(ctx.r[3]))); }

void h_FSMakeFSSpec(GuestContext& ctx) {
  const int16_t vrefnum = int16_t(ctx.r[3]);
  const int32_t dir_id = int32_t(ctx.r[4]);
  const std::string name = read_str255(ctx.r[5]);
  VfsResolution res = vfs_resolve_name(vrefnum, dir_id, name);
  // The spec is also filled in for kFnfErr, when the folder is known but the name is free: that is
  // the spec a caller needs for FSpCreate. Other errors leave the guest's record untouched.
  if ((res.result == kNoErr || res.result == kFnfErr) && ctx.r[6] != 0) write_fsspec(ctx.r[6], res.spec);
  log_print(LOG_FILE, "FSMakeFSSpec(%d, %u, \"%s\") -> %d (%d:%u:%s)\n", int(vrefnum), uint32_t(dir_id),
            mac_roman_to_utf8(name).c_str(), int(res.result), int(res.spec.vrefnum), uint32_t(res.spec.parent_id),
            mac_roman_to_utf8(res.spec.name).c_str());
  set_result(ctx, res.result);
}

// r4 points to the count, which is the request on entry and the bytes moved on return. It is
// written back on errors too, so an unknown reference number leaves 0 there.
void h_FSRead(GuestContext& ctx) {
  uint32_t count = guest_read32(ctx.r[4]);
  int16_t r = read_fork(int16_t(ctx.r[3]), ctx.r[5], &count);
  guest_write32(ctx.r[4], count);
  set_result(ctx, r);
}

void h_FSWrite(GuestContext& ctx) {
  uint32_t count = guest_read32(ctx.r[4]);
  int16_t r = write_fork(int16_t(ctx.r[3]), ctx.r[5], &count);
  guest_write32(ctx.r[4], count);
  set_result(ctx, r);
}

// The offset is signed: modes 2 and 3 accept negative values to move back from the end or the
// mark.
void h_SetFPos(GuestContext& ctx) {
  set_result(ctx, set_fork_position(int16_t(ctx.r[3]), uint16_t(ctx.r[4]), int32_t(ctx.r[5])));
}

void h_FSpCreate(GuestContext& ctx) {
  HostFSSpec spec = read_fsspec(ctx.r[3]);
  // Catches a name already in the listing, folders included; create_file then catches a host file
  // that is listed under another name.
  if (resolve_file_spec(spec).found) return set_result(ctx, kDupFNErr);
  fs::path created;
  // The guest passes the creator in r4 and the type in r5, while create_file takes the type first,
  // so the two registers are crossed here on purpose.
  int16_t r = create_file(spec, ctx.r[5], ctx.r[4], &created);
  if (r == kNoErr) log_print(LOG_FILE, "FSpCreate %s\n", created.string().c_str());
  set_result(ctx, r);
}

void h_FSpDelete(GuestContext& ctx) {
  // Folders are accepted here as well as files.
  ResolvedFile f = resolve_file_spec(read_fsspec(ctx.r[3]));
  if (!f.found) return set_result(ctx, kFnfErr);
  remove_host_entry(f.host_path);
  set_result(ctx, kNoErr);
}

void h_FSpGetFInfo(GuestContext& ctx) {
  HostFSSpec spec = read_fsspec(ctx.r[3]);
  std::optional<VfsEntry> e = vfs_find_entry(spec.vrefnum, spec.parent_id, spec.name);
  if (!e || e->is_folder) return set_result(ctx, kFnfErr);
  // The guest record takes 16 bytes: type at 0, creator at 4, flags at 8, then location and
  // folder, which are not kept and read as 0. fill_catalog_info lays out the same record from pb +
  // 32.
  const uint32_t info = ctx.r[4];
  guest_write32(info + 0, e->type);
  guest_write32(info + 4, e->creator);
  guest_write16(info + 8, e->flags);
  guest_write32(info + 10, 0);
  guest_write16(info + 14, 0);
  set_result(ctx, kNoErr);
}

void h_FSpOpenDF(GuestContext& ctx) {
  HostFSSpec spec = read_fsspec(ctx.r[3]);
  ResolvedFile f = resolve_file_spec(spec);
  if (!f.found || f.is_folder) {
    log_print(LOG_FILE, "FSpOpenDF %s: not found\n", mac_roman_to_utf8(spec.name).c_str());
    return set_result(ctx, kFnfErr);
  }
  int16_t r = open_fork(f.host_path, 0, uint8_t(ctx.r[4]));
  // open_fork answers with either a positive reference number or a negative error, so the sign
  // alone tells them apart.
  if (r < 0) return set_result(ctx, r);
  if (ctx.r[5] != 0) guest_write16(ctx.r[5], uint16_t(r));
  set_result(ctx, kNoErr);
}

// No alias is followed: the spec is left as given, the "was an alias" byte at r6 is 0, and the
// byte at r5 tells whether the spec names a folder. Both pointers may be nil.
void h_ResolveAliasFile(GuestContext& ctx) {
  ResolvedFile f = resolve_file_spec(read_fsspec(ctx.r[3]));
  if (ctx.r[5] != 0) guest_write8(ctx.r[5], f.found && f.is_folder ? 1 : 0);
  if (ctx.r[6] != 0) guest_write8(ctx.r[6], 0);
  set_result(ctx, f.found ? kNoErr : kFnfErr);
}

// ---- parameter-block calls ----

void h_PBCloseSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  set_pb_result(ctx, pb, close_file_refnum(int16_t(guest_read16(pb + kIoRefNum))));
}

void h_PBDeleteSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  // The name is resolved to a spec first and the spec then looked up for its host path, so a bad
  // volume or folder keeps its own error code.
  VfsResolution res = resolve_pb_spec(pb, kIoDirID);
  if (res.result != kNoErr) return set_pb_result(ctx, pb, res.result);
  ResolvedFile f = resolve_file_spec(res.spec);
  if (!f.found) return set_pb_result(ctx, pb, kFnfErr);
  remove_host_entry(f.host_path);
  set_pb_result(ctx, pb, kNoErr);
}

// Nothing is left to do, because write_fork flushes the stream on each write. Registered for both
// the file and the volume flush.
void h_PBFlush(GuestContext& ctx) { set_pb_result(ctx, ctx.r[3], kNoErr); }

// These three take their result from an fm_ function, which fills the block but leaves ioResult to
// set_pb_result, so that the work can also be called without a guest context.
void h_PBGetCatInfoSync(GuestContext& ctx) { set_pb_result(ctx, ctx.r[3], fm_get_cat_info(ctx.r[3])); }
void h_PBGetFCBInfoSync(GuestContext& ctx) { set_pb_result(ctx, ctx.r[3], fm_get_fcb_info(ctx.r[3])); }
void h_PBHGetVInfoSync(GuestContext& ctx) { set_pb_result(ctx, ctx.r[3], fm_get_volume_info(ctx.r[3])); }

void h_PBGetEOFSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  OpenFile* f = find_open_file(int16_t(guest_read16(pb + kIoRefNum)));
  // The length travels in ioMisc, the same field from which PBSetEOF takes the new one. It is 0
  // for an unknown reference number.
  guest_write32(pb + kIoMisc, f ? fork_length(*f) : 0);
  set_pb_result(ctx, pb, f ? kNoErr : kRfNumErr);
}

void h_PBGetFPosSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  OpenFile* f = find_open_file(int16_t(guest_read16(pb + kIoRefNum)));
  guest_write32(pb + kIoPosOffset, f ? f->position : 0);
  guest_write16(pb + kIoPosMode, 0);
  set_pb_result(ctx, pb, f ? kNoErr : kRfNumErr);
}

void h_PBHCreateSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  VfsResolution res = resolve_pb_spec(pb, kIoDirID);
  if (res.result == kNoErr) return set_pb_result(ctx, pb, kDupFNErr);
  // Here kFnfErr is the good case: the folder is known and the name still free. Any other error is
  // passed on.
  if (res.result != kFnfErr) return set_pb_result(ctx, pb, res.result);
  // The new file has the unknown type and creator until PBHSetFInfo gives it real ones.
  set_pb_result(ctx, pb, create_file(res.spec, kUnknownType, kUnknownType));
}

void h_PBHOpenDFSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  VfsResolution res = resolve_pb_spec(pb, kIoDirID);
  if (res.result != kNoErr) return set_pb_result(ctx, pb, res.result);
  ResolvedFile f = resolve_file_spec(res.spec);
  if (!f.found || f.is_folder) return set_pb_result(ctx, pb, kFnfErr);
  int16_t r = open_fork(f.host_path, 0, guest_read8(pb + kIoPermssn));
  if (r < 0) return set_pb_result(ctx, pb, r);
  // Written only on success, so a failed open leaves the guest's ioRefNum field as it was.
  guest_write16(pb + kIoRefNum, uint16_t(r));
  set_pb_result(ctx, pb, kNoErr);
}

void h_PBHSetFInfoSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  VfsResolution res = resolve_pb_spec(pb, kIoDirID);
  if (res.result != kNoErr) return set_pb_result(ctx, pb, res.result);
  // Offsets 32, 36 and 40 hold type, creator and flags, as fill_catalog_info writes them. In reads
  // and writes the same offsets mean buffer, requested count and actual count.
  set_pb_result(ctx, pb,
                vfs_set_finder_info(res.spec, guest_read32(pb + 32), guest_read32(pb + 36), guest_read16(pb + 40)));
}

// ioPosOffset is the wanted offset on entry and the resulting mark on return, so this must run
// after the positioning and the transfer.
void write_position_after(uint32_t pb, int16_t refnum) {
  OpenFile* f = find_open_file(refnum);
  guest_write32(pb + kIoPosOffset, f ? f->position : 0);
}

void h_PBReadSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  const int16_t refnum = int16_t(guest_read16(pb + kIoRefNum));
  // With ioPosMode 1, offset 512 and 1024 bytes wanted from a fork of 1000, the mark goes to 512,
  // 488 bytes are read, ioPosOffset becomes 1000 and the result is kEofErr.
  int16_t r = set_fork_position(refnum, guest_read16(pb + kIoPosMode), int32_t(guest_read32(pb + kIoPosOffset)));
  uint32_t count = 0;
  // A position beyond the end already answers kEofErr, so the read is skipped and ioActCount is 0.
  if (r == kNoErr) {
    count = guest_read32(pb + kIoReqCount);
    r = read_fork(refnum, guest_read32(pb + kIoBuffer), &count);
  }
  guest_write32(pb + kIoActCount, count);
  write_position_after(pb, refnum);
  set_pb_result(ctx, pb, r);
}

void h_PBWriteSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  const int16_t refnum = int16_t(guest_read16(pb + kIoRefNum));
  int16_t r = set_fork_position(refnum, guest_read16(pb + kIoPosMode), int32_t(guest_read32(pb + kIoPosOffset)));
  uint32_t count = 0;
  // set_fork_position has then left the mark at the end, and the write's own result replaces
  // kEofErr. In a fork of 1000 bytes, 10 bytes written at offset 5000 land at 1000 and leave the
  // mark at 1010.
  if (r == kNoErr || r == kEofErr) {  // beyond the end: written at the end
    count = guest_read32(pb + kIoReqCount);
    r = write_fork(refnum, guest_read32(pb + kIoBuffer), &count);
  }
  guest_write32(pb + kIoActCount, count);
  write_position_after(pb, refnum);
  set_pb_result(ctx, pb, r);
}

void h_PBSetEOFSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  OpenFile* f = find_open_file(int16_t(guest_read16(pb + kIoRefNum)));
  if (!f) return set_pb_result(ctx, pb, kRfNumErr);
  if (!f->writable) return set_pb_result(ctx, pb, kWrPermErr);
  const uint32_t length = guest_read32(pb + kIoMisc);
  // The resize goes by path, behind the stream's back, so bytes still buffered must be out before
  // it or they could land after the cut.
  std::fflush(f->stream);
  std::error_code ec;
  fs::resize_file(f->fork_path, length, ec);
  if (ec) return set_pb_result(ctx, pb, kDskFulErr);
  // Keeps the mark within the fork: a mark at 900 becomes 500 when the length is set to 500. A
  // growing fork leaves it alone.
  if (f->position > length) f->position = length;
  set_pb_result(ctx, pb, kNoErr);
}

void h_PBSetFPosSync(GuestContext& ctx) {
  const uint32_t pb = ctx.r[3];
  const int16_t refnum = int16_t(guest_read16(pb + kIoRefNum));
  int16_t r = set_fork_position(refnum, guest_read16(pb + kIoPosMode), int32_t(guest_read32(pb + kIoPosOffset)));
  // Reported on errors too: the end of the fork after kEofErr, the old mark after kPosErr, and 0
  // for an unknown reference number.
  write_position_after(pb, refnum);
  set_pb_result(ctx, pb, r);
}

// The strings are the Toolbox names the handlers answer to, so they must keep their exact spelling
// even if a function here is renamed.
VH_REGISTER_HANDLER("FSClose", h_FSClose);
VH_REGISTER_HANDLER("FSMakeFSSpec", h_FSMakeFSSpec);
VH_REGISTER_HANDLER("FSRead", h_FSRead);
VH_REGISTER_HANDLER("FSWrite", h_FSWrite);
VH_REGISTER_HANDLER("SetFPos", h_SetFPos);
VH_REGISTER_HANDLER("FSpCreate", h_FSpCreate);
VH_REGISTER_HANDLER("FSpDelete", h_FSpDelete);
VH_REGISTER_HANDLER("FSpGetFInfo", h_FSpGetFInfo);
VH_REGISTER_HANDLER("FSpOpenDF", h_FSpOpenDF);
VH_REGISTER_HANDLER("ResolveAliasFile", h_ResolveAliasFile);
VH_REGISTER_HANDLER("PBCloseSync", h_PBCloseSync);
VH_REGISTER_HANDLER("PBDeleteSync", h_PBDeleteSync);
VH_REGISTER_HANDLER("PBFlushFileSync", h_PBFlush);
VH_REGISTER_HANDLER("PBFlushVolSync", h_PBFlush);
VH_REGISTER_HANDLER("PBGetCatInfoSync", h_PBGetCatInfoSync);
VH_REGISTER_HANDLER("PBGetEOFSync", h_PBGetEOFSync);
VH_REGISTER_HANDLER("PBGetFCBInfoSync", h_PBGetFCBInfoSync);
VH_REGISTER_HANDLER("PBGetFPosSync", h_PBGetFPosSync);
VH_REGISTER_HANDLER("PBHCreateSync", h_PBHCreateSync);
VH_REGISTER_HANDLER("PBHGetVInfoSync", h_PBHGetVInfoSync);
VH_REGISTER_HANDLER("PBHOpenDFSync", h_PBHOpenDFSync);
VH_REGISTER_HANDLER("PBHSetFInfoSync", h_PBHSetFInfoSync);
VH_REGISTER_HANDLER("PBReadSync", h_PBReadSync);
VH_REGISTER_HANDLER("PBSetEOFSync", h_PBSetEOFSync);
VH_REGISTER_HANDLER("PBSetFPosSync", h_PBSetFPosSync);
VH_REGISTER_HANDLER("PBWriteSync", h_PBWriteSync);
}  // namespace

// An unknown name gives `found` false and an empty path, so callers must test `found` before they
// use the path.
ResolvedFile resolve_file_spec(const HostFSSpec& spec) {
  ResolvedFile f;
  if (std::optional<VfsEntry> e = vfs_find_entry(spec.vrefnum, spec.parent_id, spec.name)) {
    f.found = true;
    f.host_path = e->host_path;
    f.is_folder = e->is_folder;
  }
  return f;
}

VfsResolution resolve_pb_spec(uint32_t pb, uint32_t dir_id_offset) {
  return vfs_resolve_name(int16_t(guest_read16(pb + kIoVRefNum)), int32_t(guest_read32(pb + dir_id_offset)),
                          read_str255(guest_read32(pb + kIoNamePtr)));
}

void fill_catalog_info(uint32_t pb, int16_t vrefnum, int32_t parent_id, const VfsEntry& entry) {
  // The name goes into the buffer that ioNamePtr names; a nil pointer means the guest does not
  // want it.
  if (uint32_t name_ptr = guest_read32(pb + kIoNamePtr)) write_str255(name_ptr, entry.name);
  guest_write16(pb + kIoVRefNum, uint16_t(vrefnum));
  guest_write16(pb + 24, 0);  // ioFRefNum
  guest_write8(pb + 30, entry.is_folder ? 0x10 : 0);
  guest_write8(pb + 31, 0);
  // The host's last-write time stands for both dates below, at 72 and 76.
  const uint32_t date = host_time_to_mac(entry.host_path);
  if (entry.is_folder) {
    zero_guest(pb + 32, 16);
    // A folder's own id replaces the ioDirID the guest passed in, so a guest stepping through a
    // folder by index must set that field again before the next call. For a file the field is left
    // as it was.
    guest_write32(pb + 48, uint32_t(vfs_dir_id_for_path(vrefnum, entry.host_path)));
    // The field has 16 bits, so only the low 16 bits of the count are kept.
    guest_write16(pb + 52, uint16_t(count_host_entries(entry.host_path)));
  } else {
    guest_write32(pb + 32, entry.type);
    guest_write32(pb + 36, entry.creator);
    guest_write16(pb + 40, entry.flags);
    guest_write32(pb + 42, 0);  // fdLocation
    guest_write16(pb + 46, 0);  // fdFldr
    guest_write16(pb + 52, 0);  // ioFlStBlk
    std::error_code ec;
    uint64_t size = fs::file_size(entry.host_path, ec);
    // A data fork of 1000 bytes gives the length 1000 here and 1024 in whole blocks below. When
    // the size cannot be read the length is FFFFFFFF and the block size 0.
    guest_write32(pb + 54, ec ? 0xFFFFFFFFu : uint32_t(size));
    guest_write32(pb + 58, ec ? 0 : round_to_block(size));
    guest_write16(pb + 62, 0);  // ioFlRStBlk
    uint64_t rsize = fs::file_size(vfs_resource_fork_path(entry.host_path), ec);
    // A missing side file is the usual cause of an error here and means an empty resource fork.
    if (ec) rsize = 0;
    guest_write32(pb + 64, uint32_t(rsize));
    guest_write32(pb + 68, round_to_block(rsize));
    guest_write32(pb + 104, 0);  // ioFlClpSiz
  }
  guest_write32(pb + 72, date);
  guest_write32(pb + 76, date);
  guest_write32(pb + 80, 0);
  zero_guest(pb + 84, 16);
  // For a folder this is the id of the folder around it, while its own id stands at 48.
  guest_write32(pb + 100, uint32_t(parent_id));
}

int16_t fm_get_cat_info(uint32_t pb) {
  int16_t vrefnum = int16_t(guest_read16(pb + kIoVRefNum));
  if (vrefnum == 0) vrefnum = vfs_default_vrefnum();
  // The index chooses the lookup: above 0 the entry at that place in the folder, below 0 the
  // folder itself, and 0 the entry named by ioNamePtr.
  const int16_t index = int16_t(guest_read16(pb + 28));
  const int32_t dir_id = int32_t(guest_read32(pb + kIoDirID));
  int16_t r = kNoErr;
  if (index > 0) {
    VfsLocation loc = vfs_apply_defaults(vrefnum, dir_id);
    // The folder is listed afresh on each call, so creating or deleting a file between two calls
    // can shift the places of the others.
    std::vector<VfsEntry> entries = vfs_list_directory(loc.vrefnum, loc.dir_id);
    // Indexes count from 1: in a folder of three entries, 3 gives the last and 4 answers kFnfErr,
    // which tells a stepping guest that it has seen them all.
    if (entries.size() < size_t(index)) {
      r = kFnfErr;
    } else {
      fill_catalog_info(pb, vrefnum, loc.dir_id, entries[size_t(index) - 1]);
    }
  } else if (index < 0) {
    VfsLocation loc = vfs_apply_defaults(vrefnum, dir_id);
    std::optional<fs::path> folder = vfs_host_path(loc.vrefnum, loc.dir_id);
    if (!folder) {
      r = kDirNFErr;
    } else {
      // The folder is described directly by its id, so its entry is put together here from name,
      // path and folder flag; fill_catalog_info reads no type or creator for folders.
      VfsEntry self;
      self.name = vfs_dir_name(loc.vrefnum, loc.dir_id);
      self.host_path = *folder;
      self.is_folder = true;
      fill_catalog_info(pb, vrefnum, vfs_parent_dir_id(loc.vrefnum, loc.dir_id), self);
    }
  } else {
    VfsResolution res = vfs_resolve_name(vrefnum, dir_id, read_str255(guest_read32(pb + kIoNamePtr)));
    r = res.result;
    if (r == kNoErr) {
      // Resolving gives only a spec; the second lookup brings the entry with its path and Finder
      // information. If that finds nothing, the answer is kFnfErr.
      std::optional<VfsEntry> e = vfs_find_entry(res.spec.vrefnum, res.spec.parent_id, res.spec.name);
      if (e) {
        fill_catalog_info(pb, res.spec.vrefnum, res.spec.parent_id, *e);
      } else {
        r = kFnfErr;
      }
    }
  }
  log_print(LOG_FILE, "PBGetCatInfo(vref %d, dir %u, index %d) -> %d\n", int(vrefnum), uint32_t(dir_id), int(index),
            int(r));
  return r;
}

int16_t fm_get_fcb_info(uint32_t pb) {
  OpenFile* f = find_open_file(int16_t(guest_read16(pb + kIoRefNum)));
  if (!f) return kRfNumErr;
  // Taken from the data fork's path, so an open resource fork reports its file's name and not that
  // of the side file.
  if (uint32_t name_ptr = guest_read32(pb + kIoNamePtr))
    write_str255(name_ptr, utf8_to_mac_roman(platform::host_path_utf8(f->data_path.filename())));
  const uint32_t length = fork_length(*f);
  guest_write16(pb + 36, 0);  // ioFCBFlags
  guest_write32(pb + 40, length);
  // Both lengths are the same exact byte count; this one is not rounded to blocks as in the
  // catalog information.
  guest_write32(pb + 44, length);
  guest_write32(pb + 48, f->position);
  guest_write16(pb + 52, uint16_t(vfs_default_vrefnum()));
  guest_write32(pb + 58, uint32_t(vfs_dir_id_for_path(vfs_default_vrefnum(), f->data_path.parent_path())));
  return kNoErr;
}

int16_t fm_get_volume_info(uint32_t pb) {
  const int16_t index = int16_t(guest_read16(pb + 28));
  int16_t vrefnum;
  if (index > 0) {
    vrefnum = vfs_volume_by_index(index);
    // Must come before the test for 0 below, which would turn an index past the last volume into
    // the default volume, and a guest counting up through the volumes would never reach an end.
    if (vrefnum == 0) return kNsvErr;
  } else if (index < 0) {
    uint32_t name_ptr = guest_read32(pb + kIoNamePtr);
    // The name is read here before the volume's own name is written over the same buffer further
    // down.
    vrefnum = name_ptr ? vfs_volume_by_name(read_str255(name_ptr)) : int16_t(guest_read16(pb + kIoVRefNum));
  } else {
    vrefnum = int16_t(guest_read16(pb + kIoVRefNum));
  }
  if (vrefnum == 0) vrefnum = vfs_default_vrefnum();
  const VfsVolume* v = vfs_find_volume(vrefnum);
  if (!v) return kNsvErr;
  const bool game = v->vrefnum == kGameVRefNum;
  if (uint32_t name_ptr = guest_read32(pb + kIoNamePtr)) write_str255(name_ptr, v->name);
  // Gives back the number actually used, so a guest that passed 0 learns which volume is the
  // default.
  guest_write16(pb + kIoVRefNum, uint16_t(v->vrefnum));
  guest_write32(pb + 30, 0);  // ioVCrDate
  guest_write32(pb + 34, 0);  // ioVLsMod
  guest_write16(pb + 38, game ? 0x8080 : 0);
  guest_write16(pb + 40, 0);
  guest_write16(pb + 46, 0xFFFF);
  guest_write32(pb + 48, 32768);
  guest_write32(pb + 52, 32768);
  guest_write16(pb + 62, 32768);
  guest_write16(pb + 64, 0x4244);
  guest_write16(pb + 66, 1);
  guest_write16(pb + 68, uint16_t(game ? -10 : -1));
  guest_write16(pb + 70, 0);
  return kNoErr;
}
