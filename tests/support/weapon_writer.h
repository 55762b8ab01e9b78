// Writes the weapons' bytes independently of the routines that read them: the physics
// file's weapon definitions (96 bytes each, 'WPpx') and shell casing definitions (28 bytes
// each, 'CSpx'), and the saved game's "weap" chunk (312 bytes for each player: current and
// wanted weapon, ten weapon slots with their triggers, four shell casings). All big-endian,
// laid out from the field lists here; bytes no field names stay 0.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace weapon_writer {

struct Trigger {
  int16_t rounds_per_magazine = 0;
  int16_t ammunition_type = -1;
  int16_t firing_ticks = 0;
  int16_t recovery_ticks = 0;
  int16_t charging_ticks = 0;
  int16_t recoil = 0;
  int16_t firing_sound = -1, empty_sound = -1, charging_sound = -1, burst_end_sound = -1,
          reload_sound = -1, charged_sound = -1;
  int16_t projectile_type = 0;
  int16_t spread = 0;
  int16_t dx = 0, dz = 0;
  int16_t shell_casing_type = -1;
  int16_t burst = 0;
};

struct Weapon {
  int16_t item_type = 0;
  int16_t weapon_class = 0;
  uint16_t flags = 0;
  int16_t intensity_ticks = 0;
  int32_t intensity = 0;
  int32_t idle_height = 0, bob_amplitude = 0, kick_height = 0, reload_height = 0;
  int32_t idle_width = 0, horizontal_amplitude = 0;
  uint16_t collection = 0;  // collection in bits 0..9, colour table in 10..13
  int16_t idle_shape = 0, firing_shape = 0, reload_shape = -1, unused_shape = 0;
  int16_t charging_shape = -1, charged_shape = -1;
  int16_t ready_ticks = 0, await_reload_ticks = 0, loading_ticks = 0, finish_loading_ticks = 0;
  Trigger trigger;
};
constexpr uint32_t kWeaponSize = 96;

struct ShellCasing {
  uint16_t collection = 0;
  int16_t shape = 0;
  int32_t x0 = 0, y0 = 0, vx0 = 0, vy0 = 0, dvx = 0, dvy = 0;  // 16.16
};
constexpr uint32_t kShellCasingSize = 28;

// One player's weapon record as a saved game holds it.
struct TriggerState {
  int16_t state = 0, ticks = 0, rounds = 0, shots_fired = 0, unused = 0, since_shot = 0, burst = 0;
  uint16_t sequence = 0;
};
struct Slot {
  int16_t type = 0;
  uint16_t flags = 0;
  int16_t unused = 0;
  TriggerState trigger;
};
struct Casing {
  int16_t type = 0, frame = 0;
  uint16_t flags = 0;
  int32_t x = 0, y = 0, vx = 0, vy = 0;
};
struct PlayerWeapons {
  int16_t current = -1, desired = -1;
  std::array<Slot, 10> slots{};
  std::array<Casing, 4> casings{};
};
constexpr uint32_t kPlayerWeaponsSize = 312;

// Test definitions of plausible values (not those of any game file), one per class and kind.
Weapon fist();        // class 0: no ammunition
Weapon rifle();       // class 1: a magazine weapon, automatic, ejecting casings
Weapon launcher();    // class 2: neither
ShellCasing casing();

std::vector<uint8_t> write_weapons(const std::vector<Weapon>& weapons);
std::vector<uint8_t> write_shell_casings(const std::vector<ShellCasing>& casings);
// The "weap" chunk of the given players.
std::vector<uint8_t> write_weap(const std::vector<PlayerWeapons>& players);

}  // namespace weapon_writer
