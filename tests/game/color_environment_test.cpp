// The colour environment: depth constants, the merged colour list and its runs, shading
// tables at 8, 16 and 32 bits, tinting tables and the global shading tables, on collections
// from the shapes-file writer placed in guest handles and reached through the real
// accessors and bitmap helpers. The palette procedures are stood in for.
#include <cstring>
#include <vector>

#include "game/render/color_environment.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/game_fixture.h"
#include "support/guest.h"
#include "support/shapes_file_writer.h"

namespace VH_TEST_UNIT {

namespace sw = shapes_writer;

namespace {

// Takes the value byte first and the flags last, defaulting to 0, while the record itself is
// filled flags first.
sw::Color rgb(uint8_t value, uint16_t r, uint16_t g, uint16_t b, uint8_t flags = 0) { return {flags, value, r, g, b}; }

// A collection of `type` whose colour tables are three private colours then `colors[t]`,
// with one bitmap of a single row of `pixels`.
sw::Collection collection(int16_t type, const std::vector<std::vector<sw::Color>>& colors,
                          const std::vector<uint8_t>& pixels) {
  sw::Collection c;
  c.type = type;
  for (const auto& own : colors) {
    // The private colours take the first three places, so the caller's own colours start at index
    // 3 of each table. The tests give them distinct small components, so one that leaked into a
    // merged palette would show up as an extra entry.
    std::vector<sw::Color> table = {rgb(0, 1, 1, 1), rgb(1, 2, 2, 2), rgb(2, 3, 3, 3)};
    table.insert(table.end(), own.begin(), own.end());
    c.color_tables.push_back(table);
  }
  sw::Bitmap b;
  b.width = int16_t(pixels.size());
  b.height = 1;
  // Width and bytes per row are the same, so the row has no padding and pixel i is byte i from the
  // bitmap's origin.
  b.bytes_per_row = int16_t(pixels.size());
  b.pixels = pixels;
  c.bitmaps.push_back(b);
  c.low.push_back({0, 0, 1, 0, 1});
  return c;
}

struct ColorTest : GameTest {
  // Guest addresses of the collection header array and of the block that holds the collection
  // ranges; both are set in SetUp before anything is loaded.
  uint32_t headers = 0, physics = 0;
  std::vector<std::vector<uint16_t>> screen_tables, interface_tables;  // count, then r, g, b x 256

  void SetUp() override {
    GameTest::SetUp();
    // Headers are 32 bytes, so this block has room for 32768 / 32 = 1024 of them, enough for the
    // collection numbers up to 912 used below.
    headers = set_toc_slot(30048, 32768);
    // These three cells receive the level count, the bits and the bytes per table level. They have
    // to exist before set_depth runs, because the depth calculation writes through them.
    set_toc_slot(30704, 2);
    set_toc_slot(30700, 2);
    set_toc_slot(30668, 2);
    physics = new_global(64);
    // The slot holds a pointer to the block, not the block itself, so the ranges are reached
    // through one more read.
    guest_write32(set_toc_slot(30844, 4), physics);
    set_physics_ranges(900, 901, 910, 911);
    for (int t = 0; t < 4; ++t) {  // tint t: colour (10000 t, 0, 65535), palette range 100 + 10 t, 2 entries
      guest_write16(toc_address(23460) + 6 * t, uint16_t(10000 * t));
      guest_write16(toc_address(23460) + 6 * t + 4, 65535);
      guest_write16(toc_address(23436) + 4 * t, uint16_t(100 + 10 * t));
      guest_write16(toc_address(23436) + 4 * t + 2, 2);
    }
    set_toc_half(23462, 8);  // interface depth
    // Comes after the slots above are in place and leaves 8-bit constants behind, so a test that
    // names no depth loads its collections at 8 bits.
    set_depth(8);
    stand_in(game::change_screen_clut, [this](GuestContext& c) { screen_tables.push_back(table_at(c.r[3])); });
    stand_in(game::change_interface_clut, [this](GuestContext& c) { interface_tables.push_back(table_at(c.r[3])); });
  }
  static std::vector<uint16_t> table_at(uint32_t at) {
    std::vector<uint16_t> t;
    // 769 halfwords are the count plus 3 x 256 components, read in full whatever the count says.
    for (uint32_t i = 0; i < 769; ++i) t.push_back(guest_read16(at + 2 * i));
    return t;
  }
  // Writes two ranges of collection numbers, first and last of each, with both ends included: 900
  // to 901 covers both, and 2 to 2 covers collection 2 alone.
  void set_physics_ranges(int16_t a0, int16_t a1, int16_t b0, int16_t b1) {
    guest_write16(physics + 36, uint16_t(a0));
    guest_write16(physics + 38, uint16_t(a1));
    guest_write16(physics + 40, uint16_t(b0));
    guest_write16(physics + 42, uint16_t(b1));
  }
  // Storing the depth is not enough: level count and table sizes are separate cells, recalculated
  // here. Call this before load, which sizes its tables from them.
  void set_depth(int16_t depth) {
    set_toc_half(23464, uint16_t(depth));
    call(game::precalculate_bit_depth_constants);
  }
  // Reads the slot for the cell's address, then the cell, so the value is the current one and
  // changes with set_depth.
  int16_t levels() const { return int16_t(guest_read16(guest_read32(toc_address(30704)))); }
  uint32_t header(int i) const { return headers + 32 * uint32_t(i); }

  // Places the collection as loaded: its block and a cleared shading-tables block.
  void load(int index, const sw::Collection& c) {
    std::vector<uint8_t> bytes = sw::collection_block(c).bytes;
    uint32_t block = new_handle(uint32_t(bytes.size()), false);
    std::memcpy(guest_ptr(guest_read32(block)), bytes.data(), bytes.size());
    guest_write32(header(index) + 20, block);
    // The size of one set of tables at the current depth. A collection loaded at one depth
    // therefore has to be loaded again before its tables are built at a deeper one.
    uint32_t set = call(game::get_shading_table_size, {uint32_t(index)});
    uint32_t table_bytes = guest_read16(guest_read32(toc_address(30668)));
    // One set for each colour table, then one tinting table at the end. Two colour tables at 8
    // bits take 2 x 8192 + 256 = 16640 bytes.
    guest_write32(header(index) + 24, new_handle(uint32_t(c.color_tables.size()) * set + table_bytes, true));
  }
  uint32_t def(int i) const { return guest_read32(guest_read32(header(i) + 20)); }
  uint32_t bitmap(int i) { return call(game::get_bitmap_definition, {uint32_t(i), 0}); }
  std::vector<uint8_t> pixels(int i, int n) {
    uint32_t b = bitmap(i);
    // The origin is worked out from the bitmap record by the real helper, so the pixels are found
    // without relying on the stored row addresses.
    uint32_t origin = call(game::calculate_bitmap_origin, {b});
    return std::vector<uint8_t>(guest_ptr(origin), guest_ptr(origin) + n);
  }
  uint32_t tables(int i, int t) { return call(game::get_collection_shading_tables, {uint32_t(i), uint32_t(t)}); }
  std::vector<uint8_t> bytes(uint32_t at, uint32_t n) { return std::vector<uint8_t>(guest_ptr(at), guest_ptr(at) + n); }
  // Copies the handle's whole contents through its current master pointer, which makes two
  // snapshots comparable even if the block has moved between them.
  std::vector<uint8_t> handle_bytes(uint32_t h) { return bytes(guest_read32(h), handle_size(h)); }
  // The palette's entry i as {r, g, b}.
  static std::vector<uint16_t> entry(const std::vector<uint16_t>& t, int i) {
    // The leading 1 skips the count: entry 2 is read from halfwords 7, 8 and 9.
    return {t[1 + 3 * i], t[2 + 3 * i], t[3 + 3 * i]};
  }
};

TEST_F(ColorTest, DepthConstantsFollowTheDepthAndOtherDepthsLeaveThem) {
  // A set is levels times bytes per level: 32 x 256 = 8192, 64 x 512 = 32768, 256 x 1024 = 262144.
  // The 24-bit case has to follow the 32-bit one, since it expects that depth's constants to be
  // still in place.
  struct Case {
    int16_t depth, count, bits, bytes;
    uint32_t set;
  } cases[] = {{8, 32, 5, 256, 8192}, {16, 64, 6, 512, 32768}, {32, 256, 8, 1024, 262144}, {24, 256, 8, 1024, 77}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.depth);
    set_depth(k.depth);
    EXPECT_EQ(levels(), k.count);
    EXPECT_EQ(int16_t(guest_read16(guest_read32(toc_address(30700)))), k.bits);
    EXPECT_EQ(int16_t(guest_read16(guest_read32(toc_address(30668)))), k.bytes);
    EXPECT_EQ(call(game::get_shading_table_size, {77}), k.set);  // other depths: the argument back
  }
}

TEST_F(ColorTest, TheListNeverMatchesWhiteAndRunsCompareUnsignedSums) {
  uint32_t list = new_global(8 * 8), count = new_global(2);
  // The count starts at 1 because entry 0, written directly below as white, is already in the
  // list.
  guest_write16(count, 1);
  // Builds a fresh 8-byte colour record in guest memory and returns the list index it was found at
  // or added to.
  auto put = [&](const sw::Color& c) {
    uint32_t at = new_global(8);
    guest_write8(at, c.flags);
    guest_write8(at + 1, c.value);
    guest_write16(at + 2, c.red);
    guest_write16(at + 4, c.green);
    guest_write16(at + 6, c.blue);
    return int16_t(call(game::find_or_add_color, {at, list, count}));
  };
  guest_write16(list + 2, 65535);
  guest_write16(list + 4, 65535);
  guest_write16(list + 6, 65535);
  EXPECT_EQ(put(rgb(9, 65535, 65535, 65535)), 1);  // white again: not entry 0
  EXPECT_EQ(put(rgb(9, 65535, 65535, 0)), 2);      // 131070: darker than white
  EXPECT_EQ(put(rgb(9, 0, 0, 65535)), 3);          // 65535: darker still, though not in 16 bits
  EXPECT_EQ(put(rgb(9, 0, 0, 65534)), 4);
  // The components add up to 65536, brighter than the 65534 before it. Kept in 16 bits the sum
  // would wrap to 0 and wrongly continue the run.
  EXPECT_EQ(put(rgb(9, 0, 1, 65535)), 5);          // brighter: a new run
  EXPECT_EQ(put(rgb(9, 65535, 65535, 0, 0x80)), 2);  // found: takes the flags
  // Entry 2 starts at byte 16 and its first byte is the flags, so the match updated the listed
  // colour and added nothing.
  EXPECT_EQ(guest_read8(list + 16), 0x80);
  // White plus five additions; the repeated colour did not raise the count.
  EXPECT_EQ(guest_read16(count), 6);

  uint32_t start = new_global(2), length = new_global(2);
  std::vector<std::pair<int, int>> runs;
  // The same two cells go into each call, so the search can go on from the run it found last,
  // until the call answers 0.
  while (call(game::get_next_color_run, {list, 6, start, length}))
    runs.push_back({int16_t(guest_read16(start)), int16_t(guest_read16(length))});
  // Entries 0 to 4 have sums 196605, 196605, 131070, 65535 and 65534: equal neighbours stay in one
  // run, and the rise to 65536 at entry 5 starts the next.
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 5}, {5, 1}}));
}

TEST_F(ColorTest, NothingLoadedGivesWhiteThenBlackAtEveryDepth) {
  for (int16_t depth : {8, 16, 32}) {
    set_depth(depth);
    call(game::update_color_environment);
  }
  ASSERT_EQ(screen_tables.size(), 3u);
  for (const auto& t : screen_tables) {
    // The count is 256 even though just one colour is listed; the unused places are filled with
    // black.
    EXPECT_EQ(t[0], 256);
    EXPECT_EQ(entry(t, 0), (std::vector<uint16_t>{65535, 65535, 65535}));
    for (int i = 1; i < 256; ++i) ASSERT_EQ(entry(t, i), (std::vector<uint16_t>{0, 0, 0})) << i;
  }
  // The interface depth is 8 throughout, yet with no collection loaded no interface palette is
  // sent at 16 or 32 bits either.
  EXPECT_TRUE(interface_tables.empty());
}

// Collection 1 (type 1): four colours in two runs; collection 4 (type 0, two colour
// tables) shares one colour with it and flags it 0x80.
struct EightBitTest : ColorTest {
  void SetUp() override {
    ColorTest::SetUp();
    // The component sums are 120000, 60000, 70000 and 6000. After white the rise from 60000 to
    // 70000 splits the list into the runs (0,3) and (3,2).
    load(1, collection(1,
                       {{rgb(3, 40000, 40000, 40000), rgb(4, 20000, 20000, 20000, 0x80), rgb(5, 50000, 10000, 10000),
                         rgb(6, 1000, 2000, 3000)}},
                       {3, 4, 5, 6, 0, 1}));
    // The shared colour comes first, so it should resolve to the existing entry 3. The new grey
    // sums to 21000, above the 6000 before it, and so opens a third run at entry 5.
    load(4, collection(0,
                       {{rgb(3, 50000, 10000, 10000, 0x80), rgb(4, 7000, 7000, 7000)},
                        {rgb(3, 60000, 0, 0), rgb(4, 0, 0, 0)}},
                       {3, 4, 6}));
  }
};

TEST_F(EightBitTest, CollectionsShareOnePaletteAndPixelsHoldListIndexes) {
  call(game::update_color_environment);
  ASSERT_EQ(screen_tables.size(), 1u);
  const auto& t = screen_tables[0];
  const std::vector<std::vector<uint16_t>> palette = {{65535, 65535, 65535}, {40000, 40000, 40000},
                                                      {20000, 20000, 20000}, {50000, 10000, 10000},
                                                      {1000, 2000, 3000},    {7000, 7000, 7000},
                                                      {60000, 0, 0},         {0, 0, 0}};
  // Places 1 to 4 are collection 1's, 5 is collection 4's new primary colour, and 6 and 7 are its
  // alternate colours, which come after the primaries.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(entry(t, i), palette[size_t(i)]) << i;
  EXPECT_TRUE(interface_tables.empty());

  // Value bytes name list places; pixels were mapped through them (a value that is not one
  // of collection 4's colours goes through what collection 1 left).
  EXPECT_EQ(pixels(1, 6), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(pixels(4, 3), (std::vector<uint8_t>{3, 5, 4}));
  // Colour records are 8 bytes with the value in the second, so these two reads show the value
  // bytes rewritten from 3 and 4 to the list indexes 3 and 5.
  uint32_t colors4 = call(game::get_collection_colors, {4, 0});
  EXPECT_EQ(guest_read8(colors4 + 3 * 8 + 1), 3);
  EXPECT_EQ(guest_read8(colors4 + 4 * 8 + 1), 5);
  // The bitmap has a single row, so its stored row address must equal the origin.
  EXPECT_EQ(guest_read32(bitmap(1) + 26), call(game::calculate_bitmap_origin, {bitmap(1)}));

  // Collection 1's tables were built before collection 4 flagged entry 3: runs (0,3), (3,2).
  const uint32_t one = tables(1, 0), four = tables(4, 0);
  EXPECT_EQ(bytes(one + 31 * 256, 5), (std::vector<uint8_t>{0, 1, 2, 3, 4}));     // brightest: itself
  EXPECT_EQ(bytes(one, 8), (std::vector<uint8_t>{18, 18, 2, 18, 18, 18, 18, 18}));  // darkest; 0x80 stays
  // Collection 4 sees entry 3 flagged and runs (0,3), (3,2), (5,1).
  EXPECT_EQ(bytes(four + 31 * 256, 6), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
  // Flagged entry 3 now darkens no further than entry 4, the next in its run, where collection 1's
  // table took it to 18.
  EXPECT_EQ(bytes(four, 7), (std::vector<uint8_t>{18, 18, 2, 4, 18, 18, 18}));
  // At level 16 of 32 white has moved one step along its run, to entry 1, while the other five
  // still map to themselves.
  EXPECT_EQ(bytes(four + 16 * 256, 6), (std::vector<uint8_t>{1, 1, 2, 3, 4, 5}));
  // Colour table 1 is table 0's set with the primary places moved to the alternates'.
  std::vector<uint8_t> base = bytes(four, 8192), alternate = bytes(tables(4, 1), 8192);
  for (size_t k = 0; k < base.size(); ++k) {
    // Only the two primaries move, 3 to 6 and 5 to 7; other bytes, such as 2, 4 and 18, are the
    // same in both sets.
    uint8_t expected = base[k] == 3 ? 6 : base[k] == 5 ? 7 : base[k];
    ASSERT_EQ(alternate[k], expected) << k;
  }
  // Tint 2 (type 1) over the palette range 120, 2: the run at 0 spreads over one step more.
  EXPECT_EQ(bytes(call(game::get_collection_tint_tables, {1, 0}), 5), (std::vector<uint8_t>{120, 121, 18, 120, 121}));
}

// The first run rewrites pixels and value bytes in place, so the second starts from converted
// data. It must map each index to itself: collection 4's stray pixel, now 4, goes through
// collection 1's entry 4 and stays 4.
TEST_F(EightBitTest, ASecondRunChangesNothing) {
  call(game::update_color_environment);
  std::vector<std::vector<uint8_t>> before;
  for (int i : {1, 4}) {
    // For each collection the block is pushed first and its tables second; the comparisons below
    // step through the copies in that same order.
    before.push_back(handle_bytes(guest_read32(header(i) + 20)));
    before.push_back(handle_bytes(guest_read32(header(i) + 24)));
  }
  call(game::update_color_environment);
  size_t k = 0;
  for (int i : {1, 4}) {
    EXPECT_EQ(handle_bytes(guest_read32(header(i) + 20)), before[k++]) << "collection " << i;
    EXPECT_EQ(handle_bytes(guest_read32(header(i) + 24)), before[k++]) << "tables of " << i;
  }
  ASSERT_EQ(screen_tables.size(), 2u);
  EXPECT_EQ(screen_tables[0], screen_tables[1]);
}

TEST_F(ColorTest, MoreThan256ColoursTakeTheNearestListedColour) {
  std::vector<sw::Color> many;
  // Greys from 100 to 25500 in steps of 100, so grey 100 x n lands at list index n and, with white
  // at 0, the 256 places are exactly used up.
  for (int i = 0; i < 255; ++i) many.push_back(rgb(uint8_t(i), uint16_t(100 * i + 100), uint16_t(100 * i + 100), uint16_t(100 * i + 100)));
  load(1, collection(1, {many}, {0, 254}));
  // 150 lies midway between 100 and 200 and takes index 1, 25490 is nearest to 25500 at index 255,
  // and 300 matches index 3 exactly.
  load(3, collection(1, {{rgb(7, 150, 150, 150), rgb(8, 25490, 25490, 25490), rgb(9, 300, 300, 300)}}, {7, 8, 9}));
  call(game::update_color_environment);
  // White and collection 1's 255 colours fill the list; further colours take the nearest
  // (the lower index on a tie), an equal one its own.
  EXPECT_EQ(pixels(3, 3), (std::vector<uint8_t>{1, 255, 3}));
  ASSERT_EQ(screen_tables.size(), 1u);
  EXPECT_EQ(entry(screen_tables[0], 255), (std::vector<uint16_t>{25500, 25500, 25500}));
  // The last byte of the brightest level maps to itself, so the tables cover a completely full
  // list.
  EXPECT_EQ(bytes(tables(3, 0) + 31 * 256, 256)[255], 255);
}

TEST_F(ColorTest, AtDirectDepthsEachCollectionStartsFromWhite) {
  struct Case {
    int16_t depth;
    // At 16 bits, red 65535 gives 31 and green 32768 gives 16: 31 x 1024 + 16 x 32 = 0x7E00. At
    // level 32 of 63 they drop to 16 and 8, or 0x4100. The flagged grey 20000 halves to 10000,
    // which is 4 in each channel: 0x1084.
    uint32_t bright_entry, half_entry, self_luminous_dark;  // entry 1 at the top and middle level, entry 2 at 0
  } cases[] = {{16, 0x7E00, 0x4100, 0x1084}, {32, 0xFF8000, 0x804000, 0x272727}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.depth);
    // Emptying the records for each depth lets the size checks below count the palettes of a
    // single update.
    screen_tables.clear();
    interface_tables.clear();
    set_depth(k.depth);
    // Loaded again in each round because the tables need the size that belongs to the new depth.
    load(0, collection(2, {{rgb(3, 65535, 32768, 0), rgb(4, 20000, 20000, 20000, 0x80)}}, {3, 4}));
    load(7, collection(3, {{rgb(3, 30000, 30000, 30000)}}, {3}));
    call(game::update_color_environment);
    const uint32_t bytes_per = k.depth == 16 ? 2 : 4;
    auto at = [&](uint32_t base, int level, int i) {
      // A level is 256 entries of 2 or 4 bytes, so at 16 bits level 63 begins 63 x 512 bytes in.
      uint32_t a = base + uint32_t(level) * 256 * bytes_per + uint32_t(i) * bytes_per;
      return bytes_per == 2 ? uint32_t(guest_read16(a)) : guest_read32(a);
    };
    const uint32_t t = tables(0, 0);
    const int top = levels() - 1;
    EXPECT_EQ(at(t, top, 1), k.bright_entry);
    EXPECT_EQ(at(t, levels() / 2, 1), k.half_entry);
    EXPECT_EQ(at(t, 0, 1), 0u);
    EXPECT_EQ(at(t, 0, 2), k.self_luminous_dark);  // a 0x80 colour keeps half its light
    EXPECT_EQ(at(t, 0, 3), 0u);                     // beyond the list: cleared
    // Collection 7 (type 3): 8-bit tables over a list of white and its own colour.
    const uint32_t seven = tables(7, 0);
    // These tables have one byte per entry but as many levels as the screen depth, so the
    // brightest one is 63 x 256 or 255 x 256 bytes in.
    EXPECT_EQ(bytes(seven + uint32_t(top) * 256, 2), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(bytes(seven, 2), (std::vector<uint8_t>{18, 18}));
    // The pixel becomes 1, not 3: the list began again from white instead of going on after
    // collection 0's two colours.
    EXPECT_EQ(pixels(7, 1), (std::vector<uint8_t>{1}));
    // The interface (at 8 bits) got collection 0's colours; the screen white alone.
    ASSERT_EQ(interface_tables.size(), 1u);
    EXPECT_EQ(entry(interface_tables[0], 1), (std::vector<uint16_t>{65535, 32768, 0}));
    EXPECT_EQ(entry(interface_tables[0], 3), (std::vector<uint16_t>{0, 0, 0}));
    ASSERT_EQ(screen_tables.size(), 1u);
    EXPECT_EQ(entry(screen_tables[0], 1), (std::vector<uint16_t>{0, 0, 0}));
  }
  set_toc_half(23462, 16);  // an interface drawn at 16 bits gets nothing
  interface_tables.clear();
  call(game::update_color_environment);
  // The last round left the screen at 32 bits with both collections loaded, so the interface depth
  // is the one thing that differs from the update that did send a palette.
  EXPECT_TRUE(interface_tables.empty());
}

TEST_F(ColorTest, TintsByTypeThenRangesThenCollectionTwo) {
  Recorded& t8 = record(game::build_tinting_table8);
  Recorded& t16 = record(game::build_tinting_table16);
  Recorded& t32 = record(game::build_tinting_table32);
  // By type, 1 gives tint 2, 2 gives 0, 4 gives 1, and types 0, 3, 5 and -1 give none. Collection
  // 2 takes tint 1 whatever its type, and 900, 901, 910 and 911 take tint 3 at both ends of each
  // range. 912 falls just outside and goes back to its type, and at 24 bits nothing is built.
  struct Case {
    int16_t type;
    int collection;
    int16_t depth;
    int tint;  // -1: none
  } cases[] = {{1, 10, 8, 2},  {2, 10, 16, 0},  {4, 10, 32, 1},  {0, 10, 8, -1}, {3, 10, 16, -1}, {5, 10, 8, -1},
               {-1, 10, 8, -1}, {3, 2, 16, 1},  {1, 2, 8, 1},    {3, 900, 8, 3}, {2, 901, 32, 3}, {0, 910, 16, 3},
               {4, 911, 8, 3},  {1, 912, 8, 2}, {1, 10, 24, -1}};
  const uint32_t list = new_global(16);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " collection " << k.collection << " depth " << k.depth);
    set_depth(k.depth);
    load(k.collection, collection(k.type, {{rgb(3, 1, 1, 1)}}, {3}));
    t8.calls.clear();
    t16.calls.clear();
    t32.calls.clear();
    call(game::build_collection_tinting_table, {list, 2, uint32_t(k.collection)});
    const uint32_t table = call(game::get_collection_tint_tables, {uint32_t(k.collection), 0});
    // Adding up the three builders also catches a call made for the wrong depth.
    const size_t made = t8.calls.size() + t16.calls.size() + t32.calls.size();
    if (k.tint < 0) {
      EXPECT_EQ(made, 0u);
      continue;
    }
    ASSERT_EQ(made, 1u);
    const GuestContext& c = !t8.calls.empty() ? t8.calls[0] : !t16.calls.empty() ? t16.calls[0] : t32.calls[0];
    EXPECT_EQ(c.r[3], list);
    EXPECT_EQ(c.r[4], 2u);
    EXPECT_EQ(c.r[5], table);
    // At 8 bits the builder is given a palette range as start and length; at the direct depths it
    // is given the address of the tint's 6-byte colour.
    if (k.depth == 8) {
      EXPECT_EQ(c.r[6], uint32_t(100 + 10 * k.tint));
      EXPECT_EQ(c.r[7], 2u);
    } else {
      EXPECT_EQ(c.r[6], toc_address(23460) + 6 * uint32_t(k.tint));
      EXPECT_EQ((k.depth == 16 ? t16 : t32).calls.size(), 1u);
    }
  }
  // A range that holds collection 2 wins over it.
  set_physics_ranges(2, 2, 910, 911);
  set_depth(8);
  load(2, collection(1, {{rgb(3, 1, 1, 1)}}, {3}));
  t8.calls.clear();
  call(game::build_collection_tinting_table, {list, 2, 2});
  ASSERT_EQ(t8.calls.size(), 1u);
  // 130 is the start of tint 3's range. The collection 2 rule would have given 110 and type 1
  // would have given 120.
  EXPECT_EQ(t8.calls[0].r[6], 130u);
}

TEST_F(ColorTest, DirectTintsFollowTheGreyLevelWithoutWrapping) {
  // The middle three colours share the average 10000 and so must give the same result. White's
  // components add up to 196605, which does not fit in 16 bits.
  const std::vector<std::vector<uint16_t>> colors = {
      {0, 0, 0}, {30000, 0, 0}, {0, 30000, 0}, {10000, 10000, 10000}, {65535, 65535, 65535}};
  // The table has room for 256 four-byte entries, so both builders below can write to it in turn.
  const uint32_t list = new_global(8 * uint32_t(colors.size())), tint = new_global(6), table = new_global(1024);
  for (size_t i = 0; i < colors.size(); ++i)
    for (int c = 0; c < 3; ++c) guest_write16(list + 8 * uint32_t(i) + 2 + 2 * uint32_t(c), colors[i][size_t(c)]);
  guest_write16(tint, 65535);
  guest_write16(tint + 2, 32768);
  call(game::build_tinting_table16, {list, 5, table, tint});
  std::vector<uint16_t> t16;
  for (uint32_t i = 0; i < 5; ++i) t16.push_back(guest_read16(table + 2 * i));
  // Grey 10000 scales the tint to red 10000 and green 5000, which are 4 and 2 in five bits: 4 x
  // 1024 + 2 x 32 = 0x1040. White gives the full tint, 0x7E00.
  EXPECT_EQ(t16, (std::vector<uint16_t>{0, 0x1040, 0x1040, 0x1040, 0x7E00}));
  call(game::build_tinting_table32, {list, 5, table, tint});
  std::vector<uint32_t> t32;
  for (uint32_t i = 0; i < 5; ++i) t32.push_back(guest_read32(table + 4 * i));
  // The same scaled values in eight bits are 39 and 19, giving 0x271300.
  EXPECT_EQ(t32, (std::vector<uint32_t>{0, 0x271300, 0x271300, 0x271300, 0xFF8000}));
}

uint32_t failing_new_ptr_calls = 0;
void failing_new_ptr(GuestContext& c) {
  ++failing_new_ptr_calls;
  // Register 3 carries the return value, so the caller sees a null pointer, as from an allocation
  // that failed.
  c.r[3] = 0;
}

TEST_F(ColorTest, GlobalTablesAreMadeOnceAndAFailedAllocationIsRetried) {
  set_depth(16);
  // Keeps the real handler so that it can be put back for the second attempt.
  ToolboxHandler new_ptr = handler_registry().at("NewPtr");
  handler_registry()["NewPtr"] = failing_new_ptr;
  // Handlers are bound to the imports here, so the registry has to be changed first and bound
  // again after each change.
  bind_imports();
  EXPECT_EQ(call(game::get_global_shading_table), 0u);
  EXPECT_EQ(failing_new_ptr_calls, 1u);
  handler_registry()["NewPtr"] = new_ptr;
  bind_imports();
  const uint32_t t16 = call(game::get_global_shading_table);
  // Getting a table now shows that the failure was not remembered as the result.
  ASSERT_NE(t16, 0u);
  // A level takes 192 bytes: three channels of 32 two-byte entries, in the order red, green, blue.
  EXPECT_EQ(guest_read16(t16 + 63 * 192 + 0 * 64 + 2 * 31), 31u << 10);  // red, top level
  // 31 x 32 / 63 is 15.7 and truncates to 15.
  EXPECT_EQ(guest_read16(t16 + 32 * 192 + 1 * 64 + 2 * 31), 15u << 5);   // green 31 x 32 / 63
  EXPECT_EQ(guest_read16(t16 + 0 * 192 + 2 * 64 + 2 * 31), 0u);
  guest_write16(guest_read32(toc_address(30704)), 32);  // a later level count changes nothing
  EXPECT_EQ(call(game::get_global_shading_table), t16);
  // Level 63 still reads full blue although the count now says 32, so the table was reused and not
  // rebuilt.
  EXPECT_EQ(guest_read16(t16 + 63 * 192 + 2 * 64 + 2 * 31), 31u);

  set_depth(32);
  const uint32_t t32 = call(game::get_global_shading_table);
  ASSERT_NE(t32, 0u);
  // A level here takes 3072 bytes, three channels of 256 four-byte entries. Below, 200 x 128 / 255
  // is 100.4 and truncates to 100.
  EXPECT_EQ(guest_read32(t32 + 255 * 3072 + 2 * 1024 + 4 * 255), 255u);
  EXPECT_EQ(guest_read32(t32 + 128 * 3072 + 0 * 1024 + 4 * 200), 100u << 16);

  set_depth(8);
  EXPECT_EQ(call(game::get_global_shading_table), 0u);  // nothing loaded
  load(5, collection(1, {{rgb(3, 1, 1, 1)}}, {3}));
  // This collection has colours but no bitmaps. At 8 bits the answer is a loaded collection's own
  // tables, and with collection 9 present it must still be collection 5's.
  sw::Collection stripped = collection(1, {{rgb(3, 1, 1, 1)}}, {3});
  stripped.bitmaps.clear();
  stripped.low.clear();
  load(9, stripped);
  EXPECT_EQ(call(game::get_global_shading_table), tables(5, 0));
  set_depth(24);
  EXPECT_EQ(call(game::get_global_shading_table), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
