// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Bodies of hooked routines (their entries are in game/hooks.cpp).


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
