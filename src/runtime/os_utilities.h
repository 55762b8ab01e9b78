// The Operating System utilities: the fixed machine description (Gestalt, SysEnvirons),
// time, Mac string helpers, DebugStr, SysBeep and the low-memory accessors. The handlers
// are registered under their routine names; the semantics below serve them and tests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Low-memory globals kept here (big-endian): CurDirStore is 32 bits, TEScrpLength 16.
constexpr uint32_t kCurDirStoreAddress = 0x0398;
constexpr uint32_t kTEScrpLengthAddress = 0x0AB0;

// Gestalt's fixed answer for a four-character selector; nullopt when it is undefined.
std::optional<uint32_t> gestalt_lookup(uint32_t selector);

// Writes the fixed SysEnvRec (16 bytes, version 2) at `addr`.
void write_sys_environs(uint32_t addr);

// Mac date (seconds since 1 January 1904 UTC, modulo 2^32) of a host time in seconds
// since 1 January 1970 UTC.
uint32_t mac_date_from_unix(int64_t unix_seconds);

// Compares two Mac strings byte by byte as unsigned values: -1, 0 or 1. Without case
// sensitivity only a to z fold to A to Z; bytes from 0x80 always compare as they are.
// When one is a prefix of the other, the shorter is less.
int compare_mac_strings(const std::string& a, const std::string& b, bool case_sensitive);

// Decimal text of a signed 32-bit number ("%d").
std::string num_to_string(int32_t value);
// Signed decimal value of the text: leading white space skipped, an optional sign, digits
// up to the first non-digit; no digits give 0; out of range gives the nearest limit.
int32_t string_to_num(const std::string& text);

// In-place conversions of the string at `addr`: zero-terminated to length-prefixed (the
// length cut at 255, so at most 255 characters are read), and length-prefixed to zero-terminated.
void c_to_pascal_in_place(uint32_t addr);
void pascal_to_c_in_place(uint32_t addr);
