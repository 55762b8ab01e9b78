// The action key: what a player operates by looking at it (a platform door, a control
// panel, an elevator call panel, a level exit, a movie wall or a message wall), the switch
// on the target's kind through the game's table, and the texts and sounds it shows.
#pragma once
#include "game/kit.h"
#include "game/world/map.h"
#include "game/world/world.h"

namespace game {

// Kinds of target that find_action_key_target reports through its third argument.
constexpr int16_t kTargetPlatform = 0;       // the target is a platform index
constexpr int16_t kTargetControlPanel = 1;   // a side index
constexpr int16_t kTargetElevatorPanel = 2;  // a side index
constexpr int16_t kTargetLevelExit = 3;      // a side index
constexpr int16_t kTargetMovieWall = 4;      // a line index
constexpr int16_t kTargetMessage0 = 5;       // a line index
constexpr int16_t kTargetMessage1 = 6;       // a line index

// A side's control panel type (side_data +44) that is no switch but an elevator's call
// panel, and one that is a level exit.
constexpr int16_t kPanelTypeElevator = 1;
constexpr int16_t kPanelTypeLevelExit = 2;

// How far the action key reaches, and the reach of scenery doors.
constexpr int16_t kActionKeyRange = 1024;
constexpr int16_t kActionKeyDoorReach = 256;

// The texts: 'STR#' 144, string 0 and 1 for the message walls, string 2 the refusal of a
// level exit (the access level appended); each shown for 120 ticks.
constexpr int16_t kActionKeyMessageList = 144;
constexpr int16_t kActionKeyMessage0String = 0, kActionKeyMessage1String = 1, kActionKeyRefusalString = 2;
constexpr int16_t kActionKeyMessageTicks = 120;

// In the physics file's game-wide record (physics_globals): the sound of a refused level exit
// and of a message wall (16-bit sound indexes, -1 none).
constexpr uint32_t kPhysicsExitRefusedSound = 68;
constexpr uint32_t kPhysicsMessageSound = 70;

// update_action_key's switch on the target's kind: seven code addresses, kinds 0 to 6.
VH_JUMP_TABLE(kActionKeyTable, 24780, 7);

}  // namespace game
