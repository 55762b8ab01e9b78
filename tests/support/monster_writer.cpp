/*
 * Supplies three sample monster types and serialises any list of them into fixed-size records. The
 * samples set just the fields that differ from the struct's defaults, so changing a default
 * changes them too. The writer places fields by absolute offset in a zeroed record, so the order
 * of its calls does not matter but the offsets do.
 */
#include "support/monster_writer.h"

namespace monster_writer {

// The ranged attack keeps its default type of -1, which leaves this type with its bite alone.
Monster melee_alien() {
  Monster m;
  m.collection = 10;
  m.vitality = 80;
  m.flags = 0x00000004 | 0x00080000;  // alien, waits after its attacks
  m.monster_class = 0x0010;
  m.enemies = 0x0001;
  m.sounds = {20, 21, -1, -1, -1, -1, 22, 23};
  m.radius = 128;
  m.height = 600;
  m.lowest_step_down = -512;
  m.highest_step_up = 256;
  m.impact_effect = 3;
  m.half_visual_arc = 128;
  m.half_vertical_visual_arc = 64;
  m.visual_range = 8000;
  m.dark_visual_range = 2000;
  m.changes_until_lock_lost = 6;
  m.speed = 48;
  m.terminal_falling_speed = 80;
  m.hit_shapes = 5;
  m.hard_dying_shape = 6;
  m.soft_dying_shape = 7;
  m.hard_dead_shapes = 8;
  m.soft_dead_shapes = 9;
  m.stationary_shape = 1;
  m.moving_shape = 2;
  m.attack_frequency = 10;
  // In field order: type 4, no flags, 1 repetition, error 0, range 700, shape 3, muzzle height
  // 400.
  m.melee = {4, 0, 1, 0, 700, 3, 400};
  m.mass = 200;
  m.blood_projectile_type = 12;
  return m;
}

Monster ranged_monster() {
  Monster m;
  // The shift binds before the or, so this is 12 + 2048 = 2060: collection 12 in bits 0..9 and 2
  // in the bits from 10 up.
  m.collection = 12 | 2 << 10;  // colour table 2
  m.vitality = 160;
  m.monster_class = 0x0020;
  m.enemies = 0x0001;
  m.sounds = {30, -1, -1, -1, -1, -1, -1, -1};
  m.radius = 160;
  m.height = 720;
  m.lowest_step_down = -256;
  m.highest_step_up = 256;
  m.impact_effect = 4;
  m.half_visual_arc = 96;
  m.half_vertical_visual_arc = 48;
  m.visual_range = 12000;
  m.dark_visual_range = 3000;
  m.changes_until_lock_lost = 8;
  m.speed = 24;
  m.terminal_falling_speed = 80;
  m.hit_shapes = 15;
  // The soft dying and soft dead shapes stay -1, so this type has only the hard ones.
  m.hard_dying_shape = 16;
  m.hard_dead_shapes = 18;
  m.stationary_shape = 11;
  m.moving_shape = 12;
  m.attack_frequency = 60;
  // Two repetitions with an error of 8 and a range of 800. The melee attack stays at type -1.
  m.ranged = {2, 0, 2, 8, 800, 13, 500};
  m.mass = 400;
  return m;
}

Monster flier() {
  Monster m;
  m.collection = 15;
  m.vitality = 40;
  m.flags = 0x00000004 | 0x00002000 | 0x00004000;  // alien, weightless, falls with an effect
  m.monster_class = 0x0040;
  m.enemies = 0x0001;
  m.radius = 96;
  m.height = 300;
  m.lowest_step_down = -4096;
  m.highest_step_up = 4096;
  m.impact_effect = 3;
  m.falling_effect = 9;
  m.half_visual_arc = 256;
  m.half_vertical_visual_arc = 128;
  m.visual_range = 10000;
  // Equal to the visual range, unlike in the other two samples, where the dark range is a quarter
  // of it.
  m.dark_visual_range = 10000;
  m.changes_until_lock_lost = 4;
  m.speed = 64;
  m.terminal_falling_speed = 120;
  m.hit_shapes = 25;
  m.hard_dying_shape = 26;
  m.soft_dying_shape = 27;
  // The hard dead shape stays -1 although a hard dying shape is set, a mix the other samples do
  // not have.
  m.soft_dead_shapes = 29;
  m.stationary_shape = 21;
  m.moving_shape = 22;
  m.attack_frequency = 30;
  // The two attacks differ widely in range, 300 here against 4000 for the ranged one, so a
  // target's distance can tell them apart.
  m.melee = {5, 0, 0, 0, 300, 23, 150};
  m.ranged = {6, 0, 0, 16, 4000, 24, 150};
  m.special_ability_shape = 30;
  m.special_ability_kind = 1;
  m.mass = 50;
  return m;
}

std::vector<uint8_t> write_mnpx(const std::vector<Monster>& records) {
  std::vector<uint8_t> out;
  out.reserve(records.size() * kRecordSize);
  for (const Monster& m : records) {
    // A new zeroed record for each monster keeps the gaps between fields at 0 and carries nothing
    // over from the one before.
    std::vector<uint8_t> r(kRecordSize, 0);
    // Writes the low 16 bits at an absolute offset, high byte first. Callers cast signed fields to
    // uint16_t, so -1 arrives as 0xFFFF and is stored as FF FF.
    auto put16 = [&r](uint32_t at, uint32_t v) {
      r[at] = uint8_t(v >> 8);
      r[at + 1] = uint8_t(v);
    };
    auto put32 = [&r](uint32_t at, uint32_t v) {
      for (uint32_t k = 0; k < 4; ++k) r[at + k] = uint8_t(v >> (24 - 8 * k));
    };
    // Fills +0..+11 and +16..+17 of the 18-byte attack. The bytes at +12..+15 stay 0.
    auto attack = [&](uint32_t at, const Attack& a) {
      put16(at, uint16_t(a.type));
      put16(at + 2, a.flags);
      put16(at + 4, uint16_t(a.repetitions));
      put16(at + 6, uint16_t(a.error));
      put16(at + 8, uint16_t(a.range));
      put16(at + 10, uint16_t(a.shape));
      put16(at + 16, uint16_t(a.muzzle_height));
    };
    // The first 24 bytes of the record are left at 0.
    put16(24, m.collection);
    put16(26, uint16_t(m.vitality));
    put32(28, m.immunities);
    put32(32, m.weaknesses);
    put32(36, m.flags);
    put32(40, m.monster_class);
    put32(44, m.friends);
    put32(48, m.enemies);
    put32(52, uint32_t(m.sound_pitch));
    // Eight sounds take +56..+71, so the next field starts at +72.
    for (uint32_t k = 0; k < 8; ++k) put16(56 + 2 * k, uint16_t(m.sounds[k]));
    put16(72, uint16_t(m.random_sound_mask));
    for (uint32_t k = 0; k < 5; ++k) put16(74 + 2 * k, uint16_t(m.carried_items[k]));
    put16(84, uint16_t(m.radius));
    put16(86, uint16_t(m.height));
    put16(90, uint16_t(m.lowest_step_down));
    put16(92, uint16_t(m.highest_step_up));
    put16(98, uint16_t(m.impact_effect));
    put16(104, uint16_t(m.falling_effect));
    put16(106, uint16_t(m.half_visual_arc));
    put16(108, uint16_t(m.half_vertical_visual_arc));
    put16(110, uint16_t(m.visual_range));
    put16(112, uint16_t(m.dark_visual_range));
    put16(114, uint16_t(m.changes_until_lock_lost));
    put16(116, uint16_t(m.speed));
    put16(120, uint16_t(m.terminal_falling_speed));
    put16(122, uint16_t(m.platform_retry_mask));
    // The eight bytes after this field, +128..+135, stay 0.
    put32(124, uint32_t(m.hit_shapes));
    put32(136, uint32_t(m.flaming_dying_shape));
    put32(140, uint32_t(m.flaming_dead_shape));
    put32(144, uint32_t(m.type1_dying_shape));
    put32(148, uint32_t(m.type1_dead_shape));
    put32(152, uint32_t(m.hard_dying_shape));
    put32(156, uint32_t(m.soft_dying_shape));
    put32(160, uint32_t(m.hard_dead_shapes));
    put32(164, uint32_t(m.soft_dead_shapes));
    put32(168, uint32_t(m.stationary_shape));
    put32(172, uint32_t(m.moving_shape));
    put16(176, uint16_t(m.attack_frequency));
    attack(178, m.melee);
    // The melee attack starts at 178 and is 18 bytes long, so the ranged one follows at 196 and
    // ends just before 214.
    attack(196, m.ranged);
    put16(214, uint16_t(m.morale_check_period));
    // Three separate arrays of three, not three structs: thresholds at +216..+221, reactions at
    // +222..+227 and sounds at +228..+233.
    for (uint32_t k = 0; k < 3; ++k) {
      put16(216 + 2 * k, uint16_t(m.morale_thresholds[k]));
      put16(222 + 2 * k, uint16_t(m.morale_reactions[k]));
      put16(228 + 2 * k, uint16_t(m.morale_sounds[k]));
    }
    // Nine values take +234..+251, up to the special ability at +252.
    for (uint32_t k = 0; k < 9; ++k) put16(234 + 2 * k, uint16_t(m.morale_changes[k]));
    put32(252, uint32_t(m.special_ability_shape));
    put16(256, uint16_t(m.special_ability_kind));
    put16(258, uint16_t(m.special_ability_sound));
    put16(260, uint16_t(m.mass));
    put16(262, uint16_t(m.blood_projectile_type));
    // Fills the last two bytes, 264 and 265. A field placed beyond them would write outside the
    // record unless kRecordSize grows.
    put16(264, uint16_t(m.death_projectile_type));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

}  // namespace monster_writer
