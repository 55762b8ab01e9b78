// The gather and join dialogs: the gathering machine's list of joinable players and its
// grid of gathered players, the joining machine's name, team and colour, and the colours
// handed out as players are added. Records and globals of these routines.
#pragma once
#include "game/network/network.h"

namespace game {

// A player's information as the setup, gather and join dialogs fill it (the topology keeps
// it in net_player::player_info).
struct setup_player_info {
  VH_RECORD(setup_player_info, 50);
  VH_FIELD(int16_t, desired_color, 0);  // the colour asked for, kept while another is handed out
  VH_FIELD(int16_t, color, 2);          // 0..7
  VH_FIELD(int16_t, team, 4);           // 0..7
  VH_ARRAY_FIELD(uint8_t, name, 6, 33);  // length-prefixed, at most 32 characters
};
constexpr int16_t kPlayerColors = 8;

// Globals of the dialogs: each TOC word is the variable.
VH_TOC_VAR(uint32_t, network_list_box, 28768);  // ListHandle of joinable players, 0 none
VH_TOC_VAR(int32_t, join_game_starting, 28764);
VH_TOC_VAR(int16_t, last_join_state, 28770);

// Routines handed to the Toolbox and to the network layer.
VH_TOC_FUNCTION(gather_dialog_filter_vector, 29852, gather_dialog_filter_proc);
VH_TOC_FUNCTION(join_dialog_filter_vector, 29860, join_dialog_filter_proc);
VH_TOC_FUNCTION(reassign_player_colors_vector, 29856, reassign_player_colors);
VH_TOC_FUNCTION(network_list_box_update_vector, 29888, network_list_box_update_proc);

// Texts of the game's data (declared by their first bytes).
VH_TOC_BLOCK(lookup_object_name, 28776, 2);    // length-prefixed
VH_TOC_BLOCK(network_entity_type, 21534, 2);   // the base of the players' entity type
VH_TOC_BLOCK(first_lookup_zone, 28780, 2);     // length-prefixed
VH_TOC_BLOCK(lookup_open_error_format, 21400, 2);  // a C format of the error

// The join filter's case for each join result -1..10.
VH_JUMP_TABLE(join_state_cases, 21508, 12);
constexpr uint32_t kJoinEndedCase = 0x01051FFC, kJoinErrorCase = 0x010520A8, kJoinAcceptedCase = 0x0105200C,
                   kJoinStartingCase = 0x01052028, kJoinPlayerListCase = 0x01052038, kJoinNothingCase = 0x010520B4;

// The dialogs and their items.
constexpr int16_t kGatherDialog = 10000, kJoinDialog = 10001;
constexpr uint32_t kGatherHeaderPicture = 8003, kJoinHeaderPicture = 8004;
constexpr int16_t kZoneMenu = 1002;
constexpr int16_t kJoinStatusStrings = 136;
constexpr int16_t kGatherStart = 1, kGatherCancel = 2, kGatherPlayers = 3, kGatherAdd = 4, kGatherList = 5,
                  kGatherZonePopup = 8, kGatherNoZones = 9;
constexpr int16_t kJoinJoin = 1, kJoinCancel = 2, kJoinPlayers = 3, kJoinName = 4, kJoinTeam = 5, kJoinColor = 6,
                  kJoinStatus = 7;
constexpr int16_t kNetworkVersion = 9;
constexpr int16_t kGameDataBlockSize = 86, kPlayerInfoBlockSize = 50;

// The grid of eight name boxes: two columns, four rows.
constexpr int16_t kPlayerBoxWidth = 114, kPlayerBoxHeight = 28, kPlayerBoxColumnPitch = 122, kPlayerBoxRowPitch = 36;
constexpr int16_t kPlayerBoxBevel = 4, kPlayerBoxTextFlags = 3;

// Fields of the Toolbox records the dialogs reach into.
constexpr uint32_t kListSelectionFlags = 36;  // List record: selFlags
constexpr uint32_t kListDataTop = 72, kListDataBottom = 76;  // List record: dataBounds
constexpr uint8_t kOnlyOneSelection = 0x80;
constexpr int16_t kStaticTextItem = 8;
constexpr uint8_t kDownArrow = 31, kUpArrow = 30;

}  // namespace game
