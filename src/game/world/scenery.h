// Scenery, doors and area damage: the list of animated scenery stepped every tick, the
// scenery flag bits the scenery and door code tests, and the door state kept in the object
// record. The definition record itself (`scenery_definition`, 50 bytes, the physics file's
// 'SCpx' records) and its table are declared with the objects (game/world/objects.h).
#pragma once
#include "game/kit.h"
#include "game/world/objects.h"

namespace game {

// The animated scenery of the level: the TOC word holds the address of a block of 20
// object indexes (16-bit), allocated once at start-up; the count stands in the TOC itself.
VH_TOC_VAR(uint32_t, animated_scenery, 29088);
VH_TOC_VAR(int16_t, animated_scenery_count, 29084);
constexpr int32_t kMaximumAnimatedScenery = 20;

// scenery_definition::flags (besides the door masks in objects.h)
constexpr uint16_t kScenerySolid = 0x0001;
constexpr uint16_t kSceneryAnimated = 0x0002;
constexpr uint16_t kSceneryDestructible = 0x0004;
constexpr uint16_t kSceneryUsable = 0x0008;
constexpr uint16_t kSceneryOpensClockwise = 0x0050;  // a swing door opens toward facing + 128
constexpr uint16_t kScenerySlidingDoor = 0x00C0;
constexpr uint16_t kSceneryExplodes = 0x0200;

// map_object::flags of a door: open or opening (clear: closed or closing).
constexpr uint16_t kDoorOpen = 0x0008;

// A polygon whose type-specific index (+4) is the access level its doors need.
constexpr int16_t kPolygonAccessLevel = 21;
// The refusal message: string 2 of 'STR#' 144, the access level appended.
constexpr int16_t kDoorMessageList = 144;
constexpr int16_t kDoorRefusedString = 2;

// Results of slide_door and swing_door (and of move_object for a door).
constexpr int32_t kDoorStopped = 4;
constexpr int32_t kDoorBlockedByMonster = 5;
constexpr int32_t kDoorBlockedByScenery = 6;

}  // namespace game
