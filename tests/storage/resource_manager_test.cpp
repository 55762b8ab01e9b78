// The resource file chain, resource handles and the Resource Manager's handlers, on
// resource forks written by the fork writer into a fresh game folder.
#include "storage/resource_manager.h"

#include <array>
#include <cstring>

#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "storage/finder_metadata.h"
#include "storage_fixture.h"
#include "support/log_capture.h"
#include "support/storage_fixtures.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

// The data comes as a std::string so that it can hold zero bytes, but only if the caller builds
// that string with an explicit length. A bare literal would stop at its first zero.
ResourceEntry res(const char (&type)[5], int16_t id, const std::string& bytes, const std::string& name = "",
                  uint8_t attributes = 0) {
  ResourceEntry e;
  e.type = ostype(type);
  e.id = id;
  e.name = name;
  e.attributes = attributes;
  e.data.assign(bytes.begin(), bytes.end());
  return e;
}

// A refused fork is recorded as a failure here without ending the test, and the caller still gets
// the image back.
std::vector<uint8_t> fork_of(const std::vector<ResourceEntry>& entries) {
  std::vector<uint8_t> image;
  EXPECT_EQ(res_write_fork(entries, image), kResForkOk);
  return image;
}

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes a handle holds.
std::string handle_text(uint32_t handle) {
  // A handle is the address of a word that points to the block. A null block reads as an empty
  // string, just like a block of size 0, so tests that must tell the two apart read the word
  // themselves.
  const uint32_t block = guest_read32(handle);
  const uint32_t size = handle_size(handle);
  return block ? std::string(reinterpret_cast<const char*>(guest_ptr(block)), size) : std::string();
}

// Resets the resource manager before and after each test, so no open file or current file number
// carries over. The closing reset comes before the base fixture is taken down.
struct ResTest : StorageTest {
  void SetUp() override {
    StorageTest::SetUp();
    mm_seed_free_ranges();
    resource_manager_reset();
  }
  void TearDown() override {
    resource_manager_reset();
    StorageTest::TearDown();
  }

  // A file in the game's own folder: an empty data fork and, unless `side` is null, the
  // side file holding those bytes.
  fs::path make_file(const std::string& name, const std::vector<uint8_t>* side) {
    const fs::path data = home / name;
    write_bytes(data, {});
    // A pointer to an empty vector still creates the side file. The difference matters: an empty
    // side file opens and gets a number, while a missing one answers kEofErr.
    if (side) write_bytes(vfs_resource_fork_path(data), *side);
    return data;
  }
  fs::path make_res_file(const std::string& name, const std::vector<ResourceEntry>& entries) {
    const std::vector<uint8_t> image = fork_of(entries);
    return make_file(name, &image);
  }
  static uint32_t spec(const std::string& name) { return fsspec(0, 0, name); }
  static uint32_t run(const char* name, std::initializer_list<uint32_t> args) { return handlers::run(name, args); }
  // The error is kept both in the host and in low memory, where the guest can read it directly.
  // Each check of the error therefore also checks that the two agree.
  static int16_t res_err() {
    EXPECT_EQ(int16_t(guest_read16(kResErrAddress)), res_error()) << "ResErr in low memory";
    return int16_t(run("ResError", {}));
  }
  // The cast turns the zero-extended 0xFFFF of a failed open into -1, so a caller can test for a
  // number above 0.
  static int16_t open(const std::string& name) { return int16_t(run("FSpOpenResFile", {spec(name), 1})); }
  static int16_t current() { return int16_t(run("CurResFile", {})); }
  static uint32_t get(const char (&type)[5], int16_t id) { return run("GetResource", {ostype(type), uint32_t(id)}); }
  static uint32_t get1(const char (&type)[5], int16_t id) { return run("Get1Resource", {ostype(type), uint32_t(id)}); }
  static std::string ind_string(int16_t list, int16_t index) {
    const uint32_t buf = scratch(256);
    // The buffer starts with other text, so an empty result proves that the handler wrote an empty
    // string and did not just return.
    write_str255(buf, "stale text");
    run("GetIndString", {buf, uint32_t(list), uint32_t(index)});
    return read_str255(buf);
  }
};

TEST_F(ResTest, OpeningAnswersWithANumberOrTheReason) {
  const std::vector<uint8_t> empty, one(1, 0), fifteen(15, 0);
  make_file("No Fork", nullptr);
  make_file("Empty", &empty);
  make_file("One Byte", &one);
  make_file("Fifteen", &fifteen);
  make_res_file("Good", {res("TEXT", 1, "x"), res("TEXT", 2, "y")});
  struct Case {
    const char* name;
    uint32_t r3;  // 16 bits zero-extended
    int16_t error;
  };
  // Numbers come from the File Manager's counter; a fork that does not parse still used
  // its number up.
  const Case cases[] = {
      {"Nothing Here", 0xFFFF, kFnfErr}, {"No Fork", 0xFFFF, kEofErr}, {"Empty", 3, kNoErr},
      {"One Byte", 0xFFFF, kMapReadErr}, {"Fifteen", 0xFFFF, kMapReadErr}, {"good", 6, kNoErr},
  };
  // The cases depend on their order: "Empty" takes 3, the two unreadable forks use up 4 and 5,
  // "good" gets 6, and the counter stands at 7 afterwards. "good" also finds the file created as
  // "Good".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("FSpOpenResFile", {spec(c.name), 1}), c.r3);
    EXPECT_EQ(res_err(), c.error);
  }
  EXPECT_EQ(current(), 6);
  // Only the two successful opens are listed, newest first: "Good" with its two resources, then
  // "Empty" with none.
  ASSERT_EQ(res_open_files().size(), 2u);
  EXPECT_EQ(res_open_files()[0].entries.size(), 2u);
  EXPECT_TRUE(res_open_files()[1].entries.empty());
  EXPECT_EQ(new_file_refnum(), 7);
}

TEST_F(ResTest, LookupsFollowTheChainFromTheCurrentFile) {
  // A string list is a big-endian count followed by strings that each start with a length byte.
  // Here that is 0 1 for one string, 5 for its length and five letters, 8 bytes in all. The size
  // is passed explicitly because the leading zero would end the literal.
  make_res_file("Older", {res("PICT", 1, "older pict"), res("STR#", 128, std::string("\0\1\5older", 8))});
  make_res_file("Newer", {res("PICT", 1, "newer pict"), res("clut", 5, "colours"),
                          res("STR#", 129, std::string("\0\1\5newer", 8))});
  // Declarators are evaluated left to right, so "Older" is opened first and "Newer" ends up
  // current.
  const int16_t older = open("Older"), newer = open("Newer");
  EXPECT_EQ(current(), newer);

  EXPECT_EQ(handle_text(get("PICT", 1)), "newer pict");
  EXPECT_EQ(get1("STR#", 128), 0u);
  EXPECT_EQ(res_err(), kResNotFound);
  EXPECT_NE(get("STR#", 128), 0u);  // found further down the chain
  EXPECT_EQ(res_err(), kNoErr);

  // From the older file the newer one is out of the chain: GetResource misses it, the
  // host lookups find it on their second pass.
  run("UseResFile", {uint32_t(older)});
  EXPECT_EQ(current(), older);
  EXPECT_EQ(handle_text(get1("PICT", 1)), "older pict");
  EXPECT_EQ(get("clut", 5), 0u);
  EXPECT_EQ(res_err(), kResNotFound);
  // Both files hold PICT 1. The pass from the current file comes first, so GetPicture gives the
  // older file's handle, the very one GetResource returns, and never gets to the newer file.
  EXPECT_EQ(run("GetPicture", {1}), get("PICT", 1));
  EXPECT_EQ(ind_string(129, 1), "newer");
  const uint32_t table = run("GetCTable", {5});
  ASSERT_NE(table, 0u);
  EXPECT_EQ(handle_text(table), "colours");
  EXPECT_EQ(handle_state(table) & kHandleResource, 0);
  EXPECT_NE(run("GetCTable", {5}), table);  // a fresh copy each time
  EXPECT_EQ(run("GetCTable", {6}), 0u);

  // This lookup ignores the current file: both pictures come back, newest file first, although the
  // older file is current.
  const auto all = res_get_all_bytes(ostype("PICT"), 1);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(text(all[0]), "newer pict");
  EXPECT_EQ(text(all[1]), "older pict");

  // 0 means the System file, which is not open here: the chain is empty.
  run("UseResFile", {0});
  EXPECT_EQ(res_err(), kNoErr);
  EXPECT_EQ(current(), kSystemResRefNum);
  EXPECT_EQ(get("PICT", 1), 0u);
  EXPECT_EQ(res_get_handle(ostype("PICT"), 1), 0u);
  // With the chain empty, GetIndString still finds the list by going through all open files, which
  // res_get_handle just above does not do.
  EXPECT_EQ(ind_string(128, 1), "older");
  // A number that belongs to no open file reports an error and leaves the current file as it was.
  run("UseResFile", {77});
  EXPECT_EQ(res_err(), kResFNotFound);
  EXPECT_EQ(current(), kSystemResRefNum);
  // Compares the whole 32-bit result, which the 16-bit cast in current() would hide.
  EXPECT_EQ(int32_t(run("CurResFile", {})), 2);
}

// The standard 8-bit table as published, worked out here on its own: the 6 x 6 x 6 cube
// of FF, CC, 99, 66, 33, 00 (red slowest) without black, four ten-step ramps, black.
std::vector<uint32_t> published_standard_8bit_table() {
  const uint32_t levels[6] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00};
  // These are the multiples of 0x11 that the cube levels leave out, so no ramp entry repeats a
  // cube colour.
  const uint32_t steps[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
  std::vector<uint32_t> rgb;
  for (uint32_t r : levels)
    for (uint32_t g : levels)
      for (uint32_t b : levels) rgb.push_back(r << 16 | g << 8 | b);
  // The cube ends in black, which has to be the last entry of the whole table instead. That leaves
  // 215 cube colours, and with 30 entries in the single-colour ramps, 10 greys and black the total
  // is 256.
  rgb.pop_back();
  // Red, green and blue ramps in turn, at entries 215 to 224, 225 to 234 and 235 to 244. The greys
  // follow from 245.
  for (uint32_t shift : {16u, 8u, 0u})
    for (uint32_t s : steps) rgb.push_back(s << shift);
  for (uint32_t s : steps) rgb.push_back(s * 0x010101);
  rgb.push_back(0);
  return rgb;
}

// A colour table handle's header and entries: {value, red, green, blue} each.
struct ClutView {
  uint32_t seed = 0;
  uint16_t flags = 0;
  // The index of the last entry, not the number of entries: a 256-colour table has 255 here.
  int16_t size = 0;
  std::vector<std::array<uint16_t, 4>> entries;
};
ClutView clut_view(uint32_t handle) {
  ClutView v;
  const uint32_t p = guest_read32(handle);
  v.seed = guest_read32(p);
  v.flags = guest_read16(p + 4);
  v.size = int16_t(guest_read16(p + 6));
  // The handle must be exactly the 8-byte header plus 8 bytes an entry, so a size of 255 needs 8 +
  // 8 * 256 = 2056 bytes. Spare bytes at the end would fail as well.
  EXPECT_EQ(handle_size(handle), 8u + 8u * uint32_t(v.size + 1));
  for (int32_t i = 0; i <= v.size; ++i) {
    const uint32_t e = p + 8 + 8 * uint32_t(i);
    v.entries.push_back({guest_read16(e), guest_read16(e + 2), guest_read16(e + 4), guest_read16(e + 6)});
  }
  return v;
}

TEST_F(ResTest, GetCTableAnswersTheBuiltInTablesWhenNoFileHoldsThem) {
  std::string log;
  uint32_t table = 0;
  log = capture_log([&] { table = run("GetCTable", {8}); }, LOG_RES);
  ASSERT_NE(table, 0u);
  EXPECT_NE(log.find("GetCTable(8)"), std::string::npos) << log;
  EXPECT_EQ(handle_state(table) & kHandleResource, 0);
  EXPECT_NE(run("GetCTable", {8}), table);  // a fresh copy each time

  const ClutView standard = clut_view(table);
  EXPECT_EQ(standard.seed, 8u);
  EXPECT_EQ(standard.flags, 0);
  ASSERT_EQ(standard.size, 255);
  const std::vector<uint32_t> published = published_standard_8bit_table();
  ASSERT_EQ(published.size(), 256u);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t c = published[i];
    // Multiplying by 0x101 repeats an 8-bit level in both bytes of a 16-bit component: 0xCC
    // becomes 0xCCCC and 0xFF becomes 0xFFFF.
    const std::array<uint16_t, 4> want = {uint16_t(i), uint16_t((c >> 16) * 0x101), uint16_t((c >> 8 & 0xFF) * 0x101),
                                          uint16_t((c & 0xFF) * 0x101)};
    EXPECT_EQ(standard.entries[i], want) << "entry " << i;
  }
  struct Spot {
    uint32_t index, rgb;
  };
  // Colours written out by hand where the table changes section, so that a mistake in the helper
  // above cannot pass by matching the same mistake in the handler. Entry 1 shows that blue runs
  // fastest, 214 is the last cube colour, 215 the first red step and 245 the first grey.
  for (Spot s : {Spot{0, 0xFFFFFF}, Spot{1, 0xFFFFCC}, Spot{214, 0x000033}, Spot{215, 0xEE0000}, Spot{245, 0xEEEEEE},
                 Spot{255, 0x000000}}) {
    EXPECT_EQ(published[s.index], s.rgb) << s.index;
    EXPECT_EQ(standard.entries[s.index][1], (s.rgb >> 16) * 0x101) << s.index;
  }
  // The screen's table is this same table.
  ASSERT_EQ(qd_default_clut().size(), 256u);
  for (uint32_t i = 0; i < 256; ++i) {
    const QdRgb& c = qd_default_clut()[i];
    EXPECT_EQ((std::array<uint16_t, 3>{c.red, c.green, c.blue}),
              (std::array<uint16_t, 3>{standard.entries[i][1], standard.entries[i][2], standard.entries[i][3]}))
        << "screen entry " << i;
  }

  // The other built-in tables: the 1- and 4-bit colour tables and the grey ramps, each
  // running from white at entry 0 to black at its last.
  struct Built {
    int16_t id;
    int16_t size;
    uint16_t second;  // red of entry 1
  };
  // The sizes are last indexes, so table 1 has two entries and its entry 1 is already the closing
  // black.
  for (Built b : {Built{1, 1, 0x0000}, Built{4, 15, 0xFC00}, Built{34, 3, 0xAAAA}, Built{36, 15, 0xEEEE},
                  Built{40, 255, 0xFEFE}}) {
    SCOPED_TRACE(b.id);
    const uint32_t h = run("GetCTable", {uint32_t(b.id)});
    ASSERT_NE(h, 0u);
    const ClutView v = clut_view(h);
    EXPECT_EQ(v.seed, uint32_t(b.id));
    ASSERT_EQ(v.size, b.size);
    EXPECT_EQ(v.entries.front(), (std::array<uint16_t, 4>{0, 0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(v.entries.back(), (std::array<uint16_t, 4>{uint16_t(b.size), 0, 0, 0}));
    EXPECT_EQ(v.entries[1][1], b.second);
    for (int32_t i = 0; i <= v.size; ++i) EXPECT_EQ(v.entries[size_t(i)][0], i);
    if (b.id >= 34) {  // grey: equal components, evenly spaced
      // 3, 15 and 255 all divide 0xFFFF exactly, so the ramp ends at 0 with no rounding. For table
      // 34 the step is 0x5555, which gives 0xFFFF, 0xAAAA, 0x5555 and 0.
      const uint32_t step = 0xFFFF / uint32_t(b.size);
      for (int32_t i = 0; i <= v.size; ++i) {
        const uint16_t level = uint16_t(0xFFFF - step * uint32_t(i));
        EXPECT_EQ(v.entries[size_t(i)], (std::array<uint16_t, 4>{uint16_t(i), level, level, level})) << i;
      }
    }
  }
  // The 4-bit table's named colours: red, blue and the greys.
  const ClutView four = clut_view(run("GetCTable", {4}));
  EXPECT_EQ(four.entries[3], (std::array<uint16_t, 4>{3, 0xDD6B, 0x08C2, 0x06A2}));
  EXPECT_EQ(four.entries[6], (std::array<uint16_t, 4>{6, 0x0000, 0x0000, 0xD400}));
  EXPECT_EQ(four.entries[12], (std::array<uint16_t, 4>{12, 0xC000, 0xC000, 0xC000}));
  EXPECT_EQ(four.entries[14], (std::array<uint16_t, 4>{14, 0x4000, 0x4000, 0x4000}));

  // Ids with neither a 'clut' nor a built-in table give a null handle; no default table stands in
  // for them.
  for (uint32_t id : {0u, 3u, 99u, 0xFFFFu}) EXPECT_EQ(run("GetCTable", {id}), 0u) << id;

  // A 'clut' in an open file wins over the built-in table.
  make_res_file("Colours", {res("clut", 8, "the file's own table")});
  open("Colours");
  EXPECT_EQ(handle_text(run("GetCTable", {8})), "the file's own table");
  EXPECT_EQ(clut_view(run("GetCTable", {4})).seed, 4u);  // still built in
}

TEST_F(ResTest, ReopeningAPathMakesItCurrentWithoutRereading) {
  const fs::path first = make_res_file("First", {res("TEXT", 1, "one")});
  make_res_file("Second", {});
  const int16_t a = open("First");
  const uint32_t h = new_handle(5, false);
  std::memcpy(guest_ptr(guest_read32(h)), "added", 5);
  // This addition exists only in memory until the file is closed. If opening the path again read
  // the fork from disk, TEXT 2 would be lost.
  run("AddResource", {h, ostype("TEXT"), 2, 0});
  const int16_t b = open("Second");
  EXPECT_EQ(current(), b);
  EXPECT_EQ(open("first"), a);  // the Mac name matches without regard to case
  EXPECT_EQ(current(), a);
  // The same path with every slash turned into a backslash must be recognised as the file already
  // open. Otherwise the open would fail or add a third file to the list.
  std::string other_separators = first.string();
  for (char& c : other_separators)
    if (c == '/') c = '\\';
  run("UseResFile", {uint32_t(b)});
  EXPECT_EQ(res_open_file(other_separators), a);
  EXPECT_EQ(res_open_files().size(), 2u);
  EXPECT_EQ(get1("TEXT", 2), h);  // the added resource is still there
}

TEST_F(ResTest, HandlesAreKeptUntilDisposedAndFollowSetResLoad) {
  make_res_file("Pics", {res("PICT", 7, "picture bytes")});
  open("Pics");
  const uint32_t h = get("PICT", 7);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(handle_state(h), kHandleResource);
  EXPECT_EQ(handle_text(h), "picture bytes");
  guest_write8(guest_read32(h), 'P');  // changes stay in memory only
  EXPECT_EQ(get("PICT", 7), h);
  EXPECT_EQ(handle_text(h), "Picture bytes");

  // Once the handle is disposed the resource no longer refers to it. The next request loads a new
  // handle from the bytes of the fork, and the capital P written above is gone.
  dispose_handle(h);
  const uint32_t again = get("PICT", 7);
  EXPECT_NE(again, h);
  EXPECT_EQ(handle_text(again), "picture bytes");

  run("ReleaseResource", {again});
  EXPECT_EQ(res_err(), kNoErr);
  EXPECT_EQ(guest_read32(again), 0u);
  // The low byte of 0x100 is 0, so this turns loading off. GetResource then answers with a real
  // handle, marked as a resource, whose block is null.
  run("SetResLoad", {0x100});  // only the low byte counts
  const uint32_t empty = get("PICT", 7);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(guest_read32(empty), 0u);
  EXPECT_EQ(handle_state(empty), kHandleResource);
  run("SetResLoad", {1});
  // Turning loading back on does not fill the empty handle: the next request returns a different
  // one with the data in it.
  const uint32_t filled = get("PICT", 7);
  EXPECT_NE(filled, empty);
  EXPECT_EQ(handle_text(filled), "picture bytes");

  // Releasing a handle no resource holds disposes nothing.
  const uint32_t mine = new_handle(4, true);
  run("ReleaseResource", {mine});
  EXPECT_NE(guest_read32(mine), 0u);
}

TEST_F(ResTest, AddedResourcesAreWrittenBackAtCloseOnly) {
  // DATA 1 is there to be replaced, and its name and attributes differ from those of the added
  // resource so that leftovers would show. DATA 2 has to survive the rewrite unchanged.
  const fs::path changed = make_res_file("Saves", {res("DATA", 1, "old", "Old", 0x08), res("DATA", 2, "keep", "", 0x04)});
  // A fork with bytes after its map: any rewrite would drop them.
  std::vector<uint8_t> untouched_bytes = fork_of({res("DATA", 1, "x")});
  untouched_bytes.insert(untouched_bytes.end(), {1, 2, 3, 4, 5, 6, 7});
  const fs::path untouched = make_file("Untouched", &untouched_bytes);

  const int16_t saves = open("Saves");
  // Kept to show that AddResource leaves the file on disk alone.
  const std::vector<uint8_t> before = read_bytes(vfs_resource_fork_path(changed));
  const uint32_t h = new_handle(3, false);
  std::memcpy(guest_ptr(guest_read32(h)), "new", 3);
  // AddResource has to add its own flag to the handle's state and not overwrite the state, so the
  // lock must still be set afterwards.
  set_handle_state(h, kHandleLocked);
  run("AddResource", {h, ostype("DATA"), 1, str255("Named")});
  EXPECT_EQ(res_err(), kNoErr);
  EXPECT_EQ(handle_state(h), kHandleLocked | kHandleResource);
  EXPECT_EQ(get1("DATA", 1), h);
  std::memcpy(guest_ptr(guest_read32(h)), "NEW", 3);  // after AddResource: not written
  EXPECT_EQ(read_bytes(vfs_resource_fork_path(changed)), before);

  const int16_t other = open("Untouched");
  run("CloseResFile", {uint32_t(other)});
  EXPECT_EQ(res_err(), kNoErr);
  EXPECT_EQ(read_bytes(vfs_resource_fork_path(untouched)), untouched_bytes);

  run("CloseResFile", {uint32_t(saves)});
  EXPECT_EQ(res_err(), kNoErr);
  EXPECT_EQ(guest_read32(h), 0u);  // the file's handles went with it
  std::vector<ResourceEntry> back;
  ASSERT_TRUE(res_parse_fork(read_bytes(vfs_resource_fork_path(changed)), back));
  ASSERT_EQ(back.size(), 2u);
  // The added resource took the place of the old DATA 1, so there are still two entries. It went
  // to the end of the list, which puts id 2 first, and it has the new name and cleared attributes
  // in place of "Old" and 0x08.
  EXPECT_EQ(back[0].id, 2);
  EXPECT_EQ(text(back[0].data), "keep");
  EXPECT_EQ(back[0].attributes, 0x04);
  EXPECT_EQ(back[1].id, 1);
  EXPECT_EQ(text(back[1].data), "new");
  EXPECT_EQ(back[1].name, "Named");
  EXPECT_EQ(back[1].attributes, 0);

  // With no file current there is nothing to add to.
  EXPECT_EQ(current(), 0);
  run("AddResource", {new_handle(1, true), ostype("DATA"), 3, 0});
  EXPECT_EQ(res_err(), kResFNotFound);
}

TEST_F(ResTest, ClosingTheCurrentFileMakesTheNewestCurrent) {
  make_res_file("A", {});
  make_res_file("B", {});
  make_res_file("C", {res("ICON", 1, "icon")});
  const int16_t a = open("A"), b = open("B"), c = open("C");
  const uint32_t icon = run("GetIcon", {1});
  ASSERT_NE(icon, 0u);
  run("UseResFile", {uint32_t(a)});
  // A is current and also the oldest file. Closing it makes C current, the newest one still open,
  // and not its neighbour B.
  run("CloseResFile", {uint32_t(a)});
  EXPECT_EQ(current(), c);
  // The number is no longer open, so closing it again is an error that leaves the current file
  // alone.
  run("CloseResFile", {uint32_t(a)});
  EXPECT_EQ(res_err(), kResFNotFound);
  run("CloseResFile", {uint32_t(b)});  // not current: the current file stays
  EXPECT_EQ(current(), c);
  run("CloseResFile", {uint32_t(c)});
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(guest_read32(icon), 0u);
  EXPECT_TRUE(res_open_files().empty());
}

TEST_F(ResTest, GetIndStringPicksTheIndexedString) {
  // List 200 declares three strings, the second of them empty: 2 + 4 + 1 + 6 = 13 bytes. List 202
  // is too short even for its count. List 203 promises a second string of 7 bytes but holds only
  // 3.
  make_res_file("Strings", {
                               res("STR#", 200, std::string("\0\3\3one\0\5three", 13)),
                               res("STR#", 201, std::string("\0\0", 2)),
                               res("STR#", 202, std::string("\1", 1)),
                               res("STR#", 203, std::string("\0\2\2ok\7cut", 9)),
                           });
  open("Strings");
  struct Case {
    int16_t list, index;
    const char* expected;
  };
  // Indexes start at 1, so 0, -1 and one past the count all give an empty string, as does a list
  // that does not exist. The cut-off string in 203 gives an empty string too, not the three
  // letters present.
  const Case cases[] = {
      {200, 0, ""}, {200, 1, "one"}, {200, 2, ""}, {200, 3, "three"}, {200, 4, ""}, {200, -1, ""},
      {201, 1, ""}, {202, 1, ""},    {999, 1, ""}, {203, 1, "ok"},    {203, 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ind_string(c.list, c.index), c.expected) << c.list << ", " << c.index;
}

TEST_F(ResTest, FSpCreateResFileGivesAFileAnEmptyForkOnce) {
  const uint32_t s = spec("Saved Game");
  // The creator comes before the type in the arguments, as the entry read back below confirms.
  run("FSpCreateResFile", {s, ostype("VxHd"), ostype("SAVE"), 0});
  EXPECT_EQ(res_err(), kNoErr);
  const fs::path data = home / "Saved Game";
  EXPECT_TRUE(fs::is_regular_file(data));
  EXPECT_EQ(fs::file_size(data), 0u);
  EXPECT_EQ(read_bytes(vfs_resource_fork_path(data)), fork_of({}));
  std::optional<VfsEntry> e = vfs_find_entry(kGameVRefNum, 16, "Saved Game");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, ostype("SAVE"));
  EXPECT_EQ(e->creator, ostype("VxHd"));

  // A non-empty fork is left as it is; an empty one is given the empty layout.
  const std::vector<uint8_t> full = fork_of({res("TEXT", 1, "mine")});
  write_bytes(vfs_resource_fork_path(data), full);
  write_bytes(data, {'d'});
  // A file that already has a resource fork is no error here. The call changes nothing: the data
  // fork keeps its byte and the type stays 'SAVE' in spite of the codes passed.
  run("FSpCreateResFile", {s, ostype("XXXX"), ostype("YYYY"), 0});
  EXPECT_EQ(res_err(), kNoErr);
  EXPECT_EQ(read_bytes(vfs_resource_fork_path(data)), full);
  EXPECT_EQ(read_bytes(data), std::vector<uint8_t>{'d'});
  EXPECT_EQ(vfs_find_entry(kGameVRefNum, 16, "Saved Game")->type, ostype("SAVE"));

  const std::vector<uint8_t> nothing;
  const fs::path plain = make_file("Plain", &nothing);
  run("FSpCreateResFile", {spec("Plain"), ostype("VxHd"), ostype("SAVE"), 0});
  EXPECT_EQ(read_bytes(vfs_resource_fork_path(plain)), fork_of({}));
  // An empty side file could be opened as it was, so the bytes compared above are what shows that
  // the layout was written. This shows that the result still opens, with no resources.
  EXPECT_GT(open("Plain"), 0);
  EXPECT_TRUE(res_open_files().front().entries.empty());
}

TEST_F(ResTest, TheApplicationForkBecomesCurrentAtStart) {
  make_res_file("Vexhold", {res("MENU", 2001, "menu"), res("DITL", 4001, "items")});
  res_open_application_fork();
  ASSERT_EQ(res_open_files().size(), 1u);
  const int16_t app = res_open_files().front().refnum;
  EXPECT_EQ(current(), app);
  // Guest code can read the application's file number straight from low memory, so both words have
  // to match the number the host list holds.
  EXPECT_EQ(guest_read16(kCurApRefNumAddress), uint16_t(app));
  EXPECT_EQ(guest_read16(kCurMapAddress), uint16_t(app));
  EXPECT_EQ(read_str255(kCurApNameAddress), "Vexhold");

  // CurApName holds at most 31 characters.
  resource_manager_reset();
  const std::string long_name = "Vexhold Application With A Long Name";
  // The name is set before the file layer starts again, and the fork is created under the same
  // name. Only the copy in low memory is cut to 31 characters: the file is still found by its full
  // 36.
  setenv("VH_APP_NAME", long_name.c_str(), 1);
  vfs_init_at(game.string());
  make_res_file(long_name, {});
  res_open_application_fork();
  // The environment belongs to the whole process, so a name left set would reach the tests that
  // run after this one.
  unsetenv("VH_APP_NAME");
  EXPECT_EQ(read_str255(kCurApNameAddress), long_name.substr(0, 31));
}

TEST_F(ResTest, AMissingApplicationOrForkStopsTheStart) {
  // The call ends the process, so it runs in a child and this test carries on. The expected
  // message is a regular expression, which is why the second one escapes its parentheses. With no
  // file the application is not found; with a data fork alone the open fails with -39, the
  // end-of-file error.
  EXPECT_EXIT(res_open_application_fork(), ::testing::ExitedWithCode(1), "application Vexhold not found");
  make_file("Vexhold", nullptr);
  EXPECT_EXIT(res_open_application_fork(), ::testing::ExitedWithCode(1),
              "cannot open application resource fork \\(-39\\)");
}

}  // namespace

}  // namespace VH_TEST_UNIT
