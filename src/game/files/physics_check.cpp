// The check a physics wad passes before its tables are installed: the modules that read the
// model index one table by the records of another without looking, so a file that lacks a
// table, or whose records name entries past another table's end, must not replace the
// model in force.
#include <string>

#include "game/actors/items.h"
#include "game/actors/monsters.h"
#include "game/actors/projectiles.h"
#include "game/actors/weapons.h"
#include "game/files/files.h"
#include "game/files/saved_games.h"
#include "game/sound/sound.h"
#include "game/world/effects.h"
#include "game/world/world.h"

namespace game {
namespace {

constexpr uint32_t kSoundDefinitionsTag = 0x534E7078;  // 'SNpx'

struct PhysicsChunk {
  uint32_t data = 0;
  int32_t length = 0;
};

PhysicsChunk find_physics_chunk(uint32_t wad, uint32_t tag) {
  Ref<wad_data> w{wad};
  for (int32_t i = 0; i < w.get(wad_data::tag_count); ++i) {
    Ref<tag_data> t = Ref<tag_data>{w.get(wad_data::tag_array)}[i];
    if (t.get(tag_data::tag) == tag) return {t.get(tag_data::data), t.get(tag_data::length)};
  }
  return {};
}

std::string physics_tag_text(uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char(tag >> shift);
  return s;
}

// One table of the wad: where its records are and how many whole ones it holds.
struct PhysicsRecords {
  uint32_t data;
  int32_t count;
  uint32_t record(int32_t i, uint32_t size) const { return data + uint32_t(i) * size; }
};

}  // namespace

std::string physics_wad_problem(uint32_t wad, uint32_t* failed_tag) {
  PhysicsTable tables[kPhysicsTableCount];
  physics_tables(tables);
  PhysicsRecords found[kPhysicsTableCount];
  for (uint32_t i = 0; i < kPhysicsTableCount; ++i) {
    const PhysicsChunk c = find_physics_chunk(wad, tables[i].tag);
    *failed_tag = tables[i].tag;
    if (c.data == 0 || c.length <= 0) return "it has no '" + physics_tag_text(tables[i].tag) + "' table";
    const uint32_t size = tables[i].record_size;
    if (size != 0 && uint32_t(c.length) < size)
      return "its '" + physics_tag_text(tables[i].tag) + "' table holds no whole record";
    found[i] = {c.data, size == 0 ? 1 : int32_t(uint32_t(c.length) / size)};
  }
  // The tables by the order physics_tables lists them.
  const PhysicsRecords &globals = found[0], &monsters = found[1], &effects = found[2], &projectiles = found[3],
              &weapons = found[5], &casings = found[6], &items = found[7];
  const uint32_t globals_length = uint32_t(find_physics_chunk(wad, tables[0].tag).length);

  std::string why;
  // Index v of a record must be -1 (none) or name an entry of a table of `count`.
  auto check = [&](uint32_t tag, const char* what, int32_t record, const char* field, int32_t v, int32_t count,
                   const char* table) {
    if (!why.empty() || v == -1 || (v >= 0 && v < count)) return;
    *failed_tag = tag;
    why = std::string(what) + (record >= 0 ? " " + std::to_string(record) : std::string()) + "'s " + field + " is " +
          std::to_string(v) +
          ", past the " + std::to_string(count) + " " + table;
  };
  const uint32_t mn = tables[1].tag, pr = tables[3].tag, wp = tables[5].tag, mi = tables[0].tag;

  // A player's record holds ten weapon slots, the shell casings right after them: a weapon
  // type past them (an item that stands for weapon 10, say) writes the casings and, from 14
  // on, the next player's weapons.
  if (weapons.count > kMaximumWeaponsPerPlayer) {
    *failed_tag = wp;
    return "it has " + std::to_string(weapons.count) + " weapons, past the " +
           std::to_string(kMaximumWeaponsPerPlayer) + " a player carries";
  }

  for (int32_t i = 0; i < monsters.count; ++i) {
    Ref<monster_definition> m{monsters.record(i, monster_definition::kSize)};
    check(mn, "monster", i, "impact effect", m.get(monster_definition::impact_effect), effects.count, "effects");
    check(mn, "monster", i, "falling effect", m.get(monster_definition::falling_effect), effects.count, "effects");
    for (uint32_t k = 0; k < 5; ++k)
      check(mn, "monster", i, "carried item", m.get(monster_definition::carried_item_types, k), items.count, "items");
    check(mn, "monster", i, "melee attack", m.get(monster_definition::melee_attack_type), projectiles.count,
          "projectiles");
    check(mn, "monster", i, "ranged attack", m.get(monster_definition::ranged_attack_type), projectiles.count,
          "projectiles");
  }
  for (int32_t i = 0; i < projectiles.count; ++i) {
    Ref<projectile_definition> p{projectiles.record(i, projectile_definition::kSize)};
    check(pr, "projectile", i, "detonation effect", p.get(projectile_definition::detonation_effect), effects.count,
          "effects");
    check(pr, "projectile", i, "contrail effect", p.get(projectile_definition::contrail_effect), effects.count,
          "effects");
    check(pr, "projectile", i, "projectile below media", p.get(projectile_definition::media_projectile_type),
          projectiles.count, "projectiles");
  }
  for (int32_t i = 0; i < weapons.count; ++i) {
    Ref<weapon_definition> w{weapons.record(i, weapon_definition::kSize)};
    Ref<trigger_definition> t = w.at(weapon_definition::trigger);
    check(wp, "weapon", i, "item", w.get(weapon_definition::item_type), items.count, "items");
    check(wp, "weapon", i, "ammunition", t.get(trigger_definition::ammunition_type), items.count, "items");
    check(wp, "weapon", i, "projectile", t.get(trigger_definition::projectile_type), projectiles.count, "projectiles");
    check(wp, "weapon", i, "shell casing", t.get(trigger_definition::shell_casing_type), casings.count,
          "shell casings");
  }
  // The game-wide record: the ball's item, weapon and projectile, and a player's first items.
  auto global = [&](uint32_t offset) { return int32_t(load<int16_t>(globals.data + offset)); };
  if (globals_length >= kPhysicsBallItemType + 2)
    check(mi, "the model", -1, "ball item", global(kPhysicsBallItemType), items.count, "items");
  if (globals_length >= kPhysicsBallProjectileType + 2) {
    check(mi, "the model", -1, "ball weapon", global(kPhysicsBallWeaponType), weapons.count, "weapons");
    check(mi, "the model", -1, "ball projectile", global(kPhysicsBallProjectileType), projectiles.count,
          "projectiles");
  }
  return why;
}

void forget_physics_run_time_state(uint32_t wad) {
  PhysicsTable tables[kPhysicsTableCount];
  physics_tables(tables);
  for (const PhysicsTable& t : tables) {
    if (t.tag != kSoundDefinitionsTag) continue;
    const PhysicsChunk c = find_physics_chunk(wad, t.tag);
    for (int32_t i = 0; c.data != 0 && i < c.length / int32_t(sound_definition::kSize); ++i) {
      Ref<sound_definition> d{c.data + uint32_t(i) * sound_definition::kSize};
      d.set(sound_definition::permutations_played, 0);
      d.set(sound_definition::last_played, 0);
      d.set(sound_definition::handle, 0);
    }
  }
}

}  // namespace game
