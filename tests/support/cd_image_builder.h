// CD images of a Mac game disc made at test time by the peer tools: an HFS volume from
// hfsutils holding a tree of Mac files, audio from sox, and a CUE sheet over one BIN file
// with the volume as its data track and the audio tracks after it.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/storage_fixtures.h"

// A disc's HFS tree: folders by colon path (parents before children), files by the colon
// path of their folder. Finder flags keep an empty low byte: MacBinary as hfsutils reads
// it keeps only the high one.
struct Disc {
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, MacFile>> files;
};

// The Mac tree of a game folder as the setup writes it and the virtual file system reads
// it: each host folder's "finder.tsv" gives its files' Mac names, types, creators and
// flags (data fork the host file, resource fork its ".rsrc" side file when there is one),
// "folders.tsv" its sub-folders' Mac names (a sub-folder it does not list keeps its host
// name). Every folder of `root` becomes a root folder of the disc. False with the reason
// in `error` when a metadata line is malformed or a listed file cannot be read.
bool disc_from_game_folder(const std::filesystem::path& root, Disc& disc, std::string* error);

// The bound of each tool that the builders below start (hformat, hmkdir, hcopy, humount,
// sox): a tool that makes a small disc spends a fraction of a second, so only a hang meets
// it, however busy the machine. A tool that meets it fails the build, the error naming the
// tool and the bound.
HangRule disc_tool_hang_rule();
// How many tools make_hfs_volume and make_hfs_volume_file start for `disc`; sox_tone
// starts one.
size_t hfs_volume_tool_runs(const Disc& disc);

// An HFS volume named "Vexhold" of `size` bytes holding `disc`, made by hfsutils in
// `home`, as the bytes of a 2048-byte-sector data track. Empty with the tool's output in
// `error` when a tool fails.
std::vector<uint8_t> make_hfs_volume(const std::filesystem::path& home, const Disc& disc, std::string* error,
                                     uint64_t size = 2 << 20);
// The same volume left in a sparse file in `home` (for volumes too large to hold in
// memory); its path, or empty with the tool's output in `error`.
std::filesystem::path make_hfs_volume_file(const std::filesystem::path& home, const Disc& disc, std::string* error,
                                           uint64_t size = 2 << 20);

// One leaf record of an HFS catalog: the parent id and name of its key, and its data.
struct HfsCatalogEntry {
  uint32_t parent = 0;
  std::string name;  // Mac OS Roman
  std::vector<uint8_t> data;
};

// The catalog's leaf records of the HFS volume in the file `image`, in leaf order. False
// with the reason in `error` when the volume or its catalog cannot be read.
bool read_hfs_catalog(const std::filesystem::path& image, std::vector<HfsCatalogEntry>& entries,
                      std::string* error);

// How the writers below lay out a B-tree's leaf nodes (512 bytes each), after its header
// node: the records in the order given, `records_per_leaf` to a leaf (0: as many as fit),
// with `empty_nodes` leaves holding no record linked in before the leaf that holds record
// `empty_at`. With `repeated_slots`, each leaf's offset table names its first record again
// in every slot that fits, and the header counts every slot, so that the chain agrees with
// its header. No index nodes are written.
struct HfsLeafLayout {
  uint64_t records_per_leaf = 1;
  uint64_t empty_at = 0;
  uint64_t empty_nodes = 0;
  bool repeated_slots = false;
};

// Writes `entries` as the catalog of the HFS volume in `image`, in one leaf chain laid out
// by `layout`: with one record per leaf, node k + 1 holds record k (node 0 is the header).
// The new catalog takes free allocation blocks of the volume (the highest run, marked in
// its bitmap; the old catalog stays where it was, unused). False with the reason in
// `error` when the volume has no room for it or a leaf cannot hold its records.
bool write_hfs_catalog(const std::filesystem::path& image, const std::vector<HfsCatalogEntry>& entries,
                       const HfsLeafLayout& layout, std::string* error);
// The same with one record per leaf.
bool write_hfs_catalog(const std::filesystem::path& image, const std::vector<HfsCatalogEntry>& entries,
                       size_t empty_at, uint64_t empty_nodes, std::string* error);

// One leaf record of an HFS extents-overflow tree: its key and its three extents (first
// block, block count).
struct HfsExtentsEntry {
  uint8_t fork_type = 0;  // 0x00 data, 0xFF resource
  uint32_t file_number = 0;
  uint16_t first_block = 0;
  std::array<std::pair<uint16_t, uint16_t>, 3> extents{};
};

// Writes `entries` as the extents-overflow tree of the volume in `image`, as
// write_hfs_catalog writes a catalog.
bool write_hfs_extents(const std::filesystem::path& image, const std::vector<HfsExtentsEntry>& entries,
                       const HfsLeafLayout& layout, std::string* error);

// The two B-trees of a volume.
enum class HfsTree { Catalog, Extents };

// Reads or sets the big-endian field of `width` bytes (1, 2 or 4) at byte `at` of node
// `node` of a tree that the writers above laid out in `image`, leaving everything else as
// it was. False with the reason in `error` when the tree has no such node.
bool get_hfs_node_field(const std::filesystem::path& image, HfsTree tree, uint32_t node, uint32_t at, int width,
                        uint32_t& value, std::string* error);
bool set_hfs_node_field(const std::filesystem::path& image, HfsTree tree, uint32_t node, uint32_t at, int width,
                        uint32_t value, std::string* error);

// Sets the big-endian field of `width` bytes at byte `at` of the master directory block
// of the bare volume in `image`. False with the reason in `error` when there is none.
bool set_hfs_mdb_field(const std::filesystem::path& image, uint32_t at, int width, uint32_t value,
                       std::string* error);

// Sets the forward link of node `node` of the catalog that write_hfs_catalog laid out in
// `image` to `next`, leaving every other field as it was, the header's first and last leaf
// and its count of records among them. False with the reason in `error` when the node is
// not in the catalog.
bool set_hfs_catalog_link(const std::filesystem::path& image, uint32_t node, uint32_t next, std::string* error);

// `sectors` CD sectors (588 frames each) of a sine tone of `frequency` Hz at `volume`, as
// 16-bit little-endian stereo samples at 44,100 Hz, made by sox in `home`. Empty with the
// tool's output in `error` when sox fails.
std::vector<uint8_t> sox_tone(const std::filesystem::path& home, uint64_t sectors, int frequency, std::string* error,
                              double volume = 1.0);

// Writes "disc.bin" and "disc.cue" into `folder`: the volume as a MODE1/2352 data track
// (track 1), then each of `audio` (whole sectors of samples) as the next AUDIO track.
// Returns the CUE sheet's path.
std::filesystem::path make_cue_disc(const std::filesystem::path& folder, const std::vector<uint8_t>& volume,
                                    const std::vector<std::vector<uint8_t>>& audio);
