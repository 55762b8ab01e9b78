// The seeded mutator the bad-data runs damage the game's files with: a seed names one
// damaged copy, the same on every run and host, so the runs' set of files stays fixed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "game/files/physics_fields.h"
#include "game/sound/sounds_fields.h"
#include "game/world/map_fields.h"
#include "support/file_mutator.h"
#include "support/shapes_file_writer.h"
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
  // A map's row that names a table of the physics model counts it in the model's file.
  wad_file::File model;
  model.wads.push_back({0, {}, {}});
  model.wads[0].entries.push_back({wad_file::tag("PRpx"), std::vector<uint8_t>(62 * 4 + 5), 0, {}, {}});
  const std::vector<uint8_t> model_file = wad_file::build_file(model);
  game::FileField projectile62 = field_row(2, true, 1, wad_file::tag("PRpx"), 0);
  projectile62.table_record_size = 62;
  ASSERT_TRUE(file_mutator::table_size(file, projectile62, 1, &size, &why, &model_file)) << why;
  EXPECT_EQ(size, 4);
  ASSERT_TRUE(file_mutator::table_size(file, projectile62, 1, &size, &why));
  EXPECT_EQ(size, 0) << "without the model, the map holds no projectiles";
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
  // A field that selects a mode also gets every value from 0 to its largest mode, each once;
  // an unsigned byte's modes stop at its maximum.
  for (const auto& [width, is_signed, modes, last] :
       {std::tuple<uint8_t, bool, int32_t, uint32_t>{2, true, 40, 40}, {1, false, 300, 255}}) {
    game::FileField row = field_row(width, is_signed, 1, 0, 0);
    row.modes = modes;
    std::set<uint32_t> bits;
    for (const file_mutator::Extreme& e : file_mutator::extremes(row, 0)) EXPECT_TRUE(bits.insert(e.bits).second);
    for (uint32_t v = 0; v <= last; ++v) EXPECT_EQ(bits.count(v), 1u) << v;
    EXPECT_EQ(bits.size(), width == 2 ? 41u + 4u : 256u);  // with -1, the minimum, the maximum and the shift
  }
}

TEST(FieldMutator, ASeedSetsOneFieldOfTheRowsToOneOfItsExtremes) {
  const std::vector<uint8_t> file = field_fixture(2);
  game::FileField absent = field_row(2, true, 1, 0, 0);
  absent.chunk = wad_file::tag("none");
  const std::vector<game::FileField> rows = {field_row(2, true, 1, wad_file::tag("TABL"), 0),
                                             field_row(1, false, 3, 0, 0), absent};
  std::set<std::string> fields;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::vector<uint8_t> copy, again;
    std::string what, why;
    ASSERT_TRUE(file_mutator::field_extreme_copy(file, rows, nullptr, seed, &copy, &what, &why)) << why;
    SCOPED_TRACE(what);
    ASSERT_TRUE(file_mutator::field_extreme_copy(file, rows, nullptr, seed, &again, &what, &why));
    EXPECT_EQ(again, copy);
    ASSERT_EQ(copy.size(), file.size());
    // At most the field's bytes changed, within one record of 'RECS' (or none, when the
    // extreme is the value it held).
    std::vector<size_t> changed;
    for (size_t i = 0; i < file.size(); ++i)
      if (file[i] != copy[i]) changed.push_back(i);
    if (!changed.empty()) {
      EXPECT_LE(changed.back() - changed.front(), 1u);
    }
    for (int wad = 0; wad < 2; ++wad)
      EXPECT_EQ(chunk_of(copy, wad, "TABL"), chunk_of(file, wad, "TABL"));
    fields.insert(what.substr(0, what.find(" record ")) + (what.find(" element ") != std::string::npos ? " []" : ""));
  }
  // Both rows with records, the one of bytes at its elements; never the row of no chunk.
  EXPECT_EQ(fields, (std::set<std::string>{"a field of 'RECS'", "a field of 'RECS' []"}));
  std::vector<uint8_t> copy;
  std::string what, why;
  EXPECT_FALSE(file_mutator::field_extreme_copy(file, {absent}, nullptr, 1, &copy, &what, &why));
  EXPECT_NE(why.find("no record"), std::string::npos) << why;
}

TEST(FieldMutator, TheWalkVisitsEachElementOfEachRecordAtEachExtremeOnce) {
  const std::vector<uint8_t> file = field_fixture(2);
  game::FileField absent = field_row(2, true, 1, 0, 0);
  absent.chunk = wad_file::tag("none");
  const std::vector<game::FileField> rows = {field_row(2, true, 1, wad_file::tag("TABL"), 0),
                                             field_row(1, false, 3, 0, 0), absent};
  // 'RECS' holds 2 records of 8 bytes in wad 0 and 3 in wad 1. The 16-bit row has 7 extremes
  // in either wad (0, -1, minimum, maximum, count, count + 1, a shift by 8); the row of 3 bytes
  // without a table has 2 (0 and 255) at each element: (2 + 3) * 7 + (2 + 3) * 3 * 2 = 65, and
  // wad 0 alone 2 * 7 + 2 * 3 * 2 = 26.
  struct Case {
    int only_wad;
    size_t visits;
  };
  for (const Case c : {Case{-1, 65}, Case{0, 26}}) {
    SCOPED_TRACE(c.only_wad);
    std::set<std::string> names;
    std::set<std::vector<uint8_t>> copies;
    size_t visits = 0;
    std::string why;
    ASSERT_TRUE(file_mutator::every_field_extreme(
        file, rows, nullptr, c.only_wad,
        [&](const std::vector<uint8_t>& copy, const std::string& what) {
          ++visits;
          EXPECT_TRUE(names.insert(what).second) << what;
          copies.insert(copy);
        },
        &why))
        << why;
    EXPECT_EQ(visits, c.visits);
    // Every copy the seeded picker makes is one of the walk's.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      std::vector<uint8_t> copy;
      std::string what;
      ASSERT_TRUE(file_mutator::field_extreme_copy(file, rows, nullptr, seed, &copy, &what, &why, c.only_wad));
      EXPECT_TRUE(copies.count(copy)) << what;
    }
  }
  std::string why;
  EXPECT_FALSE(file_mutator::every_field_extreme(
      file, {absent}, nullptr, -1, [](const std::vector<uint8_t>&, const std::string&) {}, &why));
  EXPECT_NE(why.find("no record"), std::string::npos) << why;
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

// Two small bitmaps whose damaged forms are easy to state by hand: a plain one stored by
// rows, 3 x 2 with rows [1 2 3] [4 5 6]; and one stored by columns as runs, 2 x 3, whose
// column 0 holds rows 1 and 2 (7, 8) and column 1 row 0 (9).
shapes_writer::Bitmap rows_bitmap() {
  shapes_writer::Bitmap b;
  b.width = 3;
  b.height = 2;
  b.bytes_per_row = 3;
  b.pixels = {1, 2, 3, 4, 5, 6};
  b.other_flags = 0x4000;
  return b;
}

shapes_writer::Bitmap runs_bitmap(bool column_order, int16_t width, int16_t height,
                                  std::vector<shapes_writer::Run> runs, uint16_t flags = 0) {
  shapes_writer::Bitmap b;
  b.other_flags = flags;
  b.width = width;
  b.height = height;
  b.column_order = column_order;
  b.bytes_per_row = -1;
  b.runs = std::move(runs);
  return b;
}

shapes_writer::Bitmap plain(bool column_order, int16_t width, int16_t height, std::vector<uint8_t> pixels,
                            uint16_t flags = 0) {
  shapes_writer::Bitmap b;
  b.width = width;
  b.height = height;
  b.column_order = column_order;
  b.bytes_per_row = column_order ? height : width;
  b.pixels = std::move(pixels);
  b.other_flags = flags;
  return b;
}

// A collection's block with its bitmaps' address tables zeroed, as the mutator writes them
// (the file's tables hold nothing the game reads).
std::vector<uint8_t> zeroed_block(const shapes_writer::Collection& c) {
  shapes_writer::Block block = shapes_writer::collection_block(c);
  for (size_t i = 0; i < c.bitmaps.size(); ++i) {
    const shapes_writer::Bitmap& b = c.bitmaps[i];
    const size_t entries = size_t(b.column_order ? b.width : b.height);
    std::fill_n(block.bytes.begin() + long(block.bitmap_offsets[i] + 26), 4 * entries, uint8_t(0));
  }
  return block.bytes;
}

std::vector<uint8_t> shapes_fixture(const std::map<int, shapes_writer::Collection>& collections) {
  std::map<int, shapes_writer::Entry> entries;
  for (const auto& [index, c] : collections) entries[index] = {zeroed_block(c), {}};
  return shapes_writer::shapes_file(entries);
}

TEST(StructuredDamage, ABitmapStoredTheOtherWayIsTheSamePictureReEncodedAndTheFileFollows) {
  std::map<int, shapes_writer::Collection> good;
  const shapes_writer::Bitmap runs = runs_bitmap(true, 2, 3, {{1, 3, {7, 8}}, {0, 1, {9}}});
  good[1] = shapes_writer::simple_collection(4, 2, {rows_bitmap(), runs});
  good[3] = shapes_writer::simple_collection(5, 1, {runs});
  good[3].type = 2;
  const std::vector<uint8_t> file = shapes_fixture(good);
  // Each damage of each bitmap, as the writer stores the damaged picture.
  const std::map<std::string, std::vector<shapes_writer::Bitmap>> damaged = {
      {"stored by columns, not rows", {plain(true, 3, 2, {1, 4, 2, 5, 3, 6}, 0x4000)}},
      {"stored by rows, not columns", {{}, runs_bitmap(false, 2, 3, {{1, 2, {9}}, {0, 1, {7}}, {0, 1, {8}}})}},
      {"width and height swapped",
       {plain(false, 2, 3, {1, 4, 2, 5, 3, 6}, 0x4000),
        runs_bitmap(true, 3, 2, {{1, 2, {9}}, {0, 1, {7}}, {0, 1, {8}}})}},
      {"run-encoded", {runs_bitmap(false, 3, 2, {{0, 3, {1, 2, 3}}, {0, 3, {4, 5, 6}}}, 0x4000)}},
      // Both: the same pixel bytes, read the other way round.
      {"transposed and stored by columns", {plain(true, 2, 3, {1, 2, 3, 4, 5, 6}, 0x4000)}},
      {"transposed and stored by rows", {{}, runs_bitmap(false, 3, 2, {{1, 3, {7, 8}}, {0, 1, {9}}})}},
      {"made plain from runs", {{}, plain(true, 2, 3, {0, 7, 8, 9, 0, 0})}},
  };
  std::set<std::string> seen;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::vector<uint8_t> copy;
    std::string what, why;
    ASSERT_TRUE(file_mutator::shapes_structured_copy(file, seed, &copy, &what, &why)) << why;
    SCOPED_TRACE(what);
    std::vector<uint8_t> again;
    ASSERT_TRUE(file_mutator::shapes_structured_copy(file, seed, &again, &what, &why));
    EXPECT_EQ(again, copy) << "the same seed, the same copy";
    int collection = -1;
    ASSERT_EQ(std::sscanf(what.c_str(), "collection %d (8-bit)", &collection), 1);
    std::map<int, shapes_writer::Collection> expected = good;
    shapes_writer::Collection& c = expected.at(collection);
    if (what.find(": bitmap at ") != std::string::npos) {
      // Which bitmap: its place in the good block.
      const shapes_writer::Block block = shapes_writer::collection_block(good.at(collection));
      size_t at = 0;
      ASSERT_EQ(std::sscanf(what.c_str() + what.find(": bitmap at ") + 12, "%zu", &at), 1);
      const size_t index = size_t(std::find(block.bitmap_offsets.begin(), block.bitmap_offsets.end(), at) -
                                  block.bitmap_offsets.begin());
      ASSERT_LT(index, c.bitmaps.size());
      bool known = false;
      for (const auto& [said, bitmaps] : damaged) {
        if (what.find(said) == std::string::npos) continue;
        // A collection's second bitmap is the one of runs, and collection 3 holds it alone.
        const size_t form = collection == 3 ? 1 : index;
        ASSERT_LT(form, bitmaps.size());
        c.bitmaps[index] = bitmaps[form];
        known = true;
        seen.insert(said);
      }
      ASSERT_TRUE(known);
    } else if (what.find(": kind ") != std::string::npos) {
      int was = -1, now = -1;
      ASSERT_EQ(std::sscanf(what.c_str() + what.find(": kind ") + 7, "%d made %d", &was, &now), 2);
      EXPECT_EQ(was, c.type);
      EXPECT_NE(now, was);
      EXPECT_GE(now, 0);
      EXPECT_LE(now, 4);
      c.type = int16_t(now);
      seen.insert("kind");
    } else {
      seen.insert("table");
      continue;  // checked by the test of tables below
    }
    EXPECT_EQ(copy, shapes_fixture(expected));
  }
  for (const auto& [said, bitmaps] : damaged) EXPECT_EQ(seen.count(said), 1u) << said;
  EXPECT_EQ(seen.count("kind"), 1u);
  EXPECT_EQ(seen.count("table"), 1u);
}

TEST(FieldMutator, TheShapesWalkSetsEachCollectionRowInEachRecordItsOffsetTablesPlace) {
  std::map<int, shapes_writer::Collection> good;
  good[1] = shapes_writer::simple_collection(
      4, 2, {rows_bitmap(), runs_bitmap(true, 2, 3, {{1, 3, {7, 8}}, {0, 1, {9}}})});
  const std::vector<uint8_t> file = shapes_fixture(good);
  const shapes_writer::Block block = shapes_writer::collection_block(good[1]);
  const size_t at = 32768;  // the only block, right after the header table
  // Worked by hand. The header (one record): the colour count and the colour table count,
  // each 0, -1, minimum, maximum, count, count + 1 and a shift by 8 (7 + 7); four 32-bit
  // placing fields of 0, -1, minimum, maximum and shifts by 8 and 16 (4 * 6) and three 16-bit
  // ones of 0, -1, minimum, maximum and a shift by 8 (3 * 5). Each of the 2 low-level shapes:
  // its bitmap index at 7 extremes of a table of 2 bitmaps. Each of the 2 bitmaps: width,
  // height and bytes per row at 5. In all 14 + 24 + 15 + 2 * 7 + 2 * 15 = 97.
  std::map<std::string, size_t> field_at = {{"low-level shape bitmap index", 6}, {"bitmap width", 0},
                                            {"bitmap height", 2}, {"bitmap bytes per row", 4}};
  std::set<std::string> names;
  size_t visits = 0;
  std::string why;
  ASSERT_TRUE(file_mutator::every_shapes_field_extreme(
      file,
      [&](const std::vector<uint8_t>& copy, const std::string& what) {
        ++visits;
        EXPECT_TRUE(names.insert(what).second) << what;
        ASSERT_EQ(copy.size(), file.size());
        std::vector<size_t> changed;
        for (size_t i = 0; i < file.size(); ++i)
          if (file[i] != copy[i]) changed.push_back(i);
        if (changed.empty()) return;
        const std::string field = what.substr(0, what.find(" of collection "));
        size_t record = 0;
        ASSERT_EQ(std::sscanf(what.c_str() + what.find(" record ") + 8, "%zu", &record), 1) << what;
        // The bytes changed lie in the field of the record the collection's tables place.
        size_t start = at, width = 4;
        if (field_at.count(field)) {
          const std::vector<uint32_t>& offsets =
              field.rfind("low-level", 0) == 0 ? block.low_offsets : block.bitmap_offsets;
          ASSERT_LT(record, offsets.size()) << what;
          start = at + offsets[record] + field_at[field];
          width = 2;
        } else {
          EXPECT_EQ(record, 0u) << what;
          start = at + 6;
          width = 32 - 6;  // the header's fields, the colour count to the end of the bitmap table's offset
        }
        EXPECT_GE(changed.front(), start) << what;
        EXPECT_LT(changed.back(), start + width) << what;
        if (field_at.count(field)) {
          EXPECT_LE(changed.back() - changed.front(), 1u) << what;
        }
      },
      &why))
      << why;
  EXPECT_EQ(visits, 97u);
  EXPECT_TRUE(
      names.count("low-level shape bitmap index of collection 1 (8-bit) record 1 set to count + 1 (0x3, table of 2)"));
  EXPECT_FALSE(file_mutator::every_shapes_field_extreme(
      std::vector<uint8_t>(100), [](const std::vector<uint8_t>&, const std::string&) {}, &why));
  EXPECT_NE(why.find("no collection"), std::string::npos) << why;
}

TEST(FieldMutator, TheSoundsWalkFindsTheHeadersThePhysicsDefinitionsPlace) {
  // A sounds file of 500 bytes: its header, a standard sound header at 300 and an extended
  // one at 400 (their encoding bytes, at +20, 0x00 and 0xFF).
  std::vector<uint8_t> sounds(500, 0);
  wad_file::put_u32(sounds, 4, game::sounds_fields::kFileHeader);
  sounds[420] = 0xFF;
  // The model's definitions: one placing both headers (its group at 300, permutations at 0
  // and 100), one without a sound (code -1), one whose header would end past the file.
  std::vector<uint8_t> definitions(3 * 64, 0);
  auto define = [&](size_t d, int16_t code, int16_t permutations, uint32_t group, std::vector<uint32_t> offsets) {
    wad_file::put_u16(definitions, 64 * d, uint16_t(code));
    wad_file::put_u16(definitions, 64 * d + 16, uint16_t(permutations));
    wad_file::put_u32(definitions, 64 * d + 20, group);
    for (size_t k = 0; k < offsets.size(); ++k) wad_file::put_u32(definitions, 64 * d + 32 + 4 * k, offsets[k]);
  };
  define(0, 5, 2, 300, {0, 100});
  define(1, -1, 1, 300, {0});
  define(2, 7, 1, 490, {0});
  wad_file::File model;
  wad_file::Entry entry;
  entry.tag = game::sounds_fields::kDefinitions;
  entry.data = definitions;
  model.wads.push_back({0, {entry}, {}});
  const std::vector<uint8_t> model_file = wad_file::build_file(model);

  struct Record {
    uint32_t kind;
    size_t at, size;
  };
  const Record records[] = {{game::sounds_fields::kFileHeader, 0, 260},
                            {game::sounds_fields::kStandardHeader, 300, 22},
                            {game::sounds_fields::kExtendedHeader, 400, 64}};
  size_t expected = 0;
  for (const game::FileField& row : game::kSoundsFields)
    for (const Record& r : records)
      if (r.kind == row.chunk) expected += file_mutator::extremes(row, row.table_count).size();
  size_t visits = 0;
  std::string why;
  ASSERT_TRUE(file_mutator::every_sounds_field_extreme(
      sounds, model_file,
      [&](const std::vector<uint8_t>& copy, const std::string& what) {
        ++visits;
        size_t first = copy.size(), last = 0;
        for (size_t i = 0; i < copy.size(); ++i)
          if (copy[i] != sounds[i]) first = std::min(first, i), last = i;
        if (first == copy.size()) return;
        bool inside = false;
        for (const Record& r : records) inside = inside || (first >= r.at && last < r.at + r.size);
        EXPECT_TRUE(inside) << what << ": bytes " << first << " to " << last;
      },
      &why))
      << why;
  EXPECT_EQ(visits, expected);
  EXPECT_FALSE(file_mutator::every_sounds_field_extreme(
      std::vector<uint8_t>(600), model_file, [](const std::vector<uint8_t>&, const std::string&) {}, &why));
  EXPECT_NE(why.find("not a sounds file"), std::string::npos) << why;
}

TEST(StructuredDamage, ACollectionTableOneShorterOrLongerKeepsItsCountItsEntriesAndTheOtherBlocks) {
  std::map<int, shapes_writer::Collection> good;
  good[1] = shapes_writer::simple_collection(4, 3, {rows_bitmap(), plain(true, 2, 2, {1, 2, 3, 4})});
  good[1].high.push_back(good[1].high[0]);
  good[1].high[1].key_frame = 7;
  good[2] = shapes_writer::simple_collection(5, 1, {rows_bitmap()});
  const std::vector<uint8_t> file = shapes_fixture(good);
  auto block_of = [](const std::vector<uint8_t>& f, int c) {
    const size_t at = wad_file::get_u32(f, 32 * size_t(c) + 4), length = wad_file::get_u32(f, 32 * size_t(c) + 8);
    EXPECT_LE(at + length, f.size());
    return std::vector<uint8_t>(f.begin() + long(at), f.begin() + long(std::min(at + length, f.size())));
  };
  // (count field, table field, bytes of an item compared)
  const std::map<std::string, std::pair<size_t, size_t>> tables = {
      {"colour tables", {8, 10}}, {"high-level shapes", {14, 16}}, {"low-level shapes", {20, 22}},
      {"bitmaps", {26, 28}}};
  std::set<std::string> seen;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::vector<uint8_t> copy;
    std::string what, why;
    if (!file_mutator::shapes_structured_copy(file, seed, &copy, &what, &why)) continue;  // a table it cannot change
    const bool dropped = what.find(" dropped") != std::string::npos;
    const bool repeated = what.find(" repeated") != std::string::npos;
    if (!dropped && !repeated) continue;
    SCOPED_TRACE(what);
    int collection = -1;
    ASSERT_EQ(std::sscanf(what.c_str(), "collection %d", &collection), 1);
    for (const auto& [index, c] : good)
      if (index != collection) {
        EXPECT_EQ(block_of(copy, index), block_of(file, index)) << "collection " << index;
      }
    const std::vector<uint8_t> before = block_of(file, collection), after = block_of(copy, collection);
    for (const auto& [name, fields] : tables) {
      if (what.find(name) == std::string::npos) continue;
      seen.insert(name + (dropped ? " dropped" : " repeated"));
      const int n = int16_t(wad_file::get_u16(before, fields.first));
      const int m = int16_t(wad_file::get_u16(after, fields.first));
      EXPECT_EQ(m, dropped ? n - 1 : n + 1);
      size_t k = size_t(n - 1);  // the repeated entry, or for a drop any that remains
      if (repeated) {
        ASSERT_EQ(std::sscanf(what.c_str() + what.find(" entry ") + 7, "%zu", &k), 1);
      }
      // A colour table, or an item's first bytes.
      const size_t item = fields.first == 8 ? 8 * size_t(wad_file::get_u16(before, 6)) : 16;
      const size_t count_at = fields.first, offset_at = fields.second;
      auto entry = [&](const std::vector<uint8_t>& b, size_t i) {
        const size_t table = wad_file::get_u32(b, offset_at);
        const size_t at = count_at == 8 ? table + item * i : wad_file::get_u32(b, table + 4 * i);
        EXPECT_LE(at + item, b.size());
        return std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(std::min(at + item, b.size())));
      };
      for (int i = 0; i < std::min(n, m); ++i) EXPECT_EQ(entry(after, size_t(i)), entry(before, size_t(i))) << i;
      if (repeated) {
        EXPECT_EQ(entry(after, size_t(n)), entry(before, k));
      }
      // The other tables still find their items.
      for (const auto& [other, other_fields] : tables) {
        if (other != name) {
          EXPECT_EQ(wad_file::get_u16(after, other_fields.first), wad_file::get_u16(before, other_fields.first));
        }
      }
    }
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(StructuredDamage, RecordsDroppedOrRepeatedLeaveAConsistentWadWithEverythingElseAsItWas) {
  const std::vector<uint8_t> file = field_fixture(2);
  const std::vector<file_mutator::RecordChunk> chunks = {{wad_file::tag("RECS"), 8}};
  wad_file::ParsedFile good;
  std::string error;
  ASSERT_TRUE(wad_file::parse_file(file, &good, &error));
  bool dropped = false, repeated = false;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::vector<uint8_t> copy;
    std::string what, why;
    ASSERT_TRUE(file_mutator::wad_records_copy(file, chunks, seed, &copy, &what, &why)) << why;
    SCOPED_TRACE(what);
    wad_file::ParsedFile damaged;
    ASSERT_TRUE(wad_file::parse_file(copy, &damaged, &error)) << error;
    EXPECT_EQ(damaged.checksum, good.checksum);
    EXPECT_EQ(damaged.file_name, good.file_name);
    ASSERT_EQ(damaged.wads.size(), good.wads.size());
    int changed = 0;
    for (size_t w = 0; w < good.wads.size(); ++w) {
      EXPECT_EQ(damaged.wads[w].application_data, good.wads[w].application_data);
      ASSERT_EQ(damaged.wads[w].entries.size(), good.wads[w].entries.size());
      for (size_t e = 0; e < good.wads[w].entries.size(); ++e) {
        const std::vector<uint8_t>& was = good.wads[w].entries[e].data;
        const std::vector<uint8_t>& now = damaged.wads[w].entries[e].data;
        if (was == now) continue;
        ++changed;
        ASSERT_EQ(good.wads[w].entries[e].tag, wad_file::tag("RECS"));
        ASSERT_EQ(now.size() % 8, 0u);
        // Whole records, each one of the good ones, from 1 to 3 fewer or more.
        std::set<std::vector<uint8_t>> records;
        for (size_t r = 0; r < was.size(); r += 8) records.insert({was.begin() + long(r), was.begin() + long(r + 8)});
        for (size_t r = 0; r < now.size(); r += 8)
          EXPECT_EQ(records.count({now.begin() + long(r), now.begin() + long(r + 8)}), 1u);
        const long difference = (long(now.size()) - long(was.size())) / 8;
        EXPECT_TRUE(difference != 0 && difference >= -3 && difference <= 3) << difference;
        dropped = dropped || difference < 0;
        repeated = repeated || difference > 0;
      }
    }
    EXPECT_EQ(changed, 1);
  }
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(repeated);
  std::vector<uint8_t> copy;
  std::string what, why;
  EXPECT_FALSE(file_mutator::wad_records_copy(file, {{wad_file::tag("none"), 8}}, 1, &copy, &what, &why));
  EXPECT_NE(why.find("no chunk of records"), std::string::npos) << why;
}

// The positions of a word in the records of a chunk of `length` bytes: each whole record's
// (each element's, in an array).
std::vector<size_t> word_places(const file_mutator::RecordWord& w, size_t length) {
  std::vector<size_t> at;
  for (size_t r = 0; (r + 1) * w.record_size <= length; ++r)
    for (uint32_t e = 0; e < w.elements; ++e) at.push_back(r * w.record_size + w.offset + e * w.element_size);
  return at;
}

// The copy holds `bits` at every place of the word in its chunk of wad `wad` and is otherwise
// the file byte for byte: the same wads, chunks and lengths, so the same counts.
void expect_word_set_everywhere(const std::vector<uint8_t>& file, const std::vector<uint8_t>& copy, int wad,
                                const file_mutator::RecordWord& w, uint16_t bits) {
  ASSERT_EQ(copy.size(), file.size());
  wad_file::ParsedFile was, now;
  std::string error;
  ASSERT_TRUE(wad_file::parse_file(file, &was, &error)) << error;
  ASSERT_TRUE(wad_file::parse_file(copy, &now, &error)) << error;
  ASSERT_EQ(now.wads.size(), was.wads.size());
  size_t set = 0;
  for (size_t i = 0; i < was.wads.size(); ++i) {
    ASSERT_EQ(now.wads[i].entries.size(), was.wads[i].entries.size());
    for (size_t e = 0; e < was.wads[i].entries.size(); ++e) {
      const wad_file::ParsedEntry &a = was.wads[i].entries[e], &b = now.wads[i].entries[e];
      ASSERT_EQ(b.tag, a.tag);
      ASSERT_EQ(b.data.size(), a.data.size());
      std::vector<uint8_t> expected = a.data;
      if (int(i) == wad && a.tag == w.chunk)
        for (size_t at : word_places(w, a.data.size())) {
          wad_file::put_u16(expected, at, bits);
          ++set;
        }
      EXPECT_EQ(b.data, expected) << "wad " << i << " entry " << e;
    }
  }
  EXPECT_GT(set, 0u);
  size_t differing = 0;
  for (size_t i = 0; i < file.size(); ++i) differing += file[i] != copy[i];
  EXPECT_LE(differing, 2 * set) << "bytes outside the chunks changed";
}

TEST(RecordSweep, SetsTheWordInEveryWholeRecordOfItsChunkAndNothingElse) {
  const uint32_t recs = wad_file::tag("RECS"), tabl = wad_file::tag("TABL");
  struct Case {
    int16_t version;
    int wad;
    file_mutator::RecordWord word;
    uint16_t bits;
  };
  const Case cases[] = {
      {2, 0, {recs, 8, 2, 0, 1}, 0xFFFF},  // both records of wad 0
      {1, 1, {tabl, 6, 4, 0, 1}, 0x8000},  // 5 records; the 2 bytes past the last stay
      {2, 1, {recs, 8, 0, 2, 4}, 0x0001},  // an array set as one: every word of every record
      {2, 1, {tabl, 6, 0, 0, 1}, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " wad " << c.wad << " offset " << c.word.offset);
    const std::vector<uint8_t> file = field_fixture(c.version);
    std::vector<uint8_t> copy;
    std::string why;
    ASSERT_TRUE(file_mutator::set_word_in_every_record(file, c.wad, c.word, c.bits, &copy, &why)) << why;
    expect_word_set_everywhere(file, copy, c.wad, c.word, c.bits);
  }
  struct Refused {
    std::vector<uint8_t> file;
    int wad;
    file_mutator::RecordWord word;
    const char* reason;
  };
  const std::vector<uint8_t> file = field_fixture(2);
  const Refused refused[] = {
      {std::vector<uint8_t>(file.begin(), file.begin() + 60), 0, {recs, 8, 0, 0, 1}, "not a wad"},
      {file, 2, {recs, 8, 0, 0, 1}, "2 wads"},
      {file, 0, {wad_file::tag("none"), 8, 0, 0, 1}, "no chunk 'none'"},
      {file, 0, {recs, 8, 7, 0, 1}, "past its record"},
      {file, 0, {recs, 8, 2, 2, 4}, "past its record"},  // the last element's word at 8
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.reason);
    std::vector<uint8_t> copy;
    std::string why;
    EXPECT_FALSE(file_mutator::set_word_in_every_record(c.file, c.wad, c.word, 1, &copy, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// A file of one wad with the given chunks, each of counting bytes.
std::vector<uint8_t> chunks_fixture(const std::vector<std::pair<const char*, size_t>>& chunks) {
  wad_file::File file;
  wad_file::Wad wad;
  uint8_t seed = 1;
  for (const auto& [tag, size] : chunks) {
    wad_file::Entry e;
    e.tag = uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 | uint32_t(uint8_t(tag[2])) << 8 |
            uint32_t(uint8_t(tag[3]));
    e.data = wad_file::counting_bytes(size, seed++);
    wad.entries.push_back(e);
  }
  file.wads.push_back(wad);
  return wad_file::build_file(file);
}

TEST(RecordSweep, SetsEachWordOfEachRecordTypeInEveryRecordToItsValuesByItsKind) {
  using file_mutator::WordKind;
  const std::vector<game::FileField> rows(std::begin(game::kMapFields), std::end(game::kMapFields));
  // Two lines, three polygons, and a chunk the layouts do not know.
  const std::vector<uint8_t> file = chunks_fixture({{"LINS", 64}, {"zzzz", 10}, {"POLY", 3 * 132}});
  struct Word {
    WordKind kind;
    int table_size;
    std::set<uint16_t> values;
  };
  std::map<std::pair<uint32_t, uint32_t>, Word> words;
  file_mutator::SweepCounts counts;
  std::string why;
  ASSERT_TRUE(file_mutator::every_record_sweep(
      file, rows, nullptr, {},
      [&](const std::vector<uint8_t>& copy, const file_mutator::SweptWord& swept) {
        SCOPED_TRACE(swept.what);
        expect_word_set_everywhere(file, copy, 0, swept.word, swept.bits);
        EXPECT_NE(copy, file);
        EXPECT_EQ(swept.records, swept.word.chunk == wad_file::tag("LINS") ? 2 : 3);
        Word& w = words[{swept.word.chunk, swept.word.offset}];
        w.kind = swept.kind;
        w.table_size = swept.table_size;
        EXPECT_TRUE(w.values.insert(swept.bits).second) << "a value repeated";
      },
      &counts, &why))
      << why;
  EXPECT_EQ(counts.file, game::FieldFile::kMap);
  EXPECT_EQ(counts.chunks, 2);
  EXPECT_EQ(counts.words, 16 + 66);
  EXPECT_EQ(counts.without_layout, std::vector<std::string>{"'zzzz'"});
  EXPECT_EQ(words.size(), 16u + 66u);
  const std::set<uint16_t> plain = {0xFFFF, 0, 1, 0x7FFF, 0x8000};
  std::set<uint16_t> flags = plain;
  for (int b = 0; b < 16; ++b) flags.insert(uint16_t(1u << b));
  const uint32_t lins = wad_file::tag("LINS"), poly = wad_file::tag("POLY");
  struct Expected {
    uint32_t chunk, offset;
    WordKind kind;
    std::set<uint16_t> values;
  };
  const Expected expected[] = {
      {lins, 6, WordKind::kPlain, plain},                                  // the length
      {lins, 4, WordKind::kFlags, flags},                                  // the flags
      {lins, 16, WordKind::kIndex, {0xFFFF, 0, 1, 0x7FFF, 0x8000, 3, 4}},  // a polygon: 3 of them
      {lins, 2, WordKind::kIndex, plain},  // an endpoint: none, so its length and length + 1 are 0 and 1
      {poly, 2, WordKind::kFlags, flags},
      {poly, 26, WordKind::kIndex, {0xFFFF, 0, 1, 0x7FFF, 0x8000, 2, 3}},  // the second line of 2
      {poly, 40, WordKind::kPlain, plain},  // the high half of the floor's shape descriptor
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << "offset " << e.offset);
    const Word& w = words[{e.chunk, e.offset}];
    EXPECT_EQ(w.kind, e.kind);
    EXPECT_EQ(w.values, e.values);
  }

  // Only the index fields, each whole (a polygon's eight lines at once) at -1 and at its
  // table's length; the lines left out. Together they cover the polygons' index words, each
  // once.
  std::map<uint32_t, std::set<uint16_t>> field_values;
  std::multiset<uint32_t> covered;
  ASSERT_TRUE(file_mutator::every_record_sweep(
      file, rows, nullptr, {true, {lins}},
      [&](const std::vector<uint8_t>& copy, const file_mutator::SweptWord& swept) {
        SCOPED_TRACE(swept.what);
        EXPECT_EQ(swept.word.chunk, poly);
        expect_word_set_everywhere(file, copy, 0, swept.word, swept.bits);
        EXPECT_EQ(swept.kind, WordKind::kIndex);
        EXPECT_TRUE(swept.bits == 0xFFFF || swept.bits == uint16_t(swept.table_size));
        if (field_values[swept.word.offset].empty())
          for (uint32_t e = 0; e < swept.word.elements; ++e)
            covered.insert(swept.word.offset + e * swept.word.element_size);
        field_values[swept.word.offset].insert(swept.bits);
      },
      &counts, &why))
      << why;
  std::multiset<uint32_t> index_words;
  for (const auto& [place, w] : words)
    if (w.kind == WordKind::kIndex && place.first == poly) index_words.insert(place.second);
  EXPECT_EQ(covered, index_words);
  EXPECT_EQ(field_values.at(24), (std::set<uint16_t>{0xFFFF, 2})) << "the polygons' lines";
  EXPECT_EQ(counts.words, int(field_values.size()));
  size_t values = 0;
  for (const auto& [offset, v] : field_values) values += v.size();
  EXPECT_EQ(size_t(counts.inputs), values);
}

TEST(RecordSweep, AValueEveryRecordHoldsAlreadyMakesNoInput) {
  // Two notes, each 0 but for its polygon, 1 in the first and 0 in the second: the words of
  // the place and the text's are swept at -1, 1, 32767 and -32768 only; the polygon's at 0 too.
  std::vector<uint8_t> notes(2 * 72, 0);
  wad_file::put_u16(notes, 6, 1);
  wad_file::File file;
  file.wads.push_back({0, {{wad_file::tag("NOTE"), notes, 0, {}, {}}}, {}});
  const std::vector<uint8_t> bytes = wad_file::build_file(file);
  const std::vector<game::FileField> rows(std::begin(game::kMapFields), std::end(game::kMapFields));
  std::map<uint32_t, std::set<uint16_t>> values;
  file_mutator::SweepCounts counts;
  std::string why;
  ASSERT_TRUE(file_mutator::every_record_sweep(
      bytes, rows, nullptr, {},
      [&](const std::vector<uint8_t>& copy, const file_mutator::SweptWord& swept) {
        EXPECT_NE(copy, bytes) << swept.what;
        values[swept.word.offset].insert(swept.bits);
      },
      &counts, &why))
      << why;
  const std::set<uint16_t> others = {0xFFFF, 1, 0x7FFF, 0x8000};
  EXPECT_EQ(values.at(2), others);
  EXPECT_EQ(values.at(8), others);
  EXPECT_EQ(values.at(6), (std::set<uint16_t>{0xFFFF, 0, 1, 0x7FFF, 0x8000}));
}

TEST(RecordSweep, TakesTheFileForWhatItsChunksSayAndItsRecordsForThatFilesLayout) {
  struct Case {
    std::vector<std::pair<const char*, size_t>> chunks;
    game::FieldFile file;
    uint32_t chunk, offset;  // a word that is an index in that file's records
    int records;
  };
  const Case cases[] = {
      // A saved game's lights are the lights in use, whose state names one of six.
      {{{"LITE", 2 * 128}, {"dwol", 604}}, game::FieldFile::kSavedGame, wad_file::tag("LITE"), 2, 2},
      // The physics model's game-wide settings are one record, the chunk whole.
      {{{"MIpx", 64}}, game::FieldFile::kPhysics, wad_file::tag("MIpx"), 26, 1},
  };
  std::vector<game::FileField> rows(std::begin(game::kMapFields), std::end(game::kMapFields));
  rows.insert(rows.end(), std::begin(game::kPhysicsFields), std::end(game::kPhysicsFields));
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = chunks_fixture(c.chunks);
    file_mutator::SweepCounts counts;
    std::string why;
    bool found = false;
    ASSERT_TRUE(file_mutator::every_record_sweep(
        file, rows, nullptr, {true, {}},
        [&](const std::vector<uint8_t>&, const file_mutator::SweptWord& swept) {
          if (swept.word.chunk != c.chunk || swept.word.offset != c.offset) return;
          found = true;
          EXPECT_EQ(swept.records, c.records);
        },
        &counts, &why))
        << why;
    EXPECT_EQ(counts.file, c.file);
    EXPECT_TRUE(found);
  }
}

// A file of `wads` wads, each one short chunk: a map of that many levels.
std::vector<uint8_t> levels_fixture(int wads) {
  wad_file::File file;
  for (int i = 0; i < wads; ++i) {
    wad_file::Wad wad;
    wad.index = int16_t(i);
    wad_file::Entry information;
    information.tag = wad_file::tag("Minf");
    information.data = wad_file::counting_bytes(88, uint8_t(i + 1));
    wad.entries.push_back(information);
    file.wads.push_back(wad);
  }
  return wad_file::build_file(file);
}

TEST(RecordSweep, EachIndexFieldIsSweptAtTheLengthOfTheTableItNames) {
  // The physics model's definitions, the map a saved game was played on (5 levels), and a
  // saved game and a map holding a few records of each kind.
  const std::vector<uint8_t> model = chunks_fixture({{"WPpx", 4 * 96}, {"CSpx", 2 * 28}, {"MNpx", 6 * 266}});
  const std::vector<uint8_t> map = levels_fixture(5);
  const std::vector<uint8_t> saved_game =
      chunks_fixture({{"dwol", 604}, {"plyr", 2 * 436}, {"lvlo", 3 * 9396}, {"weap", 312}, {"POLY", 2 * 132},
                      {"SIDS", 3 * 70}, {"PLAT", 142}, {"iidx", 5 * 2}, {"LVTR", 52}});
  const std::vector<uint8_t> one_level = chunks_fixture({{"LVTR", 2 * 52}, {"POLY", 7 * 132}});
  std::vector<game::FileField> rows(std::begin(game::kMapFields), std::end(game::kMapFields));
  struct Case {
    const std::vector<uint8_t>* file;
    uint32_t chunk, offset, elements;
    int table_size;
    const char* what;
  };
  const Case cases[] = {
      {&saved_game, wad_file::tag("dwol"), 588, 1, 3, "the level played: a level's revisit record"},
      {&saved_game, wad_file::tag("dwol"), 602, 1, 2, "the game's player: a player of the game"},
      {&saved_game, wad_file::tag("weap"), 0, 1, 10, "the weapon in hand: a slot"},
      {&saved_game, wad_file::tag("weap"), 4, 10, 4, "a slot's type: a weapon definition of the model"},
      {&saved_game, wad_file::tag("weap"), 224, 4, 2, "a shell casing's type: a casing definition of the model"},
      {&saved_game, wad_file::tag("lvlo"), 10, 384, 6, "an object left's type: a monster definition of the model"},
      {&saved_game, wad_file::tag("lvlo"), 22, 384, 2, "an object left's polygon"},
      {&saved_game, wad_file::tag("POLY"), 130, 1, 64, "a polygon's first stain"},
      {&saved_game, wad_file::tag("SIDS"), 68, 1, 64, "a side's first stain"},
      {&saved_game, wad_file::tag("PLAT"), 28, 8, 5, "a platform vertex's first polygon entry"},
      {&saved_game, wad_file::tag("PLAT"), 32, 8, 5, "a platform vertex's first line entry"},
      {&saved_game, wad_file::tag("LVTR"), 24, 4, 5, "an elevator floor's level: a level of the map played"},
      {&saved_game, wad_file::tag("LVTR"), 0, 4, 2, "an elevator floor's polygon"},
      {&one_level, wad_file::tag("LVTR"), 24, 4, 1, "an elevator floor's level: a level of the map itself"},
      {&one_level, wad_file::tag("LVTR"), 16, 4, 0, "an elevator floor's panel side: none in a level without sides"},
  };
  std::map<std::pair<const std::vector<uint8_t>*, std::pair<uint32_t, uint32_t>>, file_mutator::SweptWord> swept;
  std::map<std::pair<const std::vector<uint8_t>*, std::pair<uint32_t, uint32_t>>, std::set<uint16_t>> values;
  for (const std::vector<uint8_t>* file : {&saved_game, &one_level}) {
    file_mutator::SweepOptions options{true, {}};
    options.map = &map;
    file_mutator::SweepCounts counts;
    std::string why;
    ASSERT_TRUE(file_mutator::every_record_sweep(
        *file, rows, &model, options,
        [&](const std::vector<uint8_t>&, const file_mutator::SweptWord& w) {
          swept[{file, {w.word.chunk, w.word.offset}}] = w;
          values[{file, {w.word.chunk, w.word.offset}}].insert(w.bits);
        },
        &counts, &why))
        << why;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto key = std::make_pair(c.file, std::make_pair(c.chunk, c.offset));
    ASSERT_TRUE(swept.count(key)) << "not swept";
    const file_mutator::SweptWord& w = swept.at(key);
    EXPECT_EQ(w.kind, file_mutator::WordKind::kIndex);
    EXPECT_EQ(w.table_size, c.table_size);
    EXPECT_EQ(w.word.elements, c.elements);
    EXPECT_EQ(values.at(key), (std::set<uint16_t>{0xFFFF, uint16_t(c.table_size)}));
  }
}

TEST(RecordSweep, TheLayoutsAgreeWithTheRecordSizesTheDamageRunsDropAndRepeat) {
  std::vector<file_mutator::RecordChunk> chunks = file_mutator::map_record_chunks();
  const std::vector<file_mutator::RecordChunk>& physics = file_mutator::physics_record_chunks();
  chunks.insert(chunks.end(), physics.begin(), physics.end());
  for (const file_mutator::RecordChunk& c : chunks) {
    int layouts = 0;
    for (const game::RecordLayout& l : game::kRecordLayouts)
      if (l.chunk == c.tag && l.file != game::FieldFile::kSavedGame) {
        ++layouts;
        // The game-wide settings are one record, the chunk whole.
        if (l.record_size) {
          EXPECT_EQ(l.record_size, c.record_size) << l.name;
        }
      }
    EXPECT_EQ(layouts, 1) << "chunk " << c.tag;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
