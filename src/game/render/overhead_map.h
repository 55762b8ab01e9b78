// The overhead map: a top-down plan of the level drawn with QuickDraw into the current port
// in place of the 3D view. The request record (overhead_map_data) is in game/render/frame.h;
// here are the definition tables and colours of the game's data the drawing reads, the bits
// it leaves in render_flags, and the game options and thing types it tests.
#pragma once
#include "game/kit.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Definition tables of the game's data (the values come with the user's copy).

// A wall line's look, by line style.
struct overhead_map_line_definition {
  VH_RECORD(overhead_map_line_definition, 14);
  VH_FIELD(uint16_t, red, 0);  // an RGBColor at +0
  VH_ARRAY_FIELD(int16_t, pen_sizes, 6, 4);  // by scale 1..4
};
constexpr int32_t kOverheadMapLineStyles = 3;
VH_TOC_BLOCK(overhead_map_line_definitions, 25024, overhead_map_line_definition::kSize * kOverheadMapLineStyles);

// A thing's marker, by thing type 0..5.
struct overhead_map_thing_definition {
  VH_RECORD(overhead_map_thing_definition, 16);
  VH_FIELD(uint16_t, red, 0);  // an RGBColor at +0
  VH_FIELD(int16_t, shape, 6);
  VH_ARRAY_FIELD(int16_t, radii, 8, 4);  // by scale 1..4
};
constexpr int32_t kOverheadMapThingTypes = 6;
VH_TOC_BLOCK(overhead_map_thing_definitions, 24982, overhead_map_thing_definition::kSize * kOverheadMapThingTypes);
constexpr int16_t kThingSquare = 0, kThingCircle = 1, kThingRings = 5;

// A player's arrow, by player colour 0..7: lengths in pixels at scale 4.
struct overhead_map_player_shape {
  VH_RECORD(overhead_map_player_shape, 6);
  VH_FIELD(int16_t, front, 0);
  VH_FIELD(int16_t, rear, 2);
  VH_FIELD(int16_t, rear_theta, 4);  // 512 units to the circle
};
constexpr int32_t kOverheadMapPlayerColors = 8;
VH_TOC_BLOCK(overhead_map_player_shapes, 24886, overhead_map_player_shape::kSize * kOverheadMapPlayerColors);

// A note's text style, by annotation type.
struct overhead_map_annotation_definition {
  VH_RECORD(overhead_map_annotation_definition, 18);
  VH_FIELD(uint16_t, red, 0);  // an RGBColor at +0
  VH_FIELD(int16_t, font, 6);
  VH_FIELD(int16_t, face, 8);
  VH_ARRAY_FIELD(int16_t, sizes, 10, 4);  // by scale 1..4, in points
};
constexpr int32_t kOverheadMapAnnotationTypes = 1;
VH_TOC_BLOCK(overhead_map_annotation_definitions, 24838,
             overhead_map_annotation_definition::kSize * kOverheadMapAnnotationTypes);

// Colours (RGBColor, 6 bytes each). The paths' colour is the RGBColor at r2-23322, which
// the interface code also reads as its copy background (rgb_copy_background,
// game/render/interface.h).
VH_TOC_BLOCK(overhead_map_name_color, 24820, 6);
VH_TOC_BLOCK(overhead_map_polygon_color, 23310, 6);
constexpr uint32_t kOverheadMapPathColorBelow = 23322;

// The objects' switch: eight code addresses by owner kind, each one of six case bodies.
VH_JUMP_TABLE(overhead_map_object_cases, 24812, 8);
constexpr int32_t kOverheadMapObjectCaseBodies = 6;

// The level name's text: font 4, plain, 18 points, its baseline 25 pixels down.
constexpr int16_t kMapNameFont = 4, kMapNameFace = 0, kMapNameSize = 18, kMapNameBaseline = 25;
// Texts are copied bounded into the drawing frame: a note's text (the annotation's 64
// bytes) and the level name (map_information_data's 66 bytes).
constexpr uint32_t kAnnotationTextBytes = 64;
constexpr uint32_t kMapNameBytes = 66;

// ---------------------------------------------------------------------------------------
// What the map leaves in render_flags each frame (beside the render tree's own bits).
constexpr uint16_t kEndpointOnOverheadMap = 0x2000;
constexpr uint16_t kPolygonOnOverheadMap = 0x8000;

// Game options (world_state_data::game_options) the map tests.
constexpr uint16_t kOverheadMapShowsPaths = 0x0020;
constexpr uint16_t kOverheadMapShowsAllTeams = 0x0040;
constexpr uint16_t kOverheadMapShowsItems = 0x2000;     // thing types 0, 2 and 4
constexpr uint16_t kOverheadMapShowsMonsters = 0x4000;  // thing type 1
constexpr uint16_t kOverheadMapShowsThings3 = 0x8000;   // thing type 3

// Thing types.
constexpr int16_t kThingType0 = 0, kThingMonster = 1, kThingType2 = 2, kThingType3 = 3, kThingType4 = 4,
                  kThingGameMarker = 5;
constexpr int32_t kThingBlinkBit = 8;  // type 0 and the marker show while (ticks [+ index]) & 8

// Polygon type whose flat colour is a player's (its permutation the colour).
constexpr int16_t kPolygonPlayerColored = 4;

// Fields of neighbouring records the map reads whose modules do not name them yet.
constexpr uint32_t kMapInformationLevelName = 18;      // map_information_data: the level name
constexpr uint32_t kAnnotationType = 0, kAnnotationX = 2, kAnnotationY = 4, kAnnotationPolygon = 6,
                   kAnnotationText = 8;                // map annotation (72 bytes)
constexpr uint32_t kQdBlackPattern = 186;              // qd.black
constexpr uint32_t kPortBitsOffset = 2;                // thePort + 2: its bits for CopyBits

}  // namespace game
