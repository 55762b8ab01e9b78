// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Game keys and typed keywords

// Interface screens and fades

// Key setup dialog

// Interface panels

// Level choice and quit confirmation dialogs
VH_NOT_BUILT(quit_without_saving)
VH_NOT_BUILT(GetAboutLevelNumber)
VH_NOT_BUILT(get_difficulty_level)
VH_NOT_BUILT(get_level_number_from_user)
VH_NOT_BUILT(GetMenuButtonRect)

// Movies
VH_NOT_BUILT(is_done_item_movie)
VH_NOT_BUILT(is_done_texture_movie)
VH_NOT_BUILT(machine_has_quicktime)
VH_NOT_BUILT(setup_texture_movie)
VH_NOT_BUILT(show_item_movie)
VH_NOT_BUILT(start_item_movie)
VH_NOT_BUILT(stop_item_movie)
VH_NOT_BUILT(stop_texture_movie)
VH_NOT_BUILT(show_movie)
VH_NOT_BUILT(SetMovieColors)

// Images and pictures

// Device choice dialog

