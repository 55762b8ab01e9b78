// Names on Windows: its file systems ignore letter case by the system's own upper-case
// table, one UTF-16 unit at a time, and hold at most 255 units in one name.
#include <windows.h>

#include "platform/host_names.h"
#include "platform/windows_text.h"

namespace platform {

namespace {
constexpr size_t kLongestName = 255;
}

std::string host_name_key(std::string_view utf8_name) {
  std::wstring wide = widen_utf8(utf8_name);
  if (wide.empty()) return {};
  // Upper case by the file system's rules (not a language's): every unit maps to one
  // unit, so the key keeps the name's length.
  std::wstring upper(wide.size(), L'\0');
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), int(wide.size()), upper.data(),
                              int(upper.size()), nullptr, nullptr, 0);
  if (n <= 0) return narrow_utf8(wide);
  upper.resize(size_t(n));
  return narrow_utf8(upper);
}

HostNameLength host_name_length(std::string_view utf8_name) {
  return {widen_utf8(utf8_name).size(), kLongestName, "characters"};
}

}  // namespace platform
