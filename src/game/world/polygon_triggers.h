// Polygon entry triggers: what entering a polygon of a special type does, switched through
// the game's table by the polygon's type.
#pragma once
#include "game/kit.h"
#include "game/world/map.h"

namespace game {

// The entry cases by polygon type: 23 code addresses for the types 5 to 27 (entry type - 5).
constexpr int16_t kFirstTriggerPolygonType = 5;
constexpr int16_t kLastTriggerPolygonType = 27;
// The trigger case of a platform switch: the polygon's index names the polygon whose
// platform it turns on or off.
constexpr uint32_t kPlatformSwitchTriggerCase = 0x0100140C;
VH_JUMP_TABLE(kPolygonTriggerTable, 27584, 23);

// The types the shared cases tell apart: a light switch of type 8 turns its light off (the
// case's other type on), a platform switch of type 9 turns its platform off.
constexpr int16_t kPolygonLightOff = 8;
constexpr int16_t kPolygonPlatformOff = 9;

// activate_nearby_monsters' alert flags: wake the monsters around, and also the hidden ones.
constexpr int16_t kTriggerAlert = 0x68;
constexpr int16_t kTriggerAlertHidden = 0x6C;

}  // namespace game
