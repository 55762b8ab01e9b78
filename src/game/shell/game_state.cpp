// The shell's state machine: the state record, the idle step that counts the phase down and
// runs each state's action (and, while playing, the world and the frame), requests made
// while playing, pausing, and the level change.
#include "game/shell/shell.h"

namespace game {
namespace {
constexpr int32_t kRevertPhase = 450;
constexpr int16_t kChapterPictureBase = 1500;

// Idle actions, by their code addresses.
constexpr uint32_t kIdleNextScreen = 0x0100D35C;
constexpr uint32_t kIdleMenuAnimation = 0x0100D364;
constexpr uint32_t kIdleMainMenu = 0x0100D36C;
constexpr uint32_t kIdleFinishGame = 0x0100D374;
constexpr uint32_t kIdleDebugMessage = 0x0100D398;
constexpr uint32_t kIdleRevert = 0x0100D3A8;
constexpr uint32_t kIdleEpilogue = 0x0100D40C;
constexpr uint32_t kIdleRestartPhase = 0x0100D41C;
constexpr uint32_t kIdleNothing = 0x0100D430;

// Transition cases of requests made while playing.
constexpr uint32_t kToFinishing = 0x0100D6F8;
constexpr uint32_t kFinishToMenu = 0x0100D70C;
constexpr uint32_t kFinishToQuitScreens = 0x0100D718;
constexpr uint32_t kToGameOver = 0x0100D728;
constexpr uint32_t kToRequestA = 0x0100D73C;
constexpr uint32_t kToRequestB = 0x0100D74C;
constexpr uint32_t kIgnoreRequest = 0x0100D760;

Ref<game_state_data> state_gs() { return game_state_record(); }
}  // namespace
}  // namespace game

VH_ROUTINE(initialize_game_state) {
  state_gs().set(game_state_data::state, game_state_introduction);
  state_gs().set(game_state_data::controller, 0);
  state_gs().set(game_state_data::cleared, 0);
  state_gs().set(game_state_data::current_screen, 0);
  state_gs().set(game_state_data::destination_argument, 0);
  state_gs().set(game_state_data::background_suppressed, 1);
  self.call(toggle_menus, false);
  self.call(display_introduction);
}

// The body behind the frame hook: count the phase in game ticks of 1/30 s, run the state's
// action when it runs out, then advance the world and draw (playing) or the interface fade.
VH_ROUTINE_BODY(idle_game_state) {
  uint32_t now = self.call_import(Import::TickCount);
  // Only 16 bits and a sign survive: a very long gap lengthens the phase.
  int32_t elapsed = s16((now - state_gs().get(game_state_data::last_ticks)) >> 1);
  if (elapsed != 0 || state_gs().get(game_state_data::phase) == 0) {
    if (state_gs().get(game_state_data::phase) != kPhaseNever)
      state_gs().set(game_state_data::phase, wrap_sub(state_gs().get(game_state_data::phase), elapsed));
    if (state_gs().get(game_state_data::phase) <= 0) {
      uint32_t state = uint32_t(s16(self.call(get_game_state)));
      if (state <= 15) {
        uint32_t target = idle_action_table.entry(state);
        switch (target) {
          case kIdleNextScreen:
            self.call(next_game_screen);
            break;
          case kIdleMenuAnimation:
            self.call(DoMenuScreenAnimation);
            break;
          case kIdleMainMenu:
            self.call(display_main_menu);
            break;
          case kIdleFinishGame:
            if (uint32_t(int32_t(state_gs().get(game_state_data::controller))) <= 3) self.call(finish_game, true);
            break;
          case kIdleDebugMessage:
            self.call(dprintf, idle_debug_message.address);
            break;
          case kIdleRevert:
            if (state_gs().get(game_state_data::controller) == 2) {
              self.call(finish_game, true);
            } else if (u8(self.call(revert_game)) != 0) {
              state_gs().set(game_state_data::state, game_state_playing);
              state_gs().set(game_state_data::phase, kRevertPhase);
              state_gs().set(game_state_data::last_ticks, self.call_import(Import::TickCount));
              self.call(update_interface, int16_t(-1));
            } else {
              self.call(display_loading_map_error);
              self.call(finish_game, true);
            }
            break;
          case kIdleEpilogue:
            self.call(finish_game, false);
            self.call(display_epilogue);
            break;
          case kIdleRestartPhase:
            state_gs().set(game_state_data::phase, kRevertPhase);
            state_gs().set(game_state_data::last_ticks, self.call_import(Import::TickCount));
            break;
          case kIdleNothing:
            break;
          default:
            self.dispatch(target);
            return;
        }
      }
    }
    state_gs().set(game_state_data::last_ticks, self.call_import(Import::TickCount));
  }
  if (state_gs().get(game_state_data::state) == game_state_playing) {
    // Nothing runs or is drawn while the keyboard controller is off (paused).
    if (u8(self.call(get_keyboard_controller_status)) != 0) {
      int16_t ticks = int16_t(s16(self.call(update_world)));
      if (ticks != 0) self.call(render_screen, ticks);
    }
  } else {
    self.call(update_interface_fades);
  }
}

// set_game_state(request): outside play the request is the new state; during play
// requests 4..13 go through the transition table and others are ignored.
VH_ROUTINE(set_game_state) {
  int16_t request = int16_t(s16(ctx.r[3]));
  if (state_gs().get(game_state_data::state) != game_state_playing) {
    state_gs().set(game_state_data::state, request);
    return;
  }
  if (request < 4 || request > 13) return;
  uint32_t target = playing_transition_table.entry(uint32_t(request - 4));
  switch (target) {
    case kToFinishing:
      state_gs().set(game_state_data::state, game_state_finishing);
      state_gs().set(game_state_data::phase, 0);
      break;
    case kFinishToMenu:
      self.call(finish_game, true);
      break;
    case kFinishToQuitScreens:
      self.call(finish_game, false);
      self.call(display_quit_screens);
      break;
    case kToGameOver:
      state_gs().set(game_state_data::state, game_state_game_over);
      state_gs().set(game_state_data::phase, 0);
      break;
    case kToRequestA:
    case kToRequestB:
      state_gs().set(game_state_data::state, request);
      state_gs().set(game_state_data::phase, 0);
      break;
    case kIgnoreRequest:
      break;
    default:
      self.dispatch(target);
      return;
  }
}

VH_ROUTINE(get_game_state) { ctx.r[3] = uint32_t(int32_t(state_gs().get(game_state_data::state))); }

VH_ROUTINE(get_game_controller) { ctx.r[3] = uint32_t(int32_t(state_gs().get(game_state_data::controller))); }

// The current state's idle action runs at the next idle.
VH_ROUTINE(force_game_state_change) { state_gs().set(game_state_data::phase, 0); }

VH_ROUTINE(player_controlling_game) { ctx.r[3] = 1; }

VH_ROUTINE(pause_game) {
  self.call(stop_fade);
  self.call(darken_world_window);
  self.call(pause_music, true);
  self.call(set_keyboard_controller_status, false);
}

VH_ROUTINE(resume_game) {
  self.call(validate_world_window);
  self.call(pause_music, false);
  self.call(set_keyboard_controller_status, true);
}

// set_change_level_destination(level, argument): performed by the next check_level_change.
VH_ROUTINE(set_change_level_destination) {
  state_gs().set(game_state_data::current_screen, int16_t(s16(ctx.r[3])));
  state_gs().set(game_state_data::destination_argument, int16_t(s16(ctx.r[4])));
}

// check_level_change() -> 1 when a pending level change (state 13) was performed.
VH_ROUTINE(check_level_change) {
  if (state_gs().get(game_state_data::state) != game_state_changing_level) {
    ctx.r[3] = 0;
    return;
  }
  self.call(transfer_to_new_level, state_gs().get(game_state_data::current_screen),
            state_gs().get(game_state_data::destination_argument));
  ctx.r[3] = 1;
}

// transfer_to_new_level(level, argument): leaves the level for another and plays on, or
// reports the failure and ends the game.
VH_ROUTINE(transfer_to_new_level) {
  Frame<entry_point::kSize> frame(self);
  int16_t level = int16_t(s16(ctx.r[3])), argument = int16_t(s16(ctx.r[4]));
  Ref<entry_point> entry{frame.local(0)};
  entry.set(entry_point::level_number, level);
  entry.set(entry_point::return_tag, argument);
  bool ok = true;
  if (game_is_networked.get() != 0 && u8(self.call(NetUnSync)) == 0) {
    self.call(set_game_error, error_type_game, error_network_level_change_failed);
    ok = false;
  }
  if (ok) {
    self.call(set_keyboard_controller_status, false);
    if (game_is_networked.get() == 0)
      self.call(try_and_display_chapter_screen, int16_t(level + kChapterPictureBase), false);
    ok = u8(self.call(goto_level, entry.address, false)) != 0;
    self.call(set_keyboard_controller_status, true);
  }
  if (ok) {
    self.call(start_game, state_gs().get(game_state_data::controller), true);
  } else {
    self.call(display_loading_map_error);
    self.call(finish_game, true);
  }
}

VH_ROUTINE(suppress_background_events) { ctx.r[3] = state_gs().get(game_state_data::background_suppressed); }

// toggle_suppression_of_background_tasks() -> the new setting.
VH_ROUTINE(toggle_suppression_of_background_tasks) {
  uint8_t now = state_gs().get(game_state_data::background_suppressed) == 0 ? 1 : 0;
  state_gs().set(game_state_data::background_suppressed, now);
  ctx.r[3] = now;
}

// Redraws the picture of the current screen of the state's picture sequence.
VH_ROUTINE(update_interface_display) {
  int16_t state = state_gs().get(game_state_data::state);
  Ref<screen_sequence> sequence = Ref<screen_sequence>{screen_sequences.address}[state];
  int16_t picture = int16_t(sequence.get(screen_sequence::first_picture) + state_gs().get(game_state_data::current_screen));
  self.call(draw_full_screen_pict_resource_from_images, picture);
}

VH_ROUTINE(exit_networking) { self.call(NetExit); }
