/*
 * Turns weapon, shell casing and saved player records into big-endian bytes, and supplies a few
 * sample definitions to feed in. Each writer appends its fields one after another through the two
 * put helpers, so the order of the calls is the layout: moving, adding or dropping one shifts
 * every field after it. The samples set just the fields that matter to them and leave the rest at
 * the struct defaults.
 */
#include "support/weapon_writer.h"

#include <cstddef>

namespace weapon_writer {
namespace {

// Takes int32_t so that signed and unsigned 16-bit fields both fit, and keeps the low 16 bits: -20
// becomes FF EC.
void put16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(uint8_t(uint32_t(v) >> 8));
  out.push_back(uint8_t(v));
}
// High half first: 0x14000 becomes 00 01 40 00.
void put32(std::vector<uint8_t>& out, int32_t v) {
  put16(out, int32_t(uint32_t(v) >> 16));
  put16(out, v);
}

}  // namespace

// The ammunition type keeps its default of -1, which stands for no ammunition.
Weapon fist() {
  Weapon w;
  w.item_type = 0;
  w.weapon_class = 0;
  w.idle_height = 0x10000;
  w.bob_amplitude = 0x0800;
  w.kick_height = 0x1000;
  w.idle_width = 0x8000;
  w.horizontal_amplitude = 0x0400;
  w.collection = 10;
  w.idle_shape = 0;
  w.firing_shape = 1;
  w.ready_ticks = 15;
  w.trigger.rounds_per_magazine = 1;
  w.trigger.firing_ticks = 5;
  w.trigger.recovery_ticks = 5;
  w.trigger.projectile_type = 3;
  return w;
}

Weapon rifle() {
  Weapon w;
  w.item_type = 1;
  w.weapon_class = 1;
  w.flags = 0x0001;  // automatic
  w.intensity_ticks = 3;
  w.intensity = 0xC000;
  w.idle_height = 0xE000;
  w.bob_amplitude = 0x0800;
  w.kick_height = 0x0200;
  w.reload_height = 0x14000;
  w.idle_width = 0x8000;
  w.horizontal_amplitude = 0x0400;
  // Colour table 2 above collection 15, which makes 0x080F.
  w.collection = (2 << 10) | 15;
  w.idle_shape = 2;
  w.firing_shape = 3;
  w.reload_shape = 4;
  w.ready_ticks = 15;
  w.await_reload_ticks = 10;
  w.loading_ticks = 10;
  w.finish_loading_ticks = 10;
  w.trigger.rounds_per_magazine = 52;
  w.trigger.ammunition_type = 2;
  w.trigger.firing_ticks = 1;
  w.trigger.recoil = 5;
  w.trigger.firing_sound = 14;
  w.trigger.burst_end_sound = 20;
  w.trigger.reload_sound = 15;
  w.trigger.projectile_type = 4;
  w.trigger.spread = 5;
  w.trigger.dx = 32;
  w.trigger.dz = -20;
  w.trigger.shell_casing_type = 0;
  return w;
}

Weapon launcher() {
  Weapon w;
  w.item_type = 3;
  w.weapon_class = 2;
  w.flags = 0x0100;
  w.idle_height = 0xF000;
  w.idle_width = 0x8000;
  w.collection = 20;
  w.idle_shape = 5;
  w.firing_shape = 6;
  w.charging_shape = 7;
  w.charged_shape = 8;
  w.ready_ticks = 20;
  w.trigger.rounds_per_magazine = 1;
  w.trigger.ammunition_type = 4;
  w.trigger.firing_ticks = 10;
  w.trigger.recovery_ticks = 20;
  w.trigger.charging_ticks = 30;
  w.trigger.projectile_type = 5;
  w.trigger.burst = 2;
  return w;
}

// Positions and speeds are 16.16 fixed point: an x0 of 0x9000 is 0.5625.
ShellCasing casing() {
  ShellCasing c;
  c.collection = 10;
  c.shape = 9;
  c.x0 = 0x9000;
  c.y0 = 0x4000;
  c.vx0 = 0x0A00;
  c.vy0 = 0x0C00;
  c.dvx = -0x0010;
  c.dvy = -0x0100;
  return c;
}

// The sizes add up to 96: four 16-bit fields (8), seven 32-bit (28), eleven 16-bit (22), the zero
// at +58 (2) and eighteen trigger fields (36).
std::vector<uint8_t> write_weapons(const std::vector<Weapon>& weapons) {
  std::vector<uint8_t> out;
  for (const Weapon& w : weapons) {
    std::size_t start = out.size();
    put16(out, w.item_type);
    put16(out, w.weapon_class);
    put16(out, w.flags);
    put16(out, w.intensity_ticks);
    put32(out, w.intensity);
    put32(out, w.idle_height);
    put32(out, w.bob_amplitude);
    put32(out, w.kick_height);
    put32(out, w.reload_height);
    put32(out, w.idle_width);
    put32(out, w.horizontal_amplitude);
    put16(out, w.collection);
    put16(out, w.idle_shape);
    put16(out, w.firing_shape);
    put16(out, w.reload_shape);
    put16(out, w.unused_shape);
    put16(out, w.charging_shape);
    put16(out, w.charged_shape);
    put16(out, w.ready_ticks);
    put16(out, w.await_reload_ticks);
    put16(out, w.loading_ticks);
    put16(out, w.finish_loading_ticks);
    put16(out, 0);  // +58
    const Trigger& t = w.trigger;
    for (int16_t v : {t.rounds_per_magazine, t.ammunition_type, t.firing_ticks, t.recovery_ticks, t.charging_ticks,
                      t.recoil, t.firing_sound, t.empty_sound, t.charging_sound, t.burst_end_sound, t.reload_sound,
                      t.charged_sound, t.projectile_type, t.spread, t.dx, t.dz, t.shell_casing_type, t.burst})
      put16(out, v);
    // Holds the record to its fixed size, so the next weapon starts on a multiple of 96. A field
    // list that grew past it would be cut here.
    out.resize(start + kWeaponSize);
  }
  return out;
}

// Two 16-bit and six 32-bit fields make 28 bytes, with no padding between records.
std::vector<uint8_t> write_shell_casings(const std::vector<ShellCasing>& casings) {
  std::vector<uint8_t> out;
  for (const ShellCasing& c : casings) {
    put16(out, c.collection);
    put16(out, c.shape);
    for (int32_t v : {c.x0, c.y0, c.vx0, c.vy0, c.dvx, c.dvy}) put32(out, v);
  }
  return out;
}

// Each player takes 4 bytes, ten slots of 22 and four casings of 22: 4 + 220 + 88 = 312.
std::vector<uint8_t> write_weap(const std::vector<PlayerWeapons>& players) {
  std::vector<uint8_t> out;
  for (const PlayerWeapons& p : players) {
    put16(out, p.current);
    put16(out, p.desired);
    for (const Slot& s : p.slots) {
      put16(out, s.type);
      put16(out, s.flags);
      put16(out, s.unused);
      const TriggerState& t = s.trigger;
      // The casts give the braced list a single element type, since sequence is unsigned and the
      // others are signed.
      for (int32_t v : {int32_t(t.state), int32_t(t.ticks), int32_t(t.rounds), int32_t(t.shots_fired),
                        int32_t(t.unused), int32_t(t.since_shot), int32_t(t.burst), int32_t(t.sequence)})
        put16(out, v);
    }
    for (const Casing& c : p.casings) {
      put16(out, c.type);
      put16(out, c.frame);
      put16(out, c.flags);
      for (int32_t v : {c.x, c.y, c.vx, c.vy}) put32(out, v);
    }
  }
  return out;
}

}  // namespace weapon_writer
