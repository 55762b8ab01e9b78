// Beginning and ending a game: the game information, player starts and entry point of a
// new game (local, network, or at the level the application names), the switch to the game
// view and the playing state, starting from a saved game, the network dialogs, the end of a
// game, and the preferences dialog with the screen settings it changed.
#include <algorithm>
#include <cstring>

#include "game/shell/main_menu.h"

namespace game {
namespace {
Ref<game_state_data> gs() { return game_state_record(); }

// A length-prefixed name copied into a start as a C string. The start's slot holds 34
// bytes, so a longer name is cut to 32 characters rather than spill into the next start.
void copy_start_name(Ref<player_start_data> start, uint32_t pascal_name) {
  uint32_t length = std::min<uint32_t>(load<uint8_t>(pascal_name), kStartNameLength);
  uint32_t to = start.address + player_start_data::name.offset;
  for (uint32_t i = 0; i < length; ++i) store<uint8_t>(to + i, load<uint8_t>(pascal_name + 1 + i));
  store<uint8_t>(to + length, 0);
}
}  // namespace
}  // namespace game

// begin_game(kind, cheat) -> Boolean: true when the game started. A local game with the
// cheat flag first asks for its level; cancelling starts nothing.
VH_ROUTINE(begin_game) {
  Frame<kBeginFrameSize> frame(self);
  int16_t kind = int16_t(s16(ctx.r[3]));
  bool cheat = u8(ctx.r[4]) != 0;
  Ref<game_information_data> information{frame.local(kBeginInformation)};
  Ref<player_start_data> starts{frame.local(kBeginStarts)};
  Ref<entry_point> entry{frame.local(kBeginEntry)};
  std::memset(guest_span(starts.address, kBeginStartsSize), 0, kBeginStartsSize);

  int16_t player_count;
  uint8_t networked;
  if (kind == kNetworkGame) {
    player_count = int16_t(s16(self.call(NetGetNumberOfPlayers)));
    networked = 1;
    Ref<net_game_parameters> game{self.call(NetGetGameData)};
    information.set(game_information_data::time_limit, int32_t(game.get(net_game_parameters::time_limit)));
    information.set(game_information_data::game_type, game.get(net_game_parameters::game_type));
    information.set(game_information_data::game_options, game.get(net_game_parameters::game_options));
    information.set(game_information_data::kill_limit, game.get(net_game_parameters::kill_limit));
    information.set(game_information_data::random_seed, game.get(net_game_parameters::random_seed));
    information.set(game_information_data::difficulty_level, game.get(net_game_parameters::difficulty_level));
    entry.set(entry_point::level_number, game.get(net_game_parameters::entry_level));
    // The count comes from the network; only eight starts exist, and new_game reads as
    // many starts as it is told of.
    player_count = std::min<int16_t>(player_count, kMaximumPlayerStarts);
    for (int16_t n = 0; n < player_count; ++n) {
      Ref<net_player_information> player{self.call(NetGetPlayerData, n)};
      Ref<player_start_data> start = starts[n];
      start.set(player_start_data::team, player.get(net_player_information::team));
      start.set(player_start_data::identifier, int16_t(s16(self.call(NetGetPlayerIdentifier, n))));
      start.set(player_start_data::color, player.get(net_player_information::color));
      copy_start_name(start, player.address + net_player_information::name.offset);
      self.poll();
    }
  } else if (kind == kLocalGame || kind == kAboutLevelGame) {
    player_count = 1;
    networked = 0;
    information.set(game_information_data::time_limit, kLocalTimeLimit);
    information.set(game_information_data::game_type, 0);
    information.set(game_information_data::game_options, kLocalGameOptions);
    information.set(game_information_data::kill_limit, 0);
    information.set(game_information_data::random_seed, uint16_t(self.call_import(Import::TickCount)));
    if (kind == kLocalGame) {
      information.set(game_information_data::difficulty_level, int16_t(s16(self.call(get_difficulty_level))));
      int16_t level = 0;
      if (cheat) {
        level = int16_t(s16(self.call(get_level_number_from_user)));
        if (level == -1) {
          ctx.r[3] = 0;
          return;
        }
      }
      entry.set(entry_point::level_number, level);
    } else {
      information.set(game_information_data::difficulty_level, kAboutLevelDifficulty);
      entry.set(entry_point::level_number, int16_t(s16(self.call(GetAboutLevelNumber))));
    }
    Ref<player_start_data> start = starts[0];
    start.set(player_start_data::team, 1);
    start.set(player_start_data::identifier, 0);
    Ref<player_preferences_data> preferences{player_preferences.get()};
    // The fetch takes the colour as the file has it; one that names no player colour would
    // index the overhead map's and the shapes' colour tables past their ends, so the game
    // starts with the default record's colour instead.
    const int16_t color = preferences.get(player_preferences_data::color);
    start.set(player_start_data::color, color >= 0 && color < kPlayerPreferenceColors ? color : int16_t(0));
    copy_start_name(start, preferences.address + player_preferences_data::name.offset);
  } else {
    // No other kind of game exists: nothing is started.
    ctx.r[3] = 0;
    return;
  }
  // new_game copies all 18 bytes into the world's record (and every machine of a network
  // game does): the four the kinds leave unused are zero, never leftovers of the stack.
  for (uint32_t i = 0; i < 4; ++i) information.set(game_information_data::reserved, i, 0);
  entry.set(entry_point::level_name, 0, 0);

  self.call(interface_fade_out, true);
  if (kind != kNetworkGame && kind != kAboutLevelGame) {
    self.call(DisplayPrologue);
    self.call(try_and_display_chapter_screen,
              int16_t(entry.get(entry_point::level_number) + kChapterPictureNumberBase), false);
  }
  bool ok = u8(self.call(new_game, player_count, networked, information.address, starts.address, entry.address)) != 0;
  if (!ok) {
    self.call(show_cursor);
    if (kind == kNetworkGame) self.call(exit_networking);
    else self.call(display_loading_map_error);
    self.call(display_main_menu);
    self.call(set_game_error, int16_t(0), int16_t(0));
  } else {
    self.call(start_game, kind, false);
  }
  ctx.r[3] = ok ? 1 : 0;
}

// start_game(controller, changing level): the game view faded in, then the playing state.
VH_ROUTINE(start_game) {
  int16_t controller = int16_t(s16(ctx.r[3]));
  bool changing_level = u8(ctx.r[4]) != 0;
  self.call(toggle_menus, true);
  self.call(enter_screen);
  self.call(validate_world_window);
  self.call(FadeInGameScreen);
  gs().set(game_state_data::state, game_state_playing);
  gs().set(game_state_data::current_screen, 0);
  gs().set(game_state_data::phase, kPlayingPhase);
  gs().set(game_state_data::last_ticks, self.call_import(Import::TickCount));
  gs().set(game_state_data::controller, controller);
  gs().set(game_state_data::cleared, 0);
  // A level change has switched the keyboard controller on itself.
  if (!changing_level) self.call(set_keyboard_controller_status, true);
}

// load_and_start_game(spec) -> Boolean: a saved game, played as a local game at the
// current difficulty preference.
VH_ROUTINE(load_and_start_game) {
  uint32_t spec = ctx.r[3];
  self.call(interface_fade_out, true);
  bool ok = u8(self.call(load_game_from_file, spec)) != 0;
  if (!ok) {
    self.call(show_cursor);
  } else {
    int16_t difficulty = int16_t(s16(self.call(get_difficulty_level)));
    world().set(world_state_data::difficulty_level, difficulty);
    self.call(start_game, kLocalGame, false);
  }
  ctx.r[3] = ok ? 1 : 0;
}

// The load command of the main menu.
VH_ROUTINE(handle_load_game) {
  Frame<fs_spec::kSize> frame(self);
  uint32_t spec = frame.local(0);
  bool started = false;
  self.call(force_system_colors);
  if (u8(self.call(choose_saved_game_to_load, spec)) != 0) {
    self.call(mark_collection, kMenuCollection, false);
    started = u8(self.call(load_and_start_game, spec)) != 0;
    if (!started) {
      self.call(force_system_colors);
      self.call(display_loading_map_error);
    }
  }
  if (!started) self.call(display_main_menu);
}

// handle_network_game(gather): the gather or join dialog, then the network game.
VH_ROUTINE(handle_network_game) {
  bool gather = u8(ctx.r[3]) != 0;
  self.call(force_system_colors);
  gs().set(game_state_data::state, game_state_network_dialogs);
  bool ok = u8(self.call(gather ? network_gather : network_join)) != 0;
  if (ok) {
    self.call(mark_collection, kMenuCollection, false);
    self.call(begin_game, kNetworkGame, false);
  } else {
    self.call(display_main_menu);
  }
}

// finish_game(to menu): the level left and everything of the game released; a network game
// shows its statistics. With false the caller shows what comes next.
VH_ROUTINE(finish_game) {
  bool to_menu = u8(ctx.r[3]) != 0;
  self.call(set_keyboard_controller_status, false);
  self.call(toggle_menus, false);
  self.call(set_fade_effect, int16_t(-1));
  self.call(exit_screen);
  int16_t controller = gs().get(game_state_data::controller);
  if (controller == 0 || controller == 1) self.call(CloseOpenScreenItem);
  self.call(leaving_map, true);
  self.call(free_and_unlock_memory);
  self.call(unload_all_collections);
  self.call(unload_all_sounds);
  if (gs().get(game_state_data::controller) == kNetworkGame) {
    self.call(NetUnSync);
    gs().set(game_state_data::state, game_state_network_dialogs);
    self.call(force_system_colors);
    self.call(display_net_game_stats);
    self.call(exit_networking);
  }
  if (to_menu) self.call(display_main_menu);
}

// The first frame of a game, faded in from black.
VH_ROUTINE(FadeInGameScreen) {
  self.call(full_fade, int16_t(0), interface_color_table.get());
  if (u8(self.call(game_window_is_full_screen)) == 0) self.call(draw_panels);
  self.call(validate_world_window);
  self.call(render_screen, int16_t(-1));
  self.call(full_fade, int16_t(1), interface_color_table.get());
}

// The preferences dialog, then the screen settings it changed: another monitor, depth or
// acceleration sets the screen up anew; any other change of the mode is applied to it.
VH_ROUTINE(do_preferences) {
  Frame<kGraphicsPreferencesCompared + 2> frame(self);
  uint32_t saved = frame.local(0);
  std::memcpy(guest_span(saved, kGraphicsPreferencesCompared), guest_span(graphics_preferences.get(), kGraphicsPreferencesCompared),
              kGraphicsPreferencesCompared);
  self.call(handle_preferences);
  uint32_t record = graphics_preferences.get();
  bool same_screen =
      u8(self.call(EqualGDSpec, record + kGraphicsPreferencesDeviceSpec, saved + kGraphicsPreferencesDeviceSpec)) != 0;
  if (same_screen) {
    record = graphics_preferences.get();
    Ref<screen_mode_data> now{record}, before{saved};
    same_screen = now.get(screen_mode_data::bit_depth) == before.get(screen_mode_data::bit_depth) &&
                  now.get(screen_mode_data::acceleration) == before.get(screen_mode_data::acceleration);
  }
  if (same_screen) {
    if (self.call(memcmp, graphics_preferences.get(), saved, screen_mode_data::kSize) != 0)
      self.call(change_screen_mode, graphics_preferences.get(), false);
  } else {
    self.call(paint_window_black);
    self.call(initialize_screen, graphics_preferences.get());
  }
}
