// The scrap: one item (a type and its bytes) held by the host for the run, with no link to
// the host's clipboard, and the one handle TextEdit reports as its private scrap.
// Main thread only.
#pragma once
#include <cstdint>

constexpr int16_t kNoTypeErr = -102;

// Empties the scrap.
void scrap_zero();
// Replaces the scrap's item by a copy of `count` bytes (none when count is not positive).
void scrap_put(uint32_t type, const uint8_t* bytes, int32_t count);
// When the scrap holds a non-empty item of `type`: resizes `dest` (when not 0) to the
// item and fills it, stores 0 at `offset_ptr` (when not 0) and answers the item's size.
// kNoTypeErr for another type or an empty scrap, with `dest` untouched; the Memory
// Manager's error when `dest` cannot grow, with `dest` unchanged.
int32_t scrap_get(uint32_t dest, uint32_t type, uint32_t offset_ptr);
// The same empty handle at every call, made at the first.
uint32_t te_scrap_handle();
// Empties the scrap and forgets TextEdit's handle (tests only).
void scrap_reset_for_tests();
