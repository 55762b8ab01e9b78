// Measuring and drawing text with a face built by the test: widths, the missing glyph,
// imitated bold and italic, the transfer modes, underline, clipping, truncation and
// wrapped text in a box.
#include <gtest/gtest.h>

#include "text_fixture.h"

namespace VH_TEST_UNIT {

using namespace text_test;

namespace {

using Picture = std::vector<std::string>;

struct TextDrawTest : TextTest {
  void SetUp() override {
    TextTest::SetUp();
    install_standard();
    run("TextFont", {3});
    run("TextSize", {12});
  }
  void set_clip(const QdRect& r) const { qd_write_rect(guest_read32(guest_read32(port + kPortClipRgn)) + kRgnBBox, r); }
  QdRect clip() const { return qd_read_rect(guest_read32(guest_read32(port + kPortClipRgn)) + kRgnBBox); }
  void draw(const std::string& s, int v, int h) const {
    set_pen(v, h);
    run("DrawString", {str255(s)});
  }
};

TEST_F(TextDrawTest, WidthsFollowTheStrikeTheFaceAndSpExtra) {
  struct Case {
    std::string text;
    uint8_t face;
    int32_t sp_extra;
    uint32_t width;
  } cases[] = {
      {"abc", 0, 0, 9},
      {"I W", 0, 0, 13},
      {"\x7F", 0, 0, 4},    // no glyph: the missing glyph's advance
      {"\xD0", 0, 0, 4},    // beyond the last character
      {"\xC9", 0, 0, 5},    // the ellipsis
      {"abc", kFaceBold, 0, 12},         // imitated bold: one more per character
      {"a a", 0, 0x00028000, 12},        // 2.5 extra on the space: its integer part
      {"a a", 0, int32_t(0xFFFF0000), 9},  // -1 on the space
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    run("TextFace", {c.face});
    guest_write32(port + kPortSpExtra, uint32_t(c.sp_extra));
    EXPECT_EQ(run("StringWidth", {str255(c.text)}), c.width);
  }
  guest_write32(port + kPortSpExtra, 0);
  run("TextFace", {0});
  std::memcpy(guest_ptr(kScratch), "aWI", 3);
  EXPECT_EQ(run("TextWidth", {kScratch, 1, 2}), 9u);
  EXPECT_EQ(run("TextWidth", {kScratch, 0, 0}), 0u);
  EXPECT_EQ(run("TextWidth", {kScratch, 0, 0xFFFF}), 0u);  // a negative count
  EXPECT_EQ(run("CharWidth", {0x100 | 'W'}), 6u);           // only the low byte counts
}

TEST_F(TextDrawTest, FontInfoReportsTheStrikeWithImitatedBoldWidening) {
  run("TextFace", {kFaceBold});
  run("GetFontInfo", {kScratch});
  EXPECT_EQ(guest_read16(kScratch + 0), 6);
  EXPECT_EQ(guest_read16(kScratch + 2), 2);
  EXPECT_EQ(guest_read16(kScratch + 4), 7);
  EXPECT_EQ(guest_read16(kScratch + 6), 1);
}

TEST_F(TextDrawTest, GlyphsLandAtPenPlusOffsetAndThePenAdvances) {
  draw("I", 7, 2);
  EXPECT_EQ(pen_h(), 5);
  EXPECT_EQ(picture(0, 0, 9, 6), (Picture{"......", "...#..", "...#..", "...#..", "...#..", "...#..", "...#..",
                                          "......", "......"}));
}

TEST_F(TextDrawTest, ImitatedBoldDoublesEveryBitToTheRight) {
  run("TextFace", {kFaceBold});
  draw("II", 7, 2);
  EXPECT_EQ(pen_h(), 10);
  Picture bar(6, "...##..##.");
  Picture want{".........."};
  want.insert(want.end(), bar.begin(), bar.end());
  want.push_back("..........");
  EXPECT_EQ(picture(0, 0, 8, 10), want);
}

TEST_F(TextDrawTest, ImitatedItalicSlantsRowsAboveTheBaseline) {
  run("TextFace", {kFaceItalic});
  draw("I", 7, 2);
  // Row r of the strike moves right by (ascent - r) / 2: 3, 2, 2, 1, 1, 0.
  EXPECT_EQ(picture(1, 0, 7, 8), (Picture{"......#.", ".....#..", ".....#..", "....#...", "....#...", "...#...."}));
}

TEST_F(TextDrawTest, TransferModes) {
  // srcCopy paints each character's cell (advance wide, strike high) with the background.
  clear(fore);
  guest_write16(port + kPortTxMode, 0);
  draw(" I", 7, 2);
  Picture copy = picture(0, 0, 10, 11);
  EXPECT_EQ(copy[0], "###########");
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(copy[size_t(r)], "##.....#.##") << r;
  EXPECT_EQ(copy[7], "##.......##");
  EXPECT_EQ(copy[8], "##.......##");
  EXPECT_EQ(copy[9], "###########");

  // srcXor inverts: twice restores the image.
  clear(back);
  guest_write16(port + kPortTxMode, 2);
  draw("I", 7, 2);
  EXPECT_EQ(picture(3, 0, 4, 6), (Picture{"...#.."}));
  draw("I", 7, 2);
  EXPECT_EQ(picture(3, 0, 4, 6), (Picture{"......"}));

  // srcBic paints the ink with the background.
  clear(fore);
  guest_write16(port + kPortTxMode, 3);
  draw("I", 7, 2);
  EXPECT_EQ(picture(3, 0, 4, 6), (Picture{"###.##"}));
}

TEST_F(TextDrawTest, UnderlineSpansThePenMoveAndAnEmptyClipDrawsNothing) {
  run("TextFace", {kFaceUnderline});
  draw("ab", 7, 2);
  EXPECT_EQ(picture(8, 0, 9, 10), (Picture{"..######.."}));
  clear(back);
  set_clip({});
  draw("ab", 7, 2);
  EXPECT_EQ(pen_h(), 8);
  for (const std::string& row : picture(0, 0, 32, 64)) EXPECT_EQ(row, std::string(64, '.'));
}

TEST_F(TextDrawTest, ClipRegionAndImageBoundsLimitThePixels) {
  set_clip({0, 0, 32, 3});
  draw("W", 7, 0);
  EXPECT_EQ(picture(3, 0, 4, 7), (Picture{"###...."}));
  // Partly outside the image: the visible part is drawn, nothing else is touched.
  set_clip({-32768, -32768, 32767, 32767});
  draw("W", 7, 62);
  EXPECT_EQ(picture(3, 60, 4, 64), (Picture{"..##"}));
  draw("W", 3, 0);  // rows above the image are dropped
  EXPECT_EQ(picture(0, 0, 1, 6), (Picture{"#####."}));
}

TEST_F(TextDrawTest, CharacterPastTheLastIsDrawnAsTheMissingGlyph) {
  Font f = standard_font();
  f.last = 0x7E;
  f.glyphs.pop_back();  // the ellipsis is beyond 0x7E now
  install({resource(kFond, 9, fond_bytes({{12, 0, 600}})), resource(kNfnt, 600, font_bytes(f))});
  run("TextFont", {9});
  draw("\x7F", 7, 2);
  EXPECT_EQ(pen_h(), 6);
  EXPECT_EQ(picture(1, 0, 7, 6), (Picture{"......", "..###.", "..#.#.", "..#.#.", "..#.#.", "..###."}));
}

TEST_F(TextDrawTest, DrawTextTakesBytesFromAnOffset) {
  std::memcpy(guest_ptr(kScratch), "aIW", 3);
  set_pen(7, 2);
  run("DrawText", {kScratch, 1, 1});
  EXPECT_EQ(pen_h(), 5);
  EXPECT_EQ(picture(3, 0, 4, 6), (Picture{"...#.."}));
}

TEST_F(TextDrawTest, TruncTextCutsAtTheEndWithAnEllipsis) {
  struct Case {
    int width;
    uint32_t result;
    std::string text;
  } cases[] = {
      {18, 0, "abcdef"},          // fits exactly: unchanged
      {17, 1, "abcd\xC9"},        // 4 x 3 + 5
      {9, 1, "a\xC9"},            // 3 + 5; two letters would need 11
      {4, 1, "\xC9"},             // narrower than the ellipsis: the ellipsis alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    uint32_t text = kScratch + 32, len = kScratch + 16;
    std::memcpy(guest_ptr(text), "abcdef", 6);
    guest_write16(len, 6);
    EXPECT_EQ(run("TruncText", {uint32_t(c.width), text, len, 0}), c.result);
    ASSERT_EQ(guest_read16(len), c.text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(text)), c.text.size()), c.text);
  }
}

struct Line {
  std::string text;
  int h, baseline;
  bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{\"" << l.text << "\", " << l.h << ", " << l.baseline << "}";
}

TEST_F(TextDrawTest, TextBoxBreaksAtSpacesReturnsAndOverflow) {
  struct Case {
    const char* what;
    std::string text;
    QdRect box;
    int16_t just;
    std::vector<Line> lines;
  } cases[] = {
      {"break at the last space", "ab cd ef", {0, 10, 40, 30}, 0, {{"ab cd", 10, 6}, {"ef", 10, 15}}},
      {"the overflowing character is the space", "ab cd ef", {0, 10, 40, 28}, 0, {{"ab cd", 10, 6}, {"ef", 10, 15}}},
      {"a word longer than the box", "abcdefgh", {0, 10, 40, 30}, 0, {{"abcdef", 10, 6}, {"gh", 10, 15}}},
      {"carriage returns", "ab\rcd", {0, 10, 40, 30}, 0, {{"ab", 10, 6}, {"cd", 10, 15}}},
      {"centred", "ab", {0, 10, 40, 30}, 1, {{"ab", 17, 6}}},
      {"right-aligned", "ab", {0, 10, 40, 30}, -1, {{"ab", 24, 6}}},
      {"other just values align left", "ab", {0, 10, 40, 30}, 5, {{"ab", 10, 6}}},
      {"stops below the box", "a\rb\rc", {0, 10, 10, 30}, 0, {{"a", 10, 6}, {"b", 10, 15}}},
      {"a character wider than the box gets a line", "ab", {0, 0, 40, 2}, 0, {{"a", 0, 6}, {"b", 0, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
    std::vector<Line> got;
    for (const TextBoxLine& l : text_box_layout(port, bytes, int32_t(c.text.size()), c.box, c.just))
      got.push_back({c.text.substr(size_t(l.start), size_t(l.count)), l.h, l.baseline});
    EXPECT_EQ(got, c.lines);
  }
}

TEST_F(TextDrawTest, TextBoxDrawsClippedToTheBoxAndRestoresTheClip) {
  QdRect before = clip();
  std::memcpy(guest_ptr(kScratch), "W a", 3);
  qd_write_rect(kScratch + 16, {1, 2, 20, 5});  // three columns wide
  run("TETextBox", {kScratch, 3, kScratch + 16, 0});
  EXPECT_EQ(clip(), before);
  // Line 1 "W" (clipped to 3 columns), line 2 "a" one line height (9) lower.
  EXPECT_EQ(picture(3, 0, 4, 8), (Picture{"..###..."}));
  EXPECT_EQ(picture(12, 0, 13, 8), (Picture{"..##...."}));
}

TEST_F(TextTest, TextBoxWithoutAFontFinishes) {
  // Mac fonts exist but no family 3 strike: a placeholder with no height.
  install({resource(kFond, 0, fond_bytes({{12, 0, 999}}))});
  run("TextFont", {3});
  ASSERT_FALSE(font_strike_cache(3, 12, 0).valid);
  std::string text = "a\rb\rc\rd\re\rf\rg";
  std::vector<TextBoxLine> lines =
      text_box_layout(port, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), {0, 0, 5, 40}, 0);
  ASSERT_EQ(lines.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[size_t(i)].baseline, i);
  std::memcpy(guest_ptr(kScratch), text.data(), text.size());
  qd_write_rect(kScratch + 32, {0, 0, 5, 40});
  run("TETextBox", {kScratch, uint32_t(text.size()), kScratch + 32, 0});
}

TEST_F(TextTest, AStrikeFarTallerThanThePortDrawsOnlyTheVisibleRows) {
  // 32,767 rows with no image (a few dozen bytes of resource) and wide cells: only the
  // port's 32 rows and 64 columns are visited, so drawing ends at once.
  Font tall;
  tall.first = tall.last = 'a';
  tall.ascent = 32000;
  tall.descent = 767;
  tall.glyphs.push_back({'a', {}, 255, 0});
  tall.missing = {0, {}, 255, 0};
  install({resource(kFond, 3, fond_bytes({{12, 0, 700}})), resource(kNfnt, 700, font_bytes(tall))});
  run("TextFont", {3});
  run("TextSize", {12});
  guest_write16(port + kPortTxMode, 0);  // srcCopy
  for (uint8_t face : {uint8_t(0), kFaceUnderline}) {
    guest_write8(port + kPortTxFace, face);
    clear(fore);
    set_pen(16, -100);
    const std::string text(100, 'a');
    text_draw(port, text);
    EXPECT_EQ(pen_h(), -100 + 100 * 255);
    Picture expected(32, std::string(64, '.'));  // srcCopy paints every visible cell
    if (face) expected[17] = std::string(64, '#');
    EXPECT_EQ(picture(0, 0, 32, 64), expected) << int(face);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
