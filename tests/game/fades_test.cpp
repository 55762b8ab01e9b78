// Fades under a test clock: starting, refusing, updating and stopping them, the lasting fade
// effect, the blocking fade, and numbers outside the tables. Each fade type here uses a
// probe procedure that writes the strength it is given into the animated table, and the
// strength shown is read from the table animate_screen_clut receives.
#include <cstring>
#include <vector>

#include "game/shell/fades.h"
#include "shell_fixture.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

// What one call of the probe procedure saw.
struct ProbeCall {
  uint32_t source, animated, color;
  int32_t t;
};
std::vector<ProbeCall> probe_calls;

// A colour-table procedure that shows its strength: count 1, entry 0 = (t >> 16, t, 0x5A5A).
void probe_proc(GuestContext& c) {
  probe_calls.push_back({c.r[3], c.r[4], c.r[5], int32_t(c.r[6])});
  guest_write16(c.r[4], 1);
  guest_write16(c.r[4] + 2, uint16_t(c.r[6] >> 16));
  guest_write16(c.r[4] + 4, uint16_t(c.r[6]));
  guest_write16(c.r[4] + 6, 0x5A5A);
}
constexpr uint32_t kProbeCode = GameTest::kTestCode;

// What animate_screen_clut was shown.
struct Shown {
  uint32_t table;
  bool whole_screen;
  int32_t strength;  // from the probe's entry 0; INT32_MIN when the probe did not write it
};

struct FadesTest : ShellTest {
  uint32_t world = 0, visible = 0, fade = 0, probe = 0;
  std::vector<Shown> shown;

  void SetUp() override {
    ShellTest::SetUp();
    probe_calls.clear();
    add_routine(kProbeCode, probe_proc, "probe_proc");
    probe = new_vector(kProbeCode);
    world = new_global(1538, 4);
    visible = new_global(1538, 4);
    guest_write32(set_toc_slot(31012, 4), world);
    guest_write32(set_toc_slot(31016, 4), visible);
    guest_write16(world, 1);
    stand_in(game::animate_screen_clut, [this](GuestContext& c) {
      int32_t strength = INT32_MIN;
      if (guest_read16(c.r[3] + 6) == 0x5A5A) strength = int32_t(guest_read16(c.r[3] + 2) << 16 | guest_read16(c.r[3] + 4));
      shown.push_back({c.r[3], (c.r[4] & 0xFF) != 0, strength});
    });
    set_ticks(1000);
    call(game::initialize_fades);
    fade = guest_read32(toc_address(29516));
  }

  // Fade type `type`: the probe, its strengths, period, flags and priority.
  void define(int16_t type, int32_t initial, int32_t final, int32_t period, uint16_t flags = 0, int16_t priority = 0) {
    uint32_t d = toc_address(27428) + 26 * uint32_t(type);
    guest_write32(d, probe);
    guest_write16(d + 4, 0x1111);
    guest_write16(d + 6, 0x2222);
    guest_write16(d + 8, 0x3333);
    guest_write32(d + 10, uint32_t(initial));
    guest_write32(d + 14, uint32_t(final));
    guest_write32(d + 18, uint32_t(period));
    guest_write16(d + 22, flags);
    guest_write16(d + 24, uint16_t(priority));
  }
  void define_effect(int16_t effect, int16_t type, int32_t transparency) {
    uint32_t e = toc_address(26596) + 6 * uint32_t(effect);
    guest_write16(e, uint16_t(type));
    guest_write32(e + 2, uint32_t(transparency));
  }

  bool active() const { return (guest_read16(fade) & 0x8000) != 0; }
  int16_t fade_type() const { return int16_t(guest_read16(fade + 2)); }
  uint32_t start_tick() const { return guest_read32(fade + 6); }
  int32_t last_strength() const { return shown.empty() ? INT32_MIN : shown.back().strength; }
  uint32_t update() { return call(game::update_fades); }
  void start(int16_t type) { call(game::start_fade, {uint32_t(int32_t(type))}); }
};

TEST_F(FadesTest, InitializeLeavesNoFadeAndNoEffect) {
  EXPECT_NE(fade, 0u);
  EXPECT_FALSE(active());
  EXPECT_EQ(int16_t(guest_read16(fade + 4)), -1);
  EXPECT_EQ(call(game::fade_finished), 1u);
  EXPECT_EQ(update(), 0u);
  EXPECT_TRUE(shown.empty());
}

TEST_F(FadesTest, StartsAcceptedAndRefused) {
  struct Case {
    const char* what;
    int16_t second;
    uint32_t ticks_later;
    bool restarted;
  };
  const Case cases[] = {
      {"the same type 29 ticks after is ignored", 1, 29, false},
      {"the same type 30 ticks after restarts", 1, 30, true},
      {"equal priority replaces", 2, 0, true},
      {"lower priority is ignored", 3, 100, false},
      {"higher priority replaces", 4, 0, true},
  };
  define(1, 100, 200, 600, 0, 5);
  define(2, 300, 400, 600, 0, 5);
  define(3, 500, 600, 600, 0, 4);
  define(4, 700, 800, 600, 0, 6);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    call(game::stop_fade);
    set_ticks(5000);
    start(1);
    ASSERT_TRUE(active());
    ASSERT_EQ(last_strength(), 100);
    set_ticks(5000 + k.ticks_later);
    shown.clear();
    start(k.second);
    EXPECT_TRUE(active());
    if (k.restarted) {
      EXPECT_EQ(fade_type(), k.second);
      EXPECT_EQ(start_tick(), 5000 + k.ticks_later);
      ASSERT_EQ(shown.size(), 1u) << "the new fade shows its initial strength at once";
      EXPECT_EQ(shown[0].strength, 100 + 200 * (k.second - 1));
      EXPECT_EQ(shown[0].table, visible);
      EXPECT_EQ(probe_calls.back().source, world);
    } else {
      EXPECT_EQ(fade_type(), 1);
      EXPECT_EQ(start_tick(), 5000u);
      EXPECT_TRUE(shown.empty());
    }
  }
}

TEST_F(FadesTest, AZeroPeriodShowsItsInitialStrengthAndEndsTheRunningFade) {
  define(1, 100, 200, 600);
  define(2, 0x4000, 0x9000, 0);
  start(1);
  shown.clear();
  start(2);
  ASSERT_EQ(shown.size(), 1u) << "the running fade is not shown at its final strength";
  EXPECT_EQ(shown[0].strength, 0x4000);
  EXPECT_FALSE(active());
  EXPECT_EQ(call(game::fade_finished), 1u);
  EXPECT_EQ(update(), 0u);
}

TEST_F(FadesTest, UpdatesInterpolateByTheTickCount) {
  define(1, 0x10000, 0, 7, game::kFadeFlagWholeScreen);
  set_ticks(2000);
  start(1);
  struct Step {
    uint32_t tick;
    int32_t strength;
    uint32_t answer;
  };
  // 0x10000 + elapsed x -0x10000 / 7, truncated toward zero.
  const Step steps[] = {{2000, 0x10000, 1}, {2001, 0x10000 - 9362, 1}, {2006, 0x10000 - 56173, 1},
                        {2007, 0, 0},       {2008, 0, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.tick);
    set_ticks(s.tick);
    size_t before = shown.size();
    EXPECT_EQ(update(), s.answer);
    if (s.tick == 2008) {
      EXPECT_EQ(shown.size(), before) << "nothing more once the fade ended";
      continue;
    }
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back().strength, s.strength);
    EXPECT_TRUE(shown.back().whole_screen);
    EXPECT_EQ(call(game::fade_finished), s.answer ? 0u : 1u);
  }
}

TEST_F(FadesTest, APeriodOfMinusOneNeverEndsByItself) {
  define(1, 100, 1000, -1);
  start(1);
  for (uint32_t t : {1000u, 5000u, 900000u}) {
    set_ticks(t);
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(last_strength(), (900 / 3) * 60);
  }
  call(game::stop_fade);
  EXPECT_EQ(last_strength(), 1000);
  EXPECT_FALSE(active());
  size_t before = shown.size();
  call(game::stop_fade);
  EXPECT_EQ(shown.size(), before) << "stop_fade with no fade does nothing";
}

TEST_F(FadesTest, JitterAddsTheSeedModuloWhatIsLeft) {
  set_toc_half(29518, 0x1235);
  uint16_t s1 = (0x1235 >> 1) ^ 0xB400;  // low bit 1
  uint16_t s2 = s1 >> 1;                 // low bit 0
  // Equal strengths: d is 0 and the whole seed is added.
  define(1, 1000, 1000, 100, 0x0002);
  start(1);
  set_ticks(1010);
  EXPECT_EQ(update(), 1u);
  EXPECT_EQ(last_strength(), 1000 + s1);
  // d = 7 - 0: the seed modulo 7.
  define(2, 0, 7, 100, 0x0002, 1);
  start(2);
  EXPECT_EQ(update(), 1u);
  EXPECT_EQ(last_strength(), s2 % 7);
  EXPECT_EQ(guest_read16(toc_address(29518)), s2);
}

TEST_F(FadesTest, TheFadeEffectLiesUnderEveryFade) {
  define(1, 100, 200, 600);
  define(2, 0, 0, 0);
  define_effect(1, 2, 0x7777);
  call(game::set_fade_effect, {1});
  // No fade runs: the effect is written into the visible table and shown.
  ASSERT_EQ(probe_calls.size(), 1u);
  EXPECT_EQ(probe_calls[0].source, world);
  EXPECT_EQ(probe_calls[0].animated, visible);
  EXPECT_EQ(probe_calls[0].t, 0x7777);
  EXPECT_EQ(probe_calls[0].color, toc_address(27428) + 26 * 2 + 4);
  EXPECT_EQ(last_strength(), 0x7777);
  EXPECT_FALSE(shown.back().whole_screen);

  // The same effect again changes nothing.
  call(game::set_fade_effect, {1});
  EXPECT_EQ(probe_calls.size(), 1u);

  // A fade runs over it: the effect first, then the fade on the effect's result.
  probe_calls.clear();
  start(1);
  ASSERT_EQ(probe_calls.size(), 2u);
  EXPECT_EQ(probe_calls[0].t, 0x7777);
  EXPECT_EQ(probe_calls[1].t, 100);
  EXPECT_EQ(probe_calls[1].source, visible) << "the fade reads what the effect wrote";

  // While a fade runs a new effect waits for the next update.
  probe_calls.clear();
  call(game::set_fade_effect, {uint32_t(-1)});
  EXPECT_TRUE(probe_calls.empty());
  call(game::stop_fade);
  ASSERT_EQ(probe_calls.size(), 1u);
  EXPECT_EQ(probe_calls[0].t, 200);

  // With no fade, -1 shows the world table itself.
  call(game::set_fade_effect, {1});
  shown.clear();
  call(game::set_fade_effect, {uint32_t(-1)});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].table, world);
  EXPECT_FALSE(shown[0].whole_screen);
}

TEST_F(FadesTest, FullFadeRunsToItsEnd) {
  define(1, 0, 0x10000, 30);
  uint32_t source = new_global(1538, 4);
  guest_write16(source, 1);
  guest_write16(source + 2, 0xABCD);
  clock_step = 5;  // the clock moves with every reading
  call(game::full_fade, {1, source});
  EXPECT_FALSE(active());
  EXPECT_EQ(last_strength(), 0x10000);
  EXPECT_EQ(probe_calls.back().source, source);
  EXPECT_NE(probe_calls.back().animated, source) << "the fade works on a copy";
  EXPECT_GT(shown.size(), 2u);
  EXPECT_EQ(guest_read16(source + 2), 0xABCD);
}

TEST_F(FadesTest, FullFadeNeverWaitsForAFadeWithoutEnd) {
  uint32_t source = new_global(1538, 4);
  guest_write16(source, 1);
  // Its own type: shown at the final strength, and no fade is left behind.
  define(1, 100, 1000, -1);
  call(game::full_fade, {1, source});
  EXPECT_FALSE(active());
  EXPECT_EQ(last_strength(), 1000);

  // A running fade of that kind refuses this one: it is ended the same way.
  define(2, 0, 0x10000, 30, 0, -1);
  start(1);
  call(game::full_fade, {2, source});
  EXPECT_FALSE(active());
  EXPECT_EQ(last_strength(), 1000);
  EXPECT_EQ(probe_calls.back().animated, visible);
}

TEST_F(FadesTest, NumbersOutsideTheTablesAreIgnored) {
  define(1, 100, 200, 600);
  for (int16_t type : {int16_t(32), int16_t(-2), int16_t(0x7FFF)}) {
    SCOPED_TRACE(type);
    std::string log = capture_log([&] { start(type); });
    EXPECT_NE(log.find("fade type"), std::string::npos) << log;
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(active());
    log = capture_log([&] { call(game::full_fade, {uint32_t(int32_t(type)), world}); });
    EXPECT_NE(log.find("fade type"), std::string::npos) << log;
    EXPECT_TRUE(probe_calls.empty());
  }
  for (int16_t effect : {int16_t(4), int16_t(-2)}) {
    std::string log = capture_log([&] { call(game::set_fade_effect, {uint32_t(int32_t(effect))}); });
    EXPECT_NE(log.find("fade effect"), std::string::npos) << log;
    EXPECT_EQ(int16_t(guest_read16(fade + 4)), -1);
  }
  // An effect whose own type lies outside the table applies nothing but the fade.
  define_effect(3, 40, 0x1000);
  call(game::set_fade_effect, {3});
  probe_calls.clear();
  capture_log([&] { start(1); });
  ASSERT_EQ(probe_calls.size(), 1u);
  EXPECT_EQ(probe_calls[0].t, 100);
}

uint32_t g_new_ptr_calls = 0;
void failing_new_ptr(GuestContext& c) {
  ++g_new_ptr_calls;
  c.r[3] = 0;
}

TEST_F(FadesTest, AFailedAllocationGivesTheFatalAlert) {
  Recorded& alert = record(game::alert_user);
  replace_handler("NewPtr", failing_new_ptr);
  g_new_ptr_calls = 0;
  uint8_t low[18];
  for (uint32_t i = 0; i < 18; ++i) guest_write8(i, uint8_t(0xE0 + i));
  call(game::initialize_fades);
  EXPECT_EQ(g_new_ptr_calls, 1u);
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(int16_t(alert.calls[0].r[3]), 0) << "fatal";
  EXPECT_EQ(int16_t(alert.calls[0].r[4]), 128);
  EXPECT_EQ(int16_t(alert.calls[0].r[5]), 14) << "out of memory";
  EXPECT_EQ(guest_read32(toc_address(29516)), 0u);
  for (uint32_t i = 0; i < 18; ++i) low[i] = guest_read8(i);
  for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(low[i], 0xE0 + i) << "nothing is written through nil, byte " << i;
}

// An effect's definition is the one the effect routines read: the same six bytes that
// set_fade_effect applies, by the effect's 16-bit number.
TEST_F(FadesTest, AnEffectsDefinitionIsItsEntryOfTheTable) {
  for (int16_t effect = 0; effect < 4; ++effect) define_effect(effect, int16_t(10 + effect), 0x100 * (effect + 1));
  for (uint32_t arg : {0u, 1u, 3u, 0xABCD0002u}) {
    uint32_t d = call(game::get_fade_effect_definition, {arg});
    int16_t effect = int16_t(arg);
    EXPECT_EQ(d, toc_address(26596) + 6 * uint32_t(effect)) << std::hex << arg;
    EXPECT_EQ(int16_t(guest_read16(d)), 10 + effect);
    EXPECT_EQ(guest_read32(d + 2), 0x100u * uint32_t(effect + 1));
  }
  // What set_fade_effect applies is what the definition holds.
  define(12, 0, 0, 0);
  uint32_t d = call(game::get_fade_effect_definition, {2});
  guest_write16(d, 12);
  guest_write32(d + 2, 0x4321);
  call(game::set_fade_effect, {2});
  ASSERT_EQ(probe_calls.size(), 1u);
  EXPECT_EQ(probe_calls[0].t, 0x4321);
  EXPECT_EQ(probe_calls[0].color, toc_address(27428) + 26 * 12 + 4);
}

}  // namespace

}  // namespace VH_TEST_UNIT
