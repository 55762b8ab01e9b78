// Included first in every test source of the Windows build: the few POSIX calls the
// tests use to set up their environment, in terms of the Windows run-time.
#pragma once
#ifdef _WIN32
// M_PI and its kin, which the run-time's <cmath> gives only on request.
#define _USE_MATH_DEFINES
#include <cstdlib>
#include <string>

namespace windows_compat {
// UTF-8 to UTF-16, as the system reads its environment.
inline std::wstring widen(const char* s) {
  std::wstring out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    unsigned c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = c << 6 | (*p++ & 0x3F);
    if (c >= 0x10000) {
      out += wchar_t(0xD800 + ((c - 0x10000) >> 10));
      out += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += wchar_t(c);
    }
  }
  return out;
}
}  // namespace windows_compat

// Windows keeps no empty variables: setting one to "" removes it, which every reader in
// the system treats as unset as well. Values are UTF-8 text or host paths.
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
  const std::wstring wide_name = windows_compat::widen(name);
  if (!overwrite && _wgetenv(wide_name.c_str())) return 0;
  return _wputenv_s(wide_name.c_str(), value) == 0 ? 0 : -1;
}
inline int setenv(const char* name, const char* value, int overwrite) {
  return setenv(name, windows_compat::widen(value).c_str(), overwrite);
}
inline int unsetenv(const char* name) { return setenv(name, L"", 1); }
#endif
