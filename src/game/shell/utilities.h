// The game's Macintosh utility library and its dialog utilities: records of the Toolbox
// that these routines reach by field, and their globals in the game's data.
#pragma once
#include "game/shell/shell.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Records.

// A text spec (font, style, size); also one entry of a 'finf' resource (a 16-bit count, then the
// entries).
struct text_spec {
  VH_RECORD(text_spec, 6);
  VH_FIELD(int16_t, font, 0);
  VH_FIELD(int16_t, style, 2);  // QuickDraw style bits in the low byte
  VH_FIELD(int16_t, size, 4);
};
constexpr uint32_t kFinfEntries = 2;

// The Toolbox's FSSpec.
struct fs_spec {
  VH_RECORD(fs_spec, 70);
  VH_FIELD(int16_t, vrefnum, 0);
  VH_FIELD(int32_t, parent_id, 2);
  VH_ARRAY_FIELD(uint8_t, name, 6, 64);
};
// The name an FSSpec holds, in Mac Roman, cut to the 63 characters its field has room for.
std::string fs_spec_name(uint32_t spec);

// The Toolbox's Rect.
struct rect_data {
  VH_RECORD(rect_data, 8);
  VH_FIELD(int16_t, top, 0);
  VH_FIELD(int16_t, left, 2);
  VH_FIELD(int16_t, bottom, 4);
  VH_FIELD(int16_t, right, 6);
};

// Fields of Toolbox records that these routines read.
constexpr uint32_t kPortVersion = 6;  // a colour port has both top bits set
constexpr uint32_t kPortRect = 16, kPortVisRgn = 24, kPortClipRgn = 28;
constexpr uint32_t kPortTxFont = 68, kPortTxFace = 70, kPortTxSize = 74;
constexpr uint32_t kDialogItems = 156;     // the item-list handle; its first word is count - 1
constexpr uint32_t kDialogEditField = 164;  // s16: the current edit-text item - 1, -1 for none
constexpr uint32_t kControlHilite = 17;     // byte of the control record
constexpr uint32_t kGDeviceRect = 34;       // gdRect of a GDevice
constexpr uint32_t kQdGray = 178, kQdBlack = 186;  // patterns of the QuickDraw globals

// Item types as GetDialogItem gives them (an item disabled in its list has 128 added).
constexpr int16_t kUserItemType = 0, kButtonItemType = 4, kResourceControlType = 7, kStaticTextType = 8,
                  kEditTextType = 16, kItemDisabledFlag = 128;

// ---------------------------------------------------------------------------------------
// The utility library's data.

// The game's shared scratch string (Str255).
VH_TOC_SLOT(uint8_t, temporary_string, 31064, 256);
// The C format of an alert's error number, and the two strings of the alerts' ParamText
// calls. Each is as long as the data leaves room for: the filler is the empty Str255.
VH_TOC_BLOCK(alert_number_format, 28980, 3);
VH_TOC_BLOCK(alert_filler_string, 28977, 1);
VH_TOC_BLOCK(debug_alert_string, 28976, 4);
// The screen saver's routine descriptor and control procedure.
VH_TOC_VAR(uint32_t, screen_saver_upp, 28972);
VH_TOC_VAR(uint32_t, screen_saver_proc, 28968);
// Nonzero when dprintf shows its alerts (nothing writes it).
VH_TOC_VAR(uint8_t, dprintf_enabled, 28964);
// ScaleRect's limit for the two ratios.
VH_TOC_VAR(float, scale_rect_ratio_limit, 28952);
// The exit procedure kill_screen_saver registers.
VH_TOC_FUNCTION(restore_screen_saver_vector, 30660, restore_screen_saver);

// ---------------------------------------------------------------------------------------
// The dialog utilities' data.

VH_TOC_VAR(uint8_t, dialog_cursor_tracking, 29529);
VH_TOC_VAR(uint32_t, dialog_header_proc, 29528);  // transition vector, 0 for none
VH_TOC_VAR(uint32_t, general_filter_upp, 29524);  // 0 until get_general_filter_upp
VH_TOC_FUNCTION(general_filter_proc_vector, 31048, general_filter_proc);
// general_filter_proc's case for each character code 0..13.
VH_JUMP_TABLE(filter_key_cases, 27484, 14);
// RGBColor of frames and lines on colour ports.
VH_TOC_BLOCK(dialog_frame_color, 23268, 6);
// RGBColor set again after the frames.
VH_TOC_SLOT(uint16_t, default_foreground_color, 31076, 6);
// Characters are mapped through this table (indexed by signed bytes) before they are
// compared with button titles.
VH_TOC_SLOT(uint8_t, keyboard_equivalent_map, 20404, 256);

// Cases of general_filter_proc named by filter_key_cases.
constexpr uint32_t kFilterCaseAccept = 0x01004E6C;
constexpr uint32_t kFilterCaseShiftTab = 0x01004E74;
constexpr uint32_t kFilterCaseDefaultButton = 0x01004EAC;
constexpr uint32_t kFilterCaseKeyboardEquivalent = 0x01004F2C;

}  // namespace game
