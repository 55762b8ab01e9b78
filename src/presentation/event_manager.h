// The Event Manager: the handlers through which the game reads events, the mouse and the
// keyboard (GetNextEvent, WaitNextEvent, GetOSEvent, Button, StillDown, WaitMouseUp,
// GetMouse, GetKeys, FlushEvents, SystemTask) and the Apple Event Manager queries, which
// answer as if no Apple event or parameter exists. They stand on the host event queue of
// presentation/input.h; GetNextEvent and WaitNextEvent also take the Window Manager's
// activate and update events. Main thread only.
#pragma once
#include <cstdint>

#include "presentation/input.h"

constexpr int16_t kErrAEDescNotFound = -1701;

// Writes the event as the guest's 16-byte big-endian EventRecord at `addr`.
void write_event_record(uint32_t addr, const EventRecord& event);

// The next event for `mask`: the oldest queued one, else a window event, each removed;
// else a null event (false). Pumps host events first; real events are logged under "evt".
bool em_get_next_event(uint16_t mask, EventRecord& out);
// em_get_next_event, repeated while nothing comes until `sleep` ticks have passed (one
// pass when `sleep` is 0), presenting the screen and sleeping 1 ms between passes.
bool em_wait_next_event(uint16_t mask, uint32_t sleep, EventRecord& out);
// The oldest queued event for `mask`, removed, else a null event (no window events).
bool em_get_os_event(uint16_t mask, EventRecord& out);
// The button is down and no mouseUp is queued (the queue is only looked at).
bool em_still_down();
// Removes the oldest queued mouseUp; true when the button is down and none was removed.
bool em_wait_mouse_up();
// The host mouse in the current port's local coordinates (global without a port).
void em_get_mouse(int16_t& v, int16_t& h);
