// The check a physics wad passes before its tables are installed: the modules that read the
// model index one table by the records of another without looking, so a file that lacks a
// table, or whose records name entries past another table's end, must not replace the
// model in force.
#include <string>
#include <type_traits>

#include "game/files/file_field_rows.h"
#include "game/actors/items.h"
#include "game/actors/monsters.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/actors/projectiles.h"
#include "game/actors/weapons.h"
#include "game/files/files.h"
#include "game/files/physics_fields.h"
#include "game/files/saved_games.h"
#include "game/shell/fades.h"
#include "game/shell/panels.h"
#include "game/sound/sound.h"
#include "game/world/effects.h"
#include "game/world/media.h"
#include "game/world/objects.h"
#include "game/world/physics.h"
#include "game/world/platforms.h"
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
  uint32_t length;  // of the chunk, in bytes
  uint32_t record(int32_t i, uint32_t size) const { return data + uint32_t(i) * size; }
};

// The word a message names a record of the chunk by.
const char* record_kind(uint32_t chunk) {
  switch (chunk) {
    case physics_fields::kModel: return "the model";
    case physics_fields::kMonsters: return "monster";
    case physics_fields::kEffects: return "effect";
    case physics_fields::kProjectiles: return "projectile";
    case physics_fields::kWeapons: return "weapon";
    case physics_fields::kItems: return "item";
    case physics_fields::kScenery: return "scenery";
    case physics_fields::kMedia: return "liquid";
    case physics_fields::kPanels: return "control panel";
  }
  return "record";
}

// Whether the record's field must name an entry even where -1 means none elsewhere: a
// projectile that throws shrapnel, at detonation or along its path, takes its secondary type
// for the pieces' definition (-1 would read the one before the table).
bool needed(const FileField& row, uint32_t record) {
  if (row.chunk != physics_fields::kProjectiles || row.offset != projectile_definition::secondary_type.offset)
    return false;
  const uint32_t flags = Ref<projectile_definition>{record}.get(projectile_definition::flags);
  return (flags & (kProjectileThrowsShrapnel | kProjectileContrailShrapnel)) != 0;
}

// The rows are the record declarations' fields: where a declaration moves, the rows must.
template <class... Args>
constexpr bool row_is(Args... args) {
  return has_row(kPhysicsFields, args...);
}
using namespace physics_fields;
static_assert(row_is(kModel, kPhysicsBallItemType, kModelSize, 2, true, 1));
static_assert(row_is(kModel, kPhysicsBallWeaponType, kModelSize, 2, true, 1));
static_assert(row_is(kModel, kPhysicsBallProjectileType, kModelSize, 2, true, 1));
static_assert(row_is(kModel, kPhysicsInitialItems, kModelSize, 2, true, kInitialItemCount) &&
              kStartingItems == kPhysicsInitialItems);
static_assert(row_is(kModel, kPhysicsNumberOfItemTypes, kModelSize, 2, true, 1));
static_assert(row_is(kModel, kPhysicsWeaponItemBase, kModelSize, 2, true, 1));
static_assert(row_is(kMonsters, monster_definition::sounds) && row_is(kMonsters, monster_definition::morale_sounds));
static_assert(row_is(kMonsters, monster_definition::carried_item_types));
static_assert(row_is(kMonsters, monster_definition::impact_effect) &&
              row_is(kMonsters, monster_definition::falling_effect));
static_assert(row_is(kMonsters, monster_definition::melee_attack_type) &&
              row_is(kMonsters, monster_definition::ranged_attack_type));
static_assert(row_is(kMonsters, monster_definition::special_ability_sound));
static_assert(row_is(kMonsters, monster_definition::blood_projectile_type) &&
              row_is(kMonsters, monster_definition::death_projectile_type));
static_assert(row_is(kEffects, effect_definition::delay_sound) && row_is(kEffects, effect_definition::fade));
static_assert(row_is(kProjectiles, projectile_definition::secondary_type));
static_assert(row_is(kProjectiles, projectile_definition::detonation_effect) &&
              row_is(kProjectiles, projectile_definition::contrail_effect));
static_assert(row_is(kProjectiles, projectile_definition::media_projectile_type));
static_assert(row_is(kProjectiles, projectile_definition::flyby_sound, 2) &&
              projectile_definition::rebound_sound.offset == projectile_definition::flyby_sound.offset + 2);
static_assert(row_is(kProjectiles, projectile_definition::few_shrapnel_sound, 2) &&
              projectile_definition::many_shrapnel_sound.offset ==
                  projectile_definition::few_shrapnel_sound.offset + 2);
static_assert(row_is(kConstants, physics_constants::turn_speed_limit) &&
              row_is(kConstants, physics_constants::step_rate));
static_assert(row_is(kWeapons, weapon_definition::item_type) && row_is(kWeapons, weapon_definition::ammunition_type));
static_assert(row_is(kWeapons, weapon_definition::trigger.offset, kWeaponSize, trigger_definition::firing_sound, 6) &&
              trigger_definition::charged_sound.offset == trigger_definition::firing_sound.offset + 10);
static_assert(row_is(kWeapons, weapon_definition::trigger.offset, kWeaponSize, trigger_definition::projectile_type));
static_assert(row_is(kWeapons, weapon_definition::trigger.offset, kWeaponSize,
                     trigger_definition::shell_casing_type));
// The trigger's counts, held where a shot counts them down.
constexpr uint32_t kTriggerInWeapon = weapon_definition::trigger.offset;
static_assert(row_is(kWeapons, kTriggerInWeapon, kWeaponSize, trigger_definition::rounds_per_magazine) &&
              row_is(kWeapons, kTriggerInWeapon, kWeaponSize, trigger_definition::ticks_per_round) &&
              row_is(kWeapons, kTriggerInWeapon, kWeaponSize, trigger_definition::recovery_ticks) &&
              row_is(kWeapons, kTriggerInWeapon, kWeaponSize, trigger_definition::charging_ticks) &&
              row_is(kWeapons, kTriggerInWeapon, kWeaponSize, trigger_definition::burst_count));
static_assert(row_is(kItems, item_definition::kind) && row_is(kItems, item_definition::pickup_sound));
static_assert(row_is(kScenery, scenery_definition::destroyed_effect) &&
              row_is(kScenery, scenery_definition::shrapnel_projectile_type));
static_assert(row_is(kScenery, scenery_definition::door_refused_sound, 3) &&
              scenery_definition::door_closing_sound.offset == scenery_definition::door_refused_sound.offset + 4);
static_assert(row_is(kMedia, media_definition::detonation_effects) && row_is(kMedia, media_definition::sounds) &&
              row_is(kMedia, media_definition::submerged_fade_effect));
static_assert(row_is(kPanels, control_panel_definition::panel_sounds) &&
              row_is(kPanels, control_panel_definition::item_type));
// The collection words and shape descriptors, whose colour tables are held at use.
static_assert(row_is(kMonsters, monster_definition::collection) && row_is(kEffects, effect_definition::collection) &&
              row_is(kProjectiles, projectile_definition::collection) && row_is(kItems, item_definition::shape) &&
              row_is(kScenery, scenery_definition::shape) && row_is(kMedia, media_definition::collection) &&
              row_is(kPanels, control_panel_definition::panel_collection) &&
              row_is(kWeapons, weapon_definition::collection) && row_is(kCasings, shell_casing_definition::collection));
// The damage records' types.
static_assert(row_is(kProjectiles, projectile_definition::damage.offset, physics_fields::kProjectileSize,
                     damage_definition::type) &&
              row_is(kMedia, media_definition::damage.offset, physics_fields::kMediaSize, damage_definition::type));
static_assert(kFadeTypes == kFadeDefinitionCount && kFadeEffects == kFadeEffectDefinitionCount &&
              kItemKinds == kItemKindCases);
static_assert(kPlayerItems == decltype(player_data::items)::count);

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
    found[i] = {c.data, size == 0 ? 1 : int32_t(uint32_t(c.length) / size), uint32_t(c.length)};
  }
  auto table_of = [&](uint32_t tag) -> const PhysicsRecords& {
    for (uint32_t i = 0; i < kPhysicsTableCount; ++i)
      if (tables[i].tag == tag) return found[i];
    return found[0];  // every tag a row names is one of the tables above
  };

  // A player's record holds ten weapon slots, the shell casings right after them: a weapon
  // type past them (an item that stands for weapon 10, say) writes the casings and, from 14
  // on, the next player's weapons. Its item counts are kept by item type the same way.
  const struct {
    uint32_t tag;
    const char* what;
    int32_t most;
  } carried[] = {{physics_fields::kWeapons, "weapons", kMaximumWeaponsPerPlayer},
                 {physics_fields::kItems, "items", physics_fields::kPlayerItems}};
  for (const auto& t : carried) {
    if (table_of(t.tag).count <= t.most) continue;
    *failed_tag = t.tag;
    return "it has " + std::to_string(table_of(t.tag).count) + " " + t.what + ", past the " + std::to_string(t.most) +
           " a player carries";
  }

  // Every index field the rows list must be -1 (none) or name an entry of its table. The
  // game-wide record is one record, and its fields lie only as far as its chunk reaches.
  for (const FileField& row : kPhysicsFields) {
    if (row.held != FieldHeld::kAtLoad) continue;
    const PhysicsRecords& records = table_of(row.chunk);
    const int32_t count = table_of(row.table_chunk).count;
    const bool model = row.chunk == physics_fields::kModel;
    for (int32_t i = 0; i < records.count; ++i) {
      const uint32_t record = model ? records.data : records.record(i, row.record_size);
      for (uint32_t k = 0; k < row.repeat; ++k) {
        const uint32_t at = row.offset + k * row.width;
        if (model && at + row.width > records.length) break;
        const int32_t v = load<int16_t>(record + at);
        if (v == -1 && ends_at_none(row)) break;
        if ((v == -1 && !needed(row, record)) || (v >= 0 && v < count)) continue;
        *failed_tag = row.chunk;
        return std::string(record_kind(row.chunk)) + (model ? std::string() : " " + std::to_string(i)) + "'s " +
               row.name + " is " + std::to_string(v) + ", past the " + std::to_string(count) + " " + row.table;
      }
    }
  }
  return {};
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
