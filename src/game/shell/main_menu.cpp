// The main menu: the screen of seven buttons drawn from the menu's shape collection, the
// animation that highlights one button after another while the menu waits, the tracking of
// a click on a button, and the commands of the menu screen and of the game menu.
#include "game/shell/main_menu.h"

namespace game {
namespace {
// Commands of the menu screen, by their code addresses.
constexpr uint32_t kCommandNewGame = 0x0100D028;
constexpr uint32_t kCommandNetworkGame = 0x0100D060;
constexpr uint32_t kCommandLoadGame = 0x0100D0AC;
constexpr uint32_t kCommandAboutLevel = 0x0100D0B4;
constexpr uint32_t kCommandPreferences = 0x0100D108;
constexpr uint32_t kCommandQuitScreens = 0x0100D14C;
constexpr uint32_t kCommandNothing = 0x0100D150;

// Items of the menu screen: the two network commands (gathering and joining) and one that
// is never enabled.
constexpr int16_t kGatherItem = 3, kJoinItem = 4, kDisabledItem = 8;
// Game menu items.
constexpr int16_t kPauseItem = 1, kSaveItem = 2, kQuitItem = 4, kQuitItemAlso = 5;

constexpr int32_t kButtonFlashTicks = 5;

Ref<game_state_data> menu_gs() { return game_state_record(); }

// The shape of button `button` in look `look`.
int16_t button_shape(int16_t button, int16_t look) {
  return int16_t(kMenuBackgroundShape + 3 * button + look + 1);
}

// Quitting from the game menu: the frame drawn once more, then the quit request.
void quit_from_game(Routine& self) {
  self.call(render_screen, int16_t(0));
  self.call(set_game_state, game_state_quit_from_game);
}

// A quit from a local game asks first unless the player may quit at once.
void quit_local_game(Routine& self) {
  Ref<player_data> player{local_player.get()};
  bool at_once = (player.get(player_data::flags) & kPlayerQuitsWithoutAsking) != 0 ||
                 wrap_sub(world().get(world_state_data::tick_count), load<int32_t>(local_player.get() + kPlayerQuitStamp)) <
                     kQuitWithoutAskingTicks;
  if (!at_once) {
    self.call(pause_game);
    self.call(show_cursor);
    bool answer = u8(self.call(quit_without_saving)) != 0;
    self.call(hide_cursor);
    self.call(resume_game);
    if (!answer) return;
  }
  quit_from_game(self);
}

void pause_or_resume(Routine& self) {
  if (u8(self.call(get_keyboard_controller_status)) != 0) self.call(pause_game);
  else self.call(resume_game);
}

// The commands of the game menu, by item and by who controls the game.
void game_menu_command(Routine& self, int16_t item) {
  int16_t controller = menu_gs().get(game_state_data::controller);
  if (controller < 0 || controller > 3) return;
  switch (item) {
    case kPauseItem:
      if (controller == 0 || controller == 3) pause_or_resume(self);
      else if (controller == 2) self.call(finish_game, true);
      break;
    case kSaveItem:
      if (controller == 0) {
        self.call(save_game);
        self.call(validate_world_window);
      } else if (controller == 2 || controller == 3) {
        self.call(finish_game, true);
      }
      break;
    case kQuitItem:
    case kQuitItemAlso:
      if (controller == 0) quit_local_game(self);
      else quit_from_game(self);
      break;
    default:
      break;
  }
}
}  // namespace
}  // namespace game

// Enters the menu state (its animation due in 15 game ticks) and draws the menu's
// background between a fade to black and a fade back in.
VH_ROUTINE(display_main_menu) {
  Frame<rect_data::kSize> frame(self);
  menu_gs().set(game_state_data::state, game_state_main_menu);
  menu_gs().set(game_state_data::current_screen, 0);
  menu_gs().set(game_state_data::destination_argument, 0);
  menu_gs().set(game_state_data::phase, kMenuAnimationPhase);
  menu_gs().set(game_state_data::last_ticks, self.call_import(Import::TickCount));
  menu_gs().set(game_state_data::controller, 0);
  menu_gs().set(game_state_data::cleared, 0);
  animated_menu_button.set(kMenuButtonCount - 1);
  self.call(_set_port_to_screen_window);
  self.call(_erase_screen, kMenuBackgroundColor);
  self.call(DisposePictureCLUT);
  self.call(mark_collection, kMenuCollection, true);
  self.call(load_collections);
  self.call(full_fade, int16_t(0), interface_color_table.get());
  Ref<rect_data> whole{frame.local(0)};
  whole.set(rect_data::top, 0);
  whole.set(rect_data::left, 0);
  whole.set(rect_data::bottom, 480);
  whole.set(rect_data::right, 640);
  self.call(_draw_screen_shape, kMenuBackgroundShape, whole.address, uint32_t(0));
  self.call(full_fade, int16_t(1), interface_color_table.get());
  self.call(_restore_port);
  self.call(queue_song, int16_t(0));
  self.call(show_cursor);
}

// do_menu_item_command(menu, item, cheat): the command of a menu screen button (menu 129)
// or of the game menu (menu 128).
VH_ROUTINE(do_menu_item_command) {
  int16_t menu = int16_t(s16(ctx.r[3]));
  int16_t item = int16_t(s16(ctx.r[4]));
  bool cheat = u8(ctx.r[5]) != 0;
  if (menu == kGameMenu) {
    game_menu_command(self, item);
    return;
  }
  if (menu != kMainMenuMenu) return;
  if (uint32_t(int32_t(item)) > 8) return;
  uint32_t target = menu_command_table.entry(uint32_t(item));
  switch (target) {
    case kCommandNewGame:
      self.call(mark_collection, kMenuCollection, false);
      if (u8(self.call(begin_game, kLocalGame, cheat)) == 0) self.call(mark_collection, kMenuCollection, true);
      break;
    case kCommandNetworkGame:
      if (system_info().get(system_information_data::memory_over_7680000) == 0) {
        self.call(alert_user, kAlertWarning, kAlertStrings, kNotEnoughMemoryForNetworkMessage, int16_t(0));
        self.call(display_main_menu);
      } else {
        self.call(handle_network_game, item == kGatherItem);
      }
      break;
    case kCommandLoadGame:
      self.call(handle_load_game);
      break;
    case kCommandAboutLevel:
      if (cheat && u8(self.call(VerifyAboutLevel)) != 0) {
        self.call(mark_collection, kMenuCollection, false);
        if (u8(self.call(begin_game, kAboutLevelGame, false)) == 0) self.call(mark_collection, kMenuCollection, true);
      } else {
        self.call(display_credits);
      }
      break;
    case kCommandPreferences:
      self.call(force_system_colors);
      self.call(show_cursor);
      self.call(do_preferences);
      // A colour table made for another depth is of no use any more.
      if (picture_clut.get() != 0 && picture_clut_depth.get() != interface_bit_depth.get())
        self.call(DisposePictureCLUT);
      self.call(display_main_menu);
      break;
    case kCommandQuitScreens:
      self.call(display_quit_screens);
      break;
    case kCommandNothing:
      break;
    default:
      self.dispatch(target);
      return;
  }
}

// draw_menu_button_for_command(item): the item's button shown pressed for five ticks.
VH_ROUTINE(draw_menu_button_for_command) {
  Frame<rect_data::kSize> frame(self);
  int16_t button = int16_t(s16(ctx.r[3]) - 1);
  uint32_t rect = frame.local(0);
  self.call(GetMenuButtonRect, button, rect);
  self.call(_set_port_to_screen_window);
  self.call(DrawButton, rect, button, kButtonPressed);
  uint32_t start = self.call_import(Import::TickCount);
  while (self.call_import(Import::TickCount) - start < uint32_t(kButtonFlashTicks)) self.poll();
  self.call(DrawButton, rect, button, kButtonPlain);
  self.call(_restore_port);
}

// enabled_item(item) -> Boolean: the network commands need a network; item 8 never works.
VH_ROUTINE(enabled_item) {
  int16_t item = int16_t(s16(ctx.r[3]));
  if (item == kGatherItem || item == kJoinItem) {
    ctx.r[3] = u8(self.call(networking_available));
  } else {
    ctx.r[3] = item == kDisabledItem ? 0 : 1;
  }
}

// A click skips the step of a picture sequence or goes to the menu's buttons.
VH_ROUTINE(portable_process_screen_click) {
  int16_t h = int16_t(s16(ctx.r[3])), v = int16_t(s16(ctx.r[4]));
  uint8_t cheat = u8(ctx.r[5]);
  int16_t state = menu_gs().get(game_state_data::state);
  if (state == game_state_main_menu) {
    self.call(handle_interface_menu_screen_click, h, v, cheat);
  } else if (uint32_t(int32_t(state)) <= uint32_t(game_state_quit_screens)) {
    self.call(force_game_state_change);
  }
}

// handle_interface_menu_screen_click(h, v, cheat): a button is held pressed while the mouse
// is down and over it; its command runs when the mouse is released over it.
VH_ROUTINE(handle_interface_menu_screen_click) {
  Frame<rect_data::kSize + 4> frame(self);
  uint32_t rect = frame.local(0);
  uint32_t h_at = frame.local(8), v_at = frame.local(10);
  uint8_t cheat = u8(ctx.r[5]);
  store<int16_t>(h_at, int16_t(s16(ctx.r[3])));
  store<int16_t>(v_at, int16_t(s16(ctx.r[4])));
  int16_t button = 0;
  for (; button < kMenuButtonCount; ++button) {
    self.call(GetMenuButtonRect, button, rect);
    if (u8(self.call(point_in_rectangle, load<int16_t>(h_at), load<int16_t>(v_at), rect)) != 0) break;
    self.poll();
  }
  if (button == kMenuButtonCount) return;
  if (u8(self.call(enabled_item, int16_t(button + 1))) == 0) return;
  self.call(stop_interface_fade);
  self.call(_set_port_to_screen_window);
  self.call(DrawButton, rect, button, kButtonPressed);
  bool inside = true;
  while (u8(self.call(mouse_still_down)) != 0) {
    self.call(get_mouse_position, h_at, v_at);
    bool now = u8(self.call(point_in_rectangle, load<int16_t>(h_at), load<int16_t>(v_at), rect)) != 0;
    if (now != inside) {
      self.call(DrawButton, rect, button, now ? kButtonPressed : kButtonPlain);
      inside = now;
    }
    self.poll();
  }
  self.call(DrawButton, rect, button, kButtonPlain);
  self.call(_restore_port);
  if (inside) self.call(do_menu_item_command, kMainMenuMenu, int16_t(button + 1), cheat);
}

// DrawButton(rect, button, look)
VH_ROUTINE(DrawButton) {
  int16_t button = int16_t(s16(ctx.r[4])), look = int16_t(s16(ctx.r[5]));
  self.call(_draw_screen_shape, button_shape(button, look), ctx.r[3], uint32_t(0));
}

// point_in_rectangle(h, v, rect) -> Boolean: the right and bottom edges lie outside.
VH_ROUTINE(point_in_rectangle) {
  int16_t h = int16_t(s16(ctx.r[3])), v = int16_t(s16(ctx.r[4]));
  Ref<rect_data> r{ctx.r[5]};
  ctx.r[3] = h >= r.get(rect_data::left) && h < r.get(rect_data::right) && v >= r.get(rect_data::top) &&
                     v < r.get(rect_data::bottom)
                 ? 1
                 : 0;
}

// One step of the menu's animation: the highlighted button drawn plainly, the next one
// highlighted, the next step due in 15 game ticks.
VH_ROUTINE(DoMenuScreenAnimation) {
  Frame<rect_data::kSize> frame(self);
  uint32_t rect = frame.local(0);
  self.call(_set_port_to_screen_window);
  self.call(GetMenuButtonRect, animated_menu_button.get(), rect);
  self.call(DrawButton, rect, animated_menu_button.get(), kButtonPlain);
  animated_menu_button.set(int16_t(remw(int32_t(animated_menu_button.get()) + 1, kMenuButtonCount)));
  self.call(GetMenuButtonRect, animated_menu_button.get(), rect);
  self.call(DrawButton, rect, animated_menu_button.get(), kButtonHighlighted);
  self.call(_restore_port);
  menu_gs().set(game_state_data::phase, kMenuAnimationPhase);
}

// VerifyAboutLevel() -> Boolean: the level that the application names exists in the map.
VH_ROUTINE(VerifyAboutLevel) {
  Frame<entry_point::kSize + 2> frame(self);
  uint32_t entry = frame.local(0), level_at = frame.local(entry_point::kSize);
  int16_t level = int16_t(s16(self.call(GetAboutLevelNumber)));
  if (level == -1) {
    ctx.r[3] = 0;
    return;
  }
  store<int16_t>(level_at, level);
  ctx.r[3] = u8(self.call(get_indexed_entry_point, entry, level_at, uint32_t(7)));
}
