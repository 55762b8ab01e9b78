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

// Object creation, purging and movement

// Scenery

// Doors

// Area damage

// Player physics update

// Stains on floors, ceilings and walls

// Platform records and creation

// Platform motion

// Platform states and triggers

// Control panels

// Elevators

// The action key
