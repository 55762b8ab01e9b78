// The cursor handlers: GetCursor (a 'CURS' resource, or the built-in watch), SetCursor
// and InitCursor (the image the presenter draws), HideCursor and ShowCursor (the level;
// below 0 the cursor is hidden and the mouse goes relative). Main thread only.
#pragma once
#include <cstdint>

constexpr uint32_t kResTypeCursor = 0x43555253;  // 'CURS'
constexpr uint32_t kCursorRecordSize = 68;       // data rows +0, mask rows +32, hotSpot v +64, h +66
constexpr int16_t kWatchCursorId = 4;
// The arrow cursor lies this many bytes below thePort in the QuickDraw globals.
constexpr uint32_t kArrowBelowThePort = 108;

// The handle of 'CURS' `id`; when there is none, the built-in watch's handle for id 4
// (made on the first request, the same handle afterwards), else 0.
uint32_t cursor_handle_for_id(int16_t id);
// The built-in cursor of `id`: 0 for any id but 4.
uint32_t builtin_cursor(int16_t id);

// Forgets the watch cursor's handle (tests only; the handle is not disposed of).
void cursor_reset_for_tests();
