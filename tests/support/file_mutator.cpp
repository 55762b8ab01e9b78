/*
 * Makes damaged copies of game files, from blind byte damage to single changes that keep a file's
 * structure intact. Random choices come from a seeded generator, so one input and one seed give
 * one copy. Field changes locate a chunk through the wad parser and overwrite bytes at the
 * computed file offset; shapes changes work on collection blocks and move their offsets along.
 * Functions returning bool put the reason for a false result in `why`. The exhaustive ones hand
 * each copy to `visit` with a description of what was set.
 */
#include "support/file_mutator.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "game/render/collection_fields.h"
#include "game/sound/sounds_fields.h"
#include "game/world/map_fields.h"
#include "support/wad_writer.h"

namespace file_mutator {
namespace {

// A small generator of its own (xorshift32): the standard library's distributions differ
// between library versions, and the copies must not.
struct Random {
  // Must not be zero: the shifts and xors of next() would turn zero into zero for ever.
  uint32_t state;
  // The multiplication and the added constant spread neighbouring seeds apart, so that seeds 1 and
  // 2 do not start from nearly equal states.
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

// Writes the low `bytes` bytes of `v` with the highest first: 0x7FFF in two bytes becomes 7F FF.
// Bytes that would fall past the end of `b` are dropped, so the buffer keeps its size.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes && at + size_t(i) < b.size(); ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

}  // namespace

// Applies one to four damages in turn, each to the result of the one before, so the offsets
// reported in `what` are those of the buffer at that moment. An empty input comes back unchanged
// with an empty description. The order of the draws decides which copy a seed stands for; adding
// or moving one changes the copies of existing seeds.
std::vector<uint8_t> damaged_copy(const std::vector<uint8_t>& bytes, uint32_t seed, std::string* what) {
  std::vector<uint8_t> b = bytes;
  Random r(seed);
  std::string said;
  const int damages = 1 + int(r.below(4));
  for (int d = 0; d < damages && !b.empty(); ++d) {
    const size_t at = r.below(b.size());
    // Between 1 and 256 bytes, and no further than the end: with 10 bytes left the span is 1 to
    // 10. Cases that erase or fill can therefore use at + span without another test.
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
        // Rounded down to an even offset, where 16- and 32-bit fields are likely to lie. At the
        // end of the buffer put() drops whatever does not fit.
        const size_t field = at & ~size_t(1);
        if (wide) put(b, field, values32[r.below(5)], 4);
        else put(b, field, values16[r.below(5)], 2);
        said += std::string(" a ") + (wide ? "32" : "16") + "-bit boundary value at " + std::to_string(field) + ";";
        break;
      }
      case 2:  // cut short
        // `at` may be 0, which empties the buffer; the loop's condition then ends the damage.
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
        // The source is the undamaged input, so this can bring back bytes that earlier damage
        // changed. No case makes `b` longer than the input, hence a place within `b` is also one
        // within `bytes`.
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

// Parses the file and checks the wad's number. After a true result `parsed->wads[wad]` exists,
// which find_chunk relies on, since it indexes without a check of its own.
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

// Walks the entries to the first with the tag. Each entry's header lies at the wad's offset plus
// the previous entry's next_offset, or plus 0 for the first, and the data follows the header. With
// a wad at 128, 16-byte headers and a first next_offset of 48, the second entry's data is at 128 +
// 48 + 16 = 192.
Chunk find_chunk(const wad_file::ParsedFile& parsed, int wad, uint32_t tag) {
  const wad_file::ParsedWad& w = parsed.wads[size_t(wad)];
  const int header = wad_file::entry_header_length(parsed.version, parsed.entry_header_size);
  size_t entry_at = 0;
  for (const wad_file::ParsedEntry& e : w.entries) {
    if (e.tag == tag) return {size_t(w.file_offset) + entry_at + size_t(header), e.data.size(), true};
    entry_at = size_t(e.next_offset);
  }
  // Not found means a length of 0 as well, so callers that only divide the length see a chunk
  // without records.
  return {};
}

std::string tag_name(uint32_t tag) {
  std::string s;
  // From the highest byte down, so 0x45567078 reads 'EVpx'.
  for (int i = 24; i >= 0; i -= 8) s += char(tag >> i);
  return "'" + s + "'";
}

// A field's bits as the runs' reports give them: "0x7FFF".
std::string hex_text(uint32_t bits) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", unsigned(bits));
  return hex;
}

// Keeps the low `width` bytes: -1 at width 2 is 0xFFFF. Width 4 is handled apart because shifting
// a 32-bit one by 32 is undefined.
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

// Counts the whole records of the row's chunk in one wad; a partial one at the end is left out. A
// wad without the chunk is no failure: the count is 0 and the result true.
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

// Finds how many entries the table indexed by `row` has. The sources are tried in order: a fixed
// count in the row itself, the number of wads for a level index, the physics model's chunk, and
// last a chunk of the same wad. A table chunk that is absent gives size 0 and still returns true.
bool table_size(const std::vector<uint8_t>& file, const game::FileField& row, int wad, int* size, std::string* why,
                const std::vector<uint8_t>* model, const std::vector<uint8_t>* map) {
  if (row.table_chunk == 0) {
    *size = row.table_count;
    return true;
  }
  // Levels are wads, not records of a chunk, so they are counted from the map when one is given
  // and from the file otherwise.
  if (row.table_chunk == game::map_field_rows::kMapLevels) return wad_count(map ? *map : file, size, why);
  bool in_model = false;
  for (const RecordChunk& c : physics_record_chunks()) in_model = in_model || c.tag == row.table_chunk;
  wad_file::ParsedFile parsed;
  // A row outside the physics files can index a physics table. That table is then read from wad 0
  // of the model, whatever wad the row itself is in; without a model the row's own wad is
  // searched.
  if (in_model && row.file != game::FieldFile::kPhysics && model) {
    if (!find_wad(*model, 0, &parsed, why)) return false;
    wad = 0;
  } else if (!find_wad(file, wad, &parsed, why)) {
    return false;
  }
  if (row.table_record_size == 0) {
    *why = std::string("the row '") + row.name + "' names a table of records of no size";
    return false;
  }
  *size = int(find_chunk(parsed, wad, row.table_chunk).length / row.table_record_size);
  return true;
}

// Lists the boundary values of a field, each bit pattern once. A signed 16-bit field without a
// table or modes gets 0, -1, 0x8000, 0x7FFF and 0x0080. The result has at least one value, as 0 is
// added unconditionally.
std::vector<Extreme> extremes(const game::FileField& row, int table_size) {
  // Any other width is treated as 4 here; set_field is what refuses it.
  const int width = row.width == 1 || row.width == 2 ? row.width : 4;
  const int bits = 8 * width;
  const int64_t min = row.is_signed ? -(int64_t(1) << (bits - 1)) : 0;
  const int64_t max = row.is_signed ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
  std::vector<Extreme> out;
  auto add = [&](int64_t v, const std::string& what) {
    // Compared after cutting to the field's width, so equal patterns merge under their first name.
    // In an unsigned byte -1 and the maximum are both 0xFF, and the entry stays "-1".
    const uint32_t b = cut(v, width);
    for (const Extreme& e : out)
      if (e.bits == b) return;
    out.push_back({b, what});
  };
  add(0, "0");
  add(-1, "-1");
  add(min, "minimum");
  add(max, "maximum");
  // Without a table the size means nothing. With one of 20 entries, 20 is the first index past the
  // end and 21 the next.
  if (row.table_chunk != 0 || row.table_count != 0) {
    add(table_size, "count");
    add(int64_t(table_size) + 1, "count + 1");
  }
  // A value the game shifts into a fixed-point or table index: the smallest that the shift
  // carries into the sign bit of the type.
  if (bits > 8) add(int64_t(1) << (bits - 9), "shift by 8 overflows");
  // For 32 bits this is 0x8000, which a left shift by 16 turns into 0x80000000.
  if (bits > 16) add(int64_t(1) << (bits - 17), "shift by 16 overflows");
  // A field that selects a mode: every small value, each of which may name one the game
  // lacks.
  for (int64_t v = 1; v <= row.modes && v <= max; ++v) add(v, "mode " + std::to_string(v));
  return out;
}

// Copies the file with one field of one record set to `bits`. All checks come before the copy is
// made, so `copy` keeps its former content when the result is false.
bool set_field(const std::vector<uint8_t>& file, const game::FileField& row, int wad, int record, int element,
               uint32_t bits, std::vector<uint8_t>* copy, std::string* why) {
  wad_file::ParsedFile parsed;
  if (!find_wad(file, wad, &parsed, why)) return false;
  if (row.width != 1 && row.width != 2 && row.width != 4) {
    *why = std::string("the row '") + row.name + "' has a field of " + std::to_string(row.width) + " bytes";
    return false;
  }
  // A repeat of 0 counts as a single element, here as in the callers' loops.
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
  // Together with the record check this keeps the write inside the chunk: a whole record is there,
  // and the field ends within it.
  if (in_record + row.width > row.record_size) {
    *why = std::string("the row '") + row.name + "' lies past its record's " + std::to_string(row.record_size) +
           " bytes";
    return false;
  }
  *copy = file;
  // For record 1, a field at +28, element 2 and width 2 in 38-byte records, this is 38 + 28 + 4 =
  // 70 bytes into the chunk's data.
  const size_t at = chunk.at + size_t(record) * row.record_size + in_record;
  put(*copy, at, bits, row.width);
  return true;
}

namespace {

// A row with records in one wad of a file.
struct Place {
  // An index into the caller's `rows`, so a Place is valid only with the vector it was made from.
  size_t row;
  int wad, records;
};

// Every (row, wad) of `rows` whose chunk holds records in `file` (in wad `only_wad`, or in
// any wad when it is -1).
bool places_of(const std::vector<uint8_t>& file, const std::vector<game::FileField>& rows, int only_wad,
               std::vector<Place>* places, std::string* why) {
  int wads = 0;
  if (!wad_count(file, &wads, why)) return false;
  for (size_t i = 0; i < rows.size(); ++i)
    for (int w = 0; w < wads; ++w) {
      if (only_wad >= 0 && w != only_wad) continue;
      int records = 0;
      // A row that cannot be counted, such as one with records of no size, is passed over instead
      // of ending the search. `why` may then hold its message although the function returns true.
      if (record_count(file, rows[i], w, &records, why) && records > 0) places->push_back({i, w, records});
    }
  if (places->empty()) {
    *why = "the file holds no record of the rows given";
    return false;
  }
  return true;
}

std::string extreme_name(const game::FileField& f, const Place& p, int record, int element, const Extreme& e,
                         int size) {
  return std::string(f.name) + " of " + tag_name(f.chunk) + " record " + std::to_string(record) +
         (f.repeat > 1 ? " element " + std::to_string(element) : std::string()) + " of wad " + std::to_string(p.wad) +
         " set to " + e.what + " (" + hex_text(e.bits) + ", table of " + std::to_string(size) + ")";
}

}  // namespace

// Makes one copy with one field at an extreme, drawing the place, record, element and value in
// that order from the seed. Wads without records of a row are not among the places, so the record
// drawn exists.
bool field_extreme_copy(const std::vector<uint8_t>& file, const std::vector<game::FileField>& rows,
                        const std::vector<uint8_t>* model, uint32_t seed, std::vector<uint8_t>* copy,
                        std::string* what, std::string* why, int only_wad) {
  std::vector<Place> places;
  if (!places_of(file, rows, only_wad, &places, why)) return false;
  Random r(seed);
  // A row first, then one of its wads: a row of a chunk every level has is not favoured.
  const size_t row = places[r.below(places.size())].row;
  std::vector<Place> of_row;
  for (const Place& p : places)
    if (p.row == row) of_row.push_back(p);
  const Place p = of_row[r.below(of_row.size())];
  const game::FileField& f = rows[row];
  const int record = int(r.below(size_t(p.records)));
  const int element = int(r.below(std::max<size_t>(f.repeat, 1)));
  int size = 0;
  if (!table_size(file, f, p.wad, &size, why, model)) return false;
  const std::vector<Extreme> values = extremes(f, size);
  // A reference into `values`, which has to outlive its use in the description below.
  const Extreme& e = values[r.below(values.size())];
  if (!set_field(file, f, p.wad, record, element, e.bits, copy, why)) return false;
  *what = extreme_name(f, p, record, element, e, size);
  return true;
}

// Visits a copy for every place, record, element and extreme. Each copy starts from the original
// file, so changes do not add up. `visit` gets a buffer that the next round overwrites and must
// copy it to keep it. A failure ends the sweep at once, possibly after some copies were visited.
bool every_field_extreme(const std::vector<uint8_t>& file, const std::vector<game::FileField>& rows,
                         const std::vector<uint8_t>* model, int only_wad,
                         const std::function<void(const std::vector<uint8_t>&, const std::string&)>& visit,
                         std::string* why) {
  std::vector<Place> places;
  if (!places_of(file, rows, only_wad, &places, why)) return false;
  std::vector<uint8_t> copy;
  for (const Place& p : places) {
    const game::FileField& f = rows[p.row];
    int size = 0;
    if (!table_size(file, f, p.wad, &size, why, model)) return false;
    const std::vector<Extreme> values = extremes(f, size);
    for (int record = 0; record < p.records; ++record)
      for (int element = 0; element < std::max<int>(f.repeat, 1); ++element)
        for (const Extreme& e : values) {
          if (!set_field(file, f, p.wad, record, element, e.bits, &copy, why)) return false;
          visit(copy, extreme_name(f, p, record, element, e, size));
        }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Structured damage of shapes files.

namespace {

// The header table is 1024 headers of 32 bytes, 32768 in all, so no collection block may begin
// before that offset.
constexpr size_t kHeaderTable = 32768, kCollections = 1024, kDefinitionSize = 36;
constexpr int kMostEntries = 8192;  // more rows or columns than any bitmap the renderer takes

uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return wad_file::get_u32(b, at); }
int16_t get16s(const std::vector<uint8_t>& b, size_t at) { return int16_t(wad_file::get_u16(b, at)); }

// One stored variant of a collection: its block's place and length in the file and the
// header words that give them.
struct Variant {
  int collection = 0;
  bool sixteen = false;
  size_t at = 0, length = 0;
};

std::vector<Variant> variants(const std::vector<uint8_t>& file) {
  std::vector<Variant> out;
  // A file shorter than its header table has no variants; the reads below depend on this check.
  if (file.size() < kHeaderTable) return out;
  for (size_t c = 0; c < kCollections; ++c)
    for (bool sixteen : {false, true}) {
      // A header gives the 8-bit variant's offset and length at +4 and +8 and the 16-bit variant's
      // at +12 and +16. For collection 18 the header is at 576 and its 16-bit offset at 588.
      const uint32_t at = get32(file, 32 * c + (sixteen ? 12 : 4)), length = get32(file, 32 * c + (sixteen ? 16 : 8));
      // Keeps a variant only if it is present, begins after the headers, ends within the file and
      // is long enough for its definition. Later code reads the definition's counts and offsets
      // without checking again.
      if (at == 0xFFFFFFFFu || at < kHeaderTable || length < kDefinitionSize || size_t(at) + length > file.size())
        continue;
      out.push_back({int(c), sixteen, at, length});
    }
  return out;
}

std::string variant_name(const Variant& v) {
  return "collection " + std::to_string(v.collection) + (v.sixteen ? " (16-bit)" : " (8-bit)");
}

// The collection's four tables: (count field, offset field, bytes of one entry).
struct Table {
  // Places of the two fields within the collection's definition, counted from the block's start.
  size_t count_at, offset_at;
  const char* name;
};
constexpr Table kTables[] = {{8, 10, "colour tables"}, {14, 16, "high-level shapes"}, {20, 22, "low-level shapes"},
                             {26, 28, "bitmaps"}};
// These two names depend on the order of kTables.
constexpr const Table& kLowLevelShapes = kTables[2];
constexpr const Table& kBitmaps = kTables[3];

size_t entry_bytes(const std::vector<uint8_t>& block, const Table& t) {
  // A colour table entry is a whole table of 8 bytes per colour, with the colour count at +6: 256
  // colours make 2048 bytes. Negative counts become 0. The other tables hold 4-byte offsets.
  return t.count_at == 8 ? 8 * size_t(std::max<int16_t>(get16s(block, 6), 0)) : 4;
}

// Replaces `remove` bytes at `at` of variant `v`'s block by `insert`, moving every offset
// the collection and the file give that lies at or past the end of the replaced bytes (an
// offset to the replaced bytes' start stays), and the block's length with them.
void splice(std::vector<uint8_t>& file, const Variant& v, size_t at, size_t remove,
            const std::vector<uint8_t>& insert) {
  // Signed, as the block may shrink: replacing 52 bytes by 48 gives -4.
  const int64_t delta = int64_t(insert.size()) - int64_t(remove);
  auto move = [&](size_t field, size_t from) {
    const uint32_t o = get32(file, field);
    // 0xFFFFFFFF marks an absent block and must stay as it is; offsets before the replaced bytes'
    // end stay too.
    if (o != 0xFFFFFFFFu && o >= from) wad_file::put_u32(file, field, uint32_t(int64_t(o) + delta));
  };
  const size_t end = at + remove;  // in the block
  // The tables' entries first, read where the definition (not yet moved) puts them.
  for (const Table& t : kTables) {
    if (t.count_at == 8) continue;  // colour tables hold colours, not offsets
    // The count is read from the file as it stands, so callers change it after the splice and not
    // before.
    const int16_t n = get16s(file, v.at + t.count_at);
    const uint32_t table = get32(file, v.at + t.offset_at);
    for (int16_t i = 0; i < n; ++i)
      if (size_t(table) + 4 * size_t(i) + 4 <= v.length) move(v.at + table + 4 * size_t(i), end);
  }
  for (const Table& t : kTables) move(v.at + t.offset_at, end);
  // The headers hold file offsets where the definition holds block offsets, hence the added v.at.
  // Blocks stored later in the file move; this variant's own start lies before the end and stays.
  for (size_t c = 0; c < kCollections; ++c) {
    move(32 * c + 4, v.at + end);
    move(32 * c + 12, v.at + end);
  }
  // Blocks are found by offset and length, so this variant's length takes the same change as its
  // bytes.
  const size_t length_at = 32 * size_t(v.collection) + (v.sixteen ? 16 : 8);
  wad_file::put_u32(file, length_at, uint32_t(int64_t(get32(file, length_at)) + delta));
  // The bytes move last. Every field above was addressed by its old place, and shifting the bytes
  // earlier would make those reads and writes miss.
  file.erase(file.begin() + long(v.at + at), file.begin() + long(v.at + end));
  file.insert(file.begin() + long(v.at + at), insert.begin(), insert.end());
}

// A bitmap decoded: its pixels by (x, y), which of them its runs store, and the head bytes
// the damage keeps.
struct Image {
  int width = 0, height = 0;
  bool column_order = false, runs = false;
  uint16_t flags = 0;
  std::vector<uint8_t> head;  // the 18 bytes after the flags
  // Both are in row order whatever the storage order. `stored` tells a pixel of value 0 inside a
  // run from one that no run covers, which encode needs to rebuild the runs.
  std::vector<uint8_t> pixels, stored;
  size_t bytes = 0;  // of the stored bitmap, head to last pixel
};

// Reads the bitmap at `at` into `im` and measures the bytes it takes. It returns false when the
// bitmap runs past the block or its sizes are out of range, and `im` may then be partly filled.
bool decode(const std::vector<uint8_t>& block, size_t at, Image* im) {
  if (at + 26 > block.size()) return false;
  im->width = get16s(block, at);
  im->height = get16s(block, at + 2);
  const int bytes_per_row = get16s(block, at + 4);
  im->flags = wad_file::get_u16(block, at + 6);
  im->column_order = (im->flags & 0x8000) != 0;
  // A row length of -1 says that each entry is a run with its own bounds.
  im->runs = bytes_per_row == -1;
  im->head.assign(block.begin() + long(at + 8), block.begin() + long(at + 26));
  if (im->width <= 0 || im->height <= 0 || im->width > kMostEntries || im->height > kMostEntries) return false;
  if (!im->runs && bytes_per_row < 0) return false;
  // An entry is one stored line: a column in column order, otherwise a row. `across` is the number
  // of pixels along it.
  const int entries = im->column_order ? im->width : im->height, across = im->column_order ? im->height : im->width;
  im->pixels.assign(size_t(im->width) * size_t(im->height), 0);
  im->stored.assign(im->pixels.size(), 0);
  // Turns a stored place into a row-order index. In an image 4 wide, entry 1 position 2 is pixel 2
  // * 4 + 1 = 9 by columns and 1 * 4 + 2 = 6 by rows.
  auto place = [&](int entry, int position) {
    return im->column_order ? size_t(position) * size_t(im->width) + size_t(entry)
                            : size_t(entry) * size_t(im->width) + size_t(position);
  };
  // Pixels follow the 26 bytes of head and an address table of one 4-byte word per entry and one
  // more. With 64 entries that is 30 + 256 = 286 bytes, the same layout that encode writes.
  size_t p = at + 30 + 4 * size_t(entries);
  for (int k = 0; k < entries; ++k) {
    int first = 0, last = bytes_per_row;
    if (im->runs) {
      if (p + 4 > block.size()) return false;
      first = get16s(block, p);
      last = get16s(block, p + 2);
      p += 4;
      // The bounds must not be negative or reversed: the size test below subtracts them.
      if (first < 0 || last < first) return false;
    }
    if (p + size_t(last - first) > block.size()) return false;
    // Bytes past the bitmap's edge are not kept, yet `p` moves over them, so the next entry is
    // read from its right place and im->bytes counts them.
    for (int i = first; i < last; ++i, ++p)
      if (i < across) {
        im->pixels[place(k, i)] = block[p];
        im->stored[place(k, i)] = 1;
      }
  }
  im->bytes = p - at;
  return true;
}

// The inverse of decode for the image's current order and run setting. A plain bitmap gets exactly
// `across` bytes for each entry, so any surplus bytes per line that decode stepped over are not
// written back.
std::vector<uint8_t> encode(const Image& im) {
  const int entries = im.column_order ? im.width : im.height, across = im.column_order ? im.height : im.width;
  std::vector<uint8_t> out(26, 0);
  wad_file::put_u16(out, 0, uint16_t(im.width));
  wad_file::put_u16(out, 2, uint16_t(im.height));
  wad_file::put_u16(out, 4, uint16_t(im.runs ? -1 : across));
  wad_file::put_u16(out, 6, uint16_t((im.flags & 0x7FFF) | (im.column_order ? 0x8000 : 0)));
  std::copy(im.head.begin(), im.head.end(), out.begin() + 8);
  out.resize(out.size() + 4 * size_t(entries) + 4, 0);  // the address table, filled at run time
  auto place = [&](int entry, int position) {
    return im.column_order ? size_t(position) * size_t(im.width) + size_t(entry)
                           : size_t(entry) * size_t(im.width) + size_t(position);
  };
  for (int k = 0; k < entries; ++k) {
    int first = 0, last = across;
    if (im.runs) {
      // The run of an entry spans its stored pixels; one with none is empty.
      first = across;
      last = 0;
      // The run goes from the first stored pixel to one past the last. With pixels 3, 4 and 7
      // stored it is 3 to 8, and the gap at 5 and 6 is written out too.
      for (int i = 0; i < across; ++i)
        if (im.stored[place(k, i)]) {
          first = std::min(first, i);
          last = i + 1;
        }
      // An entry without stored pixels becomes the run 0 to 0; leaving `first` at `across` would
      // give reversed bounds, which decode refuses.
      if (last == 0) first = 0;
      out.push_back(uint8_t(first >> 8));
      out.push_back(uint8_t(first));
      out.push_back(uint8_t(last >> 8));
      out.push_back(uint8_t(last));
    }
    for (int i = first; i < last; ++i) out.push_back(im.pixels[place(k, i)]);
  }
  return out;
}

// Swaps the axes of pixels and stored marks while keeping the storage flag. In an image 3 wide and
// 2 high, pixel (2, 0) at index 2 goes to (0, 2), index 2 * 2 + 0 = 4 of the new one.
Image transposed(const Image& im) {
  Image t = im;
  t.width = im.height;
  t.height = im.width;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      t.pixels[size_t(x) * size_t(t.width) + size_t(y)] = im.pixels[size_t(y) * size_t(im.width) + size_t(x)];
      t.stored[size_t(x) * size_t(t.width) + size_t(y)] = im.stored[size_t(y) * size_t(im.width) + size_t(x)];
    }
  return t;
}

// The bitmaps of a variant that decode: their offsets in its block.
std::vector<size_t> bitmaps_of(const std::vector<uint8_t>& file, const Variant& v) {
  std::vector<size_t> out;
  const std::vector<uint8_t> block(file.begin() + long(v.at), file.begin() + long(v.at + v.length));
  const int16_t n = get16s(block, 26);
  const uint32_t table = get32(block, 28);
  Image im;
  // The walk ends at the first table entry that does not lie whole in the block.
  for (int16_t i = 0; i < n && size_t(table) + 4 * size_t(i) + 4 <= block.size(); ++i) {
    const uint32_t at = get32(block, table + 4 * size_t(i));
    if (at < block.size() && decode(block, at, &im)) out.push_back(at);
  }
  // Several table entries can name one bitmap. Sorting and removing duplicates gives each bitmap
  // the same chance in the draw, however often it is named.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

// Draws a variant and one of seven changes: 4 alters the collection's kind, 5 a table's length,
// and the rest rewrite one bitmap. A result of false means this seed found nothing to change;
// `copy` may then hold the file undamaged.
bool shapes_structured_copy(const std::vector<uint8_t>& file, uint32_t seed, std::vector<uint8_t>* copy,
                            std::string* what, std::string* why) {
  const std::vector<Variant> all = variants(file);
  if (all.empty()) {
    *why = "no collection of the shapes file lies within it";
    return false;
  }
  Random r(seed);
  const Variant v = all[r.below(all.size())];
  const int kind = int(r.below(7));
  *copy = file;
  const std::string where = variant_name(v);
  if (kind == 4) {  // the collection's kind
    const int16_t was = get16s(file, v.at + 2);
    int16_t now = int16_t(r.below(4));
    // Steps over the present kind so that the value does change: with kind 2 the draws 0, 1, 2, 3
    // become 0, 1, 3, 4.
    if (now >= was && was >= 0 && was <= 4) ++now;
    wad_file::put_u16(*copy, v.at + 2, uint16_t(now));
    *what = where + ": kind " + std::to_string(was) + " made " + std::to_string(now);
    return true;
  }
  if (kind == 5) {  // one entry fewer or more in one of its tables
    const Table& t = kTables[r.below(4)];
    const std::vector<uint8_t> block(file.begin() + long(v.at), file.begin() + long(v.at + v.length));
    const int16_t n = get16s(block, t.count_at);
    const size_t size = entry_bytes(block, t), table = get32(block, t.offset_at);
    // Refuses a table that is empty, has entries of no size or lies partly outside the block. A
    // count of 0x7FFF is refused because one more would not fit the signed field.
    if (n <= 0 || n == 0x7FFF || size == 0 || table + size * size_t(n) > block.size()) {
      *why = where + " has no " + t.name + " to change";
      return false;
    }
    const bool drop = r.below(2) == 0;
    if (drop) {
      // Removes the table's last entry itself. In a table of offsets, the data that the entry
      // pointed to remains in the block.
      splice(*copy, v, table + size * size_t(n - 1), size, {});
    } else {
      // Room for the entry first, which moves the offsets past the table; then a copy of
      // an entry as moved.
      const size_t k = r.below(size_t(n)), end = v.at + table + size * size_t(n);
      splice(*copy, v, table + size * size_t(n), 0, std::vector<uint8_t>(size, 0));
      // Entry k lies before the inserted room, so it is still at its old place, and the new last
      // entry points to the same data.
      std::copy_n(copy->begin() + long(v.at + table + size * k), size, copy->begin() + long(end));
      *what = where + ": " + t.name + " entry " + std::to_string(k) + " repeated, " + std::to_string(n + 1) + " now";
    }
    // Set after splice, which uses the old count to walk the table's entries.
    wad_file::put_u16(*copy, v.at + t.count_at, uint16_t(drop ? n - 1 : n + 1));
    if (drop) *what = where + ": the last of its " + std::to_string(n) + " " + t.name + " dropped";
    return true;
  }
  const std::vector<size_t> bitmaps = bitmaps_of(file, v);
  if (bitmaps.empty()) {
    *why = where + " has no bitmap";
    return false;
  }
  const size_t at = bitmaps[r.below(bitmaps.size())];
  const std::vector<uint8_t> block(file.begin() + long(v.at), file.begin() + long(v.at + v.length));
  Image im;
  // The result needs no test: bitmaps_of lists only offsets at which decode succeeded on this same
  // block.
  decode(block, at, &im);
  Image damaged = im;
  std::string said;
  if (kind == 0) {
    // The picture stays the same while its lines are stored the other way; encode takes the order
    // from this flag.
    damaged.column_order = !im.column_order;
    said = im.column_order ? "stored by rows, not columns" : "stored by columns, not rows";
  } else if (kind == 1) {
    damaged = transposed(im);
    said = "width and height swapped";
  } else if (kind == 6) {
    // The same bytes read the other way: what an editor that swaps the size and flips the
    // flag alone makes.
    damaged = transposed(im);
    damaged.column_order = !im.column_order;
    said = im.column_order ? "transposed and stored by rows" : "transposed and stored by columns";
  } else {
    // Kinds 2 and 3 both come here. Made plain, pixels outside the runs are written as the 0 that
    // decode left there; run-encoded, each entry gains 4 bytes of bounds.
    damaged.runs = !im.runs;
    said = im.runs ? "made plain from runs" : "run-encoded";
  }
  // The bitmap with the padding that aligns what follows it, replaced by the damaged one
  // padded alike.
  std::vector<uint8_t> bytes = encode(damaged);
  while ((at + bytes.size()) % 4) bytes.push_back(0);
  // For a bitmap at 100 with 50 bytes, 2 padding bytes are taken too, 52 in all. A new one of 53
  // bytes is padded to 56, so what follows moves by 4 and keeps its alignment. The block's end
  // limits the old padding.
  size_t replaced = im.bytes;
  while ((at + replaced) % 4 && at + replaced < block.size()) ++replaced;
  splice(*copy, v, at, replaced, bytes);
  *what = where + ": bitmap at " + std::to_string(at) + " (" + std::to_string(im.width) + " x " +
          std::to_string(im.height) + (im.column_order ? ", columns" : ", rows") + (im.runs ? " of runs" : "") +
          ") " + said;
  return true;
}

// ---------------------------------------------------------------------------------------
// Records dropped or repeated in a wad.

const std::vector<RecordChunk>& map_record_chunks() {
  using wad_file::tag;
  // Tags are compared as whole numbers, so case matters: 'plat' with 32 bytes and 'PLAT' with 142
  // are separate entries.
  static const std::vector<RecordChunk> chunks = {
      {tag("PNTS"), 4},  {tag("EPNT"), 16}, {tag("LINS"), 32}, {tag("SIDS"), 70},  {tag("POLY"), 132},
      {tag("LITE"), 100}, {tag("NOTE"), 72}, {tag("OBJS"), 16}, {tag("medi"), 42},  {tag("LVTR"), 52},
      {tag("ambi"), 16}, {tag("bonk"), 32}, {tag("iidx"), 2},  {tag("plat"), 32},  {tag("PLAT"), 142}};
  return chunks;
}

const std::vector<RecordChunk>& physics_record_chunks() {
  using wad_file::tag;
  // table_size also uses this list to decide whether a table belongs to the physics model, so a
  // tag added or removed here changes where row tables are looked up.
  static const std::vector<RecordChunk> chunks = {
      {tag("MIpx"), 64}, {tag("MNpx"), 266}, {tag("FXpx"), 16}, {tag("PRpx"), 62}, {tag("PXpx"), 108},
      {tag("WPpx"), 96}, {tag("CSpx"), 28},  {tag("ITpx"), 68}, {tag("SCpx"), 50}, {tag("EVpx"), 38},
      {tag("MDpx"), 84}, {tag("CPpx"), 46},  {tag("SNpx"), 64}, {tag("SRpx"), 2},  {tag("SApx"), 2},
      {tag("SBpx"), 16}};
  return chunks;
}

// Drops or repeats one to three records of one chunk. The chunk is drawn from those that hold at
// least one whole record of a listed kind, in wad `only_wad` or, when that is negative, in any
// wad. Unlike a field change this alters the chunk's length, so the file is built again from its
// parsed form.
bool wad_records_copy(const std::vector<uint8_t>& file, const std::vector<RecordChunk>& chunks, uint32_t seed,
                      std::vector<uint8_t>* copy, std::string* what, std::string* why, int only_wad) {
  wad_file::ParsedFile parsed;
  std::string error;
  if (!wad_file::parse_file(file, &parsed, &error)) {
    *why = "not a wad file: " + error;
    return false;
  }
  // The chunks that hold a record: (wad, entry, record size).
  struct Found {
    size_t wad, entry;
    uint32_t record_size;
  };
  std::vector<Found> found;
  for (size_t w = 0; w < parsed.wads.size(); ++w)
    for (size_t e = 0; e < parsed.wads[w].entries.size() && (only_wad < 0 || int(w) == only_wad); ++e)
      for (const RecordChunk& c : chunks)
        if (c.tag == parsed.wads[w].entries[e].tag && c.record_size > 0 &&
            parsed.wads[w].entries[e].data.size() >= c.record_size)
          found.push_back({w, e, c.record_size});
  if (found.empty()) {
    *why = "the file has no chunk of records to change";
    return false;
  }
  Random r(seed);
  const Found f = found[r.below(found.size())];
  std::vector<uint8_t> data = parsed.wads[f.wad].entries[f.entry].data;
  const size_t size = f.record_size, records = data.size() / size;
  const bool drop = r.below(2) == 0;
  // Between one and three, but no more than the chunk has: with 2 records it is 1 or 2.
  const size_t n = 1 + r.below(std::min<size_t>(records, 3));
  std::string said;
  for (size_t i = 0; i < n; ++i) {
    const size_t have = data.size() / size;
    // The index is that of the data as changed so far. Dropping "2, 2" from five records removes
    // those that were 2 and 3 at the start.
    const size_t k = r.below(have);
    if (drop) {
      data.erase(data.begin() + long(k * size), data.begin() + long((k + 1) * size));
    } else {
      // Copied out first, because inserting a vector's own range into itself is undefined.
      const std::vector<uint8_t> record(data.begin() + long(k * size), data.begin() + long((k + 1) * size));
      data.insert(data.begin() + long(k * size), record.begin(), record.end());
    }
    said += (i ? ", " : " ") + std::to_string(k);
    // With less than one whole record left there is nothing more to draw from; a partial tail may
    // remain.
    if (data.size() < size) break;
  }
  parsed.wads[f.wad].entries[f.entry].data = data;

  const wad_file::File out = wad_file::file_of(parsed);
  *copy = wad_file::build_file(out);
  *what = "wad " + std::to_string(f.wad) + ", chunk " + tag_name(parsed.wads[f.wad].entries[f.entry].tag) + " of " +
          std::to_string(records) + " records: " + (drop ? "dropped" : "repeated") + " record" + said;
  return true;
}

// Visits a copy for each extreme of each collection field, in every record of every stored
// variant. Fields are overwritten in place, so sizes and offsets stay as they were except where
// the field set is itself one.
bool every_shapes_field_extreme(const std::vector<uint8_t>& file,
                                const std::function<void(const std::vector<uint8_t>&, const std::string&)>& visit,
                                std::string* why) {
  namespace cf = game::collection_fields;
  const std::vector<Variant> stored = variants(file);
  if (stored.empty()) {
    *why = "the file holds no collection";
    return false;
  }
  std::vector<uint8_t> copy;
  for (const Variant& v : stored) {
    // The records of a kind that lie whole inside the block, by the offsets its table gives.
    auto records_of = [&](uint32_t kind) {
      std::vector<size_t> at;
      if (kind == cf::kCollection) {
        // The collection's own record is the start of the block, so there is at most one.
        if (v.length >= cf::kCollectionSize) at.push_back(v.at);
        return at;
      }
      const bool bitmaps = kind == cf::kBitmap;
      const size_t size = bitmaps ? cf::kBitmapSize : cf::kLowLevelShapeSize;
      const Table& t = bitmaps ? kBitmaps : kLowLevelShapes;
      const int16_t n = get16s(file, v.at + t.count_at);
      const uint32_t table = get32(file, v.at + t.offset_at);
      for (int16_t i = 0; i < n; ++i) {
        if (size_t(table) + 4 * size_t(i) + 4 > v.length) break;
        const uint32_t o = get32(file, v.at + table + 4 * size_t(i));
        // An entry whose record would leave the block is left out and not numbered. The record
        // number in the description counts the kept ones and can be lower than the table's index.
        if (size_t(o) + size <= v.length) at.push_back(v.at + o);
      }
      return at;
    };
    const int bitmap_count = std::max<int>(get16s(file, v.at + kBitmaps.count_at), 0);
    for (const game::FileField& row : game::kCollectionFields) {
      // Bitmap indexes are measured against this variant's own bitmap count, other fields against
      // the fixed count of their row.
      const int size = row.table_chunk == cf::kBitmap ? bitmap_count : row.table_count;
      const std::vector<Extreme> values = extremes(row, size);
      const std::vector<size_t> records = records_of(row.chunk);
      for (size_t r = 0; r < records.size(); ++r)
        for (const Extreme& e : values) {
          // Taken afresh for each value, so a copy differs from the file in one field alone.
          copy = file;
          put(copy, records[r] + row.offset, e.bits, row.width);
          visit(copy, std::string(row.name) + " of " + variant_name(v) + " record " + std::to_string(r) + " set to " +
                          e.what + " (" + hex_text(e.bits) + ", table of " + std::to_string(size) + ")");
        }
    }
  }
  return true;
}

// Visits a copy for each extreme in the sounds file's header and in its sound headers. The sound
// headers are found through the physics model, whose definitions hold their offsets; a model
// without that chunk leaves just the file header.
bool every_sounds_field_extreme(const std::vector<uint8_t>& file, const std::vector<uint8_t>& model,
                                const std::function<void(const std::vector<uint8_t>&, const std::string&)>& visit,
                                std::string* why) {
  namespace sf = game::sounds_fields;
  if (file.size() < sf::kFileHeaderSize || get32(file, 4) != sf::kFileHeader) {
    *why = "not a sounds file: no header tagged 'snd2'";
    return false;
  }
  wad_file::ParsedFile parsed;
  if (!find_wad(model, 0, &parsed, why)) return false;
  const Chunk definitions = find_chunk(parsed, 0, sf::kDefinitions);
  // (kind, file offset) of each record: the header, then each sound header the physics
  // model's definitions place, of the layout its encoding byte gives.
  std::vector<std::pair<uint32_t, size_t>> records = {{sf::kFileHeader, 0}};
  for (size_t d = 0; definitions.found && (d + 1) * sf::kDefinitionSize <= definitions.length; ++d) {
    const size_t at = definitions.at + d * sf::kDefinitionSize;
    if (get16s(model, at) == -1) continue;
    // Clamped to the number of offsets a definition holds, so the loop cannot read into the next
    // definition.
    const int count = std::clamp<int>(get16s(model, at + 16), 0, sf::kPermutationOffsets);
    for (int k = 0; k < count; ++k) {
      // The group's offset at +20 plus the permutation's own, which for k = 2 is at +40. The sum
      // is made in 64 bits, as two large 32-bit offsets would wrap to a small one and pass the
      // size test.
      const uint64_t header = uint64_t(get32(model, at + 20)) + get32(model, at + 32 + 4 * size_t(k));
      if (header + sf::kStandardHeaderSize > file.size()) continue;
      const uint8_t encoding = file[size_t(header) + 20];
      // The encoding byte at +20 chooses the layout: 0x00 the standard header, 0xFF the extended
      // one, which must also fit the file at its greater size. Other encodings are passed over.
      if (encoding == 0x00) records.push_back({sf::kStandardHeader, size_t(header)});
      if (encoding == 0xFF && header + sf::kExtendedHeaderSize <= file.size())
        records.push_back({sf::kExtendedHeader, size_t(header)});
    }
  }
  std::vector<uint8_t> copy;
  for (const game::FileField& row : game::kSoundsFields) {
    const std::vector<Extreme> values = extremes(row, row.table_count);
    for (const auto& [kind, at] : records) {
      // A row applies to records of its own kind, so a standard header is not written with the
      // extended header's offsets.
      if (kind != row.chunk) continue;
      for (const Extreme& e : values) {
        copy = file;
        put(copy, at + row.offset, e.bits, row.width);
        visit(copy, std::string(row.name) + " of " + tag_name(kind) + " record at " + std::to_string(at) + " set to " +
                        e.what + " (" + hex_text(e.bits) + ")");
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// One word of every record at once.

namespace {

// The word set to `bits` in every whole record of the chunk (a record whose size the word
// fits).
void put_in_every_record(std::vector<uint8_t>& b, const Chunk& chunk, const RecordWord& word, uint16_t bits) {
  // Divides by the record size, which callers must have found to be nonzero. For five elements 2
  // bytes apart at +28, the words at +28, +30, +32, +34 and +36 of each record are set.
  const size_t records = chunk.length / word.record_size;
  for (size_t r = 0; r < records; ++r)
    for (uint32_t e = 0; e < std::max<uint32_t>(word.elements, 1); ++e)
      put(b, chunk.at + r * word.record_size + word.offset + size_t(e) * word.element_size, bits, 2);
}

}  // namespace

bool set_word_in_every_record(const std::vector<uint8_t>& file, int wad, const RecordWord& word, uint16_t bits,
                              std::vector<uint8_t>* copy, std::string* why) {
  wad_file::ParsedFile parsed;
  if (!find_wad(file, wad, &parsed, why)) return false;
  const Chunk chunk = find_chunk(parsed, wad, word.chunk);
  if (!chunk.found) {
    *why = "wad " + std::to_string(wad) + " has no chunk " + tag_name(word.chunk);
    return false;
  }
  // The last element's offset, in 64 bits so that large values cannot wrap. At +28 with five
  // elements 2 bytes apart it is 36, and 36 + 2 just fits a record of 38.
  const uint64_t last = uint64_t(word.offset) + uint64_t(std::max<uint32_t>(word.elements, 1) - 1) * word.element_size;
  if (word.record_size == 0 || last + 2 > word.record_size) {
    *why = "the word at " + std::to_string(word.offset) + " lies past its record's " +
           std::to_string(word.record_size) + " bytes";
    return false;
  }
  *copy = file;
  put_in_every_record(*copy, chunk, word, bits);
  return true;
}

namespace {

using game::FieldFile;

// Returns a pointer into the layout table, or null for a tag without a layout.
const game::RecordLayout* layout_of(FieldFile kind, uint32_t tag) {
  // A saved game's own layout of a tag first, then the map's.
  for (FieldFile f : {kind, kind == FieldFile::kSavedGame ? FieldFile::kMap : kind})
    for (const game::RecordLayout& l : game::kRecordLayouts)
      if (l.file == f && l.chunk == tag) return &l;
  return nullptr;
}

// What wad 0 is taken for: a physics model by its chunks, a saved game by its world's state.
FieldFile kind_of_wad(const wad_file::ParsedWad& w) {
  bool saved_game = false;
  for (const wad_file::ParsedEntry& e : w.entries) {
    // A single physics chunk decides at once, wherever it stands; the 'dwol' mark counts when no
    // physics chunk is found.
    for (const game::RecordLayout& l : game::kRecordLayouts)
      if (l.file == FieldFile::kPhysics && l.chunk == e.tag) return FieldFile::kPhysics;
    saved_game = saved_game || e.tag == wad_file::tag("dwol");
  }
  return saved_game ? FieldFile::kSavedGame : FieldFile::kMap;
}

// Whether a row describes the records of a layout of a file of `kind`: a saved game's rows
// are the map's and its own, the map's only where its record is the map's.
bool row_describes(const game::FileField& row, const game::RecordLayout& l, FieldFile kind) {
  const bool file = row.file == kind || (kind == FieldFile::kSavedGame && row.file == FieldFile::kMap);
  // For a saved game, a map row is taken with the saved game's own layout of the tag only if the
  // record sizes agree; otherwise its offsets would point to other fields.
  return file && row.chunk == l.chunk && (row.file == l.file || row.record_size == l.record_size);
}

// The words of a layout's records of `record_size` bytes in order, an array's once for all
// its elements.
std::vector<RecordWord> words_of(const game::RecordLayout& l, uint32_t record_size) {
  std::vector<RecordWord> out;
  for (uint32_t at = 0; at + 2 <= record_size;) {
    const game::RecordArray* array = nullptr;
    // Arrays of single bytes are not matched, and their bytes are swept as plain words.
    for (const game::RecordArray& a : game::kRecordArrays)
      if (a.file == l.file && a.chunk == l.chunk && a.offset == at && a.element_size >= 2) array = &a;
    if (!array) {
      out.push_back({l.chunk, record_size, at, 0, 1});
      at += 2;
      continue;
    }
    // One entry per word of the element, to be repeated over all elements. A 38-byte record with
    // five 2-byte elements at +28 would give 14 single words and one entry for the array.
    for (uint32_t k = 0; k + 2 <= array->element_size; k += 2)
      out.push_back({l.chunk, record_size, at + k, array->element_size, array->count});
    at += array->element_size * array->count;
  }
  return out;
}

std::string value_text(uint16_t bits, const std::string& what) {
  return std::to_string(int16_t(bits)) + (what.empty() ? "" : ", " + what) + " (" + hex_text(bits) + ")";
}

}  // namespace

// Sweeps the chunks of wad 0, setting one word to one value in all records of a chunk for each
// input. Chunks without a layout are named in `counts` and left alone. `visit` gets buffers that
// are reused, so it must copy what it wants to keep.
bool every_record_sweep(const std::vector<uint8_t>& file, const std::vector<game::FileField>& rows,
                        const std::vector<uint8_t>* model, const SweepOptions& options,
                        const std::function<void(const std::vector<uint8_t>&, const SweptWord&)>& visit,
                        SweepCounts* counts, std::string* why) {
  wad_file::ParsedFile parsed;
  if (!find_wad(file, 0, &parsed, why)) return false;
  const FieldFile kind = kind_of_wad(parsed.wads[0]);
  *counts = SweepCounts{};
  counts->file = kind;
  // One copy, each input's words set in it and put back after.
  std::vector<uint8_t> copy = file;
  // Kept by the row's address, since table_size parses a whole file each time it reads a chunk.
  std::map<const game::FileField*, int> table_sizes;
  for (const wad_file::ParsedEntry& entry : parsed.wads[0].entries) {
    if (std::find(options.skip.begin(), options.skip.end(), entry.tag) != options.skip.end()) continue;
    const game::RecordLayout* l = layout_of(kind, entry.tag);
    if (!l) {
      counts->without_layout.push_back(tag_name(entry.tag));
      continue;
    }
    // A layout without a record size makes the whole chunk one record; an empty chunk then has
    // none and is passed over.
    const uint32_t record_size = l->record_size ? l->record_size : uint32_t(entry.data.size());
    const int records = record_size ? int(entry.data.size() / record_size) : 0;
    if (records == 0) continue;
    const Chunk chunk = find_chunk(parsed, 0, entry.tag);
    ++counts->chunks;
    // What is swept, each with the name of its field: every word, or with `indexes_only`
    // each index field whole (an array's elements all at once, a field inside an array set
    // as one in every element of it).
    std::vector<std::pair<SweptWord, std::string>> fields;
    auto index_row = [&](const game::FileField& row) {
      return row_describes(row, *l, kind) && row.width == 2 && (row.table_chunk != 0 || row.table_count != 0);
    };
    auto index_field = [&](const game::FileField& row, SweptWord* swept, std::string* name) {
      // A saved game's level indexes refer to the map's levels, not to its own wads.
      const std::vector<uint8_t>* map = kind == FieldFile::kSavedGame ? options.map : nullptr;
      if (!table_sizes.count(&row) && !table_size(file, row, 0, &table_sizes[&row], why, model, map)) return false;
      swept->kind = WordKind::kIndex;
      swept->table_size = table_sizes[&row];
      *name = std::string(row.name) + ": an index of " + row.table + ", " + std::to_string(swept->table_size);
      return true;
    };
    if (options.indexes_only) {
      for (const game::FileField& row : rows) {
        if (!index_row(row)) continue;
        SweptWord swept;
        swept.word = {l->chunk, record_size, row.offset, 2, std::max<uint32_t>(row.repeat, 1)};
        // Inside an array the offset is brought back to the first element. With 8-byte elements
        // from +28, a field at +46 becomes 28 + 18 % 8 = 30, repeated every 8 bytes.
        for (const game::RecordArray& a : game::kRecordArrays)
          if (a.file == l->file && a.chunk == l->chunk && row.offset >= a.offset &&
              row.offset < a.offset + a.element_size * a.count)
            swept.word = {l->chunk, record_size, a.offset + (row.offset - a.offset) % a.element_size, a.element_size,
                          a.count};
        if (swept.word.offset + (swept.word.elements - 1) * swept.word.element_size + 2 > record_size) continue;
        bool listed = false;
        // Rows for different elements of an array come down to the same word, which is swept once
        // under the first row's name.
        for (const auto& [other, other_name] : fields) listed = listed || other.word.offset == swept.word.offset;
        if (listed) continue;
        std::string name;
        if (!index_field(row, &swept, &name)) return false;
        fields.push_back({swept, name});
      }
    }
    for (const RecordWord& word : options.indexes_only ? std::vector<RecordWord>() : words_of(*l, record_size)) {
      SweptWord swept;
      swept.word = word;
      std::string name;
      for (const game::FileField& row : rows) {
        // The first index row that covers the word decides its kind and name; later rows and the
        // flags fields leave it alone.
        if (swept.kind != WordKind::kPlain || !index_row(row)) continue;
        for (uint32_t e = 0; e < std::max<uint32_t>(row.repeat, 1); ++e)
          if (row.offset + 2 * e == word.offset && !index_field(row, &swept, &name)) return false;
      }
      for (const game::FlagsField& f : game::kFlagsFields) {
        if (swept.kind != WordKind::kPlain || f.file != l->file || f.chunk != l->chunk) continue;
        // A flags field of 4 bytes covers two words. As the file is big-endian, the word at the
        // field's own offset holds bits 16-31.
        if (word.offset >= f.offset && word.offset < f.offset + f.width) {
          swept.kind = WordKind::kFlags;
          name = std::string("flags: ") + f.name +
                 (f.width == 4 ? word.offset == f.offset ? ", bits 16-31" : ", bits 0-15" : "");
        }
      }
      fields.push_back({swept, name});
    }
    for (auto& [swept, name] : fields) {
      ++counts->words;
      swept.records = records;
      std::vector<std::pair<uint16_t, std::string>> values;
      auto add = [&](uint16_t bits, const std::string& what) {
        // Equal patterns are tried once under their first description, so a table of length 1 adds
        // nothing to the plain 1 beyond its earlier name.
        for (const auto& v : values)
          if (v.first == bits) return;
        values.push_back({bits, what});
      };
      add(0xFFFF, "");
      // The smallest index past the table: with 20 entries, 0 to 19 are valid and 20 is tried.
      if (swept.kind == WordKind::kIndex) add(uint16_t(swept.table_size), "the table's length");
      if (!options.indexes_only) {
        for (uint16_t bits : {0x0000, 0x0001, 0x7FFF, 0x8000}) add(bits, "");
        if (swept.kind == WordKind::kIndex) add(uint16_t(swept.table_size + 1), "the table's length + 1");
        // Bits 0 and 15 are already there as 0x0001 and 0x8000, so a flags word gets 5 + 14 = 19
        // values.
        if (swept.kind == WordKind::kFlags)
          for (int b = 0; b < 16; ++b) add(uint16_t(1u << b), "bit " + std::to_string(b));
      }
      const RecordWord& word = swept.word;
      std::string where = tag_name(l->chunk) + " (" + l->name + ", " + std::to_string(records) + " records of " +
                          std::to_string(record_size) + " bytes) +" + std::to_string(word.offset);
      if (word.elements > 1)
        where += " and each of its " + std::to_string(word.elements) + " elements " +
                 std::to_string(word.element_size) + " bytes apart";
      if (!name.empty()) where += " (" + name + ")";
      for (const auto& [bits, what] : values) {
        put_in_every_record(copy, chunk, word, bits);
        // Skipping before the restore below is right, as the chunk equals the original here and
        // has nothing to put back.
        if (std::equal(copy.begin() + long(chunk.at), copy.begin() + long(chunk.at + chunk.length),
                       file.begin() + long(chunk.at)))
          continue;  // every record holds it already: the file itself
        swept.bits = bits;
        swept.what = where + " set to " + value_text(bits, what) + " in every record";
        ++counts->inputs;
        visit(copy, swept);
        // Puts the whole chunk back, so the next value starts from the original file without a
        // copy of all of it.
        std::copy_n(file.begin() + long(chunk.at), chunk.length, copy.begin() + long(chunk.at));
      }
    }
  }
  return true;
}

}  // namespace file_mutator
