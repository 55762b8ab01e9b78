// PhysicsTest with a level of monsters: a map of ordinary squares, the monster definitions
// from 'MNpx' records (a melee alien, a ranged monster, a flier, then a spare type), the
// projectile definitions, the game's two tables of action cases as the action names imply,
// and helpers to make monsters directly in their records.
#pragma once
#include <cstring>
#include <vector>

#include "game/actors/monsters.h"
#include "physics_fixture.h"
#include "support/monster_writer.h"

class MonsterTest : public PhysicsTest {
 protected:
  static constexpr int16_t kPlayerType = 0, kMeleeAlien = 1, kRangedMonster = 2, kFlier = 3;

  void SetUp() override {
    PhysicsTest::SetUp();
    load_map(map_builder::build(map_builder::grid(3, 1024)));
    game::world().set(game::world_state_data::game_options, 0x0010);
    game::world().set(game::world_state_data::difficulty_level, 2);
    definitions_variable = set_toc_slot(30848, 4);
    definition_count_variable = set_toc_slot(30852, 2);
    monster_writer::Monster player = monster_writer::melee_alien();
    player.flags = 0;
    install_definitions({player, monster_writer::melee_alien(), monster_writer::ranged_monster(),
                         monster_writer::flier(), monster_writer::ranged_monster()});
    projectile_table = new_global(8 * 62);
    guest_write32(set_toc_slot(30860, 4), projectile_table);
    game::store<int16_t>(set_toc_slot(30864, 2), 8);
    // Shapes: stationary and waiting, moving, melee, ranged, hit, dying hard, dying soft,
    // dying flaming, type-1 hit, frozen, frozen and killed, 12..14 bad, 15 the ability.
    set_jump_table(25244, {0x0101CF68, 0x0101CF68, 0x0101CF7C, 0x0101CF90, 0x0101CFA4, 0x0101CFB8, 0x0101CFCC,
                           0x0101CFE0, 0x0101CECC, 0x0101CF28, 0x0101CFF4, 0x0101CEF4, 0x0101D028, 0x0101D028,
                           0x0101D028, 0x0101CF50});
    // The tick's cases: moving or stationary, attacking, being hit, dying, type-1 hit,
    // frozen, dying, nothing, the ability.
    set_jump_table(25336, {0x0101A404, 0x0101A404, 0x0101A404, 0x0101A410, 0x0101A410, 0x0101A3A4, 0x0101A50C,
                           0x0101A50C, 0x0101A50C, 0x0101A4C8, 0x0101A57C, 0x0101A50C, 0x0101A660, 0x0101A660,
                           0x0101A660, 0x0101A5C0});
  }

  void install_definitions(const std::vector<monster_writer::Monster>& records) {
    std::vector<uint8_t> chunk = monster_writer::write_mnpx(records);
    definitions = new_global(uint32_t(chunk.size()) + 16);
    std::memcpy(guest_ptr(definitions), chunk.data(), chunk.size());
    guest_write32(definitions_variable, definitions);
    game::store<int16_t>(definition_count_variable, int16_t(records.size()));
  }
  game::Ref<game::monster_definition> definition(int type) const {
    return game::Ref<game::monster_definition>{definitions}[type];
  }

  // An active monster of a type in its record, with its object at (x, y) in a polygon.
  int32_t make_monster(int16_t i, int16_t type, int16_t polygon, int16_t x, int16_t y, uint16_t flags = 0x9000) {
    int32_t o = place_monster(i, polygon, x, y);
    game::Ref<game::monster_data> m = monster_record(i);
    m.set(game::monster_data::type, type);
    m.set(game::monster_data::flags, flags);
    m.set(game::monster_data::path, -1);
    m.set(game::monster_data::target, -1);
    return o;
  }

  uint32_t definitions_variable = 0, definition_count_variable = 0, definitions = 0, projectile_table = 0;
};
