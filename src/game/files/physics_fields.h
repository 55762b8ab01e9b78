// The physics file's fields that name an entry of a table or bound a lookup, one row a field.
// The kAtLoad rows are what physics_wad_problem refuses: a value that is neither -1 (none)
// nor an entry of the table it names. The kAtUse rows are held where the game uses them: a
// sound index is looked up only when it names a sound definition, a fade type only when it
// names a fade, an angle or phase is reduced to its turn where it indexes a trigonometric
// table.
//
// The offsets, widths and signedness are the record declarations' own (the check asserts
// each row against them at compile time); they are written out here so that the runners,
// which do not link the game, include this header with no more than <cstdint>.
#pragma once
#include <cstdint>

#include "game/files/file_fields.h"

namespace game {
namespace physics_fields {

// The tables the rows name, and the record sizes of the physics file's chunks.
constexpr uint32_t kModel = field_tag("MIpx"), kMonsters = field_tag("MNpx"), kEffects = field_tag("FXpx"),
                   kProjectiles = field_tag("PRpx"), kConstants = field_tag("PXpx"), kWeapons = field_tag("WPpx"),
                   kCasings = field_tag("CSpx"), kItems = field_tag("ITpx"), kScenery = field_tag("SCpx"), kMedia = field_tag("MDpx"),
                   kPanels = field_tag("CPpx"), kSounds = field_tag("SNpx"), kRandomSounds = field_tag("SRpx"),
                   kAmbientSounds = field_tag("SApx");
// The game-wide record is the chunk's one record, as far as the end of its ten starting
// items; a longer chunk holds the same record and fields the game does not index by.
constexpr uint32_t kModelSize = 68, kMonsterSize = 266, kEffectSize = 16, kProjectileSize = 62,
                   kConstantsSize = 108, kWeaponSize = 96, kCasingSize = 28, kItemSize = 68, kScenerySize = 50,
                   kMediaSize = 84, kPanelSize = 46, kSoundSize = 64, kSoundIndexSize = 2;

// The starting items of the game-wide record are a list the game reads up to its first -1:
// what follows the end is never read.
constexpr uint32_t kStartingItems = 48;

// Tables of fixed size in the game rather than in the file.
constexpr int32_t kFadeTypes = 32;    // the fade definitions
constexpr int32_t kFadeEffects = 4;   // the lasting fade effects
constexpr int32_t kItemKinds = 8;     // the cases of picking an item up
constexpr int32_t kPlayerItems = 64;  // item counts a player's record holds

// A row of a field of `chunk` naming a record of the physics file's chunk `table_chunk`.
constexpr FileField index_row(uint32_t chunk, uint32_t size, uint32_t offset, uint16_t repeat, const char* name,
                              const char* table, uint32_t table_chunk, uint32_t table_size, FieldHeld held) {
  return {FieldFile::kPhysics, chunk, size, offset, 2, true, repeat, name, table, table_chunk, table_size, 0, held};
}
// A row of a field bounded by a table of fixed size (0: not an index).
constexpr FileField fixed_row(uint32_t chunk, uint32_t size, uint32_t offset, uint8_t width, const char* name,
                              const char* table, int32_t count) {
  return {FieldFile::kPhysics, chunk, size, offset, width, true, 1, name, table, 0, 0, count, FieldHeld::kAtUse};
}

constexpr FileField load_row(uint32_t chunk, uint32_t size, uint32_t offset, uint16_t repeat, const char* name,
                             const char* table, uint32_t table_chunk, uint32_t table_size) {
  return index_row(chunk, size, offset, repeat, name, table, table_chunk, table_size, FieldHeld::kAtLoad);
}
constexpr FileField sound_row(uint32_t chunk, uint32_t size, uint32_t offset, uint16_t repeat, const char* name) {
  return index_row(chunk, size, offset, repeat, name, "sounds", kSounds, kSoundSize, FieldHeld::kAtUse);
}
// A collection word (bits 0-9 the collection, 10-13 the colour table) or a shape descriptor
// (20-23 the colour table): the colour table is held to the collection's own where its
// shading tables and colours are looked up, one past them drawing with table 0.
constexpr FileField shape_row(uint32_t chunk, uint32_t size, uint32_t offset, uint8_t width, bool is_signed,
                              const char* name) {
  return {FieldFile::kPhysics, chunk, size, offset, width, is_signed, 1, name,
          "a collection's colour tables (its colour-table bits)", 0, 0, 0, FieldHeld::kAtUse};
}
// A fade type: held to the fade definitions where a fade starts. The application may leave
// any definition below the table's room empty, so the walks try every type as a mode.
constexpr FileField fade_row(uint32_t chunk, uint32_t size, uint32_t offset, const char* name) {
  FileField row = fixed_row(chunk, size, offset, 2, name, "fades", kFadeTypes);
  row.modes = kFadeTypes - 1;
  return row;
}
// A damage record's type: it selects how the damage acts (compared with the game's types,
// matched against the damage responses, and as a bit of a monster's immunities only below
// 32), never an index.
constexpr int32_t kDamageTypeModes = 33;
constexpr FileField damage_type_row(uint32_t chunk, uint32_t size, uint32_t offset, const char* name) {
  return {FieldFile::kPhysics, chunk, size, offset, 2, true, 1, name, "damage types", 0, 0, 0,
          FieldHeld::kAtUse, kDamageTypeModes};
}

}  // namespace physics_fields

inline constexpr FileField kPhysicsFields[] = {
    // The game-wide record.
    physics_fields::load_row(physics_fields::kModel, physics_fields::kModelSize, 26, 1, "ball item", "items",
                             physics_fields::kItems, physics_fields::kItemSize),
    physics_fields::load_row(physics_fields::kModel, physics_fields::kModelSize, 32, 1, "ball weapon", "weapons",
                             physics_fields::kWeapons, physics_fields::kWeaponSize),
    physics_fields::load_row(physics_fields::kModel, physics_fields::kModelSize, 34, 1, "ball projectile",
                             "projectiles", physics_fields::kProjectiles, physics_fields::kProjectileSize),
    physics_fields::load_row(physics_fields::kModel, physics_fields::kModelSize, physics_fields::kStartingItems, 10,
                             "starting item", "items",
                             physics_fields::kItems, physics_fields::kItemSize),
    physics_fields::fixed_row(physics_fields::kModel, physics_fields::kModelSize, 24, 2, "number of item types",
                              "item placements", 0),
    physics_fields::index_row(physics_fields::kModel, physics_fields::kModelSize, 28, 1, "first weapon's item",
                              "items", physics_fields::kItems, physics_fields::kItemSize, FieldHeld::kAtUse),

    // Monsters.
    physics_fields::shape_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 24, 2, false, "collection"),
    physics_fields::sound_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 56, 8, "sound"),
    physics_fields::load_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 74, 5, "carried item",
                             "items", physics_fields::kItems, physics_fields::kItemSize),
    physics_fields::load_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 98, 1, "impact effect",
                             "effects", physics_fields::kEffects, physics_fields::kEffectSize),
    physics_fields::load_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 104, 1, "falling effect",
                             "effects", physics_fields::kEffects, physics_fields::kEffectSize),
    physics_fields::load_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 178, 1, "melee attack",
                             "projectiles", physics_fields::kProjectiles, physics_fields::kProjectileSize),
    physics_fields::load_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 196, 1, "ranged attack",
                             "projectiles", physics_fields::kProjectiles, physics_fields::kProjectileSize),
    physics_fields::sound_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 228, 3, "morale sound"),
    physics_fields::sound_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 258, 1,
                              "special ability sound"),
    physics_fields::load_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 262, 1, "blood projectile",
                             "projectiles", physics_fields::kProjectiles, physics_fields::kProjectileSize),
    physics_fields::load_row(physics_fields::kMonsters, physics_fields::kMonsterSize, 264, 1, "death projectile",
                             "projectiles", physics_fields::kProjectiles, physics_fields::kProjectileSize),

    // Effects.
    physics_fields::shape_row(physics_fields::kEffects, physics_fields::kEffectSize, 0, 2, true, "collection"),
    physics_fields::sound_row(physics_fields::kEffects, physics_fields::kEffectSize, 12, 1, "delay sound"),
    physics_fields::fade_row(physics_fields::kEffects, physics_fields::kEffectSize, 14, "fade"),

    // Projectiles.
    physics_fields::shape_row(physics_fields::kProjectiles, physics_fields::kProjectileSize, 0, 2, true,
                              "collection"),
    physics_fields::damage_type_row(physics_fields::kProjectiles, physics_fields::kProjectileSize, 24,
                                    "damage type"),
    physics_fields::load_row(physics_fields::kProjectiles, physics_fields::kProjectileSize, 4, 1, "shrapnel",
                             "projectiles", physics_fields::kProjectiles, physics_fields::kProjectileSize),
    physics_fields::load_row(physics_fields::kProjectiles, physics_fields::kProjectileSize, 8, 1,
                             "detonation effect", "effects", physics_fields::kEffects, physics_fields::kEffectSize),
    physics_fields::load_row(physics_fields::kProjectiles, physics_fields::kProjectileSize, 12, 1, "contrail effect",
                             "effects", physics_fields::kEffects, physics_fields::kEffectSize),
    physics_fields::load_row(physics_fields::kProjectiles, physics_fields::kProjectileSize, 18, 1,
                             "projectile below media", "projectiles", physics_fields::kProjectiles,
                             physics_fields::kProjectileSize),
    physics_fields::sound_row(physics_fields::kProjectiles, physics_fields::kProjectileSize, 48, 2,
                              "flyby or rebound sound"),
    physics_fields::sound_row(physics_fields::kProjectiles, physics_fields::kProjectileSize, 58, 2,
                              "shrapnel sound"),

    // The physics constants: the step rate advances the walking cycle's phase, and the turn
    // the heading, both of which index the sine and cosine tables.
    physics_fields::fixed_row(physics_fields::kConstants, physics_fields::kConstantsSize, 52, 4, "turn speed limit",
                              "a turn", 0),
    physics_fields::fixed_row(physics_fields::kConstants, physics_fields::kConstantsSize, 76, 4, "step rate",
                              "a turn", 0),

    // Weapons and their triggers.
    physics_fields::load_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 0, 1, "item", "items",
                             physics_fields::kItems, physics_fields::kItemSize),
    physics_fields::shape_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 36, 2, false, "collection"),
    physics_fields::load_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 62, 1, "ammunition", "items",
                             physics_fields::kItems, physics_fields::kItemSize),
    physics_fields::sound_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 72, 6, "trigger sound"),
    physics_fields::load_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 84, 1, "projectile",
                             "projectiles", physics_fields::kProjectiles, physics_fields::kProjectileSize),
    physics_fields::load_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 92, 1, "shell casing",
                             "shell casings", physics_fields::kCasings, physics_fields::kCasingSize),
    // The trigger's counts: a shot launches the burst (0 is one), held to the rounds loaded,
    // times the charge or the magazine; the ticks are phases counted down once a tick.
    physics_fields::fixed_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 60, 2, "rounds per magazine",
                              "a count", 0),
    physics_fields::fixed_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 64, 2, "firing ticks",
                              "a count", 0),
    physics_fields::fixed_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 66, 2, "recovery ticks",
                              "a count", 0),
    physics_fields::fixed_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 68, 2, "charging ticks",
                              "a count", 0),
    physics_fields::fixed_row(physics_fields::kWeapons, physics_fields::kWeaponSize, 94, 2, "burst count",
                              "a count", 0),

    // Shell casings.
    physics_fields::shape_row(physics_fields::kCasings, physics_fields::kCasingSize, 0, 2, false, "collection"),

    // Items.
    physics_fields::shape_row(physics_fields::kItems, physics_fields::kItemSize, 50, 4, false, "shape"),
    physics_fields::fixed_row(physics_fields::kItems, physics_fields::kItemSize, 48, 2, "kind", "item kinds",
                              physics_fields::kItemKinds),
    physics_fields::sound_row(physics_fields::kItems, physics_fields::kItemSize, 64, 1, "pickup sound"),

    // Scenery.
    physics_fields::shape_row(physics_fields::kScenery, physics_fields::kScenerySize, 26, 4, false, "shape"),
    physics_fields::load_row(physics_fields::kScenery, physics_fields::kScenerySize, 36, 1, "destroyed effect",
                             "effects", physics_fields::kEffects, physics_fields::kEffectSize),
    physics_fields::load_row(physics_fields::kScenery, physics_fields::kScenerySize, 42, 1, "shrapnel",
                             "projectiles", physics_fields::kProjectiles, physics_fields::kProjectileSize),
    physics_fields::sound_row(physics_fields::kScenery, physics_fields::kScenerySize, 44, 3, "door sound"),

    // Liquids.
    physics_fields::shape_row(physics_fields::kMedia, physics_fields::kMediaSize, 32, 2, true, "collection"),
    physics_fields::damage_type_row(physics_fields::kMedia, physics_fields::kMediaSize, 44, "damage type"),
    physics_fields::load_row(physics_fields::kMedia, physics_fields::kMediaSize, 56, 4, "detonation effect",
                             "effects", physics_fields::kEffects, physics_fields::kEffectSize),
    physics_fields::sound_row(physics_fields::kMedia, physics_fields::kMediaSize, 64, 9, "sound"),
    physics_fields::fixed_row(physics_fields::kMedia, physics_fields::kMediaSize, 82, 2, "submerged fade effect",
                              "fade effects", physics_fields::kFadeEffects),

    // Control panels.
    physics_fields::shape_row(physics_fields::kPanels, physics_fields::kPanelSize, 28, 2, true, "collection"),
    physics_fields::sound_row(physics_fields::kPanels, physics_fields::kPanelSize, 34, 3, "sound"),
    physics_fields::load_row(physics_fields::kPanels, physics_fields::kPanelSize, 44, 1, "item", "items",
                             physics_fields::kItems, physics_fields::kItemSize),

    // The random and ambient sounds' tables are sound indexes.
    physics_fields::sound_row(physics_fields::kRandomSounds, physics_fields::kSoundIndexSize, 0, 1, "sound"),
    physics_fields::sound_row(physics_fields::kAmbientSounds, physics_fields::kSoundIndexSize, 0, 1, "sound"),
};
static_assert(rows_within_records(kPhysicsFields));

namespace physics_fields {
// Whether the row's values past its first -1 are never read.
constexpr bool ends_at_none(const FileField& row) { return row.chunk == kModel && row.offset == kStartingItems; }
}  // namespace physics_fields

}  // namespace game
