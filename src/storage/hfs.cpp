// The HFS reader: partition map, master directory block, B-tree leaf chains, forks.
#include "storage/hfs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <new>

#include "platform/host_path.h"
#include "runtime/byte_reading.h"
#include "runtime/log.h"

namespace {

constexpr uint64_t kMdbOffset = 1024;
constexpr uint64_t kMdbEnd = 1186;  // the image must reach this far past the volume start
constexpr uint64_t kNodeDescriptorSize = 14;
constexpr uint64_t kBtreeHeaderMinimum = 512;
constexpr uint32_t kMaxNodeVisits = 1u << 20;
constexpr size_t kFolderRecordSize = 70;
constexpr uint32_t kExtentsFileNumber = 3;
constexpr uint32_t kCatalogFileNumber = 4;

// Records the first damage met; later damage is usually a consequence of it.
void note_damage(const HfsVolume& v, const char* fmt, ...) VH_PRINTF_LIKE(2, 3);
void note_damage(const HfsVolume& v, const char* fmt, ...) {
  if (!v.damage.empty()) return;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  v.damage = text;
}

HfsExtentRecord read_extent_record(const uint8_t* p) {
  HfsExtentRecord r;
  for (size_t i = 0; i < 3; ++i) r[i] = {be16(p + 4 * i), be16(p + 4 * i + 2)};
  return r;
}

// A catalog leaf record, taken apart with every part inside its node.
struct CatalogRecord {
  uint32_t parent = 0;
  const uint8_t* name = nullptr;
  uint8_t name_length = 0;
  const uint8_t* data = nullptr;
  uint64_t data_room = 0;  // bytes from the data's start to the end of the node
  uint8_t type() const { return data[0]; }
};

bool take_catalog_record(const HfsVolume& v, const uint8_t* rec, uint64_t room, CatalogRecord& out) {
  const uint8_t key_length = rec[0];
  if (key_length < 6 || uint64_t(key_length) + 1 > room) {
    note_damage(v, "a catalog key runs past its node");
    return false;
  }
  out.parent = be32(rec + 2);
  out.name_length = rec[6];
  out.name = rec + 7;
  if (7 + uint64_t(out.name_length) > uint64_t(key_length) + 1) {
    note_damage(v, "a catalog name runs past its key");
    return false;
  }
  const uint64_t data_at = (uint64_t(key_length) + 2) & ~uint64_t(1);
  if (data_at >= room) {
    note_damage(v, "a catalog record has no data inside its node");
    return false;
  }
  out.data = rec + data_at;
  out.data_room = room - data_at;
  return true;
}

// Takes apart an extents leaf record: its key's fork type, file number and first block,
// and its extent record. False (damage noted) when it does not fit in its node.
bool take_extents_record(const HfsVolume& volume, const uint8_t* rec, uint64_t room, uint8_t& fork_type,
                         uint32_t& file_number, uint16_t& first_block, HfsExtentRecord& extents) {
  const uint8_t key_length = rec[0];
  const uint64_t data_at = (uint64_t(key_length) + 2) & ~uint64_t(1);
  if (key_length < 7 || !inside(data_at, 12, room)) {
    note_damage(volume, "an extents record runs past its node");
    return false;
  }
  fork_type = rec[1];
  file_number = be32(rec + 2);
  first_block = be16(rec + 6);
  extents = read_extent_record(rec + data_at);
  return true;
}

const char* fork_name(uint8_t fork_type) { return fork_type == kHfsResourceFork ? "resource" : "data"; }

// The two B-trees differ in their leaf records and in how their keys sort.
enum class Tree { Catalog, Extents };

const char* tree_name(Tree tree) { return tree == Tree::Catalog ? "catalog" : "extents"; }

// Sizes of the catalog's records by type: folder, file, folder thread, file thread.
constexpr size_t kThreadRecordSize = 46;

// A leaf record's length and where its key sorts, as one number that ascends along a
// sound chain: the parent id for the catalog (whose names sort by a table this reader does
// not hold, so they are not compared); the file number, the fork type and the first block
// for the extents tree. False (damage noted) when the record cannot be taken apart.
bool measure_record(const HfsVolume& v, Tree tree, const uint8_t* rec, uint64_t room, uint64_t& length,
                    uint64_t& order) {
  if (tree == Tree::Catalog) {
    CatalogRecord r;
    if (!take_catalog_record(v, rec, room, r)) return false;
    const uint8_t type = r.type();
    const uint64_t data_size = type == kHfsFolderRecord ? kFolderRecordSize
                               : type == kHfsFileRecord ? kHfsFileRecordSize
                               : type == 3 || type == 4 ? kThreadRecordSize
                                                        : 2;  // of a type not known, its type and a reserved byte
    length = uint64_t(r.data - rec) + data_size;
    order = r.parent;
    return true;
  }
  uint8_t fork_type;
  uint32_t file_number;
  uint16_t first_block;
  HfsExtentRecord extents;
  if (!take_extents_record(v, rec, room, fork_type, file_number, first_block, extents)) return false;
  length = ((uint64_t(rec[0]) + 2) & ~uint64_t(1)) + 12;
  order = uint64_t(file_number) << 24 | uint64_t(fork_type) << 16 | first_block;
  return true;
}

// A key's place as measure_record gives it, in words.
std::string describe_order(Tree tree, uint64_t order) {
  char text[96];
  if (tree == Tree::Catalog)
    std::snprintf(text, sizeof text, "parent %llu", static_cast<unsigned long long>(order));
  else
    std::snprintf(text, sizeof text, "file %u, %s fork, block %u", unsigned(order >> 24),
                  fork_name(uint8_t(order >> 16)), unsigned(order & 0xFFFF));
  return text;
}

// Walks a B-tree file's leaf chain from its first leaf, calling visit(record, bytes
// left in the node from the record's start) for every record until visit returns true.
// Stops, noting the damage, at a link outside the file, a node met twice, a record table
// that leaves its node, or a chain that goes on past kMaxNodeVisits nodes. The walk
// checks itself against what the tree says of itself: every leaf links back to the leaf
// before it, and a walk that reaches the chain's end must have ended at the header's last
// leaf having met as many records as the header counts. A chain that disagrees has lost
// nodes (a forward link that skips some, or ends early), and what a caller took from it
// would be incomplete without a word.
//
// Each node must be laid out as HFS lays out a leaf: a leaf (kind -1) of height 1, its
// records one after another from the node descriptor on, in ascending offsets and without
// overlap, the last ending at or before the free space, which ends before the offset
// table; and keys never go down along the chain. A node that disagrees is damage: an
// offset table that names one record in every slot would otherwise let a small catalog
// pass for millions of records. Its records are taken up to the first disagreement.
template <class Visit>
void walk_leaves(const HfsVolume& v, const std::vector<uint8_t>& file, Tree kind, Visit visit) {
  const char* tree = tree_name(kind);
  const uint64_t size = file.size();
  if (size < kBtreeHeaderMinimum) {
    if (size != 0) note_damage(v, "the %s B-tree is shorter than its header node", tree);
    return;
  }
  const uint32_t header_records = be32(file.data() + 20);
  const uint32_t first_leaf = be32(file.data() + 24);
  const uint32_t last_leaf = be32(file.data() + 28);
  const uint32_t node_size = be16(file.data() + 32);
  if (first_leaf == 0) {  // an empty tree
    if (header_records != 0 || last_leaf != 0)
      note_damage(v, "the %s B-tree's header names no first leaf, but node %u as its last and %u records", tree,
                  last_leaf, header_records);
    return;
  }
  if (node_size < kNodeDescriptorSize + 2) {
    note_damage(v, "the %s B-tree has a node size of %u bytes", tree, node_size);
    return;
  }
  std::vector<bool> seen(size / node_size);
  uint32_t node = first_leaf;
  uint32_t previous = 0;
  uint64_t records_met = 0;
  uint64_t last_order = 0;
  for (uint32_t visits = 0; node != 0 && visits < kMaxNodeVisits; ++visits) {
    if ((uint64_t(node) + 1) * node_size > size) {
      note_damage(v, "the %s B-tree links to node %u, past its end", tree, node);
      return;
    }
    if (seen[node]) {
      note_damage(v, "the %s B-tree's leaf chain loops at node %u", tree, node);
      return;
    }
    seen[node] = true;
    ++v.nodes_walked;
    const uint8_t* n = file.data() + uint64_t(node) * node_size;
    if (be32(n + 4) != previous) {
      if (previous == 0)
        note_damage(v, "the first leaf of the %s B-tree, node %u, links back to node %u", tree, node, be32(n + 4));
      else
        note_damage(v, "node %u of the %s B-tree's leaf chain follows node %u but links back to node %u", node,
                    tree, previous, be32(n + 4));
    }
    uint32_t records = be16(n + 10);
    if (int8_t(n[8]) != -1 || n[9] != 1) {
      note_damage(v, "node %u of the %s B-tree's leaf chain is not a leaf (kind %d, height %u)", node, tree,
                  int(int8_t(n[8])), unsigned(n[9]));
      records = 0;
    } else if (kNodeDescriptorSize + 2 * (uint64_t(records) + 1) > node_size) {
      note_damage(v, "node %u of the %s B-tree lists more records than it can hold", node, tree);
      records = 0;
    }
    auto offset_of = [&](uint32_t slot) { return be16(n + node_size - 2 * (uint64_t(slot) + 1)); };
    uint64_t end = kNodeDescriptorSize;  // where the record before ends
    bool laid_out = true;
    for (uint32_t i = 0; i < records && laid_out; ++i) {
      const uint16_t offset = offset_of(i);
      laid_out = false;
      if (offset >= node_size || offset < kNodeDescriptorSize)
        note_damage(v, "a record of node %u of the %s B-tree lies outside the node", node, tree);
      else if (i > 0 && offset == offset_of(i - 1))
        note_damage(v, "node %u of the %s B-tree names one record in two slots (%u and %u, at offset %u)", node, tree,
                    i - 1, i, offset);
      else if (i > 0 && offset < offset_of(i - 1))
        note_damage(v,
                    "the records of node %u of the %s B-tree are out of order (slot %u at offset %u, after offset %u)",
                    node, tree, i, offset, offset_of(i - 1));
      else if (offset < end)
        note_damage(v, "records %u and %u of node %u of the %s B-tree overlap (the first ends at offset %llu, the "
                    "second starts at %u)", i - 1, i, node, tree, static_cast<unsigned long long>(end), offset);
      else
        laid_out = true;
      if (!laid_out) break;
      ++records_met;
      uint64_t length = 0, order = 0;
      if (!measure_record(v, kind, n + offset, uint64_t(node_size) - offset, length, order)) {
        end = uint64_t(offset) + 1;
        continue;
      }
      end = offset + length;
      if (order < last_order)
        note_damage(v, "node %u of the %s B-tree holds a key that sorts before the one before it (%s after %s)", node,
                    tree, describe_order(kind, order).c_str(), describe_order(kind, last_order).c_str());
      last_order = order;
      if (visit(n + offset, uint64_t(node_size) - offset)) return;
    }
    if (laid_out) {
      const uint16_t free_at = offset_of(records);
      if (free_at < end)
        note_damage(v, "the last record of node %u of the %s B-tree runs into its free space (it ends at offset %llu, "
                    "the free space starts at %u)", node, tree, static_cast<unsigned long long>(end), free_at);
      else if (free_at > node_size - 2 * (uint64_t(records) + 1))
        note_damage(v, "the free space of node %u of the %s B-tree starts at offset %u, inside its offset table", node,
                    tree, free_at);
    }
    previous = node;
    node = be32(n);
  }
  // A chain longer than one walk follows is cut short here: its later records were never
  // seen, and a caller that took the walk as whole would miss them without a word.
  if (node != 0) {
    note_damage(v, "the %s B-tree's leaf chain runs on past %u nodes", tree, kMaxNodeVisits);
    return;
  }
  if (previous != last_leaf)
    note_damage(v, "the %s B-tree's leaf chain ends at node %u, but its header names node %u as the last leaf", tree,
                previous, last_leaf);
  else if (records_met != header_records)
    note_damage(v, "the %s B-tree's leaf chain holds %llu records, but its header counts %u", tree,
                static_cast<unsigned long long>(records_met), header_records);
}

bool is_listed_type(uint8_t type) { return type == kHfsFolderRecord || type == kHfsFileRecord; }

uint8_t ascii_upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

bool names_match(const uint8_t* a, size_t a_length, const std::string& b) {
  if (a_length != b.size()) return false;
  for (size_t i = 0; i < a_length; ++i)
    if (ascii_upper(a[i]) != ascii_upper(uint8_t(b[i]))) return false;
  return true;
}

}  // namespace

uint64_t hfs_volume_bytes(const HfsVolume& volume) {
  const uint64_t blocks_start = volume.partition_offset + uint64_t(volume.first_block) * 512;
  const uint64_t blocks_in_image = volume.image.size() > blocks_start ? volume.image.size() - blocks_start : 0;
  return std::min(uint64_t(volume.block_total) * volume.block_size, blocks_in_image);
}

bool hfs_load_image(HfsVolume& volume, const std::filesystem::path& path) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  // The image is held whole: a file larger than any disk image of System files is
  // passed over unread, and one that memory cannot hold likewise.
  if (size > kHfsLargestImage) {
    log_print(LOG_RES, "hfs: %s is too large for a disk image (%llu bytes); not read\n",
              platform::host_path_utf8(path).c_str(), static_cast<unsigned long long>(size));
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> image;
  try {
    image.resize(size);
  } catch (const std::bad_alloc&) {
    log_print(LOG_RES, "hfs: no memory to read %s (%llu bytes)\n", platform::host_path_utf8(path).c_str(),
              static_cast<unsigned long long>(size));
    return false;
  }
  in.read(reinterpret_cast<char*>(image.data()), std::streamsize(size));
  if (uint64_t(in.gcount()) != size) return false;
  return hfs_mount(volume, std::move(image));
}

bool hfs_mount(HfsVolume& volume, std::vector<uint8_t> image) {
  volume = HfsVolume{};
  volume.image = std::move(image);
  const std::vector<uint8_t>& img = volume.image;
  const uint64_t size = img.size();

  if (size > 4 && img[0] == 'E' && img[1] == 'R') {
    const uint64_t block = be16(img.data() + 2);
    if (block == 0) return false;
    for (uint64_t i = 1; (i + 1) * block <= size; ++i) {
      const uint64_t entry = i * block;
      if (!inside(entry, 80, size) || img[entry] != 'P' || img[entry + 1] != 'M') break;
      char type[33] = {};
      std::memcpy(type, img.data() + entry + 48, 32);
      if (std::strcmp(type, "Apple_HFS") == 0) {
        volume.partition_offset = uint64_t(be32(img.data() + entry + 8)) * 512;
        break;
      }
    }
  }

  if (!inside(volume.partition_offset, kMdbEnd, size)) return false;
  const uint8_t* mdb = img.data() + volume.partition_offset + kMdbOffset;
  if (mdb[0] != 'B' || mdb[1] != 'D') return false;
  volume.block_total = be16(mdb + 18);
  volume.block_size = be32(mdb + 20);
  volume.first_block = be16(mdb + 28);
  const uint32_t extents_size = be32(mdb + 130);
  volume.extents_file_extents = read_extent_record(mdb + 134);
  const uint32_t catalog_size = be32(mdb + 146);
  volume.catalog_file_extents = read_extent_record(mdb + 150);

  // The extents file lives in the master directory block's extents alone. The catalog
  // may grow past its three: the rest is found in the extents file like any fork's.
  volume.extents = hfs_read_fork(volume, volume.extents_file_extents, extents_size, kExtentsFileNumber,
                                 kHfsDataFork, false);
  // The two trees are files of the volume: together they hold no more than its blocks.
  // Trees whose extents name the same blocks again are read no further than that, so
  // that the copies of a small image's trees never outgrow it.
  const uint64_t tree_room = hfs_volume_bytes(volume) - volume.extents.size();
  if (catalog_size > tree_room)
    note_damage(volume, "the catalog and extents B-trees claim %llu bytes together, more than the volume's %llu",
                static_cast<unsigned long long>(volume.extents.size() + catalog_size),
                static_cast<unsigned long long>(hfs_volume_bytes(volume)));
  volume.catalog = hfs_read_fork(volume, volume.catalog_file_extents,
                                 uint32_t(std::min<uint64_t>(catalog_size, tree_room)), kCatalogFileNumber,
                                 kHfsDataFork, true);
  // Lookups stop at what they look for; one whole walk of each tree finds what a chain
  // that disagrees with its header has lost, before anything is taken from it.
  walk_leaves(volume, volume.extents, Tree::Extents, [](const uint8_t*, uint64_t) { return false; });
  walk_leaves(volume, volume.catalog, Tree::Catalog, [](const uint8_t*, uint64_t) { return false; });
  return !volume.catalog.empty();
}

namespace {

// Copies the first 102 bytes of a folder or file record's data; false (damage noted)
// when the record is shorter than its type.
bool copy_record(const HfsVolume& volume, const CatalogRecord& r, HfsFileRecord& record) {
  const size_t needed = r.type() == kHfsFileRecord ? kHfsFileRecordSize : kFolderRecordSize;
  if (r.data_room < needed) {
    note_damage(volume, "a catalog record runs past its node");
    return false;
  }
  record = HfsFileRecord{};
  std::memcpy(record.bytes.data(), r.data, std::min<uint64_t>(kHfsFileRecordSize, r.data_room));
  return true;
}

}  // namespace

bool hfs_find_record(const HfsVolume& volume, uint32_t parent_id, const std::string& name, HfsFileRecord& record) {
  bool found = false;
  walk_leaves(volume, volume.catalog, Tree::Catalog, [&](const uint8_t* rec, uint64_t room) {
    CatalogRecord r;
    if (!take_catalog_record(volume, rec, room, r)) return false;
    if (r.parent != parent_id || !is_listed_type(r.type()) || !names_match(r.name, r.name_length, name))
      return false;
    found = copy_record(volume, r, record);
    return found;
  });
  return found;
}

HfsCatalogListing hfs_list_catalog(const HfsVolume& volume,
                                   const std::function<void(uint64_t met, uint64_t counted)>& progress) {
  constexpr uint64_t kRecordsPerReport = 4096;
  const uint64_t counted = volume.catalog.size() >= kBtreeHeaderMinimum ? be32(volume.catalog.data() + 20) : 0;
  uint64_t met = 0;
  std::vector<HfsCatalogRef> refs;
  walk_leaves(volume, volume.catalog, Tree::Catalog, [&](const uint8_t* rec, uint64_t room) {
    if (progress && ++met % kRecordsPerReport == 0) progress(met, counted);
    CatalogRecord r;
    HfsFileRecord record;
    if (!take_catalog_record(volume, rec, room, r) || !is_listed_type(r.type()) || !copy_record(volume, r, record))
      return false;
    refs.push_back({r.parent, uint32_t(rec - volume.catalog.data())});
    return false;
  });
  return HfsCatalogListing(std::move(refs));
}

HfsCatalogListing::HfsCatalogListing(std::vector<HfsCatalogRef> refs) : refs_(std::move(refs)) {
  // A sound chain gives the records by parent already; one whose keys go down is damaged,
  // and its records are still found by parent.
  const auto by_parent = [](const HfsCatalogRef& a, const HfsCatalogRef& b) { return a.parent < b.parent; };
  if (!std::is_sorted(refs_.begin(), refs_.end(), by_parent)) std::stable_sort(refs_.begin(), refs_.end(), by_parent);
}

std::span<const HfsCatalogRef> HfsCatalogListing::folder(uint32_t parent_id) const {
  const auto [first, last] = std::equal_range(
      refs_.begin(), refs_.end(), HfsCatalogRef{parent_id, 0},
      [](const HfsCatalogRef& a, const HfsCatalogRef& b) { return a.parent < b.parent; });
  return {first, last};
}

namespace {

// The record `ref` points to, taken apart; false when it is not one hfs_list_catalog took.
bool take_listed_record(const HfsVolume& volume, const HfsCatalogRef& ref, CatalogRecord& r) {
  const std::vector<uint8_t>& catalog = volume.catalog;
  if (catalog.size() < kBtreeHeaderMinimum) return false;
  const uint64_t node_size = be16(catalog.data() + 32);
  if (node_size == 0 || ref.at >= catalog.size()) return false;
  const uint64_t node_end = std::min<uint64_t>((ref.at / node_size + 1) * node_size, catalog.size());
  return take_catalog_record(volume, catalog.data() + ref.at, node_end - ref.at, r) && is_listed_type(r.type());
}

}  // namespace

std::string hfs_catalog_name(const HfsVolume& volume, const HfsCatalogRef& ref) {
  CatalogRecord r;
  if (!take_listed_record(volume, ref, r)) return {};
  return std::string(reinterpret_cast<const char*>(r.name), r.name_length);
}

HfsCatalogItem hfs_catalog_item(const HfsVolume& volume, const HfsCatalogRef& ref) {
  HfsCatalogItem item;
  CatalogRecord r;
  if (!take_listed_record(volume, ref, r) || !copy_record(volume, r, item.record)) return item;
  item.name.assign(reinterpret_cast<const char*>(r.name), r.name_length);
  return item;
}

std::vector<std::string> hfs_list_folder(const HfsVolume& volume, uint32_t parent_id) {
  std::vector<std::string> names;
  walk_leaves(volume, volume.catalog, Tree::Catalog, [&](const uint8_t* rec, uint64_t room) {
    CatalogRecord r;
    if (take_catalog_record(volume, rec, room, r) && r.parent == parent_id && is_listed_type(r.type()))
      names.emplace_back(reinterpret_cast<const char*>(r.name), r.name_length);
    return false;
  });
  return names;
}

namespace {

// The overflow records of one fork by their first block, each the first in leaf order
// with its key, as hfs_find_extents would find it.
std::map<uint16_t, HfsExtentRecord> gather_extents(const HfsVolume& volume, uint8_t fork_type,
                                                   uint32_t file_number) {
  std::map<uint16_t, HfsExtentRecord> records;
  walk_leaves(volume, volume.extents, Tree::Extents, [&](const uint8_t* rec, uint64_t room) {
    uint8_t type;
    uint32_t number;
    uint16_t first;
    HfsExtentRecord r;
    if (take_extents_record(volume, rec, room, type, number, first, r) && type == fork_type && number == file_number)
      records.emplace(first, r);
    return false;
  });
  return records;
}

}  // namespace

bool hfs_find_extents(const HfsVolume& volume, uint8_t fork_type, uint32_t file_number, uint16_t first_block,
                      std::vector<HfsExtent>& list) {
  bool found = false;
  walk_leaves(volume, volume.extents, Tree::Extents, [&](const uint8_t* rec, uint64_t room) {
    uint8_t type;
    uint32_t number;
    uint16_t first;
    HfsExtentRecord r;
    if (!take_extents_record(volume, rec, room, type, number, first, r)) return false;
    if (type != fork_type || number != file_number || first != first_block) return false;
    list.insert(list.end(), r.begin(), r.end());
    found = true;
    return true;
  });
  return found;
}

std::vector<uint8_t> hfs_read_fork(const HfsVolume& volume, const HfsExtentRecord& first, uint32_t length,
                                   uint32_t file_number, uint8_t fork_type, bool overflow) {
  std::vector<uint8_t> out;
  if (length == 0) return out;
  // No sound fork holds more than the allocation blocks present in the image; extents
  // that name the same blocks again must not let a small image claim gigabytes.
  const uint64_t blocks_start = volume.partition_offset + uint64_t(volume.first_block) * 512;
  const uint64_t volume_bytes = hfs_volume_bytes(volume);
  uint64_t wanted = length;
  if (wanted > volume_bytes) {
    note_damage(volume, "the %s fork of file %u claims %u bytes, more than the volume holds",
                fork_name(fork_type), file_number, length);
    wanted = volume_bytes;
  }
  out.reserve(wanted);

  // One extent record at a time. A record ends at its third extent or at its first empty
  // one; the fork goes on in the overflow record keyed by the blocks read so far. Each
  // lookup must come after more blocks were read than at the last, so that a record
  // without extents cannot make the walk repeat for ever.
  std::vector<HfsExtent> record(first.begin(), first.end());
  std::map<uint16_t, HfsExtentRecord> overflow_records;
  bool gathered = false;
  size_t next = 0;
  uint32_t blocks_read = 0;
  int64_t last_lookup = -1;
  while (out.size() < wanted) {
    if (next == record.size() || record[next].block_count == 0) {
      if (!overflow) break;
      if (blocks_read > 0xFFFF || int64_t(blocks_read) == last_lookup) {
        note_damage(volume, "the %s fork of file %u has an overflow record without extents",
                    fork_name(fork_type), file_number);
        break;
      }
      last_lookup = blocks_read;
      if (!gathered) {
        overflow_records = gather_extents(volume, fork_type, file_number);
        gathered = true;
      }
      const auto found = overflow_records.find(uint16_t(blocks_read));
      if (found == overflow_records.end()) break;
      record.assign(found->second.begin(), found->second.end());
      next = 0;
      continue;
    }
    const HfsExtent e = record[next++];
    const uint64_t start = blocks_start + uint64_t(e.start_block) * volume.block_size;
    const uint64_t bytes = uint64_t(e.block_count) * volume.block_size;
    if (uint32_t(e.start_block) + e.block_count > volume.block_total || !inside(start, bytes, volume.image.size())) {
      note_damage(volume, "the %s fork of file %u has an extent outside the volume", fork_name(fork_type),
                  file_number);
      break;
    }
    out.insert(out.end(), volume.image.begin() + start, volume.image.begin() + start + bytes);
    blocks_read += e.block_count;
  }
  if (out.size() < wanted)
    note_damage(volume, "the %s fork of file %u is cut short (%zu of %u bytes)", fork_name(fork_type),
                file_number, out.size(), length);
  if (out.size() > wanted) out.resize(wanted);
  return out;
}

std::vector<uint8_t> hfs_read_file_fork(const HfsVolume& volume, const HfsFileRecord& record, size_t extents_at,
                                        size_t length_at, uint8_t fork_type) {
  if (record.record_type() != kHfsFileRecord) return {};
  return hfs_read_fork(volume, read_extent_record(record.bytes.data() + extents_at), record.be32(length_at),
                       record.file_number(), fork_type, true);
}

std::vector<uint8_t> hfs_read_data_fork(const HfsVolume& volume, const HfsFileRecord& record) {
  return hfs_read_file_fork(volume, record, kHfsDataExtentsAt, kHfsDataLengthAt, kHfsDataFork);
}

std::vector<uint8_t> hfs_read_resource_fork(const HfsVolume& volume, const HfsFileRecord& record) {
  return hfs_read_file_fork(volume, record, kHfsResourceExtentsAt, kHfsResourceLengthAt, kHfsResourceFork);
}

std::vector<SystemResourceFork> hfs_read_system_files(const std::filesystem::path& image_path) {
  std::vector<SystemResourceFork> forks;
  HfsVolume volume;
  if (!hfs_load_image(volume, image_path)) return forks;
  HfsFileRecord folder;
  if (!hfs_find_record(volume, kHfsRootFolderId, "System Folder", folder) || !folder.is_folder()) return forks;
  const uint32_t folder_id = folder.folder_id();

  HfsFileRecord system;
  if (hfs_find_record(volume, folder_id, "System", system))
    forks.push_back({"System", hfs_read_resource_fork(volume, system)});

  HfsFileRecord fonts;
  if (hfs_find_record(volume, folder_id, "Fonts", fonts) && fonts.is_folder()) {
    const uint32_t fonts_id = fonts.folder_id();
    for (const std::string& name : hfs_list_folder(volume, fonts_id)) {
      HfsFileRecord file;
      if (!hfs_find_record(volume, fonts_id, name, file) || file.is_folder()) continue;
      std::vector<uint8_t> fork = hfs_read_resource_fork(volume, file);
      if (!fork.empty()) forks.push_back({name, std::move(fork)});
    }
  }
  return forks;
}
