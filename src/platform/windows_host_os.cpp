#include <windows.h>

#include "platform/host_os.h"

namespace platform {

int64_t wall_clock_seconds() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const uint64_t ticks = uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;  // 100 ns since 1601
  return int64_t(ticks / 10000000u) - 11644473600LL;
}

void beep() { MessageBeep(MB_OK); }

}  // namespace platform
