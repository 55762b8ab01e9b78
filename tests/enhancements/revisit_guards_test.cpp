// The two guards that keep the game inside its 28 revisit records, and the host's
// transition vectors.
#include "enhancements/enhancement_hooks.h"
#include "game/hooks.h"
#include "game/routines.h"
#include "support/game_fixture.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

namespace {

struct GuardsTest : GameTest {
  void SetUp() override {
    GameTest::SetUp();
    interp_vectors_reset_for_tests();
  }
  void TearDown() override {
    interp_vectors_reset_for_tests();
    GameTest::TearDown();
  }
};

TEST_F(GuardsTest, SaveLevelStoresOnlyLevelsWithARecord) {
  // An answer of 1 keeps the game's body from running. Only the low 16 bits count: 0x1001B is read
  // as 0x1B, level 27, and passes, while 0x8000 is refused rather than taken as a negative number
  // below 28.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {27, 0}, {28, 1}, {0xFFFF, 1}, {0x1001B, 0}, {0x8000, 1}};
  for (auto [level, answer] : cases) {
    ctx.r[3] = level;
    EXPECT_EQ(save_level_guard(ctx), answer) << level;
  }
}

TEST_F(GuardsTest, RevisitRecordOutsideTheRecordsPlacesObjectsAfresh) {
  Recorded& place = record(game::place_initial_objects);
  struct Case {
    uint32_t record;
    bool inside;
  };
  // The accepted range runs from 0x011040C4 up to, but not including, 0x01144474: 263,088 bytes,
  // or 28 records of 9,396. The last byte, 0x01144473, still passes, so the guard tests the range
  // and not whether the address starts a record.
  const Case cases[] = {{0x011040C4, true}, {0x01144473, true}, {0x01144474, false}, {0x011040C3, false}, {0, false}};
  size_t placed = 0;
  for (const Case& c : cases) {
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;
    ctx.r[3] = c.record;
    // Starts as 9, which is neither answer, so a guard that left it unset would fail both kinds of
    // case.
    uint32_t answer = 9;
    const std::string log = capture_log([&] { answer = revisit_record_guard(ctx); });
    EXPECT_EQ(answer, c.inside ? 0u : 1u) << std::hex << c.record;
    if (!c.inside) ++placed;
    // The recorder keeps its calls across cases, so the count is a running total: it stays at 0
    // for the two inside records and ends at 3.
    EXPECT_EQ(place.calls.size(), placed);
    const std::string line = "level beyond the revisit records: placing its objects afresh\n";
    EXPECT_EQ(log.find(line) != std::string::npos, !c.inside) << log;
    if (!c.inside) {
      EXPECT_EQ(place.calls.back().r[3], c.record);
    }
  }
  // Through the hooked entry: the game's body never runs for a record outside.
  enhancement_hooks_install();
  call(game::PlaceRevisitedLevelObjects, {0x01144474});
  EXPECT_EQ(place.calls.size(), placed + 1);
  // The install fills hooks for the whole process, and this fixture's own TearDown resets only the
  // vectors, so they are all removed here.
  for (uint32_t i = 0; i < game::kHookedCount; ++i) game::set_routine_hook(game::Hooked(i), nullptr);
}

TEST_F(GuardsTest, TransitionVectorsAreBuiltOnce) {
  const InterpVectors first = interp_transition_vectors();
  const InterpVectors again = interp_transition_vectors();
  EXPECT_EQ(first.render_view, again.render_view);
  EXPECT_EQ(first.point_block, again.point_block);
  // Each vector is two guest words: the routine's entry address, then the TOC value that belongs
  // in r2 when it is called.
  const std::pair<uint32_t, uint32_t> vectors[] = {
      {first.render_view, 0x0103177C}, {first.update_screen, 0x01041A24}, {first.find_new_object_polygon, 0x01014484}};
  for (auto [v, code] : vectors) {
    EXPECT_EQ(guest_read32(v), code);
    EXPECT_EQ(guest_read32(v + 4), kGameTocValue);
  }
  EXPECT_NE(first.point_block, 0u);
  EXPECT_EQ(first.point_block % 4, 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
