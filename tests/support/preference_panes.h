// The preferences dialog's pane table of the game's data, as the dialog's tests and the
// synthetic game hold it: five panes (graphics, player, sound, input, environment), each
// naming its title in 'STR#' 4000, its item list ('DITL' 4001..4005) and its four
// routines. Header-only, so that the synthetic game's builder takes it.
#pragma once
#include <cstdint>
#include <vector>

#include "game/routines.h"
#include "support/dialog_resources.h"

namespace synthetic {

struct PreferencePane {
  int16_t names_id, name_index, ditl;
  uint32_t routines[4];  // code addresses: get the data, set the pane up, hit an item, tear down
};
constexpr uint32_t kPreferencePaneSize = 22;  // +0 names, +2 index, +4 DITL, +6 four routine pointers

inline std::vector<PreferencePane> preference_panes() {
  const uint32_t routines[5][4] = {
      {game::entry::get_graphics_pref_data, game::entry::setup_graphics_dialog, game::entry::hit_graphics_item,
       game::entry::teardown_graphics_dialog},
      {game::entry::get_player_pref_data, game::entry::setup_player_dialog, game::entry::hit_player_item,
       game::entry::teardown_player_dialog},
      {game::entry::get_sound_pref_data, game::entry::setup_sound_dialog, game::entry::hit_sound_item,
       game::entry::teardown_sound_dialog},
      {game::entry::get_input_pref_data, game::entry::setup_input_dialog, game::entry::hit_input_item,
       game::entry::teardown_input_dialog},
      {game::entry::get_environment_pref_data, game::entry::setup_environment_dialog,
       game::entry::hit_environment_item, game::entry::teardown_environment_dialog},
  };
  std::vector<PreferencePane> out;
  for (int16_t p = 0; p < 5; ++p)
    out.push_back({kPaneNamesId, p, int16_t(kFirstPaneDitl + p),
                   {routines[p][0], routines[p][1], routines[p][2], routines[p][3]}});
  return out;
}

}  // namespace synthetic
