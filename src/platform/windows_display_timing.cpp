// The Desktop Window Manager's composition timing: its refresh rate and the
// performance-counter time of its last vertical blank.
#include <windows.h>
#include <dwmapi.h>

#include "platform/display_timing.h"
#include "platform/platform.h"
#include "platform/windows_system_library.h"

namespace platform {

bool composition_timing(CompositionTiming& timing) {
  DWM_TIMING_INFO info{};
  info.cbSize = sizeof info;
  static const auto timing_info =
      system_function<decltype(&DwmGetCompositionTimingInfo)>(L"dwmapi.dll", "DwmGetCompositionTimingInfo");
  if (!timing_info || FAILED(timing_info(nullptr, &info))) return false;
  if (info.rateRefresh.uiNumerator == 0 || info.rateRefresh.uiDenominator == 0) return false;
  timing.refresh_period_us = 1e6 * double(info.rateRefresh.uiDenominator) / double(info.rateRefresh.uiNumerator);
  // The blank is on the performance counter; monotonic_us reads the same counter now,
  // so the age of the blank carries over. The compositor may stamp the coming blank, a
  // little ahead of now: that blank is kept, so that frames are aimed at real blanks.
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return vblank_time_us(int64_t(now.QuadPart), int64_t(info.qpcVBlank), int64_t(frequency.QuadPart),
                        timing.refresh_period_us, monotonic_us(), timing.last_vblank_us);
}

}  // namespace platform
