// The Desktop Window Manager's composition timing: its refresh rate and the
// performance-counter time of its last vertical blank.
#include <windows.h>
#include <dwmapi.h>

#include "platform/display_timing.h"
#include "platform/platform.h"

namespace platform {

bool composition_timing(CompositionTiming& timing) {
  DWM_TIMING_INFO info{};
  info.cbSize = sizeof info;
  if (FAILED(DwmGetCompositionTimingInfo(nullptr, &info))) return false;
  if (info.rateRefresh.uiNumerator == 0 || info.rateRefresh.uiDenominator == 0) return false;
  timing.refresh_period_us = 1e6 * double(info.rateRefresh.uiDenominator) / double(info.rateRefresh.uiNumerator);
  // The blank is on the performance counter; monotonic_us reads the same counter now,
  // so the age of the blank carries over.
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const uint64_t now_us = monotonic_us();
  const int64_t age_counts = int64_t(now.QuadPart) - int64_t(info.qpcVBlank);
  const double age_us = frequency.QuadPart > 0 ? double(age_counts) * 1e6 / double(frequency.QuadPart) : 0;
  timing.last_vblank_us = age_us >= 0 && age_us <= double(now_us) ? now_us - uint64_t(age_us) : now_us;
  return true;
}

}  // namespace platform
