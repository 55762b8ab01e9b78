// The shell's layer over the Event Manager, the cursor and the Menu Manager: when the main
// loop fetches events, keys by game state, the cheat modifiers, the mouse, the cursor, the
// game's menus, the game window's updates and the system's 8-bit colours.
#include "game/shell/shell.h"

namespace game {
namespace {
constexpr uint32_t kEventSpacingTicks = 10;  // while playing: at most six fetches a second
constexpr int16_t kInterfaceMenu = 129, kPollingGameMenu = 128, kMenuBarMenu = 130;
constexpr int16_t kHierarchicalMenu = -1;
constexpr int16_t kInterfaceMenuItems = 8;

bool command_keystroke(Ref<event_record> event) {
  return event.get(event_record::what) == kKeyDownEvent && (event.get(event_record::modifiers) & kCmdKeyBit) != 0;
}
}  // namespace
}  // namespace game

// get_mouse_position(x out, y out): the mouse in the current port.
VH_ROUTINE(get_mouse_position) {
  Frame<4> frame(self);
  uint32_t x = ctx.r[3], y = ctx.r[4];
  uint32_t point = frame.local(0);
  self.call_import(Import::GetMouse, point);
  store<int16_t>(x, load<int16_t>(point + 2));
  store<int16_t>(y, load<int16_t>(point));
}

VH_ROUTINE(mouse_still_down) { ctx.r[3] = u8(self.call_import(Import::StillDown)); }

VH_ROUTINE(hide_cursor) { self.call_import(Import::HideCursor); }

// The arrow, shown whatever the hide count.
VH_ROUTINE(show_cursor) { self.call_import(Import::InitCursor); }

// has_cheat_modifiers(event) -> 1 for Command-Option without Shift or Control.
VH_ROUTINE(has_cheat_modifiers) {
  uint16_t m = Ref<event_record>{ctx.r[3]}.get(event_record::modifiers);
  bool cheat = (m & kCmdKeyBit) != 0 && (m & kOptionKeyBit) != 0 && (m & kShiftKeyBit) == 0 &&
               (m & kControlKeyBit) == 0;
  ctx.r[3] = cheat ? 1 : 0;
}

// process_game_key(event, character): a key-down by game state.
VH_ROUTINE(process_game_key) {
  Frame<8> frame(self);
  Ref<event_record> event{ctx.r[3]};
  int16_t character = int16_t(s16(ctx.r[4]));
  int16_t state = int16_t(s16(self.call(get_game_state)));
  if (state == game_state_main_menu) {
    if (command_keystroke(event)) {
      uint32_t choice = self.call_import(Import::MenuKey, character);
      if ((choice >> 16) != 0) {
        int16_t item = int16_t(s16(choice));
        uint32_t port = frame.local(0), device = frame.local(4);
        self.call(stop_interface_fade);
        self.call_import(Import::GetGWorld, port, device);
        self.call_import(Import::SetPort, screen_window.get());
        self.call(draw_menu_button_for_command, item);
        self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
        // Whatever menu the key names, the command goes to the interface menu.
        uint8_t cheat = uint8_t(u8(self.call(has_cheat_modifiers, event.address)));
        self.call(do_menu_item_command, kInterfaceMenu, item, cheat);
      }
    } else if (u8(self.call(interface_fade_finished)) == 0) {
      self.call(stop_interface_fade);
    }
  } else if (state == game_state_playing) {
    if (command_keystroke(event)) {
      uint32_t choice = self.call_import(Import::MenuKey, character);
      if ((choice >> 16) != 0) {
        uint8_t cheat = uint8_t(u8(self.call(has_cheat_modifiers, event.address)));
        self.call(do_menu_item_command, int16_t(s16(choice >> 16)), int16_t(s16(choice)), cheat);
        return;
      }
    }
    self.call(handle_game_key, event.address, character);
  } else if (state >= game_state_introduction && state <= game_state_quit_screens) {
    // The interface screens: a key skips a finished screen or ends its fade.
    if (u8(self.call(interface_fade_finished)) != 0) self.call(force_game_state_change);
    else self.call(stop_interface_fade);
  }
}

// try_for_event(use_wait_next_event out) -> whether the main loop fetches an event now.
VH_ROUTINE(try_for_event) {
  uint32_t use_wait_next_event = ctx.r[3];
  int16_t state = int16_t(s16(self.call(get_game_state)));
  switch (state) {
    case game_state_playing:
    case game_state_changing_level: {
      uint32_t now = self.call_import(Import::TickCount);
      if (now - last_event_tick.get() < kEventSpacingTicks) {
        ctx.r[3] = 0;
        return;
      }
      // Sleep in WaitNextEvent unless background events are suppressed and the screen
      // window has nothing to update.
      bool poll_only = u8(self.call(suppress_background_events)) != 0 &&
                       u8(self.call_import(Import::EmptyRgn,
                                           load<uint32_t>(screen_window.get() + kWindowUpdateRgn))) != 0;
      store<uint8_t>(use_wait_next_event, poll_only ? 0 : 1);
      last_event_tick.set(self.call_import(Import::TickCount));
      break;
    }
    case game_state_quitting:
    case game_state_quit_from_game:
    case game_state_game_over:
    case game_state_revert:
      store<uint8_t>(use_wait_next_event, 1);
      break;
    case 0: case 1: case 2: case 3: case 4: case 5: case 6:
    case game_state_main_menu:
    case game_state_finishing:
    case game_state_network_dialogs:
      // WaitNextEvent only once the interface fade has finished.
      store<uint8_t>(use_wait_next_event, uint8_t(u8(self.call(interface_fade_finished))));
      break;
    default:
      ctx.r[3] = 0;
      return;
  }
  self.call(global_idle_proc);
  ctx.r[3] = 1;
}

// toggle_menus(in_game): the game's menus go in once; then the in-game or the interface
// menu is enabled and the interface menu's items follow enabled_item.
VH_ROUTINE(toggle_menus) {
  bool in_game = u8(ctx.r[3]) != 0;
  if (menus_not_inserted.get() != 0) {
    self.call_import(Import::InsertMenu, self.call_import(Import::GetMenu, kMenuBarMenu), int16_t(0));
    self.call_import(Import::InsertMenu, self.call_import(Import::GetMenu, kInterfaceMenu), kHierarchicalMenu);
    self.call_import(Import::InsertMenu, self.call_import(Import::GetMenu, kPollingGameMenu), kHierarchicalMenu);
    menus_not_inserted.set(0);
  }
  int16_t off = in_game ? kInterfaceMenu : kPollingGameMenu;
  int16_t on = in_game ? kPollingGameMenu : kInterfaceMenu;
  self.call_import(Import::DisableItem, self.call_import(Import::GetMenuHandle, off), int16_t(0));
  self.call_import(Import::EnableItem, self.call_import(Import::GetMenuHandle, on), int16_t(0));
  for (int16_t item = 1; item <= kInterfaceMenuItems; ++item) {
    bool enabled = u8(self.call(enabled_item, item)) != 0;
    uint32_t menu = self.call_import(Import::GetMenuHandle, kInterfaceMenu);
    self.call_import(enabled ? Import::EnableItem : Import::DisableItem, menu, item);
    self.poll();
  }
}

// update_game_window(window, word): the game window's update event; the arguments are not
// used.
VH_ROUTINE(update_game_window) {
  int16_t state = int16_t(s16(self.call(get_game_state)));
  if (state == game_state_playing) self.call(update_screen_window);
  else if (state >= 0 && state <= game_state_quit_screens) self.call(update_interface_display);
}

// Puts the system's standard 8-bit colours on the screen at an 8-bit interface.
VH_ROUTINE(SetSystemColors) {
  if (interface_bit_depth.get() != 8) return;
  uint32_t table = self.call(build_8bit_system_color_table);
  self.call(assert_world_color_table, table, uint32_t(0));
  self.call_import(Import::DisposePtr, table);
}
