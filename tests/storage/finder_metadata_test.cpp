/*
 * Checks how Finder names, types, creators and flags are kept as hex text in finder.tsv and
 * folders.tsv, one tab-separated line per host name. The hex helpers are tested first, then
 * reading, then the rewriting that vfs_set_finder_info sets off. Metadata is read once per folder
 * and then served from memory, so tests write their files before the first lookup and use
 * vfs_init_at to force a new read.
 */
#include <algorithm>

#include "storage/finder_metadata.h"
#include "storage_fixture.h"

namespace VH_TEST_UNIT {

namespace {
struct FinderMetadata : StorageTest {};
}  // namespace

TEST(FinderHex, EncodesAndDecodesFields) {
  // The explicit length is needed because a plain C string would end at the zero byte.
  EXPECT_EQ(hex_encode(std::string("Ma\x00\xff", 4)), "4d6100ff");
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  // Digits are read in pairs, and a lone last digit is dropped: "4D6" gives only 4D. Within a pair
  // a leading blank or a sign is accepted, so "-1" becomes FF, and reading stops at the first
  // non-digit. A pair without a digit fails the whole text, which differs from the valid empty
  // result of "".
  const Case cases[] = {
      {"", ""},           {"4", ""},          {"4d61", "Ma"},      {"4D6", "M"},
      {" 1", "\x01"},     {"-1", "\xff"},     {"1x", "\x01"},      {"zz", std::nullopt},
      {"4dz1", std::nullopt}, {"  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_decode(c.text), c.bytes) << c.text;
  // Short input is padded with blanks (0x20) and input beyond four bytes is cut off.
  EXPECT_EQ(ostype_from_bytes(""), 0x20202020u);
  EXPECT_EQ(ostype_from_bytes("AB"), 0x41422020u);
  EXPECT_EQ(ostype_from_bytes("TEXTX"), 0x54455854u);
}

TEST_F(FinderMetadata, ReadsLinesAndSkipsOnlyMalformedOnes) {
  write_file(home / "finder.tsv",
             "Map\t4d6170\t54455854\t74747874\t0000\n"
             "bare\n"                                   // only a host name
             "\t4e6f6e65\t54455854\t74747874\t0000\n"  // no host name: ignored
             "dup\t6f6e65\t41414141\t42424242\t0001\n"
             "dup\t74776f\t43434343\t44444444\t0002\r\n"  // later line wins; CR LF accepted
             "short\t78\t545854\t544558545\t8000\textra\n"  // 6 and 9 digits, an extra field
             "bad\t4g\t54455854\t74747874\t0000\n"        // "4g" reads as 4 (digits first)
             "worse\tzz\t54455854\t74747874\t0000\n"      // no digit: skipped
             "flags\t66\t54455854\t74747874\tnope\n"     // no digit: skipped
             "last\t6c\t54455854\t74747874\t0010");        // no final line feed
  write_file(home / "folders.tsv", "\t656d707479\nno tab here\nMaps\t4d617073\nBad\tq1\n");
  const FolderMetadata& md = get_folder_metadata(home);
  // The six are Map, bare, dup, short, bad and last.
  ASSERT_EQ(md.files.size(), 6u);
  EXPECT_EQ(md.files.at("Map").name, "Map");
  EXPECT_EQ(md.files.at("bare").name, "");
  EXPECT_EQ(md.files.at("bare").type, 0x20202020u);
  EXPECT_EQ(md.files.at("bare").creator, 0x20202020u);
  EXPECT_EQ(md.files.at("bare").flags, 0);
  EXPECT_EQ(md.files.at("dup").name, "two");
  EXPECT_EQ(md.files.at("dup").flags, 2);
  // Six digits give three bytes and a blank, 54 58 54 20; of the nine in the creator field the odd
  // last one is dropped, leaving 54455854.
  EXPECT_EQ(md.files.at("short").type, 0x54585420u);
  EXPECT_EQ(md.files.at("short").creator, 0x54455854u);
  EXPECT_EQ(md.files.at("short").flags, 0x8000);
  EXPECT_EQ(md.files.at("bad").name, "\x04");
  EXPECT_EQ(md.files.at("last").flags, 0x10);
  EXPECT_FALSE(md.files.count("worse"));
  EXPECT_FALSE(md.files.count("flags"));
  // The rules differ from those for files: an empty host name is kept here, while a line without a
  // tab is skipped. "q1" holds no digit where its pair starts, so Bad is left out.
  EXPECT_EQ(md.folders.size(), 2u);
  EXPECT_EQ(md.folders.at(""), "empty");
  EXPECT_EQ(md.folders.at("Maps"), "Maps");
  // Read once: later changes on disk are not seen.
  write_file(home / "finder.tsv", "");
  // The path spelled with ".." must reach the metadata already in memory; a new read would find
  // the emptied file and no entries.
  EXPECT_EQ(get_folder_metadata(home / ".." / "Vexhold").files.size(), 6u);
}

TEST_F(FinderMetadata, RewriteKeepsSortsAndMergesLines) {
  write_file(home / "finder.tsv",
             "zeta\t7a\t54455854\t74747874\t0000\n"
             "\t4e6f6e65\t54455854\t74747874\t0000\n"
             "alpha\t61\t54455854\t74747874\t0000\n"
             "alpha\t41\t54455854\t74747874\t8000\n");
  write_file(home / "Map", "");
  // Setting one file's information rewrites the whole table: the nameless line goes, the later
  // alpha line wins, and names sort by byte value, so "Map" comes before "alpha".
  ASSERT_EQ(vfs_set_finder_info(HostFSSpec{-1, 0, "Map"}, 0x54455854, 0x74747874, 0), 0);
  EXPECT_EQ(read_file(home / "finder.tsv"),
            "Map\t4d6170\t54455854\t74747874\t0000\n"
            "alpha\t41\t54455854\t74747874\t8000\n"
            "zeta\t7a\t54455854\t74747874\t0000\n");
  // No folder has the id 99, so the call fails with -120.
  EXPECT_EQ(vfs_set_finder_info(HostFSSpec{-1, 99, "Map"}, 0, 0, 0), -120);
}

// Tab and line feed separate fields and lines, so a host name holding either would break the table
// when read back.
TEST_F(FinderMetadata, HostNamesTheFormatCannotHoldGetNoLine) {
  write_file(home / "tab\there", "");
  write_file(home / "line\nfeed", "");
  write_file(home / "Plain", "");
  ASSERT_EQ(vfs_set_finder_info(HostFSSpec{-1, 0, "tab\there"}, 0x54455854, 0x74747874, 0), 0);
  ASSERT_EQ(vfs_set_finder_info(HostFSSpec{-1, 0, "line\nfeed"}, 0x54455854, 0x74747874, 0), 0);
  ASSERT_EQ(vfs_set_finder_info(HostFSSpec{-1, 0, "Plain"}, 0x54455854, 0x74747874, 0), 0);
  EXPECT_EQ(read_file(home / "finder.tsv"), "Plain\t506c61696e\t54455854\t74747874\t0000\n");
  EXPECT_EQ(vfs_list_directory(-1, 0).size(), 3u);
  // A fresh start reads the file back whole.
  vfs_init_at(game.string());
  EXPECT_EQ(vfs_find_entry(-1, 0, "plain")->type, 0x54455854u);
  // This file's type was held only in memory, so after the restart it is unknown again.
  EXPECT_EQ(vfs_find_entry(-1, 0, "tab\there")->type, kUnknownType);
}

TEST_F(FinderMetadata, AFailedRewriteKeepsTheChangeInMemoryAndLeavesNoDebris) {
  write_file(home / "Map", "");
  fs::create_directory(home / "finder.tsv");  // cannot be replaced by a file
  // The call still reports success when the table cannot be written.
  EXPECT_EQ(vfs_set_finder_info(HostFSSpec{-1, 0, "Map"}, 0x54455854, 0x74747874, 0), 0);
  EXPECT_EQ(vfs_find_entry(-1, 0, "Map")->type, 0x54455854u);
  std::vector<std::string> host_names;
  for (const auto& e : fs::directory_iterator(home)) host_names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, hence the sort; a leftover temporary file would appear
  // as a third name.
  std::sort(host_names.begin(), host_names.end());
  EXPECT_EQ(host_names, (std::vector<std::string>{"Map", "finder.tsv"}));
}

}  // namespace VH_TEST_UNIT
