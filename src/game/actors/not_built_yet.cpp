// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Monster records and creation
VH_NOT_BUILT(move_projectile)

// Monster damage and death

// Monster attacks and line of sight

// Monster morale, special abilities and monsters in a radius
VH_NOT_BUILT(SpawnProjectiles)

// Player records and action queues
VH_NOT_BUILT(allocate_player_memory)
VH_NOT_BUILT(initialize_players)
VH_NOT_BUILT(new_player)
VH_NOT_BUILT(set_current_player_index)
VH_NOT_BUILT(set_local_player_index)
VH_NOT_BUILT(monster_index_to_player_index)
VH_NOT_BUILT(queue_action_flags)
VH_NOT_BUILT(dequeue_action_flags)
VH_NOT_BUILT(get_action_queue_size)
VH_NOT_BUILT(reset_player_queues)
VH_NOT_BUILT(recreate_players_for_new_level)
VH_NOT_BUILT(calculate_player_team)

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
VH_NOT_BUILT(initialize_weapon_manager)
VH_NOT_BUILT(reset_player_weapon_data)
VH_NOT_BUILT(initialize_player_weapons)
VH_NOT_BUILT(mark_weapon_collections)
VH_NOT_BUILT(calculate_weapon_array_length)
VH_NOT_BUILT(get_weapon_array)
VH_NOT_BUILT(GetPlayerWeaponTable)
VH_NOT_BUILT(get_player_desired_weapon)
VH_NOT_BUILT(get_player_weapon_ammo_count)
VH_NOT_BUILT(GetPlayerCurrentWeapon)
VH_NOT_BUILT(GetTriggerData)
VH_NOT_BUILT(GetPlayerCurrentTriggerData)
VH_NOT_BUILT(get_current_weapon_definition)
VH_NOT_BUILT(get_trigger_definition)
VH_NOT_BUILT(get_player_trigger_definition)
VH_NOT_BUILT(player_has_valid_weapon)
VH_NOT_BUILT(ItemTypeToWeaponType)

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
VH_NOT_BUILT(ready_weapon)
VH_NOT_BUILT(should_switch_to_weapon)
VH_NOT_BUILT(select_next_best_weapon)
VH_NOT_BUILT(find_weapon_power_index)
VH_NOT_BUILT(weapon_works_in_current_environment)
VH_NOT_BUILT(check_player_weapons_for_environment_change)

// Weapon display information
VH_NOT_BUILT(get_weapon_display_information)
VH_NOT_BUILT(get_weapon_data_type_for_count)
VH_NOT_BUILT(calculate_weapon_position_for_idle)
VH_NOT_BUILT(add_random_flutter)
VH_NOT_BUILT(update_automatic_sequence)

// Shell casings
VH_NOT_BUILT(new_shell_casing)
VH_NOT_BUILT(update_shell_casings)
VH_NOT_BUILT(get_shell_casing_display_data)
VH_NOT_BUILT(play_shell_casing_sound)

// Projectile records and creation
VH_NOT_BUILT(new_projectile)
VH_NOT_BUILT(adjust_projectile_type)
VH_NOT_BUILT(remove_projectile)
VH_NOT_BUILT(remove_all_projectiles)
VH_NOT_BUILT(orphan_projectiles)
VH_NOT_BUILT(load_projectile_sounds)
VH_NOT_BUILT(mark_projectile_collections)

// Projectile path through the map
VH_NOT_BUILT(translate_projectile)
VH_NOT_BUILT(preflight_projectile)

// Guided and heat-seeking projectiles
VH_NOT_BUILT(update_guided_projectile)
VH_NOT_BUILT(HeatSeekTarget)
VH_NOT_BUILT(heat_seek_translate_projectile)

// Shrapnel, spawning, area tests and freezing
VH_NOT_BUILT(CreateShrapnel)
VH_NOT_BUILT(test_for_projectiles_in_radius)
VH_NOT_BUILT(FreezeMedia)

// Object placement
VH_NOT_BUILT(load_placement_data)
VH_NOT_BUILT(get_placement_info)
VH_NOT_BUILT(place_initial_objects)
VH_NOT_BUILT(add_objects)
VH_NOT_BUILT(pick_random_initial_location_of_type)
VH_NOT_BUILT(choose_invisible_random_point)
VH_NOT_BUILT(pick_random_facing)
VH_NOT_BUILT(polygon_is_valid_for_object_drop)
VH_NOT_BUILT(object_was_just_added)
VH_NOT_BUILT(object_was_just_destroyed)
VH_NOT_BUILT(mark_all_monster_collections)
VH_NOT_BUILT(load_all_monster_sounds)

// Respawning and player starting locations
VH_NOT_BUILT(recreate_objects)
VH_NOT_BUILT(_recreate_monsters)
VH_NOT_BUILT(_recreate_objects)
VH_NOT_BUILT(get_random_player_starting_location_and_facing)

