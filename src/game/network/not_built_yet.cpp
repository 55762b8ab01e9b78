// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Gather and join dialogs
VH_NOT_BUILT(network_gather)
VH_NOT_BUILT(network_join)
VH_NOT_BUILT(gather_dialog_filter_proc)
VH_NOT_BUILT(join_dialog_filter_proc)
VH_NOT_BUILT(setup_network_list_box)
VH_NOT_BUILT(network_list_box_update_proc)
VH_NOT_BUILT(dispose_network_list_box)
VH_NOT_BUILT(update_player_list_item)
VH_NOT_BUILT(draw_player_box_with_team)
VH_NOT_BUILT(reassign_player_colors)

// Game-setup dialog

