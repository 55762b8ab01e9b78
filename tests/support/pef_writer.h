// Builds PEF containers for tests: sections of any size and kind, pattern-initialised
// data written with every opcode, loader sections with any imports and relocation lists,
// and broken variants of each (every field that the loader checks can be overridden).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A pattern-initialised data stream. Each call appends one instruction to `bytes` and
// what it unpacks to to `expected`.
struct PidataWriter {
  Bytes bytes;
  Bytes expected;
  // Counts of 1 to 31 normally sit in the instruction byte; with this set every count
  // goes as a following variable-length argument (count field 0).
  bool long_counts = false;

  PidataWriter& zero(uint32_t count);
  PidataWriter& block(const Bytes& data);
  // `data` written repeat_count + 1 times.
  PidataWriter& repeat_block(const Bytes& data, uint32_t repeat_count);
  // common, then for each custom part: the part, then common again. Every part is
  // custom_size bytes.
  PidataWriter& interleave_copy(const Bytes& common, uint32_t custom_size, const std::vector<Bytes>& customs);
  // As interleave_copy with common_size zero bytes as the common data.
  PidataWriter& interleave_zero(uint32_t common_size, uint32_t custom_size, const std::vector<Bytes>& customs);
  // Raw stream bytes, for broken streams; `expected` is left as it is.
  PidataWriter& raw(const Bytes& data);

  // Appends `value` as a variable-length argument (7 bits a byte, most significant first).
  static void put_argument(Bytes& out, uint64_t value);

 private:
  void opcode(uint8_t op, uint32_t count);
};

// A relocation instruction list. Each call appends one instruction (one or two words).
struct RelocWriter {
  std::vector<uint16_t> words;

  RelocWriter& by_sect_d_with_skip(uint32_t skip, uint32_t count);
  RelocWriter& run(uint32_t subopcode, uint32_t run_length);  // any subopcode, 0 to 15
  RelocWriter& by_sect_c(uint32_t run_length) { return run(0, run_length); }
  RelocWriter& by_sect_d(uint32_t run_length) { return run(1, run_length); }
  RelocWriter& tvector12(uint32_t run_length) { return run(2, run_length); }
  RelocWriter& tvector8(uint32_t run_length) { return run(3, run_length); }
  RelocWriter& vtable8(uint32_t run_length) { return run(4, run_length); }
  RelocWriter& import_run(uint32_t run_length) { return run(5, run_length); }
  RelocWriter& sm_index(uint32_t subopcode, uint32_t index);  // any subopcode, 0 to 15
  RelocWriter& sm_by_import(uint32_t index) { return sm_index(0, index); }
  RelocWriter& sm_set_sect_c(uint32_t index) { return sm_index(1, index); }
  RelocWriter& sm_set_sect_d(uint32_t index) { return sm_index(2, index); }
  RelocWriter& sm_by_section(uint32_t index) { return sm_index(3, index); }
  RelocWriter& incr_position(uint32_t offset);                       // 1 to 4096
  RelocWriter& sm_repeat(uint32_t block_words, uint32_t repeat_count);  // 1 to 16, 1 to 256
  RelocWriter& set_position(uint32_t offset);
  RelocWriter& lg_by_import(uint32_t index);
  RelocWriter& lg_repeat(uint32_t block_words, uint32_t repeat_count);  // 1 to 16, 0 to 2^22-1
  RelocWriter& lg_section(uint32_t subopcode, uint32_t index);         // any subopcode, 0 to 15
  RelocWriter& lg_by_section(uint32_t index) { return lg_section(0, index); }
  RelocWriter& lg_set_sect_c(uint32_t index) { return lg_section(1, index); }
  RelocWriter& lg_set_sect_d(uint32_t index) { return lg_section(2, index); }
  RelocWriter& word(uint16_t w);  // a raw word
};

struct PefRelocHeader {
  uint16_t section_index = 1;
  std::vector<uint16_t> words;
  std::optional<uint32_t> reloc_count;         // default: words.size()
  std::optional<uint32_t> first_reloc_offset;  // default: where the words are put
};

struct PefLoaderSpec {
  // One class byte per imported symbol: low four bits the class (0 code, 1 data,
  // 2 transition vector, 3 TOC, 4 glue), high bits flags (0x80 weak).
  Bytes import_classes;
  // The imported symbols' names, in import order; empty: every symbol is named "sym".
  std::vector<std::string> import_names;
  uint32_t library_count = 1;  // the imports are spread over the libraries in order
  std::vector<PefRelocHeader> relocations;
  // Overrides of header fields, for broken variants.
  std::optional<uint32_t> imported_symbol_count;
  std::optional<uint32_t> library_count_field;
  std::optional<uint32_t> reloc_section_count;
  std::optional<uint32_t> reloc_instr_offset;
};

// The bytes of a loader section.
Bytes build_loader_section(const PefLoaderSpec& spec);

struct PefSectionSpec {
  uint8_t kind = 0;  // 0 code, 1 unpacked data, 2 pattern-initialised data, 4 loader
  Bytes contents;    // the bytes stored in the file
  uint32_t total_size = 0;
  std::optional<uint32_t> unpacked_size;  // default: contents.size()
  // Overrides for broken variants.
  std::optional<uint32_t> packed_size;       // default: contents.size()
  std::optional<uint32_t> container_offset;  // default: where the contents are put
};

PefSectionSpec code_section(const Bytes& contents, uint32_t total_size);
// unpacked size = data.expected.size()
PefSectionSpec pidata_section(const PidataWriter& data, uint32_t total_size);
PefSectionSpec loader_section(const PefLoaderSpec& spec);

struct PefSpec {
  std::vector<PefSectionSpec> sections;
  std::string tag = "Joy!peff";      // first 8 bytes
  std::string architecture = "pwpc";  // 4 bytes
  std::optional<uint16_t> section_count;  // default: sections.size()
};

// The container: the 40-byte header, the section headers, then each section's contents
// in order, 16-aligned. The file ends exactly at the end of the last section's contents.
Bytes build_pef(const PefSpec& spec);
// Where section i's contents were put by build_pef (without overrides).
uint32_t pef_section_offset(const PefSpec& spec, size_t i);

// A container the loader accepts: a code section of the game's size holding `code`, a
// pidata data section of the game's size from `data`, and a loader section with the
// game's import count (all code class unless `loader` says otherwise) and `loader`'s
// relocations.
PefSpec game_shaped_spec(const Bytes& code, const PidataWriter& data, PefLoaderSpec loader = {});
