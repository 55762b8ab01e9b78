// The timer thread, the poll routine's interrupt-time work, the Time Manager and
// vertical-retrace tasks.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

// Raises the timer resolution and starts the thread that sets poll_flag every 1 ms.
void start_timer_thread();

// Microseconds since the first reading of the monotonic clock.
double monotonic_us_now();

// Runs due retrace and Time Manager tasks (guarded against re-entry).
void run_time_manager_tasks(GuestContext& ctx);
void run_vbl_tasks(GuestContext& ctx, double now_us);

// Pumps host events when at least 2 ms have passed since the last pump.
void pump_host_events_when_due();

// Host work of a transport that delivers what arrived for the game (none in the program,
// which has no transport). It runs with the interrupt-time work of the poll routine and of
// every import call, on the main thread, and guards itself against re-entry.
using PollWork = void (*)(GuestContext& ctx);
void set_poll_work(PollWork work);
void run_poll_work(GuestContext& ctx);

// Forgets every task and clock reading (tests).
void timer_reset();
