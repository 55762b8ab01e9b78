// The weapons in play through guest calls, tick by tick, on a small definition table built
// here: raising, firing, recovering and reloading with and without a reload animation, a
// change of weapon taken back halfway, continuous and charging weapons, the firing
// intensity; the shot's projectile count, fan and refusals; the origin of a shot from
// beyond a wall; ammunition as it is picked up.
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "game/actors/monsters.h"
#include "game/actors/weapon_play.h"
#include "game/render/shapes.h"
#include "game/sound/sound.h"
#include "game/world/mathematics.h"
#include "game/world/objects.h"
#include "support/back_edge_bound.h"
#include "support/weapon_writer.h"
#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;

// The table: one weapon per class, an automatic with a reload animation, a continuous
// one, a charging one and a fan.
enum : int16_t { kFist = 0, kPistol = 1, kRifle = 2, kFlamer = 3, kCharger = 4, kShotgun = 5 };
constexpr int16_t kPistolAmmo = 10, kRifleAmmo = 11, kFlamerAmmo = 12, kShotgunAmmo = 13;
constexpr int16_t kRifleReloadShape = 5;
constexpr int16_t kBallItem = 40, kBallWeapon = 9;  // no ball weapon in the table

std::vector<weapon_writer::Weapon> definitions() {
  using weapon_writer::Weapon;
  Weapon fist;
  fist.item_type = 0;
  fist.weapon_class = 0;
  fist.ready_ticks = 3;
  fist.trigger.rounds_per_magazine = 1;
  fist.trigger.firing_ticks = 2;
  fist.trigger.recovery_ticks = 2;

  Weapon pistol;  // a magazine weapon without a reload animation
  pistol.item_type = 1;
  pistol.weapon_class = 1;
  pistol.flags = 0x0010;
  pistol.intensity_ticks = 4;
  pistol.intensity = 0x10000;
  pistol.ready_ticks = 4;
  pistol.await_reload_ticks = 2;
  pistol.loading_ticks = 3;
  pistol.finish_loading_ticks = 2;
  pistol.trigger.rounds_per_magazine = 8;
  pistol.trigger.ammunition_type = kPistolAmmo;
  pistol.trigger.firing_ticks = 3;
  pistol.trigger.recovery_ticks = 2;
  pistol.trigger.firing_sound = 20;
  pistol.trigger.empty_sound = 21;
  pistol.trigger.reload_sound = 22;
  pistol.trigger.projectile_type = 2;
  pistol.trigger.spread = 4;
  pistol.trigger.shell_casing_type = 0;

  Weapon rifle;  // automatic, a reload animation that ejects the casing
  rifle.item_type = 2;
  rifle.weapon_class = 1;
  rifle.flags = 0x0001 | 0x0004;
  rifle.ready_ticks = 3;
  rifle.collection = 12;
  rifle.reload_shape = kRifleReloadShape;
  rifle.loading_ticks = 4;
  rifle.finish_loading_ticks = 2;
  rifle.trigger.rounds_per_magazine = 9;
  rifle.trigger.ammunition_type = kRifleAmmo;
  rifle.trigger.firing_ticks = 4;
  rifle.trigger.shell_casing_type = 1;

  Weapon flamer;  // continuous
  flamer.item_type = 3;
  flamer.weapon_class = 1;
  flamer.flags = 0x0200;
  flamer.ready_ticks = 2;
  flamer.trigger.rounds_per_magazine = 10;
  flamer.trigger.ammunition_type = kFlamerAmmo;
  flamer.trigger.firing_ticks = 2;

  Weapon charger;  // neither class, charges, a burst of 4
  charger.item_type = 4;
  charger.weapon_class = 2;
  charger.ready_ticks = 2;
  charger.trigger.rounds_per_magazine = 4;
  charger.trigger.firing_ticks = 3;
  charger.trigger.charging_ticks = 20;
  charger.trigger.charging_sound = 30;
  charger.trigger.burst = 4;

  Weapon shotgun;  // a fan of three
  shotgun.item_type = 5;
  shotgun.weapon_class = 1;
  shotgun.flags = 0x0008;
  shotgun.ready_ticks = 2;
  shotgun.trigger.rounds_per_magazine = 3;
  shotgun.trigger.ammunition_type = kShotgunAmmo;
  shotgun.trigger.firing_ticks = 2;
  shotgun.trigger.burst = 3;
  return {fist, pistol, rifle, flamer, charger, shotgun};
}

class WeaponPlayTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    block = new_global(game::kWeaponBlockSize);
    set_toc_word(28932, block);
    players = new_global(game::player_data::kSize * 8);
    guest_write32(set_toc_slot(31140, 4), players);
    guest_write16(set_toc_slot(30944, 2), 0);  // the viewed player
    physics = new_global(64);
    guest_write32(set_toc_slot(30844, 4), physics);
    store<int16_t>(physics + game::kPhysicsBallItemType, kBallItem);
    store<int16_t>(physics + game::kPhysicsBallWeaponType, kBallWeapon);

    std::vector<uint8_t> bytes = weapon_writer::write_weapons(definitions());
    defs = new_global(uint32_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) guest_write8(defs + uint32_t(i), bytes[i]);
    guest_write32(set_toc_slot(30960, 4), defs);
    guest_write16(set_toc_slot(30964, 2), uint16_t(definitions().size()));

    // Player 0, the one player, is monster 0 with map object 3; no items.
    world().set(game::world_state_data::player_count, 1);
    store<int16_t>(player(0) + 76, 0);
    store<int16_t>(player(0) + 78, 3);
    game::get_monster(0).set(game::monster_data::object, 3);
    for (int i = 0; i < 64; ++i) store<int16_t>(player(0) + 106 + 2 * i, -1);
    store<int32_t>(player(0) + 82, 0x8000);
    for (int w = 0; w < 10; ++w) store<int16_t>(slot(w), int16_t(w));
    store<int16_t>(block, -1);
    store<int16_t>(block + 2, -1);

    flags_word = new_global(4);
    log_calls({game::update_shell_casings, game::new_shell_casing, game::play_shell_casing_sound, game::new_projectile,
               game::activate_nearby_monsters, game::accelerate_monster, game::mark_weapon_display_as_dirty,
               game::stop_sound, game::object_was_just_destroyed, game::dprintf, game::select_next_best_weapon,
               game::calculate_weapon_origin_and_vector});
    log_calls({game::item_is_not_open, game::should_switch_to_weapon}, 1);
    log_calls({game::get_player_forward_velocity_scale}, 0);
    log_call(game::play_object_sound, [this](GuestContext& g) {
      pitches.push_back(load<int32_t>(game::get_object(game::s16(g.r[3])).address_of(game::map_object::sound_pitch)));
      return 0u;
    });
    // The other half of the weapon module: readying only names the wanted weapon.
    log_call(game::ready_weapon, [this](GuestContext& g) {
      store<int16_t>(block + 2, int16_t(g.r[4]));
      return 1u;
    });
    // A reload animation of 4 frames, 1 tick each, key frame 3 (the last).
    reload_animation = new_global(game::shape_animation_data::kSize + 8);
    store<int16_t>(reload_animation + 2, 4);
    store<int16_t>(reload_animation + 4, 1);
    store<int16_t>(reload_animation + 6, 3);
    log_call(game::get_shape_animation_data, [this](GuestContext&) { return reload_animation; });
  }

  uint32_t player(int p) const { return players + game::player_data::kSize * uint32_t(p); }
  uint32_t slot(int w) const { return block + 4 + 22 * uint32_t(w); }
  uint32_t trigger(int w) const { return slot(w) + 6; }
  int16_t state(int w) const { return load<int16_t>(trigger(w)); }
  int16_t ticks(int w) const { return load<int16_t>(trigger(w) + 2); }
  int16_t rounds(int w) const { return load<int16_t>(trigger(w) + 4); }
  void set_rounds(int w, int16_t n) { store<int16_t>(trigger(w) + 4, n); }
  void set_state(int w, int16_t s, int16_t t) {
    store<int16_t>(trigger(w), s);
    store<int16_t>(trigger(w) + 2, t);
  }
  void set_items(int16_t item, int16_t n) { store<int16_t>(player(0) + 106 + 2 * item, n); }
  int16_t items(int16_t item) const { return load<int16_t>(player(0) + 106 + 2 * item); }
  void hold(int w) {  // w in hand, idle
    store<int16_t>(block, int16_t(w));
    store<int16_t>(block + 2, int16_t(w));
    set_state(w, 0, 1000);
  }
  uint32_t def(int w) const { return defs + 96 * uint32_t(w); }

  void tick(uint32_t flags = 0) {
    guest_write32(flags_word, flags);
    call(game::update_player_weapons, {0, flags_word});
  }
  size_t count(const char* name) const { return calls_of(name).size(); }
  // The sounds play_object_sound was asked for, in order.
  std::vector<int16_t> sounds() const {
    std::vector<int16_t> out;
    for (const GuestContext& g : calls_of("play_object_sound")) out.push_back(int16_t(g.r[4]));
    return out;
  }

  struct Step {
    uint32_t flags;
    int16_t state, ticks;
  };
  // One tick per step, each followed by weapon w's state and ticks left.
  void run_steps(int w, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      tick(steps[i].flags);
      EXPECT_EQ(state(w), steps[i].state) << "tick " << i;
      EXPECT_EQ(ticks(w), steps[i].ticks) << "tick " << i;
    }
  }

  uint32_t block = 0, players = 0, physics = 0, defs = 0, flags_word = 0, reload_animation = 0;
  std::vector<int32_t> pitches;
};

constexpr uint32_t kTrigger = 0x00100000;


TEST_F(WeaponPlayTest, APistolRaisesFiresRecoversAndReloadsWithoutAnAnimation) {
  store<int16_t>(block + 2, kPistol);  // wanted, none in hand
  set_rounds(kPistol, 1);
  set_items(kPistolAmmo, 2);
  run_steps(kPistol,
            {{0, 1, 4}, {0, 1, 3}, {0, 1, 2}, {0, 1, 1}, {0, 0, 1000},  // raised
             {kTrigger, 5, 2}, {kTrigger, 5, 1}, {0, 6, 2},               // fired, then recovery
             {0, 6, 1}, {0, 7, 2},                                        // empty: awaiting reload
             {0, 7, 1}, {0, 8, 3}, {0, 8, 2}, {0, 8, 1}, {0, 9, 2},       // the magazine goes in
             {0, 9, 1}, {0, 0, 1000}});
  EXPECT_EQ(load<int16_t>(block), kPistol);
  EXPECT_EQ(load<uint16_t>(slot(kPistol) + 2), 0x0002);  // in hand, trigger released
  EXPECT_EQ(rounds(kPistol), 8);
  EXPECT_EQ(items(kPistolAmmo), 1);
  EXPECT_EQ(count("new_projectile"), 1u);
  EXPECT_EQ(count("new_shell_casing"), 1u);
  EXPECT_EQ(count("activate_nearby_monsters"), 1u);
  ASSERT_EQ(count("object_was_just_destroyed"), 1u);
  EXPECT_EQ(calls_of("object_was_just_destroyed")[0].r[4], uint32_t(kPistolAmmo));
  // Firing; the firing animation's key frame (no sound of its own); the magazine.
  EXPECT_EQ(sounds(), (std::vector<int16_t>{20, -1, 22}));
  EXPECT_EQ(count("update_shell_casings"), 17u);        // every tick
  EXPECT_EQ(count("select_next_best_weapon"), 0u);
}

TEST_F(WeaponPlayTest, TheFiringIntensityFallsFromTheCountdownBeforeItDrops) {
  hold(kPistol);
  set_rounds(kPistol, 3);
  tick(kTrigger);
  EXPECT_EQ(load<int16_t>(player(0) + 80), 4);
  std::vector<int32_t> seen;
  for (int i = 0; i < 5; ++i) {
    tick();
    seen.push_back(load<int32_t>(player(0) + 82));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0x10000, 0xE000, 0xC000, 0xA000, 0xA000}));
  EXPECT_EQ(load<int16_t>(player(0) + 80), 0);
}

TEST_F(WeaponPlayTest, ReloadAnimationLoadsAtItsKeyFrameAndHoldsTheLastFrame) {
  hold(kRifle);
  set_rounds(kRifle, 0);
  set_items(kRifleAmmo, 1);
  log_calls({game::get_item_kind}, 1);  // ammunition
  call(game::process_new_item_for_reloading, {0, uint32_t(kRifleAmmo)});
  // No awaiting ticks: straight into loading.
  EXPECT_EQ(state(kRifle), 8);
  EXPECT_EQ(ticks(kRifle), 4);
  std::vector<uint16_t> sequence;
  for (int i = 0; i < 4; ++i) {
    tick();
    sequence.push_back(load<uint16_t>(trigger(kRifle) + 14));
  }
  // Frames 1, 2, 3 (key, last), then 3 again: the key-frame step repeats while held there.
  EXPECT_EQ(sequence, (std::vector<uint16_t>{0x1000, 0x2000, 0x3000, 0x3000}));
  EXPECT_EQ(count("new_shell_casing"), 2u);
  EXPECT_EQ(calls_of("new_shell_casing")[0].r[4], 1u);
  EXPECT_EQ(calls_of("get_shape_animation_data")[0].r[3], (12u << 10) | uint32_t(kRifleReloadShape));
  EXPECT_EQ(state(kRifle), 9);
  EXPECT_EQ(rounds(kRifle), 9);
  EXPECT_EQ(items(kRifleAmmo), 0);  // the last item leaves a count of 0
  tick();
  tick();
  EXPECT_EQ(state(kRifle), 0);
}

TEST_F(WeaponPlayTest, AmmunitionPickedUpWhileRaisingReloadsWhenTheRaiseEnds) {
  store<int16_t>(block, kRifle);
  store<int16_t>(block + 2, kRifle);
  set_state(kRifle, 1, 2);
  set_items(kRifleAmmo, 1);
  log_calls({game::get_item_kind}, 1);
  call(game::process_new_item_for_reloading, {0, uint32_t(kRifleAmmo)});
  EXPECT_EQ(state(kRifle), 1);
  tick();
  EXPECT_EQ(state(kRifle), 1);
  tick();
  EXPECT_EQ(state(kRifle), 8);  // check_reload at the end of the raise
  EXPECT_EQ(ticks(kRifle), 4);
}

TEST_F(WeaponPlayTest, AChangeWhileRaisingLowersForAsLongAsItRaisedAndCanBeTakenBack) {
  store<int16_t>(block + 2, kPistol);
  set_rounds(kPistol, 8);
  tick();  // raising, 4 ticks
  tick();
  tick();
  EXPECT_EQ(ticks(kPistol), 2);
  store<int16_t>(block + 2, kFist);
  tick();  // one tick more raised (3 in all), then the change: 3 ticks down
  EXPECT_EQ(state(kPistol), 2);
  EXPECT_EQ(ticks(kPistol), 3);
  tick();
  EXPECT_EQ(ticks(kPistol), 3 - 1);
  store<int16_t>(block + 2, kPistol);  // taken back: up from there
  tick();
  EXPECT_EQ(state(kPistol), 1);
  EXPECT_EQ(ticks(kPistol), 4 - 1);
  // Changed again, and lowered all the way: the fist comes up and the pistol is put away.
  store<int16_t>(block + 2, kFist);
  tick();
  EXPECT_EQ(state(kPistol), 2);
  EXPECT_EQ(ticks(kPistol), 4 - 2);
  tick();
  tick();
  EXPECT_EQ(load<int16_t>(block), kFist);
  EXPECT_EQ(state(kFist), 1);
  EXPECT_EQ(ticks(kFist), 3);
  EXPECT_EQ(load<uint16_t>(slot(kFist) + 2), 0x0002);
  EXPECT_EQ(state(kPistol), 0);
  EXPECT_EQ(ticks(kPistol), 1000);
  EXPECT_EQ(load<uint16_t>(slot(kPistol) + 2), 0);
}

TEST_F(WeaponPlayTest, WeaponNumberKeysReadyOnlyWeaponsThatExist) {
  hold(kFist);
  set_rounds(kFist, 1);
  tick(uint32_t(kPistol + 1) << 24);
  EXPECT_EQ(load<int16_t>(block + 2), kPistol);
  tick(uint32_t(7) << 24);  // weapon type 6: past the six definitions
  EXPECT_EQ(count("ready_weapon"), 1u);
  store<int16_t>(physics + game::kPhysicsBallWeaponType, kShotgun);
  hold(kShotgun);  // nothing else while the ball is in hand
  tick(uint32_t(kFist + 1) << 24);
  EXPECT_EQ(count("ready_weapon"), 1u);
}

TEST_F(WeaponPlayTest, AContinuousWeaponFiresWhileHeldAndKeepsItsRounds) {
  hold(kFlamer);
  set_rounds(kFlamer, 5);
  for (int i = 0; i < 6; ++i) tick(kTrigger);
  EXPECT_EQ(count("new_projectile"), 3u);  // every other tick: 2 firing ticks each
  EXPECT_EQ(rounds(kFlamer), 5);
  EXPECT_EQ(state(kFlamer), 5);
  tick();
  tick();
  EXPECT_EQ(state(kFlamer), 0);
  EXPECT_EQ(count("new_projectile"), 3u);
}

TEST_F(WeaponPlayTest, AnEmptyMagazineWeaponWithoutAmmunitionGivesWay) {
  hold(kPistol);
  set_rounds(kPistol, 1);
  tick(kTrigger);
  tick();
  tick();  // recovery
  tick();
  tick();  // idle, empty, no ammunition
  EXPECT_EQ(state(kPistol), 0);
  EXPECT_EQ(count("select_next_best_weapon"), 1u);
  // A weapon that needs none gets its round back instead.
  hold(kFist);
  set_rounds(kFist, 0);
  call(game::check_reload, {0});
  EXPECT_EQ(rounds(kFist), 1);
}

TEST_F(WeaponPlayTest, ChargingFiresAboveNineTenthsAndDropsBelow) {
  hold(kCharger);
  set_rounds(kCharger, 4);
  tick(kTrigger);
  EXPECT_EQ(state(kCharger), 3);
  ASSERT_EQ(sounds().size(), 1u);
  EXPECT_EQ(sounds()[0], 30);
  for (int i = 0; i < 18; ++i) tick(kTrigger);
  EXPECT_EQ(ticks(kCharger), 1);
  // Released with 19 of 20 ticks spent: 0.95 of a charge, 3 of the burst of 4.
  tick();
  EXPECT_EQ(state(kCharger), 5);
  EXPECT_EQ(count("new_projectile"), 3u);

  hold(kCharger);
  tick(kTrigger);
  for (int i = 0; i < 10; ++i) tick(kTrigger);
  tick();  // half a charge: dropped
  EXPECT_EQ(state(kCharger), 0);
  ASSERT_EQ(count("stop_sound"), 1u);
  EXPECT_EQ(calls_of("stop_sound")[0].r[3], 3u);  // the player's map object
  EXPECT_EQ(calls_of("stop_sound")[0].r[4], 30u);

  // The player's flags keep a full charge through a release; held past the charge it stays
  // charged.
  hold(kCharger);
  set_state(kCharger, 4, 1800);
  store<uint16_t>(player(0) + 2, 0x0002);
  tick();
  EXPECT_EQ(state(kCharger), 4);
  EXPECT_EQ(count("new_projectile"), 3u);
}

struct ShotCase {
  const char* what;
  uint16_t flags;
  int16_t burst, rounds;
  size_t projectiles;
  int16_t rounds_after, shots_after;
};

TEST_F(WeaponPlayTest, AShotLaunchesAsManyProjectilesAsTheBurstAndRoundsAllow) {
  const ShotCase cases[] = {
      {"a burst of 5 with 3 rounds", 0, 5, 3, 3, 0, 3},
      {"the whole magazine, 3 rounds of 5", 0x0800, 5, 3, 15, 0, 3},
      {"one", 0, 0, 3, 1, 2, 1},
  };
  for (const ShotCase& k : cases) {
    calls.clear();
    hold(kPistol);
    store<uint16_t>(def(kPistol) + 4, k.flags);
    store<int16_t>(def(kPistol) + 60 + 34, k.burst);
    set_rounds(kPistol, k.rounds);
    store<int16_t>(trigger(kPistol) + 6, 0);
    call(game::fire_weapon, {0, 0x10000, 0});
    EXPECT_EQ(count("new_projectile"), k.projectiles) << k.what;
    EXPECT_EQ(rounds(kPistol), k.rounds_after) << k.what;
    EXPECT_EQ(load<int16_t>(trigger(kPistol) + 6), k.shots_after) << k.what;
    EXPECT_EQ(state(kPistol), 5) << k.what;
    EXPECT_EQ(ticks(kPistol), 3) << k.what;
    EXPECT_EQ(count("calculate_weapon_origin_and_vector"), 1u) << k.what;
  }
  // The projectile's arguments: type, spread, owner, quarry; the damage scale, the count
  // left and the speed from the caller's parameter area.
  const GuestContext g = calls_of("new_projectile")[0];
  EXPECT_EQ(int16_t(g.r[6]), 4);
  EXPECT_EQ(int16_t(g.r[7]), 2);
  EXPECT_EQ(int16_t(g.r[8]), 0);
  EXPECT_EQ(int16_t(g.r[10]), -1);
  EXPECT_EQ(load<int32_t>(g.r[1] + 56), 0x10000);
  EXPECT_EQ(load<int16_t>(g.r[1] + 62), -1);
  EXPECT_EQ(load<int16_t>(g.r[1] + 66), -1);
}

TEST_F(WeaponPlayTest, ANegativeBurstLaunchesNothingAndAShotNoMoreThanTheWorldHolds) {
  struct Case {
    const char* what;
    int16_t weapon;
    uint16_t flags;
    int16_t burst, rounds;
    size_t projectiles;
    int16_t rounds_after;
  };
  const Case cases[] = {
      {"a burst of 0 (one)", kPistol, 0, 0, 3, 1, 2},
      {"a burst of -1", kPistol, 0, -1, 3, 0, 3},
      {"a burst of -2", kPistol, 0, -2, 3, 0, 3},
      {"the whole magazine, a burst of -1", kPistol, 0x0800, -1, 3, 0, 3},
      {"a full charge, a burst of -1", kCharger, 0, -1, 4, 0, 4},
      {"the whole magazine, 32767 rounds of 32767", kPistol, 0x0800, 32767, 32767, game::kMaximumProjectiles, 0},
  };
  BackEdgeBound bound;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    calls.clear();
    hold(k.weapon);
    store<uint16_t>(def(k.weapon) + 4, k.flags);
    store<int16_t>(def(k.weapon) + 60 + 34, k.burst);
    set_rounds(k.weapon, k.rounds);
    if (!bound.ends([&] { call(game::fire_weapon, {0, 0x10000, 0}); })) {
      ADD_FAILURE() << "the shot went on";
      continue;
    }
    EXPECT_EQ(count("new_projectile"), k.projectiles);
    EXPECT_EQ(rounds(k.weapon), k.rounds_after);
    EXPECT_EQ(state(k.weapon), 5);  // the shot is made, whatever it launched
  }
}

TEST_F(WeaponPlayTest, AFanGivesEachProjectileItsOwnOriginAndAngle) {
  hold(kShotgun);
  set_rounds(kShotgun, 3);
  call(game::fire_weapon, {0, 0x10000, 1});
  std::vector<GuestContext> origins = calls_of("calculate_weapon_origin_and_vector");
  ASSERT_EQ(origins.size(), 3u);
  const int16_t expected[3][2] = {{2, 1}, {-2, 1}, {0, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(int16_t(origins[size_t(i)].r[7]), expected[i][0]) << i;
    EXPECT_EQ(int16_t(origins[size_t(i)].r[8]), expected[i][1]) << i;
  }
  ASSERT_EQ(count("new_projectile"), 3u);
  EXPECT_EQ(int16_t(calls_of("new_projectile")[0].r[6]), 30);  // discharged: the wider spread
}

TEST_F(WeaponPlayTest, NoShotUnderALiquidAndAnEmptyClickStillWakesMonsters) {
  hold(kPistol);
  set_rounds(kPistol, 3);
  store<uint16_t>(player(0) + 348, 0x0800);
  call(game::fire_weapon, {0, 0x10000, 0});
  EXPECT_EQ(count("new_projectile"), 0u);
  EXPECT_EQ(count("activate_nearby_monsters"), 0u);
  EXPECT_EQ(state(kPistol), 0);
  EXPECT_EQ(sounds(), (std::vector<int16_t>{-1}));
  store<uint16_t>(def(kPistol) + 4, 0x0100);  // this one fires under a liquid
  call(game::fire_weapon, {0, 0x10000, 0});
  EXPECT_EQ(count("new_projectile"), 1u);
  store<uint16_t>(player(0) + 348, 0);

  for (uint16_t silent : {uint16_t(0), uint16_t(0x0400)}) {
    calls.clear();
    hold(kPistol);
    store<uint16_t>(def(kPistol) + 4, silent);
    set_rounds(kPistol, 0);
    call(game::fire_weapon, {0, 0x10000, 0});
    EXPECT_EQ(count("activate_nearby_monsters"), silent ? 0u : 1u);
    EXPECT_EQ(sounds(), (std::vector<int16_t>{21}));
    EXPECT_EQ(state(kPistol), 0);
    EXPECT_EQ(count("new_projectile"), 0u);
  }
  // The sound plays at the given pitch; the object's own comes back.
  EXPECT_EQ(pitches.back(), 0x10000);
  EXPECT_EQ(load<int32_t>(game::get_object(3).address_of(game::map_object::sound_pitch)), 0);
}

TEST_F(WeaponPlayTest, AChargedBurstThatTruncatesToNoneStillEntersTheFiringState) {
  hold(kCharger);
  set_rounds(kCharger, 4);
  call(game::fire_weapon, {0, 0x3FFF, 0});  // 4 x 0.25 less a little: 0
  EXPECT_EQ(count("new_projectile"), 0u);
  EXPECT_EQ(state(kCharger), 5);
  EXPECT_EQ(ticks(kCharger), 3);
}

// The 512-entry tables of magnitude 1024 behind their variables.
void install_trig(uint32_t sine_var, uint32_t cosine_var, uint32_t sine, uint32_t cosine) {
  for (int a = 0; a < 512; ++a) {
    double r = 2 * std::numbers::pi * a / 512;
    store<int32_t>(sine + 4 * uint32_t(a), int32_t(std::lround(1024 * std::sin(r))));
    store<int32_t>(cosine + 4 * uint32_t(a), int32_t(std::lround(1024 * std::cos(r))));
  }
  store<uint32_t>(sine_var, sine);
  store<uint32_t>(cosine_var, cosine);
}

TEST_F(WeaponPlayTest, AShotFromBeyondAWallStartsBesideTheFeetAndKeepsItsAim) {
  install_trig(set_toc_slot(30800, 4), set_toc_slot(30812, 4), new_global(2048), new_global(2048));
  stand_in(game::calculate_weapon_origin_and_vector, nullptr);
  hold(kPistol);
  store<int16_t>(player(0) + 42, 1000);  // feet
  store<int16_t>(player(0) + 44, 1000);
  store<int16_t>(player(0) + 46, 0);
  store<int16_t>(player(0) + 48, 1000);  // eye
  store<int16_t>(player(0) + 50, 1000);
  store<int16_t>(player(0) + 52, 100);
  game::get_object(3).set(game::map_object::polygon, 2);
  uint32_t endpoints = new_global(16 * 8), lines = new_global(32 * 4);
  game::endpoints.set(endpoints);
  game::lines.set(lines);
  world().set(game::world_state_data::endpoint_count, 8);
  world().set(game::world_state_data::line_count, 4);
  store<int16_t>(lines + 32 * 3, 5);
  store<int16_t>(lines + 32 * 3 + 2, 6);

  int polygon_calls = 0;
  log_call(game::find_new_object_polygon, [&](GuestContext&) { return ++polygon_calls == 1 ? 0xFFFFFFFFu : 7u; });
  log_call(game::find_line_crossed_leaving_polygon, [](GuestContext& g) { return int16_t(g.r[3]) == 2 ? 3u : 0xFFFFFFFFu; });
  log_call(game::find_adjacent_polygon, [](GuestContext&) { return 0xFFFFFFFFu; });
  log_call(game::find_line_intersection, [](GuestContext& g) {  // the wall 300 ahead
    store<int16_t>(g.r[7], 1300);
    store<int16_t>(g.r[7] + 2, 1000);
    store<int16_t>(g.r[7] + 4, 0);
    return 0u;
  });
  uint32_t out = new_global(16);
  call(game::calculate_weapon_origin_and_vector, {0, out, out + 6, out + 12, 0, 0});
  EXPECT_EQ(load<int16_t>(out), 1000);  // the feet, 250 to the side
  EXPECT_EQ(load<int16_t>(out + 2), 1250);
  EXPECT_EQ(load<int16_t>(out + 4), 0);
  EXPECT_EQ(load<int16_t>(out + 6), 512);  // the aim of the unmoved origin
  EXPECT_EQ(load<int16_t>(out + 8), 0);
  EXPECT_EQ(load<int16_t>(out + 10), 0);
  EXPECT_EQ(load<int16_t>(out + 12), 7);
  const GuestContext wall = calls_of("find_line_intersection")[0];
  EXPECT_EQ(wall.r[3], endpoints + 16 * 5 + 6);
  EXPECT_EQ(wall.r[4], endpoints + 16 * 6 + 6);
}

TEST_F(WeaponPlayTest, APickedUpWeaponComesWithHalfToAWholeMagazineOrMore) {
  log_calls({game::get_item_kind}, 0);  // a weapon
  for (int16_t magazine : {int16_t(8), int16_t(9)}) {
    store<int16_t>(def(kPistol) + 60, magazine);
    for (uint32_t r : {0u, 4u, 0xFFFFu, 0x12345u}) {
      stand_in(game::random, [r](GuestContext& g) { g.r[3] = r; });
      call(game::process_new_item_for_reloading, {0, 1});
      EXPECT_EQ(rounds(kPistol), int16_t(4 + (r & 0xFFFF) % 5)) << magazine << " " << r;
    }
  }
  EXPECT_EQ(load<int16_t>(block + 2), kPistol);  // readied
}

TEST_F(WeaponPlayTest, TheBallLeavesTheInventoryAsItIsLowered) {
  log_call(game::get_item_kind, [](GuestContext& g) { return int16_t(g.r[3]) == 3 ? 6u : 0u; });
  hold(kFlamer);  // its item (3) is of the ball's kind
  set_items(kBallItem, 2);
  call(game::destroy_current_weapon, {0});
  EXPECT_EQ(items(kBallItem), 1);
  call(game::destroy_current_weapon, {0});
  EXPECT_EQ(items(kBallItem), -1);
}

TEST_F(WeaponPlayTest, ShapesGiveTheFiringAndReloadTimesOnce) {
  // Firing animations: 5 frames of 2 ticks, key frame 2.
  uint32_t firing = new_global(game::shape_animation_data::kSize);
  store<int16_t>(firing + 2, 5);
  store<int16_t>(firing + 4, 2);
  store<int16_t>(firing + 6, 2);
  log_call(game::get_shape_animation_data,
           [&](GuestContext& g) { return (g.r[3] & 0x3FF) == uint32_t(kRifleReloadShape) ? reload_animation : firing; });
  store<int16_t>(def(kPistol) + 64, -1);
  store<int16_t>(def(kRifle) + 64, -1);
  store<int16_t>(def(kFist) + 52, 20000);  // a 16-bit sum: 60000 reads -5536
  store<int16_t>(def(kFist) + 54, 20000);
  store<int16_t>(def(kFist) + 56, 20000);
  call(game::calculate_ticks_from_shapes);
  auto firing_and_recovery = [&](int w) { return std::pair(load<int16_t>(def(w) + 64), load<int16_t>(def(w) + 66)); };
  auto reload_ticks = [&](int w) {
    return std::vector<int16_t>{load<int16_t>(def(w) + 52), load<int16_t>(def(w) + 54), load<int16_t>(def(w) + 56)};
  };
  EXPECT_EQ(firing_and_recovery(kPistol), std::pair(int16_t(6), int16_t(4)));  // to the key frame, the rest
  EXPECT_EQ(firing_and_recovery(kRifle), std::pair(int16_t(10), int16_t(0)));  // automatic: the whole loop
  EXPECT_EQ(reload_ticks(kPistol), (std::vector<int16_t>{2, 2, 2}));            // 2 + 3 + 2 shared
  EXPECT_EQ(reload_ticks(kRifle), (std::vector<int16_t>{0, 4, 0}));             // loaded at the key frame
  EXPECT_EQ(reload_ticks(kFist), (std::vector<int16_t>{-1845, -1845, -1845}));
  // A second level: the computed firing times stay, whatever the shapes say now.
  store<int16_t>(firing + 4, 7);
  call(game::calculate_ticks_from_shapes);
  EXPECT_EQ(firing_and_recovery(kPistol), std::pair(int16_t(6), int16_t(4)));
  EXPECT_EQ(reload_ticks(kPistol), (std::vector<int16_t>{2, 2, 2}));
}

TEST_F(WeaponPlayTest, TheBallIsTakenFromTheInventoryBeforeTheNextWeaponComesUp) {
  store<int16_t>(def(kFlamer), kBallItem);  // the flamer stands for the ball here
  log_call(game::get_item_kind, [](GuestContext& g) { return int16_t(g.r[3]) == kBallItem ? 6u : 0u; });
  hold(kFlamer);
  set_rounds(kFlamer, 1);
  set_items(kBallItem, 1);
  store<int16_t>(block + 2, kFist);
  tick();  // starts lowering: 2 ticks
  tick();
  EXPECT_EQ(items(kBallItem), 1);
  tick();
  EXPECT_EQ(items(kBallItem), -1);
  EXPECT_EQ(load<int16_t>(block), kFist);
  EXPECT_EQ(state(kFist), 1);
}

TEST_F(WeaponPlayTest, TheBodyShowsIdleChargingOrFiringByTheWeaponsState) {
  uint32_t out = new_global(4);
  call(game::get_player_weapon_mode_and_type, {0, out, out + 2});  // no weapon in hand
  EXPECT_EQ(load<int16_t>(out), 0);
  EXPECT_EQ(load<int16_t>(out + 2), 0);
  hold(kRifle);
  const int16_t modes[] = {0, 0, 0, 1, 1, 2, 2, 0, 0, 0};
  for (int16_t s = 0; s < 10; ++s) {
    set_state(kRifle, s, 5);
    call(game::get_player_weapon_mode_and_type, {0, out, out + 2});
    EXPECT_EQ(load<int16_t>(out), kRifle) << s;
    EXPECT_EQ(load<int16_t>(out + 2), modes[s]) << s;
  }
  set_state(kRifle, 12, 5);
  call(game::get_player_weapon_mode_and_type, {0, out, out + 2});
  EXPECT_EQ(load<int16_t>(out + 2), -1);
  // An automatic whose trigger is held and whose last shot is 3 ticks old is still firing.
  set_state(kRifle, 0, 4);
  store<uint16_t>(slot(kRifle) + 2, 0x0001);
  store<int16_t>(trigger(kRifle) + 10, 3);
  call(game::get_player_weapon_mode_and_type, {0, out, out + 2});
  EXPECT_EQ(load<int16_t>(out + 2), 2);
  store<int16_t>(trigger(kRifle) + 10, 4);
  EXPECT_EQ(call(game::automatic_still_firing, {0}), 0u);
}

TEST_F(WeaponPlayTest, ADyingPlayersChargedWeaponGoesOffWithTheWiderSpread) {
  hold(kCharger);
  set_rounds(kCharger, 4);
  call(game::discharge_charged_weapons, {0});  // idle: nothing
  EXPECT_EQ(count("new_projectile"), 0u);
  set_state(kCharger, 4, 1800);
  call(game::discharge_charged_weapons, {0});
  ASSERT_EQ(count("new_projectile"), 4u);
  EXPECT_EQ(int16_t(calls_of("new_projectile")[0].r[6]), 30);
  EXPECT_EQ(state(kCharger), 5);
}

}  // namespace

}  // namespace VH_TEST_UNIT
