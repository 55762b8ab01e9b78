// The colour-table procedures and gamma correction: the worked numbers, then every
// procedure against a plain model of its arithmetic over random colours and strengths.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "game/shell/fades.h"
#include "support/game_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using Proc = void (*)(GuestContext&);
using Rgb = std::array<uint16_t, 3>;

// The colour procedures share one call shape: source table, destination table, a 6-byte colour and
// a strength t in 16.16 fixed point, where 0x10000 is 1.0. The fixture holds guest memory for the
// first three. Tests fill them, call a procedure and compare the destination with fixed numbers or
// with model(), which works on host copies of the same input.
struct EffectsTest : GameTest {
  uint32_t source = 0, animated = 0, color = 0;
  void SetUp() override {
    GameTest::SetUp();
    source = new_global(1538, 4);
    animated = new_global(1538, 4);
    color = new_global(6, 2);
  }
  // The count comes first, then three 16-bit components per entry. Entries past the new count keep
  // their old contents.
  void set_entries(uint32_t table, const std::vector<Rgb>& entries) {
    guest_write16(table, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
      for (size_t j = 0; j < 3; ++j) guest_write16(table + 2 + 6 * uint32_t(i) + 2 * uint32_t(j), entries[i][j]);
  }
  Rgb entry(uint32_t table, uint32_t i) const {
    uint32_t e = table + 2 + 6 * i;
    return {guest_read16(e), guest_read16(e + 2), guest_read16(e + 4)};
  }
  void set_color(Rgb c) {
    for (uint32_t j = 0; j < 3; ++j) guest_write16(color + 2 * j, c[j]);
  }
  // The random seed is a 16-bit game global that lasts between calls, so a test must set it before
  // expecting exact values.
  uint16_t seed() const { return guest_read16(toc_address(29518)); }
  void set_seed(uint16_t s) { set_toc_half(29518, s); }
};

// ---- A plain model of the procedures: 64-bit arithmetic, wrapped to 32 bits where the
// ---- game's registers wrap, floor division for the arithmetic shifts.

int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Division alone would round toward zero, but an arithmetic shift rounds down: -131071 shifted by
// 16 gives -2, not -1.
int64_t floor_shift(int64_t v, int n) {
  int64_t d = int64_t(1) << n;
  return v >= 0 ? v / d : -((-v + d - 1) / d);
}
// Shifts right by one and mixes in 0xB400 when the bit shifted out was 1. So 1 becomes 0xB400,
// 0x1234 becomes 0x091A, and 0 stays 0.
uint16_t model_seed_step(uint16_t s) { return (s & 1) ? uint16_t((s >> 1) ^ 0xB400) : uint16_t(s >> 1); }

// A failure in the random test prints the kind as its number in this order: 0 is tint, 5 is
// soft_tint.
enum class Kind { tint, randomize, negate, dodge, burn, soft_tint };

// The animated table a procedure makes from `in`, the colour and t (seed in and out).
std::vector<Rgb> model(Kind kind, const std::vector<Rgb>& in, Rgb m, int32_t t, uint16_t& seed) {
  // Results go to a copy, so the brightness and components are always read from the original
  // entry.
  std::vector<Rgb> out = in;
  for (size_t i = 0; i < in.size(); ++i) {
    int64_t bright = std::max({in[i][0], in[i][1], in[i][2]});
    for (size_t j = 0; j < 3; ++j) {
      int64_t c = in[i][j], mm = m[j];
      int64_t v = 0;
      switch (kind) {
        case Kind::tint: {
          // The strength is cut to a signed 16-bit number of 256ths: 0x8000 gives 128. Black
          // toward white is then 65535 * 128 / 256, rounded down to 32767.
          int64_t a = int16_t(uint16_t(floor_shift(t, 8)));
          v = c + floor_shift(wrap32((mm - c) * a), 8);
          break;
        }
        case Kind::soft_tint: {
          // Unlike in tint, the strength is unsigned here. A t of -0x100 becomes 65535 instead of
          // -1, and the product can then wrap.
          int64_t a = uint16_t(floor_shift(t, 8));
          // The goal is the colour scaled by the entry's brightest component, of which only the
          // high byte is used.
          int64_t goal = (mm * (bright / 256)) / 256;
          v = c + floor_shift(wrap32((goal - c) * a), 8);
          break;
        }
        case Kind::randomize: {
          int64_t u = std::clamp<int64_t>(t, 0, 65535);
          // The mask is the smallest run of one bits that covers u: 5 gives 7, and 0x8000 gives
          // 65535. A zero strength gives an empty mask.
          int64_t mask = u == 0 ? 0 : (int64_t(1) << int(std::ceil(std::log2(double(u) + 1)))) - 1;
          // The seed steps once per component even when the mask is 0, so the order of entries and
          // components matters.
          seed = model_seed_step(seed);
          v = c + (seed & mask);
          break;
        }
        case Kind::negate: {
          int64_t r = int64_t(0x10000) - t;
          int64_t x = (c ^ mm) & 0xFFFF;
          // Dark components, 0x8000 included, may only rise and light ones only fall. With c 1000,
          // white and t 0x8000, x is 64535 and r is 32768, so the result is 31767.
          if (c <= 0x8000) v = (x - r >= c) ? x - r : c;
          else v = (x + r <= c) ? x + r : c;
          break;
        }
        case Kind::dodge: {
          // For 60000 against 32768 at 0, the product shifts down to 29999 and v is 35536. The
          // result may only lower a component, so a larger v is replaced by c.
          v = 65535 - floor_shift(wrap32(c * (mm ^ 0xFFFF)), 16) - t;
          if (v > c) v = c;
          break;
        }
        case Kind::burn: {
          // 50000 * 50000 wraps to -1794967296, which shifts down to -27390; adding 65536 at t 0
          // gives 38146.
          v = floor_shift(wrap32(c * mm), 16) + (int64_t(0x10000) - t);
          if (v > c) v = c;
          break;
        }
      }
      // Only the low 16 bits are stored, with no clamping: a v of -1 becomes 65535.
      out[i][j] = uint16_t(uint64_t(v));
    }
  }
  return out;
}

Proc proc_of(Kind k) {
  switch (k) {
    case Kind::tint: return game::tint_color_table;
    case Kind::randomize: return game::randomize_color_table;
    case Kind::negate: return game::negate_color_table;
    case Kind::dodge: return game::dodge_color_table;
    case Kind::burn: return game::burn_color_table;
    case Kind::soft_tint: return game::soft_tint_color_table;
  }
  // Reached only by a value outside the enum; each named kind returns above.
  return nullptr;
}

TEST_F(EffectsTest, WorkedNumbers) {
  struct Case {
    const char* what;
    Kind kind;
    uint16_t c, m;
    int32_t t;
    uint16_t result;
  };
  const Case cases[] = {
      {"tint toward white from black", Kind::tint, 0, 65535, 0x8000, 32767},
      {"tint toward black from white: the shift rounds down", Kind::tint, 65535, 0, 0x8000, 32767},
      {"tint at 0", Kind::tint, 1234, 65535, 0, 1234},
      {"tint at 1.0", Kind::tint, 1234, 40000, 0x10000, 40000},
      {"burn, wrapping product, t 0", Kind::burn, 65535, 65535, 0, 65534},
      {"burn, wrapping product, t 1.0", Kind::burn, 65535, 65535, 0x10000, 65534},
      {"burn 50000 x 50000 at 0", Kind::burn, 50000, 50000, 0, 38146},
      {"burn 30000 x 30000 at 0", Kind::burn, 30000, 30000, 0, 30000},
      {"burn 30000 x 30000 at 1.0", Kind::burn, 30000, 30000, 0x10000, 13732},
      {"dodge white at 1.0: v = -1", Kind::dodge, 12345, 65535, 0x10000, 65535},
      {"dodge 1000 at one half stays", Kind::dodge, 1000, 65535, 0x8000, 1000},
      {"dodge with a wrapping product stays", Kind::dodge, 65535, 0, 0, 65535},
      {"dodge lowers at 0 with another colour", Kind::dodge, 60000, 32768, 0, 35536},
      {"negate 1000 at 1.0", Kind::negate, 1000, 65535, 0x10000, 64535},
      {"negate 1000 at one half", Kind::negate, 1000, 65535, 0x8000, 31767},
      {"negate 60000 at 1.0", Kind::negate, 60000, 65535, 0x10000, 5535},
      {"negate at 0 leaves it", Kind::negate, 1000, 65535, 0, 1000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // All three components get the same value, so one expected number checks each of them.
    set_entries(source, {{k.c, k.c, k.c}});
    set_color({k.m, k.m, k.m});
    call(proc_of(k.kind), {source, animated, color, uint32_t(k.t)});
    EXPECT_EQ(int16_t(guest_read16(animated)), 1);
    EXPECT_EQ(entry(animated, 0), (Rgb{k.result, k.result, k.result}));
  }

  // Soft tint: each entry toward the colour in proportion to its own brightness.
  set_entries(source, {{65535, 0, 0}, {0, 0, 0}});
  set_color({65535, 65535, 65535});
  call(game::soft_tint_color_table, {source, animated, color, 0x10000});
  // The brightness 65535 counts as 255, so the goal is 65535 * 255 / 256 = 65279, just short of
  // white. The black entry has brightness 0 and stays black.
  EXPECT_EQ(entry(animated, 0), (Rgb{65279, 65279, 65279}));
  EXPECT_EQ(entry(animated, 1), (Rgb{0, 0, 0}));

  // Randomize at 0 adds nothing but still steps the seed three times per entry.
  set_entries(source, {{1, 2, 3}, {4, 5, 6}});
  set_seed(0x1234);
  // The colour address is 0 because randomize works from the seed and the strength alone.
  call(game::randomize_color_table, {source, animated, 0, 0});
  EXPECT_EQ(entry(animated, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(entry(animated, 1), (Rgb{4, 5, 6}));
  uint16_t expected = 0x1234;
  // Two entries of three components make six steps.
  for (int i = 0; i < 6; ++i) expected = model_seed_step(expected);
  EXPECT_EQ(seed(), expected);
}

TEST_F(EffectsTest, ACountOfZeroOrBelowOnlyCopiesTheCount) {
  for (Kind kind : {Kind::tint, Kind::randomize, Kind::negate, Kind::dodge, Kind::burn, Kind::soft_tint}) {
    for (int16_t count : {int16_t(0), int16_t(-5)}) {
      set_entries(source, {{100, 200, 300}});
      // The count is overwritten after the entry is stored, so a procedure that ignored the count
      // would find something to process.
      guest_write16(source, uint16_t(count));
      // Marker values in the destination show whether an entry was written. The count itself must
      // still be copied, -5 included.
      set_entries(animated, {{7, 8, 9}});
      set_color({65535, 0, 65535});
      set_seed(77);
      call(proc_of(kind), {source, animated, color, 0x8000});
      EXPECT_EQ(int16_t(guest_read16(animated)), count);
      EXPECT_EQ(entry(animated, 0), (Rgb{7, 8, 9}));
      EXPECT_EQ(seed(), 77);
    }
  }
}

// Every procedure, over 256 random entries, random colours and strengths (mostly within
// 0..0x10000, some beyond), in a second table and in place.
TEST_F(EffectsTest, ProceduresMatchThePlainModel) {
  // A fixed seed makes a failing trial come up again on the next run.
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<uint32_t> component(0, 65535);
  std::uniform_int_distribution<int32_t> strength(0, 0x10000);
  std::uniform_int_distribution<int32_t> wild(-0x30000, 0x30000);
  const Kind kinds[] = {Kind::tint, Kind::randomize, Kind::negate, Kind::dodge, Kind::burn, Kind::soft_tint};
  for (int trial = 0; trial < 40; ++trial) {
    for (Kind kind : kinds) {
      std::vector<Rgb> in(256);
      for (Rgb& e : in)
        for (uint16_t& c : e) c = uint16_t(component(rng));
      Rgb m{uint16_t(component(rng)), uint16_t(component(rng)), uint16_t(component(rng))};
      // Every fourth trial draws from the wide range, negative strengths included. Those trials
      // have odd numbers, so they also run in place.
      int32_t t = trial % 4 == 3 ? wild(rng) : strength(rng);
      uint16_t s0 = uint16_t(component(rng));
      bool in_place = trial % 2 == 1;
      // The model advances its own copy of the seed; s0 is kept so that the game's procedure
      // starts from the same value.
      uint16_t s = s0;
      std::vector<Rgb> want = model(kind, in, m, t, s);

      set_entries(source, in);
      set_color(m);
      set_seed(s0);
      uint32_t out = in_place ? source : animated;
      call(proc_of(kind), {source, out, color, uint32_t(t)});
      SCOPED_TRACE(testing::Message() << "procedure " << int(kind) << " t " << t << " in place " << in_place);
      ASSERT_EQ(guest_read16(out), 256);
      for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(entry(out, i), want[i]) << "entry " << i;
      // Checked for every kind: randomize must end on the model's seed, and the others must leave
      // it at s0.
      EXPECT_EQ(seed(), s);
    }
  }
}

TEST_F(EffectsTest, GammaCorrection) {
  set_toc_double(29512, std::bit_cast<double>(0x4330000000000000ull));  // 2^52
  set_toc_double(29504, 65535.0);
  // One float exponent per gamma level, 4 bytes apart, so level 3 is read at offset 12.
  uint32_t exponents = toc_address(26572);
  std::vector<Rgb> in;
  // Red covers the whole range, since 255 * 257 = 65535; green and blue add values that are not
  // evenly spread multiples of 257.
  for (uint32_t i = 0; i < 256; ++i) in.push_back({uint16_t(i * 257), uint16_t(65535 - i * 13), uint16_t(i * i)});
  set_entries(source, in);

  // An exponent of 1.0 gives every component back.
  game::store<float>(exponents + 4 * 3, 1.0f);
  call(game::gamma_correct_color_table, {source, animated, 3});
  EXPECT_EQ(guest_read16(animated), 256);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(entry(animated, i), in[i]) << i;

  // Another level's exponent, truncated: (32768 / 65535)^2 x 65535 = 16384.25.
  game::store<float>(exponents + 4 * 5, 2.0f);
  set_entries(source, {{32768, 65535, 0}});
  // Source and destination are the same table, so this also checks correction in place.
  call(game::gamma_correct_color_table, {source, source, 5});
  // Full and zero components stay put because 1 and 0 squared are unchanged; only the middle one
  // moves.
  EXPECT_EQ(entry(source, 0), (Rgb{16384, 65535, 0}));
}

}  // namespace

}  // namespace VH_TEST_UNIT
