/*
 * Builds wad files in memory and reads them back as plain big-endian bytes. Building lays the
 * chained entries of each wad after a 128-byte header and puts the directory last, since its
 * offset is known only once the wads are laid out. Reading goes from the header to the directory
 * and from there to each wad's chain, checking bounds before it reads. Both directions take their
 * entry and directory lengths from the same two functions, so they agree on the layout of a
 * version.
 */
#include "support/wad_writer.h"

#include <algorithm>

namespace wad_file {

// Grows the buffer with zeros when the value would not fit, and otherwise overwrites in place
// without moving what follows.
void put_u16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  if (out.size() < at + 2) out.resize(at + 2);
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}

void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Checks no bounds: the caller must know that at + 1 lies inside the buffer.
uint16_t get_u16(const std::vector<uint8_t>& in, size_t at) { return uint16_t(in[at] << 8 | in[at + 1]); }

uint32_t get_u32(const std::vector<uint8_t>& in, size_t at) {
  return uint32_t(in[at]) << 24 | uint32_t(in[at + 1]) << 16 | uint32_t(in[at + 2]) << 8 | in[at + 3];
}

// The values wrap after 255: seed 250 and size 8 give 250 to 255, then 0 and 1.
std::vector<uint8_t> counting_bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = uint8_t(seed + i);
  return v;
}

int entry_header_length(int16_t version, int16_t entry_header_size) {
  return version == 0 || version == 1 ? 12 : entry_header_size;
}

int directory_base_length(int16_t version, int16_t directory_base_size) {
  return version == 0 || version == 1 ? 8 : directory_base_size;
}

std::vector<uint8_t> build_header(const File& file, int32_t directory_offset, int16_t wad_count) {
  std::vector<uint8_t> h(128, 0);
  put_u16(h, 0, uint16_t(file.version));
  put_u16(h, 2, uint16_t(file.data_version));
  // The name field is 64 bytes, 4 to 67, so cutting at 63 keeps a terminating zero.
  std::string name = file.file_name.substr(0, 63);
  std::copy(name.begin(), name.end(), h.begin() + 4);
  put_u32(h, 68, file.checksum);
  put_u32(h, 72, uint32_t(directory_offset));
  put_u16(h, 76, uint16_t(wad_count));
  put_u16(h, 78, uint16_t(file.application_data_size));
  put_u16(h, 80, uint16_t(file.entry_header_size));
  put_u16(h, 82, uint16_t(file.directory_base_size));
  put_u32(h, 84, file.parent_checksum);
  return h;
}

std::vector<uint8_t> build_raw_wad(const std::vector<Entry>& entries, int header_length) {
  std::vector<uint8_t> raw;
  size_t chain = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // Counts the real data size even where an entry overrides its length. With 16-byte headers and
    // data of 4 and 6 bytes, the first entry's next offset is 20 and the last one's is 0.
    chain += size_t(header_length) + e.data.size();
    std::vector<uint8_t> header(16, 0);
    put_u32(header, 0, e.tag);
    put_u32(header, 4, uint32_t(e.next_offset ? *e.next_offset : (i + 1 == entries.size() ? 0 : int32_t(chain))));
    put_u32(header, 8, uint32_t(e.length ? *e.length : int32_t(e.data.size())));
    put_u32(header, 12, uint32_t(e.offset));
    // A 12-byte header loses the patch offset written at 12; one longer than 16 bytes is padded
    // with zeros.
    header.resize(size_t(header_length), 0);
    raw.insert(raw.end(), header.begin(), header.end());
    raw.insert(raw.end(), e.data.begin(), e.data.end());
  }
  return raw;
}

std::vector<uint8_t> build_file(const File& file) {
  const int h = entry_header_length(file.version, file.entry_header_size);
  const int base = directory_base_length(file.version, file.directory_base_size);
  std::vector<uint8_t> body;
  std::vector<std::pair<int32_t, int32_t>> places;
  for (const Wad& w : file.wads) {
    std::vector<uint8_t> raw = build_raw_wad(w.entries, h);
    // Must run before the wad joins the body, whose size at this point is the wad's start.
    places.emplace_back(int32_t(128 + body.size()), int32_t(raw.size()));
    body.insert(body.end(), raw.begin(), raw.end());
  }
  const int32_t directory_offset = int32_t(128 + body.size());
  std::vector<uint8_t> out = build_header(file, directory_offset, int16_t(file.wads.size()));
  out.insert(out.end(), body.begin(), body.end());
  for (size_t i = 0; i < file.wads.size(); ++i) {
    // At least 10 bytes, so that the index at 8 has room; the later cut to the base length drops
    // it again when that is 8.
    std::vector<uint8_t> entry(size_t(std::max(base, 10)), 0);
    put_u32(entry, 0, uint32_t(places[i].first));
    put_u32(entry, 4, uint32_t(places[i].second));
    put_u16(entry, 8, uint16_t(file.wads[i].index));
    entry.resize(size_t(base));
    std::vector<uint8_t> app = file.wads[i].application_data;
    app.resize(size_t(file.application_data_size), 0);
    out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), app.begin(), app.end());
  }
  return out;
}

// An empty wad is valid and has no entries. On failure, the entries read before the bad one stay
// in the list.
bool parse_raw_wad(const std::vector<uint8_t>& raw, int header_length, std::vector<ParsedEntry>* entries,
                   std::string* error) {
  entries->clear();
  if (raw.empty()) return true;
  if (header_length < 12) {
    *error = "entry header shorter than 12 bytes";
    return false;
  }
  size_t at = 0;
  for (;;) {
    if (at + size_t(header_length) > raw.size()) {
      *error = "entry header past the end of the wad";
      return false;
    }
    ParsedEntry e;
    e.tag = get_u32(raw, at);
    e.next_offset = int32_t(get_u32(raw, at + 4));
    int32_t length = int32_t(get_u32(raw, at + 8));
    e.offset = header_length >= 16 ? int32_t(get_u32(raw, at + 12)) : 0;
    // The negative test comes first, because a negative length turned into size_t would become
    // huge and could wrap the sum.
    if (length < 0 || at + size_t(header_length) + size_t(length) > raw.size()) {
      *error = "entry data past the end of the wad";
      return false;
    }
    e.data.assign(raw.begin() + std::ptrdiff_t(at) + header_length,
                  raw.begin() + std::ptrdiff_t(at) + header_length + length);
    entries->push_back(e);
    if (e.next_offset == 0) return true;
    // Moving strictly forward guarantees that the loop ends. The next entry need not start where
    // this one's data stops, so gaps and overlaps pass.
    if (e.next_offset < 0 || size_t(e.next_offset) <= at) {
      *error = "next offset does not move forward";
      return false;
    }
    at = size_t(e.next_offset);
  }
}

File file_with_header_of(const ParsedFile& parsed) {
  File file;
  file.version = parsed.version;
  file.data_version = parsed.data_version;
  file.file_name = parsed.file_name;
  file.checksum = parsed.checksum;
  file.parent_checksum = parsed.parent_checksum;
  file.application_data_size = parsed.application_data_size;
  file.entry_header_size = parsed.entry_header_size;
  file.directory_base_size = parsed.directory_base_size;
  return file;
}

// Next offsets and lengths stay unset, so building computes them afresh. The wads are laid out in
// directory order, which may differ from their order in the parsed file.
File file_of(const ParsedFile& parsed) {
  File file = file_with_header_of(parsed);
  for (const ParsedWad& parsed_wad : parsed.wads) {
    Wad wad;
    wad.index = parsed_wad.index;
    wad.application_data = parsed_wad.application_data;
    for (const ParsedEntry& parsed_entry : parsed_wad.entries) {
      Entry entry;
      entry.tag = parsed_entry.tag;
      entry.data = parsed_entry.data;
      entry.offset = parsed_entry.offset;
      wad.entries.push_back(std::move(entry));
    }
    file.wads.push_back(std::move(wad));
  }
  return file;
}

bool parse_file(const std::vector<uint8_t>& bytes, ParsedFile* f, std::string* error) {
  if (bytes.size() < 128) {
    *error = "shorter than the header";
    return false;
  }
  f->version = int16_t(get_u16(bytes, 0));
  f->data_version = int16_t(get_u16(bytes, 2));
  f->file_name.clear();
  for (size_t i = 4; i < 68 && bytes[i] != 0; ++i) f->file_name += char(bytes[i]);
  f->checksum = get_u32(bytes, 68);
  f->directory_offset = int32_t(get_u32(bytes, 72));
  f->wad_count = int16_t(get_u16(bytes, 76));
  f->application_data_size = int16_t(get_u16(bytes, 78));
  f->entry_header_size = int16_t(get_u16(bytes, 80));
  f->directory_base_size = int16_t(get_u16(bytes, 82));
  f->parent_checksum = get_u32(bytes, 84);
  const int h = entry_header_length(f->version, f->entry_header_size);
  const int base = directory_base_length(f->version, f->directory_base_size);
  const int64_t entry_size = base + f->application_data_size;
  f->wads.clear();
  // A wad count of zero or less gives a file without wads, and parsing succeeds.
  for (int16_t k = 0; k < f->wad_count; ++k) {
    // With the directory at 200, a base of 10 and 4 bytes of application data, entry 2 is at 200 +
    // 2 * 14 = 228.
    const int64_t at = int64_t(f->directory_offset) + k * entry_size;
    // A base of 8 is the least that holds the offset and length read below; entry_size < base
    // refuses a negative application data size.
    if (base < 8 || entry_size < base || at < 0 || at + entry_size > int64_t(bytes.size())) {
      *error = "directory entry outside the file";
      return false;
    }
    ParsedWad w;
    w.file_offset = int32_t(get_u32(bytes, size_t(at)));
    w.length = int32_t(get_u32(bytes, size_t(at) + 4));
    w.index = base >= 10 && f->version >= 2 ? int16_t(get_u16(bytes, size_t(at) + 8)) : k;
    w.application_data.assign(bytes.begin() + at + base, bytes.begin() + at + entry_size);
    if (w.file_offset < 0 || w.length < 0 || int64_t(w.file_offset) + w.length > int64_t(bytes.size())) {
      *error = "wad outside the file";
      return false;
    }
    // The wad is copied out because next offsets count from its own start, not the file's.
    std::vector<uint8_t> raw(bytes.begin() + w.file_offset, bytes.begin() + w.file_offset + w.length);
    if (!parse_raw_wad(raw, h, &w.entries, error)) return false;
    f->wads.push_back(std::move(w));
  }
  return true;
}

}  // namespace wad_file
