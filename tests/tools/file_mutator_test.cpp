// The seeded mutator the bad-data runs damage the game's files with: a seed names one
// damaged copy, the same on every run and host, so the runs' set of files stays fixed.
#include <gtest/gtest.h>

#include <set>

#include "support/file_mutator.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

namespace {

std::vector<uint8_t> sample() {
  std::vector<uint8_t> bytes(4096);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
  return bytes;
}

TEST(FileMutator, ASeedNamesOneDamagedCopy) {
  const std::vector<uint8_t> good = sample();
  std::set<std::vector<uint8_t>> copies;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::string what;
    const std::vector<uint8_t> copy = file_mutator::damaged_copy(good, seed, &what);
    EXPECT_EQ(file_mutator::damaged_copy(good, seed), copy) << "the same seed, the same copy";
    EXPECT_FALSE(what.empty());
    copies.insert(copy);
  }
  // Damage may by chance leave a byte as it was, but the seeds' copies are all different.
  EXPECT_EQ(copies.size(), 40u);
  EXPECT_EQ(copies.count(good), 0u);
}

TEST(FileMutator, CopiesOfEveryKindAreMade) {
  // Over a few dozen seeds the copies come shorter (cut, removed blocks) and of the same
  // length (changed, zeroed, copied blocks), and none is longer.
  const std::vector<uint8_t> good = sample();
  bool shorter = false, same_length = false;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const size_t n = file_mutator::damaged_copy(good, seed).size();
    EXPECT_LE(n, good.size());
    shorter = shorter || n < good.size();
    same_length = same_length || n == good.size();
  }
  EXPECT_TRUE(shorter);
  EXPECT_TRUE(same_length);
  EXPECT_TRUE(file_mutator::damaged_copy({}, 5).empty());
}

// A wad file of two wads: each has a table chunk 'TABL' of 6-byte records (3 in wad 0, 5 in
// wad 1, with 2 bytes past the last whole record of wad 1) and a chunk 'RECS' of 8-byte
// records (2 in wad 0, 3 in wad 1) that index it, between chunks of other tags.
std::vector<uint8_t> field_fixture(int16_t version) {
  wad_file::File file;
  file.version = version;
  file.checksum = 0x12345678;
  file.application_data_size = 4;
  file.entry_header_size = 16;
  file.directory_base_size = 10;
  auto entry = [](const char (&tag)[5], size_t size, uint8_t seed) {
    wad_file::Entry e;
    e.tag = wad_file::tag(tag);
    e.data = wad_file::counting_bytes(size, seed);
    return e;
  };
  file.wads.push_back({0, {entry("othr", 5, 1), entry("TABL", 18, 2), entry("RECS", 16, 3)}, {1, 2, 3, 4}});
  file.wads.push_back({1, {entry("RECS", 24, 4), entry("othr", 3, 5), entry("TABL", 32, 6)}, {5, 6, 7, 8}});
  return wad_file::build_file(file);
}

game::FileField field_row(uint8_t width, bool is_signed, uint16_t repeat, uint32_t table_chunk, int32_t count) {
  return {game::FieldFile::kMap, wad_file::tag("RECS"), 8, 2, width, is_signed, repeat, "a field", "a table",
          table_chunk, table_chunk ? 6u : 0u, count, game::FieldHeld::kAtLoad};
}

// The bytes of the chunk `tag` of wad `wad`, read back with the tests' wad parser.
std::vector<uint8_t> chunk_of(const std::vector<uint8_t>& file, int wad, const char (&tag)[5]) {
  wad_file::ParsedFile parsed;
  std::string error;
  EXPECT_TRUE(wad_file::parse_file(file, &parsed, &error)) << error;
  for (const wad_file::ParsedEntry& e : parsed.wads.at(size_t(wad)).entries)
    if (e.tag == wad_file::tag(tag)) return e.data;
  ADD_FAILURE() << "no chunk " << tag;
  return {};
}

TEST(FieldMutator, SetsOneElementOfOneRecordBigEndianAndNothingElse) {
  struct Case {
    int16_t version;  // 1: 12-byte entry headers whatever the header says
    uint8_t width;
    uint16_t repeat;
    int wad, record, element;
    uint32_t bits;
    std::vector<uint8_t> stored;  // at the element's place in its record
  };
  const Case cases[] = {
      {2, 2, 1, 0, 1, 0, 0xFFFF8000u, {0x80, 0x00}},  // cut to the width
      {2, 4, 1, 1, 2, 0, 0x01020304u, {1, 2, 3, 4}},
      {2, 1, 3, 1, 0, 2, 0x1FFu, {0xFF}},  // the third element of an array of bytes
      {1, 2, 2, 1, 1, 1, 0x7FFFu, {0x7F, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " width " << int(c.width) << " wad " << c.wad
                                    << " record " << c.record << " element " << c.element);
    const std::vector<uint8_t> file = field_fixture(c.version);
    std::vector<uint8_t> copy;
    std::string why;
    ASSERT_TRUE(file_mutator::set_field(file, field_row(c.width, true, c.repeat, 0, 0), c.wad, c.record, c.element,
                                        c.bits, &copy, &why))
        << why;
    ASSERT_EQ(copy.size(), file.size());
    // Exactly the element's bytes differ, and they lie in the chunk where the parser finds
    // the record: the headers, the directory and the other chunks are as they were.
    std::vector<uint8_t> expected = chunk_of(file, c.wad, "RECS");
    std::copy(c.stored.begin(), c.stored.end(), expected.begin() + 8 * c.record + 2 + c.width * c.element);
    EXPECT_EQ(chunk_of(copy, c.wad, "RECS"), expected);
    size_t differing = 0;
    for (size_t i = 0; i < file.size(); ++i) differing += file[i] != copy[i];
    EXPECT_LE(differing, c.stored.size());
    EXPECT_GE(differing, 1u);
  }
}

TEST(FieldMutator, TableSizeCountsWholeRecordsOfTheWadsChunkOrTakesTheRowsCount) {
  const std::vector<uint8_t> file = field_fixture(2);
  std::string why;
  int size = -1;
  const game::FileField by_chunk = field_row(2, true, 1, wad_file::tag("TABL"), 0);
  ASSERT_TRUE(file_mutator::table_size(file, by_chunk, 0, &size, &why)) << why;
  EXPECT_EQ(size, 3);
  ASSERT_TRUE(file_mutator::table_size(file, by_chunk, 1, &size, &why)) << why;
  EXPECT_EQ(size, 5) << "the 2 bytes past the last whole record are no record";
  ASSERT_TRUE(file_mutator::table_size(file, field_row(2, true, 1, wad_file::tag("none"), 0), 1, &size, &why));
  EXPECT_EQ(size, 0) << "a chunk the wad lacks is an empty table";
  ASSERT_TRUE(file_mutator::table_size(file, field_row(2, true, 1, 0, 64), 1, &size, &why));
  EXPECT_EQ(size, 64);
  int records = -1;
  ASSERT_TRUE(file_mutator::record_count(file, by_chunk, 1, &records, &why)) << why;
  EXPECT_EQ(records, 3);
  int wads = -1;
  ASSERT_TRUE(file_mutator::wad_count(file, &wads, &why));
  EXPECT_EQ(wads, 2);
}

TEST(FieldMutator, ExtremesOfEachTypeWithoutRepeats) {
  struct Case {
    uint8_t width;
    bool is_signed;
    uint32_t table_chunk;
    int32_t table_count;
    int size;
    std::vector<uint32_t> bits;
  };
  const uint32_t chunk = wad_file::tag("TABL");
  const Case cases[] = {
      // 0, -1, minimum, maximum, count, count + 1, shifts by 8 and 16 into the sign
      {2, true, chunk, 0, 5, {0, 0xFFFF, 0x8000, 0x7FFF, 5, 6, 0x80}},
      {4, true, 0, 64, 64, {0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 64, 65, 0x800000, 0x8000}},
      // Unsigned: -1 is the maximum, 0 the minimum; a value that is no index has no count.
      {1, false, 0, 0, 0, {0, 0xFF}},
      {2, false, 0, 0, 0, {0, 0xFFFF, 0x80}},
      // An empty table's count is 0, and count + 1 is cut to the width like the rest.
      {1, true, chunk, 0, 0, {0, 0xFF, 0x80, 0x7F, 1}},
      {1, false, chunk, 0, 255, {0, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << int(c.width) << (c.is_signed ? " signed" : " unsigned")
                                    << " table of " << c.size);
    game::FileField row = field_row(c.width, c.is_signed, 1, c.table_chunk, c.table_count);
    std::vector<uint32_t> bits;
    std::set<std::string> whats;
    for (const file_mutator::Extreme& e : file_mutator::extremes(row, c.size)) {
      bits.push_back(e.bits);
      EXPECT_TRUE(whats.insert(e.what).second) << e.what;
    }
    EXPECT_EQ(bits, c.bits);
  }
}

TEST(FieldMutator, ARecordTheFileDoesNotHoldIsRefusedWithAReason) {
  const std::vector<uint8_t> file = field_fixture(2);
  struct Case {
    std::vector<uint8_t> file;
    game::FileField row;
    int wad, record, element;
    const char* reason;
  };
  game::FileField no_chunk = field_row(2, true, 1, 0, 0);
  no_chunk.chunk = wad_file::tag("none");
  game::FileField past_record = field_row(4, true, 2, 0, 0);  // 2 + 2 * 4 bytes in an 8-byte record
  game::FileField odd_width = field_row(3, true, 1, 0, 0);
  const Case cases[] = {
      {std::vector<uint8_t>(file.begin(), file.begin() + 60), field_row(2, true, 1, 0, 0), 0, 0, 0, "not a wad"},
      {file, field_row(2, true, 1, 0, 0), 2, 0, 0, "2 wads"},
      {file, no_chunk, 0, 0, 0, "no chunk 'none'"},
      {file, field_row(2, true, 1, 0, 0), 0, 2, 0, "has 2 records"},
      {file, field_row(2, true, 1, 0, 0), 1, -1, 0, "has 3 records"},
      {file, field_row(2, true, 3, 0, 0), 0, 0, 3, "no element 3"},
      {file, past_record, 0, 0, 1, "past its record"},
      {file, odd_width, 0, 0, 0, "3 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<uint8_t> copy;
    std::string why;
    EXPECT_FALSE(file_mutator::set_field(c.file, c.row, c.wad, c.record, c.element, 1, &copy, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
