// The folder-tree file search over a temporary tree, the searches by checksum and by
// date, and the helpers of the file module.
#include <chrono>

#include "files_fixture.h"
#include "storage/resource_fork.h"

namespace VH_TEST_UNIT {

namespace {

using wad_file::tag;

const uint32_t kMap = tag("VHMp"), kText = tag("TEXT");

// Each test builds files under home, fills the one guest record through search(), and calls the
// game's routine with the record's address. Results come back in the record's count and in a
// buffer of FSSpecs.
struct SearchTest : FilesTest {
  // One 32-byte record serves the whole test, so a second search() call overwrites what the first
  // one set, and a Ref from the first call then shows the new contents.
  uint32_t record_address = 0;
  void SetUp() override {
    FilesTest::SetUp();
    record_address = new_global(32, 4);
  }
  int32_t dir_of(const fs::path& folder) { return vfs_dir_id_for_path(kGameVRefNum, folder); }
  // A search record in guest memory.
  Ref<game::file_search_record> search(uint16_t flags, uint32_t type, int32_t directory, int16_t capacity,
                                       uint32_t buffer, uint32_t callback = 0, uint32_t data = 0) {
    Ref<game::file_search_record> r{record_address};
    // Clearing first keeps a field set by an earlier search, such as search_type, from leaking
    // into the next one. Tests that need such a field set it after this call.
    std::memset(guest_ptr(record_address), 0, 32);
    r.set(game::file_search_record::flags, flags);
    r.set(game::file_search_record::vrefnum, kGameVRefNum);
    r.set(game::file_search_record::directory_id, directory);
    r.set(game::file_search_record::type_to_find, type);
    r.set(game::file_search_record::buffer, buffer);
    r.set(game::file_search_record::max_matches, capacity);
    r.set(game::file_search_record::callback, callback);
    r.set(game::file_search_record::user_data, data);
    // A value the search would not produce here: a count still at 77 means the routine never wrote
    // it, while 0 means it ran and found nothing.
    r.set(game::file_search_record::count, 77);
    return r;
  }
  std::vector<std::string> names_in(uint32_t buffer, int count) {
    std::vector<std::string> names;
    // FSSpecs lie 70 bytes apart, so entry 2 starts at buffer + 140.
    for (int i = 0; i < count; ++i) names.push_back(read_fsspec(buffer + 70 * uint32_t(i)).name);
    return names;
  }
  // A wad file with a checksum.
  void put_wad(const fs::path& folder, const std::string& name, uint32_t checksum, uint32_t type = kMap) {
    wad_file::File f;
    f.checksum = checksum;
    // One wad with a single one-byte tag is enough, since the searches look only at the header's
    // checksum.
    f.wads.push_back({0, {{tag("graf"), {1}, 0, {}, {}}}, {}});
    put_file(folder, name, wad_file::build_file(f), type);
  }
  // The folder list 'STR#' in a resource file at the back of the chain.
  void folder_list(const std::vector<std::string>& folders) {
    // The 'STR#' layout is a big-endian 16-bit count followed by Pascal strings. The single folder
    // ":Maps:" gives 0, 1, 6 and then its six characters.
    std::vector<uint8_t> list{uint8_t(folders.size() >> 8), uint8_t(folders.size())};
    for (const std::string& s : folders) {
      list.push_back(uint8_t(s.size()));
      list.insert(list.end(), s.begin(), s.end());
    }
    ResourceEntry e;
    e.type = tag("STR#");
    // The same id the tests pass to the checksum and date searches as their folder list.
    e.id = 138;
    e.data = list;
    int16_t refnum = new_file_refnum();
    res_append_system_file(refnum, "Lists", {e});
    res_use_file(refnum);
  }
};

int g_catalog_calls = 0;
// Counts a catalog call and passes it on to the handler saved under the "vh-test-" name. The test
// must store that copy before it replaces the handler, or the lookup here throws.
void counting_catalog(GuestContext& c) {
  ++g_catalog_calls;
  handler_registry().at("vh-test-PBGetCatInfoSync")(c);
}

// The search has room for one FSSpec, and the match lies two folders down. "later" and "zz map"
// also have the wanted type, so a walk that failed to stop would make further catalog calls.
TEST_F(SearchTest, ACapacityOfOneEndsTheWalkAtTheFirstMatchHoweverDeep) {
  put_file(home / "A folder" / "B folder", "deep", {1}, kMap);
  put_file(home / "A folder", "later", {1}, kMap);
  put_file(home, "zz map", {1}, kMap);
  // The original is copied to a second name first, because after the replacement its own name
  // leads to the counter.
  handler_registry()["vh-test-PBGetCatInfoSync"] = handler_registry().at("PBGetCatInfoSync");
  replace_handler("PBGetCatInfoSync", counting_catalog);
  g_catalog_calls = 0;
  uint32_t buffer = new_global(70, 4);
  auto r = search(game::kSearchRecurse, kMap, home_id, 1, buffer);
  EXPECT_EQ(call(game::find_files, {r.address}), 0u);
  EXPECT_EQ(r.get(game::file_search_record::count), 1);
  EXPECT_EQ(read_fsspec(buffer).name, "deep");
  EXPECT_EQ(read_fsspec(buffer).parent_id, dir_of(home / "A folder" / "B folder"));
  EXPECT_EQ(g_catalog_calls, 3) << "A folder, B folder, deep; nothing after the match";
  // The saved copy is an extra registry entry that this test added, so the test removes it as
  // well.
  handler_registry().erase("vh-test-PBGetCatInfoSync");
}

// Runs the same tree with and without recursion. With kSearchRecurse a folder is only entered;
// without it, kAnyFileType returns the folders at the top level as entries of their own.
TEST_F(SearchTest, FoldersAreWalkedAndNeverReturnedWhenDescending) {
  put_file(home / "Maps", "one", {1}, kMap);
  put_file(home / "Maps" / "More", "two", {1}, kText);
  put_file(home, "three", {1}, kText);
  fs::create_directories(home / "Empty");
  struct Case {
    uint16_t flags;
    uint32_t type;
    std::vector<std::string> found;
  };
  // Catalog order: "More" comes before "one" inside "Maps".
  for (const Case& k : {Case{game::kSearchRecurse, game::kAnyFileType, {"two", "one", "three"}},
                        Case{game::kSearchRecurse, kText, {"two", "three"}},
                        Case{0, game::kAnyFileType, {"Empty", "Maps", "three"}},
                        Case{0, kMap, {}}}) {
    SCOPED_TRACE(k.flags);
    uint32_t buffer = new_global(70 * 10, 4);
    auto r = search(k.flags, k.type, home_id, 10, buffer);
    EXPECT_EQ(call(game::find_files, {r.address}), 0u);
    EXPECT_EQ(names_in(buffer, r.get(game::file_search_record::count)), k.found);
  }
  // An empty folder: nothing, no error.
  auto r = search(game::kSearchRecurse, game::kAnyFileType, dir_of(home / "Empty"), 10, new_global(70, 4));
  // Calls the walker directly with the folder as its second argument. The 77 from search()
  // survives, so resetting the count is the work of find_files.
  EXPECT_EQ(call(game::enumerate_files, {r.address, uint32_t(dir_of(home / "Empty"))}), 0u);
  EXPECT_EQ(r.get(game::file_search_record::count), 77) << "enumerate_files alone leaves the count";
  EXPECT_EQ(call(game::find_files, {r.address}), 0u);
  EXPECT_EQ(r.get(game::file_search_record::count), 0);
  // A catalog error other than the end of a folder ends the walk at every level.
  static int calls = 0;
  // The counter is static because the handler lambda captures nothing, so it is set to 0 here in
  // case the test runs more than once in a process.
  calls = 0;
  handler_registry()["vh-test-PBGetCatInfoSync"] = handler_registry().at("PBGetCatInfoSync");
  replace_handler("PBGetCatInfoSync", [](GuestContext& c) {
    if (++calls == 4) {
      // -36 is ioErr. It must reach the caller, unlike the error that merely marks the end of a
      // folder.
      c.r[3] = uint32_t(-36);
      return;
    }
    handler_registry().at("vh-test-PBGetCatInfoSync")(c);
  });
  r = search(game::kSearchRecurse, game::kAnyFileType, home_id, 10, new_global(700, 4));
  EXPECT_EQ(int16_t(call(game::find_files, {r.address})), -36);
  EXPECT_EQ(calls, 4) << "Empty, its end, Maps, then the failure inside Maps";
  EXPECT_EQ(game::search_error.get(), -36);
  handler_registry().erase("vh-test-PBGetCatInfoSync");
}

// The files are created out of order, and the search allocates its own buffer with room for 8
// entries. Three matches must leave it sorted and cut down to 3 * 70 = 210 bytes.
TEST_F(SearchTest, AnAllocatedBufferIsSortedByNameAndFitted) {
  for (const char* name : {"beta", "Alpha", "gamma"}) put_file(home / "Sorted", name, {1}, kText);
  static std::vector<uint32_t> sizes;
  sizes.clear();
  handler_registry()["vh-test-SetPtrSize"] = handler_registry().at("SetPtrSize");
  replace_handler("SetPtrSize", [](GuestContext& c) {
    // The second argument of SetPtrSize is the new size. Recording it shows both that the buffer
    // is resized once and to what size.
    sizes.push_back(c.r[4]);
    handler_registry().at("vh-test-SetPtrSize")(c);
  });
  // The buffer field goes in as 0 because kSearchAllocateBuffer makes the search fill it in; the
  // test reads the address back from the record.
  auto r = search(game::kSearchAllocateBuffer | game::kSearchSortByName, kText, dir_of(home / "Sorted"), 8, 0);
  EXPECT_EQ(call(game::find_files, {r.address}), 0u);
  uint32_t buffer = r.get(game::file_search_record::buffer);
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(names_in(buffer, r.get(game::file_search_record::count)),
            (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(sizes, std::vector<uint32_t>{3 * 70});
  handler_registry().erase("vh-test-SetPtrSize");
  // The comparison takes the addresses of two FSSpecs: "Alpha" against "beta" is negative, and an
  // entry against itself is 0.
  EXPECT_LT(int16_t(call(game::alphabetical_names, {buffer, buffer + 70})), 0);
  EXPECT_EQ(int16_t(call(game::alphabetical_names, {buffer, buffer})), 0);
}

// One callback serves both modes. It records its two arguments and then answers, so the test can
// tell what was offered from what was kept.
TEST_F(SearchTest, CallbacksFilterOrReport) {
  for (const char* name : {"a", "b", "c"}) put_file(home, name, {1}, kText);
  static std::vector<std::pair<std::string, uint32_t>> seen;
  seen.clear();
  add_routine(kTestCode, [](GuestContext& c) {
    // The arguments are recorded before the answer is stored, since r3 carries both the first
    // argument and the result.
    seen.emplace_back(read_fsspec(c.r[3]).name, c.r[4]);
    // For "b" the answer is 0x100, whose low byte is 0, so the file is rejected although the whole
    // register is non-zero.
    c.r[3] = read_fsspec(c.r[3]).name == "b" ? 0x100 : 0x1;  // only the low byte counts
  }, "test_callback");
  uint32_t vector = new_vector(kTestCode);
  uint32_t buffer = new_global(70 * 4, 4);
  // Mode 0: collected when the callback answers non-zero.
  auto r = search(0, kText, home_id, 4, buffer, vector, 0xCAFE);
  EXPECT_EQ(call(game::find_files, {r.address}), 0u);
  EXPECT_EQ(names_in(buffer, r.get(game::file_search_record::count)), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].second, 0xCAFEu);
  // Mode 1, with the catalog block as the second argument: everything reported, nothing kept.
  seen.clear();
  r = search(game::kSearchCallbackGetsCatalog, kText, home_id, 4, buffer, vector, 0xCAFE);
  // Set after search(), which clears the record and would otherwise put the mode back to 0.
  r.set(game::file_search_record::search_type, 1);
  EXPECT_EQ(call(game::find_files, {r.address}), 0u);
  // The callback still answers 1 for "a" and "c", so a count of 0 shows that mode 1 ignores the
  // answer.
  EXPECT_EQ(r.get(game::file_search_record::count), 0);
  ASSERT_EQ(seen.size(), 3u);
  // The catalog block's address takes the place of the user data 0xCAFE.
  EXPECT_EQ(seen[2].second, game::search_catalog_block.address);
}

TEST_F(SearchTest, ChecksumSearchesTheApplicationsTreeThenTheFolderList) {
  // ":Nowhere:" does not exist and must not stop the search. "::Elsewhere:" goes up one level from
  // the application's folder, which is the only way to reach "Far Map".
  folder_list({":Nowhere:", "::Elsewhere:"});
  put_wad(home / "Maps" / "Deep", "Sub Map", 0xAAAA0001);
  put_wad(home, "Other Map", 0xAAAA0002);
  put_wad(home.parent_path() / "Elsewhere", "Far Map", 0xAAAA0003);
  // 100 bytes are too few for the 128-byte header, so no checksum can be read from it.
  put_file(home, "Broken Map", std::vector<uint8_t>(100, 0), kMap);
  struct Case {
    uint32_t checksum;
    bool found;
    std::string name;
  };
  for (const Case& k : {Case{0xAAAA0001, true, "Sub Map"}, Case{0xAAAA0002, true, "Other Map"},
                        Case{0xAAAA0003, true, "Far Map"}, Case{0xAAAA0004, false, ""},
                        Case{0, true, "Broken Map"}}) {  // unreadable: its checksum reads as 0
    SCOPED_TRACE(k.checksum);
    uint32_t answer = new_global(70, 4);
    EXPECT_EQ(call(game::find_wad_file_that_has_checksum, {answer, kMap, 138, k.checksum}) != 0, k.found);
    if (k.found) {
      EXPECT_EQ(read_fsspec(answer).name, k.name);
    }
  }
}

TEST_F(SearchTest, TheTreeIsSearchedBeforeTheFolderList) {
  folder_list({":Maps:"});
  // This file lies in the application's tree and also in the listed folder. The answer alone would
  // not tell which pass found it, hence the recorder on countstr.
  put_wad(home / "Maps", "Sub Map", 0xAAAA0001);
  Recorded& lists = record(game::countstr, 1);
  uint32_t answer = new_global(70, 4);
  EXPECT_EQ(call(game::find_wad_file_that_has_checksum, {answer, kMap, 138, 0xAAAA0001}), 1u);
  EXPECT_TRUE(lists.calls.empty());
  // A failed search is shown and answers false.
  Recorded& diagnostics = record(game::dprintf);
  // Each catalog call now fails with ioErr, so the directory search has no listing to work from.
  replace_handler("PBGetCatInfoSync", [](GuestContext& c) { c.r[3] = uint32_t(-36); });
  EXPECT_EQ(call(game::find_wad_file_with_checksum_in_directory, {answer, uint32_t(kGameVRefNum), uint32_t(home_id), kMap, 1}), 0u);
  ASSERT_EQ(diagnostics.calls.size(), 1u);
  // The diagnostic's first argument is its format string from the table of contents, and the
  // second is the error code.
  EXPECT_EQ(diagnostics.calls[0].r[3], toc_address(22108));
  EXPECT_EQ(int32_t(diagnostics.calls[0].r[4]), -36);
}

TEST_F(SearchTest, TheDateSearchMatchesTheCatalogsModificationDate) {
  // An empty list limits the search to the application's tree.
  folder_list({});
  using namespace std::chrono;
  auto set_date = [&](const fs::path& p, int64_t unix_seconds) {
    // The file clock's epoch depends on the platform, so the Unix time is converted through
    // sys_time instead of being counted directly.
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(sys_seconds{seconds{unix_seconds}}));
  };
  put_file(home, "Shapes A", {1}, tag("shp2"));
  put_file(home / "Data", "Shapes B", {1}, tag("shp2"));
  // Shares its date with "Shapes B", while "Shapes A" shares the type. Only a search that checks
  // both finds the right file.
  put_file(home / "Data", "Other type", {1}, kText);
  set_date(home / "Shapes A", 900000000);
  set_date(home / "Data" / "Shapes B", 900000500);
  set_date(home / "Data" / "Other type", 900000500);
  // Mac dates count from 1904, 2082844800 seconds before the Unix epoch. The sum, 2982845300,
  // needs the unsigned 32-bit range.
  const uint32_t mac_b = uint32_t(900000500u + 2082844800u);
  uint32_t answer = new_global(70, 4);
  EXPECT_EQ(call(game::find_file_with_modification_date, {answer, tag("shp2"), 138, mac_b}), 1u);
  EXPECT_EQ(read_fsspec(answer).name, "Shapes B");
  EXPECT_EQ(game::wanted_modification_date.get(), mac_b);
  // One second off is no match: the dates are compared exactly.
  EXPECT_EQ(call(game::find_file_with_modification_date, {answer, kText, 138, mac_b - 1}), 0u);
}

TEST_F(SearchTest, AFolderLinkLoopingBackEndsTheWalk) {
  put_file(home / "Loop", "file", {1}, kText);
  std::error_code ec;
  // "Back" points to the folder that contains "Loop", so the walk could descend through Loop and
  // Back without end.
  fs::create_directory_symlink(home, home / "Loop" / "Back", ec);
  ASSERT_FALSE(ec) << ec.message();
  handler_registry()["vh-test-PBGetCatInfoSync"] = handler_registry().at("PBGetCatInfoSync");
  replace_handler("PBGetCatInfoSync", counting_catalog);
  g_catalog_calls = 0;
  // No file has the type "none", so the capacity of one can't end the walk early; only the depth
  // limit can.
  auto r = search(game::kSearchRecurse, tag("none"), home_id, 1, new_global(70, 4));
  EXPECT_EQ(call(game::find_files, {r.address}), 0u);
  EXPECT_EQ(r.get(game::file_search_record::count), 0);
  // Each level of the loop lists Loop (Back, file), then its end: 16 levels at most.
  EXPECT_LE(g_catalog_calls, 16 * 4);
  handler_registry().erase("vh-test-PBGetCatInfoSync");
}

// Adds the name to a file made by the game's create_file, then reads the fork back from the host
// side. The remaining cases are a file without a fork and a file that doesn't exist.
TEST_F(SearchTest, TheApplicationNameGoesIntoTheDocumentsResourceFork) {
  uint32_t name = new_global(256, 4);
  write_str255(name, "Vexhold");
  ASSERT_EQ(call(game::create_file, {spec_for("Saved"), tag("VHSa")}), 0u);
  EXPECT_EQ(call(game::add_application_name_to_fsspec, {spec_for("Saved"), name}), 0u);
  std::vector<uint8_t> bytes;
  int16_t ref = res_open_file(home / "Saved");
  ASSERT_GT(ref, 0);
  EXPECT_TRUE(res_get_bytes(tag("STR "), -16396, bytes));
  // The resource holds a Pascal string: the length byte 7 and then the seven characters.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 'V', 'e', 'x', 'h', 'o', 'l', 'd'}));
  res_close_file(ref);
  // Without a fork at all the open answers -39 and nothing is added.
  put_file(home, "Bare", {1}, tag("VHSa"));
  EXPECT_EQ(int16_t(call(game::add_application_name_to_fsspec, {spec_for("Bare"), name})), -39);
  EXPECT_FALSE(fs::exists(home / "Bare.rsrc"));
  // -43 is fnfErr, which tells a missing file apart from a file that has no fork.
  EXPECT_EQ(int16_t(call(game::add_application_name_to_fsspec, {spec_for("Nothing"), name})), -43);
}

TEST_F(SearchTest, SmallHelpers) {
  fs::create_directories(home / "Folder");
  uint32_t folder = spec_for("Folder"), id = new_global(4, 4);
  EXPECT_EQ(call(game::get_directories_parID, {folder, id}), 0u);
  // Despite the routine's name, the id written is that of the folder itself, not of its parent.
  EXPECT_EQ(int32_t(guest_read32(id)), dir_of(home / "Folder"));
  uint32_t app = new_global(70, 4);
  EXPECT_EQ(call(game::get_application_filedesc, {app}), 0u);
  EXPECT_EQ(read_fsspec(app).name, "Vexhold");
  set_mem_error(-108);
  EXPECT_EQ(int16_t(call(game::memory_error)), -108);
  // Puts the shared memory error back so that later code doesn't see a failure that never
  // happened.
  set_mem_error(0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
