// The interface panels below the 3D view (health, armour, weapons, inventory, access or
// rankings) with their redraw flags, and the game keys and typed keywords of play.
#pragma once
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/actors/items.h"  // item, weapon and trigger definitions
#include "game/render/frame.h"
#include "game/render/interface.h"
#include "game/render/screen.h"
#include "game/shell/shell.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Interface panels.

// One redraw flag per part of the panels, 1 = to be redrawn.
constexpr uint32_t kInterfaceDirtyFlagCount = 24;
// The flags are only 2-aligned, so they are declared as a half word, 20 bytes and a half
// word; interface_dirty_flags is the first byte.
VH_TOC_BLOCK(interface_dirty_flags, 16406, 2);
VH_TOC_BLOCK(interface_dirty_flags_middle, 16404, 20);
VH_TOC_BLOCK(interface_dirty_flags_end, 16384, 2);
constexpr uint32_t kAccessDirty = 0, kArmorDirty = 1, kHealthDirty = 2, kInventoryDirty = 3, kWeaponListDirty = 4,
                   kWeaponPictureDirty = 5, kWeaponRowDirty = 6, kAccessSlotDirty = 16;
// The weapon list has a row flag for ten weapons only; the access slots follow them.
constexpr int32_t kWeaponRowFlags = 10, kAccessSlotFlags = 8;
inline uint32_t interface_dirty_flag(uint32_t n) { return interface_dirty_flags.address + n; }

// The panel area on the screen and the same area in the world GWorld (Rects in the data).
VH_TOC_BLOCK(panel_screen_rectangle, 26324, 8);
VH_TOC_BLOCK(panel_world_rectangle, 26316, 8);

// Full energy of a player, the actors' global (also used by the players' code).
VH_TOC_SLOT(int16_t, player_maximum_energy, 30952, 2);

// The interface rectangles the panels use (get_interface_rectangle).
constexpr int16_t kPlayerNameRect = 0, kInventoryRect = 1, kHealthBarRect = 2, kHealthNumberRect = 3,
                  kAmmoCountRect = 4, kWeaponPictureRect = 5, kWeaponListRect = 6, kArmorBarRect = 7,
                  kArmorNumberRect = 8, kAccessRect = 9;
// The interface colours.
constexpr int16_t kFullBarColor = 8, kNormalBarColor = 9, kLowBarColor = 10, kNotHeldColor = 11, kHeldColor = 12,
                  kSelectedWeaponColor = 13, kAmmoColor = 14, kPanelBackgroundColor = 16;
// The interface fonts.
constexpr int16_t kWeaponListFont = 0, kInventoryFont = 1, kPlayerNameFont = 2, kAmmoFont = 3, kNumberFont = 4,
                  kAccessFont = 6;
// Bars at or below this are drawn as low.
constexpr int32_t kLowBarLevel = 25;
constexpr int32_t kMaximumArmor = 100;
// The interface shape collection.
constexpr int16_t kInterfaceCollection = 0;
// The panel picture of the images file.
constexpr int16_t kPanelPicture = 128;
// The access panel's titles.
constexpr int16_t kAccessTitleStrings = 135;
// A player's access panel refreshes this many ticks after the rankings were drawn.
constexpr int16_t kRankingsCountdown = 150;

// Fields of player_data the panels read, by offset (a bar panel names its field so).
constexpr uint32_t kPlayerColor = player_data::color.offset, kPlayerHealth = player_data::energy.offset,
                   kPlayerArmor = player_data::armor.offset, kPlayerAccessBits = player_data::access_mask.offset;

// weapon_definition and trigger_definition: game/actors/items.h.

// ---------------------------------------------------------------------------------------
// Game keys and typed keywords.

// The last 20 characters typed with Shift-Command (the newest at 19) and a NUL.
constexpr uint32_t kKeywordBufferLength = 20;
VH_TOC_BLOCK(keyword_buffer, 16232, kKeywordBufferLength + 1);
// The keywords: a 16-bit code and the address of the keyword's C string.
struct keyword_entry {
  VH_RECORD(keyword_entry, 6);
  VH_FIELD(int16_t, code, 0);
  VH_FIELD(uint32_t, text, 2);
};
constexpr uint32_t kKeywordCount = 19;
VH_TOC_BLOCK(keyword_table, 25528, kKeywordCount * keyword_entry::kSize);
// The keywords' actions by code, and the actions of key codes 0x60 to 0x7A.
VH_JUMP_TABLE(keyword_action_table, 25412, 19);
VH_JUMP_TABLE(function_key_table, 25780, 27);
constexpr int32_t kFirstFunctionKey = 0x60, kLastFunctionKey = 0x7A;

// Fields the game keys change in player_data and read in the physics record (its +32, the
// ball's weapon type, is kPhysicsBallWeaponType in game/actors/weapons.h).
constexpr uint16_t kPlayerKeyToggledFlag = 0x0040;
constexpr uint32_t kPhysicsWeaponItemBase = 28;
constexpr uint32_t kWeaponDataEntrySize = 22, kWeaponDataRounds = 14;
// The graphics preferences record begins with the screen mode; the key for high
// resolution clears this byte of it.
constexpr uint32_t kGraphicsPreferencesByte7 = 7;
constexpr uint16_t kKeywordOptionBits = 0xE020;

}  // namespace game
