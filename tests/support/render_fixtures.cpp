/*
 * Builds the guest-memory data that renderer tests draw from and into, and sets globals the
 * renderer reads. Each bitmap starts as a head from bitmap_head, whose address table the builder
 * then fills; pixel access finds its row through that table. Globals lie at fixed distances below
 * kGameTocValue, some holding values and some addresses of heap blocks. The application heap must
 * be ready before a bitmap is built, and nothing here frees a block.
 */
#include "support/render_fixtures.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "game/data_section.h"
#include "support/synthetic_values.h"

namespace render_test {
namespace {

constexpr uint32_t kRowTable = 26;        // bitmap_definition +26
// The first entry, at +26, already ends at 30, so bitmap_head allocates one entry to spare: two
// rows take 38 bytes, of which the table uses +26 to +33.
constexpr uint32_t kBitmapHead = 30;      // the head with its one declared table entry
constexpr uint32_t kBitDepthBelow = 23464;
constexpr uint32_t kLevelCountBelow = 30704;
constexpr uint32_t kLevelBitsBelow = 30700;
constexpr uint32_t kRandomizeSeedBelow = 29082;
constexpr uint32_t kScanStartBelow = 29072, kScanEndBelow = 29076, kLinesBelow = 29080;

uint32_t alloc(uint32_t size) {
  uint32_t block = heap_alloc(size, true);
  if (block == 0) throw std::runtime_error("render test: application heap exhausted");
  return block;
}

// Writes only the first 8 bytes; the caller must fill the table of `entries` addresses.
uint32_t bitmap_head(int width, int height, int bytes_per_row, uint16_t flags, int entries) {
  uint32_t b = alloc(kBitmapHead + 4 * uint32_t(entries));
  guest_write16(b + 0, uint16_t(width));
  guest_write16(b + 2, uint16_t(height));
  guest_write16(b + 4, uint16_t(bytes_per_row));
  guest_write16(b + 6, flags);
  return b;
}

// Keeps only the low bytes that fit: 0x12345 written as 2 bytes becomes 0x2345. Any size other
// than 1 or 2 writes 4.
void put(uint32_t address, uint32_t value, uint32_t bytes) {
  if (bytes == 1) guest_write8(address, uint8_t(value));
  else if (bytes == 2) guest_write16(address, uint16_t(value));
  else guest_write32(address, value);
}

uint32_t get(uint32_t address, uint32_t bytes) {
  return bytes == 1 ? guest_read8(address) : bytes == 2 ? guest_read16(address) : guest_read32(address);
}

}  // namespace

// The pixel block ends with the last row's pixels, not a full stride. For 4 x 3 pixels at 16 bits
// with rows 6 bytes apart it takes 6 x 2 + 8 = 20 bytes; each row's last pixel then shares its
// bytes with the next row's first, and both get `fill`.
uint32_t make_destination(int width, int height, int depth, uint32_t fill, int bytes_per_row) {
  uint32_t bytes = pixel_bytes(depth);
  if (bytes_per_row == 0) bytes_per_row = width * int(bytes);
  uint32_t b = bitmap_head(width, height, bytes_per_row, 0, height);
  // Rows may lie closer than a row's pixels (a test of write order): room for both.
  uint32_t pixels = alloc(uint32_t(bytes_per_row) * uint32_t(height - 1) + uint32_t(width) * bytes);
  for (int y = 0; y < height; ++y) {
    uint32_t row = pixels + uint32_t(y * bytes_per_row);
    guest_write32(b + kRowTable + 4 * uint32_t(y), row);
    for (int x = 0; x < width; ++x) put(row + uint32_t(x) * bytes, fill, bytes);
  }
  return b;
}

// With 4 x 2 pixels at 16 bits and a margin of 1, the block is 6 x 4 pixels in rows of 12 bytes,
// and the destination's first pixel lies at 12 + 2 = 14.
FramedDestination make_framed_destination(int width, int height, int depth, int margin, uint32_t guard,
                                          uint32_t fill) {
  FramedDestination f;
  f.width = width, f.height = height, f.depth = depth, f.margin = margin;
  const uint32_t bytes = pixel_bytes(depth);
  const int block_width = width + 2 * margin, block_height = height + 2 * margin;
  const uint32_t row_bytes = uint32_t(block_width) * bytes;
  f.block = alloc(row_bytes * uint32_t(block_height));
  for (int y = 0; y < block_height; ++y)
    for (int x = 0; x < block_width; ++x) put(f.block + uint32_t(y) * row_bytes + uint32_t(x) * bytes, guard, bytes);
  f.bitmap = bitmap_head(width, height, int(row_bytes), 0, height);
  for (int y = 0; y < height; ++y) {
    const uint32_t row = f.block + uint32_t(y + margin) * row_bytes + uint32_t(margin) * bytes;
    guest_write32(f.bitmap + kRowTable + 4 * uint32_t(y), row);
    for (int x = 0; x < width; ++x) put(row + uint32_t(x) * bytes, fill, bytes);
  }
  return f;
}

std::string FramedDestination::changed_guard(uint32_t guard) const {
  const uint32_t bytes = pixel_bytes(depth);
  const int block_width = width + 2 * margin, block_height = height + 2 * margin;
  for (int y = 0; y < block_height; ++y)
    for (int x = 0; x < block_width; ++x) {
      const int dx = x - margin, dy = y - margin;
      if (dx >= 0 && dx < width && dy >= 0 && dy < height) continue;
      const uint32_t v = get(block + (uint32_t(y) * uint32_t(block_width) + uint32_t(x)) * bytes, bytes);
      // The stored guard was cut to the pixel size, so `guard` must fit the depth: 0x1FF at 8 bits
      // reads back as 0xFF and would count as changed.
      if (v != guard)
        return "pixel (" + std::to_string(dx) + ", " + std::to_string(dy) + ") outside the destination is " +
               std::to_string(v);
    }
  return {};
}

uint32_t read_pixel(uint32_t bitmap, int x, int y, int depth) {
  uint32_t bytes = pixel_bytes(depth);
  return get(bitmap_entry(bitmap, y) + uint32_t(x) * bytes, bytes);
}

void write_pixel(uint32_t bitmap, int x, int y, int depth, uint32_t value) {
  uint32_t bytes = pixel_bytes(depth);
  put(bitmap_entry(bitmap, y) + uint32_t(x) * bytes, value, bytes);
}

// Takes the size from the head and each row from the table, so gaps between rows and guard pixels
// stay out, and a framed and a plain destination with equal pixels give equal bytes.
std::vector<uint8_t> pixel_bytes_of(uint32_t bitmap, int depth) {
  int width = int16_t(guest_read16(bitmap)), height = int16_t(guest_read16(bitmap + 2));
  uint32_t row_bytes = uint32_t(width) * pixel_bytes(depth);
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = guest_ptr(bitmap_entry(bitmap, y));
    out.insert(out.end(), row, row + row_bytes);
  }
  return out;
}

uint32_t make_row_texture(int width, int height, const std::vector<uint8_t>& texels, uint16_t flags) {
  if (texels.size() != size_t(width) * size_t(height)) throw std::invalid_argument("texture size");
  uint32_t b = bitmap_head(width, height, width, flags, height);
  uint32_t block = alloc(uint32_t(width * height));
  std::memcpy(guest_ptr(block), texels.data(), texels.size());
  for (int y = 0; y < height; ++y) guest_write32(b + kRowTable + 4 * uint32_t(y), block + uint32_t(y * width));
  return b;
}

uint32_t make_column_shape(int width, int height, const std::vector<uint8_t>& texels) {
  if (texels.size() != size_t(width) * size_t(height)) throw std::invalid_argument("shape size");
  uint32_t b = bitmap_head(width, height, -1, 0x8000, width);  // bytes per row -1: runs
  // Runs are packed one after another, as the shapes file stores them.
  std::vector<uint8_t> block;
  std::vector<uint32_t> offsets;
  for (int x = 0; x < width; ++x) {
    const uint8_t* column = texels.data() + size_t(x) * size_t(height);
    int first = 0, last = 0;
    // `last` is one past the final opaque texel, and 0 means none found yet. The column 0, 7, 0,
    // 9, 0 gives first 1 and last 4 and is stored as 0 1 0 4 7 0 9: the transparent texel inside
    // the run is kept.
    for (int y = 0; y < height; ++y)
      if (column[y] != 0) {
        if (last == 0) first = y;
        last = y + 1;
      }
    // Offsets wait here until the block has a guest address. Runs are not padded, so one of odd
    // length puts the next column at an odd offset.
    offsets.push_back(uint32_t(block.size()));
    block.push_back(uint8_t(first >> 8));
    block.push_back(uint8_t(first));
    block.push_back(uint8_t(last >> 8));
    block.push_back(uint8_t(last));
    block.insert(block.end(), column + first, column + last);
  }
  uint32_t data = alloc(uint32_t(block.size()));
  if (!block.empty()) std::memcpy(guest_ptr(data), block.data(), block.size());
  for (int x = 0; x < width; ++x) guest_write32(b + kRowTable + 4 * uint32_t(x), data + offsets[size_t(x)]);
  return b;
}

uint32_t bitmap_entry(uint32_t bitmap, int index) { return guest_read32(bitmap + kRowTable + 4 * uint32_t(index)); }

int shading_levels(int depth) { return depth == 8 ? 32 : depth == 16 ? 64 : 256; }

// The depth goes into its global directly, but the level count and bits are reached through an
// address, so each call makes two fresh 2-byte blocks and repoints the globals to them.
void set_pixel_depth(int depth) {
  guest_write16(kGameTocValue - kBitDepthBelow, uint16_t(depth));
  uint32_t count = alloc(2), bits = alloc(2);
  guest_write16(count, uint16_t(shading_levels(depth)));
  guest_write16(bits, uint16_t(depth == 8 ? 5 : depth == 16 ? 6 : 8));
  guest_write32(kGameTocValue - kLevelCountBelow, count);
  guest_write32(kGameTocValue - kLevelBitsBelow, bits);
}

MapperTables make_mapper_tables() {
  MapperTables t{alloc(8192), alloc(8192), alloc(0x22000)};
  guest_write32(kGameTocValue - kScanStartBelow, t.scan_start);
  guest_write32(kGameTocValue - kScanEndBelow, t.scan_end);
  guest_write32(kGameTocValue - kLinesBelow, t.lines);
  return t;
}

void place_randomize_seed_start(uint16_t value) { guest_write16(kGameTocValue - kRandomizeSeedBelow, value); }

void place_randomize_seed_start(std::vector<uint8_t>& data_section, uint16_t value) {
  size_t at = size_t(kGameTocValue - kRandomizeSeedBelow - kDataSectionAddress);
  if (data_section.size() < at + 2) data_section.resize(at + 2);
  data_section[at] = uint8_t(value >> 8);
  data_section[at + 1] = uint8_t(value);
}

void place_transfer_mode_tables() {
  auto declared = [](const std::string& name) -> const game::DataDeclaration& {
    for (const game::DataDeclaration& d : game::data_declarations())
      if (name == d.name) return d;
    throw std::runtime_error("render test: no declaration " + name);
  };
  for (const char* name : {"polygon_transfer_mode_table", "timed_transfer_mode_table", "rectangle_transfer_mode_table"})
    for (const synthetic::JumpTableCases& t : synthetic::jump_table_cases())
      if (std::string(t.name) == name) {
        // Case addresses go into consecutive 4-byte words from the table's start, so the order of
        // `cases` decides which mode reaches which body.
        uint32_t at = kGameTocValue - declared(name).below;
        for (uint32_t code : t.cases) {
          guest_write32(at, code);
          at += 4;
        }
      }
  for (const char* name : {"both_horizontal_edges_format", "both_vertical_edges_format", "object_edges_format_block"})
    for (const synthetic::InitialValue& v : synthetic::initial_values())
      if (std::string(v.name) == name)
        std::memcpy(guest_ptr(kGameTocValue - declared(name).below), v.bytes.data(), v.bytes.size());
}

uint32_t place_screen_messages() {
  const uint32_t buffers = alloc(3 * 64);
  // The slots' distances grow with k, so the address words run downward in memory while the
  // buffers run upward: slot 2's word lies 4 bytes below slot 1's, but its buffer 64 bytes above.
  for (uint32_t k = 0; k < 3; ++k) {
    guest_write32(kGameTocValue - (30084 + 4 * k), buffers + 64 * k);
    guest_write32(kGameTocValue - (29232 + 4 * k), 0);
  }
  for (const synthetic::InitialValue& v : synthetic::initial_values())
    if (std::string(v.name) == "object_edges_format_block")
      std::memcpy(guest_ptr(kGameTocValue - 23716), v.bytes.data(), v.bytes.size());
  return buffers;
}

}  // namespace render_test
