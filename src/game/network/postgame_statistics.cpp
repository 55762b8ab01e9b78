// The post-game statistics dialog: every player ranked, and a graph chosen in a pop-up (the
// players' kills and deaths, their scores, the teams' kills and deaths, the teams' scores),
// redrawn through update events when the choice changes. Also the keyboard probe and the
// network speed pop-up of the other network dialogs.
#include "game/network/statistics.h"
#include "game/shell/dialogs.h"

namespace game {
namespace {
constexpr uint32_t kEventSize = 16, kKeyMapSize = 16;
constexpr uint32_t kTextSpecSize = 6;
constexpr int16_t kKeyEventsMask = 56;  // key down, key up, auto-key
constexpr int16_t kMouseDown = 1, kKeyDown = 3, kAutoKey = 5, kUpdateEvent = 6;
constexpr uint8_t kLeftArrow = 28, kRightArrow = 29, kUpArrow = 30, kDownArrow = 31;
constexpr int16_t kSpeedEntries = 4;
constexpr int16_t kNetworkSpeedPopup = 3;

// The graph of each pop-up value (0 stands for values outside the table), without and with
// scores. With scores the pop-up holds player kills, scores, a separator, team kills and
// team scores; without, player kills and team kills.
constexpr int16_t kModeOfValue[2][6] = {
    {kNoGraphMode, graph_mode_player_kills, graph_mode_team_kills, kNoGraphMode, graph_mode_team_kills,
     graph_mode_team_scores},
    {kNoGraphMode, graph_mode_player_kills, graph_mode_player_scores, kNoGraphMode, graph_mode_team_kills,
     graph_mode_team_scores},
};
int16_t mode_of_value(Routine& self, int32_t value) {
  bool scores = u8(self.call(current_net_game_has_scores)) != 0;
  if (value < 1 || value > 5) return kNoGraphMode;
  return kModeOfValue[scores ? 1 : 0][value];
}

// Whether the names column changes order from graph `from` to graph `to`: only the two
// player graphs share it from kills to scores.
constexpr bool kReorders[4][4] = {
    // from: kills, scores, team kills, team scores
    {false, true, true, true},   // to player kills
    {false, false, true, true},  // to player scores
    {true, true, false, true},   // to team kills
    {true, true, true, false},   // to team scores
};

Ref<post_game_ranking> ranking_at(uint32_t a) { return Ref<post_game_ranking>{a}; }
int16_t players_killed(int16_t player) { return get_player(player).get(player_data::players_killed); }
}  // namespace
}  // namespace game

// display_net_game_stats(): the statistics dialog at the end of a network game.
VH_ROUTINE(display_net_game_stats) {
  Frame<kEventSize + 12 + kDialogItemLocalsSize> frame(self);
  uint32_t event = frame.local(0), item_hit = frame.local(kEventSize), port = frame.local(kEventSize + 4),
           device = frame.local(kEventSize + 8);
  DialogItemLocals item{frame.local(kEventSize + 12)};
  while (u8(self.call_import(Import::WaitNextEvent, kKeyEventsMask, event, uint32_t(0), uint32_t(0))) != 0) self.poll();
  uint32_t dialog =
      self.call(myGetNewDialog, kStatisticsDialog, uint32_t(0), uint32_t(0xFFFFFFFF), kStatisticsHeaderPicture);
  uint32_t filter = self.call_import(Import::NewRoutineDescriptor, display_net_stats_vector.vector(),
                                     kProcInfoModalFilter, kPowerPCInstructionSet);
  int16_t count = world().get(world_state_data::player_count);
  self.call(calculate_rankings, post_game_rankings.address(), count);
  self.call(qsort, post_game_rankings.address(), uint32_t(int32_t(count)), post_game_ranking::kSize,
            rank_compare_vector.vector());
  int16_t value = int16_t(s16(self.call(create_graph_popup_menu, dialog, kStatisticsPopup)));
  int16_t mode = int16_t(s16(self.call(find_graph_mode, dialog)));
  self.call_import(Import::ShowWindow, dialog);
  self.call_import(Import::InitCursor);
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, dialog);
  for (;;) {
    self.call_import(Import::ModalDialog, filter, item_hit);
    int16_t hit = load<int16_t>(item_hit);
    if (hit == kStatisticsPopup) {
      int16_t new_value = int16_t(s16(self.call(get_dialog_control_value, dialog, kStatisticsPopup)));
      if (new_value != value) {
        get_dialog_item(self, dialog, kStatisticsGraph, item);
        self.call_import(Import::InsetRect, item.box, int16_t(1), int16_t(1));
        int16_t new_mode = int16_t(s16(self.call(find_graph_mode, dialog)));
        if (new_mode == kNoGraphMode) {
          // An entry that names no graph: the pop-up goes back to the graph on show.
          self.call_import(Import::SetControlValue, get_dialog_item(self, dialog, kStatisticsPopup, item), value);
        } else {
          if (u8(self.call(will_new_mode_reorder_dialog, new_mode, mode)) == 0)
            store<int16_t>(item.box + 2, int16_t(load<int16_t>(item.box + 2) + kNamesColumnWidth));
          store<int16_t>(item.box, int16_t(load<int16_t>(item.box) + kGraphHeaderHeight));
          self.call_import(Import::EraseRect, item.box);
          self.call_import(Import::InvalRect, item.box);
          mode = new_mode;
          value = new_value;
        }
      }
    }
    if (hit == kStatisticsDone) break;
    self.poll();
  }
  self.call_import(Import::DisposeRoutineDescriptor, filter);
  self.call(MyDisposeDialog, dialog, kStatisticsDialog);
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
}

// calculate_rankings(table, count): each player's kills, deaths, difference and ranking.
VH_ROUTINE(calculate_rankings) {
  uint32_t table = ctx.r[3];
  int32_t count = s16(ctx.r[4]);
  for (int32_t i = 0; i < count; ++i) {
    Ref<post_game_ranking> entry = Ref<post_game_ranking>{table}[i];
    // The ranking fills only the slots of this game's players: the rest of the entry must
    // not keep an earlier, larger game's kills for the graphs to draw.
    std::memset(guest_span(entry.address, post_game_ranking::kSize), 0, post_game_ranking::kSize);
    entry.set(post_game_ranking::player_index, int16_t(i));
    entry.set(post_game_ranking::color, get_player(i).get(player_data::color));
    int32_t ranking = int32_t(self.call(get_player_net_ranking, int16_t(i), entry.address,
                                        entry.address + post_game_ranking::deaths.offset, true));
    entry.set(post_game_ranking::ranking, ranking);
    entry.set(post_game_ranking::difference,
              int32_t(entry.get(post_game_ranking::kill_total)) - entry.get(post_game_ranking::death_total));
    self.poll();
  }
}

// create_graph_popup_menu(dialog, item) -> the value selected: the graphs this game offers,
// the first score graph selected when there is one.
VH_ROUTINE(create_graph_popup_menu) {
  uint32_t dialog = ctx.r[3];
  int16_t popup = int16_t(s16(ctx.r[4]));
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals item{frame.local(0)};
  uint32_t menu = self.call(get_popup_menu_handle, dialog, popup);
  while (int16_t(s16(self.call_import(Import::CountMItems, menu))) > 0) {
    self.call_import(Import::DeleteMenuItem, menu, int16_t(1));
    self.poll();
  }
  uint32_t text = temporary_string.address();
  self.call(getpstr, text, kStatisticsStrings, int16_t(3));
  self.call_import(Import::AppendMenu, menu, text);
  int16_t value = 1;
  bool scores = u8(self.call(current_net_game_has_scores)) != 0;
  if (scores) {
    self.call(get_network_score_text_for_postgame, text, false);
    self.call_import(Import::c2pstr, text);
    self.call_import(Import::AppendMenu, menu, text);
    value = 2;
  }
  bool teams = (world().get(world_state_data::game_options) & kGameOptionNoTeams) == 0;
  if (scores && teams) self.call_import(Import::AppendMenu, menu, graph_separator_entry.address);
  if (teams) {
    self.call(getpstr, text, kStatisticsStrings, int16_t(8));
    self.call_import(Import::AppendMenu, menu, text);
  }
  if (scores && (world().get(world_state_data::game_options) & kGameOptionNoTeams) == 0) {
    self.call(get_network_score_text_for_postgame, text, true);
    self.call_import(Import::c2pstr, text);
    self.call_import(Import::AppendMenu, menu, text);
  }
  uint32_t control = get_dialog_item(self, dialog, kStatisticsPopup, item);
  self.call_import(Import::SetControlMaximum, control, int16_t(s16(self.call_import(Import::CountMItems, menu))));
  self.call_import(Import::SetControlValue, control, value);
  ctx.r[3] = uint32_t(int32_t(value));
}

// find_graph_mode(dialog) -> the graph of the pop-up's value; -1 for an entry naming none.
VH_ROUTINE(find_graph_mode) {
  int16_t value = int16_t(s16(self.call(get_dialog_control_value, ctx.r[3], kStatisticsPopup)));
  ctx.r[3] = uint32_t(int32_t(mode_of_value(self, value)));
}

// will_new_mode_reorder_dialog(new, old) -> whether the names column must be redrawn.
VH_ROUTINE(will_new_mode_reorder_dialog) {
  int32_t to = s16(ctx.r[3]), from = s16(ctx.r[4]);
  bool known = to >= 0 && to < 4 && from >= 0 && from < 4;
  ctx.r[3] = known && kReorders[to][from] ? 1 : 0;
}

// display_net_stats_proc(dialog, event, item) -> handled: redraws the graph on updates;
// the arrow keys step through the graphs of the pop-up.
VH_ROUTINE(display_net_stats_proc) {
  uint32_t dialog = ctx.r[3], event = ctx.r[4], item_hit = ctx.r[5];
  Frame<8 + kDialogItemLocalsSize> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4);
  DialogItemLocals item{frame.local(8)};
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, dialog);
  bool handled = false;
  int16_t what = load<int16_t>(event);
  if (what == kUpdateEvent && load<uint32_t>(event + 2) == dialog) {
    self.call(update_damage_item, dialog);
  } else if (what == kKeyDown || what == kAutoKey) {
    // The pop-up's entry naming no graph is stepped over; a press on a name row selects
    // nothing (the pop-up has no entries for players).
    uint8_t c = uint8_t(load<uint32_t>(event + 2) & 0xFF);
    int32_t step = (c == kLeftArrow || c == kUpArrow) ? -1 : (c == kRightArrow || c == kDownArrow) ? 1 : 0;
    if (step != 0) {
      uint32_t control = get_dialog_item(self, dialog, kStatisticsPopup, item);
      int32_t maximum = s16(self.call_import(Import::GetControlMaximum, control));
      int32_t value = s16(self.call_import(Import::GetControlValue, control)) + step;
      while (value >= 1 && value <= maximum && mode_of_value(self, value) == kNoGraphMode) {
        value += step;
        self.poll();
      }
      if (value >= 1 && value <= maximum) {
        self.call_import(Import::SetControlValue, control, int16_t(value));
        store<int16_t>(item_hit, kStatisticsPopup);
        handled = true;
      }
    }
  }
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
  ctx.r[3] = handled ? 1 : u8(self.call(general_filter_proc, dialog, event, item_hit));
}

// update_damage_item(dialog): the graph of the pop-up's choice, in the graphs' font.
VH_ROUTINE(update_damage_item) {
  uint32_t dialog = ctx.r[3];
  Frame<8 + 2 * kTextSpecSize + 4> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4), spec = frame.local(8), saved = frame.local(8 + kTextSpecSize);
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, dialog);
  self.call(GetNewTextSpec, spec, kGraphFontsId, int16_t(0));
  self.call(GetFont, saved);
  self.call(SetFont, spec);
  switch (int16_t(s16(self.call(find_graph_mode, dialog)))) {
    case graph_mode_player_kills: {
      int16_t count = world().get(world_state_data::player_count);
      self.call(draw_names, dialog, post_game_rankings.address(), count);
      self.call(draw_kill_bars, dialog, post_game_rankings.address(), world().get(world_state_data::player_count));
      break;
    }
    case graph_mode_player_scores: self.call(draw_total_scores_graph, dialog); break;
    case graph_mode_team_kills: self.call(draw_team_totals_graph, dialog); break;
    case graph_mode_team_scores: self.call(draw_team_total_scores_graph, dialog); break;
    default: break;
  }
  self.call(SetFont, saved);
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
}

// rank_compare(a, b): the higher difference first (compared in 16 bits), then the one who
// killed more players.
VH_ROUTINE(rank_compare) {
  Ref<post_game_ranking> a = ranking_at(ctx.r[3]), b = ranking_at(ctx.r[4]);
  int32_t d = s16(uint32_t(wrap_sub(b.get(post_game_ranking::difference), a.get(post_game_ranking::difference))));
  if (d == 0)
    d = s16(uint32_t(int32_t(players_killed(b.get(post_game_ranking::player_index))) -
                     players_killed(a.get(post_game_ranking::player_index))));
  ctx.r[3] = uint32_t(d);
}

// score_rank_compare(a, b): the higher ranking first.
VH_ROUTINE(score_rank_compare) {
  ctx.r[3] = uint32_t(
      wrap_sub(ranking_at(ctx.r[4]).get(post_game_ranking::ranking), ranking_at(ctx.r[3]).get(post_game_ranking::ranking)));
}

// team_rank_compare(a, b): the higher difference first.
VH_ROUTINE(team_rank_compare) {
  ctx.r[3] = uint32_t(wrap_sub(ranking_at(ctx.r[4]).get(post_game_ranking::difference),
                               ranking_at(ctx.r[3]).get(post_game_ranking::difference)));
}

// key_is_down(code) -> whether the key of that code is held.
VH_ROUTINE(key_is_down) {
  int32_t code = s16(ctx.r[3]);
  Frame<kKeyMapSize> frame(self);
  uint32_t map = frame.local(0);
  self.call_import(Import::GetKeys, map);
  ctx.r[3] = (load<uint8_t>(map + uint32_t((code >> 3) & 15)) >> (code & 7)) & 1;
}

// setup_network_speed_for_gather(dialog): the speeds whose transport is missing disabled.
VH_ROUTINE(setup_network_speed_for_gather) {
  uint32_t menu = self.call(get_popup_menu_handle, ctx.r[3], kNetworkSpeedPopup);
  for (int16_t entry = 1; entry <= kSpeedEntries; ++entry) {
    if (u8(self.call(NetTransportAvailable, int16_t(0))) == 0) self.call_import(Import::DisableItem, menu, entry);
    self.poll();
  }
}
