// 'snd ' resources: any bytes in a handle are checked as SndPlay checks them; a resource
// that is accepted has every sound header given as an offset inside its bytes (a header
// given as an address, and samples a samplePtr points at, may lie elsewhere in guest
// memory), and playing it on a channel and mixing the output reads nothing outside guest
// memory or past the resource where its samples follow a header in it (its block ends
// where the application heap ends, so such a read faults).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "fuzz_support.h"
#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "presentation/mixer.h"
#include "presentation/sound_manager.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static bool ready = false;
  static uint32_t channel = 0;
  if (!ready) {
    reserve_guest_memory();
    // Every log line is formatted but none is shown.
    log_mask = LOG_ALL;
    log_stream = std::fopen("/dev/null", "w");
    cd_driver_reset("/nonexistent-cdaudio");
    channel = system_alloc(kSndChannelSize, 4);
    ready = true;
  }
  mm_seed_free_ranges();
  snd_reset();

  const uint32_t h = handle_at_heap_end(data, size);
  const uint32_t r = guest_read32(h);
  std::vector<SndCommand> commands;
  if (snd_parse_resource(r, uint32_t(size), commands)) {
    for (const SndCommand& c : commands) {
      const uint16_t cmd = c.cmd & 0x7FFF;
      if (cmd != kSoundCmd && cmd != kBufferCmd) continue;
      const uint32_t header = uint32_t(c.param2);
      const bool given_as_offset = (c.cmd & 0x8000) != 0;
      if (given_as_offset && (header < r || uint64_t(header) + 22 > uint64_t(r) + size)) std::abort();
    }
  }
  // Played on an open channel without waiting, then mixed for a while.
  const int16_t result = snd_play(channel, h, 1);
  if (result != 0 && result != kBadFormat) std::abort();
  std::vector<int16_t> out(2 * 2048);
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    for (int i = 0; i < 4; ++i) snd_mix(out.data(), 2048);
  }
  snd_reset();
  return 0;
}
