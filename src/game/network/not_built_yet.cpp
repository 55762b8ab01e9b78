// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Ring protocol
VH_NOT_BUILT(NetSetInitialParameters)
VH_NOT_BUILT(NetSync)
VH_NOT_BUILT(NetUnSync)
VH_NOT_BUILT(NetGetNetTime)
VH_NOT_BUILT(NetSizeofLocalQueue)
VH_NOT_BUILT(NetSetSelfSend)
VH_NOT_BUILT(NetDDPPacketHandler)
VH_NOT_BUILT(NetAddFlagsToPacket)
VH_NOT_BUILT(NetPacketSize)
VH_NOT_BUILT(NetProcessIncomingBuffer)
VH_NOT_BUILT(process_flags)
VH_NOT_BUILT(process_packet_buffer_flags)
VH_NOT_BUILT(NetBuildFirstRingPacket)
VH_NOT_BUILT(NetBuildRingPacket)
VH_NOT_BUILT(NetRebuildRingPacket)
VH_NOT_BUILT(NetSendAcknowledgement)
VH_NOT_BUILT(NetSendRingPacket)
VH_NOT_BUILT(NetProcessLossyDistribution)
VH_NOT_BUILT(NetCheckResendRingPacket)
VH_NOT_BUILT(NetQueueingTask)
VH_NOT_BUILT(NetServerTask)
VH_NOT_BUILT(NetAdjustUpringAddressUpwards)
VH_NOT_BUILT(drop_upring_player)

// Joining, topology distribution and game-data transfer
VH_NOT_BUILT(NetGather)
VH_NOT_BUILT(NetGatherPlayer)
VH_NOT_BUILT(NetCancelGather)
VH_NOT_BUILT(NetStart)
VH_NOT_BUILT(net_compare)
VH_NOT_BUILT(NetDistributeTopology)
VH_NOT_BUILT(NetGameJoin)
VH_NOT_BUILT(NetCancelJoin)
VH_NOT_BUILT(NetUpdateJoinState)
VH_NOT_BUILT(NetChangeMap)
VH_NOT_BUILT(NetDistributeGameDataToAllPlayers)
VH_NOT_BUILT(NetReceiveGameData)
VH_NOT_BUILT(send_stream_data)
VH_NOT_BUILT(receive_stream_data)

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
