// The network game-setup dialog: the choices of the game a machine gathers (level, type,
// difficulty, duration, options, speed) and its own name, team and colour. Records and
// globals of these routines.
#pragma once
#include "game/files/preferences.h"
#include "game/network/gather_join.h"  // setup_player_info
#include "game/network/network.h"
#include "game/shell/dialogs.h"
#include "game/shell/utilities.h"

namespace game {

// The first 86 bytes of a network game's game data, as the dialog fills them.
struct net_game_data {
  VH_RECORD(net_game_data, 86);
  VH_FIELD(int32_t, game_time, 0);        // ticks; 0x7FFFFFFF untimed or kill limit
  VH_FIELD(int16_t, random_seed, 4);
  VH_FIELD(int16_t, game_type, 6);
  VH_FIELD(int16_t, kill_limit, 8);       // in force only with option 0x0200
  VH_FIELD(uint16_t, game_options, 10);
  VH_FIELD(int16_t, difficulty_level, 12);
  VH_FIELD(int16_t, level_number, 14);
  VH_FIELD(int16_t, initial_parameter_1, 16);
  VH_FIELD(int16_t, initial_parameter_2, 18);
  VH_ARRAY_FIELD(uint8_t, level_name, 20, 66);  // a C string
};
constexpr int32_t kUntimedGameTime = 0x7FFFFFFF;

// Options the dialog sets.
constexpr uint16_t kBaseGameOptions = 0x000E, kOptionItem7 = 0x0010, kOptionItem6Off = 0x0080,
                   kOptionNoTeams = 0x0400;

// The network speed pairs by item 3's value - 1, the duration radio items, the action of
// each item 6..20, and the text a level is appended with before its name is set.
struct network_speed_entry {
  VH_RECORD(network_speed_entry, 4);
  VH_FIELD(int16_t, first, 0);
  VH_FIELD(int16_t, second, 2);
};
constexpr int16_t kNetworkSpeeds = 4;
// The table starts on a half-word: its first pair's first half, then the rest.
VH_TOC_BLOCK(network_speed_table, 21554, 2);
VH_TOC_BLOCK(network_speed_table_rest, 21552, kNetworkSpeeds * 4 - 2);
VH_TOC_BLOCK(duration_radio_items, 21516, 6);
VH_JUMP_TABLE(game_setup_item_cases, 21460, 15);
VH_TOC_BLOCK(level_placeholder_text, 28778, 2);  // a Str255 (first bytes)
VH_TOC_FUNCTION(game_setup_filter_vector, 29880, game_setup_filter_proc);

constexpr uint32_t kSetupTeamsBoxCase = 0x0105236C, kSetupCheckBoxCase = 0x010523E8, kSetupUntimedCase = 0x010522F8,
                   kSetupTimedCase = 0x01052304, kSetupKillLimitCase = 0x01052310, kSetupGameTypeCase = 0x01052420,
                   kSetupNothingCase = 0x010524AC;

constexpr int16_t kGameSetupDialog = 3000, kGameSetupHeaderPicture = 8002;
constexpr int16_t kKillLimitStrings = 141;
constexpr int16_t kSetupAccept = 1, kSetupCancel = 2, kSetupSpeedItem = 3, kSetupLevelItem = 4,
                  kSetupDifficultyItem = 5, kSetupItem6 = 6, kSetupItem7 = 7, kSetupTeamsItem = 8,
                  kSetupUntimedItem = 9, kSetupTimedItem = 10, kSetupKillLimitItem = 11, kSetupMinutesItem = 12,
                  kSetupLimitItem = 13, kSetupLimitLabelItem = 14, kSetupNameItem = 17, kSetupTeamItem = 18,
                  kSetupGameTypeItem = 20, kSetupColorItem = 21, kSetupMinutesLabelItem = 29;
constexpr int32_t kTicksPerMinute = 1800;
constexpr int32_t kDefaultTimeLimit = 18000;

}  // namespace game
