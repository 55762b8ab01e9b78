/*
 * Turns a host folder with its metadata lists into a Disc, has the hfsutils commands build an HFS
 * volume from it, and lets tests read back, replace or alter the volume's catalog and extents
 * trees in place. Each of those tree operations opens the image anew and starts from the master
 * directory block at byte 1024, so the image file is the only state they share. A replaced tree
 * goes into newly taken blocks, and the node field functions then find it through its first extent
 * alone. The finished volume can also become the data track of a BIN and CUE disc, followed by
 * audio tracks such as the tones sox makes.
 */
#include "support/cd_image_builder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "runtime/byte_reading.h"

namespace fs = std::filesystem;

namespace {

bool run_ok(const fs::path& home, const std::vector<std::string>& args, std::string* error) {
  std::string out;
  const int rc = run_tool(args, home, &out, disc_tool_hang_rule());
  // A tool ended by the hang rule leaves its whole explanation in `out`; for other failures the
  // tool's name and exit code are put in front of its output.
  if (rc != 0 && error)
    *error = rc == kToolEndedAsHung ? out : args[0] + " exited with " + std::to_string(rc) + ": " + out;
  return rc == 0;
}

// A file that cannot be opened gives an empty string, so metadata_lines takes a folder without a
// metadata file as one with no lines.
std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty fields between tabs are kept, but one after a final tab is not: "a\t\tb" gives three
// fields and "a\t" gives one, which the field count in metadata_lines then sees.
std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// Two hex digits make one byte, so "4D61" gives "Ma". Empty text is valid and gives no bytes; an
// odd length or another character returns false, in the latter case with the bytes decoded so far
// left in `bytes`.
bool unhex(const std::string& text, std::string& bytes) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  if (text.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += char(hi << 4 | lo);
  }
  return true;
}

// Packs the characters with the first in the highest byte: "TEXT" becomes 0x54455854. A longer
// string would keep only its last four, so add_folder checks the length first.
uint32_t code_of(const std::string& four) {
  uint32_t v = 0;
  for (char c : four) v = v << 8 | uint8_t(c);
  return v;
}

// Lines of one metadata file, split into fields; false when a line lacks `fields` fields.
bool metadata_lines(const fs::path& file, size_t fields, std::vector<std::vector<std::string>>& lines,
                    std::string* error) {
  std::stringstream in(text_of(file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    lines.push_back(tab_fields(line));
    if (lines.back().size() < fields) {
      if (error) *error = file.string() + ": malformed line \"" + line + "\"";
      return false;
    }
  }
  return true;
}

// Adds the files listed for one host folder, then goes down into its subfolders. Only files named
// in finder.tsv are taken; others in the host folder are passed over. On failure `disc` keeps what
// was added before.
bool add_folder(const fs::path& host, const std::string& mac_path, Disc& disc, std::string* error) {
  std::vector<std::vector<std::string>> files, folders;
  if (!metadata_lines(host / "finder.tsv", 5, files, error) || !metadata_lines(host / "folders.tsv", 2, folders, error))
    return false;
  // The fields are the host file name, then the Mac name, type and creator as hex bytes, then the
  // Finder flags as up to four hex digits.
  for (const auto& f : files) {
    MacFile file;
    std::string type, creator;
    unsigned flags = 0;
    if (!unhex(f[1], file.name) || !unhex(f[2], type) || type.size() != 4 || !unhex(f[3], creator) ||
        creator.size() != 4 || std::sscanf(f[4].c_str(), "%4x", &flags) != 1) {
      if (error) *error = (host / "finder.tsv").string() + ": malformed line for " + f[0];
      return false;
    }
    file.type = code_of(type);
    file.creator = code_of(creator);
    file.flags = uint16_t(flags);
    std::error_code ec;
    if (!fs::is_regular_file(host / f[0], ec)) {
      if (error) *error = (host / f[0]).string() + " is listed but missing";
      return false;
    }
    file.data = read_bytes(host / f[0]);
    // The resource fork lies beside the data file under the same host name with ".rsrc" added;
    // without such a file the fork is left as MacFile makes it.
    if (fs::exists(host / (f[0] + ".rsrc"), ec)) file.rsrc = read_bytes(host / (f[0] + ".rsrc"));
    disc.files.push_back({mac_path, file});
  }
  std::map<std::string, std::string> mac_names;
  for (const auto& f : folders) {
    std::string name;
    if (!unhex(f[1], name)) {
      if (error) *error = (host / "folders.tsv").string() + ": malformed line for " + f[0];
      return false;
    }
    mac_names[f[0]] = name;
  }
  // The iterator's order is unspecified, so sibling folders may come in a different order on
  // another host. A folder without a line in folders.tsv keeps its host name.
  for (const auto& entry : fs::directory_iterator(host)) {
    if (!entry.is_directory()) continue;
    const std::string host_name = entry.path().filename().string();
    const std::string name = mac_names.count(host_name) ? mac_names[host_name] : host_name;
    const std::string path = mac_path.empty() ? name : mac_path + ":" + name;
    // The parent goes in before the recursion adds its children; make_hfs_volume_file creates
    // folders in this order, and hmkdir needs the parent to exist.
    disc.folders.push_back(path);
    if (!add_folder(entry.path(), path, disc, error)) return false;
  }
  return true;
}

}  // namespace

// The root stands for the volume itself: its own name is not used, and its files get an empty
// folder path.
bool disc_from_game_folder(const fs::path& root, Disc& disc, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    if (error) *error = root.string() + " is not a folder";
    return false;
  }
  return add_folder(root, "", disc, error);
}

HangRule disc_tool_hang_rule() { return HangRule::processor_time(std::chrono::seconds(30), std::chrono::seconds(60)); }

// One run each for hformat and humount, one hmkdir per folder and one hcopy per file: 3 folders
// and 5 files take 10 runs.
size_t hfs_volume_tool_runs(const Disc& disc) { return 2 + disc.folders.size() + disc.files.size(); }

// The steps depend on their order: hformat makes the new volume the current one, the later
// commands reach it through paths starting with ":", and humount ends the work on it. A failed
// step returns an empty path at once, without humount.
fs::path make_hfs_volume_file(const fs::path& home, const Disc& disc, std::string* error, uint64_t size) {
  const fs::path image = home / "volume.hfs";
  // The file must have its full size before hformat runs, since hformat fits the volume to the
  // file it is given.
  sparse_file(image, size);
  if (!run_ok(home, {"hformat", "-l", "Vexhold", image.string()}, error)) return {};
  for (const std::string& folder : disc.folders)
    if (!run_ok(home, {"hmkdir", ":" + folder}, error)) return {};
  int n = 0;
  for (const auto& [folder, file] : disc.files) {
    // Numbered host names keep the Mac name, which may hold bytes the host's file system refuses,
    // out of host paths.
    const fs::path host = home / ("file" + std::to_string(n++) + ".bin");
    // MacBinary packs both forks, type, creator and flags into one host file, which hcopy -m
    // unpacks on the volume.
    write_bytes(host, macbinary_encode(file));
    const std::string to = folder.empty() ? ":" + file.name : ":" + folder + ":" + file.name;
    if (!run_ok(home, {"hcopy", "-m", host.string(), to}, error)) return {};
    fs::remove(host);
  }
  if (!run_ok(home, {"humount"}, error)) return {};
  return image;
}

std::vector<uint8_t> make_hfs_volume(const fs::path& home, const Disc& disc, std::string* error, uint64_t size) {
  const fs::path image = make_hfs_volume_file(home, disc, error, size);
  if (image.empty()) return {};
  return read_bytes(image);
}

namespace {

constexpr uint64_t kMdbAt = 1024;
constexpr uint64_t kMdbSize = 162;
constexpr uint32_t kCatalogNodeSize = 512;
constexpr uint64_t kNodeDescriptor = 14;

// Stores the low 16 bits only; higher bits of `v` are dropped.
void set16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Always returns false, so a caller can set the message and leave in one statement.
bool failed(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The master directory block of a bare volume, the fields these writers use.
struct Mdb {
  // The block is kept as raw bytes, so writing it back preserves the fields that have no accessor
  // here.
  uint8_t bytes[kMdbSize];
  uint16_t block_total() const { return be16(bytes + 18); }
  uint32_t block_size() const { return be32(bytes + 20); }
  uint16_t first_block() const { return be16(bytes + 28); }
  uint16_t free_blocks() const { return be16(bytes + 34); }
  uint32_t catalog_size() const { return be32(bytes + 146); }
  // The first allocation block is counted in 512-byte sectors, the others in allocation blocks:
  // with first_block 10 and 4096-byte blocks, block 3 lies at 5120 + 12288 = 17408.
  uint64_t block_at(uint32_t block) const { return first_block() * 512ull + uint64_t(block) * block_size(); }
};

// "BD" is the HFS signature. An image with a partition map in front has its volume further on and
// is refused here, as is a file too short for the block.
bool read_mdb(std::fstream& f, const fs::path& image, Mdb& mdb, std::string* error) {
  f.seekg(std::streamoff(kMdbAt));
  if (!f.read(reinterpret_cast<char*>(mdb.bytes), kMdbSize) || mdb.bytes[0] != 'B' || mdb.bytes[1] != 'D')
    return failed(error, image.string() + " holds no bare HFS volume");
  return true;
}

}  // namespace

// Joins the catalog file from its extents, then walks the leaf nodes by their forward links
// without using the index nodes. Entries come out in chain order; `entries` is cleared only once
// the catalog has been loaded.
bool read_hfs_catalog(const fs::path& image, std::vector<HfsCatalogEntry>& entries, std::string* error) {
  std::fstream f(image, std::ios::in | std::ios::binary);
  Mdb mdb;
  if (!f) return failed(error, "cannot read " + image.string());
  if (!read_mdb(f, image, mdb, error)) return false;
  std::vector<uint8_t> catalog;
  // The master directory block holds just three extents, each a start block and a block count.
  // Further ones would be in the extents tree, which is not consulted; the size check below
  // reports that case.
  for (int i = 0; i < 3 && catalog.size() < mdb.catalog_size(); ++i) {
    const uint32_t start = be16(mdb.bytes + 150 + 4 * i), count = be16(mdb.bytes + 152 + 4 * i);
    std::vector<uint8_t> blocks(uint64_t(count) * mdb.block_size());
    f.seekg(std::streamoff(mdb.block_at(start)));
    if (!f.read(reinterpret_cast<char*>(blocks.data()), std::streamsize(blocks.size())))
      return failed(error, image.string() + ": the catalog leaves the image");
    catalog.insert(catalog.end(), blocks.begin(), blocks.end());
  }
  if (catalog.size() < mdb.catalog_size() || catalog.size() < kCatalogNodeSize)
    return failed(error, image.string() + ": the catalog continues past its first three extents");
  const uint32_t node_size = be16(catalog.data() + 32);
  const uint64_t nodes = catalog.size() / node_size;
  entries.clear();
  uint64_t visits = 0;
  // Byte 24 of the header node is the first leaf's number: 14 bytes of node descriptor, then 10
  // into the header record. Link 0 ends the chain.
  for (uint32_t node = be32(catalog.data() + 24); node != 0;
       node = be32(catalog.data() + uint64_t(node) * node_size)) {
    // A chain without repeats visits no more than `nodes` nodes, so a higher count means the links
    // run in a circle.
    if (node >= nodes || ++visits > nodes)
      return failed(error, image.string() + ": the catalog's leaf chain is broken");
    const uint8_t* n = catalog.data() + uint64_t(node) * node_size;
    const uint16_t records = be16(n + 10);
    for (uint16_t i = 0; i < records; ++i) {
      // Record offsets are stored backwards from the node's end: in a 512-byte node record 0's is
      // at byte 510, record 1's at 508.
      const uint8_t* rec = n + be16(n + node_size - 2 * (i + 1));
      const uint8_t* end = n + be16(n + node_size - 2 * (i + 2));  // the next record or the free space
      // The key length byte does not count itself, and the data starts at an even offset. A
      // 4-character name has key length 10, so 11 bytes are used and the data begins at 12.
      const uint8_t* data = rec + ((rec[0] + 2) & ~1);
      HfsCatalogEntry e;
      e.parent = be32(rec + 2);
      e.name.assign(reinterpret_cast<const char*>(rec + 7), rec[6]);
      e.data.assign(data, end);
      entries.push_back(std::move(e));
    }
  }
  return true;
}

namespace {

// Where a tree's file lies: its size in the master directory block, and its first extent.
uint64_t tree_size_at(HfsTree tree) { return tree == HfsTree::Catalog ? 146 : 130; }
uint64_t tree_extent_at(HfsTree tree) { return tree == HfsTree::Catalog ? 150 : 134; }
const char* tree_name(HfsTree tree) { return tree == HfsTree::Catalog ? "catalog" : "extents"; }

// Takes `blocks` free allocation blocks, the highest run of them, in the volume bitmap;
// the first of them, or -1 when no run is free.
int64_t allocate_blocks(std::fstream& f, Mdb& mdb, uint64_t blocks) {
  const uint64_t total = mdb.block_total();
  std::vector<uint8_t> bitmap((total + 7) / 8);
  const uint64_t bitmap_at = uint64_t(be16(mdb.bytes + 14)) * 512;
  f.seekg(std::streamoff(bitmap_at));
  if (!f.read(reinterpret_cast<char*>(bitmap.data()), std::streamsize(bitmap.size()))) return -1;
  // The highest bit of each bitmap byte is the lowest block: block 0 is mask 0x80 of byte 0.
  auto used = [&](uint64_t b) { return (bitmap[b / 8] & (0x80 >> (b % 8))) != 0; };
  uint64_t run = 0;
  // Scans downwards, so when the run reaches `blocks`, `b` is its lowest block. With 100 blocks,
  // only block 99 used and 3 wanted, it passes 98 and 97 and stops at 96.
  for (uint64_t b = total; b-- > 0;) {
    run = used(b) ? 0 : run + 1;
    if (run < blocks) continue;
    for (uint64_t k = b; k < b + blocks; ++k) bitmap[k / 8] = uint8_t(bitmap[k / 8] | (0x80 >> (k % 8)));
    f.seekp(std::streamoff(bitmap_at));
    if (!f.write(reinterpret_cast<const char*>(bitmap.data()), std::streamsize(bitmap.size()))) return -1;
    // The bitmap is already on disk, but the new free count is only in `mdb`; write_tree stores it
    // with the tree's new place.
    set16(mdb.bytes + 34, uint32_t(mdb.free_blocks() - blocks));
    return int64_t(b);
  }
  return -1;
}

// Writes `records` (each a leaf record: key, then data) as the tree `tree` of the volume in
// `image`, laid out by `layout`, in newly taken blocks; the master directory block names it.
bool write_tree(const fs::path& image, HfsTree tree, const std::vector<std::vector<uint8_t>>& records,
                const HfsLeafLayout& layout, std::string* error) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  Mdb mdb;
  if (!f) return failed(error, "cannot open " + image.string());
  if (!read_mdb(f, image, mdb, error)) return false;

  // The leaves: each a run of records, in order; empty ones before the run holding empty_at.
  struct Leaf {
    // A count of 0 stands for an empty node, which takes its place in the chain without holding
    // records.
    size_t first = 0, count = 0;
  };
  std::vector<Leaf> runs;
  for (size_t i = 0; i < records.size();) {
    Leaf leaf{i, 0};
    uint64_t used = kNodeDescriptor;
    while (i < records.size() && (layout.records_per_leaf == 0 || leaf.count < layout.records_per_leaf)) {
      // The slots needed are one for each record already in the leaf, one for this record and one
      // for the free space. With 100-byte records four fit (14 + 400 + 10 = 424), while a fifth
      // would need 526 bytes.
      const uint64_t room = used + records[i].size() + 2 * (leaf.count + 2);
      if (room > kCatalogNodeSize) break;
      used += records[i].size();
      ++leaf.count;
      ++i;
    }
    // Fails when one record is too big for a node or a full leaf of the asked count does not fit;
    // only the last leaf may hold fewer.
    if (leaf.count == 0 || (layout.records_per_leaf != 0 && leaf.count < layout.records_per_leaf && i < records.size()))
      return failed(error, std::string("a ") + tree_name(tree) + " leaf cannot hold its records");
    runs.push_back(leaf);
  }
  std::vector<Leaf> leaves;
  bool empties_placed = layout.empty_nodes == 0;
  for (const Leaf& run : runs) {
    // Empty nodes go in at a leaf boundary and never split a run: with four records per leaf and
    // empty_at 5, they come between the first and second leaves. An empty_at past the last record
    // puts them at the end.
    if (!empties_placed && layout.empty_at < run.first + run.count) {
      leaves.insert(leaves.end(), layout.empty_nodes, Leaf{run.first, 0});
      empties_placed = true;
    }
    leaves.push_back(run);
  }
  if (!empties_placed) leaves.insert(leaves.end(), layout.empty_nodes, Leaf{records.size(), 0});

  // With repeated slots, a leaf names its first record in every slot that fits.
  auto slots_of = [&](const Leaf& leaf) -> uint64_t {
    if (!layout.repeated_slots || leaf.count == 0) return leaf.count;
    // One slot is held back for the free space offset: a 98-byte record leaves 400 bytes, which is
    // 200 slots, 199 of them naming the record.
    return (kCatalogNodeSize - kNodeDescriptor - records[leaf.first].size()) / 2 - 1;
  };
  uint64_t leaf_records = 0;
  for (const Leaf& leaf : leaves) leaf_records += slots_of(leaf);
  const uint64_t nodes = 1 + leaves.size();
  // Rounds up to whole blocks: 9 nodes are 4608 bytes and take two 4096-byte blocks.
  const uint64_t blocks = (nodes * kCatalogNodeSize + mdb.block_size() - 1) / mdb.block_size();
  // An extent holds its block count in 16 bits, and the tree's size and leaf record count are
  // 32-bit fields.
  if (blocks > 0xFFFF || blocks * mdb.block_size() > 0xFFFFFFFFu || leaf_records > 0xFFFFFFFFu)
    return failed(error, image.string() + ": no room for a tree of " + std::to_string(nodes) + " nodes");
  const int64_t start = allocate_blocks(f, mdb, blocks);
  if (start < 0) return failed(error, image.string() + ": no room for a tree of " + std::to_string(nodes) + " nodes");

  // Node 0 is the header; leaf k links to k + 1, the last to none.
  auto lay_node = [&](uint64_t k, uint8_t* n) {
    // The chunk buffer is reused, so a node must be cleared or bytes of an earlier one would show
    // through.
    std::fill(n, n + kCatalogNodeSize, 0);
    if (k == 0) {
      n[8] = 1;  // header node
      set16(n + 10, 3);
      uint8_t* h = n + kNodeDescriptor;
      set16(h, nodes > 1 ? 1 : 0);             // depth
      // No index nodes are written: the root is the first leaf, and the later leaves are reached
      // only through the forward links. A tree without leaves has zeros here.
      set32(h + 2, nodes > 1 ? 1 : 0);         // root
      set32(h + 6, uint32_t(leaf_records));    // leaf records
      set32(h + 10, nodes > 1 ? 1 : 0);        // first leaf
      set32(h + 14, uint32_t(nodes - 1));      // last leaf
      set16(h + 18, kCatalogNodeSize);
      set16(h + 20, tree == HfsTree::Catalog ? 37 : 7);  // longest key
      set32(h + 22, uint32_t(nodes));
      // The starts of the header, reserved and map records, then that of the free space.
      const uint16_t offsets[] = {14, 120, 248, 504};
      for (int i = 0; i < 4; ++i) set16(n + kCatalogNodeSize - 2 * (i + 1), offsets[i]);
      return;
    }
    if (k + 1 < nodes) set32(n, uint32_t(k + 1));
    // Node 1 keeps a backward link of 0, since the node before it is the header and not a leaf.
    if (k > 1) set32(n + 4, uint32_t(k - 1));
    n[8] = 0xFF;  // leaf node
    n[9] = 1;
    const Leaf& leaf = leaves[k - 1];
    uint64_t at = kNodeDescriptor;
    for (size_t i = 0; i < leaf.count; ++i) {
      const std::vector<uint8_t>& r = records[leaf.first + i];
      set16(n + kCatalogNodeSize - 2 * (i + 1), uint32_t(at));
      std::copy(r.begin(), r.end(), n + at);
      at += r.size();
    }
    const uint64_t slots = slots_of(leaf);
    // Does nothing for an ordinary leaf, where the slots equal the records. With repeated slots,
    // the extra ones point to byte 14, the leaf's first record.
    for (uint64_t i = leaf.count; i < slots; ++i) set16(n + kCatalogNodeSize - 2 * (i + 1), kNodeDescriptor);
    set16(n + 10, uint32_t(slots));
    set16(n + kCatalogNodeSize - 2 * (slots + 1), uint32_t(at));  // the free space
  };

  // Written a megabyte at a time: a chain of a million nodes is never held whole.
  const uint64_t chunk_nodes = 2048;
  std::vector<uint8_t> chunk(chunk_nodes * kCatalogNodeSize);
  const uint64_t tree_bytes = blocks * mdb.block_size();
  f.seekp(std::streamoff(mdb.block_at(uint32_t(start))));
  for (uint64_t k = 0; k * kCatalogNodeSize < tree_bytes; k += chunk_nodes) {
    const uint64_t bytes = std::min<uint64_t>(chunk.size(), tree_bytes - k * kCatalogNodeSize);
    for (uint64_t i = 0; i < bytes / kCatalogNodeSize; ++i) {
      // Rounding up to whole blocks can leave room after the last node; it is written as zeros so
      // that no old contents of the blocks show.
      if (k + i >= nodes) {
        std::fill(chunk.begin() + i * kCatalogNodeSize, chunk.end(), 0);
        break;
      }
      lay_node(k + i, chunk.data() + i * kCatalogNodeSize);
    }
    if (!f.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(bytes)))
      return failed(error, "cannot write " + image.string());
  }

  // The master directory block is written after the nodes, so it names the new tree only once that
  // is in place. The old tree's blocks stay marked as used.
  set32(mdb.bytes + tree_size_at(tree), uint32_t(tree_bytes));
  uint8_t* extents = mdb.bytes + tree_extent_at(tree);
  // All three extents are cleared, because the new tree lies in one run and the old tree's second
  // and third must not be read as part of it.
  std::fill(extents, extents + 12, 0);
  set16(extents, uint32_t(start));
  set16(extents + 2, uint32_t(blocks));
  f.seekp(std::streamoff(kMdbAt));
  if (!f.write(reinterpret_cast<const char*>(mdb.bytes), kMdbSize) || !f.flush())
    return failed(error, "cannot write " + image.string());
  return true;
}

// Where byte `at` of node `node` of the tree lies in the image; false when the tree's first
// extent does not hold it.
bool node_field_at(std::fstream& f, const fs::path& image, HfsTree tree, uint32_t node, uint32_t at, int width,
                   uint64_t& offset, std::string* error) {
  Mdb mdb;
  if (!read_mdb(f, image, mdb, error)) return false;
  const uint64_t in_extent = uint64_t(be16(mdb.bytes + tree_extent_at(tree) + 2)) * mdb.block_size();
  const uint64_t in_tree = uint64_t(node) * kCatalogNodeSize + at;
  // A field may not cross the end of its node, and its node must lie in the first extent. Nodes
  // count as 512 bytes: byte 10 of node 2 is byte 1034 of the tree.
  if (at + uint64_t(width) > kCatalogNodeSize || in_tree + uint64_t(width) > in_extent)
    return failed(error, image.string() + ": the " + tree_name(tree) + " tree has no node " + std::to_string(node));
  offset = mdb.block_at(be16(mdb.bytes + tree_extent_at(tree))) + in_tree;
  return true;
}

// The reverse of the parsing in read_hfs_catalog: the key length counts an unused byte, the 4-byte
// parent, the name's length byte and the name, and the zero-filled buffer supplies the padding
// before the data.
std::vector<uint8_t> catalog_record(const HfsCatalogEntry& e) {
  const uint64_t key_length = 6 + e.name.size();
  std::vector<uint8_t> r((key_length + 2) & ~uint64_t(1), 0);
  r[0] = uint8_t(key_length);
  set32(r.data() + 2, e.parent);
  r[6] = uint8_t(e.name.size());
  std::copy(e.name.begin(), e.name.end(), r.begin() + 7);
  r.insert(r.end(), e.data.begin(), e.data.end());
  return r;
}

}  // namespace

// Records are laid down in the order given, without sorting, so a tree in key order needs entries
// in key order.
bool write_hfs_catalog(const fs::path& image, const std::vector<HfsCatalogEntry>& entries, const HfsLeafLayout& layout,
                       std::string* error) {
  std::vector<std::vector<uint8_t>> records;
  records.reserve(entries.size());
  for (const HfsCatalogEntry& e : entries) {
    if (e.name.size() > 255) return failed(error, "a catalog name is longer than a key holds");
    records.push_back(catalog_record(e));
  }
  return write_tree(image, HfsTree::Catalog, records, layout, error);
}

bool write_hfs_catalog(const fs::path& image, const std::vector<HfsCatalogEntry>& entries, size_t empty_at,
                       uint64_t empty_nodes, std::string* error) {
  HfsLeafLayout layout;
  layout.empty_at = empty_at;
  layout.empty_nodes = empty_nodes;
  return write_hfs_catalog(image, entries, layout, error);
}

// Each record is 20 bytes: the length byte, a 7-byte key (fork type 1, file number 4, first block
// 2) and three 4-byte extents.
bool write_hfs_extents(const fs::path& image, const std::vector<HfsExtentsEntry>& entries, const HfsLeafLayout& layout,
                       std::string* error) {
  std::vector<std::vector<uint8_t>> records;
  for (const HfsExtentsEntry& e : entries) {
    std::vector<uint8_t> r(20, 0);
    r[0] = 7;  // key length
    r[1] = e.fork_type;
    set32(r.data() + 2, e.file_number);
    set16(r.data() + 6, e.first_block);
    for (size_t i = 0; i < 3; ++i) {
      set16(r.data() + 8 + 4 * i, e.extents[i].first);
      set16(r.data() + 10 + 4 * i, e.extents[i].second);
    }
    records.push_back(std::move(r));
  }
  return write_tree(image, HfsTree::Extents, records, layout, error);
}

// `width` must be 1 to 4, as the bytes pass through a 4-byte buffer. `value` is left alone when
// the read fails.
bool get_hfs_node_field(const fs::path& image, HfsTree tree, uint32_t node, uint32_t at, int width, uint32_t& value,
                        std::string* error) {
  std::fstream f(image, std::ios::in | std::ios::binary);
  uint64_t offset = 0;
  if (!f) return failed(error, "cannot open " + image.string());
  if (!node_field_at(f, image, tree, node, at, width, offset, error)) return false;
  uint8_t bytes[4];
  f.seekg(std::streamoff(offset));
  if (!f.read(reinterpret_cast<char*>(bytes), width)) return failed(error, "cannot read " + image.string());
  value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | bytes[i];
  return true;
}

// Writes the low `width` bytes, highest first: 0x1234 with width 2 becomes 12 34. As in
// get_hfs_node_field, `width` must be 1 to 4.
bool set_hfs_node_field(const fs::path& image, HfsTree tree, uint32_t node, uint32_t at, int width, uint32_t value,
                        std::string* error) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  uint64_t offset = 0;
  if (!f) return failed(error, "cannot open " + image.string());
  if (!node_field_at(f, image, tree, node, at, width, offset, error)) return false;
  uint8_t bytes[4];
  for (int i = 0; i < width; ++i) bytes[i] = uint8_t(value >> (8 * (width - 1 - i)));
  f.seekp(std::streamoff(offset));
  if (!f.write(reinterpret_cast<const char*>(bytes), width) || !f.flush())
    return failed(error, "cannot write " + image.string());
  return true;
}

// `at` counts from the start of the block, so the free block count is at 34. Only the copy at byte
// 1024 changes, and altering its first two bytes makes later calls refuse the image.
bool set_hfs_mdb_field(const fs::path& image, uint32_t at, int width, uint32_t value, std::string* error) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  Mdb mdb;
  if (!f) return failed(error, "cannot open " + image.string());
  if (!read_mdb(f, image, mdb, error)) return false;
  if (at + uint64_t(width) > kMdbSize)
    return failed(error, "the master directory block has no field at " + std::to_string(at));
  for (int i = 0; i < width; ++i) mdb.bytes[at + i] = uint8_t(value >> (8 * (width - 1 - i)));
  f.seekp(std::streamoff(kMdbAt));
  if (!f.write(reinterpret_cast<const char*>(mdb.bytes), kMdbSize) || !f.flush())
    return failed(error, "cannot write " + image.string());
  return true;
}

// The forward link is the first four bytes of a node. A link back to an earlier leaf makes a
// circle, and 0 ends the chain early; the neighbour's backward link is not adjusted.
bool set_hfs_catalog_link(const fs::path& image, uint32_t node, uint32_t next, std::string* error) {
  return set_hfs_node_field(image, HfsTree::Catalog, node, 0, 4, next, error);
}

// A CD sector holds 588 stereo 16-bit samples, 2352 bytes. -D turns dithering off, so the same
// arguments give the same bytes. The file is named by frequency alone, so a second tone of that
// frequency in `home` replaces the first.
std::vector<uint8_t> sox_tone(const fs::path& home, uint64_t sectors, int frequency, std::string* error,
                              double volume) {
  const fs::path out = home / ("tone" + std::to_string(frequency) + ".raw");
  std::vector<std::string> args = {"sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16", "-e", "signed-integer",
                                   "-L", "-t", "raw", out.string(), "synth", std::to_string(sectors * 588) + "s",
                                   "sine", std::to_string(frequency)};
  if (volume != 1.0) {
    char v[32];
    std::snprintf(v, sizeof v, "%g", volume);
    args.insert(args.end(), {"vol", v});
  }
  if (!run_ok(home, args, error)) return {};
  return read_bytes(out);
}

fs::path make_cue_disc(const fs::path& folder, const std::vector<uint8_t>& volume,
                       const std::vector<std::vector<uint8_t>>& audio) {
  std::vector<uint8_t> bin = raw_data_sectors(volume, 1, 0);
  std::string sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
  int track = 2;
  for (const std::vector<uint8_t>& samples : audio) {
    // Taken before the samples are appended, so it is the track's first sector. Audio whose length
    // is not a multiple of 2352 bytes would put the next track's start inside a sector.
    const uint64_t start = bin.size() / 2352;
    bin.insert(bin.end(), samples.begin(), samples.end());
    char lines[96];
    // A CUE time is minutes, seconds and frames, 75 frames to the second: sector 5000 becomes
    // 01:06:50.
    std::snprintf(lines, sizeof lines, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", track++,
                  int(start / 4500), int(start / 75 % 60), int(start % 75));
    sheet += lines;
  }
  write_bytes(folder / "disc.bin", bin);
  std::ofstream(folder / "disc.cue", std::ios::binary) << sheet;
  return folder / "disc.cue";
}
