// Each tick's frame: the view brought up to date from the viewed player, the copy of the
// finished world to the screen (with the doubling copy of the low-resolution picture), the
// item graphic and item movie overlays with their slides, the overhead map's controls, and
// the switching of those displays on and off. Records and globals of these routines.
#pragma once
#include "game/actors/items.h"
#include "game/actors/weapons.h"
#include "game/kit.h"
#include "game/render/screen.h"
#include "game/render/view.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The doubling copy of the world to the screen: built in update_screen_body's frame.
struct copy_frame_parameters {
  VH_RECORD(copy_frame_parameters, 20);
  VH_FIELD(uint32_t, source, 0);       // first source pixel
  VH_FIELD(uint32_t, destination, 4);  // first pixel of row A of the first row pair
  VH_FIELD(uint16_t, count, 8);        // 4-byte source words a row
  VH_FIELD(uint16_t, rows, 10);        // source rows
  VH_FIELD(uint16_t, second_row_offset, 12);    // row A to row B of a pair
  VH_FIELD(uint16_t, source_advance, 14);       // added to the source after a row
  VH_FIELD(uint16_t, destination_advance, 16);  // added to rows A and B after a row
  VH_FIELD(uint16_t, mode, 18);                 // kCopyFrame* below
};
constexpr uint16_t kCopyFrame8 = 0x0000;
constexpr uint16_t kCopyFrame16 = 0x4000;
constexpr uint16_t kCopyFrame32 = 0x2000;
constexpr uint16_t kCopyFrameRows = 0x1000;        // rows copied twice, pixels as they are
constexpr uint16_t kCopyFrameRowsAlso = 0x5000;   // the same

// ---------------------------------------------------------------------------------------
// The overhead map drawer's request, built in render_overhead_map's frame.
struct overhead_map_data {
  VH_RECORD(overhead_map_data, 26);
  VH_FIELD(int16_t, origin_x, 0);
  VH_FIELD(int16_t, origin_y, 2);
  VH_FIELD(int16_t, mode, 4);   // kOverheadMapModeScreen
  VH_FIELD(int16_t, scale, 6);  // 1..4
  VH_FIELD(int16_t, half_width, 10);
  VH_FIELD(int16_t, half_height, 12);
  VH_FIELD(int16_t, width, 14);
  VH_FIELD(int16_t, height, 16);
  VH_FIELD(int16_t, top_left_x, 18);  // bounds of what was drawn, from the widest start
  VH_FIELD(int16_t, top_left_y, 20);
  VH_FIELD(int16_t, bottom_right_x, 22);
  VH_FIELD(int16_t, bottom_right_y, 24);
};
constexpr int16_t kOverheadMapModeScreen = 2;
constexpr int32_t kOverheadMapMinimumScale = 1, kOverheadMapMaximumScale = 4;

// ---------------------------------------------------------------------------------------
// Screen items: an item graphic (a shape of the item's collection) or an item movie (in a
// frame graphic, shape 0 of collection 5) slides up over the 3D view.

// Slide position of the item display: -1 a display was switched on; above 0 pixels below
// rest while sliding in; 0 at rest; -2 the movie frame has arrived (the movie starts next);
// -8 and below sliding out by the magnitude; kItemSlideClosed when closed with a next item
// waiting. item_slide_tick is the TickCount the slide was last advanced at.
VH_TOC_VAR(int16_t, item_slide_offset, 29042);
VH_TOC_VAR(int32_t, item_slide_tick, 29032);
constexpr int16_t kItemSlideStart = -1, kItemSlideMovieArrived = -2, kItemSlideOut = -8;
constexpr int16_t kItemSlideClosed = 0x7FFF;
constexpr int32_t kItemSlidePixelsPerTick = 8;
// While held (frames the port draws between the game's ticks), the two item overlays are
// drawn where the game's own last frame left their slide, and change no game value: the
// slide, its end, the hand-over to a next item and the movie's start and end are the
// game's own frames' work alone. Main thread.
void set_item_overlays_held(bool held);
// The viewed player's wanted weapon, kept while an item is open (-1 none).
VH_TOC_VAR(int16_t, saved_current_weapon, 29040);
// The screen mode to go back to when the overhead map closes.
VH_TOC_SLOT(uint8_t, saved_screen_mode, 30080, screen_mode_data::kSize);

// Display statuses of view_data +136 and +140.
constexpr int32_t kDisplayOff = 0, kDisplayClosing = 1, kDisplayShown = 2;
constexpr int16_t kItemMovieCollection = 5;
constexpr int32_t kItemMovieSquare = 200;

// Flags of player_data +2 that the frame reads.
constexpr uint16_t kPlayerWantsOverheadMap = 0x0004;
constexpr uint16_t kPlayerCannotToggleItems = 0x0020;  // dead
constexpr uint16_t kPlayerTransferOverride = 0x0100;

// item_definition (game/actors/items.h): screen_kind and screen_display say how an item is
// shown on the screen.
constexpr int16_t kItemShownAsGraphic = 3;

// player_weapon_data: game/actors/weapons.h.

}  // namespace game
