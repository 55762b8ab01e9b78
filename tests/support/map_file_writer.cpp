/*
 * Builds whole map files in memory from short level descriptions. Each level becomes a list of
 * tagged chunks, with an optional directory record beside it, and the wad writer joins the levels
 * into one file. Many records start as filler bytes, and only chosen fields such as indexes,
 * counts and names are written over. Chunks refer to one another by index, so lines are numbered
 * within the level's endpoint count and polygons point into the index list written after them.
 */
#include "support/map_file_writer.h"

#include <cstring>

namespace map_file {
namespace {
using wad_file::put_u16;
using wad_file::put_u32;
using wad_file::tag;

void add(std::vector<wad_file::Entry>& out, uint32_t t, std::vector<uint8_t> data) {
  wad_file::Entry e;
  e.tag = t;
  e.data = std::move(data);
  out.push_back(std::move(e));
}
std::vector<uint8_t> join(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> out;
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}
void put_name(std::vector<uint8_t>& out, size_t at, const std::string& name) {
  // Copies at most 65 bytes and no terminator, so the bytes there must be zero beforehand and the
  // buffer must reach that far. In the 74-byte directory record the name starts at 8 and ends by
  // 72, leaving byte 73 as the closing zero.
  std::memcpy(out.data() + at, name.data(), std::min<size_t>(name.size(), 65));
}
}  // namespace

std::vector<uint8_t> record(size_t size, uint8_t seed) { return wad_file::counting_bytes(size, seed); }

std::vector<uint8_t> line_records(int count, int endpoint_count) {
  std::vector<uint8_t> d = record(size_t(count) * 32, 0x10);
  for (int i = 0; i < count; ++i) {
    const size_t a = size_t(i) * 32;
    put_u16(d, a, uint16_t(endpoint_count > 0 ? i % endpoint_count : 0));
    put_u16(d, a + 2, uint16_t(endpoint_count > 0 ? (i + 1) % endpoint_count : 0));
    // Sides and owners are set to -1, as filler there would read as indexes.
    for (size_t f = 12; f <= 18; f += 2) put_u16(d, a + f, 0xFFFF);
  }
  return d;
}

std::vector<uint8_t> side_records(int count) {
  std::vector<uint8_t> d = record(size_t(count) * 70, 0x20);
  for (int i = 0; i < count; ++i) {
    // The owning polygon and line are -1, as the filler would name records that may not exist.
    put_u16(d, size_t(i) * 70 + 54, 0xFFFF);
    put_u16(d, size_t(i) * 70 + 56, 0xFFFF);
    for (size_t f = 58; f <= 62; f += 2) put_u16(d, size_t(i) * 70 + f, 0);  // light 0
  }
  return d;
}

std::vector<uint8_t> platform_record(uint8_t seed) {
  std::vector<uint8_t> r = record(142, seed);
  put_u16(r, 0, 0);  // type 0
  put_u16(r, 18, 0);
  put_u16(r, 92, 0xFFFF);  // no parent
  return r;
}

std::vector<wad_file::Entry> chunks(const Level& level) {
  std::vector<wad_file::Entry> out;
  if (!level.points.empty()) {
    std::vector<uint8_t> d(level.points.size() * 4);
    for (size_t i = 0; i < level.points.size(); ++i) {
      put_u16(d, i * 4, uint16_t(level.points[i].first));
      put_u16(d, i * 4 + 2, uint16_t(level.points[i].second));
    }
    add(out, tag("PNTS"), d);
  }
  if (!level.endpoints.empty()) add(out, tag("EPNT"), join(level.endpoints));
  const int endpoint_count = int(level.points.empty() ? level.endpoints.size() : level.points.size());
  if (level.line_count) add(out, tag("LINS"), line_records(level.line_count, endpoint_count));
  if (level.side_count) add(out, tag("SIDS"), side_records(level.side_count));
  if (!level.polygons.empty()) {
    std::vector<uint8_t> d;
    for (const Polygon& p : level.polygons) {
      // The fill byte shows through wherever no field is written, so records with different fills
      // can be told apart.
      std::vector<uint8_t> r(132, p.fill);
      put_u16(r, 0, uint16_t(p.type));
      put_u16(r, 4, uint16_t(p.permutation));
      put_u16(r, 6, 0);  // no vertices
      put_u16(r, 60, uint16_t(p.first_object));
      put_u16(r, 120, 0xFFFF);  // no liquid
      for (size_t f = 52; f <= 54; f += 2) put_u16(r, f, 0);  // floor and ceiling light 0
      put_u16(r, 122, 0);
      // Only the counts are cleared; the start positions at 62 and 88 keep the fill, as an empty
      // list has no entries to find.
      for (size_t f : {64, 66, 90}) put_u16(r, f, 0);  // no exclusion zones or neighbours
      // No sound sources: the list is the closing -1 this writer adds to 'iidx' (without
      // 'iidx' the loading makes the lists).
      put_u16(r, 124, uint16_t(level.map_indexes.size()));
      put_u16(r, 126, 0xFFFF);  // no sound images
      put_u16(r, 128, 0xFFFF);
      put_u16(r, 48, uint16_t(p.floor_height));
      put_u16(r, 50, uint16_t(p.ceiling_height));
      d.insert(d.end(), r.begin(), r.end());
    }
    add(out, tag("POLY"), d);
  }
  if (level.note_count) {
    std::vector<uint8_t> d = record(size_t(level.note_count) * 72, 0x30);
    for (size_t i = 0; i < size_t(level.note_count); ++i) {
      put_u16(d, i * 72, 0);      // the one note type
      put_u16(d, i * 72 + 6, 0);  // in polygon 0
    }
    add(out, tag("NOTE"), d);
  }
  if (!level.objects.empty()) {
    std::vector<uint8_t> d(level.objects.size() * 16);
    for (size_t i = 0; i < level.objects.size(); ++i) {
      const SavedObject& o = level.objects[i];
      size_t a = i * 16;
      put_u16(d, a, uint16_t(o.type));
      put_u16(d, a + 2, uint16_t(o.index));
      put_u16(d, a + 4, uint16_t(o.facing));
      put_u16(d, a + 6, uint16_t(o.polygon));
      put_u16(d, a + 8, uint16_t(o.x));
      put_u16(d, a + 10, uint16_t(o.y));
      put_u16(d, a + 12, uint16_t(o.z));
      put_u16(d, a + 14, o.flags);
    }
    add(out, tag("OBJS"), d);
  }
  if (level.map_info) {
    std::vector<uint8_t> d = record(88, 0x40);
    // Clears 66 bytes so that a name of 65 characters still ends in a zero at byte 83.
    std::memset(d.data() + 18, 0, 66);
    put_name(d, 18, level.name);
    put_u32(d, 84, level.entry_flags);
    add(out, tag("Minf"), d);
  }
  if (level.placements) add(out, tag("plac"), record(1536, 0x50));
  if (level.ambient_count) add(out, tag("ambi"), record(size_t(level.ambient_count) * 16, 0x60));
  if (level.random_count) add(out, tag("bonk"), record(size_t(level.random_count) * 32, 0x70));
  if (!level.map_indexes.empty()) {
    // Polygons written here get their empty sound-source list after the level's own entries.
    const bool closing = !level.polygons.empty();
    // The sample level Depths has six entries, so its chunk takes 14 bytes, the -1 sits at entry
    // 6, and its polygon's field at 124 holds 6.
    std::vector<uint8_t> d(level.map_indexes.size() * 2 + (closing ? 2 : 0));
    for (size_t i = 0; i < level.map_indexes.size(); ++i) put_u16(d, i * 2, uint16_t(level.map_indexes[i]));
    if (closing) put_u16(d, level.map_indexes.size() * 2, 0xFFFF);
    add(out, tag("iidx"), d);
  }
  // The two tags differ only in case but carry records of different sizes: the samples here use 32
  // bytes for the first and 142 for the second.
  if (!level.plat.empty()) add(out, tag("plat"), join(level.plat));
  if (!level.platform_records.empty()) add(out, tag("PLAT"), join(level.platform_records));
  // Extra entries go last and as given, even if a tag repeats one above.
  out.insert(out.end(), level.extra.begin(), level.extra.end());
  return out;
}

std::vector<uint8_t> directory_data(const Level& level) {
  std::vector<uint8_t> d(74, 0);
  put_u32(d, 0, 0xA5A5A5A5);  // not read by the game
  put_u32(d, 4, level.entry_flags);
  put_name(d, 8, level.name);
  return d;
}

std::vector<uint8_t> build(const std::vector<Level>& levels, int16_t data_version, bool with_directory_data,
                           uint32_t checksum) {
  wad_file::File f;
  f.version = 2;
  f.data_version = data_version;
  f.file_name = "Test Map";
  f.checksum = checksum;
  // The declared size has to match the 74 bytes each directory record takes; without records it is
  // 0.
  f.application_data_size = with_directory_data ? 74 : 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    wad_file::Wad w;
    w.index = int16_t(i);
    w.entries = chunks(levels[i]);
    if (with_directory_data) w.application_data = directory_data(levels[i]);
    f.wads.push_back(std::move(w));
  }
  return wad_file::build_file(f);
}

std::vector<Level> sample_levels() {
  // Only the polygon index at 14 is set; the rest is filler.
  auto plat_record = [](int16_t polygon, uint8_t seed) {
    std::vector<uint8_t> r = record(32, seed);
    put_u16(r, 14, uint16_t(polygon));
    return r;
  };
  Level a;
  a.name = "Arrival";
  a.entry_flags = 0x01;
  a.points = {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}, {2048, 0}, {2048, 1024}};
  a.line_count = 7;
  a.side_count = 5;
  a.polygons = {Polygon{0, 0, 0, 1024, 0x11}, Polygon{5, 0, 256, 1024, 0x12}};
  a.objects = {SavedObject{1, 4, 128, 0, 100, 200, 0, 0x0000},
               SavedObject{3, 0, 64, 0, 300, 400, 0, 0x0001},
               SavedObject{3, 9, 32, 1, 1100, 500, 0, 3}};
  a.note_count = 2;
  a.ambient_count = 1;
  a.random_count = 1;
  a.plat = {plat_record(1, 0x80)};

  Level b;
  b.name = "Crossing";
  // Across the three samples the flags are 1, 3 and 2, each mix of the two low bits except none.
  b.entry_flags = 0x01 | 0x02;
  b.points = {{0, 0}, {512, 0}, {512, 512}, {0, 512}};
  b.line_count = 5;
  b.side_count = 3;
  b.polygons = {Polygon{0, 0, 0, 1024, 0x21}, Polygon{0, 0, 0, 1024, 0x22}, Polygon{5, 7, 0, 1024, 0x23}};
  b.objects = {SavedObject{3, 0, 0, 0, 10, 20, 0, 0}, SavedObject{3, 9, 16, 1, 30, 40, 5, 1},
               SavedObject{3, 9, 48, 2, 50, 60, 6, 2}, SavedObject{3, 1, 0, 0, 70, 80, 0, 4},
               SavedObject{1, 2, 0, 1, 90, 95, 0, 0x0002}};
  b.note_count = 3;
  b.ambient_count = 2;
  b.random_count = 3;

  Level c;
  c.name = "Depths";
  c.entry_flags = 0x02;
  c.points = {{0, 0}, {256, 0}, {256, 256}};
  // Three lines over three points close a triangle: 0 to 1, 1 to 2, 2 to 0.
  c.line_count = 3;
  c.side_count = 3;
  c.polygons = {Polygon{5, 0, 0, 512, 0x31}};
  c.objects = {SavedObject{3, 0, 0, 0, 5, 5, 0, 0}};
  c.platform_records = {platform_record(0x90), platform_record(0xA0)};
  c.map_indexes = {0, 1, 2, -1, 0, -1};
  return {a, b, c};
}

}  // namespace map_file
