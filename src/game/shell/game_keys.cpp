// The keys of play that are not steering keys (map zoom, inventory, player view, screen
// size, high resolution, gamma, volume, the key layout) and the keywords typed with Shift
// and Command held in a game that is not a network game.
#include "game/actors/items.h"
#include "game/shell/panels.h"

namespace game {
namespace {
constexpr int16_t kFeedbackSound = 4;
// A key setup's key codes (16-bit each); the controller's header cannot be included beside
// the saved games' (both name the physics file type).
constexpr uint32_t kKeySetupKeys = 24;
constexpr int16_t kSmallestView = 3, kLargestView = 0;
constexpr int16_t kMaximumGamma = 7;
constexpr int32_t kItemCountSlots = 64;
// The weapon data holds this many 22-byte weapon entries after its first 14 bytes.
constexpr int32_t kWeaponDataSlots = (312 - int32_t(kWeaponDataRounds)) / int32_t(kWeaponDataEntrySize);

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

Ref<screen_mode_data> graphics() { return Ref<screen_mode_data>{graphics_preferences.get()}; }
uint32_t local_player_data() { return local_player.get(); }
uint32_t item_count_address(int32_t type) { return local_player_data() + 106 + 2 * uint32_t(type); }

// What a key asks of the rest of the game once its action has run.
struct key_outcome {
  bool preferences_changed = false;
  bool screen_mode_pending = false;
  bool redraw_interface = false;
};

// One step of the view size; the old screen mode of an open screen item may take it over.
void step_view_size(Routine& self, key_outcome& out, bool larger) {
  const int16_t size = graphics().get(screen_mode_data::size);
  int16_t next = size;
  if (larger && size > kLargestView) next = int16_t(size - 1);
  if (!larger && size < kSmallestView) next = int16_t(size + 1);
  if (next == size) return;
  if (size == kLargestView) out.redraw_interface = true;
  graphics().set(screen_mode_data::size, next);
  out.preferences_changed = true;
  out.screen_mode_pending = true;
  if (self.call(set_old_screen_mode, larger) & 0xFF) out.screen_mode_pending = false;
}

void function_key(Routine& self, key_outcome& out, uint32_t event, int32_t key_code) {
  const uint32_t target = function_key_table.entry(uint32_t(key_code - kFirstFunctionKey));
  switch (target) {
    case 0x01012088:
      step_view_size(self, out, false);
      break;
    case 0x01012114:
      step_view_size(self, out, true);
      break;
    case 0x0101219C:
      if (self.call(adjust_sound_volume_down, sound_preferences.get(), kFeedbackSound) & 0xFF)
        out.preferences_changed = true;
      break;
    case 0x010121B4:
      if (self.call(adjust_sound_volume_up, sound_preferences.get(), kFeedbackSound) & 0xFF)
        out.preferences_changed = true;
      break;
    case 0x010121CC: {
      if (graphics().get(screen_mode_data::acceleration) == kValkyrieAcceleration) break;
      const uint8_t high = graphics().get(screen_mode_data::high_resolution) == 0 ? 1 : 0;
      graphics().set(screen_mode_data::high_resolution, high);
      if (high == 1) store<uint8_t>(graphics_preferences.get() + kGraphicsPreferencesByte7, 0);
      out.preferences_changed = true;
      if ((self.call(toggle_old_high_resolution) & 0xFF) == 0) out.screen_mode_pending = true;
      break;
    }
    case 0x0101222C:
      if (Ref<event_record>{event}.get(event_record::modifiers) & kShiftKeyBit) {
        // The standard layout for this game only; the preferences keep theirs.
        Frame<2 * kKeySetupKeys> frame(self);
        self.call(set_default_keys, frame.local(0), int16_t(0));
        self.call(set_keys, frame.local(0));
      } else {
        self.call(toggle_overhead_map_follow_mode);
      }
      break;
    case 0x01012264: {
      const int16_t level = graphics().get(screen_mode_data::gamma_level);
      if (level > 0) {
        graphics().set(screen_mode_data::gamma_level, int16_t(level - 1));
        self.call(change_gamma_level, int16_t(level - 1));
        out.preferences_changed = true;
      }
      break;
    }
    case 0x01012294: {
      const int16_t level = graphics().get(screen_mode_data::gamma_level);
      if (level < kMaximumGamma) {
        graphics().set(screen_mode_data::gamma_level, int16_t(level + 1));
        self.call(change_gamma_level, int16_t(level + 1));
        out.preferences_changed = true;
      }
      break;
    }
    case 0x010122C0:
      break;
    default:
      self.dispatch(target);
      return;
  }
}

// The keyword's number before it: one or two digits typed just before its first letter.
void toggle_access(Routine& self, uint32_t start) {
  const uint8_t last = load<uint8_t>(start - 1);
  if (!is_digit(last)) return;
  const uint8_t first = load<uint8_t>(start - 2);
  const int32_t n = is_digit(first) ? 10 * (first - '0') + (last - '0') : last - '0';
  const uint32_t access = local_player_data() + kPlayerAccessBits;
  if (n == 99) store<uint32_t>(access, 0xFFFFFFFFu);
  else if (n == 0) store<uint32_t>(access, 0);
  else store<uint32_t>(access, load<uint32_t>(access) ^ slw(1, uint32_t(n - 1)));
  self.call(mark_access_display_as_dirty, int16_t(0));
}

// Every weapon below the ball's weapon type (digit 0: the ball's weapon comes after the
// weapons a player may be given) or the one named, loaded and with its ammunition at the
// most a player carries. Weapon types without a definition, weapons past the player's weapon
// data and item types past the player's item counts are left alone.
void give_weapons(Routine& self, uint32_t start) {
  const uint8_t digit = load<uint8_t>(start - 1);
  if (!is_digit(digit)) return;
  int32_t first = digit - '0', last = first;
  if (digit == '0') first = 0, last = load<int16_t>(physics_globals.get() + kPhysicsBallWeaponType) - 1;
  const uint32_t weapons = self.call(GetPlayerWeaponTable, local_player_index.get());
  for (int32_t w = first; w <= last; ++w) {
    if (w >= number_of_weapon_definitions.get() || w >= kWeaponDataSlots) break;
    const int32_t type = load<int16_t>(physics_globals.get() + kPhysicsWeaponItemBase) + w;
    if (type >= 0 && type < kItemCountSlots) store<int16_t>(item_count_address(type), 1);
    const uint32_t trigger = self.call(get_trigger_definition, local_player_index.get(), int16_t(w));
    const int32_t ammunition = load<int16_t>(trigger + trigger_definition::ammunition_type.offset);
    if (ammunition != -1 && ammunition >= 0 && ammunition < kItemCountSlots) {
      const uint32_t definition =
get_item_definition(ammunition).address;
      store<int16_t>(item_count_address(ammunition), load<int16_t>(definition + item_definition::maximum_count.offset));
      store<int16_t>(weapons + kWeaponDataRounds + kWeaponDataEntrySize * uint32_t(w),
                     load<int16_t>(trigger + trigger_definition::rounds_per_magazine.offset));
    }
    self.poll();
  }
  self.call(mark_weapon_display_as_dirty, int16_t(-1));
}

// The local player's powerup. A keyword typed before any game began finds no player in the
// game to give it to.
void powerup(Routine& self, uint32_t bits) {
  if (!is_player_in_game(local_player_index.get())) return;
  self.call(process_player_powerup, local_player_index.get(), int16_t(bits));
}
}  // namespace
}  // namespace game

VH_ROUTINE(is_keypad) {
  const int32_t code = s16(ctx.r[3]);
  ctx.r[3] = code >= 0x41 && code <= 0x5C ? 1 : 0;
}

VH_ROUTINE(unshift_key) {
  const int8_t c = int8_t(ctx.r[3]);
  int8_t out = c;
  switch (uint8_t(c)) {
    case 0x21: out = 0x31; break;
    case 0x40: out = 0x32; break;
    case 0x23: out = 0x33; break;
    case 0x24: out = 0x34; break;
    case 0x25: out = 0x35; break;
    case 0x5E: out = 0x36; break;
    case 0x26: out = 0x37; break;
    case 0x2A: out = 0x38; break;
    case 0x28: out = 0x39; break;
    case 0x29: out = 0x30; break;
    default: break;
  }
  ctx.r[3] = uint32_t(int32_t(out));
}

// handle_game_key(event, character).
VH_ROUTINE(handle_game_key) {
  Frame<4> frame(self);
  const uint32_t event = ctx.r[3];
  const int32_t character = s16(ctx.r[4]);
  Ref<event_record> e{event};
  const int32_t key_code = int32_t((e.get(event_record::message) >> 8) & 0xFF);
  const uint16_t modifiers = e.get(event_record::modifiers);
  key_outcome out;
  if (game_is_networked.get() == 0 && (modifiers & kShiftKeyBit) && (modifiers & kCmdKeyBit)) {
    const uint32_t start = frame.local(0);
    const int16_t code = int16_t(self.call(process_keyword_key, uint8_t(character), start));
    if (code != -1) self.call(handle_keyword, code, load<uint32_t>(start));
    return;
  }
  if ((self.call(is_keypad, int16_t(key_code)) & 0xFF) == 0) {
    switch (character) {
      case '=':
      case '+':
        self.call(zoom_overhead_map_in);
        break;
      case '-':
      case '_':
        self.call(zoom_overhead_map_out);
        break;
      case '%':
        self.call(toggle_suppression_of_background_tasks);
        break;
      case 13:
        self.call(toggle_player_item, local_player.get());
        break;
      case 8:
        self.call(walk_player_list);
        self.call(render_screen, int16_t(0));
        break;
      case '[':
        self.call(go_to_previous_inventory_item);
        break;
      case ']':
        self.call(go_to_next_inventory_item);
        break;
      case '\\':
      case '|': {
        const uint32_t flags = local_player.get() + kPlayerFlags;
        store<uint16_t>(flags, uint16_t(load<uint16_t>(flags) ^ kPlayerKeyToggledFlag));
        break;
      }
      default:
        if (key_code >= kFirstFunctionKey && key_code <= kLastFunctionKey) function_key(self, out, event, key_code);
        break;
    }
  }
  if (out.screen_mode_pending) {
    self.call(change_screen_mode, graphics_preferences.get(), true);
    self.call(render_screen, int16_t(0));
    if (out.redraw_interface) self.call(draw_interface);
  }
  if (out.preferences_changed) self.call(write_preferences);
}

// process_keyword_key(character, &start) -> the code of the keyword the buffer now ends
// with, or -1; start is where that keyword begins in the buffer.
VH_ROUTINE(process_keyword_key) {
  const int8_t character = int8_t(ctx.r[3]);
  const uint32_t start = ctx.r[4];
  const uint32_t buffer = keyword_buffer.address;
  for (uint32_t i = 0; i + 1 < kKeywordBufferLength; ++i) store<uint8_t>(buffer + i, load<uint8_t>(buffer + i + 1));
  store<uint8_t>(buffer + kKeywordBufferLength - 1, uint8_t(self.call(unshift_key, character)));
  store<uint8_t>(buffer + kKeywordBufferLength, 0);
  for (uint32_t k = 0; k < kKeywordCount; ++k) {
    Ref<keyword_entry> entry = Ref<keyword_entry>{keyword_table.address}[k];
    const uint32_t text = entry.get(keyword_entry::text);
    const uint32_t n = self.call(strlen, text);
    store<uint32_t>(start, buffer + kKeywordBufferLength - n);
    if (self.call(strcmp, text, load<uint32_t>(start)) == 0) {
      ctx.r[3] = uint32_t(int32_t(Ref<keyword_entry>{keyword_table.address}[k].get(keyword_entry::code)));
      return;
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(-1);
}

// handle_keyword(code, start): the keyword's action, then the buffer cleared.
VH_ROUTINE(handle_keyword) {
  const uint16_t code = uint16_t(ctx.r[3]);
  const uint32_t start = ctx.r[4];
  if (code <= 18) {
    const uint32_t target = keyword_action_table.entry(code);
    switch (target) {
      case 0x010131D4: powerup(self, 0x01); break;
      case 0x010131E8: powerup(self, 0x02); break;
      case 0x010131FC: powerup(self, 0x04); break;
      case 0x01013210: powerup(self, 0x08); break;
      case 0x01013224: powerup(self, 0x10); break;
      case 0x01013238: powerup(self, 0x80); break;
      case 0x0101324C: {
        Ref<world_state_data> w = world();
        w.set(world_state_data::game_options, uint16_t(w.get(world_state_data::game_options) ^ kKeywordOptionBits));
        break;
      }
      case 0x01013264: self.call(save_game); break;
      case 0x01013270: toggle_access(self, start); break;
      case 0x01013330: give_weapons(self, start); break;
      case 0x01013424: break;
      default: self.dispatch(target); return;
    }
  }
  self.call(memset, keyword_buffer.address, 0, kKeywordBufferLength);
}
