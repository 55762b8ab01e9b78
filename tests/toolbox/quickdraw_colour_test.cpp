// Colour tables and seeds, colour matching and its cache, the screen palette and the
// direct ramps.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

// Drives the colour code through guest calls (run) and C++ functions, and reads the results back
// from guest memory. A table is a handle to a seed, flags, a size word holding the count minus
// one, and 8-byte entries. SetEntries and CTabChanged give a table a new seed, and cached matches
// last while the seed stays the same. SetUp resets this state before each test, which the exact
// seed numbers rely on. Entries passed by address share the one buffer at kSpecs, so each write
// there replaces the last.
constexpr uint32_t kSpecs = 0x01120000;  // ColorSpec arrays built by the tests
const QdRgb kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kBlack{0, 0, 0};

using handlers::run;

// Writes ColorSpecs (value, colour) at kSpecs.
void write_specs(std::initializer_list<std::pair<uint16_t, QdRgb>> specs) {
  uint32_t at = kSpecs;
  for (const auto& [value, rgb] : specs) {
    guest_write16(at, value);
    qd_write_rgb(at + 2, rgb);
    at += kColorSpecSize;
  }
}

// Follows two handles, the main device and then its PixMap, and returns the table's own handle,
// which callers still have to dereference.
uint32_t screen_table() {
  uint32_t pm = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));
  return guest_read32(pm + kPmTable);
}

struct ColourTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
  }
};

TEST_F(ColourTest, SeedsStartAt1025AndOnlyGrow) {
  EXPECT_EQ(run("GetCTSeed"), 1025u);
  EXPECT_EQ(run("GetCTSeed"), 1026u);
  // Seed 0 asks for a fresh seed; a nonzero one, like 77 below, is kept as given.
  uint32_t t = qd_make_ctab({kBlack, kWhite}, 0);
  EXPECT_EQ(qd_ctab_seed(t), 1027u);
  run("CTabChanged", {t});
  EXPECT_EQ(qd_ctab_seed(t), 1028u);
  run("CTabChanged", {0});  // nothing to change
  // 1029 and not 1030, because the call with a null table used up no seed.
  EXPECT_EQ(run("GetCTSeed"), 1029u);
  EXPECT_EQ(qd_ctab_seed(qd_make_ctab({kBlack}, 77)), 77u);
  EXPECT_EQ(qd_ctab_seed(0), 0u);
}

TEST_F(ColourTest, MadeTablesReadBack) {
  std::vector<QdRgb> colours{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  uint32_t t = qd_make_ctab(colours, 5);
  uint32_t p = qd_deref(t);
  EXPECT_EQ(handle_size(t), 8u + 8 * 3);
  EXPECT_EQ(guest_read16(p + kCtFlags), 0);
  EXPECT_EQ(guest_read16(p + kCtSize), 2);
  EXPECT_EQ(guest_read16(p + kCtTable + 2 * kColorSpecSize), 2) << "value i in entry i";
  EXPECT_EQ(qd_read_ctab(t), colours);
}

TEST_F(ColourTest, ReadingPlacesEntriesByValueOrByPosition) {
  uint32_t t = qd_make_ctab({kBlack, kBlack, kBlack}, 5);
  uint32_t p = qd_deref(t);
  // Values 2, 0x107 (low byte 7: the list grows to 8), 0.
  guest_write16(p + kCtTable, 2);
  qd_write_rgb(p + kCtTable + 2, {0x1000, 0, 0});
  guest_write16(p + kCtTable + 8, 0x107);
  qd_write_rgb(p + kCtTable + 10, {0x2000, 0, 0});
  guest_write16(p + kCtTable + 16, 0);
  qd_write_rgb(p + kCtTable + 18, {0x3000, 0, 0});
  std::vector<QdRgb> by_value = qd_read_ctab(t);
  ASSERT_EQ(by_value.size(), 8u);
  EXPECT_EQ(by_value[0].red, 0x3000);
  EXPECT_EQ(by_value[1], kBlack) << "a place no entry names stays black";
  EXPECT_EQ(by_value[2].red, 0x1000);
  EXPECT_EQ(by_value[7].red, 0x2000);

  // With bit 15 of the flags set the values are ignored, so the same entries come back in stored
  // order and the list shrinks from eight to three.
  guest_write16(p + kCtFlags, 0x8000);
  std::vector<QdRgb> by_position = qd_read_ctab(t);
  ASSERT_EQ(by_position.size(), 3u);
  EXPECT_EQ(by_position[0].red, 0x1000);
  EXPECT_EQ(by_position[1].red, 0x2000);
  EXPECT_EQ(by_position[2].red, 0x3000);

  guest_write16(p + kCtSize, 0xFFFF);  // ctSize -1: no entries
  EXPECT_TRUE(qd_read_ctab(t).empty());
  EXPECT_TRUE(qd_read_ctab(0).empty());
  EXPECT_TRUE(qd_read_ctab(handle_for_block(0)).empty()) << "empty master pointer";
}

TEST_F(ColourTest, ClosestIndexBySquaredDistanceLowestOnTies) {
  uint32_t t = qd_make_ctab({kWhite, {0x8000, 0, 0}, {0x8000, 0, 0}, kBlack, {0, 0x4000, 0x4000}}, 0);
  struct Case {
    QdRgb rgb;
    int32_t index;
  };
  // In units of 0x1000, the grey {12, 12, 12} is about 3 * 4^2 = 48 from white, against 272 from
  // entry 4, 304 from entry 1 and 432 from black.
  const Case cases[] = {
      {kWhite, 0},
      {{0x8000, 0, 0}, 1},  // two identical colours: the lower index
      {{0x6000, 0x0100, 0}, 1},
      {{0x1000, 0x1000, 0x1000}, 3},
      {{0, 0x3000, 0x5000}, 4},
      {{0xC000, 0xC000, 0xC000}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(qd_closest_index(t, c.rgb), c.index) << c.rgb.red;
  EXPECT_EQ(qd_closest_index(0, kBlack), 0) << "null table";
  uint32_t empty = qd_make_ctab({kBlack}, 0);
  guest_write16(qd_deref(empty) + kCtSize, 0xFFFF);
  EXPECT_EQ(qd_closest_index(empty, kBlack), 0) << "empty table";
  // The default screen table: black is its last entry, pure red its first red cube corner.
  EXPECT_EQ(qd_closest_index(screen_table(), kBlack), 255);
  // The cube runs down from white in six steps per component, blue fastest, so full red with green
  // and blue five steps down is 5 * 6 + 5 = 35.
  EXPECT_EQ(qd_closest_index(screen_table(), QdRgb{0xFFFF, 0, 0}), 35);
}

TEST_F(ColourTest, CachedAnswersLastUntilTheTableTakesAFreshSeed) {
  uint32_t t = qd_make_ctab({kWhite, kBlack}, 0);
  EXPECT_EQ(qd_closest_index(t, kBlack), 1);
  // Writes guest memory directly, so the seed stays the same and nothing tells the cache that
  // entry 0 now matches black too.
  qd_write_rgb(qd_deref(t) + kCtTable + 2, kBlack);  // entry 0 becomes black in place
  EXPECT_EQ(qd_closest_index(t, kBlack), 1) << "same seed: the cached answer";
  run("CTabChanged", {t});
  EXPECT_EQ(qd_closest_index(t, kBlack), 0) << "fresh seed: looked up afresh";
}

TEST_F(ColourTest, TablesWhoseSeedXorHandleCollideKeepTheirOwnAnswers) {
  uint32_t a = qd_make_ctab({kBlack, kWhite}, 0);
  uint32_t b = qd_make_ctab({kWhite, kBlack}, 0);
  ASSERT_NE(a, b);
  // Give b the seed that makes seed ^ handle equal for both tables.
  guest_write32(qd_deref(b) + kCtSeed, qd_ctab_seed(a) ^ a ^ b);
  // Holds because seed(b) ^ b = seed(a) ^ a ^ b ^ b. A cache that went by this value alone would
  // mix up the two tables, whose answers for black are opposite.
  ASSERT_EQ(qd_ctab_seed(a) ^ a, qd_ctab_seed(b) ^ b);
  EXPECT_EQ(qd_closest_index(a, kBlack), 0);
  EXPECT_EQ(qd_closest_index(b, kBlack), 1);
  // Asked again because b's lookup came in between and must not have replaced a's answer.
  EXPECT_EQ(qd_closest_index(a, kBlack), 0);
}

TEST_F(ColourTest, SetEntriesWritesTheDeviceTableAndThePaletteWithAFreshSeed) {
  uint32_t t = screen_table();
  write_specs({{0, {0x1111, 0x2222, 0x3333}}, {0, {0x4444, 0x5555, 0x6666}}});
  // The count argument is one less than the number of entries, so start 10 with count 1 fills 10
  // and 11. Both specs carry value 0, so their places must come from their position.
  EXPECT_EQ(run("SetEntries", {10, 1, kSpecs}), 10u) << "r3 is left alone";
  std::vector<QdRgb> table = qd_read_ctab(t);
  EXPECT_EQ(table[10], (QdRgb{0x1111, 0x2222, 0x3333}));
  EXPECT_EQ(table[11], (QdRgb{0x4444, 0x5555, 0x6666}));
  EXPECT_EQ(guest_read16(qd_deref(t) + kCtTable + 11 * kColorSpecSize), 11) << "value := index";
  EXPECT_EQ(qd_ctab_seed(t), 1025u);
  EXPECT_EQ(qd_get_screen_palette()[11], (QdRgb{0x4444, 0x5555, 0x6666}));

  // Bit 15 of start: each entry goes where its value's low byte says; 0x1FF names 255.
  write_specs({{0x1FF, {1, 1, 1}}, {3, {2, 2, 2}}});
  run("SetEntries", {0x8000, 1, kSpecs});
  table = qd_read_ctab(t);
  EXPECT_EQ(table[255], (QdRgb{1, 1, 1}));
  EXPECT_EQ(table[3], (QdRgb{2, 2, 2}));
  EXPECT_EQ(qd_get_screen_palette()[255], (QdRgb{1, 1, 1}));

  // A negative count changes nothing but still takes a fresh seed.
  run("SetEntries", {0, 0xFFFF, kSpecs});
  EXPECT_EQ(qd_ctab_seed(t), 1027u);
  EXPECT_EQ(qd_read_ctab(t)[0], kWhite);
}

TEST_F(ColourTest, VideoDriverEntriesChangeOnlyThePalette) {
  std::vector<std::pair<uint16_t, QdRgb>> specs;
  for (uint16_t j = 0; j < 10; ++j) specs.push_back({0, {uint16_t(j + 1), 0, 0}});
  uint32_t at = kSpecs;
  for (auto& [v, c] : specs) {
    guest_write16(at, v);
    qd_write_rgb(at + 2, c);
    at += 8;
  }
  qd_set_screen_entries(250, 9, kSpecs);  // 250..255 written, the other four skipped
  std::vector<QdRgb> pal = qd_get_screen_palette();
  ASSERT_EQ(pal.size(), 256u);
  // Spec j has red j + 1 and lands in entry 250 + j: 1 at entry 250, 6 at entry 255.
  for (int i = 250; i < 256; ++i) EXPECT_EQ(pal[i].red, i - 249);
  EXPECT_EQ(pal[249], qd_default_clut()[249]);
  EXPECT_EQ(qd_read_ctab(screen_table()), qd_default_clut()) << "the device's table is untouched";

  write_specs({{0x0302, {9, 9, 9}}});
  qd_set_screen_entries(0x8000, 0, kSpecs);
  EXPECT_EQ(qd_get_screen_palette()[2], (QdRgb{9, 9, 9}));
  qd_set_screen_entries(0, -1, kSpecs);
  EXPECT_EQ(qd_get_screen_palette()[0], kWhite);
}

TEST_F(ColourTest, DirectRampsAreStoredOrIdentity) {
  // Without stored entries a 5-bit level i widens to i << 3 | i >> 2: 1 gives 8, 16 gives 128 + 4
  // = 132, 31 gives 248 + 7 = 255.
  DirectRamps identity16 = qd_get_direct_ramps(16);
  EXPECT_EQ(identity16.count, 32);
  EXPECT_EQ(identity16.red[1], 8);
  EXPECT_EQ(identity16.green[31], 255);
  EXPECT_EQ(identity16.blue[16], 132);
  EXPECT_EQ(qd_get_direct_ramps(32).red[200], 200);

  uint32_t at = kSpecs;
  for (int i = 0; i < 256; ++i, at += 8) {
    guest_write16(at, 0);
    // The ramps keep each component's high byte: red falls from 255, green rises from 0, blue
    // stays 0x12. Green's low byte of 0xFF shows that nothing is rounded up: 0x05FF reads back as
    // 5.
    qd_write_rgb(at + 2, {uint16_t(0xFF00 - i * 256), uint16_t(i << 8 | 0xFF), 0x1200});
  }
  EXPECT_EQ(qd_direct_set_entries(0, 31, kSpecs), 32);
  DirectRamps r16 = qd_get_direct_ramps(16);
  EXPECT_EQ(r16.red[0], 0xFF);
  EXPECT_EQ(r16.red[31], 0xFF - 31);
  EXPECT_EQ(r16.green[5], 5);
  EXPECT_EQ(r16.blue[9], 0x12);
  EXPECT_EQ(qd_get_direct_ramps(32).red[3], 3) << "32 stored entries do not serve depth 32";

  EXPECT_EQ(qd_direct_set_entries(0x8000, 1, kSpecs), 2);  // two entries: the ramps restart at black
  DirectRamps r32 = qd_get_direct_ramps(32);
  // Works out to 255, where the ramp stored earlier would give 255 - 31 = 224.
  EXPECT_EQ(qd_get_direct_ramps(16).red[31], 31 << 3 | 31 >> 2) << "2 entries: identity again";
  EXPECT_EQ(r32.red[0], 0);
  EXPECT_EQ(qd_direct_set_entries(0, 255, kSpecs), 256);
  r32 = qd_get_direct_ramps(32);
  EXPECT_EQ(r32.red[0], 0xFF);
  EXPECT_EQ(r32.green[255], 0xFF);
  EXPECT_EQ(qd_direct_set_entries(250, 9, kSpecs), 6) << "stops at entry 255";
}

TEST_F(ColourTest, ScreenBlackFollowsDepthAndColours) {
  EXPECT_EQ(qd_screen_black_argb(), 0xFF000000u);
  // Black at this depth follows entry 255, and the ARGB value takes each component's high byte, so
  // blue 0x1100 becomes 0x11.
  write_specs({{0, {0x0000, 0x0000, 0x1100}}});
  run("SetEntries", {255, 0, kSpecs});
  EXPECT_EQ(qd_screen_black_argb(), 0xFF000011u);

  run("SetDepth", {qd_main_device(), 16, 0, 0});
  EXPECT_EQ(qd_screen_black_argb(), 0xFF000000u);
  uint32_t at = kSpecs;
  // All 32 levels get the same colour, so 0x12, 0x56 and 0x9A are expected whichever level serves
  // as black.
  for (int i = 0; i < 32; ++i, at += 8) {
    guest_write16(at, 0);
    qd_write_rgb(at + 2, {0x1234, 0x5678, 0x9ABC});
  }
  qd_direct_set_entries(0, 31, kSpecs);
  EXPECT_EQ(qd_screen_black_argb(), 0xFF12569Au);
  run("SetDepth", {qd_main_device(), 4, 0, 0});
  // At depth 4 neither the stored ramps nor the blue written to entry 255 shows.
  EXPECT_EQ(qd_screen_black_argb(), 0xFF000000u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
