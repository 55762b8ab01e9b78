// Damage to players: scaling by the dealer, invincibility, stuns, armour with its
// pass-through, killing blows, the network tallies, the accumulator, and the hit's sound,
// fade and display marks, through the real damage calculation and angle normalisation.
#include "player_life_fixture.h"

namespace VH_TEST_UNIT {

using game::player_data;

namespace {

struct PlayerDamageTest : PlayerLifeTest {
  void SetUp() override {
    PlayerLifeTest::SetUp();
    make_players(2);
    log_calls({game::play_object_sound, game::player_killed_player, game::process_player_powerup, game::start_fade,
               game::mark_armor_display_as_dirty, game::mark_health_display_as_dirty});
    // kill_player marks the player dead, as the real one does.
    log_call(game::kill_player, [this](GuestContext& c) {
      game::Ref<player_data> p = player(game::s16(c.r[3]));
      p.set(player_data::flags, uint16_t(p.get(player_data::flags) | game::kPlayerIsDead));
      return 0u;
    });
  }
  void hit(int victim, int16_t aggressor, uint32_t definition) {
    call(game::damage_player, {uint32_t(10 + victim), uint32_t(int32_t(aggressor)), 0xFFFFFFFFu, definition});
  }
  int16_t energy(int i) { return player(i).get(player_data::energy); }
  int16_t armor(int i) { return player(i).get(player_data::armor); }
  std::vector<int32_t> sounds() {
    std::vector<int32_t> out;
    for (const GuestContext& c : calls_of("play_object_sound")) out.push_back(game::s16(c.r[4]));
    return out;
  }
  std::vector<int32_t> fades() {
    std::vector<int32_t> out;
    for (const GuestContext& c : calls_of("start_fade")) out.push_back(game::s16(c.r[3]));
    return out;
  }
};

TEST_F(PlayerDamageTest, ArmourAbsorbsAndPassesPartOfItThrough) {
  struct Case {
    int16_t type, armor, amount, threshold, energy_after, armor_after;
  } cases[] = {
      {7, 50, 20, 10, 150 - 11, 40},   // absorbed 10, used 20 %: 10 + 10 x 10 / 100
      {7, 5, 40, 10, 150 - 38, 3},     // absorbed 2, used 40 %: 38 + 30 x 2 / 100
      {7, 50, 20, 100, 150 - 10, 40},  // nothing passes a threshold of 100 %
      {7, 100, 30, 10, 150 - 6, 70},   // armour 100 takes it all, then 20 x 30 / 100 passes
      {7, 100, 120, 10, 150 - 108, 0},  // used up: 100 %, 90 x 120 / 100
      {7, 0, 20, 10, 150 - 20, 0},
      {15, 50, 20, 10, 150 - 20, 50},  // drowning ignores armour
      {11, 30, 20, 10, 150, 10},       // armour only
      {11, 10, 20, 10, 150, 0},
  };
  for (const Case& c : cases) {
    player(0).set(player_data::energy, 150);
    player(0).set(player_data::armor, c.armor);
    game::armor_pass_through_threshold.set(c.threshold);
    hit(0, -1, damage(c.type, c.amount));
    EXPECT_EQ(energy(0), c.energy_after) << c.type << " " << c.armor << " " << c.amount;
    EXPECT_EQ(armor(0), c.armor_after) << c.type << " " << c.armor << " " << c.amount;
  }
  EXPECT_TRUE(calls_of("kill_player").empty());
}

TEST_F(PlayerDamageTest, HitsSoundFadeAndMarkTheDisplays) {
  player(0).set(player_data::armor, 50);
  hit(0, -1, damage(0, 30));  // type 0 fades one step further above its threshold of 25
  std::vector<std::string> expected = {"mark_armor_display_as_dirty", "play_object_sound", "start_fade",
                                       "mark_health_display_as_dirty"};
  EXPECT_EQ(call_names(), expected);
  EXPECT_EQ(sounds(), std::vector<int32_t>{100});
  EXPECT_EQ(calls_of("play_object_sound")[0].r[3], 20u);  // at the player's object
  EXPECT_EQ(fades(), std::vector<int32_t>{20});           // 15 after armour, 18 with the pass-through
  calls.clear();
  player(0).set(player_data::armor, 0);
  hit(0, -1, damage(0, 30));
  EXPECT_EQ(fades(), std::vector<int32_t>{21});
  // Another player's hit is heard but neither fades this screen nor marks its displays.
  calls.clear();
  hit(1, -1, damage(0, 30));
  EXPECT_EQ(call_names(), std::vector<std::string>{"play_object_sound"});
  EXPECT_EQ(calls_of("play_object_sound")[0].r[3], 21u);
}

TEST_F(PlayerDamageTest, AnInvinciblePlayerTakesTheTypeFiveResponse) {
  player(0).set(player_data::invincibility_duration, 5);
  player(0).set(player_data::armor, 40);
  hit(0, -1, damage(7, 500));
  EXPECT_EQ(energy(0), 150);
  EXPECT_EQ(armor(0), 40);
  EXPECT_EQ(sounds(), std::vector<int32_t>{105});
  EXPECT_EQ(fades(), std::vector<int32_t>{30});
  EXPECT_EQ(calls_of("mark_armor_display_as_dirty").size(), 0u);
}

TEST_F(PlayerDamageTest, KillingBlowsChooseTheDyingAction) {
  struct Case {
    int16_t type, amount;
    int32_t death_sound, action;
  } cases[] = {
      {7, 75, 207, 7},  // exactly half the maximum energy: soft
      {7, 76, 207, 6},  // one more: hard
      {3, 75, 203, 9},  // the record's own action
      {13, 75, -1, 7},  // no record for the type: no sound, by the size
      {13, 76, -1, 6},
  };
  for (const Case& c : cases) {
    calls.clear();
    player(0).set(player_data::flags, 0);
    player(0).set(player_data::energy, c.amount);
    player(0).set(player_data::armor, 0);
    player(0).set(player_data::monster_kills_taken, 0);
    hit(0, -1, damage(c.type, c.amount));
    ASSERT_EQ(calls_of("kill_player").size(), 1u) << c.type;
    EXPECT_EQ(calls_of("kill_player")[0].r[3], 0u);
    EXPECT_EQ(game::s16(calls_of("kill_player")[0].r[4]), c.action) << c.type << " " << c.amount;
    std::vector<int32_t> death = c.death_sound == -1 ? std::vector<int32_t>{} : std::vector<int32_t>{c.death_sound};
    EXPECT_EQ(sounds(), death) << "a killed player makes no hit sound";
    if (c.death_sound != -1) {
      EXPECT_EQ(call_names()[0], "play_object_sound") << "the death sound comes first";
    }
    EXPECT_EQ(energy(0), 0);
    EXPECT_EQ(player(0).get(player_data::monster_kills_taken), 1);
    if (c.type == 13) {
      EXPECT_TRUE(fades().empty());
    }
  }
}

TEST_F(PlayerDamageTest, AKilledPlayerGetsNoFurtherTalliesAndTypeTenCannotKill) {
  player(0).set(player_data::energy, 10);
  player(0).set(player_data::armor, 30);
  hit(0, -1, damage(10, 40));  // armour 30 absorbs 12, 31 get through
  EXPECT_EQ(energy(0), 0);
  EXPECT_EQ(armor(0), 18);  // a blow that cannot kill leaves the armour
  EXPECT_TRUE(calls_of("kill_player").empty());
  hit(0, 11, damage(7, 5));  // the next hit of another type kills (4 after armour)
  EXPECT_EQ(calls_of("kill_player").size(), 1u);
  EXPECT_EQ(armor(0), 0);
  calls.clear();
  hit(0, 11, damage(7, 5));  // dead already: no death, no tally, no sound
  EXPECT_TRUE(calls_of("kill_player").empty());
  EXPECT_TRUE(sounds().empty());
  EXPECT_EQ(player(1).get(player_data::player_damage_given), 4);
}

TEST_F(PlayerDamageTest, PlayersTallyDamageAndKillsInANetworkGame) {
  game::game_is_networked.set(1);
  hit(0, 11, damage(4, 20));  // type 4 between players doubles
  EXPECT_EQ(energy(0), 110);
  EXPECT_EQ(game::load<int32_t>(player(0).address + 356 + 6), 40);
  EXPECT_EQ(player(1).get(player_data::player_damage_given), 40);
  hit(0, 11, damage(0, 300));  // type 0 halves: 150 kills
  EXPECT_EQ(energy(0), 0);
  ASSERT_EQ(calls_of("player_killed_player").size(), 1u);
  EXPECT_EQ(calls_of("player_killed_player")[0].r[3], 0u);
  EXPECT_EQ(calls_of("player_killed_player")[0].r[4], 1u);
  EXPECT_EQ(game::load<int16_t>(player(0).address + 360 + 6), 1);
  EXPECT_EQ(player(1).get(player_data::players_killed), 1);
  EXPECT_EQ(player(0).get(player_data::monster_kills_taken), 0);

  // A suicide: counted in the player's own entry, not as a kill of his.
  player(1).set(player_data::energy, 10);
  hit(1, 11, damage(7, 30));
  EXPECT_EQ(game::load<int16_t>(player(1).address + 360 + 6), 1);
  EXPECT_EQ(game::load<int32_t>(player(1).address + 356 + 6), 30);
  EXPECT_EQ(player(1).get(player_data::players_killed), 1);  // unchanged
}

// A monster of the players' type that is no player's body (the answer of
// monster_index_to_player_index is then the player count) deals its damage as a monster:
// no tally or kill goes to the record past the players in the game.
TEST_F(PlayerDamageTest, ABodyOfNoPlayerCreditsNoPlayerSlot) {
  make_monster(30, 0);  // the players' type, but neither player's body
  // Record 2, past the two players, read as bytes of the array.
  const uint32_t slot_two = game::players.get() + 2 * player_data::kSize;
  auto damage_given_by_two = [&] { return game::load<int32_t>(slot_two + player_data::player_damage_given.offset); };
  auto killed_by_two = [&] { return game::load<int16_t>(slot_two + player_data::players_killed.offset); };
  hit(0, 30, damage(7, 40));  // a player's type: not halved
  EXPECT_EQ(energy(0), 110);
  EXPECT_EQ(player(0).get(player_data::monster_damage_taken), 40);
  EXPECT_EQ(game::load<int32_t>(player(0).address + 356 + 2 * 6), 0) << "player 0's tally of player 2";
  EXPECT_EQ(damage_given_by_two(), 0);
  hit(0, 30, damage(7, 200));  // the killing blow
  EXPECT_EQ(calls_of("kill_player").size(), 1u);
  EXPECT_TRUE(calls_of("player_killed_player").empty());
  EXPECT_EQ(player(0).get(player_data::monster_kills_taken), 1);
  EXPECT_EQ(player(0).get(player_data::monster_damage_taken), 240);
  EXPECT_EQ(game::load<int16_t>(player(0).address + 360 + 2 * 6), 0) << "player 0's kills by player 2";
  EXPECT_EQ(damage_given_by_two(), 0);
  EXPECT_EQ(killed_by_two(), 0);
}

TEST_F(PlayerDamageTest, MonstersHitHalfAsHardAndStunOnceTheAccumulatorReachesTheEnergy) {
  make_monster(30, 3);
  hit(0, 30, damage(7, 40));
  EXPECT_EQ(energy(0), 130);
  EXPECT_EQ(player(0).get(player_data::monster_damage_taken), 20);
  // Type 2 from a monster: an eighth, and 8 x that into the body's accumulator.
  hit(0, 30, damage(2, 80));
  EXPECT_EQ(energy(0), 120);
  EXPECT_EQ(body(0).get(game::monster_data::freeze), 80);
  EXPECT_EQ(player(0).get(player_data::stun_ticks), 0);
  calls.clear();
  hit(0, 30, damage(2, 80));  // 160 reaches the energy of 120
  EXPECT_EQ(player(0).get(player_data::stun_ticks), 60);
  EXPECT_EQ(body(0).get(game::monster_data::freeze), 0);
  EXPECT_EQ(energy(0), 110);
  EXPECT_EQ(sounds(), std::vector<int32_t>{302});
  calls.clear();
  hit(0, 30, damage(2, 80));  // while stunned the hit does nothing
  EXPECT_EQ(energy(0), 110);
  EXPECT_EQ(sounds(), std::vector<int32_t>{102});
  EXPECT_TRUE(calls_of("mark_health_display_as_dirty").empty());
}

TEST_F(PlayerDamageTest, HeadOnHitsOfTypeTwelveStun) {
  struct Case {
    int16_t aggressor_facing;
    bool stuns;
  } cases[] = {{256, true}, {254, true}, {258, true}, {253, false}, {259, false}, {256 + 512, true}};
  for (const Case& c : cases) {
    calls.clear();
    player(0).set(player_data::pitch_stun_ticks, 0);
    player(0).set(player_data::facing, 100);
    make_monster(30, 3, int16_t(c.aggressor_facing + 100));
    hit(0, 30, damage(12, 10));
    EXPECT_EQ(player(0).get(player_data::pitch_stun_ticks), c.stuns ? 60 : 0) << c.aggressor_facing;
    EXPECT_EQ(sounds(), std::vector<int32_t>{c.stuns ? 312 : 112}) << c.aggressor_facing;
  }
  // Without an aggressor nobody faces the player.
  calls.clear();
  player(0).set(player_data::pitch_stun_ticks, 0);
  hit(0, -1, damage(12, 10));
  EXPECT_EQ(player(0).get(player_data::pitch_stun_ticks), 0);
  EXPECT_EQ(sounds(), std::vector<int32_t>{112});
}

TEST_F(PlayerDamageTest, AccumulatingDamageStartsExtravisionPastFifty) {
  hit(0, -1, damage(7, 30, game::kDamageAccumulates));
  EXPECT_EQ(player(0).get(player_data::flagged_damage), 30);
  EXPECT_TRUE(calls_of("process_player_powerup").empty());
  player(0).set(player_data::armor, 100);  // the raw amount counts, not what armour leaves
  hit(0, -1, damage(7, 21, game::kDamageAccumulates));
  EXPECT_EQ(player(0).get(player_data::flagged_damage), 51);
  EXPECT_TRUE(player(0).get(player_data::flags) & game::kPlayerFlaggedDamage);
  ASSERT_EQ(calls_of("process_player_powerup").size(), 1u);
  EXPECT_EQ(calls_of("process_player_powerup")[0].r[4], 8u);
  hit(0, -1, damage(7, 21, game::kDamageAccumulates));  // not while the flag is set
  EXPECT_EQ(player(0).get(player_data::flagged_damage), 51);
  hit(0, -1, damage(-1, 21));  // no damage at all
  EXPECT_EQ(calls_of("process_player_powerup").size(), 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
