/*
 * Wall clock, beep and file replacement through the Windows API. Time is read through a
 * replaceable function pointer, and null restores the system clock.
 */
#include <windows.h>

#include "platform/host_os.h"
#include "platform/windows_text.h"

namespace platform {

namespace {
int64_t host_wall_clock_seconds() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const uint64_t ticks = uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;  // 100 ns since 1601
  // Ticks to whole seconds, then from the 1601 epoch to 1970: 116444736000000000 ticks give 0.
  return int64_t(ticks / 10000000u) - 11644473600LL;
}
WallClockFn g_wall_clock = host_wall_clock_seconds;
}  // namespace

int64_t wall_clock_seconds() { return g_wall_clock(); }
void set_wall_clock(WallClockFn clock) { g_wall_clock = clock ? clock : host_wall_clock_seconds; }

void beep() { MessageBeep(MB_OK); }

// A move within one volume that replaces the target is a rename of the directory entry:
// the target never goes missing in between.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
  // Copying is not allowed by these flags, so a move to another volume fails.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  if (error) {
    // Read first, before another API call can overwrite it.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break, which would spoil a log line.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
      message.pop_back();
    *error = narrow_utf8(message);
  }
  return false;
}

}  // namespace platform
