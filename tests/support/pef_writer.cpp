/*
 * Assembles PEF containers byte by byte, in big-endian order. PidataWriter and RelocWriter first
 * collect the data stream and the relocation words; build_loader_section lays the words out with
 * the imports and strings, the section helpers wrap the results, and build_pef puts headers and
 * contents together. PidataWriter also keeps the bytes its stream should unpack to, so a test can
 * compare them with the loader's output. Overrides change only the header field written, while the
 * layout follows the real contents.
 */
#include "support/pef_writer.h"

#include <stdexcept>

#include "runtime/guest_memory.h"
#include "runtime/registry.h"

namespace {
// Overwrites bytes that must already exist in `out`; only the low 16 bits of `v` are kept.
void put16(Bytes& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}
void put32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (24 - 8 * i));
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
// Rounds up to a multiple of 16: 41 gives 48, and 48 stays 48.
size_t align16(size_t n) { return (n + 15) & ~size_t(15); }

void check(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}
}  // namespace

// --- pattern-initialised data ---

void PidataWriter::put_argument(Bytes& out, uint64_t value) {
  // Counts the 7-bit groups needed, at least one, so that zero still takes a byte. Ten groups
  // cover 64 bits, and the limit keeps the shift at 63 or less. The high bit marks every byte but
  // the last: 300 becomes 0x82 0x2C.
  int groups = 1;
  while (groups < 10 && (value >> (7 * groups))) ++groups;
  for (int g = groups - 1; g >= 0; --g) {
    uint8_t b = uint8_t((value >> (7 * g)) & 0x7F);
    out.push_back(g ? uint8_t(b | 0x80) : b);
  }
}

// The opcode takes the top three bits and the count the low five. A zero count field announces an
// argument, so a count of 0 must itself go the long way, as does 32 or more. A block of 5 bytes
// starts with 0x25; 40 zeros are 0x00 0x28.
void PidataWriter::opcode(uint8_t op, uint32_t count) {
  if (!long_counts && count >= 1 && count <= 31) {
    bytes.push_back(uint8_t(op << 5 | count));
  } else {
    bytes.push_back(uint8_t(op << 5));
    put_argument(bytes, count);
  }
}

PidataWriter& PidataWriter::zero(uint32_t count) {
  opcode(0, count);
  expected.insert(expected.end(), count, 0);
  return *this;
}

PidataWriter& PidataWriter::block(const Bytes& data) {
  opcode(1, uint32_t(data.size()));
  append(bytes, data);
  append(expected, data);
  return *this;
}

PidataWriter& PidataWriter::repeat_block(const Bytes& data, uint32_t repeat_count) {
  opcode(2, uint32_t(data.size()));
  put_argument(bytes, repeat_count);
  append(bytes, data);
  // The stream holds the data once, but the count is of extra copies: a repeat_count of 2 unpacks
  // to three.
  for (uint32_t r = 0; r <= repeat_count; ++r) append(expected, data);
  return *this;
}

PidataWriter& PidataWriter::interleave_copy(const Bytes& common, uint32_t custom_size,
                                            const std::vector<Bytes>& customs) {
  // The common part is stored once and unpacked around every custom part. With common A and
  // customs B and C, the stream carries A B C and the expected output is A B A C A.
  opcode(3, uint32_t(common.size()));
  put_argument(bytes, custom_size);
  put_argument(bytes, customs.size());
  append(bytes, common);
  append(expected, common);
  for (const Bytes& c : customs) {
    check(c.size() == custom_size, "custom part of the wrong size");
    append(bytes, c);
    append(expected, c);
    append(expected, common);
  }
  return *this;
}

PidataWriter& PidataWriter::interleave_zero(uint32_t common_size, uint32_t custom_size,
                                            const std::vector<Bytes>& customs) {
  // Only the custom parts follow the arguments, as the zeros need no stored bytes. A common_size
  // of 2 with the single custom byte 7 gives the stream 0x82 0x01 0x01 0x07 and unpacks to 0 0 7 0
  // 0.
  opcode(4, common_size);
  put_argument(bytes, custom_size);
  put_argument(bytes, customs.size());
  expected.insert(expected.end(), common_size, 0);
  for (const Bytes& c : customs) {
    check(c.size() == custom_size, "custom part of the wrong size");
    append(bytes, c);
    append(expected, c);
    expected.insert(expected.end(), common_size, 0);
  }
  return *this;
}

PidataWriter& PidataWriter::raw(const Bytes& data) {
  append(bytes, data);
  return *this;
}

// --- relocations ---

RelocWriter& RelocWriter::word(uint16_t w) {
  words.push_back(w);
  return *this;
}

RelocWriter& RelocWriter::by_sect_d_with_skip(uint32_t skip, uint32_t count) {
  // The range checks keep a field from spilling into its neighbour or the opcode bits. Skip 1 with
  // count 2 gives 0x0042.
  check(skip < 256 && count < 64, "RelocBySectDWithSkip field out of range");
  return word(uint16_t(skip << 6 | count));
}

RelocWriter& RelocWriter::run(uint32_t subopcode, uint32_t run_length) {
  check(subopcode < 16 && run_length >= 1 && run_length <= 512, "RelocRun field out of range");
  // The length is stored less one so that 512 fits in nine bits; run(1, 3) gives 0x4202.
  return word(uint16_t(0x4000 | subopcode << 9 | (run_length - 1)));
}

RelocWriter& RelocWriter::sm_index(uint32_t subopcode, uint32_t index) {
  check(subopcode < 16 && index < 512, "RelocSmIndex field out of range");
  return word(uint16_t(0x6000 | subopcode << 9 | index));
}

RelocWriter& RelocWriter::incr_position(uint32_t offset) {
  check(offset >= 1 && offset <= 4096, "RelocIncrPosition offset out of range");
  // Also stored less one: an offset of 1 gives 0x8000 and 4096 gives 0x8FFF.
  return word(uint16_t(0x8000 | (offset - 1)));
}

RelocWriter& RelocWriter::sm_repeat(uint32_t block_words, uint32_t repeat_count) {
  check(block_words >= 1 && block_words <= 16 && repeat_count >= 1 && repeat_count <= 256,
        "RelocSmRepeat field out of range");
  // Both fields are stored less one, so sm_repeat(2, 3) gives 0x9102.
  return word(uint16_t(0x9000 | (block_words - 1) << 8 | (repeat_count - 1)));
}

RelocWriter& RelocWriter::set_position(uint32_t offset) {
  check(offset < (1u << 26), "RelocSetPosition offset out of range");
  // The 26-bit offset is split, its high ten bits beside the opcode and its low sixteen in the
  // next word: 0x12345 gives 0xA001 0x2345.
  word(uint16_t(0xA000 | offset >> 16));
  return word(uint16_t(offset));
}

RelocWriter& RelocWriter::lg_by_import(uint32_t index) {
  check(index < (1u << 26), "RelocLgByImport index out of range");
  word(uint16_t(0xA400 | index >> 16));
  return word(uint16_t(index));
}

RelocWriter& RelocWriter::lg_repeat(uint32_t block_words, uint32_t repeat_count) {
  check(block_words >= 1 && block_words <= 16 && repeat_count < (1u << 22), "RelocLgRepeat field out of range");
  // Unlike sm_repeat, the repeat count is stored as it is, so 0 is allowed. Its high six bits
  // share the first word with the block size: lg_repeat(2, 0x10005) gives 0xB041 0x0005.
  word(uint16_t(0xB000 | (block_words - 1) << 6 | repeat_count >> 16));
  return word(uint16_t(repeat_count));
}

RelocWriter& RelocWriter::lg_section(uint32_t subopcode, uint32_t index) {
  check(subopcode < 16 && index < (1u << 22), "RelocLgSetOrBySection field out of range");
  word(uint16_t(0xB400 | subopcode << 6 | index >> 16));
  return word(uint16_t(index));
}

// --- loader section ---

Bytes build_loader_section(const PefLoaderSpec& spec) {
  // Every offset is worked out before anything is written, each table starting where the one
  // before ends. One library, two symbols and one relocation header of three words put the tables
  // at 56, 80, 88 and 100, and the strings at 106.
  const uint32_t libraries = spec.library_count;
  const uint32_t symbols = uint32_t(spec.import_classes.size());
  const size_t libraries_at = 56;
  const size_t symbols_at = libraries_at + 24 * size_t(libraries);
  const size_t headers_at = symbols_at + 4 * size_t(symbols);
  const size_t instructions_at = headers_at + 12 * spec.relocations.size();
  size_t instruction_words = 0;
  for (const PefRelocHeader& h : spec.relocations) instruction_words += h.words.size();
  const size_t strings_at = instructions_at + 2 * instruction_words;
  check(spec.import_names.empty() || spec.import_names.size() == symbols, "one name per imported symbol");
  std::string strings = std::string("TestLib") + '\0';
  // The library name with its terminator fills string offsets 0 to 7, so every symbol starts out
  // pointing at offset 8, where the shared "sym" goes if no names are given.
  std::vector<uint32_t> name_at(symbols, uint32_t(strings.size()));
  if (spec.import_names.empty()) strings += std::string("sym") + '\0';
  for (size_t i = 0; i < spec.import_names.size(); ++i) {
    name_at[i] = uint32_t(strings.size());
    strings += spec.import_names[i] + '\0';
  }

  Bytes out(strings_at + strings.size(), 0);
  // No main, init or term entry.
  put32(out, 0, 0xFFFFFFFF);
  put32(out, 8, 0xFFFFFFFF);
  put32(out, 16, 0xFFFFFFFF);
  // An override alters this field alone; the tables are still sized by library_count.
  put32(out, 24, spec.library_count_field.value_or(libraries));
  put32(out, 28, spec.imported_symbol_count.value_or(symbols));
  put32(out, 32, spec.reloc_section_count.value_or(uint32_t(spec.relocations.size())));
  put32(out, 36, spec.reloc_instr_offset.value_or(uint32_t(instructions_at)));
  put32(out, 40, uint32_t(strings_at));
  put32(out, 44, uint32_t(out.size()));  // an empty export hash

  // Libraries share the imports out in order, the last taking the remainder.
  uint32_t first = 0;
  for (uint32_t l = 0; l < libraries; ++l) {
    // Five imports over two libraries are shared out as 2 and 3.
    uint32_t count = l + 1 == libraries ? symbols - first : symbols / libraries;
    size_t at = libraries_at + 24 * size_t(l);
    put32(out, at, 0);  // name "TestLib"
    put32(out, at + 12, count);
    put32(out, at + 16, first);
    first += count;
  }
  for (uint32_t i = 0; i < symbols; ++i) {
    size_t at = symbols_at + 4 * size_t(i);
    put32(out, at, name_at[i]);
    // The class byte replaces the top byte of the name offset just written, so it has to come
    // second, and name offsets must stay below 2^24.
    out[at] = spec.import_classes[i];
  }
  size_t next_word = 0;
  for (size_t j = 0; j < spec.relocations.size(); ++j) {
    const PefRelocHeader& h = spec.relocations[j];
    size_t at = headers_at + 12 * j;
    put16(out, at, h.section_index);
    put32(out, at + 4, h.reloc_count.value_or(uint32_t(h.words.size())));
    // Byte offset from the start of the instruction area, taken before the loop below advances
    // next_word. If the first list has three words, the second starts at 6.
    put32(out, at + 8, h.first_reloc_offset.value_or(uint32_t(2 * next_word)));
    for (uint16_t w : h.words) put16(out, instructions_at + 2 * next_word++, w);
  }
  std::copy(strings.begin(), strings.end(), out.begin() + long(strings_at));
  return out;
}

// --- container ---

PefSectionSpec code_section(const Bytes& contents, uint32_t total_size) {
  PefSectionSpec s;
  s.kind = 0;
  s.contents = contents;
  s.total_size = total_size;
  return s;
}

PefSectionSpec pidata_section(const PidataWriter& data, uint32_t total_size) {
  PefSectionSpec s;
  s.kind = 2;
  s.contents = data.bytes;
  s.total_size = total_size;
  // The stream's own length differs from what it unpacks to, so the default of contents.size()
  // would not do here.
  s.unpacked_size = uint32_t(data.expected.size());
  return s;
}

PefSectionSpec loader_section(const PefLoaderSpec& spec) {
  PefSectionSpec s;
  s.kind = 4;
  s.contents = build_loader_section(spec);
  return s;
}

uint32_t pef_section_offset(const PefSpec& spec, size_t i) {
  size_t at = 40 + 28 * spec.sections.size();
  // Repeats build_pef's placement, aligning before each section and not after the last. With two
  // sections of 10 and 5 bytes the headers end at 96, so the contents start at 96 and 112.
  for (size_t k = 0; k < i; ++k) at = align16(at) + spec.sections[k].contents.size();
  return uint32_t(align16(at));
}

Bytes build_pef(const PefSpec& spec) {
  const size_t n = spec.sections.size();
  // Room for all the headers is reserved first, so the contents can be appended while each header
  // is filled in at its fixed place.
  Bytes out(40 + 28 * n, 0);
  check(spec.tag.size() == 8 && spec.architecture.size() == 4, "tag or architecture of the wrong length");
  std::copy(spec.tag.begin(), spec.tag.end(), out.begin());
  std::copy(spec.architecture.begin(), spec.architecture.end(), out.begin() + 8);
  put32(out, 12, 1);  // format version
  put16(out, 32, spec.section_count.value_or(uint16_t(n)));
  put16(out, 34, uint16_t(n));  // instantiated sections

  for (size_t i = 0; i < n; ++i) {
    const PefSectionSpec& s = spec.sections[i];
    out.resize(align16(out.size()), 0);
    uint32_t offset = uint32_t(out.size());
    size_t h = 40 + 28 * i;
    put32(out, h, 0xFFFFFFFF);  // no name
    put32(out, h + 8, s.total_size);
    put32(out, h + 12, s.unpacked_size.value_or(uint32_t(s.contents.size())));
    put32(out, h + 16, s.packed_size.value_or(uint32_t(s.contents.size())));
    put32(out, h + 20, s.container_offset.value_or(offset));
    out[h + 24] = s.kind;
    out[h + 25] = 1;  // share kind
    out[h + 26] = 4;  // alignment
    append(out, s.contents);
  }
  return out;
}

PefSpec game_shaped_spec(const Bytes& code, const PidataWriter& data, PefLoaderSpec loader) {
  // `loader` is a copy, so filling in the default imports leaves the caller's spec unchanged.
  if (loader.import_classes.empty()) loader.import_classes.assign(kImportCount, 0);
  PefSpec spec;
  spec.sections.push_back(code_section(code, kCodeSectionSize));
  // The data must be section 1, the index a PefRelocHeader names by default.
  spec.sections.push_back(pidata_section(data, kDataSectionSize));
  spec.sections.push_back(loader_section(loader));
  return spec;
}
