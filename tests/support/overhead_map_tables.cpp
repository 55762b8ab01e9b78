#include "support/overhead_map_tables.h"

#include <cstring>

#include "runtime/guest_memory.h"

namespace overhead_map_tables {
namespace {
constexpr uint32_t kLineDefinitionsAt = 25024, kThingDefinitionsAt = 24982, kPlayerShapesAt = 24886,
                   kAnnotationDefinitionsAt = 24838, kNameColorAt = 24820, kSwitchTableAt = 24812,
                   kPolygonColorAt = 23310, kPathColorBelow = 23322;

struct Writer {
  std::vector<uint8_t> bytes;  // the image of r2-N .. r2 - 23300
  static constexpr uint32_t kFirst = kLineDefinitionsAt, kLast = 23300;
  Writer() : bytes(kFirst - kLast, 0) {}
  size_t at(uint32_t below) const { return kFirst - below; }
  void put16(uint32_t below, uint32_t offset, uint16_t v) {
    bytes[at(below) + offset] = uint8_t(v >> 8);
    bytes[at(below) + offset + 1] = uint8_t(v);
  }
  void put32(uint32_t below, uint32_t offset, uint32_t v) {
    put16(below, offset, uint16_t(v >> 16));
    put16(below, offset + 2, uint16_t(v));
  }
  void rgb(uint32_t below, uint32_t offset, Rgb c) {
    put16(below, offset, c.r);
    put16(below, offset + 2, c.g);
    put16(below, offset + 4, c.b);
  }
};

// Every table, laid out as the game's data holds them; only these ranges are copied.
Writer write() {
  Writer w;
  const Rgb lines[3] = {kWallColor, {0, 32768, 0}, {32768, 32768, 32768}};
  for (uint32_t s = 0; s < 3; ++s) {
    w.rgb(kLineDefinitionsAt, 14 * s, lines[s]);
    for (uint32_t k = 0; k < 4; ++k) w.put16(kLineDefinitionsAt, 14 * s + 6 + 2 * k, uint16_t(kWallPens[k] + (s == 0 ? 0 : 1)));
  }
  for (uint32_t t = 0; t < things().size(); ++t) {
    const Thing& thing = things()[t];
    w.rgb(kThingDefinitionsAt, 16 * t, thing.color);
    w.put16(kThingDefinitionsAt, 16 * t + 6, uint16_t(thing.shape));
    for (uint32_t k = 0; k < 4; ++k) w.put16(kThingDefinitionsAt, 16 * t + 8 + 2 * k, uint16_t(thing.radii[k]));
  }
  for (uint32_t c = 0; c < player_shapes().size(); ++c) {
    w.put16(kPlayerShapesAt, 6 * c, uint16_t(player_shapes()[c].front));
    w.put16(kPlayerShapesAt, 6 * c + 2, uint16_t(player_shapes()[c].rear));
    w.put16(kPlayerShapesAt, 6 * c + 4, uint16_t(player_shapes()[c].rear_theta));
  }
  w.rgb(kAnnotationDefinitionsAt, 0, kNoteColor);
  w.put16(kAnnotationDefinitionsAt, 6, uint16_t(kNoteFont));
  w.put16(kAnnotationDefinitionsAt, 8, 0);
  for (uint32_t k = 0; k < 4; ++k) w.put16(kAnnotationDefinitionsAt, 10 + 2 * k, uint16_t(kNoteSizes[k]));
  w.rgb(kNameColorAt, 0, kNameColor);
  const std::vector<uint32_t> cases = switch_cases();
  for (uint32_t kind = 0; kind < 8; ++kind) w.put32(kSwitchTableAt, 4 * kind, cases[kind]);
  w.rgb(kPolygonColorAt, 0, kFloorColor);
  w.rgb(kPathColorBelow, 0, kPathColor);
  return w;
}
// The ranges written: (first TOC offset, bytes).
constexpr struct {
  uint32_t below, bytes;
} kRanges[] = {{kLineDefinitionsAt, 42}, {kThingDefinitionsAt, 96}, {kPlayerShapesAt, 48}, {kAnnotationDefinitionsAt, 18},
               {kNameColorAt, 6},        {kSwitchTableAt, 32},      {kPolygonColorAt, 6},  {kPathColorBelow, 6}};
}  // namespace

const std::vector<Thing>& things() {
  static const std::vector<Thing> t = {
      {{65535, 65535, 0}, 0, {1, 1, 2, 3}},      // 0: blinking squares
      {{65535, 0, 0}, 1, {1, 2, 3, 4}},          // 1: monsters, circles
      {{65535, 32768, 0}, 0, {1, 1, 2, 2}},      // 2
      {{0, 0, 65535}, 1, {1, 1, 2, 3}},          // 3
      {{32768, 32768, 32768}, 0, {1, 2, 2, 3}},  // 4
      {{65535, 0, 65535}, 5, {3, 5, 8, 10}},     // 5: the game type's marker, rings
  };
  return t;
}

const std::vector<PlayerShape>& player_shapes() {
  static const std::vector<PlayerShape> s(8, PlayerShape{16, 10, 192});
  return s;
}

void place() {
  Writer w = write();
  for (const auto& r : kRanges) std::memcpy(guest_ptr(kGameTocValue - r.below), &w.bytes[w.at(r.below)], r.bytes);
}

void place(std::vector<uint8_t>& data_section) {
  Writer w = write();
  for (const auto& r : kRanges) {
    size_t at = size_t(kGameTocValue - r.below - kDataSectionAddress);
    if (data_section.size() < at + r.bytes) data_section.resize(at + r.bytes);
    std::memcpy(&data_section[at], &w.bytes[w.at(r.below)], r.bytes);
  }
}

}  // namespace overhead_map_tables
