#include <gtest/gtest.h>

#include "storage/mac_roman.h"

namespace VH_TEST_UNIT {

namespace {
// The bytes 0x80 to 0xFF as Python's "mac_roman" codec decodes them, encoded in UTF-8.
const char kHighHalfUtf8[] =
    "\xC3\x84\xC3\x85\xC3\x87\xC3\x89\xC3\x91\xC3\x96\xC3\x9C\xC3\xA1"  // 80
    "\xC3\xA0\xC3\xA2\xC3\xA4\xC3\xA3\xC3\xA5\xC3\xA7\xC3\xA9\xC3\xA8"  // 88
    "\xC3\xAA\xC3\xAB\xC3\xAD\xC3\xAC\xC3\xAE\xC3\xAF\xC3\xB1\xC3\xB3"  // 90
    "\xC3\xB2\xC3\xB4\xC3\xB6\xC3\xB5\xC3\xBA\xC3\xB9\xC3\xBB\xC3\xBC"  // 98
    "\xE2\x80\xA0\xC2\xB0\xC2\xA2\xC2\xA3\xC2\xA7\xE2\x80\xA2\xC2\xB6\xC3\x9F"  // A0
    "\xC2\xAE\xC2\xA9\xE2\x84\xA2\xC2\xB4\xC2\xA8\xE2\x89\xA0\xC3\x86\xC3\x98"  // A8
    "\xE2\x88\x9E\xC2\xB1\xE2\x89\xA4\xE2\x89\xA5\xC2\xA5\xC2\xB5\xE2\x88\x82\xE2\x88\x91"  // B0
    "\xE2\x88\x8F\xCF\x80\xE2\x88\xAB\xC2\xAA\xC2\xBA\xCE\xA9\xC3\xA6\xC3\xB8"  // B8
    "\xC2\xBF\xC2\xA1\xC2\xAC\xE2\x88\x9A\xC6\x92\xE2\x89\x88\xE2\x88\x86\xC2\xAB"  // C0
    "\xC2\xBB\xE2\x80\xA6\xC2\xA0\xC3\x80\xC3\x83\xC3\x95\xC5\x92\xC5\x93"  // C8
    "\xE2\x80\x93\xE2\x80\x94\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x98\xE2\x80\x99\xC3\xB7\xE2\x97\x8A"  // D0
    "\xC3\xBF\xC5\xB8\xE2\x81\x84\xE2\x82\xAC\xE2\x80\xB9\xE2\x80\xBA\xEF\xAC\x81\xEF\xAC\x82"  // D8
    "\xE2\x80\xA1\xC2\xB7\xE2\x80\x9A\xE2\x80\x9E\xE2\x80\xB0\xC3\x82\xC3\x8A\xC3\x81"  // E0
    "\xC3\x8B\xC3\x88\xC3\x8D\xC3\x8E\xC3\x8F\xC3\x8C\xC3\x93\xC3\x94"  // E8
    "\xEF\xA3\xBF\xC3\x92\xC3\x9A\xC3\x9B\xC3\x99\xC4\xB1\xCB\x86\xCB\x9C"  // F0
    "\xC2\xAF\xCB\x98\xCB\x99\xCB\x9A\xC2\xB8\xCB\x9D\xCB\x9B\xCB\x87";  // F8
}  // namespace

TEST(MacRoman, AllBytesAgreeWithTheReferenceTableBothWays) {
  std::string low, high;
  for (int b = 0; b < 0x80; ++b) low += char(b);
  for (int b = 0x80; b < 0x100; ++b) high += char(b);
  EXPECT_EQ(mac_roman_to_utf8(low), low);
  EXPECT_EQ(mac_roman_to_utf8(high), kHighHalfUtf8);
  EXPECT_EQ(utf8_to_mac_roman(kHighHalfUtf8), high);
  EXPECT_EQ(utf8_to_mac_roman(low), low);
  // Byte by byte too, so one wrong entry is named.
  for (int b = 0x80; b < 0x100; ++b) {
    std::string one(1, char(b));
    EXPECT_EQ(utf8_to_mac_roman(mac_roman_to_utf8(one)), one) << std::hex << b;
  }
}

TEST(MacRoman, Utf8WithoutAMacCharacterBecomesQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string mac;
  };
  const Case cases[] = {
      {"\xE2\x82\xAC", "\xDB"},                 // euro sign
      {"\xEF\xA3\xBF", "\xF0"},                 // private-use logo character
      {"a\xE4\xB8\xADz", "a?z"},                // a character outside the table
      {"a\xF0\x9F\x98\x80z", "a?z"},            // a four-byte sequence
      {"\xF0\x9F", "?"},                        // a four-byte sequence cut off
      {"ab\xC3", "ab?"},                        // a two-byte sequence cut off
      {"ab\xE2\x82", "ab?"},                    // a three-byte sequence cut off
      {"\xC1\x81", "A"},                        // an overlong ASCII form decodes to ASCII
      {"\xC3\x28", "\x8F"},                     // second byte taken as it comes: U+00E8
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_mac_roman(c.utf8), c.mac) << c.utf8;
}

}  // namespace VH_TEST_UNIT
