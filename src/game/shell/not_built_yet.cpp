// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Game keys and typed keywords
VH_NOT_BUILT(is_keypad)
VH_NOT_BUILT(handle_game_key)
VH_NOT_BUILT(unshift_key)
VH_NOT_BUILT(process_keyword_key)
VH_NOT_BUILT(handle_keyword)

// Interface screens and fades

// Key setup dialog

// Interface panels
VH_NOT_BUILT(draw_interface)
VH_NOT_BUILT(initialize_game_window)
VH_NOT_BUILT(mark_interface_collections)
VH_NOT_BUILT(mark_access_display_as_dirty)
VH_NOT_BUILT(mark_armor_display_as_dirty)
VH_NOT_BUILT(mark_health_display_as_dirty)
VH_NOT_BUILT(mark_inventory_display_as_dirty)
VH_NOT_BUILT(mark_weapon_display_as_dirty)
VH_NOT_BUILT(mark_weapon_picture_display_as_dirty)
VH_NOT_BUILT(update_everything)
VH_NOT_BUILT(update_interface)
VH_NOT_BUILT(draw_bar)
VH_NOT_BUILT(draw_player_name)
VH_NOT_BUILT(number_to_string)
VH_NOT_BUILT(update_access)
VH_NOT_BUILT(update_armor)
VH_NOT_BUILT(update_health)
VH_NOT_BUILT(update_inventory_panel)
VH_NOT_BUILT(update_weapon_panel)
VH_NOT_BUILT(update_weapon_picture)
VH_NOT_BUILT(draw_panels)

// Level choice and quit confirmation dialogs

// Movies

// Images and pictures

// Device choice dialog

