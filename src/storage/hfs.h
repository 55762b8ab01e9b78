// A small read-only reader of HFS volumes held whole in memory: a bare volume image, or
// one behind an Apple partition map (a disk image, or the user data of a CD's data
// track). It finds catalog records by parent folder and name, lists folders and reads
// data and resource forks, following the extents-overflow B-tree.
//
// The image is outside input: every offset and length read from it is checked against
// the node, the B-tree file, the volume and the image. Nothing here prints or stops the
// program; a failure is a false or empty result, and any damage met on the way is
// described once in HfsVolume::damage so that callers can name it in their own message.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

// An HFS extent descriptor; an extent record is three of them.
struct HfsExtent {
  uint16_t start_block = 0;
  uint16_t block_count = 0;
};
using HfsExtentRecord = std::array<HfsExtent, 3>;

// One mounted volume, owned by the operation that uses it.
struct HfsVolume {
  std::vector<uint8_t> image;     // the whole image
  std::vector<uint8_t> catalog;   // the catalog B-tree file
  std::vector<uint8_t> extents;   // the extents-overflow B-tree file
  uint64_t partition_offset = 0;  // where the volume starts in the image
  uint32_t block_size = 0;        // drAlBlkSiz
  uint16_t first_block = 0;       // drAlBlSt, in 512-byte sectors from the volume start
  uint16_t block_total = 0;       // drNmAlBlks: allocation blocks on the volume
  HfsExtentRecord extents_file_extents{};  // drXTExtRec
  HfsExtentRecord catalog_file_extents{};  // drCTExtRec
  // The first damage met (a link, offset or extent outside its node, file or volume; a
  // loop; a leaf chain longer than one walk follows, or one that disagrees with its tree's
  // header or back links; a node not laid out as an HFS leaf, or keys that go down along
  // a chain; a fork cut short); empty while the volume looks sound. Lookups
  // go on past damage as far as they safely can.
  mutable std::string damage;
  // Leaf nodes visited by every walk of either tree so far: what the lookups have cost.
  mutable uint64_t nodes_walked = 0;
};

constexpr uint32_t kHfsRootParentId = 1;  // parent of the root folder
constexpr uint32_t kHfsRootFolderId = 2;
constexpr uint8_t kHfsFolderRecord = 1;
constexpr uint8_t kHfsFileRecord = 2;
constexpr uint8_t kHfsDataFork = 0x00;
constexpr uint8_t kHfsResourceFork = 0xFF;
constexpr size_t kHfsFileRecordSize = 102;

// The first 102 bytes of the data of one catalog leaf record, big-endian as on disk. A
// folder record is 70 bytes; the rest is what followed it in the node (zeros past the
// node's end).
struct HfsFileRecord {
  std::array<uint8_t, kHfsFileRecordSize> bytes{};

  uint8_t record_type() const { return bytes[0]; }  // kHfsFolderRecord or kHfsFileRecord
  bool is_folder() const { return bytes[0] == kHfsFolderRecord; }
  uint16_t valence() const { return uint16_t(bytes[4] << 8 | bytes[5]); }  // dirVal (folder)
  uint32_t folder_id() const { return be32(6); }   // dirDirID (folder)
  uint32_t file_type() const { return be32(4); }   // fdType (file)
  uint32_t creator() const { return be32(8); }     // fdCreator (file)
  uint16_t finder_flags() const { return uint16_t(bytes[12] << 8 | bytes[13]); }  // fdFlags
  uint32_t file_number() const { return be32(20); }      // filFlNum
  uint32_t data_length() const { return be32(26); }      // filLgLen
  uint32_t resource_length() const { return be32(36); }  // filRLgLen

  uint32_t be32(size_t at) const {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  }
};

// Offsets of the fork fields inside an HfsFileRecord.
constexpr size_t kHfsDataExtentsAt = 74;
constexpr size_t kHfsDataLengthAt = 26;
constexpr size_t kHfsResourceExtentsAt = 86;
constexpr size_t kHfsResourceLengthAt = 36;

// A Mac name with its resource-fork bytes, as a system-resource source delivers it.
struct SystemResourceFork {
  std::string mac_name;      // Mac OS Roman bytes
  std::vector<uint8_t> fork;
};

// The largest file hfs_load_image reads whole: 4 GiB, far more than a disk image of
// System files needs.
constexpr uint64_t kHfsLargestImage = uint64_t(1) << 32;

// The bytes of the volume's allocation blocks that lie inside its image: no sound volume's
// files, its B-trees among them, take more together.
uint64_t hfs_volume_bytes(const HfsVolume& volume);

// Reads the whole file and mounts it. False when the file cannot be opened or read
// whole, is larger than kHfsLargestImage or than memory holds, or when the mount fails.
bool hfs_load_image(HfsVolume& volume, const std::filesystem::path& path);

// Takes the image over and mounts the HFS volume in it: behind the first "Apple_HFS"
// entry of an Apple partition map, else at offset 0. True when a volume was found and
// its catalog file is not empty (a catalog that is damaged or cut short still mounts,
// with `damage` set). The catalog may continue in the extents-overflow file. The leaf
// chains of both B-trees are walked whole once, so that a chain that disagrees with its
// tree's header (first and last leaf, count of leaf records) or with its back links, a
// node not laid out as an HFS leaf and keys that go down along a chain are in `damage`
// from the start, whatever lookups follow. Trees that together claim more than
// hfs_volume_bytes are damage, and the catalog is read no further than the room the
// extents tree leaves.
bool hfs_mount(HfsVolume& volume, std::vector<uint8_t> image);

// Finds the first catalog record, in leaf order, of a folder or file named `name` (Mac
// OS Roman bytes; ASCII letters compared without regard to case, every other byte
// exactly) in the folder `parent_id`.
bool hfs_find_record(const HfsVolume& volume, uint32_t parent_id, const std::string& name, HfsFileRecord& record);

// Names of the folders and files in the folder `parent_id`, in leaf order (no sorting,
// duplicates kept).
std::vector<std::string> hfs_list_folder(const HfsVolume& volume, uint32_t parent_id);

// A folder or file record of the catalog with its key's name (Mac OS Roman bytes).
struct HfsCatalogItem {
  std::string name;
  HfsFileRecord record;
};

// Where a folder or file record lies in the volume's catalog file, and its key's parent.
struct HfsCatalogRef {
  uint32_t parent = 0;
  uint32_t at = 0;  // the record's first byte in HfsVolume::catalog
};

// The folder and file records of a catalog by parent id, each folder's in leaf order. It
// holds references into the volume's catalog, eight bytes a record, so that the listing of
// any catalog stays a small part of the catalog's own size; hfs_catalog_item and
// hfs_catalog_name read what a reference names, from the volume it was listed from.
class HfsCatalogListing {
 public:
  HfsCatalogListing() = default;
  explicit HfsCatalogListing(std::vector<HfsCatalogRef> refs);
  // The records of folder `parent_id`, in leaf order.
  std::span<const HfsCatalogRef> folder(uint32_t parent_id) const;
  // Records listed in all.
  size_t size() const { return refs_.size(); }

 private:
  std::vector<HfsCatalogRef> refs_;  // by parent, each parent's in leaf order
};

// Every folder and file record of the catalog, from one walk of its leaf chain: what
// hfs_list_folder and hfs_find_record give for every folder at once. A record too short
// for its type is left out (and `damage` set), as hfs_find_record passes it over.
// `progress`, when given, is told every few thousand records how many were met and how
// many the tree's header counts (the two may disagree on a damaged tree).
HfsCatalogListing hfs_list_catalog(const HfsVolume& volume,
                                   const std::function<void(uint64_t met, uint64_t counted)>& progress = {});

// The record a reference of the volume's listing names, as hfs_find_record gives it, with
// its name; its name alone.
HfsCatalogItem hfs_catalog_item(const HfsVolume& volume, const HfsCatalogRef& ref);
std::string hfs_catalog_name(const HfsVolume& volume, const HfsCatalogRef& ref);

// Reads a fork from its first extent record and logical length. With `overflow`, the
// extents past each full record come from the extents-overflow record keyed by the fork
// type, the file number and the number of blocks read so far; the fork's overflow records
// are gathered in one walk of the extents tree, taken when the fork first needs one, so a
// fork of many records costs one walk, not one per record. A fork whose extents run
// out, repeat or leave the volume is returned shorter than `length` (and `damage` set);
// no fork is longer than the volume's allocation blocks that lie inside the image.
std::vector<uint8_t> hfs_read_fork(const HfsVolume& volume, const HfsExtentRecord& first, uint32_t length,
                                   uint32_t file_number, uint8_t fork_type, bool overflow);

// Appends the three extents of the extents-overflow record keyed by (fork type, file
// number, first block) to `list`; false when there is none.
bool hfs_find_extents(const HfsVolume& volume, uint8_t fork_type, uint32_t file_number, uint16_t first_block,
                      std::vector<HfsExtent>& list);

// A fork of a file record: empty unless the record is a file; otherwise read from the
// extent record and logical length at the given offsets of the record.
std::vector<uint8_t> hfs_read_file_fork(const HfsVolume& volume, const HfsFileRecord& record, size_t extents_at,
                                        size_t length_at, uint8_t fork_type);
std::vector<uint8_t> hfs_read_data_fork(const HfsVolume& volume, const HfsFileRecord& record);
std::vector<uint8_t> hfs_read_resource_fork(const HfsVolume& volume, const HfsFileRecord& record);

// The resource fork of "System" (even when empty) and the non-empty resource forks of
// the files of "Fonts", both in the root's "System Folder", System first, fonts in
// catalog order. Empty when the image cannot be mounted or has no "System Folder".
std::vector<SystemResourceFork> hfs_read_system_files(const std::filesystem::path& image_path);
