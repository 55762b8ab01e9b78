// The network game-setup dialog: filled from the network and player preferences, kept
// consistent while the user works in it, checked, and read back into the game data and the
// gatherer's player information (and the preferences) when it is accepted.
#include <algorithm>

#include "game/network/game_setup.h"

namespace game {
namespace {

// Both accessors read the preferences pointer afresh at each use, so no record address is held
// across the calls in between.
Ref<network_preferences_data> network_prefs() { return Ref<network_preferences_data>{network_preferences.get()}; }
Ref<player_preferences_data> player_prefs() { return Ref<player_preferences_data>{player_preferences.get()}; }

int16_t control_value(Routine& self, uint32_t dialog, int16_t item) {
  return int16_t(s16(self.call(get_dialog_control_value, dialog, item)));
}

// The item's text into temporary_string; answers its length.
uint8_t item_text_to_temporary(Routine& self, uint32_t dialog, int16_t item, const DialogItemLocals& locals) {
  // The text arrives as a Pascal string, whose first byte is its length. The buffer is shared with
  // the other routines here that use temporary_string, so a text must be used or copied before the
  // next one is fetched.
  uint32_t handle = get_dialog_item(self, dialog, item, locals);
  self.call_import(Import::GetDialogItemText, handle, temporary_string.address());
  return load<uint8_t>(temporary_string.address());
}

// The counterpart of setup_for_timed_game: the same four items with the shown and hidden pairs
// swapped, and the third radio button of the family lit instead of the second.
void kill_limit_layout(Routine& self, uint32_t dialog) {
  self.call_import(Import::HideDialogItem, dialog, kSetupMinutesItem);
  self.call_import(Import::HideDialogItem, dialog, kSetupMinutesLabelItem);
  self.call_import(Import::ShowDialogItem, dialog, kSetupLimitLabelItem);
  self.call_import(Import::ShowDialogItem, dialog, kSetupLimitItem);
  self.call(modify_radio_button_family, dialog, kSetupUntimedItem, kSetupKillLimitItem, kSetupKillLimitItem);
}

// The team pop-up is usable only while the teams box is on.
void team_popup_follows_teams_box(Routine& self, uint32_t dialog, int16_t box) {
  // The box is read here, not passed as a value, so a caller must have set its new state first.
  int16_t hilite = control_value(self, dialog, box) != 0 ? kHiliteActive : kHiliteInactive;
  self.call(modify_control, dialog, kSetupTeamItem, hilite, kLeaveAsItIs);
}

// Positions in the level pop-up count just the levels that fit these flags. A position can
// therefore be turned back into a level only with the flags the list was built from, which is why
// filling and looking up both come through here.
uint32_t entry_point_flags(Routine& self, bool all_levels, int16_t type) {
  return all_levels ? 0xFFFFFFFFu : self.call(get_entry_point_flags_for_game_type, type);
}

// The number of levels in the level pop-up.
int16_t offered_levels(Routine& self, uint32_t dialog) {
  uint32_t menu = self.call(get_popup_menu_handle, dialog, kSetupLevelItem);
  return int16_t(s16(self.call_import(Import::CountMItems, menu)));
}

constexpr size_t kLevelNameMaximum = 65;  // characters, with the terminator the field's 66 bytes

}  // namespace
}  // namespace game

// network_game_setup(info, data) -> true when the user accepted the dialog.
VH_ROUTINE(network_game_setup) {
  uint32_t info = ctx.r[3], data = ctx.r[4];
  Frame<12 + entry_point::kSize> frame(self);
  uint32_t item_hit = frame.local(0), old_port = frame.local(4), old_device = frame.local(8);
  uint32_t entry = frame.local(12);
  Ref<net_game_data> game{data};
  // The key is sampled once, as the dialog opens, and the answer is handed to the filling and
  // extracting routines. Sampling it again later could give flags that do not match the list
  // already on screen.
  bool all_levels = u8(self.call(key_is_down, int16_t(kOptionKeyCode))) != 0;
  uint32_t dialog = self.call(myGetNewDialog, kGameSetupDialog, uint32_t(0), uint32_t(0xFFFFFFFF),
                              uint32_t(kGameSetupHeaderPicture));
  // The descriptor must outlive the ModalDialog calls that use it, so it is disposed after the
  // loop.
  uint32_t filter = self.call_import(Import::NewRoutineDescriptor, game_setup_filter_vector.vector(),
                                     kProcInfoModalFilter, kPowerPCInstructionSet);
  self.call_import(Import::GetGWorld, old_port, old_device);
  self.call_import(Import::SetPort, dialog);
  // From here on the game data's type also records which type the level pop-up was last built for.
  // The game-type case below compares against it and updates it.
  game.set(net_game_data::game_type, int16_t(s16(self.call(fill_in_game_setup_dialog, dialog, info, all_levels))));
  self.call_import(Import::ShowWindow, dialog);
  int16_t item = 0;
  // Cancel leaves the loop at once, while accept leaves it only after check_setup_information
  // agrees. So after the loop an item equal to kSetupAccept means the entries have passed the
  // check.
  for (;;) {
    self.call_import(Import::ModalDialog, filter, item_hit);
    self.call_import(Import::SetPort, dialog);
    item = load<int16_t>(item_hit);
    // The table has 15 entries, for items 6 to 20, and is indexed from 0: item 6 takes entry 0 and
    // item 20 entry 14. The speed, level and difficulty pop-ups (3 to 5) and the colour (21) need
    // no action here, as their values are read at acceptance.
    if (item >= kSetupItem6 && item <= kSetupGameTypeItem) {
      uint32_t target = game_setup_item_cases.entry(uint32_t(item - kSetupItem6));
      switch (target) {
        case kSetupTeamsBoxCase:
          // The box is flipped before the team pop-up is adjusted, because the helper reads the
          // box's new value.
          self.call(modify_control, dialog, item, kLeaveAsItIs,
                    int16_t(control_value(self, dialog, item) == 0 ? 1 : 0));
          team_popup_follows_teams_box(self, dialog, item);
          break;
        case kSetupCheckBoxCase:
          self.call(modify_control, dialog, item, kLeaveAsItIs,
                    int16_t(control_value(self, dialog, item) == 0 ? 1 : 0));
          break;
        case kSetupUntimedCase: self.call(setup_for_untimed_game, dialog); break;
        case kSetupTimedCase: self.call(setup_for_timed_game, dialog); break;
        case kSetupKillLimitCase: kill_limit_layout(self, dialog); break;
        case kSetupGameTypeCase: {
          // Pop-up values count from 1 and game types from 0, so value 1 is type 0.
          int16_t type = int16_t(control_value(self, dialog, kSetupGameTypeItem) - 1);
          int16_t shown = game.get(net_game_data::game_type);
          // Choosing the type already shown changes nothing. Going through the steps below would
          // needlessly reset the duration to timed.
          if (type != shown) {
            // The pop-up still lists the levels of the old type, so its value is looked up with
            // the old flags to learn which level was chosen. The list is then rebuilt with the new
            // flags, and that level's number is passed along to be found again at its new
            // position.
            uint32_t old_flags = entry_point_flags(self, all_levels, shown);
            uint32_t new_flags = entry_point_flags(self, all_levels, type);
            self.call(menu_index_to_level_entry, control_value(self, dialog, kSetupLevelItem), old_flags, entry);
            self.call(fill_in_entry_points, dialog, kSetupLevelItem, new_flags, load<int16_t>(entry));
            game.set(net_game_data::game_type, type);
            self.call(setup_dialog_for_game_type, dialog, type);
          }
          break;
        }
        case kSetupNothingCase: break;
        default: self.dispatch(target); return;
      }
    } else if (item == kSetupAccept || item == kSetupCancel) {
      // A refused accept keeps the dialog open, and the loop goes on with whatever text
      // check_setup_information selected.
      bool close = item == kSetupCancel;
      if (!close) {
        int16_t radio = int16_t(s16(self.call(get_game_duration_radio, dialog)));
        close = u8(self.call(check_setup_information, dialog, radio)) != 0;
      }
      if (close) break;
    }
    self.poll();
  }
  if (item == kSetupAccept) {
    // The choices are read from the dialog's controls, so this must happen before the dialog is
    // disposed. On cancel it is skipped: preferences and player information keep what they held,
    // apart from the name that filling the dialog put into the latter.
    int16_t radio = int16_t(s16(self.call(get_game_duration_radio, dialog)));
    self.call(extract_setup_dialog_information, dialog, info, data, radio, all_levels);
  }
  self.call_import(Import::DisposeRoutineDescriptor, filter);
  self.call(MyDisposeDialog, dialog, kGameSetupDialog);
  // Puts back the port and device saved before the dialog was made current.
  self.call_import(Import::SetGWorld, load<uint32_t>(old_port), load<uint32_t>(old_device));
  ctx.r[3] = item == kSetupAccept ? 1 : 0;
}

// fill_in_game_setup_dialog(dialog, info, all levels) -> the game type shown.
VH_ROUTINE(fill_in_game_setup_dialog) {
  uint32_t dialog = ctx.r[3], info = ctx.r[4];
  bool all_levels = u8(ctx.r[5]) != 0;
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals locals{frame.local(0)};
  Ref<setup_player_info> player{info};
  uint32_t flags = entry_point_flags(self, all_levels, network_prefs().get(network_preferences_data::game_type));
  // With -1 there is no level to keep, so the pop-up starts at its first item. The saved position
  // is set further down, once the list and the control's maximum exist.
  self.call(fill_in_entry_points, dialog, kSetupLevelItem, flags, int16_t(-1));
  self.call(modify_control, dialog, kSetupGameTypeItem, kHiliteActive,
            int16_t(network_prefs().get(network_preferences_data::game_type) + 1));
  // This resets item 6 and lays the dialog out for a timed game, so it has to come before the
  // saved duration and the saved options are applied, or it would overwrite them.
  self.call(setup_dialog_for_game_type, dialog, network_prefs().get(network_preferences_data::game_type));

  // The name from the preferences, at most 32 characters.
  uint32_t name = player.address + setup_player_info::name.offset;
  uint32_t source = player_prefs().address + player_preferences_data::name.offset;
  // The cap applies to both the bytes moved and the length byte written: a stored length of 40
  // moves 32 characters and stores 32. The characters start one byte after the length.
  uint8_t length = std::min(load<uint8_t>(source), kMaxPlayerNameLength);
  self.call_import(Import::BlockMove, source + 1, name + 1, int32_t(length));
  store<uint8_t>(name, length);
  self.call_import(Import::SetDialogItemText, get_dialog_item(self, dialog, kSetupNameItem, locals), name);
  self.call_import(Import::SelectDialogItemText, dialog, kSetupNameItem, int16_t(0), kSelectAll);

  // The preferences keep these choices counted from 0 and the controls count from 1. A saved
  // colour of 2 is shown as value 3, and extraction takes the 1 off again.
  self.call(modify_control, dialog, kSetupColorItem, kHiliteActive,
            int16_t(player_prefs().get(player_preferences_data::color) + 1));
  self.call(modify_control, dialog, kSetupTeamItem, kHiliteActive,
            int16_t(player_prefs().get(player_preferences_data::team) + 1));
  self.call(modify_control, dialog, kSetupDifficultyItem, kHiliteActive,
            int16_t(network_prefs().get(network_preferences_data::difficulty_level) + 1));
  self.call(modify_control, dialog, kSetupLevelItem, kHiliteActive,
            int16_t(network_prefs().get(network_preferences_data::entry_point) + 1));
  self.call(insert_number_into_text_item, dialog, kSetupLimitItem,
            int32_t(network_prefs().get(network_preferences_data::kill_limit)));
  // The limit is kept in ticks and shown in whole minutes: 18000 / 1800 shows 10.
  self.call(insert_number_into_text_item, dialog, kSetupMinutesItem,
            divw(network_prefs().get(network_preferences_data::time_limit), kTicksPerMinute));

  // The limit option is tested before the untimed flag because a kill-limit game is saved with
  // both: extraction gives it the untimed game time, which sets the flag too. In the other order a
  // saved kill-limit game would reopen as untimed.
  if (network_prefs().get(network_preferences_data::game_options) & kGameOptionLimitActive) {
    kill_limit_layout(self, dialog);
  } else if (network_prefs().get(network_preferences_data::untimed) != 0) {
    self.call(setup_for_untimed_game, dialog);
  } else {
    self.call(setup_for_timed_game, dialog);
  }
  if (load<uint8_t>(name) == 0) self.call(modify_control, dialog, kSetupAccept, kHiliteInactive, kLeaveAsItIs);
  // The options set the teams box, and the team pop-up is then made to follow it, so these two
  // steps cannot be swapped.
  self.call(set_dialog_game_options, dialog, network_prefs().get(network_preferences_data::game_options));
  team_popup_follows_teams_box(self, dialog, kSetupTeamsItem);
  self.call(setup_network_speed_for_gather, dialog);
  self.call(modify_control, dialog, kSetupSpeedItem, kHiliteActive,
            int16_t(network_prefs().get(network_preferences_data::network_speed) + 1));
  ctx.r[3] = uint32_t(int32_t(network_prefs().get(network_preferences_data::game_type)));
}

// extract_setup_dialog_information(dialog, info, data, duration radio, all levels): the
// accepted choices into the player information, the game data and the preferences.
VH_ROUTINE(extract_setup_dialog_information) {
  uint32_t dialog = ctx.r[3], info = ctx.r[4], data = ctx.r[5];
  int16_t radio = int16_t(s16(ctx.r[6]));
  bool all_levels = u8(ctx.r[7]) != 0;
  Frame<kDialogItemLocalsSize + entry_point::kSize> frame(self);
  DialogItemLocals locals{frame.local(0)};
  uint32_t entry = frame.local(kDialogItemLocalsSize);
  Ref<setup_player_info> player{info};
  Ref<net_game_data> game{data};
  uint32_t name = player.address + setup_player_info::name.offset;

  // Shortening the length byte in the shared buffer is enough to cut the name, since pstrcpy goes
  // by that byte. A typed name of 40 characters becomes its first 32, and the preferences then
  // receive the cut name.
  if (item_text_to_temporary(self, dialog, kSetupNameItem, locals) > kMaxPlayerNameLength) {
    store<uint8_t>(temporary_string.address(), kMaxPlayerNameLength);
  }
  self.call(pstrcpy, name, temporary_string.address());
  player.set(setup_player_info::color, int16_t(control_value(self, dialog, kSetupColorItem) - 1));
  player.set(setup_player_info::team, int16_t(control_value(self, dialog, kSetupTeamItem) - 1));
  self.call(pstrcpy, player_prefs().address + player_preferences_data::name.offset, name);
  player_prefs().set(player_preferences_data::color, player.get(setup_player_info::color));
  player_prefs().set(player_preferences_data::team, player.get(setup_player_info::team));

  game.set(net_game_data::game_type, int16_t(control_value(self, dialog, kSetupGameTypeItem) - 1));
  game.set(net_game_data::game_options, uint16_t(self.call(get_dialog_game_options, dialog)));
  // The word built from the check boxes never carries the limit option, so the kill-limit case
  // adds it. Both that case and the untimed one store the untimed time, and the option tells them
  // apart. Otherwise the minutes become ticks: 10 gives 18000.
  if (radio == kSetupUntimedItem) {
    game.set(net_game_data::game_time, kUntimedGameTime);
  } else if (radio == kSetupKillLimitItem) {
    game.set(net_game_data::game_options, uint16_t(game.get(net_game_data::game_options) | kGameOptionLimitActive));
    game.set(net_game_data::game_time, kUntimedGameTime);
  } else {
    int32_t minutes = int32_t(self.call(extract_number_from_text_item, dialog, kSetupMinutesItem));
    game.set(net_game_data::game_time, wrap_mul(minutes, kTicksPerMinute));
  }
  // The limit is read whichever duration is chosen, so a number in the hidden item is still
  // carried into the game data and the preferences.
  game.set(net_game_data::kill_limit, int16_t(s16(self.call(extract_number_from_text_item, dialog, kSetupLimitItem))));

  // These are the flags the pop-up was last filled with, since the type control and the list
  // change together. The pop-up's value therefore leads back to the level the user saw.
  uint32_t flags = entry_point_flags(self, all_levels, game.get(net_game_data::game_type));
  self.call(menu_index_to_level_entry, control_value(self, dialog, kSetupLevelItem), flags, entry);
  network_prefs().set(network_preferences_data::game_type, game.get(net_game_data::game_type));
  game.set(net_game_data::level_number, Ref<entry_point>{entry}.get(entry_point::level_number));
  // The name is copied whole only when it fits the 66-byte field; a longer one is cut.
  uint32_t level_name = entry + entry_point::level_name.offset;
  uint32_t destination = game.address + net_game_data::level_name.offset;
  size_t length = 0;
  while (length < kLevelNameMaximum && load<uint8_t>(level_name + uint32_t(length)) != 0) ++length;
  // A name of 64 characters is copied with its terminator, 65 bytes. At 65 or more the scan stops
  // at 65, and the other branch moves 65 bytes and puts the zero at offset 65, the last byte of
  // the field.
  if (length < kLevelNameMaximum) {
    self.call(strcpy, destination, level_name);
  } else {
    self.call_import(Import::BlockMove, level_name, destination, int32_t(kLevelNameMaximum));
    store<uint8_t>(destination + uint32_t(kLevelNameMaximum), 0);
  }
  game.set(net_game_data::difficulty_level, int16_t(control_value(self, dialog, kSetupDifficultyItem) - 1));

  // Value 1 picks the first pair, so the four pairs answer to values 1 to 4. The chosen pair goes
  // into the game data and is also handed to NetSetInitialParameters on this machine.
  int16_t speed = int16_t(control_value(self, dialog, kSetupSpeedItem) - 1);
  Ref<network_speed_entry> speeds{network_speed_table.address};
  game.set(net_game_data::initial_parameter_1, speeds[speed].get(network_speed_entry::first));
  game.set(net_game_data::initial_parameter_2, speeds[speed].get(network_speed_entry::second));
  self.call(NetSetInitialParameters, game.get(net_game_data::initial_parameter_1),
            game.get(net_game_data::initial_parameter_2));
  // The seed is the low 16 bits of the tick count.
  game.set(net_game_data::random_seed, int16_t(s16(self.call_import(Import::TickCount))));

  network_prefs().set(network_preferences_data::network_speed, speed);
  network_prefs().set(network_preferences_data::difficulty_level, game.get(net_game_data::difficulty_level));
  network_prefs().set(network_preferences_data::entry_point, int16_t(control_value(self, dialog, kSetupLevelItem) - 1));
  network_prefs().set(network_preferences_data::game_options, game.get(net_game_data::game_options));
  // The minutes are read again here even when the game is not timed, so the preference follows the
  // text item. A result of zero or less is replaced by the default: 0 minutes is saved as 18000
  // ticks and shows as 10 next time.
  int32_t time_limit = wrap_mul(int32_t(self.call(extract_number_from_text_item, dialog, kSetupMinutesItem)),
                                kTicksPerMinute);
  network_prefs().set(network_preferences_data::time_limit, time_limit > 0 ? time_limit : kDefaultTimeLimit);
  // This is 1 for a kill-limit game as well, so whoever reads it must look at the limit option
  // first.
  network_prefs().set(network_preferences_data::untimed,
                      uint8_t(game.get(net_game_data::game_time) == kUntimedGameTime ? 1 : 0));
  network_prefs().set(network_preferences_data::kill_limit, game.get(net_game_data::kill_limit));
  self.call(write_preferences);
  // Without teams each player's colour serves as the team. This comes after the preferences were
  // set and written, so they keep the team picked in the pop-up.
  if (game.get(net_game_data::game_options) & kOptionNoTeams) {
    player.set(setup_player_info::team, player.get(setup_player_info::color));
  }
}

// check_setup_information(dialog, duration radio) -> true when the entries may be accepted;
// otherwise a beep and the faulty text selected.
VH_ROUTINE(check_setup_information) {
  uint32_t dialog = ctx.r[3];
  int16_t radio = int16_t(s16(ctx.r[4]));
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals locals{frame.local(0)};
  // Holds the number of the first faulty item, or 0 for none, as items count from 1. The tests run
  // in the order minutes, limit, name, levels, and a number is judged only when its own radio
  // button is on: an untimed game may have 0 minutes.
  int16_t fault = 0;
  int16_t minutes = int16_t(s16(self.call(extract_number_from_text_item, dialog, kSetupMinutesItem)));
  if (radio == kSetupTimedItem && minutes <= 0) {
    fault = kSetupMinutesItem;
  } else {
    int16_t limit = int16_t(s16(self.call(extract_number_from_text_item, dialog, kSetupLimitItem)));
    if (radio == kSetupKillLimitItem && limit < 1) {
      fault = kSetupLimitItem;
    } else if (item_text_to_temporary(self, dialog, kSetupNameItem, locals) == 0) {
      fault = kSetupNameItem;
    } else if (offered_levels(self, dialog) == 0) {
      // No level fits the game type: there is nothing to start.
      self.call_import(Import::SysBeep, int16_t(3));
      // There is no text item to select for this fault, so it answers directly instead of going
      // through the common ending.
      ctx.r[3] = 0;
      return;
    }
  }
  if (fault != 0) {
    self.call_import(Import::SysBeep, int16_t(3));
    self.call_import(Import::SelectDialogItemText, dialog, fault, int16_t(0), kSelectAll);
  }
  ctx.r[3] = fault == 0 ? 1 : 0;
}

// game_setup_filter_proc(dialog, event, item hit): the accept button is usable exactly while
// a name is typed (and a level is offered); then the general filter.
VH_ROUTINE(game_setup_filter_proc) {
  uint32_t dialog = ctx.r[3], event = ctx.r[4], item_hit = ctx.r[5];
  Frame<8 + kDialogItemLocalsSize> frame(self);
  uint32_t old_port = frame.local(0), old_device = frame.local(4);
  DialogItemLocals locals{frame.local(8)};
  // The filter runs inside ModalDialog, so it restores the port and device it found before passing
  // the event on.
  self.call_import(Import::GetGWorld, old_port, old_device);
  self.call_import(Import::SetPort, dialog);
  // Worked out again on each pass through the filter, so the button follows the typing and
  // overrides the state other routines gave it. It also refills temporary_string, so no text there
  // survives a ModalDialog call.
  bool usable = item_text_to_temporary(self, dialog, kSetupNameItem, locals) != 0 && offered_levels(self, dialog) != 0;
  self.call(modify_control, dialog, kSetupAccept, usable ? kHiliteActive : kHiliteInactive, kLeaveAsItIs);
  self.call_import(Import::SetGWorld, load<uint32_t>(old_port), load<uint32_t>(old_device));
  ctx.r[3] = u8(self.call(general_filter_proc, dialog, event, item_hit));
}

// fill_in_entry_points(dialog, item, flags, level to keep or -1): the pop-up lists the
// levels whose entry-point flags fit.
VH_ROUTINE(fill_in_entry_points) {
  uint32_t dialog = ctx.r[3];
  int16_t item = int16_t(s16(ctx.r[4]));
  uint32_t flags = ctx.r[5];
  int16_t keep = int16_t(s16(ctx.r[6]));
  Frame<kDialogItemLocalsSize + entry_point::kSize + 4> frame(self);
  DialogItemLocals locals{frame.local(0)};
  uint32_t entry = frame.local(kDialogItemLocalsSize);
  uint32_t index = frame.local(kDialogItemLocalsSize + entry_point::kSize);
  uint32_t menu = self.call(get_popup_menu_handle, dialog, item);
  // Deleting an item renumbers those after it, so removing item 1 until the count is 0 empties the
  // menu.
  while (s16(self.call_import(Import::CountMItems, menu)) != 0) {
    self.call_import(Import::DeleteMenuItem, menu, int16_t(1));
    self.poll();
  }
  // The index is passed by address and the loop never steps it itself: get_indexed_entry_point has
  // to advance it, and its zero answer ends the listing.
  store<int16_t>(index, 0);
  int16_t count = 0, position = -1;
  while (u8(self.call(get_indexed_entry_point, entry, index, flags)) != 0) {
    // AppendMenu gives some characters a special meaning, while SetMenuItemText takes a name
    // literally. So a placeholder is appended first and then renamed. A level with an empty name
    // keeps the placeholder, which keeps menu positions in step with the levels.
    self.call_import(Import::AppendMenu, menu, level_placeholder_text.address);
    ++count;
    uint32_t name = entry + entry_point::level_name.offset;
    // Converts the name in place, so the entry no longer holds a C string; it is filled anew on
    // the next turn.
    self.call_import(Import::c2pstr, name);
    if (load<uint8_t>(name) != 0) self.call_import(Import::SetMenuItemText, menu, count, name);
    // Positions count from 1, like the control's values: a kept level found third gives 3.
    if (load<int16_t>(entry) == keep) position = count;
    self.poll();
  }
  uint32_t control = get_dialog_item(self, dialog, item, locals);
  // The maximum must match the new list before a value is set, because the control confines its
  // value to its range.
  self.call_import(Import::SetControlMaximum, control, count);
  int16_t value = 1;
  if (keep != -1) {
    int16_t current = int16_t(s16(self.call_import(Import::GetControlValue, control)));
    int16_t maximum = int16_t(s16(self.call_import(Import::GetControlMaximum, control)));
    if (current < maximum) value = position;
  }
  self.call_import(Import::SetControlValue, control, value);
  // An empty list leaves nothing to start, so accept is switched off here at once; the dialog's
  // filter applies the same rule afterwards.
  if (s16(self.call_import(Import::CountMItems, menu)) == 0) {
    self.call(modify_control, dialog, kSetupAccept, kHiliteInactive, int16_t(0));
  }
}

// menu_index_to_level_entry(value, flags, entry): the value-th level that fits the flags.
VH_ROUTINE(menu_index_to_level_entry) {
  int16_t value = int16_t(s16(ctx.r[3]));
  uint32_t flags = ctx.r[4], entry = ctx.r[5];
  Frame<4> frame(self);
  uint32_t index = frame.local(0);
  // GetCursor returns a handle, so one load gives the cursor's address that SetCursor wants. The
  // watch shows while the levels are searched.
  self.call_import(Import::SetCursor, load<uint32_t>(self.call_import(Import::GetCursor, kWatchCursor)));
  store<int16_t>(index, 0);
  // Each call overwrites the entry and the last one stays: value 3 makes three calls and leaves
  // the third fitting level. A value of 0 makes none and leaves the entry as it was. The answers
  // are not looked at, so the value must lie within the list for these flags.
  for (int16_t i = 0; i < value; ++i) {
    self.call(get_indexed_entry_point, entry, index, flags);
    self.poll();
  }
  self.call_import(Import::SetCursor, qd.address() + kQdArrow);
}

// setup_dialog_for_game_type(dialog, type): the options and the kill-limit texts of the
// type, and a timed game.
VH_ROUTINE(setup_dialog_for_game_type) {
  uint32_t dialog = ctx.r[3];
  int16_t type = int16_t(s16(ctx.r[4]));
  // A type outside this range leaves the dialog untouched.
  if (type < game_type_kills || type > game_type_tag) return;
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals locals{frame.local(0)};
  self.call(modify_control, dialog, kSetupItem6, kHiliteActive, int16_t(0));
  self.call(modify_control, dialog, kSetupItem7, kHiliteActive, kLeaveAsItIs);
  bool evidence = type == game_type_evidence;
  // The strings come in pairs, the radio button's title and then the label: 2 and 3 for the
  // evidence type, 0 and 1 for the others. Each is put into its item before the shared buffer
  // takes the next.
  self.call(getpstr, temporary_string.address(), kKillLimitStrings, int16_t(evidence ? 2 : 0));
  self.call_import(Import::SetControlTitle, get_dialog_item(self, dialog, kSetupKillLimitItem, locals),
                   temporary_string.address());
  self.call(getpstr, temporary_string.address(), kKillLimitStrings, int16_t(evidence ? 3 : 1));
  self.call_import(Import::SetDialogItemText, get_dialog_item(self, dialog, kSetupLimitLabelItem, locals),
                   temporary_string.address());
  // The timed layout is always the last step, so a caller that wants another duration must set it
  // afterwards.
  self.call(setup_for_timed_game, dialog);
}

// setup_for_timed_game(dialog): the minutes shown, the limit hidden.
VH_ROUTINE(setup_for_timed_game) {
  uint32_t dialog = ctx.r[3];
  self.call_import(Import::HideDialogItem, dialog, kSetupLimitLabelItem);
  self.call_import(Import::HideDialogItem, dialog, kSetupLimitItem);
  self.call_import(Import::ShowDialogItem, dialog, kSetupMinutesItem);
  self.call_import(Import::ShowDialogItem, dialog, kSetupMinutesLabelItem);
  self.call(modify_radio_button_family, dialog, kSetupUntimedItem, kSetupKillLimitItem, kSetupTimedItem);
}

// setup_for_untimed_game(dialog): neither minutes nor limit shown.
VH_ROUTINE(setup_for_untimed_game) {
  uint32_t dialog = ctx.r[3];
  self.call(modify_radio_button_family, dialog, kSetupUntimedItem, kSetupKillLimitItem, kSetupUntimedItem);
  // Hiding the items does not clear their texts, which extraction still reads for the preferences.
  self.call_import(Import::HideDialogItem, dialog, kSetupLimitItem);
  self.call_import(Import::HideDialogItem, dialog, kSetupLimitLabelItem);
  self.call_import(Import::HideDialogItem, dialog, kSetupMinutesItem);
  self.call_import(Import::HideDialogItem, dialog, kSetupMinutesLabelItem);
}

// get_dialog_game_options(dialog) -> the options word of the check boxes.
VH_ROUTINE(get_dialog_game_options) {
  uint32_t dialog = ctx.r[3];
  // Item 7 sets its bit when on, while the teams box and item 6 set theirs when off. With the
  // three boxes on the word is 0x001E; with them off it is 0x048E.
  uint16_t options = kBaseGameOptions;
  if (control_value(self, dialog, kSetupItem7) != 0) options |= kOptionItem7;
  if (control_value(self, dialog, kSetupTeamsItem) == 0) options |= kOptionNoTeams;
  if (control_value(self, dialog, kSetupItem6) == 0) options |= kOptionItem6Off;
  ctx.r[3] = uint32_t(int32_t(int16_t(options)));
}

// set_dialog_game_options(dialog, options): the check boxes of the options word.
VH_ROUTINE(set_dialog_game_options) {
  uint32_t dialog = ctx.r[3];
  uint16_t options = uint16_t(ctx.r[4]);
  // The reverse of get_dialog_game_options, with the same two inverted boxes: 0x041E turns item 7
  // on, teams off and item 6 on. Other bits are ignored here, the limit option among them, which
  // the duration buttons show instead.
  self.call(modify_control, dialog, kSetupItem7, kLeaveAsItIs, int16_t(options & kOptionItem7 ? 1 : 0));
  self.call(modify_control, dialog, kSetupTeamsItem, kLeaveAsItIs, int16_t(options & kOptionNoTeams ? 0 : 1));
  self.call(modify_control, dialog, kSetupItem6, kLeaveAsItIs, int16_t(options & kOptionItem6Off ? 0 : 1));
}

// get_game_duration_radio(dialog) -> the duration radio button that is on (0 when none is).
VH_ROUTINE(get_game_duration_radio) {
  uint32_t dialog = ctx.r[3];
  int16_t chosen = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    // The table holds three half-words, hence the step of 2 bytes; the first button found on ends
    // the search.
    int16_t item = load<int16_t>(duration_radio_items.address + 2 * i);
    if (control_value(self, dialog, item) != 0) {
      chosen = item;
      break;
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(chosen));
}

// get_dialog_control_value(dialog, item) -> the value of the item's control.
VH_ROUTINE(get_dialog_control_value) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals locals{frame.local(0)};
  uint32_t control = get_dialog_item(self, ctx.r[3], s16(ctx.r[4]), locals);
  // The control's 16-bit value is sign-extended to fill the result register.
  ctx.r[3] = uint32_t(int32_t(int16_t(s16(self.call_import(Import::GetControlValue, control)))));
}
