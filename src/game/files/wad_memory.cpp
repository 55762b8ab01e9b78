// Wads in memory: the empty modifiable wad, appending and replacing tags, releasing and
// measuring a wad, building one from raw bytes (read-only over the buffer, or modifiable
// with a block per tag), applying a patch, and the flat blocks that carry one wad of a
// file to another player.
#include "game/files/files.h"
#include "runtime/memory_manager.h"

namespace game {
namespace {
constexpr int32_t kMaxTagCount = 0x7FFF;
constexpr int32_t kSmallestEntryHeader = 12;  // tag, next offset, length
constexpr uint32_t kEntryOffsetField = 12;

int16_t memory_result16(uint32_t r) { return int16_t(s16(r)); }

// The fatal out-of-memory alert (it ends the game and never returns while the game runs).
void out_of_memory(Routine& self) {
  int16_t error = memory_result16(self.call(memory_error));
  self.call(alert_user, int16_t(0), kAlertStrings, kOutOfMemoryMessage, error);
}

// A refused raw chain: the wad is not made and the error is left pending.
void refuse_wad(Routine& self) { self.call(set_game_error, error_type_game, error_unknown_wad_version); }

// The first tag of the wad carrying `tag`, or -1.
int32_t find_tag(Routine& self, Ref<wad_data> wad, uint32_t tag) {
  for (int32_t i = 0; i < wad.get(wad_data::tag_count); ++i) {
    if (Ref<tag_data>{wad.get(wad_data::tag_array)}[i].get(tag_data::tag) == tag) return i;
    self.poll();
  }
  return -1;
}

// Builds a wad over the raw chain at buffer + offset (the steps of both conversions).
uint32_t convert_raw(Routine& self, uint32_t header, uint32_t buffer, uint32_t offset, uint32_t length,
                     bool modifiable) {
  uint32_t wad_address = self.call_import(Import::NewPtr, wad_data::kSize);
  if (wad_address == 0) return 0;
  Ref<wad_data> wad{wad_address};
  std::memset(guest_span(wad_address, wad_data::kSize), 0, wad_data::kSize);
  if (length == 0) return wad_address;

  const uint32_t raw = buffer + offset;
  int32_t h = s16(self.call(get_entry_header_length, header));
  if (check_raw_chain(raw, length, h) < 0) {
    self.call_import(Import::DisposePtr, wad_address);
    refuse_wad(self);
    return 0;
  }
  int32_t count = s16(self.call(count_raw_tags, raw, length));
  uint32_t array = self.call_import(Import::NewPtr, uint32_t(count) * tag_data::kSize);
  if (array == 0) {
    out_of_memory(self);
    self.call_import(Import::DisposePtr, wad_address);
    return 0;
  }
  std::memset(guest_span(array, uint32_t(count) * tag_data::kSize), 0, uint32_t(count) * tag_data::kSize);
  wad.set(wad_data::tag_count, int16_t(count));
  wad.set(wad_data::tag_array, array);
  if (!modifiable) wad.set(wad_data::raw_buffer, buffer);

  uint32_t entry = raw;
  for (int32_t i = 0; i < count; ++i) {
    Ref<entry_header> e{entry};
    Ref<tag_data> t = Ref<tag_data>{array}[i];
    int32_t data_length = e.get(entry_header::length);
    t.set(tag_data::tag, e.get(entry_header::tag));
    if (modifiable) {
      uint32_t block = self.call_import(Import::NewPtr, uint32_t(data_length));
      if (block == 0) {
        out_of_memory(self);
        return wad_address;
      }
      guest_move_bytes(entry + uint32_t(h), block, uint32_t(data_length));
      t.set(tag_data::data, block);
    } else {
      t.set(tag_data::data, entry + uint32_t(h));
    }
    t.set(tag_data::length, data_length);
    t.set(tag_data::offset, 0);
    entry = raw + uint32_t(e.get(entry_header::next_offset));
    self.poll();
  }
  return wad_address;
}
}  // namespace

int32_t check_raw_chain(uint32_t raw, uint32_t raw_length, int32_t entry_header_length, uint32_t* chain_length) {
  if (entry_header_length < kSmallestEntryHeader) return -1;
  const uint64_t h = uint64_t(entry_header_length);
  uint64_t position = 0, sum = 0;
  int32_t count = 0;
  for (;;) {
    if (position + h > raw_length) return -1;
    Ref<entry_header> e{raw + uint32_t(position)};
    int32_t length = e.get(entry_header::length), next = e.get(entry_header::next_offset);
    if (length < 0 || position + h + uint64_t(length) > raw_length) return -1;
    if (++count > kMaxTagCount) return -1;
    sum += h + uint64_t(length);
    if (next == 0) break;
    if (next < 0 || uint64_t(next) <= position) return -1;
    position = uint64_t(next);
  }
  if (chain_length) *chain_length = uint32_t(sum);
  return count;
}

}  // namespace game

// create_empty_wad() -> a modifiable wad without tags, or nil.
VH_ROUTINE(create_empty_wad) {
  uint32_t wad = self.call_import(Import::NewPtr, wad_data::kSize);
  if (wad != 0) std::memset(guest_span(wad, wad_data::kSize), 0, wad_data::kSize);
  ctx.r[3] = wad;
}

// append_data_to_wad(wad, tag, data, length, offset) -> wad: a copy of the data under the
// tag, in place of the tag's data when it has some (its place kept), else as a new last
// tag. A failed allocation ends the game with the out-of-memory alert.
VH_ROUTINE(append_data_to_wad) {
  Ref<wad_data> wad{ctx.r[3]};
  uint32_t tag = ctx.r[4], data = ctx.r[5];
  int32_t length = int32_t(ctx.r[6]), offset = int32_t(ctx.r[7]);
  ctx.r[3] = wad.address;
  int32_t index = find_tag(self, wad, tag);
  if (index >= 0) {
    self.call_import(Import::DisposePtr, Ref<tag_data>{wad.get(wad_data::tag_array)}[index].get(tag_data::data));
  } else {
    int32_t old_count = wad.get(wad_data::tag_count);
    uint32_t bytes = uint32_t(old_count + 1) * tag_data::kSize;
    uint32_t array = self.call_import(Import::NewPtr, bytes);
    if (array == 0) {
      out_of_memory(self);
      ctx.r[3] = wad.address;
      return;
    }
    std::memset(guest_span(array, bytes), 0, bytes);
    uint32_t old_array = wad.get(wad_data::tag_array);
    if (old_array != 0) {
      guest_move_bytes(old_array, array, uint32_t(old_count) * tag_data::kSize);
      self.call_import(Import::DisposePtr, old_array);
    }
    wad.set(wad_data::tag_count, int16_t(old_count + 1));
    wad.set(wad_data::tag_array, array);
    index = old_count;
  }
  Ref<tag_data> t = Ref<tag_data>{wad.get(wad_data::tag_array)}[index];
  uint32_t block = self.call_import(Import::NewPtr, uint32_t(length));
  if (block == 0) {
    out_of_memory(self);
    t.set(tag_data::data, 0);
    t.set(tag_data::length, 0);
    ctx.r[3] = wad.address;
    return;
  }
  guest_move_bytes(data, block, uint32_t(length));
  t.set(tag_data::data, block);
  t.set(tag_data::tag, tag);
  t.set(tag_data::length, length);
  t.set(tag_data::offset, offset);
  ctx.r[3] = wad.address;
}

// free_wad(wad): the raw buffer of a read-only wad, or every tag's block, then the tag
// array and the wad.
VH_ROUTINE(free_wad) {
  Ref<wad_data> wad{ctx.r[3]};
  if (wad.get(wad_data::raw_buffer) != 0) {
    self.call_import(Import::DisposePtr, wad.get(wad_data::raw_buffer));
  } else {
    for (int32_t i = 0; i < wad.get(wad_data::tag_count); ++i) {
      self.call_import(Import::DisposePtr, Ref<tag_data>{wad.get(wad_data::tag_array)}[i].get(tag_data::data));
      self.poll();
    }
  }
  self.call_import(Import::DisposePtr, wad.get(wad_data::tag_array));
  self.call_import(Import::DisposePtr, wad.address);
}

// calculate_wad_length(header, wad) -> bytes write_wad writes for the wad.
VH_ROUTINE(calculate_wad_length) {
  uint32_t header = ctx.r[3];
  Ref<wad_data> wad{ctx.r[4]};
  int32_t h = s16(self.call(get_entry_header_length, header));
  int32_t total = 0;
  for (int32_t i = 0; i < wad.get(wad_data::tag_count); ++i) {
    total = wrap_add(total, wrap_add(h, Ref<tag_data>{wad.get(wad_data::tag_array)}[i].get(tag_data::length)));
    self.poll();
  }
  ctx.r[3] = uint32_t(total);
}

// convert_wad_from_raw(header, buffer, offset, length) -> a read-only wad over the raw
// chain at buffer + offset (the wad keeps the buffer), or nil. A chain that does not fit
// the length is refused (nil, game error 1/4).
VH_ROUTINE(convert_wad_from_raw) {
  ctx.r[3] = convert_raw(self, ctx.r[3], ctx.r[4], ctx.r[5], ctx.r[6], false);
}

// convert_wad_from_raw_modifiable(header, raw, length) -> a modifiable wad holding copies
// of the tags, or nil; the caller keeps the raw bytes.
VH_ROUTINE(convert_wad_from_raw_modifiable) {
  ctx.r[3] = convert_raw(self, ctx.r[3], ctx.r[4], 0, ctx.r[5], true);
}

// count_raw_tags(raw, raw length) -> the entries of the chain, counted by next offsets.
// 0 when the chain is refused: a next offset that does not move forward or lies past the
// raw length, or more entries than a tag count holds.
VH_ROUTINE(count_raw_tags) {
  uint32_t raw = ctx.r[3], bound = ctx.r[4];
  int32_t count = 1;
  uint64_t position = 0;
  for (;;) {
    if (position + 8 > bound) {
      count = 0;
      break;
    }
    int32_t next = Ref<entry_header>{raw + uint32_t(position)}.get(entry_header::next_offset);
    if (next == 0) break;
    if (next < 0 || uint64_t(next) <= position || ++count > kMaxTagCount) {
      count = 0;
      break;
    }
    position = uint64_t(next);
    self.poll();
  }
  ctx.r[3] = uint32_t(count);
}

// patch_wad_from_raw(header, patch, wad, patch length): each entry of the patch chain
// puts its data into the wad's tag of the same code at the entry's offset. An entry whose
// tag the wad lacks, or whose data would not lie inside that tag, is skipped with the
// diagnostic; a refused chain changes nothing (game error 1/4).
VH_ROUTINE(patch_wad_from_raw) {
  uint32_t header = ctx.r[3], patch = ctx.r[4];
  Ref<wad_data> wad{ctx.r[5]};
  uint32_t bound = ctx.r[6];
  int32_t h = s16(self.call(get_entry_header_length, header));
  if (check_raw_chain(patch, bound, h) < 0) {
    refuse_wad(self);
    return;
  }
  int32_t n = s16(self.call(count_raw_tags, patch, bound));
  uint32_t entry = patch;
  for (int32_t i = 0; i < n; ++i) {
    Ref<entry_header> e{entry};
    int32_t length = e.get(entry_header::length);
    // Versions 0 and 1 have no offset field: their data start right after the length.
    int32_t offset = uint32_t(h) > kEntryOffsetField ? e.get(entry_header::offset) : 0;
    int32_t index = wad.get(wad_data::tag_count) > 0 ? find_tag(self, wad, e.get(entry_header::tag)) : -1;
    bool fits = false;
    if (index >= 0) {
      Ref<tag_data> t = Ref<tag_data>{wad.get(wad_data::tag_array)}[index];
      fits = offset >= 0 && int64_t(offset) + length <= int64_t(t.get(tag_data::length));
      if (fits) guest_move_bytes(entry + uint32_t(h), t.get(tag_data::data) + uint32_t(offset), uint32_t(length));
    }
    if (!fits) self.call(dprintf, patch_tag_missing_format.address);
    entry = patch + uint32_t(e.get(entry_header::next_offset));
    self.poll();
  }
}

// calculate_raw_wad_length(header, raw, raw length) -> the sum over the chain of entry
// header and data lengths; 0 for no bytes, -1 for a refused chain.
VH_ROUTINE(calculate_raw_wad_length) {
  uint32_t header = ctx.r[3], raw = ctx.r[4], bound = ctx.r[5];
  int32_t h = s16(self.call(get_entry_header_length, header));
  uint32_t length = 0;
  if (bound != 0 && check_raw_chain(raw, bound, h, &length) < 0) length = 0xFFFFFFFFu;
  ctx.r[3] = length;
}

// get_flat_data(spec, unused, index) -> a new flat block holding wad index of the file,
// or nil with the error pending. A success leaves no error pending.
VH_ROUTINE(get_flat_data) {
  Frame<wad_header::kSize + 4> frame(self);
  uint32_t header = frame.local(0), length = frame.local(wad_header::kSize);
  uint32_t spec = ctx.r[3];
  int16_t index = int16_t(s16(ctx.r[5]));
  uint32_t block = 0;
  int16_t id = int16_t(s16(self.call(open_wad_file_for_reading, spec)));
  if (id == -1) {
    ctx.r[3] = 0;
    return;
  }
  if (u8(self.call(read_wad_header, id, header)) != 0) {
    int16_t r = memory_result16(self.call(size_of_indexed_wad, id, header, index, length));
    if (r == 0 && uint32_t(load<int32_t>(length)) > 0x7FFFFFFFu - kFlatWadHeaderSize) {
      // A directory length that no block can hold (negative ones included).
      refuse_wad(self);
    } else {
      if (r == 0) {
        block = self.call_import(Import::NewPtr, uint32_t(load<int32_t>(length)) + kFlatWadHeaderSize);
        if (block == 0) {
          r = memory_result16(self.call(memory_error));
        } else {
          Ref<flat_wad> flat{block};
          flat.set(flat_wad::magic, kFlatWadMagic);
          flat.set(flat_wad::total_length, load<int32_t>(length) + int32_t(kFlatWadHeaderSize));
          std::memcpy(guest_span(block + 8, wad_header::kSize), guest_span(header, wad_header::kSize),
                      wad_header::kSize);
          r = memory_result16(self.call(read_indexed_wad_from_file_into_buffer, id, header, index,
                                 block + kFlatWadHeaderSize, length));
          if (r != 0) {
            self.call_import(Import::DisposePtr, block);
            block = 0;
          }
        }
      }
      self.call(set_game_error, int16_t(0), r);
    }
  }
  self.call(close_wad_file, id);
  ctx.r[3] = block;
}

// get_flat_data_length(flat) -> the block's total length.
VH_ROUTINE(get_flat_data_length) { ctx.r[3] = uint32_t(Ref<flat_wad>{ctx.r[3]}.get(flat_wad::total_length)); }

// inflate_flat_data(flat, header) -> a read-only wad over the block (which it owns from
// then on), the block's header copied to the caller's. A block from another player is
// checked first: without the magic, with a total below the fixed part, or with a chain
// running past the total, it gives nil with game error 1/4 and stays the caller's.
VH_ROUTINE(inflate_flat_data) {
  Ref<flat_wad> flat{ctx.r[3]};
  uint32_t header = ctx.r[4];
  if (flat.get(flat_wad::magic) != kFlatWadMagic || flat.get(flat_wad::total_length) < int32_t(kFlatWadHeaderSize)) {
    refuse_wad(self);
    ctx.r[3] = 0;
    return;
  }
  std::memcpy(guest_span(header, wad_header::kSize), guest_span(flat.address + 8, wad_header::kSize),
              wad_header::kSize);
  uint32_t raw_part = uint32_t(flat.get(flat_wad::total_length)) - kFlatWadHeaderSize;
  uint32_t raw_length = self.call(calculate_raw_wad_length, header, flat.address + kFlatWadHeaderSize, raw_part);
  if (raw_length == 0xFFFFFFFFu) {
    refuse_wad(self);
    ctx.r[3] = 0;
    return;
  }
  // The raw part of the block is the wad's raw length (its directory length in the file);
  // a chain with gaps is measured shorter than the bytes it spans.
  uint32_t wad = self.call(convert_wad_from_raw, header, flat.address, kFlatWadHeaderSize, raw_part);
  // A wad of no tags keeps no raw buffer; the block is still the wad's from here on, and
  // free_wad must release it with the wad.
  if (wad != 0 && Ref<wad_data>{wad}.get(wad_data::raw_buffer) == 0) Ref<wad_data>{wad}.set(wad_data::raw_buffer, flat.address);
  ctx.r[3] = wad;
}
