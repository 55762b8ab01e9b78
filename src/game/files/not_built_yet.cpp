// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Bodies of hooked routines (their entries are in game/hooks.cpp).
VH_NOT_BUILT_BODY(SaveLevel)

// Saved games and revisit records
VH_NOT_BUILT(load_game_from_file)
VH_NOT_BUILT(save_game_file)
VH_NOT_BUILT(build_save_game_wad)
VH_NOT_BUILT(complete_restoring_level)
VH_NOT_BUILT(tag_to_global_array_and_size)
VH_NOT_BUILT(choose_saved_game_to_load)
VH_NOT_BUILT(save_game)
VH_NOT_BUILT(add_finishing_touches_to_save_file)

// Physics file
VH_NOT_BUILT(set_physics_file)
VH_NOT_BUILT(set_to_default_physics_file)
VH_NOT_BUILT(import_definition_structures)
VH_NOT_BUILT(get_physics_wad_data)
VH_NOT_BUILT(import_physics_wad_data)

// Network transfer of maps and physics
VH_NOT_BUILT(get_net_map_data_length)
VH_NOT_BUILT(process_net_map_data)
VH_NOT_BUILT(get_map_for_net_transfer)
VH_NOT_BUILT(get_network_physics_buffer)
VH_NOT_BUILT(process_network_physics_model)

// Preferences file

// Preference records

// Preferences dialog
VH_NOT_BUILT(setup_graphics_dialog)
VH_NOT_BUILT(hit_graphics_item)
VH_NOT_BUILT(teardown_graphics_dialog)
VH_NOT_BUILT(setup_player_dialog)
VH_NOT_BUILT(hit_player_item)
VH_NOT_BUILT(teardown_player_dialog)
VH_NOT_BUILT(setup_sound_dialog)
VH_NOT_BUILT(hit_sound_item)
VH_NOT_BUILT(teardown_sound_dialog)
VH_NOT_BUILT(setup_input_dialog)
VH_NOT_BUILT(hit_input_item)
VH_NOT_BUILT(teardown_input_dialog)
VH_NOT_BUILT(setup_environment_dialog)
VH_NOT_BUILT(hit_environment_item)
VH_NOT_BUILT(teardown_environment_dialog)
VH_NOT_BUILT(set_popup_enabled_state)
VH_NOT_BUILT(get_popup_menu_handle)
VH_NOT_BUILT(set_preferences)
VH_NOT_BUILT(handle_switch)
VH_NOT_BUILT(preferences_filter_proc)

// Environment files
