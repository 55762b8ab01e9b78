// The weapon records through guest calls: the start-up block, a player's reset, the
// collection remap and marking, the accessors, and the saved game's weapon chunk read and
// written back byte for byte from an independent writer's bytes.
#include <vector>

#include "game/actors/weapons.h"
#include "game/network/network.h"
#include "game/world/world.h"
#include "runtime/registry.h"
#include "support/game_fixture.h"
#include "support/weapon_writer.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;

// Builds a small guest memory image by hand and checks the game's weapon routines against it.
// SetUp points the table-of-contents slots at a weapon block, players, world, physics and
// definition tables; a test then changes a few words, runs a guest routine through call and
// compares what it returned or left in memory with addresses worked out by record_of and slot_of.
// Fist, rifle and launcher are weapons 0, 1 and 2, and the expected indexes rest on that order.
class WeaponTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    block = new_global(game::kWeaponBlockSize);
    set_toc_word(28932, block);
    players = new_global(game::player_data::kSize * 8);
    guest_write32(set_toc_slot(31140, 4), players);
    world = new_global(game::world_state_data::kSize);
    guest_write32(set_toc_slot(31136, 4), world);
    store<int16_t>(world + game::world_state_data::player_count.offset, 3);
    system_information = new_global(10);
    set_toc_word(16208, system_information);
    physics = new_global(64);
    guest_write32(set_toc_slot(30844, 4), physics);
    // -1 matches no weapon index, so no weapon counts as the ball until a test stores one here.
    store<int16_t>(physics + game::kPhysicsBallWeaponType, -1);
    current_player = set_toc_slot(30944, 2);
    install_weapons({weapon_writer::fist(), weapon_writer::rifle(), weapon_writer::launcher()});
    install_casings({weapon_writer::casing()});
  }

  // Copies byte by byte so the writer's own byte order reaches guest memory unchanged. The 4 extra
  // bytes keep the allocation above zero even for an empty vector.
  uint32_t put_bytes(const std::vector<uint8_t>& bytes) {
    uint32_t a = new_global(uint32_t(bytes.size()) + 4);
    for (size_t i = 0; i < bytes.size(); ++i) guest_write8(a + uint32_t(i), bytes[i]);
    return a;
  }
  // Sets the table pointer and the count together, since the routines under test read both.
  // Calling it again replaces the table and moves definitions, so addresses taken from the old
  // table no longer apply.
  void install_weapons(const std::vector<weapon_writer::Weapon>& w) {
    definitions = put_bytes(weapon_writer::write_weapons(w));
    guest_write32(set_toc_slot(30960, 4), definitions);
    guest_write16(set_toc_slot(30964, 2), uint16_t(w.size()));
  }
  void install_casings(const std::vector<weapon_writer::ShellCasing>& c) {
    casings = put_bytes(weapon_writer::write_shell_casings(c));
    guest_write32(set_toc_slot(30876, 4), casings);
    guest_write16(set_toc_slot(30880, 2), uint16_t(c.size()));
  }
  // Records are 312 bytes: two 16-bit weapon numbers, ten 22-byte slots up to offset 224, then the
  // casings.
  uint32_t record_of(int32_t p) const { return block + 312 * uint32_t(p); }
  // A slot holds three 16-bit words and then its 16-byte trigger data, hence the + 6 in the tests.
  // Slot 2 of player 3 starts at 936 + 4 + 44 = 984 in the block.
  uint32_t slot_of(int32_t p, int32_t w) const { return record_of(p) + 4 + 22 * uint32_t(w); }

  uint32_t block = 0, players = 0, world = 0, system_information = 0, physics = 0, current_player = 0;
  uint32_t definitions = 0, casings = 0;
};

TEST_F(WeaponTest, StartUpGivesOneClearedBlockOfEightRecords) {
  // Forgets the block SetUp installed, so a non-zero word afterwards can only come from the
  // routine.
  set_toc_word(28932, 0);
  Recorded& cleared = record(game::memset);
  call(game::initialize_weapon_manager);
  uint32_t got = guest_read32(toc_address(28932));
  EXPECT_NE(got, 0u);
  ASSERT_EQ(cleared.calls.size(), 1u);
  EXPECT_EQ(cleared.calls[0].r[3], got);
  EXPECT_EQ(cleared.calls[0].r[4], 0u);
  // Eight records of 312 bytes.
  EXPECT_EQ(cleared.calls[0].r[5], 2496u);
  EXPECT_EQ(call(game::get_weapon_array), got);
}

TEST_F(WeaponTest, AWeaponBlockTheHeapCannotGiveIsFatal) {
  // The statement runs in a child process, so the failing NewPtr handler and the exit do not reach
  // the other tests.
  EXPECT_EXIT(
      {
        handler_registry()["NewPtr"] = [](GuestContext& c) { c.r[3] = 0; };
        bind_imports();
        call(game::initialize_weapon_manager);
      },
      ::testing::ExitedWithCode(1), "FATAL: initialize_weapon_manager: no memory for player_weapons");
}

TEST_F(WeaponTest, ResetClearsTheTriggersButTheShotCountsAndStartsWithNoWeapon) {
  Recorded& remap = record(game::initialize_player_weapons);
  // Fills the whole record with a pattern that is neither 0 nor -1, so a field the reset skips can
  // be told from one it clears.
  for (uint32_t a = record_of(2); a < record_of(3); a += 2) guest_write16(a, 0x5555);
  call(game::reset_player_weapon_data, {2});
  EXPECT_EQ(int16_t(guest_read16(record_of(2))), -1);
  EXPECT_EQ(int16_t(guest_read16(record_of(2) + 2)), -1);
  for (int32_t w = 0; w < 3; ++w) {
    SCOPED_TRACE(w);
    uint32_t s = slot_of(2, w);
    EXPECT_EQ(guest_read16(s), uint16_t(w));
    EXPECT_EQ(guest_read16(s + 2), 0u);
    EXPECT_EQ(guest_read16(s + 4), 0u);
    // Offsets 6 and 8 are left out because they must keep the pattern, as the next two checks
    // require.
    for (uint32_t off : {0u, 2u, 4u, 10u, 12u, 14u}) EXPECT_EQ(guest_read16(s + 6 + off), 0u) << off;
    EXPECT_EQ(guest_read16(s + 6 + 6), 0x5555u);  // shots fired
    EXPECT_EQ(guest_read16(s + 6 + 8), 0x5555u);
  }
  EXPECT_EQ(guest_read16(slot_of(2, 3)), 0x5555u);  // no definition, no reset
  EXPECT_EQ(guest_read16(record_of(2) + 224 + 4), 0x5555u);  // casings fly on
  uint32_t p = players + 436 * 2;
  EXPECT_EQ(guest_read32(p + 82), 0x8000u);
  EXPECT_EQ(guest_read16(p + 80), 0u);
  EXPECT_EQ(remap.calls.size(), 1u);
  EXPECT_EQ(call(game::player_has_valid_weapon, {2}), 0u);
}

TEST_F(WeaponTest, ResetStopsAtTenSlotsWhateverThePhysicsFileHolds) {
  record(game::initialize_player_weapons);
  // Twelve definitions against ten slots: slot 10 would start at 4 + 22 * 10 = 224, right on the
  // first casing, so a loop bounded by the definition count alone would overwrite 0x1234.
  install_weapons(std::vector<weapon_writer::Weapon>(12, weapon_writer::fist()));
  guest_write16(record_of(0) + 224, 0x1234);  // first casing's type
  guest_write16(record_of(1), 0x0777);        // the next player's current weapon
  call(game::reset_player_weapon_data, {0});
  EXPECT_EQ(guest_read16(slot_of(0, 9)), 9u);
  EXPECT_EQ(guest_read16(record_of(0) + 224), 0x1234u);
  EXPECT_EQ(guest_read16(record_of(1)), 0x0777u);
}

TEST_F(WeaponTest, CollectionRemapMovesMultiplesOfFiveToAnExistingNextCollection) {
  std::vector<weapon_writer::Weapon> w(4, weapon_writer::fist());
  // The low 10 bits are the collection and the colour table sits above them, so this word goes
  // from 2058 to 2059 with its table kept.
  w[0].collection = (2 << 10) | 10;           // 11 exists: 11 with colour table 2
  w[1].collection = 0xC000 | (3 << 10) | 0;   // 0 counts as a multiple; bits 14, 15 dropped
  w[2].collection = 15;                       // 16 does not exist
  w[3].collection = 12;                       // not a multiple of 5
  install_weapons(w);
  weapon_writer::ShellCasing c = weapon_writer::casing();
  c.collection = (1 << 10) | 10;
  install_casings({c});
  // Only 16 is missing. That leaves 15 unmoved for want of a next collection, and 12 unmoved only
  // because it is not a multiple of 5.
  stand_in(game::collection_exists, [](GuestContext& g) { g.r[3] = (g.r[3] & 0xFFFF) == 16 ? 0 : 1; });
  struct Case {
    bool remap_off;
    uint16_t expected[4];
    uint16_t casing;
  };
  // The cases share one table, so their order matters. The first must find the words as installed
  // and leave them alone, the second remaps them, and the third shows that a repeat changes
  // nothing: 11 and 1 are no longer multiples of 5.
  for (const Case& k : {Case{true, {(2 << 10) | 10, 0xC000 | (3 << 10), 15, 12}, (1 << 10) | 10},
                        Case{false, {(2 << 10) | 11, (3 << 10) | 1, 15, 12}, (1 << 10) | 11},
                        Case{false, {(2 << 10) | 11, (3 << 10) | 1, 15, 12}, (1 << 10) | 11}}) {
    guest_write8(system_information + 8, k.remap_off ? 1 : 0);
    call(game::initialize_player_weapons);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(guest_read16(definitions + 96 * i + 36), k.expected[i]) << i;
    EXPECT_EQ(guest_read16(casings), k.casing);
  }
}

TEST_F(WeaponTest, MarkingSkipsTheBallsProjectilesButNotItsCollection) {
  // Makes the rifle the ball, so its projectile must be absent below while its collection is still
  // marked.
  store<int16_t>(physics + game::kPhysicsBallWeaponType, 1);
  Recorded& collections = record(game::mark_collection);
  Recorded& projectiles = record(game::mark_projectile_collections);
  call(game::mark_weapon_collections, {1});
  // Three weapons and one casing. The rifle's word arrives whole, colour table included, as (2 <<
  // 10) | 15.
  ASSERT_EQ(collections.calls.size(), 4u);
  const uint32_t expected[] = {10, (2 << 10) | 15, 20, 7};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(collections.calls[i].r[3] & 0xFFFF, expected[i]) << i;
    EXPECT_EQ(collections.calls[i].r[4] & 0xFF, 1u);
  }
  ASSERT_EQ(projectiles.calls.size(), 2u);
  EXPECT_EQ(projectiles.calls[0].r[3], 3u);  // fist's
  EXPECT_EQ(projectiles.calls[1].r[3], 5u);  // launcher's
  call(game::mark_weapon_collections, {0});
  EXPECT_EQ(collections.calls.back().r[4] & 0xFF, 0u);
}

TEST_F(WeaponTest, AccessorsReachTheRecordsTheyName) {
  // Current and desired differ, so an accessor that reads the wrong one of the two gives a
  // different slot or number.
  store<int16_t>(record_of(3), 1);           // current: rifle
  store<int16_t>(record_of(3) + 2, 2);       // desired: launcher
  store<int16_t>(slot_of(3, 2) + 6 + 4, 7);  // launcher's rounds, not current
  EXPECT_EQ(call(game::GetPlayerWeaponTable, {3}), record_of(3));
  EXPECT_EQ(call(game::get_player_desired_weapon, {3}), 2u);
  EXPECT_EQ(call(game::get_player_weapon_ammo_count, {3, 2}), 7u);
  EXPECT_EQ(call(game::GetPlayerCurrentWeapon, {3}), slot_of(3, 1));
  EXPECT_EQ(call(game::GetTriggerData, {3, 2}), slot_of(3, 2) + 6);
  EXPECT_EQ(call(game::GetPlayerCurrentTriggerData, {3}), slot_of(3, 1) + 6);
  EXPECT_EQ(call(game::get_current_weapon_definition, {3}), definitions + 96);
  // Definitions are 96 bytes with the trigger part at offset 60.
  EXPECT_EQ(call(game::get_trigger_definition, {0, 2}), definitions + 96 * 2 + 60);
  EXPECT_EQ(call(game::get_player_trigger_definition, {3}), definitions + 96 + 60);
  EXPECT_EQ(call(game::player_has_valid_weapon, {3}), 1u);
  EXPECT_EQ(call(game::ItemTypeToWeaponType, {3}), 2u);  // the launcher's item
  EXPECT_EQ(call(game::ItemTypeToWeaponType, {9}), 3u);  // no weapon: the count
}

TEST_F(WeaponTest, WeaponChunkRoundTripsThroughTheBlock) {
  struct Case {
    int16_t player_count;
    uint32_t bytes;
  };
  // The length is 312 bytes a player, 3 giving 936, and stops at the block's eight records: 9
  // players would need 2808 but get 2496.
  for (const Case& k : {Case{3, 936}, Case{0, 0}, Case{8, 2496}, Case{9, 2496}}) {
    store<int16_t>(world + game::world_state_data::player_count.offset, k.player_count);
    EXPECT_EQ(call(game::calculate_weapon_array_length), k.bytes) << k.player_count;
  }
  std::vector<weapon_writer::PlayerWeapons> saved(3);
  for (int p = 0; p < 3; ++p) {
    // Gives players 0, 1 and 2 the current weapons -1, 0 and 1, so the first has no valid weapon
    // and the last holds slot 1.
    saved[p].current = int16_t(p - 1);
    saved[p].desired = int16_t(p);
    for (int w = 0; w < 10; ++w) {
      saved[p].slots[w].type = int16_t(w);
      saved[p].slots[w].flags = uint16_t(w & 3);
      // Values vary with player and slot so that a wrong stride shows. The third is the rounds, 46
      // for slot 6, and the last lies at offset 14, 0x2004 for slot 1.
      saved[p].slots[w].trigger = {int16_t(w % 10), int16_t(-p), int16_t(40 + w), int16_t(100 * p + w), 9, 3, 17,
                                   uint16_t(0x2003 + w)};
    }
    saved[p].casings[1] = {0, 5, 0x8001, 0x9000, -0x100, -0x0A00, 0x0C00};
  }
  std::vector<uint8_t> chunk = weapon_writer::write_weap(saved);
  // The loop above left 9 players here; the length would then be 2496 and not match the
  // three-player chunk of 936 bytes.
  store<int16_t>(world + game::world_state_data::player_count.offset, 3);
  ASSERT_EQ(chunk.size(), call(game::calculate_weapon_array_length));
  uint32_t array = call(game::get_weapon_array);
  for (size_t i = 0; i < chunk.size(); ++i) guest_write8(array + uint32_t(i), chunk[i]);
  // Read by the accessors as the loaded game would.
  EXPECT_EQ(call(game::player_has_valid_weapon, {0}), 0u);
  EXPECT_EQ(call(game::get_player_desired_weapon, {2}), 2u);
  EXPECT_EQ(call(game::get_player_weapon_ammo_count, {1, 6}), 46u);
  EXPECT_EQ(guest_read16(call(game::GetPlayerCurrentTriggerData, {2}) + 14), 0x2004u);
  // Saved back byte for byte.
  for (size_t i = 0; i < chunk.size(); ++i) ASSERT_EQ(guest_read8(array + uint32_t(i)), chunk[i]) << i;
}

TEST_F(WeaponTest, DefinitionsReadAsTheWriterLaidThemOut) {
  game::Ref<game::weapon_definition> rifle{definitions + 96};
  game::Ref<game::trigger_definition> trigger{call(game::get_trigger_definition, {0, 1})};
  weapon_writer::Weapon w = weapon_writer::rifle();
  EXPECT_EQ(rifle.get(game::weapon_definition::flags), w.flags);
  EXPECT_EQ(rifle.get(game::weapon_definition::reload_height), w.reload_height);
  EXPECT_EQ(rifle.get(game::weapon_definition::finish_loading_ticks), w.finish_loading_ticks);
  EXPECT_EQ(trigger.get(game::trigger_definition::ammunition_type), w.trigger.ammunition_type);
  EXPECT_EQ(trigger.get(game::trigger_definition::dz), w.trigger.dz);
  EXPECT_EQ(trigger.get(game::trigger_definition::shell_casing_type), w.trigger.shell_casing_type);
  // The writer keeps this value in its trigger while the game's field is reached from the weapon
  // record, so both layouts must agree on the same bytes.
  EXPECT_EQ(rifle.get(game::weapon_definition::rounds_per_magazine), w.trigger.rounds_per_magazine);
  game::Ref<game::shell_casing_definition> casing{casings};
  EXPECT_EQ(casing.get(game::shell_casing_definition::dvy), weapon_writer::casing().dvy);
}

}  // namespace

}  // namespace VH_TEST_UNIT
