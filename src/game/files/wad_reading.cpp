// Reading wad files: the header and its lengths by version, the directory and the
// lookup of a wad by its index, one wad into memory (read-only over one buffer, or
// modifiable), the internal-id path with its patch files, and the checksum fields.
#include <algorithm>

#include "game/files/files.h"

namespace game {
namespace {
constexpr int16_t kEofErr = -39;
constexpr uint32_t kDirectoryScanBytes = 10;

int16_t reading_result16(uint32_t r) { return int16_t(s16(r)); }

// Reads the header's checksum field at `field` of the file the spec names, 0 when the file
// cannot be opened or its header cannot be read.
uint32_t read_checksum_field(Routine& self, uint32_t spec, uint32_t field) {
  Frame<wad_header::kSize> frame(self);
  uint32_t header = frame.local(0);
  uint32_t checksum = 0;
  int16_t id = int16_t(s16(self.call(open_wad_file_for_reading, spec)));
  if (id >= 0) {
    if (u8(self.call(read_wad_header, id, header)) != 0) {
      checksum = load<uint32_t>(header + field);
    }
    self.call(close_wad_file, id);
  }
  return checksum;
}

// One wad of an open file into memory (the steps of read_indexed_wad_from_file for a
// reference number). Records a failure as the pending system error.
uint32_t read_wad_from_refnum(Routine& self, int16_t id, uint32_t header, int16_t index, bool read_only) {
  Frame<4> frame(self);
  uint32_t length = frame.local(0);
  uint32_t wad = 0;
  int16_t r = reading_result16(self.call(size_of_indexed_wad, id, header, index, length));
  if (r == 0) {
    uint32_t buffer = self.call(level_transition_malloc, load<uint32_t>(length));
    if (buffer == 0) {
      r = reading_result16(self.call(memory_error));
    } else {
      r = reading_result16(self.call(read_indexed_wad_from_file_into_buffer, id, header, index, buffer, length));
      if (r != 0) {
        self.call_import(Import::DisposePtr, buffer);
      } else {
        if (read_only) {
          wad = self.call(convert_wad_from_raw, header, buffer, 0u, load<uint32_t>(length));
        } else {
          wad = self.call(convert_wad_from_raw_modifiable, header, buffer, load<uint32_t>(length));
        }
        // The allocation's error is taken before any release: a release clears it.
        if (wad == 0) r = reading_result16(self.call(memory_error));
        if (wad == 0 || !read_only || load<uint32_t>(length) == 0) self.call_import(Import::DisposePtr, buffer);
      }
    }
  }
  if (r != 0) self.call(set_game_error, int16_t(0), r);
  return wad;
}
}  // namespace
}  // namespace game

// read_wad_header(id, header) -> Boolean: reads and checks the 128-byte header. A version
// outside 0 to 2 is refused (a negative one too: no layout is defined for it).
VH_ROUTINE(read_wad_header) {
  int16_t id = int16_t(s16(ctx.r[3]));
  uint32_t header = ctx.r[4];
  int16_t refnum = id;
  if (id < 0) {
    uint32_t data = self.call(get_internal_data_for_file_id, id);
    refnum = int16_t(s16(self.call(open_wad_file_for_reading, data + kInternalFileSpecs)));
  }
  int16_t r = reading_result16(self.call(read_from_file, refnum, 0, header, wad_header::kSize));
  if (id < 0 && refnum >= 0) self.call(close_wad_file, refnum);
  if (r != 0) {
    self.call(set_game_error, int16_t(0), r);
    ctx.r[3] = 0;
    return;
  }
  int16_t version = Ref<wad_header>{header}.get(wad_header::version);
  if (version > kCurrentWadVersion || version < 0) {
    self.call(set_game_error, error_type_game, error_unknown_wad_version);
    ctx.r[3] = 0;
    return;
  }
  ctx.r[3] = 1;
}

// read_indexed_wad_from_file(id, header, index, read_only) -> wad, or nil with the error
// pending. An internal id reads its base file and applies its patch files.
VH_ROUTINE(read_indexed_wad_from_file) {
  int16_t id = int16_t(s16(ctx.r[3]));
  uint32_t header = ctx.r[4];
  int16_t index = int16_t(s16(ctx.r[5]));
  bool read_only = u8(ctx.r[6]) != 0;
  if (id >= 0) {
    ctx.r[3] = read_wad_from_refnum(self, id, header, index, read_only);
    return;
  }

  Frame<4 + wad_header::kSize> frame(self);
  uint32_t length = frame.local(0), patch_header = frame.local(4);
  uint32_t data = self.call(get_internal_data_for_file_id, id);
  uint32_t wad = 0;
  int16_t refnum = int16_t(s16(self.call(open_wad_file_for_reading, data + kInternalFileSpecs)));
  if (refnum >= 0) {
    wad = read_wad_from_refnum(self, refnum, header, index, read_only);
    self.call(close_wad_file, refnum);
  }
  if (wad != 0) {
    // Each patch file holds the patch of the same wad index, laid out by its own header.
    for (int16_t k = 1; k < load<int16_t>(data); ++k) {
      uint32_t spec = data + kInternalFileSpecs + uint32_t(k) * fs_spec::kSize;
      refnum = int16_t(s16(self.call(open_wad_file_for_reading, spec)));
      if (refnum < 0) {
        self.call(dprintf, patch_file_open_format.address, spec + 6);
        self.poll();
        continue;
      }
      uint32_t patch = 0;
      int16_t r = u8(self.call(read_wad_header, refnum, patch_header)) != 0 ? 0 : -1;
      if (r == 0) r = reading_result16(self.call(size_of_indexed_wad, refnum, patch_header, index, length));
      if (r == 0) {
        patch = self.call_import(Import::NewPtr, load<uint32_t>(length));
        if (patch != 0) {
          r = reading_result16(self.call(read_indexed_wad_from_file_into_buffer, refnum, patch_header, index, patch, length));
          if (r == 0) self.call(patch_wad_from_raw, patch_header, patch, wad, load<uint32_t>(length));
        }
      }
      if (patch != 0) self.call_import(Import::DisposePtr, patch);
      self.call(close_wad_file, refnum);
      self.poll();
    }
  }
  ctx.r[3] = wad;
}

// extract_type_from_wad(wad, tag, length out) -> the first tag's data, or nil (length 0).
VH_ROUTINE(extract_type_from_wad) {
  Ref<wad_data> wad{ctx.r[3]};
  uint32_t tag = ctx.r[4], length = ctx.r[5];
  store<int32_t>(length, 0);
  for (int32_t i = 0; i < wad.get(wad_data::tag_count); ++i) {
    Ref<tag_data> t = Ref<tag_data>{wad.get(wad_data::tag_array)}[i];
    if (t.get(tag_data::tag) == tag) {
      store<int32_t>(length, t.get(tag_data::length));
      ctx.r[3] = t.get(tag_data::data);
      return;
    }
    self.poll();
  }
  ctx.r[3] = 0;
}

// wad_file_has_checksum(spec, checksum) -> Boolean: the file's checksum as
// read_wad_file_checksum reads it is the one asked for, so a file that cannot be opened
// or whose header cannot be read has the checksum 0.
VH_ROUTINE(wad_file_has_checksum) {
  uint32_t wanted = ctx.r[4];
  ctx.r[3] = self.call(read_wad_file_checksum, ctx.r[3]) == wanted ? 1 : 0;
}

// read_wad_file_checksum(spec) -> the header's checksum, 0 when it cannot be read.
VH_ROUTINE(read_wad_file_checksum) {
  ctx.r[3] = read_checksum_field(self, ctx.r[3], wad_header::checksum.offset);
}

// read_wad_file_parent_checksum(spec) -> the header's parent checksum, 0 when it cannot
// be read.
VH_ROUTINE(read_wad_file_parent_checksum) {
  ctx.r[3] = read_checksum_field(self, ctx.r[3], wad_header::parent_checksum.offset);
}

// size_of_indexed_wad(id, header, index, length out) -> OSErr.
VH_ROUTINE(size_of_indexed_wad) {
  Frame<directory_entry::kSize> frame(self);
  uint32_t entry = frame.local(0);
  int16_t id = int16_t(s16(ctx.r[3]));
  uint32_t header = ctx.r[4], length = ctx.r[6];
  int16_t index = int16_t(s16(ctx.r[5]));
  int16_t r = reading_result16(self.call(read_indexed_directory_data, id, header, index, entry));
  if (r == 0) store<int32_t>(length, Ref<directory_entry>{entry}.get(directory_entry::length));
  ctx.r[3] = uint32_t(int32_t(r));
}

// calculate_directory_offset(header, index) -> file offset of directory entry index.
VH_ROUTINE(calculate_directory_offset) {
  Ref<wad_header> h{ctx.r[3]};
  int16_t index = int16_t(s16(ctx.r[4]));
  int32_t base = s16(self.call(get_directory_base_length, h.address));
  int32_t entry_size = wrap_add(base, h.get(wad_header::application_directory_data_size));
  ctx.r[3] = uint32_t(wrap_add(h.get(wad_header::directory_offset), wrap_mul(index, entry_size)));
}

// get_entry_header_length(header) -> 12 for versions 0 and 1, else the header's field.
VH_ROUTINE(get_entry_header_length) {
  Ref<wad_header> h{ctx.r[3]};
  int16_t version = h.get(wad_header::version);
  int16_t length = (version == 0 || version == 1) ? kOldEntryHeaderLength : h.get(wad_header::entry_header_size);
  ctx.r[3] = uint32_t(int32_t(length));
}

// get_directory_base_length(header) -> 8 for versions 0 and 1, else the header's field.
VH_ROUTINE(get_directory_base_length) {
  Ref<wad_header> h{ctx.r[3]};
  int16_t version = h.get(wad_header::version);
  int16_t length =
      (version == 0 || version == 1) ? kOldDirectoryBaseLength : h.get(wad_header::directory_entry_base_size);
  ctx.r[3] = uint32_t(int32_t(length));
}

// read_indexed_directory_data(id, header, index, entry) -> OSErr: the base part of the
// wad's directory entry. From version 2 wads are found by the index stored in their entry:
// the scan starts at the wanted position and wraps around, reading at most 10 bytes of
// each entry. A directory without the index answers -39 (end of file), as a read past the
// last entry would.
VH_ROUTINE(read_indexed_directory_data) {
  int16_t id = int16_t(s16(ctx.r[3]));
  Ref<wad_header> h{ctx.r[4]};
  int16_t index = int16_t(s16(ctx.r[5]));
  uint32_t entry = ctx.r[6];
  int32_t base = s16(self.call(get_directory_base_length, h.address));
  // At most the 10 bytes of the entry record, never a negative count (only a version
  // outside 0 to 2 takes its base length from the header's field).
  uint32_t size = base < 0 ? 0 : std::min<uint32_t>(uint32_t(base), kDirectoryScanBytes);
  if (h.get(wad_header::version) <= 1) {
    uint32_t offset = self.call(calculate_directory_offset, h.address, index);
    ctx.r[3] = uint32_t(int32_t(reading_result16(self.call(read_from_file, id, offset, entry, size))));
    return;
  }
  int16_t r = kEofErr;
  for (int32_t i = 0; i < h.get(wad_header::wad_count); ++i) {
    int32_t position = remw(wrap_add(index, i), h.get(wad_header::wad_count));
    uint32_t offset = self.call(calculate_directory_offset, h.address, int16_t(position));
    r = reading_result16(self.call(read_from_file, id, offset, entry, size));
    if (r != 0) break;
    if (Ref<directory_entry>{entry}.get(directory_entry::index) == index) break;
    r = kEofErr;
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(r));
}

// read_indexed_wad_from_file_into_buffer(id, header, index, buffer, length out) -> OSErr.
VH_ROUTINE(read_indexed_wad_from_file_into_buffer) {
  Frame<directory_entry::kSize> frame(self);
  Ref<directory_entry> entry{frame.local(0)};
  int16_t id = int16_t(s16(ctx.r[3]));
  uint32_t header = ctx.r[4], buffer = ctx.r[6], length = ctx.r[7];
  int16_t index = int16_t(s16(ctx.r[5]));
  int16_t r = reading_result16(self.call(read_indexed_directory_data, id, header, index, entry.address));
  if (r == 0) {
    r = reading_result16(self.call(read_from_file, id, entry.get(directory_entry::offset_to_start), buffer,
                           entry.get(directory_entry::length)));
    store<int32_t>(length, entry.get(directory_entry::length));
  }
  ctx.r[3] = uint32_t(int32_t(r));
}

// read_directory_data(id, header) -> a new block holding the whole directory, or nil. A
// failed read releases the block and leaves its error pending.
VH_ROUTINE(read_directory_data) {
  int16_t id = int16_t(s16(ctx.r[3]));
  Ref<wad_header> h{ctx.r[4]};
  uint32_t size = self.call(get_size_of_directory_data, h.address);
  uint32_t buffer = self.call_import(Import::NewPtr, size);
  if (buffer != 0) {
    int16_t r = reading_result16(self.call(read_from_file, id, h.get(wad_header::directory_offset), buffer, size));
    if (r != 0) {
      self.call_import(Import::DisposePtr, buffer);
      self.call(set_game_error, int16_t(0), r);
      buffer = 0;
    }
  }
  ctx.r[3] = buffer;
}

// get_indexed_directory_data(header, index, directory) -> the application data of entry
// index in a directory in memory.
VH_ROUTINE(get_indexed_directory_data) {
  Ref<wad_header> h{ctx.r[3]};
  int16_t index = int16_t(s16(ctx.r[4]));
  uint32_t directory = ctx.r[5];
  int32_t base = s16(self.call(get_directory_base_length, h.address));
  int32_t entry_size = wrap_add(base, h.get(wad_header::application_directory_data_size));
  ctx.r[3] = directory + uint32_t(wrap_add(wrap_mul(index, entry_size), base));
}

// get_size_of_directory_data(header) -> bytes of the whole directory.
VH_ROUTINE(get_size_of_directory_data) {
  Ref<wad_header> h{ctx.r[3]};
  int32_t base = s16(self.call(get_directory_base_length, h.address));
  int32_t entry_size = wrap_add(base, h.get(wad_header::application_directory_data_size));
  ctx.r[3] = uint32_t(wrap_mul(entry_size, h.get(wad_header::wad_count)));
}
