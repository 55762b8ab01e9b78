// The copy of the world to the screen: the doubling copy against a doubling loop of the
// test's own at each depth, the row-only copy and an unknown mode; update_screen's two
// ways read back from the screen's pixels, and the frame hook seeing update_screen call it.
#include <cstring>
#include <random>
#include <vector>

#include "game/hooks.h"
#include "game/render/frame.h"
#include "screen_fixture.h"

namespace VH_TEST_UNIT {

using namespace screen_test;

namespace {

// Each test builds frames in guest memory, runs the game's copy or update_screen over them and
// compares the resulting bytes with values worked out on the host. FrameCopyTest hands
// copy_frame_doubled a parameter block for each CopyCase, and expected_screen derives the wanted
// bytes from the same source and the same starting screen. UpdateScreenTest goes through
// change_screen_mode first, because that gives the world the size which fill_world then reads
// back. The frame hook outlives a single call, so TearDown removes it.
struct CopyCase {
  const char* what;
  uint16_t mode;
  uint32_t bytes_per_pixel;  // of the copy's unit: the doubled pixel, or 4 for the row-only copy
  uint32_t width, rows;      // source pixels a row (4-byte words for the row-only copy)
  uint32_t source_pad, screen_pad;
  // An offset of 0 makes both rows of a pair the same screen row, so the odd rows must keep their
  // old bytes.
  int32_t second_row_offset = -1;  // -1: the screen's row bytes
};

// A named array, since a string literal cannot be the template argument of trace_import.
constexpr char kCopyBitsName[] = "CopyBits";

// What the screen should hold after the copy, worked out byte by byte from the source.
std::vector<uint8_t> expected_screen(const CopyCase& c, const std::vector<uint8_t>& source, std::vector<uint8_t> screen,
                                     uint32_t source_row_bytes, uint32_t screen_row_bytes, uint32_t second) {
  for (uint32_t y = 0; y < c.rows; ++y) {
    const uint8_t* in = &source[y * source_row_bytes];
    // Source row y fills screen rows 2y and 2y + 1: with 344 row bytes, row 3 starts at 2064 and
    // its twin, second bytes on, at 2408.
    uint32_t row_a = 2 * y * screen_row_bytes;
    for (uint32_t row : {row_a, row_a + second}) {
      uint8_t* out = &screen[row];
      if (c.mode == game::kCopyFrameRows || c.mode == game::kCopyFrameRowsAlso) {
        // The row-only copy moves whole groups of four words: a width of 40 words gives 10 groups,
        // 160 bytes, and is not widened.
        std::memcpy(out, in, (c.width / 4) * 16);
        continue;
      }
      // Pixel x lands at places 2x and 2x + 1: at 2 bytes a pixel, pixel 3 is read from byte 6 and
      // written to bytes 12 and 14.
      for (uint32_t x = 0; x < c.width; ++x)
        for (uint32_t copy = 0; copy < 2; ++copy)
          std::memcpy(out + (2 * x + copy) * c.bytes_per_pixel, in + x * c.bytes_per_pixel, c.bytes_per_pixel);
    }
  }
  // The vector came in as a copy of the old screen, so padding and spare bytes keep their old
  // values in the expected result.
  return screen;
}

struct FrameCopyTest : ScreenTest {
  // Runs one copy over random pixels with the parameters update_screen_body would give.
  void run_copy(const CopyCase& c) {
    SCOPED_TRACE(c.what);
    const bool rows_only = c.mode == game::kCopyFrameRows || c.mode == game::kCopyFrameRowsAlso;
    const uint32_t row_bytes = rows_only ? c.width * 4 : c.width * c.bytes_per_pixel;
    const uint32_t source_row_bytes = row_bytes + c.source_pad;
    // The doubling modes need twice the source row. For 160 pixels of 8 bits with pads 12 and 24,
    // the source row is 172 bytes and the screen row 344.
    const uint32_t screen_row_bytes = (rows_only ? row_bytes : 2 * row_bytes) + c.screen_pad;
    const uint32_t second = c.second_row_offset >= 0 ? uint32_t(c.second_row_offset) : screen_row_bytes;
    const uint32_t source = new_global(source_row_bytes * c.rows, 16);
    // The 64 spare bytes at the end are compared too, so a copy that runs past the last row shows
    // up.
    const uint32_t screen = new_global(screen_row_bytes * 2 * c.rows + 64, 16);
    // The seed depends on the case alone, so a failure repeats with the same pixels.
    std::mt19937 random(c.mode * 7 + c.width);
    std::vector<uint8_t> in(source_row_bytes * c.rows), before(screen_row_bytes * 2 * c.rows + 64);
    for (uint8_t& b : in) b = uint8_t(random());
    for (uint8_t& b : before) b = uint8_t(random());
    std::memcpy(guest_ptr(source), in.data(), in.size());
    std::memcpy(guest_ptr(screen), before.data(), before.size());

    uint32_t p = new_global(20, 4);
    guest_write32(p, source);
    guest_write32(p + 4, screen);
    // The copy counts its width in 4-byte words: 320 pixels of 8 bits are 80 words, 14 pixels of
    // 16 bits are 7.
    guest_write16(p + 8, uint16_t(rows_only ? c.width : (c.width * c.bytes_per_pixel) / 4));
    guest_write16(p + 10, uint16_t(c.rows));
    guest_write16(p + 12, uint16_t(second));
    guest_write16(p + 14, uint16_t(c.source_pad));
    // The step from the end of the pair's first row to the start of the next pair. With 320 bytes
    // written in rows of 344 it is 24 + 344 = 368, and 320 + 368 = 688 is two rows.
    guest_write16(p + 16, uint16_t(screen_row_bytes - (rows_only ? row_bytes : 2 * row_bytes) + screen_row_bytes));
    guest_write16(p + 18, c.mode);
    call(game::copy_frame_doubled, {p});

    std::vector<uint8_t> want = expected_screen(c, in, before, source_row_bytes, screen_row_bytes, second);
    std::vector<uint8_t> got(want.size());
    std::memcpy(got.data(), guest_ptr(screen), got.size());
    ASSERT_EQ(got.size(), want.size());
    // Stops at the first mismatch, or at got.size() when there is none, so one index serves both
    // as the verdict and as the place to report.
    size_t first_difference = 0;
    while (first_difference < got.size() && got[first_difference] == want[first_difference]) ++first_difference;
    EXPECT_EQ(first_difference, got.size()) << "first wrong byte (row " << first_difference / screen_row_bytes
                                            << ", byte " << first_difference % screen_row_bytes << ")";
    EXPECT_EQ(std::memcmp(guest_ptr(source), in.data(), in.size()), 0) << "the source is left as it was";
  }
};

TEST_F(FrameCopyTest, TheCopyDoublesEveryPixelIntoTwoRows) {
  // The odd word counts (nine, seven and three a row) cover widths that do not divide into pairs
  // or fours of words.
  const CopyCase cases[] = {
      {"8 bits, 320 x 240 to 640 x 480", 0x0000, 1, 320, 240, 0, 0},
      {"8 bits with padded rows", 0x0000, 1, 160, 12, 12, 24},
      {"8 bits, rows of nine words", 0x0000, 1, 36, 5, 4, 8},
      {"16 bits", 0x4000, 2, 160, 10, 8, 16},
      {"16 bits, rows of seven words", 0x4000, 2, 14, 5, 0, 4},
      {"32 bits, rows of three words", 0x2000, 4, 3, 5, 4, 0},
      {"32 bits", 0x2000, 4, 80, 10, 4, 32},
      {"an unknown mode copies as 8 bits", 0x0800, 1, 64, 6, 0, 8},
      {"row-only copy (0x1000)", 0x1000, 4, 40, 6, 4, 12},
      {"row-only copy (0x5000)", 0x5000, 4, 40, 6, 0, 0},
      {"both rows of a pair the same row", 0x0000, 1, 64, 6, 0, 0, 0},
  };
  for (const CopyCase& c : cases) run_copy(c);
}

TEST_F(FrameCopyTest, SixteenBitPixelsAreDoubledWhole) {
  // One word holds two pixels, 7C00 and 001F. Doubling by bytes would give 7C 7C 00 00, doubling
  // by pixels gives 7C00 7C00.
  uint32_t source = put_words({0x7C00001F});
  uint32_t screen = new_global(64, 8);
  uint32_t p = new_global(20, 4);
  guest_write32(p, source);
  guest_write32(p + 4, screen);
  // The width is one word, that is two pixels. With a single row, the pad at +14 and the step at
  // +16 have no next row to reach, so they are not filled in.
  guest_write16(p + 8, 1);
  guest_write16(p + 10, 1);
  guest_write16(p + 12, 16);
  guest_write16(p + 18, 0x4000);
  call(game::copy_frame_doubled, {p});
  const uint8_t want[] = {0x7C, 0x00, 0x7C, 0x00, 0x00, 0x1F, 0x00, 0x1F};
  for (uint32_t row : {0u, 16u}) {
    SCOPED_TRACE(row);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(guest_read8(screen + row + i), want[i]) << i;
    EXPECT_EQ(guest_read8(screen + row + 8), 0) << "nothing past the unit";
  }
}

// update_screen's two ways over a real screen and world.
struct UpdateScreenTest : ScreenTest {
  void SetUp() override {
    ScreenTest::SetUp();
    set_up_screen();
  }
  void TearDown() override {
    // Done here and not in the test body, so that the hook also goes when an ASSERT leaves the
    // test early.
    game::set_routine_hook(game::Hooked::calculate_destination_frame, nullptr);
    ScreenTest::TearDown();
  }
  // The world's pixels: a pattern that differs in every row and column.
  void fill_world(uint8_t seed) {
    // The port holds a handle to its pixel map at +2, so two reads are needed to reach the map
    // itself.
    uint32_t pm = guest_read32(guest_read32(game::world_gworld.get() + 2));
    uint32_t base = guest_read32(pm);
    // The top two bits of a pixel map's row bytes are flags and must be masked off before the
    // value is used as a stride.
    uint32_t row_bytes = guest_read16(pm + 4) & 0x3FFF;
    QdRect bounds = qd_read_rect(pm + 6);
    for (int32_t y = 0; y < bounds.bottom - bounds.top; ++y)
      for (int32_t x = 0; x < bounds.right - bounds.left; ++x)
        guest_write8(base + uint32_t(y) * row_bytes + uint32_t(x), world_pixel(seed, x, y));
  }
  // The sum wraps at 256: seed 5 at 2, 1 gives 5 + 6 + 7 = 18.
  static uint8_t world_pixel(uint8_t seed, int32_t x, int32_t y) { return uint8_t(seed + x * 3 + y * 7); }
};

TEST_F(UpdateScreenTest, LowResolutionDoublesTheWorldOntoTheScreen) {
  set_mode(0, 0, 0, 8);
  call(game::change_screen_mode, {prefs, 0});
  EXPECT_EQ(port_rect(game::world_gworld.get()), (QdRect{0, 0, 240, 320}));
  fill_world(5);
  fill_screen(0);
  call(game::update_screen);
  // Stops after five wrong pixels, since a broken copy could otherwise report up to 307200 of
  // them.
  int wrong = 0;
  for (int32_t y = 0; y < 480 && wrong < 5; ++y)
    for (int32_t x = 0; x < 640 && wrong < 5; ++x)
      if (pixel(x, y) != world_pixel(5, x / 2, y / 2)) {
        ++wrong;
        ADD_FAILURE() << "screen pixel " << x << "," << y;
      }

  // A smaller window lands at its place on the screen, nothing outside it is touched.
  set_mode(2, 0, 0, 8);
  call(game::change_screen_mode, {prefs, 0});
  fill_world(9);
  fill_screen(0);
  call(game::update_screen);
  EXPECT_EQ(pixel(80, 40), world_pixel(9, 0, 0)) << "size 2 lies at 80, 40";
  EXPECT_EQ(pixel(81, 41), world_pixel(9, 0, 0));
  // The far corner of a 240 x 120 world: 80 + 2 * 239 + 1 = 559 and 40 + 2 * 119 + 1 = 279. The
  // three checks below look one pixel beyond an edge.
  EXPECT_EQ(pixel(559, 279), world_pixel(9, 239, 119));
  EXPECT_EQ(pixel(79, 40), 0);
  EXPECT_EQ(pixel(560, 279), 0);
  EXPECT_EQ(pixel(80, 280), 0);
}

TEST_F(UpdateScreenTest, HighResolutionCopiesWithTheCopyColoursAndRestoresThePort) {
  set_mode(1, 0, 1, 8);
  call(game::change_screen_mode, {prefs, 0});
  fill_world(3);
  fill_screen(0);
  uint32_t other = new_global(8, 4);
  run_handler("GetPort", {other});
  uint32_t before_port = guest_read32(other);
  // Tracing starts after the mode change and the fills, so the single call expected below belongs
  // to update_screen.
  trace_import<kCopyBitsName>();
  call(game::update_screen);
  ASSERT_EQ(shell_test::count_calls(kCopyBitsName), 1u);
  // Index 1 is CopyBits' second argument, the destination, and a port's bits start 2 bytes into
  // its record.
  EXPECT_EQ(shell_test::first_call(kCopyBitsName).r[1], window() + 2) << "into the window's port bits";
  EXPECT_EQ(pixel(0, 0), world_pixel(3, 0, 0));
  EXPECT_EQ(pixel(639, 319), world_pixel(3, 639, 319));
  EXPECT_EQ(pixel(0, 320), 0) << "the panels below size 1 are not the world's";
  run_handler("GetPort", {other});
  EXPECT_EQ(guest_read32(other), before_port);
}

TEST_F(UpdateScreenTest, TheFrameHookKnowsUpdateScreenAsItsCaller) {
  // Static, so that the hook's lambda can reach it without a capture. It outlives the test, hence
  // the clear.
  static std::vector<uint32_t> callers;
  callers.clear();
  game::set_routine_hook(game::Hooked::calculate_destination_frame, [](GuestContext& c) -> uint32_t {
    callers.push_back(c.lr);
    return 0;
  });
  set_mode(0, 0, 1, 8);
  call(game::change_screen_mode, {prefs, 0});
  // The mode change may ask for the frame as well, so the list is emptied again just before the
  // call under test.
  callers.clear();
  call(game::update_screen);
  // calculate_source_frame asks for the frame itself; the second call is update_screen's own.
  ASSERT_EQ(callers.size(), 2u);
  // The link register the hook sees equals the entry address of the calling routine, which is what
  // tells the two callers apart.
  EXPECT_EQ(callers[0], entry_of(game::calculate_source_frame));
  EXPECT_EQ(callers[1], entry_of(game::update_screen));
}

}  // namespace

}  // namespace VH_TEST_UNIT
