// Category-filtered logging on standard error.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/printf_check.h"

enum LogCategory : uint32_t {
  LOG_HLE = 0x1,
  LOG_UNIMPL = 0x2,
  LOG_MEM = 0x4,
  LOG_FILE = 0x8,
  LOG_RES = 0x10,
  LOG_GFX = 0x20,
  LOG_SND = 0x40,
  LOG_EVT = 0x80,
  LOG_ALL = 0xFFFFFFFF,
};
// Start-up and shutdown lines show under "hle" or "unimpl".
constexpr uint32_t LOG_START = LOG_HLE | LOG_UNIMPL;

// Enabled categories; "unimpl" until log_init runs.
extern uint32_t log_mask;
// Where log lines go: standard error unless a test redirects it.
extern FILE* log_stream;

// Parses a VH_LOG value (null: unset) into a category mask.
uint32_t log_parse_mask(const char* value);
// Sets log_mask from the environment variable VH_LOG.
void log_init();

inline bool log_enabled(uint32_t mask) { return (mask & log_mask) != 0; }
// Writes the message (one write, then a flush) when `mask` meets log_mask.
void log_print(uint32_t mask, const char* fmt, ...) VH_PRINTF_LIKE(2, 3);
