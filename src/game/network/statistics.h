// The post-game statistics: one ranking record per player or team, the dialog that shows
// them with a graph chosen in a pop-up, and the bevelled boxes the graphs are drawn with
// (the gather dialog's player list draws with them too).
#pragma once
#include "game/actors/players.h"  // players_in_game
#include "game/files/levels.h"    // kPlayerName
#include "game/network/network.h"
#include "game/render/interface.h"

namespace game {

// The statistics of one player or one team.
struct post_game_ranking {
  VH_RECORD(post_game_ranking, 48);
  VH_ARRAY_FIELD(int16_t, kills, 0, 9);    // per opponent slot 0..7; entry 8 the total
  VH_FIELD(int16_t, kill_total, 16);
  VH_ARRAY_FIELD(int16_t, deaths, 18, 9);  // per opponent slot 0..7; entry 8 the total
  VH_FIELD(int16_t, death_total, 34);
  VH_FIELD(int32_t, difference, 36);       // kill total minus death total
  VH_FIELD(int32_t, ranking, 40);
  VH_FIELD(int16_t, player_index, 44);     // -1 for a team
  VH_FIELD(int16_t, color, 46);            // a player's colour, or a team's number
};
constexpr int16_t kTeamEntry = -1;
constexpr int32_t kMaximumRankings = 8;
static_assert(kMaximumRankings == kMaximumPlayers, "one ranking for each player in the game");

VH_TOC_TABLE(post_game_ranking, post_game_rankings, 29900, kMaximumRankings);
// Player entry e of the rankings: one for each player in the game.
inline Ref<post_game_ranking> post_game_ranking_of(int32_t e) {
  return table_element<post_game_ranking>("post_game_ranking_of", post_game_rankings.address(), e,
                                          [] { return players_in_game(); });
}

// Comparators for qsort, and the dialog's filter.
VH_TOC_FUNCTION(rank_compare_vector, 29904, rank_compare);
VH_TOC_FUNCTION(team_rank_compare_vector, 29912, team_rank_compare);
VH_TOC_FUNCTION(score_rank_compare_vector, 29916, score_rank_compare);
VH_TOC_FUNCTION(display_net_stats_vector, 29896, display_net_stats_proc);

// Constants of the graphs in the game's data.
VH_TOC_VAR(double, bevel_light_factor, 28704);  // interface colour 15 to the light edges
VH_TOC_VAR(double, bevel_shade_factor, 28712);  // the light colour to the shaded edges
VH_TOC_VAR(double, kill_rest_factor, 28728);    // interface colour 15 to kills not by players
VH_TOC_VAR(float, ticks_per_second, 28736);
VH_TOC_VAR(double, seconds_per_minute, 28744);
VH_TOC_VAR(float, minimum_game_minutes, 28752);  // also the rate of shorter games
VH_TOC_BLOCK(graph_empty_text, 28772, 1);        // a C string
VH_TOC_BLOCK(graph_separator_entry, 28774, 2);   // a length-prefixed pop-up entry

// Graph modes.
constexpr int16_t graph_mode_player_kills = 0;
constexpr int16_t graph_mode_player_scores = 1;
constexpr int16_t graph_mode_team_kills = 2;
constexpr int16_t graph_mode_team_scores = 3;
constexpr int16_t kNoGraphMode = -1;  // a pop-up entry that names no graph

// The statistics dialog and its items.
constexpr int16_t kStatisticsDialog = 5000;
constexpr uint32_t kStatisticsHeaderPicture = 8005;
constexpr int16_t kStatisticsDone = 1, kStatisticsPopup = 2, kStatisticsGraph = 3, kStatisticsKillTotals = 4,
                  kStatisticsDeathTotals = 5;
constexpr int16_t kStatisticsStrings = 153;
constexpr int16_t kTeamNameStrings = 134;
constexpr int16_t kGraphFontsId = 130;  // 'finf'

constexpr uint16_t kGameOptionNoTeams = 0x0400;

constexpr uint32_t kNetPlayerInfoColor = 2;  // s16 of NetGetPlayerData's record

// Geometry of the graphs, relative to the graph item's rectangle.
constexpr int16_t kGraphBevel = 4;
constexpr int16_t kGraphRows = 8;
constexpr int16_t kGraphRowPitch = 33;
constexpr int16_t kGraphTop = 20, kNameLeft = 10, kNameWidth = 114, kRowHeight = 28;
constexpr int16_t kBarLeft = 129, kBarRightMargin = 60, kLabelGap = 5;
constexpr int16_t kNamesColumnWidth = 128;
constexpr int16_t kGraphHeaderHeight = 19;

// Interface colours and fonts of the graphs.
constexpr int16_t kBoxFaceColor = 16, kBevelBaseColor = 15, kLabelColor = 16;
constexpr int16_t kLabelFont = 6, kBoxTextFont = 2;

}  // namespace game
