// A fixture for the weapon choice, the weapon display and the viewer sprite layer: the
// weapon block, eight players, the world, the physics record with the ball's weapon type,
// the viewed player, a definition table written by the independent weapon writer, and the
// sine and cosine tables.
#pragma once
#include <cmath>
#include <vector>

#include "game/actors/weapons.h"
#include "support/game_fixture.h"
#include "support/weapon_writer.h"

// Lays out guest memory by hand, so weapon code that finds its data through TOC offsets runs
// without a loaded game. SetUp allocates each structure, publishes its address and fills in an
// empty state. The address helpers then turn player and slot numbers into guest addresses, and the
// setters and getters go through them. The definition table is separate: a test has to call
// install_weapons before running code that reads it.
class HeldWeaponsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    block = new_global(game::kWeaponBlockSize);
    set_toc_word(28932, block);
    players = new_global(436 * 8);
    guest_write32(set_toc_slot(31140, 4), players);
    world = new_global(604);
    guest_write32(set_toc_slot(31136, 4), world);
    guest_write16(world + 24, 2);  // player count
    physics = new_global(64);
    guest_write32(set_toc_slot(30844, 4), physics);
    // Has to follow the allocation of physics, since set_ball writes at physics + 32.
    set_ball(-1);
    // This is the address of the 16-bit variable itself, with no pointer between; view_player
    // writes straight to it.
    current_player = set_toc_slot(30944, 2);
    uint32_t sine = new_global(512 * 4), cosine = new_global(512 * 4);
    // A turn is 512 entries scaled by 1024: entry 64 is 724 in both tables, entry 128 is 1024 in
    // sine and 0 in cosine.
    for (int i = 0; i < 512; ++i) {
      double angle = 2 * M_PI * i / 512;
      guest_write32(sine + 4 * uint32_t(i), uint32_t(int32_t(std::lround(1024 * std::sin(angle)))));
      guest_write32(cosine + 4 * uint32_t(i), uint32_t(int32_t(std::lround(1024 * std::cos(angle)))));
    }
    guest_write32(set_toc_slot(30800, 4), sine);
    guest_write32(set_toc_slot(30812, 4), cosine);
    // 0xFFFF reads back as -1, so current, desired and all 64 item counts start at -1 for each
    // player.
    for (int p = 0; p < 8; ++p) {
      guest_write16(record_of(p), 0xFFFF);
      guest_write16(record_of(p) + 2, 0xFFFF);
      for (int w = 0; w < 10; ++w) guest_write16(slot_of(p, w), uint16_t(w));
      for (int t = 0; t < 64; ++t) guest_write16(player_of(p) + 106 + 2 * uint32_t(t), 0xFFFF);
    }
  }

  void install_weapons(const std::vector<weapon_writer::Weapon>& w) {
    std::vector<uint8_t> bytes = weapon_writer::write_weapons(w);
    definitions = new_global(uint32_t(bytes.size()) + 4);
    for (size_t i = 0; i < bytes.size(); ++i) guest_write8(definitions + uint32_t(i), bytes[i]);
    guest_write32(set_toc_slot(30960, 4), definitions);
    guest_write16(set_toc_slot(30964, 2), uint16_t(w.size()));
  }
  void set_ball(int16_t w) { guest_write16(physics + 32, uint16_t(w)); }
  void view_player(int16_t p) { guest_write16(current_player, uint16_t(p)); }

  uint32_t record_of(int32_t p) const { return block + 312 * uint32_t(p); }
  // Slot 2 of player 1 is at block + 312 + 4 + 44 = block + 360. Ten slots of 22 bytes end at
  // offset 224, where casing_of starts.
  uint32_t slot_of(int32_t p, int32_t w) const { return record_of(p) + 4 + 22 * uint32_t(w); }
  uint32_t trigger_of(int32_t p, int32_t w) const { return slot_of(p, w) + 6; }
  uint32_t player_of(int32_t p) const { return players + 436 * uint32_t(p); }
  uint32_t casing_of(int32_t p, int32_t i) const { return record_of(p) + 224 + 22 * uint32_t(i); }

  int16_t current(int32_t p) const { return int16_t(guest_read16(record_of(p))); }
  int16_t desired(int32_t p) const { return int16_t(guest_read16(record_of(p) + 2)); }
  void set_current(int32_t p, int16_t w) { guest_write16(record_of(p), uint16_t(w)); }
  void set_desired(int32_t p, int16_t w) { guest_write16(record_of(p) + 2, uint16_t(w)); }
  void set_items(int32_t p, int16_t item, int16_t count) {
    guest_write16(player_of(p) + 106 + 2 * uint32_t(item), uint16_t(count));
  }
  void set_state(int32_t p, int32_t w, int16_t state, int16_t ticks) {
    guest_write16(trigger_of(p, w), uint16_t(state));
    guest_write16(trigger_of(p, w) + 2, uint16_t(ticks));
  }

  uint32_t block = 0, players = 0, world = 0, physics = 0, current_player = 0, definitions = 0;
};
