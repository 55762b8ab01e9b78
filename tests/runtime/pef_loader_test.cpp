/*
 * Builds PEF containers in memory, has load_pef place them in guest memory and checks the bytes
 * there, the import addresses or the error text. A test describes a container as a PefSpec,
 * build_pef turns it into bytes, and the fixture's load returns an empty string or the loader's
 * error. Guest memory is filled with 0xAA beforehand, so a byte the loader should have zeroed or
 * left alone shows up. Failure tests start from base_spec, which loads without error, so the
 * change they make is what gets refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "runtime/pef_loader.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "support/pef_writer.h"

namespace VH_TEST_UNIT {

namespace {
constexpr uint32_t C = kCodeSectionAddress;
constexpr uint32_t D = kDataSectionAddress;
// Code-like imports sit 8 bytes apart, so import 10 is at offset 0x50 of its area.
constexpr uint32_t code_import(uint32_t i) { return kImportVectorArea + 8 * i; }
// Data imports sit 256 bytes apart, so import 7 is at offset 0x700. In both areas the slot follows
// from the import's index among all imports, not among those of its kind, which leaves gaps.
constexpr uint32_t data_import(uint32_t i) { return kImportDataArea + 256 * i; }

struct PefLoaderTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    // A sentinel over both sections and what lies between and after them.
    std::memset(guest_ptr(kApplicationAreaStart), 0xAA, kImportVectorArea - kApplicationAreaStart);
  }
  // Returns "" on success. The PefLoader copied to out still points at the image, which may be a
  // temporary that is gone after the call, so use only its sections and import_addresses.
  static std::string load(const Bytes& image, PefLoader* out = nullptr) {
    PefLoader loader;
    loader.image = image.data();
    loader.image_size = image.size();
    bool ok = load_pef(loader);
    if (out) *out = loader;
    return ok ? "" : loader.error;
  }
  static std::string load(const PefSpec& spec) { return load(build_pef(spec)); }
};

// A small container the loader accepts, with one relocation header over the data section.
PefSpec base_spec(const RelocWriter& relocations = {}) {
  PidataWriter data;
  data.zero(16);
  PefLoaderSpec loader;
  // An empty program adds no relocation header at all, rather than a header with no instructions.
  // The 1 is the index of the data section.
  if (!relocations.words.empty()) loader.relocations.push_back({1, relocations.words, {}, {}});
  return game_shaped_spec({1, 2, 3, 4}, data, loader);
}
}  // namespace

TEST_F(PefLoaderTest, GoodContainerPlacesUnpacksRelocatesAndAddressesImports) {
  // Code: two words, then zeros up to the section's total size.
  const Bytes code = {0, 0, 0, 0x10, 0, 0, 0, 0x20};

  // Data: 64 words (word k = 0x1000 + k) for the relocations, then every pidata opcode.
  PidataWriter data;
  Bytes words(256);
  // Guest words are big-endian: bytes 2 and 3 hold 0x10 and k, so word 5 reads 0x1005. Distinct
  // values show which word a stray relocation hit.
  for (uint32_t k = 0; k < 64; ++k) words[4 * k + 2] = 0x10, words[4 * k + 3] = uint8_t(k);
  data.block(words);
  data.zero(5).block({1, 2, 3}).repeat_block({'a', 'b'}, 0).repeat_block({'x', 'y', 'z'}, 4);
  data.interleave_copy({'C', 'C'}, 3, {{1, 2, 3}, {4, 5, 6}}).interleave_zero(4, 2, {{9, 8}, {7, 6}});
  // The setting stays on for the calls that follow, so the same five opcodes run a second time
  // with long counts. The writer collects in data.expected what the whole stream must unpack to.
  data.long_counts = true;
  data.zero(3).block({5}).repeat_block({'r'}, 2).interleave_copy({'K'}, 1, {{'k'}}).interleave_zero(1, 1, {{'z'}});

  // Imports: every class, with flag bits in the high half of some class bytes.
  PefLoaderSpec loader;
  loader.library_count = 3;
  // The classes cycle through 0 to 4, and only class 1 goes to the data area. Import 398 has class
  // 398 % 5 = 3 and so gets a code address.
  for (uint32_t i = 0; i < kImportCount; ++i) loader.import_classes.push_back(uint8_t(i % 5));
  // Only the low half of the byte is the class: 0x81 counts as 1, 0x31 as 1 and 0x80 as 0. Without
  // the override import 7 would have class 2, so its data address proves that the flags are masked
  // off.
  loader.import_classes[7] = 0x81;   // weak data import
  loader.import_classes[11] = 0x31;  // data with other flag bits
  loader.import_classes[10] = 0x80;  // weak code import

  // The program walks through the section from word 0, and the words named on the right depend on
  // all the instructions before them. Inserting or removing one shifts the later words, so the
  // adds table below must change with it.
  RelocWriter r;
  r.by_sect_d_with_skip(1, 2);              // w1, w2 += D
  r.by_sect_c(2).by_sect_d(1);              // w3, w4 += C; w5 += D
  // An entry covers three words and leaves the third alone, so w8 and w11 keep their values.
  r.tvector12(2);                           // w6 C, w7 D, w9 C, w10 D
  r.tvector8(1);                            // w12 C, w13 D
  // An entry covers two words and relocates the first; w15 and w17 stay as they were.
  r.vtable8(2);                             // w14 D, w16 D
  r.import_run(3);                          // w18..w20 += imports 0, 1, 2
  // Naming import 7 also moves the running index to 8, which the import_run after it picks up.
  r.sm_by_import(7).import_run(1);          // w21 import 7; w22 import 8
  // Section 1 is the data section, so from here an instruction that adds sectionC adds D. The next
  // line swaps sectionD the same way, and lg_set_sect_c and lg_set_sect_d below undo both.
  r.sm_set_sect_c(1).by_sect_c(1);          // w23 += D
  r.sm_set_sect_d(0).by_sect_d(1);          // w24 += C
  r.sm_by_section(0);                       // w25 += C
  r.incr_position(8);                       // skip w26, w27
  r.lg_by_section(1);                       // w28 += D
  r.lg_set_sect_c(0).lg_set_sect_d(1).tvector8(1);  // w29 C, w30 D
  // The position is a byte offset, hence 40 * 4.
  r.set_position(40 * 4).lg_by_import(300).import_run(1);  // w40 import 300; w41 import 301
  // The repeat count is in addition to the first run: w42 comes from the instruction itself and
  // two more words from the repeat.
  r.by_sect_d(1).sm_repeat(1, 2);           // w42, then w43, w44 += D
  r.by_sect_c(1).lg_repeat(1, 3);           // w45, then w46..w48 += C
  // The last repeat covers two instructions, by_sect_d and the first sm_repeat. Running both again
  // relocates w51 directly and w52 through the inner repeat.
  r.by_sect_d(1).sm_repeat(1, 1).sm_repeat(2, 1);  // w49, w50; nested: w51, w52 += D
  // Block lengths count 16-bit words, not instructions. lg_by_import takes two, so a block of 2 is
  // that single instruction, and both runs use import 5.
  r.lg_by_import(5).sm_repeat(2, 1);        // w53, w54 += import 5 (a two-word block)
  r.import_run(1);                          // w55 += import 6
  r.lg_repeat(4, 0);                        // repeat count 0: nothing
  r.by_sect_d(1);                           // w56 += D
  r.lg_set_sect_d(0);                       // sectionD changed at the end of the header
  loader.relocations.push_back({1, r.words, {}, {}});

  // A second header over the code section starts afresh: sectionD is D again, the
  // import index 0; and the last word of the section may be relocated.
  RelocWriter rc;
  // Word 0 gets D, word 1 gets import 0, and the last word, zero until then, becomes C. Left-over
  // state from the first header would show in the first two.
  rc.by_sect_d(1).import_run(1).set_position(kCodeSectionSize - 4).by_sect_c(1);
  loader.relocations.push_back({0, rc.words, {}, {}});

  PefLoader result;
  ASSERT_EQ(load(build_pef(game_shaped_spec(code, data, loader)), &result), "");

  ASSERT_EQ(result.import_addresses.size(), kImportCount);
  EXPECT_EQ(result.import_addresses[0], code_import(0));
  EXPECT_EQ(result.import_addresses[1], data_import(1));
  EXPECT_EQ(result.import_addresses[2], code_import(2));  // transition vector
  EXPECT_EQ(result.import_addresses[3], code_import(3));  // TOC
  EXPECT_EQ(result.import_addresses[4], code_import(4));  // glue
  // Written as plain numbers, so that this check and the two below do not depend on the helper
  // functions above.
  EXPECT_EQ(result.import_addresses[7], 0x01400700u);
  EXPECT_EQ(result.import_addresses[10], 0x01200050u);
  EXPECT_EQ(result.import_addresses[11], 0x01400B00u);
  EXPECT_EQ(result.import_addresses[398], code_import(398));
  EXPECT_TRUE(result.sections[0].placed && result.sections[1].placed);
  // The loader section is only read from the file and never gets a guest address.
  EXPECT_FALSE(result.sections[2].placed);

  uint32_t want[64];
  for (uint32_t k = 0; k < 64; ++k) want[k] = 0x1000 + k;
  struct Add {
    uint32_t word, value;
  } adds[] = {{1, D},  {2, D},  {3, C},  {4, C},  {5, D},  {6, C},  {7, D},  {9, C},  {10, D},
              {12, C}, {13, D}, {14, D}, {16, D}, {18, code_import(0)},  {19, data_import(1)},
              {20, code_import(2)},  {21, data_import(7)},  {22, code_import(8)},  {23, D},
              {24, C}, {25, C}, {28, D}, {29, C}, {30, D}, {40, code_import(300)},
              {41, data_import(301)},  {42, D}, {43, D}, {44, D}, {45, C}, {46, C}, {47, C},
              {48, C}, {49, D}, {50, D}, {51, D}, {52, D}, {53, code_import(5)},
              {54, code_import(5)},  {55, data_import(6)},  {56, D}};
  // Values are added to the word's old contents, not stored over them. Words absent from the
  // table, such as w0 and w26, must still hold 0x1000 + k.
  for (const Add& a : adds) want[a.word] += a.value;
  for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(guest_read32(D + 4 * k), want[k]) << "data word " << k;

  // The rest of the data section is the unpacked stream, then zeros to its total size.
  for (size_t i = 256; i < data.expected.size(); ++i)
    ASSERT_EQ(guest_read8(D + uint32_t(i)), data.expected[i]) << "data byte " << i;
  for (uint32_t i = uint32_t(data.expected.size()); i < kDataSectionSize; ++i)
    ASSERT_EQ(guest_read8(D + i), 0) << "data byte " << i;
  EXPECT_EQ(guest_read8(D + kDataSectionSize), 0xAA);

  EXPECT_EQ(guest_read32(C), 0x10 + D);
  EXPECT_EQ(guest_read32(C + 4), 0x20 + code_import(0));
  // Starts after the two relocated words and stops before the last one, which are checked
  // separately.
  for (uint32_t i = 8; i < kCodeSectionSize - 4; ++i) ASSERT_EQ(guest_read8(C + i), 0) << "code byte " << i;
  EXPECT_EQ(guest_read32(C + kCodeSectionSize - 4), C);
  EXPECT_EQ(guest_read8(C + kCodeSectionSize), 0xAA);
}

TEST_F(PefLoaderTest, EveryErrorText) {
  struct Case {
    const char* name;
    std::function<void(PefSpec&)> change_spec;
    // Works on the finished bytes, for damage a PefSpec can't describe, such as a file cut to 39
    // bytes. A case leaves the function it doesn't need empty, and the loop skips it.
    std::function<void(Bytes&)> change_image;
    const char* error;
  };
  // Takes the writer by value and copies it into the function, because the temporary passed in a
  // table row is gone by the time the loop runs it.
  auto relocs = [](RelocWriter r) { return [r](PefSpec& s) { s = base_spec(r); }; };
  // Starts from a complete loader section with all imports and one relocation, lets f break a
  // single field, then puts the result in place of section 2. The checks that come before the
  // wanted one therefore pass.
  auto loader_spec = [](std::function<void(PefLoaderSpec&)> f) {
    return [f](PefSpec& s) {
      PefLoaderSpec l;
      l.import_classes.assign(kImportCount, 0);
      l.relocations.push_back({1, RelocWriter().by_sect_d(1).words, {}, {}});
      f(l);
      s.sections[2] = loader_section(l);
    };
  };
  auto data_stream = [](std::function<void(PefSectionSpec&)> f) {
    return [f](PefSpec& s) { f(s.sections[1]); };
  };
  RelocWriter far_away;  // relocation address 0xFFFFFFFE: +4 wraps in 32 bits
  // The step of 4096 runs 0xFC000 times in all, adding 0xFC000000 to 0x3FFFFFE. That is over a
  // million runs, so the loader's limit on repeated work must stay above it or this case reports
  // the wrong error.
  far_away.set_position(0x3FFFFFE).incr_position(4096).lg_repeat(1, 0xFC000 - 1).by_sect_d(1);
  RelocWriter deep;
  deep.sm_set_sect_c(0);
  // A repeat covers the one before it, so the last nests 100 deep. The innermost instruction
  // doesn't move the position, which keeps the outside-its-section error from coming first.
  for (int i = 0; i < 100; ++i) deep.sm_repeat(1, 1);

  // The wrapping cases use values whose 32-bit result looks harmless. 0x0AAAAAAB libraries of 24
  // bytes come to 2^32 + 8, which wraps to 8; 0x80000000 relocations of 2 bytes wrap to 0. The
  // loader has to compute such sizes in more than 32 bits, or compare without adding.
  const Case cases[] = {
      {"39 bytes", {}, [](Bytes& b) { b.resize(39); }, "not a PowerPC PEF fragment"},
      {"other architecture", [](PefSpec& s) { s.architecture = "m68k"; }, {}, "not a PowerPC PEF fragment"},
      {"other tag", [](PefSpec& s) { s.tag = "Joy!pefX"; }, {}, "not a PowerPC PEF fragment"},
      {"section table past the end", [](PefSpec& s) { s.section_count = 60000; }, {}, "truncated section table"},
      {"section one byte past the end",
       [](PefSpec& s) { s.sections[2].packed_size = uint32_t(s.sections[2].contents.size() + 1); }, {},
       "section outside the file"},
      {"offset near 2^32", [](PefSpec& s) { s.sections[1].container_offset = 0xFFFFFFF0; }, {},
       "section outside the file"},
      {"one section of the right size", [](PefSpec& s) { s.sections.resize(1); }, {},
       "section sizes differ from the recompiled build"},
      {"data one byte larger", [](PefSpec& s) { s.sections[1].total_size += 1; }, {},
       "section sizes differ from the recompiled build"},
      {"code one byte smaller", [](PefSpec& s) { s.sections[0].total_size -= 1; }, {},
       "section sizes differ from the recompiled build"},
      {"no loader section", [](PefSpec& s) { s.sections[2].kind = 1; }, {}, "no loader section"},
      {"bad pidata opcode", data_stream([](PefSectionSpec& d) { d.contents = {0xA1, 0}; }), {},
       "bad pidata opcode"},
      {"pidata one byte more", data_stream([](PefSectionSpec& d) { *d.unpacked_size -= 1; }), {},
       "pidata overflow"},
      {"pidata one byte fewer", data_stream([](PefSectionSpec& d) { *d.unpacked_size += 1; }), {},
       "pidata unpacked to the wrong size"},
      {"unpacked larger than total", data_stream([](PefSectionSpec& d) {
         PidataWriter p;
         // The stream really yields the four extra bytes and unpacked_size agrees with it, so only
         // the comparison with the section's total size can fail.
         p.zero(kDataSectionSize + 4);
         d.contents = p.bytes;
         d.unpacked_size = kDataSectionSize + 4;
       }),
       {}, "section unpacks beyond its total size"},
      {"loader section of 55 bytes", [](PefSpec& s) { s.sections[2].contents.resize(55); }, {},
       "truncated loader section"},
      {"398 imports", loader_spec([](PefLoaderSpec& l) { l.imported_symbol_count = 398; }), {},
       "import count differs from the recompiled build"},
      {"relocation headers past the end", loader_spec([](PefLoaderSpec& l) { l.reloc_section_count = 1000; }), {},
       "truncated loader section"},
      {"library count wrapping 32 bits",
       loader_spec([](PefLoaderSpec& l) { l.library_count_field = 0x0AAAAAAB; }), {}, "truncated loader section"},
      {"relocations for section 2", loader_spec([](PefLoaderSpec& l) { l.relocations[0].section_index = 2; }), {},
       "relocations for an unexpected section"},
      {"relocations past the end", loader_spec([](PefLoaderSpec& l) { l.relocations[0].reloc_count = 8; }), {},
       "truncated relocations"},
      {"relocation offset wrapping 32 bits",
       loader_spec([](PefLoaderSpec& l) { l.relocations[0].first_reloc_offset = 0xFFFFFFFE; }), {},
       "truncated relocations"},
      {"relocation count wrapping 32 bits",
       loader_spec([](PefLoaderSpec& l) { l.relocations[0].reloc_count = 0x80000000; }), {},
       "truncated relocations"},
      {"instruction offset wrapping 32 bits",
       loader_spec([](PefLoaderSpec& l) {
         // 0xFFFFFF00 + 0x100 wraps to 0, which would point back to the start of the loader
         // section.
         l.reloc_instr_offset = 0xFFFFFF00;
         l.relocations[0].first_reloc_offset = 0x100;
       }),
       {}, "truncated relocations"},
      {"second word missing", relocs(RelocWriter().word(0xA000)), {}, "truncated relocation"},
      {"RelocRun subopcode 6", relocs(RelocWriter().run(6, 1)), {}, "bad RelocRun subopcode"},
      {"RelocRun subopcode 15", relocs(RelocWriter().run(15, 1)), {}, "bad RelocRun subopcode"},
      {"RelocSmIndex subopcode 4", relocs(RelocWriter().sm_index(4, 0)), {}, "bad RelocSmIndex subopcode"},
      {"RelocSmRepeat first", relocs(RelocWriter().sm_repeat(1, 1)), {}, "bad RelocSmRepeat"},
      {"RelocSmRepeat block too long", relocs(RelocWriter().by_sect_d(1).sm_repeat(2, 1)), {}, "bad RelocSmRepeat"},
      {"RelocLgRepeat first", relocs(RelocWriter().lg_repeat(1, 1)), {}, "bad RelocLgRepeat"},
      {"RelocLgSetOrBySection subopcode 3", relocs(RelocWriter().lg_section(3, 0)), {},
       "bad RelocLgSetOrBySection subopcode"},
      {"opcode 101010", relocs(RelocWriter().word(0xA800).word(0)), {}, "unknown relocation opcode"},
      {"opcode 101011", relocs(RelocWriter().word(0xAC00).word(0)), {}, "unknown relocation opcode"},
      {"opcode 10111x", relocs(RelocWriter().word(0xBC00).word(0)), {}, "unknown relocation opcode"},
      {"opcode 11xxxx", relocs(RelocWriter().word(0xC000)), {}, "unknown relocation opcode"},
      {"import 399", relocs(RelocWriter().sm_by_import(399)), {}, "relocation references a missing import"},
      {"import run past the last", relocs(RelocWriter().lg_by_import(398).import_run(1)), {},
       "relocation references a missing import"},
      {"loader section as sectionC", relocs(RelocWriter().sm_set_sect_c(2)), {},
       "relocation references an unplaced section"},
      {"section 7", relocs(RelocWriter().lg_by_section(7)), {}, "relocation references an unplaced section"},
      {"word at total size - 3", relocs(RelocWriter().set_position(kDataSectionSize - 3).by_sect_d(1)), {},
       "relocation outside its section"},
      {"word at 0xFFFFFFFE", relocs(far_away), {}, "relocation outside its section"},
      {"repeats nested too deeply", relocs(deep), {}, "relocation repeats nested too deeply"},
  };
  for (const Case& c : cases) {
    // A fresh spec for each case, so that one change can't carry over into the next.
    PefSpec spec = base_spec();
    if (c.change_spec) c.change_spec(spec);
    Bytes image = build_pef(spec);
    if (c.change_image) c.change_image(image);
    EXPECT_EQ(load(image), c.error) << c.name;
  }
  // Nothing of those broken containers reached past the sections.
  EXPECT_EQ(guest_read8(D - 1), 0xAA);
  EXPECT_EQ(guest_read8(D + kDataSectionSize), 0xAA);
  EXPECT_EQ(guest_read8(C + kCodeSectionSize), 0xAA);
}

TEST_F(PefLoaderTest, NestedRepeatsAreCutShort) {
  // 2^22 x 2^22 runs of one instruction: refused after a bounded amount of work.
  RelocWriter r;
  // The block of 3 is one word for sm_set_sect_c and two for the first lg_repeat. That makes about
  // 2^44 runs, and as none moves the position, only a limit on the work can end them.
  r.sm_set_sect_c(0).lg_repeat(1, 0x3FFFFF).lg_repeat(3, 0x3FFFFF);
  EXPECT_EQ(load(base_spec(r)), "relocation repeats run too long");
}

TEST_F(PefLoaderTest, SectionEndingExactlyAtTheFileEndIsAccepted) {
  PefSpec spec = base_spec(RelocWriter().by_sect_d(1));
  Bytes image = build_pef(spec);
  // Checks the premise first: unless section 2 ends at the last byte of the file, accepting the
  // image would prove nothing. One byte more is refused in EveryErrorText.
  ASSERT_EQ(pef_section_offset(spec, 2) + spec.sections[2].contents.size(), image.size());
  EXPECT_EQ(load(image), "");
}

TEST_F(PefLoaderTest, TheLastLoaderSectionWins) {
  PefLoaderSpec bad;
  // Five imports instead of kImportCount, so the error text shows which of the two loader sections
  // was read.
  bad.import_classes.assign(5, 0);
  PefSpec spec = base_spec();
  PefSectionSpec good = spec.sections[2];
  spec.sections.push_back(loader_section(bad));
  EXPECT_EQ(load(spec), "import count differs from the recompiled build");
  // Now the section with five imports comes first and has to be ignored.
  std::swap(spec.sections[2], spec.sections[3]);
  EXPECT_EQ(load(spec), "");
}

TEST_F(PefLoaderTest, UnpackedSectionCopiesOnlyItsPackedBytes) {
  PefSpec spec = base_spec();
  spec.sections[0].contents.assign(1000, 0x5A);
  // The file holds 1000 bytes for this section although 2000 are declared. Bytes from 1000 on must
  // be zero, not file contents that happen to follow and not the 0xAA fill.
  spec.sections[0].unpacked_size = 2000;
  ASSERT_EQ(load(spec), "");
  for (uint32_t i = 0; i < kCodeSectionSize; ++i) ASSERT_EQ(guest_read8(C + i), i < 1000 ? 0x5A : 0) << i;
}

}  // namespace VH_TEST_UNIT
