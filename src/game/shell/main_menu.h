// The main menu and the commands of the game's two menus, and the routines that begin a
// game from them and end it again. Records and globals of these routines.
#pragma once
#include "game/files/levels.h"
#include "game/files/preferences.h"
#include "game/network/network.h"
#include "game/render/screen.h"
#include "game/shell/images.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The main menu.

// The menu is drawn from shape collection 3: shape 0 is the background, button b has the
// shapes 1 + 3b + look (look 0 plain, 1 pressed, 2 highlighted by the animation).
constexpr int16_t kMenuCollection = 3;
constexpr uint16_t kMenuBackgroundShape = 0x0C00;  // collection 3 in bits 10 and up
constexpr int16_t kMenuButtonCount = 7;
constexpr int16_t kButtonPlain = 0, kButtonPressed = 1, kButtonHighlighted = 2;
// Button b is item b + 1 of the menu of the menu screen.
constexpr int16_t kGameMenu = 128, kMainMenuMenu = 129;
// Game ticks between two steps of the button animation.
constexpr int32_t kMenuAnimationPhase = 15;
constexpr int16_t kMenuBackgroundColor = 16;  // interface colour of the cleared screen

// The button the animation highlights (0 to 6).
VH_TOC_VAR(int16_t, animated_menu_button, 29444);
// The code of each command of the menu screen, by item (0 to 8).
VH_JUMP_TABLE(menu_command_table, 26252, 9);

// The colour table of the interface picture on screen (a 1,538-byte colour table, 0 for
// none) and the interface depth it was made for.

// The alert of a network game on a machine with too little memory: an item of the alert
// strings (kAlertStrings, game/files/files.h).
constexpr int16_t kNotEnoughMemoryForNetworkMessage = 31;
constexpr int16_t kAlertWarning = 1;

// Quitting from the game menu asks first, unless the local player may quit at once: bit
// 0x0020 of the player's flags is set, or fewer than 150 world ticks have passed since the
// tick stamp at +420 of the player's record.
constexpr uint16_t kPlayerQuitsWithoutAsking = 0x0020;
constexpr uint32_t kPlayerQuitStamp = 420;
constexpr int32_t kQuitWithoutAskingTicks = 150;

// ---------------------------------------------------------------------------------------
// Beginning and ending a game.

// The kinds of game begin_game starts; the same numbers become the state's controller.
constexpr int16_t kLocalGame = 0, kNetworkGame = 1, kAboutLevelGame = 2;

// The game information handed to new_game; it lands at +6 of the world's record.
struct game_information_data {
  VH_RECORD(game_information_data, 18);
  VH_FIELD(int32_t, time_limit, 0);    // lands at the world's time remaining
  VH_FIELD(int16_t, game_type, 4);
  VH_FIELD(int16_t, game_options, 6);
  VH_FIELD(int16_t, kill_limit, 8);
  VH_FIELD(uint16_t, random_seed, 10);
  VH_FIELD(int16_t, difficulty_level, 12);
  VH_ARRAY_FIELD(uint8_t, reserved, 14, 4);  // written as zeros
};
static_assert(game_information_data::kSize == kGameInformationSize);
constexpr int32_t kLocalTimeLimit = 0x7FFFFFFF;
constexpr int16_t kLocalGameOptions = 150;
constexpr int16_t kAboutLevelDifficulty = 4;

// The network game data as NetGetGameData hands it out (the fields begin_game copies).
struct net_game_parameters {
  VH_RECORD(net_game_parameters, 16);
  VH_FIELD(uint32_t, time_limit, 0);
  VH_FIELD(uint16_t, random_seed, 4);
  VH_FIELD(int16_t, game_type, 6);
  VH_FIELD(int16_t, kill_limit, 8);
  VH_FIELD(int16_t, game_options, 10);
  VH_FIELD(int16_t, difficulty_level, 12);
  VH_FIELD(int16_t, entry_level, 14);
};

// A network player's information as NetGetPlayerData hands it out.
struct net_player_information {
  VH_RECORD(net_player_information, 128);
  VH_FIELD(int16_t, color, 2);
  VH_FIELD(int16_t, team, 4);
  VH_ARRAY_FIELD(uint8_t, name, 6, 33);  // a length-prefixed string
};

constexpr int16_t kMaximumPlayerStarts = 8;
// A player name copied into a start keeps at most this many characters and its terminator.
constexpr uint32_t kStartNameLength = 32;

// begin_game's frame: the game information, the eight starts and the entry point.
constexpr uint32_t kBeginInformation = 0;
constexpr uint32_t kBeginStarts = 20;
constexpr uint32_t kBeginStartsSize = uint32_t(kMaximumPlayerStarts) * player_start_data::kSize;  // 320
constexpr uint32_t kBeginEntry = kBeginStarts + kBeginStartsSize;
constexpr uint32_t kBeginFrameSize = kBeginEntry + entry_point::kSize;

constexpr int16_t kChapterPictureNumberBase = 1500;  // + the level
constexpr int32_t kPlayingPhase = 30;

// The part of the graphics preferences that do_preferences compares: the screen mode and
// the monitor's GDSpec after it.
constexpr uint32_t kGraphicsPreferencesCompared = 38;

}  // namespace game
