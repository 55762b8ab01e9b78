// The history of smooth motion: camera samples and world snapshots, four of each.
#include <utility>

#include "enhancements/smooth_motion.h"
#include "runtime/log.h"

namespace {
SmoothMotion g_state;

// world_state_data's counts of the level's records.
constexpr uint32_t kLineCount = 34, kSideCount = 36, kPolygonCount = 38;
// Free slots are recorded as well, so a position in the list names the same slot in each snapshot.
constexpr int32_t kObjectSlots = 384;

// These offsets and their order, with the strides below, must match those in interp_world_blend,
// which uses them to write the values back.
const std::vector<uint32_t> kPolygonOffsets{48, 50};
const std::vector<uint32_t> kLineOffsets{8, 10};
const std::vector<uint32_t> kSideOffsets{6};
const std::vector<uint32_t> kObjectOffsets{0, 2, 4, 14};

int32_t count_at(uint32_t world, uint32_t offset) {
  return world == 0 ? 0 : int32_t(int16_t(guest_read16(world + offset)));
}
}  // namespace

SmoothMotion& smooth_motion() { return g_state; }

// Gathers the chosen fields record by record into one flat list. A null base or a count of 0 or
// less leaves it empty.
void snapshot_values(std::vector<int16_t>& out, uint32_t base_variable, int32_t count, uint32_t stride,
                     const std::vector<uint32_t>& offsets) {
  out.clear();
  const uint32_t base = guest_read32(base_variable);
  if (base == 0 || count <= 0) return;
  out.reserve(size_t(count) * offsets.size());
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t record = base + stride * uint32_t(i);
    for (uint32_t off : offsets) out.push_back(int16_t(guest_read16(record + off)));
  }
}

void interp_capture(const CameraSample& sample, bool restart) {
  SmoothMotion& sm = g_state;
  if (restart) {
    // Old entries stay in place, but readers go by the count, so they are out of use until
    // overwritten.
    sm.history_count = 0;
  } else if (sm.history_count == kHistorySize) {
    // The oldest pair goes; its storage is reused by the new snapshot.
    for (int i = 0; i + 1 < kHistorySize; ++i) {
      sm.samples[i] = sm.samples[i + 1];
      // After three swaps the oldest snapshot sits in the last slot, where its vectors are
      // refilled without a new allocation if they are large enough.
      std::swap(sm.snapshots[i], sm.snapshots[i + 1]);
    }
    sm.history_count = kHistorySize - 1;
  }
  WorldSnapshot& s = sm.snapshots[sm.history_count];
  const uint32_t world = guest_read32(kWorldStateVariable);
  snapshot_values(s.polygons, kMapPolygonsVariable, count_at(world, kPolygonCount), 132, kPolygonOffsets);
  snapshot_values(s.lines, kMapLinesVariable, count_at(world, kLineCount), 32, kLineOffsets);
  snapshot_values(s.sides, kMapSidesVariable, count_at(world, kSideCount), 70, kSideOffsets);
  snapshot_values(s.objects, kMapObjectsVariable, kObjectSlots, 50, kObjectOffsets);
  if (restart) {
    int in_use = 0;
    for (size_t i = 3; i < s.objects.size(); i += 4)
      if (s.objects[i] < 0) ++in_use;
    log_print(LOG_GFX, "interp: world %zu polygons, %zu lines, %zu sides, %d of %zu objects in use\n",
              s.polygons.size() / 2, s.lines.size() / 2, s.sides.size(), in_use, s.objects.size() / 4);
  }
  // Sample and snapshot share an index, so one bracket serves both the camera and the world.
  sm.samples[sm.history_count] = sample;
  ++sm.history_count;
}
