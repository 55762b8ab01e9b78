// The overhead map's tables of the game's data, with synthetic values for a data section
// made without the user's copy: the line, thing, player-shape and annotation definitions,
// the level name's and the floors' colours, the paths' colour and the objects' switch
// table (six distinct case addresses in the case bodies' order; owner kinds paired with
// them as below). Placed into guest memory at their TOC words, or into an image of the
// data section.
#pragma once
#include <cstdint>
#include <vector>

namespace overhead_map_tables {

struct Rgb {
  uint16_t r, g, b;
};

// Synthetic colours the map tests look for.
constexpr Rgb kWallColor{0, 65535, 0};
constexpr Rgb kFloorColor{0, 16384, 32768};
constexpr Rgb kPathColor{65535, 65535, 65535};
constexpr Rgb kNameColor{65535, 65535, 0};
constexpr Rgb kNoteColor{0, 65535, 65535};
// Thing types 0..5: colour, shape, radii for scales 1..4.
struct Thing {
  Rgb color;
  int16_t shape;
  int16_t radii[4];
};
inline const std::vector<Thing>& things() {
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
// Player colours 0..7: front and rear lengths (pixels at scale 4) and rear angle.
struct PlayerShape {
  int16_t front, rear, rear_theta;
};
inline const std::vector<PlayerShape>& player_shapes() {
  static const std::vector<PlayerShape> s(8, PlayerShape{16, 10, 192});
  return s;
}
// The wall style's pen widths for scales 1..4.
constexpr int16_t kWallPens[4] = {1, 1, 2, 2};
constexpr int16_t kNoteFont = 4, kNoteSizes[4] = {9, 9, 10, 12};

// The switch table's case-body addresses in code order (monsters, thing type 3, thing type
// 0, thing type 2, thing type 4, nothing), and the body each owner kind 0..7 goes to:
// monsters (2) to the monsters' body, projectiles (3) to type 3, items (5) to type 0,
// debris (7) to type 2, scenery (1) to type 4, the rest to nothing.
constexpr uint32_t kCaseBodies[6] = {0x0102F000, 0x0102F040, 0x0102F080, 0x0102F0C0, 0x0102F100, 0x0102F140};
constexpr int kBodyOfKind[8] = {5, 4, 0, 1, 5, 2, 5, 3};
// The switch table's eight words, by owner kind.
inline std::vector<uint32_t> switch_cases() {
  std::vector<uint32_t> out;
  for (int kind = 0; kind < 8; ++kind) out.push_back(kCaseBodies[kBodyOfKind[kind]]);
  return out;
}

// The TOC offsets of the tables, and each table's bytes as the game's data holds them
// (big-endian; empty for an offset that is none of them). Header-only, so that the
// synthetic game's builder takes the same tables.
constexpr uint32_t kLineDefinitionsAt = 25024, kThingDefinitionsAt = 24982, kPlayerShapesAt = 24886,
                   kAnnotationDefinitionsAt = 24838, kNameColorAt = 24820, kSwitchTableAt = 24812,
                   kPolygonColorAt = 23310, kPathColorBelow = 23322;
inline std::vector<uint8_t> table_bytes(uint32_t below) {
  std::vector<uint8_t> out;
  auto put16 = [&](int32_t v) {
    out.push_back(uint8_t(uint16_t(v) >> 8));
    out.push_back(uint8_t(v));
  };
  auto rgb = [&](Rgb c) {
    put16(c.r);
    put16(c.g);
    put16(c.b);
  };
  switch (below) {
    case kLineDefinitionsAt: {
      const Rgb lines[3] = {kWallColor, {0, 32768, 0}, {32768, 32768, 32768}};
      for (uint32_t s = 0; s < 3; ++s) {
        rgb(lines[s]);
        for (uint32_t k = 0; k < 4; ++k) put16(kWallPens[k] + (s == 0 ? 0 : 1));
      }
      break;
    }
    case kThingDefinitionsAt:
      for (const Thing& thing : things()) {
        rgb(thing.color);
        put16(thing.shape);
        for (int16_t r : thing.radii) put16(r);
      }
      break;
    case kPlayerShapesAt:
      for (const PlayerShape& p : player_shapes()) {
        put16(p.front);
        put16(p.rear);
        put16(p.rear_theta);
      }
      break;
    case kAnnotationDefinitionsAt:
      rgb(kNoteColor);
      put16(kNoteFont);
      put16(0);
      for (int16_t size : kNoteSizes) put16(size);
      break;
    case kNameColorAt:
      rgb(kNameColor);
      break;
    case kSwitchTableAt:
      for (uint32_t c : switch_cases()) {
        put16(int32_t(c >> 16));
        put16(int32_t(c & 0xFFFF));
      }
      break;
    case kPolygonColorAt:
      rgb(kFloorColor);
      break;
    case kPathColorBelow:
      rgb(kPathColor);
      break;
  }
  return out;
}

// Into guest memory at the tables' TOC words.
void place();
// Into an image of the data section (byte 0 = the section's first byte), grown as needed.
void place(std::vector<uint8_t>& data_section);

}  // namespace overhead_map_tables
