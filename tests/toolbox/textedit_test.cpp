// TextEdit records: creation, byte-by-byte edits at the selection, deletion, drawing into
// the destination rectangle, and disposal.
#include <gtest/gtest.h>

#include "text_fixture.h"
#include "toolbox/textedit.h"

namespace VH_TEST_UNIT {

using namespace text_test;

namespace {

struct TextEditTest : TextTest {
  uint32_t te = 0;
  void SetUp() override {
    TextTest::SetUp();
    qd_write_rect(kScratch, {2, 4, 30, 60});
    qd_write_rect(kScratch + 8, {1, 1, 31, 63});
    te = run("TENew", {kScratch, kScratch + 8});
    ASSERT_NE(te, 0u);
  }
  uint32_t rec() const { return guest_read32(te); }
  void select(int s, int e) const { run("TESetSelect", {uint32_t(s), uint32_t(e), te}); }
  void insert(const std::string& text) const {
    std::memcpy(guest_ptr(kScratch + 64), text.data(), text.size());
    run("TEInsert", {kScratch + 64, uint32_t(text.size()), te});
  }
  void set_text(const std::string& text) const {
    select(0, 0);
    insert(text);
  }
  int sel_start() const { return int16_t(guest_read16(rec() + kTESelStart)); }
  int sel_end() const { return int16_t(guest_read16(rec() + kTESelEnd)); }
  int length() const { return int16_t(guest_read16(rec() + kTELength)); }
};

TEST_F(TextEditTest, NewRecordHoldsRectanglesAnEmptyTextAndThePort) {
  EXPECT_EQ(handle_size(te), kTERecSize);
  EXPECT_EQ(qd_read_rect(rec() + kTEDestRect), (QdRect{2, 4, 30, 60}));
  EXPECT_EQ(qd_read_rect(rec() + kTEViewRect), (QdRect{1, 1, 31, 63}));
  EXPECT_EQ(guest_read32(rec() + kTEInPort), port);
  uint32_t text = guest_read32(rec() + kTEHText);
  ASSERT_NE(text, 0u);
  EXPECT_EQ(handle_size(text), 0u);
  for (uint32_t i = 16; i < kTERecSize; ++i) {
    if (i >= kTEHText && i < kTEHText + 4) continue;
    if (i >= kTEInPort && i < kTEInPort + 4) continue;
    EXPECT_EQ(guest_read8(rec() + i), 0) << "byte " << i;
  }
  run("TEActivate", {te});
  EXPECT_EQ(guest_read16(rec() + kTEActive), 1);
  run("TEDeactivate", {te});
  EXPECT_EQ(guest_read16(rec() + kTEActive), 0);
}

TEST_F(TextEditTest, KeysReplaceTheSelectionOrBackspaceOverIt) {
  struct Case {
    std::string text;
    int s, e, key;
    std::string after;
    int caret;
  } cases[] = {
      {"abc", 3, 3, 'd', "abcd", 4},
      {"abc", 1, 1, 13, "a\rbc", 2},           // Return is a byte like any other
      {"abc", 0, 0, 28, "\x1c" "abc", 1},      // so is the left arrow
      {"abcd", 1, 3, 'X', "aXd", 2},
      {"abc", 2, 1, 'x', "abxc", 3},           // an end before the start is a caret
      {"abc", 9, 9, 'x', "abcx", 4},           // past the text counts as its end
      {"abc", 2, 2, 8, "ac", 1},
      {"abcd", 1, 3, 8, "ad", 1},
      {"abc", 0, 0, 8, "abc", 0},
      {"abc", 9, 9, 8, "ab", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.s << ".." << c.e << " key " << c.key);
    set_text(c.text);
    select(c.s, c.e);
    run("TEKey", {uint32_t(c.key), te});
    EXPECT_EQ(te_text(te), c.after);
    EXPECT_EQ(length(), int(c.after.size()));
    EXPECT_EQ(sel_start(), c.caret);
    EXPECT_EQ(sel_end(), c.caret);
    select(0, int(te_text(te).size()));  // empty for the next case
    run("TEDelete", {te});
    ASSERT_EQ(te_text(te), "");
  }
}

TEST_F(TextEditTest, InsertKeepsTheSelectionAndAppendsPastTheEnd) {
  set_text("world");
  select(0, 0);
  insert("hello ");
  EXPECT_EQ(te_text(te), "hello world");
  EXPECT_EQ(sel_start(), 0);
  EXPECT_EQ(sel_end(), 0);
  select(40, 41);
  insert("!");
  EXPECT_EQ(te_text(te), "hello world!");
  EXPECT_EQ(length(), 12);
  EXPECT_EQ(sel_start(), 40);
  EXPECT_EQ(sel_end(), 41);
}

TEST_F(TextEditTest, DeleteRemovesARangeWithinTheText) {
  set_text("abcdef");
  select(1, 3);
  run("TEDelete", {te});
  EXPECT_EQ(te_text(te), "adef");
  EXPECT_EQ(length(), 4);
  EXPECT_EQ(sel_end(), 1);
  select(2, 2);  // a caret: nothing removed
  run("TEDelete", {te});
  EXPECT_EQ(te_text(te), "adef");
  EXPECT_EQ(sel_end(), 2);
  select(1, 9);  // ends past the text: nothing removed, the end still moves
  run("TEDelete", {te});
  EXPECT_EQ(te_text(te), "adef");
  EXPECT_EQ(sel_start(), 1);
  EXPECT_EQ(sel_end(), 1);
}

TEST_F(TextEditTest, UpdateDrawsTheTextIntoTheDestinationRectangle) {
  install_standard();
  run("TextFont", {3});
  run("TextSize", {12});
  set_text("ab\rI");
  run("TEUpdate", {kScratch + 200, te});
  // destRect starts at (2, 4): "ab" on the baseline 8, "I" one line (9) lower.
  EXPECT_EQ(picture(4, 0, 5, 12), (std::vector<std::string>{"....##.##..."}));
  EXPECT_EQ(picture(13, 0, 14, 12), (std::vector<std::string>{".....#......"}));
}

TEST_F(TextEditTest, DisposeFreesTheTextAndTheRecord) {
  run("TEDispose", {te});
  uint32_t free_after = heap_free_total();
  // Both blocks went back: a new record fits in exactly the same room.
  uint32_t again = run("TENew", {kScratch, kScratch + 8});
  ASSERT_NE(again, 0u);
  run("TEDispose", {again});
  EXPECT_EQ(heap_free_total(), free_after);
  EXPECT_EQ(handle_size(te), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
