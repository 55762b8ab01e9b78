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

// Post-game statistics
VH_NOT_BUILT(display_net_game_stats)
VH_NOT_BUILT(calculate_rankings)
VH_NOT_BUILT(create_graph_popup_menu)
VH_NOT_BUILT(find_graph_mode)
VH_NOT_BUILT(will_new_mode_reorder_dialog)
VH_NOT_BUILT(display_net_stats_proc)
VH_NOT_BUILT(update_damage_item)
VH_NOT_BUILT(rank_compare)
VH_NOT_BUILT(score_rank_compare)
VH_NOT_BUILT(team_rank_compare)
VH_NOT_BUILT(key_is_down)
VH_NOT_BUILT(setup_network_speed_for_gather)

// Statistics graphs
VH_NOT_BUILT(draw_beveled_box)
VH_NOT_BUILT(draw_beveled_text_box)
VH_NOT_BUILT(draw_beveled_meter_box)
VH_NOT_BUILT(draw_beveled_kill_box)
VH_NOT_BUILT(draw_names)
VH_NOT_BUILT(draw_kill_bars)
VH_NOT_BUILT(draw_score_bars)
VH_NOT_BUILT(draw_total_scores_graph)
VH_NOT_BUILT(draw_team_totals_graph)
VH_NOT_BUILT(draw_team_total_scores_graph)
