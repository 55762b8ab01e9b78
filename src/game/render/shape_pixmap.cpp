// The one PixMap through which interface code copies a single shape with CopyBits: its
// colour table for the world's depth, its bounds and its pixels (column runs unpacked into
// a buffer that lives until the next call or release_shape_pixmap).
#include "game/render/shapes.h"

namespace game {
namespace {
Ref<PixMap> shape_pixmap_record() { return Ref<PixMap>{load<uint32_t>(shape_pixmap.get())}; }

// Frees the last pixel buffer and makes one for `height` rows of the width rounded up to 8.
uint32_t renew_pixel_buffer(Routine& self, int32_t width, int32_t height) {
  if (shape_pixmap_buffer.get() != 0) self.call_import(Import::DisposePtr, shape_pixmap_buffer.get());
  int32_t rounded = (width + 7) & ~7;
  shape_pixmap_buffer.set(self.call_import(Import::NewPtr, wrap_mul(height, rounded)));
  return shape_pixmap_buffer.get();
}

// The widest row a PixMap's rowBytes (14 bits) describes at 8 bits per pixel.
constexpr int32_t kWidestPixMapRow = 0x3FFE;

// The PixMap shows nothing: its bounds are empty and it points at no pixels, so a CopyBits
// from it reads nothing (callers copy its bounds, or a source rectangle cut to them).
void show_no_pixels() {
  Ref<PixMap> pm = shape_pixmap_record();
  pm.set(PixMap::bounds_top, 0);
  pm.set(PixMap::bounds_left, 0);
  pm.set(PixMap::bounds_bottom, 0);
  pm.set(PixMap::bounds_right, 0);
  pm.set(PixMap::baseAddr, 0);
}
}  // namespace
}  // namespace game

// get_shape_pixmap(descriptor, copy pixels) -> shape_pixmap, describing low-level shape
// (descriptor & 0x3FF) of collection (descriptor >> 10 & 0x3FF) in colour table
// (descriptor >> 20 & 0xF).
VH_ROUTINE(get_shape_pixmap) {
  const uint32_t descriptor = ctx.r[3];
  const bool copy_pixels = (ctx.r[4] & 0xFF) != 0;
  const int16_t collection = int16_t((descriptor >> 10) & 0x3FF);
  const int16_t table = int16_t((descriptor >> 20) & 0xF);
  const int16_t shape = int16_t(descriptor & 0x3FF);
  self.call(get_collection_definition, collection);

  const int32_t depth = bit_depth.get();
  if (depth == 8) {
    uint32_t device_pixmap = load<uint32_t>(load<uint32_t>(world_device.get()) + kGDevicePixMap);
    uint32_t device_table = load<uint32_t>(load<uint32_t>(device_pixmap) + PixMap::pmTable.offset);
    uint32_t current = shape_pixmap_record().get(PixMap::pmTable);
    if (current == 0 || load<int32_t>(load<uint32_t>(current)) != load<int32_t>(load<uint32_t>(device_table))) {
      // The 16/32-bit table stays with its own global: only an earlier copy is released.
      if (current != 0 && current != shape_pixmap_color_table.get()) self.call_import(Import::DisposeHandle, current);
      shape_pixmap_record().set(PixMap::pmTable, device_table);
      self.call_import(Import::HLock, shape_pixmap.get());
      self.call_import(Import::HandToHand, shape_pixmap_record().address_of(PixMap::pmTable));
      self.call_import(Import::HUnlock, shape_pixmap.get());
    }
  } else if (depth == 16 || depth == 32) {
    if (shape_pixmap_color_table.get() == 0) {
      shape_pixmap_color_table.set(self.call_import(Import::NewHandle, int32_t(kShapeColorTableBytes)));
      if (shape_pixmap_color_table.get() != 0) {
        self.call_import(Import::MoveHHi, shape_pixmap_color_table.get());
        self.call_import(Import::HLock, shape_pixmap_color_table.get());
        uint32_t entry0 = load<uint32_t>(shape_pixmap_color_table.get()) + kColorSpecTable;
        store<int16_t>(entry0, 0);
        store<uint16_t>(entry0 + 2, 65535);
        store<uint16_t>(entry0 + 4, 65535);
        store<uint16_t>(entry0 + 6, 65535);
      }
    }
    if (shape_pixmap_color_table.get() != 0) {
      int32_t seed = int32_t(self.call_import(Import::GetCTSeed));
      Ref<ColorTable> ct{load<uint32_t>(shape_pixmap_color_table.get())};
      ct.set(ColorTable::ctSeed, seed);
      ct.set(ColorTable::ctFlags, 0);
      uint32_t def = self.call(get_collection_definition, collection);
      int32_t count = load<int16_t>(def + collection_definition::color_count.offset);
      ct.set(ColorTable::ctSize, int16_t(count - 3));
      uint32_t colors = self.call(get_collection_colors, collection, table);
      // Loaded collections hold at most 258 colours, so the copy fits the 255 entries
      // after white; with fewer than 3 colours nothing is copied.
      if (count > 3) {
        self.call_import(Import::BlockMove, colors + 3 * color_entry::kSize,
                         load<uint32_t>(shape_pixmap_color_table.get()) + kColorSpecTable + 8,
                         wrap_mul(count - 3, 8));
      }
      self.call_import(Import::HUnlock, shape_pixmap_color_table.get());
      // The 8-bit copy of the screen's table, if this PixMap holds one, is released here.
      uint32_t current = shape_pixmap_record().get(PixMap::pmTable);
      if (current != 0 && current != shape_pixmap_color_table.get()) self.call_import(Import::DisposeHandle, current);
      shape_pixmap_record().set(PixMap::pmTable, shape_pixmap_color_table.get());
    }
  }

  uint32_t low = self.call(get_low_level_shape_definition, collection, shape);
  uint32_t bitmap =
      self.call(get_bitmap_definition, collection, load<int16_t>(low + low_level_shape_definition::bitmap_index.offset));
  // A collection with no bitmap to stand in for the one named has nothing to show.
  if (bitmap == 0) {
    show_no_pixels();
    ctx.r[3] = shape_pixmap.get();
    return;
  }
  Ref<bitmap_definition> b{bitmap};
  self.call_import(Import::SetRect, shape_pixmap_record().address_of(PixMap::bounds_top), int16_t(0), int16_t(0),
                   b.get(bitmap_definition::width), b.get(bitmap_definition::height));
  shape_pixmap_record().set(PixMap::rowBytes, int16_t(b.get(bitmap_definition::width) | 0x8000));
  shape_pixmap_record().set(PixMap::baseAddr, b.get(bitmap_definition::row_addresses, 0));
  // A bitmap wider than a PixMap's row can say is not shown: its rows would be read at
  // another stride than they are stored (or unpacked) with.
  if (b.get(bitmap_definition::width) > kWidestPixMapRow) {
    show_no_pixels();
    ctx.r[3] = shape_pixmap.get();
    return;
  }

  if (b.get(bitmap_definition::bytes_per_row) == -1) {
    uint32_t buffer = renew_pixel_buffer(self, b.get(bitmap_definition::width), b.get(bitmap_definition::height));
    // Without the buffer the PixMap would describe the runs themselves as rows of pixels,
    // width x height bytes of them, far past the runs' own bytes: it shows nothing instead.
    if (buffer == 0) show_no_pixels();
    if (buffer != 0) {
      const int32_t width = b.get(bitmap_definition::width), height = b.get(bitmap_definition::height);
      // Runs are unpacked as columns; runs stored by rows have an address for each row
      // only, so the columns past the last row have no run and stay 0.
      const int32_t entries = (b.get(bitmap_definition::flags) & kBitmapColumnOrder) ? width : height;
      for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
          uint8_t pixel = 0;
          if (x < entries) {
            uint32_t run = b.get(bitmap_definition::row_addresses, uint32_t(x));
            int32_t first = load<int16_t>(run), last = load<int16_t>(run + 2);
            if (y >= first && y < last) pixel = load<uint8_t>(run + 4 + uint32_t(y - first));
          }
          store<uint8_t>(buffer + uint32_t(y * width + x), pixel);
          self.poll();
        }
        self.poll();
      }
      shape_pixmap_record().set(PixMap::baseAddr, buffer);
    }
  } else if (copy_pixels) {
    uint32_t buffer = renew_pixel_buffer(self, b.get(bitmap_definition::width), b.get(bitmap_definition::height));
    if (buffer != 0) {
      self.call_import(Import::BlockMove, b.get(bitmap_definition::row_addresses, 0), buffer,
                       wrap_mul(b.get(bitmap_definition::width), b.get(bitmap_definition::height)));
      shape_pixmap_record().set(PixMap::baseAddr, buffer);
    }
  }
  ctx.r[3] = shape_pixmap.get();
}

// release_shape_pixmap(): frees the pixel buffer of the last get_shape_pixmap, if any.
VH_ROUTINE(release_shape_pixmap) {
  if (shape_pixmap_buffer.get() != 0) {
    self.call_import(Import::DisposePtr, shape_pixmap_buffer.get());
    shape_pixmap_buffer.set(0);
  }
}
