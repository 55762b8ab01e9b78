// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Bodies of hooked routines (their entries are in game/hooks.cpp).
VH_NOT_BUILT_BODY(PlaceRevisitedLevelObjects)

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
VH_NOT_BUILT(process_player_powerup)
VH_NOT_BUILT(go_to_next_inventory_item)
VH_NOT_BUILT(go_to_previous_inventory_item)
VH_NOT_BUILT(try_and_subtract_player_item)
VH_NOT_BUILT(try_and_strip_player_items)
VH_NOT_BUILT(player_has_access_level)
VH_NOT_BUILT(set_player_access_level)

// Player cameras, shapes and the viewed player
VH_NOT_BUILT(set_player_shapes)
VH_NOT_BUILT(set_player_dead_shape)
VH_NOT_BUILT(get_player_transfer_mode)
VH_NOT_BUILT(mark_player_collections)
VH_NOT_BUILT(SetTrailerCamera)
VH_NOT_BUILT(SetMonsterCamera)
VH_NOT_BUILT(walk_player_list)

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
VH_NOT_BUILT(update_player_weapons)
VH_NOT_BUILT(idle_weapon)
VH_NOT_BUILT(raise_weapon)
VH_NOT_BUILT(lower_weapon)
VH_NOT_BUILT(change_to_desired_weapon)
VH_NOT_BUILT(update_sequence)
VH_NOT_BUILT(calculate_ticks_from_shapes)

// Triggers and firing
VH_NOT_BUILT(handle_trigger_down)
VH_NOT_BUILT(handle_trigger_up)
VH_NOT_BUILT(fire_weapon)
VH_NOT_BUILT(calculate_weapon_origin_and_vector)
VH_NOT_BUILT(automatic_still_firing)
VH_NOT_BUILT(discharge_charged_weapons)
VH_NOT_BUILT(play_weapon_sound)
VH_NOT_BUILT(get_player_weapon_mode_and_type)

// Ammunition and reloading
VH_NOT_BUILT(process_new_item_for_reloading)
VH_NOT_BUILT(put_rounds_into_weapon)
VH_NOT_BUILT(reload_weapon)
VH_NOT_BUILT(check_reload)
VH_NOT_BUILT(player_weapon_has_ammo)
VH_NOT_BUILT(destroy_current_weapon)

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

// Monster paths
VH_NOT_BUILT(allocate_pathfinding_memory)
VH_NOT_BUILT(reset_paths)
VH_NOT_BUILT(new_path)
VH_NOT_BUILT(move_along_path)
VH_NOT_BUILT(delete_path)
VH_NOT_BUILT(path_peek)
VH_NOT_BUILT(calculate_midpoint_of_shared_line)
