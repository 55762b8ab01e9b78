#include "support/file_mutator.h"

#include <algorithm>

#include "support/wad_writer.h"

namespace file_mutator {
namespace {

// A small generator of its own (xorshift32): the standard library's distributions differ
// between library versions, and the copies must not.
struct Random {
  uint32_t state;
  explicit Random(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {
    if (state == 0) state = 1;
  }
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Uniform enough in [0, n) for n > 0.
  size_t below(size_t n) { return n == 0 ? 0 : size_t(next()) % n; }
};

void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes && at + size_t(i) < b.size(); ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

}  // namespace

std::vector<uint8_t> damaged_copy(const std::vector<uint8_t>& bytes, uint32_t seed, std::string* what) {
  std::vector<uint8_t> b = bytes;
  Random r(seed);
  std::string said;
  const int damages = 1 + int(r.below(4));
  for (int d = 0; d < damages && !b.empty(); ++d) {
    const size_t at = r.below(b.size());
    const size_t span = 1 + r.below(std::min<size_t>(b.size() - at, 256));
    switch (r.below(6)) {
      case 0: {  // bytes changed at random
        const size_t n = 1 + r.below(8);
        for (size_t i = 0; i < n; ++i) b[r.below(b.size())] = uint8_t(r.next());
        said += " " + std::to_string(n) + " random bytes;";
        break;
      }
      case 1: {  // a boundary value in a 16- or 32-bit field
        static const uint32_t values16[] = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF};
        static const uint32_t values32[] = {0x00000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x00010000};
        const bool wide = r.below(2) != 0;
        const size_t field = at & ~size_t(1);
        if (wide) put(b, field, values32[r.below(5)], 4);
        else put(b, field, values16[r.below(5)], 2);
        said += std::string(" a ") + (wide ? "32" : "16") + "-bit boundary value at " + std::to_string(field) + ";";
        break;
      }
      case 2:  // cut short
        b.resize(at);
        said += " cut to " + std::to_string(at) + " bytes;";
        break;
      case 3:  // a block zeroed
        std::fill(b.begin() + long(at), b.begin() + long(at + span), uint8_t(0));
        said += " " + std::to_string(span) + " bytes zeroed at " + std::to_string(at) + ";";
        break;
      case 4: {  // a block copied over another
        const size_t to = r.below(b.size());
        const size_t n = std::min(span, b.size() - to);
        std::copy(bytes.begin() + long(std::min(at, bytes.size() - 1)),
                  bytes.begin() + long(std::min(at + n, bytes.size())), b.begin() + long(to));
        said += " " + std::to_string(n) + " bytes from " + std::to_string(at) + " copied to " + std::to_string(to) +
                ";";
        break;
      }
      default:  // a block removed
        b.erase(b.begin() + long(at), b.begin() + long(at + span));
        said += " " + std::to_string(span) + " bytes removed at " + std::to_string(at) + ";";
        break;
    }
  }
  if (what) *what = said;
  return b;
}

namespace {

// Where a chunk's data lies in the file: the wad parser gives each entry's data and next
// offset, and the first entry's header starts its wad, so the data's place follows.
struct Chunk {
  size_t at = 0;      // of the data in the file
  size_t length = 0;
  bool found = false;
};

bool find_wad(const std::vector<uint8_t>& file, int wad, wad_file::ParsedFile* parsed, std::string* why) {
  std::string error;
  if (!wad_file::parse_file(file, parsed, &error)) {
    *why = "not a wad file: " + error;
    return false;
  }
  if (wad < 0 || size_t(wad) >= parsed->wads.size()) {
    *why = "the file has " + std::to_string(parsed->wads.size()) + " wads, not a wad " + std::to_string(wad);
    return false;
  }
  return true;
}

Chunk find_chunk(const wad_file::ParsedFile& parsed, int wad, uint32_t tag) {
  const wad_file::ParsedWad& w = parsed.wads[size_t(wad)];
  const int header = wad_file::entry_header_length(parsed.version, parsed.entry_header_size);
  size_t entry_at = 0;
  for (const wad_file::ParsedEntry& e : w.entries) {
    if (e.tag == tag) return {size_t(w.file_offset) + entry_at + size_t(header), e.data.size(), true};
    entry_at = size_t(e.next_offset);
  }
  return {};
}

std::string tag_name(uint32_t tag) {
  std::string s;
  for (int i = 24; i >= 0; i -= 8) s += char(tag >> i);
  return "'" + s + "'";
}

uint32_t cut(int64_t v, int width) { return width >= 4 ? uint32_t(v) : uint32_t(v) & ((1u << (8 * width)) - 1); }

}  // namespace

bool wad_count(const std::vector<uint8_t>& file, int* count, std::string* why) {
  wad_file::ParsedFile parsed;
  std::string error;
  if (!wad_file::parse_file(file, &parsed, &error)) {
    *why = "not a wad file: " + error;
    return false;
  }
  *count = int(parsed.wads.size());
  return true;
}

bool record_count(const std::vector<uint8_t>& file, const game::FileField& row, int wad, int* count,
                  std::string* why) {
  wad_file::ParsedFile parsed;
  if (!find_wad(file, wad, &parsed, why)) return false;
  if (row.record_size == 0) {
    *why = std::string("the row '") + row.name + "' has records of no size";
    return false;
  }
  *count = int(find_chunk(parsed, wad, row.chunk).length / row.record_size);
  return true;
}

bool table_size(const std::vector<uint8_t>& file, const game::FileField& row, int wad, int* size, std::string* why) {
  if (row.table_chunk == 0) {
    *size = row.table_count;
    return true;
  }
  wad_file::ParsedFile parsed;
  if (!find_wad(file, wad, &parsed, why)) return false;
  if (row.table_record_size == 0) {
    *why = std::string("the row '") + row.name + "' names a table of records of no size";
    return false;
  }
  *size = int(find_chunk(parsed, wad, row.table_chunk).length / row.table_record_size);
  return true;
}

std::vector<Extreme> extremes(const game::FileField& row, int table_size) {
  const int width = row.width == 1 || row.width == 2 ? row.width : 4;
  const int bits = 8 * width;
  const int64_t min = row.is_signed ? -(int64_t(1) << (bits - 1)) : 0;
  const int64_t max = row.is_signed ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
  std::vector<Extreme> out;
  auto add = [&](int64_t v, const char* what) {
    const uint32_t b = cut(v, width);
    for (const Extreme& e : out)
      if (e.bits == b) return;
    out.push_back({b, what});
  };
  add(0, "0");
  add(-1, "-1");
  add(min, "minimum");
  add(max, "maximum");
  if (row.table_chunk != 0 || row.table_count != 0) {
    add(table_size, "count");
    add(int64_t(table_size) + 1, "count + 1");
  }
  // A value the game shifts into a fixed-point or table index: the smallest that the shift
  // carries into the sign bit of the type.
  if (bits > 8) add(int64_t(1) << (bits - 9), "shift by 8 overflows");
  if (bits > 16) add(int64_t(1) << (bits - 17), "shift by 16 overflows");
  return out;
}

bool set_field(const std::vector<uint8_t>& file, const game::FileField& row, int wad, int record, int element,
               uint32_t bits, std::vector<uint8_t>* copy, std::string* why) {
  wad_file::ParsedFile parsed;
  if (!find_wad(file, wad, &parsed, why)) return false;
  if (row.width != 1 && row.width != 2 && row.width != 4) {
    *why = std::string("the row '") + row.name + "' has a field of " + std::to_string(row.width) + " bytes";
    return false;
  }
  if (element < 0 || element >= std::max<int>(row.repeat, 1)) {
    *why = std::string("the row '") + row.name + "' has no element " + std::to_string(element);
    return false;
  }
  const Chunk chunk = find_chunk(parsed, wad, row.chunk);
  if (!chunk.found) {
    *why = "wad " + std::to_string(wad) + " has no chunk " + tag_name(row.chunk);
    return false;
  }
  const size_t records = row.record_size == 0 ? 0 : chunk.length / row.record_size;
  if (record < 0 || size_t(record) >= records) {
    *why = "chunk " + tag_name(row.chunk) + " of wad " + std::to_string(wad) + " has " + std::to_string(records) +
           " records, not a record " + std::to_string(record);
    return false;
  }
  const size_t in_record = size_t(row.offset) + size_t(element) * row.width;
  if (in_record + row.width > row.record_size) {
    *why = std::string("the row '") + row.name + "' lies past its record's " + std::to_string(row.record_size) +
           " bytes";
    return false;
  }
  *copy = file;
  const size_t at = chunk.at + size_t(record) * row.record_size + in_record;
  put(*copy, at, bits, row.width);
  return true;
}

}  // namespace file_mutator
