// The keyboard controller: the current key setup, the periodic sample of the key map into
// one action-flags word per tick for the local player, and the heartbeat against which the
// world measures how far it may run.
#include "game/shell/input.h"

namespace game {
namespace {
// The number keys as (KeyMap byte, mask, weapon number), in the order they are tested:
// '9' first, '0' last.
struct NumberKey {
  uint8_t byte, mask;
  uint32_t number;
};
constexpr NumberKey kNumberKeys[] = {{3, 0x02, 10}, {3, 0x10, 9}, {3, 0x04, 8}, {2, 0x40, 7}, {2, 0x80, 6},
                                     {2, 0x20, 5},  {2, 0x10, 4}, {2, 0x08, 3}, {2, 0x04, 2}, {3, 0x20, 1}};
// Caps Lock, key code 57.
constexpr uint32_t kCapsLockByte = 7;
constexpr uint8_t kCapsLockMask = 0x02;
constexpr uint32_t kKeyMapBytes = 16;

void or_flags(uint32_t flags, uint32_t bits) { store<uint32_t>(flags, load<uint32_t>(flags) | bits); }
void clear_flags(uint32_t flags, uint32_t bits) { store<uint32_t>(flags, load<uint32_t>(flags) & ~bits); }
}  // namespace
}  // namespace game

// initialize_keyboard_controller(): the heartbeat and status cleared, the sampling task at
// 30 a second (running from now on, idle until the shell switches the controller on), its
// removal at exit, the keys of the preferences and the mouse.
VH_ROUTINE(initialize_keyboard_controller) {
  heartbeat_count.set(0);
  input_controller_active.set(0);
  input_task.set(self.call(install_timer_task, kSamplesPerSecond, input_controller_vector.vector()));
  self.call(atexit, remove_input_controller_vector.vector());
  self.call(set_keys_to_match_preferences);
  self.call(enter_mouse);
}

VH_ROUTINE(set_keyboard_controller_status) { input_controller_active.set(u8(ctx.r[3])); }

VH_ROUTINE(get_keyboard_controller_status) { ctx.r[3] = input_controller_active.get(); }

VH_ROUTINE(get_heartbeat_count) { ctx.r[3] = uint32_t(heartbeat_count.get()); }

VH_ROUTINE(sync_heartbeat_count) { heartbeat_count.set(world().get(world_state_data::tick_count)); }

// find_key_setup(codes) -> the first standard setup holding exactly these 24 key codes, or -1.
VH_ROUTINE(find_key_setup) {
  uint32_t codes = ctx.r[3];
  int16_t found = -1;
  for (int32_t s = 0; s < kStandardKeySetupCount && found == -1; ++s) {
    uint32_t setup = standard_key_setup(s);
    int32_t i = 0;
    while (i < kKeyDefinitionCount && load<int16_t>(setup + 8 * uint32_t(i)) == load<int16_t>(codes + 2 * uint32_t(i))) {
      ++i;
      self.poll();
    }
    if (i == kKeyDefinitionCount) found = int16_t(s);
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(found));
}

// set_default_keys(codes, setup): the setup's 24 key codes into the array.
VH_ROUTINE(set_default_keys) {
  uint32_t codes = ctx.r[3];
  int16_t index = s16(ctx.r[4]);
  for (int32_t i = 0; i < kKeyDefinitionCount; ++i) {
    uint32_t setup = standard_key_setup(index);
    store<int16_t>(codes + 2 * uint32_t(i), load<int16_t>(setup + 8 * uint32_t(i)));
    self.poll();
  }
}

// set_keys(codes): the current key definitions take these keys, each keeping the flag of
// the default setup's entry at its index.
VH_ROUTINE(set_keys) {
  uint32_t codes = ctx.r[3];
  for (int32_t i = 0; i < kKeyDefinitionCount; ++i) {
    Ref<key_definition> def = current_key_definition(i);
    def.set(key_definition::key, load<int16_t>(codes + 2 * uint32_t(i)));
    uint32_t setup = standard_key_setup(0);
    def.set(key_definition::action_flag, load<uint32_t>(setup + 8 * uint32_t(i) + 2));
    self.poll();
  }
  self.call(precalculate_key_information);
}

// precalculate_key_information(): each key code becomes its KeyMap byte index and the bit
// within that byte, the mask written first. A code outside 0..127 has no place in the
// 16-byte KeyMap: it becomes a key that is never down (byte 0, mask 0).
VH_ROUTINE(precalculate_key_information) {
  for (int32_t i = 0; i < kKeyDefinitionCount; ++i) {
    Ref<key_definition> def = current_key_definition(i);
    int16_t key = def.get(key_definition::key);
    if (key < 0 || key > 127) {
      def.set(key_definition::mask, 0);
      def.set(key_definition::key, 0);
    } else {
      def.set(key_definition::mask, uint16_t(1u << (key & 7)));
      def.set(key_definition::key, int16_t(key >> 3));
    }
    self.poll();
  }
}

// input_controller() -> true, always, so that the task comes due again. Queues one sample
// for the local player while the controller is on, the game is not networked and the
// queue is less than 15 samples ahead of the world; a sample not taken is lost.
VH_ROUTINE(input_controller) {
  if (input_controller_active.get() != 0 &&
      wrap_sub(heartbeat_count.get(), world().get(world_state_data::tick_count)) < kHeartbeatLead &&
      game_is_networked.get() == 0) {
    Frame<4> frame(self);
    uint32_t word = frame.local(0);
    store<uint32_t>(word, 0);
    self.call(parse_keymap, word);
    self.call(queue_action_flags, local_player_index.get(), word, int16_t(1));
    heartbeat_count.set(wrap_add(heartbeat_count.get(), 1));
  }
  ctx.r[3] = 1;
}

// process_action_flags(player, words, count): hands them to the player's queue.
VH_ROUTINE(process_action_flags) { self.call(queue_action_flags, s16(ctx.r[3]), ctx.r[4], s16(ctx.r[5])); }

VH_ROUTINE(remove_input_controller) { self.call(remove_timer_task, input_task.get()); }

// parse_keymap(flags): this sample's word from the keys down now.
VH_ROUTINE(parse_keymap) {
  uint32_t flags = ctx.r[3];
  Frame<16> frame(self);
  uint32_t map = frame.local(0);
  store<uint32_t>(flags, 0);
  self.call_import(Import::GetKeys, map);

  for (int32_t i = 0; i < kKeyDefinitionCount; ++i) {
    Ref<key_definition> def = current_key_definition(i);
    int16_t index = def.get(key_definition::key);
    // Only precalculated definitions reach here, but a byte index past the KeyMap must not
    // read the frame beyond it.
    if (index >= 0 && uint32_t(index) < kKeyMapBytes &&
        (load<uint8_t>(map + uint32_t(index)) & def.get(key_definition::mask)) != 0)
      or_flags(flags, def.get(key_definition::action_flag));
    self.poll();
  }

  // The action key and the toggle report only the first sample of a press.
  if ((load<uint32_t>(flags) & kActionKeyFlag) != 0) {
    if (action_key_latch.get() != 0) clear_flags(flags, kActionKeyFlag);
    else action_key_latch.set(1);
  } else {
    action_key_latch.set(0);
  }
  if ((load<uint32_t>(flags) & kToggleKeyFlag) != 0) {
    if (toggle_key_latch.get() != 0) {
      clear_flags(flags, kToggleKeyFlag);
    } else if (game_is_networked.get() != 0) {
      clear_flags(flags, kToggleKeyFlag);
    } else {
      toggle_key_latch.set(1);
    }
  } else {
    toggle_key_latch.set(0);
  }

  if ((load<uint32_t>(flags) & kCapsLockSuppressFlag) != 0) clear_flags(flags, kCapsLockFlag);
  else if ((load<uint8_t>(map + kCapsLockByte) & kCapsLockMask) != 0) or_flags(flags, kCapsLockFlag);

  for (const NumberKey& k : kNumberKeys) {
    if ((load<uint8_t>(map + k.byte) & k.mask) != 0) {
      store<uint32_t>(flags, (load<uint32_t>(flags) & ~kWeaponNumberBits) | (k.number << 24));
      break;
    }
    self.poll();
  }

  if (load<int16_t>(input_preferences.get()) != 0) self.call(test_mouse, flags);
}

VH_ROUTINE(set_keys_to_match_preferences) { self.call(set_keys, input_preferences.get() + 2); }

// install_timer_task(rate per second, procedure) -> the task, with a period of 1000 / rate
// ms, not extended.
VH_ROUTINE(install_timer_task) {
  int32_t period = divw(1000, s16(ctx.r[3]));
  ctx.r[3] = self.call(myTimeManagerSetup, period, ctx.r[4], false);
}

VH_ROUTINE(remove_timer_task) { self.call(myTMRemove, ctx.r[3]); }
