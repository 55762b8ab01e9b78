// The images manager and the interface screens: the two resource files pictures come from
// (the images file, open for the whole run, and the scenario file, the current map's
// resource fork), picture depth variants, colour tables made from a picture's 'clut', the
// full-screen pictures and the scroller; the picture sequences, chapter screens, the
// interface fade and the fade to black. Globals of these routines.
#pragma once
#include "game/render/interface.h"
#include "game/render/screen.h"
#include "game/render/shapes.h"
#include "game/shell/fades.h"
#include "game/shell/utilities.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Images and pictures.

// The images file's reference number, set once at start-up.
VH_TOC_VAR(int16_t, images_file_refnum, 29462);
// The scenario file's reference number; -1 while none is open.
VH_TOC_VAR(int16_t, scenario_file_refnum, 29460);
// The exit procedure that closes both files.
VH_TOC_FUNCTION(shutdown_images_handler_vector, 30404, shutdown_images_handler);

constexpr int16_t kNoResourceFile = -1;

// Picture variants: the 8-bit form under N, the 16-bit and 32-bit forms under N plus these.
constexpr int16_t kImages16BitOffset = 1000, kImages32BitOffset = 2000;
constexpr int16_t kScenario16BitOffset = 10000, kScenario32BitOffset = 20000;

// The Toolbox's Picture: picSize, then picFrame.
struct picture_header {
  VH_RECORD(picture_header, 10);
  VH_FIELD(uint16_t, pic_size, 0);
  VH_FIELD(int16_t, frame_top, 2);
  VH_FIELD(int16_t, frame_left, 4);
  VH_FIELD(int16_t, frame_bottom, 6);
  VH_FIELD(int16_t, frame_right, 8);
};
constexpr uint32_t kPicFrame = 2;

// The window pictures are drawn into and scrolled across.
constexpr int16_t kScreenWidth = 640, kScreenHeight = 480;

// ---------------------------------------------------------------------------------------
// Interface screens and fades.

// The colour table of the interface picture on screen (a color_table from NewPtr), and
// interface_bit_depth when it was made. Also used by the main menu.
VH_TOC_VAR(uint32_t, picture_clut, 29452);
VH_TOC_VAR(int16_t, picture_clut_depth, 29442);
// The working table of the running interface fade, and 1 while that fade runs.
VH_TOC_VAR(uint32_t, interface_fade_table, 29448);
VH_TOC_VAR(uint8_t, interface_fade_active, 29438);

// Chapter pictures (and their sounds) are numbered from this plus the level; the epilogue
// has its own number.
constexpr int16_t kChapterScreenBase = 1500, kEpiloguePicture = 1599;

}  // namespace game
