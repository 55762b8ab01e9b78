// File access: creating, opening and closing, positioned reads and writes, the
// Preferences folder, internal file ids, and the writers' whole-file replacement.
#include <algorithm>

#include "files_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using wad_file::tag;

// Adds to the shared file fixture two checks of a file's metadata that go through the host's file
// layer instead of the game's own routines, so the tests below judge what the game wrote by a
// separate path.
struct AccessTest : FilesTest {
  // Finder type and creator of a file of the application's folder.
  std::pair<uint32_t, uint32_t> finder_info(const std::string& name) {
    // A name with no entry gives {0, 0}, so a comparison with a real type and creator fails as an
    // ordinary expectation instead of reading through an empty optional.
    std::optional<VfsEntry> e = vfs_find_entry(kGameVRefNum, home_id, name);
    if (!e) return {0, 0};
    return {e->type, e->creator};
  }
  // Opens the resource fork, finds it by reference number in the list of open files, counts its
  // entries and closes it again. A fork that can't be opened gives size_t(-1), which keeps it
  // distinct from a valid fork with no resources, whose count is 0.
  size_t resource_count(const std::string& name) {
    int16_t ref = res_open_file(home / name);
    if (ref < 0) return size_t(-1);
    size_t n = 0;
    for (const OpenResourceFile& f : res_open_files())
      if (f.refnum == ref) n = f.entries.size();
    res_close_file(ref);
    return n;
  }
};

TEST_F(AccessTest, CreatingAFileReplacesBothForks) {
  // Both forks start with contents, and the side file is deliberately not a valid resource fork.
  // An empty data fork and a count of 0 below can therefore only come from create_file having
  // replaced the two of them.
  put_file(home, "Save", {1, 2, 3}, tag("TEXT"), tag("ttxt"));
  write_file(home / "Save.rsrc", "not a resource fork");
  EXPECT_EQ(call(game::create_file, {spec_for("Save"), tag("VHSa")}), 0u);
  EXPECT_TRUE(host_bytes(home / "Save").empty());
  EXPECT_EQ(resource_count("Save"), 0u) << "an empty resource fork";
  EXPECT_EQ(finder_info("Save"), std::make_pair(tag("VHSa"), game::kGameCreator));
  // create_wadfile is the same.
  EXPECT_EQ(call(game::create_wadfile, {spec_for("Fresh"), tag("pref")}), 0u);
  EXPECT_EQ(finder_info("Fresh"), std::make_pair(tag("pref"), game::kGameCreator));

  // A failed delete (other than a missing file) creates nothing.
  replace_handler("FSpDelete", [](GuestContext& c) { c.r[3] = uint32_t(-47); });
  // The stub answers in place of a real delete, so the test needs no file named Other. The error
  // must come back unchanged, and the check after it shows that creation stopped there.
  EXPECT_EQ(int16_t(call(game::create_file, {spec_for("Other"), tag("VHSa")})), -47);
  EXPECT_FALSE(fs::exists(home / "Other"));
}

TEST_F(AccessTest, OpensReportTheirFailureAsThePendingError) {
  Recorded& diagnostics = record(game::dprintf);
  put_file(home, "Map", {9, 8, 7});
  // Both open routines go through the same steps. The pending error and the recorded diagnostics
  // are cleared on each pass, so the second routine can't pass on what the first one left.
  for (HostRoutine open : {game::open_file_for_reading, game::open_file_for_writing}) {
    clear_error();
    diagnostics.calls.clear();
    uint32_t spec = spec_for("Missing");
    EXPECT_EQ(int16_t(call(open, {spec})), -1);
    // The routine itself answers only -1; the File Manager's code, -43 for a missing file, is
    // found in the pending error.
    EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-43)));
    ASSERT_EQ(diagnostics.calls.size(), 1u);
    const GuestContext& d = diagnostics.calls[0];
    EXPECT_EQ(d.r[3], toc_address(26540));
    // In an FSSpec the name follows a 2-byte volume number and a 4-byte folder id, hence the
    // offset of 6.
    EXPECT_EQ(d.r[4], spec + 6);
    EXPECT_EQ(int32_t(d.r[5]), -1) << "the volume";
    EXPECT_EQ(int32_t(d.r[6]), home_id);
    EXPECT_EQ(int32_t(d.r[7]), -43);

    int16_t id = int16_t(call(open, {spec_for("Map")}));
    EXPECT_GE(id, 3);
    // One comparison covers both passes: the file must be writable when opened for writing and
    // must not be when opened for reading.
    EXPECT_EQ(find_open_file(id)->writable, open == game::open_file_for_writing);
    EXPECT_EQ(call(game::close_file, {uint32_t(id)}), 0u);
  }
  EXPECT_EQ(int16_t(call(game::open_wad_file_for_reading, {spec_for("Missing")})), -1);
  int16_t id = int16_t(call(game::open_wad_file_for_writing, {spec_for("Map")}));
  ASSERT_GE(id, 3);
  EXPECT_TRUE(find_open_file(id)->writable);
}

TEST_F(AccessTest, PositionedReadsAndWrites) {
  put_file(home, "Hundred", wad_file::counting_bytes(100, 0));
  int16_t id = int16_t(call(game::open_file_for_writing, {spec_for("Hundred")}));
  struct Case {
    const char* name;
    bool write;
    int32_t offset;
    uint32_t count;
    int16_t result;
    uint32_t transferred;  // bytes now in the buffer (reads) or the file's new length (writes)
  };
  // The cases share one open file and depend on their order. The reads come first, while the
  // length is still 100. The refused write at 104 leaves it at 100, the write at 100 extends it to
  // 104, and only then is 102 inside the file, so that four bytes there end at 106.
  for (const Case& k : {Case{"128 at 0 of 100 bytes", false, 0, 128, -39, 100},
                        Case{"10 at 50", false, 50, 10, 0, 10},
                        Case{"at the end", false, 100, 4, -39, 0},
                        Case{"past the end", false, 101, 4, -39, 0},
                        Case{"before the start", false, -1, 4, -40, 0},
                        Case{"write past the end", true, 104, 4, -39, 100},
                        Case{"write at the end", true, 100, 4, 0, 104},
                        Case{"write over the end", true, 102, 4, 0, 106}}) {
    SCOPED_TRACE(k.name);
    uint32_t buffer = new_global(200, 4);
    // The filler shows where a read stopped: the first byte after the transferred ones must still
    // be 0xCC. For 128 bytes asked of 100, that is byte 100 of the buffer.
    std::memset(guest_ptr(buffer), 0xCC, 200);
    HostRoutine routine = k.write ? game::write_to_file : game::read_from_file;
    EXPECT_EQ(int16_t(call(routine, {uint32_t(id), uint32_t(k.offset), buffer, k.count})), k.result);
    if (k.write) {
      EXPECT_EQ(fs::file_size(home / "Hundred"), k.transferred);
    } else {
      // Each byte of the file equals its own offset, so a read at 50 must begin with the value 50.
      // The negative offset transfers nothing, and its start value is clamped to 0 only to make a
      // valid argument.
      std::vector<uint8_t> expected = wad_file::counting_bytes(k.transferred, uint8_t(k.offset < 0 ? 0 : k.offset));
      EXPECT_EQ(read_guest(buffer, k.transferred), expected);
      EXPECT_EQ(guest_read8(buffer + k.transferred), 0xCC);
    }
  }
  call(game::close_file, {uint32_t(id)});
  EXPECT_EQ(int16_t(call(game::read_from_file, {uint32_t(id), 0, new_global(4), 4})), -51) << "closed";
}

TEST_F(AccessTest, ClosingFlushesFirstAndReportsOnlyTheClose) {
  put_file(home, "Map", {1});
  // The flush is made to fail with -36, yet close_file must still answer 0. The second close of
  // the same id gives -51, which shows that the first really closed the file despite the flush
  // error.
  Recorded& flush = record(game::FSFlush, uint32_t(-36));
  int16_t id = int16_t(call(game::open_file_for_reading, {spec_for("Map")}));
  EXPECT_EQ(call(game::close_file, {uint32_t(id)}), 0u);
  ASSERT_EQ(flush.calls.size(), 1u);
  EXPECT_EQ(int16_t(flush.calls[0].r[3]), id);
  EXPECT_EQ(flush.calls[0].r[4], 0u);
  EXPECT_EQ(int16_t(call(game::close_file, {uint32_t(id)})), -51);
  EXPECT_EQ(call(game::delete_file, {spec_for("Map")}), 0u);
  EXPECT_FALSE(fs::exists(home / "Map"));
  EXPECT_EQ(int16_t(call(game::delete_file, {spec_for("Map")})), -43);
}

TEST_F(AccessTest, ThePreferencesFolderKeepsTheName) {
  // The spec starts out in the application's folder. The call must rewrite its volume and folder
  // and leave the name alone.
  uint32_t spec = spec_for("Vexhold Prefs");
  EXPECT_EQ(call(game::find_preferences_location, {spec}), 0u);
  HostFSSpec found = read_fsspec(spec);
  EXPECT_EQ(found.name, "Vexhold Prefs");
  EXPECT_EQ(found.vrefnum, kUserVRefNum);
  EXPECT_EQ(vfs_dir_name(found.vrefnum, found.parent_id), "Preferences");
}

TEST_F(AccessTest, InternalFileIdsNameSlotsOfTheTable) {
  const uint32_t table = guest_read32(toc_address(30636));
  uint32_t data = call_new_ptr(72);
  // Negative ids count down from -1 over 4-byte slots: -1 is offset 0, -2 is offset 4 and -3 is
  // offset 8, the slot filled here.
  guest_write32(table + 8, data);
  EXPECT_EQ(call(game::get_internal_data_for_file_id, {uint32_t(-3)}), data);
  EXPECT_EQ(call(game::get_internal_data_for_file_id, {uint32_t(-1)}), 0u);
  // Measured after the block was allocated, so releasing it must raise the figure. The rise is 80
  // for a 72-byte block, 8 bytes more than were asked for.
  const uint32_t before = free_memory();
  // With close_file recorded, the test can tell the two kinds of id apart: -3 must be handled in
  // the table without reaching it, while 7 must be passed on.
  Recorded& closes = record(game::close_file);
  call(game::close_wad_file, {uint32_t(-3)});
  EXPECT_EQ(guest_read32(table + 8), 0u);
  EXPECT_EQ(free_memory(), before + 80) << "the record released";
  EXPECT_TRUE(closes.calls.empty());
  call(game::close_wad_file, {7});
  ASSERT_EQ(closes.calls.size(), 1u);
  EXPECT_EQ(closes.calls[0].r[3], 7u);
}

// ---- Whole-file replacement -------------------------------------------------------------

TEST_F(AccessTest, TemporaryNamesAreFreeAndFitAMacName) {
  put_file(home, "~Map", {1});
  write_file(home / "~1Map.rsrc", "");  // a lone side file takes its name too
  uint32_t temporary = new_global(70, 4);
  // "~Map" is taken by a file and "~1Map" by its side file, so the next number is used.
  ASSERT_TRUE(game::temporary_file_spec(spec_for("Map"), temporary));
  EXPECT_EQ(read_fsspec(temporary).name, "~2Map");
  // A Mac file name holds at most 31 characters. With "~" in front, this name would have 32, so
  // its last letter is dropped.
  const std::string long_name(31, 'L');
  ASSERT_TRUE(game::temporary_file_spec(spec_for(long_name), temporary));
  EXPECT_EQ(read_fsspec(temporary).name, "~" + std::string(30, 'L'));
}

// A guest routine receives only its context, so the test passes the arguments of finish_write
// through these globals, which must be set before each call.
int g_writes = 0;
uint32_t g_temporary = 0, g_target = 0;
bool g_succeeded = false;
// A test routine ending the write as a game writer does.
void finish_write(GuestContext& c) {
  game::Routine self(c, GameTest::kTestCode);
  c.r[3] = uint32_t(int32_t(game::finish_temporary_file(self, g_temporary, g_target, g_succeeded)));
}
// Fails the third call only and forwards the others to the real handler, which must already be
// registered under the second name.
void third_write_fails(GuestContext& c) {
  if (++g_writes == 3) {
    c.r[3] = uint32_t(-34);
    return;
  }
  handler_registry().at("vh-test-FSWrite")(c);
}

TEST_F(AccessTest, AWriterReplacesItsTargetOnlyWhenEveryWriteSucceeded) {
  const std::vector<uint8_t> old_bytes = wad_file::build_file(wad_file::File{});
  put_file(home, "Saved Game", old_bytes, tag("VHSa"), tag("oldc"));
  write_file(home / "Saved Game.rsrc", "");
  const std::string old_fork = read_file(home / "Saved Game.rsrc");

  // The game's writer, in its order, on a temporary file beside the target.
  auto save = [&](const std::string& application_name) {
    uint32_t target = spec_for("Saved Game"), temporary = new_global(70, 4);
    EXPECT_TRUE(game::temporary_file_spec(target, temporary));
    EXPECT_NE(read_fsspec(temporary).name, "Saved Game");
    EXPECT_EQ(read_fsspec(temporary).parent_id, home_id);
    bool ok = call(game::create_wadfile, {temporary, tag("VHSa")}) == 0;
    int16_t id = int16_t(call(game::open_wad_file_for_writing, {temporary}));
    uint32_t header = new_global(128, 4);
    call(game::fill_default_wad_header, {temporary, 2, 1, 1, 0, header});
    // Once a step fails, the short circuit skips the later writes, but closing, freeing and
    // finish_write still run, as cleaning up after a failure requires.
    ok = ok && call(game::write_wad_header, {uint32_t(id), header}) != 0;
    uint32_t wad = call(game::create_empty_wad);
    call(game::append_data_to_wad, {wad, tag("plyr"), guest_bytes({1, 2, 3, 4}), 4, 0});
    uint32_t length = call(game::calculate_wad_length, {header, wad});
    uint32_t directory = new_global(10, 4);
    call(game::set_indexed_directory_offset_and_length, {header, directory, 0, 128, length, 0});
    ok = ok && call(game::write_wad, {uint32_t(id), header, wad, 128}) != 0;
    // The wad starts at 128, right after the header, so 128 + length is the first byte behind it.
    // That length was not yet known at the first header write, hence the second one.
    guest_write32(header + 72, 128 + length);
    ok = ok && call(game::write_wad_header, {uint32_t(id), header}) != 0;
    ok = ok && call(game::write_directorys, {uint32_t(id), header, directory}) != 0;
    call(game::close_wad_file, {uint32_t(id)});
    call(game::free_wad, {wad});
    if (ok && !application_name.empty()) {
      uint32_t name = new_global(256, 4);
      write_str255(name, application_name);
      ok = call(game::add_application_name_to_fsspec, {temporary, name}) == 0;
    }
    struct Run {
      bool ok;
      int16_t finish;
    };
    g_temporary = temporary;
    g_target = target;
    g_succeeded = ok;
    return Run{ok, int16_t(call(finish_write))};
  };
  auto folder_listing = [&]() {
    std::vector<std::string> names;
    for (const VfsEntry& e : vfs_list_directory(kGameVRefNum, home_id)) names.push_back(e.name);
    return names;
  };
  // Unlike folder_listing, this also sees the .rsrc side files, so a leftover fork would show. The
  // names are sorted because directory_iterator gives no fixed order.
  auto host_listing = [&]() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> host_before = host_listing();
  add_routine(kTestCode, finish_write, "finish_write");

  // The third write (the first tag's data, after the header and the tag's entry header) fails.
  handler_registry()["vh-test-FSWrite"] = handler_registry().at("FSWrite");
  replace_handler("FSWrite", third_write_fails);
  g_writes = 0;
  auto failed = save("");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(host_bytes(home / "Saved Game"), old_bytes);
  EXPECT_EQ(read_file(home / "Saved Game.rsrc"), old_fork);
  EXPECT_EQ(finder_info("Saved Game"), std::make_pair(tag("VHSa"), tag("oldc")));
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"Saved Game"}) << "no temporary file";
  EXPECT_EQ(host_listing(), host_before);
  // The real handler goes back by direct assignment to the registry, followed by bind_imports,
  // before the second save needs every write to succeed.
  handler_registry()["FSWrite"] = handler_registry().at("vh-test-FSWrite");
  bind_imports();

  // Every write succeeds: both forks, type and creator move over the target.
  auto done = save("Vexhold");
  EXPECT_TRUE(done.ok);
  EXPECT_EQ(done.finish, 0);
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"Saved Game"});
  wad_file::ParsedFile parsed;
  std::string why;
  ASSERT_TRUE(wad_file::parse_file(host_bytes(home / "Saved Game"), &parsed, &why)) << why;
  ASSERT_EQ(parsed.wads.size(), 1u);
  EXPECT_EQ(parsed.wads[0].entries[0].data, (std::vector<uint8_t>{1, 2, 3, 4}));
  // The creator was "oldc" before, so this shows that the Finder information came over with the
  // forks.
  EXPECT_EQ(finder_info("Saved Game"), std::make_pair(tag("VHSa"), game::kGameCreator));
  std::vector<uint8_t> name_resource;
  int16_t ref = res_open_file(home / "Saved Game");
  ASSERT_GT(ref, 0);
  EXPECT_TRUE(res_get_bytes(tag("STR "), -16396, name_resource));
  // A Pascal string: the length byte 7, then the seven letters.
  EXPECT_EQ(name_resource, (std::vector<uint8_t>{7, 'V', 'e', 'x', 'h', 'o', 'l', 'd'}));
  res_close_file(ref);
  handler_registry().erase("vh-test-FSWrite");
}

}  // namespace

}  // namespace VH_TEST_UNIT
