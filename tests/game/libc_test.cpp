// The game's C library and start routine, through real guest calls.
#include <cstdio>
#include <string>

#include "game/libc/libc.h"
#include "runtime/registry.h"
#include "support/game_fixture.h"
#include "support/text_in_order.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;

namespace {

// Reads up to the first zero byte, so the text must be terminated, and bytes behind the zero stay
// unseen. Checks on padding or on bytes left alone build a string of fixed length instead.
std::string guest_cstring(uint32_t addr) { return std::string(reinterpret_cast<const char*>(guest_ptr(addr))); }

struct LibcTest : GameTest {};

// A double takes two words of the parameter area, high word first: 1.5 gives 0x3FF80000, then 0.
uint32_t double_hi(double d) { return uint32_t(std::bit_cast<uint64_t>(d) >> 32); }
uint32_t double_lo(double d) { return uint32_t(std::bit_cast<uint64_t>(d)); }

// All arguments lie in memory here; the split between registers and memory is left to the sprintf
// test below. A double follows the word before it without padding: in the case with 99.44 it
// starts at the second word.
TEST_F(LibcTest, VsprintfFormatsFromAParameterArea) {
  uint32_t text = put_cstring("abcdef");
  struct Case {
    const char* format;
    std::vector<uint32_t> words;  // the parameter area
    const char* expected;
  };
  // The h conversions use only the low half of their word: 0x8765 is 34661 unsigned and 34661 -
  // 65536 = -30875 signed. A negative width taken from a star means left-justified, so -4 and 9
  // print a 9 and three spaces. An unknown conversion and a lone percent sign at the end come out
  // as written.
  const Case cases[] = {
      {"plain", {}, "plain"},
      {"%d %i %u", {uint32_t(-42), 7, uint32_t(-1)}, "-42 7 4294967295"},
      {"[%5d|%-5d|%05d|%+d|% d]", {42, 42, 42, 42, 42}, "[   42|42   |00042|+42| 42]"},
      {"%x %X %o %#x %08X", {255, 255, 8, 255, 0xBEEF}, "ff FF 10 0xff 0000BEEF"},
      {"%hd %hu %ld %lx", {0x12348765, 0x12348765, uint32_t(-5), 0xCAFE}, "-30875 34661 -5 cafe"},
      {"%c%c%c", {'V', 'x', 0x48}, "VxH"},
      {"%s|%.3s|%8s|%-8s|", {text, text, text, text}, "abcdef|abc|  abcdef|abcdef  |"},
      {"%*d|%-*d|%.*s", {6, 9, uint32_t(-4), 9, 2, text}, "     9|9   |ab"},
      {"%f %.2f %e %g %G", {double_hi(1.5), double_lo(1.5), double_hi(3.14159), double_lo(3.14159),
                            double_hi(12345.678), double_lo(12345.678), double_hi(0.0001), double_lo(0.0001),
                            double_hi(1e20), double_lo(1e20)},
       "1.500000 3.14 1.234568e+04 0.0001 1E+20"},
      {"%d%% %5.1f%%", {50, double_hi(99.44), double_lo(99.44)}, "50%  99.4%"},
      {"%p", {0x01108000}, "0x1108000"},
      {"100%", {}, "100%"},
      {"%k!", {}, "%k!"},
  };
  for (const Case& c : cases) {
    uint32_t buffer = new_global(128, 4);
    // The extra word keeps the area from being empty for formats without arguments.
    uint32_t area = new_global(uint32_t(4 * c.words.size() + 4), 4);
    for (size_t i = 0; i < c.words.size(); ++i) guest_write32(area + 4 * uint32_t(i), c.words[i]);
    // The returned count leaves out the terminating zero, as the size of the expected text does.
    uint32_t n = call(game::vsprintf, {buffer, put_cstring(c.format), area});
    EXPECT_EQ(guest_cstring(buffer), c.expected) << c.format;
    EXPECT_EQ(n, std::string(c.expected).size()) << c.format;
  }
}

TEST_F(LibcTest, VsprintfStoresTheCountForN) {
  uint32_t count = new_global(4), half = new_global(2, 2), buffer = new_global(64);
  // The words are taken in the order of the conversions, and the two counts take an address each.
  // "x=123" is 5 characters long, and ", 4" brings the total to 8, stored as a halfword.
  uint32_t area = put_words({123, count, 4, half});
  call(game::vsprintf, {buffer, put_cstring("x=%d%n, %d%hn"), area});
  EXPECT_EQ(guest_cstring(buffer), "x=123, 4");
  EXPECT_EQ(guest_read32(count), 5u);
  EXPECT_EQ(guest_read16(half), 8u);
}

// A routine of the game calling sprintf with more arguments than registers, through a
// frame whose parameter area holds the words past the eighth.
constexpr uint32_t kManyArgsAddress = GameTest::kTestCode;
// The call passes eleven words: r3 to r8 hold the buffer, the format, 1, -2, 3 and the text, r9
// and r10 hold 2.5, and 7, 8 and -9 go to memory.
void format_many(GuestContext& ctx) {
  game::Routine self(ctx, kManyArgsAddress);
  game::Frame<0, 12> frame(self);
  uint32_t buffer = ctx.r[3], format = ctx.r[4], text = ctx.r[5];
  frame.call(game::sprintf, buffer, format, 1, -2, 3u, text, 2.5, 7, 8, int16_t(-9));
}
constexpr uint32_t kStraddleAddress = GameTest::kTestCode + 0x10;
void format_straddle(GuestContext& ctx) {
  game::Routine self(ctx, kStraddleAddress);
  game::Frame<0, 10> frame(self);
  // Words: buffer, format, five ints, the double in r10 and the first memory word, an int.
  frame.call(game::sprintf, ctx.r[3], ctx.r[4], 1, 2, 3, 4, 5, 0.25, 6);
}

// The first routine changes from registers to memory between two arguments, the second in the
// middle of a double. Reading the two parts as separate lists, or aligning the double, would spoil
// 0.25 and the 6 after it.
TEST_F(LibcTest, SprintfReadsRegistersAndTheParameterAreaAsOneList) {
  add_routine(kManyArgsAddress, format_many, "format_many");
  add_routine(kStraddleAddress, format_straddle, "format_straddle");
  uint32_t buffer = new_global(128);
  call(format_many, {buffer, put_cstring("%d %d %u %s %.1f %d %d %hd"), put_cstring("abc")});
  EXPECT_EQ(guest_cstring(buffer), "1 -2 3 abc 2.5 7 8 -9");
  // The routine sets no result of its own, so r3 still holds the count from sprintf.
  EXPECT_EQ(ctx.r[3], 21u);
  call(format_straddle, {buffer, put_cstring("%d %d %d %d %d %.2f %d")});
  EXPECT_EQ(guest_cstring(buffer), "1 2 3 4 5 0.25 6");
}

// The comparison routine handed to qsort: compares the 32-bit keys at +0 of two records.
constexpr uint32_t kCompareAddress = GameTest::kTestCode + 0x20;
constexpr uint32_t kCompareToc = 0x0ABC0000;
// The comparison gets nothing but two record addresses, so the test hands it the array's bounds
// and the vector through these. They must be set before each sort.
uint32_t g_base = 0, g_end = 0, g_vector = 0;
int g_compares = 0, g_bad_calls = 0;
// Both addresses must be starts of 8-byte records within the counted part of the array, so
// comparing with a copy kept elsewhere counts as a bad call. r2 and r12 show whether the call went
// through the vector. Failures are counted here and checked after the sort.
void compare_keys(GuestContext& ctx) {
  game::Routine self(ctx, kCompareAddress);
  ++g_compares;
  uint32_t a = ctx.r[3], b = ctx.r[4];
  bool inside = a >= g_base && a < g_end && b >= g_base && b < g_end && (a - g_base) % 8 == 0 &&
                (b - g_base) % 8 == 0;
  if (!inside || ctx.r[2] != kCompareToc || ctx.r[12] != g_vector) ++g_bad_calls;
  int32_t ka = load<int32_t>(a), kb = load<int32_t>(b);
  ctx.r[2] = 0x12345678;  // the caller's glue must restore its own r2
  ctx.r[3] = uint32_t(ka < kb ? -1 : ka > kb ? 1 : 0);
}

TEST_F(LibcTest, QsortCallsAGuestComparisonThroughItsVector) {
  add_routine(kCompareAddress, compare_keys, "compare_keys");
  g_vector = new_vector(kCompareAddress, kCompareToc);
  // The keys 5 and 7 occur twice, and negative keys need a signed comparison.
  const int32_t keys[] = {5, -3, 99, 0, 5, 17, -100, 42, 7, 7, 1, 2000000000};
  const uint32_t n = sizeof keys / sizeof keys[0];
  for (uint32_t count : {0u, 1u, 2u, 5u, n}) {
    // All the records are written whatever the count, so those past it show whether the sort
    // touched them.
    g_base = new_global(8 * n, 4);
    g_end = g_base + 8 * count;
    for (uint32_t i = 0; i < n; ++i) {
      store<int32_t>(g_base + 8 * i, keys[i]);
      store<uint32_t>(g_base + 8 * i + 4, i);
    }
    g_compares = g_bad_calls = 0;
    call(game::qsort, {g_base, count, 8, g_vector});
    EXPECT_EQ(g_bad_calls, 0);
    std::vector<int32_t> got, want(keys, keys + count);
    std::sort(want.begin(), want.end());
    for (uint32_t i = 0; i < count; ++i) {
      got.push_back(load<int32_t>(g_base + 8 * i));
      // The payload is the record's first index, so it must lead back to the same key. Equal keys
      // may end in either order.
      uint32_t from = load<uint32_t>(g_base + 8 * i + 4);
      EXPECT_EQ(keys[from], got.back()) << "record moved without its payload";
    }
    EXPECT_EQ(got, want) << count << " records";
    for (uint32_t i = count; i < n; ++i) EXPECT_EQ(load<uint32_t>(g_base + 8 * i + 4), i) << "past the array";
  }
}

// Exit procedures: each prints its letter.
constexpr uint32_t kExitProcAddress = GameTest::kTestCode + 0x30;
// Prints to stderr because that is the output an exit test matches.
void exit_proc_a(GuestContext& ctx) {
  game::Routine self(ctx, kExitProcAddress);
  std::fputs("proc A\n", stderr);
}
void exit_proc_b(GuestContext& ctx) {
  game::Routine self(ctx, kExitProcAddress + 4);
  std::fputs("proc B\n", stderr);
}

TEST_F(LibcTest, ExitRunsTheExitListLastFirstThenExitToShell) {
  add_routine(kExitProcAddress, exit_proc_a, "exit_proc_a");
  add_routine(kExitProcAddress + 4, exit_proc_b, "exit_proc_b");
  EXPECT_EQ(call(game::atexit, {new_vector(kExitProcAddress)}), 0u);
  EXPECT_EQ(call(game::atexit, {new_vector(kExitProcAddress + 4)}), 0u);
  // The exit runs in a child process, so the test itself goes on. The 3 given to exit does not
  // become the process status, which is 0.
  EXPECT_EXIT(call(game::exit, {3}), ::testing::ExitedWithCode(0), TextInOrder({"proc B\nproc A\n", "ExitToShell"}));
}

TEST_F(LibcTest, AtexitRefusesPastTheListsEnd) {
  uint32_t vector = new_vector(kExitProcAddress);
  // The same vector takes a new slot each time. Filling the list exactly relies on it being empty
  // when the test starts.
  for (uint32_t i = 0; i < game::kExitListSlots; ++i) ASSERT_EQ(call(game::atexit, {vector}), 0u);
  EXPECT_EQ(call(game::atexit, {vector}), 0xFFFFFFFFu);
}

TEST_F(LibcTest, RandIsTheStandardSequence) {
  // The sequence starts from seed 1, so nothing may draw a number before: 1 * 1103515245 + 12345 =
  // 1103527590, which shifted right by 16 bits gives 16838.
  std::vector<uint32_t> got;
  for (int i = 0; i < 4; ++i) got.push_back(call(game::rand));
  EXPECT_EQ(got, (std::vector<uint32_t>{16838, 5758, 10113, 17515}));
}

TEST_F(LibcTest, MemoryAndStringRoutines) {
  uint32_t a = put_cstring("hello, world");
  uint32_t b = new_global(32);
  EXPECT_EQ(call(game::strlen, {a}), 12u);
  EXPECT_EQ(call(game::strlen, {put_cstring("")}), 0u);
  EXPECT_EQ(call(game::strcpy, {b, a}), b);
  EXPECT_EQ(guest_cstring(b), "hello, world");

  struct Compare {
    const char *x, *y;
    int sign;
  };
  const Compare compares[] = {{"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},
                              {"\x80", "\x7F", 1} /* bytes compare unsigned */};
  for (const Compare& c : compares) {
    int32_t r = int32_t(call(game::strcmp, {put_cstring(c.x), put_cstring(c.y)}));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.x << " vs " << c.y;
    // The length takes in the first string's zero: "ab" and "abc" differ only at the third byte, 0
    // against 'c'.
    r = int32_t(call(game::memcmp, {put_cstring(c.x), put_cstring(c.y), uint32_t(std::strlen(c.x) + 1)}));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.x << " vs " << c.y;
  }
  EXPECT_EQ(call(game::memcmp, {put_cstring("abX"), put_cstring("abY"), 2}), 0u);

  // strncpy pads with zeros and leaves an exact-length copy unterminated.
  uint32_t d = new_global(8);
  // The fill tells written zeros from untouched bytes: five bytes are copied or padded, and the
  // sixth must still be 0xEE.
  std::memset(guest_ptr(d), 0xEE, 8);
  EXPECT_EQ(call(game::strncpy, {d, put_cstring("ab"), 5}), d);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(d)), 6), std::string("ab\0\0\0\xEE", 6));
  // The zero expected after "abc" is padding from the copy before.
  call(game::strncpy, {d, put_cstring("abcdefgh"), 3});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(d)), 4), std::string("abc\0", 4));

  EXPECT_EQ(call(game::memset, {d, 0x1FF, 3}), d);  // only the low byte of the value
  EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(d)), 4), std::string("\xFF\xFF\xFF\0", 4));
}

TEST_F(LibcTest, MemcpyAndMemmoveCopyThroughBlockMoveData) {
  uint32_t index = 0;
  while (std::string(import_names[index]) != "BlockMoveData") ++index;
  uint32_t calls = import_call_count(index);
  uint32_t buf = put_cstring("0123456789");
  // Copying byte by byte from the front would read bytes already overwritten and give 01010101 in
  // place of 01012345.
  EXPECT_EQ(call(game::memmove, {buf + 2, buf, 6}), buf + 2);  // overlapping, forwards
  EXPECT_EQ(guest_cstring(buf), "0101234589");
  EXPECT_EQ(call(game::memcpy, {buf, buf + 5, 3}), buf);
  EXPECT_EQ(guest_cstring(buf), "3451234589");
  // One import call for each of the two copies, counted from the value taken before them.
  EXPECT_EQ(import_call_count(index), calls + 2);
}

TEST_F(LibcTest, RangesPastTheTopOfGuestMemoryStop) {
  // In 32 bits the end, 0xFFFFFFF0 + 0x20, would wrap round to 0x10, so comparing plain end
  // addresses would miss it.
  EXPECT_EXIT(call(game::memset, {0xFFFFFFF0, 0, 0x20}), ::testing::ExitedWithCode(1),
              "FATAL: guest range of 32 bytes at FFFFFFF0 runs past the top of guest memory");
}

TEST_F(LibcTest, StartRoutineRunsMain) {
  // Stands in for the main routine and must be in place before the start routine runs.
  Recorded& main_routine = record(game::main);
  call(game::start);
  ASSERT_EQ(main_routine.calls.size(), 1u);
  EXPECT_EQ(main_routine.calls[0].lr, game::entry::start) << "called by the start routine";
}

}  // namespace

}  // namespace VH_TEST_UNIT
