/*
 * Builds big-endian resource data in memory and stores it as a resource fork. Out appends each
 * value to one growing buffer, so the order of the calls is the layout of the bytes. The list
 * builders pair a picture's depth variants with a single colour table, and write_resource_file
 * passes the finished entries to res_write_fork and saves the result beside the data file.
 */
#include "support/images_file_writer.h"

#include <fstream>

namespace images_writer {
namespace {

struct Out {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void rect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    u16(uint16_t(top));
    u16(uint16_t(left));
    u16(uint16_t(bottom));
    u16(uint16_t(right));
  }
  void bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  // A version-2 opcode starts at an even offset.
  void op(uint16_t code) {
    // Evenness is counted from the start of the buffer, so a picture must be built in an Out of
    // its own. A packed row ending at offset 1,001 gets one zero byte and the opcode starts at
    // 1,002.
    if (b.size() % 2) u8(0);
    u16(code);
  }
};

// PackBits over items of `unit` bytes: runs of three or more equal items repeat, the rest
// go out as literal runs of at most 128 items.
std::vector<uint8_t> pack(const std::vector<uint8_t>& in, size_t unit) {
  // With a unit of 1, the bytes 5 5 5 7 8 become FE 05 (three fives) and 01 07 08 (two literals).
  std::vector<uint8_t> out;
  const size_t n = in.size() / unit;
  auto same = [&](size_t a, size_t c) {
    for (size_t k = 0; k < unit; ++k)
      if (in[a * unit + k] != in[c * unit + k]) return false;
    return true;
  };
  auto items = [&](size_t from, size_t count) {
    out.insert(out.end(), in.begin() + long(from * unit), in.begin() + long((from + count) * unit));
  };
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    if (run >= 3) {
      // A run of n items is stored as the byte 1 - n: 3 gives 0xFE and the longest, 128, gives
      // 0x81.
      out.push_back(uint8_t(1 - int(run)));
      items(i, 1);
      i += run;
      continue;
    }
    const size_t start = i;
    size_t count = 0;
    while (i < n && count < 128) {
      size_t r = 1;
      while (i + r < n && r < 3 && same(i, i + r)) ++r;
      // The literal ends where a run of three begins, and the outer loop packs that run. The first
      // item never stops here, since such a run would have taken the branch above, so count is at
      // least 1 when count - 1 is written.
      if (r >= 3) break;
      ++i;
      ++count;
    }
    out.push_back(uint8_t(count - 1));
    items(start, count);
  }
  return out;
}

uint8_t index_of(const Picture& p, int32_t x, int32_t y) { return p.index_at ? p.index_at(x, y) : 0; }

void packed_row(Out& o, uint32_t row_bytes, const std::vector<uint8_t>& row, size_t unit) {
  std::vector<uint8_t> data = pack(row, unit);
  // The width of the length is chosen by the unpacked row_bytes, not by the packed size, because a
  // reader knows only the former beforehand. One byte is enough up to 250: even a row of pure
  // literals grows only to 252.
  if (row_bytes > 250) o.u16(uint16_t(data.size()));
  else o.u8(uint8_t(data.size()));
  o.bytes(data);
}

// The PixMap fields after bounds: version, packing, resolution, pixel format, planes,
// table and reserved word.
void pixmap_fields(Out& o, int16_t pack_type, int16_t pixel_type, int16_t pixel_size, int16_t cmp_count,
                   int16_t cmp_size) {
  o.u16(0);
  o.u16(uint16_t(pack_type));
  o.u32(0);
  // The resolution across and down is 16.16 fixed point: 0x0048 in the high half is 72.
  o.u32(0x00480000);
  o.u32(0x00480000);
  o.u16(uint16_t(pixel_type));
  o.u16(uint16_t(pixel_size));
  o.u16(uint16_t(cmp_count));
  o.u16(uint16_t(cmp_size));
  o.u32(0);
  o.u32(0);
  o.u32(0);
}

}  // namespace

std::vector<uint8_t> picture(const Picture& p, int depth) {
  const int32_t top = p.top, left = p.left, bottom = p.top + p.height, right = p.left + p.width;
  Out o;
  // Holds the place of the size, which is filled in once the whole picture has been laid out.
  o.u16(0);
  o.rect(top, left, bottom, right);
  o.u16(0x0011);
  o.u16(0x02FF);
  o.u16(0x0C00);
  o.u16(0xFFFE);
  o.u16(0);
  o.u32(0x00480000);
  o.u32(0x00480000);
  o.rect(top, left, bottom, right);
  o.u32(0);
  o.op(0x0001);  // the clip region: the frame
  o.u16(10);
  o.rect(top, left, bottom, right);

  const auto colour = [&](int32_t x, int32_t y) {
    uint8_t i = index_of(p, x, y);
    // An index beyond the table becomes black in the direct forms, while the 8-bit form stores the
    // index as it is.
    return i < p.colours.size() ? p.colours[i] : Rgb{};
  };
  if (depth == 8) {
    // Rows take an even number of bytes: width 5 gives 6, and the sixth byte stays 0.
    const uint32_t row_bytes = (uint32_t(p.width) + 1) & ~1u;
    o.op(0x0098);
    // The top bit marks a PixMap, so row_bytes itself has to stay below 0x8000.
    o.u16(0x8000 | row_bytes);
    o.rect(top, left, bottom, right);
    pixmap_fields(o, 0, 0, 8, 1, 8);
    o.u32(0);  // ctSeed
    o.u16(0);  // ctFlags
    // The table stores its last index, 255 for 256 colours, so the list needs at least one colour.
    o.u16(uint16_t(p.colours.size() - 1));
    for (size_t i = 0; i < p.colours.size(); ++i) {
      o.u16(uint16_t(i));
      o.u16(p.colours[i].red);
      o.u16(p.colours[i].green);
      o.u16(p.colours[i].blue);
    }
    o.rect(top, left, bottom, right);
    o.rect(top, left, bottom, right);
    o.u16(0);  // srcCopy
    for (int32_t y = 0; y < p.height; ++y) {
      std::vector<uint8_t> row(row_bytes, 0);
      for (int32_t x = 0; x < p.width; ++x) row[size_t(x)] = index_of(p, x, y);
      // Rows under 8 bytes go out unpacked and without a length.
      if (row_bytes < 8) o.bytes(row);
      else packed_row(o, row_bytes, row, 1);
    }
  } else if (depth == 16) {
    const uint32_t row_bytes = uint32_t(p.width) * 2;
    o.op(0x009A);
    o.u32(0x000000FF);
    o.u16(0x8000 | row_bytes);
    o.rect(top, left, bottom, right);
    pixmap_fields(o, 3, 16, 16, 3, 5);
    o.rect(top, left, bottom, right);
    o.rect(top, left, bottom, right);
    o.u16(0);
    for (int32_t y = 0; y < p.height; ++y) {
      std::vector<uint8_t> row;
      for (int32_t x = 0; x < p.width; ++x) {
        Rgb c = colour(x, y);
        // Keeps the top 5 bits of each component: red 0xC000 gives 24, which shifted into bits 10
        // to 14 is 0x6000.
        uint16_t v = uint16_t((c.red >> 11) << 10 | (c.green >> 11) << 5 | (c.blue >> 11));
        row.push_back(uint8_t(v >> 8));
        row.push_back(uint8_t(v));
      }
      if (row_bytes < 8) o.bytes(row);
      else packed_row(o, row_bytes, row, 2);
    }
  } else {
    // row_bytes counts 4 bytes a pixel although only three planes are stored: at width 640 it is
    // 2,560, while each row hands 1,920 bytes to the packer.
    const uint32_t row_bytes = uint32_t(p.width) * 4;
    o.op(0x009A);
    o.u32(0x000000FF);
    o.u16(0x8000 | row_bytes);
    o.rect(top, left, bottom, right);
    pixmap_fields(o, 4, 16, 32, 3, 8);
    o.rect(top, left, bottom, right);
    o.rect(top, left, bottom, right);
    o.u16(0);
    for (int32_t y = 0; y < p.height; ++y) {
      // Component planes: all the reds of the row, then the greens, then the blues.
      std::vector<uint8_t> row(size_t(p.width) * 3);
      for (int32_t x = 0; x < p.width; ++x) {
        Rgb c = colour(x, y);
        row[size_t(x)] = uint8_t(c.red >> 8);
        row[size_t(p.width + x)] = uint8_t(c.green >> 8);
        row[size_t(2 * p.width + x)] = uint8_t(c.blue >> 8);
      }
      packed_row(o, row_bytes, row, 1);
    }
  }
  o.op(0x00FF);
  // Only the low 16 bits of the length fit here; a picture of 70,000 bytes stores 4,464.
  o.b[0] = uint8_t(o.b.size() >> 8);
  o.b[1] = uint8_t(o.b.size());
  return o.b;
}

std::vector<uint8_t> clut(const std::vector<Rgb>& colours) {
  Out o;
  o.u32(0);
  o.u16(0);
  o.u16(uint16_t(colours.size() - 1));
  for (size_t i = 0; i < colours.size(); ++i) {
    o.u16(uint16_t(i));
    o.u16(colours[i].red);
    o.u16(colours[i].green);
    o.u16(colours[i].blue);
  }
  return o.b;
}

std::vector<uint8_t> sound(uint32_t samples) {
  Out o;
  o.u16(1);       // format 1
  o.u16(1);       // one modifier: sampled synthesizer
  o.u16(5);
  o.u32(0);
  o.u16(1);       // one command: bufferCmd with its data at offset 20
  o.u16(0x8051);
  o.u16(0);
  // The fields so far, this one included, take 20 bytes, so the header comes right after them.
  // Another modifier or command would move it and change this offset.
  o.u32(20);
  o.u32(0);       // the sound header: samples follow it
  o.u32(samples);
  o.u32(0x56220000);  // 22,050 Hz
  o.u32(0);
  o.u32(0);
  o.u8(0);        // standard encoding
  o.u8(60);       // base frequency
  // A square wave around the silent level 0x80: eight samples at 0x60, then eight at 0xA0, which
  // makes about 1,378 cycles a second.
  for (uint32_t i = 0; i < samples; ++i) o.u8(0x80 + ((i / 8) % 2 ? 0x20 : -0x20));
  return o.b;
}

std::vector<ResourceEntry> picture_resources(const std::vector<Picture>& pictures, int16_t offset16,
                                             int16_t offset32) {
  std::vector<ResourceEntry> out;
  for (const Picture& p : pictures) {
    for (int depth : p.depths) {
      int16_t id = p.number;
      if (depth == 16) id = int16_t(p.number + offset16);
      if (depth == 32) id = int16_t(p.number + offset32);
      out.push_back(ResourceEntry{kPict, id, "", 0, picture(p, depth), 0});
    }
    out.push_back(ResourceEntry{kClut, p.number, "", 0, clut(p.colours), 0});
  }
  return out;
}

std::vector<ResourceEntry> images_file(const std::vector<Picture>& pictures) {
  return picture_resources(pictures, 1000, 2000);
}

std::vector<ResourceEntry> scenario_file(const std::vector<Picture>& pictures, const std::vector<int16_t>& sounds) {
  std::vector<ResourceEntry> out = picture_resources(pictures, 10000, 20000);
  // 2,205 samples at 22,050 Hz last a tenth of a second.
  for (int16_t id : sounds) out.push_back(ResourceEntry{kSnd, id, "", 0, sound(2205), 0});
  return out;
}

Picture two_colour_picture(int16_t number, int16_t width, int16_t height, Rgb left, Rgb right) {
  Picture p;
  p.number = number;
  p.width = width;
  p.height = height;
  p.colours = {right, left};
  // The width is captured by value because the function lives on in the picture after this call
  // returns. An odd width gives its middle column to the right half.
  p.index_at = [width](int32_t x, int32_t) { return uint8_t(x < width / 2 ? 1 : 0); };
  return p;
}

std::vector<ResourceEntry> short_introduction_images(int16_t first, int16_t count) {
  std::vector<Picture> pictures;
  pictures.push_back(two_colour_picture(128, 640, 480, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}));
  for (int16_t i = 0; i < count; ++i) {
    // Six shades from 0x3000 to 0xD000 come round in turn, so neighbouring pictures differ.
    const uint16_t shade = uint16_t(0x3000 + 0x2000 * (i % 6));
    pictures.push_back(two_colour_picture(int16_t(first + i), 640, 480, {shade, 0, 0}, {0, 0, shade}));
  }
  return images_file(pictures);
}

std::vector<ResourceEntry> chapter_scenario() {
  return scenario_file({two_colour_picture(1500, 640, 480, {0, 0xC000, 0}, {0, 0, 0})}, {1500});
}

bool write_resource_file(const std::filesystem::path& data_path, const std::vector<ResourceEntry>& entries,
                         std::string* why) {
  std::vector<uint8_t> fork;
  // The fork is laid out before the disk is touched, so a failure here leaves existing files as
  // they were.
  if (res_write_fork(entries, fork, why) != kResForkOk) return false;
  std::error_code ec;
  std::filesystem::create_directories(data_path.parent_path(), ec);
  if (!std::filesystem::exists(data_path)) std::ofstream(data_path, std::ios::binary);
  std::filesystem::path side = data_path;
  side += ".rsrc";
  std::ofstream out(side, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(fork.data()), std::streamsize(fork.size()));
  if (!out) {
    if (why) *why = "cannot write " + side.string();
    return false;
  }
  return true;
}

}  // namespace images_writer
