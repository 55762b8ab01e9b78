// Stand-ins for game routines: a routine under test runs to the end with its callees stood
// in, whether they are stubs or built, however they are reached.
#include "game/world/mathematics.h"
#include "support/game_fixture.h"

// A stub of the test's own, as VH_NOT_BUILT leaves a routine not built yet.
namespace game {
void stub_of_the_test(GuestContext& ctx);
namespace entry {
inline constexpr uint32_t stub_of_the_test = GameTest::kTestCode + 0x100;
}
}  // namespace game
VH_NOT_BUILT(stub_of_the_test)

namespace VH_TEST_UNIT {

namespace {

struct StandInTest : GameTest {};

constexpr uint32_t kCaller = GameTest::kTestCode + 0x80;
// A routine written with the kit that reaches process_event (a routine with a code address)
// in the way its mode says: 0 a direct call, 1 through a transition vector, 2 a jump
// table's fallback, then answers process_event's r3 plus one.
uint32_t g_mode = 0, g_vector = 0;
constexpr game::JumpTable kTable{25672, 2};
void caller(GuestContext& ctx) {
  game::Routine self(ctx, kCaller);
  uint32_t result = 0;
  switch (g_mode) {
    case 0: result = self.call(game::process_event, int16_t(-2), 77u); break;
    case 1: result = self.call_pointer(g_vector, int16_t(-2), 77u); break;
    default: {
      ctx.r[3] = uint32_t(-2);
      ctx.r[4] = 77;
      uint32_t target = kTable.entry(1);
      switch (target) {
        case 0x01000004: break;
        default: self.dispatch(target); ctx.r[3] += 1; return;
      }
    }
  }
  ctx.r[3] = result + 1;
}

TEST_F(StandInTest, ReachesTheStandInHoweverTheRoutineIsCalled) {
  add_routine(kCaller, caller, "caller");
  g_vector = new_vector(game::entry::process_event);
  set_jump_table(25672, {0x01000004, game::entry::process_event});
  for (uint32_t mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    g_mode = mode;
    Recorded& seen = record(game::process_event, 40);
    EXPECT_EQ(call(caller), 41u);
    ASSERT_EQ(seen.calls.size(), 1u);
    EXPECT_EQ(seen.calls[0].r[3], 0xFFFFFFFEu);  // a 16-bit -2, sign-extended by the caller
    EXPECT_EQ(seen.calls[0].r[4], 77u);
    EXPECT_EQ(seen.calls[0].r[2], kGameTocValue);
    // Called from the caller; a jump table's branch leaves the link register as it was.
    EXPECT_EQ(seen.calls[0].lr, mode == 2 ? kCallerLr : kCaller);
    EXPECT_EQ(recent_entries[uint8_t(entry_count - 1)], game::entry::process_event);
  }
}

TEST_F(StandInTest, StandsInForBuiltRoutinesAndOnlyForTheirTest) {
  // calculate_damage draws random(): standing in for the built random fixes the draw.
  uint32_t def = new_global(12, 4);
  game::store<int16_t>(def + 4, 10);
  game::store<int16_t>(def + 6, 8);          // random range
  game::store<int32_t>(def + 8, 0x10000);    // scale 1.0
  stand_in(game::random, [](GuestContext& c) {
    c.r[3] = 13;
    c.f[1] = 0.5;
  });
  set_toc_half(28928, 1);
  EXPECT_EQ(call(game::calculate_damage, {def}), 10u + 13u % 8u);
  EXPECT_EQ(game::load<uint16_t>(kGameTocValue - 28928), 1u) << "the real random did not run";
  // A stub answers through its stand-in too.
  add_routine(game::entry::stub_of_the_test, game::stub_of_the_test, "stub_of_the_test");
  record(game::stub_of_the_test, 6);
  EXPECT_EQ(call(game::stub_of_the_test), 6u);
}

TEST_F(StandInTest, NoStandInLeftFromAnEarlierTest) {
  // Stand-ins for a built routine and a stub, in place while the test runs ...
  stand_in(game::random, [](GuestContext& c) { c.r[3] = 13; });
  add_routine(game::entry::stub_of_the_test, game::stub_of_the_test, "stub_of_the_test");
  record(game::stub_of_the_test, 6);
  set_toc_half(28928, 1);
  EXPECT_EQ(call(game::random), 13u);
  EXPECT_EQ(game::load<uint16_t>(kGameTocValue - 28928), 1u) << "the real random ran";
  ASSERT_EQ(call(game::stub_of_the_test), 6u);
  // ... are gone once the test has ended and the next one begun: the real random steps
  // its seed, and the stub is again not built.
  TearDown();
  SetUp();
  set_toc_half(28928, 1);
  call(game::random);
  EXPECT_NE(game::load<uint16_t>(kGameTocValue - 28928), 1u);
  add_routine(game::entry::stub_of_the_test, game::stub_of_the_test, "stub_of_the_test");
  EXPECT_EXIT(call(game::stub_of_the_test), ::testing::ExitedWithCode(1), "FATAL: not built yet: stub_of_the_test");
}

TEST_F(StandInTest, HookedEntriesAndStubsWithoutAnAddress) {
  Recorded& save = record(game::SaveLevel, 5);
  Recorded& world = record(game::update_world, 9);
  EXPECT_EQ(call(game::SaveLevel, {27}), 5u);
  EXPECT_EQ(call(game::update_world, {3}), 9u);
  ASSERT_EQ(save.calls.size(), 1u);
  EXPECT_EQ(save.calls[0].r[3], 27u);
  ASSERT_EQ(world.calls.size(), 1u);
  EXPECT_EQ(world.calls[0].r[3], 3u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
