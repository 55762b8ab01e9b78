// Conversion between Mac OS Roman bytes (the encoding of every Mac name, string and
// text the game sees) and UTF-8 (the encoding of host names and host text).
#pragma once
#include <cstdint>
#include <string>

// Bytes below 0x80 are copied (control characters included); each byte from 0x80 up
// becomes its character (two or three UTF-8 bytes). Every Mac OS Roman string survives
// mac_roman_to_utf8 followed by utf8_to_mac_roman unchanged.
std::string mac_roman_to_utf8(const std::string& mac);

// UTF-8 to Mac OS Roman, byte by byte: ASCII is copied; a two- or three-byte sequence
// becomes the Mac OS Roman byte of its character, or '?' when there is none; a four-byte
// sequence becomes '?'. Bytes after a sequence's first are taken as they come (only
// their low six bits count). A sequence cut off by the end of the text becomes one '?';
// nothing past the end is read.
std::string utf8_to_mac_roman(const std::string& utf8);

// The character (Unicode code point) of a Mac OS Roman byte.
uint32_t mac_roman_char(uint8_t byte);

// The same, in the older form of the mapping that fonts of the game's era follow: 0xDB
// is the general currency sign rather than the euro sign.
uint32_t mac_roman_char_legacy(uint8_t byte);
