// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Polygon entry triggers

// Lights

// Liquids (media)

// Visual effects

// Sounds in the map
VH_NOT_BUILT(play_object_sound)
VH_NOT_BUILT(play_polygon_sound)
VH_NOT_BUILT(_play_side_sound)
VH_NOT_BUILT(play_world_sound)
VH_NOT_BUILT(handle_random_sound_image)

// Object creation, purging and movement

// Scenery

// Doors

// Area damage

// Player physics update
VH_NOT_BUILT(damage_player)

// Stains on floors, ceilings and walls
VH_NOT_BUILT(stain_the_floor_or_ceiling)
VH_NOT_BUILT(stain_the_wall)

// Platform records and creation

// Platform motion

// Platform states and triggers

// Control panels

// Elevators

// The action key
