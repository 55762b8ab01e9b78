// Reading and writing resource-fork images.
#include "storage/resource_fork.h"

#include <algorithm>
#include <cstdio>

#include "runtime/byte_reading.h"

namespace {

// Sizes in bytes of the fixed records in a fork. The writer's map header of 28 bytes is a 16-byte
// copy of the fork header, a 4-byte field and four 2-byte fields, the last two being the offsets
// of the type list and the name list.
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kDataStart = 256;  // where the writer puts the data area
constexpr uint32_t kMapHeaderSize = 28;
constexpr uint32_t kRefEntrySize = 12;
constexpr uint32_t kTypeEntrySize = 8;
// A name offset with this value marks a resource without a name, so the writer must not let a real
// name start at offset 65,535.
constexpr uint16_t kNoName = 0xFFFF;

// Returns false so that a check can store its reason and leave the parser in one return statement.
// A null `why` drops the text.
bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Takes the code from its top byte down and puts '?' for bytes outside printable ASCII, so a
// damaged type code cannot put control characters into a message.
std::string type_text(uint32_t type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char(type >> shift);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

}  // namespace

void put_be16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

void put_be32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value >> 24));
  out.push_back(uint8_t(value >> 16));
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

// Walks three levels: the header gives the map, the map's type list gives a reference list for
// each type, and each reference gives a name and a data block. Offsets are held in 64 bits so that
// the sums cannot wrap, and each range is checked before its bytes are read.
bool res_parse_fork(const std::vector<uint8_t>& image, std::vector<ResourceEntry>& out,
                    std::string* why) {
  const uint64_t size = image.size();
  if (size == 0) return true;
  if (size < kHeaderSize) return fail(why, "the fork is shorter than its 16-byte header");
  const uint8_t* bytes = image.data();
  const uint64_t data_offset = be32(bytes);
  const uint64_t map_offset = be32(bytes + 4);
  // 30 bytes are the 28-byte map header plus the type count when the type list follows directly.
  // The reads at map + 24 and map + 26 below depend on this check.
  if (!inside(map_offset, 30, size)) return fail(why, "the resource map lies past the end of the fork");
  if (data_offset > size) return fail(why, "the data area lies past the end of the fork");

  const uint8_t* map = bytes + map_offset;
  // The two list offsets count from the start of the map, not of the fork. The type list may
  // therefore lie elsewhere than byte 28, and its two count bytes get their own check.
  const uint64_t type_list = map_offset + be16(map + 24);
  const uint64_t name_list = map_offset + be16(map + 26);
  if (!inside(type_list, 2, size)) return fail(why, "the type list lies past the end of the fork");
  // The count is stored less one and read as signed: 0xFFFF is -1 and gives 0 types, 0x0000 gives
  // 1. A stored value of 0x8000 or more ends here as a fork without resources.
  const int32_t type_count = int16_t(be16(bytes + type_list)) + 1;
  if (type_count <= 0) return true;
  if (!inside(type_list + 2, uint64_t(type_count) * kTypeEntrySize, size))
    return fail(why, "the type list runs past the end of the fork");

  // Every reference entry and every data block is distinct in a real fork, so more
  // entries or data than the image can hold means a map built to make us loop or copy
  // without end.
  uint64_t entries_total = 0;
  uint64_t data_total = 0;
  // Entries collect here and move to `out` after the last check, so a failure halfway through
  // leaves the caller's list untouched.
  std::vector<ResourceEntry> parsed;
  for (int32_t t = 0; t < type_count; ++t) {
    const uint8_t* type_entry = bytes + type_list + 2 + uint64_t(t) * kTypeEntrySize;
    const uint32_t type = be32(type_entry);
    const uint32_t count = uint32_t(be16(type_entry + 4)) + 1;
    // Reference list offsets count from the type list's first byte, its count field included. With
    // one type the list can start at 2 + 8 = 10.
    const uint64_t refs = type_list + be16(type_entry + 6);
    if (!inside(refs, uint64_t(count) * kRefEntrySize, size))
      return fail(why, "the reference list of type '" + type_text(type) + "' runs past the end of the fork");
    entries_total += count;
    if (entries_total * kRefEntrySize > size)
      return fail(why, "the map lists more resources than the fork can hold");
    for (uint32_t r = 0; r < count; ++r) {
      const uint8_t* ref = bytes + refs + uint64_t(r) * kRefEntrySize;
      ResourceEntry entry;
      entry.type = type;
      entry.id = int16_t(be16(ref));
      const uint16_t name_offset = be16(ref + 2);
      entry.attributes = ref[4];
      // The 24-bit offset counts from the data area and points at a 4-byte length, which the
      // resource's bytes follow.
      const uint64_t block = data_offset + be24(ref + 5);
      char label[64];
      std::snprintf(label, sizeof label, "resource '%s' %d", type_text(type).c_str(), entry.id);
      if (name_offset != kNoName) {
        const uint64_t name_at = name_list + name_offset;
        // The first test covers the length byte and must come first, because the second test reads
        // that byte to check the text after it.
        if (!inside(name_at, 1, size) || !inside(name_at + 1, bytes[name_at], size))
          return fail(why, std::string("the name of ") + label + " lies past the end of the fork");
        entry.name.assign(reinterpret_cast<const char*>(bytes + name_at + 1), bytes[name_at]);
      }
      if (!inside(block, 4, size))
        return fail(why, std::string("the data of ") + label + " lies past the end of the fork");
      const uint64_t length = be32(bytes + block);
      if (!inside(block + 4, length, size))
        return fail(why, std::string("the data of ") + label + " runs past the end of the fork");
      // Blocks may each lie inside the fork and still overlap, so the sum is limited before the
      // copy. That keeps the copied bytes within the size of the image.
      data_total += length;
      if (data_total > size) return fail(why, "the map lists more data than the fork holds");
      entry.data.assign(bytes + block + 4, bytes + block + 4 + length);
      parsed.push_back(std::move(entry));
    }
  }
  out.insert(out.end(), std::make_move_iterator(parsed.begin()), std::make_move_iterator(parsed.end()));
  return true;
}

// Builds the four variable parts in separate buffers and joins them at the end, when their sizes,
// and so the offsets between them, are known. `image` is cleared first and filled after the last
// refusal, so a refused list leaves it empty.
int16_t res_write_fork(const std::vector<ResourceEntry>& entries, std::vector<uint8_t>& image,
                       std::string* why) {
  image.clear();
  auto refuse = [&](const std::string& text) {
    if (why) *why = text;
    return kResForkMapError;
  };

  // Group by type: a stable sort of indices keeps the list's order within a type.
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return entries[a].type < entries[b].type; });
  struct TypeRun {
    uint32_t type;
    size_t first, count;  // a run of `order`
  };
  std::vector<TypeRun> types;
  for (size_t i = 0; i < order.size(); ++i) {
    const uint32_t type = entries[order[i]].type;
    // Sorting made equal types neighbours, so a change of type starts a new run. Sorted types
    // ICON, MENU, MENU give the runs {ICON, 0, 1} and {MENU, 1, 2}.
    if (types.empty() || types.back().type != type) types.push_back({type, i, 0});
    ++types.back().count;
  }
  if (types.size() > 0x8000) return refuse("more than 32,768 resource types");

  std::vector<uint8_t> type_list, ref_lists, name_list, data;
  // With no types the subtraction wraps and the cast keeps 0xFFFF, which the reader turns back
  // into a count of 0.
  put_be16(type_list, uint16_t(types.size() - 1));  // 0xFFFF for none
  const uint64_t type_list_size = 2 + kTypeEntrySize * uint64_t(types.size());
  for (const TypeRun& run : types) {
    // The count is stored less one in 16 bits, so 65,536 is the largest that fits, as 0xFFFF.
    if (run.count > 0x10000) return refuse("more than 65,536 resources of type '" + type_text(run.type) + "'");
    const uint64_t refs_at = type_list_size + ref_lists.size();
    if (refs_at > 0xFFFF) return refuse("the reference lists pass the map's 64 KiB offsets");
    put_be32(type_list, run.type);
    put_be16(type_list, uint16_t(run.count - 1));
    put_be16(type_list, uint16_t(refs_at));
    for (size_t k = run.first; k < run.first + run.count; ++k) {
      const ResourceEntry& e = entries[order[k]];
      put_be16(ref_lists, uint16_t(e.id));
      if (e.name.empty()) {
        put_be16(ref_lists, kNoName);
      } else {
        if (e.name.size() > 255) return refuse("a resource name is longer than 255 bytes");
        // The limit applies to where a name starts, as that is what the reference stores. The last
        // name may run past it.
        if (name_list.size() >= kNoName) return refuse("the resource names pass 64 KiB");
        put_be16(ref_lists, uint16_t(name_list.size()));
        name_list.push_back(uint8_t(e.name.size()));
        name_list.insert(name_list.end(), e.name.begin(), e.name.end());
      }
      ref_lists.push_back(e.attributes);
      // A reference has 24 bits for the data offset, so a block must start at or below 0xFFFFFF.
      // Its bytes may go beyond that.
      if (data.size() > 0xFFFFFF) return refuse("the resource data passes 16 MiB");
      if (e.data.size() > 0xFFFFFFFFull) return refuse("a resource is larger than 4 GiB");
      const uint32_t data_at = uint32_t(data.size());
      ref_lists.push_back(uint8_t(data_at >> 16));
      ref_lists.push_back(uint8_t(data_at >> 8));
      ref_lists.push_back(uint8_t(data_at));
      put_be32(ref_lists, 0);
      put_be32(data, uint32_t(e.data.size()));
      data.insert(data.end(), e.data.begin(), e.data.end());
    }
  }
  // For one type with one resource named "Hi" and 3 data bytes, the type list takes 10 bytes, the
  // reference list 12, the names 3 and the data 7. The name list is then at 28 + 10 + 12 = 50, the
  // map is 53 bytes long and starts at 256 + 7 = 263, and the fork has 316 bytes.
  const uint64_t name_list_at = kMapHeaderSize + type_list.size() + ref_lists.size();
  if (name_list_at > 0xFFFF) return refuse("the reference lists pass the map's 64 KiB offsets");
  const uint64_t map_size = name_list_at + name_list.size();
  if (kDataStart + uint64_t(data.size()) + map_size > 0xFFFFFFFFull)
    return refuse("the fork would be larger than 4 GiB");

  std::vector<uint8_t> header;
  put_be32(header, kDataStart);
  put_be32(header, uint32_t(kDataStart + data.size()));
  put_be32(header, uint32_t(data.size()));
  put_be32(header, uint32_t(map_size));

  image.reserve(kDataStart + data.size() + map_size);
  image.assign(header.begin(), header.end());
  image.resize(kDataStart, 0);
  image.insert(image.end(), data.begin(), data.end());
  // The map opens with a copy of the fork header. Its 16 bytes are part of the 28 that the type
  // list offset skips.
  image.insert(image.end(), header.begin(), header.end());
  put_be32(image, 0);  // next map
  put_be16(image, 0);  // file reference number
  put_be16(image, 0);  // map attributes
  put_be16(image, uint16_t(kMapHeaderSize));
  put_be16(image, uint16_t(name_list_at));
  image.insert(image.end(), type_list.begin(), type_list.end());
  image.insert(image.end(), ref_lists.begin(), ref_lists.end());
  image.insert(image.end(), name_list.begin(), name_list.end());
  return kResForkOk;
}
