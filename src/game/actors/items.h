// Items: the item definitions of the physics model as the world reads them, the renderer's
// record of the item in the player's hand, and the globals of creating, showing and picking
// up items. The weapon records an item's rounds come from are in game/actors/weapons.h.
#pragma once
#include "game/actors/weapons.h"
#include "game/files/saved_games.h"
#include "game/kit.h"

namespace game {

// ---------------------------------------------------------------------------------------
// item_definition (68 bytes, 64 types; the table's address is the TOC variable
// `item_definitions`, game/files/saved_games.h).
struct item_definition {
  VH_RECORD(item_definition, 68);
  VH_ARRAY_FIELD(uint8_t, name, 0, 48);       // C string, shown when the item is picked up
  VH_ARRAY_FIELD(uint8_t, singular_name, 0, 24);  // the inventory panel's names (C strings)
  VH_ARRAY_FIELD(uint8_t, plural_name, 24, 24);
  VH_FIELD(int16_t, kind, 48);                // kItem* below
  VH_FIELD(uint32_t, shape, 50);              // shape descriptor on the map
  VH_FIELD(int16_t, maximum_count, 54);       // most a player may hold
  VH_FIELD(uint16_t, invalid_environments, 56);
  VH_FIELD(uint32_t, powerup, 58);            // bits for process_player_powerup
  VH_FIELD(int16_t, amount, 62);              // a new map item's amount; one round's worth
  VH_FIELD(int16_t, pickup_sound, 64);        // -1 none
  VH_FIELD(int16_t, count_per_pickup, 66);    // times one map item counts when picked up
  // The same bytes as the screen overlays read them: how the item is shown when open.
  VH_FIELD(int16_t, screen_kind, 48);         // kItemShownAsGraphic, or a movie
  VH_FIELD(int32_t, screen_display, 58);      // shape descriptor, or 1-based movie; 0: none
};
constexpr int32_t kNumberOfItemTypes = 64;
inline Ref<item_definition> get_item_definition(int32_t type) {
  return table_element<item_definition>("get_item_definition", item_definitions.get(), type,
                                        [] { return number_of_item_definitions.get(); });
}
// The item definition a weapon names as its ammunition. A weapon that needs none names -1,
// and the game then takes the 68 bytes just before the table as that item's record (the
// worth of a round, the most a player may hold). How such a weapon is placed and picked up
// rests on what those bytes hold, so they are read as the game reads them: here only, and
// for -1 only.
inline Ref<item_definition> get_ammunition_definition(int32_t type) {
  if (type == -1) return Ref<item_definition>{item_definitions.get() - item_definition::kSize};
  return get_item_definition(type);
}

// item_definition::kind
constexpr int16_t kItemWeapon = 0;
constexpr int16_t kItemAmmunition = 1;
constexpr int16_t kItemInventory = 3;
constexpr int16_t kItemInventoryMovie = 4;  // needs movies to be created
constexpr int16_t kItemBall = 6;
constexpr int16_t kItemKindCases = 8;  // kinds of the pick-up table

// item_definition::invalid_environments: bits beyond the level's environment flags.
constexpr uint16_t kItemNotInNetworkGames = 0x2000;
constexpr uint16_t kItemNotInSoloGames = 0x4000;

// object_location::flags that concern items.
constexpr uint16_t kLocationNeedsNoMovies = 0x0100;  // skipped on a machine with movies
constexpr uint16_t kLocationOutOfPlayAlone = 0x0020;  // hidden for good in a game for one

// Player flags (player_data +2) the items test.
constexpr uint16_t kPlayerShowsItemInHand = 0x0040;
constexpr uint16_t kPlayerHasScreenItemOpen = 0x0080;

// The most an item may lie from a player to be picked up, across and below.
constexpr int32_t kItemReach = 512;

// ---------------------------------------------------------------------------------------
// The renderer's record of the item in the player's hand (get_item_display_information).
struct item_display_data {
  VH_RECORD(item_display_data, 12);
  VH_FIELD(int16_t, collection, 0);
  VH_FIELD(int16_t, low_level_shape, 2);
  VH_FIELD(int16_t, flags, 4);  // always 3
  VH_FIELD(int32_t, unused, 6);
  VH_FIELD(int16_t, current, 10);  // 1 for the inventory cursor's item
};
// The field of shape_animation_data (game/render/shapes.h) past its fixed part that the
// display takes: the first low-level shape index.
constexpr uint32_t kAnimationFirstLowLevelShape = 50;

// ---------------------------------------------------------------------------------------
// Globals.
// The pick-up cases by item kind (eight code addresses).
VH_JUMP_TABLE(kItemPickupTable, 25968, kItemKindCases);
// The debug message of a new weapon that could not be readied (player, weapon).
VH_TOC_BLOCK(weapon_not_readied_format, 26028, 40);
// The flood of trigger_nearby_items runs through this function word.
VH_TOC_FUNCTION(item_trigger_cost_vector, 30360, item_trigger_cost_function);

}  // namespace game
