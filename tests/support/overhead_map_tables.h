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
const std::vector<Thing>& things();
// Player colours 0..7: front and rear lengths (pixels at scale 4) and rear angle.
struct PlayerShape {
  int16_t front, rear, rear_theta;
};
const std::vector<PlayerShape>& player_shapes();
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

// Into guest memory at the tables' TOC words.
void place();
// Into an image of the data section (byte 0 = the section's first byte), grown as needed.
void place(std::vector<uint8_t>& data_section);

}  // namespace overhead_map_tables
