// SHA-1 digests of host byte buffers, as the program proves which application it was
// given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The SHA-1 digest of `length` bytes at `data` (null allowed when length is 0) as exactly
// 40 lower-case hexadecimal digits: the five 32-bit state words, first word first, each
// as "%08x". Pure; any length, 0 included.
std::string sha1_hex(const uint8_t* data, size_t length);
