// The physics constants a mover runs on and the player's block of physics variables: the
// choice of record, the reset, the per-tick driver and the adjustment to a moving floor.
#include "physics_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::physics_variables;
using game::store;
namespace mb = map_builder;

namespace {

// Two-polygon map shared by the tests below. Players are built on it by hand, each one linking a
// player record, a monster record and a map object by index, so routines that start from any of
// the three reach the same body.
struct PlayerPhysicsTest : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    std::vector<mb::PolygonDef> defs = mb::grid(2, 1024);
    defs.resize(2);
    // Type 25 is the polygon where the tick driver keeps the walking record even with the run bit
    // set. Its floor of 64 is the height at which the tick test stands player 1.
    defs[1].type = 25;
    defs[1].floor = 64;
    load_map(mb::build(defs));
  }
  // Player i's body: monster 3 + i with its object at (x, y, z) in a polygon; the game has
  // at least i + 1 players.
  int32_t make_player(int i, int16_t polygon, int16_t x, int16_t y, int16_t z, int16_t facing) {
    // The player count is only ever raised, so making player 0 after player 2 doesn't cut player 2
    // off. The physics block is left alone; a test that depends on its contents sets them itself.
    game::Ref<game::world_state_data> w = game::world();
    if (w.get(game::world_state_data::player_count) <= i) w.set(game::world_state_data::player_count, int16_t(i + 1));
    int32_t o = place_monster(int16_t(3 + i), polygon, x, y, z);
    object(o).set(map_object::facing, facing);
    player(i).set(game::player_data::monster_index, int16_t(3 + i));
    player(i).set(game::player_data::object_index, int16_t(o));
    player(i).set(game::player_data::polygon, polygon);
    return o;
  }
  // Returns the guest address of the word, not the value, because the routines under test take a
  // pointer to the flags. A zero address stands for no flags at all.
  uint32_t flags_word(uint32_t value) {
    uint32_t w = new_global(4, 4);
    store<uint32_t>(w, value);
    return w;
  }
};

// The writer's records and the game's field offsets agree, field by field.
TEST_F(PlayerPhysicsTest, WrittenRecordsReadBackThroughTheGamesFields) {
  physics_writer::Constants c;
  // The top byte 0x81 differs from the other three, so the single-byte read at the end of the test
  // shows the byte order: a little-endian record would give 0x04 there.
  c.forward_speed_limit = int32_t(0x81020304);
  c.deceleration = 5;
  c.gravity = -6;
  c.terminal_speed = 7;
  c.jump_impulse = 8;
  c.turn_speed_limit = 9;
  c.elevation_limit = 10;
  c.step_rate = 11;
  c.standing_height = 12;
  c.eye_drop = 13;
  c.reserved_104 = 14;
  // The record under test goes in second place, so reading it back also checks that records lie
  // 108 bytes apart.
  install_constants({walking, c});
  ASSERT_EQ(physics_writer::write_pxpx({c}).size(), 108u);
  game::Ref<game::physics_constants> r{record_address(1)};
  using game::physics_constants;
  EXPECT_EQ(r.get(physics_constants::forward_speed_limit), c.forward_speed_limit);
  EXPECT_EQ(r.get(physics_constants::deceleration), c.deceleration);
  EXPECT_EQ(r.get(physics_constants::gravity), c.gravity);
  EXPECT_EQ(r.get(physics_constants::terminal_speed), c.terminal_speed);
  EXPECT_EQ(r.get(physics_constants::jump_impulse), c.jump_impulse);
  EXPECT_EQ(r.get(physics_constants::turn_speed_limit), c.turn_speed_limit);
  EXPECT_EQ(r.get(physics_constants::elevation_limit), c.elevation_limit);
  EXPECT_EQ(r.get(physics_constants::step_rate), c.step_rate);
  EXPECT_EQ(r.get(physics_constants::standing_height), c.standing_height);
  EXPECT_EQ(r.get(physics_constants::eye_drop), c.eye_drop);
  EXPECT_EQ(r.get(physics_constants::reserved_104), c.reserved_104);
  EXPECT_EQ(game::load<uint8_t>(record_address(1)), 0x81) << "big-endian";
}

TEST_F(PlayerPhysicsTest, TheRecordIsChosenByTheRunBitOnly) {
  // The two words are complements: one has the run bit alone, the other has all bits but that one.
  // A choice that looked at a different bit would fail on one of them.
  uint32_t run = flags_word(0x00010000), walk = flags_word(0xFFFEFFFF);
  struct Case {
    int16_t model;
    uint32_t flags;
    int16_t count;
    int expected;
  } cases[] = {
      {0, 0, 2, 0},    {1, 0, 2, 0},  // no flags word: walking
      {0, walk, 2, 0}, {1, walk, 2, 0},
      {0, run, 2, 1},  {1, run, 2, 1},  // the model selects nothing
      {2, run, 2, 0},  {-1, run, 2, 0}, {7, 0, 2, 0},  // any other model: walking
      {0, run, 1, 0},  // a table of one record runs on it too
      {1, run, 3, 1},
  };
  for (const Case& c : cases) {
    // Only the count changes; the table still holds two records. A count of 3 is harmless here
    // because just the returned address is compared, and nothing is read through it.
    store<int16_t>(count_variable, c.count);
    EXPECT_EQ(call(game::get_physics_constants_for_model, {uint32_t(int32_t(c.model)), c.flags}), record_address(c.expected))
        << c.model << " " << c.flags << " " << c.count;
  }
}

// The two routines the reset calls are replaced by recorders, so the block is examined exactly as
// the reset left it and the arguments passed on can be checked.
TEST_F(PlayerPhysicsTest, AResetPutsTheBlockAtRestWhereTheBodyStands) {
  store<int16_t>(map_info + 2, 1);
  int32_t o = make_player(2, 0, 100, -200, 0, 128);
  // A moving body is needed for the check on velocity further down: the reset has to clear the
  // speed kept in the map object as well as the speeds in the block.
  set_velocity(o, 11, 22, 33);
  // Every byte of the block dirty beforehand.
  uint32_t b = block(2).address;
  // With 0xA5 everywhere, a zero found later must have been written by the reset, and a byte still
  // holding 0xA5 was left alone.
  for (uint32_t k = 0; k < 110; ++k) game::store<uint8_t>(b + k, uint8_t(0xA5));
  Recorded& model = record(game::get_physics_constants_for_model, record_address(1));
  Recorded& instantiate = record(game::instantiate_physics_variables);
  call(game::initialize_player_physics_variables, {2});

  ASSERT_EQ(model.calls.size(), 1u);
  EXPECT_EQ(model.calls[0].r[3], 1u) << "the level's model";
  EXPECT_EQ(model.calls[0].r[4], 0u) << "walking";
  game::Ref<physics_variables> v = block(2);
  // Block positions are the object's coordinates times 64: 100 becomes 6400 and -200 becomes
  // -12800.
  EXPECT_EQ(v.get(physics_variables::position_x), 6400);
  EXPECT_EQ(v.get(physics_variables::position_y), -12800);
  EXPECT_EQ(v.get(physics_variables::position_z), 0);
  for (uint32_t k = 0; k < 3; ++k)
    EXPECT_EQ(v.get(physics_variables::previous_position, k), v.get(physics_variables::position, k));
  // Headings carry 16 fraction bits, so facing 128 becomes 128 * 65536 = 0x800000.
  EXPECT_EQ(v.get(physics_variables::heading), 0x800000);
  EXPECT_EQ(v.get(physics_variables::previous_heading), 0x800000);
  EXPECT_EQ(v.get(physics_variables::reset_heading), 0x800000);
  EXPECT_EQ(v.get(physics_variables::height), running.standing_height) << "the record the model call gave";
  // glance, elevation, turn, pitch, forward and sidestep speeds, +300, +320, step phase
  // and amplitude.
  for (uint32_t offset : {0u, 12u, 16u, 20u, 24u, 28u, 60u, 80u, 84u, 88u})
    EXPECT_EQ(load<int32_t>(b + offset), 0) << offset;
  EXPECT_EQ(v.get(physics_variables::motion_state), 0);
  EXPECT_EQ(v.get(physics_variables::physics_flags), 0);
  EXPECT_EQ(v.get(physics_variables::previous_physics_flags), 0);
  EXPECT_EQ(velocity(o), (std::vector<int32_t>{0, 0, 0})) << "the body at rest";
  // Untouched: +68..+79, the floor and ceiling, +100..+103.
  for (uint32_t k : {68u, 79u, 92u, 99u, 100u, 103u}) EXPECT_EQ(game::load<uint8_t>(b + k), 0xA5) << k;

  ASSERT_EQ(instantiate.calls.size(), 1u);
  EXPECT_EQ(instantiate.calls[0].r[3], record_address(1));
  EXPECT_EQ(instantiate.calls[0].r[4], 2u);
  EXPECT_EQ(instantiate.calls[0].r[5], 1u) << "a reset";
}

// The coordinates are signed 16-bit values and must be widened before scaling: -1 gives -64, where
// an unsigned read would give 65535 * 64. The real record choice runs here, and without a flags
// word it yields the walking record.
TEST_F(PlayerPhysicsTest, NegativeFacingsAndPositionsKeepTheirSign) {
  make_player(0, 0, -1, 32767, -5, -3);
  record(game::instantiate_physics_variables);
  call(game::initialize_player_physics_variables, {0});
  EXPECT_EQ(block(0).get(physics_variables::position_x), -64);
  EXPECT_EQ(block(0).get(physics_variables::position_y), 32767 * 64);
  EXPECT_EQ(block(0).get(physics_variables::position_z), -320);
  EXPECT_EQ(block(0).get(physics_variables::heading), -3 * 65536);
  EXPECT_EQ(block(0).get(physics_variables::height), walking.standing_height);
}

TEST_F(PlayerPhysicsTest, EachTickRunsTheUpdateThenAppliesIt) {
  struct Case {
    int16_t polygon;
    uint32_t flags;
    int expected;
  } cases[] = {
      {0, 0x00010000, 1},
      {0, 0x00000001, 0},
      {1, 0x00010000, 0},  // slippery: walking whatever the run bit
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh map, constants table and player array. The table's address
    // changes with it, so expected addresses must be computed after this call.
    SetUp();
    make_player(0, 0, 10, 10, 0, 0);
    // The position is the same in each case; only the polygon index stored for the player varies,
    // and that index decides whether the slippery rule applies.
    make_player(1, c.polygon, 1100, 100, 64, 0);
    std::vector<std::string> order;
    std::vector<GuestContext> regs;
    using Named = std::pair<HostRoutine, const char*>;
    // The handlers keep references to order and regs, which live for one case, so they are
    // installed anew each time round. The name is copied because the loop variable is gone by the
    // time a handler runs.
    for (auto [routine, name] : {Named{game::physics_update, "physics_update"},
                                 Named{game::instantiate_physics_variables, "instantiate"}})
      stand_in(routine, [&, name = name](GuestContext& g) {
        order.push_back(name);
        regs.push_back(g);
      });
    uint32_t flags = flags_word(c.flags);
    call(game::update_player_physics_variables, {1, flags});
    // Must stop the test on failure, since the checks below index both recorded calls.
    ASSERT_EQ(order, (std::vector<std::string>{"physics_update", "instantiate"}));
    EXPECT_EQ(regs[0].r[3], record_address(c.expected)) << c.polygon << " " << c.flags;
    EXPECT_EQ(regs[0].r[4], player(1).address);
    EXPECT_EQ(regs[0].r[5], flags) << "the update gets the flags word itself";
    EXPECT_EQ(regs[1].r[3], record_address(c.expected));
    EXPECT_EQ(regs[1].r[4], 1u);
    EXPECT_EQ(regs[1].r[5], 0u) << "not a reset";
  }
  // The speed comes back unscaled with its sign kept, as the 32-bit pattern of -1234.
  block(1).set(physics_variables::forward_speed, -1234);
  EXPECT_EQ(call(game::get_player_forward_velocity_scale, {1}), uint32_t(-1234));
}

TEST_F(PlayerPhysicsTest, AMovingFloorCarriesOnlyAPlayerNotAboveIt) {
  // Stored once, outside the loop, so the cases rely on the adjustment leaving the polygon's own
  // floor at 100. The new floor, 160, reaches the routine only as an argument.
  store<int16_t>(polygon(0) + 48, 100);  // the floor before the change
  struct Case {
    int32_t feet;  // position z
    int16_t polygon;
    bool dead;
    bool moved;
  } cases[] = {
      {100 * 64, 0, false, true},      // exactly on the old floor
      {101 * 64, 0, false, false},     // one unit above it
      {101 * 64 - 1, 0, false, true},  // within the unit: z >> 6 is 100
      {50 * 64, 0, false, true},       // below it
      {100 * 64, 1, false, false},     // another polygon
      {100 * 64, 0, true, true},       // dead: the body's fall stops too
  };
  for (const Case& c : cases) {
    int32_t o = make_player(4, c.polygon, 10, 10, 0, 0);
    object(o).set(map_object::velocity_z, -500);
    player(4).set(game::player_data::flags, c.dead ? 0x0020 : 0);
    block(4).set(physics_variables::position_z, c.feet);
    // A marker no case would produce, so a player who isn't carried must still show 7 afterwards.
    block(4).set(physics_variables::floor_z, 7);
    // make_player gives player 4 monster 7, but the call names monster 9. Only a routine that goes
    // through this lookup ends up at player 4.
    Recorded& lookup = record(game::monster_index_to_player_index, 4);
    call(game::adjust_player_for_polygon_height_change, {9, 0, 160, 900});
    ASSERT_EQ(lookup.calls.size(), 1u);
    EXPECT_EQ(lookup.calls[0].r[3], 9u);
    std::string label = std::to_string(c.feet) + (c.dead ? " dead" : "");
    // A carried player is set on the new floor, 160 * 64 = 10240, whatever the old height: feet at
    // 50 * 64 are not merely raised by the floor's change of 60.
    EXPECT_EQ(block(4).get(physics_variables::position_z), c.moved ? 160 * 64 : c.feet) << label;
    EXPECT_EQ(block(4).get(physics_variables::floor_z), c.moved ? 160 * 64 : 7) << label;
    EXPECT_EQ(object(o).get(map_object::velocity_z), c.moved && c.dead ? 0 : -500) << label;
    // Takes the case's object off the map before the next pass places another for the same
    // monster.
    call(game::remove_map_object, {uint32_t(o)});
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
