// The conversion of a compositor's blank time to the monotonic clock, shared by the hosts.
#include "platform/display_timing.h"

#include <cmath>

namespace platform {

bool vblank_time_us(int64_t now_counts, int64_t blank_counts, int64_t frequency, double period_us, uint64_t now_us,
                    uint64_t& vblank_us) {
  if (blank_counts == 0 || frequency <= 0 || !(period_us > 0)) return false;
  // In floating point: counters far apart must not overflow a 64-bit difference.
  const double age_us = (double(now_counts) - double(blank_counts)) * 1e6 / double(frequency);
  if (!(age_us >= -period_us && age_us <= 1e6)) return false;
  const double at = double(now_us) - std::round(age_us);
  if (!(at > 0)) return false;  // 0 means "no blank" to the callers
  vblank_us = uint64_t(at);
  return true;
}

}  // namespace platform
