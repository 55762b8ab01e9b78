// The layout of every record the game's wad files hold (the map's, the saved game's and the
// physics model's chunks), for the damage runs that set a word of every record of a chunk at
// once: each chunk's record size, the arrays inside a record that are set as one (every
// element alike, where a record holds hundreds of them), and the words that are flags (each
// bit a switch, tried one bit at a time). The words that name a table are the field tables'
// rows (game/world/map_fields.h, game/files/physics_fields.h); every other word is a plain
// value.
//
// Built from the records' own declarations, so that a layout cannot drift from the record the
// game reads. Only records and constants: the runners include it without linking the game.
#pragma once
#include <cstdint>

#include "game/actors/items.h"
#include "game/actors/monsters.h"
#include "game/actors/placement.h"
#include "game/actors/players.h"
#include "game/actors/projectiles.h"
#include "game/actors/revisits.h"
#include "game/actors/weapons.h"
#include "game/files/file_fields.h"
#include "game/files/levels.h"
#include "game/files/physics_fields.h"
#include "game/render/overhead_map.h"
#include "game/sound/sound.h"
#include "game/world/effects.h"
#include "game/world/elevators.h"
#include "game/world/lights.h"
#include "game/world/map.h"
#include "game/world/map_sounds.h"
#include "game/world/media.h"
#include "game/world/objects.h"
#include "game/world/physics.h"
#include "game/world/platforms.h"
#include "game/world/world.h"

namespace game {

// A chunk of records of one size. A saved game carries the map's chunks as well as its own:
// a kMap layout serves a saved game too where no kSavedGame layout has its tag ('LITE' has
// one of each: a saved game holds the lights in use).
struct RecordLayout {
  FieldFile file;
  uint32_t chunk;
  uint32_t record_size;  // 0: the chunk is one record, as long as the chunk
  const char* name;
};

// An array inside each record of a chunk that the runs set as one: a word of an element is
// set in every element of every record at once, rather than element by element.
struct RecordArray {
  FieldFile file;
  uint32_t chunk;
  uint32_t offset;        // of the first element in the record
  uint32_t element_size;  // bytes
  uint32_t count;
  const char* name;
};

// A flags field of a chunk's records (of the first element, in an array set as one): each of
// its bits a switch. A 32-bit field is two flags words.
struct FlagsField {
  FieldFile file;
  uint32_t chunk;
  uint32_t offset;
  uint8_t width;  // 2 or 4 bytes
  const char* name;
};

namespace record_layout_rows {

template <class Rec>
constexpr RecordLayout layout(FieldFile file, const char (&chunk)[5], const char* name) {
  return {file, field_tag(chunk), Rec::kSize, name};
}
// A chunk whose records have no declaration of their own (a sound number, the physics
// model's game-wide record): its size from the field tables' constants.
constexpr RecordLayout sized(FieldFile file, const char (&chunk)[5], uint32_t size, const char* name) {
  return {file, field_tag(chunk), size, name};
}

template <class Owner, class T, uint32_t Offset, uint32_t Count>
constexpr RecordArray array(FieldFile file, const char (&chunk)[5], ArrayField<Owner, T, Offset, Count>,
                            uint32_t element_size, const char* name) {
  static_assert(Offset + Count * sizeof(T) <= Owner::kSize);
  return {file, field_tag(chunk), Offset, element_size, uint32_t(Count * sizeof(T)) / element_size, name};
}
// `count` records nested one after another from field At.
template <class Owner, class Inner, uint32_t At>
constexpr RecordArray array(FieldFile file, const char (&chunk)[5], RecordField<Owner, Inner, At>, uint32_t count,
                            const char* name) {
  return {file, field_tag(chunk), At, Inner::kSize, count, name};
}

template <class Owner, class T, uint32_t Offset>
constexpr FlagsField flags(FieldFile file, const char (&chunk)[5], Field<Owner, T, Offset>, const char* name) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);
  return {file, field_tag(chunk), Offset, uint8_t(sizeof(T)), name};
}
// The flags of a record nested at field At (the first, of an array of them).
template <class Owner, class Inner, uint32_t At, class T, uint32_t Offset>
constexpr FlagsField flags(FieldFile file, const char (&chunk)[5], RecordField<Owner, Inner, At>,
                           Field<Inner, T, Offset>, const char* name) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);
  return {file, field_tag(chunk), At + Offset, uint8_t(sizeof(T)), name};
}
// The flags of the first element of an array of records.
template <class Owner, class T, uint32_t Offset, uint32_t Count, class Inner, class U, uint32_t InnerOffset>
constexpr FlagsField flags(FieldFile file, const char (&chunk)[5], ArrayField<Owner, T, Offset, Count>,
                           Field<Inner, U, InnerOffset>, const char* name) {
  static_assert(sizeof(U) == 2 || sizeof(U) == 4);
  return {file, field_tag(chunk), Offset + InnerOffset, uint8_t(sizeof(U)), name};
}

constexpr FieldFile M = FieldFile::kMap, S = FieldFile::kSavedGame, P = FieldFile::kPhysics;

inline constexpr RecordLayout kRecordLayouts[] = {
    // The map's chunks (and a saved game's of the same tags).
    layout<point2d>(M, "PNTS", "points"),
    layout<endpoint_data>(M, "EPNT", "endpoints"),
    layout<line_data>(M, "LINS", "lines"),
    layout<side_data>(M, "SIDS", "sides"),
    layout<polygon_data>(M, "POLY", "polygons"),
    layout<static_light_data>(M, "LITE", "lights"),
    sized(M, "NOTE", kAnnotationSize, "notes"),
    layout<saved_object>(M, "OBJS", "object placements"),
    layout<map_information_data>(M, "Minf", "map information"),
    layout<placement_entry>(M, "plac", "item and monster placement"),
    layout<media_data>(M, "medi", "liquids"),
    layout<elevator_data>(M, "LVTR", "elevators"),
    layout<ambient_sound_image_data>(M, "ambi", "ambient sound images"),
    layout<random_sound_image_data>(M, "bonk", "random sound images"),
    layout<map_index_entry>(M, "iidx", "map indexes"),
    layout<map_platform>(M, "plat", "static platforms"),
    layout<platform_data>(M, "PLAT", "platforms"),
    // The saved game's own chunks. The overhead map's bits of seen lines and polygons are
    // bytes, set two at a time.
    layout<light_data>(S, "LITE", "lights in use"),
    layout<player_data>(S, "plyr", "players"),
    layout<world_state_data>(S, "dwol", "the world's state"),
    layout<map_object>(S, "mobj", "objects in use"),
    layout<monster_data>(S, "mOns", "monsters"),
    layout<effect_data>(S, "fx  ", "effects"),
    layout<projectile_data>(S, "bang", "projectiles"),
    layout<player_weapon_data>(S, "weap", "players' weapons"),
    sized(S, "alin", 2, "lines seen"),
    sized(S, "apol", 2, "polygons seen"),
    layout<revisit_record>(S, "lvlo", "levels left"),
    // The physics model's. The game-wide settings are the chunk whole, of whatever length.
    sized(P, "MIpx", 0, "game-wide settings"),
    layout<monster_definition>(P, "MNpx", "monster definitions"),
    layout<effect_definition>(P, "FXpx", "effect definitions"),
    layout<projectile_definition>(P, "PRpx", "projectile definitions"),
    layout<physics_constants>(P, "PXpx", "physics constants"),
    layout<weapon_definition>(P, "WPpx", "weapon definitions"),
    layout<shell_casing_definition>(P, "CSpx", "shell casing definitions"),
    layout<item_definition>(P, "ITpx", "item definitions"),
    layout<scenery_definition>(P, "SCpx", "scenery definitions"),
    layout<environment_definition>(P, "EVpx", "environment definitions"),
    layout<media_definition>(P, "MDpx", "liquid definitions"),
    layout<control_panel_definition>(P, "CPpx", "control panel definitions"),
    layout<sound_definition>(P, "SNpx", "sound definitions"),
    sized(P, "SRpx", physics_fields::kSoundIndexSize, "random sounds"),
    sized(P, "SApx", physics_fields::kSoundIndexSize, "ambient sounds"),
    layout<sound_behavior_definition>(P, "SBpx", "sound behaviours"),
};

inline constexpr RecordArray kRecordArrays[] = {
    // Records inside records: a platform's vertex owners, a player's weapon slots and shell
    // casings, a level's objects left.
    array(M, "PLAT", platform_data::vertex_owners, vertex_owner_data::kSize, "vertex owners"),
    array(S, "weap", player_weapon_data::weapons, kMaximumWeaponsPerPlayer, "weapon slots"),
    array(S, "weap", player_weapon_data::shell_casings, kShellCasingsPerPlayer, "shell casings"),
    array(S, "lvlo", revisit_record::objects, revisit_entry::kSize, "objects left"),
    // A note's text, and a player's name: characters.
    {M, field_tag("NOTE"), kAnnotationText, 2, kAnnotationTextBytes / 2, "note text"},
    array(S, "plyr", player_data::name, 2, "player name"),
    // Each player's damage to this one: a 32-bit damage and a 16-bit count of kills.
    array(S, "plyr", player_data::damage_taken, 6, "damage taken from each player"),
    array(S, "lvlo", revisit_record::broken_lines, 2, "lines broken"),
    array(S, "lvlo", revisit_record::polygon_bits, 2, "polygons seen"),
    array(P, "ITpx", item_definition::name, 2, "item names"),
};

inline constexpr FlagsField kFlagsFields[] = {
    // clang-format off
    flags(M, "EPNT", endpoint_data::flags, "endpoint flags"),
    flags(M, "LINS", line_data::flags, "line flags"),
    flags(M, "SIDS", side_data::flags, "side flags"),
    flags(M, "POLY", polygon_data::flags, "polygon flags"),
    flags(M, "LITE", static_light_data::flags, "light flags"),
    flags(M, "OBJS", saved_object::flags, "placement flags"),
    flags(M, "Minf", map_information_data::mission_flags, "mission flags"),
    flags(M, "Minf", map_information_data::environment_flags, "environment flags"),
    // The kinds of game a level may be chosen for (a 32-bit word; the record declares no field).
    {M, field_tag("Minf"), 84, 4, "entry-point flags"},
    flags(M, "plac", placement_entry::flags, "placement entry flags"),
    flags(M, "medi", media_data::flags, "liquid flags"),
    flags(M, "ambi", ambient_sound_image_data::flags, "ambient sound image flags"),
    flags(M, "bonk", random_sound_image_data::flags, "random sound image flags"),
    flags(M, "plat", map_platform::static_flags, "static platform flags"),
    flags(M, "PLAT", platform_data::static_flags, "platform static flags"),
    flags(M, "PLAT", platform_data::dynamic_flags, "platform dynamic flags"),
    flags(S, "LITE", light_data::flags, "light in use flags"),
    flags(S, "LITE", light_data::static_flags, "light in use static flags"),
    flags(S, "plyr", player_data::flags, "player flags"),
    flags(S, "plyr", player_data::previous_physics_flags, "player previous physics flags"),
    flags(S, "plyr", player_data::physics_flags, "player physics flags"),
    flags(S, "plyr", player_data::access_mask, "player access levels"),
    flags(S, "dwol", world_state_data::game_options, "game options"),
    flags(S, "mobj", map_object::flags, "object flags (and owner kind)"),
    flags(S, "mOns", monster_data::flags, "monster flags"),
    flags(S, "fx  ", effect_data::flags, "effect flags"),
    flags(S, "bang", projectile_data::flags, "projectile flags"),
    flags(S, "weap", player_weapon_data::weapons, weapon_slot::flags, "weapon slot flags"),
    flags(S, "weap", player_weapon_data::shell_casings, shell_casing_slot::flags, "shell casing flags"),
    flags(S, "lvlo", revisit_record::objects, revisit_entry::location_flags, "left object location flags"),
    flags(S, "lvlo", revisit_record::objects, revisit_entry::object_flags, "left object flags"),
    flags(P, "MNpx", monster_definition::immunities, "monster immunities"),
    flags(P, "MNpx", monster_definition::weaknesses, "monster weaknesses"),
    flags(P, "MNpx", monster_definition::flags, "monster flags"),
    flags(P, "MNpx", monster_definition::monster_class, "monster class"),
    flags(P, "MNpx", monster_definition::friends, "monster friends"),
    flags(P, "MNpx", monster_definition::enemies, "monster enemies"),
    flags(P, "MNpx", monster_definition::melee_attack, attack_definition::flags, "melee attack flags"),
    flags(P, "MNpx", monster_definition::ranged_attack, attack_definition::flags, "ranged attack flags"),
    flags(P, "FXpx", effect_definition::flags, "effect flags"),
    flags(P, "PRpx", projectile_definition::flags, "projectile flags"),
    flags(P, "PRpx", projectile_definition::damage, damage_definition::flags, "projectile damage flags"),
    flags(P, "WPpx", weapon_definition::flags, "weapon flags"),
    flags(P, "ITpx", item_definition::invalid_environments, "item invalid environments"),
    flags(P, "ITpx", item_definition::powerup, "item powerup bits"),
    flags(P, "SCpx", scenery_definition::flags, "scenery flags"),
    flags(P, "MDpx", media_definition::damage, damage_definition::flags, "liquid damage flags"),
    flags(P, "SNpx", sound_definition::flags, "sound flags"),
    // clang-format on
};

// True when every array and flags field lies inside the record of its chunk's layout (of a
// chunk whose record is the chunk, inside the records the game's writers make).
constexpr uint32_t layout_size(FieldFile file, uint32_t chunk) {
  for (const RecordLayout& l : kRecordLayouts)
    if (l.file == file && l.chunk == chunk) return l.record_size ? l.record_size : 0xFFFFFFFFu;
  return 0;
}
constexpr bool within_layouts() {
  for (const RecordArray& a : kRecordArrays)
    if (a.element_size < 2 || a.offset + a.element_size * a.count > layout_size(a.file, a.chunk)) return false;
  for (const FlagsField& f : kFlagsFields)
    if (f.offset + f.width > layout_size(f.file, f.chunk)) return false;
  return true;
}
static_assert(within_layouts());

}  // namespace record_layout_rows

using record_layout_rows::kFlagsFields;
using record_layout_rows::kRecordArrays;
using record_layout_rows::kRecordLayouts;

}  // namespace game
