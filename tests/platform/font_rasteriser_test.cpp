#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/font_rasteriser.h"
#include "runtime/log.h"
#include "support/host.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

namespace {

bool ink(const FontStrike& s, int col, int row) {
  return (s.bitImage[size_t(row) * s.rowBytes + col / 8] >> (7 - col % 8)) & 1;
}
int loc(const FontStrike& s, int i) { return s.locTable[i]; }
int width_of(const FontStrike& s, int i) { return loc(s, i + 1) - loc(s, i); }
int advance_of(const FontStrike& s, int i) { return s.owTable[i] & 0xFF; }
int offset_of(const FontStrike& s, int i) { return (s.owTable[i] >> 8) + s.kernMax; }
bool present(const FontStrike& s, int i) { return s.owTable[i] != 0xFFFF; }
bool column_has_ink(const FontStrike& s, int col) {
  for (int r = 0; r < s.height; ++r)
    if (ink(s, col, r)) return true;
  return false;
}

FontStrike strike_of(int family, int size, bool bold = false, bool italic = false) {
  FontStrike s;
  EXPECT_TRUE(windows_font_strike(family, size, bold, italic, s)) << family << " " << size;
  return s;
}

// Everything a strike promises about its layout, whatever the face.
void check_structure(const FontStrike& s, int size) {
  ASSERT_TRUE(s.valid);
  EXPECT_EQ(s.firstChar, 0);
  EXPECT_EQ(s.lastChar, 255);
  EXPECT_FALSE(s.syntheticBold);
  EXPECT_FALSE(s.syntheticItalic);
  ASSERT_EQ(s.locTable.size(), 258u);
  ASSERT_EQ(s.owTable.size(), 258u);
  EXPECT_EQ(s.owTable[257], 0xFFFF);

  // Metrics of a line of text at this em size.
  EXPECT_EQ(s.height, s.ascent + s.descent);
  EXPECT_GE(s.ascent, size * 6 / 10);
  EXPECT_LE(s.ascent, size * 13 / 10 + 1);
  EXPECT_GE(s.descent, 0);
  EXPECT_LE(s.descent, size / 2 + 1);
  EXPECT_GE(s.leading, 0);

  // The image holds the glyphs side by side, in whole 16-bit words per row.
  EXPECT_EQ(loc(s, 0), 0);
  for (int i = 0; i < 257; ++i) ASSERT_LE(loc(s, i), loc(s, i + 1)) << i;
  const int columns = loc(s, 257);
  EXPECT_EQ(s.rowBytes, (columns + 15) / 16 * 2);
  ASSERT_EQ(s.bitImage.size(), size_t(s.rowBytes) * s.height);
  for (int c = columns; c < s.rowBytes * 8; ++c) EXPECT_FALSE(column_has_ink(s, c)) << "padding column " << c;

  // Control characters are missing; printable ASCII is present and inked, space blank.
  for (int i = 0; i < 32; ++i) EXPECT_FALSE(present(s, i)) << i;
  EXPECT_FALSE(present(s, 127));
  for (int i = 0; i < 256; ++i)
    if (!present(s, i)) {
      EXPECT_EQ(width_of(s, i), 0) << i;
    }
  ASSERT_TRUE(present(s, ' '));
  EXPECT_EQ(width_of(s, ' '), 0);
  EXPECT_GT(advance_of(s, ' '), 0);
  for (int i = 33; i < 127; ++i) {
    ASSERT_TRUE(present(s, i)) << i;
    EXPECT_GT(advance_of(s, i), 0) << i;
    // (Punctuation may lie outside the cell at tiny sizes; letters and digits never.)
    if (std::isalnum(i)) {
      EXPECT_GT(width_of(s, i), 0) << i;
    }
  }
  ASSERT_TRUE(present(s, 0xC9));  // the ellipsis TruncText draws
#ifdef _WIN32
  // GDI without anti-aliasing may drop its three dots altogether at the smallest sizes.
  const bool dots_may_vanish = size < 8;
#else
  const bool dots_may_vanish = false;
#endif
  if (!dots_may_vanish) {
    EXPECT_GT(width_of(s, 0xC9), 0);
  }

  // widMax and kernMax are the extremes over the present glyphs; each glyph's image
  // ends on ink, and starts on ink when it overhangs the pen to the left.
  int widest = 0, least_offset = 255;
  for (int i = 0; i < 257; ++i) {
    if (!present(s, i)) continue;
    widest = std::max(widest, advance_of(s, i));
    least_offset = std::min(least_offset, int(s.owTable[i] >> 8));
    EXPECT_LE(offset_of(s, i), 0) << i;
    if (width_of(s, i) == 0) continue;
    EXPECT_TRUE(column_has_ink(s, loc(s, i + 1) - 1)) << "last column of " << i;
    if (offset_of(s, i) < 0) {
      EXPECT_TRUE(column_has_ink(s, loc(s, i))) << "first column of " << i;
    }
  }
  EXPECT_EQ(s.widMax, widest);
  EXPECT_LE(s.kernMax, 0);
  EXPECT_EQ(least_offset, 0);

  // The missing-character glyph: a hollow box about half the size wide, two thirds of it
  // tall, standing on the baseline at the pen.
  const int B = size / 2 < 4 ? 3 : size / 2;
  ASSERT_TRUE(present(s, 256));
  EXPECT_EQ(width_of(s, 256), B);
  EXPECT_EQ(advance_of(s, 256), B + 1);
  EXPECT_EQ(offset_of(s, 256), 0);
  const int top = std::max(s.ascent - 2 * size / 3, 0), bottom = s.ascent - 1;
  for (int r = 0; r < s.height; ++r)
    for (int x = 0; x < B; ++x) {
      const bool edge = r == top || r == bottom || x == 0 || x == B - 1;
      EXPECT_EQ(ink(s, loc(s, 256) + x, r), r >= top && r <= bottom && edge) << "box " << x << "," << r;
    }
}

TEST(FontRasteriser, FamiliesStandInForTheWindowsFacesThroughMetricAlikeHostFaces) {
  SKIP_ON_WINDOWS("fontconfig picks the metric-alike faces on Linux; Windows draws the faces themselves");
  struct Case {
    int family;
    const char* windows_face;
    const char* host_family;
  };
  const Case cases[] = {
      {0, "Tahoma", "DejaVu Sans"},          {2, "Times New Roman", "Liberation Serif"},
      {20, "Times New Roman", "Liberation Serif"}, {3, "Tahoma", "DejaVu Sans"},
      {4, "Lucida Console", "DejaVu Sans Mono"},    {16, "Palatino Linotype", "P052"},
      {21, "Arial", "Liberation Sans"},       {22, "Courier New", "Liberation Mono"},
      {999, "Tahoma", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const FontSubstitute sub = font_substitute(c.family);
    EXPECT_STREQ(sub.windows_face, c.windows_face);
    EXPECT_EQ(sub.always_bold, c.family == 0);
    const HostFace plain = font_resolve_host_face(c.family, false, false);
    EXPECT_EQ(plain.family, c.host_family) << plain.path;
    EXPECT_EQ(plain.bold, c.family == 0) << plain.path;
    const HostFace bold = font_resolve_host_face(c.family, true, false);
    EXPECT_EQ(bold.family, c.host_family);
    EXPECT_TRUE(bold.bold) << bold.path;
  }
}

// Each Mac family finds its Windows face, or the one GDI substitutes for it; family 0 is
// always bold.
TEST(FontRasteriser, WindowsFacesAnswerThroughGdi) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: GDI's own faces";
#else
  for (int family : {0, 2, 3, 4, 16, 20, 21, 22}) {
    SCOPED_TRACE(family);
    const FontSubstitute sub = font_substitute(family);
    EXPECT_STREQ(sub.host_family, sub.windows_face);
    const HostFace plain = font_resolve_host_face(family, false, false);
    EXPECT_FALSE(plain.family.empty());
    EXPECT_EQ(plain.bold, family == 0);
    EXPECT_FALSE(plain.italic);
    const HostFace styled = font_resolve_host_face(family, true, true);
    EXPECT_TRUE(styled.bold);
    EXPECT_TRUE(styled.italic);
  }
#endif
}

TEST(FontRasteriser, StrikesHaveTheBitmapFontLayout) {
  for (int family : {0, 2, 3, 4, 16, 21, 22})
    for (int size : {9, 12, 24})
      for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE("family " + std::to_string(family) + " size " + std::to_string(size) + " style " +
                     std::to_string(style));
        check_structure(strike_of(family, size, style & 1, style & 2), size);
      }
}

TEST(FontRasteriser, MissingGlyphBoxFollowsTheSize) {
  struct Case {
    int size, width, advance;
  };
  for (const Case& c : {Case{6, 3, 4}, Case{7, 3, 4}, Case{8, 4, 5}, Case{20, 10, 11}}) {
    SCOPED_TRACE(c.size);
    const FontStrike s = strike_of(21, c.size);
    check_structure(s, c.size);
    EXPECT_EQ(width_of(s, 256), c.width);
    EXPECT_EQ(advance_of(s, 256), c.advance);
  }
}

TEST(FontRasteriser, CharactersTheFaceLacksDrawAsTheMissingGlyph) {
  const FontStrike s = strike_of(21, 12);
#ifdef _WIN32
  // GDI draws every character it can convert, with the face's own default glyph for one
  // the face lacks (or another face's, through font linking): the logo is present.
  EXPECT_TRUE(present(s, 0xF0));
#else
  EXPECT_FALSE(present(s, 0xF0));  // the maker's logo, in no host face
#endif
  EXPECT_TRUE(present(s, 0x80));   // A with diaeresis
  EXPECT_TRUE(present(s, 0xD2));   // left double quotation mark
}

TEST(FontRasteriser, MonospaceFacesKeepOneAdvance) {
  for (int family : {4, 22}) {
#ifdef _WIN32
    // Where the face is missing (as under wine), GDI answers with a face of its choice.
    if (font_resolve_host_face(family, false, false).family != font_substitute(family).windows_face) continue;
#endif
    const FontStrike s = strike_of(family, 12);
    for (int i = 32; i < 127; ++i) EXPECT_EQ(advance_of(s, i), advance_of(s, 'M')) << family << " " << i;
  }
}

// How far right the stem of 'l' moves from the lower to the upper part of its ink (the
// middle bands only, clear of serifs).
double lean_of_l(const FontStrike& s) {
  int first = -1, last = -1;
  for (int r = 0; r < s.height; ++r)
    for (int c = loc(s, 'l'); c < loc(s, 'l' + 1); ++c)
      if (ink(s, c, r)) {
        if (first < 0) first = r;
        last = r;
      }
  auto centre = [&](double from, double to) {
    double sum = 0;
    int n = 0;
    for (int r = first + int(from * (last - first)); r <= first + int(to * (last - first)); ++r)
      for (int c = loc(s, 'l'); c < loc(s, 'l' + 1); ++c)
        if (ink(s, c, r)) sum += c, ++n;
    return n ? sum / n : 0.0;
  };
  return centre(0.2, 0.35) - centre(0.65, 0.8);
}

TEST(FontRasteriser, BoldWidensAndItalicLeans) {
  const FontStrike plain = strike_of(21, 14), bold = strike_of(21, 14, true);
  int plain_sum = 0, bold_sum = 0;
  for (int i = 'a'; i <= 'z'; ++i) plain_sum += advance_of(plain, i), bold_sum += advance_of(bold, i);
  EXPECT_GT(bold_sum, plain_sum);

  // Family 0 is bold whether asked or not.
  const FontStrike f0 = strike_of(0, 12), f0_bold = strike_of(0, 12, true);
  EXPECT_EQ(f0.bitImage, f0_bold.bitImage);
  EXPECT_EQ(f0.owTable, f0_bold.owTable);

  // Upright stems stand upright; italic ones lean right, whether the host face has an
  // italic of its own or it is imitated.
  for (int family : {3, 4, 16, 21}) {
    SCOPED_TRACE(family);
    EXPECT_NEAR(lean_of_l(strike_of(family, 36)), 0.0, 0.5);
    EXPECT_GT(lean_of_l(strike_of(family, 36, false, true)), 1.0);
  }
}

TEST(FontRasteriser, BlankColumnsRightOfThePenStayInTheImage) {
  const FontStrike s = strike_of(21, 24);
  // 'l' starts a little right of the pen: its image begins at the pen with blank columns.
  EXPECT_EQ(offset_of(s, 'l'), 0);
  EXPECT_FALSE(column_has_ink(s, loc(s, 'l')));
  EXPECT_TRUE(column_has_ink(s, loc(s, 'l' + 1) - 1));
}

TEST(FontRasteriser, RefusesWhatTheStrikeCannotHold) {
  FontStrike s;
  for (int size : {0, -5, kWindowsFontMaxSize + 1, 100000}) EXPECT_FALSE(windows_font_strike(21, size, false, false, s)) << size;
  EXPECT_TRUE(windows_font_strike(21, 1, false, false, s));
  // At the largest size the regular sans still fits the signed 16-bit location table; the
  // wide bold face does not, and is refused rather than stored with wrapped locations.
  ASSERT_TRUE(windows_font_strike(21, kWindowsFontMaxSize, false, false, s));
  check_structure(s, kWindowsFontMaxSize);
#ifdef _WIN32
  // How wide the bold face comes out depends on the face GDI finds; either it fits whole
  // or it is refused.
  if (windows_font_strike(0, kWindowsFontMaxSize, false, false, s)) check_structure(s, kWindowsFontMaxSize);
#else
  EXPECT_FALSE(windows_font_strike(0, kWindowsFontMaxSize, false, false, s));
#endif
}

TEST(FontRasteriser, LogsOneLinePerStrike) {
  FontStrike a, b;
  bool ok_a = false, ok_b = false;
  const std::string log = capture_log(
      [&] {
        ok_a = windows_font_strike(0, 12, false, false, a);
        ok_b = windows_font_strike(21, 10, true, true, b);
      },
      LOG_GFX);
  ASSERT_TRUE(ok_a && ok_b);
  char want[512];
  std::snprintf(want, sizeof want,
                "font: family 0 size 12 from Windows font (ascent %d descent %d)\n"
                "font: family 21 size 10 bold italic from Windows font (ascent %d descent %d)\n",
                a.ascent, a.descent, b.ascent, b.descent);
  EXPECT_EQ(log, want);
}

}  // namespace

}  // namespace VH_TEST_UNIT
