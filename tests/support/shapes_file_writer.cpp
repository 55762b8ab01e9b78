#include "support/shapes_file_writer.h"

#include <stdexcept>
#include <string>

#include "support/player_tables.h"

namespace shapes_writer {
namespace {

struct Out {
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) {
    u8(uint8_t(v >> 8));
    u8(uint8_t(v));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v >> 16));
    u16(uint16_t(v));
  }
  void align4() {
    while (bytes.size() % 4) u8(0);
  }
  uint32_t here() const { return uint32_t(bytes.size()); }
  void put16(uint32_t at, uint16_t v) {
    bytes[at] = uint8_t(v >> 8);
    bytes[at + 1] = uint8_t(v);
  }
  void put32(uint32_t at, uint32_t v) {
    put16(at, uint16_t(v >> 16));
    put16(at + 2, uint16_t(v));
  }
};

int entries(const Bitmap& b) { return b.column_order ? b.width : b.height; }

void check_bitmap(const Bitmap& b, size_t index) {
  auto refuse = [index](const std::string& why) {
    throw std::invalid_argument("shapes writer: bitmap " + std::to_string(index) + " " + why);
  };
  if (b.bytes_per_row == -1) {
    if (int(b.runs.size()) != entries(b))
      refuse("has " + std::to_string(b.runs.size()) + " runs for " + std::to_string(entries(b)) +
             (b.column_order ? " columns" : " rows"));
    for (size_t k = 0; k < b.runs.size(); ++k)
      if (int(b.runs[k].pixels.size()) != b.runs[k].last - b.runs[k].first)
        refuse("has run " + std::to_string(k) + " of " + std::to_string(b.runs[k].first) + ".." +
               std::to_string(b.runs[k].last) + " with " + std::to_string(b.runs[k].pixels.size()) + " pixels");
  }
  if (!b.sprite) return;
  if (b.bytes_per_row != -1 || !b.column_order)
    refuse("is drawn as a sprite but is not stored by columns as runs (bytes per row " +
           std::to_string(b.bytes_per_row) + (b.column_order ? ", column order)" : ", row order)"));
  for (size_t k = 0; k < b.runs.size(); ++k)
    if (b.runs[k].first < 0 || b.runs[k].first > b.runs[k].last || b.runs[k].last > b.height)
      refuse("is drawn as a sprite but the run of column " + std::to_string(k) + " (" +
             std::to_string(b.runs[k].first) + ".." + std::to_string(b.runs[k].last) + ") is not within its " +
             std::to_string(b.height) + " rows");
}

// Repaints a bitmap with colours of its collection only (1 to colors - 1; 0 is the
// transparent colour): squares of 16 pixels in two colours with a border of a third, so
// that a screen shows the shapes' outlines and a wall's perspective. Runs keep their spans.
void paint_pattern(Bitmap& b, int colors, int shift) {
  auto colour = [colors, shift](int x, int y) {
    int v = (x < 2 || y < 2) ? 2 : ((x / 16 + y / 16) & 1);
    return uint8_t(1 + (v + 3 * shift) % (colors - 1));
  };
  if (b.bytes_per_row == -1) {
    for (size_t k = 0; k < b.runs.size(); ++k)
      for (size_t j = 0; j < b.runs[k].pixels.size(); ++j) {
        int along = int(k), across = b.runs[k].first + int(j);
        b.runs[k].pixels[j] = b.column_order ? colour(along, across) : colour(across, along);
      }
    return;
  }
  const int n = entries(b), m = b.column_order ? b.height : b.width;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < m; ++i)
      b.pixels[size_t(k) * size_t(b.bytes_per_row) + size_t(i)] = b.column_order ? colour(k, i) : colour(i, k);
}

}  // namespace

Bitmap plain_bitmap(int16_t width, int16_t height, bool column_order, int16_t stride, uint8_t base) {
  Bitmap b;
  b.width = width;
  b.height = height;
  b.column_order = column_order;
  b.bytes_per_row = stride;
  int n = column_order ? width : height, m = column_order ? height : width;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < stride; ++i) b.pixels.push_back(i < m ? uint8_t(base + k * 16 + i) : 0xEE);
  return b;
}

Bitmap run_bitmap(int16_t width, int16_t height, bool column_order, const std::vector<std::pair<int16_t, int16_t>>& spans,
                  uint8_t base) {
  Bitmap b;
  b.width = width;
  b.height = height;
  b.column_order = column_order;
  b.bytes_per_row = -1;
  for (size_t k = 0; k < spans.size(); ++k) {
    Run r{spans[k].first, spans[k].second, {}};
    for (int i = r.first; i < r.last; ++i) r.pixels.push_back(uint8_t(base + k * 16 + (i - r.first)));
    b.runs.push_back(r);
  }
  return b;
}

Bitmap sprite_bitmap(int16_t width, int16_t height, const std::vector<std::pair<int16_t, int16_t>>& spans,
                     uint8_t base) {
  Bitmap b = run_bitmap(width, height, true, spans, base);
  b.sprite = true;
  return b;
}

Collection simple_collection(int colors, int tables, std::vector<Bitmap> bitmaps) {
  Collection c;
  for (int t = 0; t < tables; ++t) {
    std::vector<Color> table;
    for (int i = 0; i < colors; ++i)
      table.push_back(Color{uint8_t(i == 5 ? 0x80 : 0), uint8_t(i), uint16_t(1000 * t + i), uint16_t(2 * i),
                            uint16_t(3 * i)});
    c.color_tables.push_back(table);
  }
  HighLevel h;
  h.sounds[0] = 10;
  h.sounds[1] = -1;
  h.sounds[2] = 12;
  c.high.push_back(h);
  for (size_t i = 0; i < bitmaps.size(); ++i) c.low.push_back(LowLevel{int16_t(i), -8, 8, -16, 0});
  c.bitmaps = std::move(bitmaps);
  return c;
}

Block collection_block(const Collection& c) {
  Out o;
  Block blk;
  const size_t colors = c.color_tables.empty() ? 0 : c.color_tables[0].size();
  for (int i = 0; i < 36; ++i) o.u8(0);  // the definition, filled in below
  blk.color_tables = o.here();
  for (const auto& table : c.color_tables) {
    if (table.size() != colors) throw std::invalid_argument("colour tables of different lengths");
    for (const Color& col : table) {
      o.u8(col.flags);
      o.u8(col.value);
      o.u16(col.red);
      o.u16(col.green);
      o.u16(col.blue);
    }
  }
  blk.high_table = o.here();
  for (size_t i = 0; i < c.high.size(); ++i) o.u32(0);
  for (size_t i = 0; i < c.high.size(); ++i) {
    const HighLevel& h = c.high[i];
    blk.high_offsets.push_back(o.here());
    o.put32(blk.high_table + 4 * uint32_t(i), o.here());
    for (int k = 0; k < 38; ++k) o.u8(0);
    o.u16(uint16_t(h.view_kind));
    o.u16(uint16_t(h.frames_per_view));
    o.u16(uint16_t(h.ticks_per_frame));
    o.u16(uint16_t(h.key_frame));
    o.u16(uint16_t(h.transfer_mode));
    o.u16(uint16_t(h.transfer_period));
    for (int16_t s : h.sounds) o.u16(uint16_t(s));
    for (int k = 0; k < 32; ++k) o.u8(0);  // the rest of the 88-byte fixed part (loop frame 0)
  }
  blk.low_table = o.here();
  for (size_t i = 0; i < c.low.size(); ++i) o.u32(0);
  for (size_t i = 0; i < c.low.size(); ++i) {
    const LowLevel& l = c.low[i];
    blk.low_offsets.push_back(o.here());
    o.put32(blk.low_table + 4 * uint32_t(i), o.here());
    for (int k = 0; k < 6; ++k) o.u8(0);
    o.u16(uint16_t(l.bitmap_index));
    for (int k = 0; k < 8; ++k) o.u8(0);
    o.u16(uint16_t(l.left));
    o.u16(uint16_t(l.right));
    o.u16(uint16_t(l.top));
    o.u16(uint16_t(l.bottom));
  }
  blk.bitmap_table = o.here();
  for (size_t i = 0; i < c.bitmaps.size(); ++i) o.u32(0);
  for (size_t i = 0; i < c.bitmaps.size(); ++i) {
    const Bitmap& b = c.bitmaps[i];
    check_bitmap(b, i);
    blk.bitmap_offsets.push_back(o.here());
    o.put32(blk.bitmap_table + 4 * uint32_t(i), o.here());
    o.u16(uint16_t(b.width));
    o.u16(uint16_t(b.height));
    o.u16(uint16_t(b.bytes_per_row));
    o.u16(uint16_t((b.column_order ? 0x8000 : 0) | b.other_flags));
    for (int k = 0; k < 18; ++k) o.u8(0);
    // The address table holds nothing meaningful in the file (filled at run time).
    for (int k = 0; k < entries(b); ++k) o.u32(0xDEAD0000u + uint32_t(k));
    o.u32(0);
    if (b.bytes_per_row == -1) {
      for (const Run& r : b.runs) {
        o.u16(uint16_t(r.first));
        o.u16(uint16_t(r.last));
        for (uint8_t p : r.pixels) o.u8(p);
      }
    } else {
      for (uint8_t p : b.pixels) o.u8(p);
    }
    o.align4();
  }
  o.put16(2, uint16_t(c.type));
  o.put16(6, uint16_t(colors));
  o.put16(8, uint16_t(c.color_tables.size()));
  o.put32(10, blk.color_tables);
  o.put16(14, uint16_t(c.high.size()));
  o.put32(16, blk.high_table);
  o.put16(20, uint16_t(c.low.size()));
  o.put32(22, blk.low_table);
  o.put16(26, uint16_t(c.bitmaps.size()));
  o.put32(28, blk.bitmap_table);
  o.put16(32, uint16_t(c.pixels_to_world));
  blk.bytes = std::move(o.bytes);
  return blk;
}

std::vector<uint8_t> shapes_file(const std::map<int, Entry>& collections) {
  Out o;
  o.bytes.assign(32768, 0);
  for (int i = 0; i < 1024; ++i) {
    o.put32(32 * i + 4, 0xFFFFFFFFu);
    o.put32(32 * i + 12, 0xFFFFFFFFu);
  }
  for (const auto& [index, entry] : collections) {
    if (index < 0 || index >= 1024) throw std::invalid_argument("collection index");
    uint32_t h = 32 * uint32_t(index);
    if (entry.block8) {
      o.put32(h + 4, o.here());
      o.put32(h + 8, uint32_t(entry.block8->size()));
      o.bytes.insert(o.bytes.end(), entry.block8->begin(), entry.block8->end());
    }
    if (entry.block16) {
      o.put32(h + 12, o.here());
      o.put32(h + 16, uint32_t(entry.block16->size()));
      o.bytes.insert(o.bytes.end(), entry.block16->begin(), entry.block16->end());
    }
  }
  return o.bytes;
}

std::vector<uint8_t> synthetic_shapes_file() {
  auto both = [](const Collection& c8, const Collection& c16) {
    return Entry{collection_block(c8).bytes, collection_block(c16).bytes};
  };
  // Colours a player can tell apart, differing from collection to collection and from
  // table to table: the simple collections' ramps are all but black, which would leave
  // every screen of the synthetic game black.
  int hue = 0;
  auto collection = [&hue](int colors, int tables, int16_t type, std::vector<Bitmap> bitmaps) {
    for (Bitmap& b : bitmaps) paint_pattern(b, colors, hue);
    Collection c = simple_collection(colors, tables, std::move(bitmaps));
    c.type = type;
    ++hue;
    for (size_t t = 0; t < c.color_tables.size(); ++t)
      for (size_t i = 1; i < c.color_tables[t].size(); ++i) {
        Color& k = c.color_tables[t][i];
        const uint32_t n = uint32_t(i + 7 * t + 11 * hue);
        k.red = uint16_t(((n * 53) % 192 + 64) * 257);
        k.green = uint16_t(((n * 97) % 192 + 64) * 257);
        k.blue = uint16_t(((n * 151) % 192 + 64) * 257);
      }
    return c;
  };
  // Things that stand in the world (sprites, items, scenery) stand on their origin, `height`
  // world units tall and `width` wide: the simple collections' extents (top -16 above
  // bottom 0) are upside down, a rectangle the renderer draws nothing of.
  auto stand = [](Collection& c, int16_t width, int16_t height) {
    for (LowLevel& l : c.low) {
      l.left = int16_t(-width / 2);
      l.right = int16_t(width / 2);
      l.top = height;
      l.bottom = 0;
    }
  };
  // Runs that cover whole columns.
  auto whole = [](int16_t width, int16_t height) {
    return std::vector<std::pair<int16_t, int16_t>>(size_t(width), {int16_t(0), height});
  };
  std::map<int, Entry> file;
  // Interface pieces in rows: the screen's bars, panels and weapon pictures ask for shapes
  // up to 63.
  std::vector<Bitmap> interface_bitmaps{plain_bitmap(32, 16, false, 32, 3), plain_bitmap(8, 8, false, 8, 4)};
  for (int b = 2; b < 64; ++b) interface_bitmaps.push_back(plain_bitmap(16, 8, false, 16, uint8_t(3 + b % 4)));
  Collection interface = collection(16, 1, 0, interface_bitmaps);
  interface.high.assign(interface_bitmaps.size(), interface.high[0]);
  // Wall and floor textures: 128 x 128 columns; then the sky's panorama, 128 columns of the
  // 512 texels that go round the whole turn; then a grating, a texture with square holes
  // (texel 0, which a texture flagged transparent leaves undrawn).
  Bitmap grating = plain_bitmap(128, 128, true, 128, 3);
  grating.other_flags = 0x4000;
  Collection walls = collection(32, 1, 1,
                                {plain_bitmap(128, 128, true, 128, 3), plain_bitmap(128, 128, true, 128, 9),
                                 plain_bitmap(128, 512, true, 512, 5), grating});
  for (int column = 0; column < 128; ++column)
    for (int row = 0; row < 128; ++row)
      if ((column / 16 + row / 16) & 1) walls.bitmaps[3].pixels[size_t(column) * 128 + size_t(row)] = 0;
  // Sprites in column runs, two colour tables. Every bitmap drawn as a sprite (monsters,
  // projectiles, effects, casings, the player's body, items on the map and in hand, scenery)
  // is a sprite bitmap: the writer refuses one that is not stored as column runs.
  std::vector<std::pair<int16_t, int16_t>> spans;
  for (int x = 0; x < 24; ++x) spans.push_back({int16_t(x % 5), int16_t(40 - x % 7)});
  Collection sprites = collection(24, 2, 2, {sprite_bitmap(24, 40, spans, 3)});
  // One frame a view: its key frame is the frame after it, reached as the animation ends,
  // so that monsters' attacks and the other key-frame events happen.
  for (HighLevel& h : sprites.high) h.key_frame = h.frames_per_view;
  stand(sprites, 240, 400);
  // Items and collection 5 (the item collection the screen items load on their own).
  Collection items = collection(20, 1, 2, {sprite_bitmap(24, 40, spans, 4), sprite_bitmap(16, 16, whole(16, 16), 3)});
  // Two animations, the weapons' idle and firing shapes (both of one frame): the firing loop
  // counts its frames from the second.
  items.high.assign(2, items.high[0]);
  stand(items, 120, 200);
  // Scenery: the sprite (shape 0), and the stains' decal (shape 1), which the wall and floor
  // mappers draw as a texture of plain columns.
  Collection scenery = collection(12, 1, 3, {sprite_bitmap(64, 64, whole(64, 64), 3), plain_bitmap(64, 64, true, 64, 3)});
  stand(scenery, 256, 256);
  // A second animation of the sprite, drawn tinted (transfer mode 1): a ghostly piece of
  // scenery.
  scenery.high.push_back(scenery.high[0]);
  scenery.high[1].transfer_mode = 1;
  scenery.high[1].transfer_period = 30;
  // The main menu (3): a background and seven buttons in three looks, small bitmaps that
  // the screen copies stretch over their rectangles.
  std::vector<Bitmap> menu_bitmaps{plain_bitmap(64, 48, false, 64, 3)};
  for (int b = 0; b < 21; ++b) menu_bitmaps.push_back(plain_bitmap(16, 4, false, 16, uint8_t(4 + b % 3)));
  Collection menu = collection(16, 1, 0, menu_bitmaps);
  menu.high.assign(menu_bitmaps.size(), menu.high[0]);
  file[0] = both(interface, interface);
  file[1] = both(walls, walls);
  file[2] = both(sprites, sprites);
  file[3] = both(menu, menu);
  file[4] = both(scenery, scenery);
  file[5] = both(items, items);
  // The player's body, the weapons in hand and the last monster's sprites. The players'
  // shape table names shapes up to 69 of the body's collection (legs, torsos, dying and
  // dead): each is an animation of the sprite.
  Collection body = sprites;
  body.high.assign(size_t(player_tables::torso_shape(2, 9) + 1), sprites.high[0]);
  file[6] = both(body, body);
  for (int c = 7; c <= 8; ++c) file[c] = both(sprites, sprites);
  return shapes_file(file);
}

}  // namespace shapes_writer
