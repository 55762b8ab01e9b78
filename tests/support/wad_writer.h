// An independent writer and reader of wad files for tests: plain big-endian byte
// building and parsing, sharing nothing with the game's own wad routines. Versions 0 and
// 1 use 12-byte entry headers and 8-byte directory entries whatever the header's size
// fields say; version 2 (and any other) uses the header's fields. Fixtures can bend every
// field (versions outside 0 to 2, directory order, application data, next offsets, patch
// offsets) to make damaged or unusual files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wad_file {

constexpr uint32_t tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// One entry of a raw wad.
struct Entry {
  uint32_t tag = 0;
  std::vector<uint8_t> data;
  int32_t offset = 0;                  // the patch offset (16-byte headers only)
  std::optional<int32_t> next_offset;  // set: written as is instead of the chained value
  std::optional<int32_t> length;       // set: written as is instead of data.size()
};

// One wad of a file and its directory entry.
struct Wad {
  int16_t index = 0;                      // the directory entry's wad index (version 2)
  std::vector<Entry> entries;
  std::vector<uint8_t> application_data;  // padded or cut to the header's size
};

struct File {
  int16_t version = 2;
  int16_t data_version = 0;
  std::string file_name;  // at most 63 characters are kept
  uint32_t checksum = 0;
  uint32_t parent_checksum = 0;
  int16_t application_data_size = 0;
  int16_t entry_header_size = 16;    // the header's field at 80
  int16_t directory_base_size = 10;  // the header's field at 82
  // The wads in file order; the directory lists them in the same order.
  std::vector<Wad> wads;
};

// Lengths a reader uses for a version and the header's size fields.
int entry_header_length(int16_t version, int16_t entry_header_size);
int directory_base_length(int16_t version, int16_t directory_base_size);

// The 128-byte header alone, with the given directory offset and wad count.
std::vector<uint8_t> build_header(const File& file, int32_t directory_offset, int16_t wad_count);
// The entries as a chain of `header_length`-byte entry headers and their data, contiguous;
// the next offset of each is the sum of the entries before the next one (0 for the last).
std::vector<uint8_t> build_raw_wad(const std::vector<Entry>& entries, int header_length);
// The whole file: header, the wads from offset 128 in order, then the directory.
std::vector<uint8_t> build_file(const File& file);

// The parsed form of a file.
struct ParsedEntry {
  uint32_t tag = 0;
  int32_t next_offset = 0;
  int32_t offset = 0;
  std::vector<uint8_t> data;
};
struct ParsedWad {
  int32_t file_offset = 0;
  int32_t length = 0;
  int16_t index = 0;  // read from version 2 on; the position otherwise
  std::vector<uint8_t> application_data;
  std::vector<ParsedEntry> entries;
};
struct ParsedFile {
  int16_t version = 0, data_version = 0;
  std::string file_name;
  uint32_t checksum = 0, parent_checksum = 0;
  int32_t directory_offset = 0;
  int16_t wad_count = 0, application_data_size = 0, entry_header_size = 0, directory_base_size = 0;
  std::vector<ParsedWad> wads;  // in directory order
};

// Parses the raw chain (bounds and forward next offsets checked); false with a reason.
bool parse_raw_wad(const std::vector<uint8_t>& raw, int header_length, std::vector<ParsedEntry>* entries,
                   std::string* error);
// Parses a whole file; false with a reason when anything lies outside the file.
bool parse_file(const std::vector<uint8_t>& bytes, ParsedFile* file, std::string* error);
// A file with the parsed file's header (every field the header holds) and no wads yet.
File file_with_header_of(const ParsedFile& parsed);
// The parsed file whole, to be changed and built again: its header, and every wad with its
// entries as they were parsed.
File file_of(const ParsedFile& parsed);

// Big-endian helpers for fixtures.
void put_u16(std::vector<uint8_t>& out, size_t at, uint16_t v);
void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v);
uint16_t get_u16(const std::vector<uint8_t>& in, size_t at);
uint32_t get_u32(const std::vector<uint8_t>& in, size_t at);
// `size` bytes counting up from `seed`.
std::vector<uint8_t> counting_bytes(size_t size, uint8_t seed);

}  // namespace wad_file
