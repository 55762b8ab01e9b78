// The game's path for the Valkyrie video hardware: two hardware video buffers drawn and
// shown in turn, the colour registers and a vertical-blanking task. Chosen by an
// acceleration of 1, which only a machine with that hardware keeps; on any other machine
// machine_has_valkyrie answers 0 and nothing reaches the rest (their addresses lie outside
// guest memory).
#pragma once
#include "game/kit.h"

namespace game {

// The path's record (from NewPtr), behind the pointer variable `valkyrie_data` (0: none).
struct valkyrie_record {
  VH_RECORD(valkyrie_record, 36);
  // A VBLTask:
  VH_FIELD(uint32_t, task_link, 0);
  VH_FIELD(int16_t, task_type, 4);
  VH_FIELD(uint32_t, task_routine, 6);  // vbl_proc's routine descriptor
  VH_FIELD(int16_t, task_count, 10);    // re-armed to 1 by vbl_proc
  VH_FIELD(int16_t, task_phase, 12);
  VH_FIELD(uint32_t, device, 14);  // GDHandle the task is installed for
  VH_FIELD(int16_t, frame_top, 18);
  VH_FIELD(int16_t, frame_left, 20);
  VH_FIELD(int16_t, frame_bottom, 22);
  VH_FIELD(int16_t, frame_right, 24);
  VH_FIELD(uint8_t, mode, 26);
  VH_FIELD(uint16_t, invisible_buffer, 28);  // 0 or 1, toggled at each switch
  VH_FIELD(uint32_t, vbl_routine, 30);       // the descriptor kept for the task
  VH_FIELD(uint8_t, doubled, 34);            // drawn at 320 by 240 and doubled
  VH_FIELD(uint8_t, switched, 35);           // set at the blank after a switch
};
VH_TOC_SLOT(uint32_t, valkyrie_data, 30656, 4);

// The hardware (guest addresses that no region of this system maps).
constexpr uint32_t kValkyrieModeRegister = 0x50F30F20;
constexpr uint32_t kValkyrieDisplayControl0 = 0x50F2A00C, kValkyrieDisplayControl1 = 0x50F2A020;
constexpr uint32_t kValkyrieDisplayOffset0 = 0x50F2A080, kValkyrieDisplayOffset1 = 0x50F2A084;
constexpr uint32_t kValkyrieDisplayLeft = 0x50F2A060, kValkyrieDisplayTop = 0x50F2A064;
constexpr uint32_t kValkyrieDisplayWidth = 0x50F2A070, kValkyrieDisplayHeight = 0x50F2A074;
constexpr uint32_t kValkyrieClutMode = 0x50F2400C;
constexpr uint32_t kValkyrieClutAddress = 0x50F24000, kValkyrieClutData = 0x50F24008;
constexpr uint32_t kValkyrieBuffer0 = 0xF9300000, kValkyrieBuffer1 = 0xF9340000;
constexpr int32_t kValkyrieBufferRows = 240, kValkyrieRowBytes = 1024, kValkyrieRowWidth = 640;
constexpr uint8_t kValkyrieModeBegin = 0x22;
constexpr uint8_t kValkyrieShowFull = 32, kValkyrieShowDoubled = 34, kValkyrieShowFirstBuffer = 64;
constexpr uint32_t kVblProcInfo = 0x9802;
constexpr int32_t kValkyrieClutEntries = 32;  // a larger table is not loaded

// bitmap_definition's depth field (a 16-bit value at +8).
constexpr uint32_t kBitmapBitDepth = 8;

}  // namespace game
