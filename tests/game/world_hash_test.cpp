// The world's hash: what a world tick changes changes it; what drawing a frame or the
// timing of input changes does not.
#include <gtest/gtest.h>

#include "game/actors/players.h"
#include "game/files/levels.h"
#include "game/world/world_hash.h"
#include "game/world/mathematics.h"
#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

namespace {

struct WorldHashTest : WorldTest {
  uint32_t endpoints = 0, polygons = 0, players = 0, queues = 0;
  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    world().set(game::world_state_data::endpoint_count, 2);
    world().set(game::world_state_data::polygon_count, 1);
    endpoints = new_global(2 * uint32_t(game::kEndpointSize));
    polygons = new_global(uint32_t(game::kPolygonSize));
    guest_write32(guest_read32(toc_address(30968)), endpoints);
    guest_write32(guest_read32(toc_address(31132)), polygons);
    players = set_toc_slot(31140, 4);
    guest_write32(players, new_global(uint32_t(game::kMaximumPlayers) * game::player_data::kSize));
    queues = new_global(64);
    game::action_queues.set(queues);
  }
};

TEST_F(WorldHashTest, FollowsTheWorldAndNotTheFramesOrTheInputQueues) {
  EXPECT_EQ(game::world_hash(), game::world_hash());
  const uint64_t start = game::world_hash();

  // Drawn frames: the renderer's view-space vertices; input not yet ticked: the queues.
  guest_write32(endpoints + 10, 0x12345678);
  guest_write32(endpoints + uint32_t(game::kEndpointSize) + 10, 0x9ABCDEF0);
  guest_write32(queues, 0xFFFFFFFF);
  EXPECT_EQ(game::world_hash(), start);

  // What ticks change: each of these alone changes the hash.
  struct Change {
    const char* what;
    uint32_t address;
  };
  const Change changes[] = {
      {"the tick count", game::world_state.get()},
      {"an endpoint's vertex", endpoints + 6},
      {"the second endpoint's supporting polygon", endpoints + uint32_t(game::kEndpointSize) + 14},
      {"a polygon's floor", polygons + 48},
      {"a monster", game::monsters.get() + 64 * 3},
      {"an object", game::map_objects.get() + 50 * 100 + 2},
      {"the last platform", game::platforms.get() + game::kPlatformArraySize - 1},
      {"a player", guest_read32(players) + game::player_data::kSize + 8},
      {"the random seed", game::random_seed.address},
  };
  for (const Change& c : changes) {
    const uint8_t old = guest_read8(c.address);
    guest_write8(c.address, uint8_t(old ^ 1));
    EXPECT_NE(game::world_hash(), start) << c.what;
    guest_write8(c.address, old);
    EXPECT_EQ(game::world_hash(), start) << c.what;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
