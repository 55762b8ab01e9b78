// The game's input: its periodic tasks (one Time Manager record with a procedure of the
// game's own), the keyboard controller that turns the key map into one action-flags word
// per tick, and the mouse steering that the controller's samples also read.
#pragma once
#include "game/files/preferences.h"
#include "game/kit.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Periodic tasks.

// A Time Manager task with its period and the game's procedure; 32 bytes, zero-filled.
struct myTMTask {
  VH_RECORD(myTMTask, 32);
  VH_FIELD(uint32_t, qLink, 0);
  VH_FIELD(int16_t, qType, 4);
  VH_FIELD(uint32_t, tmAddr, 6);
  VH_FIELD(int32_t, tmCount, 10);
  VH_FIELD(int32_t, tmWakeUp, 14);
  VH_FIELD(int32_t, tmReserved, 18);
  VH_FIELD(int32_t, period, 22);       // milliseconds, handed to PrimeTime
  VH_FIELD(uint32_t, procedure, 26);   // transition vector: nothing -> Boolean (true = again)
  VH_FIELD(uint8_t, unused, 30);
  VH_FIELD(uint8_t, extended, 31);     // not 0: installed with InsXTime
};

// The routine descriptor every task's tmAddr names, made once for myTMTaskProc.
VH_TOC_VAR(uint32_t, tm_task_descriptor, 29324);
VH_TOC_FUNCTION(tm_task_proc_vector, 30268, myTMTaskProc);
constexpr uint32_t kTaskProcInfo = 0x0000B802;

// ---------------------------------------------------------------------------------------
// Keyboard controller.

// One key of the current setup: the KeyMap byte index (a key code before precalculation),
// the flag the key sets and the bit within the byte.
struct key_definition {
  VH_RECORD(key_definition, 8);
  VH_FIELD(int16_t, key, 0);
  VH_FIELD(uint32_t, action_flag, 2);
  VH_FIELD(uint16_t, mask, 6);
};
constexpr int32_t kKeyDefinitionCount = 24;
constexpr int32_t kStandardKeySetupCount = 5;

VH_TOC_TABLE(key_definition, current_key_definitions, 30652, kKeyDefinitionCount);
inline Ref<key_definition> current_key_definition(int32_t i) {
  return table_element<key_definition>("current_key_definition", current_key_definitions.address(), i,
                                       [] { return kKeyDefinitionCount; });
}
// Five pointers, one per standard setup of 24 key definitions (+0 code, +2 flag); setup 0
// is the default and gives every current definition its flag.
struct key_setup_pointer {
  VH_RECORD(key_setup_pointer, 4);
  VH_FIELD(uint32_t, setup, 0);
};
VH_TOC_BLOCK(standard_key_setups, 22188, kStandardKeySetupCount * key_setup_pointer::kSize);
inline uint32_t standard_key_setup(int32_t index) {
  return table_element<key_setup_pointer>("standard_key_setup", standard_key_setups.address, index,
                                          [] { return kStandardKeySetupCount; })
      .get(key_setup_pointer::setup);
}

VH_TOC_SLOT(int32_t, heartbeat_count, 30640, 4);
VH_TOC_SLOT(uint8_t, input_controller_active, 30644, 1);
VH_TOC_VAR(uint32_t, input_task, 28948);        // the controller's myTMTask
VH_TOC_VAR(uint8_t, toggle_key_latch, 28944);
VH_TOC_VAR(uint8_t, action_key_latch, 28943);
VH_TOC_FUNCTION(input_controller_vector, 30648, input_controller);
VH_TOC_FUNCTION(remove_input_controller_vector, 30020, remove_input_controller);

// The controller reads the input preferences record (input_preferences, game/files/
// preferences.h): +0 16-bit device, 0 = keyboard only; +2 the 24 key codes. The local
// player's index is world.h's local_player_index.

// Action flags the controller itself gives meaning to.
constexpr uint32_t kActionKeyFlag = 0x00400000;
constexpr uint32_t kToggleKeyFlag = 0x10000000;
constexpr uint32_t kCapsLockFlag = 0x00010000;
constexpr uint32_t kCapsLockSuppressFlag = 0x00800000;
constexpr uint32_t kWeaponNumberBits = 0x0F000000;
// Samples the local queue may run ahead of the world.
constexpr int32_t kHeartbeatLead = 15;
constexpr int16_t kSamplesPerSecond = 30;

// ---------------------------------------------------------------------------------------
// Mouse steering.

VH_TOC_VAR(int32_t, last_mouse_tick, 29340);
VH_TOC_VAR(int16_t, mouse_mode, 29336);
VH_TOC_VAR(uint32_t, mouse_action_flags, 29332);

// Low-memory Points (v, h): where the mouse is, and where the game last put it.
constexpr uint32_t kLowMemMTemp = 0x0828;
constexpr uint32_t kLowMemRawMouse = 0x082C;
constexpr uint32_t kLowMemCrsrNew = 0x08CE;  // CrsrNew and CrsrCouple, one 16-bit word

}  // namespace game
