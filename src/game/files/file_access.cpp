// File access: thin wrappers over the File Manager that report a failed open as the
// pending game error, positioned reads and writes, the wad-file entry points, and the
// internal file ids (negative ids naming a set of files).
#include "game/files/files.h"

namespace game {
namespace {
constexpr int16_t kAccessFnfErr = -43;
constexpr int16_t kSystemScript = -1;
constexpr uint8_t kReadPermission = 1, kWritePermission = 2;
constexpr uint16_t kFromStart = 1;
constexpr int16_t kOnSystemDisk = -32768;
constexpr uint32_t kPreferencesFolderType = 0x70726566;  // 'pref'

int16_t access_result16(uint32_t r) { return int16_t(s16(r)); }

// The opens: resolve an alias, open the data fork; a failure is shown to dprintf, becomes
// the pending system error and answers -1.
void open_data_fork(Routine& self, uint32_t spec, uint8_t permission) {
  Frame<4> frame(self);
  uint32_t is_folder = frame.local(0), was_aliased = frame.local(1), refnum = frame.local(2);
  self.call_import(Import::ResolveAliasFile, spec, true, is_folder, was_aliased);
  int16_t r = access_result16(self.call_import(Import::FSpOpenDF, spec, permission, refnum));
  int16_t id;
  if (r != 0) {
    Ref<fs_spec> s{spec};
    self.call(dprintf, open_failure_format.address, s.address + 6, int32_t(s.get(fs_spec::vrefnum)),
              s.get(fs_spec::parent_id), int32_t(r));
    id = -1;
    self.call(set_game_error, int16_t(0), r);
  } else {
    id = load<int16_t>(refnum);
  }
  self.ctx.r[3] = uint32_t(int32_t(id));
}
}  // namespace
}  // namespace game

// create_file(spec, type) -> OSErr: deletes the file, then creates it anew with the game's
// creator, an empty data fork and an empty resource fork.
VH_ROUTINE(create_file) {
  uint32_t spec = ctx.r[3], type = ctx.r[4];
  int16_t r = access_result16(self.call_import(Import::FSpDelete, spec));
  if (r != 0 && r != kAccessFnfErr) {
    ctx.r[3] = uint32_t(int32_t(r));
    return;
  }
  r = access_result16(self.call_import(Import::FSpCreate, spec, kGameCreator, type, kSystemScript));
  if (r != 0) {
    ctx.r[3] = uint32_t(int32_t(r));
    return;
  }
  self.call_import(Import::FSpCreateResFile, spec, kGameCreator, type, kSystemScript);
  ctx.r[3] = uint32_t(int32_t(access_result16(self.call_import(Import::ResError))));
}

// open_file_for_reading(spec) -> file id, -1 on failure.
VH_ROUTINE(open_file_for_reading) { open_data_fork(self, ctx.r[3], kReadPermission); }

// open_file_for_writing(spec) -> file id, -1 on failure.
VH_ROUTINE(open_file_for_writing) { open_data_fork(self, ctx.r[3], kWritePermission); }

// close_file(refnum) -> OSErr of the close; the flush's result is ignored.
VH_ROUTINE(close_file) {
  int16_t refnum = int16_t(s16(ctx.r[3]));
  self.call(FSFlush, refnum, int16_t(0));
  ctx.r[3] = uint32_t(int32_t(access_result16(self.call_import(Import::FSClose, refnum))));
}

// set_fpos(refnum, offset) -> OSErr: the mark from the start of the file.
VH_ROUTINE(set_fpos) {
  int16_t refnum = int16_t(s16(ctx.r[3]));
  int32_t offset = int32_t(ctx.r[4]);
  ctx.r[3] = uint32_t(int32_t(access_result16(self.call_import(Import::SetFPos, refnum, kFromStart, offset))));
}

// read_file(refnum, count, buffer) -> OSErr: count bytes at the mark (-39 when fewer).
VH_ROUTINE(read_file) {
  Frame<4> frame(self);
  uint32_t count = frame.local(0);
  int16_t refnum = int16_t(s16(ctx.r[3]));
  store<uint32_t>(count, ctx.r[4]);
  ctx.r[3] = uint32_t(int32_t(access_result16(self.call_import(Import::FSRead, refnum, count, ctx.r[5]))));
}

// write_file(refnum, count, data) -> OSErr: count bytes at the mark.
VH_ROUTINE(write_file) {
  Frame<4> frame(self);
  uint32_t count = frame.local(0);
  int16_t refnum = int16_t(s16(ctx.r[3]));
  store<uint32_t>(count, ctx.r[4]);
  ctx.r[3] = uint32_t(int32_t(access_result16(self.call_import(Import::FSWrite, refnum, count, ctx.r[5]))));
}

// delete_file(spec) -> OSErr.
VH_ROUTINE(delete_file) { ctx.r[3] = uint32_t(int32_t(access_result16(self.call_import(Import::FSpDelete, ctx.r[3])))); }

// find_preferences_location(spec) -> OSErr: the volume and folder of the Preferences
// folder (made when missing) into the spec; its name stays.
VH_ROUTINE(find_preferences_location) {
  uint32_t spec = ctx.r[3];
  ctx.r[3] = uint32_t(int32_t(access_result16(self.call_import(Import::FindFolder, kOnSystemDisk, kPreferencesFolderType,
                                                        true, spec, spec + 2))));
}

// create_wadfile(spec, type) -> OSErr.
VH_ROUTINE(create_wadfile) { self.call(create_file, ctx.r[3], ctx.r[4]); }

// open_wad_file_for_reading(spec) -> file id.
VH_ROUTINE(open_wad_file_for_reading) { self.call(open_file_for_reading, ctx.r[3]); }

// open_wad_file_for_writing(spec) -> file id.
VH_ROUTINE(open_wad_file_for_writing) { self.call(open_file_for_writing, ctx.r[3]); }

// close_wad_file(id): an internal id gives its record back; a reference number is closed.
VH_ROUTINE(close_wad_file) {
  int16_t id = int16_t(s16(ctx.r[3]));
  if (id < 0) {
    self.call(free_internal_data_for_file_id, id);
  } else {
    self.call(close_file, id);
  }
}

// write_to_file(id, offset, data, count) -> OSErr: the first failure of the positioning
// and the write.
VH_ROUTINE(write_to_file) {
  int16_t id = int16_t(s16(ctx.r[3]));
  int32_t offset = int32_t(ctx.r[4]);
  uint32_t data = ctx.r[5], count = ctx.r[6];
  int16_t r = access_result16(self.call(set_fpos, id, offset));
  if (r == 0) r = access_result16(self.call(write_file, id, count, data));
  ctx.r[3] = uint32_t(int32_t(r));
}

// read_from_file(id, offset, buffer, count) -> OSErr: the first failure of the
// positioning and the read.
VH_ROUTINE(read_from_file) {
  int16_t id = int16_t(s16(ctx.r[3]));
  int32_t offset = int32_t(ctx.r[4]);
  uint32_t buffer = ctx.r[5], count = ctx.r[6];
  int16_t r = access_result16(self.call(set_fpos, id, offset));
  if (r == 0) r = access_result16(self.call(read_file, id, count, buffer));
  ctx.r[3] = uint32_t(int32_t(r));
}

// get_internal_data_for_file_id(id) -> the record in slot -id-1.
VH_ROUTINE(get_internal_data_for_file_id) {
  int32_t slot = wrap_sub(wrap_neg(s16(ctx.r[3])), 1);
  ctx.r[3] = load<uint32_t>(internal_file_table.address() + uint32_t(slot) * 4);
}

// free_internal_data_for_file_id(id): releases the record in slot -id-1, empties the slot.
VH_ROUTINE(free_internal_data_for_file_id) {
  int32_t slot = wrap_sub(wrap_neg(s16(ctx.r[3])), 1);
  self.call_import(Import::DisposePtr, load<uint32_t>(internal_file_table.address() + uint32_t(slot) * 4));
  store<uint32_t>(internal_file_table.address() + uint32_t(slot) * 4, 0);
}
