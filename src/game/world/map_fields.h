// The fields of a map's records and of a saved game's that name an entry of a table or bound
// a lookup: one row a field, with the table it names and what holds it. The level check at
// load (world_invariants.cpp, for a map's level as read and once loaded, and for a saved
// game's level) refuses a field that names no entry of its table; a value the game computes
// during play from a valid field is kept within its table where it is used.
//
// A saved game carries the map's records under the same tags, so the kMap rows are a saved
// game's too, but for 'LITE': a saved game's lights are the lights in use, not the lights
// as the map defines them, and have rows of their own. The other kSavedGame rows are the
// chunks only a saved game has (the objects in use, the owners, the players, the world's
// state).
//
// The fields left out are not indexes: coordinates, heights, flags, tick counts and the
// like, which the game reads as values.
//
// A row whose table is one of the physics model's names that model's chunk ('PRpx' ...) and
// record size: its count is the model's in force, which the physics file gives, not the map.
// A table of fixed capacity gives its count in table_count.
//
// Only records and constants: the damage runs include this header without linking the game.
#pragma once
#include <cstdint>
#include <type_traits>

#include "game/actors/monsters.h"
#include "game/actors/paths.h"
#include "game/actors/players.h"
#include "game/actors/projectiles.h"
#include "game/actors/revisits.h"
#include "game/actors/weapons.h"
#include "game/files/file_fields.h"
#include "game/files/levels.h"
#include "game/render/overhead_map.h"
#include "game/render/render_objects.h"
#include "game/render/surfaces.h"
#include "game/world/effects.h"
#include "game/world/elevators.h"
#include "game/world/lights.h"
#include "game/world/map.h"
#include "game/world/map_sounds.h"
#include "game/world/media.h"
#include "game/world/objects.h"
#include "game/world/platforms.h"
#include "game/world/world.h"

namespace game {
namespace map_field_rows {

// A table: the chunk whose records it is (and their size), or a fixed count.
struct Table {
  const char* name;
  uint32_t chunk;
  uint32_t record_size;
  int32_t count;
};
constexpr Table kEndpoints{"endpoints", field_tag("EPNT"), endpoint_data::kSize, 0};
constexpr Table kLines{"lines", field_tag("LINS"), line_data::kSize, 0};
constexpr Table kSides{"sides", field_tag("SIDS"), side_data::kSize, 0};
constexpr Table kPolygons{"polygons", field_tag("POLY"), polygon_data::kSize, 0};
constexpr Table kPlatforms{"platforms", field_tag("PLAT"), platform_data::kSize, 0};
constexpr Table kMapIndexes{"map index entries", field_tag("iidx"), 2, 0};
constexpr Table kAmbientImages{"ambient sound images", field_tag("ambi"), 16, 0};
constexpr Table kLights{"lights", 0, 0, kMaximumLights};
constexpr Table kMedias{"liquids", 0, 0, kMaximumMedias};
constexpr Table kObjects{"objects", 0, 0, kMaximumObjects};
constexpr Table kMonsters{"monsters", 0, 0, kMaximumMonsters};
constexpr Table kPaths{"paths", 0, 0, kMaximumPaths};
constexpr Table kVertices{"a polygon's vertices", 0, 0, kMaximumVerticesPerPolygon};
constexpr Table kPlayers{"players", 0, 0, kMaximumPlayers};
constexpr Table kPlayerColours{"player colours", 0, 0, kOverheadMapPlayerColors};
constexpr Table kNoteTypes{"note types", 0, 0, kOverheadMapAnnotationTypes};
// A player's weapon slots: the weapon in hand and the one wanted name a slot.
constexpr Table kWeapons{"weapon slots", 0, 0, kMaximumWeaponsPerPlayer};
// A slot's type names a weapon definition of the physics model.
constexpr Table kWeaponTypes{"weapon types", field_tag("WPpx"), weapon_definition::kSize, 0};
constexpr Table kShellCasingTypes{"shell casing types", field_tag("CSpx"), shell_casing_definition::kSize, 0};
// The stains in use on the level's floors, ceilings and walls (a polygon's and a side's first).
constexpr Table kStains{"stains", 0, 0, kMaximumStains};
// The players of a saved game: its 'plyr' records, one each.
constexpr Table kPlayersInGame{"players of the game", field_tag("plyr"), player_data::kSize, 0};
// The levels left, one revisit record each, indexed by level number.
constexpr Table kRevisitRecords{"levels' revisit records", field_tag("lvlo"), revisit_record::kSize, 0};
// The levels of the map file, its wads: a table that is no chunk (kMapLevels), counted by
// the runs from the map (a saved game's from the map it was played on).
constexpr uint32_t kMapLevels = field_tag("wads");
constexpr Table kLevels{"levels of the map file", kMapLevels, 1, 0};
constexpr Table kProjectileTypes{"projectile types", field_tag("PRpx"), 62, 0};
constexpr Table kMonsterTypes{"monster types", field_tag("MNpx"), monster_definition::kSize, 0};
constexpr Table kEffectTypes{"effect types", field_tag("FXpx"), effect_definition::kSize, 0};
constexpr Table kItemTypes{"item types", field_tag("ITpx"), 68, 0};
constexpr Table kSceneryTypes{"scenery types", field_tag("SCpx"), scenery_definition::kSize, 0};
constexpr Table kMediaTypes{"liquid types", field_tag("MDpx"), 84, 0};
constexpr Table kPanelTypes{"panel types", field_tag("CPpx"), control_panel_definition::kSize, 0};
// The game's own data holds one platform definition, for type 0; the game reads a larger type
// on into what follows it, as far as the definitions whose bytes lie whole in its data: the
// types it may name.
constexpr Table kPlatformTypes{"platform types (the definitions in the game's data)", 0, 0, kPlatformTypesInData};
constexpr Table kLightStates{"light states", 0, 0, 6};
constexpr Table kTransferModes{"transfer modes", 0, 0, kPolygonTransferModeCount};
constexpr Table kTurn{"a turn", 0, 0, kFullCircle};
// A shape descriptor: its collection and shape are looked up only when they name a loaded
// collection's shape, and its colour-table bits (20 to 23) are held to the collection's own
// colour tables where its shading tables and colours are looked up: one past them draws with
// table 0.
constexpr Table kShapes{"shapes (a descriptor, with its colour table)", 0, 0, 0};
constexpr Table kRandomImages{"random sound images", field_tag("bonk"), 32, 0};
// The physics model's tables of sound numbers: a number past them plays nothing.
constexpr Table kAmbientSounds{"ambient sounds", field_tag("SApx"), 2, 0};
constexpr Table kRandomSounds{"random sounds", field_tag("SRpx"), 2, 0};
// The game's own table of environments: a code past it marks no collections (and loads the
// sounds of neither environment that has its own).
constexpr Table kEnvironments{"environments", 0, 0, 0};
constexpr Table kLegShapes{"leg shapes (motion states)", 0, 0, 6};
// A team names the colour table of the players' collection the legs and the dead body are
// drawn with (one past the collection's is table 0), and is otherwise compared.
constexpr Table kTeamColourTables{"colour tables of the players' collection", 0, 0, 0};
// Not an index: a value the game scales into one (a light's intensity into a shading table).
constexpr Table kShadingTables{"shading tables (an intensity, 16.16)", 0, 0, 0};

template <class Owner, class T, uint32_t Offset>
constexpr FileField row(FieldFile file, const char (&chunk)[5], Field<Owner, T, Offset>, const char* name,
                        const Table& t, FieldHeld held) {
  static_assert(sizeof(T) <= 4);
  return {file, field_tag(chunk), Owner::kSize, Offset, uint8_t(sizeof(T)), std::is_signed_v<T>, 1, name,
          t.name, t.chunk, t.record_size, t.count, held};
}
template <class Owner, class T, uint32_t Offset, uint32_t Count>
constexpr FileField row(FieldFile file, const char (&chunk)[5], ArrayField<Owner, T, Offset, Count>,
                        const char* name, const Table& t, FieldHeld held) {
  static_assert(sizeof(T) <= 4);
  return {file, field_tag(chunk), Owner::kSize, Offset, uint8_t(sizeof(T)), std::is_signed_v<T>, uint16_t(Count), name,
          t.name, t.chunk, t.record_size, t.count, held};
}
// A field that selects a mode: the walks also try every value from 0 to `modes`.
template <class Owner, class T, uint32_t Offset>
constexpr FileField mode_row(FieldFile file, const char (&chunk)[5], Field<Owner, T, Offset> f, const char* name,
                             const Table& t, FieldHeld held, int32_t modes) {
  FileField r = row(file, chunk, f, name, t, held);
  r.modes = modes;
  return r;
}
// A field of a record nested in the chunk's record (a light's functions).
template <class Owner, class Inner, uint32_t At, class T, uint32_t Offset>
constexpr FileField row(FieldFile file, const char (&chunk)[5], RecordField<Owner, Inner, At>,
                        Field<Inner, T, Offset>, const char* name, const Table& t, FieldHeld held) {
  return {file, field_tag(chunk), Owner::kSize, At + Offset, uint8_t(sizeof(T)), std::is_signed_v<T>, 1, name,
          t.name, t.chunk, t.record_size, t.count, held};
}

constexpr FieldFile M = FieldFile::kMap, S = FieldFile::kSavedGame;
constexpr FieldHeld L = FieldHeld::kAtLoad, U = FieldHeld::kAtUse;
using EP = endpoint_data;
using LN = line_data;
using SD = side_data;
using PG = polygon_data;
using SO = saved_object;
using MD = media_data;
using PL = platform_data;
using MP = map_platform;
using SL = static_light_data;
using LF = lighting_function_specification;
using LD = light_data;
using OB = map_object;
using MO = monster_data;
using PR = projectile_data;
using FX = effect_data;
using PD = player_data;
using WD = world_state_data;
using PW = player_weapon_data;

// The type of one of the ten weapon slots of a player's weapon record.
constexpr FileField weapon_slot_type_row(uint32_t slot, const char* name) {
  FileField r = row(S, "weap", PW::weapons, weapon_slot::type, name, kWeaponTypes, L);
  r.offset += slot * weapon_slot::kSize;
  return r;
}
static_assert(kMaximumWeaponsPerPlayer == 10, "a row for each slot below");

// A 16-bit field at `offset` of an element of an array of plain bytes in a record (a
// platform's vertex owners, a level's objects left): the element's fields have no
// declaration of their own place in the record; the runs set the field in every element.
constexpr FileField element_row(FieldFile file, const char (&chunk)[5], uint32_t record_size, uint32_t offset,
                                const char* name, const Table& t, FieldHeld held) {
  return {file, field_tag(chunk), record_size, offset, 2, true, 1, name, t.name, t.chunk, t.record_size, t.count,
          held};
}

inline constexpr FileField kMapFields[] = {
    // clang-format off
    // Lines.
    row(M, "LINS", LN::endpoint_indexes, "line endpoint", kEndpoints, L),
    row(M, "LINS", LN::clockwise_polygon_side_index, "line clockwise side", kSides, L),
    row(M, "LINS", LN::counterclockwise_polygon_side_index, "line counter-clockwise side", kSides, L),
    // -1 (none) passes the load: a wall with nothing beyond. A breakable line with none
    // beyond breaks without shrapnel where it is hit (stain_the_wall).
    row(M, "LINS", LN::clockwise_polygon_owner, "line clockwise polygon", kPolygons, L),
    row(M, "LINS", LN::counterclockwise_polygon_owner, "line counter-clockwise polygon", kPolygons, L),
    // Only a breakable line's is read, when it breaks.
    row(M, "LINS", LN::shrapnel_projectile_type, "line shrapnel type", kProjectileTypes, L),
    // Sides.
    // A line's side names that line and the line's polygon on its side, or the level is
    // refused; a map without its own indexes gets both from the lines. -1 (none) passes the
    // load (a side toward no polygon, a side no line names) and is held where a side is used:
    // a wall that names no line or polygon of the level is neither stained nor broken
    // (stain_the_wall), its sound plays unplaced (_play_side_sound), and a level exit on it
    // asks for no access level (the action key).
    row(M, "SIDS", SD::polygon_index, "side polygon", kPolygons, L),
    row(M, "SIDS", SD::line_index, "side line", kLines, L),
    row(M, "SIDS", SD::primary_lightsource_index, "side primary light", kLights, L),
    row(M, "SIDS", SD::secondary_lightsource_index, "side secondary light", kLights, L),
    row(M, "SIDS", SD::transparent_lightsource_index, "side transparent light", kLights, L),
    row(M, "SIDS", SD::control_panel_permutation, "side platform switch polygon", kPolygons, L),
    // A panel type that names no definition makes the side no panel.
    row(M, "SIDS", SD::control_panel_type, "side panel type", kPanelTypes, U),
    // Surfaces: a transfer mode past the modes draws plainly textured.
    row(M, "SIDS", SD::primary_transfer_mode, "side primary transfer mode", kTransferModes, U),
    row(M, "SIDS", SD::secondary_transfer_mode, "side secondary transfer mode", kTransferModes, U),
    row(M, "SIDS", SD::transparent_transfer_mode, "side transparent transfer mode", kTransferModes, U),
    row(M, "SIDS", SD::primary_texture, side_texture_definition::texture, "side primary texture", kShapes, U),
    row(M, "SIDS", SD::secondary_texture, side_texture_definition::texture, "side secondary texture", kShapes, U),
    row(M, "SIDS", SD::transparent_texture, side_texture_definition::texture, "side transparent texture", kShapes,
        U),
    // Polygons.
    row(M, "POLY", PG::vertex_count, "polygon vertex count", kVertices, L),
    row(M, "POLY", PG::endpoint_indexes, "polygon endpoint", kEndpoints, L),
    row(M, "POLY", PG::line_indexes, "polygon line", kLines, L),
    row(M, "POLY", PG::adjacent_polygon_indexes, "polygon neighbour", kPolygons, L),
    row(M, "POLY", PG::side_indexes, "polygon side", kSides, L),
    row(M, "POLY", PG::permutation, "polygon permutation (platform, destination or monster type by its type)",
        kPlatforms, L),
    row(M, "POLY", PG::floor_lightsource_index, "polygon floor light", kLights, L),
    row(M, "POLY", PG::ceiling_lightsource_index, "polygon ceiling light", kLights, L),
    row(M, "POLY", PG::media_lightsource_index, "polygon liquid light", kLights, L),
    row(M, "POLY", PG::media_index, "polygon liquid", kMedias, L),
    row(M, "POLY", PG::floor_transfer_mode, "polygon floor transfer mode", kTransferModes, U),
    row(M, "POLY", PG::ceiling_transfer_mode, "polygon ceiling transfer mode", kTransferModes, U),
    row(M, "POLY", PG::floor_texture, "polygon floor texture", kShapes, U),
    row(M, "POLY", PG::ceiling_texture, "polygon ceiling texture", kShapes, U),
    row(M, "POLY", PG::first_object, "polygon first object", kObjects, L),
    row(M, "POLY", PG::first_exclusion_zone_index, "polygon first exclusion zone", kMapIndexes, L),
    row(M, "POLY", PG::line_exclusion_zone_count, "polygon line exclusion zone count", kMapIndexes, L),
    row(M, "POLY", PG::point_exclusion_zone_count, "polygon point exclusion zone count", kMapIndexes, L),
    row(M, "POLY", PG::first_neighbor_index, "polygon first neighbour entry", kMapIndexes, L),
    row(M, "POLY", PG::neighbor_count, "polygon neighbour count", kMapIndexes, L),
    row(M, "POLY", PG::sound_source_indexes, "polygon sound sources", kMapIndexes, L),
    row(M, "POLY", PG::ambient_sound_image_index, "polygon ambient sound image", kAmbientImages, L),
    // An index past the level's random sound images plays nothing.
    row(M, "POLY", PG::random_sound_image_index, "polygon random sound image", kRandomImages, U),
    // A saved game's stains: the first of each polygon's and side's list.
    row(M, "POLY", PG::first_stain, "polygon first stain", kStains, L),
    row(M, "SIDS", SD::first_stain, "side first stain", kStains, L),
    // Sound images: their sound numbers are looked up in the physics model's tables.
    row(M, "ambi", ambient_sound_image_data::sound_index, "ambient sound image sound", kAmbientSounds, U),
    row(M, "bonk", random_sound_image_data::sound_index, "random sound image sound", kRandomSounds, U),
    // The map's information.
    mode_row(M, "Minf", map_information_data::environment_code, "map environment", kEnvironments, U, 16),
    // Endpoints.
    // -1 (none) passes the load, as for an endpoint no line uses: where moving things are
    // kept out of walls such an endpoint gives no floor (keep_line_segment_out_of_walls).
    row(M, "EPNT", EP::supporting_polygon_index, "endpoint supporting polygon", kPolygons, L),
    // Object placements.
    // -1 (none) passes the load: a placement in no polygon of the level is skipped where it is
    // placed (new_map_object, polygon_is_valid_for_object_drop), not refused.
    row(M, "OBJS", SO::polygon_index, "placement polygon", kPolygons, L),
    row(M, "OBJS", SO::facing, "placement facing", kTurn, U),
    // A placement's type: scenery, an item or a monster by its kind; a scenery type past the
    // table places nothing.
    row(M, "OBJS", SO::index, "placement type", kSceneryTypes, L),
    // Notes.
    {M, field_tag("NOTE"), uint32_t(kAnnotationSize), kAnnotationType, 2, true, 1, "note type", kNoteTypes.name, 0, 0,
        kNoteTypes.count, L},
    {M, field_tag("NOTE"), uint32_t(kAnnotationSize), kAnnotationPolygon, 2, true, 1, "note polygon", kPolygons.name,
        kPolygons.chunk, kPolygons.record_size, 0, L},
    // Liquids.
    row(M, "medi", MD::type, "liquid type", kMediaTypes, L),
    row(M, "medi", MD::light_index, "liquid light", kLights, L),
    row(M, "medi", MD::current_direction, "liquid current direction", kTurn, U),
    row(M, "medi", MD::transfer_mode, "liquid transfer mode", kTransferModes, U),
    row(M, "medi", MD::texture, "liquid texture", kShapes, U),
    // Platforms.
    row(M, "plat", MP::type, "static platform type", kPlatformTypes, L),
    row(M, "plat", MP::polygon_index, "static platform polygon (one of no platform polygon is passed over)",
        kPolygons, L),
    row(M, "PLAT", PL::type, "platform type", kPlatformTypes, L),
    row(M, "PLAT", PL::polygon_index, "platform polygon", kPolygons, L),
    row(M, "PLAT", PL::parent_index, "platform parent", kPlatforms, L),
    // Each vertex's first polygon and first line among the map index entries: the polygons
    // and lines a moving platform's vertex carries along.
    element_row(M, "PLAT", PL::kSize, kPlatformVertexOwnersOffset + vertex_owner_data::first_polygon_entry.offset,
                "platform vertex's first polygon entry", kMapIndexes, L),
    element_row(M, "PLAT", PL::kSize, kPlatformVertexOwnersOffset + vertex_owner_data::first_line_entry.offset,
                "platform vertex's first line entry", kMapIndexes, L),
    // Elevators: a floor's car polygon and panel side are used only when they name one of the
    // level's; its level is compared with the level played and taken by a journey there; its
    // door is handed to the cars' door routines, which open none.
    row(M, "LVTR", elevator_data::floor_polygons, "elevator floor polygon", kPolygons, U),
    row(M, "LVTR", elevator_data::floor_doors, "elevator floor door", kPlatforms, U),
    row(M, "LVTR", elevator_data::floor_panels, "elevator floor panel side", kSides, U),
    row(M, "LVTR", elevator_data::floor_levels, "elevator floor level", kLevels, U),
    // Lights: each function's intensity is scaled into a shading table as the light shines,
    // and the shading rule keeps the table within the tables at both ends.
    row(M, "LITE", SL::on_first, LF::intensity, "light on intensity", kShadingTables, U),
    row(M, "LITE", SL::on_second, LF::intensity, "light on second intensity", kShadingTables, U),
    row(M, "LITE", SL::switching_on, LF::intensity, "light switching on intensity", kShadingTables, U),
    row(M, "LITE", SL::off_first, LF::intensity, "light off intensity", kShadingTables, U),
    row(M, "LITE", SL::off_second, LF::intensity, "light off second intensity", kShadingTables, U),
    row(M, "LITE", SL::switching_off, LF::intensity, "light switching off intensity", kShadingTables, U),

    // The saved game's lights in use.
    row(S, "LITE", LD::intensity, "light intensity", kShadingTables, U),
    // A state past the six names the light's first function.
    row(S, "LITE", LD::state, "light state", kLightStates, U),
    // The world's counts.
    row(S, "dwol", WD::player_count, "player count", kPlayers, L),
    row(S, "dwol", WD::object_count, "object count", kObjects, L),
    row(S, "dwol", WD::monster_count, "monster count", kMonsters, L),
    row(S, "dwol", WD::light_count, "light count", kLights, L),
    row(S, "dwol", WD::platform_count, "platform count", kPlatforms, L),
    row(S, "dwol", WD::level_number, "level number (its revisit record)", kRevisitRecords, L),
    // The player the ball-holding and tag games follow; -1 none.
    row(S, "dwol", WD::game_player, "game's player", kPlayersInGame, L),
    // The levels left: each object left's type (a monster or item type by its kind) and
    // polygon, brought back when the level is entered again.
    element_row(S, "lvlo", revisit_record::kSize, revisit_record::objects.offset + revisit_entry::type.offset,
                "left object type (monster or item type by its kind)", kMonsterTypes, L),
    element_row(S, "lvlo", revisit_record::kSize, revisit_record::objects.offset + revisit_entry::polygon.offset,
                "left object polygon", kPolygons, L),
    // Objects in use.
    row(S, "mobj", OB::polygon, "object polygon", kPolygons, L),
    row(S, "mobj", OB::owner_index, "object owner (monster, projectile, effect, scenery or item type by its kind)",
        kMonsters, L),
    row(S, "mobj", OB::next_object, "object next in polygon", kObjects, L),
    row(S, "mobj", OB::parasitic_object, "object rider", kObjects, L),
    row(S, "mobj", OB::facing, "object facing", kTurn, U),
    row(S, "mobj", OB::shape, "object shape", kShapes, U),
    row(S, "mobj", OB::transfer_mode, "object transfer mode", kTransferModes, U),
    // Monsters.
    row(S, "mOns", MO::type, "monster type", kMonsterTypes, L),
    row(S, "mOns", MO::object, "monster object", kObjects, L),
    row(S, "mOns", MO::path, "monster path", kPaths, L),
    row(S, "mOns", MO::target, "monster target", kMonsters, L),
    row(S, "mOns", MO::goal_polygon, "monster goal polygon", kPolygons, L),
    row(S, "mOns", MO::sound_polygon, "monster sound polygon", kPolygons, L),
    // Projectiles.
    row(S, "bang", PR::type, "projectile type", kProjectileTypes, L),
    row(S, "bang", PR::elevation, "projectile elevation", kTurn, U),
    row(S, "bang", PR::object, "projectile object", kObjects, L),
    row(S, "bang", PR::owner, "projectile owner", kMonsters, L),
    row(S, "bang", PR::target, "projectile target", kMonsters, L),
    row(S, "bang", PR::permutation, "projectile dropped item (of a type that drops one)", kItemTypes, L),
    // Effects.
    row(S, "fx  ", FX::type, "effect type", kEffectTypes, L),
    row(S, "fx  ", FX::object_index, "effect object", kObjects, L),
    row(S, "fx  ", FX::data, "effect object to reveal", kObjects, L),
    // Players.
    row(S, "plyr", PD::monster_index, "player monster", kMonsters, L),
    row(S, "plyr", PD::object_index, "player object", kObjects, L),
    row(S, "plyr", PD::polygon, "player polygon", kPolygons, L),
    row(S, "plyr", PD::previous_polygon, "player previous polygon", kPolygons, L),
    row(S, "plyr", PD::camera_polygon, "player camera polygon", kPolygons, L),
    row(S, "plyr", PD::color, "player colour", kPlayerColours, L),
    row(S, "plyr", PD::team, "player team", kTeamColourTables, U),
    mode_row(S, "plyr", PD::motion_state, "player motion state", kLegShapes, L, 8),
    row(S, "plyr", PD::facing, "player facing", kTurn, U),
    row(S, "plyr", PD::screen_item, "player screen item", kItemTypes, L),
    row(S, "plyr", PD::next_screen_item, "player next screen item", kItemTypes, L),
    // Weapons.
    row(S, "weap", PW::current_weapon, "weapon in hand (a slot)", kWeapons, L),
    row(S, "weap", PW::desired_weapon, "weapon wanted (a slot)", kWeapons, L),
    // A slot's type is the weapon drawn and fired while the slot is in hand.
    weapon_slot_type_row(0, "weapon slot 0 type"), weapon_slot_type_row(1, "weapon slot 1 type"),
    weapon_slot_type_row(2, "weapon slot 2 type"), weapon_slot_type_row(3, "weapon slot 3 type"),
    weapon_slot_type_row(4, "weapon slot 4 type"), weapon_slot_type_row(5, "weapon slot 5 type"),
    weapon_slot_type_row(6, "weapon slot 6 type"), weapon_slot_type_row(7, "weapon slot 7 type"),
    weapon_slot_type_row(8, "weapon slot 8 type"), weapon_slot_type_row(9, "weapon slot 9 type"),
    // A spent casing's type names its definition as it flies across the view.
    row(S, "weap", PW::shell_casings, shell_casing_slot::type, "shell casing type", kShellCasingTypes, L),
    // clang-format on
};
static_assert(rows_within_records(kMapFields));

}  // namespace map_field_rows

using map_field_rows::kMapFields;

}  // namespace game
