// The interface screens: picture sequences of the images file shown one after another
// (introduction, prologue, credits, quit screens), the chapter screens and epilogue of the
// scenario file with their sounds, the interface fade that brings a picture in while the
// event loop runs, the blocking fade to black, the loading alert and the system colours
// put back before a dialog.
#include <cstring>

#include "game/shell/images.h"

namespace game {
namespace {

constexpr int16_t kScreensFatalStrings = 128, kNoMenuAfterSequenceMessage = 14;
constexpr int16_t kMapChangeFailedMessage = 27, kLevelChangeFailedMessage = 28, kGameErrorMessage = 17,
                  kSystemErrorMessage = 18, kDamagedMapMessage = 23;
constexpr int16_t kInterfaceBlack = 16;
constexpr int16_t kChapterScreenTicks = 120;
constexpr int16_t kMusicFadeTicks = 30;

Ref<game_state_data> screens_gs() { return game_state_record(); }
Ref<screen_sequence> sequence_of(int32_t state) { return Ref<screen_sequence>{screen_sequences.address}[state]; }

// The phase of a picture: the sequence's ticks from now.
void start_phase(Routine& self, int32_t ticks) {
  screens_gs().set(game_state_data::phase, ticks);
  screens_gs().set(game_state_data::last_ticks, self.call_import(Import::TickCount));
}

// A fade started on a table of its own that never ends by itself is ended at once at its
// final strength, as full_fade does, instead of being waited for.
bool fade_never_ends(Routine& self) {
  if ((current_fade_state().get(fade_state::flags) & kFadeActive) == 0) return false;
  Ref<fade_definition> def{self.call(get_fade_definition, current_fade_state().get(fade_state::type))};
  return def.get(fade_definition::period) == kFadePeriodForever;
}

}  // namespace
}  // namespace game

// display_introduction(): the introduction movie, or else the introduction's pictures, or
// the main menu when there are none.
VH_ROUTINE(display_introduction) {
  self.call(hide_cursor);
  self.call(paint_window_black);
  self.call(mark_collection, int16_t(0), true);
  self.call(load_collections);
  self.call(mark_collection, int16_t(0), false);
  screens_gs().set(game_state_data::state, game_state_introduction);
  if (u8(self.call(show_movie, int16_t(0), true)) != 0) {
    // The next idle ends the sequence.
    screens_gs().set(game_state_data::current_screen, sequence_of(game_state_introduction).get(screen_sequence::picture_count));
    start_phase(self, 0);
    return;
  }
  screens_gs().set(game_state_data::current_screen, 0);
  if (sequence_of(game_state_introduction).get(screen_sequence::picture_count) > 0) {
    start_phase(self, sequence_of(game_state_introduction).get(screen_sequence::ticks_per_picture));
    self.call(display_screen, sequence_of(game_state_introduction).get(screen_sequence::first_picture));
  } else {
    self.call(display_main_menu);
  }
}

// DisplayPrologue(): the prologue movie, or its pictures, waited through before returning.
VH_ROUTINE(DisplayPrologue) {
  if (u8(self.call(show_movie, int16_t(1), false)) != 0) return;
  if (sequence_of(game_state_prologue).get(screen_sequence::picture_count) <= 0) return;
  screens_gs().set(game_state_data::state, game_state_prologue);
  screens_gs().set(game_state_data::current_screen, 0);
  start_phase(self, sequence_of(game_state_prologue).get(screen_sequence::ticks_per_picture));
  self.call(display_screen, sequence_of(game_state_prologue).get(screen_sequence::first_picture));
  self.call(full_fade, int16_t(2), picture_clut.get());
  self.call(wait_for_click_or_keypress, sequence_of(game_state_prologue).get(screen_sequence::ticks_per_picture));
}

VH_ROUTINE(display_credits) {
  screens_gs().set(game_state_data::state, game_state_credits);
  screens_gs().set(game_state_data::current_screen, 0);
  screens_gs().set(game_state_data::controller, 0);
  screens_gs().set(game_state_data::cleared, 0);
  start_phase(self, sequence_of(game_state_credits).get(screen_sequence::ticks_per_picture));
  self.call(display_screen, sequence_of(game_state_credits).get(screen_sequence::first_picture));
}

// display_quit_screens(): the quit pictures, or the end of the program when there are none.
VH_ROUTINE(display_quit_screens) {
  screens_gs().set(game_state_data::state, game_state_quit_screens);
  screens_gs().set(game_state_data::current_screen, 0);
  if (sequence_of(game_state_quit_screens).get(screen_sequence::picture_count) > 0) {
    screens_gs().set(game_state_data::controller, 0);
    screens_gs().set(game_state_data::cleared, 0);
    start_phase(self, sequence_of(game_state_quit_screens).get(screen_sequence::ticks_per_picture));
    self.call(display_screen, sequence_of(game_state_quit_screens).get(screen_sequence::first_picture));
    return;
  }
  self.call(interface_fade_out, false);
  screens_gs().set(game_state_data::phase, 0);
  self.call(next_game_screen);
}

// display_epilogue(): the epilogue movie then the menu, or the epilogue's chapter screen.
VH_ROUTINE(display_epilogue) {
  if (u8(self.call(show_movie, int16_t(2), false)) != 0) {
    self.call(display_main_menu);
    return;
  }
  screens_gs().set(game_state_data::state, game_state_epilogue);
  screens_gs().set(game_state_data::phase, 0);
  screens_gs().set(game_state_data::current_screen, 0);
  screens_gs().set(game_state_data::last_ticks, self.call_import(Import::TickCount));
  self.call(hide_cursor);
  self.call(try_and_display_chapter_screen, kEpiloguePicture, true);
  self.call(show_cursor);
}

// next_game_screen(): the next picture of the state's sequence; after the last, the menu
// (or the end of the program after the quit screens).
VH_ROUTINE(next_game_screen) {
  self.call(stop_interface_fade);
  screens_gs().set(game_state_data::current_screen, int16_t(screens_gs().get(game_state_data::current_screen) + 1));
  const int16_t state = screens_gs().get(game_state_data::state);
  if (screens_gs().get(game_state_data::current_screen) < sequence_of(state).get(screen_sequence::picture_count)) {
    start_phase(self, sequence_of(state).get(screen_sequence::ticks_per_picture));
    self.call(display_screen, sequence_of(screens_gs().get(game_state_data::state)).get(screen_sequence::first_picture));
    return;
  }
  switch (state) {
    case game_state_quit_screens:
      self.call(interface_fade_out, true);
      screens_gs().set(game_state_data::state, game_state_quitting);
      break;
    case game_state_main_menu:
      self.call(alert_user, int16_t(0), kScreensFatalStrings, kNoMenuAfterSequenceMessage, int16_t(0));
      break;
    default:
      self.call(interface_fade_out, false);
      self.call(display_main_menu);
      break;
  }
}

// display_screen(first): picture first + current_screen faded in with its own colours;
// a picture that is missing (or has no colour table) is skipped.
VH_ROUTINE(display_screen) {
  const int16_t picture = int16_t(s16(ctx.r[3]) + screens_gs().get(game_state_data::current_screen));
  const uint32_t handle = self.call(get_picture_resource_from_images, picture);
  if (handle != 0) self.call_import(Import::ReleaseResource, handle);
  bool shown = false;
  if (handle != 0) {
    self.call(stop_interface_fade);
    self.call(interface_fade_out, false);
    picture_clut.set(self.call(calculate_picture_clut, picture));
    picture_clut_depth.set(interface_bit_depth.get());
    if (picture_clut.get() != 0) {
      if (interface_bit_depth.get() == 8) self.call(assert_world_color_table, picture_clut.get(), uint32_t(0));
      self.call(full_fade, int16_t(0), picture_clut.get());
      self.call(draw_full_screen_pict_resource_from_images, picture);
      self.call(start_interface_fade, int16_t(2), picture_clut.get());
      shown = true;
    }
  }
  if (!shown) self.call(next_game_screen);
}

// try_and_display_chapter_screen(picture, wait): the scenario's picture (scrolled when it
// is larger than the window) with its sound, until a click or key, or 120 ticks unless
// waiting for the player.
VH_ROUTINE(try_and_display_chapter_screen) {
  Frame<4> frame(self);
  const uint32_t channel = frame.local(0);
  const int16_t picture = int16_t(s16(ctx.r[3]));
  const bool wait = u8(ctx.r[4]) != 0;
  self.call(interface_fade_out, true);
  const uint32_t handle = self.call(get_picture_resource_from_scenario, picture);
  if (handle == 0) return;
  self.call_import(Import::ReleaseResource, handle);
  self.call(free_and_unlock_memory);
  picture_clut.set(self.call(calculate_picture_clut, picture));
  picture_clut_depth.set(interface_bit_depth.get());
  if (picture_clut.get() == 0) return;
  if (interface_bit_depth.get() == 8) self.call(assert_world_color_table, picture_clut.get(), uint32_t(0));
  self.call(full_fade, int16_t(0), picture_clut.get());
  self.call(draw_full_screen_pict_resource_from_scenario, picture);
  const uint32_t sound = self.call(get_sound_resource_from_scenario, picture);
  store<uint32_t>(channel, 0);
  if (sound != 0) {
    const int16_t error =
        int16_t(s16(self.call_import(Import::SndNewChannel, channel, int16_t(0), uint32_t(0), uint32_t(0))));
    if (error == 0) {
      self.call_import(Import::SndPlay, load<uint32_t>(channel), sound, true);
    } else {
      store<uint32_t>(channel, 0);
    }
  }
  self.call(full_fade, int16_t(2), picture_clut.get());
  self.call(scroll_full_screen_pict_resource_from_scenario, picture, wait);
  self.call(wait_for_click_or_keypress, wait ? int32_t(-1) : int32_t(kChapterScreenTicks));
  self.call(interface_fade_out, false);
  if (load<uint32_t>(channel) != 0) self.call_import(Import::SndDisposeChannel, load<uint32_t>(channel), true);
  if (sound != 0) self.call_import(Import::ReleaseResource, sound);
}

// display_loading_map_error(): the warning for the pending error, which is then cleared.
VH_ROUTINE(display_loading_map_error) {
  Frame<2> frame(self);
  const uint32_t type = frame.local(0);
  const int16_t code = int16_t(s16(self.call(get_game_error, type)));
  int16_t message = kSystemErrorMessage;
  if (load<int16_t>(type) == error_type_game) {
    message = code == error_network_map_change_failed     ? kMapChangeFailedMessage
              : code == error_network_level_change_failed ? kLevelChangeFailedMessage
              : code == error_damaged_level               ? kDamagedMapMessage
                                                          : kGameErrorMessage;
  }
  self.call(alert_user, int16_t(1), kScreensFatalStrings, message, code);
  self.call(set_game_error, int16_t(0), int16_t(0));
}

// force_system_colors(): the screen faded out and, on an 8-bit interface, the system's
// standard colours put on the device (skipped when there is no room for the table).
VH_ROUTINE(force_system_colors) {
  self.call(interface_fade_out, true);
  if (interface_bit_depth.get() != 8) return;
  const uint32_t ctab = self.call_import(Import::GetCTable, int16_t(8));
  const uint32_t table = self.call_import(Import::NewPtr, color_table::kSize);
  if (table != 0 && ctab != 0) self.call(build_color_table, table, ctab);
  if (ctab != 0) self.call_import(Import::DisposeCTable, ctab);
  if (table == 0) return;
  if (ctab != 0) self.call(assert_world_color_table, table, uint32_t(0));
  self.call_import(Import::DisposePtr, table);
}

VH_ROUTINE(paint_window_black) {
  self.call(_set_port_to_screen_window);
  self.call(_erase_screen, kInterfaceBlack);
  self.call(_restore_port);
}

VH_ROUTINE(DisposePictureCLUT) {
  if (picture_clut.get() == 0) return;
  self.call_import(Import::DisposePtr, picture_clut.get());
  picture_clut.set(0);
}

// interface_fade_out(fade music): the screen faded to black (and the music out) before
// this returns; the picture's colour table is disposed of.
VH_ROUTINE(interface_fade_out) {
  const bool fade_music = u8(ctx.r[3]) != 0;
  const uint32_t table = picture_clut.get() != 0 ? picture_clut.get() : interface_color_table.get();
  self.call(hide_cursor);
  const uint32_t working = self.call_import(Import::NewPtr, color_table::kSize);
  if (fade_music) self.call(fade_out_music, kMusicFadeTicks);
  if (working != 0) {
    self.call(explicit_start_fade, int16_t(3), table, working);
    for (;;) {
      if (fade_never_ends(self)) {
        self.call(stop_fade);
        break;
      }
      if (u8(self.call(update_fades)) == 0) break;
      self.call(music_idle_proc);
      self.poll();
    }
    self.call_import(Import::DisposePtr, working);
  }
  if (fade_music) {
    while (u8(self.call(music_playing)) != 0) {
      self.call(music_idle_proc);
      self.poll();
    }
  }
  self.call(paint_window_black);
  self.call(full_fade, int16_t(4), table);
  self.call(DisposePictureCLUT);
}

// start_interface_fade(type, source): a fade on a copy of the source table that the idle
// loop advances; none when there is no room for the copy.
VH_ROUTINE(start_interface_fade) {
  const int16_t type = int16_t(s16(ctx.r[3]));
  const uint32_t source = ctx.r[4];
  self.call(hide_cursor);
  interface_fade_table.set(self.call_import(Import::NewPtr, color_table::kSize));
  if (interface_fade_table.get() == 0) return;
  std::memmove(guest_span(interface_fade_table.get(), color_table::kSize), guest_span(source, color_table::kSize),
               color_table::kSize);
  interface_fade_active.set(1);
  self.call(explicit_start_fade, type, source, interface_fade_table.get());
}

VH_ROUTINE(stop_interface_fade) {
  if (interface_fade_active.get() != 0) {
    self.call(stop_fade);
    self.call_import(Import::DisposePtr, interface_fade_table.get());
    interface_fade_active.set(0);
  }
  // The picture's colours go back on an 8-bit device; with no picture on screen (the menu)
  // there is no table to read.
  if (interface_bit_depth.get() == 8 && picture_clut.get() != 0)
    self.call(assert_world_color_table, picture_clut.get(), uint32_t(0));
  if (screens_gs().get(game_state_data::state) == game_state_main_menu) self.call(show_cursor);
}

VH_ROUTINE(update_interface_fades) {
  if (interface_fade_active.get() != 0 && u8(self.call(update_fades)) == 0) self.call(stop_interface_fade);
}

VH_ROUTINE(interface_fade_finished) { ctx.r[3] = self.call(fade_finished); }
