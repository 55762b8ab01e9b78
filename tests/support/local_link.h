// A connected pair of local byte streams, as the loopback AppleTalk's link between two
// ends uses: a socket pair on Linux, two joined loopback TCP sockets on Windows. An end is
// a plain int on both hosts.
#pragma once
#include <cstddef>

// Opens a connected pair into `ends`; false when the host refuses.
bool open_local_link(int ends[2]);
void close_local_link(int end);
// Writes or reads at most `n` bytes; returns how many, or 0 or less at the end or an error.
long local_link_write(int end, const void* data, size_t n);
long local_link_read(int end, void* data, size_t n);
// Waits up to `timeout_ms` (0: not at all) for bytes to read: true when some are there.
bool local_link_wait(int end, int timeout_ms);
