// MonsterTest with projectiles: the 32-slot array behind its slot, projectile types from
// 'PRpx' records, both override words -1, the path search's contact table, the viewed
// player's index, and helpers to make projectiles and read them back.
#pragma once
#include <cstring>
#include <vector>

#include "game/actors/projectiles.h"
#include "monster_fixture.h"
#include "support/projectile_writer.h"

class ProjectileTest : public MonsterTest {
 protected:
  void SetUp() override {
    MonsterTest::SetUp();
    projectile_array = new_global(game::kProjectileArraySize);
    guest_write32(set_toc_slot(31004, 4), projectile_array);
    set_toc_half(23940, 0xFFFF);
    set_toc_half(23942, 0xFFFF);
    std::array<uint32_t, 7> table = projectile_writer::contact_table();
    set_jump_table(projectile_writer::kContactTableBelow,
                   {table[0], table[1], table[2], table[3], table[4], table[5], table[6]});
    current_player_variable = set_toc_slot(30944, 2);
    game::store<int16_t>(current_player_variable, 0);
  }

  // The projectile types, as the physics file's loader copies them (up to 8).
  void install_types(const std::vector<projectile_writer::Definition>& types) {
    std::vector<uint8_t> chunk = projectile_writer::write_prpx(types);
    std::memcpy(guest_ptr(projectile_table), chunk.data(), chunk.size());
    game::store<int16_t>(game::number_of_projectile_definitions.address(), int16_t(types.size()));
  }
  game::Ref<game::projectile_data> slot(int i) const { return game::Ref<game::projectile_data>{projectile_array}[i]; }
  game::Ref<game::projectile_definition> type(int t) const {
    return game::Ref<game::projectile_definition>{projectile_table}[t];
  }

  // new_projectile with its stack words (damage scale at +56, speed at +64).
  int32_t fire(int16_t type, int16_t polygon, uint32_t origin, uint32_t vector, int16_t spread = 0, int16_t owner = -1,
               int16_t owner_type = 0, int16_t quarry = -1, int32_t scale = 0x10000, int16_t speed = -1) {
    game::store<int32_t>(kInitialStackPointer + 56, scale);
    game::store<int32_t>(kInitialStackPointer + 60, -1);
    game::store<int32_t>(kInitialStackPointer + 64, speed);
    return s16(call(game::new_projectile, {origin, uint32_t(int32_t(polygon)), vector, uint32_t(int32_t(spread)),
                                           uint32_t(int32_t(type)), uint32_t(int32_t(owner)),
                                           uint32_t(int32_t(owner_type)), uint32_t(int32_t(quarry))}));
  }
  uint32_t vec(int16_t dx, int16_t dy, int16_t dz) { return point(dx, dy, dz); }
  uint16_t seed() const { return game::random_seed.get(); }

  uint32_t projectile_array = 0, current_player_variable = 0;
};
