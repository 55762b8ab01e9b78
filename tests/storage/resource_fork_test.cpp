#include <gtest/gtest.h>

#include <random>

#include "storage/resource_fork.h"
#include "support/storage_fixtures.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

namespace {

ResourceEntry make(const char (&type)[5], int16_t id, std::string name, uint8_t attrs, std::vector<uint8_t> data) {
  ResourceEntry e;
  e.type = ostype(type);
  e.id = id;
  e.name = std::move(name);
  e.attributes = attrs;
  e.data = std::move(data);
  return e;
}

std::vector<ResourceEntry> sample_entries() {
  return {
      make("STR#", 128, "Messages", 0x20, {0, 1, 5, 'h', 'e', 'l', 'l', 'o'}),
      make("DITL", 4001, "", 0, pattern_bytes(300, 1)),
      make("STR#", -4000, "", 0x08, {}),
      make("\xA9Vex", 0, "\x8A\xFF odd bytes", 0xFF, pattern_bytes(17, 2)),
      make("DITL", 129, "Second item list", 0x30, pattern_bytes(5, 3)),
      make("cicn", 0, std::string(255, 'n'), 0, pattern_bytes(4096, 4)),
  };
}

void set_be16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

}  // namespace

TEST(ResourceFork, WriteThenReadGivesTheEntriesBackGroupedByAscendingType) {
  const std::vector<ResourceEntry> entries = sample_entries();
  std::vector<uint8_t> image;
  ASSERT_EQ(res_write_fork(entries, image), kResForkOk);
  std::vector<ResourceEntry> back;
  ASSERT_TRUE(res_parse_fork(image, back));

  // Ascending unsigned type codes ('DITL' < 'STR#' < 'cicn' < 0xA9...), list order within
  // a type.
  const std::vector<size_t> expected_order = {1, 4, 0, 2, 5, 3};
  ASSERT_EQ(back.size(), entries.size());
  for (size_t i = 0; i < back.size(); ++i) {
    const ResourceEntry& want = entries[expected_order[i]];
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].type, want.type);
    EXPECT_EQ(back[i].id, want.id);
    EXPECT_EQ(back[i].name, want.name);
    EXPECT_EQ(back[i].attributes, want.attributes);
    EXPECT_EQ(back[i].data, want.data);
    EXPECT_EQ(back[i].handle, 0u);
  }

  // The layout is canonical: writing what was read gives the same bytes.
  std::vector<uint8_t> again;
  ASSERT_EQ(res_write_fork(back, again), kResForkOk);
  EXPECT_EQ(again, image);

  // Header, and its copy at the start of the map; unnamed resources have name offset 0xFFFF.
  const uint32_t data_length = wad_file::get_u32(image, 8);
  EXPECT_EQ(wad_file::get_u32(image, 0), 256u);
  EXPECT_EQ(wad_file::get_u32(image, 4), 256u + data_length);
  EXPECT_EQ(wad_file::get_u32(image, 12), image.size() - 256 - data_length);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 16, image.begin() + 256 + data_length));
  const size_t map = 256 + data_length;
  const size_t first_ref = map + 28 + 2 + 8 * 4;  // 'DITL' 4001 comes first
  EXPECT_EQ(image[first_ref + 2], 0xFF);
  EXPECT_EQ(image[first_ref + 3], 0xFF);
}

TEST(ResourceFork, EmptyForksAndShortImages) {
  std::vector<uint8_t> image;
  ASSERT_EQ(res_write_fork({}, image), kResForkOk);
  std::vector<uint8_t> expected(286, 0);
  expected[2] = 1;  // data offset 256
  expected[6] = 1;  // map offset 256
  expected[15] = 30;
  std::copy(expected.begin(), expected.begin() + 16, expected.begin() + 256);
  expected[256 + 25] = 28;  // type list offset
  expected[256 + 27] = 30;  // name list offset
  expected[256 + 28] = 0xFF;
  expected[256 + 29] = 0xFF;  // no types
  EXPECT_EQ(image, expected);

  std::vector<ResourceEntry> out;
  EXPECT_TRUE(res_parse_fork(image, out));
  EXPECT_TRUE(res_parse_fork({}, out));
  EXPECT_TRUE(out.empty());
  // Any type count with the top bit set means no types.
  set_be16(image, 256 + 28, 0x8000);
  EXPECT_TRUE(res_parse_fork(image, out));
  EXPECT_TRUE(out.empty());
  for (size_t n = 1; n <= 15; ++n)
    EXPECT_FALSE(res_parse_fork(std::vector<uint8_t>(image.begin(), image.begin() + n), out)) << n;
}

TEST(ResourceFork, MapMustLieInsideTheImage) {
  std::vector<uint8_t> image;
  ASSERT_EQ(res_write_fork({}, image), kResForkOk);
  std::vector<ResourceEntry> out;
  // The map begins exactly 30 bytes before the end: fine. One byte further: refused.
  EXPECT_TRUE(res_parse_fork(image, out));
  image[7] = 1;  // map offset 257
  std::string why;
  EXPECT_FALSE(res_parse_fork(image, out, &why));
  EXPECT_NE(why.find("map"), std::string::npos) << why;
  image[7] = 0;
  image[3] = 0xFF;  // data offset 0x1FF, past the 286 bytes
  EXPECT_FALSE(res_parse_fork(image, out));
}

// Every offset, count and length of the map is outside input: each one pushed out of
// range must be refused (and nothing appended), never read past the image.
TEST(ResourceFork, MalformedMapsAreRefused) {
  std::vector<uint8_t> good;
  ASSERT_EQ(res_write_fork(sample_entries(), good), kResForkOk);
  const size_t map = wad_file::get_u32(good, 4);
  const size_t type_list = map + 28;
  const size_t first_type = type_list + 2;
  const size_t first_ref = type_list + 2 + 8 * 4;
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"type list offset past the end", map + 24, {0xFF, 0xF0}},
      {"name list offset past the end", map + 26, {0xFF, 0xF0}},
      {"more types than the list holds", type_list, {0x7F, 0xFF}},
      {"reference list offset past the end", first_type + 6, {0xFF, 0xFF}},
      {"more resources of a type than its list holds", first_type + 4, {0xFF, 0xFF}},
      {"data offset past the end", first_ref + 5, {0xFF, 0xFF, 0xF0}},
      {"data length past the end", 256, {0x7F, 0xFF, 0xFF, 0xFF}},
      {"name offset past the end", first_ref + 2 + 12, {0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.at);
    std::vector<ResourceEntry> out(1);
    std::string why;
    EXPECT_FALSE(res_parse_fork(bad, out, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(out.size(), 1u);
  }

  // A name whose length byte runs past the end of the image: the last name of the list
  // is that of the 0xA9 type.
  std::vector<uint8_t> bad = good;
  const size_t last = sample_entries()[3].name.size();
  ASSERT_EQ(bad[bad.size() - 1 - last], last);
  bad[bad.size() - 1 - last] = uint8_t(last + 1);
  std::vector<ResourceEntry> out;
  EXPECT_FALSE(res_parse_fork(bad, out));
  EXPECT_TRUE(res_parse_fork(good, out));
}

// A small fork whose many types all point at one long reference list would expand into
// billions of entries; it is refused as more than the image can hold.
TEST(ResourceFork, MapsThatWouldExpandBeyondTheImageAreRefused) {
  std::vector<ResourceEntry> one = {make("DATA", 1, "", 0, pattern_bytes(1000, 5))};
  std::vector<uint8_t> image;
  ASSERT_EQ(res_write_fork(one, image), kResForkOk);
  // 2,000 types, each naming the same single resource: 2,000 x 1,000 bytes of data from
  // a fork of 1,300 bytes.
  const size_t map = wad_file::get_u32(image, 4);
  std::vector<uint8_t> big(image.begin(), image.begin() + map + 28);
  set_be16(big, map + 26, 0);
  const size_t types = 2000;
  put_be16(big, uint16_t(types - 1));
  const uint16_t refs = uint16_t(2 + 8 * types);
  for (size_t t = 0; t < types; ++t) {
    put_be32(big, ostype("DATA") + uint32_t(t));
    put_be16(big, 0);
    put_be16(big, refs);
  }
  put_be16(big, 1);
  put_be16(big, 0xFFFF);
  put_be32(big, 0);
  put_be32(big, 0);
  std::vector<ResourceEntry> out;
  std::string why;
  EXPECT_FALSE(res_parse_fork(big, out, &why));
  EXPECT_NE(why.find("more data"), std::string::npos) << why;
}

// Random damage to a good fork: the reader must answer true or false and nothing else
// (the sanitizer build checks that no byte outside the image is read).
TEST(ResourceFork, DamagedForksNeverReadOutsideTheirBytes) {
  std::vector<uint8_t> good;
  ASSERT_EQ(res_write_fork(sample_entries(), good), kResForkOk);
  const size_t map = wad_file::get_u32(good, 4);
  std::mt19937 rng(12345);
  size_t refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> bad = good;
    const int hits = 1 + int(rng() % 4);
    for (int h = 0; h < hits; ++h) {
      // Mostly the header and the map, where the offsets are.
      const size_t at = (rng() % 4) ? map + rng() % (bad.size() - map) : rng() % 16;
      bad[at] = uint8_t(rng());
    }
    if (rng() % 8 == 0) bad.resize(rng() % bad.size());
    std::vector<ResourceEntry> out;
    if (!res_parse_fork(bad, out)) {
      ++refused;
      EXPECT_TRUE(out.empty());
    }
    size_t total = 0;
    for (const ResourceEntry& e : out) total += e.data.size();
    EXPECT_LE(total, bad.size());
  }
  EXPECT_GT(refused, 0u);
}

TEST(ResourceFork, WriterRefusesWhatTheLayoutCannotHold) {
  struct Case {
    const char* what;
    std::vector<ResourceEntry> entries;
  };
  std::vector<Case> cases;
  // The second resource's data would start at 16 MiB + 4: past a 24-bit offset.
  cases.push_back({"data past 16 MiB",
                   {make("BIG ", 1, "", 0, std::vector<uint8_t>(0x1000000)), make("BIG ", 2, "", 0, {1})}});
  {
    std::vector<ResourceEntry> named;
    for (int i = 0; i < 260; ++i) named.push_back(make("NAME", int16_t(i), std::string(255, char('a' + i % 26)), 0, {}));
    cases.push_back({"names past 64 KiB", named});
  }
  cases.push_back({"name longer than 255 bytes", {make("NAME", 1, std::string(256, 'x'), 0, {})}});
  {
    std::vector<ResourceEntry> many;
    for (int i = 0; i < 5500; ++i) many.push_back(make("MANY", int16_t(i), "", 0, {}));
    cases.push_back({"reference lists past 64 KiB", many});
  }
  {
    std::vector<ResourceEntry> types;
    for (uint32_t t = 0; t < 0x8001; ++t) {
      types.push_back(ResourceEntry{});
      types.back().type = t;
    }
    cases.push_back({"more than 32,768 types", types});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = {1, 2, 3};
    std::string why;
    EXPECT_EQ(res_write_fork(c.entries, image, &why), kResForkMapError);
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(why.empty());
  }

  // Right at the limits the fork is written and reads back: the last data offset is
  // 0xFFFFFF, the last name starts at 0xFFFE... below it.
  std::vector<ResourceEntry> edge = {make("BIG ", 1, "", 0, std::vector<uint8_t>(0xFFFFFF - 4)),
                                     make("BIG ", 2, "last", 0, {7, 8, 9})};
  std::vector<uint8_t> image;
  ASSERT_EQ(res_write_fork(edge, image), kResForkOk);
  std::vector<ResourceEntry> back;
  ASSERT_TRUE(res_parse_fork(image, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].data, (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(back[1].name, "last");
}

}  // namespace VH_TEST_UNIT
