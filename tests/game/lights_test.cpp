// Lights: creation in the first on or off state, the state machine and its phase, the four
// lighting functions, and switching lights singly and by tag.
#include "platforms_fixture.h"

namespace VH_TEST_UNIT {

using game::light_data;
using game::load;
using game::store;

namespace {

struct LightTest : PlatformTest {
  void SetUp() override {
    PlatformTest::SetUp();
    switches = &record(game::assume_correct_switch_position);
  }
  // Every call of random answers the next of `values` (then 0).
  void script_random(std::vector<uint32_t> values) {
    stand_in(game::random, [this, values](GuestContext& c) {
      c.r[3] = next_random < values.size() ? values[next_random] : 0;
      ++next_random;
    });
  }
  // A light whose states all have constant functions of the given periods and targets.
  static pw::Light steady(uint16_t flags, std::array<int16_t, 6> periods, int16_t phase = 0) {
    pw::Light l;
    l.flags = flags;
    l.phase = phase;
    for (int s = 0; s < 6; ++s) l.states[size_t(s)] = {0, periods[size_t(s)], 0, 0x1000 * (s + 1), 0};
    return l;
  }
  int16_t state(int i) const { return light(i).get(light_data::state); }
  int16_t phase(int i) const { return light(i).get(light_data::phase); }
  size_t next_random = 0;
  Recorded* switches = nullptr;
};

TEST_F(LightTest, NewLightEndsInItsFirstOnOrOffStateFromTheSecondStatesTarget) {
  for (uint16_t flags : {uint16_t(1), uint16_t(0)}) {
    pw::Light l = steady(flags, {10, 10, 10, 10, 10, 10});
    for (auto& f : l.states) f.kind = 2;  // smooth: at phase 0 the intensity is where it started
    int32_t i = make_light(l);
    bool on = flags & 1;
    EXPECT_EQ(state(i), on ? 1 : 4);
    EXPECT_EQ(light(i).get(light_data::initial_intensity), on ? 0x3000 : 0x6000) << "the second state's target";
    EXPECT_EQ(light(i).get(light_data::final_intensity), on ? 0x2000 : 0x5000);
    EXPECT_EQ(light(i).get(light_data::intensity), on ? 0x3000 : 0x6000);
    EXPECT_EQ(light(i).get(light_data::flags), 0x8000);
    EXPECT_EQ(load<int16_t>(light(i).address + 118), 0);
    EXPECT_EQ(call(game::get_light_status, {uint32_t(i)}), on ? 1u : 0u);
  }
  EXPECT_TRUE(switches->calls.empty());
}

TEST_F(LightTest, SixtyFifthLightIsRefused) {
  for (int i = 0; i < 64; ++i) ASSERT_EQ(make_light(steady(1, {5, 5, 5, 5, 5, 5})), i);
  std::vector<uint8_t> before = bytes(light_array, game::kLightArraySize);
  EXPECT_EQ(int32_t(call(game::new_light, {put(pw::lite(steady(1, {5, 5, 5, 5, 5, 5})))})), -1);
  EXPECT_EQ(bytes(light_array, game::kLightArraySize), before);
}

TEST_F(LightTest, ChangeLightStateDrawsPeriodAndTargetWithinTheSpreads) {
  struct Case {
    int16_t period, period_spread;
    int32_t intensity, intensity_spread;
    uint32_t r1, r2;
    int16_t expect_period;
    int32_t expect_target;
  };
  const Case cases[] = {
      {10, 4, 0x8000, 0x100, 13, 0x205, 13, 0x8003},    // 10 + 13 % 5, 0x8000 + 0x205 % 0x101
      {10, 0, 0x8000, 0, 65535, 65535, 10, 0x8000},     // no spread
      {10, -1, 0x8000, -1, 7, 9, 17, 0x8009},           // a spread of -1: the draw itself
      {0, 100, 0, 0x7FFFFFFF, 40000, 3, 40000 % 101, 3},  // spread + 1 wraps to INT32_MIN
  };
  int32_t i = make_light(steady(1, {5, 5, 5, 5, 5, 5}));
  for (const Case& c : cases) {
    pw::Light l = steady(1, {5, 5, 5, 5, 5, 5});
    l.states[3] = {1, c.period, c.period_spread, c.intensity, c.intensity_spread};
    write(light(i).address + 28, pw::lite(l));
    light(i).set(light_data::intensity, 0x1234);
    light(i).set(light_data::phase, 3);
    next_random = 0;
    script_random({c.r1, c.r2});
    call(game::change_light_state, {uint32_t(i), 3});
    EXPECT_EQ(next_random, 2u);
    EXPECT_EQ(state(i), 3);
    EXPECT_EQ(phase(i), 0);
    EXPECT_EQ(light(i).get(light_data::period), c.expect_period) << c.period_spread;
    EXPECT_EQ(light(i).get(light_data::initial_intensity), 0x1234);
    EXPECT_EQ(light(i).get(light_data::final_intensity), c.expect_target) << c.intensity_spread;
  }
}

TEST_F(LightTest, UpdateCarriesTheExcessPhaseIntoTheNextStates) {
  struct Case {
    std::array<int16_t, 6> periods;
    int16_t phase_before;  // in state 1, period 10
    int16_t expect_state, expect_phase;
  };
  const Case cases[] = {
      {{10, 10, 10, 10, 10, 10}, 9, 2, 0},   // phase 9 + 1 reaches 10: state 2 at phase 0
      {{10, 10, 10, 10, 10, 10}, 12, 2, 3},  // 13 - 10
      {{10, 10, 3, 10, 10, 10}, 14, 1, 2},   // 15 - 10 - 3: through state 2 back to 1
      {{10, 10, 10, 10, 10, 10}, 5, 1, 6},
  };
  for (const Case& c : cases) {
    int32_t i = make_light(steady(1, c.periods));
    ASSERT_EQ(state(i), 1);
    light(i).set(light_data::phase, c.phase_before);
    call(game::update_lights);
    EXPECT_EQ(state(i), c.expect_state) << c.phase_before;
    EXPECT_EQ(phase(i), c.expect_phase) << c.phase_before;
    EXPECT_EQ(light(i).get(light_data::intensity), 0x1000 * (c.expect_state + 1)) << "constant: the state's target";
    light(i).set(light_data::flags, 0);
  }
  // Phase 12 against period 10 through rephase_light alone leaves phase 2.
  int32_t i = make_light(steady(1, {10, 10, 10, 10, 10, 10}));
  light(i).set(light_data::phase, 12);
  call(game::rephase_light, {uint32_t(i)});
  EXPECT_EQ(state(i), 2);
  EXPECT_EQ(phase(i), 2);
}

// Periods drawn as 0 pass like any other: the states go on changing, each change drawing
// its period and target, until the phase runs out.
TEST_F(LightTest, RephaseGoesOnThroughPeriodsDrawnAsZero) {
  pw::Light l = steady(1, {10, 0, 0, 10, 10, 10});
  l.states[1].period_spread = l.states[2].period_spread = 4;  // periods 0 to 4: r % 5
  int32_t i = make_light(l);
  light(i).set(light_data::state, int16_t(1));
  light(i).set(light_data::period, int16_t(0));
  light(i).set(light_data::phase, int16_t(3));
  next_random = 0;
  // Period then target for each change: three periods of 0 (to 2, 1, 2), then 2 (to 1),
  // which leaves phase 1, then 4 (to 2), which phase 1 does not reach.
  script_random({5, 0, 10, 0, 15, 0, 2, 0, 4, 0});
  call(game::rephase_light, {uint32_t(i)});
  EXPECT_EQ(next_random, 10u);
  EXPECT_EQ(state(i), 2);
  EXPECT_EQ(light(i).get(light_data::period), 4);
  EXPECT_EQ(phase(i), 1);
}

TEST_F(LightTest, RephaseEndsWhereItCouldNeverEnd) {
  // A cycle whose states can only draw periods of 0 (a spread of 0 or -2 leaves no
  // remainder) keeps the phase for ever: the light stays, its phase as it was, and nothing
  // is drawn. From the switching state the light first enters the cycle.
  struct Case {
    int16_t spread, state;
    int16_t expect_state;
    size_t draws;
  };
  const Case cases[] = {{0, 1, 1, 0}, {-2, 2, 2, 0}, {0, 0, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spread << " from state " << c.state);
    pw::Light l = steady(1, {0, 0, 0, 10, 10, 10});
    l.states[1].period_spread = l.states[2].period_spread = c.spread;
    int32_t i = make_light(l);
    light(i).set(light_data::state, c.state);
    light(i).set(light_data::period, int16_t(0));
    light(i).set(light_data::phase, int16_t(7));
    next_random = 0;
    script_random({});
    call(game::rephase_light, {uint32_t(i)});
    EXPECT_EQ(state(i), c.expect_state);
    EXPECT_EQ(phase(i), 7);
    EXPECT_EQ(next_random, c.draws);
    light(i).set(light_data::flags, 0);
  }

  // Negative periods raise the phase until it wraps past 32767 below the period: from 5 by
  // 5 a change, 6553 changes to 32770, that is -32766, in state 2.
  int32_t i = make_light(steady(1, {10, -5, -5, 10, 10, 10}));
  light(i).set(light_data::phase, 4);
  next_random = 0;
  script_random({});
  call(game::update_lights);
  EXPECT_EQ(state(i), 2);
  EXPECT_EQ(phase(i), -32766);
  EXPECT_EQ(next_random, 2u * 6553);
  light(i).set(light_data::flags, 0);

  // Periods that cancel out (10 and -10 from phase 15) would hold the loop for ever too;
  // it ends after a bounded number of changes, the light still in its cycle.
  i = make_light(steady(1, {10, 10, -10, 10, 10, 10}));
  light(i).set(light_data::phase, 15);
  next_random = 0;
  call(game::rephase_light, {uint32_t(i)});
  EXPECT_TRUE(state(i) == 1 || state(i) == 2);
  EXPECT_GE(next_random, 2u * 65536);
  light(i).set(light_data::flags, 0);

  // One empty state in a cycle with a real one still behaves as the cycle says.
  i = make_light(steady(1, {10, 0, 4, 10, 10, 10}));
  light(i).set(light_data::phase, 5);
  call(game::update_lights);  // 6 in state 2 (4) -> 1 (0) -> 2 at phase 2
  EXPECT_EQ(state(i), 2);
  EXPECT_EQ(phase(i), 2);
}

TEST_F(LightTest, LightingFunctions) {
  struct Case {
    int16_t kind;
    int32_t a, b;
    int16_t phase, period;
    int32_t expect;
  };
  const Case cases[] = {
      {0, 5, 0x10000, 2, 4, 0x10000},
      {1, 0, 0x10000, 1, 4, 0x4000},
      {1, 0, 0x10000, 2, 4, 0x8000},
      {1, 0, 0x10000, 3, 4, 0xC000},
      {1, 0x10000, 0, 1, 4, 0xC000},
      {1, 77, 0x10000, 3, 0, 77},  // period 0: the start
      {2, 0x2000, 0x10000, 0, 30, 0x2000},
      {2, 0, 0x10000, 15, 30, 0x8000},  // half the period: the midpoint
      {2, 0x10000, 0, 15, 30, 0x8000},
      {2, 0x2000, 0x10000, 4, 0, 0x2000},  // period 0: phase counts as 0
      {9, 0, 0x10000, 15, 30, 0x8000},     // an unknown kind is smooth
  };
  script_random({});
  for (const Case& c : cases) {
    EXPECT_EQ(int32_t(call(game::lighting_function_dispatch, {uint32_t(c.kind), uint32_t(c.a), uint32_t(c.b),
                                                              uint32_t(c.phase), uint32_t(c.period)})),
              c.expect)
        << c.kind << " " << c.phase << "/" << c.period;
  }
  EXPECT_EQ(next_random, 0u) << "only the flicker draws";
  // Flicker: the smooth value plus a draw modulo the distance left to the target.
  next_random = 0;
  script_random({0x9001});
  EXPECT_EQ(int32_t(call(game::lighting_function_dispatch, {3, 0, 0x10000, 15, 30})), 0x8000 + 0x9001 % 0x8000);
  EXPECT_EQ(next_random, 1u);
  EXPECT_EQ(int32_t(call(game::lighting_function_dispatch, {3, 0x10000, 0x10000, 10, 30})), 0x10000) << "at the target";
  EXPECT_EQ(next_random, 1u) << "no draw once at the target";
}

TEST_F(LightTest, SetLightStatusSwitchesOnlyOnAChange) {
  int32_t on = make_light(steady(1, {10, 10, 10, 10, 10, 10}));
  int32_t off = make_light(steady(0, {10, 10, 10, 10, 10, 10}));
  EXPECT_EQ(call(game::set_light_status, {uint32_t(on), 1}), 0u);
  EXPECT_EQ(state(on), 1);
  EXPECT_EQ(call(game::set_light_status, {uint32_t(off), 0}), 0u);
  EXPECT_TRUE(switches->calls.empty());
  light(off).set(light_data::intensity, 0x777);
  EXPECT_EQ(call(game::set_light_status, {uint32_t(off), 1}), 1u);
  EXPECT_EQ(state(off), 0);
  EXPECT_EQ(light(off).get(light_data::initial_intensity), 0x777) << "switching starts from where it is";
  EXPECT_EQ(call(game::set_light_status, {uint32_t(on), 0}), 1u);
  EXPECT_EQ(state(on), 3);
  ASSERT_EQ(switches->calls.size(), 2u);
  EXPECT_EQ(switches->calls[0].r[3], 0u);  // light switches
  EXPECT_EQ(switches->calls[0].r[4], uint32_t(off));
  EXPECT_EQ(switches->calls[0].r[5], 1u);
  EXPECT_EQ(switches->calls[1].r[4], uint32_t(on));
  EXPECT_EQ(switches->calls[1].r[5], 0u);
}

TEST_F(LightTest, IndexesOutsideTheSlotsReadAsDarkAndChangeNothing) {
  int32_t i = make_light(steady(1, {10, 10, 10, 10, 10, 10}));
  std::vector<uint8_t> before = bytes(light_array, game::kLightArraySize);
  for (int32_t bad : {64, 70, -1, 32767}) {
    EXPECT_EQ(call(game::get_light_intensity, {uint32_t(bad)}), 0u) << bad;
    EXPECT_EQ(call(game::get_light_status, {uint32_t(bad)}), 0u) << bad;
    EXPECT_EQ(call(game::set_light_status, {uint32_t(bad), 1}), 0u) << bad;
    call(game::change_light_state, {uint32_t(bad), 0});
    call(game::rephase_light, {uint32_t(bad)});
  }
  EXPECT_EQ(bytes(light_array, game::kLightArraySize), before);
  EXPECT_TRUE(switches->calls.empty());
  EXPECT_EQ(call(game::get_light_intensity, {uint32_t(i)}), uint32_t(light(i).get(light_data::intensity)));
}

TEST_F(LightTest, TaggedLightsSwitchInSlotOrder) {
  pw::Light tagged = steady(0, {10, 10, 10, 10, 10, 10});
  tagged.tag = 7;
  int32_t a = make_light(tagged);
  int32_t other = make_light(steady(0, {10, 10, 10, 10, 10, 10}));
  tagged.flags = 1;
  int32_t b = make_light(tagged);  // already on
  int32_t c = make_light(tagged);
  call(game::set_light_status, {uint32_t(c), 0});
  switches->calls.clear();
  EXPECT_EQ(call(game::set_tagged_light_statuses, {7, 1}), 1u);
  EXPECT_EQ(state(a), 0);
  EXPECT_EQ(state(other), 4);
  EXPECT_EQ(state(b), 1);
  EXPECT_EQ(state(c), 0);
  ASSERT_EQ(switches->calls.size(), 2u);
  EXPECT_EQ(switches->calls[0].r[4], uint32_t(a));
  EXPECT_EQ(switches->calls[1].r[4], uint32_t(c));
  EXPECT_EQ(call(game::set_tagged_light_statuses, {7, 1}), 0u) << "nothing left to change";
  EXPECT_EQ(call(game::set_tagged_light_statuses, {9, 1}), 0u);
  // Tag 0 changes nothing, even where lights carry tag 0.
  Recorded& status = record(game::set_light_status, 1);
  EXPECT_EQ(call(game::set_tagged_light_statuses, {0, 1}), 0u);
  EXPECT_TRUE(status.calls.empty());
}

}  // namespace

}  // namespace VH_TEST_UNIT
