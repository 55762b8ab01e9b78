// Writing wad files: the default header, the header and the directory, the directory
// entries in memory, and one wad as a chain of entries.
#include <algorithm>

#include "game/files/files.h"

namespace game {
namespace {
int16_t writing_result16(uint32_t r) { return int16_t(s16(r)); }
constexpr uint32_t kMaxFileNameCharacters = 63;  // and the terminating zero: 64 bytes
}  // namespace
}  // namespace game

// fill_default_wad_header(spec, version, data version, wad count, application data size,
// header): a header for writing, the spec's name as a C string in its file-name field.
VH_ROUTINE(fill_default_wad_header) {
  uint32_t spec = ctx.r[3];
  int16_t version = int16_t(s16(ctx.r[4])), data_version = int16_t(s16(ctx.r[5]));
  int16_t wad_count = int16_t(s16(ctx.r[6])), application_size = int16_t(s16(ctx.r[7]));
  Ref<wad_header> h{ctx.r[8]};
  std::memset(guest_span(h.address, wad_header::kSize), 0, wad_header::kSize);
  h.set(wad_header::version, version);
  h.set(wad_header::data_version, data_version);
  // A name longer than a Str63 would run past the 64-byte field: it is cut to 63.
  uint32_t name = h.address + wad_header::file_name.offset;
  uint32_t characters = std::min<uint32_t>(load<uint8_t>(spec + 6), kMaxFileNameCharacters);
  store<uint8_t>(name, uint8_t(characters));
  std::memcpy(guest_span(name + 1, characters), guest_span(spec + 7, characters), characters);
  self.call_import(Import::p2cstr, name);
  h.set(wad_header::wad_count, wad_count);
  h.set(wad_header::application_directory_data_size, application_size);
  int16_t entry_length = int16_t(s16(self.call(get_entry_header_length, h.address)));
  h.set(wad_header::entry_header_size, entry_length == 0 ? kEntryHeaderLength : entry_length);
  int16_t base_length = int16_t(s16(self.call(get_directory_base_length, h.address)));
  h.set(wad_header::directory_entry_base_size, base_length == 0 ? kDirectoryBaseLength : base_length);
}

// write_wad_header(id, header) -> Boolean: the 128 bytes at 0; a failure is left pending.
VH_ROUTINE(write_wad_header) {
  int16_t id = int16_t(s16(ctx.r[3]));
  int16_t r = writing_result16(self.call(write_to_file, id, 0, ctx.r[4], wad_header::kSize));
  if (r != 0) self.call(set_game_error, int16_t(0), r);
  ctx.r[3] = r == 0 ? 1 : 0;
}

// write_directorys(id, header, directory) -> Boolean: the whole directory at the header's
// directory offset; a failure is left pending.
VH_ROUTINE(write_directorys) {
  int16_t id = int16_t(s16(ctx.r[3]));
  Ref<wad_header> h{ctx.r[4]};
  uint32_t directory = ctx.r[5];
  uint32_t size = self.call(get_size_of_directory_data, h.address);
  int16_t r = writing_result16(self.call(write_to_file, id, h.get(wad_header::directory_offset), directory, size));
  if (r != 0) self.call(set_game_error, int16_t(0), r);
  ctx.r[3] = r == 0 ? 1 : 0;
}

// set_indexed_directory_offset_and_length(header, directory, entry index, offset, length,
// wad index): fills the base part of a directory entry in memory.
VH_ROUTINE(set_indexed_directory_offset_and_length) {
  Ref<wad_header> h{ctx.r[3]};
  uint32_t directory = ctx.r[4];
  int16_t entry_index = int16_t(s16(ctx.r[5]));
  int32_t offset = int32_t(ctx.r[6]), length = int32_t(ctx.r[7]);
  int16_t wad_index = int16_t(s16(ctx.r[8]));
  uint32_t at = self.call(calculate_directory_offset, h.address, entry_index);
  Ref<directory_entry> entry{directory + uint32_t(wrap_sub(int32_t(at), h.get(wad_header::directory_offset)))};
  entry.set(directory_entry::offset_to_start, offset);
  entry.set(directory_entry::length, length);
  if (h.get(wad_header::version) >= 2) entry.set(directory_entry::index, wad_index);
}

// write_wad(id, header, wad, offset) -> Boolean: each tag as an entry header (12 bytes in
// versions 0 and 1, the header's length from 2) and its data, chained by next offsets; the
// first failed write stops it and is left pending.
VH_ROUTINE(write_wad) {
  Frame<entry_header::kSize> frame(self);
  Ref<entry_header> entry{frame.local(0)};
  int16_t id = int16_t(s16(ctx.r[3]));
  uint32_t header = ctx.r[4];
  Ref<wad_data> wad{ctx.r[5]};
  int32_t offset = int32_t(ctx.r[6]);
  int32_t h = s16(self.call(get_entry_header_length, header));
  int32_t chain = 0;
  int16_t r = 0;
  for (int32_t i = 0; r == 0 && i < wad.get(wad_data::tag_count); ++i) {
    Ref<tag_data> t = Ref<tag_data>{wad.get(wad_data::tag_array)}[i];
    entry.set(entry_header::tag, t.get(tag_data::tag));
    if (i == wad.get(wad_data::tag_count) - 1) {
      entry.set(entry_header::next_offset, 0);
    } else {
      chain = wrap_add(chain, wrap_add(h, t.get(tag_data::length)));
      entry.set(entry_header::next_offset, chain);
    }
    entry.set(entry_header::length, t.get(tag_data::length));
    entry.set(entry_header::offset, t.get(tag_data::offset));
    r = writing_result16(self.call(write_to_file, id, offset, entry.address, h));
    if (r == 0) {
      offset = wrap_add(offset, h);
      r = writing_result16(self.call(write_to_file, id, offset, t.get(tag_data::data), t.get(tag_data::length)));
      offset = wrap_add(offset, t.get(tag_data::length));
    }
    self.poll();
  }
  if (r != 0) self.call(set_game_error, int16_t(0), r);
  ctx.r[3] = r == 0 ? 1 : 0;
}
