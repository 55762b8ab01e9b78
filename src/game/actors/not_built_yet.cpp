// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Monster records and creation

// Monster damage and death

// Monster attacks and line of sight

// Monster morale, special abilities and monsters in a radius

// Player records and action queues

// The per-tick player update

// Powerups, inventory cursor and access levels

// Player cameras, shapes and the viewed player

// Teleporting players

// Death, revival and re-creation of players

// Weapon records and accessors

// Weapon tick and state machine

// Triggers and firing

// Ammunition and reloading

// Weapon choice

// Weapon display information

// Shell casings

// Projectile records and creation

// Projectile path through the map

// Guided and heat-seeking projectiles

// Shrapnel, spawning, area tests and freezing

// Object placement

// Respawning and player starting locations

