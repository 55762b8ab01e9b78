// The wad container: the game's writer against the independent writer, reading by
// version and by wad index, the two in-memory forms and their release, the checksum
// fields, flat blocks, patches, and damaged files and chains.
#include <cstring>

#include "files_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using wad_file::tag;

const uint32_t kGraf = tag("graf"), kPlyr = tag("plyr");

// The two-tag wad of the format's worked example.
wad_file::File worked_example() {
  // The sizes used throughout the tests follow from this file. The tags take 16 + 38 and 16 + 48
  // bytes, 118 together; after the 128-byte header the directory starts at 246, and its one
  // 10-byte entry ends the file at 256.
  wad_file::File f;
  f.version = 2;
  f.data_version = 7;
  f.file_name = "Example";
  // An entry lists tag, data, offset within the tag, next offset and length. The last two are left
  // empty so that the builder works them out; the damaged chains fill them in to lie.
  f.wads.push_back({0, {{kGraf, wad_file::counting_bytes(38, 1), 0, {}, {}},
                        {kPlyr, wad_file::counting_bytes(48, 100), 0, {}, {}}},
                    {}});
  return f;
}

// A wad of tags built from raw bytes, one per version, as the reader gives them back.
struct TagSeen {
  uint32_t tag;
  std::vector<uint8_t> data;
  // Lets EXPECT_EQ compare whole vectors of tags, covering order, tag and bytes.
  bool operator==(const TagSeen&) const = default;
};

// Adds to the file fixture the means to look inside a guest wad and to read one from a file in a
// single step.
struct WadTest : FilesTest {
  // A guest long whose address is passed to routines that return a length through a pointer.
  uint32_t length_out = 0;
  void SetUp() override {
    FilesTest::SetUp();
    length_out = new_global(4, 4);
  }
  // Copies each tag's bytes out of guest memory, so the result stays valid after the wad is freed
  // or changed.
  std::vector<TagSeen> tags_of(uint32_t wad) {
    std::vector<TagSeen> seen;
    Ref<game::wad_data> w{wad};
    for (int i = 0; i < w.get(game::wad_data::tag_count); ++i) {
      Ref<game::tag_data> t = Ref<game::tag_data>{w.get(game::wad_data::tag_array)}[i];
      seen.push_back({t.get(game::tag_data::tag),
                      read_guest(t.get(game::tag_data::data), uint32_t(t.get(game::tag_data::length)))});
    }
    return seen;
  }
  // Gives the independent writer's entries the same shape, so that what was put in a file compares
  // directly with what the game read.
  static std::vector<TagSeen> tags_of(const std::vector<wad_file::Entry>& entries) {
    std::vector<TagSeen> seen;
    for (const wad_file::Entry& e : entries) seen.push_back({e.tag, e.data});
    return seen;
  }
  // Reads wad `index` of a file of the application's folder; nil on failure.
  uint32_t read_wad(const std::string& name, int16_t index, bool read_only, uint32_t* header_out = nullptr) {
    int16_t id = open_for_reading(name);
    EXPECT_GE(id, 0);
    // Stays false if the header can't be read, in which case the wad read is skipped and nil is
    // returned.
    bool ok = false;
    uint32_t header = read_header(id, &ok);
    uint32_t wad = 0;
    if (ok) wad = call(game::read_indexed_wad_from_file, {uint32_t(int32_t(id)), header, uint32_t(int32_t(index)), read_only});
    // Closing before the return means the wad handed back can't depend on the file still being
    // open. The caller frees it.
    call(game::close_wad_file, {uint32_t(int32_t(id))});
    if (header_out) *header_out = header;
    return wad;
  }
};

// ---- Writing ----------------------------------------------------------------------------

TEST_F(WadTest, TheWorkedExampleIsWrittenByteForByteAndReadBack) {
  const wad_file::File example = worked_example();
  const uint32_t spec = spec_for("Example");
  ASSERT_EQ(call(game::create_wadfile, {spec, tag("VHSa")}), 0u);
  int16_t id = int16_t(call(game::open_wad_file_for_writing, {spec}));
  // The opened file's id is a positive number from 3 up; the negative ids belong to the internal
  // file sets.
  ASSERT_GE(id, 3);
  uint32_t header = new_global(128, 4);
  // The numbers are version 2, data version 7, one wad and no application data per directory
  // entry.
  call(game::fill_default_wad_header, {spec, 2, 7, 1, 0, header});
  // This first header only reserves the first 128 bytes. Its directory offset is still 0, because
  // the wad's length isn't known yet.
  ASSERT_EQ(call(game::write_wad_header, {uint32_t(id), header}), 1u);
  uint32_t wad = call(game::create_empty_wad);
  ASSERT_NE(wad, 0u);
  for (const wad_file::Entry& e : example.wads[0].entries)
    EXPECT_EQ(call(game::append_data_to_wad, {wad, e.tag, guest_bytes(e.data), uint32_t(e.data.size()), 0}), wad);
  // Each tag counts its 16-byte entry header and its data: 54 + 64 = 118.
  uint32_t length = call(game::calculate_wad_length, {header, wad});
  EXPECT_EQ(length, 118u);
  uint32_t directory = new_global(10, 4);
  // The directory entry says that the wad starts at 128, directly after the header, and runs for
  // its 118 bytes.
  call(game::set_indexed_directory_offset_and_length, {header, directory, 0, 128, length, 0});
  ASSERT_EQ(call(game::write_wad, {uint32_t(id), header, wad, 128}), 1u);
  // The directory follows the wad, at 128 + 118 = 246. The field has to be set before the header
  // is written again and before the directory goes out.
  Ref<game::wad_header>{header}.set(game::wad_header::directory_offset, int32_t(128 + length));
  ASSERT_EQ(call(game::write_wad_header, {uint32_t(id), header}), 1u);
  ASSERT_EQ(call(game::write_directorys, {uint32_t(id), header, directory}), 1u);
  call(game::close_wad_file, {uint32_t(id)});
  call(game::free_wad, {wad});

  const std::vector<uint8_t> written = host_bytes(home / "Example");
  ASSERT_EQ(written.size(), 256u);
  // The expected bytes come from a writer that shares no code with the game's, so an error made
  // alike in the game's writing and reading would still show.
  EXPECT_EQ(written, wad_file::build_file(example));
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(0)));

  // Read back through the game's reader: both forms.
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only" : "modifiable");
    uint32_t back = read_wad("Example", 0, read_only);
    ASSERT_NE(back, 0u);
    EXPECT_EQ(tags_of(back), tags_of(example.wads[0].entries));
    uint32_t header2 = new_global(128, 4);
    // The length calculation takes the size of an entry header from the file header, so the new
    // block gets a copy of the written one.
    std::memcpy(guest_ptr(header2), written.data(), 128);
    EXPECT_EQ(call(game::calculate_wad_length, {header2, back}), 118u);
    // The pointer returned is the second entry's own data pointer, not a copy, so it is good only
    // as long as the wad.
    EXPECT_EQ(call(game::extract_type_from_wad, {back, kPlyr, length_out}),
              Ref<game::tag_data>{Ref<game::wad_data>{back}.get(game::wad_data::tag_array)}[1].get(game::tag_data::data));
    EXPECT_EQ(guest_read32(length_out), 48u);
    call(game::free_wad, {back});
  }
}

// Checks the default header field by field for the three versions, with the longest name an FSSpec
// holds, and then with a length byte that is too large.
TEST_F(WadTest, DefaultHeadersByVersionAndTheFileName) {
  struct Case {
    int16_t version;
    int16_t entry_header, directory_base;
  };
  // 63 characters and the closing zero fill the 64-byte name field at offsets 4 to 67 exactly.
  const std::string long_name(63, 'n');
  for (const Case& k : {Case{2, 16, 10}, Case{1, 12, 8}, Case{0, 12, 8}}) {
    SCOPED_TRACE(k.version);
    uint32_t header = new_global(129, 4);
    // Filling with 0xEE shows up a field the routine forgot to set, and the 129th byte shows a
    // write past the header.
    std::memset(guest_ptr(header), 0xEE, 129);
    call(game::fill_default_wad_header, {spec_for(long_name), uint32_t(k.version), 3, 5, 74, header});
    wad_file::ParsedFile parsed;
    std::vector<uint8_t> bytes = read_guest(header, 128);
    // Offset 80 holds the length of an entry header and 82 that of a directory entry without
    // application data: 16 and 10 for version 2, 12 and 8 for the older ones.
    EXPECT_EQ(int16_t(wad_file::get_u16(bytes, 80)), k.entry_header);
    EXPECT_EQ(int16_t(wad_file::get_u16(bytes, 82)), k.directory_base);
    EXPECT_EQ(wad_file::get_u16(bytes, 2), 3u);
    EXPECT_EQ(wad_file::get_u16(bytes, 76), 5u);
    EXPECT_EQ(wad_file::get_u16(bytes, 78), 74u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[4])), long_name) << "63 characters and the zero";
    EXPECT_EQ(bytes[67], 0);
    // The checksum at 68 and the directory offset at 72 are among these. They start at 0 and are
    // filled in once the contents are known.
    for (size_t i : {68u, 72u, 84u}) EXPECT_EQ(wad_file::get_u32(bytes, i), 0u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 88, bytes.end()), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(guest_read8(header + 128), 0xEE) << "nothing past the header";
  }
  // A longer name than an FSSpec holds is cut to the field.
  uint32_t spec = spec_for("x");
  // The name's length byte lies after the 2-byte volume number and the 4-byte directory id. 200
  // would carry the copy far beyond the 64-byte field.
  guest_write8(spec + 6, 200);
  uint32_t header = new_global(129, 4);
  call(game::fill_default_wad_header, {spec, 2, 0, 1, 0, header});
  EXPECT_EQ(guest_read8(header + 67), 0);
  // The checksum field directly after the name must still be 0, so none of the long name spilled
  // into it.
  EXPECT_EQ(guest_read32(header + 68), 0u);
}

// Follows one wad through appending, replacing, measuring, looking up and release, with the free
// memory measured around it.
TEST_F(WadTest, WadsInMemoryGrowReplaceAndMeasure) {
  uint32_t wad = call(game::create_empty_wad);
  // Taken after the wad record exists. Once the wad is freed there is therefore more memory than
  // here: the 12-byte record occupies 16 bytes of the heap.
  const uint32_t before = free_memory();
  uint32_t header = new_global(128, 4);
  guest_write16(header, 1);  // version 1: 12-byte entry headers
  call(game::append_data_to_wad, {wad, kGraf, guest_bytes({1, 2, 3}), 3, 9});
  EXPECT_EQ(tags_of(wad), (std::vector<TagSeen>{{kGraf, {1, 2, 3}}}));
  call(game::append_data_to_wad, {wad, kPlyr, guest_bytes({4}), 1, 0});
  // The tag is already present, so its data and offset are replaced and the tag count stays at
  // two.
  call(game::append_data_to_wad, {wad, kGraf, guest_bytes({5, 6}), 2, 11});
  EXPECT_EQ(tags_of(wad), (std::vector<TagSeen>{{kGraf, {5, 6}}, {kPlyr, {4}}})) << "replaced in its place";
  Ref<game::tag_data> first = Ref<game::tag_data>{Ref<game::wad_data>{wad}.get(game::wad_data::tag_array)}[0];
  EXPECT_EQ(first.get(game::tag_data::offset), 11);
  EXPECT_EQ(call(game::calculate_wad_length, {header, wad}), 12u + 2 + 12 + 1);
  // extract: the first of two entries of one tag; nil and length 0 for an absent tag.
  Ref<game::tag_data>{Ref<game::wad_data>{wad}.get(game::wad_data::tag_array)}[1].set(game::tag_data::tag, kGraf);
  // 77 is neither expected length, so both the 2 and the later 0 must have been written by the
  // lookup.
  guest_write32(length_out, 77);
  EXPECT_EQ(call(game::extract_type_from_wad, {wad, kGraf, length_out}), first.get(game::tag_data::data));
  EXPECT_EQ(guest_read32(length_out), 2u);
  EXPECT_EQ(call(game::extract_type_from_wad, {wad, tag("none"), length_out}), 0u);
  EXPECT_EQ(guest_read32(length_out), 0u);
  call(game::free_wad, {wad});
  EXPECT_EQ(free_memory(), before + 16) << "every block back, the 12-byte wad too";
}

// A request the heap can't meet must reach alert_user with the memory error as its last argument.
// The recorder takes the alert's place so that the test can go on.
TEST_F(WadTest, AFailedAllocationWhileGrowingIsTheFatalAlert) {
  Recorded& alert = record(game::alert_user);
  uint32_t wad = call(game::create_empty_wad);
  // Just under 2^31, so still positive as a signed length but far more than the heap can give.
  uint32_t huge = 0x7FFFFFF0;
  // The source holds a single byte of data; only the stated length makes the allocation fail.
  call(game::append_data_to_wad, {wad, kGraf, guest_bytes({1}), huge, 0});
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(alert.calls[0].r[3], 0u);
  EXPECT_EQ(alert.calls[0].r[4], 128u);
  EXPECT_EQ(alert.calls[0].r[5], 14u);
  // -108 is memFullErr, passed on from the failed allocation.
  EXPECT_EQ(int16_t(alert.calls[0].r[6]), -108);
}

int g_writes = 0;
// The number of the write that fails, counted from 1.
int g_fail_at = 0;
// Stands in for FSWrite. The chosen call answers -34, the disk-full error, without writing; the
// others go to the handler saved under the "vh-test-" name, which the test must store first.
void counting_write(GuestContext& c) {
  if (++g_writes == g_fail_at) {
    c.r[3] = uint32_t(-34);
    return;
  }
  handler_registry().at("vh-test-FSWrite")(c);
}

TEST_F(WadTest, WriteWadStopsAtTheFirstFailedWrite) {
  handler_registry()["vh-test-FSWrite"] = handler_registry().at("FSWrite");
  replace_handler("FSWrite", counting_write);
  const uint32_t spec = spec_for("Broken");
  call(game::create_wadfile, {spec, tag("VHSa")});
  int16_t id = int16_t(call(game::open_wad_file_for_writing, {spec}));
  uint32_t header = new_global(128, 4);
  call(game::fill_default_wad_header, {spec, 2, 0, 1, 0, header});
  uint32_t wad = call(game::create_empty_wad);
  // Two tags of 4 bytes make four writes in all: entry header, data, entry header, data.
  for (uint32_t t : {kGraf, kPlyr}) call(game::append_data_to_wad, {wad, t, guest_bytes({1, 2, 3, 4}), 4, 0});
  // Reset directly before write_wad, so that no earlier write is counted.
  g_writes = 0;
  g_fail_at = 2;  // the first tag's data
  EXPECT_EQ(call(game::write_wad, {uint32_t(id), header, wad, 0}), 0u);
  EXPECT_EQ(g_writes, 2) << "nothing after the failure";
  // The File Manager's code is kept as it is, with error type 0. Type 1 is what the reading tests
  // expect for damaged contents.
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-34)));
  call(game::close_wad_file, {uint32_t(id)});
  handler_registry().erase("vh-test-FSWrite");
}

// ---- Reading ----------------------------------------------------------------------------

TEST_F(WadTest, HeadersAreCheckedBeforeAnythingElseIsRead) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    std::pair<int16_t, int16_t> error;
  };
  // Builds the worked example with another version number in its header, so that a refusal depends
  // on the version.
  auto with_version = [](int16_t version) {
    wad_file::File f = worked_example();
    f.version = version;
    return wad_file::build_file(f);
  };
  // Versions 0 to 2 are accepted. Others give the game's own error (1, 4), while a file too short
  // for the header gives the system's end-of-file error, -39.
  for (const Case& k : {Case{"version 0", with_version(0), true, {0, 0}},
                        Case{"version 1", with_version(1), true, {0, 0}},
                        Case{"version 2", with_version(2), true, {0, 0}},
                        Case{"version 3", with_version(3), false, {1, 4}},
                        Case{"version -1", with_version(-1), false, {1, 4}},
                        Case{"a 100-byte file", std::vector<uint8_t>(100, 0), false, {0, -39}}}) {
    SCOPED_TRACE(k.name);
    // The pending error is global, so what one case left behind would otherwise be read as the
    // next one's result.
    clear_error();
    put_file(home, "Header", k.bytes);
    int16_t id = open_for_reading("Header");
    bool ok = true;
    uint32_t header = read_header(id, &ok);
    EXPECT_EQ(ok, k.ok);
    EXPECT_EQ(pending(), k.error);
    // The name is a char pointer; comparing it as a string avoids comparing addresses.
    if (k.name == std::string("a 100-byte file")) {
      EXPECT_EQ(read_guest(header, 100), k.bytes) << "the bytes that were there";
    }
    call(game::close_wad_file, {uint32_t(int32_t(id))});
  }
  // An id that names no open file.
  clear_error();
  bool ok = true;
  read_header(40, &ok);
  EXPECT_FALSE(ok);
  // -51 is rfNumErr, the answer for a reference number that isn't open.
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-51)));
}

// Headers of versions 0 and 1 are given misleading size fields. The reader has to use 12-byte
// entry headers and 8-byte directory entries regardless, and add the 74 bytes of application data.
TEST_F(WadTest, VersionsZeroAndOneUseTheirOwnLengthsWhateverTheHeaderSays) {
  for (int16_t version : {0, 1}) {
    SCOPED_TRACE(version);
    wad_file::File f;
    f.version = version;
    f.entry_header_size = 99;      // not read for these versions
    f.directory_base_size = 77;
    f.application_data_size = 74;  // the map files' level data
    f.wads.push_back({0, {{kGraf, {1, 2, 3}, 0, {}, {}}, {kPlyr, {4, 5}, 0, {}, {}}}, wad_file::counting_bytes(74, 10)});
    // Both wads carry index 0, yet wad 1 is read below as the second one: in these versions the
    // position in the directory alone decides.
    f.wads.push_back({0, {{tag("obj "), wad_file::counting_bytes(20, 50), 0, {}, {}}}, wad_file::counting_bytes(74, 90)});
    put_file(home, "Old", wad_file::build_file(f));
    uint32_t header = 0;
    uint32_t wad = read_wad("Old", 1, true, &header);
    ASSERT_NE(wad, 0u);
    EXPECT_EQ(tags_of(wad), tags_of(f.wads[1].entries));
    call(game::free_wad, {wad});
    wad = read_wad("Old", 0, false);
    EXPECT_EQ(tags_of(wad), tags_of(f.wads[0].entries));
    call(game::free_wad, {wad});
    EXPECT_EQ(call(game::get_entry_header_length, {header}), 12u);
    EXPECT_EQ(call(game::get_directory_base_length, {header}), 8u);
    // A directory entry takes 8 + 74 = 82 bytes, so two wads need 164.
    EXPECT_EQ(call(game::get_size_of_directory_data, {header}), 2u * 82);

    // The directory in memory and each entry's application data.
    int16_t id = open_for_reading("Old");
    // Allocates a block for the whole directory. It belongs to the caller, which is why the test
    // disposes of it at the end.
    uint32_t directory = call(game::read_directory_data, {uint32_t(id), header});
    ASSERT_NE(directory, 0u);
    for (int16_t k = 0; k < 2; ++k) {
      uint32_t data = call(game::get_indexed_directory_data, {header, uint32_t(k), directory});
      // Application data follows the 8 fixed bytes of its entry: at +8 for the first wad and at
      // +90 for the second.
      EXPECT_EQ(data, directory + 82u * uint32_t(k) + 8);
      EXPECT_EQ(read_guest(data, 74), f.wads[size_t(k)].application_data);
    }
    run_import_dispose(directory);
    call(game::close_wad_file, {uint32_t(id)});
  }
}

// Version 2 directory entries carry an index, so a wad may lie anywhere in the directory. The test
// checks the right answer and also the order in which the entries are read.
TEST_F(WadTest, VersionTwoWadsAreFoundByTheirIndexNotTheirPlace) {
  wad_file::File f = worked_example();
  f.wads.clear();
  // The directory holds the indexes 2, 0, 1 in that order. Lengths and contents depend on the
  // index, so a wrong wad can't pass for the right one.
  for (int16_t index : {2, 0, 1})
    f.wads.push_back({index, {{tag("lvl "), wad_file::counting_bytes(size_t(10 + index), uint8_t(index)), 0, {}, {}}}, {}});
  put_file(home, "Three", wad_file::build_file(f));

  // Each lookup reads directory entries from the wanted position on, wrapping around.
  static std::vector<int32_t> positions;
  handler_registry()["vh-test-SetFPos"] = handler_registry().at("SetFPos");
  replace_handler("SetFPos", [](GuestContext& c) {
    // The third argument of SetFPos is the offset to move to.
    positions.push_back(int32_t(c.r[5]));
    handler_registry().at("vh-test-SetFPos")(c);
  });
  const int32_t directory_offset = int32_t(wad_file::get_u32(wad_file::build_file(f), 72));
  struct Case {
    int16_t index;
    std::vector<int32_t> positions_read;
  };
  // The search for index 2 starts at position 2, finds index 1 there, wraps to position 0 and
  // finds it. Index 0 starts at position 0, which holds 2, and is found at position 1.
  for (const Case& k : {Case{0, {0, 1}}, Case{1, {1, 2}}, Case{2, {2, 0}}}) {
    SCOPED_TRACE(k.index);
    int16_t id = open_for_reading("Three");
    uint32_t header = read_header(id);
    // Drops the seek made for the header, so only the directory lookup is recorded.
    positions.clear();
    uint32_t entry = new_global(10, 4);
    EXPECT_EQ(call(game::read_indexed_directory_data, {uint32_t(id), header, uint32_t(k.index), entry}), 0u);
    std::vector<int32_t> read;
    // Turns a file offset into a place in the directory, whose entries are 10 bytes each.
    for (int32_t p : positions) read.push_back((p - directory_offset) / 10);
    EXPECT_EQ(read, k.positions_read);
    uint32_t wad = call(game::read_indexed_wad_from_file, {uint32_t(id), header, uint32_t(k.index), 1});
    ASSERT_NE(wad, 0u);
    EXPECT_EQ(tags_of(wad)[0].data, wad_file::counting_bytes(size_t(10 + k.index), uint8_t(k.index)));
    call(game::free_wad, {wad});
    call(game::close_wad_file, {uint32_t(id)});
  }

  // An index the directory lacks is an end-of-file error, never another wad.
  int16_t id = open_for_reading("Three");
  uint32_t header = read_header(id);
  clear_error();
  // Three entries are present and none has index 3, so the search must end after one round.
  EXPECT_EQ(int16_t(call(game::size_of_indexed_wad, {uint32_t(id), header, 3, length_out})), -39);
  EXPECT_EQ(call(game::read_indexed_wad_from_file, {uint32_t(id), header, 3, 1}), 0u);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-39)));
  // So does an empty directory.
  guest_write16(header + 76, 0);
  EXPECT_EQ(int16_t(call(game::read_indexed_directory_data, {uint32_t(id), header, 0, new_global(10, 4)})), -39);
  // A header field never makes the lookup read past the 10-byte entry, in any version.
  guest_write16(header + 76, 3);
  // Claims a 200-byte directory entry, 20 times the real size.
  guest_write16(header + 82, 200);
  for (int16_t version : {2, -1}) {
    guest_write16(header, uint16_t(version));
    uint32_t entry = new_global(16, 4);
    // The entry takes 10 bytes. The 6 bytes after it serve as a guard and must keep their 0xAB.
    std::memset(guest_ptr(entry), 0xAB, 16);
    call(game::read_indexed_directory_data, {uint32_t(id), header, 0, entry});
    EXPECT_EQ(read_guest(entry + 10, 6), std::vector<uint8_t>(6, 0xAB)) << version;
  }
  call(game::close_wad_file, {uint32_t(id)});
  handler_registry().erase("vh-test-SetFPos");
}

// free_wad has to release three kinds of wad, which differ in who owns the tag data. Equal free
// memory before and after shows that nothing was left over.
TEST_F(WadTest, EveryFormOfWadGivesItsMemoryBack) {
  put_file(home, "Example", wad_file::build_file(worked_example()));
  int16_t id = open_for_reading("Example");
  uint32_t header = read_header(id);
  // Compared with the later values, this also needs new_global to take its blocks from outside the
  // heap FreeMem counts, since more globals are made before the last check.
  const uint32_t before = free_memory();
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only);
    uint32_t wad = call(game::read_indexed_wad_from_file, {uint32_t(id), header, 0, read_only});
    ASSERT_NE(wad, 0u);
    Ref<game::wad_data> w{wad};
    uint32_t raw = w.get(game::wad_data::raw_buffer);
    // raw_buffer tells the two forms apart: the read-only wad keeps the block read from the file,
    // while the modifiable one has none.
    EXPECT_EQ(raw != 0, read_only);
    if (read_only) {
      // In the read-only form the tag data points into the raw block, past the first 16-byte entry
      // header. Freeing the raw block on its own would leave these pointers dangling.
      EXPECT_EQ(Ref<game::tag_data>{w.get(game::wad_data::tag_array)}[0].get(game::tag_data::data), raw + 16);
    }
    call(game::free_wad, {wad});
    EXPECT_EQ(free_memory(), before);
  }
  // A flat block, inflated into a wad that owns it.
  call(game::close_wad_file, {uint32_t(id)});
  uint32_t flat = call(game::get_flat_data, {spec_for("Example"), 0, 0});
  ASSERT_NE(flat, 0u);
  uint32_t header2 = new_global(128, 4);
  uint32_t wad = call(game::inflate_flat_data, {flat, header2});
  ASSERT_NE(wad, 0u);
  // The inflated wad takes the flat block over as its raw buffer. free_wad releases both, so the
  // caller must not dispose of the block as well.
  EXPECT_EQ(Ref<game::wad_data>{wad}.get(game::wad_data::raw_buffer), flat);
  call(game::free_wad, {wad});
  EXPECT_EQ(free_memory(), before);
}

// Makes the two allocations of a read fail in turn, first the raw buffer and then the wad record.
// Each time the read must give nil and leave -108 pending.
TEST_F(WadTest, AllocationFailuresOfTheReadReportTheMemoryError) {
  put_file(home, "Example", wad_file::build_file(worked_example()));
  int16_t id = open_for_reading("Example");
  uint32_t header = read_header(id);
  const uint32_t before = free_memory();
  // No raw buffer: the Memory Manager's error.
  stand_in(game::level_transition_malloc, [](GuestContext& c) {
    set_mem_error(-108);
    c.r[3] = 0;
  });
  EXPECT_EQ(call(game::read_indexed_wad_from_file, {uint32_t(id), header, 0, 1}), 0u);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-108)));
  // No 12-byte wad record: the error is taken before the raw buffer's release clears it.
  stand_in(game::level_transition_malloc, [](GuestContext& c) { handler_registry().at("NewPtr")(c); });
  handler_registry()["vh-test-NewPtr"] = handler_registry().at("NewPtr");
  replace_handler("NewPtr", [](GuestContext& c) {
    // Only requests of exactly 12 bytes fail; the 118-byte raw buffer still gets its memory.
    if (c.r[3] == 12) {
      set_mem_error(-108);
      c.r[3] = 0;
      return;
    }
    handler_registry().at("vh-test-NewPtr")(c);
  });
  clear_error();
  EXPECT_EQ(call(game::read_indexed_wad_from_file, {uint32_t(id), header, 0, 1}), 0u);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-108)));
  EXPECT_EQ(free_memory(), before) << "the raw buffer released";
  call(game::close_wad_file, {uint32_t(id)});
  handler_registry().erase("vh-test-NewPtr");
}

// Reads both checksums through FSSpecs and asks whether a file has a given one. A file that can't
// be read counts as having checksum 0, so asking for 0 can't tell it from a readable file with
// that checksum.
TEST_F(WadTest, ChecksumFields) {
  wad_file::File f = worked_example();
  f.checksum = 0x12345678;
  f.parent_checksum = 0x9ABCDEF0;
  put_file(home, "Map", wad_file::build_file(f));
  put_file(home, "Short", std::vector<uint8_t>(100, 0));
  wad_file::File zero = worked_example();
  put_file(home, "Zero", wad_file::build_file(zero));
  struct Case {
    const char* name;
    uint32_t checksum, parent;
    std::vector<std::pair<uint32_t, bool>> has;  // checksum asked, answer
  };
  // Asking "Map" for its parent's checksum must answer false: only the file's own checksum counts
  // as a match.
  for (const Case& k : {Case{"Map", 0x12345678, 0x9ABCDEF0, {{0x12345678, true}, {0, false}, {0x9ABCDEF0, false}}},
                        Case{"Zero", 0, 0, {{0, true}, {1, false}}},
                        // Unreadable files read as checksum 0, and so have it.
                        Case{"Short", 0, 0, {{0, true}, {1, false}}},
                        Case{"Missing", 0, 0, {{0, true}, {1, false}}}}) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(call(game::read_wad_file_checksum, {spec_for(k.name)}), k.checksum);
    EXPECT_EQ(call(game::read_wad_file_parent_checksum, {spec_for(k.name)}), k.parent);
    for (auto [asked, answer] : k.has) EXPECT_EQ(call(game::wad_file_has_checksum, {spec_for(k.name), asked}) != 0, answer) << asked;
  }
  // The loop already left errors pending from the unreadable files, so they are cleared to tie -43
  // to this one call.
  clear_error();
  call(game::read_wad_file_checksum, {spec_for("Missing")});
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-43))) << "the failed open's error";
}

TEST_F(WadTest, AFailedDirectoryReadGivesNoBuffer) {
  wad_file::File f = worked_example();
  std::vector<uint8_t> bytes = wad_file::build_file(f);
  // The file has 256 bytes and the directory needs 10, so reading from 250 would run to 260.
  wad_file::put_u32(bytes, 72, 250);  // the directory runs past the end
  put_file(home, "Cut", bytes);
  int16_t id = open_for_reading("Cut");
  uint32_t header = read_header(id);
  const uint32_t before = free_memory();
  clear_error();
  EXPECT_EQ(call(game::read_directory_data, {uint32_t(id), header}), 0u);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-39)));
  // The buffer allocated for the directory is released again when the read fails.
  EXPECT_EQ(free_memory(), before);
  call(game::close_wad_file, {uint32_t(id)});
}

// ---- Damaged chains ---------------------------------------------------------------------

TEST_F(WadTest, DamagedChainsAreRefusedByEveryWalker) {
  struct Case {
    const char* name;
    std::vector<wad_file::Entry> entries;  // 20 bytes each: 16-byte headers, 4 bytes of data
    bool walk_refused;                     // count_raw_tags alone sees it (next offsets)
  };
  const std::vector<uint8_t> d = {1, 2, 3, 4};
  // With 4 bytes of data after a 16-byte header, the entries begin at 0, 20 and 40, which is what
  // the next offsets in the cases refer to.
  for (const Case& k : {
           Case{"a cycle: 0, 20, 40, back to 20", {{kGraf, d, 0, 20, {}}, {kPlyr, d, 0, 40, {}}, {kPlyr, d, 0, 20, {}}}, true},
           Case{"a next offset to itself", {{kGraf, d, 0, 20, {}}, {kPlyr, d, 0, 20, {}}}, true},
           Case{"a next offset backwards", {{kGraf, d, 0, 20, {}}, {kPlyr, d, 0, 4, {}}}, true},
           Case{"a next offset past the end", {{kGraf, d, 0, 400, {}}}, true},
           Case{"data past the end", {{kGraf, d, 0, {}, 100}}, false},
           Case{"a negative length", {{kGraf, d, 0, {}, -8}}, false},
       }) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> raw = wad_file::build_raw_wad(k.entries, 16);
    uint32_t header = new_global(128, 4);
    guest_write16(header, 2);
    // Tells the walkers to expect 16-byte entry headers, the size the raw chain is built with.
    guest_write16(header + 80, 16);
    uint32_t buffer = guest_bytes(raw);
    const uint32_t before = free_memory();
    // A count of 0 means the walk was refused. Wrong data lengths leave the next offsets intact,
    // so those two chains still give a count here.
    EXPECT_EQ(call(game::count_raw_tags, {buffer, uint32_t(raw.size())}) == 0, k.walk_refused);
    // The length calculation looks at the data lengths too and answers -1 for each of the damaged
    // chains.
    EXPECT_EQ(int32_t(call(game::calculate_raw_wad_length, {header, buffer, uint32_t(raw.size())})), -1);
    for (HostRoutine convert : {game::convert_wad_from_raw, game::convert_wad_from_raw_modifiable}) {
      clear_error();
      // The read-only converter takes one argument more than the modifiable one, so the two calls
      // are written separately.
      uint32_t wad = convert == game::convert_wad_from_raw
                         ? call(convert, {header, buffer, 0, uint32_t(raw.size())})
                         : call(convert, {header, buffer, uint32_t(raw.size())});
      EXPECT_EQ(wad, 0u);
      EXPECT_EQ(pending(), std::make_pair(int16_t(1), int16_t(4)));
      // A converter that refuses a chain must also give back whatever it had allocated by then.
      EXPECT_EQ(free_memory(), before);
    }
    // Through a file, as a level would be read.
    wad_file::File f = worked_example();
    // Lays the file out as header, damaged wad, directory. For the 60-byte cycle the directory
    // starts at 128 + 60 = 188.
    std::vector<uint8_t> file = wad_file::build_header(f, int32_t(128 + raw.size()), 1);
    file.insert(file.end(), raw.begin(), raw.end());
    std::vector<uint8_t> entry(10, 0);
    // The entry itself is correct: offset 128, the wad's length, and index 0 in the last two
    // bytes. Only the chain is damaged.
    wad_file::put_u32(entry, 0, 128);
    wad_file::put_u32(entry, 4, uint32_t(raw.size()));
    file.insert(file.end(), entry.begin(), entry.end());
    put_file(home, "Damaged", file);
    clear_error();
    EXPECT_EQ(read_wad("Damaged", 0, true), 0u);
    EXPECT_EQ(pending(), std::make_pair(int16_t(1), int16_t(4)));
    EXPECT_EQ(free_memory(), before);
  }
  // A well-formed chain whose first next offset is 0 has one entry.
  std::vector<uint8_t> one = wad_file::build_raw_wad({{kGraf, d, 0, {}, {}}}, 16);
  EXPECT_EQ(call(game::count_raw_tags, {guest_bytes(one), uint32_t(one.size())}), 1u);
}

// ---- Flat blocks ------------------------------------------------------------------------

TEST_F(WadTest, FlatBlocksCarryOneWadOfAFile) {
  // The file gets a second wad, so the flat block must pick out one of the two and not simply
  // carry the whole file.
  wad_file::File f = worked_example();
  f.checksum = 0x11223344;
  f.wads.push_back({1, {{tag("wad1"), {9, 9}, 0, {}, {}}}, {}});
  const std::vector<uint8_t> file = wad_file::build_file(f);
  put_file(home, "Map", file);
  // Leaves an old error pending on purpose, to show that a successful call clears it.
  game::game_error_type.set(1);
  game::game_error_code.set(5);
  uint32_t flat = call(game::get_flat_data, {spec_for("Map"), 0, 0});
  ASSERT_NE(flat, 0u);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(0))) << "a success leaves no error pending";
  EXPECT_EQ(guest_read32(flat), 0xDEADDEADu);
  // The total includes the 8 bytes of magic and length and the 128-byte file header: 136 + 118 =
  // 254.
  EXPECT_EQ(call(game::get_flat_data_length, {flat}), 118u + 136);
  EXPECT_EQ(read_guest(flat + 8, 128), std::vector<uint8_t>(file.begin(), file.begin() + 128));
  // The wad's bytes are carried unchanged from file offsets 128 to 245.
  EXPECT_EQ(read_guest(flat + 136, 118), std::vector<uint8_t>(file.begin() + 128, file.begin() + 246));

  uint32_t header = new_global(128, 4);
  uint32_t wad = call(game::inflate_flat_data, {flat, header});
  ASSERT_NE(wad, 0u);
  EXPECT_EQ(tags_of(wad), tags_of(f.wads[0].entries));
  // Inflating also fills the caller's header from the block, shown here by the checksum.
  EXPECT_EQ(guest_read32(header + 68), 0x11223344u);
  call(game::free_wad, {wad});

  // Failures: a missing file, a missing wad.
  EXPECT_EQ(call(game::get_flat_data, {spec_for("Nothing"), 0, 0}), 0u);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-43)));
  // The last argument is the wad's index; the file has only 0 and 1.
  EXPECT_EQ(call(game::get_flat_data, {spec_for("Map"), 0, 7}), 0u);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-39)));
}

// Builds flat blocks by hand and changes one property at a time: the magic, the stated total, or
// the bytes carried. A block that fails a check gives nil and the pending error (1, 4).
TEST_F(WadTest, BlocksFromAnotherPlayerAreCheckedBeforeUse) {
  // The chain takes 16 + 3 and 16 + 4 bytes, 39 together, so the whole block has 175.
  const std::vector<uint8_t> raw =
      wad_file::build_raw_wad({{kGraf, {1, 2, 3}, 0, {}, {}}, {kPlyr, {4, 5, 6, 7}, 0, {}, {}}}, 16);
  auto block = [&](uint32_t magic, int32_t total, std::vector<uint8_t> body) {
    std::vector<uint8_t> b = wad_file::build_header(worked_example(), 0, 1);
    // Makes room before the 128-byte header for the magic number and the total.
    b.insert(b.begin(), 8, 0);
    wad_file::put_u32(b, 0, magic);
    wad_file::put_u32(b, 4, uint32_t(total));
    b.insert(b.end(), body.begin(), body.end());
    // The block comes from NewPtr because a wad inflated from it takes it over, and free_wad will
    // dispose of it.
    uint32_t a = call_new_ptr(uint32_t(b.size()));
    std::memcpy(guest_ptr(a), b.data(), b.size());
    return a;
  };
  struct Case {
    const char* name;
    uint32_t magic;
    int32_t total;
    size_t cut;  // raw bytes carried
    bool ok;
  };
  // The fixed part alone is 136 bytes, so a total of 100 is impossible. In the last case 37 of the
  // 39 raw bytes are carried, and the second tag's data would end 2 bytes past the total.
  for (const Case& k : {Case{"whole", 0xDEADDEAD, int32_t(136 + raw.size()), raw.size(), true},
                        Case{"no magic", 0xDEADBEEF, int32_t(136 + raw.size()), raw.size(), false},
                        Case{"total below the fixed part", 0xDEADDEAD, 100, raw.size(), false},
                        Case{"chain past the total", 0xDEADDEAD, int32_t(136 + raw.size() - 2), raw.size() - 2, false}}) {
    SCOPED_TRACE(k.name);
    clear_error();
    uint32_t flat = block(k.magic, k.total, std::vector<uint8_t>(raw.begin(), raw.begin() + std::ptrdiff_t(k.cut)));
    uint32_t wad = call(game::inflate_flat_data, {flat, new_global(128, 4)});
    EXPECT_EQ(wad != 0, k.ok);
    if (wad) {
      EXPECT_EQ(tags_of(wad), (std::vector<TagSeen>{{kGraf, {1, 2, 3}}, {kPlyr, {4, 5, 6, 7}}}));
      call(game::free_wad, {wad});
    } else {
      EXPECT_EQ(pending(), std::make_pair(int16_t(1), int16_t(4)));
    }
  }
}

// ---- Patches and internal file ids ------------------------------------------------------

TEST_F(WadTest, PatchesChangeOnlyTheBytesTheyName) {
  Recorded& diagnostics = record(game::dprintf);
  const std::vector<uint8_t> graf = wad_file::counting_bytes(38, 1), plyr = wad_file::counting_bytes(48, 100);
  // Patching changes the wad in place, so each case starts with a new one.
  auto make_wad = [&]() {
    uint32_t wad = call(game::create_empty_wad);
    call(game::append_data_to_wad, {wad, kGraf, guest_bytes(graf), 38, 0});
    call(game::append_data_to_wad, {wad, kPlyr, guest_bytes(plyr), 48, 0});
    return wad;
  };
  uint32_t header = new_global(128, 4);
  guest_write16(header, 2);
  guest_write16(header + 80, 16);
  struct Case {
    const char* name;
    std::vector<wad_file::Entry> patch;
    std::vector<uint8_t> graf_after, plyr_after;
    size_t diagnostics;
  };
  std::vector<uint8_t> plyr_patched = plyr;
  // A patch at offset 2 with 4 bytes covers bytes 2 to 5 of the tag.
  std::memcpy(&plyr_patched[2], "\xA1\xA2\xA3\xA4", 4);
  std::vector<uint8_t> graf_end = graf;
  graf_end[37] = 0xEE;
  for (const Case& k : {
           // The graf tag has 38 bytes. One byte at offset 37 just fits, while two would end at
           // 39, so that entry is skipped with one diagnostic and the plyr entry after it still
           // applies.
           Case{"plyr at 2, 4 bytes", {{kPlyr, {0xA1, 0xA2, 0xA3, 0xA4}, 2, {}, {}}}, graf, plyr_patched, 0},
           Case{"the last byte of graf", {{kGraf, {0xEE}, 37, {}, {}}}, graf_end, plyr, 0},
           Case{"past the end of its tag", {{kGraf, {0xEE, 0xEE}, 37, {}, {}}, {kPlyr, {0xA1, 0xA2, 0xA3, 0xA4}, 2, {}, {}}},
                graf, plyr_patched, 1},
           Case{"a negative offset", {{kGraf, {0xEE}, -1, {}, {}}}, graf, plyr, 1},
           Case{"a tag the wad lacks", {{tag("none"), {1}, 0, {}, {}}}, graf, plyr, 1},
       }) {
    SCOPED_TRACE(k.name);
    // The recorder keeps its calls across the loop, so it is emptied to count for this case alone.
    diagnostics.calls.clear();
    uint32_t wad = make_wad();
    std::vector<uint8_t> raw = wad_file::build_raw_wad(k.patch, 16);
    call(game::patch_wad_from_raw, {header, guest_bytes(raw), wad, uint32_t(raw.size())});
    std::vector<TagSeen> seen = tags_of(wad);
    EXPECT_EQ(seen[0].data, k.graf_after);
    EXPECT_EQ(seen[1].data, k.plyr_after);
    EXPECT_EQ(diagnostics.calls.size(), k.diagnostics);
    call(game::free_wad, {wad});
  }
  // A patch whose chain is damaged changes nothing.
  std::vector<uint8_t> raw = wad_file::build_raw_wad({{kPlyr, {0xA1}, 0, 0, {}}}, 16);
  wad_file::put_u32(raw, 4, 0);
  // The chain is only 16 + 1 = 17 bytes long, so a value of 500 in the entry's header points well
  // outside it.
  wad_file::put_u32(raw, 8, 500);
  uint32_t wad = make_wad();
  clear_error();
  call(game::patch_wad_from_raw, {header, guest_bytes(raw), wad, uint32_t(raw.size())});
  EXPECT_EQ(tags_of(wad)[1].data, plyr);
  EXPECT_EQ(pending(), std::make_pair(int16_t(1), int16_t(4)));
  call(game::free_wad, {wad});
}

TEST_F(WadTest, InternalFileIdsReadTheBaseFileThenItsPatchFiles) {
  Recorded& diagnostics = record(game::dprintf);
  wad_file::File base = worked_example();
  put_file(home, "Base", wad_file::build_file(base));
  // The patch file's wad of the same index applies, laid out by its own header (a
  // version-1 file here would have no patch offsets).
  wad_file::File patch = worked_example();
  // The patch file stores index 1 before index 0. Its 0x55 for graf belongs to wad 1 and must not
  // show up when wad 0 is read.
  patch.wads = {{1, {{kGraf, {0x55}, 0, {}, {}}}, {}}, {0, {{kPlyr, {0xA1, 0xA2}, 3, {}, {}}}, {}}};
  put_file(home, "Patch", wad_file::build_file(patch));
  // The record is a 16-bit count followed by that many FSSpecs, 2 + 3 * 70 = 212 bytes. It comes
  // from the heap because closing the id disposes of it.
  uint32_t record_address = call_new_ptr(2 + 3 * 70);
  guest_write16(record_address, 3);
  write_fsspec(record_address + 2, HostFSSpec{kGameVRefNum, home_id, "Base"});
  write_fsspec(record_address + 72, HostFSSpec{kGameVRefNum, home_id, "Patch"});
  write_fsspec(record_address + 142, HostFSSpec{kGameVRefNum, home_id, "Gone"});
  const uint32_t table = guest_read32(toc_address(30636));
  // Internal id -n uses slot n - 1 of a table of 4-byte pointers, so -3 lies at table + 8.
  guest_write32(table + 4 * 2, record_address);  // internal id -3

  uint32_t header = new_global(128, 4);
  // A negative id goes through the same calls as an open file.
  ASSERT_EQ(call(game::read_wad_header, {uint32_t(-3), header}), 1u);
  uint32_t wad = call(game::read_indexed_wad_from_file, {uint32_t(-3), header, 0, 1});
  ASSERT_NE(wad, 0u);
  std::vector<uint8_t> plyr = wad_file::counting_bytes(48, 100);
  // The patch writes its two bytes from offset 3 of plyr; the rest stays as in the base file.
  plyr[3] = 0xA1;
  plyr[4] = 0xA2;
  EXPECT_EQ(tags_of(wad)[1].data, plyr);
  EXPECT_EQ(tags_of(wad)[0].data, wad_file::counting_bytes(38, 1));
  ASSERT_EQ(diagnostics.calls.size(), 2u) << "the failed open, then the missing patch file";
  EXPECT_EQ(diagnostics.calls[1].r[3], toc_address(22168));
  // 142 is the third FSSpec's place in the record, and 6 more bytes lead to its name, which the
  // diagnostic shows.
  EXPECT_EQ(diagnostics.calls[1].r[4], record_address + 142 + 6);
  call(game::free_wad, {wad});

  // The member files are never left open; closing the id gives its record back.
  EXPECT_EQ(find_open_file(3), nullptr);
  EXPECT_EQ(call(game::get_internal_data_for_file_id, {uint32_t(-3)}), record_address);
  const uint32_t before = free_memory();
  call(game::close_wad_file, {uint32_t(-3)});
  // The slot is cleared as well, so the id no longer leads to the released record.
  EXPECT_EQ(guest_read32(table + 8), 0u);
  EXPECT_GT(free_memory(), before);

  // A set whose base file cannot be opened: the read answers -51 and nothing is closed.
  uint32_t missing = call_new_ptr(72);
  guest_write16(missing, 1);
  write_fsspec(missing + 2, HostFSSpec{kGameVRefNum, home_id, "Gone"});
  // Slot 0 of the table, which is internal id -1.
  guest_write32(table, missing);
  Recorded& closes = record(game::close_wad_file);
  clear_error();
  EXPECT_EQ(call(game::read_wad_header, {uint32_t(-1), header}), 0u);
  // The caller sees the bad reference number error instead of the -43 that opening a missing file
  // gives elsewhere.
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-51)));
  EXPECT_TRUE(closes.calls.empty());
}

}  // namespace

}  // namespace VH_TEST_UNIT
