// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Polygon entry triggers
VH_NOT_BUILT(changed_polygon)

// Lights

// Liquids (media)

// Visual effects

// Sounds in the map

// Object creation, purging and movement

// Scenery

// Doors

// Area damage

// Player physics update
VH_NOT_BUILT(CycleElevatorPanel)

// Stains on floors, ceilings and walls

// Platform records and creation

// Platform motion

// Platform states and triggers

// Control panels

// Elevators
VH_NOT_BUILT(InitializeElevators)
VH_NOT_BUILT(LoadElevators)
VH_NOT_BUILT(UpdateElevators)
VH_NOT_BUILT(SetElevatorDestination)
VH_NOT_BUILT(HitElevatorButton)
VH_NOT_BUILT(DoorsClosed)
VH_NOT_BUILT(OpenElevatorDoors)

// The action key
VH_NOT_BUILT(update_action_key)
VH_NOT_BUILT(find_action_key_target)
VH_NOT_BUILT(line_is_within_range)
