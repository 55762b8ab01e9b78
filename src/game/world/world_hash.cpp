/*
 * Folds the world's memory blocks into one running hash, each result seeding the next, so the
 * order of the calls is part of the value. Two optional host callbacks sit beside it. The level
 * callback fires at a tick's start once the count of levels read has moved past the count last
 * observed.
 */
#include "game/world/world_hash.h"

#include "game/actors/players.h"
#include "game/files/levels.h"
#include "game/world/map.h"
#include "game/world/mathematics.h"
#include "runtime/memory_hash.h"

namespace game {

TickObserver tick_observer = nullptr;

void set_tick_observer(TickObserver observer) { tick_observer = observer; }

namespace {
TickObserver level_observer = nullptr;
uint32_t levels_read = 0, levels_observed = 0;
}  // namespace

void set_level_observer(TickObserver observer) { level_observer = observer; }
void note_level_read() { ++levels_read; }
void observe_tick_start() {
  // With no observer the counts stay apart, so one installed later still hears of a level read
  // before. Several reads before one tick give a single call.
  if (!level_observer || levels_observed == levels_read) return;
  levels_observed = levels_read;
  level_observer();
}

namespace {
// A block whose address is 0 leaves the hash as it was.
uint64_t block(uint64_t h, uint32_t address, uint32_t size) {
  return address != 0 ? guest_memory_hash(address, size, h) : h;
}
// Holds a negative count to 0; cast directly, -1 would become 4294967295 records.
uint32_t count(int16_t n) { return n > 0 ? uint32_t(n) : 0; }
}  // namespace

uint64_t world_hash() {
  if (world_state.get() == 0) return 0;
  const Ref<world_state_data> w = world();
  uint64_t h = kMemoryHashStart;
  h = block(h, world_state.get(), world_state_data::kSize);
  h = block(h, map_information.get(), kMapInformationSize);
  h = block(h, polygons.get(), count(w.get(world_state_data::polygon_count)) * uint32_t(kPolygonSize));
  h = block(h, sides.get(), count(w.get(world_state_data::side_count)) * uint32_t(kSideSize));
  h = block(h, lines.get(), count(w.get(world_state_data::line_count)) * uint32_t(kLineSize));
  // Each endpoint without its view-space vertex, which every frame drawn rewrites.
  if (endpoints.get() != 0) {
    for (uint32_t i = 0; i < count(w.get(world_state_data::endpoint_count)); ++i) {
      const uint32_t e = endpoints.get() + i * uint32_t(kEndpointSize);
      // Bytes 0 to 9 and 14 to 15 are hashed; 10 to 13 are skipped.
      h = guest_memory_hash(e, 10, h);
      h = guest_memory_hash(e + 14, 2, h);
    }
  }
  h = block(h, map_objects.get(), kMapObjectArraySize);
  h = block(h, monsters.get(), kMonsterArraySize);
  h = block(h, projectiles.get(), kProjectileArraySize);
  h = block(h, effects.get(), kEffectArraySize);
  h = block(h, lights.get(), kLightArraySize);
  h = block(h, medias.get(), kMediaArraySize);
  h = block(h, platforms.get(), kPlatformArraySize);
  h = block(h, players.get(), uint32_t(kMaximumPlayers) * player_data::kSize);
  const uint16_t seed = random_seed.get();
  // Low byte first: a seed of 0x1234 mixes in 0x34, then 0x12.
  h = (h ^ (seed & 0xFF)) * 1099511628211ull;
  h = (h ^ (seed >> 8)) * 1099511628211ull;
  return h;
}

}  // namespace game
