// The timer thread, the poll routine's interrupt-time work, the Time Manager and
// vertical-retrace tasks.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

// Raises the timer resolution and starts the thread that sets poll_flag every 1 ms.
void start_timer_thread();
// False: start_timer_thread starts no thread, and whoever drives the clocks sets poll_flag
// itself (a run on a virtual clock, which must not depend on a host thread's timing).
void set_timer_thread_enabled(bool enabled);

// The earliest deadline, in microseconds of platform::monotonic_us, of a Time Manager task
// that is armed or running (a running task counts with the deadline it was called for);
// +infinity when there is none. A run on a virtual clock holds its input back to it, so that
// a task sees the same input however late its poll came.
double earliest_task_deadline_us();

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
