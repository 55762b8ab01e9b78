#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "storage/hfs.h"
#include "storage/resource_fork.h"
#include "support/guest.h"
#include "support/storage_fixtures.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> fork_of(std::vector<ResourceEntry> entries) {
  std::vector<uint8_t> image;
  EXPECT_EQ(res_write_fork(entries, image), kResForkOk);
  return image;
}

ResourceEntry resource(const char (&type)[5], int16_t id, std::vector<uint8_t> data) {
  ResourceEntry e;
  e.type = ostype(type);
  e.id = id;
  e.data = std::move(data);
  return e;
}

// A folder tree: folders by colon path, files by the colon path of their folder.
struct Tree {
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, MacFile>> files;
};

// Finder flags with an empty low byte: MacBinary as the tools write it keeps only the high one.
Tree sample_tree() {
  Tree t;
  t.folders = {"System Folder", "System Folder:Fonts", "System Folder:Fonts:Extras", "Vexhold"};
  t.files.push_back({"System Folder", mac_file("System", "zsys", "MACS", 0x1000, {},
                                               fork_of({resource("CURS", 0, pattern_bytes(68, 1)),
                                                        resource("FOND", 3, pattern_bytes(120, 2))}))});
  t.files.push_back({"System Folder:Fonts", mac_file("Geneva", "FFIL", "DMOV", 0,  {},
                                                     fork_of({resource("NFNT", 384, pattern_bytes(900, 3))}))});
  t.files.push_back({"System Folder:Fonts", mac_file("Blank", "FFIL", "DMOV", 0, {1, 2, 3}, {})});
  t.files.push_back({"System Folder:Fonts", mac_file("Chicago", "FFIL", "DMOV", 0, {},
                                                     fork_of({resource("NFNT", 12, pattern_bytes(700, 4))}))});
  t.files.push_back({"Vexhold", mac_file("Vexhold", "APPL", "VXHD", 0x2000, pattern_bytes(70000, 5),
                                         fork_of({resource("DITL", 4001, pattern_bytes(400, 6))}))});
  t.files.push_back({"Vexhold", mac_file("Read Me", "TEXT", "ttxt", 0x0400, pattern_bytes(3000, 7), {})});
  t.files.push_back({"Vexhold", mac_file("Empty", "TEXT", "ttxt", 0, {}, {})});
  return t;
}

bool run_ok(const fs::path& home, const std::vector<std::string>& args) {
  std::string out;
  const int rc = run_tool(args, home, &out);
  if (rc != 0) ADD_FAILURE() << args[0] << " exited with " << rc << ": " << out;
  return rc == 0;
}

enum class Kind { Bare, PartitionMap, Hybrid, HybridWithMap };

// Hybrid CD images come from genisoimage, given the files as MacBinary; the image is
// left the current volume of hfsutils in `home`.
bool build_hybrid_image(const fs::path& home, bool with_map, const Tree& tree, fs::path& image) {
  const fs::path src = home / "src";
  auto host_path = [&](std::string folder) {
    std::replace(folder.begin(), folder.end(), ':', '/');
    return src / folder;
  };
  for (const std::string& folder : tree.folders) fs::create_directories(host_path(folder));
  for (const auto& [folder, file] : tree.files) write_bytes(host_path(folder) / (file.name + ".bin"), macbinary_encode(file));
  image = home / "cd.iso";
  std::vector<std::string> args = {"genisoimage", "-quiet", "-hfs", "--macbin", "-V", "VEXHOLD"};
  if (with_map) args.push_back("-part");
  args.insert(args.end(), {"-o", image.string(), src.string()});
  return run_ok(home, args) && run_ok(home, {"hmount", image.string()});
}

// Bare and partitioned volumes are made by hfsutils (the map by parted); the image is
// left the current volume of hfsutils in `home`.
bool build_hfsutils_image(const fs::path& home, Kind kind, const Tree& tree, fs::path& image, uint64_t size = 2 << 20) {
  image = home / "disk.img";
  write_bytes(image, {});
  fs::resize_file(image, size);
  if (kind == Kind::PartitionMap) {
    if (!run_ok(home, {"parted", "-s", image.string(), "mklabel", "mac"}) ||
        !run_ok(home, {"parted", "-s", image.string(), "mkpart", "primary", "hfs", "64s", "100%"}) ||
        !run_ok(home, {"hformat", "-l", "Vexhold HD", image.string(), "1"}))
      return false;
  } else if (!run_ok(home, {"hformat", "-l", "Vexhold HD", image.string()})) {
    return false;
  }
  for (const std::string& folder : tree.folders)
    if (!run_ok(home, {"hmkdir", ":" + folder})) return false;
  int n = 0;
  for (const auto& [folder, file] : tree.files) {
    const fs::path host = home / ("file" + std::to_string(n++) + ".bin");
    write_bytes(host, macbinary_encode(file));
    if (!run_ok(home, {"hcopy", "-m", host.string(), ":" + folder + ":" + file.name})) return false;
  }
  return true;
}

bool make_image(const fs::path& home, Kind kind, const Tree& tree, fs::path& image) {
  if (kind == Kind::Bare || kind == Kind::PartitionMap) return build_hfsutils_image(home, kind, tree, image);
  return build_hybrid_image(home, kind == Kind::HybridWithMap, tree, image);
}

// Follows a colon path from the root, each name looked up as given.
bool find_path(const HfsVolume& v, const std::string& path, HfsFileRecord& record) {
  uint32_t parent = kHfsRootFolderId;
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    const std::string name = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!hfs_find_record(v, parent, name, record)) return false;
    if (colon == std::string::npos) return true;
    if (!record.is_folder()) return false;
    parent = record.folder_id();
    start = colon + 1;
  }
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The file as hfsutils reads it out of the current volume with `hcopy -m`.
MacFile hcopy_out(const fs::path& home, const std::string& path) {
  const fs::path out = home / "out.bin";
  fs::remove(out);
  MacFile f;
  if (run_ok(home, {"hcopy", "-m", ":" + path, out.string()})) {
    EXPECT_TRUE(macbinary_decode(read_bytes(out), f));
  }
  return f;
}

void expect_same_file(const HfsVolume& v, const HfsFileRecord& r, const MacFile& want) {
  EXPECT_EQ(r.record_type(), kHfsFileRecord);
  EXPECT_EQ(r.file_type(), want.type);
  EXPECT_EQ(r.creator(), want.creator);
  EXPECT_EQ(r.finder_flags(), want.flags);
  EXPECT_EQ(hfs_read_data_fork(v, r), want.data);
  EXPECT_EQ(hfs_read_resource_fork(v, r), want.rsrc);
}

// Byte `at` of a B-tree file inside the image, through the file's three first extents.
uint64_t image_offset(const HfsVolume& v, const HfsExtentRecord& extents, uint64_t at) {
  for (const HfsExtent& e : extents) {
    const uint64_t length = uint64_t(e.block_count) * v.block_size;
    if (at < length) return v.partition_offset + v.first_block * 512ull + e.start_block * uint64_t(v.block_size) + at;
    at -= length;
  }
  ADD_FAILURE() << "offset beyond the first three extents";
  return 0;
}

void put_be(std::vector<uint8_t>& b, uint64_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = uint8_t(value >> (8 * (width - 1 - i)));
}

struct ImageCase {
  const char* name;
  Kind kind;
  uint64_t partition_offset;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class HfsImages : public ::testing::TestWithParam<ImageCase> {};

}  // namespace

// Volumes made by the real tools mount; every file is found by its path in any ASCII
// letter case, and its forks and Finder information equal both what went in and what
// hfsutils reads back out with `hcopy -m`.
TEST_P(HfsImages, ToolMadeVolumesReadLikeTheToolsReadThem) {
  const ImageCase& c = GetParam();
  if (c.kind == Kind::PartitionMap) REQUIRE_TOOLS("hformat", "hmkdir", "hcopy", "parted");
  else if (c.kind == Kind::Bare) REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  else REQUIRE_TOOLS("genisoimage", "hmount", "hcopy");
  TempDir dir;
  const Tree tree = sample_tree();
  fs::path image;
  ASSERT_TRUE(make_image(dir.path, c.kind, tree, image));

  HfsVolume v;
  ASSERT_TRUE(hfs_load_image(v, image));
  EXPECT_EQ(v.partition_offset, c.partition_offset);
  // genisoimage adds the Finder's desktop files to the root.
  std::vector<std::string> root = hfs_list_folder(v, kHfsRootFolderId);
  std::erase_if(root, [](const std::string& n) { return n == "Desktop DB" || n == "Desktop DF"; });
  std::sort(root.begin(), root.end());
  EXPECT_EQ(root, (std::vector<std::string>{"System Folder", "Vexhold"}));

  HfsFileRecord folder;
  ASSERT_TRUE(find_path(v, "system folder:FONTS", folder));
  EXPECT_TRUE(folder.is_folder());
  std::vector<std::string> fonts = hfs_list_folder(v, folder.folder_id());
  std::sort(fonts.begin(), fonts.end());
  EXPECT_EQ(fonts, (std::vector<std::string>{"Blank", "Chicago", "Extras", "Geneva"}));

  for (const auto& [path, file] : tree.files) {
    const std::string full = path + ":" + file.name;
    SCOPED_TRACE(full);
    HfsFileRecord r;
    ASSERT_TRUE(find_path(v, lower(full), r));
    expect_same_file(v, r, file);
    expect_same_file(v, r, hcopy_out(dir.path, full));
  }
  EXPECT_EQ(v.damage, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, HfsImages,
                         ::testing::Values(ImageCase{"Bare", Kind::Bare, 0},
                                           ImageCase{"PartitionMap", Kind::PartitionMap, 64 * 512},
                                           ImageCase{"HybridCd", Kind::Hybrid, 0},
                                           ImageCase{"HybridCdWithMap", Kind::HybridWithMap, 16 * 512}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hfs, SystemFilesComeFromTheSystemFolder) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  TempDir dir;
  fs::path image;
  const Tree tree = sample_tree();
  ASSERT_TRUE(build_hfsutils_image(dir.path, Kind::Bare, tree, image));
  // The same volume at the start of a file far larger than any disk image of System files
  // (64 GB, sparse) is passed over unread: it is never held in memory.
  const fs::path huge = dir.path / "huge.hfv";
  sparse_file(huge, uint64_t(64) << 30);
  {
    const std::vector<uint8_t> volume = read_bytes(image);
    std::fstream out(huge, std::ios::in | std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size()));
    ASSERT_TRUE(out.good());
  }
  EXPECT_TRUE(hfs_read_system_files(huge).empty());

  std::vector<SystemResourceFork> forks = hfs_read_system_files(image);
  // System first, then the fonts with a resource fork in catalog order; the empty font
  // and the sub-folder are left out.
  ASSERT_EQ(forks.size(), 3u);
  EXPECT_EQ(forks[0].mac_name, "System");
  EXPECT_EQ(forks[0].fork, tree.files[0].second.rsrc);
  EXPECT_EQ(forks[1].mac_name, "Chicago");
  EXPECT_EQ(forks[1].fork, tree.files[3].second.rsrc);
  EXPECT_EQ(forks[2].mac_name, "Geneva");
  EXPECT_EQ(forks[2].fork, tree.files[1].second.rsrc);

  Tree without_fonts;
  without_fonts.folders = {"System Folder"};
  without_fonts.files = {tree.files[0]};
  TempDir dir2;
  ASSERT_TRUE(build_hfsutils_image(dir2.path, Kind::Bare, without_fonts, image));
  forks = hfs_read_system_files(image);
  ASSERT_EQ(forks.size(), 1u);
  EXPECT_EQ(forks[0].mac_name, "System");

  Tree no_system;
  no_system.folders = {"Vexhold"};
  no_system.files = {tree.files[4]};
  TempDir dir3;
  ASSERT_TRUE(build_hfsutils_image(dir3.path, Kind::Bare, no_system, image));
  EXPECT_TRUE(hfs_read_system_files(image).empty());
  EXPECT_TRUE(hfs_read_system_files(dir3.path / "missing.hfv").empty());
}

TEST(Hfs, NamesMatchIgnoringAsciiCaseOnly) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  TempDir dir;
  Tree tree;
  tree.folders = {"\x83t\x82 Folder"};  // Mac OS Roman capital E acute, t, small e acute
  fs::path image;
  ASSERT_TRUE(build_hfsutils_image(dir.path, Kind::Bare, tree, image));
  HfsVolume v;
  ASSERT_TRUE(hfs_load_image(v, image));
  HfsFileRecord r;
  EXPECT_TRUE(hfs_find_record(v, kHfsRootFolderId, "\x83T\x82 FOLDER", r));
  EXPECT_TRUE(r.is_folder());
  EXPECT_FALSE(hfs_find_record(v, kHfsRootFolderId, "\x8Et\x82 Folder", r));  // small e acute first
  EXPECT_FALSE(hfs_find_record(v, kHfsRootFolderId, "\x83t\x82 Folde", r));
}

// A volume filled with small files, every other one deleted, then one large file copied
// in: that file needs extents-overflow records, and the catalog itself grows past its
// three extents.
class HfsFragmented : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("hformat", "hcopy", "hdel", "hls");
    image = dir.path / "frag.hfv";
    write_bytes(image, {});
    fs::resize_file(image, 800 * 1024);
    ASSERT_TRUE(run_ok(dir.path, {"hformat", "-l", "Frag", image.string()}));
    // One hcopy fills the volume (the files that no longer fit fail), one hdel empties
    // every other file.
    const fs::path small = dir.path / "small";
    fs::create_directory(small);
    std::vector<std::string> copy = {"hcopy", "-r"}, del = {"hdel"};
    for (int i = 0; i < 400; ++i) {
      write_bytes(small / ("f" + std::to_string(i)), pattern_bytes(2048, i));
      copy.push_back((small / ("f" + std::to_string(i))).string());
      if (i % 2 == 0) del.push_back(":f" + std::to_string(i));
    }
    copy.push_back(":");
    run_tool(copy, dir.path);
    run_tool(del, dir.path);
    big = pattern_bytes(60000, 10);
    write_bytes(dir.path / "big", big);
    ASSERT_TRUE(run_ok(dir.path, {"hcopy", "-r", (dir.path / "big").string(), ":big"}));
    ASSERT_TRUE(hfs_load_image(volume, image));
    ASSERT_TRUE(hfs_find_record(volume, kHfsRootFolderId, "big", record));
  }

  // Blocks in the big file's first extent record.
  uint16_t first_record_blocks() const {
    uint16_t blocks = 0;
    for (size_t i = 0; i < 3; ++i) blocks = uint16_t(blocks + (record.bytes[76 + 4 * i] << 8 | record.bytes[77 + 4 * i]));
    return blocks;
  }

  // Where in the image the first overflow record of the big file's data fork keeps its
  // extents.
  uint64_t first_overflow_extents() {
    const uint16_t blocks = first_record_blocks();
    const std::vector<uint8_t>& x = volume.extents;
    const uint32_t node_size = wad_file::get_u16(x, 32);
    for (uint32_t node = wad_file::get_u32(x, 24); node != 0; node = wad_file::get_u32(x, uint64_t(node) * node_size)) {
      const uint64_t base = uint64_t(node) * node_size;
      for (uint16_t i = 0; i < wad_file::get_u16(x, base + 10); ++i) {
        const uint64_t rec = base + wad_file::get_u16(x, base + node_size - 2 * (i + 1));
        if (x[rec + 1] == 0 && wad_file::get_u32(x, rec + 2) == record.file_number() &&
            wad_file::get_u16(x, rec + 6) == blocks)
          return image_offset(volume, volume.extents_file_extents, rec + 8);
      }
    }
    ADD_FAILURE() << "no overflow record";
    return 0;
  }

  TempDir dir;
  fs::path image;
  std::vector<uint8_t> big;
  HfsVolume volume;
  HfsFileRecord record;
};

TEST_F(HfsFragmented, ForksAndTheCatalogContinueInOverflowRecords) {
  std::vector<HfsExtent> more;
  ASSERT_TRUE(hfs_find_extents(volume, kHfsDataFork, record.file_number(), first_record_blocks(), more));
  EXPECT_EQ(more.size(), 3u);
  EXPECT_EQ(hfs_read_data_fork(volume, record), big);
  EXPECT_EQ(hcopy_out(dir.path, "big").data, big);
  // Every file is listed, though the catalog runs past the master directory block's extents.
  uint64_t in_three = 0;
  for (const HfsExtent& e : volume.catalog_file_extents) in_three += uint64_t(e.block_count) * volume.block_size;
  EXPECT_GT(volume.catalog.size(), in_three);
  std::string listing;
  ASSERT_EQ(run_tool({"hls", "-1"}, dir.path, &listing), 0);
  const size_t files = size_t(std::count(listing.begin(), listing.end(), '\n'));
  EXPECT_GT(files, 150u);
  EXPECT_EQ(hfs_list_folder(volume, kHfsRootFolderId).size(), files);
  EXPECT_EQ(volume.damage, "");
}

// An overflow record whose extents are all empty used to make the fork walk look the
// same record up for ever; now the fork ends there and the damage is named.
TEST_F(HfsFragmented, OverflowRecordWithoutExtentsEndsTheFork) {
  std::vector<uint8_t> bytes = read_bytes(image);
  const uint64_t at = first_overflow_extents();
  std::fill(bytes.begin() + at, bytes.begin() + at + 12, 0);
  HfsVolume v;
  ASSERT_TRUE(hfs_mount(v, bytes));
  HfsFileRecord r;
  ASSERT_TRUE(hfs_find_record(v, kHfsRootFolderId, "big", r));
  const std::vector<uint8_t> cut = hfs_read_data_fork(v, r);
  EXPECT_LT(cut.size(), big.size());
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), big.begin()));
  EXPECT_NE(v.damage.find("without extents"), std::string::npos) << v.damage;

  // An extent that points past the volume ends the fork the same way.
  bytes = read_bytes(image);
  put_be(bytes, at, 0xFFF0, 2);
  ASSERT_TRUE(hfs_mount(v, bytes));
  ASSERT_TRUE(hfs_find_record(v, kHfsRootFolderId, "big", r));
  EXPECT_LT(hfs_read_data_fork(v, r).size(), big.size());
  EXPECT_NE(v.damage.find("outside the volume"), std::string::npos) << v.damage;
}

// Random damage to the master directory block and both B-trees: every lookup and fork
// read must end (no hang, no crash, nothing read outside the image).
TEST_F(HfsFragmented, RandomDamageNeverHangsOrReadsOutsideTheImage) {
  const std::vector<uint8_t> good = read_bytes(image);
  std::vector<std::pair<uint64_t, uint64_t>> ranges = {{1024, 162}};
  for (const HfsExtent& e : volume.catalog_file_extents)
    ranges.push_back({volume.first_block * 512ull + e.start_block * uint64_t(volume.block_size),
                      e.block_count * uint64_t(volume.block_size)});
  ranges.push_back({volume.first_block * 512ull + volume.extents_file_extents[0].start_block * uint64_t(volume.block_size),
                    volume.extents_file_extents[0].block_count * uint64_t(volume.block_size)});
  std::mt19937 rng(4242);
  int damaged = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> bytes = good;
    for (int hit = 0; hit < 40; ++hit) {
      const auto& [start, length] = ranges[rng() % ranges.size()];
      if (length == 0) continue;
      bytes[start + rng() % length] = uint8_t(rng());
    }
    HfsVolume v;
    if (!hfs_mount(v, std::move(bytes))) continue;
    for (const std::string& name : hfs_list_folder(v, kHfsRootFolderId)) {
      HfsFileRecord r;
      if (hfs_find_record(v, kHfsRootFolderId, name, r)) {
        EXPECT_LE(hfs_read_data_fork(v, r).size(), r.data_length());
        EXPECT_LE(hfs_read_resource_fork(v, r).size(), r.resource_length());
      }
    }
    if (!v.damage.empty()) ++damaged;
  }
  EXPECT_GT(damaged, 0);
}

// Damage to the catalog's leaf chain ends the walk with a named reason.
TEST(Hfs, DamagedLeafChainsEndTheWalk) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  TempDir dir;
  fs::path image;
  ASSERT_TRUE(build_hfsutils_image(dir.path, Kind::Bare, sample_tree(), image));
  HfsVolume v;
  ASSERT_TRUE(hfs_load_image(v, image));
  const uint32_t node_size = wad_file::get_u16(v.catalog, 32);
  const uint32_t leaf = wad_file::get_u32(v.catalog, 24);
  const uint64_t leaf_at = image_offset(v, v.catalog_file_extents, uint64_t(leaf) * node_size);
  const std::vector<uint8_t> good = read_bytes(image);
  const uint64_t last_record = wad_file::get_u16(good, leaf_at + node_size - 2 * wad_file::get_u16(good, leaf_at + 10));
  struct Case {
    const char* what;
    uint64_t at;
    uint64_t value;
    int width;
    const char* damage;
  };
  const Case cases[] = {
      {"leaf linked to itself", leaf_at, leaf, 4, "loops"},
      {"leaf linked past the file", leaf_at, 0xFFFF, 4, "past its end"},
      {"record offset outside the node", leaf_at + node_size - 2, 0xFFFF, 2, "outside the node"},
      {"more records than the node holds", leaf_at + 10, 0xFFFF, 2, "more records"},
      {"key longer than the node", leaf_at + last_record, 0xFF, 1, "past its node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    put_be(bytes, c.at, c.value, c.width);
    HfsVolume bad;
    ASSERT_TRUE(hfs_mount(bad, std::move(bytes)));
    HfsFileRecord r;
    EXPECT_FALSE(hfs_find_record(bad, 77, "nothing", r));
    EXPECT_NE(bad.damage.find(c.damage), std::string::npos) << bad.damage;
  }
}

// Extents that name the same blocks again, under a length the image cannot hold, used to
// let a small image make a fork of gigabytes; the fork now ends with the image's blocks.
TEST(Hfs, RepeatedExtentsNeverOutgrowTheImage) {
  std::vector<uint8_t> bytes(4096, 0);
  bytes[1024] = 'B';
  bytes[1025] = 'D';
  put_be(bytes, 1024 + 18, 0xFFFF, 2);  // a volume that claims 65,535 blocks
  put_be(bytes, 1024 + 20, 2048, 4);    // of 2,048 bytes, from sector 0
  HfsVolume v;
  hfs_mount(v, bytes);  // no catalog: only the fork read matters here
  const HfsExtentRecord same_blocks = {{{0, 2}, {0, 2}, {0, 2}}};
  const std::vector<uint8_t> fork = hfs_read_fork(v, same_blocks, 0xFFFFFFFF, 16, kHfsDataFork, false);
  EXPECT_LE(fork.size(), bytes.size());
  EXPECT_NE(v.damage.find("more than the volume holds"), std::string::npos) << v.damage;
}

// Byte-level edges of the partition map and the master directory block.
TEST(Hfs, MountChecksThePartitionMapAndTheDirectoryBlock) {
  std::vector<uint8_t> minimal(1186, 0);
  minimal[1024] = 'B';
  minimal[1025] = 'D';
  put_be(minimal, 1024 + 18, 2, 2);    // two allocation blocks
  put_be(minimal, 1024 + 20, 512, 4);  // of 512 bytes, from sector 0
  put_be(minimal, 1024 + 146, 512, 4);  // a catalog of one block, shorter than a B-tree needs
  put_be(minimal, 1024 + 150 + 2, 1, 2);
  HfsVolume v;
  EXPECT_TRUE(hfs_mount(v, minimal));  // 1,186 bytes pass the size test
  HfsFileRecord r;
  EXPECT_FALSE(hfs_find_record(v, kHfsRootFolderId, "anything", r));
  EXPECT_TRUE(hfs_list_folder(v, kHfsRootFolderId).empty());
  EXPECT_FALSE(hfs_mount(v, std::vector<uint8_t>(minimal.begin(), minimal.end() - 1)));

  std::vector<uint8_t> no_catalog = minimal;
  put_be(no_catalog, 1024 + 146, 0, 4);
  EXPECT_FALSE(hfs_mount(v, no_catalog));

  std::vector<uint8_t> not_hfs = minimal;
  not_hfs[1025] = 'E';
  EXPECT_FALSE(hfs_mount(v, not_hfs));

  // "ER" with a block size of 0 is refused at once, though a volume follows.
  std::vector<uint8_t> zero_block = minimal;
  zero_block[0] = 'E';
  zero_block[1] = 'R';
  EXPECT_FALSE(hfs_mount(v, zero_block));

  // A map whose entries are 1,024 bytes apart: the HFS entry is still found, and its
  // start is counted in 512-byte sectors.
  std::vector<uint8_t> mapped(8 * 1024, 0);
  mapped[0] = 'E';
  mapped[1] = 'R';
  put_be(mapped, 2, 1024, 2);
  for (uint64_t entry : {1024u, 2048u}) {
    mapped[entry] = 'P';
    mapped[entry + 1] = 'M';
  }
  std::memcpy(mapped.data() + 1024 + 48, "Apple_partition_map", 19);
  std::memcpy(mapped.data() + 2048 + 48, "Apple_HFS", 9);
  put_be(mapped, 2048 + 8, 6, 4);  // volume at 3,072
  std::copy(minimal.begin() + 1024, minimal.end(), mapped.begin() + 3072 + 1024);
  EXPECT_TRUE(hfs_mount(v, mapped));
  EXPECT_EQ(v.partition_offset, 3072u);
  // A type that only begins with "Apple_HFS" is not the volume.
  mapped[2048 + 48 + 9] = 'X';
  EXPECT_FALSE(hfs_mount(v, mapped));
}

}  // namespace VH_TEST_UNIT
