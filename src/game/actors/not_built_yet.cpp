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
VH_NOT_BUILT(update_players)
VH_NOT_BUILT(update_player_media)
VH_NOT_BUILT(update_player_teleport)
VH_NOT_BUILT(dead_player_minimum_polygon_height)
VH_NOT_BUILT(get_polygon_index_supporting_player)

// Powerups, inventory cursor and access levels

// Player cameras, shapes and the viewed player

// Teleporting players
VH_NOT_BUILT(TeleportPlayer)

// Death, revival and re-creation of players
VH_NOT_BUILT(kill_player)
VH_NOT_BUILT(remove_dead_player_items)
VH_NOT_BUILT(revive_player)
VH_NOT_BUILT(recreate_player)
VH_NOT_BUILT(give_player_initial_items)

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
VH_NOT_BUILT(recreate_objects)
VH_NOT_BUILT(_recreate_monsters)
VH_NOT_BUILT(_recreate_objects)
VH_NOT_BUILT(get_random_player_starting_location_and_facing)

