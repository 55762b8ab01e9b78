// Choosing font strikes: the family's associations weighed by size and style, the
// fallbacks ('FONT' by number, the host faces, family 3, the placeholder), the cache's
// substitutions, and refusing malformed strike resources.
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "text_fixture.h"

namespace VH_TEST_UNIT {

using namespace text_test;

namespace {

// A strike told apart from others by its ascent.
std::vector<uint8_t> marked_strike(int ascent) {
  Font f;
  f.ascent = ascent;
  f.glyphs.push_back({'a', {"#"}, 2, 0});
  f.missing = {0, {"#"}, 1, 0};
  return font_bytes(f);
}

struct FontChoiceTest : TextTest {};

TEST_F(FontChoiceTest, CheapestExistingAssociationWinsAndMissingStylesAreImitated) {
  // Family 200: 9 plain, 11 plain, 12 bold, 10 italic (no resource), an outline entry,
  // and 14 plain as a 'FONT' only. Family 3 exists so that no host face is used.
  install({resource(kFond, 200,
                    fond_bytes({{9, 0, 1000}, {11, 0, 1005}, {12, 1, 1001}, {10, 2, 1002}, {0, 0, 1003}, {14, 0, 1004}})),
           resource(kNfnt, 1000, marked_strike(9)), resource(kNfnt, 1005, marked_strike(11)),
           resource(kNfnt, 1001, marked_strike(12)), resource(kNfnt, 1003, marked_strike(99)),
           resource(kFont, 1004, marked_strike(14)), resource(kFond, 3, fond_bytes({{12, 0, 1000}}))});
  struct Case {
    int size, style, ascent;
    bool bold, italic;
  } cases[] = {
      {10, 1, 9, true, false},    // 9 plain (8 + 2) ties 11 plain and beats 12 bold (16); the first tie wins
      {12, 1, 12, false, false},  // exact
      {12, 0, 12, false, false},  // 12 bold costs 6, 11 plain 8
      {14, 2, 14, false, true},   // the 'FONT'-only entry, 2 for being plain
      {13, 0, 14, false, false},  // 14 plain costs 8, 12 bold 14
      {10, 2, 9, false, true},    // 10 italic would cost 0 but has no strike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " style " << c.style);
    const FontStrike& s = font_strike_cache(200, c.size, c.style);
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.ascent, c.ascent);
    EXPECT_EQ(s.syntheticBold, c.bold);
    EXPECT_EQ(s.syntheticItalic, c.italic);
  }
}

TEST_F(FontChoiceTest, FamiliesInEveryOpenFileCompeteInChainOrder) {
  install({resource(kFond, 3, fond_bytes({{9, 0, 1000}})), resource(kNfnt, 1000, marked_strike(9))});
  install({resource(kFond, 3, fond_bytes({{11, 0, 1001}, {12, 0, 1002}})), resource(kNfnt, 1001, marked_strike(11)),
           resource(kNfnt, 1002, marked_strike(12))});
  EXPECT_EQ(font_strike_cache(3, 12, 0).ascent, 12);  // the exact size from the second file
  EXPECT_EQ(font_strike_cache(3, 10, 0).ascent, 9);   // 9 and 11 both cost 8: the first file's wins
}

TEST_F(FontChoiceTest, ApplicationFontAndDefaultSizeShareStrikes) {
  install_standard();
  const FontStrike& geneva12 = font_strike_cache(3, 12, 0);
  EXPECT_EQ(&font_strike_cache(1, 12, 0), &geneva12);
  EXPECT_EQ(&font_strike_cache(3, 0, 0), &geneva12);
  EXPECT_EQ(&font_strike_cache(3, 12, kFaceUnderline), &geneva12);  // only bold and italic count
  EXPECT_NE(&font_strike_cache(3, 12, kFaceBold), &geneva12);
  // Through the port: TextFont(1) and TextSize(0) measure as family 3 at 12.
  run("TextFont", {1});
  run("TextSize", {0});
  EXPECT_EQ(run("StringWidth", {str255("abc")}), 9u);
}

TEST_F(FontChoiceTest, FontNumberedByFamilyAndSizeIsTheSecondChoice) {
  install({resource(kFond, 3, fond_bytes({{12, 0, 1000}})), resource(kNfnt, 1000, marked_strike(12)),
           resource(kFont, 100 * 128 + 10, marked_strike(7))});
  const FontStrike& s = font_strike_cache(100, 10, kFaceBold);
  EXPECT_EQ(s.ascent, 7);
  EXPECT_FALSE(s.syntheticBold);  // a numbered 'FONT' carries no imitated styles
}

TEST_F(FontChoiceTest, MissingFamilyFallsBackToFamilyThreeLoggingOncePerKey) {
  install({resource(kFond, 3, fond_bytes({{12, 0, 1000}})), resource(kNfnt, 1000, marked_strike(12))});
  std::string log = capture_log([] {
    EXPECT_EQ(font_strike_cache(77, 12, 0).ascent, 12);
    EXPECT_EQ(font_strike_cache(77, 12, 0).ascent, 12);
  });
  EXPECT_EQ(log, "font family 77 size 12 missing; using Geneva\n");
}

TEST_F(FontChoiceTest, NoFamilyThreeLeavesAPlaceholderThatMeasuresSixAndDrawsNothing) {
  install({resource(kFond, 0, fond_bytes({{12, 0, 999}}))});  // Mac fonts exist, but no strikes
  run("TextFont", {3});
  EXPECT_FALSE(font_strike_cache(3, 12, 0).valid);
  EXPECT_EQ(run("StringWidth", {str255("abcd")}), 24u);
  guest_write32(kScratch + 16, 0xFFFFFFFF);
  guest_write32(kScratch + 20, 0xFFFFFFFF);
  run("GetFontInfo", {kScratch + 16});
  EXPECT_EQ(guest_read32(kScratch + 16), 0u);
  EXPECT_EQ(guest_read32(kScratch + 20), 0u);
  set_pen(10, 5);
  run("DrawString", {str255("abc")});
  EXPECT_EQ(pen_h(), 23);
  for (const std::string& row : picture(0, 0, 32, 64)) EXPECT_EQ(row, std::string(64, '.'));
}

TEST_F(FontChoiceTest, WithoutMacFontsStrikesComeFromHostFaces) {
  // No family 0 or 3 anywhere: every miss goes to the host faces, whose strikes hold the
  // asked style themselves.
  const FontStrike& s = font_strike_cache(21, 12, kFaceBold);
  ASSERT_TRUE(s.valid);
  EXPECT_EQ(s.firstChar, 0);
  EXPECT_EQ(s.lastChar, 255);
  EXPECT_FALSE(s.syntheticBold);
  // A control character measures as the missing glyph: 12 / 2 columns, advance 7.
  run("TextFont", {21});
  run("TextSize", {12});
  run("TextFace", {kFaceBold});
  EXPECT_EQ(run("CharWidth", {1}), 7u);
  EXPECT_EQ(run("CharWidth", {0x7F}), 7u);
  EXPECT_GT(run("CharWidth", {'W'}), 0u);
  // The decision holds for the run: Mac fonts installed later are not looked at for new
  // families that have none.
  install({resource(kFond, 3, fond_bytes({{9, 0, 1000}})), resource(kNfnt, 1000, marked_strike(9))});
  EXPECT_EQ(font_strike_cache(3, 9, 0).ascent, 9);
  EXPECT_EQ(font_strike_cache(22, 10, 0).firstChar, 0);  // still a host face
}

TEST_F(FontChoiceTest, MalformedStrikeResourcesAreRefused) {
  std::vector<uint8_t> good = font_bytes(standard_font());
  ASSERT_TRUE(font_strike_parse(good).valid);
  auto with = [&](size_t at, int value) {
    std::vector<uint8_t> b = good;
    b[at] = uint8_t(value >> 8);
    b[at + 1] = uint8_t(value);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 25)},
      {"image and location table past the end", with(24, 0x4000)},
      {"offset/width table past the end", with(16, 0x7FFF)},
      {"last character far below the first", with(4, 20)},
      {"negative height", with(14, -1)},
      {"truncated by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) EXPECT_FALSE(font_strike_parse(c.bytes).valid) << c.what;
}

TEST_F(FontChoiceTest, FamilyRecordsTooShortOrWithNegativeCountsAreSkipped) {
  std::vector<uint8_t> short_fond = fond_bytes({{12, 0, 1000}});
  short_fond.resize(54);
  std::vector<uint8_t> negative = fond_bytes({{12, 0, 1000}});
  negative[52] = 0xFF;
  negative[53] = 0xFE;
  install({resource(kFond, 50, short_fond), resource(kFond, 51, negative), resource(kNfnt, 1000, marked_strike(12)),
           resource(kFond, 3, fond_bytes({{12, 0, 1001}})), resource(kNfnt, 1001, marked_strike(5))});
  EXPECT_EQ(font_strike_cache(50, 12, 0).ascent, 5);  // family 3's
  EXPECT_EQ(font_strike_cache(51, 12, 0).ascent, 5);
}

}  // namespace

}  // namespace VH_TEST_UNIT
