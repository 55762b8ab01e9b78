// Movies (full-screen, in the inventory item panel, and played into a wall texture) and the
// shell's small dialogs: the quit confirmation, the level number dialog and the look-ups of
// the about level, the difficulty level and the main menu's button rectangles.
#pragma once
#include "game/shell/utilities.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Movies.

VH_TOC_VAR(uint32_t, item_movie, 16284);              // Movie, 0 when none
VH_TOC_VAR(uint32_t, texture_movie, 16280);           // Movie, 0 when none
VH_TOC_VAR(uint32_t, texture_movie_pixels, 16276);    // the world's own pixel address
VH_TOC_VAR(uint32_t, texture_movie_gworld, 16272);    // GWorldPtr
// Names of the movie files (Str255 form, at most 31 characters): three characters that
// receive the movie number's digits, then four that end the name.
VH_TOC_BLOCK(texture_movie_name_template, 26092, 32);
VH_TOC_BLOCK(item_movie_name_template, 26060, 32);
constexpr uint32_t kMovieNameTemplateSize = 32;

constexpr int16_t kMovieNameStrings = 145, kMovieFolderStrings = 138;
// A texture as the renderer keeps it: width, height, and at +26 its table of row (or
// column) addresses, whose first entry is where its pixels begin.
constexpr uint32_t kBitmapWidth = 0, kBitmapHeight = 2, kBitmapFirstRowAddress = 26;
// Fields of Toolbox records the movie routines reach.
constexpr uint32_t kPixMapBaseAddr = 0, kPixMapRowBytes = 4;
constexpr uint32_t kRegionBBox = 2;
constexpr uint32_t kCTabSize = 6, kCTabTable = 8, kCTabColorSpecSize = 8;
constexpr uint32_t kMovieColorTableSize = 1538;

// ---------------------------------------------------------------------------------------
// Quit confirmation and level dialogs.

// Where the quit confirmation opens: a Point (v, h) in the screen window's coordinates.
VH_TOC_VAR(int16_t, quit_dialog_location_v, 29478);
VH_TOC_VAR(int16_t, quit_dialog_location_h, 29476);
// The C format of the number of levels (three bytes with its terminator, declared as its
// first byte and the two after it, as the data's odd place allows), and the empty Str255
// of the dialog's other three texts.
VH_TOC_BLOCK(level_count_format, 29437, 1);
VH_TOC_BLOCK(level_count_format_tail, 29436, 2);
VH_TOC_BLOCK(level_dialog_filler, 29434, 1);

constexpr int16_t kQuitDialog = 129, kLevelDialog = 137, kLevelNumberItem = 3;
constexpr uint16_t kEntryPointAnyGame = 7;
constexpr int16_t kAboutLevelResource = 128, kMenuButtonRects = 129;

}  // namespace game
