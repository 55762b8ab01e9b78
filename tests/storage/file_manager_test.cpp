/*
 * Calls the emulated classic Mac OS File Manager by name and checks it from both sides: the result
 * codes and big-endian fields it leaves in guest memory, and the files it leaves on the host disk.
 * A test typically writes host files, builds a parameter block or file spec in scratch guest
 * memory, passes it to call(), then reads back the block and the host folder. Reference numbers,
 * fork marks and directory ids are shared between calls, so the order of steps within a test
 * matters. Some tests also go straight to the fork and vfs functions, to set up state or
 * cross-check an answer.
 */
#include <chrono>
#include <cstring>

#include "storage/finder_metadata.h"
#include "storage_fixture.h"

namespace VH_TEST_UNIT {

namespace {
// Adds to the storage fixture the steps that the tests repeat, all working on guest addresses.
// Parameter block fields are written as raw byte offsets: 16 result, 18 name pointer, 22 volume,
// 24 reference number, 44 positioning mode, 46 position.
struct FileManager : StorageTest {
  // Opens a data fork through FSpOpenDF; the reference number, or the error.
  int16_t open_df(const std::string& name, uint8_t permission, int16_t vref = -1, int32_t dir = 0) {
    // FSpOpenDF stores the reference number through this pointer. Errors are negative and
    // reference numbers positive, so one int16_t can carry either back to the test.
    uint32_t ref = scratch(4);
    int16_t r = call("FSpOpenDF", {fsspec(vref, dir, name), permission, ref});
    return r != 0 ? r : int16_t(guest_read16(ref));
  }
  // Asks the guest call for the mark instead of looking into the open file, so the value also
  // passes through the block's position field. EXPECT is used because gtest's ASSERT macros cannot
  // return from a function with a result.
  static uint32_t position(int16_t ref) {
    uint32_t pb = scratch(128);
    guest_write16(pb + 24, uint16_t(ref));
    EXPECT_EQ(call("PBGetFPosSync", {pb}), 0);
    return guest_read32(pb + 46);
  }
  // A parameter block naming a file by (vRefNum, directory id, name).
  static uint32_t named_pb(int16_t vref, int32_t dir, const std::string& name) {
    // Only the name, volume and directory id are filled in. Callers add what their call needs,
    // such as the permission byte at 27 or the index at 28; a catalog lookup by name needs that
    // index to be 0.
    uint32_t pb = scratch(128);
    guest_write32(pb + 18, str255(name));
    guest_write16(pb + 22, uint16_t(vref));
    guest_write32(pb + 48, uint32_t(dir));
    return pb;
  }
  // The byte at offset i is the digit i % 10, so the data shows where a transfer began: ten bytes
  // read from offset 90 give "0123456789".
  static std::string digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char('0' + i % 10);
    return s;
  }
};
// Four-character codes packed into 32 bits, one ASCII byte per character with the first in the
// highest byte.
constexpr uint32_t kText = 0x54455854, kTtxt = 0x74747874;
}  // namespace

TEST_F(FileManager, ReferenceNumbersStartAtThreeAndNeverRepeat) {
  write_file(home / "A", "a");
  write_file(home / "B", "b");
  EXPECT_EQ(open_df("A", 1), 3);
  // Lower-case "b" opens the host file "B": names match without regard to case.
  EXPECT_EQ(open_df("b", 1), 4);
  EXPECT_EQ(call("FSClose", {3}), 0);
  EXPECT_EQ(call("FSClose", {3}), -51);
  // Number 3 is free again by now, yet the next open gets 5. A stale number held by the guest
  // therefore fails with -51 and cannot reach a newer file.
  EXPECT_EQ(open_df("A", 1), 5);
  EXPECT_EQ(new_file_refnum(), 6);  // the Resource Manager draws from the same counter
  EXPECT_EQ(open_df("A", 1), 7);
  uint32_t pb = scratch(128);
  guest_write16(pb + 24, 7);
  EXPECT_EQ(call("PBCloseSync", {pb}), 0);
  EXPECT_EQ(call("PBCloseSync", {pb}), -51);
  // The parameter block form reports its result twice, as the return value and in the result field
  // at offset 16.
  EXPECT_EQ(int16_t(guest_read16(pb + 16)), -51);
}

TEST_F(FileManager, ReadsStopAtTheEnd) {
  write_file(home / "Data", digits(100));
  int16_t ref = open_df("Data", 1);
  ASSERT_EQ(call("SetFPos", {uint32_t(ref), 1, 90}), 0);
  uint32_t count = scratch(4), buf = scratch(128);
  guest_write32(count, 100);
  // 100 bytes are asked for at mark 90 of a 100-byte file. The 10 that exist are still delivered
  // and counted, and -39 tells the caller that the read fell short.
  EXPECT_EQ(call("FSRead", {uint32_t(ref), count, buf}), -39);
  EXPECT_EQ(guest_read32(count), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(buf)), 10), "0123456789");
  EXPECT_EQ(position(ref), 100u);
  guest_write32(count, 5);
  EXPECT_EQ(call("FSRead", {uint32_t(ref), count, buf}), -39);
  EXPECT_EQ(guest_read32(count), 0u);
  guest_write32(count, 5);
  // The count is both input and output. Even with an unknown reference number it is set to 0, so a
  // guest that ignores the error does not believe it received 5 bytes.
  EXPECT_EQ(call("FSRead", {99, count, buf}), -51);
  EXPECT_EQ(guest_read32(count), 0u);
}

TEST_F(FileManager, PositioningModes) {
  write_file(home / "Data", digits(100));
  int16_t ref = open_df("Data", 1);
  struct Case {
    uint16_t mode;
    int32_t offset;
    int16_t result;
    uint32_t after;  // from a mark of 50
  };
  // Modes 0 to 3 mean: stay at the mark, count from the start, from the end, or from the mark.
  // Beyond the end the mark is clamped to 100 with -39; before the start it stays at 50 with -40.
  // From the mark, 10 gives 60 and -51 would give -1. INT32_MAX added to 50 exceeds 32 bits, so
  // the sum needs a wider type to be clamped and not wrap negative.
  const Case cases[] = {
      {1, 120, -39, 100}, {1, -1, -40, 50},        {2, -4, 0, 96},          {2, 1, -39, 100},
      {3, 10, 0, 60},     {3, -51, -40, 50},       {0, 999, 0, 50},         {0x41, 7, 0, 7},  // newline bits ignored
      {1, INT32_MIN, -40, 50}, {3, INT32_MAX, -39, 100}, {1, 100, 0, 100},
  };
  for (const Case& c : cases) {
    // Each case moves the mark, so it is put back to 50 first; the results of modes 0 and 3 depend
    // on it.
    ASSERT_EQ(set_fork_position(ref, 1, 50), 0);
    uint32_t pb = scratch(128);
    guest_write16(pb + 24, uint16_t(ref));
    guest_write16(pb + 44, c.mode);
    guest_write32(pb + 46, uint32_t(c.offset));
    EXPECT_EQ(call("PBSetFPosSync", {pb}), c.result) << c.mode << " " << c.offset;
    // The call replaces the requested offset with the resulting absolute mark, also when it fails.
    EXPECT_EQ(guest_read32(pb + 46), c.after) << c.mode << " " << c.offset;
    EXPECT_EQ(position(ref), c.after);
  }
  // The offset argument is taken as signed: 0xFFFFFFFF is -1, before the start, and not a huge
  // position past the end.
  EXPECT_EQ(call("SetFPos", {uint32_t(ref), 1, uint32_t(-1)}), -40);
  EXPECT_EQ(call("SetFPos", {77, 1, 0}), -51);
}

TEST_F(FileManager, WritesNeedWriteAccessAndLandAtOnce) {
  write_file(home / "Data", digits(100));
  int16_t ro = open_df("Data", 1);
  uint32_t count = scratch(4), buf = scratch(16);
  std::memcpy(guest_ptr(buf), "WXYZ", 4);
  guest_write32(count, 4);
  EXPECT_EQ(call("FSWrite", {uint32_t(ro), count, buf}), -61);
  EXPECT_EQ(guest_read32(count), 0u);

  // The read-only fork is still open here, so one file can be open twice with different
  // permissions.
  int16_t rw = open_df("Data", 3);
  guest_write32(count, 4);
  EXPECT_EQ(call("FSWrite", {uint32_t(rw), count, buf}), 0);
  EXPECT_EQ(guest_read32(count), 4u);
  EXPECT_EQ(read_file(home / "Data").substr(0, 6), "WXYZ45");  // flushed at once

  // A write positioned beyond the end lands at the end.
  uint32_t pb = scratch(128);
  guest_write16(pb + 24, uint16_t(rw));
  guest_write32(pb + 32, buf);
  guest_write32(pb + 36, 4);
  guest_write16(pb + 44, 1);
  // Offset 200 is cut back to the end at 100 and the four bytes make the length 104, with no gap
  // in between. Unlike PBSetFPosSync, the write reports 0 for such an offset.
  guest_write32(pb + 46, 200);
  EXPECT_EQ(call("PBWriteSync", {pb}), 0);
  EXPECT_EQ(guest_read32(pb + 40), 4u);
  EXPECT_EQ(guest_read32(pb + 46), 104u);
  EXPECT_EQ(read_file(home / "Data").size(), 104u);
  // A read whose positioning fails reads nothing.
  guest_write16(pb + 44, 1);
  guest_write32(pb + 46, uint32_t(-5));
  EXPECT_EQ(call("PBReadSync", {pb}), -40);
  EXPECT_EQ(guest_read32(pb + 40), 0u);
  guest_write32(pb + 46, 100);
  // Eight bytes are requested at 100 while the file holds 104, so four arrive with -39 and the
  // mark stops at 104.
  guest_write32(pb + 36, 8);
  EXPECT_EQ(call("PBReadSync", {pb}), -39);
  EXPECT_EQ(guest_read32(pb + 40), 4u);
  EXPECT_EQ(guest_read32(pb + 46), 104u);
}

TEST_F(FileManager, EndOfFile) {
  write_file(home / "Data", digits(100));
  int16_t rw = open_df("Data", 3);
  uint32_t pb = scratch(128);
  guest_write16(pb + 24, uint16_t(rw));
  // The mark is put at 80 so that shortening the file to 50 leaves it past the new end; it has to
  // be pulled back to 50.
  ASSERT_EQ(set_fork_position(rw, 1, 80), 0);
  guest_write32(pb + 28, 50);
  EXPECT_EQ(call("PBSetEOFSync", {pb}), 0);
  EXPECT_EQ(position(rw), 50u);
  EXPECT_EQ(fs::file_size(home / "Data"), 50u);
  guest_write32(pb + 28, 60);
  EXPECT_EQ(call("PBSetEOFSync", {pb}), 0);
  // Growing from 50 to 60 fills the new bytes with zeros; the digits cut off earlier do not come
  // back.
  EXPECT_EQ(read_file(home / "Data"), digits(50) + std::string(10, '\0'));
  // Clears the field first, so that the 60 below can only come from PBGetEOFSync.
  guest_write32(pb + 28, 0);
  EXPECT_EQ(call("PBGetEOFSync", {pb}), 0);
  EXPECT_EQ(guest_read32(pb + 28), 60u);

  guest_write16(pb + 24, uint16_t(open_df("Data", 1)));
  guest_write32(pb + 28, 10);
  EXPECT_EQ(call("PBSetEOFSync", {pb}), -61);
  EXPECT_EQ(fs::file_size(home / "Data"), 60u);
  guest_write16(pb + 24, 99);
  EXPECT_EQ(call("PBSetEOFSync", {pb}), -51);
  EXPECT_EQ(call("PBGetEOFSync", {pb}), -51);
  EXPECT_EQ(guest_read32(pb + 28), 0u);
}

TEST_F(FileManager, OpeningByParameterBlock) {
  fs::create_directories(home / "Maps");
  write_file(home / "Maps" / "Level", "L");
  struct Case {
    int16_t vref;
    std::string name;
    int16_t result;
  };
  // A leading colon makes a path relative to the folder; without one, the part before the first
  // colon is a volume name. So ":nothing:x" lacks a folder (-120) but "Nowhere:x" lacks a volume
  // (-35). A folder cannot be opened as a file and gives -43. In the last case the volume named in
  // the path overrides the -2 in the block.
  const Case cases[] = {
      {0, ":Maps:Level", 0}, {0, "Maps", -43}, {0, "missing", -43}, {0, ":nothing:x", -120}, {0, "Nowhere:x", -35},
      {-2, "Vexhold:Vexhold:Maps:level", 0},
  };
  for (const Case& c : cases) {
    uint32_t pb = named_pb(c.vref, 0, c.name);
    guest_write8(pb + 27, 1);
    EXPECT_EQ(call("PBHOpenDFSync", {pb}), c.result) << c.name;
    EXPECT_EQ(int16_t(guest_read16(pb + 16)), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_NE(find_open_file(int16_t(guest_read16(pb + 24))), nullptr);
    }
  }
  EXPECT_EQ(open_df("Maps", 1), -43);
  EXPECT_EQ(open_df("missing", 1), -43);
}

TEST_F(FileManager, CreatedFilesKeepTheirMacNames) {
  uint32_t spec = fsspec(-1, 0, "Save 1/2");
  ASSERT_EQ(call("FSpCreate", {spec, 0x56486170, 0x53415645}), 0);  // creator 'VHap', type 'SAVE'
  EXPECT_EQ(fs::file_size(home / "Save 1_2"), 0u);
  // A row holds the host name, the Mac name as hex bytes, type, creator and flags. The slash
  // cannot stand in a host file name and becomes "_" there; the hex column keeps it as 2f, which
  // is how the Mac name survives.
  EXPECT_EQ(read_file(home / "finder.tsv"), "Save 1_2\t5361766520312f32\t53415645\t56486170\t0000\n");
  std::optional<VfsEntry> e = vfs_find_entry(-1, 0, "save 1/2");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "Save 1/2");
  EXPECT_EQ(e->type, 0x53415645u);
  vfs_init_at(game.string());  // a later run reads it back from "finder.tsv"
  e = vfs_find_entry(-1, 0, "SAVE 1/2");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->creator, 0x56486170u);

  // Duplicates are found by comparing Mac names without case, and both create calls refuse them
  // with -48.
  EXPECT_EQ(call("FSpCreate", {fsspec(-1, 0, "SAVE 1/2"), 0, 0}), -48);
  EXPECT_EQ(call("PBHCreateSync", {named_pb(0, 0, "save 1/2")}), -48);

  uint32_t pb = named_pb(0, 0, "save 1/2");
  guest_write32(pb + 32, kText);
  guest_write32(pb + 36, kTtxt);
  guest_write16(pb + 40, 0x0100);
  ASSERT_EQ(call("PBHSetFInfoSync", {pb}), 0);
  e = vfs_find_entry(-1, 0, "SAVE 1/2");
  ASSERT_TRUE(e);
  // Setting the Finder information also records the spelling used in that call, so the name
  // changes from "Save 1/2" to "save 1/2".
  EXPECT_EQ(e->name, "save 1/2");
  uint32_t info = scratch(16);
  ASSERT_EQ(call("FSpGetFInfo", {fsspec(-1, 0, "Save 1/2"), info}), 0);
  EXPECT_EQ(guest_read32(info), kText);
  EXPECT_EQ(guest_read32(info + 4), kTtxt);
  EXPECT_EQ(guest_read16(info + 8), 0x0100);
  EXPECT_EQ(call("FSpGetFInfo", {fsspec(-1, 2, "Vexhold"), info}), -43);  // a folder

  ASSERT_EQ(call("PBHCreateSync", {named_pb(-2, 0, "Notes")}), 0);
  e = vfs_find_entry(-2, 0, "Notes");
  ASSERT_TRUE(e);
  // PBHCreateSync is given no type or creator, so the new file carries the unknown type until
  // PBHSetFInfoSync sets one.
  EXPECT_EQ(e->type, kUnknownType);
  EXPECT_EQ(call("PBHCreateSync", {named_pb(0, 0, "Nowhere:x")}), -35);
  EXPECT_EQ(call("PBHCreateSync", {named_pb(0, 0, ":none:x")}), -120);
}

TEST_F(FileManager, CreatingNeverReplacesOrEscapes) {
  write_file(home / "Save 1_2", "precious");
  write_file(home / "finder.tsv", "Save 1_2\t4f74686572\t54455854\t74747874\t0000\n");  // listed as "Other"
  // No file has the Mac name "Save 1/2" here, since the existing one is listed as "Other". The
  // clash is on the host name "Save 1_2", which must be checked too or the old contents would be
  // lost.
  EXPECT_EQ(call("FSpCreate", {fsspec(-1, 0, "Save 1/2"), kTtxt, kText}), -48);
  EXPECT_EQ(read_file(home / "Save 1_2"), "precious");

  // Names with a meaning to the host or to this storage layer are legal Mac names, so they are
  // created under altered host names: ".." becomes "_.._" and "finder.tsv" becomes "finder_tsv".
  // Otherwise they could leave the folder, overwrite the metadata or pass for another file's
  // resource fork.
  for (const char* name : {"..", ".", "", "finder.tsv", "Other.rsrc", "a/../../b"})
    EXPECT_EQ(call("FSpCreate", {fsspec(-1, 0, name), kTtxt, kText}), 0) << name;
  for (const char* host : {"_.._", "_._", "_", "finder_tsv", "Other_rsrc", "a_.._.._b"})
    EXPECT_TRUE(fs::is_regular_file(home / host)) << host;
  EXPECT_EQ(read_file(home / "Save 1_2"), "precious");
  EXPECT_FALSE(fs::exists(home / "Other.rsrc"));
  // Every name is found again under the Mac name it was created with.
  for (const char* name : {"..", ".", "", "finder.tsv", "Other.rsrc", "a/../../b", "Other"})
    EXPECT_TRUE(vfs_find_entry(-1, 0, name)) << name;

  // A spec whose folder has no host path creates nothing anywhere.
  const fs::path cwd = fs::current_path();
  EXPECT_EQ(call("FSpCreate", {fsspec(-1, 1, "Stray"), kTtxt, kText}), -120);
  EXPECT_EQ(call("FSpCreate", {fsspec(-1, 99, "Stray"), kTtxt, kText}), -120);
  EXPECT_FALSE(fs::exists(cwd / "Stray"));
}

TEST_F(FileManager, ResourceForksAreSideFiles) {
  write_file(home / "Map", "data");
  int16_t ro = open_fork(home / "Map", 1, 1);
  ASSERT_GT(ro, 0);
  // Opening a missing resource fork read-only succeeds as an empty fork and leaves the disk alone;
  // only opening it for writing creates the side file.
  EXPECT_EQ(fork_length(*find_open_file(ro)), 0u);
  EXPECT_FALSE(fs::exists(home / "Map.rsrc"));
  uint32_t count = 4;
  EXPECT_EQ(read_fork(ro, scratch(8), &count), -39);
  EXPECT_EQ(count, 0u);
  int16_t rw = open_fork(home / "Map", 1, 3);
  ASSERT_GT(rw, 0);
  EXPECT_TRUE(fs::exists(home / "Map.rsrc"));
  EXPECT_EQ(fs::file_size(home / "Map.rsrc"), 0u);
  EXPECT_EQ(read_file(home / "Map"), "data");
  // The data file must exist for either fork. Without it even a writable open fails and no side
  // file is left behind.
  EXPECT_EQ(open_fork(home / "Missing", 1, 1), -43);
  EXPECT_EQ(open_fork(home / "Missing", 0, 3), -43);
  EXPECT_FALSE(fs::exists(home / "Missing.rsrc"));
}

TEST_F(FileManager, CatalogInformation) {
  write_file(home / "Map", std::string(1000, 'm'));
  write_file(home / "Map.rsrc", std::string(10, 'r'));
  write_file(home / "finder.tsv", "Map\t4d6170\t54455854\t74747874\t4000\n");
  fs::create_directories(home / "Maps");
  write_file(home / "Maps" / "one", "");
  write_file(home / "Maps" / "finder.tsv", "");
  fs::create_directories(user_root / "Empty");
  const auto when = std::chrono::sys_seconds{std::chrono::seconds{946684800}};  // 2000-01-01 UTC
  fs::last_write_time(home / "Map", std::chrono::file_clock::from_sys(when));
  // Mac time counts seconds from 1904, 2082844800 before the Unix epoch: 946684800 + 2082844800 =
  // 3029529600. A missing file yields 0.
  EXPECT_EQ(host_time_to_mac(home / "Map"), 3029529600u);
  EXPECT_EQ(host_time_to_mac(home / "Missing"), 0u);

  // By name: a file.
  uint32_t name = scratch(256);
  uint32_t pb = named_pb(0, 16, "map");
  ASSERT_EQ(call("PBGetCatInfoSync", {pb}), 0);
  EXPECT_EQ(read_str255(guest_read32(pb + 18)), "Map");
  EXPECT_EQ(int16_t(guest_read16(pb + 22)), -1);
  EXPECT_EQ(guest_read8(pb + 30), 0);
  EXPECT_EQ(guest_read32(pb + 32), kText);
  EXPECT_EQ(guest_read32(pb + 36), kTtxt);
  EXPECT_EQ(guest_read16(pb + 40), 0x4000);
  EXPECT_EQ(guest_read32(pb + 48), 16u);  // ioDirID is left alone for a file
  EXPECT_EQ(guest_read32(pb + 54), 1000u);
  // The physical length is the logical one rounded up to a multiple of 512: 1000 gives 1024, and
  // the 10-byte resource fork below gives 512.
  EXPECT_EQ(guest_read32(pb + 58), 1024u);
  EXPECT_EQ(guest_read32(pb + 64), 10u);
  EXPECT_EQ(guest_read32(pb + 68), 512u);
  EXPECT_EQ(guest_read32(pb + 76), 3029529600u);
  EXPECT_EQ(guest_read32(pb + 100), 16u);

  // By index: the second entry of the default folder is the folder "Maps".
  pb = named_pb(0, 0, "");
  // The call writes the entry's name through this pointer, so it gets a 256-byte buffer, enough
  // for the longest Str255.
  guest_write32(pb + 18, name);
  guest_write16(pb + 28, 2);
  ASSERT_EQ(call("PBGetCatInfoSync", {pb}), 0);
  EXPECT_EQ(read_str255(name), "Maps");
  EXPECT_EQ(guest_read8(pb + 30), 0x10);
  // For a folder, offset 48 is overwritten with the folder's own id, which must map back to its
  // host path.
  EXPECT_EQ(vfs_host_path(-1, int32_t(guest_read32(pb + 48))), vfs_normal_path(home / "Maps"));
  EXPECT_EQ(guest_read16(pb + 52), 2);  // host entries, the metadata file included
  EXPECT_EQ(guest_read32(pb + 100), 16u);
  guest_write16(pb + 28, 3);
  EXPECT_EQ(call("PBGetCatInfoSync", {pb}), -43);

  // Index -1: the folder itself.
  pb = named_pb(-2, 2, "");
  guest_write32(pb + 18, name);
  guest_write16(pb + 28, uint16_t(-1));
  ASSERT_EQ(call("PBGetCatInfoSync", {pb}), 0);
  EXPECT_EQ(read_str255(name), "Macintosh HD");
  EXPECT_EQ(guest_read32(pb + 48), 2u);
  // A volume's root has id 2 and reports 1 as its parent, an id with no folder behind it.
  EXPECT_EQ(guest_read32(pb + 100), 1u);
  EXPECT_EQ(guest_read16(pb + 52), 2);  // "System Folder" and "Empty"
  guest_write32(pb + 48, 99);
  EXPECT_EQ(call("PBGetCatInfoSync", {pb}), -120);

  // An empty folder has no first entry; an empty name is the folder's own record, except
  // on a root.
  pb = named_pb(-2, vfs_dir_id_for_path(-2, user_root / "Empty"), "");
  guest_write16(pb + 28, 1);
  EXPECT_EQ(call("PBGetCatInfoSync", {pb}), -43);
  guest_write16(pb + 28, 0);
  ASSERT_EQ(call("PBGetCatInfoSync", {pb}), 0);
  EXPECT_EQ(read_str255(guest_read32(pb + 18)), "Empty");
  EXPECT_EQ(call("PBGetCatInfoSync", {named_pb(-2, 2, "")}), -43);
  EXPECT_EQ(call("PBGetCatInfoSync", {named_pb(0, 0, "Nowhere:x")}), -35);
}

TEST_F(FileManager, VolumeInformation) {
  struct Case {
    int16_t index;
    int16_t vref;
    const char* name;  // at ioNamePtr for a negative index
    int16_t result;
    int16_t answered;
  };
  // A positive index counts through the volumes, 0 selects by volume number with 0 meaning the
  // default one, and a negative index selects by name, ignoring case. The last column goes unread
  // when the result is an error.
  const Case cases[] = {
      {1, 0, nullptr, 0, -1}, {2, 0, nullptr, 0, -2}, {3, 0, nullptr, -35, 0},   {0, 0, nullptr, 0, -1},
      {0, -2, nullptr, 0, -2}, {0, -9, nullptr, -35, 0}, {-1, 0, "macintosh hd", 0, -2},
  };
  for (const Case& c : cases) {
    uint32_t pb = scratch(128);
    guest_write16(pb + 28, uint16_t(c.index));
    guest_write16(pb + 22, uint16_t(c.vref));
    // The name is input only for a negative index, but it is an output buffer for every case that
    // succeeds: "macintosh hd" comes back as "Macintosh HD".
    uint32_t name = c.name ? str255(c.name) : scratch(256);
    guest_write32(pb + 18, name);
    EXPECT_EQ(call("PBHGetVInfoSync", {pb}), c.result) << c.index;
    if (c.result != 0) continue;
    const bool game = c.answered == -1;
    EXPECT_EQ(int16_t(guest_read16(pb + 22)), c.answered);
    EXPECT_EQ(read_str255(name), game ? "Vexhold" : "Macintosh HD");
    EXPECT_EQ(guest_read16(pb + 38), game ? 0x8080 : 0);
    EXPECT_EQ(guest_read16(pb + 46), 0xFFFF);
    EXPECT_EQ(guest_read32(pb + 48), 32768u);
    EXPECT_EQ(guest_read16(pb + 64), 0x4244);
    EXPECT_EQ(int16_t(guest_read16(pb + 68)), game ? -10 : -1);
  }
}

TEST_F(FileManager, FileControlBlockInformation) {
  const fs::path prefs = user_root / "System Folder" / "Preferences";
  write_file(prefs / "Vexhold Prefs", digits(40));
  int16_t ref = open_fork(prefs / "Vexhold Prefs", 0, 3);
  ASSERT_EQ(set_fork_position(ref, 1, 3), 0);
  uint32_t pb = scratch(128), name = scratch(256);
  guest_write16(pb + 24, uint16_t(ref));
  guest_write32(pb + 18, name);
  ASSERT_EQ(call("PBGetFCBInfoSync", {pb}), 0);
  EXPECT_EQ(read_str255(name), "Vexhold Prefs");
  EXPECT_EQ(guest_read32(pb + 40), 40u);
  EXPECT_EQ(guest_read32(pb + 48), 3u);
  EXPECT_EQ(int16_t(guest_read16(pb + 52)), -1);
  // Described on the default volume; the pair leads back to the file's folder.
  int32_t parent = int32_t(guest_read32(pb + 58));
  EXPECT_EQ(vfs_host_path(-1, parent), vfs_normal_path(prefs));
  EXPECT_EQ(vfs_resolve_name(-1, parent, "vexhold prefs").result, 0);
  guest_write16(pb + 24, 99);
  EXPECT_EQ(call("PBGetFCBInfoSync", {pb}), -51);
}

TEST_F(FileManager, DeletingAndSpecs) {
  write_file(home / "Old", "o");
  write_file(home / "Old.rsrc", "r");
  fs::create_directories(home / "Full");
  write_file(home / "Full" / "x", "");
  EXPECT_EQ(call("FSpDelete", {fsspec(-1, 0, "old")}), 0);
  EXPECT_FALSE(fs::exists(home / "Old"));
  EXPECT_FALSE(fs::exists(home / "Old.rsrc"));
  EXPECT_EQ(call("FSpDelete", {fsspec(-1, 0, "old")}), -43);
  // Deleting a folder that still has contents reports success but removes nothing, so a guest
  // cannot tell from the result that the folder is still there.
  EXPECT_EQ(call("PBDeleteSync", {named_pb(0, 0, "Full")}), 0);  // not empty: stays
  EXPECT_TRUE(fs::exists(home / "Full" / "x"));
  EXPECT_EQ(call("PBDeleteSync", {named_pb(0, 0, ":Full:x")}), 0);
  EXPECT_FALSE(fs::exists(home / "Full" / "x"));
  EXPECT_EQ(call("PBDeleteSync", {named_pb(0, 0, ":Full:x")}), -43);

  // FSMakeFSSpec fills the spec for a missing name, not for a missing volume.
  uint32_t spec = scratch(70);
  // A marker value, to show that the missing volume leaves the spec unwritten.
  guest_write16(spec, 0x5555);
  EXPECT_EQ(call("FSMakeFSSpec", {0, 0, str255("Nowhere:x"), spec}), -35);
  EXPECT_EQ(guest_read16(spec), 0x5555);
  EXPECT_EQ(call("FSMakeFSSpec", {0, 0, str255("New Save"), spec}), -43);
  // The spec holds the volume at 0, the directory id at 2 and the name at 6. The zeros passed in
  // are replaced by the real default volume and folder, -1 and 16, so the spec can be used to
  // create the file.
  EXPECT_EQ(int16_t(guest_read16(spec)), -1);
  EXPECT_EQ(guest_read32(spec + 2), 16u);
  EXPECT_EQ(read_str255(spec + 6), "New Save");

  uint32_t is_folder = scratch(1), was_alias = scratch(1);
  guest_write8(was_alias, 7);
  EXPECT_EQ(call("ResolveAliasFile", {fsspec(-1, 0, "Full"), 1, is_folder, was_alias}), 0);
  EXPECT_EQ(guest_read8(is_folder), 1);
  EXPECT_EQ(guest_read8(was_alias), 0);
  // The last pointer may be 0 when the caller does not want that answer. The folder flag still
  // holds 1 from the call before, so reading 0 shows that it is cleared on failure too.
  EXPECT_EQ(call("ResolveAliasFile", {fsspec(-1, 0, "Gone"), 1, is_folder, 0}), -43);
  EXPECT_EQ(guest_read8(is_folder), 0);
  EXPECT_EQ(call("PBFlushFileSync", {scratch(128)}), 0);
  EXPECT_EQ(call("PBFlushVolSync", {scratch(128)}), 0);
}

TEST_F(FileManager, ABufferPastTheGuestSpaceIsFatal) {
  write_file(home / "Data", digits(100));
  int16_t ref = open_df("Data", 1);
  setenv("VH_RUN_SECONDS", "1", 1);
  // Only 16 bytes lie between 0xFFFFFFF0 and the end of the 32-bit address space, while the file
  // can supply all 100. The process is expected to exit with status 1, so gtest runs the block in
  // a child process and matches the message on its error output.
  EXPECT_EXIT(
      {
        uint32_t count = 100;
        read_fork(ref, 0xFFFFFFF0u, &count);
      },
      ::testing::ExitedWithCode(1), "runs past the end of guest memory");
  // The variable belongs to the whole test process, so it is removed before other tests run.
  unsetenv("VH_RUN_SECONDS");
}

}  // namespace VH_TEST_UNIT
