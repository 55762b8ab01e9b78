// The weapon display through guest calls: which sprites a count names, the weapon's shape,
// frame and position in every state, the flutter of a charged weapon, and the firing loop
// of an automatic weapon stepping once per drawn frame. Shapes come from a stand-in
// animation table whose frame k of shape s is the low-level shape 10 s + k.
#include <map>

#include "game/world/mathematics.h"
#include "held_weapons_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using W = game::weapon_display_information;

constexpr int16_t kFist = 0, kRifle = 1, kLauncher = 2, kMagazine = 3;

weapon_writer::Weapon magazine() {
  weapon_writer::Weapon w = weapon_writer::rifle();
  w.item_type = 5;
  w.flags = 0;
  w.idle_shape = 2;
  w.firing_shape = 3;
  w.reload_shape = -1;
  w.charging_shape = 7;
  w.charged_shape = -1;
  w.trigger.firing_ticks = 4;
  w.trigger.recovery_ticks = 6;
  return w;
}

class WeaponDisplayTest : public HeldWeaponsTest {
 protected:
  void SetUp() override {
    HeldWeaponsTest::SetUp();
    install_weapons({weapon_writer::fist(), weapon_writer::rifle(), weapon_writer::launcher(), magazine()});
    std::vector<uint8_t> casings = weapon_writer::write_shell_casings({weapon_writer::casing()});
    uint32_t c = new_global(uint32_t(casings.size()));
    for (size_t i = 0; i < casings.size(); ++i) guest_write8(c + uint32_t(i), casings[i]);
    guest_write32(set_toc_slot(30876, 4), c);
    guest_write16(set_toc_slot(30880, 2), 1);
    stand_in(game::get_shape_animation_data, [this](GuestContext& ctx) {
      descriptors.push_back(ctx.r[3]);
      ctx.r[3] = animation(int16_t(ctx.r[3] & 0x3FF));
    });
    stand_in(game::get_object_shape_and_transfer_mode, [this](GuestContext& ctx) {
      body_calls.push_back(ctx);
      store<int16_t>(ctx.r[5] + 4, 7);
      store<int32_t>(ctx.r[5] + 6, 0x1234);
    });
    stand_in(game::automatic_still_firing, [this](GuestContext& ctx) { ctx.r[3] = still_firing ? 1 : 0; });
    view_player(0);
    guest_write16(player_of(0) + 78, 33);  // the body's map object
    count = new_global(2);
    info = new_global(W::kSize);
  }
  uint32_t animation(int16_t shape) {
    auto it = animations.find(shape);
    if (it != animations.end()) return it->second;
    uint32_t a = new_global(50 + 2 * 8);
    store<int16_t>(a + 2, 4);  // frames per view
    for (int k = 0; k < 8; ++k) store<int16_t>(a + 50 + 2 * uint32_t(k), int16_t(10 * shape + k));
    animations[shape] = a;
    return a;
  }
  void hold(int16_t w, int16_t state, int16_t ticks, uint16_t sequence = 0) {
    set_current(0, w);
    set_desired(0, w);
    set_state(0, w, state, ticks);
    guest_write16(trigger_of(0, w) + 14, sequence);
  }
  void fly_casings(int n) {
    for (int i = 0; i < 4; ++i) guest_write16(casing_of(0, i) + 4, i < n ? 0x8000 : 0);
  }
  uint32_t next(int16_t at) {
    store<int16_t>(count, at);
    return call(game::get_weapon_display_information, {count, info});
  }
  int32_t vertical() const { return load<int32_t>(info + 4); }
  int32_t horizontal() const { return load<int32_t>(info + 8); }
  int16_t shape() const { return load<int16_t>(info + 2); }

  std::map<int16_t, uint32_t> animations;
  std::vector<uint32_t> descriptors;
  std::vector<GuestContext> body_calls;
  bool still_firing = false;
  uint32_t count = 0, info = 0;
};

TEST_F(WeaponDisplayTest, ACountNamesTheWeaponThenEachCasingInUse) {
  struct Case {
    const char* what;
    int16_t weapon, held;
    uint16_t slot_flags;
    int casings;
    std::vector<std::pair<int16_t, int16_t>> sprites;  // (kind, casing) per count; kind -1: none
  };
  const std::vector<Case> cases = {
      {"magazine weapon, two casings", kRifle, 1, 2, 2, {{0, 0}, {1, 0}, {1, 1}, {-1, 0}}},
      {"held twice and in hand", kFist, 2, 2, 1, {{0, 0}, {0, 0}, {1, 0}, {-1, 0}}},
      {"held twice, not in hand", kFist, 2, 0, 1, {{0, 0}, {1, 0}, {-1, 0}}},
      {"held once", kFist, 1, 2, 0, {{0, 0}, {-1, 0}}},
      {"another class ends after its casings", kLauncher, 1, 2, 1, {{0, 0}, {1, 0}, {-1, 0}}},
  };
  uint32_t out = new_global(6);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    hold(k.weapon, 0, 1000);
    set_items(0, int16_t(k.weapon == kFist ? 0 : 3), k.held);
    guest_write16(slot_of(0, k.weapon) + 2, k.slot_flags);
    fly_casings(k.casings);
    for (size_t n = 0; n < k.sprites.size(); ++n) {
      SCOPED_TRACE(n);
      store<int16_t>(out + 4, 0x55);
      uint32_t got = call(game::get_weapon_data_type_for_count, {0, uint32_t(n), out, out + 2, out + 4});
      EXPECT_EQ(load<int16_t>(out + 4), 0);
      if (k.sprites[n].first < 0) {
        EXPECT_EQ(got, 0u);
        continue;
      }
      EXPECT_EQ(got, 1u);
      EXPECT_EQ(load<int16_t>(out), k.sprites[n].first);
      EXPECT_EQ(load<int16_t>(out + 2), k.sprites[n].second);
    }
  }
}

TEST_F(WeaponDisplayTest, WithoutAWeaponThereIsNothingAndTheCountStays) {
  store<int16_t>(count, 0);
  EXPECT_EQ(call(game::get_weapon_display_information, {count, info}), 0u);
  EXPECT_EQ(load<int16_t>(count), 0);
}

TEST_F(WeaponDisplayTest, ShapeAndPositionByState) {
  // Idle 0xE000 with the bob at step phase 0: +0x800 down, no sway. 1.5 - idle = 0xA000.
  struct Case {
    int16_t weapon, state, ticks;
    int32_t vertical;
    int16_t shape;
    uint32_t answer;
  };
  const std::vector<Case> cases = {
      {kMagazine, 0, 1000, 0xE800, 2, 1},
      {kMagazine, 1, 15, 0x18800, 2, 1},  // raising: starts below the view
      {kMagazine, 1, 0, 0xE800, 2, 1},
      {kMagazine, 2, 15, 0xE000, 2, 1},   // lowering: no bob
      {kMagazine, 2, 0, 0x18000, 2, 1},   // 1.5: out of view
      {kMagazine, 3, 30, 0xE800, 7, 1},   // the charging shape
      {kMagazine, 5, 4, 0xE800, 3, 1},    // firing: the kick grows as the ticks run
      {kMagazine, 5, 1, 0xE680, 3, 1},
      {kMagazine, 6, 6, 0xE600, 3, 1},    // recovering: and falls back
      {kMagazine, 6, 3, 0xE700, 3, 1},
      {kMagazine, 7, 10, 0xE800, 2, 1},   // awaiting a reload without its animation: drops
      {kMagazine, 7, 0, 0x18800, 2, 1},
      {kMagazine, 8, 10, 0xE800, 2, 0},   // reloading: out of view, nothing drawn
      {kMagazine, 9, 10, 0x18800, 2, 1},  // finishing: rises again
      {kMagazine, 9, 5, 0x13800, 2, 1},
      {kRifle, 7, 5, 0x14000, 4, 1},      // with a reload animation: the reload shape
      {kRifle, 8, 5, 0x14000, 4, 1},
      {kRifle, 9, 5, 0x14000, 4, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "weapon " << k.weapon << " state " << k.state << " ticks " << k.ticks);
    hold(k.weapon, k.state, k.ticks);
    EXPECT_EQ(next(0), k.answer);
    EXPECT_EQ(load<int16_t>(count), 1);
    EXPECT_EQ(vertical(), k.vertical);
    EXPECT_EQ(horizontal(), 0x8000);
    EXPECT_EQ(shape(), int16_t(10 * k.shape));
    EXPECT_EQ(load<uint16_t>(info), (2 << 10) | 15);
    EXPECT_EQ(load<int16_t>(info + 12), 1);
    EXPECT_EQ(load<int16_t>(info + 14), 1);
    EXPECT_EQ(load<uint16_t>(info + 22), 0u);
  }
  // A quarter into the step cycle the bob is at its top and the sway at its right.
  guest_write32(player_of(0) + 324, 0x4000);
  hold(kMagazine, 0, 1000);
  next(0);
  EXPECT_EQ(vertical(), 0xE000 - 0x800);
  EXPECT_EQ(horizontal(), 0x8000 + 0x400);
  EXPECT_EQ(descriptors.back(), (uint32_t((2 << 10) | 15) << 10) | 2u);
}

// A step phase outside its turn (a model's step rate at its extreme, a saved game) places
// the weapon as the same phase within its turn.
TEST_F(WeaponDisplayTest, AStepPhaseOutsideItsTurnPlacesTheWeaponAsWithinIt) {
  for (auto [outside, within] : {std::pair{0x7FFFFFFF, 0xFFFF}, {INT32_MIN, 0}, {-0x4000, 0xC000},
                                 {0x14000, 0x4000}, {0x3C000, 0xC000}}) {
    SCOPED_TRACE(outside);
    hold(kMagazine, 0, 1000);
    guest_write32(player_of(0) + 324, uint32_t(within));
    next(0);
    const int32_t v = vertical(), h = horizontal();
    guest_write32(player_of(0) + 324, uint32_t(outside));
    next(0);
    EXPECT_EQ(vertical(), v);
    EXPECT_EQ(horizontal(), h);
  }
}

TEST_F(WeaponDisplayTest, OnlyTheFirstSpriteOfAFrameTakesTheBodysTransferMode) {
  hold(kFist, 0, 1000);
  set_items(0, 0, 2);
  guest_write16(slot_of(0, kFist) + 2, 2);
  EXPECT_EQ(next(0), 1u);
  ASSERT_EQ(body_calls.size(), 1u);
  EXPECT_EQ(body_calls[0].r[3], player_of(0) + 48);
  EXPECT_EQ(int16_t(body_calls[0].r[4]), 33);
  EXPECT_EQ(load<int16_t>(info + 16), 7);
  EXPECT_EQ(load<int32_t>(info + 18), 0x1234);
  std::vector<uint8_t> first(W::kSize);
  for (uint32_t i = 0; i < W::kSize; ++i) first[i] = guest_read8(info + i);

  // Count 1: the second fist, the same record; the transfer mode is left as it is.
  EXPECT_EQ(call(game::get_weapon_display_information, {count, info}), 1u);
  EXPECT_EQ(load<int16_t>(count), 2);
  EXPECT_EQ(body_calls.size(), 1u);
  for (uint32_t i = 0; i < W::kSize; ++i) EXPECT_EQ(guest_read8(info + i), first[i]) << i;
  store<int16_t>(info + 16, 99);
  next(1);
  EXPECT_EQ(load<int16_t>(info + 16), 99);
}

TEST_F(WeaponDisplayTest, TheAutomaticLoopStepsOncePerDrawnFrameAndDrawsTheFrameBefore) {
  hold(kRifle, 5, 1, 0x2000);  // firing, frame 2 of 4
  next(0);
  EXPECT_EQ(shape(), 32);
  EXPECT_EQ(guest_read16(trigger_of(0, kRifle) + 14), 0x3000u);
  next(0);
  EXPECT_EQ(shape(), 33);
  EXPECT_EQ(guest_read16(trigger_of(0, kRifle) + 14), 0u);  // past the last frame: the first
  // At rest while still firing: the firing shape goes on looping.
  hold(kRifle, 0, 4, 0x1000);
  still_firing = true;
  next(0);
  EXPECT_EQ(shape(), 31);
  EXPECT_EQ(guest_read16(trigger_of(0, kRifle) + 14), 0x2000u);
  // No longer firing: the idle shape and the loop starts over.
  still_firing = false;
  next(0);
  EXPECT_EQ(shape(), 20);
  EXPECT_EQ(guest_read16(trigger_of(0, kRifle) + 14), 0u);
  // Raising steps nothing.
  hold(kRifle, 1, 3, 0x1000);
  next(0);
  EXPECT_EQ(guest_read16(trigger_of(0, kRifle) + 14), 0x1000u);
}

TEST_F(WeaponDisplayTest, TheFlutterDrawsOnTheCLibraryGeneratorOnly) {
  std::vector<uint32_t> draws{100, 7};
  size_t drawn = 0;
  stand_in(game::rand, [&](GuestContext& c) { c.r[3] = draws[drawn++ % draws.size()]; });
  uint32_t pos = new_global(8);
  struct Case {
    int32_t amount, dv, dh;
  };
  // 1.0: 100 mod 4096 - 2048 and 7 mod 1024 - 512; a negative amount moves sideways only,
  // the remainder keeping the sign of the dividend and half the negative range added back.
  for (const Case& k : {Case{0x10000, 100 - 2048, 7 - 512}, Case{-0x10000, 0, 100 + 512}, Case{0x30, 0, 0}}) {
    SCOPED_TRACE(k.amount);
    drawn = 0;
    store<int32_t>(pos, 0x8000);
    store<int32_t>(pos + 4, 0x8000);
    call(game::add_random_flutter, {uint32_t(k.amount), pos, pos + 4});
    EXPECT_EQ(load<int32_t>(pos), 0x8000 + k.dv);
    EXPECT_EQ(load<int32_t>(pos + 4), 0x8000 + k.dh);
  }
  // A charged weapon shakes each frame; the replayable sequence stays where it was.
  set_toc_half(28928, 0x4321);
  hold(kMagazine, 4, 1800);
  drawn = 0;
  next(0);
  EXPECT_EQ(vertical(), 0xE800 + 100 - 2048);
  EXPECT_EQ(horizontal(), 0x8000 + 7 - 512);
  EXPECT_EQ(shape(), 20);  // no charged shape: the idle one
  EXPECT_EQ(guest_read16(toc_address(28928)), 0x4321u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
